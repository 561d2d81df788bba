// Instance pools: the stage-load and play rules, the fallback line numbered over the run, the
// spare buffers, instances outside the pools found again once given back, heads and the
// accessors.
#include "game/model/modelmgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/memp.h"
#include "fixtures.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "model_fixture.h"

using ::testing::HasSubstr;
using namespace mdl;

namespace {

template <class T> T val(T x) {
    return x;
}

ModelFileHeader words(s16 n) {
    ModelFileHeader h{};
    h.numRecords = n;
    return h;
}

class ModelPools : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        modelmgrResetSlotCounts();
    }
    void stage(s32 objects, s32 animated = 0) {
        mempResetBank(MEMPOOL_STAGE);
        modelmgrSetLevelResetting(1);
        modelmgrAllocateModelSlots(objects);
        modelmgrAllocateAnimModelSlots(animated);
    }
};

TEST_F(ModelPools, FiveObjectsMakeThirtyFiveSlotsAndASixthFallsBack) {
    stage(5);
    EXPECT_EQ(g_MaxModelSlots, 35);
    for (s32 i = 30 - 0; i < 35; i++) {
        EXPECT_EQ(g_ModelSlots[i].rwdatalen, 56) << i;
        EXPECT_NE(g_ModelSlots[i].datas, nullptr) << i;
    }
    ModelFileHeader file = words(3);
    for (s32 i = 0; i < 5; i++) {
        EXPECT_EQ(modelmgrInstantiateModel(&file), &g_ModelSlots[i]);
        EXPECT_EQ(g_ModelSlots[i].rwdatalen, 3);
        EXPECT_EQ(g_ModelSlots[i].scale, 1.0f);
    }
    Model* sixth = nullptr;
    std::string log = tst::stderrOf([&] { sixth = modelmgrInstantiateModel(&file); });
    ASSERT_NE(sixth, nullptr);
    EXPECT_TRUE(sixth < g_ModelSlots || sixth >= g_ModelSlots + g_MaxModelSlots) << "a spare was taken";
    EXPECT_EQ(log, "modelmgr: STAGE model fallback #1 (numRecords=3)\n");
    EXPECT_EQ(sixth->rwdatalen, 3);

    // The count goes on in the next stage.
    stage(1);
    modelmgrInstantiateModel(&file);
    log = tst::stderrOf([&] { modelmgrInstantiateModel(&file); });
    EXPECT_EQ(log, "modelmgr: STAGE model fallback #2 (numRecords=3)\n");
    modelmgrSetLevelResetting(0);
}

TEST_F(ModelPools, AStageLoadInstanceWithoutWordsHasNoBuffer) {
    stage(2);
    ModelFileHeader none = words(0);
    Model* m = modelmgrInstantiateModel(&none);
    ASSERT_EQ(m, &g_ModelSlots[0]);
    EXPECT_EQ(m->rwdatalen, -1);
    EXPECT_EQ(m->datas, nullptr);
}

TEST_F(ModelPools, PlayReusesOnlySlotsWhoseBuffersFit) {
    stage(5);
    ModelFileHeader ten = words(10);
    Model* a = modelmgrInstantiateModel(&ten);
    ASSERT_EQ(a, &g_ModelSlots[0]);
    for (s32 i = 1; i < 5; i++) {
        modelmgrInstantiateModel(&ten);
    }
    modelmgrSetLevelResetting(0);
    clear_model_obj(a);
    ModelFileHeader twelve = words(12);
    Model* b = modelmgrInstantiateModel(&twelve);
    EXPECT_EQ(b, &g_ModelSlots[5]) << "the 10-word slot does not fit 12 words; the first spare does";
    EXPECT_EQ(b->rwdatalen, 56);
    ModelFileHeader eight = words(8);
    Model* c = modelmgrInstantiateModel(&eight);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->rwdatalen, 10) << "a reused slot keeps its buffer's length";
    EXPECT_EQ(modelmgrCanSlotFitRwdata(a, &twelve), 0);
    EXPECT_EQ(modelmgrCanSlotFitRwdata(&g_ModelSlots[6], &twelve), 1);

    // Every slot taken: a file without words gets nothing; one with words a new instance.
    ModelFileHeader none = words(0);
    for (s32 i = 6; i < 35; i++) {
        modelmgrInstantiateModel(&none);
    }
    EXPECT_EQ(modelmgrInstantiateModel(&none), nullptr);
    Model* extra = modelmgrInstantiateModel(&twelve);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->rwdatalen, 12);
}

