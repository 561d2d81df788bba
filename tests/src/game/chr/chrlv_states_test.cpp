// Simple action states: each tick ends its state at the end frame (at once when no animation
// plays) with the blend, wall check and target memory its state asks; the alarm rings from
// frame 60; the dying tick's two body-fall sounds in turn; the side step and jump starters'
// lanes; surrender, standing to face, kneeling and the spotting reaction.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/player/items.h"
#include "game/player/weapon_stats.h"
#include "game/prop/objects.h"
#include "fixtures.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "game/stage/stage_init.h"
#include "game/stage/stanwalk.h"
#include "facing_model.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"
#include "weapon_rows.h"
#include "alarm_fakes.h"

// The drop as a note, so these tests see the drop type each call asks for; the projectile it
// would take is the projectile module's concern.
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    // The note reads as the name followed by the number, such as "propobjSetDropped 2". The
    // surrender test compares that exact text.
    frameTraceNoteArg("propobjSetDropped", droptype);
}

namespace {

constexpr f32 kPi = 3.14159265f;
// The play speed at which a blend of n ticks makes the AI sleep n ticks.
const f32 kNormalSpeed = g_region.pal ? 1.2f : 1.0f;

// A model whose root header slot carries the facing, at the normal speed, playing to no end.
struct FacingModel : tst::FacingModel {
    FacingModel() : tst::FacingModel(kNormalSpeed) { model.endframe = -1.0f; }
};

// No props in the line tests.
s16 s_noProps[1] = {-1};
// The list of props begins with its -1 end mark, so a line test finds nothing to check and only
// the floor tiles can block a lane.
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

// One character stands at (200, 50) facing +z, with the player 40 ahead of it at (200, 90). The
// tests change the action, the model's frames or the positions and then call a starter or a tick
// directly, with no game loop in between.
class States : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        // The players have to exist before g_CurrentPlayer is read and its prop replaced a few
        // lines further down.
        tst::usePlayers(1);
        initWeaponAnimGroups(); // the boot counts the hit reactions' lists
        stanSetPropSourceForTest(&kNoProps);
        // Both globals are saved before the fixture changes them, so that TearDown can restore
        // what was there.
        saved_ = {g_GlobalTimer, g_CurrentPlayer->prop};
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{200.0f, 0.0f, 90.0f}};
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 100.0f;
        chr_.chrnum = 7;
        chr_.actiontype = ACT_STAND;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        prop_.pos = {{200.0f, 0.0f, 50.0f}};
        facing_.model.chr = &chr_;
        // A non-zero time lets the tests tell a sighting stamped now (5000) from a field that was
        // never written (0).
        g_GlobalTimer = 5000;
    }
    // The player's prop pointer refers to a member of this fixture and would dangle once the test
    // object is gone, so it has to be put back here.
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
    }
    // An animation playing at `frame` with the end frame `end`.
    void playing(f32 frame, f32 end) {
        // The model only needs a non-null animation to count as playing. A block of zeroed words
        // serves as one, and the frame numbers are set by hand instead of being advanced.
        facing_.model.anim = reinterpret_cast<ModelAnimation*>(&animMark_);
        facing_.model.animframe1 = frame;
        facing_.model.endframe = end;
    }

    struct {
        s32 timer;
        PropRecord* prop;
    } saved_{};
    FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
    u32 animMark_[16] = {};
};

// Three facts are checked for each state: the action that follows, the blend (seen as the sleep,
// since the model runs at normal speed), and whether the tick leaves a wall check and a fresh
// memory of the target. Dying is the exception, as it leads to ACT_DEAD with the fade not yet
// started.
TEST_F(States, EachStateEndsAtItsEndFrameWithItsBlendWallCheckAndMemory) {
    struct Case {
        ACT_TYPE act;
        u32 surprised;
        ACT_TYPE after;
        s8 sleep;
        u32 wallCheck;
        bool remembers;
    };
    const Case cases[] = {
        {ACT_SIDESTEP, 0, ACT_STAND, 10, 1, true},
        {ACT_JUMPOUT, 0, ACT_STAND, 16, 1, true},
        {ACT_SURPRISED, SURPRISED_FLINCH, ACT_STAND, 26, 1, false},
        {ACT_SURPRISED, SURPRISED_SPOTTING, ACT_STAND, 26, 1, false},
        {ACT_SURPRISED, SURPRISED_LOOKING, ACT_STAND, 16, 1, false},
        {ACT_STARTALARM, 0, ACT_STAND, 16, 1, false},
        {ACT_ARGH, 0, ACT_STAND, 16, 1, true},
        {ACT_TEST, 0, ACT_STAND, 16, 0, false},
        {ACT_TOLVINTRO, 0, ACT_STAND, 16, 0, false},
        {ACT_DIE, 0, ACT_DEAD, 0, 0, false},
    };
    // The table is indexed by the action's enum value, so each function must sit exactly at its
    // action's position: chrlvTickDie at 4, chrlvTickArgh at 6, chrlvTickSidestep at 11. The null
    // entries are never called, because the cases name only actions that are filled in. A new case
    // needs its entry here as well.
    void (*const tick[ACT_TYPE_MAX])(ChrRecord*) = {nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    chrlvTickDie,
                                                    nullptr,
                                                    chrlvTickArgh,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    chrlvTickSidestep,
                                                    chrlvTickJumpout,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    chrlvTickSurprised,
                                                    chrlvTickStartAlarm,
                                                    nullptr,
                                                    nullptr,
                                                    chrlvTickTest,
                                                    chrlvTickTolvIntro};
    // The first pass has no animation, which must count as finished. The second stands exactly on
    // the end frame, which must count as finished too.
    for (bool animated : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "action " << int{c.act} << " type " << c.surprised
                                            << (animated ? ", at the end frame" : ", nothing playing"));
            // The whole record is cleared between cases, because the tick before has left its
            // stand or dead fields and target memory behind. The clearing also drops the prop and
            // model links, so they are set again.
            chr_ = ChrRecord{};
            chr_.prop = &prop_;
            chr_.model = &facing_.model;
            chr_.actiontype = c.act;
            chr_.sleep = 3;
            chr_.act_surprised.type = c.surprised;
            // -1 means that no body-fall sound is waiting, so the dying tick has only its end to
            // deal with.
            chr_.act_die.thudframe1 = chr_.act_die.thudframe2 = -1.0f;
            facing_.model.anim = nullptr;
            if (animated) {
                playing(30.0f, 30.0f);
            }
            tick[c.act](&chr_);
            EXPECT_EQ(chr_.actiontype, c.after);
            EXPECT_EQ(chr_.sleep, c.sleep);
            if (c.after == ACT_STAND) {
                EXPECT_EQ(chr_.act_stand.checkfacingwall, c.wallCheck);
            } else {
                EXPECT_EQ(chr_.act_dead.allowfade, -1);
            }
            // A state that remembers stamps the current time, 5000, and stores the player's
            // position. The others must leave the stamp at 0.
            EXPECT_EQ(chr_.lastseetarget60, c.remembers ? 5000 : 0);
            if (c.remembers) {
                EXPECT_FLOAT_EQ(chr_.lastknowntargetpos.z, 90.0f);
            }
            // Before the end frame nothing changes.
            chr_.actiontype = c.act;
            chr_.sleep = 3;
            // One frame short of the end. The sleep of 3 has to survive as well, so a tick may not
            // touch it while the animation is still running.
            playing(29.0f, 30.0f);
            tick[c.act](&chr_);
            EXPECT_EQ(chr_.actiontype, c.act) << "before the end frame";
            EXPECT_EQ(chr_.sleep, 3);
        }
    }
}

