/*
 * Builds the per-player records for a stage and decides which one the rest of the player code
 * works on. The table builder empties the slots, allocates and fills one record for each player,
 * then makes player 0 current. From there set_cur_player moves g_CurrentPlayer, g_playerPerm and
 * player_num together, and the small setters write through g_CurrentPlayer without a null check,
 * so they need a built table first. The remaining functions look players up by body prop, attach
 * held weapons to the current body, and keep a shuffled order of player numbers.
 */
#include "game/player/player.h"
#include "game/player/weapon_change.h"

#include <atomic>
#include <cstdint>

#include "base/random.h"
#include "core/memp.h"
#include "core/vi.h"
#include "game/chr/chrai.h"
#include "game/menu/frontend_services.h"
#include "game/prop/chrprop.h"
#include "game/model/modelfile.h"
#include "game/prop/propids.h"
#include "game/player/tolv.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/stage/frame_trace.h"
#include "region.h"

static_assert(sizeof(ModelFileHeader) <= sizeof(PlayerModelHeaderSlot),
              "a descriptor fits its slot in the player record");

player* g_playerPointers[kMaxPlayers] = {};
player* g_CurrentPlayer = nullptr;
player_data g_playerPlayerData[kMaxPlayers] = {};
player_data* g_playerPerm = &g_playerPlayerData[0];
s32 player_num = 0;
PLAYER_ID array_PLAYER_IDs[kMaxPlayers] = {PLAYER_1, PLAYER_2, PLAYER_3, PLAYER_4};
s32 random_byte = 0;

namespace {

// The input poll reads the slots and the current player from the scheduler thread.
// Released, so the input pass that reads a record through its slot sees it set up.
void publish(player*& slot, player* p) {
    std::atomic_ref<player*>(slot).store(p, std::memory_order_release);
}

// Only the pointers are dropped. The records sit in the stage bank and are not freed one by one
// here.
void clearSlots() {
    for (player*& slot : g_playerPointers) {
        publish(slot, nullptr);
    }
}

// World model numbers of held items 2..88. Only models whose numbers are known are filled;
// the rest answer -1 like the items without a model.
constexpr s32 kFirstHeldItem = ITEM_KNIFE;
constexpr s32 kLastHeldItem = ITEM_TOKEN;

s32 heldItemModel(s32 item) {
    switch (item) {
    case ITEM_KNIFE:
        return PROP_CHRKNIFE;
    case ITEM_TT33:
        return PROP_CHRTT33;
    case ITEM_GRENADE:
        return PROP_CHRGRENADE;
    default:
        return -1;
    }
}

void setCoord(coord3d& c, f32 x, f32 y, f32 z) {
    c.x = x;
    c.y = y;
    c.z = z;
}

// Null when there is no current player, when he has no body prop, or when that prop carries no
// character, so callers need just one test.
ChrRecord* bodyChr() {
    player* p = g_CurrentPlayer;
    return p && p->prop ? p->prop->chr : nullptr;
}

} // namespace

// These records are static rather than in the stage bank, so the values outlast
// reset_play_data_ptrs, which only clears the pointer to them.
void default_player_perspective_and_height(void) {
    for (player_data& d : g_playerPlayerData) {
        d.handicap = 1.0f;
        d.player_perspective_height = 1.0f;
    }
}

void reset_play_data_ptrs(void) {
    clearSlots();
    publish(g_CurrentPlayer, nullptr);
    g_playerPerm = nullptr;
    player_num = 0;
    random_byte = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        array_PLAYER_IDs[i] = static_cast<PLAYER_ID>(i);
    }
}

