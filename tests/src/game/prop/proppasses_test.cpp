// The per-frame prop passes: the active-list walk and its tick operations, regeneration, the
// on-screen rebuild and the room-by-room drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/objrender.h"
#include "game/prop/proppasses.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/levelid.h"
#include "game/stage/setup.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "game/player/tolvcamhelp.h"
#include "prop_stage.h"
#include "region.h"
#include "alarm_fakes.h"

// The object and player-body draws are noted rather than run: these tests are about which
// renderer a prop reaches.
Gfx_le* chrobjRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    // The trace line is the name, a space and withalpha, such as "chrobjRenderProp 1"; the drawing
    // tests compare against that text, so the name here must match theirs.
    frameTraceNoteArg("chrobjRenderProp", withalpha);
    // Handing the list back as it came keeps the fakes out of it: whatever moves the pointer in a
    // drawing test is written by the pass itself.
    return gdl;
}
Gfx_le* tolvviewRenderProp(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("tolvviewRenderProp", withalpha);
    return gdl;
}
Gfx_le* explosionRenderPropExplosion(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("explosionRenderPropExplosion", withalpha);
    return gdl;
}
Gfx_le* explosionRenderPropSmoke(PropRecord* /*prop*/, Gfx_le* gdl, s32 withalpha) {
    frameTraceNoteArg("explosionRenderPropSmoke", withalpha);
    return gdl;
}

namespace {

// Runs the list walk with a tick that records which prop it was given and answers from a script.
// The tick is a static function, so its script, its log and its hook are static too, and SetUp
// clears them because they outlive one test.
class PropPasses : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        s_script.clear();
        s_ticked.clear();
        s_onTick = nullptr;
        savedClock_ = g_ClockTimer;
        savedStage_ = g_CurrentStageToLoad;
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_CurrentStageToLoad = savedStage_;
        tst::PropStageTest::TearDown();
    }

    // The ops a prop's ticks return in turn; NONE once its script runs out, or `always` when set.
    struct Script {
        std::vector<s32> ops;
        s32 always = -1;
    };
    // Tests name props by slot number, so the stage is laid afresh before props are allocated from
    // slot 0.
    static void reset(s32 count) { stage(count, 8); }
    static inline std::map<PropRecord*, Script> s_script;
    static inline std::vector<s32> s_ticked; // prop numbers in tick order
    static inline void (*s_onTick)(PropRecord*) = nullptr;

    // Logs the prop first, then runs the hook, then picks the answer, so the hook can change the
    // list while the walk is inside this prop's tick. A prop without a script gets an empty one
    // from the map and answers TICKOP_NONE.
    static s32 recordingTick(PropRecord* prop) {
        s_ticked.push_back(static_cast<s32>(prop - g_Props));
        if (s_onTick) {
            s_onTick(prop);
        }
        Script& s = s_script[prop];
        if (!s.ops.empty()) {
            const s32 op = s.ops.front();
            s.ops.erase(s.ops.begin());
            return op;
        }
        return s.always >= 0 ? s.always : TICKOP_NONE;
    }
    // Props 0..n-1 activated in order: the walk meets them from n-1 down to 0.
    static void activate(s32 n) {
        for (s32 i = 0; i < n; i++) {
            PropRecord* p = chrpropAllocate();
            // Holds on a fresh stage, where slots come out in order; reset has to be called first.
            ASSERT_EQ(p, P(i));
            p->type = PROP_TYPE_NUL;
            chrpropActivate(p);
        }
    }
    static std::vector<s32> headToTail() {
        std::vector<s32> out;
        // The cap of 16 ends the loop if a broken list runs in a circle, and the comparison then
        // fails where the test would otherwise hang.
        for (PropRecord* p = g_ActivePropsHead; p != nullptr && out.size() < 16; p = p->next) {
            out.push_back(static_cast<s32>(p - g_Props));
        }
        return out;
    }

  private:
    s32 savedClock_ = 0;
    s32 savedStage_ = 0;
};

