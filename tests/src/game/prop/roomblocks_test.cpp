// The per-room prop lists: block chains as registration, removal and compaction leave them,
// the collection of a set of rooms, and the limits of blocks and scratch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "prop_stage.h"
#include "stan_builder.h"

namespace {

class RoomLists : public tst::PropStageTest {
  protected:
    // The room's chain as block indices.
    static std::vector<s32> chain(s32 room) {
        std::vector<s32> out;
        for (s32 b = RoomPropListBlockIndices[room]; b >= 0 && out.size() < 300;
             b = RoomPropListBlocks[b].propnums[15]) {
            out.push_back(b);
        }
        return out;
    }
    // The prop numbers of one block, empty slots left out.
    static std::vector<s16> numbers(s32 block) {
        std::vector<s16> out;
        for (s32 j = 0; j < 15; j++) {
            if (RoomPropListBlocks[block].propnums[j] >= 0) {
                out.push_back(RoomPropListBlocks[block].propnums[j]);
            }
        }
        return out;
    }
    static bool isFree(s32 block) { return RoomPropListBlocks[block].propnums[0] == -2; }
    static void registerRange(s32 first, s32 last, s16 room) {
        for (s32 i = first; i <= last; i++) {
            chrpropRegisterRoom(P(i), room);
        }
    }
    static void deregisterRange(s32 first, s32 last, s16 room) {
        for (s32 i = first; i <= last; i++) {
            chrpropDeregisterRoom(P(i), room);
        }
    }
};

TEST_F(RoomLists, AStageStartsWithEveryBlockFreeAndNoChains) {
    for (s32 b = 0; b < kRoomPropListBlocks; b++) {
        ASSERT_TRUE(isFree(b)) << b;
        for (s32 j = 1; j < 16; j++) {
            ASSERT_EQ(RoomPropListBlocks[b].propnums[j], -1);
        }
    }
    for (s32 r = 0; r < 8; r++) {
        EXPECT_EQ(RoomPropListBlockIndices[r], -1);
    }
    EXPECT_EQ(ptr_list_object_lookup_indices[0], -1);
}

TEST_F(RoomLists, ChainsGrowBlockByBlockAndShrinkAsBlocksEmpty) {
    struct Case {
        const char* name;
        s32 registered;                           // props 0..n-1 in room 3
        std::vector<std::pair<s32, s32>> removed; // ranges taken out
        std::vector<std::vector<s16>> blocks;     // what the chain holds afterwards, block by block
    };
    const Case cases[] = {
        {"15 fill one block", 15, {}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
        {"the 16th opens a second block", 16, {}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {15}}},
        {"emptying the first block frees it", 16, {{0, 14}}, {{15}}},
        {"emptying the last block frees it",
         16,
         {{15, 15}},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}},
        {"a middle block goes and the chain closes",
         31,
         {{15, 29}},
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {30}}},
        {"holes are refilled before a new block",
         16,
         {{3, 3}},
         {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {15}}},
        {"all gone", 20, {{0, 19}}, {}},
    };
    for (const Case& c : cases) {
        stage(600, 8);
        registerRange(0, c.registered - 1, 3);
        for (const auto& r : c.removed) {
            deregisterRange(r.first, r.second, 3);
        }
        const std::vector<s32> blocks = chain(3);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
        for (size_t i = 0; i < blocks.size(); i++) {
            EXPECT_EQ(numbers(blocks[i]), c.blocks[i]) << c.name << " block " << i;
        }
        s32 used = 0;
        for (s32 b = 0; b < kRoomPropListBlocks; b++) {
            used += isFree(b) ? 0 : 1;
        }
        EXPECT_EQ(used, static_cast<s32>(blocks.size())) << c.name << ": every other block is free";
    }
    // A hole left by a removal is what the next registration takes.
    stage(600, 8);
    registerRange(0, 15, 3);
    chrpropDeregisterRoom(P(3), 3);
    chrpropRegisterRoom(P(40), 3);
    EXPECT_EQ(RoomPropListBlocks[chain(3)[0]].propnums[3], 40);
}

TEST_F(RoomLists, RemovingAnUnregisteredPropFreesOnlyTheEmptyBlocksItPasses) {
    registerRange(0, 29, 5);  // blocks A (0-14), B (15-29)
    registerRange(30, 30, 5); // block C
    const std::vector<s32> abc = chain(5);
    ASSERT_EQ(abc.size(), 3u);
    // Empty B by hand, as a chain can be left between compactions.
    for (s32 j = 0; j < 15; j++) {
        RoomPropListBlocks[abc[1]].propnums[j] = -1;
    }
    chrpropDeregisterRoom(P(100), 5);
    EXPECT_EQ(chain(5), (std::vector<s32>{abc[0], abc[2]}));
    EXPECT_TRUE(isFree(abc[1]));
    EXPECT_EQ(numbers(abc[0]).size(), 15u);
    EXPECT_EQ(numbers(abc[2]), std::vector<s16>{30});
}