void init_player_data_ptrs_construct_viewports(s32 playercount) {
    clearSlots();
    random_byte = static_cast<s32>(randomGetNext() & 0xFF);
    // Clamps to 1..4: a count of 0 builds one record, a count of 7 builds four.
    const s32 n = playercount <= 0 ? 1 : (playercount > kMaxPlayers ? kMaxPlayers : playercount);
    for (s32 i = 0; i < n; i++) {
        initTOLVdataforPlayer(i);
    }
    // Has to come before the view rectangle is written below, because that goes through
    // g_CurrentPlayer.
    set_cur_player(0);
    // Tests the count as passed, not n: a real one-player stage also has n = 1 but keeps the
    // default rectangle from its record.
    if (playercount <= 0) {
        g_CurrentPlayer->viewx = viGetViewWidth();
        g_CurrentPlayer->viewy = viGetViewHeight();
        g_CurrentPlayer->viewleft = viGetViewLeft();
        g_CurrentPlayer->viewtop = viGetViewTop();
    }
}

void playerSetNewRecordDefaults(player* p) {
    constexpr bool pal = kRegion.pal;
    constexpr f32 height = pal ? 272.0f : 240.0f;
    constexpr f32 headdamp = pal ? 0.9166f : 0.93f;
    // Tied to headdamp, so change both together: 1 / (1 - 0.93) = 14.2857, and 1 / (1 - 0.9166) =
    // 11.9904 for PAL.
    constexpr f32 headsum = pal ? 11.990406f : 14.285716f;

    *p = player{};
    // View source: eye at the origin looking along +z, +y up.
    setCoord(p->pos2, 0, 0, 1);
    setCoord(p->offset, 0, 1, 0);
    p->crouchpos = CROUCH_STAND;
    p->autocrouchpos = CROUCH_STAND;
    // Health.
    p->tolvhealth = p->oldhealth = p->apparenthealth = 1.0f;
    p->damageshowtime = p->healthshowtime = -1.0f;
    // Look.
    p->vv_costheta = 1.0f;
    p->vv_cosverta = 1.0f;
    p->vv_verta = -4.0f;
    p->speedboost = 1.0f;
    p->lookaheadcentreenabled = p->automovecentreenabled = p->automovecentre = true;
    p->autoyaimenabled = p->autoxaimenabled = 1;
    p->autoyaimtime60 = p->autoxaimtime60 = -1;
    // Fades.
    p->tolvfadetime60 = p->tolvfadetimemax60 = -1.0f;
    p->colourfadetime60 = p->colourfadetimemax60 = -1.0f;
    p->colourscreenred = p->colourscreengreen = p->colourscreenblue = 255;
    p->colourfaderedold = p->colourfaderednew = 255;
    p->colourfadegreenold = p->colourfadegreennew = 255;
    p->colourfadeblueold = p->colourfadebluenew = 255;
    // Watch.
    p->outside_watch_menu = 1;
    p->pause_watch_position = -25.0f;
    p->field_1E4 = p->field_1F4 = 1.0f;
    // Intro swirl.
    setCoord(p->field_3B8, 0, 0, pal ? 8.417509f : 9.999998f);
    p->field_3CC = 1.0f;
    p->startnewtolvdie = 1;
    // Head bob: each sum is its unit vector over 1 - headdamp.
    p->resetheadpos = p->resetheadrot = p->resetheadtick = 1;
    p->headdamp = headdamp;
    p->headamplitude = p->sideamplitude = 1.0f;
    setCoord(p->headlook, 0, 0, 1);
    setCoord(p->headup, 0, 1, 0);
    setCoord(p->headlooksum, 0, 0, headsum);
    setCoord(p->headupsum, 0, headsum, 0);
    for (s32 i = 0; i < 2; i++) {
        setCoord(p->standlook[i], 0, 0, 1);
        setCoord(p->standup[i], 0, 1, 0);
    }
    // Viewport.
    p->viewx = p->viewy = 100;
    p->viewleft = p->viewtop = 0;
    // Vp values count quarter pixels: 640 / 4 = 160 is half the 320 width, and 480 / 4 = 120 or
    // 544 / 4 = 136 is half of the 240 or 272 height.
    const s16 vpy = pal ? 544 : 480;
    for (Vp& vp : p->viewports) {
        vp.vp = {{640, vpy, 511, 0}, {640, vpy, 511, 0}};
    }
    // Hands.
    p->field_2A44[0] = p->field_2A44[1] = ITEM_NOTHING;
    p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
    p->hands[0].field_87E = p->hands[1].field_87E = 1;
    p->magnetattracttime = -1;
    p->gunposamplitude = p->gunxamplitude = 1.0f;
    p->tileColor = {255, 255, 255, 0};
    p->resetshadecol = 1;
    p->guncrossdamp = p->gunaimdamp = 0.9f;
    p->field_1010.y = -3.1415927f;
    p->sniper_zoom = p->camera_zoom = 60.0f;
    // Screen.
    p->curRoomIndex = -1;
    p->c_screenwidth = 320.0f;
    p->c_screenheight = height;
    p->c_perspnear = 10.0f;
    p->c_perspfovy = 46.0f;
    p->c_perspaspect = 1.0f;
    p->c_halfwidth = 160.0f;
    p->c_halfheight = height / 2;
    p->c_scalex = p->c_scaley = p->c_recipscalex = p->c_recipscaley = 1.0f;
    p->c_scalelod60 = p->c_scalelod = p->c_lodscalez = 1.0f;
    p->c_lodscalezu32 = 65536;
    p->screensize = {0, 0, 320.0f, height};
    p->fovy = p->zoominfovy = p->zoominfovyold = p->zoominfovynew = 60.0f;
    // 320 / 240 = 1.333, or 320 / 272 = 1.176 for PAL.
    p->aspect = 320.0f / height;
    p->tolvmesscnt = -1;
    p->healthdamagetype = 7;
    p->damagetype = 7;
    p->eyeheight = 1.0f;
    // Multiplayer.
    p->field_29E0 = random_byte++;
    for (s32& t : p->last_kill_time) {
        t = -1;
    }
    p->cur_item_weapon_getname = 1;
    p->has_set_control_type_data = 1;
}