TEST_F(PropPasses, TheWalkAppliesRetickChangedListAndTheOtherOps) {
    struct Case {
        const char* what;
        std::map<s32, Script> scripts; // by prop number
        std::vector<s32> ticked;
        std::vector<s32> listAfter; // head to tail
    };
    // The list starts as 0, 1, 2 from head to tail and the walk goes 2, 1, 0. When prop 1 asks for
    // a retick it moves to the head, so the walk goes on to 0 and then meets 1 again: ticks 2, 1,
    // 0, 1 and list 1, 0, 2. A prop already ticked again in this walk is not given a third tick,
    // however often it asks.
    const Case cases[] = {
        {"every tick NONE: tail to head", {}, {2, 1, 0}, {0, 1, 2}},
        {"RETICK at the head ticks it again at once", {{0, {{TICKOP_RETICK}}}}, {2, 1, 0, 0}, {0, 1, 2}},
        {"RETICK in the middle moves it to the head, reached again at the end",
         {{1, {{TICKOP_RETICK}}}},
         {2, 1, 0, 1},
         {1, 0, 2}},
        {"a head that always asks again is re-ticked once only",
         {{0, {{}, TICKOP_RETICK}}},
         {2, 1, 0, 0},
         {0, 1, 2}},
        {"a middle prop that always asks again is re-ticked once only",
         {{1, {{}, TICKOP_RETICK}}},
         {2, 1, 0, 1},
         {1, 0, 2}},
        {"FREE takes the prop out and the walk goes on", {{1, {{TICKOP_FREE}}}}, {2, 1, 0}, {0, 2}},
        {"DISABLE takes the prop out and the walk goes on", {{2, {{TICKOP_DISABLE}}}}, {2, 1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset(8);
        activate(3);
        s_script.clear();
        s_ticked.clear();
        for (const auto& [n, s] : c.scripts) {
            s_script[P(n)] = s;
        }
        propsWalkActive(recordingTick);
        EXPECT_EQ(s_ticked, c.ticked);
        EXPECT_EQ(headToTail(), c.listAfter);
    }
}

TEST_F(PropPasses, AWalkReticksAPropOnceEachWalkNotOnceEver) {
    reset(8);
    activate(2);
    // The limit of one extra tick belongs to a walk: both walks give 1, 0, 0. If the mark were
    // kept between walks, the second would give just 1, 0.
    s_script[P(0)].always = TICKOP_RETICK;
    propsWalkActive(recordingTick);
    propsWalkActive(recordingTick);
    EXPECT_EQ(s_ticked, (std::vector<s32>{1, 0, 0, 1, 0, 0}));
}

TEST_F(PropPasses, ChangedListGoesOnFromTheNeighbourSavedBeforeTheTick) {
    // Prop 1 leaves the list in its own tick: with CHANGEDLIST the walk still reaches prop 0;
    // with NONE it follows prop 1's cleared link and stops.
    for (const s32 op : {TICKOP_CHANGEDLIST, TICKOP_NONE}) {
        SCOPED_TRACE(op);
        reset(8);
        activate(3);
        s_ticked.clear();
        s_script.clear();
        // A tick that takes its own prop off the list has to answer CHANGEDLIST, or the props
        // nearer the head go without their tick for that walk.
        s_script[P(1)].ops = {op};
        s_onTick = [](PropRecord* p) {
            if (p == P(1)) {
                chrpropDelist(p);
            }
        };
        propsWalkActive(recordingTick);
        const std::vector<s32> want =
            op == TICKOP_CHANGEDLIST ? std::vector<s32>{2, 1, 0} : std::vector<s32>{2, 1};
        EXPECT_EQ(s_ticked, want);
        EXPECT_EQ(headToTail(), (std::vector<s32>{0, 2}));
    }
}

TEST_F(PropPasses, APropActivatedAtTheHeadDuringTheWalkIsTickedInItButOneAtTheTailIsNot) {
    reset(8);
    activate(2);
    P(2)->type = PROP_TYPE_NUL;
    P(3)->type = PROP_TYPE_NUL;
    // Allocated but not yet on the list, so neither prop can be met by the walk until the hook
    // activates it.
    ASSERT_EQ(chrpropAllocate(), P(2));
    ASSERT_EQ(chrpropAllocate(), P(3));
    s_onTick = [](PropRecord* p) {
        if (p == P(1)) {
            // The walk runs towards the head, so a prop put in at the head still lies before it,
            // while one put in at the tail lies behind it and waits for the next walk.
            chrpropActivateThisFrame(P(2));
            chrpropActivate(P(3));
        }
    };
    propsWalkActive(recordingTick);
    EXPECT_EQ(s_ticked, (std::vector<s32>{1, 0, 2}));
}

TEST_F(PropPasses, ThePlayerPassGivesExplosionsAndSmokeTheirDepthKey) {
    // The view's depth of a point is row 3 of the world-to-screen matrix: here -(z) + 40.
    tst::usePlayers(1);
    Mtxf view{};
    // Points are row vectors here, with the translation in row 3, so column 2 gives the depth: -1
    // times z plus 40.
    view.m[0][0] = view.m[1][1] = view.m[3][3] = 1.0f;
    view.m[2][2] = -1.0f;
    view.m[3][2] = 40.0f;
    currentPlayerSetMatrix10CC(&view);
    reset(8);
    struct Case {
        PROP_TYPE type;
        f32 z;     // depth v = 40 - z
        f32 depth; // -v / 2 above -100, else -v - 100
    };
    // The key is not one rising line. It goes from 49.5 at v -99 to 0 at v -100, so a prop 120
    // away gets 20 and sorts as nearer than one 99 away.
    const Case cases[] = {
        {PROP_TYPE_EXPLOSION, 90.0f, 25.0f},   // v -50
        {PROP_TYPE_SMOKE, 139.0f, 49.5f},      // v -99
        {PROP_TYPE_SMOKE, 140.0f, 0.0f},       // v -100
        {PROP_TYPE_EXPLOSION, 340.0f, 200.0f}, // v -300
        {PROP_TYPE_EXPLOSION, 20.0f, -10.0f},  // v 20: behind the eye
    };
    for (const Case& c : cases) {
        PropRecord* p = chrpropAllocate();
        p->type = c.type;
        p->pos = {{7.0f, 3.0f, c.z}};
        chrpropActivate(p);
    }
    propsTick();
    for (s32 i = 0; i < 5; i++) {
        EXPECT_FLOAT_EQ(P(i)->zDepth, cases[i].depth) << i;
    }
}

TEST_F(PropPasses, OnlyTheFirstPlayerOfTheFramesOrderRunsTheOncePerFrameSteps) {
    tst::usePlayers(2);
    const PLAYER_ID saved[4] = {array_PLAYER_IDs[0], array_PLAYER_IDs[1], array_PLAYER_IDs[2],
                                array_PLAYER_IDs[3]};
    // Index 1 comes first, so a check for player number 0 would fail here. Player 0 also ticks
    // first in the loop below, so running the steps on the first call would fail too.
    const PLAYER_ID order[4] = {PLAYER_2, PLAYER_1, PLAYER_3, PLAYER_4};
    std::copy(std::begin(order), std::end(order), array_PLAYER_IDs);
    for (const s32 player : {0, 1}) {
        set_cur_player(player);
        frameTraceOpen();
        propsTick();
        const std::vector<std::string> calls = frameTraceClose();
        const bool ran =
            std::find(calls.begin(), calls.end(), "handle_alarm_gas_timer_calldamage") != calls.end();
        EXPECT_EQ(ran, player == 1) << player;
    }
    std::copy(std::begin(saved), std::end(saved), array_PLAYER_IDs);
    set_cur_player(0);
}

// ---- regeneration ----

class Regeneration : public PropPasses {
  protected:
    // The player's prop is allocated but not activated, so the walk does not tick it; it serves as
    // the point distances are measured from. The object's prop is active and takes part in
    // chrpropTick. The players must be in place before the prop is hung on g_playerPointers[0].
    void SetUp() override {
        PropPasses::SetUp();
        tst::usePlayers(1);
        reset(8);
        player_ = chrpropAllocate();
        player_->type = PROP_TYPE_VIEWER;
        g_playerPointers[0]->prop = player_;
        obj_ = ObjectRecord{};
        prop_ = chrpropAllocate();
        prop_->type = PROP_TYPE_OBJ;
        prop_->obj = &obj_;
        obj_.prop = prop_;
        obj_.header.type = PROPDEF_PROP;
        chrpropActivate(prop_);
    }
    void TearDown() override {
        if (g_playerPointers[0] != nullptr) {
            g_playerPointers[0]->prop = nullptr;
        }
        PropPasses::TearDown();
    }
    void playerAt(f32 dist) { player_->pos = {{prop_->pos.x + dist, prop_->pos.y, prop_->pos.z}}; }

    PropRecord* player_ = nullptr;
    PropRecord* prop_ = nullptr;
    ObjectRecord obj_{};
};

TEST_F(Regeneration, CountsDownAndReappearsWhenNoPlayerIsNearOtherwiseWaitsAnotherSecond) {
    // One second in ticks, the mark at which an object comes back: it reappears when the count
    // drops below T, not when it reaches 0.
    const s32 T = g_region.pal ? 50 : 60;
    struct Case {
        const char* what;
        s32 before;
        s32 ticks;
        f32 playerDist;
        s32 after;
        bool reappeared; // enabled again, the regenerating bit cleared
    };
    // With T = 60, 61 less 4 ticks is 57, which crosses the mark. With nobody near, the object is
    // back at once and the count stands at 57; with a player at 399 the count gets 60 more and
    // becomes 117. A count that starts below 60 has passed the mark already, so it just runs down
    // and stops at 0.
    const Case cases[] = {
        {"below a second: counts down only", T - 10, 3, 1000.0f, T - 13, false},
        {"4 ticks against 2: ends without reappearing", 2, 4, 1000.0f, 0, false},
        {"4 ticks against 2 with a player near: ends all the same", 2, 4, 100.0f, 0, false},
        {"above a second after the step: nothing", T + 10, 4, 1000.0f, T + 6, false},
        {"drops below a second, nobody near: reappears", T + 1, 4, 1000.0f, T - 3, true},
        {"drops below a second, a player 399 away: one more second", T + 1, 4, 399.0f, 2 * T - 3, false},
        {"a player exactly 400 away is not near", T + 1, 4, 400.0f, T - 3, true},
        {"exactly a second left and no step: nothing", T, 0, 1000.0f, T, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chrpropDisable(prop_);
        obj_.runtime_bitflags = RUNTIMEBITFLAG_REGENERATING;
        prop_->timetoregen = static_cast<s16>(c.before);
        playerAt(c.playerDist);
        g_ClockTimer = c.ticks;
        chrpropTick();
        EXPECT_EQ(prop_->timetoregen, c.after);
        EXPECT_EQ((prop_->flags & PROPFLAG_ENABLED) != 0, c.reappeared);
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_REGENERATING) == 0, c.reappeared);
    }
}

TEST_F(Regeneration, AWaitingObjectComesBackOnlyOnceThePlayerLeaves) {
    const s32 T = g_region.pal ? 50 : 60;
    chrpropDisable(prop_);
    prop_->timetoregen = static_cast<s16>(T + 2);
    playerAt(50.0f);
    g_ClockTimer = 6;
    // T + 2 -> T - 4 pushed to 2T - 4, then down by 6 a frame until it drops below T again.
    s32 want = T + 2;
    // For T = 60 the count goes 62, then 56 pushed to 116, then down by 6 a frame to 62 and 56
    // again. That is ten frames a round, so 40 frames cover four pushes.
    for (s32 frame = 0; frame < 40; frame++) {
        chrpropTick();
        want -= 6;
        if (want < T) {
            want += T;
        }
        ASSERT_EQ(prop_->timetoregen, want) << frame;
        ASSERT_EQ(prop_->flags & PROPFLAG_ENABLED, 0) << frame;
    }
    playerAt(1000.0f);
    // The player's leaving changes nothing by itself: the count has to run on until the next step
    // takes it below T, and that step is made after the loop.
    while (prop_->timetoregen - 6 >= T) {
        chrpropTick();
    }
    chrpropTick();
    EXPECT_NE(prop_->flags & PROPFLAG_ENABLED, 0);
}

TEST_F(Regeneration, TheEndSetsTheKeepFlagFromTheSetupStateAndADestroyedObjectIsRepairedNotEnabled) {
    const s32 T = g_region.pal ? 50 : 60;
    for (const u8 state : {u8{0x10}, u8{0x00}}) {
        prop_->timetoregen = 1;
        obj_.header.state = state;
        // The bit starts as the opposite of what is expected, so the tick must have set it for
        // state 0x10 and cleared it for state 0.
        obj_.runtime_bitflags = state ? 0 : 0x1000;
        g_ClockTimer = 1;
        chrpropTick();
        EXPECT_EQ(prop_->timetoregen, 0);
        EXPECT_EQ((obj_.runtime_bitflags & 0x1000) != 0, state == 0x10);
    }

    chrpropDisable(prop_);
    playerAt(1000.0f);
    obj_.header.state = PROPSTATE_DESTROYED | 0x08;
    obj_.maxdamage = 3.0f;
    obj_.flags = 0;
    obj_.runtime_bitflags = RUNTIMEBITFLAG_REGENERATING;
    // One tick takes the count from T to T - 1 and so across the mark. A destroyed object spends
    // that crossing on its repair: the damage goes to 0 and the destroyed bit is cleared, while
    // bit 0x08 stays.
    prop_->timetoregen = static_cast<s16>(T);
    g_ClockTimer = 1;
    chrpropTick();
    EXPECT_EQ(obj_.maxdamage, 0.0f);
    EXPECT_EQ(obj_.header.state, 0x08);
    EXPECT_EQ(obj_.flags, 0x100u) << "it blocks again as its setup state says";
    EXPECT_EQ(prop_->flags & PROPFLAG_ENABLED, 0) << "the repair does not enable the prop";
    EXPECT_EQ(prop_->timetoregen, T - 1);
}

TEST_F(Regeneration, AnObjectKeptInsideAnotherGoesBackIntoItsContainerSilently) {
    const s32 T = g_region.pal ? 50 : 60;
    // The setup's records: a crate, the thing inside it (its `pad` counts back to the crate),
    // and the end.
    PropDefHeaderRecord probe{};
    probe.type = PROPDEF_PROP;
    // sizepropdef counts in words of 32 bits, so it can be used as an index into the u32 array:
    // the crate is at 0, the thing inside at words and the end mark at 2 * words.
    const size_t words = static_cast<size_t>(sizepropdef(&probe));
    // Alignment is raised to 8 because records with pointers are laid over the u32 array. Static
    // storage keeps the last run's contents, so it is cleared before use.
    alignas(8) static u32 records[2 * 64 + 4];
    ASSERT_LE(2 * words + 1, std::size(records));
    std::fill(std::begin(records), std::end(records), 0u);
    auto* crate = reinterpret_cast<ObjectRecord*>(records);
    auto* inside = reinterpret_cast<ObjectRecord*>(records + words);
    reinterpret_cast<PropDefHeaderRecord*>(records + 2 * words)->type = PROPDEF_END;
    crate->header.type = PROPDEF_PROP;
    inside->header.type = PROPDEF_PROP;
    PropDefHeaderRecord* savedDefs = g_CurrentSetup.propDefs;
    g_CurrentSetup.propDefs = &crate->header;

    PropRecord* crateProp = chrpropAllocate();
    crateProp->type = PROP_TYPE_OBJ;
    crateProp->obj = crate;
    crate->prop = crateProp;
    chrpropActivate(crateProp);
    // The thing regenerating is `inside`, in place of the fixture's own record.
    prop_->obj = inside;
    inside->prop = prop_;
    inside->flags = 0x8000;
    inside->runtime_bitflags = RUNTIMEBITFLAG_REGENERATING;
    // pad is a count of records from inside: -1 is the crate just before it, and 1 is the end
    // record, which cannot hold anything.
    for (const s16 pad : {s16{-1}, s16{1}}) {
        SCOPED_TRACE(pad);
        // The first round leaves the prop as the crate's child and off the list, so it is detached
        // and activated again for the second.
        if (prop_->parent != nullptr) {
            chrpropDetach(prop_);
        }
        if (prop_->prev == nullptr && prop_->next == nullptr && g_ActivePropsHead != prop_) {
            chrpropActivate(prop_);
        }
        inside->pad = pad;
        inside->runtime_bitflags = RUNTIMEBITFLAG_REGENERATING;
        chrpropDisable(prop_);
        prop_->timetoregen = static_cast<s16>(T + 1);
        playerAt(1000.0f);
        g_ClockTimer = 4;
        chrpropTick();
        EXPECT_EQ(inside->runtime_bitflags & RUNTIMEBITFLAG_REGENERATING, 0u);
        EXPECT_EQ(prop_->flags & PROPFLAG_ENABLED, 0) << "it is not put back in the world";
        bool active = false;
        for (PropRecord* p = g_ActivePropsTail; p != nullptr; p = p->prev) {
            active = active || p == prop_;
        }
        EXPECT_FALSE(active) << "out of the active list";
        if (pad == -1) {
            EXPECT_EQ(crateProp->child, prop_) << "the crate's newest child";
            EXPECT_EQ(prop_->parent, crateProp);
        } else {
            EXPECT_EQ(prop_->parent, nullptr) << "no such container: it stays out";
        }
    }
    g_CurrentSetup.propDefs = savedDefs;
}

TEST_F(Regeneration, FarFromPlayersIsThreeDimensionalAndTrueWithoutPlayers) {
    struct Case {
        coord3d offset;
        s32 far;
    };
    // 240 and 320 give a distance of exactly 400, which counts as far, as the limit is not part of
    // near. 399 and 400.5 straight up fall on either side of it, so height counts.
    const Case cases[] = {
        {{{0.0f, 0.0f, 0.0f}}, 0},     {{{240.0f, 0.0f, 319.9f}}, 0}, // 399.92
        {{{240.0f, 0.0f, 320.0f}}, 1},                                // exactly 400
        {{{0.0f, 399.0f, 0.0f}}, 0},   {{{0.0f, 400.5f, 0.0f}}, 1},
    };
    for (const Case& c : cases) {
        player_->pos = {{prop_->pos.x + c.offset.x, prop_->pos.y + c.offset.y, prop_->pos.z + c.offset.z}};
        EXPECT_EQ(chrpropIsFarFromPlayers(prop_), c.far)
            << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    }
    g_playerPointers[0]->prop = nullptr;
    tst::usePlayers(0);
    EXPECT_EQ(chrpropIsFarFromPlayers(prop_), 1);
}

// ---- the on-screen list ----

TEST_F(PropPasses, TheOnScreenListRunsFromTheLargestKeyWithEqualKeysInFoundOrderAndNaNNeverChosen) {
    reset(8);
    activate(6);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // The rebuild picks, for each place, the first prop with the largest key among those left and
    // swaps it in. A comparison with NaN is false, so prop 3 never wins a place and ends where the
    // swaps leave it.
    const f32 keys[6] = {7.0f, 5.0f, 9.0f, nan, 5.0f, 100.0f};
    for (s32 i = 0; i < 6; i++) {
        P(i)->zDepth = keys[i];
        P(i)->flags = PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
    }
    P(5)->flags = PROPFLAG_ENABLED; // not on screen: left out
    // Found order (tail first): 4 (5), 3 (NaN), 2 (9), 1 (5), 0 (7). Worked by hand:
    // position 0 takes 2, swapping 4 down; position 1 takes 0, swapping 3 to the end.
    chraiUpdateOnscreenPropCount();
    ASSERT_EQ(g_OnScreenPropCount, 5);
    const s32 want[5] = {2, 0, 4, 1, 3};
    for (s32 i = 0; i < 5; i++) {
        EXPECT_EQ(g_OnScreenPropList[i], P(want[i])) << i;
    }
    EXPECT_EQ(g_OnScreenPropList[5], nullptr);
    EXPECT_EQ(g_LastOnScreenProp, &g_OnScreenPropList[5]);
}

TEST_F(PropPasses, TheOnScreenListNeverChoosesAKeyAtOrBelowItsStartAndTakesZerosOfEitherSignAsEqual) {
    reset(8);
    activate(6);
    // The scan for the largest key starts at -2^32 and takes a key just when it is greater. Floats
    // right below 2^32 in size are 256 apart, hence -4294967040 as the lowest key that can still
    // win.
    const f32 start = -4294967296.0f, justAbove = -4294967040.0f; // -2^32 and the next float up
    const f32 keys[6] = {0.0f, -0.0f, start, -std::numeric_limits<f32>::infinity(), 2.0f, justAbove};
    for (s32 i = 0; i < 6; i++) {
        P(i)->zDepth = keys[i];
        P(i)->flags = PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
    }
    // Found order: 5, 4, 3, 2, 1, 0. Worked by hand: position 0 takes 4 (2); position 1 takes 1
    // (-0, found before 0, which is no larger); position 2 takes 0, swapping 3 (-inf) to the
    // end; position 3 takes 5 (just above the start); 2 (at the start) and 3 are never chosen.
    chraiUpdateOnscreenPropCount();
    ASSERT_EQ(g_OnScreenPropCount, 6);
    const s32 want[6] = {4, 1, 0, 5, 2, 3};
    for (s32 i = 0; i < 6; i++) {
        EXPECT_EQ(g_OnScreenPropList[i], P(want[i])) << i;
    }
}

TEST_F(PropPasses, ALongOnScreenListIsSortedAsTheSwapsOfTheScanLeaveIt) {
    reset(12);
    activate(10);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Order among equal keys is not kept: props 9, 7 and 1 all have key 3 and are found in that
    // order, but come out as 7, 9, 1, because the first swap sent 9 to the eighth place. A stable
    // sort would fail here.
    const f32 keys[10] = {-0.0f, 3.0f, 9.0f, 1.0f, 8.0f, -inf, 8.0f, 3.0f, nan, 3.0f};
    for (s32 i = 0; i < 10; i++) {
        P(i)->zDepth = keys[i];
        P(i)->flags = PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
    }
    // Found order: 9 8 7 6 5 4 3 2 1 0. Worked by hand, place by place: 2 (9) swaps 9 to the
    // eighth place; 6 (8) swaps 8 to the fourth; 4 (the other 8) swaps 7 to the sixth; 7 (3)
    // swaps 8 to the sixth; 9 (3) swaps 5 to the eighth; 1 (3) swaps 8 to the ninth; 3 (1)
    // stays; 0 (-0) swaps 5 to the end; the NaN and -inf are never chosen.
    chraiUpdateOnscreenPropCount();
    ASSERT_EQ(g_OnScreenPropCount, 10);
    const s32 want[10] = {2, 6, 4, 7, 9, 1, 3, 0, 8, 5};
    for (s32 i = 0; i < 10; i++) {
        EXPECT_EQ(g_OnScreenPropList[i], P(want[i])) << i;
    }
}

// ---- drawing room by room ----

class RoomDrawing : public PropPasses {
  protected:
    void SetUp() override {
        PropPasses::SetUp();
        rooms_.assign(kBgMaxRooms, s_room_info{});
        savedRooms_ = g_BgRoomInfo;
        g_BgRoomInfo = rooms_.data();
        // The stage matters: on LEVELID_CUBA the passes share out the props differently, so the
        // other tests need a different stage.
        g_CurrentStageToLoad = LEVELID_BUNKER1;
        reset(8);
    }
    void TearDown() override {
        g_BgRoomInfo = savedRooms_;
        g_OnScreenPropCount = 0;
        g_OnScreenPropList[0] = nullptr;
        PropPasses::TearDown();
    }
    // An on-screen prop of a type whose renderer names itself in the trace, in rooms `in`.
    PropRecord* onScreen(PROP_TYPE type, u8 flags, std::vector<u8> in) {
        PropRecord* p = chrpropAllocate();
        p->type = type;
        p->flags = flags;
        // A prop with a null tile counts as being in no room, so a tile is needed even when rooms
        // are given.
        p->stan = &tile_;
        for (size_t i = 0; i < in.size(); i++) {
            p->rooms[i] = in[i];
        }
        p->rooms[in.size()] = kPropRoomsEnd;
        g_OnScreenPropList[g_OnScreenPropCount++] = p;
        g_OnScreenPropList[g_OnScreenPropCount] = nullptr;
        return p;
    }
    std::vector<std::string> draw(s32 room, s32 pass, bool* untouched = nullptr) {
        frameTraceOpen();
        Gfx_le* end = chrpropsRenderPass(buf_, room, pass);
        if (untouched) {
            *untouched = end == buf_;
        }
        return frameTraceClose();
    }

    std::vector<s_room_info> rooms_;
    s_room_info* savedRooms_ = nullptr;
    StandTile tile_{};
    Gfx_le buf_[64] = {};
};

TEST_F(RoomDrawing, EachPassTakesItsPropsInItsOrderAndEndsWithTheViewScissor) {
    rooms_[1].room_rendered = 1;
    onScreen(PROP_TYPE_OBJ, 0, {1});                       // farthest
    onScreen(PROP_TYPE_EXPLOSION, 0, {1});                 //
    onScreen(PROP_TYPE_SMOKE, PROPFLAG_RENDERPOSTBG, {1}); //
    onScreen(PROP_TYPE_VIEWER, PROPFLAG_OPAQUEINXLU, {1}); // nearest; no body: its tile's room
    tile_.room = 1;
    using V = std::vector<std::string>;
    // Pass 0 leaves out the smoke, which waits for pass 2, and the viewer, whose opaque half is
    // drawn in pass 1 before its translucent one. The translucent pass still takes the smoke a
    // second time, with alpha.
    EXPECT_EQ(draw(1, 0), (V{"explosionRenderPropExplosion 0", "chrobjRenderProp 0"})) << "nearest first";
    EXPECT_EQ(draw(1, 2), (V{"explosionRenderPropSmoke 0"}));
    EXPECT_EQ(draw(1, 1), (V{"chrobjRenderProp 1", "explosionRenderPropExplosion 1",
                             "explosionRenderPropSmoke 1", "tolvviewRenderProp 0", "tolvviewRenderProp 1"}))
        << "farthest first; the opaque-in-translucent prop twice";
    EXPECT_EQ(draw(1, 7), draw(1, 1)) << "any other pass number is the translucent pass";
    EXPECT_TRUE(draw(2, 0).empty());

    const Gfx_le* end = chrpropsRenderPass(buf_, 3, 0);
    ASSERT_EQ(end, buf_ + 1) << "nothing drawn, only the closing scissor";
    EXPECT_EQ(buf_[0].w0 >> 24, 0xEDu);
}

TEST_F(RoomDrawing, APropIsDrawnByTheFirstOfItsRoomsThatIsDrawn) {
    rooms_[5].room_rendered = 1;
    rooms_[6].room_rendered = 1;
    // The order of the prop's own list decides, not the room number: 2 is not drawn, so 6 has the
    // prop even though 5 is the lower number.
    onScreen(PROP_TYPE_OBJ, 0, {2, 6, 5});
    using V = std::vector<std::string>;
    EXPECT_TRUE(draw(2, 0).empty()) << "room 2 is not drawn";
    EXPECT_EQ(draw(6, 0), (V{"chrobjRenderProp 0"}));
    EXPECT_TRUE(draw(5, 0).empty()) << "already drawn by room 6";
    EXPECT_TRUE(draw(5, 1).empty());
}

TEST_F(RoomDrawing, AFramesPassesDrawWhatEachPassWouldAndReadTheRoomsWorkedAtTheirStart) {
    rooms_[1].room_rendered = 1;
    rooms_[4].room_rendered = 1;
    onScreen(PROP_TYPE_OBJ, 0, {3, 4});
    onScreen(PROP_TYPE_EXPLOSION, PROPFLAG_OPAQUEINXLU, {1});
    onScreen(PROP_TYPE_SMOKE, PROPFLAG_RENDERPOSTBG, {4, 1});
    onScreen(PROP_TYPE_VIEWER, 0, {});
    tile_.room = 1;
    // Collects the draws of the passes, each tagged with room and pass, such as "1/0
    // tolvviewRenderProp 0", so a prop that moves to a different room shows up.
    auto frame = [&] {
        std::vector<std::string> all;
        for (s32 room : {1, 4, 3, -1}) {
            for (s32 pass : {0, 2, 1}) {
                for (const std::string& line : draw(room, pass)) {
                    all.push_back(std::to_string(room) + "/" + std::to_string(pass) + " " + line);
                }
            }
        }
        return all;
    };
    // Worked by hand: room 1 draws the viewer (by its tile) in pass 0, the explosion (opaque in
    // translucent) twice and the viewer in pass 1; room 4 the object in 0, the smoke in 2 and
    // both in 1; room 3 and "no room" (-1) nothing.
    const std::vector<std::string> plain = frame();
    ASSERT_EQ(plain.size(), 8u);
    chrpropsBeginRenderPasses();
    EXPECT_EQ(frame(), plain);
    // Worked at the start: a change while the passes run is not seen by them.
    rooms_[1].room_rendered = 0;
    EXPECT_EQ(frame(), plain);
    chrpropsEndRenderPasses();
    // Room 1 is no longer drawn: its two props have no drawing room now, and a pass for -1
    // draws them.
    const std::vector<std::string> after = frame();
    // The total stays at 8: the explosion and the viewer, two lines each, move from room 1 to -1,
    // while the smoke still has room 4 first.
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& l) { return l.rfind("-1/", 0) == 0; }),
              4);
}

