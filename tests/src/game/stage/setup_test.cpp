// The setup file: checks, relocation, pads tied to tiles, pool counts and the record-list
// services, on files made by the test kit's builder.
#include "game/stage/setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ai_asm.h"
#include "fixtures.h"
#include "game/chr/chrai.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stan.h"
#include "setup_builder.h"
#include "stan_builder.h"

namespace {

using tst::SetupFileBuilder;
using tst::SetupLayout;

// Loading a setup fills g_CurrentSetup and reads the scale in room_data_float2, so both globals
// are reset before and after each test. A pointer or scale left by one test would otherwise decide
// what the next one sees.
class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
    }
    // The pointers in g_CurrentSetup reach into a file that the test body held as a local, so they
    // must not outlive the test. The scale goes back to 1, where file units and world units are
    // the same.
    void TearDown() override {
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
    }
};

// Two rooms of floor: p1a (0..100 x 0..100) and p2a next to it (100..200), linked.
tst::StanFileBuilder twoTiles() {
    // The link joins the two tiles along their shared border at x = 100. The other sides stay
    // unlinked, and the radius check in PositionOnATileWithRoomAround takes such a side for a
    // wall.
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, 0, 0, 100, 100);
    const int c = b.rect("p2a", 2, 100, 0, 200, 100);
    b.link(a, 2, c, 0);
    return b;
}

// Fills the sections with small known entries, loads the file and reads everything back through
// g_CurrentSetup. Each table is also read one row past its last entry where possible, because
// callers walk the tables to a terminator and have no stored count.
TEST_F(SetupTest, EverySectionIsRelocatedAndPathLengthsCounted) {
    tst::StanFile stan(twoTiles());
    SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{150, 0, 50}, "p2a"});
    b.boundPad({{20, 0, 20}, "p1a"}, {-5, 5, 0, 10, -2, 2});
    b.waypoint(0, {1}, 0);
    b.waypoint(1, {0}, 0);
    b.group({}, {0, 1});
    b.path({}, 7, 1);
    // Steps 3, 5 and 9 name no row of the two-row waypoint table, yet the load must succeed: a
    // path's steps are counted but not held against that table.
    b.path({3, 5, 9}, 8, 0);
    b.aiList({1, 2, AI_END}, 1025);
    b.intro({4, 0, 5});
    b.record(PROPDEF_TAG);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    const stagesetup& s = g_CurrentSetup;
    ASSERT_NE(s.pathwaypoints, nullptr);
    EXPECT_EQ(s.pathwaypoints[0].padID, 0);
    EXPECT_EQ(s.pathwaypoints[0].neighbours[0], 1);
    EXPECT_EQ(s.pathwaypoints[0].neighbours[1], -1);
    // Two waypoints were built, so row 2 is the terminator. It is known by its padID of -1, while
    // the group, path and AI list tables end on a null pointer.
    EXPECT_EQ(s.pathwaypoints[2].padID, -1);
    EXPECT_EQ(s.waypointgroups[0].waypoints[1], 1);
    // An empty list and a missing list differ. Group 0 has a real list that holds -1 alone; row 1,
    // the end of the table, has no list at all.
    EXPECT_EQ(s.waypointgroups[0].neighbours[0], -1);
    EXPECT_EQ(s.waypointgroups[1].neighbours, nullptr);
    EXPECT_EQ(s.intro[0], 4);
    EXPECT_EQ(s.intro[2], 5);
    EXPECT_EQ(s.propDefs[0].type, PROPDEF_TAG);
    EXPECT_EQ(s.patrolpaths[0].len, 0) << "a list of -1 alone";
    EXPECT_EQ(s.patrolpaths[0].ID, 7);
    EXPECT_EQ(s.patrolpaths[0].isLoop, 1);
    // The length leaves out the closing -1: {3, 5, 9, -1} counts as 3, and the last step is
    // waypoints[2].
    EXPECT_EQ(s.patrolpaths[1].len, 3);
    EXPECT_EQ(s.patrolpaths[1].waypoints[2], 9);
    EXPECT_EQ(s.patrolpaths[2].waypoints, nullptr);
    EXPECT_EQ(s.ailists[0].id, 1025);
    EXPECT_EQ(s.ailists[0].list[2], AI_END);
    // The run loop reads a stage list no further than the file's end.
    EXPECT_EQ(s.ailists[0].list + s.ailists[0].size, f.data() + b.bytes().size());
    EXPECT_EQ(s.ailists[1].list, nullptr);
    EXPECT_STREQ(s.pads[1].plink, "p2a");
    EXPECT_EQ(s.pads[2].plink, nullptr);
    EXPECT_STREQ(s.boundpads[0].pad.plink, "p1a");
    ASSERT_NE(s.padnames, nullptr);
    EXPECT_STREQ(s.padnames[0].name, "p1a");
    EXPECT_EQ(s.padnames[2].name, nullptr);
    ASSERT_NE(s.boundpadnames, nullptr);
    EXPECT_STREQ(s.boundpadnames[0].name, "p1a");
    // Every pointer lies inside the loaded file.
    const u8* lo = f.data();
    for (const void* p : {static_cast<const void*>(s.pathwaypoints), static_cast<const void*>(s.intro),
                          static_cast<const void*>(s.pads), static_cast<const void*>(s.pads[1].plink)}) {
        EXPECT_GE(static_cast<const u8*>(p), lo);
    }
}

