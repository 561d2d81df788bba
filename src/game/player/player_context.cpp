// Players in play: stand-in slot management and the current player's view values.
#include "game/player/player_context.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "base/random.h"
#include "core/memp.h"
#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/stage/standin_trace.h"

player* g_playerPointers[kMaxPlayers] = {};
// Copied from the slot by set_cur_player, so refilling or clearing a slot does not update it;
// every path here that changes the slots sets this pointer again afterwards.
player* g_CurrentPlayer = nullptr;
player_data g_playerPlayerData[kMaxPlayers] = {};
player_data* g_playerPerm = &g_playerPlayerData[0];

namespace {

s32 s_curPlayerNum = 0;
// A permutation of the ids 0 to 3. The lookups below index g_playerPointers with its entries
// unchecked, so each entry must stay in that range.
s32 s_shuffled[kMaxPlayers] = {0, 1, 2, 3};

// Records used where no stage bank exists (tests of other modules).
player s_standIns[kMaxPlayers];

// Assigning an empty record first wipes whatever the memory held, which matters for records fresh
// from the stage bank; only then are the non-zero defaults set.
void defaults(player& p) {
    p = {};
    p.viewx = p.viewy = 100;
    for (Vp& vp : p.viewports) {
        // Viewport scales count quarter pixels: 640 / 4 = 160 and 480 / 4 = 120, the half sizes
        // set below for a 320 by 240 screen.
        vp.vp = {{640, 480, 511, 0}, {640, 480, 511, 0}};
    }
    p.c_screenwidth = 320;
    p.c_screenheight = 240;
    p.c_perspnear = 10;
    p.c_perspfovy = 46;
    p.c_perspaspect = 1;
    p.c_halfwidth = 160;
    p.c_halfheight = 120;
    p.fovy = 60;
    p.aspect = 4.0f / 3.0f;
}

// The input poll reads the slots and the current player from the scheduler thread.
void publish(player*& slot, player* p) {
    std::atomic_ref<player*>(slot).store(p, std::memory_order_relaxed);
}

void clearSlots() {
    for (player*& slot : g_playerPointers) {
        publish(slot, nullptr);
    }
}

} // namespace

s32 getPlayerCount(void) {
    return static_cast<s32>(std::count_if(std::begin(g_playerPointers), std::end(g_playerPointers),
                                          [](const player* p) { return p != nullptr; }));
}

// A number out of range changes nothing. A valid number whose slot is empty still moves the index
// and g_playerPerm, and leaves g_CurrentPlayer null.
void set_cur_player(s32 playernum) {
    if (playernum < 0 || playernum >= kMaxPlayers) {
        return;
    }
    standinNoteArg("set_cur_player", playernum);
    s_curPlayerNum = playernum;
    publish(g_CurrentPlayer, g_playerPointers[playernum]);
    g_playerPerm = &g_playerPlayerData[playernum];
}

s32 get_cur_playernum(void) {
    return s_curPlayerNum;
}

void playerContextSetPlayerCount(s32 count) {
    // Out-of-range counts are clamped: -1 acts as 0, and 6 as 4.
    count = std::clamp(count, 0, kMaxPlayers);
    for (s32 i = 0; i < kMaxPlayers; i++) {
        if (i < count) {
            defaults(s_standIns[i]);
            publish(g_playerPointers[i], &s_standIns[i]);
        } else {
            publish(g_playerPointers[i], nullptr);
        }
    }
    // Must follow the loop, because it copies slot 0 into g_CurrentPlayer; with a count of 0 that
    // makes the current player null.
    set_cur_player(0);
}

void default_player_perspective_and_height(void) {
    for (player_data& d : g_playerPlayerData) {
        d.handicap = 1.0f;
        d.player_perspective_height = 1.0f;
    }
}

// The order must hold four entries, each an id from 0 to 3; nothing is checked here.
void playerContextSetShuffledForTest(const s32 order[kMaxPlayers]) {
    std::copy(order, order + kMaxPlayers, s_shuffled);
}

