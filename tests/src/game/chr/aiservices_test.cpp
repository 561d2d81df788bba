// What the AI commands ask of a character, on a small stage: spawning with three and two free
// slots and the eight candidate spots around a pad in view and hidden, the waypoint searches on
// a five-waypoint graph, the nearby search across a portal, the grenade chances, the timer in the
// region's ticks and the dropped item's wait. The player's view is a half-plane here (x below
// kScreenEdge is on screen), so each row can say which spots it sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/memp.h"
#include "game/chr/aiservices.h"
#include "game/chr/chr_body.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_travel.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/frame_trace.h"
#include "model_scene.h"
#include "held_fakes.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

// The drop as a note, so these tests see the drop type each call asks for; the projectile it
// would take is the projectile module's concern.
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    // The trace line is the name, a space and the number, so a drop of type 1 reads
    // "propobjSetDropped 1", the text the dropped item's test looks for.
    frameTraceNoteArg("propobjSetDropped", droptype);
}

namespace {

// A row must set its edge after fresh(), which moves it back to 1e9.
f32 s_screenEdge = 1e9f; // everything on screen unless a row moves the edge
bool s_roomsVisible = true;

} // namespace

// The player's view as the rows set it: rooms drawn or not, and a screen of x below the edge.
s32 portRoomGameplayVisible(s32 /*room*/) {
    // The room number is ignored, so rooms 1 and 2 get the same answer and the screen edge is left
    // to tell spots apart.
    return s_roomsVisible ? 1 : 0;
}
s32 portFogPositionVisibleGameplay(const coord3d* /*pos*/, f32 /*range*/) {
    // Fog hides nothing here, so a spot that counts as out of view does so because of the edge or
    // the room switch.
    return 1;
}
s32 bgGet2dBboxByRoomId(s32 /*room*/, bbox2d* out) {
    *out = {};
    // The box is zeroed before the return so that a caller reading it finds defined values.
    return 0;
}
s32 camIsPosInScreen(const coord3d* pos, f32 /*margin*/) {
    // The test is strict and takes no account of the margin: with the edge at 130 a spot at x 100
    // is in view, and one at 130 or 160 is hidden.
    return pos->x < s_screenEdge ? 1 : 0;
}

// Going to the player and seeing round corners are about whether a course or a corner test
// is asked for: these recording definitions replace the library's here.
s32 plot_course_for_actor(ChrRecord* /*chr*/, coord3d* /*target*/, StandTile* /*stan*/, s32 speed) {
    // The speed becomes part of the trace line, so a caller must match "plot_course_for_actor 1"
    // for speed 1. The 1 returned claims a course although none is laid.
    frameTraceNoteArg("plot_course_for_actor", speed);
    return 1;
}

// Whether the way round a corner is asked for: noted here, never clear.
s32 sub_GAME_7F0304AC(ChrRecord* /*chr*/, coord3d* /*start*/, StandTile* /*startTile*/, coord3d* /*via*/,
                      coord3d* /*end*/, StandTile* /*endTile*/, u32 /*cdtypes*/) {
    // Noted without a number, so the trace line is the bare name. NearlyInSight searches for
    // exactly that text.
    frameTraceNote("sub_GAME_7F0304AC");
    return 0;
}