TEST_F(RoomLists, RemovalStopsAtTheFirstBlockThatHeldTheProp) {
    // Registration does not check for doubles: prop 7 stands in both blocks.
    registerRange(0, 14, 2);
    chrpropRegisterRoom(P(7), 2);
    chrpropDeregisterRoom(P(7), 2);
    const std::vector<s32> blocks = chain(2);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(numbers(blocks[1]), std::vector<s16>{7});
    const std::vector<s16> first = numbers(blocks[0]);
    EXPECT_EQ(std::count(first.begin(), first.end(), 7), 0);
}

TEST_F(RoomLists, CollectionListsEachPropOnceInRoomAndChainOrder) {
    registerRange(10, 12, 1);
    registerRange(11, 13, 4);
    registerRange(20, 35, 6); // two blocks
    EXPECT_EQ(listed({1, 4}), (std::vector<s16>{10, 11, 12, 13}));
    EXPECT_EQ(listed({4, 1}), (std::vector<s16>{11, 12, 13, 10}));
    EXPECT_EQ(num_obj_position_data_entries, 5u) << "the terminator counts";
    std::vector<s16> all;
    for (s16 i = 20; i <= 35; i++) {
        all.push_back(i);
    }
    EXPECT_EQ(listed({6}), all);
    EXPECT_TRUE(listed({0, 7}).empty());
    EXPECT_EQ(num_obj_position_data_entries, 1u);
    EXPECT_TRUE(listed({}).empty());
    // Rooms the stage does not have and negative ones are ignored.
    chrpropRegisterRoom(P(50), 8);
    chrpropRegisterRoom(P(51), -3);
    EXPECT_TRUE(listed({8}).empty());
}

// A collection's marks of what it listed never leak into a later one, however many came
// between: a room's props are listed again after 65,534 collections of another room, the
// count of the 16-bit marks' cycle (the two collections of the first room come with the same
// mark).
TEST_F(RoomLists, EachCollectionStartsWithNothingListedHoweverManyCameBefore) {
    registerRange(10, 12, 1);
    registerRange(20, 22, 4);
    const std::vector<s16> first = {10, 11, 12}, other = {20, 21, 22};
    EXPECT_EQ(listed({1}), first);
    for (s32 i = 0; i < 65534; i++) {
        if (listed({4}) != other) {
            ADD_FAILURE() << "collection " << i << " of room 4";
            break;
        }
    }
    EXPECT_EQ(listed({1}), first);
}

TEST_F(RoomLists, PropsOfTheRoomListsFollowTheirRoomList) {
    P(3)->rooms[0] = 2;
    P(3)->rooms[1] = 5;
    P(3)->rooms[2] = 255;
    P(3)->rooms[3] = 6; // past the terminator
    chrpropRegisterRooms(P(3));
    EXPECT_EQ(listed({2}), std::vector<s16>{3});
    EXPECT_EQ(listed({5}), std::vector<s16>{3});
    EXPECT_TRUE(listed({6}).empty());
    chrpropDeregisterRooms(P(3));
    EXPECT_TRUE(listed({2, 5}).empty());
    EXPECT_EQ(P(3)->rooms[0], 255);
}

TEST_F(RoomLists, CompactionGathersScatteredPropsIntoTheFirstBlocks) {
    // Room 1: 10 props over three blocks (4, 3, 3); room 2: 16 props over two full-ish blocks
    // with one hole in the first; room 3: one block, untouched.
    registerRange(0, 44, 1);
    deregisterRange(4, 14, 1);
    deregisterRange(18, 29, 1);
    deregisterRange(33, 44, 1);
    registerRange(100, 115, 2);
    chrpropDeregisterRoom(P(101), 2);
    registerRange(200, 201, 3);
    const std::vector<s32> room1 = chain(1);
    ASSERT_EQ(room1.size(), 3u);
    const std::vector<s32> room3 = chain(3);

    propsDefragRoomProps();

    ASSERT_EQ(chain(1), std::vector<s32>{room1[0]});
    std::vector<s16> got = numbers(room1[0]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<s16>{0, 1, 2, 3, 15, 16, 17, 30, 31, 32}));
    EXPECT_TRUE(isFree(room1[1]));
    EXPECT_TRUE(isFree(room1[2]));
    ASSERT_EQ(chain(2).size(), 1u);
    EXPECT_EQ(numbers(chain(2)[0]).size(), 15u);
    EXPECT_EQ(chain(3), room3);
    EXPECT_EQ(numbers(room3[0]), (std::vector<s16>{200, 201}));
}