TEST_F(ModelPools, InstancesMadeOutsideThePoolsAreFoundAgainOnceGivenBack) {
    // Either pool with every slot taken: each play-time instance then comes from the stage bank,
    // and one given back must serve the next instantiation, or a list that keeps giving and
    // taking back would use the bank up.
    struct Pool {
        const char* name;
        s32 slots; // the spares of a stage without objects or animated models
        Model* (*instantiate)(ModelFileHeader*);
    };
    const Pool pools[] = {{"objects", 30, modelmgrInstantiateModel},
                          {"animated models", 10, modelmgrInstantiateModelWithAnim}};
    ModelFileHeader big = words(200); // more than any spare's buffer holds
    ModelFileHeader small = words(4);
    ModelFileHeader none = words(0);
    for (const Pool& p : pools) {
        SCOPED_TRACE(p.name);
        stage(0, 0);
        modelmgrSetLevelResetting(0);
        for (s32 i = 0; i < p.slots; i++) {
            ASSERT_NE(p.instantiate(&small), nullptr);
        }
        Model* a = p.instantiate(&big);
        Model* b = p.instantiate(&big);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->rwdatalen, 200);
        const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
        for (s32 round = 0; round < 1000; round++) {
            clear_model_obj(a);
            Model* again = p.instantiate(&big);
            ASSERT_EQ(again, a) << "round " << round;
            EXPECT_EQ(again->rwdatalen, 200);
            EXPECT_EQ(again->obj, &big);
        }
        EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left) << "nothing more was cut from the bank";
        // A given-back instance serves a smaller file and keeps its buffer; and one that needs no
        // words, which the pools' slots do not otherwise make.
        clear_model_obj(b);
        Model* c = p.instantiate(&small);
        EXPECT_EQ(c, b);
        EXPECT_EQ(c->rwdatalen, 200) << "a reused instance keeps its buffer's length";
        EXPECT_EQ(p.instantiate(&none), nullptr) << "every slot and instance in use";
        clear_model_obj(c);
        EXPECT_EQ(p.instantiate(&none), b);
        EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);
    }
}

TEST_F(ModelPools, AStageLoadFallbackGivenBackServesPlay) {
    stage(1);
    ModelFileHeader file = words(100);
    ASSERT_EQ(modelmgrInstantiateModel(&file), &g_ModelSlots[0]);
    Model* fallback = nullptr;
    tst::stderrOf([&] { fallback = modelmgrInstantiateModel(&file); });
    ASSERT_NE(fallback, nullptr);
    modelmgrSetLevelResetting(0);
    clear_model_obj(fallback);
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    EXPECT_EQ(modelmgrInstantiateModel(&file), fallback) << "no spare holds 100 words; the fallback does";
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);

    // The next stage's bank starts afresh: the last stage's instances are not handed out, even
    // where their bytes still lie unchanged.
    clear_model_obj(fallback);
    stage(0);
    modelmgrSetLevelResetting(0);
    Model* fresh = modelmgrInstantiateModel(&file);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, fallback);
    EXPECT_EQ(fresh->rwdatalen, 100);
}