namespace {

constexpr f32 kPi = 3.1415927f;
// The x and z offset of a spot 60 from a pad after an eighth of a turn. Around pad 6 at (100 100)
// it gives the expected spot (142.4 142.4).
constexpr f32 kDiag = 42.426407f; // 60 / sqrt(2)

// One floor tile of room 1 (x and z 0..400, height 10) and one of room 2 beside it (x 400..800);
// pads 0-4 are the waypoints' (w0 (20 100), w1 (100 100), w2 (180 100), w3 (260 100) in a
// line, w4 (100 0) off w1), pad 5 looks along +x and pad 6 along -x from (100 100), pad 7 stands
// 5 from the wall at x 0 looking along +x, pad 8 has no floor; a body table as the spawn test's (body 0 wears
// head 2), and 12 character slots.
class AiServices : public tst::PropStageTest {
  protected:
    // The base class sets up first, then the globals are saved, and after that they are replaced.
    // Saving later would make TearDown put back pointers into this fixture, which is gone by the
    // next test.
    void SetUp() override {
        tst::PropStageTest::SetUp();
        tst::usePlayers(1);
        // The values are matched to the struct by position, so this list has to keep the order of
        // the fields in saved_. Two fields of the same type swapped would still compile and
        // restore the wrong globals.
        saved_ = {
            c_item_entries, list_of_bodies, random_male_heads, current_random_body, current_random_male_head,
            g_CurrentSetup, g_BgPortals,    g_BgPortalCount,   g_GlobalTimer,       g_ClockTimer};
        tst::placeBodyAndHead(arena_, &body_, &head_);
        // Rows 1 and 2 share one head model, so the head number 2 that a spawn is given is a valid
        // row of its own and can be told from body 0 in the results.
        table_[0] = {&body_, name_, 1.0f, 1.0f, 1, 0, {0, 0}};
        table_[1] = {&head_, name_, 1.0f, 1.0f, 1, 1, {0, 0}};
        table_[2] = {&head_, name_, 1.0f, 1.0f, 1, 1, {0, 0}};
        table_[3] = {};
        c_item_entries = table_;
        // Both lists hold one entry before their -1, so a pick from them has one outcome: body 0
        // with head 2.
        list_of_bodies = bodies_;
        random_male_heads = heads_;
        current_random_body = 0;
        current_random_male_head = 0;
        fresh();

        tst::StanFileBuilder b;
        b.rect("p1a", 1, 0, 0, 400, 400, 10);
        b.rect("p2a", 2, 400, 0, 800, 400, 10);
        // Joins the two tiles so that a walk over the floor can pass x 400. The row with the
        // player straight across in the next room depends on it: unjoined, the walk would stop at
        // the seam.
        b.link(0, 2, 1, 0);
        // Pads, props and the player's body keep raw pointers to tiles of this file, so it has to
        // live as long as the fixture does.
        stan_ = std::make_unique<tst::StanFile>(b);
        const coord3d at[] = {{{20, 10, 100}}, {{100, 10, 100}}, {{180, 10, 100}}, {{260, 10, 100}},
                              {{100, 10, 0}},  {{100, 10, 100}}, {{100, 10, 100}}, {{5, 10, 100}}};
        const coord3d look[] = {{{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}},  {{0, 0, 1}},
                                {{0, 0, 1}}, {{1, 0, 0}}, {{-1, 0, 0}}, {{1, 0, 0}}};
        for (s32 i = 0; i < 8; i++) {
            // Pads 0 to 7 are all on the first tile. Pads 1, 5 and 6 share the position (100 100)
            // and differ in their look, so a difference between spawns at 5 and 6 comes from the
            // facing.
            pads_[i] = {at[i], {{0, 1, 0}}, look[i], 0, name_, stan_->tile(0)};
        }
        // Same position and look as pad 1 with the tile left null, so a refusal here can be put
        // down to the missing floor.
        pads_[8] = {{{100, 10, 100}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, nullptr}; // no floor
        // The zeroed row, its name null, closes the pad table. Pad number 10 in the spawn rows
        // lies past this row and past the array too, so it has to be refused before the pad is
        // read.
        pads_[9] = {};
        // w0 - w1 - w2 - w3 and w1 - w4, one group.
        wps_[0] = {0, 0, links_[0], 0, -1};
        // Waypoint i stands on pad i, which is why the pad numbers found in padpreset1 can be read
        // as waypoint numbers in the tests below.
        wps_[1] = {1, 0, links_[1], 0, -1};
        wps_[2] = {2, 0, links_[2], 0, -1};
        wps_[3] = {3, 0, links_[3], 0, -1};
        wps_[4] = {4, 0, links_[4], 0, -1};
        // The pad number -1 and the null links close the waypoint table.
        wps_[5] = {-1, 0, nullptr, 0, -1};
        // The one group holds all five waypoints and its own link list is just the closing -1, so
        // a search has no other group to go to.
        groups_[0] = {groupLinks_, members_, 0, 0};
        groups_[1] = {};
        // Emptied first, so that nothing is left over from an earlier setup besides the three
        // tables assigned next.
        g_CurrentSetup = {};
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.pathwaypoints = wps_;
        g_CurrentSetup.waypointgroups = groups_;
        portal_ = bg_portal_data_entry{};
        portal_.connectedRoom1 = 1;
        portal_.connectedRoom2 = 2;
        g_BgPortals = &portal_;
        // The nearby search test sets this count to 0 to take the portal away, without touching
        // the record itself.
        g_BgPortalCount = 1;
        // The stage starts without a player's body. A test that needs one calls player(), and the
        // waypoint test uses the null to check the answer without him.
        g_CurrentPlayer->prop = nullptr;
    }
    // Empty slots, models and props, everything on screen: a fresh stage for each row.
    void fresh() {
        stage(600, 8);
        modelmgrResetSlotCounts();
        // The flag stays set after fresh(). The test of the refused spawn clears it itself, so its
        // call has to come after fresh().
        modelmgrSetLevelResetting(1);
        modelmgrAllocateModelSlots(0);
        modelmgrAllocateAnimModelSlots(8);
        init_guards();
        // The slots come to 12, not 2, so the helpers count by g_NumChrSlots and not by this
        // argument.
        alloc_init_GUARDdata_entries(2);
        tst::madeItemsReset();
        s_screenEdge = 1e9f;
        s_roomsVisible = true;
    }
    // Works from the slots outwards: first the pointers into this fixture are taken out of the
    // slots, then the slot array is let go, then the saved globals return, and the base class
    // clears up last.
    void TearDown() override {
        for (s32 i = 0; i < g_NumChrSlots; i++) {
            // Only slots holding the placeholder are cleared, since that model is a member of the
            // fixture and was not made by the model manager. Models of spawned characters are left
            // to it.
            if (g_ChrSlots[i].model == &placeholder_) {
                g_ChrSlots[i].model = nullptr;
            }
        }
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
        c_item_entries = saved_.table;
        list_of_bodies = saved_.bodies;
        random_male_heads = saved_.male;
        current_random_body = saved_.body;
        current_random_male_head = saved_.maleAt;
        g_CurrentSetup = saved_.setup;
        g_BgPortals = saved_.portals;
        g_BgPortalCount = saved_.portalCount;
        g_GlobalTimer = saved_.global;
        g_ClockTimer = saved_.clock;
        // playerBody_ is destroyed with the fixture, so the global pointer to it must not outlast
        // this test.
        g_CurrentPlayer->prop = nullptr;
        tst::PropStageTest::TearDown();
    }
    // Takes slots until `free` stay free.
    void leaveFree(s32 free) {
        // A slot counts as free while its model is null. From 12 free slots, leaveFree(3) marks
        // nine and stops; when no more than `free` are free to begin with, nothing changes.
        for (s32 i = 0; i < g_NumChrSlots && chrGetNumFree() > free; i++) {
            if (g_ChrSlots[i].model == nullptr) {
                g_ChrSlots[i].model = &placeholder_;
            }
        }
    }
    // The player's body at (x, 10, z) on the first tile, its view turned to yaw `yawDeg`.
    void player(f32 x, f32 z, f32 yawDeg = 0.0f) {
        playerBody_ = PropRecord{};
        playerBody_.pos = {{x, 10.0f, z}};
        playerBody_.stan = stan_->tile(0);
        g_CurrentPlayer->prop = &playerBody_;
        // The view angle runs against the yaw: yaw 20 is stored as 340, yaw 340 as 20 and the
        // default 0 as 360.
        g_CurrentPlayer->vv_theta = 360.0f - yawDeg;
    }
    // A character of our own (no slot) standing at (x, 10, z) on tile `tile`.
    ChrRecord* own(s32 i, f32 x, f32 z, s32 tile = 0) {
        // Both records are cleared before they are linked, so calling this again with the same
        // index gives a character without weapons, flags or hidden bits. Rows rely on that to
        // start alike.
        own_[i] = ChrRecord{};
        ownProps_[i] = PropRecord{};
        own_[i].prop = &ownProps_[i];
        // The model must not be null: a copy of this record placed in a slot would otherwise count
        // as a free slot.
        own_[i].model = &placeholder_;
        // Numbers start at 100, so 99 belongs to nobody and 42 can be given to a slot without a
        // clash.
        own_[i].chrnum = static_cast<s16>(100 + i);
        // -1 stands for nobody, where a zero left by the clearing could be taken for character 0.
        own_[i].chrseeshot = -1;
        own_[i].chrseedie = -1;
        own_[i].actiontype = ACT_STAND;
        // No pad is chosen yet. The waypoint rows expect this -1 back when a search must leave the
        // preset alone.
        own_[i].padpreset1 = -1;
        ownProps_[i].type = PROP_TYPE_CHR;
        ownProps_[i].chr = &own_[i];
        ownProps_[i].pos = {{x, 10.0f, z}};
        // The tile is given separately from the position, and the caller has to keep them in step:
        // x 750 goes with tile 1.
        ownProps_[i].stan = stan_->tile(tile);
        return &own_[i];
    }

    struct {
        ChrModelFileRecord* table;
        s32 *bodies, *male;
        s32 body, maleAt;
        stagesetup setup;
        bg_portal_data_entry* portals;
        s32 portalCount, global, clock;
    } saved_{};
    tst::GfxArena arena_{0x70800000};
    ModelFileHeader body_{}, head_{};
    ChrModelFileRecord table_[4]{};
    char name_[8] = "CtestZ";
    s32 bodies_[2] = {0, -1};
    s32 heads_[2] = {2, -1};
    std::unique_ptr<tst::StanFile> stan_;
    PadRecord pads_[10]{};
    // Each list ends in -1, and a link is written in both directions: w1 names 0, 2 and 4, and
    // each of those names 1. A new waypoint needs both entries, or a route would work one way
    // only.
    s32 links_[5][4] = {{1, -1}, {0, 2, 4, -1}, {1, 3, -1}, {2, -1}, {1, -1}};
    s32 groupLinks_[1] = {-1};
    s32 members_[6] = {0, 1, 2, 3, 4, -1};
    waypoint wps_[6]{};
    waygroup groups_[2]{};
    bg_portal_data_entry portal_{};
    // A zeroed model used for its address alone, to mark a slot or a character as having one.
    Model placeholder_{};
    PropRecord playerBody_{};
    ChrRecord own_[3]{};
    PropRecord ownProps_[3]{};
};

// The two rows sit on either side of the limit: with 3 free the spawn takes one and leaves 2, with
// 2 free it returns null and takes none.
TEST_F(AiServices, ASpawnNeedsThreeFreeSlots) {
    struct Case {
        s32 free;
        bool spawned;
    };
    for (const Case& c : {Case{3, true}, Case{2, false}}) {
        SCOPED_TRACE(testing::Message() << c.free << " free");
        fresh();
        // Must follow fresh(), which empties the slots again.
        leaveFree(c.free);
        ASSERT_EQ(chrGetNumFree(), c.free);
        ChrRecord* self = own(0, 300, 300);
        // Body 0, head 2, pad 5 and no list. kSpawnOnScreen lets the pad itself be used although
        // the whole stage is in view, so the slot count alone decides.
        PropRecord* prop = chrSpawnAtPad(self, 0, 2, 5, nullptr, kSpawnOnScreen);
        EXPECT_EQ(prop != nullptr, c.spawned);
        if (prop != nullptr) {
            EXPECT_EQ(chrGetNumFree(), c.free - 1);
            EXPECT_EQ(prop->chr->bodynum, 0);
            EXPECT_EQ(prop->chr->headnum, 2);
            EXPECT_FLOAT_EQ(prop->pos.x, 100.0f);
            EXPECT_FLOAT_EQ(prop->pos.z, 100.0f);
            EXPECT_NE(prop->flags & PROPFLAG_ENABLED, 0);
        }
    }
}

TEST_F(AiServices, ASpawnRefusedForWantOfAPropGivesItsModelBack) {
    fresh();
    modelmgrSetLevelResetting(0);
    ChrRecord* self = own(0, 300, 300);
    // Uses up the props, so a spawn passes its slot check and then fails for want of a prop.
    while (chrpropAllocate() != nullptr) {
    }
    // Counts the animated instances in use; an instance is free while its obj is null.
    const auto inUse = [] {
        s32 n = 0;
        for (s32 i = 0; i < g_MaxAnimModelSlots; i++) {
            n += g_AnimModelSlots[i].obj != nullptr ? 1 : 0;
        }
        return n;
    };
    const s32 before = inUse();
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    // Fifty tries are far more than the 8 instances fresh() asks for. The calls would return null
    // even if instances leaked, so the counts after the loop are the real check.
    for (s32 i = 0; i < 50; i++) {
        ASSERT_EQ(chrSpawnAtPad(self, 0, 2, 5, nullptr, kSpawnOnScreen), nullptr) << "no prop to spawn on";
    }
    EXPECT_EQ(inUse(), before) << "each refused spawn's instance went back";
    // Catches the other way to lose memory: a refused spawn that takes a new block from the stage
    // pool in place of a free instance.
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);
}

// The eight candidates lie 60 from the pad, the first straight along its look and the rest turned
// by an eighth each. The pad itself is tried before them.
TEST_F(AiServices, ASpotInViewMovesToTheFirstHiddenFreeCandidate) {
    struct Case {
        const char* what;
        s32 pad;
        u32 flags;
        f32 screenEdge;
        bool spawned;
        f32 x, z;
    };
    // With the edge at 130, the pad at x 100 is in view. Facing +x, the first candidate at 100 +
    // 60 = 160 is past the edge and is taken at once.
    const Case cases[] = {
        {"hidden pad: the pad itself", 5, 0, 50.0f, true, 100.0f, 100.0f},
        {"pad in view, allowed on screen: the pad itself", 5, kSpawnOnScreen, 1e9f, true, 100.0f, 100.0f},
        {"pad in view facing +x: the first candidate, 60 ahead, is hidden", 5, 0, 130.0f, true, 160.0f,
         100.0f},
        // Facing -x the candidates turn by eighths from (40 100): (57.6 142.4), (100 160), then
        // (142.4 142.4), the first beyond the edge.
        {"pad in view facing -x: the fourth candidate", 6, 0, 130.0f, true, 100.0f + kDiag, 100.0f + kDiag},
        {"every candidate in view", 5, 0, 1e9f, false, 0.0f, 0.0f},
        {"a pad without a floor", 8, kSpawnOnScreen, 1e9f, false, 0.0f, 0.0f},
        {"a pad beyond the table", 10, kSpawnOnScreen, 1e9f, false, 0.0f, 0.0f},
        // 5 from the wall the spot has no room; the first candidate lies 60 along +x.
        {"pad against the wall, on screen allowed", 7, kSpawnOnScreen, 1e9f, true, 65.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // Set after fresh(), which would otherwise put the whole stage back in view.
        s_screenEdge = c.screenEdge;
        ChrRecord* self = own(0, 300, 300);
        PropRecord* prop = chrSpawnAtPad(self, 0, 2, c.pad, nullptr, c.flags);
        // The on-screen flag lifts the view test but not the others: pad 8 is still refused for
        // its missing floor, and pad 7 still moves its spawn from x 5 to 5 + 60 = 65.
        ASSERT_EQ(prop != nullptr, c.spawned);
        if (prop != nullptr) {
            // Compared within a thousandth, because the diagonal candidates come out of a rotation
            // and need not equal kDiag to the last bit.
            EXPECT_NEAR(prop->pos.x, c.x, 1e-3f);
            EXPECT_NEAR(prop->pos.z, c.z, 1e-3f);
            EXPECT_FLOAT_EQ(prop->pos.y, 10.0f) << "the height stays the spot's";
            EXPECT_EQ(prop->stan, stan_->tile(0));
        }
    }
}

TEST_F(AiServices, ASpawnNextToACharacterIsRefusedOnceItHasBeenSeen) {
    ChrRecord* self = own(0, 300, 300);
    ChrRecord* other = own(1, 100, 100);
    // Characters are looked up by number among the slots, and own() makes one outside them, so the
    // record is copied into slot 0.
    g_ChrSlots[0] = *other; // findable by number
    g_ChrSlots[0].prop = &ownProps_[1];
    // The copy's prop still points back at own_[1]. It is turned to the slot so that record and
    // prop name each other.
    ownProps_[1].chr = &g_ChrSlots[0];
    EXPECT_EQ(chrSpawnAtChr(self, 0, 2, 99, nullptr, kSpawnOnScreen), nullptr) << "nobody has number 99";
    // This flag is the one thing that differs between the refused and the accepted call. Both pass
    // kSpawnOnScreen, so the refusal does not come from the view.
    g_ChrSlots[0].chrflags |= CHRFLAG_HAS_BEEN_ON_SCREEN;
    EXPECT_EQ(chrSpawnAtChr(self, 0, 2, other->chrnum, nullptr, kSpawnOnScreen), nullptr);
    g_ChrSlots[0].chrflags = 0;
    PropRecord* prop = chrSpawnAtChr(self, 0, 2, other->chrnum, nullptr, kSpawnOnScreen);
    ASSERT_NE(prop, nullptr);
    // The newcomer has to take a slot of its own and leave the neighbour's record in place.
    EXPECT_NE(prop->chr, &g_ChrSlots[0]);
    // Model and prop both belong to the fixture. TearDown would clear the model but not the prop
    // pointer.
    g_ChrSlots[0].model = nullptr;
    g_ChrSlots[0].prop = nullptr;
}

TEST_F(AiServices, WaypointMethodsSixteenAndThirtyTwo) {
    struct Case {
        const char* what;
        s32 method;
        f32 selfX, playerX;
        s32 result;
        s16 preset; // -1: left as it was
    };
    // Everyone stands close to a waypoint: x 25 and 30 are nearest w0 at 20, 105 is nearest w1 at
    // 100, and 255 is nearest w3 at 260. Self and player thus share w0 in the second row, which
    // leaves no route to take.
    const Case cases[] = {
        {"16: player two steps on: the middle of the route", 16, 25.0f, 255.0f, 1, 1},
        {"16: player at my own waypoint", 16, 25.0f, 30.0f, 0, -1},
        // The graph's step from w1 with the player at w3 leads to w0 (away from him).
        {"32: the graph's next step", 32, 105.0f, 255.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // own() sets the preset back to -1, so a result from the row before cannot pass for this
        // one's.
        ChrRecord* self = own(0, c.selfX, 100.0f);
        player(c.playerX, 100.0f);
        EXPECT_EQ(check_2328_preset_set_with_method(self, c.method), c.result);
        EXPECT_EQ(self->padpreset1, c.preset);
    }
    ChrRecord* self = own(0, 25.0f, 100.0f);
    g_CurrentPlayer->prop = nullptr;
    EXPECT_EQ(check_2328_preset_set_with_method(self, 16), 0) << "no player";
}

TEST_F(AiServices, DirectionCodesTurnTheLookBeforeTheQuarterTurnTest) {
    // The player at (100 60): w1 straight along +z (0), w0 at -1.107 rad, w2 at 1.107, w4 at pi.
    struct Case {
        f32 yawDeg;
        s32 method;
        s16 pad;
    };
    // In degrees w1 lies at 0, w0 at -63.4, w2 at 63.4 and w4 at 180. Yaw 20 with code 2 looks to
    // 110: w1 is 110 off, w0 173.4 and w2 46.6, so w2 is taken. Yaw 340 with code 4 looks to 250,
    // where w1 is 110 off and w0 46.6.
    const Case cases[] = {
        {20.0f, 0, 1},  // w1 ahead
        {20.0f, 8, 1},  // not a code: no turn
        {20.0f, 2, 2},  // a quarter turn: w1 behind the cone, w0 not in it, w2 is
        {340.0f, 1, 4}, // half a turn: only w4
        {340.0f, 4, 0}, // three quarters: w0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yawDeg << " code " << c.method);
        ChrRecord* self = own(0, 300.0f, 300.0f);
        player(100.0f, 60.0f, c.yawDeg);
        EXPECT_EQ(check_2328_preset_set_with_method_around_tolv(self, c.method), 1);
        EXPECT_EQ(self->padpreset1, c.pad);
    }
    // With w1's neighbours gone nothing lies behind the player.
    links_[1][0] = -1;
    // Cutting the list at its start leaves w1 alone to be tried, and with code 1 the look turns to
    // 200, 160 from it. The change to links_ ends with this test, as each test gets a new fixture.
    ChrRecord* self = own(0, 300.0f, 300.0f);
    player(100.0f, 60.0f, 20.0f);
    EXPECT_EQ(check_2328_preset_set_with_method_around_tolv(self, 1), 0);
    EXPECT_EQ(self->padpreset1, -1);
}

TEST_F(AiServices, TheNearbySearchReachesAcrossAPortalButNotBeyondTheDistance) {
    struct Case {
        const char* what;
        f32 x, z;
        s32 tile;
        s32 portals;
        bool found;
    };
    // Self at (350 100) in room 1.
    const Case cases[] = {
        {"400 away in the next room, through the portal", 750.0f, 100.0f, 1, 1, true},
        {"the same without the portal", 750.0f, 100.0f, 1, 0, false},
        {"600 away on one axis", 350.0f, 700.0f, 0, 1, false},
        {"in my room", 300.0f, 300.0f, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_BgPortalCount = c.portals;
        ChrRecord* self = own(0, 350.0f, 100.0f);
        ChrRecord* other = own(1, c.x, c.z, c.tile);
        // The search goes through the slots, so both characters are copied into them and the call
        // is made on the copy.
        g_ChrSlots[0] = *self;
        g_ChrSlots[1] = *other;
        // The number is changed in the slot alone, while own_[1] keeps 101. A preset of 42
        // therefore shows that the slot's record was read.
        g_ChrSlots[1].chrnum = 42;
        ChrRecord* me = &g_ChrSlots[0];
        // own() leaves this field at zero, so it is set to -1 here to show that a failed search
        // writes nothing.
        me->chrpreset1 = -1;
        EXPECT_EQ(chrSetChrPresetToChrNearSelf(me, 500.0f), c.found ? 1 : 0);
        EXPECT_EQ(me->chrpreset1, c.found ? 42 : -1);
        // Empties both slots, so neither the models nor the props of this row are met by the next.
        g_ChrSlots[0] = ChrRecord{};
        g_ChrSlots[1] = ChrRecord{};
    }
}

TEST_F(AiServices, GrenadeChancesZeroAndTwoFiftyFive) {
    struct Case {
        const char* what;
        u8 chance;
        f32 playerX; // self stands at x 100
        s32 thrown;  // out of 20 tries
    };
    // At both ends of the chance the outcome does not depend on the random number, so the counts
    // are exact: none of 20 or all 20. The last row shows that a player too near stops the throw
    // whatever the chance.
    const Case cases[] = {
        {"chance 0", 0, 300.0f, 0},
        {"chance 255", 255, 300.0f, 20},
        {"chance 255, the player 9 units away", 255, 109.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s32 thrown = 0;
        for (s32 i = 0; i < 20; i++) {
            // Empty hands are given a new grenade on each successful try, so the items made are
            // cleared before the next.
            tst::madeItemsReset();
            ChrRecord* self = own(0, 100.0f, 100.0f);
            self->grenadeprob = c.chance;
            player(c.playerX, 100.0f);
            // The call returns 1 for a throw and 0 for none, so the sum is the number of throws.
            thrown += actor_draws_throws_grenade_at_player_if_possible(self);
        }
        EXPECT_EQ(thrown, c.thrown);
    }
}

TEST_F(AiServices, TheGrenadeComesFromTheHandThatHoldsOneOrIsGivenToTheFreeHand) {
    struct Case {
        const char* what;
        bool right, rightIsGrenade, left, leftIsGrenade;
        s32 result, hand;
        bool given;
    };
    // A grenade already held is thrown from its own hand. Failing that, one is given to a free
    // hand, the right before the left, and with a gun in each hand there is no throw.
    const Case cases[] = {
        {"grenade in the right hand", true, true, false, false, 1, 0, false},
        {"gun right, grenade left", true, false, true, true, 1, 1, false},
        {"grenade left only", false, false, true, true, 1, 1, false},
        {"gun in each hand", true, false, true, false, 0, 0, false},
        {"gun right: a grenade for the left", true, false, false, false, 1, 1, true},
        {"empty hands: a grenade for the right", false, false, false, false, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tst::madeItemsReset();
        ChrRecord* self = own(0, 100.0f, 100.0f);
        self->grenadeprob = 255;
        player(300.0f, 100.0f);
        WeaponObjRecord items[2]{};
        PropRecord held[2]{};
        // The order right, left makes hand 0 the right one and hand 1 the left, the same numbering
        // as weapons_held and act_throwgrenade.hand.
        const bool has[2] = {c.right, c.left};
        const bool grenade[2] = {c.rightIsGrenade, c.leftIsGrenade};
        for (s32 h = 0; h < 2; h++) {
            items[h].weaponnum = static_cast<u8>(grenade[h] ? ITEM_GRENADE : 2);
            held[h].type = PROP_TYPE_WEAPON;
            held[h].weapon = &items[h];
            self->weapons_held[h] = has[h] ? &held[h] : nullptr;
        }
        // The trace is opened just before the call and closed right after it, so a weapon noted
        // there was given by this throw.
        frameTraceOpen();
        EXPECT_EQ(actor_draws_throws_grenade_at_player_if_possible(self), c.result);
        const std::vector<std::string> trace = frameTraceClose();
        const bool given = std::find(trace.begin(), trace.end(), "chrGiveWeapon 196") != trace.end();
        EXPECT_EQ(given, c.given);
        // The hand is compared only after a throw, since those fields have no meaning under
        // another action. The 0 in the row of two guns is never looked at.
        if (c.result == 1) {
            EXPECT_EQ(self->actiontype, ACT_THROWGRENADE);
            EXPECT_EQ(self->act_throwgrenade.hand, static_cast<u32>(c.hand));
        }
        if (c.given) {
            PropRecord* g = self->weapons_held[c.hand];
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->weapon->weaponnum, ITEM_GRENADE);
            // A grenade made for the throw has to carry this bit as well.
            EXPECT_NE(g->weapon->base.runtime_bitflags & 0x800, 0u) << "drawn for the throw";
        }
    }
}

TEST_F(AiServices, TheTimerReadsSecondsOfTheRegionsTicks) {
    ChrRecord* self = own(0, 100.0f, 100.0f);
    // A value no run of this test reaches, so the zero read next can only come from the restart.
    self->timer60 = 999;
    chrRestartTimer(self);
    EXPECT_EQ(chrGetTimer(self), 0.0f);
    // 120 ticks of a character asleep: only its timer runs.
    self->sleep = 127;
    // Each call of the action tick now adds one, which makes 120 calls 120 ticks.
    g_ClockTimer = 1;
    for (s32 i = 0; i < 120; i++) {
        chrlvActionTick(self);
    }
    EXPECT_EQ(self->timer60, 120);
    // The same 120 ticks are 120 / 60 = 2.0 seconds in the 60 Hz program and 120 / 50 = 2.4 in the
    // PAL one.
    EXPECT_FLOAT_EQ(chrGetTimer(self), g_region.pal ? 2.4f : 2.0f);
}

TEST_F(AiServices, ADroppedItemWaitsThreeSecondsOfTicks) {
    const s32 savedModels = g_PitemZCount;
    g_PitemZCount = 40; // a prop model table of 40 rows
    ChrRecord* self = own(0, 100.0f, 100.0f);
    frameTraceOpen();
    EXPECT_EQ(chrDropItem(self, 30, 2), 1);
    const std::vector<std::string> trace = frameTraceClose();
    WeaponObjRecord* item = tst::madeItem(0);
    ASSERT_NE(item, nullptr);
    // Three seconds in the region's ticks: 3 * 60 = 180, or 3 * 50 = 150 in the PAL program.
    EXPECT_EQ(item->timer, g_region.pal ? 150 : 180);
    // The item hangs on the character's prop, and the hidden bit checked next marks him as having
    // something to let go.
    EXPECT_EQ(item->base.prop->parent, &ownProps_[0]);
    EXPECT_NE(self->hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "propobjSetDropped 1"), trace.end());
    // Makes the item maker fail, which must come back as 0. It is a global, so it is cleared again
    // before the test ends.
    tst::g_MadeItemsFull = true;
    EXPECT_EQ(chrDropItem(self, 30, 2), 0) << "no item made";
    tst::g_MadeItemsFull = false;
    g_PitemZCount = savedModels;
}

TEST_F(AiServices, NumbersBeyondTheModelAndItemTablesDropNothing) {
    const s32 savedModels = g_PitemZCount;
    g_PitemZCount = 40;
    struct Case {
        s32 model, item;
    };
    // Both numbers are tried just outside each end: 40 is the first past a table of 40 models and
    // ITEM_IDS_MAX the first past the items, with -1 below both. The other number of the pair is
    // valid, so one bad number is enough to refuse.
    for (const Case& c : {Case{40, 2}, Case{-1, 2}, Case{30, ITEM_IDS_MAX}, Case{30, -1}}) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " item " << c.item);
        ChrRecord* self = own(0, 100.0f, 100.0f);
        EXPECT_EQ(chrDropItem(self, c.model, c.item), 0);
        // The numbers have to be checked before an item is made; a later check would leave one
        // behind.
        EXPECT_EQ(tst::madeItem(0), nullptr) << "nothing was made";
        EXPECT_EQ(self->hidden & CHRHIDDEN_DROP_HELD_ITEMS, 0);
    }
    g_PitemZCount = savedModels;
}

TEST_F(AiServices, StartersRefuseACharacterNotFreeToAct) {
    struct State {
        const char* what;
        s32 action;
        u32 chrflags;
        bool free;
    };
    // The last two rows differ in the flag alone: a character being hit is busy, unless
    // CHRFLAG_00000200 says the hit may be cut short.
    const State states[] = {
        {"standing", ACT_STAND, 0, true}, {"dying", ACT_DIE, 0, false},
        {"dead", ACT_DEAD, 0, false},     {"about to be hit", ACT_PREARGH, 0, false},
        {"hit", ACT_ARGH, 0, false},      {"hit, the hit may be cut", ACT_ARGH, CHRFLAG_00000200, true},
    };
    struct Starter {
        const char* what;
        s32 (*start)(ChrRecord*);
    };
    // The functions share one signature, so a new starter needs just a row here to be run against
    // all the states.
    const Starter starters[] = {
        {"stop animation", chraiStopAnimation},
        {"surprised, one hand", chrTrySurprisedOneHand},
        {"surprised, surrender", chrTrySurprisedSurrender},
        {"surprised, look around", chrTrySurprisedLookAround},
        {"kneel", check_if_able_to_then_kneel},
        {"surrender", chrTrySurrender},
    };
    for (const State& st : states) {
        for (const Starter& sr : starters) {
            SCOPED_TRACE(testing::Message() << sr.what << " while " << st.what);
            // Made anew for each pair, because a starter that succeeds changes the action the next
            // one would find.
            ChrRecord* self = own(0, 100.0f, 100.0f);
            player(300.0f, 100.0f);
            self->actiontype = st.action;
            self->chrflags = st.chrflags;
            EXPECT_EQ(sr.start(self), st.free ? 1 : 0);
            if (!st.free) {
                EXPECT_EQ(self->actiontype, st.action) << "left as it was";
            }
        }
    }
    ChrRecord* self = own(0, 100.0f, 100.0f);
    self->actiontype = ACT_SURRENDER;
    // 7 is a mark: starting the surrender over would write to these words, so its survival shows
    // that the second call left the action running.
    self->act_surrender.words[0] = 7;
    EXPECT_EQ(chrTrySurrender(self), 1) << "already surrendering";
    EXPECT_EQ(self->act_surrender.words[0], 7u);
    self->actiontype = ACT_DEAD;
    // Another mark. A character already dead answers 1 and keeps the 5, while a standing one is
    // moved to ACT_DEAD with -1 below.
    self->act_dead.allowfade = 5;
    EXPECT_EQ(chrFadeOut(self), 1);
    EXPECT_EQ(self->act_dead.allowfade, 5) << "already dead: no new fade";
    self->actiontype = ACT_STAND;
    // Set to a value other than 0 so that the check below can see the fade waking him.
    self->sleep = 9;
    EXPECT_EQ(chrFadeOut(self), 1);
    EXPECT_EQ(self->actiontype, ACT_DEAD);
    EXPECT_EQ(self->act_dead.allowfade, -1);
    EXPECT_EQ(self->sleep, 0);
    EXPECT_EQ(removed_animation_routine_27(self), 0);
    EXPECT_EQ(removed_animation_routine_2B(self), 0);
}

TEST_F(AiServices, TheAlarmStartsOnlyAtAHealthyObjectOnThePad) {
    struct Case {
        const char* what;
        s32 objectPad; // -1: no object
        bool destroyed;
        s32 pad;
        s16 preset;
        s32 started;
    };
    // In the second row 9000 is not a pad of this stage but the number that means the pad in
    // padpreset1, here 3. The other rows leave the preset at -1 and name the pad directly.
    const Case cases[] = {
        {"a healthy object on pad 3", 3, false, 3, -1, 1},
        {"the pad preset names pad 3", 3, false, 9000, 3, 1},
        {"the object stands on pad 2", 2, false, 3, -1, 0},
        {"the object is destroyed", 3, true, 3, -1, 0},
        {"no object at all", -1, false, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord obj{};
        PropRecord objProp{};
        objProp.type = PROP_TYPE_OBJ;
        objProp.obj = &obj;
        obj.prop = &objProp;
        obj.pad = static_cast<s16>(c.objectPad);
        if (c.destroyed) {
            obj.header.state |= PROPSTATE_DESTROYED;
        }
        PropRecord* tail = g_ActivePropsTail;
        if (c.objectPad >= 0) {
            // The object is hooked on behind the last active prop, with prev leading to the rest
            // of the list, and becomes the new tail.
            objProp.prev = tail;
            g_ActivePropsTail = &objProp;
        }
        ChrRecord* self = own(0, 100.0f, 100.0f);
        self->padpreset1 = c.preset;
        EXPECT_EQ(chrTryStartAlarm(self, c.pad), c.started);
        EXPECT_EQ(self->actiontype, c.started ? ACT_STARTALARM : ACT_STAND);
        // obj and objProp end with this pass of the loop, so the list must let go of them here.
        g_ActivePropsTail = tail;
    }
}

TEST_F(AiServices, GoingToThePlayerIsRefusedWhileTenGuardsChaseHim) {
    struct Case {
        s32 chasing;
        bool plotted;
    };
    for (const Case& c : {Case{9, true}, Case{10, false}}) {
        SCOPED_TRACE(testing::Message() << c.chasing << " chasing");
        const s32 saved = g_SeenTolvRecentlyGuardCount;
        // The count is a global shared by the guards. It is put back right after the call, before
        // a check can fail.
        g_SeenTolvRecentlyGuardCount = c.chasing;
        ChrRecord* self = own(0, 100.0f, 100.0f);
        player(300.0f, 100.0f);
        frameTraceOpen();
        // The returned value is not looked at; whether a course was asked for shows in the trace.
        // The 1 is the speed that ends up in the trace line.
        chrGoToTolv(self, 1);
        const std::vector<std::string> trace = frameTraceClose();
        g_SeenTolvRecentlyGuardCount = saved;
        const bool plotted = std::find(trace.begin(), trace.end(), "plot_course_for_actor 1") != trace.end();
        EXPECT_EQ(plotted, c.plotted);
    }
}

TEST_F(AiServices, NearlyInSightAsksTheWayRoundOnlyWhenTheFloorWalkStops) {
    struct Case {
        const char* what;
        f32 x, z;
        bool cornerAsked;
    };
    // Self at (100 100) in room 1; room 2 lies beyond x 400, a wall along z 400.
    const Case cases[] = {
        {"the player in the next room, straight across the floor", 600.0f, 100.0f, false},
        {"the player beyond the wall", 200.0f, 500.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* self = own(0, 100.0f, 100.0f);
        player(c.x, c.z);
        frameTraceOpen();
        const s32 seen = chrIsTargetNearlyInSight(self);
        const std::vector<std::string> trace = frameTraceClose();
        const bool asked = std::find(trace.begin(), trace.end(), "sub_GAME_7F0304AC") != trace.end();
        EXPECT_EQ(asked, c.cornerAsked);
        // With the wall between them the answer would rest on the recorded corner test, which says
        // 0 whatever is asked, so that row checks the asking alone.
        if (!c.cornerAsked) {
            EXPECT_EQ(seen, 0) << "in plain sight is not nearly in sight";
        }
    }
}

} // namespace
