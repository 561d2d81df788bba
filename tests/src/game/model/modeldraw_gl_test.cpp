// A kit-built model drawn by the model code and then by the real renderer (SDL's offscreen
// driver over Mesa): two levels of detail in different colours and a switched part, read back
// from the window. The matrices are made fixed-point after the draw, as the game's callers do.
#include "game/model/modeldraw.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "PR/gu.h"
#include "game/math/matrix.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "gfx/gl/gl_funcs.h"
#include "../../../port/gfx/gl/gl_context.h"
#include "model_scene.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr u32 kW = 320, kH = 240;
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBackground{0, 0, 0};

// Pixels read from the window's back buffer before the swap.
struct Probe {
    u32 x, y; // from the top left
    Rgb seen{-1, -1, -1};
};
std::vector<Probe>* s_probes = nullptr;
void readProbes() {
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (Probe& p : *s_probes) {
        u8 px[3] = {};
        gl.ReadPixels(static_cast<GLint>(p.x), static_cast<GLint>(kH - 1 - p.y), 1, 1, GL_RGB,
                      GL_UNSIGNED_BYTE, px);
        p.seen = {px[0], px[1], px[2]};
    }
}

class ModelDrawGl : public ::testing::Test {
  protected:
    void SetUp() override {
        gltest::openRealBackend(kW, kH);
        gfx_sdl_make_context_current();
        buildModel();
    }

    // Header root; level 0-300 red and level 300 on blue squares of 80 across the centre; a
    // switched green square of 60 x 40 to the left (x -120 to -60).
    void buildModel() {
        tst::ModelFileBuilder b(1, 0);
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        const tst::ModelRef red = b.data(tst::quadVertices(-40, -40, 40, 40, 255, 0, 0));
        const tst::ModelRef blue = b.data(tst::quadVertices(-40, -40, 40, 40, 0, 0, 255));
        const tst::ModelRef green = b.data(tst::quadVertices(-120, -20, -60, 20, 0, 255, 0));
        const tst::ModelRef nearRec = b.lod(0, 300, {});
        const tst::ModelRef farRec = b.lod(300, 100000, {});
        const int nearLod = b.node(MODELNODE_OPCODE_LOD, root, nearRec);
        const int farLod = b.node(MODELNODE_OPCODE_LOD, root, farRec);
        const tst::ModelRef swRec = b.switchRec({});
        const int sw = b.node(MODELNODE_OPCODE_SWITCH, root, swRec);
        const int nearDl =
            b.node(MODELNODE_OPCODE_DL, nearLod, b.dlRecord(tst::quadList(b, red, 0), {}, red, 4, 0));
        const int farDl =
            b.node(MODELNODE_OPCODE_DL, farLod, b.dlRecord(tst::quadList(b, blue, 0), {}, blue, 4, 0));
        const int part =
            b.node(MODELNODE_OPCODE_DL, sw, b.dlRecord(tst::quadList(b, green, 0), {}, green, 4, 0));
        b.ptr64(nearRec.plus(8), b.nodeRef(nearDl));
        b.ptr64(farRec.plus(8), b.nodeRef(farDl));
        b.ptr64(swRec, b.nodeRef(part));
        b.setSwitch(0, b.nodeRef(sw));
        file_.numSwitches = 1;
        file_.numMatrices = 1;
        tst::placeModel(b.build(), &file_, arena_);
        ASSERT_NE(file_.RootNode, nullptr);
        words_.assign(static_cast<size_t>(file_.numRecords), 0);
        modelInit(&inst_, &file_, words_.data());
    }