// The shot is stored when it lands and is applied only once the current animation reaches its end
// frame. The outcome depends on the damage already taken: 1 of 4 gives a flinch, while 5 is past
// the maximum and kills.
TEST_F(States, ADeferredHitReactsWithItsStoredShotAtTheEndFrame) {
    struct Case {
        f32 damage;
        f32 frame;
        ACT_TYPE after;
    };
    const Case cases[] = {
        {1.0f, 39.0f, ACT_PREARGH}, // the animation still runs
        {1.0f, 40.0f, ACT_ARGH},    // the stored chest shot flinches
        {5.0f, 40.0f, ACT_DEAD},    // a lethal one kills
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " at frame " << c.frame);
        chr_.actiontype = ACT_PREARGH;
        chr_.damage = c.damage;
        chr_.maxdamage = 4.0f;
        // These four fields are the stored shot that the tick passes on: a position, unk038, the
        // part of the body hit and the weapon.
        chr_.act_preargh.pos = {{0.0f, 0.0f, -1.0f}};
        chr_.act_preargh.unk038 = 0.0f;
        chr_.act_preargh.unk03c = HIT_CHEST;
        chr_.act_preargh.unk040 = ITEM_WPPK;
        playing(c.frame, 40.0f);
        chrlvTickPreArgh(&chr_);
        EXPECT_EQ(chr_.actiontype, c.after);
    }
    // The tick for ACT_TOLVDIE does nothing at all, so both the action and the sleep stay as they
    // were.
    chr_.actiontype = ACT_TOLVDIE;
    chr_.sleep = 3;
    chrlvTickTolvDieRemoved(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_TOLVDIE);
    EXPECT_EQ(chr_.sleep, 3);
}

TEST_F(States, TheAlarmRingsEveryTickFromFrame60) {
    chr_.actiontype = ACT_STARTALARM;
    // The end frame of 82 is never reached here, so the state goes on. Frame 60 itself already
    // rings, and the later frame rings again, so the tick keeps no note of having rung before.
    const std::pair<f32, std::vector<std::string>> frames[] = {
        {59.0f, {}}, {60.0f, {"alarmActivate"}}, {61.5f, {"alarmActivate"}}};
    for (const auto& [frame, trace] : frames) {
        playing(frame, 82.0f);
        frameTraceOpen();
        chrlvTickStartAlarm(&chr_);
        EXPECT_EQ(frameTraceClose(), trace) << frame;
        EXPECT_EQ(chr_.actiontype, ACT_STARTALARM);
    }
    // With no animation there is no frame 60 to wait for. The alarm must still go off before the
    // state ends, or a character without an animation would never raise it.
    facing_.model.anim = nullptr;
    frameTraceOpen();
    chrlvTickStartAlarm(&chr_);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{"alarmActivate"}) << "no animation: rings and ends";
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
}