// A pointer slot is eight bytes wide, but the file's offset sits in its low four. Junk in the high
// four must not leak into the relocated pointer, and a slot whose low half is 0 must still read as
// null.
TEST_F(SetupTest, HighHalvesOfSlotsAreIgnoredAndEndsReadAsNull) {
    SetupFileBuilder b;
    b.waypoint(0, {}, 0);
    b.group({}, {0});
    b.path({1});
    SetupLayout l;
    std::string s = b.bytes(&l);
    const uint32_t junk = 0xDEADBEEF;
    // Each "+ 4" picks the high half of a slot. The first two are header slots 1 and 8; the rest
    // lie in table rows: groups + 24 is the second group row, paths + 16 the second path row, and
    // pads + 40 the name slot of the first pad row. No pads or AI lists were built, so those rows
    // are the terminators.
    for (uint32_t at : {8u * 1 + 4, 8u * 8 + 4, l.groups + 24 + 4, l.groups + 4, l.paths + 16 + 4,
                        l.ailists + 4, l.pads + 40 + 4, l.boundpads + 40 + 4}) {
        std::memcpy(&s[at], &junk, 4);
    }
    tst::LoadedSetup f(s);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(g_CurrentSetup.waypointgroups[0].neighbours[0], -1);
    EXPECT_EQ(g_CurrentSetup.waypointgroups[1].neighbours, nullptr);
    EXPECT_EQ(g_CurrentSetup.patrolpaths[1].waypoints, nullptr);
    EXPECT_EQ(g_CurrentSetup.ailists[0].list, nullptr);
    EXPECT_EQ(g_CurrentSetup.pads[0].plink, nullptr);
    EXPECT_EQ(g_CurrentSetup.boundpads[0].pad.plink, nullptr);
}

// Without name tables the load must still succeed, and a null offset must stay null and not become
// the file's own address. The record list is present even when nothing was added: it then starts
// with its end record.
TEST_F(SetupTest, AbsentNameTablesStayNullWhileTheRestIsRelocated) {
    SetupFileBuilder b;
    b.padNames = false;
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(g_CurrentSetup.padnames, nullptr);
    EXPECT_EQ(g_CurrentSetup.boundpadnames, nullptr);
    EXPECT_NE(g_CurrentSetup.pads, nullptr);
    EXPECT_NE(g_CurrentSetup.boundpads, nullptr);
    EXPECT_NE(g_CurrentSetup.propDefs, nullptr);
    EXPECT_EQ(g_CurrentSetup.propDefs->type, PROPDEF_END);
}