void reset_play_data_ptrs(void) {
    clearSlots();
    publish(g_CurrentPlayer, nullptr);
    s_curPlayerNum = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        s_shuffled[i] = i;
    }
}

void init_player_data_ptrs_construct_viewports(s32 playercount) {
    // Emptied first so that a smaller player count leaves no slot pointing at a record from an
    // earlier call.
    clearSlots();
    const s32 n = std::clamp(playercount, 1, kMaxPlayers);
    for (s32 i = 0; i < n; i++) {
        auto* p = static_cast<player*>(mempAllocBytesInBank(sizeof(player), 4));
        defaults(*p);
        publish(g_playerPointers[i], p);
    }
    // Needs slot 0 filled; the clamp to at least one record guarantees that, and the writes
    // through g_CurrentPlayer below rely on it.
    set_cur_player(0);
    if (playercount <= 0) {
        g_CurrentPlayer->viewx = viGetViewWidth();
        g_CurrentPlayer->viewy = viGetViewHeight();
        g_CurrentPlayer->viewleft = viGetViewLeft();
        g_CurrentPlayer->viewtop = viGetViewTop();
    }
}

// Swaps each place from the last down with a random place at or before it, which keeps the array a
// permutation. It starts from the previous order and draws three random numbers a call.
void shuffle_player_ids(void) {
    for (s32 i = kMaxPlayers - 1; i > 0; i--) {
        const s32 j = static_cast<s32>(randomGetNext() % static_cast<u32>(i + 1));
        std::swap(s_shuffled[i], s_shuffled[j]);
    }
}

// With order 2, 0, 3, 1 and only slots 0 and 1 filled, n = 0 gives 0, n = 1 gives 1 and n = 2
// falls through to 0, so a result of 0 alone does not prove a match.
s32 get_nth_player_from_shuffled(s32 n) {
    s32 seen = 0;
    for (s32 id : s_shuffled) {
        if (g_playerPointers[id]) {
            if (seen == n) {
                return id;
            }
            seen++;
        }
    }
    return 0;
}

// The inverse of get_nth_player_from_shuffled for a present player: in that same example player 1
// has position 1, since only player 0 counts before it. An id not in the order gives the number of
// players present.
s32 get_player_position_in_shuffled(s32 current_player_num) {
    s32 pos = 0;
    for (s32 id : s_shuffled) {
        if (id == current_player_num) {
            return pos;
        }
        if (g_playerPointers[id]) {
            pos++;
        }
    }
    return pos;
}

void currentPlayerSetScreenSize(f32 width, f32 height) {
    if (player* p = g_CurrentPlayer) {
        p->c_screenwidth = width;
        p->c_screenheight = height;
        p->c_halfwidth = width * 0.5f;
        p->c_halfheight = height * 0.5f;
    }
}

void currentPlayerSetScreenPosition(f32 left, f32 top) {
    if (player* p = g_CurrentPlayer) {
        p->c_screenleft = left;
        p->c_screentop = top;
    }
}

void currentPlayerSetPerspective(f32 near, f32 fovy, f32 aspect) {
    if (player* p = g_CurrentPlayer) {
        p->c_perspnear = near;
        p->c_perspfovy = fovy;
        p->c_perspaspect = aspect;
    }
}

// The screen-space scales are the player module's; the stand-in keeps no such values.
void currentPlayerSetCameraScale(void) {}

void currentPlayerSetProjectionMatrix(Mtx* matrix) {
    if (player* p = g_CurrentPlayer) {
        // Only the pointer is kept, so the matrix must outlive its use through the record.
        p->projmatrix = matrix;
    }
}

void currentPlayerSetProjectionMatrixF(Mtxf* matrix) {
    if (player* p = g_CurrentPlayer) {
        p->projmatrixf = matrix;
    }
}