TEST_F(States, TheBodyFallSoundsComeInTurnAtTheirFramesOnce) {
    // The shared counter runs 123 to 133 and round again.
    const s32 first = chrNextThudSound();
    ASSERT_GE(first, 123);
    ASSERT_LE(first, 133);
    // Eleven values are in use, so the eleventh further call is back at the first. Starting from
    // 130, the calls give 131, 132, 133 and then 123.
    for (s32 i = 1; i <= 11; i++) {
        EXPECT_EQ(chrNextThudSound(), 123 + (first - 123 + i) % 11);
    }
    // The loop's last call returned first again, so this is the value that the next call, the
    // twelfth after it, would return. The dying ticks below take it for their first sound.
    const s32 next = 123 + (first - 123 + 12) % 11;
    chr_.actiontype = ACT_DIE;
    chr_.act_die.thudframe1 = 5.0f;
    chr_.act_die.thudframe2 = 20.0f;
    playing(4.0f, 40.0f);
    chrlvTickDie(&chr_);
    EXPECT_EQ(chr_.act_die.thudframe1, 5.0f);
    playing(5.0f, 40.0f);
    chrlvTickDie(&chr_);
    // A sound that has been played sets its frame to -1. That is what keeps it from playing again
    // on later ticks, as the repeated tick at frame 5 checks.
    EXPECT_EQ(chr_.act_die.thudframe1, -1.0f);
    EXPECT_EQ(chr_.act_die.thudframe2, 20.0f);
    chrlvTickDie(&chr_);
    // Frame 25 jumps over the sound's frame 20. It must still play, since a tick can advance by
    // more than one frame, so the comparison cannot be for equality.
    playing(25.0f, 40.0f);
    chrlvTickDie(&chr_);
    EXPECT_EQ(chr_.act_die.thudframe2, -1.0f);
    EXPECT_EQ(chr_.actiontype, ACT_DIE);
    // This call takes a turn of its own. The two sounds used next and the one after it, so the
    // call returns the value two places further on, counted round the eleven.
    EXPECT_EQ(chrNextThudSound(), 123 + (next - 123 + 2) % 11) << "two sounds took their turns";
}

// One tile x 0..400, z 0..100 (a corridor running east), a narrow one x 1000..1120 and a long
// one x 2000..3000.
tst::StanFileBuilder corridors() {
    // The tests ask for tiles by their order here: 0 is the corridor, 1 the narrow tile and 2 the
    // long one. No floor joins them, so a lane that leaves its tile has nowhere to go on.
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 400, 100);
    b.rect("p2a", 2, 1000, 0, 1120, 100);
    b.rect("p3a", 3, 2000, 0, 3000, 100);
    return b;
}

// A start needs a character that is free to act, a player roughly ahead or behind, and a clear
// lane on at least one side. A step needs 100 of clear floor and a jump 200, plus the margin, so
// both starters are tried at every spot.
TEST_F(States, SideStepsAndJumpsNeedTheirLaneAndThePlayerAheadOrBehind) {
    tst::StanFile file(corridors());
    // Lanes reach 1.2 widths (24) beyond their end and 24 to either side. Facing north, side 1
    // is east; where both lanes are clear the side is the other one of the first random bit.
    struct Case {
        f32 x;
        coord3d player;
        s32 steps, hops;
        s32 side; // -1: the other side of the random bit
    };
    // At x = 200 the walls are 200 away on either side: a step needs 100 + 24 = 124 and fits, a
    // jump needs 224 and does not. At x = 60 the west wall is too near for both, while the east
    // has 340 and takes both. At x = 1060 only 60 is left on each side.
    const Case cases[] = {
        {200, {{200, 0, 90}}, 1, 0, -1},  // 100 clear both ways; 200 reaches both walls
        {60, {{60, 0, 90}}, 1, 1, 1},     // only east is clear
        {340, {{340, 0, 0}}, 1, 1, 0},    // only west; the player straight behind
        {1060, {{1060, 0, 90}}, 0, 0, 0}, // too narrow either way
        {200, {{290, 0, 50}}, 0, 0, 0},   // the player to the side
        {200, {{235, 0, 90}}, 1, 0, -1},  // 41 degrees off ahead
        {200, {{235, 0, 10}}, 1, 0, -1},  // 139 degrees: 41 off straight behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", player " << c.player.x << "," << c.player.z);
        // The second round repeats the spot with the jump. Action, position and facing are set
        // again first, because a successful step has already changed the action.
        for (s32 hop = 0; hop < 2; hop++) {
            chr_.actiontype = ACT_STAND;
            prop_.pos = {{c.x, 0.0f, 50.0f}};
            prop_.stan = file.tile(c.x >= 1000 ? 1 : 0);
            facing_.face(0.0f);
            player_.pos = c.player;
            // The draw is worked out on a copy of the seed, so the starter still finds the global
            // sequence untouched. An even draw gives side 1 and an odd one side 0.
            u64 seed = g_randomSeed;
            const bool other = (randomGetNextFrom(&seed) & 1) == 0;
            const s32 started = hop ? actor_hops_sideways(&chr_) : actor_steps_sideways(&chr_);
            EXPECT_EQ(started, hop ? c.hops : c.steps) << (hop ? "jump" : "step");
            if (started) {
                EXPECT_EQ(chr_.actiontype, hop ? ACT_JUMPOUT : ACT_SIDESTEP);
                // The side is read from act_sidestep for a jump as well as for a step.
                EXPECT_EQ(chr_.act_sidestep.side, c.side < 0 ? other : c.side == 1);
                EXPECT_EQ(chr_.sleep, 0);
            } else {
                EXPECT_EQ(chr_.actiontype, ACT_STAND) << "left as it was";
            }
        }
    }
    // This is the spot and player position of the first case, where a step did start. Only the
    // dying action can be the reason for the refusal.
    chr_.actiontype = ACT_DIE;
    prop_.pos = {{200.0f, 0.0f, 50.0f}};
    prop_.stan = file.tile(0);
    player_.pos = {{200.0f, 0.0f, 90.0f}};
    EXPECT_EQ(actor_steps_sideways(&chr_), 0) << "not free to act";
    EXPECT_EQ(chr_.actiontype, ACT_DIE);
}