// Covers the order in which a pad's tile is found: first the named tile, if it holds the point;
// then a search by position; then null. The position and the bound box are scaled on the way in,
// the direction vectors are not.
TEST_F(SetupTest, PadsAreScaledAndFindTheirTileByNameBySearchOrNotAtAll) {
    // Level scale 2: file units are halved into world units; the tiles are in file units.
    tst::StanFile stan(twoTiles(), 2.0f);
    // Set before the file is loaded, since the load itself scales the pads: {20, 8, 30} becomes
    // (10, 4, 15). The tile file is loaded earlier still, because the same load looks up the pads'
    // tiles.
    room_data_float2 = 0.5f;
    SetupFileBuilder b;
    b.pad({{20, 8, 30}, "p1a"});     // named tile holds it
    b.pad({{150, 0, 60}, "p1a"});    // named tile does not hold it, search finds p2a
    b.pad({{50, 0, 50}, "p9z"});     // no tile of that name: search finds p1a
    b.pad({{5000, 0, 5000}, "p1a"}); // outside every tile
    b.boundPad({{150, 0, 20}, "p2a"}, {-4, 4, 0, 8, -2, 2});
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    const PadRecord* p = g_CurrentSetup.pads;
    EXPECT_FLOAT_EQ(p[0].pos.x, 10);
    EXPECT_FLOAT_EQ(p[0].pos.y, 4);
    EXPECT_FLOAT_EQ(p[0].pos.z, 15);
    EXPECT_FLOAT_EQ(p[0].up.y, 1) << "directions are not scaled";
    EXPECT_EQ(p[0].stan, stanMatchTileName("p1a"));
    EXPECT_EQ(p[1].stan, stanMatchTileName("p2a"));
    EXPECT_EQ(p[2].stan, stanMatchTileName("p1a"));
    EXPECT_EQ(p[3].stan, nullptr);
    const BoundPadRecord& bp = g_CurrentSetup.boundpads[0];
    EXPECT_EQ(bp.pad.stan, stanMatchTileName("p2a"));
    // The box is scaled with the position: the stored -4 becomes -2 and the stored 8 becomes 4.
    EXPECT_FLOAT_EQ(bp.bbox[0], -2);
    EXPECT_FLOAT_EQ(bp.bbox[3], 4);

    EXPECT_EQ(setupGetPad(1), &g_CurrentSetup.pads[1]);
    EXPECT_EQ(setupGetPad(4), nullptr) << "past the table";
    EXPECT_EQ(setupGetPad(-1), nullptr);
    // Pad numbers from 10000 up name bound pads, counted from 0, and give the pad inside the bound
    // pad. With one bound pad in the file 10000 is valid and 10001 is past the end.
    EXPECT_EQ(setupGetPad(10000), &g_CurrentSetup.boundpads[0].pad);
    EXPECT_EQ(setupGetPad(10001), nullptr);

    // A copy is used so that moving the point leaves the loaded table alone. Its position is
    // already in world units.
    PadRecord q = p[0];
    StandTile* t = nullptr;
    // The result tells how the tile was found: 1 for the named tile, 2 for the search after the
    // name failed, 0 for neither. On 0 the tile pointer is cleared, so the one from the call
    // before does not linger.
    EXPECT_EQ(init_pathtable_something(&q, "p1a", &t), 1);
    EXPECT_EQ(init_pathtable_something(&q, "p2a", &t), 2);
    q.pos = {2500, 0, 2500};
    EXPECT_EQ(init_pathtable_something(&q, "p1a", &t), 0);
    EXPECT_EQ(t, nullptr);
}

// The position is copied out even when the answer is 0, so a caller has to go by the return value
// and not by whether the output was filled.
TEST_F(SetupTest, PositionOnATileWithRoomAround) {
    tst::StanFile stan(twoTiles());
    StandTile* tile = stanMatchTileName("p1a");
    coord3d pos{50, 3, 50};
    coord3d out{};
    StandTile* outTile = nullptr;
    EXPECT_EQ(getposstan(&pos, nullptr, 10, &out, &outTile), 0) << "no tile";
    EXPECT_FLOAT_EQ(out.y, 3) << "copied all the same";
    EXPECT_EQ(getposstan(&pos, tile, 0, &out, &outTile), 1);
    EXPECT_EQ(outTile, tile);
    EXPECT_EQ(getposstan(&pos, tile, 10, &out, &outTile), 1) << "open floor";
    // The point is 5 from the unlinked side at z = 0, less than the radius of 10. The earlier
    // point at (50, 50) is 50 from every side of the tile and passes.
    pos = {50, 0, 5};
    EXPECT_EQ(getposstan(&pos, tile, 10, &out, &outTile), 0) << "a wall within the radius";
}