TEST_F(ModelPools, AnimatedInstancesHaveTenSparesAndClearedState) {
    stage(0, 2);
    EXPECT_EQ(g_MaxAnimModelSlots, 12);
    EXPECT_EQ(g_AnimModelSlots[2].rwdatalen, 168);
    ModelFileHeader file = words(30);
    Model* m = modelmgrInstantiateModelWithAnim(&file);
    ASSERT_EQ(m, &g_AnimModelSlots[0]);
    EXPECT_EQ(m->rwdatalen, 30);
    EXPECT_EQ(m->endframe, -1.0f);
    EXPECT_EQ(m->unk6c, -1.0f);
    EXPECT_EQ(m->speed, 1.0f);
    EXPECT_EQ(m->playspeed, 1.0f);
    EXPECT_EQ(m->anim_translation_scale, 1.0f);
    EXPECT_EQ(m->anim, nullptr);
    modelmgrInstantiateModelWithAnim(&file);
    const std::string log = tst::stderrOf([&] { modelmgrInstantiateModelWithAnim(&file); });
    EXPECT_EQ(log, "") << "the animated pool has no fallback line";
}

// A header-rooted body with a head placeholder, and a head with a switch.
struct BodyAndHead {
    tst::ModelFileBuilder body{0, 0};
    tst::ModelFileBuilder head{0, 0};
    int headNode = 0, bodyLod = 0;
    BodyAndHead() {
        const int r = body.node(MODELNODE_OPCODE_HEADER, -1, body.header(0, 0, {}, 7.5f));
        bodyLod = body.node(MODELNODE_OPCODE_LOD, r, body.lod(0, 10, {}));
        headNode = body.node(MODELNODE_OPCODE_HEAD, r, body.head());
        const int hr = head.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, head.groupSimple(0, 1, 0, 0, 2.5f));
        head.node(MODELNODE_OPCODE_SWITCH, hr, head.switchRec({}));
    }
};

TEST(ModelHeads, AHeadsWordsFollowTheBodysAndItsSlotsResolveThere) {
    BodyAndHead f;
    ModelWorld w({{"PbodyZ", f.body.build()}, {"PheadZ", f.head.build()}});
    ModelFileHeader body{};
    body.numMatrices = 1;
    ModelFileHeader head{};
    head.numMatrices = 1;
    fileLoad(&body, nm("PbodyZ"));
    fileLoad(&head, nm("PheadZ"));
    ASSERT_NE(body.RootNode, nullptr);
    ASSERT_NE(head.RootNode, nullptr);
    modelCalculateRwDataLen(&body);
    modelCalculateRwDataLen(&head);
    EXPECT_EQ(body.numRecords, 29); // header 24, LOD 1, head 4
    EXPECT_EQ(head.numRecords, 1);

    u32* buf = static_cast<u32*>(mempAllocBytesInBank(30 * 4, MEMPOOL_STAGE));
    Model inst{};
    animInit(&inst, &body, buf);
    ModelNode* placeholder = reinterpret_cast<ModelNode*>(reinterpret_cast<u8*>(body.RootNode) +
                                                          f.body.offsetOf(f.body.nodeRef(f.headNode)) -
                                                          f.body.offsetOf(f.body.nodeRef(0)));
    ASSERT_EQ(modelNodeKind(placeholder), MODELNODE_OPCODE_HEAD);
    modelAttachHead(&inst, placeholder, &head);
    EXPECT_EQ(body.numRecords, 30);
    EXPECT_EQ(val(placeholder->Child), head.RootNode);
    EXPECT_EQ(val(head.RootNode->Parent), placeholder);
    auto* slot = static_cast<ModelRwData_HeadPlaceholderRecord*>(modelGetNodeRwData(&inst, placeholder));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(val(slot->ModelFileHeader), &head);
    EXPECT_EQ(val(slot->RwDatas), buf + 29);
    // The head's switch (its word 0) lives at word 29 of the body's buffer, set visible.
    ModelNode* sw = head.RootNode->Child;
    EXPECT_EQ(modelGetNodeRwData(&inst, sw), static_cast<void*>(buf + 29));
    EXPECT_EQ(buf[29], 1u);
    // The joint size comes from the nearest node that has one, times the scale.
    inst.scale = 2;
    EXPECT_FLOAT_EQ(getjointsize(&inst, sw), 5.0f);
    EXPECT_FLOAT_EQ(getjointsize(&inst, placeholder), 15.0f);
    body.BoundingVolumeRadius = 3;
    EXPECT_FLOAT_EQ(getinstsize(&inst), 6.0f);
}