// Unlike the short step, this starter hands the character a point to run to, 200 to 400 away at a
// right angle to the line to the player. It tries the drawn side first and the other one if the
// floor ends there, and gives up when neither is clear.
TEST_F(States, JoggingAsideWaitsAfterAWalkAndRunsToAClearPointAcrossThePlayer) {
    tst::StanFile file(corridors());
    // The wait is three seconds in both regions, 3 x 60 or 3 x 50 ticks. Exactly that many is
    // still too soon, so the wait has to be exceeded by at least one tick.
    const s32 rest = g_region.pal ? 150 : 180;
    struct Case {
        f32 x;
        s32 sinceWalk;
        s32 started;
        s32 side; // -1: the random side; 0 west, 1 east (the player is north)
    };
    // At x = 2500 there are 500 units each way, enough for the longest run of 400. At 2150 the
    // west has only 150, less than the shortest run of 200, so east is left. At 200 the corridor
    // gives 200 on each side, which the character's own width makes too little.
    const Case cases[] = {
        {2500, rest, 0, 0},      // walked too lately
        {2500, rest + 1, 1, -1}, // both ways clear: the drawn side
        {2150, rest + 1, 1, 1},  // west runs off the floor: east
        {2850, rest + 1, 1, 0},  // east runs off the floor: west
        {200, rest + 1, 0, 0},   // neither fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.sinceWalk << " ticks since walking");
        chr_.actiontype = ACT_STAND;
        chr_.lastwalk60 = g_GlobalTimer - c.sinceWalk;
        prop_.pos = {{c.x, 0.0f, 50.0f}};
        prop_.stan = file.tile(c.x >= 2000 ? 2 : 0);
        player_.pos = {{c.x, 0.0f, 90.0f}};
        u64 seed = g_randomSeed;
        // The first draw sets the distance, scaled from the full 32-bit range: a draw of half the
        // range gives 200 + 100 = 300. The second draw sets the side. The expected values follow
        // this order, so a draw added or moved in the starter breaks them.
        const f32 d = 200.0f + static_cast<f32>(randomGetNextFrom(&seed)) * 200.0f / 4294967296.0f;
        const s32 drawn = static_cast<s32>(randomGetNextFrom(&seed) & 1);
        EXPECT_EQ(actor_jogs_sideways(&chr_), c.started);
        if (!c.started) {
            EXPECT_EQ(chr_.actiontype, ACT_STAND);
            continue;
        }
        // Side 0 across the direction north (0, 1) is (-1, 0): west.
        const s32 side = c.side < 0 ? drawn : c.side;
        EXPECT_EQ(chr_.actiontype, ACT_RUNPOS);
        EXPECT_NEAR(chr_.act_runpos.pos.x, c.x + (side ? d : -d), 1e-3f);
        // The player is due north, so running across that line changes x only and z stays at 50.
        EXPECT_FLOAT_EQ(chr_.act_runpos.pos.z, 50.0f);
        EXPECT_EQ(chr_.act_runpos.neardist, 30.0f);
        EXPECT_EQ(chr_.act_runpos.turnspeed, 0.0f);
        EXPECT_EQ(chr_.act_runpos.eta60, 0) << "no running animation's speed is known";
        EXPECT_EQ(chr_.sleep, 0);
    }
}

// The way back to standing depends on the state being left. A standing character keeps its sleep,
// a kneeling one has to rise first and so gets prestand 1 with the AI awake, and the others blend
// over 16 ticks. A refused request changes neither the action nor the sleep.
TEST_F(States, StandingToFaceFollowsTheInterruptRule) {
    struct Case {
        ACT_TYPE act;
        u32 flags;
        bool ok;
        s32 prestand;
        s8 sleep;
    };
    const Case cases[] = {
        {ACT_STAND, 0, true, 0, 9},   // stays as it stood
        {ACT_KNEEL, 0, true, 1, 0},   // stands up
        {ACT_ATTACK, 0, true, 0, 16}, // returns to standing over 16 ticks
        {ACT_ARGH, CHRFLAG_00000200, true, 0, 16},
        {ACT_ARGH, 0, false, 0, 9},
        {ACT_DEAD, 0, false, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.act});
        chr_.actiontype = c.act;
        chr_.chrflags = c.flags;
        chr_.sleep = 9;
        chr_.act_stand = ActStand{};
        // Both fields are set so that the checks can see them cleared. An old wall check or aim
        // left running would turn the character away from what it was just told to face.
        chr_.act_stand.checkfacingwall = 1;
        chr_.act_stand.reaim = 1;
        // 4 and 21 are the type and the id of the thing to face. They have to arrive in the record
        // unchanged.
        EXPECT_EQ(check_set_actor_standing_still(&chr_, 4, 21), c.ok);
        EXPECT_EQ(chr_.sleep, c.sleep);
        if (c.ok) {
            EXPECT_EQ(chr_.actiontype, ACT_STAND);
            EXPECT_EQ(chr_.act_stand.prestand, c.prestand);
            EXPECT_EQ(chr_.act_stand.face_entitytype, 4);
            EXPECT_EQ(chr_.act_stand.face_entityid, 21);
            EXPECT_EQ(chr_.act_stand.reaim, 0);
            EXPECT_EQ(chr_.act_stand.checkfacingwall, 0u);
        } else {
            EXPECT_EQ(chr_.actiontype, c.act);
        }
    }
}