TEST(SetupNames, SingleAndMultiplayerFileNames) {
    struct Case {
        s32 stage, players;
        const char* name; // null: no setup
    };
    const Case cases[] = {
        {9, 1, "UsetupsevbunkerZ"}, {21, 1, "UsetupsevbunkerZ"},
        {33, 2, "Ump_setupdamZ"},   {33, 1, "UsetupdamZ"},
        {56, 4, "Ump_setuppamZ"},   {10, 1, nullptr},
        {57, 1, nullptr},           {90, 1, nullptr},
        {-1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        char out[256] = "";
        EXPECT_EQ(setupFileName(c.stage, c.players, out), c.name != nullptr);
        // Where no setup exists only the false result is promised; what the buffer then holds is
        // not checked.
        if (c.name) {
            EXPECT_STREQ(out, c.name);
        }
    }
}

// The builder returns each record's index, so the lookups can be checked in both directions: index
// to record and record to index. The five records have indexes 0 to 4, and the end record's index
// 5 does not count as a command.
TEST_F(SetupTest, RecordListServices) {
    SetupFileBuilder b;
    const int door = b.object(PROPDEF_DOOR, 5, 10000);
    const int tag = b.record(PROPDEF_TAG);
    const int glass = b.object(PROPDEF_TINTED_GLASS, 6, 0);
    const int guard = b.record(PROPDEF_GUARD);
    const int tag2 = b.record(PROPDEF_TAG);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    EXPECT_EQ(setupGetPtrToCommandByIndex(-1), nullptr);
    EXPECT_EQ(setupGetPtrToCommandByIndex(5), nullptr) << "the end record's index";
    ObjectRecord* d = setupGetPtrToCommandByIndex(door);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->obj, 5);
    EXPECT_EQ(d->pad, 10000);
    EXPECT_EQ(setupCommandGetObject(0, tag), nullptr);
    EXPECT_EQ(setupCommandGetObject(0, guard), nullptr);
    ObjectRecord* g = setupCommandGetObject(0, glass);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->header.type, PROPDEF_TINTED_GLASS);
    EXPECT_EQ(tagGetCommandIndex(g), glass);
    EXPECT_EQ(tagGetCommandIndex(setupGetPtrToCommandByIndex(tag2)), tag2);
    // This record lies outside the loaded list, so it has no index, however much it looks like a
    // real one.
    ObjectRecord stray{};
    EXPECT_EQ(tagGetCommandIndex(&stray), -1);
    EXPECT_EQ(load_proptype(PROPDEF_TAG), 2);
    EXPECT_EQ(load_proptype(PROPDEF_KEY), 0);

    PropRecord prop{};
    EXPECT_EQ(setupGetCommandIndexByProp(&prop), -1);
    // Nothing has been placed in this test, so the link from record to prop is made by hand. It is
    // taken away again below because the prop is a local.
    g->prop = &prop;
    EXPECT_EQ(setupGetCommandIndexByProp(&prop), glass);
    g->prop = nullptr;

    // The list is dropped while the file is still held, so d still points at a readable record; it
    // is just no longer part of any list.
    g_CurrentSetup = {};
    EXPECT_EQ(setupGetPtrToCommandByIndex(0), nullptr) << "no list";
    EXPECT_EQ(load_proptype(PROPDEF_TAG), 0);
    EXPECT_EQ(tagGetCommandIndex(d), -1);
}