TEST_F(RoomDrawing, ACarriedPropHasNoRoomsAndIsNeverDrawn) {
    rooms_[1].room_rendered = 1;
    PropRecord* p = onScreen(PROP_TYPE_OBJ, 0, {1});
    p->stan = nullptr;
    s32 ids[8];
    chraiGetPropRoomIds(p, ids);
    EXPECT_EQ(ids[0], -1);
    EXPECT_TRUE(draw(1, 0).empty());
    EXPECT_TRUE(draw(1, 1).empty());
}

TEST_F(RoomDrawing, OnStage54TheOpaquePassDrawsNothingAndThePassAfterTheBackgroundTakesItsProps) {
    g_CurrentStageToLoad = LEVELID_CUBA;
    rooms_[1].room_rendered = 1;
    onScreen(PROP_TYPE_OBJ, 0, {1});
    onScreen(PROP_TYPE_SMOKE, PROPFLAG_RENDERPOSTBG, {1});
    bool untouched = false;
    EXPECT_TRUE(draw(1, 0, &untouched).empty());
    EXPECT_TRUE(untouched) << "not even the scissor";
    // The pass takes over what pass 0 would draw, so the object is drawn without alpha, and the
    // smoke marked for after the background is left out.
    EXPECT_EQ(draw(1, 2, &untouched), (std::vector<std::string>{"chrobjRenderProp 0"}));
    EXPECT_FALSE(untouched);
}

TEST_F(RoomDrawing, RoomListsEndAtSevenRooms) {
    PropRecord* p = onScreen(PROP_TYPE_OBJ, 0, {1, 2, 3, 4, 5, 6, 7});
    s32 ids[8];
    chraiGetPropRoomIds(p, ids);
    // Seven rooms and the closing -1 fill the eight places, so callers need an array of eight ids.
    EXPECT_EQ(std::vector<s32>(ids, ids + 8), (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, -1}));
}

} // namespace