TEST_F(States, KneelingAndStandingUpFromIt) {
    chr_.sleep = 5;
    chrKneelChooseAnimation(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_KNEEL);
    EXPECT_EQ(chr_.sleep, 0);
    // The sleep is set again by hand so that the next check proves the tick clears it, not the
    // starter before it.
    chr_.sleep = 5;
    chrlvTickKneel(&chr_);
    EXPECT_EQ(chr_.sleep, 0) << "the kneel keeps the AI awake";
    chrlvKneelingAnimationRelated7F023E48(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    // Rising is not yet standing: prestand 1 marks that the rise is under way. The wall check is
    // already on, with its count drawn from 180 to 299 as for the other ways into standing.
    EXPECT_EQ(chr_.act_stand.prestand, 1);
    EXPECT_EQ(chr_.act_stand.checkfacingwall, 1u);
    EXPECT_GE(chr_.act_stand.wallcount, 180);
    EXPECT_LT(chr_.act_stand.wallcount, 300);
    EXPECT_EQ(chr_.sleep, 0);
}

TEST_F(States, ShufflingFeetSpotsAPlayerStraightAheadElseSettles) {
    // The offset is 5 across and 100 ahead from the character at (200, 50), which is atan(0.05) =
    // 2.9 degrees. The second position is 30 across, 16.7 degrees, and no longer counts as
    // straight ahead.
    player_.pos = {{205.0f, 0.0f, 150.0f}}; // under 3 degrees off
    chrlvActorShuffleFeet(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_SURPRISED);
    EXPECT_EQ(chr_.act_surprised.type, u32{SURPRISED_SPOTTING});
    player_.pos = {{230.0f, 0.0f, 150.0f}}; // 16.7 degrees off
    chr_.actiontype = ACT_ATTACK;
    chrlvActorShuffleFeet(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    // The player is still off to the side, so spotting is out of the question. Settling a second
    // time would have overwritten the 4.
    chr_.sleep = 4;
    chrlvActorShuffleFeet(&chr_);
    EXPECT_EQ(chr_.sleep, 4) << "already stopped: left alone";
}

TEST_F(States, SurrenderDropsTheWeaponsOnce) {
    PropRecord gun{};
    // Only one hand holds something, so exactly one drop is expected in the trace.
    chr_.weapons_held[0] = &gun;
    frameTraceOpen();
    chrlvActorThrowWeaponSurrender(&chr_);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{"propobjSetDropped 2"}) << "dropped as surrendered";
    EXPECT_EQ(chr_.actiontype, ACT_SURRENDER);
    EXPECT_NE(chr_.hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0);
    EXPECT_EQ(chr_.sleep, 16);
    // The second call must leave no note. The held item is still in the record, so without the
    // check for the current action it would be dropped again.
    frameTraceOpen();
    chrlvActorThrowWeaponSurrender(&chr_);
    EXPECT_TRUE(frameTraceClose().empty()) << "already surrendering";
    chr_.sleep = 0;
    // The tick renews the sleep to 16 and never leaves the state by itself, so the character keeps
    // surrendering until something else gives it a new action.
    chrlvTickSurrender(&chr_);
    EXPECT_EQ(chr_.sleep, 16);
    EXPECT_EQ(chr_.actiontype, ACT_SURRENDER);
}

// The observer lambdas capture nothing, so they reach the list through this function. Its contents
// outlive a test, and every user has to clear it before the call it wants to look at.
std::vector<ChrAnimRequest>& requests() {
    static std::vector<ChrAnimRequest> r;
    return r;
}

// Most differences come from what is held and in which hand. A weapon in the left hand mirrors the
// animation, a one-handed weapon selects other animations than a rifle, and with two weapons or
// none the mirror is often drawn at random.
TEST_F(States, EachStarterAsksForItsAnimationWithItsFramesSpeedAndMirror) {
    // Speed rating 50: R x a + b is a / 2 + b. d[i] is the i-th random draw of the call.
    WeaponObjRecord rifleObj{}, pistolObj{};
    rifleObj.weaponnum = ITEM_AK47;
    pistolObj.weaponnum = ITEM_WPPK;
    PropRecord rifle{}, pistol{};
    rifle.weapon = &rifleObj;
    pistol.weapon = &pistolObj;
    tst::neutralWeaponRows();
    // The neutral rows make the two weapons alike, and this bit is what sets the pistol apart from
    // the rifle in the cases. It changes a shared table, which is why the rows are restored at the
    // end.
    get_ptr_item_statistics(ITEM_WPPK)->BitFlags = 0x100; // one-handed
    using Draws = std::array<u32, 3>;
    using R = ChrAnimRequest;
    // The expectation is a function of the draws instead of a fixed value, because some starters
    // pick their animation, mirror or end frame at random. The others ignore the argument.
    struct Case {
        const char* what;
        PropRecord* right;
        PropRecord* left;
        void (*call)(ChrRecord*);
        R (*want)(const Draws&);
    };
    // A request lists its name, mirror, start frame, speed, blend, end frame and the frame it
    // loops from; values left off keep their defaults. The unarmed idle takes its mirror from
    // d[1], since d[0] has already gone to the wall count of the stand it enters.
    const Case cases[] = {
        {"kneel, rifle", &rifle, nullptr, [](ChrRecord* c) { chrKneelChooseAnimation(c); },
         [](const Draws&) { return R{"fire_kneel_left_leg", 0, 0, 0.65f, 16, 27}; }},
        {"kneel, rifle left", nullptr, &rifle, [](ChrRecord* c) { chrKneelChooseAnimation(c); },
         [](const Draws&) { return R{"fire_kneel_left_leg", 1, 0, 0.65f, 16, 27}; }},
        {"kneel, pistol", &pistol, nullptr, [](ChrRecord* c) { chrKneelChooseAnimation(c); },
         [](const Draws& d) {
             // Here the mirror is a coin toss and does not follow the hand that holds the pistol.
             return R{"fire_kneel_forward_one_handed_weapon_slow", s32(d[0] & 1), 0, 0.65f, 16, 28};
         }},
        {"stand up from a kneel (gun hand left)", &rifle, nullptr,
         [](ChrRecord* c) {
             // The loop below puts the character in ACT_STAND, so the kneel has to be set here.
             // The mirror comes from the model's gunhand and not from the weapon, which is why it
             // is 1 although the rifle is in the right hand.
             c->actiontype = ACT_KNEEL;
             chrlvKneelingAnimationRelated(c);
         },
         [](const Draws&) { return R{"fire_kneel_left_leg", 1, 120, 0.65f, 16, 151}; }},
        {"idle, rifle left", nullptr, &rifle, [](ChrRecord* c) { chrlvIdleAnimationRelated7F023E14(c, 10); },
         [](const Draws&) { return R{"idle", 1, 0, 0.25f, 10, 120, 0}; }},
        {"idle, unarmed", nullptr, nullptr, [](ChrRecord* c) { chrlvMergeKneelToStand(c, 16); },
         [](const Draws& d) { return R{"idle_unarmed", s32(d[1] & 1), 0, 0.25f, 16, -1, 0}; }},
        {"run to a point, rifle", &rifle, nullptr,
         [](ChrRecord* c) {
             coord3d to = {{500, 0, 50}};
             sub_GAME_7F024CF8(c, &to);
         },
         [](const Draws&) {
             return R{"running", 0, 0, 0.5f, 16};
         }},
        {"run to a point, pistol left", nullptr, &pistol,
         [](ChrRecord* c) {
             coord3d to = {{500, 0, 50}};
             sub_GAME_7F024CF8(c, &to);
         },
         [](const Draws&) {
             // The name changes with the one-handed pistol and the mirror with the hand. The speed
             // of 0.5 and the blend of 16 are the same as for the rifle.
             return R{"running_one_handed_weapon", 1, 0, 0.5f, 16};
         }},
        {"side step 0, pistol", &pistol, nullptr, [](ChrRecord* c) { chrlvSideStepAnimationRelated(c, 0); },
         [](const Draws&) { return R{"side_step_left", 1, 5, 0.715f, 16, 27}; }},
        {"side step 1, pistol", &pistol, nullptr, [](ChrRecord* c) { chrlvSideStepAnimationRelated(c, 1); },
         [](const Draws&) { return R{"side_step_left", 0, 5, 0.715f, 16, 27}; }},
        {"side step 0, rifle", &rifle, nullptr, [](ChrRecord* c) { chrlvSideStepAnimationRelated(c, 0); },
         [](const Draws& d) {
             // With a rifle an odd first draw slides and an even one steps. The step for side 0 is
             // the left-hand animation mirrored, while the slide has its own right-hand version
             // and is played as it is.
             return (d[0] & 1) ? R{"slide_right", 0, 5, 0.91f, 16, 32}
                               : R{"side_step_left", 1, 5, 0.715f, 16, 27};
         }},
        {"side step 1, rifle", &rifle, nullptr, [](ChrRecord* c) { chrlvSideStepAnimationRelated(c, 1); },
         [](const Draws& d) {
             // For side 1 the roles are swapped: the left-hand step fits without a mirror, and the
             // slide is the left-hand one.
             return (d[0] & 1) ? R{"slide_left", 0, 5, 0.91f, 16, 34}
                               : R{"side_step_left", 0, 5, 0.715f, 16, 27};
         }},
        {"jump to its mirror's side, rifle", &rifle, nullptr,
         [](ChrRecord* c) { chrlvFireJumpToSideAnimationRelated(c, 0); },
         [](const Draws& d) {
             // This side has two animations to choose from by the low bit of the first draw, each
             // with its own stretch of frames. The other side has only one, so its case ignores
             // the draws.
             return (d[0] & 1) ? R{"fire_jump_to_side_left", 0, 91, 0.65f, 16, 136}
                               : R{"fire_jump_to_side_right", 0, 20, 0.65f, 16, 63};
         }},
        {"jump to the other side, rifle", &rifle, nullptr,
         [](ChrRecord* c) { chrlvFireJumpToSideAnimationRelated(c, 1); },
         [](const Draws&) { return R{"fire_jump_to_side_right", 0, 130, 0.65f, 16, 173}; }},
        {"jump to the other side, pistol left", nullptr, &pistol,
         [](ChrRecord* c) { chrlvFireJumpToSideAnimationRelated(c, 0); },
         [](const Draws&) { return R{"fire_jump_to_side_left", 1, 5, 0.65f, 16, 49}; }},
        {"flinch", &rifle, nullptr, [](ChrRecord* c) { chrlvSurrenderAnimationRelated(c); },
         [](const Draws& d) { return R{"surrendering_armed", s32(d[0] & 1), 0, 0.455f, 16, 7}; }},
        {"look around", &rifle, nullptr, [](ChrRecord* c) { chrlvActorLookFlustered(c); },
         [](const Draws& d) {
             // The first draw sets the mirror and the second how long the look lasts: a draw of 5
             // gives 5 % 3 = 2 and the end frame 52.
             const f32 ends[3] = {23, 37, 52};
             return R{"look_around", s32(d[0] & 1), 17, 0.6f, 16, ends[d[1] % 3]};
         }},
        {"spot, rifle", &rifle, nullptr, [](ChrRecord* c) { chrlvSpotTolvAnimationRelated(c, 26); },
         [](const Draws&) { return R{"spotting_tolv", 0, 10, 0.78f, 26, 52}; }},
        {"alarm, pistol left", nullptr, &pistol, [](ChrRecord* c) { chrStartAlarmChooseAnimation(c); },
         [](const Draws&) { return R{"extending_left_hand", 1, 40, 1.0f, 16, 82}; }},
        {"grenade, left hand", &rifle, nullptr, [](ChrRecord* c) { chrlvThrowGrenade(c, nullptr, 1, 0); },
         [](const Draws&) { return R{"fire_throw_grenade", 1, 84, 0.65f, 16, 193}; }},
        {"grenade from the start", &rifle, nullptr, [](ChrRecord* c) { chrlvThrowGrenade(c, nullptr, 0, 1); },
         [](const Draws&) { return R{"fire_throw_grenade", 0, 0, 0.65f, 16, 193}; }},
        {"stagger", &rifle, nullptr, [](ChrRecord* c) { chrlvDeathStaggerAnimationRelated(c); },
         [](const Draws&) { return R{"death_stagger_back_to_wall", 0, 10, 0.5f, 16, 40, 10}; }},
        {"surrender, unarmed", nullptr, nullptr, [](ChrRecord* c) { chrlvActorThrowWeaponSurrender(c); },
         [](const Draws&) { return R{"surrendering_armed", 0, 0, 0.5f, 16, -1, 30}; }},
        {"run, rifle left", nullptr, &rifle, [](ChrRecord* c) { get_sound_at_range(c, SPEED_RUN, 1); },
         [](const Draws&) {
             return R{"running", 1, 0, 0.5f, 16};
         }},
        {"walk, male", &pistol, nullptr, [](ChrRecord* c) { get_sound_at_range(c, SPEED_WALK, 1); },
         [](const Draws&) {
             // The last argument of the starter picks the male (1) or female (0) animations. A man
             // walking with a pistol uses the unarmed walk, and the one-handed variant appears
             // when he sprints.
             return R{"walking_unarmed", 0, 0, 0.5f, 16};
         }},
        {"sprint, male", &pistol, nullptr, [](ChrRecord* c) { get_sound_at_range(c, SPEED_SPRINT, 1); },
         [](const Draws&) {
             return R{"sprinting_one_handed_weapon", 0, 0, 0.5f, 16};
         }},
        {"walk, female", &pistol, nullptr, [](ChrRecord* c) { get_sound_at_range(c, SPEED_WALK, 0); },
         [](const Draws&) {
             return R{"walking_female", 0, 0, 0.5f, 16};
         }},
        {"run, female, two weapons", &pistol, &rifle,
         [](ChrRecord* c) { get_sound_at_range(c, SPEED_RUN, 0); },
         [](const Draws& d) {
             // With a weapon in each hand neither side decides, so the mirror is drawn.
             return R{"running_female", s32(d[0] & 1), 0, 0.5f, 16};
         }},
    };
    g_ChrAnimRequestObserver = [](ChrRecord*, const ChrAnimRequest& r) { requests().push_back(r); };
    for (const Case& c : cases) {
        for (u32 seedCase = 0; seedCase < 4; seedCase++) {
            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seedCase);
            // Seeding, copying the seed and reading three draws from the copy tells the test what
            // the starter will draw, without using up the global sequence. Each case runs with
            // four seeds to vary the choices that depend on the draws.
            randomSetSeed(300 + seedCase);
            chr_.actiontype = ACT_STAND;
            chr_.speedrating = 50;
            chr_.weapons_held[0] = c.right;
            chr_.weapons_held[1] = c.left;
            // The gun hand is set to the left in every round. The case that rises from a kneel
            // depends on it, and a call before it may have changed it.
            facing_.model.gunhand = 1;
            u64 seed = g_randomSeed;
            Draws d{};
            for (u32& v : d) {
                v = randomGetNextFrom(&seed);
            }
            requests().clear();
            c.call(&chr_);
            // Each starter must ask for one animation and no more. A second request would replace
            // the first, and the character would be seen to jump.
            ASSERT_EQ(requests().size(), 1u);
            const R got = requests()[0];
            const R want = c.want(d);
            EXPECT_STREQ(got.name, want.name);
            EXPECT_EQ(got.mirror, want.mirror);
            EXPECT_FLOAT_EQ(got.start, want.start);
            EXPECT_NEAR(got.speed, want.speed, 1e-5f);
            EXPECT_FLOAT_EQ(got.blend, want.blend);
            EXPECT_NEAR(got.end, want.end, 1e-4f);
            EXPECT_FLOAT_EQ(got.loopFrom, want.loopFrom);
        }
    }
    // The observer is global and has to be removed, otherwise starters in later tests would go on
    // filling the list.
    g_ChrAnimRequestObserver = nullptr;
    // The weapon props are locals of this test, while the record belongs to the fixture and lives
    // longer, so the pointers are cleared before they dangle.
    chr_.weapons_held[0] = chr_.weapons_held[1] = nullptr;
    tst::restoreWeaponRows();
}

