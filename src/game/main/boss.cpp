// The main loop, the stage cycle and the game's one-time initialisation.
#include "game/main/boss.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/music.h"
#include "base/random.h"
#include "base/system.h"
#include "core/joy.h"
#include "core/mema.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "core/token.h"
#include "core/vi.h"
#include "debug/deb.h"
#include "debug/debugmenu.h"
#include "debug/debugtext.h"
#include "debug/speedgraph.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/model/rsp.h"
#include "game/model/vtxstore.h"
#include "game/player/player.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "game/tex/tex.h"
#include "gfx/textures.h"
#include "input/inputscript.h"
#include "kernel/dram.h"
#include "kernel/kernel.h"
#include "region.h"
#include "video/video.h"
#include "weak_refs.h"

// Runs the game thread from boot to the endless stage cycle. bossEntry initialises the modules and
// enters bossMainloop, which picks the first stage and then calls runStage for one stage after
// another. runStage loads the stage, then takes messages from gfxFrameMsgQ and lets
// bossFrameCycleStep decide whether to wait, start a frame with runFrame or leave. g_StageNum is
// the stage being run and g_MainStageNum the request that ends it, while a count of graphics tasks
// in flight holds back both new frames and the exit. The token string ties the parts together: it
// is chosen at boot, may be replaced at each load, and sizes the stage's memory.
s32 g_StageNum = 90;
s32 g_MainStageNum = -1;
u32 g_CurentMaMallocValue = 0;
u32 g_CurentMMallocValue = 0;
s32 g_DebugAndUpdateStageFlag = 0;
OSScMsg g_bossGfxDoneMsg = {OS_SC_DONE_MSG, {}};
s32 g_BossIsDebugMenuOpen = 0;
s32 g_ShowMemUseFlag = 0;
s32 g_ShowMemBarsFlag = 0;

