// Model drawing in the PAL build: the same lists from the shorter descriptor, and none of the
// JP build's debug lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "game/math/matrix.h"
#include "game/model/modeldraw.h"
#include "game/model/modelhit.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "gfx_builder.h"

namespace {

// Draws a two-node model, a header over one display-list node, then its joint list, checking the
// commands written and the text sent to stderr. The static_assert ties the test to the PAL region.
// The instance goes through subdraw first, then drawjointlist gets an entry whose model has no
// file, then both are called with a null command pointer. The text captured from the three runs is
// gathered in one string and searched at the end.
TEST(ModelDrawPal, DrawsWithoutDebugLines) {
    static_assert(kRegion.pal);
    tst::GfxArena arena(0x70800000);
    const u32 mtx = arena.alloc(sizeof(RenderPosView));
    const u32 base = arena.alloc(0x100);
    ModelNode nodes[2] = {};
    ModelRoData recs[2] = {};
    nodes[0].Opcode = MODELNODE_OPCODE_HEADER;
    nodes[0].Data = &recs[0];
    nodes[0].Child = &nodes[1];
    nodes[1].Opcode = MODELNODE_OPCODE_DL;
    nodes[1].Data = &recs[1];
    nodes[1].Parent = &nodes[0];
    recs[1].DisplayList = {0x05000010, 0, static_cast<u8*>(arena.host(base)), nullptr, 0, 0, {}};
    ModelFileHeader file{};
    file.RootNode = &nodes[0];
    file.numMatrices = 1;
    file.numRecords = static_cast<s16>(modelCalculateRwDataIndexes(file.RootNode));
    std::vector<u32> words(64);
    Model inst{};
    modelInit(&inst, &file, words.data());
    inst.render_pos = static_cast<RenderPosView*>(arena.host(mtx));

    std::vector<Gfx_le> out(16);
    ModelRenderData rd{};
    rd.flags = 3;
    rd.gdl = out.data();
    std::string log = tst::stderrOf([&] { subdraw(&rd, &inst); });
    // Model type and cull mode are 0, so no mode commands appear: what remains is segment 3 (3 * 4
    // << 8 = 0x0C00) for the matrices, segment 5 (0x1400) for the base, and the list call.
    ASSERT_EQ(rd.gdl - out.data(), 3);
    EXPECT_EQ(out[0].w0, 0xBC000C06u);
    EXPECT_EQ(out[0].w1, mtx);
    EXPECT_EQ(out[1].w0, 0xBC001406u);
    EXPECT_EQ(out[1].w1, base);
    EXPECT_EQ(out[2].w0, 0x06000000u);
    EXPECT_EQ(out[2].w1, 0x05000010u);

    initModelHitEntryFreeList();
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &inst);
    Model empty{};
    list->model = &empty;
    rd.gdl = out.data();
    log += tst::stderrOf([&] { drawjointlist(&rd, list); });
    EXPECT_EQ(rd.gdl, out.data());
    rd.gdl = nullptr;
    log += tst::stderrOf([&] {
        subdraw(&rd, &inst);
        drawjointlist(&rd, list);
    });
    EXPECT_EQ(log.find("subdraw:"), std::string::npos) << log;
    EXPECT_EQ(log.find("drawjointlist:"), std::string::npos) << log;
}

} // namespace