void initTOLVdataforPlayer(s32 playernum) {
    if (playernum < 0 || playernum >= kMaxPlayers) {
        return;
    }
    // The stage bank hands out exact byte counts; the record holds pointers and doubles.
    const auto raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(sizeof(player) + 15, MEMPOOL_STAGE));
    // Rounds up to a 16-byte boundary: an address ending in 0x08 becomes 0x17 after adding 15,
    // then 0x10 once masked. The shift is at most 15 bytes, which is what the extra 15 in the
    // request pays for.
    auto* p = reinterpret_cast<player*>((raw + 15) & ~static_cast<uintptr_t>(15));
    playerSetNewRecordDefaults(p);
    publish(g_playerPointers[playernum], p);
    tolvviewSetVisibleToGuardsFlag(1);
    set_obj_collision_flag(1);
}

// Counts filled slots. Callers also use the result as an upper bound for slot indices, which works
// only while the slots are filled from 0 without gaps.
s32 getPlayerCount(void) {
    s32 n = 0;
    for (player* p : g_playerPointers) {
        n += p != nullptr;
    }
    return n;
}

void set_cur_player(s32 n) {
    // Outside the four slots there is nothing to switch to.
    if (n < 0 || n >= kMaxPlayers) {
        return;
    }
    frameTraceNoteArg("set_cur_player", n); // the frame's order of players
    player_num = n;
    // An empty slot within range still switches: g_CurrentPlayer becomes null while player_num and
    // g_playerPerm move to n.
    publish(g_CurrentPlayer, g_playerPointers[n]);
    g_playerPerm = &g_playerPlayerData[n];
}

s32 get_cur_playernum(void) {
    return player_num;
}

PropRecord* getCurrentPlayerProp(void) {
    return g_CurrentPlayer != nullptr ? g_CurrentPlayer->prop : nullptr;
}

// A new record starts with a null prop, so asking for null finds the first player without a body
// instead of giving -1.
s32 getPlayerPointerIndex(PropRecord* prop) {
    const s32 count = getPlayerCount();
    for (s32 i = 0; i < count; i++) {
        if (g_playerPointers[i] && g_playerPointers[i]->prop == prop) {
            return i;
        }
    }
    return -1;
}