// One-word records shift the ones after them off the 8-byte boundary, and the one-word object
// types hold no object fields: the lookups read only their headers.
TEST_F(SetupTest, ShortAndShiftedRecordsAreReadByTheirHeadersOnly) {
    SetupFileBuilder b;
    b.record(PROPDEF_OBJECTIVE_END);
    const int tag = b.record(PROPDEF_TAG);
    // Debris counts as an object by its type, though its record is a single word. Code that gets
    // it from setupCommandGetObject must not go on to read object fields such as prop.
    const int debris = b.record(PROPDEF_DEBRIS);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(setupCommandGetObject(0, tag), nullptr);
    EXPECT_NE(setupCommandGetObject(0, debris), nullptr) << "counts as an object";
    PropRecord prop{};
    EXPECT_EQ(setupGetCommandIndexByProp(&prop), -1);
    EXPECT_EQ(setupGetCommandIndexByProp(nullptr), -1) << "no prop field is read";
    ObjectRecord* off = nullptr;
    ObjectRecord* any = nullptr;
    // A record is free when it has no prop, and debris has no prop field to tell that by, so the
    // search passes over it and returns nothing.
    EXPECT_EQ(setupFindObjForReuse(PROPDEF_DEBRIS, &off, &any, 0, 0, nullptr), nullptr);
}

// A record without a prop is returned at once. If there is none, the result is null and the two
// outputs offer candidates: any is the first reusable record, off the first one that is not on
// screen.
TEST_F(SetupTest, ReuseSearchPrefersFreeRecordsThenOffscreenCandidates) {
    SetupFileBuilder b;
    const int a = b.object(PROPDEF_PROP, 1, 0);
    const int c = b.object(PROPDEF_PROP, 1, 0);
    const int e = b.object(PROPDEF_PROP, 1, 0);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    PropRecord pa{}, pc{}, pe{};
    ObjectRecord* ra = setupGetPtrToCommandByIndex(a);
    ObjectRecord* rc = setupGetPtrToCommandByIndex(c);
    ObjectRecord* re = setupGetPtrToCommandByIndex(e);
    ObjectRecord* off = nullptr;
    ObjectRecord* any = nullptr;
    EXPECT_EQ(setupFindObjForReuse(PROPDEF_PROP, &off, &any, 0, 0, nullptr), ra) << "a free record at once";

    ra->prop = &pa;
    rc->prop = &pc;
    re->prop = &pe;
    // With only the first record on screen, any still takes it while off moves on to the second.
    pa.flags = PROPFLAG_ONSCREEN;
    EXPECT_EQ(setupFindObjForReuse(PROPDEF_PROP, &off, &any, 1, 0, nullptr), nullptr);
    EXPECT_EQ(any, ra);
    EXPECT_EQ(off, rc);

    rc->runtime_bitflags = 0x80; // kept from reuse
    pe.parent = &pa;             // carried
    // The second record is now barred by its flag and the third by its parent, leaving only the
    // one on screen. off falls back to null, so each call resets the outputs and does not keep the
    // candidate of the call before.
    EXPECT_EQ(setupFindObjForReuse(PROPDEF_PROP, &off, &any, 1, 0, nullptr), nullptr);
    EXPECT_EQ(any, ra);
    EXPECT_EQ(off, nullptr);
    EXPECT_EQ(setupFindObjForReuse(PROPDEF_COLLECTABLE, &off, &any, 1, 0, nullptr), nullptr);
    EXPECT_EQ(any, nullptr);
}

