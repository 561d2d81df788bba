// The standing tick's wall check (eight probes ordered by free distance, with fixed random
// values), its turn toward a target told to face beyond 20 degrees, the ordered animation's
// sneeze, and the grenade throw's frames 20, 61 and 119.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_stand.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "region.h"

// The drop as a note, so these tests see the drop type each call asks for; the projectile it
// would take is the projectile module's concern.
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    // The note reads as the name followed by the drop type, and the grenade test compares that
    // whole text.
    frameTraceNoteArg("propobjSetDropped", droptype);
}

namespace {
constexpr f32 kPi = 3.14159265f;
std::deque<u32> s_random; // the next random values; 0 once used up
f32 s_probe[8];           // free distance of each probe, by its offset from the facing
f32 s_facing = 0.0f;
// Filled by the replacement for check_set_actor_standing_still, which leaves the guard's own
// fields alone.
std::vector<std::pair<s32, s32>> s_stood; // (type, id) of each restart of standing
std::vector<s16> s_sounds;
std::map<std::string, ModelAnimation> s_anims;
} // namespace

// An empty queue gives 0, so a test that doesn't care about chance can leave it empty. The
// standing tick then sleeps for 14 + 0 % 5 = 14.
u32 randomGetNext(void) {
    if (s_random.empty()) {
        return 0;
    }
    const u32 v = s_random.front();
    s_random.pop_front();
    return v;
}
f32 chrlvPathingCollisionRelated7F0264B0(PropRecord*, f32 angle, f32) {
    // Turns the angle into a probe number in eighths of a circle. Rounding absorbs small float
    // errors, and the mask wraps the result: -45 degrees gives -1, which becomes 7, and a full
    // turn gives 8, which becomes 0.
    const s32 k = static_cast<s32>(std::lround((angle - s_facing) / (kPi / 4))) & 7;
    return s_probe[k];
}
bool check_set_actor_standing_still(ChrRecord*, s32 type, s32 id) {
    s_stood.push_back({type, id});
    return true;
}
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 sound, ALSoundState**) {
    s_sounds.push_back(sound);
    return nullptr;
}
// The animations the ticks tell apart by name, 200 frames each.
ModelAnimation* chrlvAnimByName(const char* name) {
    // The map makes the entry on the first request and keeps it at the same address, so the code
    // and the tests can tell animations apart by comparing pointers.
    ModelAnimation& a = s_anims[name];
    a.unk04 = 200;
    return &a;
}

namespace {

// One guard at the origin, standing, with the player 500 units away along z. His model plays an
// unnamed 200-frame animation, so none of the checks by name match until a test sets another.
class Stand : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        s_random.clear();
        s_stood.clear();
        s_sounds.clear();
        s_facing = 0.0f;
        // Taken after usePlayers, because it reads through g_CurrentPlayer. TearDown writes the
        // three values back, so changes to these globals don't reach other tests.
        saved_ = {g_GlobalTimer, g_CurrentPlayer->prop, D_80048380};
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{0.0f, 0.0f, 500.0f}};
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        facing_.model.chr = &chr_;
        anim_.unk04 = 200;
        facing_.model.anim = &anim_;
        facing_.model.endframe = -1;
        chr_.actiontype = ACT_STAND;
    }
    void TearDown() override {
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
        D_80048380 = saved_.frames;
        s_random.clear();
    }
    struct {
        s32 timer;
        PropRecord* prop;
        s32 frames;
    } saved_{};
    tst::FacingModel facing_;
    ModelAnimation anim_{};
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
};