    // One frame with the model `distance` in front of the eye; returns the probes' colours.
    std::vector<Probe> drawAt(f32 distance, std::vector<Probe> probes) {
        const u32 mtxAt = arena_.alloc(sizeof(RenderPosView) * 4);
        const u32 listAt = arena_.alloc(sizeof(Gfx_le) * 64);
        Mtxf view;
        coord3d eye = {{0, 0, -distance}};
        matrix_4x4_set_identity_and_position(&eye, &view);
        ModelRenderData rd{};
        rd.basemtx = &view;
        rd.zbufferenabled = 1;
        rd.flags = 3;
        rd.mtxlist = static_cast<RenderPosView*>(arena_.host(mtxAt));
        rd.gdl = static_cast<Gfx_le*>(arena_.host(listAt));
        subcalcmatrices(&rd, &inst_);
        subdraw(&rd, &inst_);
        *rd.gdl++ = {0xB8000000, 0};
        for (s32 i = 0; i < file_.numMatrices; i++) {
            Mtxf f = inst_.render_pos[i].mtx;
            matrix_4x4_f32_to_s32(f.m, inst_.render_pos[i].mtx.l);
        }

        Mtxf proj;
        guPerspectiveF(proj.m, nullptr, 60, 4.0f / 3.0f, 10, 10000, 1);
        const u32 projAt = arena_.put(proj);
        const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
        const u32 vp = arena_.put(full);
        constexpr u32 kFill = 3u << 20;
        tst::DlBuilder frame;
        frame.colorImage(0x00100000).depthImage(0x00200000).moveMem(0x80, vp).scissor(0, 0, 1280, 960);
        frame.drawTarget(0).otherMode(kFill, 0).fillColor(0x0001).fillRect(0, 0, 1276, 956);
        frame.otherMode(0, 0).clearGeometry(GFX_GEO_CULL_FRONT | GFX_GEO_CULL_BACK | GFX_GEO_LIGHTING |
                                            GFX_GEO_ZBUFFER | GFX_GEO_FOG);
        frame.matrix(GFX_MTX_FLOAT | GFX_MTX_PROJECTION | GFX_MTX_LOAD, projAt);
        frame.call(listAt).end();
        const u32 list = frame.place(arena_);

        s_probes = &probes;
        gfx_pre_swap_hook = readProbes;
        gfx_start_frame();
        gfx_run(static_cast<const Gfx_le*>(arena_.host(list)));
        gfx_end_frame();
        gfx_pre_swap_hook = nullptr;
        s_probes = nullptr;
        return probes;
    }

    ModelRwData* switchSlot() {
        return static_cast<ModelRwData*>(modelGetNodeRwData(&inst_, file_.Switches[0]));
    }

    tst::GfxArena arena_;
    ModelFileHeader file_{};
    Model inst_{};
    std::vector<u32> words_;
};

// The screen centre, and the switched square's middle at distance 200: x = -90 units over a
// half width of 200 tan 30 x 4/3 = 154 units, so 160 x (1 - 0.585) = 66.
constexpr u32 kCentreX = 160, kCentreY = 120, kPartX = 66;

TEST_F(ModelDrawGl, NearShowsTheNearLevelAndTheSwitchedPart) {
    const std::vector<Probe> p = drawAt(200, {{kCentreX, kCentreY}, {kPartX, kCentreY}, {300, 20}});
    EXPECT_EQ(p[0].seen, kRed);
    EXPECT_EQ(p[1].seen, kGreen);
    EXPECT_EQ(p[2].seen, kBackground);
}

TEST_F(ModelDrawGl, FarShowsTheFarLevel) {
    const std::vector<Probe> p = drawAt(2000, {{kCentreX, kCentreY}, {kCentreX, kCentreY - 30}});
    EXPECT_EQ(p[0].seen, kBlue);
    // 40 units at 2000 cover about 4 pixels: 30 above the centre is background.
    EXPECT_EQ(p[1].seen, kBackground);
}

TEST_F(ModelDrawGl, ASwitchedOffPartLeavesTheBackground) {
    switchSlot()->Switch.visible = 0;
    const std::vector<Probe> p = drawAt(200, {{kCentreX, kCentreY}, {kPartX, kCentreY}});
    EXPECT_EQ(p[0].seen, kRed);
    EXPECT_EQ(p[1].seen, kBackground);
    // And back on.
    switchSlot()->Switch.visible = 1;
    EXPECT_EQ(drawAt(200, {{kPartX, kCentreY}})[0].seen, kGreen);
}

} // namespace
