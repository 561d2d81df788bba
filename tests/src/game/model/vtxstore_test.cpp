// The vertex stores: pool sizes, first fit with split, both merges, double give-back and the
// per-frame compaction of two deformed copies, as a script with the offsets worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "game/model/vtxstore.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "kernel/port_addr.h"
#include "players.h"

namespace {

void stage(s32 players, s32 stageNum) {
    tst::setUpMemoryBanks();
    tst::usePlayers(players);
    g_CurrentStageToLoad = stageNum;
    sub_GAME_7F09B820();
}

VtxStorePool& deform() {
    return g_VtxStores[0];
}
VtxStorePool& blood() {
    return g_VtxStores[1];
}

s32 offsetOf(const VtxStorePool& pool, const Vertex* v) {
    return v ? static_cast<s32>(v - pool.vertices) : -1;
}

struct Block {
    s32 offset, size, use;
    bool operator==(const Block&) const = default;
};

// The chain from record 0 as (offset, size, use), checking that it is linked both ways and
// covers the pool's vertices in address order.
std::vector<Block> chain(const VtxStorePool& pool) {
    std::vector<Block> out;
    s32 prev = -1;
    s32 expect = 0;
    for (s32 r = 0; r >= 0 && static_cast<s32>(out.size()) <= pool.recordcount;) {
        const unk_09B7A0_struct_parent& rec = pool.records[r];
        EXPECT_EQ(rec.unk12, prev) << "record " << r;
        EXPECT_EQ(offsetOf(pool, rec.unk00), expect) << "record " << r;
        EXPECT_GE(rec.unk0E, 0) << "record " << r << " is chained but marked out of the chain";
        out.push_back({offsetOf(pool, rec.unk00), rec.unk0C, rec.unk0E});
        expect += rec.unk0C;
        prev = r;
        r = rec.unk10;
    }
    EXPECT_EQ(expect, pool.vertexcount);
    return out;
}

} // namespace

TEST(VtxStore, PoolSizesByPlayersAndStage) {
    struct Case {
        s32 players, stage;
        s32 deformRecords, deformVertices, bloodRecords, bloodVertices;
    };
    const Case cases[] = {
        {1, 9, 40, 1500, 20, 500}, {2, 9, 20, 500, 80, 3000}, {4, 9, 20, 500, 80, 3000},
        {1, 29, 20, 500, 20, 500}, {1, 30, 20, 500, 20, 500}, {1, 31, 40, 1500, 20, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, stage " << c.stage);
        stage(c.players, c.stage);
        EXPECT_EQ(deform().type, 0x0B0B);
        EXPECT_EQ(deform().recordcount, c.deformRecords);
        EXPECT_EQ(deform().vertexcount, c.deformVertices);
        EXPECT_EQ(deform().freecount, c.deformVertices);
        EXPECT_EQ(blood().type, 0xCCCC);
        EXPECT_EQ(blood().recordcount, c.bloodRecords);
        EXPECT_EQ(blood().vertexcount, c.bloodVertices);
        EXPECT_EQ(chain(blood()), (std::vector<Block>{{0, c.bloodVertices, 0}}));
        for (s32 i = 1; i < c.deformRecords; i++) {
            EXPECT_EQ(deform().records[i].unk0E, -1);
        }
    }
}

TEST(VtxStore, AllocateSplitGiveBackAndMerge) {
    stage(1, 9);
    VtxStorePool& p = blood(); // 500 vertices, 20 records
    Vertex* a = vtxstore_allocate(100, 0xCCCC, nullptr, 0);
    Vertex* b = vtxstore_allocate(150, 0xCCCC, nullptr, 0);
    Vertex* c = vtxstore_allocate(50, 0xCCCC, nullptr, 0);
    EXPECT_EQ(offsetOf(p, a), 0);
    EXPECT_EQ(offsetOf(p, b), 100);
    EXPECT_EQ(offsetOf(p, c), 250);
    EXPECT_EQ(p.freecount, 200);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 100, 1}, {100, 150, 1}, {250, 50, 1}, {300, 200, 0}}));

    // b back between two used blocks: nothing to merge.
    sub_GAME_7F09C044(b);
    EXPECT_EQ(p.freecount, 350);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 100, 1}, {100, 150, 0}, {250, 50, 1}, {300, 200, 0}}));

    // First fit takes b's hole and splits it.
    Vertex* d = vtxstore_allocate(60, 0xCCCC, nullptr, 0);
    EXPECT_EQ(offsetOf(p, d), 100);
    EXPECT_EQ(p.freecount, 290);
    EXPECT_EQ(chain(p),
              (std::vector<Block>{{0, 100, 1}, {100, 60, 1}, {160, 90, 0}, {250, 50, 1}, {300, 200, 0}}));

    sub_GAME_7F09C044(a);
    EXPECT_EQ(p.freecount, 390);
    // d between free a and a free rest: merged both ways into one block at 0.
    sub_GAME_7F09C044(d);
    EXPECT_EQ(p.freecount, 450);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 250, 0}, {250, 50, 1}, {300, 200, 0}}));

    // c between two free blocks: one record spans all three.
    sub_GAME_7F09C044(c);
    EXPECT_EQ(p.freecount, 500);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 500, 0}}));
}