// An intro that ends early, here at 50, continues with the drawing animation from frame 86 to 131,
// blended over 24 ticks. One that ends at 86 or later goes straight to the idle animation, so
// frame 86 itself belongs to the second group.
TEST_F(States, AnIntroStoppedBeforeFrame86GoesOnIntoDrawingTheWeapon) {
    g_ChrAnimRequestObserver = [](ChrRecord*, const ChrAnimRequest& r) { requests().push_back(r); };
    for (f32 frame : {50.0f, 86.0f}) {
        SCOPED_TRACE(frame);
        chr_.actiontype = ACT_TOLVINTRO;
        // The current frame is also the end frame, so the intro counts as finished in both rounds
        // and only its position differs.
        playing(frame, frame);
        facing_.model.speed = 0.7f;
        requests().clear();
        chrlvTickTolvIntro(&chr_);
        // Only the first request is looked at. In the early case the character has nothing to
        // draw, so it ends up standing although the draw was asked for first.
        ASSERT_FALSE(requests().empty());
        if (frame < 86.0f) {
            EXPECT_STREQ(requests()[0].name, "fire_standing_draw_one_handed_weapon_fast");
            EXPECT_EQ(requests()[0].start, 86.0f);
            EXPECT_EQ(requests()[0].end, 131.0f);
            EXPECT_EQ(requests()[0].blend, 24.0f);
            EXPECT_FLOAT_EQ(requests()[0].speed, 0.7f) << "at the current speed";
        } else {
            EXPECT_STREQ(requests()[0].name, "idle_unarmed");
        }
        EXPECT_EQ(chr_.actiontype, ACT_STAND) << "nothing carried to draw with: it stands";
    }
    g_ChrAnimRequestObserver = nullptr;
    facing_.model.anim = nullptr;
}