// Rows numbered 400 and up are the multiplayer sizes of stage minus 400, so 427 belongs to stage
// 27. The stage 0 row is the default and has to stay last, because bossMemTokensForStage stops
// there. The array has 40 places for 37 rows; the rest are zero-filled, which is why readers test
// the string for null.
memallocstringentry memallocstringtable[kMemAllocRows] = {
    {33, "-ml0 -me0 -mgfx70  -mvtx50 -mt625 -ma275"},   {34, "-ml0 -me0 -mgfx70  -mvtx50 -mt650 -ma160"},
    {35, "-ml0 -me0 -mgfx100 -mvtx50 -mt610 -ma300"},   {36, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma300"},
    {9, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma150"},    {20, "-ml0 -me0 -mgfx70  -mvtx50 -mt660 -ma150"},
    {26, "-ml0 -me0 -mgfx70  -mvtx50 -mt750 -ma225"},   {43, "-ml0 -me0 -mgfx100 -mvtx50 -mt550 -ma350"},
    {27, "-ml0 -me0 -mgfx100 -mvtx50 -mt725 -ma150"},   {22, "-ml0 -me0 -mgfx70  -mvtx50 -mt750 -ma220"},
    {24, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma250"},   {29, "-ml0 -me0 -mgfx60  -mvtx40 -mt635 -ma290"},
    {30, "-ml0 -me0 -mgfx60  -mvtx50 -mt710 -ma300"},   {25, "-ml0 -me0 -mgfx100 -mvtx50 -mt600 -ma200"},
    {37, "-ml0 -me0 -mgfx70  -mvtx50 -mt500 -ma200"},   {23, "-ml0 -me0 -mgfx70  -mvtx50 -mt671 -ma200"},
    {41, "-ml0 -me0 -mgfx100 -mvtx50 -mt650 -ma250"},   {39, "-ml0 -me0 -mgfx100 -mvtx50 -mt530 -ma250"},
    {28, "-ml0 -me0 -mgfx60  -mvtx40 -mt855 -ma135"},   {32, "-ml0 -me0 -mgfx100 -mvtx50 -mt600 -ma250"},
    {40, "-ml0 -me0 -mgfx100 -mvtx50 -mt650 -ma150"},   {54, "-ml0 -me0 -mgfx100 -mvtx50 -mt300 -ma300"},
    {90, "-ml0 -me0 -mgfx80 -mvtx20 -mt646 -ma001"},    {91, "-ml0 -me0 -mgfx60 -mvtx20 -mt500 -ma001"},
    {99, "-ml0 -me0 -mgfx60 -mvtx20 -mt500 -ma001"},    {38, "-ml0 -me0 -mgfx130 -mvtx100 -mt390 -ma100"},
    {31, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},  {48, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {45, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},  {46, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {50, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma300"},  {427, "-ml0 -me0 -mgfx130 -mvtx100 -mt550 -ma170"},
    {424, "-ml0 -me0 -mgfx80  -mvtx100 -mt550 -ma250"}, {439, "-ml0 -me0 -mgfx130 -mvtx100 -mt440 -ma220"},
    {434, "-ml0 -me0 -mgfx90  -mvtx100 -mt550 -ma230"}, {432, "-ml0 -me0 -mgfx110 -mvtx100 -mt350 -ma400"},
    {0, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400"},
};

namespace {

constexpr s32 kTitleStage = LEVELID_TITLE;
constexpr u32 kBankAreaStart = 0x70050000;
// The area handed to mempCheckMemflagTokens runs from kBankAreaStart to one of these two ends:
// 0x6B0000 bytes (6,848 KiB) normally, 0xEB0000 bytes (15,040 KiB) with the big memory.
constexpr u32 kBankEnd = 0x70700000;
constexpr u32 kBankEndBig = 0x70F00000;
// One frame can be built while the one before it is still being drawn. This matches the two halves
// of per-frame memory in dyn.cpp; a higher limit would let a frame write into a half that is still
// in use.
constexpr s32 kMaxPendingGfx = 2;

char s_tokenBuf[256];
// The command line's own switches ("-nochr", "-noprop" and the like), each ended by a 0: the
// token strings that name the memory sizes replace the command line's, and these follow them
// so that they still count.
char s_switchTokens[kTokenStringMaxBytes + 1];
size_t s_switchTokensLen = 0;

// Has to run before the first tokenSetString, since it copies out of the live token list. The copy
// then serves each later replacement, when the original command line is gone.
void keepSwitchTokens() {
    s_switchTokensLen = 0;
    for (s32 i = 1; i < g_TokenCount; i++) {
        const char* t = g_Tokens[i];
        // The "-m" test drops each memory token at once: "-ml", "-me", "-mgfx", "-mvtx", "-mt" and
        // "-ma" all begin with it.
        if (strncmp(t, "-level_", 7) == 0 || strncmp(t, "-hard", 5) == 0 || strncmp(t, "-m", 2) == 0) {
            continue; // the replacement names these itself
        }
        const size_t n = strlen(t) + 1;
        // Tokens are stored whole or not at all; the first one that does not fit ends the copy.
        if (s_switchTokensLen + n > sizeof s_switchTokens) {
            break;
        }
        memcpy(s_switchTokens + s_switchTokensLen, t, n);
        s_switchTokensLen += n;
    }
}

// `tokens`, then each kept switch that still fits the token buffer whole.
void setTokenStringWithSwitches(const char* tokens) {
    char buf[sizeof s_tokenBuf + sizeof s_switchTokens];
    size_t len = strnlen(tokens, sizeof s_tokenBuf);
    memcpy(buf, tokens, len);
    // One byte of the region's token buffer is held back for the closing 0. With a cap of 255 and
    // 250 characters used, a 6-character switch would need 257 and is skipped, while a later one
    // of 4 characters ends exactly at 255 and is kept.
    const size_t cap = g_region.tokenStringBytes - 1;
    for (size_t at = 0; at < s_switchTokensLen;) {
        const char* t = s_switchTokens + at;
        const size_t n = strlen(t);
        at += n + 1;
        if (len + 1 + n > cap) {
            continue;
        }
        buf[len++] = ' ';
        memcpy(buf + len, t, n);
        len += n;
    }
    buf[len] = 0;
    tokenSetString(buf);
}

// A variable that is set but empty counts as not set.
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v && *v;
}

// The "-ma" heap in bytes (the token is in KiB), or -1 without a usable token. Computed in 64
// bits: a token too large for the 32-bit heap size stays too large instead of wrapping.
s64 tokenHeapBytes() {
    const char* text = tokenFind(1, "-ma");
    if (!text) {
        return -1;
    }
    // Base 10 is given explicitly, so the leading zeros of "-ma001" do not turn it into octal: it
    // reads as 1 KiB, 1,024 bytes. Text without digits reads as 0, which is a usable size here and
    // not -1.
    const long long kib = strtoll(text, nullptr, 10); // saturates on overflow
    if (kib < 0) {
        return -1;
    }
    // The limit is tested before multiplying, as the product itself could overflow. "-ma275" gives
    // 281,600.
    return kib > INT64_MAX / 1024 ? INT64_MAX : static_cast<s64>(kib) * 1024;
}

// Two digits after "-level_", or -1.
s32 levelArgument() {
    const char* t = tokenFind(1, "-level_");
    if (!t || t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') {
        return -1;
    }
    return (t[0] - '0') * 10 + (t[1] - '0');
}

// One 100 ms wait on a console timer.
void warmUpWait(OSMesgQueue* q) {
    OSTimer timer;
    OSMesg m = nullptr;
    // A tenth of the clock rate is 100 ms, and the zero interval makes the timer fire once. The
    // timer lives on this stack frame, so the blocking receive below must stay: returning earlier
    // would leave the timer list pointing at dead memory.
    osSetTimer(&timer, osClockRate * 100000 / 1000000, 0, q, nullptr);
    osRecvMesg(q, &m, OS_MESG_BLOCK);
}

// Takes about 400 ms in four waits, with the controller status check after the second and a sample
// read after each of the last two. It needs joyInit to have run.
void controllerWarmUp() {
    static OSMesgQueue q;
    static OSMesg buf[1];
    osCreateMesgQueue(&q, buf, 1);
    warmUpWait(&q);
    warmUpWait(&q);
    joyCheckStatusThreadSafe();
    warmUpWait(&q);
    joyConsumeSamplesWrapper();
    warmUpWait(&q);
    joyConsumeSamplesWrapper();
}

// Settles the token string in one of three ways. Without "-level_" the general sizes go in and
// loadStage replaces them for each stage; with a level but no "-m" token the level's table row is
// used; otherwise the command line stands as given. A level that has no row also leaves the string
// alone.
void chooseTokenString() {
    keepSwitchTokens();
    if (g_DebugAndUpdateStageFlag) {
        setTokenStringWithSwitches("          -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400");
    } else if (tokenFind(1, "-m") == nullptr) {
        const char* level = tokenFind(1, "-level_");
        const s32 stage = levelArgument();
        if (level && stage >= 0) {
            const char* row = nullptr;
            for (const memallocstringentry& e : memallocstringtable) {
                if (e.string && e.stage == stage) {
                    row = e.string;
                    break;
                }
            }
            if (row) {
                // The replacement discards the old string, so level and difficulty are written
                // into it again for bossMainloop to find. "-level_33 -hard2" becomes "-level_33
                // -hard2" followed by row 33. Only the first character of the difficulty is
                // carried over.
                const char* hard = tokenFind(1, "-hard");
                if (hard && hard[0]) {
                    snprintf(s_tokenBuf, sizeof s_tokenBuf, "-level_%c%c -hard%c %s", level[0], level[1],
                             hard[0], row);
                } else {
                    snprintf(s_tokenBuf, sizeof s_tokenBuf, "-level_%c%c %s", level[0], level[1], row);
                }
                setTokenStringWithSwitches(s_tokenBuf);
            }
        }
    }
    if (const char* m = tokenFind(1, "-m")) {
        g_CurentMMallocValue = static_cast<u32>(strtoul(m, nullptr, 10)) * 1024u;
    }
}

// Enlarges a stage's authored heap by the room pool scale, as far as the stage bank allows. It
// must run after the bank has been reset and before anything is taken from it, because the limit
// comes from the bytes still left.
u32 scaledHeap(u32 heap) {
    const f32 scale = portRoomPoolScale();
    if (scale >= 0.9999f && scale <= 1.0001f) {
        return heap;
    }
    // The scale is rounded down to a quarter step: 1.6 counts as 1.5, so a heap of 307,200 bytes
    // asks for 460,800.
    const f64 quarter = std::floor(static_cast<f64>(scale) * 4.0) / 4.0;
    const f64 want = std::ceil(static_cast<f64>(heap) * quarter);
    const s64 reserve = portDynGfxReserve();
    // This call also stores the headroom that dynInitMemory later uses to size the display list,
    // so it matters beyond the value returned.
    const s64 headroom = portDynStageHeadroom(static_cast<s32>(heap));
    // With a display-list reserve, the reserve, the headroom and another 128 KiB stay out of the
    // heap's reach; without one, just the headroom does.
    const s64 keep = reserve > 0 ? reserve + headroom + 0x20000 : headroom;
    const s64 room = static_cast<s64>(mempGetBankSizeLeft(MEMPOOL_STAGE)) - keep;
    s64 result = static_cast<s64>(want);
    if (result > room) {
        result = room;
    }
    // The authored size is the floor, even when the room is smaller or negative. loadStage then
    // cuts the heap to what the bank really has.
    if (result < static_cast<s64>(heap)) {
        result = heap;
    }
    return static_cast<u32>(result);
}

// QF_PERFSTAT: the game thread's busy time between receives, averaged over 600 messages.
struct PerfStat {
    bool on = false;
    u32 lastReceive = 0;
    u64 busyCounts = 0;
    u32 messages = 0;
};
PerfStat s_perf;
bool s_perfRead = false;

void perfStatBeforeReceive() {
    if (!s_perfRead) {
        s_perfRead = true;
        s_perf.on = envSet("QF_PERFSTAT");
    }
    // A zero lastReceive means no message has been received yet, so there is no interval to add.
    // The 32-bit subtraction stays correct when the counter wraps.
    if (s_perf.on && s_perf.lastReceive != 0) {
        s_perf.busyCounts += osGetCount() - s_perf.lastReceive;
        if (++s_perf.messages == 600) {
            // The counter runs at 46,875 counts per millisecond. A total of 281,250,000 counts is
            // 6,000 ms, which over 600 messages prints as 10.00.
            fprintf(stderr, "PERFSTAT game-thread busy=%.2fms/msg (avg over 600 msgs)\n",
                    static_cast<double>(s_perf.busyCounts) / 46875.0 / 600.0);
            s_perf.busyCounts = 0;
            s_perf.messages = 0;
        }
    }
}

void perfStatAfterReceive() {
    if (s_perf.on) {
        s_perf.lastReceive = osGetCount();
    }
}

// Throws away the messages that piled up during a load, so that the first frame waits for a fresh
// retrace. The receive does not block; its failure on an empty queue ends the loop.
void drainFrameQueue() {
    OSMesg m = nullptr;
    while (osRecvMesg(&gfxFrameMsgQ, &m, OS_MESG_NOBLOCK) == 0) {
    }
}

// QF_D250: the mean time of the stage's render step, once a second.
void renderTimeNote(u64 us) {
    static const bool on = envSet("QF_D250");
    static u64 windowStart = 0;
    static u64 total = 0;
    static s32 n = 0;
    if (!on) {
        return;
    }
    const u64 now = sysGetMicroseconds();
    if (windowStart == 0) {
        windowStart = now;
    }
    total += us;
    n++;
    // The window closes on the first frame that reaches a full second, so it may run slightly
    // over. At least one sample has been added by then, so the division never meets a zero count.
    if (now - windowStart >= 1000000) {
        fprintf(stderr, "[D250] lvlRender avg=%lluus n=%d\n", static_cast<unsigned long long>(total / n), n);
        windowStart = now;
        total = 0;
        n = 0;
    }
}

} // namespace

Gfx_le* bossWorldFrame(Gfx_le* gdl) {
    lvlManageMpGame();
    shuffle_player_ids();
    if (g_StageNum != kTitleStage) {
        const s32 count = getPlayerCount();
        for (s32 i = 0; i < count; i++) {
            set_cur_player(get_nth_player_from_shuffled(i));
            // View size and position are shared video settings, so they are set to this player's
            // values before the move step. Without a current player the settings stay as they
            // were, but the step still runs.
            if (g_CurrentPlayer) {
                viSetViewSize(g_CurrentPlayer->viewx, g_CurrentPlayer->viewy);
                viSetViewPosition(g_CurrentPlayer->viewleft, g_CurrentPlayer->viewtop);
            }
            lvlViewMoveTick();
        }
    }
    const u64 renderStart = sysGetMicroseconds();
    gdl = lvlRender(gdl);
    renderTimeNote(sysGetMicroseconds() - renderStart);
    return gdl;
}

namespace {

// Builds one frame's display list from start to end and submits it. Input is read first, then the
// world and debug parts append to the list in turn, each returning the place where the next one
// goes on.
void runFrame(OSScMsg* doneMsg, s32* pendingGfx) {
    if (get_is_ramrom_flag()) {
        iterate_ramrom_entries_handle_camera_out();
    } else {
        waitForNextFrame();
    }
    speedgraphRenderGraph();
    speedgraphMarkerCommit();
    speedgraphMarkerHandler(0x20000);
    joyConsumeSamplesWrapper();
    controlStyleApplyRequests();
    permit_stderr(0);
    // The start of the list is kept because the task submission below needs both ends, while gdl
    // moves on with every part drawn.
    auto* first = static_cast<Gfx_le*>(dynGetMasterDisplayList());
    Gfx_le* gdl = first;
    // Without QF_DEBUGMENU the menu never opens: the controller is not read for it.
    if (g_region.hasDebugMenu && debugMenuEnabled()) {
        g_BossIsDebugMenuOpen = debugMenuFrame(joyGetStickX(0), joyGetStickY(0), joyGetButtons(0, 0xFFFF),
                                               joyGetButtonsPressedThisFrame(0, 0xFFFF));
    }

    gdl = bossWorldFrame(gdl);

    if (g_region.hasDebugMenu) {
        gdl = debugDrawCoverageView(gdl, viGetViewWidth(), viGetViewHeight());
        gdl = debmenuDraw(gdl);
        if (get_memusage_display_flag()) {
            gdl = speedgraphDisplayMetrics(gdl);
        }
        if (g_BossIsDebugMenuOpen) {
            debugmenuUpdate();
            gdl = debugmenuRender(gdl);
        }
    }

    // The RDP signals completion at the full sync, so it must come after all drawing and just
    // before the command that ends the list.
    gdl->w0 = 0xE9000000u; // full sync
    gdl->w1 = 0;
    gdl++;
    gdl->w0 = 0xB8000000u; // end of list
    gdl->w1 = 0;
    gdl++;
    // Called for its overrun check; the returned count is not used. It has to come before
    // dynSwapBuffers, since it measures against the half that is active at the time.
    dynGetFreeGfx2(gdl);
    dynSwapBuffers();

    video_related_8();
    if (g_region.hasDebugMenu && get_debug_taskgrab_val()) {
        debugTaskGrab(joyGetButtons(0, 0xFFFF), joyGetButtonsPressedThisFrame(0, 0xFFFF));
    }
    // The halves have been swapped by now, but first and gdl still point into the half just
    // written, which the renderer reads while the next frame fills the other one.
    rspGfxTaskStart(first, gdl, 0, doneMsg);
    memaSingleDefragPass();
    speedgraphMarkerHandler(0x10000);
    (*pendingGfx)++;
}

// Prepares the stage in a fixed order: tokens, bank reset, heap, players, per-frame memory, then
// the level itself. Each step uses what the earlier ones set up, and the heap is sized while the
// bank is still whole.
void loadStage(OSScMsg* doneMsg) {
    *doneMsg = g_bossGfxDoneMsg;
    inputForceNumPlayers(g_StageNum);
    test_if_recording_demos_this_stage_load(g_StageNum, lvlGetSelectedDifficulty());

    if (g_DebugAndUpdateStageFlag) {
        const bool multi = g_StageNum != kTitleStage && get_selected_num_players() > 1;
        // The new tokens must be in place before tokenHeapBytes and dynInitMemory read them.
        setTokenStringWithSwitches(bossMemTokensForStage(g_StageNum, multi));
    }

    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    const s64 tokenHeap = tokenHeapBytes();
    // Without an "-ma" token the size of the previous load is used again; before the first load
    // that is 0.
    u64 heapBytes = tokenHeap >= 0 ? static_cast<u64>(tokenHeap) : g_CurentMaMallocValue;
    // A size beyond 32 bits skips the scaling, as the cast would cut it short, and is reduced to
    // the bank's free bytes below.
    if (heapBytes <= UINT32_MAX) {
        heapBytes = scaledHeap(static_cast<u32>(heapBytes));
    }
    if (envSet("QF_D294")) {
        fprintf(stderr, "D294 stage=%d ma=%d\n", g_StageNum,
                static_cast<int>(std::min<u64>(heapBytes, INT32_MAX)));
    }

    // A heap token larger than the stage bank would end the process in the bank allocator:
    // take what the bank has and say so.
    const u32 bankLeft = mempGetBankSizeLeft(MEMPOOL_STAGE);
    if (heapBytes > bankLeft) {
        sysLogPrintf(LOG_WARNING,
                     "boss: stage %d: heap of %llu bytes does not fit the stage bank (%u left); using %u",
                     g_StageNum, static_cast<unsigned long long>(heapBytes), bankLeft, bankLeft);
        heapBytes = bankLeft;
    }
    g_CurentMaMallocValue = static_cast<u32>(heapBytes);
    void* heap = mempAllocBytesInBank(g_CurentMaMallocValue, MEMPOOL_STAGE);
    memaReset(heap, g_CurentMaMallocValue);
    reset_play_data_ptrs();
    if (envSet("QF_D235")) {
        fprintf(stderr, "D235: stage=%d texcache entries purged at load=%d\n", g_StageNum,
                gfx_texture_cache_count());
    }
    videoResetTextureCache();

    s32 players = 0;
    // The title stage runs with no players; any other stage gets at least one, even when none was
    // selected.
    if (g_StageNum != kTitleStage) {
        players = get_selected_num_players();
        if (players < 1) {
            players = 1;
        }
    }
    init_player_data_ptrs_construct_viewports(players);

    // The players have to exist by now, because dynInitMemory picks its sizes by player count.
    dynInitMemory();
    joyCheckStatusThreadSafe();
    lvlStageLoad(g_StageNum);
    if (portDynGfxReserve() > 0) {
        fprintf(stderr, "D929: stage %d: STAGE bank after level load %d KB left\n", g_StageNum,
                static_cast<int>(mempGetBankSizeLeft(MEMPOOL_STAGE) / 1024));
    }
    viInitBuffers();
    if (g_region.hasDebugMenu) {
        debmenuRefresh();
    }
    waitForNextFrame();
    speedgraphMarkerCommit();
    drainFrameQueue();
    sysLogPrintf(LOG_INFO,
                 "boss: stage %d loaded (%d player(s), difficulty %d, heap %u bytes); running frames",
                 g_StageNum, players, lvlGetSelectedDifficulty(), g_CurentMaMallocValue);
}

void runStage() {
    // Static because its address is handed out with each graphics task and comes back as that
    // task's done message.
    static OSScMsg doneMsg;
    loadStage(&doneMsg);
    s32 pendingGfx = 0;
    const u32 gate = g_region.countsPerTick / 2;
    for (;;) {
        OSMesg m = nullptr;
        perfStatBeforeReceive();
        osRecvMesg(&gfxFrameMsgQ, &m, OS_MESG_BLOCK);
        perfStatAfterReceive();
        const auto* msg = static_cast<const OSScMsg*>(m);
        // An empty message becomes type 0, which the cycle step treats like any unknown type.
        const s16 type = msg ? msg->type : 0;
        // Unsigned subtraction keeps the difference right across a wrap of the counter.
        u32 elapsed = osGetCount() - copy_of_osgetcount_value_1;
        if (portDetermEnabled()) {
            // The fixed counter moves only at frame starts, so a retrace counts as the tick it
            // stands for.
            elapsed = g_region.countsPerTick;
        }
        const BossCycleAction action = bossFrameCycleStep(type, elapsed, &pendingGfx, g_MainStageNum >= 0);
        if (action == BossCycleAction::StartFrame) {
            runFrame(&doneMsg, &pendingGfx);
        } else if (action == BossCycleAction::Leave) {
            break;
        } else if (type == OS_SC_RETRACE_MSG && envSet("QF_SKIPLOG")) {
            fprintf(stderr, "SKIPLOG elapsed=%u (gate %u) pendingGfx=%u stage=%d\n", elapsed, gate,
                    static_cast<unsigned>(pendingGfx), g_StageNum);
        }
    }
    // The loop is left only with no graphics task pending, so the stage's memory can be given up
    // here without the renderer still reading it.
    lvlUnloadStageTextData();
    stop_demo_playback();
    mempNullNextEntryInBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    // The request becomes the current stage and is then cleared; left standing, it would end the
    // next stage before its first frame. As the clearing comes before the next load, a request
    // made during that load still counts.
    g_StageNum = g_MainStageNum;
    g_MainStageNum = -1;
}

} // namespace

const char* bossMemTokensForStage(s32 stage, bool multiplayer) {
    const char* defaultRow = nullptr;
    const char* row = nullptr;
    const char* mpRow = nullptr;
    for (const memallocstringentry& e : memallocstringtable) {
        if (!e.string) {
            continue;
        }
        // The default row ends the search. In multiplayer, stage 27 finds row 427 and gets a heap
        // of 170 KiB in place of 150, while stage 33 has no row 433 and uses its own row 33.
        if (e.stage == 0) {
            defaultRow = e.string;
            break;
        }
        if (e.stage == stage && !row) {
            row = e.string;
        }
        if (multiplayer && e.stage == stage + 400 && !mpRow) {
            mpRow = e.string;
        }
    }
    if (mpRow) {
        return mpRow;
    }
    return row ? row : defaultRow;
}

// The exit waits for the renderer. With a change requested and two tasks pending, the first done
// message leaves one and gives Wait, and the second leaves none and gives Leave.
BossCycleAction bossFrameCycleStep(s16 type, u32 elapsed, s32* pendingGfx, bool changeRequested) {
    switch (type) {
    case OS_SC_DONE_MSG:
        (*pendingGfx)--;
        return *pendingGfx == 0 && changeRequested ? BossCycleAction::Leave : BossCycleAction::Wait;
    // At most two tasks can be out when this arrives, so their done messages bring the 4 down to 2
    // at the lowest. That still closes the frame gate and also rules out Leave.
    case OS_SC_PRE_NMI_MSG:
        *pendingGfx = 4; // no new frame starts for good
        return BossCycleAction::Wait;
    case OS_SC_RETRACE_MSG:
        if (bossFrameGateOpen(elapsed, *pendingGfx, changeRequested)) {
            return BossCycleAction::StartFrame;
        }
        // A retrace that starts no frame can still end the stage, which covers a change requested
        // while no task is pending and no done message is due.
        [[fallthrough]];
    default:
        return *pendingGfx == 0 && changeRequested ? BossCycleAction::Leave : BossCycleAction::Wait;
    }
}

// An elapsed count of 400,000 with one task pending opens the gate at the shorter tick, but not at
// PAL's, where 465,525 are needed.
bool bossFrameGateOpen(u32 elapsed, s32 pendingGfx, bool changeRequested) {
    // Open from half a tick on: 387,937 counts (PAL 465,525), the rounded half.
    return elapsed >= g_region.countsPerTick / 2 && pendingGfx < kMaxPendingGfx && !changeRequested;
}

void bossInit(void) {
    static u32 debugBlock[2];
    debTryAdd(debugBlock, "boss_c_debug");
}

void gameInit(void) {
    static u32 debugBlock[2];
    debTryAdd(debugBlock, "game_c_debug");
}

void reset_mem_bank_5(void) {
    obBlankResourcesInBank5();
    mempResetBank(MEMPOOL_ME);
    obBlankResourcesLoadedInBank(MEMPOOL_ME);
}

void sub_GAME_7F0D1A7C(void) {
    obBlankResourcesInBank5();
    mempNullNextEntryInBank(MEMPOOL_ME);
}

void bossInitMainthreadData(void) {
    debInit();
    romCreateMesgQueue();
    image_entries_load();
    mempInit();
    memaInit();
    bgInit();
    viInitVideoSettings();
    obInit();
    rspInit();
    dynInit();
    joyInit();
    controllerWarmUp();
    // Has to be decided before chooseTokenString, which reads the flag and may replace the token
    // string.
    if (tokenFind(1, "-level_") == nullptr) {
        g_DebugAndUpdateStageFlag = 1;
    }
    stanInit();
    gameInit();
    // The tokens must be final before the memory banks are laid out from them just below.
    chooseTokenString();
    const u32 bankEnd = portBigDram() ? kBankEndBig : kBankEnd;
    mempCheckMemflagTokens(kBankAreaStart, bankEnd - kBankAreaStart);
    mempResetBank(MEMPOOL_PERMANENT);
    // Loads the shared text banks into permanent memory, so it must follow the reset of that bank.
    langInit();
    null_init_main_1();
    lvInit();
    bossInit();
    textInit();
    debmenuInit();
    default_player_perspective_and_height();
    store_osgetcount();
    speedgraphInit();
    set_gu_scale();
    casingsInit();
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    reset_counter_rand_body_head();
    init_player_gait_object();
    initGameData();
    fileResetRamRomSave();
    clear_ramrom_block_buffer_heading_ptrs();
}

void bossEntry(void) {
    bossInitMainthreadData();
    rspAllocateBuffers();
    musicSeqPlayerInit();
    bossMainloop();
}

void bossMainloop(void) {
    reset_mem_bank_5();
    const s32 level = levelArgument();
    if (level >= 0) {
        g_StageNum = level;
    }
    // A start directly in a stage bypasses the front end, so the save folder, difficulty and
    // briefing are set here instead.
    if (g_StageNum != kTitleStage) {
        fileValidateSaves();
        fileSetCurrentFolder(0);
        set_selected_difficulty(0);
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
        set_solo_and_ptr_briefing(g_StageNum);
        if (const char* hard = tokenFind(1, "-hard"); hard && hard[0] >= '0' && hard[0] <= '9') {
            // A digit past the hardest difficulty would index the difficulty tables: it reads
            // as 0, as the front end's selection does.
            set_selected_difficulty(hard[0] - '0');
            lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(get_selected_difficulty()));
        }
    }
    // The seed comes from the running counter, so it depends on how long the start-up took.
    randomSetSeed(osGetCount());
    for (;;) {
        runStage();
    }
}

// Only records the request. runStage acts on it once the pending graphics tasks are done, and a
// later call before then replaces it. A negative stage counts as no request.
void bossSetLoadedStage(s32 stage) {
    g_MainStageNum = stage;
}

void bossRunTitleStage(void) {
    g_MainStageNum = kTitleStage;
}

s32 bossGetStageNum(void) {
    return g_StageNum;
}

void bossReturnTitleStage(void) {
    display_objective_status_text_on_status_change();
    objectivestatusDisableStatusDisplay();
    // The flag is up just for this one evaluation of the objectives; the result is kept and used
    // for both the logs and the decision below.
    g_savelogObjOnce = 1;
    const bool allComplete = objectiveIsAllComplete();
    g_savelogObjOnce = 0;
    if (envSet("QF_D160")) {
        fprintf(stderr, "D160: bossReturnTitleStage ENTER stage=%d allComplete=%d caller=%p\n", g_StageNum,
                allComplete ? 1 : 0, __builtin_return_address(0));
    }
    if (envSet("QF_SAVELOG")) {
        fprintf(stderr, "SAVELOG: bossReturnTitleStage stage=%d objectiveIsAllComplete=%d\n", g_StageNum,
                allComplete ? 1 : 0);
    }
    // The end-of-mission step runs only with all objectives complete, and not for stage 54. The
    // title stage is requested in either case.
    if (g_StageNum != 54 && allComplete) {
        end_of_mission_briefing();
    }
    bossRunTitleStage();
}

void bossEnableShowMemUseFlag(void) {
    g_ShowMemUseFlag = 1;
}

void bossMemBarsFlagToggle(void) {
    g_ShowMemBarsFlag ^= 1;
}

// Returns the debug menu's open state, which runFrame refreshes each frame when the region has the
// menu and it is enabled.
s32 bossGetDebugParseFlag(void) {
    return g_BossIsDebugMenuOpen;
}