void set_cur_player_screen_size(u16 width, u16 height) {
    g_CurrentPlayer->viewx = static_cast<s16>(width);
    g_CurrentPlayer->viewy = static_cast<s16>(height);
}

void set_cur_player_viewport_size(u16 left, u16 top) {
    g_CurrentPlayer->viewleft = static_cast<s16>(left);
    g_CurrentPlayer->viewtop = static_cast<s16>(top);
}

void set_cur_player_fovy(f32 fovy) {
    g_CurrentPlayer->fovy = fovy;
}

void set_cur_player_aspect(f32 aspect) {
    g_CurrentPlayer->aspect = aspect;
}

f32 get_cur_player_fovy(void) {
    return g_CurrentPlayer->fovy;
}

s32 getPropForHeldItem(s32 item) {
    if (item < kFirstHeldItem || item > kLastHeldItem) {
        return -1;
    }
    return heldItemModel(item);
}

void sub_GAME_7F09B368(s32 hand) {
    if (ChrRecord* chr = bodyChr()) {
        chrSetWeaponFlag4(chr, hand);
    }
}

// Gives the current player's body a prop for the weapon he holds in this hand. A hand that already
// has a weapon prop is left alone, and an item without a known model adds nothing.
void sub_GAME_7F09B398(s32 hand) {
    ChrRecord* chr = bodyChr();
    if (!chr || chrGetEquippedWeaponProp(chr, hand)) {
        return;
    }
    const s32 item = getCurrentPlayerWeaponId(hand);
    const s32 model = getPropForHeldItem(item);
    if (model < 0) {
        return;
    }
    something_with_generating_object(chr, model, item, hand == 1 ? 0x10000000u : 0u, nullptr, nullptr);
}

// A Fisher-Yates shuffle of the order left by the last call. Step i swaps entry i with one from
// i..3: at i = 1, r % 3 gives 0..2, so j is 1..3. Swapping keeps each number in the array exactly
// once, and absent players are shuffled too. The remainder is taken unsigned so that j cannot fall
// below i.
void shuffle_player_ids(void) {
    for (s32 i = 0; i < kMaxPlayers - 1; i++) {
        const u32 r = randomGetNext();
        const s32 j = i + static_cast<s32>(r % static_cast<u32>(kMaxPlayers - i));
        const PLAYER_ID t = array_PLAYER_IDs[i];
        array_PLAYER_IDs[i] = array_PLAYER_IDs[j];
        array_PLAYER_IDs[j] = t;
    }
}

// Counts the present players ahead of this one. With the order 2, 0, 3, 1 and only players 0 and 1
// present, player 1 gets position 1, since 2 and 3 are skipped. A number that is not in the order
// gets the count of present players.
s32 get_player_position_in_shuffled(s32 playernum) {
    s32 pos = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        const s32 id = array_PLAYER_IDs[i];
        if (id == playernum) {
            return pos;
        }
        if (g_playerPointers[id]) {
            pos++;
        }
    }
    return pos;
}

// The inverse of get_player_position_in_shuffled for present players: with the same order 2, 0, 3,
// 1 and players 0 and 1, n = 0 gives 0 and n = 1 gives 1. An n past the last present player falls
// back to 0, which looks the same as a real answer of player 0, so keep n below getPlayerCount.
s32 get_nth_player_from_shuffled(u32 n) {
    u32 seen = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        const s32 id = array_PLAYER_IDs[i];
        if (g_playerPointers[id]) {
            if (seen == n) {
                return id;
            }
            seen++;
        }
    }
    return 0;
}

// The inventory and weapon calls take no player number, so each player is made current in turn.
// The saved number is restored at the end so that the caller carries on with the player it had.
void set_favorite_weapon_for_every_player(void) {
    const s32 saved = get_cur_playernum();
    const s32 count = getPlayerCount();
    for (s32 i = 0; i < count; i++) {
        set_cur_player(i);
        s32 right = 0;
        s32 left = 0;
        tolvinvGetWeaponOfChoice(&right, &left);
        store_favorite_weapon_current_player(right, left);
    }
    set_cur_player(saved);
}