// Each starter is called from the state the one before it left, so this also shows that none of
// these states blocks the next. The second call keeps ACT_SURPRISED and changes only its type,
// from flinching to looking.
TEST_F(States, OtherStartersEnterTheirStates) {
    chrlvSurrenderAnimationRelated(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_SURPRISED);
    EXPECT_EQ(chr_.act_surprised.type, u32{SURPRISED_FLINCH});
    chrlvActorLookFlustered(&chr_);
    EXPECT_EQ(chr_.act_surprised.type, u32{SURPRISED_LOOKING});
    chrStartAlarmChooseAnimation(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STARTALARM);
    chrlvThrowGrenade(&chr_, nullptr, 1, 0);
    EXPECT_EQ(chr_.actiontype, ACT_THROWGRENADE);
    // The hand argument is stored with the action, where the rest of the throw can read it.
    EXPECT_EQ(chr_.act_throwgrenade.hand, 1u);
    chrlvDeathStaggerAnimationRelated(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_TEST);
    EXPECT_EQ(chr_.sleep, 0);
}

TEST_F(States, StoppedMeansIdleStandingPatrollingOrAnOrderedAnimationThatRanOut) {
    struct Case {
        ACT_TYPE act;
        s32 prestand, reaim;
        u32 playSfx;
        f32 frame, end, speed;
        bool stopped;
    };
    // An ordered animation has run out when it stands at the end in the direction it plays: frame
    // 30 of 30 going forwards, or frame 0 going backwards. Frame 5 is under way in both
    // directions. With playSfx set it counts as stopped even at frame 5, and a stand counts only
    // without prestand and reaim.
    const Case cases[] = {
        {ACT_STAND, 0, 0, 0, 0, 0, 0.5f, true},   {ACT_STAND, 1, 0, 0, 0, 0, 0.5f, false},
        {ACT_STAND, 0, 1, 0, 0, 0, 0.5f, false},  {ACT_PATROL, 0, 0, 0, 0, 0, 0.5f, true},
        {ACT_ATTACK, 0, 0, 0, 0, 0, 0.5f, false}, {ACT_ANIM, 0, 0, 1, 5, 30, 0.5f, true},
        {ACT_ANIM, 0, 0, 0, 5, 30, 0.5f, false},  {ACT_ANIM, 0, 0, 0, 30, 30, 0.5f, true},
        {ACT_ANIM, 0, 0, 0, 5, 30, -0.5f, false}, {ACT_ANIM, 0, 0, 0, 0, 30, -0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.act} << " frame " << c.frame << " speed " << c.speed);
        chr_.actiontype = c.act;
        // Only the fields that belong to the case's action are filled, and they are cleared first
        // so that nothing from the case before can decide the answer.
        if (c.act == ACT_ANIM) {
            chr_.act_anim = ActAnim{};
            chr_.act_anim.playSfx = c.playSfx;
        } else {
            chr_.act_stand = ActStand{};
            chr_.act_stand.prestand = c.prestand;
            chr_.act_stand.reaim = c.reaim;
        }
        playing(c.frame, c.end);
        facing_.model.speed = c.speed;
        EXPECT_EQ(chrHasStoppedOrPatroling(&chr_), c.stopped);
    }
}