TEST(VtxStore, WholePoolThenNothingFitsUntilGivenBack) {
    stage(1, 9);
    VtxStorePool& p = blood();
    Vertex* all = vtxstore_allocate(500, 0xCCCC, nullptr, 0);
    EXPECT_EQ(offsetOf(p, all), 0);
    EXPECT_EQ(p.freecount, 0);
    EXPECT_EQ(p.records[1].unk0E, -1); // no split
    EXPECT_EQ(vtxstore_allocate(1, 0xCCCC, nullptr, 0), nullptr);
    sub_GAME_7F09C044(all);
    EXPECT_EQ(offsetOf(p, vtxstore_allocate(1, 0xCCCC, nullptr, 0)), 0);
}

TEST(VtxStore, RefusedRequestsAndForeignPointers) {
    stage(1, 9);
    EXPECT_EQ(vtxstore_allocate(10, 0x1234, nullptr, 0), nullptr);
    EXPECT_EQ(vtxstore_allocate(501, 0xCCCC, nullptr, 0), nullptr);
    Vertex* a = vtxstore_allocate(10, 0xCCCC, nullptr, 0);
    const std::vector<Block> before = chain(blood());
    Vertex outside[2];
    sub_GAME_7F09C044(outside);
    sub_GAME_7F09C044(a + 3); // inside a block but not its start
    sub_GAME_7F09C044(nullptr);
    EXPECT_EQ(chain(blood()), before);
    EXPECT_EQ(blood().freecount, 490);
}

// A block already free has no use to give back; the chain must stay whole so that a later
// split does not hand out a record that is still linked.
TEST(VtxStore, DoubleGiveBackChangesNothing) {
    stage(1, 9);
    VtxStorePool& p = blood();
    Vertex* a = vtxstore_allocate(100, 0xCCCC, nullptr, 0);
    Vertex* b = vtxstore_allocate(100, 0xCCCC, nullptr, 0);
    sub_GAME_7F09C044(a);
    const std::vector<Block> once = chain(p);
    sub_GAME_7F09C044(a);
    EXPECT_EQ(chain(p), once);
    EXPECT_EQ(p.freecount, 400);
    EXPECT_EQ(p.records[0].unk0E, 0);
    // Splits now take an unchained record, never record 0.
    Vertex* c = vtxstore_allocate(30, 0xCCCC, nullptr, 0);
    Vertex* d = vtxstore_allocate(30, 0xCCCC, nullptr, 0);
    EXPECT_EQ(offsetOf(p, c), 0);
    EXPECT_EQ(offsetOf(p, d), 30);
    EXPECT_EQ(chain(p),
              (std::vector<Block>{{0, 30, 1}, {30, 30, 1}, {60, 40, 0}, {100, 100, 1}, {200, 300, 0}}));
    (void)b;
}

TEST(VtxStore, CompactionJoinsTwoDeformedCopies) {
    stage(1, 9);
    VtxStorePool& p = deform(); // 1,500 vertices: compaction below 375 free
    int model = 0;
    Vertex* first = vtxstore_allocate(600, 0x0B0B, &model, 5);
    Vertex* second = vtxstore_allocate(600, 0x0B0B, &model, 5);
    EXPECT_EQ(p.freecount, 300);
    frameTraceOpen();
    sub_GAME_7F09BBBC();
    const std::vector<std::string> trace = frameTraceClose();
    // The first copy now has both uses; the freed block merges with the free rest.
    EXPECT_EQ(trace, std::vector<std::string>{"sub_GAME_7F09BBBC"});
    (void)second;
    EXPECT_EQ(p.freecount, 900);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 600, 2}, {600, 900, 0}}));
    sub_GAME_7F09C044(first);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 600, 1}, {600, 900, 0}}));
    sub_GAME_7F09C044(first);
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 1500, 0}}));
    EXPECT_EQ(p.freecount, 1500);
}

TEST(VtxStore, CompactionKeepsDifferentDeformationsAndIdlesWhenRoomy) {
    stage(1, 9);
    VtxStorePool& p = deform();
    int model = 0;
    vtxstore_allocate(100, 0x0B0B, &model, 5);
    vtxstore_allocate(100, 0x0B0B, &model, 5);
    sub_GAME_7F09BBBC(); // 1,300 free: nothing to do
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 100, 1}, {100, 100, 1}, {200, 1300, 0}}));
    vtxstore_allocate(1000, 0x0B0B, &model, 6);
    sub_GAME_7F09BBBC(); // 300 free: the two tag-5 copies join, the tag-6 block stays
    EXPECT_EQ(chain(p), (std::vector<Block>{{0, 100, 2}, {100, 100, 0}, {200, 1000, 1}, {1200, 300, 0}}));
    EXPECT_EQ(p.freecount, 400);
}