TEST_F(SetupTest, PoolCountsFollowWhatIsPlaced) {
    SetupFileBuilder b;
    b.record(PROPDEF_GUARD);
    b.record(PROPDEF_GUARD);
    b.object(PROPDEF_COLLECTABLE, 1, 0);
    b.object(PROPDEF_KEY, 1, 0);
    b.object(PROPDEF_HAT, 1, 0);
    b.object(PROPDEF_ARMOUR, 1, 0, 0, 0x10); // excluded on one difficulty, counted all the same
    b.object(PROPDEF_DOOR, 1, 10000);
    b.object(PROPDEF_TANK, 1, 0);
    b.object(PROPDEF_AIRCRAFT, 1, 0);
    b.record(PROPDEF_LINK);
    b.record(PROPDEF_TAG);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    struct Case {
        bool chrs, objs;
        s32 chrSlots, models, anims;
    };
    // The two switches add up: the first row is the sum of the second and third, with models 3 + 3
    // and animated models 1 + 2. A record type that starts to count under both switches breaks
    // that sum.
    const Case cases[] = {
        {true, true, 2, 6, 3},   // everything
        {false, true, 0, 3, 1},  // "-nochr": no weapons, keys or hats, armour still counts
        {true, false, 2, 3, 2},  // "-noobj"
        {false, false, 0, 0, 0}, // "-noprop"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chrs << c.objs);
        const SetupPoolCounts n = setupCountPools(c.chrs, c.objs);
        EXPECT_EQ(n.chrs, c.chrSlots);
        EXPECT_EQ(n.models, c.models);
        EXPECT_EQ(n.animModels, c.anims);
        // The link count stays 1 in each row, as the link record is counted whatever the switches
        // say.
        EXPECT_EQ(n.links, 1);
    }
}