// With one weapon the hand that holds it decides the mirror and no draw may be spent. A needless
// draw would look harmless, but it would shift every later random choice in the game.
TEST_F(States, MovementAnimationsDrawAMirrorOnlyForTwoWeaponsOrNone) {
    PropRecord gun{}, other{};
    struct Case {
        PropRecord* right;
        PropRecord* left;
        s32 draws;
    };
    const Case cases[] = {{nullptr, nullptr, 1}, {&gun, nullptr, 0}, {nullptr, &gun, 0}, {&gun, &other, 1}};
    for (const Case& c : cases) {
        chr_.weapons_held[0] = c.right;
        chr_.weapons_held[1] = c.left;
        for (s32 speed : {SPEED_WALK, SPEED_RUN, SPEED_SPRINT}) {
            // A copy of the seed is moved on by the expected number of draws and compared with the
            // global one after the call. One draw too many or too few leaves them different, and
            // the same count must hold at all three paces.
            u64 seed = g_randomSeed;
            for (s32 i = 0; i < c.draws; i++) {
                randomGetNextFrom(&seed);
            }
            get_sound_at_range(&chr_, speed, 1);
            EXPECT_EQ(g_randomSeed, seed) << c.draws << " draws at pace " << speed;
        }
    }
}

} // namespace