TEST(ModelHeads, ASlotPastTheBufferIsNotWritten) {
    BodyAndHead f;
    ModelWorld w({{"PbodyZ", f.body.build()}});
    ModelFileHeader body{};
    body.numMatrices = 1;
    fileLoad(&body, nm("PbodyZ"));
    modelCalculateRwDataLen(&body);
    // A descriptor claiming fewer words than the file numbers (a mod's stale count).
    body.numRecords = 20;
    u32* buf = static_cast<u32*>(mempAllocBytesInBank(20 * 4 + 64, MEMPOOL_STAGE));
    memset(buf, 0xAB, 20 * 4 + 64);
    Model inst{};
    const std::string log = tst::stderrOf([&] { modelInit(&inst, &body, buf); });
    EXPECT_THAT(log, HasSubstr("lies outside its 20-word buffer"));
    for (int i = 20; i < 36; i++) {
        EXPECT_EQ(buf[i], 0xABABABABu) << i;
    }
}

TEST(ModelAccessors, RootOffsetsAndTurns) {
    BodyAndHead f;
    ModelWorld w({{"PbodyZ", f.body.build()}});
    ModelFileHeader body{};
    body.numMatrices = 1;
    fileLoad(&body, nm("PbodyZ"));
    modelCalculateRwDataLen(&body);
    u32* buf = static_cast<u32*>(mempAllocBytesInBank(29 * 4, MEMPOOL_STAGE));
    Model inst{};
    modelInit(&inst, &body, buf);
    auto* rw = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(&inst, body.RootNode));
    ASSERT_EQ(static_cast<void*>(rw), static_cast<void*>(buf));
    rw->unk24 = {{1, 2, 3}};
    rw->unk34 = {{4, 5, 6}};
    coord3d p = {{10, 20, 30}};
    setsuboffset(&inst, &p);
    coord3d got{};
    getsuboffset(&inst, &got);
    EXPECT_EQ(got.x, 10);
    EXPECT_EQ(got.z, 30);
    // X and Z moves reach the keys; Y does not.
    EXPECT_EQ(rw->unk24.x, 11);
    EXPECT_EQ(rw->unk24.y, 2);
    EXPECT_EQ(rw->unk34.z, 36);

    // 6.0 to 0.1 radians: a change of 0.1 - 6.0 + 2 pi = 0.3831853.
    rw->unk14 = 6.0f;
    rw->unk30 = 1.0f;
    rw->unk20 = 6.1f;
    setsubroty(&inst, 0.1f);
    EXPECT_NEAR(rw->unk30, 1.3831853f, 1e-5);
    EXPECT_NEAR(rw->unk20, 6.1f + 0.3831853f - 6.2831855f, 1e-5);
    EXPECT_FLOAT_EQ(getsubroty(&inst), 0.1f);
}

TEST(ModelAccessors, JpBuildReportsNullInstances) {
    std::string log = tst::stderrOf([] {
        coord3d p{};
        getpartoffset(nullptr, nullptr, &p);
        getsubroty(nullptr);
        EXPECT_EQ(getinstsize(nullptr), 0);
    });
    EXPECT_THAT(log, HasSubstr("getpartoffset: no objinst!"));
    EXPECT_THAT(log, HasSubstr("getsubroty: no objinst!"));
    EXPECT_THAT(log, HasSubstr("getinstsize: no objinst!\n"));
}

} // namespace