// Outside input: a file whose sections, lists, names or records leave the file, overlap what
// the loader writes or name entries outside their tables is refused whole.
TEST_F(SetupTest, MalformedFilesAreRefusedWithTheirReason) {
    tst::StanFile stan(twoTiles());
    SetupFileBuilder b;
    b.pad({{0, 0, 0}, "p1a"});
    b.pad({{10, 0, 0}, "p1a"});
    b.boundPad({{0, 0, 0}, "p1a"}, {-1, 1, 0, 1, -1, 1});
    b.waypoint(0, {1}, 0);
    b.waypoint(1, {0}, 0);
    b.group({}, {0, 1});
    b.path({0, 1});
    b.record(PROPDEF_TAG);
    const int crate = b.object(PROPDEF_PROP, 1, 0);
    // Words 4 and 5 then read as 0 and -1, which looks like a properly ended neighbour list. One
    // of the cases below points a waypoint at them.
    b.word(crate, 5) = 0xFFFFFFFF; // the prop slot's high half: placement clears it
    SetupLayout l;
    const std::string good = b.bytes(&l);
    {
        tst::LoadedSetup ok(good);
        ASSERT_TRUE(ok.ok()) << "the unbroken file loads";
    }
    // Overwrites four bytes: an entry of a list, or the low half of a pointer slot, which is the
    // half that holds the offset.
    auto slot = [](std::string& s, uint32_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        const char* reason;
    };
    // The bad entries sit at or past the first invalid value: waypoint 2 where 0 and 1 exist,
    // group 1 where only 0 exists. In a waypoint row the neighbour list's slot is at byte 8, and
    // rows are 24 bytes long, so waypoints + 32 is the second row's slot.
    const Case cases[] = {
        {"header cut short", [](std::string& s) { s.resize(40); }, "header past the end"},
        {"waypoint table runs off the end",
         [&](std::string& s) { slot(s, 0, static_cast<uint32_t>(s.size() - 8)); },
         "section without its terminator"},
        {"pad table at the file's end", [&](std::string& s) { slot(s, 48, static_cast<uint32_t>(s.size())); },
         "section without its terminator"},
        {"pad table misaligned", [&](std::string& s) { slot(s, 48, l.pads + 4); }, "pad table"},
        {"pads over the waypoints", [&](std::string& s) { slot(s, 48, l.waypoints); }, "sections overlap"},
        {"neighbour outside the table", [&](std::string& s) { slot(s, l.waypointNeighbours[0], 2); },
         "waypoint neighbour list"},
        {"neighbour list without its end",
         [&](std::string& s) { slot(s, l.waypoints + 8, static_cast<uint32_t>(s.size() - 4)); },
         "waypoint neighbour list"},
        {"group member outside the waypoints", [&](std::string& s) { slot(s, l.groupWaypoints[0] + 4, 9); },
         "group waypoint list"},
        {"group neighbour outside the groups", [&](std::string& s) { slot(s, l.groupNeighbours[0], 1); },
         "group neighbour list"},
        {"path list over the pad rows", [&](std::string& s) { slot(s, l.paths, l.pads); },
         "patrol path list"},
        {"pad name at the end",
         [&](std::string& s) { slot(s, l.pads + 40, static_cast<uint32_t>(s.size())); }, "pad name"},
        {"pad name without its NUL",
         [&](std::string& s) {
             // With the file's last byte no longer zero and the name starting on it, a scan for
             // the end of the string would leave the file.
             s.back() = 'x';
             slot(s, l.boundpads + 40, static_cast<uint32_t>(s.size() - 1));
         },
         "bound pad name"},
        {"intro past the end", [&](std::string& s) { slot(s, 16, static_cast<uint32_t>(s.size())); },
         "intro section"},
        {"record list without its end", [&](std::string& s) { slot(s, l.recordAt.back(), 1u << 24); },
         "record list"},
        {"list over the header", [&](std::string& s) { slot(s, l.paths, 64); }, "patrol path list"},
        // Read as {0, -1} at load; placement's cleared prop slot would make it run on.
        {"neighbour list inside a record",
         [&](std::string& s) { slot(s, l.waypoints + 32, l.recordAt[1] + 16); }, "record list"},
        {"record list past the end",
         [&](std::string& s) { slot(s, 24, static_cast<uint32_t>(s.size() - 2)); }, "record list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = good;
        c.spoil(s);
        // A value that is not null, so the check below can tell a cleared setup from one that was
        // never touched.
        g_CurrentSetup.pads = reinterpret_cast<PadRecord*>(1); // must be cleared
        bool ok = true;
        const std::string log = tst::stderrOf([&] { ok = tst::LoadedSetup(s).ok(); });
        EXPECT_FALSE(ok);
        const std::string line = std::string("D988: level 9 setup 'UsetupsevbunkerZ' malformed (") +
                                 c.reason + "); running with no object setup";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // A refused file leaves no section behind, not even those that had passed their own
        // checks.
        EXPECT_EQ(g_CurrentSetup.pads, nullptr);
        EXPECT_EQ(g_CurrentSetup.propDefs, nullptr);
    }

    // An object record after a one-word record sits off the alignment its pointers need.
    SetupFileBuilder odd;
    // The shift alone is not refused: the short-record test above loads a tag and a debris record
    // after the same one-word record. A full object in that place is.
    odd.record(PROPDEF_OBJECTIVE_END);
    odd.object(PROPDEF_PROP, 1, 0);
    const std::string log = tst::stderrOf([&] { EXPECT_FALSE(tst::LoadedSetup(odd.bytes()).ok()); });
    EXPECT_NE(log.find("malformed (record list)"), std::string::npos) << log;
}

// A list keeps its place between runs as a 16-bit offset: the one after a yield must fit it, or
// the run would resume inside some earlier command (a yield at 65,702 resumes at 65,703, stored
// as 167). Each list jumps over label commands (a three-byte command first where its yield's
// offset is odd) to its first yield; after it come `more` commands, then it stores 0x1234 as its
// return list and ends; `trailing` follows its end command. The file is refused where a yield on
// a list's walk cannot resume; a yield no run reaches (past the end command) or a yield byte
// among a command's operands does not count. A list may start inside another (`inside`: the
// table's first list then starts that far into it), and counts from its own start. A list that
// loads runs twice: to the yield, then on.
TEST_F(SetupTest, AnAiListYieldsOnlyWhereItCanResume) {
    // Builds a list whose first yield lies exactly at the given byte. For 65,534 the jump takes
    // bytes 0 and 1, filler labels run up to 65,532, label 5 follows there, and the yield comes
    // right after it.
    const auto listYieldingAt = [](u32 yield, const std::vector<u8>& more, const std::vector<u8>& trailing) {
        std::vector<u8> list = tst::aiAsm({{AI_GotoNext, 0x05}});
        // The fillers are two bytes long, so they keep the offset even; this three-byte command
        // makes it odd. At run time the jump passes over it, so its value 7 never becomes the
        // return list.
        if (yield % 2 != 0) {
            const std::vector<u8> odd = tst::aiAsm({{AI_SetReturnAiList}, tst::be16(7)});
            list.insert(list.end(), odd.begin(), odd.end());
        }
        while (list.size() < yield - 2) {
            // The fillers carry label 1 and not 5, so the opening jump runs past all of them to
            // the label just before the yield.
            list.insert(list.end(), {AI_Label, 0x01});
        }
        list.insert(list.end(), {AI_Label, 0x05, AI_Yield});
        EXPECT_EQ(list.size(), yield + 1);
        const std::vector<u8> tail = tst::aiAsm({{AI_SetReturnAiList}, tst::be16(0x1234), {AI_EndList}});
        for (const std::vector<u8>* part : {&more, &tail, &trailing}) {
            list.insert(list.end(), part->begin(), part->end());
        }
        return list;
    };
    // The 40,000 bytes form 20,000 label commands, each with a label byte as its operand, and then
    // one yield. Placed after a first yield at 30,000 they start at 30,001, which puts the second
    // yield at 70,001.
    std::vector<u8> labelsThenYield(40000, AI_Label);
    labelsThenYield.push_back(AI_Yield);
    const struct Case {
        const char* what;
        u32 yield;
        std::vector<u8> more, trailing;
        bool loads;
        u32 inside = 0;
    } cases[] = {
        {"a yield at 65,534 resumes at 65,535", 65534, {}, {}, true},
        {"a yield at 65,535 would resume at 0", 65535, {}, {}, false},
        {"a yield at 65,702 would resume at 167", 65702, {}, {}, false},
        {"a second yield at 70,001", 30000, labelsThenYield, {}, false},
        {"a yield byte as a label's operand at 65,536", 65534, {AI_Label, AI_Yield}, {}, true},
        {"a yield after the end command", 65534, {}, labelsThenYield, true},
        {"a list from 200 bytes in, which the longer one's check meets", 65600, {}, {}, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tst::StanFile stan(twoTiles());
        SetupFileBuilder b;
        b.pad({{0, 0, 0}, "p1a"});
        b.aiList(tst::aiAsm({{AI_Yield}, {AI_EndList}}), 1025);
        b.aiList(listYieldingAt(c.yield, c.more, c.trailing), 1026);
        bool ok = false;
        const std::string log = tst::stderrOf([&] {
            SetupLayout l;
            std::string bytes = b.bytes(&l);
            // Rows of the AI list table are 16 bytes, so the second row's offset is read and the
            // first row is pointed 200 bytes into the same list. Counted from there the yield is
            // at 65,400 and fits; from the longer list's start it is at 65,600 and does not. A
            // check that stops on ground already walked would miss that.
            if (c.inside != 0) {
                uint32_t second;
                std::memcpy(&second, &bytes[l.ailists + 16], 4);
                const uint32_t first = second + c.inside;
                std::memcpy(&bytes[l.ailists], &first, 4);
            }
            // The run has to happen while this object lives, since the list being run lies in the
            // file it holds.
            tst::LoadedSetup setup(bytes);
            ok = setup.ok();
            if (ok) {
                AIRecord* list = ailistFindById(1026);
                u16 offset = 0;
                s16 ret = 0;
                aiRunEntity(nullptr, &list, &offset, &ret);
                // The stored place is the byte after the yield. For a yield at 65,534 that is
                // 65,535, the largest value 16 bits can hold.
                EXPECT_EQ(offset, c.yield + 1);
                aiRunEntity(nullptr, &list, &offset, &ret);
                EXPECT_EQ(ret, 0x1234) << "the run went on after the yield";
            }
        });
        EXPECT_EQ(ok, c.loads) << log;
        if (!c.loads) {
            EXPECT_NE(log.find("D988: level 9 setup 'UsetupsevbunkerZ' malformed (AI list yield past byte "
                               "65,534); running with no object setup"),
                      std::string::npos)
                << log;
        }
        // The loaded file went away with the lambda, so the pointers into it are dropped before
        // the next case.
        g_CurrentSetup = {};
    }
}

} // namespace