TEST_F(Stand, AGuardFacingAWallTurnsTheWayItsProbesOrderSays) {
    struct Case {
        const char* name;
        f32 probe[8];
        std::vector<u32> random; // after the sleep's draw
        s32 turnTo;              // probe number; -1 no turn
    };
    // The probes are sorted by free distance, nearest first. For 50, 60, 70, 400, 300, 500, 600,
    // 700 the order is 0, 1, 2, 4, 3, 5, 6, 7, so behind, probe 4, is fourth. A draw of 3 divides
    // by three and he turns there. A draw of 1 doesn't, and the next draw, 2, picks place 5 + 2
    // among the three openest: probe 7.
    const Case cases[] = {
        {"free ahead for 490: never turns", {490, 10, 10, 10, 10, 10, 10, 10}, {}, -1},
        {"five blocked within 200: the most open", {100, 50, 60, 70, 80, 900, 150, 190}, {}, 5},
        {"all equal: the first met stays first, so the last probe is the most open",
         {100, 100, 100, 100, 100, 100, 100, 100},
         {},
         7},
        {"blocked ahead, behind is fourth: behind on a third", {50, 60, 70, 400, 300, 500, 600, 700}, {3}, 4},
        {"blocked ahead, the chance fails: one of the three openest",
         {50, 60, 70, 400, 300, 500, 600, 700},
         {1, 2},
         7},
        {"blocked ahead, behind is fifth: behind on a third", {50, 60, 70, 300, 400, 500, 600, 700}, {0}, 4},
        {"blocked ahead, behind not fourth or fifth: no chance drawn",
         {50, 60, 70, 300, 800, 500, 600, 700},
         {1},
         7},
        {"the nearest wall half left, ahead middling", {300, 50, 70, 400, 500, 600, 700, 60}, {0}, 4},
        {"the nearest wall elsewhere: no turn", {300, 400, 50, 60, 500, 600, 70, 700}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(std::begin(c.probe), std::end(c.probe), s_probe);
        chr_.actiontype = ACT_STAND;
        chr_.act_stand = ActStand{};
        chr_.act_stand.checkfacingwall = 1;
        chr_.act_stand.wallcount = 10;
        chr_.sleep = 0;
        s_stood.clear();
        // This draw is used up by the sleep before the case's own draws are reached. It also takes
        // the count from 10 to 10 - 15 = -5, and the wall check runs only below 0.
        s_random.assign({1}); // the sleep: 14 + 1 % 5 = 15, so the count drops below 0
        s_random.insert(s_random.end(), c.random.begin(), c.random.end());
        chrlvTickStand(&chr_);
        EXPECT_EQ(chr_.sleep, 15);
        EXPECT_EQ(chr_.act_stand.wallcount, -5);
        if (c.turnTo < 0) {
            EXPECT_TRUE(s_stood.empty());
            // When no turn is needed the check is switched off, so later ticks don't probe again.
            EXPECT_EQ(chr_.act_stand.checkfacingwall, 0u);
        } else {
            ASSERT_EQ(s_stood.size(), 1u);
            EXPECT_EQ(s_stood[0].first, static_cast<s32>(ATTACKTYPE_DIRECTION));
            // A direction is given in 65536ths of a circle, so one probe step is 8192. Probe 5,
            // for instance, becomes 40960.
            EXPECT_EQ(s_stood[0].second, c.turnTo * 8192);
        }
        // An unused draw means the code took a different branch from the one the case describes,
        // even if the direction happens to match.
        EXPECT_TRUE(s_random.empty()) << "draws left: " << s_random.size();
    }
}

TEST_F(Stand, TheWallCheckWaitsForItsCountAndNeverRunsForAGuardThatSkipsIt) {
    // Every direction is blocked at 10 units, so whenever the check does run it is certain to ask
    // for a turn, and s_stood shows whether it ran.
    std::fill(std::begin(s_probe), std::end(s_probe), 10.0f);
    struct Case {
        s32 wallcount;
        u32 flags;
        bool checked;
        u32 armed;
    };
    // Each tick takes 14 off the count. 20 leaves 6 and 14 leaves 0, neither of them below 0, so
    // the check waits; 13 leaves -1 and it runs. The flagged guard is far past his count, yet he
    // isn't checked and the check is switched off.
    const Case cases[] = {
        {20, 0, false, 1}, {14, 0, false, 1}, {13, 0, true, 1}, {-100, CHRFLAG_00000080, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        chr_.act_stand = ActStand{};
        chr_.act_stand.checkfacingwall = 1;
        chr_.act_stand.wallcount = c.wallcount;
        chr_.chrflags = c.flags;
        chr_.sleep = 0;
        s_stood.clear();
        chrlvTickStand(&chr_); // sleeps 14
        EXPECT_EQ(chr_.sleep, 14);
        EXPECT_EQ(!s_stood.empty(), c.checked);
        EXPECT_EQ(chr_.act_stand.checkfacingwall, c.armed);
    }
    // Asleep: nothing at all.
    chr_.sleep = 3;
    // The sleep is still 3 afterwards, so the standing tick doesn't count it down itself.
    chrlvTickStand(&chr_);
    EXPECT_EQ(chr_.sleep, 3);
}

TEST_F(Stand, ATargetToFaceBeyondTwentyDegreesStartsATurn) {
    std::vector<std::string> played;
    // Checks each request as it is made: half speed, ending at 199, the last of the 200 frames.
    g_ChrAnimRequestObserver = [](ChrRecord*, const ChrAnimRequest& r) {
        ASSERT_EQ(r.speed, 0.5f);
        ASSERT_EQ(r.end, 199.0f);
    };
    struct Case {
        f32 deg;
        bool turns;
        s32 typeAfter;
    };
    const Case cases[] = {
        {15, false, 0}, {-15, false, 0}, {30, true, ATTACKTYPE_DIRECTION}, {-30, true, ATTACKTYPE_DIRECTION}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        chr_.act_stand = ActStand{};
        chr_.act_stand.face_entitytype = ATTACKTYPE_DIRECTION;
        f32 a = c.deg < 0 ? 360 + c.deg : c.deg;
        // Negative angles are first wrapped into the circle, then scaled to 65536ths. 30 degrees
        // becomes 5461, and -30 becomes 330 degrees, or 60074.
        chr_.act_stand.face_entityid = static_cast<s32>(a / 360.0f * 65536.0f);
        // Put back on each pass, so the turning walk from an earlier case can't pass for a new
        // one.
        facing_.model.anim = &anim_;
        chrlvTickStand(&chr_);
        EXPECT_EQ(chr_.act_stand.reaim, c.turns ? 1 : 0);
        // Within 20 degrees the order counts as done and its type drops to 0. Beyond that it is
        // kept, with reaim set, while he turns.
        EXPECT_EQ(chr_.act_stand.face_entitytype, c.typeAfter);
        EXPECT_EQ(facing_.model.anim == &s_anims["walking_unarmed"], c.turns);
    }
    g_ChrAnimRequestObserver = nullptr;
}

TEST_F(Stand, ASneezeIsHeardOnceOnEvenFramesNearThePlayer) {
    chr_.actiontype = ACT_ANIM;
    chr_.act_anim = ActAnim{};
    chr_.act_anim.holdLastFrame = 1;
    facing_.model.anim = &s_anims["sneeze"];
    s_anims["sneeze"].unk04 = 200;
    struct Case {
        f32 frame;
        s32 frames;
        f32 distance;
        bool flagged, heard;
    };
    // The flag is set from frame 42 on, whether or not the sound plays. An odd D_80048380 or a
    // player 800 away silences the sneeze, and it is still marked as done.
    const Case cases[] = {{41, 2, 500, false, false},
                          {42, 2, 500, true, true},
                          {42, 3, 500, true, false},
                          {42, 2, 800, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        chr_.chrflags = 0;
        s_sounds.clear();
        facing_.model.animframe1 = c.frame;
        D_80048380 = c.frames;
        player_.pos = {{0.0f, 0.0f, c.distance}};
        chrlvTickAnim(&chr_);
        EXPECT_EQ((chr_.chrflags & CHRFLAG_02000000) != 0, c.flagged);
        EXPECT_EQ(s_sounds, c.heard ? std::vector<s16>{257} : std::vector<s16>{});
        // Never again for this sneeze.
        s_sounds.clear();
        // The same frame again. In the flagged cases the mark now blocks the sound, and in the
        // first case frame 41 is still too early.
        chrlvTickAnim(&chr_);
        EXPECT_TRUE(s_sounds.empty());
    }
}

TEST_F(Stand, AGrenadeIsLetGoAtFrame119WithItsFuseSetFromFrame61) {
    WeaponObjRecord grenade{};
    grenade.timer = -1;
    PropRecord gprop{};
    gprop.type = PROP_TYPE_WEAPON;
    gprop.weapon = &grenade;
    chr_.weapons_held[GUNLEFT] = &gprop;
    facing_.model.gunhand = 1;
    chr_.actiontype = ACT_THROWGRENADE;
    // The same stretch of time in either program's ticks: 180 x 5/6 = 150.
    const s16 fuse = g_region.pal ? 150 : 180;
    struct Frame {
        f32 frame;
        bool held;
        s16 timer;
        bool dropped;
    };
    // Each threshold is tried one frame before and on it: flag 0x800 goes at 20, the fuse is set
    // at 61 and the drop comes at 119. The fuse is therefore already set when the grenade leaves
    // the hand.
    const Frame frames[] = {{19, true, -1, false},    {20, false, -1, false},    {60, false, -1, false},
                            {61, false, fuse, false}, {118, false, fuse, false}, {119, false, fuse, true}};
    grenade.base.flags = 0x800;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.frame);
        facing_.model.animframe1 = f.frame;
        // Opened anew for every frame, so the trace holds only what this one tick did.
        frameTraceOpen();
        chrlvTickThrowGrenade(&chr_);
        const auto trace = frameTraceClose();
        EXPECT_EQ((grenade.base.flags & 0x800) != 0, f.held);
        EXPECT_EQ(grenade.timer, f.timer);
        EXPECT_EQ(trace == std::vector<std::string>{"propobjSetDropped 3"}, f.dropped);
        EXPECT_EQ((chr_.hidden & CHRHIDDEN_DROP_HELD_ITEMS) != 0, f.dropped);
        grenade.timer = f.timer; // the fuse itself runs elsewhere
    }
    // Let go once only.
    facing_.model.animframe1 = 120;
    frameTraceOpen();
    chrlvTickThrowGrenade(&chr_);
    EXPECT_TRUE(frameTraceClose().empty());
    // At the animation's end it stands again, watching for walls.
    facing_.model.animframe1 = 199;
    chrlvTickThrowGrenade(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    EXPECT_EQ(chr_.act_stand.checkfacingwall, 1u);
}

} // namespace