TEST_F(RoomLists, BlockExhaustionDropsTheRegistrationAndSaysSoOncePerStage) {
    stage(600, 260);
    for (s16 room = 0; room < kRoomPropListBlocks; room++) {
        chrpropRegisterRoom(P(0), room);
    }
    std::string log = tst::stderrOf([] {
        chrpropRegisterRoom(P(1), 256);
        chrpropRegisterRoom(P(2), 257);
    });
    EXPECT_TRUE(listed({256, 257}).empty());
    EXPECT_NE(log.find("props: room-list blocks exhausted (prop 1, room 256)"), std::string::npos) << log;
    EXPECT_EQ(log.find("prop 2"), std::string::npos) << log;
    // A block freed is a block to take again.
    chrpropDeregisterRoom(P(0), 9);
    chrpropRegisterRoom(P(2), 257);
    EXPECT_EQ(listed({257}), std::vector<s16>{2});
    // The next stage may say it again.
    stage(600, 260);
    for (s16 room = 0; room < kRoomPropListBlocks; room++) {
        chrpropRegisterRoom(P(0), room);
    }
    log = tst::stderrOf([] { chrpropRegisterRoom(P(3), 256); });
    EXPECT_NE(log.find("(prop 3, room 256)"), std::string::npos) << log;
}

TEST_F(RoomLists, TheScratchListStopsAt511Props) {
    stage(600, 8);
    registerRange(0, 599, 0);
    const std::vector<s16> got = listed({0});
    ASSERT_EQ(got.size(), 511u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 510);
    EXPECT_EQ(ptr_list_object_lookup_indices[511], -1);
    EXPECT_EQ(num_obj_position_data_entries, 512u);
}

TEST_F(RoomLists, RoomListsShareARoom) {
    struct Case {
        std::vector<s32> a, b;
        s32 shared;
    };
    const Case cases[] = {
        {{1, 2, 3}, {7, 3}, 1}, {{1, 2}, {3, 4}, 0}, {{}, {1}, 0}, {{1}, {}, 0}, {{5}, {5}, 1},
    };
    for (Case c : cases) {
        c.a.push_back(-1);
        c.b.push_back(-1);
        EXPECT_EQ(sub_GAME_7F03DB70(c.a.data(), c.b.data()), c.shared);
    }
}

TEST_F(RoomLists, FixedRoomsComeFromThePropOrItsLostProjectile) {
    Projectile proj{};
    proj.unkCC[0] = 4;
    proj.unkCC[1] = 6;
    proj.unkCC[2] = 255;
    struct Case {
        const char* name;
        u32 runtime;
        u32 projflags;
        std::vector<u8> want;
    };
    const Case cases[] = {
        {"no projectile", 0, 0x8, {1, 2}},
        {"a projectile with its tile", RUNTIMEBITFLAG_HASPROJECTILE, 0x1, {1, 2}},
        {"a projectile that lost its tile", RUNTIMEBITFLAG_HASPROJECTILE, 0x8, {4, 6}},
    };
    for (const Case& c : cases) {
        ObjectRecord obj{};
        obj.runtime_bitflags = c.runtime;
        obj.projectile = &proj;
        proj.flags = c.projflags;
        PropRecord prop{};
        prop.type = PROP_TYPE_OBJ;
        prop.obj = &obj;
        prop.flags = PROPFLAG_FIXEDROOMS;
        prop.rooms[0] = 1;
        prop.rooms[1] = 2;
        prop.rooms[2] = 255;
        coord3d lo{{0, 0, 0}}, hi{{1, 1, 1}};
        chrpropUpdateRoomList(&prop, &lo, &hi, 10.0f);
        std::vector<u8> got;
        for (s32 i = 0; prop.rooms[i] != 255; i++) {
            got.push_back(prop.rooms[i]);
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(RoomLists, SearchedRoomsAreThoseOfTheTilesWithinTheRadius) {
    // Three tiles in a row, rooms 2, 3 and 4, each 100 wide; the prop stands at x 50 on the
    // first, so the second's edge is 50 away and the third's 150.
    tst::StanFileBuilder b;
    const int a = b.rect("pa1", 2, 0, 0, 100, 100);
    const int m = b.rect("pa2", 3, 100, 0, 200, 100);
    const int c = b.rect("pa3", 4, 200, 0, 300, 100);
    b.link(a, 2, m, 0);
    b.link(m, 2, c, 0);
    tst::StanFile file(b);
    struct Case {
        f32 radius;
        std::vector<u8> want;
    };
    const Case cases[] = {{20.0f, {2}}, {80.0f, {2, 3}}, {180.0f, {2, 3, 4}}};
    for (const Case& k : cases) {
        PropRecord prop{};
        prop.type = PROP_TYPE_OBJ;
        prop.stan = file.tile(a);
        prop.pos.x = 50.0f;
        prop.pos.z = 50.0f;
        coord3d lo{{50, 0, 50}}, hi{{50, 0, 50}};
        chrpropUpdateRoomList(&prop, &lo, &hi, k.radius);
        std::vector<u8> got;
        for (s32 i = 0; prop.rooms[i] != 255; i++) {
            got.push_back(prop.rooms[i]);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, k.want) << k.radius;
        EXPECT_EQ(prop.stan, file.tile(a)) << "the search keeps the prop's own tile";
    }
}

} // namespace
