// The display-list interpreter: decoding of each command group, the state it changes, list
// structure (calls, branches, ends, unknown commands) and the refusals of bad lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/addr.h"
#include "gfx/rectangles.h"
#include "gfx/textures.h"
#include "gfx_test_common.h"
#include "kernel/port_addr.h"

using gfxtest::GfxTest;
using tst::DlBuilder;

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

class Interp : public GfxTest {};

TEST_F(Interp, EndOnlyListDrawsNothing) {
    run(DlBuilder().end());
    gfx_flush();
    EXPECT_TRUE(rec().calls.empty());
}

TEST_F(Interp, UnknownCommandEndsOnlyTheCalledList) {
    DlBuilder inner;
    inner.op(0x02).setGeometry(0x8).end();
    const u32 innerAddr = inner.place(arena);
    run(DlBuilder().call(innerAddr).setGeometry(0x4).end());
    EXPECT_EQ(g_rsp.geometry_mode, 0x4u) << "the caller went on; the called list stopped at 0x02";
}

TEST_F(Interp, HighBitsOfW0MakeAKnownOpcodeUnknown) {
    const u32 before = gfx_unknown_opcodes();
    run(DlBuilder().raw(0x1B7000000ull, 0x4).setGeometry(0x8).end());
    EXPECT_EQ(g_rsp.geometry_mode, 0u);
    EXPECT_EQ(gfx_unknown_opcodes(), before + 1);
}

TEST_F(Interp, TwentyFirstUnknownCommandIsNotLogged) {
    gfx_interpreter_reset(); // the count and its log's limit run from the renderer's start
    testing::internal::CaptureStderr();
    const u32 list = DlBuilder().op(0xEE).end().place(arena);
    for (int i = 0; i < 21; i++) {
        gfx_run_dl(list);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_unknown_opcodes(), 21u);
    EXPECT_EQ(countOf(err, "D146: unknown GBI opcode 0xee at "), 20u) << err;
    EXPECT_NE(err.find("(w0=ee000000 w1=0) - ending DL"), std::string::npos) << err;
}

TEST_F(Interp, TextureRectangleConsumesItsTwoFollowingRecords) {
    // The records after the rectangle carry opcode bytes of "set geometry": never dispatched.
    DlBuilder b = shadeList();
    b.raw(0xE4000000ull | (40u << 12) | 40u, (0u << 24) | (0u << 12) | 0u)
        .raw(0xB7000000ull, 0x4)
        .raw(0xB7000000ull, 0x8)
        .setGeometry(0x10)
        .end();
    run(b);
    EXPECT_EQ(g_rsp.geometry_mode, 0x10u);
    EXPECT_EQ(drawnTris(), 2u) << "the rectangle itself is drawn";
}

TEST_F(Interp, FourTriangleCommandSkipsAllZeroIndices) {
    const u32 verts =
        floatVerts({gfxtest::fv(0, 0, 0, 1), gfxtest::fv(0.5f, 0, 0, 1), gfxtest::fv(0, 0.5f, 0, 1)});
    const u8 idx[4][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 2}, {0, 0, 0}};
    DlBuilder b = shadeList();
    b.floatVertices(3, 0, verts).tri4(idx).end();
    run(b);
    EXPECT_EQ(drawnTris(), 2u) << "(0,0,1) and (0,1,2) drawn, the two all-zero ones skipped";
}

TEST_F(Interp, BranchDoesNotReturn) {
    const u32 target = DlBuilder().setGeometry(0x2).end().place(arena);
    run(DlBuilder().branch(target).setGeometry(0x4).end());
    EXPECT_EQ(g_rsp.geometry_mode, 0x2u);
}

TEST_F(Interp, SegmentedCallResolvesThroughTheTable) {
    const u32 target = DlBuilder().setGeometry(0x20).end().place(arena);
    run(DlBuilder().segment(3, target - 0x70000000 + 0x70000000).call(0x03000000).end());
    EXPECT_EQ(segmentPointers[3], u64{target}) << "a console-memory value is stored as it is";
    EXPECT_EQ(g_rsp.geometry_mode, 0x20u);
}

struct SegStoreCase {
    const char* name;
    u32 seg;
    u64 value;
    u64 stored;
};

TEST_F(Interp, SegmentCommandStoresResolvedBases) {
    g_portUseImageRel = 1;
    g_portImageBase = 0x140000000ull;
    const SegStoreCase cases[] = {
        {"physical offset", 2, 0x00100000, 0x80100000},
        {"largest physical offset", 4, 0x00FFFFFF, 0x80FFFFFF},
        {"image window", 7, 0x45000000, 0x145000000ull},
        {"console memory as it is", 8, 0x70123000, 0x70123000},
        {"host pointer as it is", 9, 0x7F0012345678ull, 0x7F0012345678ull},
    };
    for (const SegStoreCase& c : cases) {
        run(DlBuilder().segment(c.seg, c.value).end());
        EXPECT_EQ(segmentPointers[c.seg], c.stored) << c.name;
    }
    g_portUseImageRel = 0;
}

TEST_F(Interp, Segment14RecordsTheRoomKey) {
    run(DlBuilder().segment(14, 0x00345000).end());
    EXPECT_EQ(gfx_room_key(), 0x00345000u);
}

struct SetTileCase {
    const char* name;
    u32 fmt, siz, cms, masks;
    u8 fmtStored, sizStored, cmsStored;
};

TEST_F(Interp, SetTileAdjustsFormatAndClamp) {
    const SetTileCase cases[] = {
        {"RGBA 8-bit is colour-indexed", 0, 1, 0, 5, 2, 1, 0},
        {"RGBA 4-bit is colour-indexed", 0, 0, 0, 5, 2, 0, 0},
        {"RGBA 16-bit stays", 0, 2, 0, 5, 0, 2, 0},
        {"IA 32-bit is I 8-bit", 3, 3, 0, 5, 4, 1, 0},
        {"mask 0 with clamp field 0 clamps", 2, 1, 0, 0, 2, 1, 2},
        {"mask 0 with mirror keeps mirror", 2, 1, 1, 0, 2, 1, 1},
    };
    for (const SetTileCase& c : cases) {
        run(DlBuilder().setTile(c.fmt, c.siz, 4, 0x20, 3, 0, 0, 5, 0, c.cms, c.masks, 0).end());
        const TextureTile& t = g_rdp.texture_tile[3];
        EXPECT_EQ(t.fmt, c.fmtStored) << c.name;
        EXPECT_EQ(t.siz, c.sizStored) << c.name;
        EXPECT_EQ(t.cms, c.cmsStored) << c.name;
        EXPECT_EQ(t.line_size_bytes, 32u) << c.name;
        EXPECT_EQ(t.tmem, 0x20u) << c.name;
    }
}

TEST_F(Interp, IdenticalSetTileMarksTexturesChangedOnce) {
    DlBuilder b;
    b.setTile(0, 2, 8, 0, 0, 0, 0, 5, 0, 0, 5, 0).end();
    run(b);
    EXPECT_TRUE(g_rdp.textures_changed[0] && g_rdp.textures_changed[1]);
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = false;
    run(b);
    EXPECT_FALSE(g_rdp.textures_changed[0] || g_rdp.textures_changed[1]);
}

TEST_F(Interp, TileSizeSetsExtentOnlyWhenItChanges) {
    DlBuilder b;
    b.tileSize(1, 0, 0, 31 * 4, 15 * 4).end();
    run(b);
    EXPECT_EQ(g_rdp.texture_tile[1].width, 32u);
    EXPECT_EQ(g_rdp.texture_tile[1].height, 16u);
    g_rdp.textures_changed[0] = false;
    run(b);
    EXPECT_FALSE(g_rdp.textures_changed[0]);
}

TEST_F(Interp, LoadTileAndLoadBlockDescribeTheLoadedMemory) {
    // A 16-bit image 64 texels wide; tile from (8, 2) to (23, 5): 16 x 4 texels.
    run(DlBuilder()
            .textureImage(0, 2, 63, 0x70200000)
            .setTile(0, 2, 4, 0x40, 0, 0, 0, 0, 0, 0, 0, 0)
            .loadTile(0, 8 * 4, 2 * 4, 23 * 4, 5 * 4)
            .end());
    const LoadedTexture& lt = g_rdp.loaded_texture[0x40];
    EXPECT_EQ(lt.addr, 0x70200000u + 2 * 128 + 16) << "row 2 of 128-byte lines, texel 8";
    EXPECT_EQ(lt.line_size_bytes, 32u);
    EXPECT_EQ(lt.size_bytes, 4u * 32);
    EXPECT_EQ(lt.orig_size_bytes, 4u * 32);
    EXPECT_EQ(lt.full_size_bytes, 4u * 128);
    EXPECT_EQ(lt.full_image_line_size_bytes, 128u);
    EXPECT_EQ(lt.src_fmt, 0u);
    EXPECT_EQ(g_rdp.texture_tile[0].width, 16u);
    EXPECT_EQ(g_rdp.texture_tile[0].height, 4u);

    run(DlBuilder()
            .textureImage(2, 1, 0, 0x70300000)
            .setTile(2, 1, 0, 0x80, 1, 0, 0, 0, 0, 0, 0, 0)
            .loadBlock(1, 2047, 0)
            .end());
    const LoadedTexture& lb = g_rdp.loaded_texture[0x80];
    EXPECT_EQ(lb.addr, 0x70300000u);
    EXPECT_EQ(lb.size_bytes, 2048u) << "(2047 + 1) << 1 >> 1";
    EXPECT_TRUE(lb.dxt0);
    EXPECT_EQ(lb.src_fmt, 2u);
}

TEST_F(Interp, LoadPaletteInto0x100WithAllEntries) {
    u8 src[512];
    for (int i = 0; i < 256; i++) {
        src[2 * i] = static_cast<u8>(i);
        src[2 * i + 1] = static_cast<u8>(i ^ 0x5A);
    }
    const u32 a = arena.putBytes(src, sizeof(src));
    run(DlBuilder()
            .textureImage(0, 2, 0, a)
            .setTile(0, 0, 0, 0x100, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadPalette(7, 0, 0, 255, 0)
            .end());
    EXPECT_EQ(g_rdp.palette_addrs[0], u64{a});
    EXPECT_EQ(g_rdp.palette_addrs[1], u64{a} + 256);
    EXPECT_EQ(g_rdp.palette[0], 0x005Au);
    EXPECT_EQ(g_rdp.palette[0x12], 0x1248u) << "big-endian source, host-order entries";
    EXPECT_EQ(g_rdp.palette_hash, 0xBA4F3FC5u) << "FNV-1a of the 512 bytes (worked out with python)";
}

TEST_F(Interp, LoadPaletteInto0x180FillsEntries128To143) {
    u8 src[32];
    for (int i = 0; i < 16; i++) {
        src[2 * i] = 0xAB;
        src[2 * i + 1] = static_cast<u8>(i);
    }
    const u32 a = arena.putBytes(src, sizeof(src));
    run(DlBuilder()
            .textureImage(0, 2, 15, a)
            .setTile(0, 0, 0, 0x180, 7, 0, 0, 0, 0, 0, 0, 0)
            .loadPalette(7, 0, 0, 15, 0)
            .end());
    EXPECT_EQ(g_rdp.palette[127], 0u);
    EXPECT_EQ(g_rdp.palette[128], 0xAB00u);
    EXPECT_EQ(g_rdp.palette[143], 0xAB0Fu);
    EXPECT_EQ(g_rdp.palette[144], 0u);
    EXPECT_EQ(g_rdp.palette_addrs[1], u64{a});
}

TEST_F(Interp, ColourCommands) {
    run(DlBuilder().fillColor(0xFFFF).end());
    EXPECT_EQ(g_rdp.fill_color.r, 255);
    EXPECT_EQ(g_rdp.fill_color.a, 255);
    run(DlBuilder().fillColor(0x0842).end());
    EXPECT_EQ(g_rdp.fill_color.r, 8) << "a 5-bit 1 is 255 / 31 = 8";
    EXPECT_EQ(g_rdp.fill_color.g, 8);
    EXPECT_EQ(g_rdp.fill_color.b, 8);
    EXPECT_EQ(g_rdp.fill_color.a, 0);
    run(DlBuilder()
            .primColor(3, 0x40, 1, 2, 3, 4)
            .envColor(5, 6, 7, 8)
            .fogColor(9, 10, 11, 12)
            .grayscaleColor(13, 14, 15, 16)
            .end());
    EXPECT_EQ(g_rdp.prim_color.g, 2);
    EXPECT_EQ(g_rdp.fill_color.a, 4) << "the primitive colour also sets the fill colour";
    EXPECT_EQ(g_rdp.prim_lod_fraction, 0x40);
    EXPECT_EQ(g_rdp.tex_min_lod, 3);
    EXPECT_EQ(g_rdp.env_color.b, 7);
    EXPECT_EQ(g_rdp.fog_color.a, 12);
    EXPECT_EQ(g_rdp.grayscale_color.r, 13);
}

TEST_F(Interp, CombinePacking) {
    // texel 0 x shade, hand-packed: colour (1, 15, 4, 7), alpha (1, 7, 4, 7); cycle 2 all zero.
    run(DlBuilder().raw(0xFC1219FFull, 0xFFFFFFFFull).end());
    EXPECT_EQ(g_rdp.combine_mode, 0x00FFFFFFFF39E4F1ull);
}

TEST_F(Interp, OtherModeWords) {
    run(DlBuilder().otherModeH(14, 2, 0x8000).otherModeH(16, 1, 1u << 16).otherModeH(18, 1, 1u << 18).end());
    EXPECT_EQ(g_rdp.other_mode_h, 0x58000u);
    EXPECT_EQ(g_rdp.palette_fmt, 0x8000u);
    EXPECT_TRUE(g_rdp.tex_lod);
    EXPECT_TRUE(g_rdp.tex_detail);
    run(DlBuilder().otherModeL(3, 2, 0x18).otherModeL(4, 1, 0).end());
    EXPECT_EQ(g_rdp.other_mode_l, 0x08u);
    run(DlBuilder().otherMode(0x000000, 0x1234).end());
    EXPECT_EQ(g_rdp.other_mode_h, 0u);
    EXPECT_EQ(g_rdp.other_mode_l, 0x1234u);
    EXPECT_EQ(g_rdp.palette_fmt, 0x8000u) << "only the word commands derive it";
    EXPECT_TRUE(g_rdp.tex_lod);
}

TEST_F(Interp, TextureCommand) {
    run(DlBuilder().texture(0x8000, 0x4000, 5, 2).end());
    EXPECT_EQ(g_rsp.texture_scaling_factor.s, 0x8000);
    EXPECT_EQ(g_rsp.texture_scaling_factor.t, 0x4000);
    EXPECT_EQ(g_rdp.tex_max_lod, 5);
    EXPECT_EQ(g_rdp.first_tile_index, 2);
    EXPECT_TRUE(g_rdp.textures_changed[0]);
}

TEST_F(Interp, MoveWordLightsAndFog) {
    run(DlBuilder().numLights(3).fog(1280, -600).end());
    EXPECT_EQ(g_rsp.current_num_lights, 4) << "(w1 - 0x80000000) / 32 counts the ambient too";
    EXPECT_TRUE(g_rsp.lights_changed);
    EXPECT_EQ(g_rsp.fog_mul, 1280.0f);
    EXPECT_EQ(g_rsp.fog_offset, -600.0f);
    EXPECT_FALSE(g_rsp.fog_linear);
    run(DlBuilder().fogFactor(false, true, 0.25f).fogFactor(true, true, -3.5f).end());
    EXPECT_EQ(g_rsp.fog_mul, 0.25f);
    EXPECT_EQ(g_rsp.fog_offset, -3.5f);
    EXPECT_TRUE(g_rsp.fog_linear);
}

TEST_F(Interp, MoveMemoryLightsAndLookAt) {
    Light_t light = {{10, 20, 30}, 0, {10, 20, 30}, 0, {0, 0, 127}, 0};
    const u32 la = arena.put(light);
    Light_t flat = {{0, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 5}, 0};
    const u32 fa = arena.put(flat);
    g_rsp.lights_changed = false;
    run(DlBuilder().moveMem(0x88, la).end());
    EXPECT_EQ(g_rsp.current_lights[1].col[2], 30) << "index 0x88 is light 1";
    EXPECT_FALSE(g_rsp.lights_changed) << "a light load waits for the next model-view change";
    run(DlBuilder().moveMem(0x84, la).end());
    EXPECT_TRUE(g_rsp.lookat_enabled);
    EXPECT_TRUE(g_rsp.lights_changed);
    run(DlBuilder().moveMem(0x82, fa).end());
    EXPECT_FALSE(g_rsp.lookat_enabled) << "a second direction with bytes 0-1 zero turns look-at off";
    run(DlBuilder().moveMem(0x87, la).moveMem(0x8C, la).moveMem(0x7E, la).end());
    EXPECT_EQ(g_rsp.current_lights[2].col[0], 0) << "odd and outside indices do nothing";
}

TEST_F(Interp, ViewportRecordsTheFullScreenViewport) {
    g_gpSafeTop = g_gpSafeHeight = 0.0f;
    // Half of 320 x 240 in quarter pixels: scale (640, 480), translation (640, 480).
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    run(DlBuilder().moveMem(0x80, arena.put(full)).end());
    EXPECT_EQ(g_gpSafeTop, 240.0f);
    EXPECT_EQ(g_gpSafeHeight, 240.0f);
    // A small viewport does not replace an existing record.
    const Vp small = {{{200, 200, 511, 0}, {640, 480, 511, 0}}};
    run(DlBuilder().moveMem(0x80, arena.put(small)).end());
    EXPECT_EQ(g_gpSafeHeight, 240.0f);
    EXPECT_TRUE(g_rdp.viewport_or_scissor_changed);
    // Without a record it creates one of 220 lines centred on it: height 100, lower edge 170.
    g_gpSafeTop = g_gpSafeHeight = 0.0f;
    run(DlBuilder().moveMem(0x80, arena.put(small)).end());
    EXPECT_EQ(g_gpSafeHeight, 220.0f);
    EXPECT_EQ(g_gpSafeTop, 170.0f - 50.0f + 110.0f);
}

TEST_F(Interp, HudScaleCommand) {
    run(DlBuilder().hudScale(0x100, 10, 20).end());
    EXPECT_EQ(gfx_hud_scale(), 1.0f);
    run(DlBuilder().hudScale(0, 10, 20).end());
    EXPECT_EQ(gfx_hud_scale(), 1.0f);
    run(DlBuilder().hudScale(0x180, 10, 20).end());
    EXPECT_EQ(gfx_hud_scale(), 1.5f);
}

TEST_F(Interp, CrosshairBracket) {
    run(DlBuilder().noop(0x51465848).end());
    EXPECT_TRUE(gfx_xh_in());
    run(DlBuilder().noop(0x12345678).end());
    EXPECT_TRUE(gfx_xh_in()) << "other tags change nothing";
    run(DlBuilder().noop(0x51465845).end());
    EXPECT_FALSE(gfx_xh_in());
}

TEST_F(Interp, PortStateCommands) {
    run(DlBuilder().grayscale(true).subpixel(-3, 5).depthBias(-7).extraGeometry(0, 0x110).end());
    EXPECT_TRUE(g_rdp.grayscale);
    EXPECT_EQ(g_rdp.subpixel_ofs_x, -3);
    EXPECT_EQ(g_rdp.subpixel_ofs_y, 5);
    EXPECT_EQ(g_rdp.depth_bias, -7);
    EXPECT_EQ(g_rsp.extra_geometry_mode, 0x110u);
    EXPECT_EQ(g_rsp.aspect_mode, 0x10u);
    run(DlBuilder().extraGeometry(0x100, 0x200).end());
    EXPECT_EQ(g_rsp.extra_geometry_mode, 0x300u) << "(old AND keep) OR set";
    EXPECT_EQ(g_rsp.aspect_mode, 0u);
}

TEST_F(Interp, FramebufferCommands) {
    run(DlBuilder().drawTarget(3).end());
    EXPECT_TRUE(fbActive);
    run(DlBuilder().drawTarget(0).textureFromFb(5).clearDepth().end());
    EXPECT_FALSE(fbActive);
    EXPECT_FALSE(g_rdp.textures_changed[0]);
    const std::vector<std::string> expected = {
        "start_draw_to_framebuffer(3,1)", "clear_framebuffer(1,1)", "start_draw_to_framebuffer(0,2)",
        "select_texture_fb(5)",           "clear_framebuffer(0,1)",
    };
    EXPECT_EQ(rec().texts({"start_draw_to_framebuffer", "clear_framebuffer", "select_texture_fb"}), expected);
}

TEST_F(Interp, CopyFramebufferConvertsGamePositions) {
    // 640 x 480 output over a 320 x 240 native screen: native (10, 10) is window (20, 479 - 20).
    run(DlBuilder().copyFb(4, 0, false, 10, 10).copyFb(4, 0, false, 0, 0).copyFb(4, 2, false, 10, 10).end());
    const std::vector<std::string> expected = {
        "copy_framebuffer(4,0,20,459,1,0)",
        "copy_framebuffer(4,0,0,0,1,0)",
        "copy_framebuffer(4,2,10,10,0,0)",
    };
    EXPECT_EQ(rec().texts({"copy_framebuffer"}), expected);
}

// --- Refusals of bad lists ---

TEST_F(Interp, ListThatCallsItselfIsCutOff) {
    testing::internal::CaptureStderr();
    gfx_refusal_reset();
    const u32 self = arena.alloc(3 * sizeof(Gfx_le));
    DlBuilder b;
    b.setGeometry(0x1).call(self).end();
    std::memcpy(arena.host(self), b.commands().data(), 3 * sizeof(Gfx_le));
    const u32 before = gfx_num_dls();
    gfx_run_dl(self);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_NESTING), 1u);
    EXPECT_EQ(countOf(err, "display-list calls nested too deep"), 1u) << err;
    EXPECT_EQ(gfx_num_dls() - before, u32{GFX_MAX_DL_DEPTH});
}

TEST_F(Interp, ListThatBranchesToItselfIsCutOff) {
    gfx_refusal_reset();
    const u32 self = arena.alloc(2 * sizeof(Gfx_le));
    DlBuilder b;
    b.branch(self).end();
    std::memcpy(arena.host(self), b.commands().data(), 2 * sizeof(Gfx_le));
    gfx_run_dl(self);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 1u);
}

TEST_F(Interp, ListThatCallsItselfTwiceAtEveryLevelEnds) {
    // Depth alone would allow 2^32 runs of this list; the command budget ends it.
    gfx_refusal_reset();
    const u32 self = arena.alloc(3 * sizeof(Gfx_le));
    DlBuilder b;
    b.call(self).call(self).end();
    std::memcpy(arena.host(self), b.commands().data(), 3 * sizeof(Gfx_le));
    const u32 before = gfx_num_dls();
    gfx_run_dl(self);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 1u);
    EXPECT_LE(gfx_num_dls() - before, GFX_MAX_DL_COMMANDS);
    // The budget is per top-level list: the next one runs.
    run(DlBuilder().setGeometry(0x400).end());
    EXPECT_EQ(g_rsp.geometry_mode & 0x400, 0x400u);
}

TEST_F(Interp, WorkOfAListIsBounded) {
    // 64 x 128 RGBA16 textures 8 bytes apart, each loaded and drawn: 1,024 of them once (a stage's
    // first frame at most) all run. In a loop, 1,025 miss the cache of 1,024 at every draw, and
    // 1,024 hit it at every draw after the first round; the command bound alone would let about
    // 1.4 million imports or 840,000 hits through.
    struct Case {
        u32 count;
        bool loop;
        u32 minImports, maxImports; // binds, hits included
        u32 refused;
    } cases[] = {
        {1024, false, 1024, 1024, 0},
        {1025, true, 1025, u32(GFX_MAX_DL_WORK / GFX_IMPORT_WORK) + 1, 1},
        {1024, true, 1025, u32(GFX_MAX_DL_WORK / GFX_BIND_WORK) + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.loop);
        gfx_texture_cache_clear();
        gfx_refusal_reset();
        testing::internal::CaptureStderr();
        const u32 at = arena.alloc(80 * c.count + 256);
        const DlBuilder list = tst::textureThrashList(at, c.count, c.loop);
        std::memcpy(arena.host(at), list.commands().data(), list.size() * sizeof(Gfx_le));
        const u32 before = gfx_texture_import_count();
        gfx_run_dl(at);
        const u32 imports = gfx_texture_import_count() - before;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_GE(imports, c.minImports);
        EXPECT_LE(imports, c.maxImports);
        EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_WORK), c.refused);
        EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 0u);
        EXPECT_EQ(countOf(err, "display list's work over its bound of 64 MiB"), c.refused) << err;
    }
    // One triangle drawn over and over ends by its work as well.
    gfx_refusal_reset();
    const u32 verts =
        floatVerts({gfxtest::fv(0, 0, 0, 1), gfxtest::fv(0.5f, 0, 0, 1), gfxtest::fv(0, 0.5f, 0, 1)});
    DlBuilder t = shadeList();
    t.floatVertices(3, 0, verts);
    const u32 at = arena.alloc((t.size() + 3) * sizeof(Gfx_le));
    const u32 loop = at + static_cast<u32>(t.size() * sizeof(Gfx_le));
    t.tri1(0, 1, 2).branch(loop).end();
    std::memcpy(arena.host(at), t.commands().data(), t.size() * sizeof(Gfx_le));
    const size_t drawsBefore = drawnTris();
    gfx_run_dl(at);
    EXPECT_LE(drawnTris() - drawsBefore, GFX_MAX_DL_WORK / GFX_TRIANGLE_WORK + 1);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_WORK), 1u);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 0u);
    // The bound is per top-level list: the next one runs.
    run(DlBuilder().setGeometry(0x400).end());
    EXPECT_EQ(g_rsp.geometry_mode & 0x400, 0x400u);
}

TEST_F(Interp, ARowOfTriangleCommandsEndsAtTheFillBoundAsOneCommandAtATimeDoes) {
    // Forty triangles over the whole view, one after another and with a no-op after each: the
    // view as the safe-area crop draws it is 646 x 480 pixels of the 640 x 480 window (x from
    // floor(-640 / 318) = -3 to ceil(319 x 640 / 318) = 643), so the twelfth triangle passes the
    // bound of twelve windows (3,686,400 pixels, 11.89 views) and the list ends at the next
    // command, its mark not reached.
    const u32 verts =
        floatVerts({gfxtest::fv(-1, -1, 0, 1), gfxtest::fv(3, -1, 0, 1), gfxtest::fv(-1, 3, 0, 1)});
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "a no-op after each" : "one after another");
        DlBuilder b = shadeList();
        b.colorImage(0x00100000)
            .depthImage(0x00200000)
            .moveMem(0x80, arena.put(full))
            .scissor(0, 0, 1280, 960);
        b.floatVertices(3, 0, verts);
        for (int i = 0; i < 40; i++) {
            b.tri1(0, 1, 2);
            if (apart) {
                b.noop(0);
            }
        }
        b.setGeometry(0x400).end();
        g_rsp.geometry_mode = 0;
        gfx_refusal_reset();
        testing::internal::CaptureStderr();
        const size_t before = drawnTris();
        run(b);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(drawnTris() - before, 12u);
        EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_FILL), 1u);
        EXPECT_EQ(g_rsp.geometry_mode & 0x400, 0u);
    }
}

TEST_F(Interp, AMillionSmallTrianglesAndWhatFollowsThemAreDrawn) {
    // A dense view: 4,096 blocks of 4 x 4 vertices on a 64 x 64 grid over the middle quarter of
    // the view, 16 triangles a block (8 of its 9 quads), drawn 16 times over: 1,048,576 small
    // triangles filling 16 x 1/4 x 8/9 = 3.56 viewports. Then the gun (a triangle over an eighth
    // of the view) and the HUD (a fill rectangle), and a mark that the list reached its end.
    // Nothing may be refused, in a window of the console's size and in the largest one.
    constexpr int kGrid = 64, kPasses = 16;
    std::vector<u32> blocks;
    for (int b = 0; b < kGrid * kGrid; b++) {
        const float cell = 1.0f / kGrid, x0 = -0.5f + cell * (b % kGrid), y0 = -0.5f + cell * (b / kGrid);
        std::vector<PortFloatVtx> v;
        for (int i = 0; i < 16; i++) {
            v.push_back(gfxtest::fv(x0 + cell / 3 * (i % 4), y0 + cell / 3 * (i / 4), 0, 1));
        }
        blocks.push_back(floatVerts(v));
    }
    u8 quads[8][6];
    for (int q = 0; q < 8; q++) {
        const u8 a = static_cast<u8>(4 * (q / 3) + q % 3); // quad (row, column) = (q / 3, q % 3)
        const u8 t[6] = {a,
                         static_cast<u8>(a + 1),
                         static_cast<u8>(a + 4),
                         static_cast<u8>(a + 1),
                         static_cast<u8>(a + 5),
                         static_cast<u8>(a + 4)};
        std::memcpy(quads[q], t, sizeof t);
    }
    DlBuilder pass;
    for (const u32 block : blocks) {
        pass.floatVertices(16, 0, block);
        for (int k = 0; k < 4; k++) {
            const u8 idx[4][3] = {{quads[2 * k][0], quads[2 * k][1], quads[2 * k][2]},
                                  {quads[2 * k][3], quads[2 * k][4], quads[2 * k][5]},
                                  {quads[2 * k + 1][0], quads[2 * k + 1][1], quads[2 * k + 1][2]},
                                  {quads[2 * k + 1][3], quads[2 * k + 1][4], quads[2 * k + 1][5]}};
            pass.tri4(idx);
        }
    }
    const u32 passAt = pass.end().place(arena);
    const u32 gun = floatVerts({gfxtest::fv(0, -1, 0, 1), gfxtest::fv(1, -1, 0, 1), gfxtest::fv(1, 0, 0, 1)});
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    DlBuilder frame = shadeList();
    frame.colorImage(0x00100000)
        .depthImage(0x00200000)
        .moveMem(0x80, arena.put(full))
        .scissor(0, 0, 1280, 960);
    for (int p = 0; p < kPasses; p++) {
        frame.call(passAt);
    }
    frame.floatVertices(3, 0, gun).tri1(0, 1, 2);
    frame.otherMode(3u << 20, 0).fillColor(0x07C1).fillRect(40, 40, 400, 120);
    frame.setGeometry(0x400);
    const u32 frameAt = frame.end().place(arena);
    for (const auto& [w, h] : {std::pair<u32, u32>{320, 240}, {2560, 1920}}) {
        SCOPED_TRACE(w);
        tst::installRecordingBackend(w, h);
        rec().enabled = false; // a million triangles are counted, not kept
        gfx_refusal_reset();
        const u64 before = s_perf_tris;
        gfx_run_dl(frameAt);
        gfx_flush();
        rec().enabled = true;
        EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_WORK), 0u);
        EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_FILL), 0u);
        EXPECT_EQ(s_perf_tris - before, 1048576u + 1 + 2);
        EXPECT_EQ(g_rsp.geometry_mode & 0x400, 0x400u);
    }
}

TEST_F(Interp, AListsFillIsWeighedByWhatTheBackendDrawsWith) {
    // The worst list: a blended triangle over the whole view (clip corners (-1, -1), (3, -1),
    // (-1, 3), w 1) drawn over and over by a branch back to it, sending no viewport or scissor
    // first. The backend then draws with what it was last sent, or where nothing was, with its
    // own viewport (the window) and no scissor: each triangle fills the window, and the 13th
    // passes the bound of twelve windows (76,800 and 2,073,600 pixels a triangle in windows of
    // 320 x 240 and 1920 x 1080). Where an earlier frame left a viewport and a scissor, the list
    // draws with them, and they weigh it:
    // - a scissor of 16 x 16 console pixels at (40, 30) under the full viewport: x from
    //   floor(39 x w / 318) to ceil(55 x w / 318), y from (240 - 46) x h / 240 to
    //   (240 - 30) x h / 240: 17 x 16 = 272 pixels in 320 x 240, 98 x 72 = 7,056 in 1920 x
    //   1080, 3,388.2 and 3,526.5 of them in the bound (a pixel less a triangle where the
    //   scale's rounding takes one: 3,400.7 and 3,527.0);
    // - an empty viewport (scale 0 at the safe area's lower left corner: 0 x 0 at (0, 0) in the
    //   window, what a frame starts out holding as sent, so nothing is sent for it) after a
    //   frame drew with one four screens wide: the backend keeps that one, over x from
    //   floor(-481 x w / 318) to ceil(799 x w / 318), 1,290 x 240 or 7,730 x 1,080 pixels, the
    //   window's from clip x -0.248 to 0.248. A triangle over clip x from -0.25 on covers the
    //   window whole, and fills the full scissor left behind: 324 x 240 = 77,760 or 1,934 x
    //   1,080 = 2,088,720 pixels, 11.85 and 11.91 of them in the bound. (Weighed in the window
    //   instead it would count the 5/8 of it the triangle covers in clip space: 20 of them.)
    // A full-screen fill rectangle sends its own viewport, but no scissor: its two triangles
    // fill the full viewport, 12 rectangles in the bound (as the same rectangles under a
    // full-screen scissor are weighed).
    const auto floatTri = [this](DlBuilder& b, float x0) {
        b.floatVertices(3, 0,
                        floatVerts({gfxtest::fv(x0, -1, 0, 1, 200, 100, 50, 128),
                                    gfxtest::fv(x0 + 4, -1, 0, 1, 200, 100, 50, 128),
                                    gfxtest::fv(x0, 3, 0, 1, 200, 100, 50, 128)}));
    };
    const auto blended = [](DlBuilder& b) {
        b.combine(gfxtest::kShade, gfxtest::kShade)
            .otherMode(gfxtest::kPersp, 0x1000u | 0x100000u)
            .texture(0xFFFF, 0xFFFF, 0, 0);
    };
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    const Vp wide = {{{2560, 480, 511, 0}, {640, 480, 511, 0}}};
    const Vp empty = {{{0, 0, 511, 0}, {4, 960, 511, 0}}};
    struct Case {
        const char* name;
        // The frame before (none when empty), the list's set-up and the commands it repeats by
        // a branch back to them.
        std::function<void(DlBuilder& before)> before;
        std::function<void(DlBuilder& setup)> setup;
        std::function<void(DlBuilder& loop)> loop;
        size_t low[2], high[2]; // triangles drawn, in 320 x 240 and 1920 x 1080
    };
    const auto tri = [](DlBuilder& loop) { loop.tri1(0, 1, 2); };
    const auto drawnBefore = [&](const Vp& vp, DlBuilder& before, u32 ulx, u32 uly, u32 lrx, u32 lry) {
        before.moveMem(0x80, arena.put(vp)).scissor(ulx, uly, lrx, lry);
        blended(before);
        floatTri(before, -1);
        before.tri1(0, 1, 2);
    };
    const Case cases[] = {
        {"float vertices",
         nullptr,
         [&](DlBuilder& setup) {
             blended(setup);
             floatTri(setup, -1);
         },
         tri,
         {13, 13},
         {13, 13}},
        {"console vertices",
         nullptr,
         [&](DlBuilder& setup) {
             blended(setup);
             std::vector<Vtx> v(3);
             const s16 corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
             for (int i = 0; i < 3; i++) {
                 v[i] = {{corners[i][0], corners[i][1], 0}, 0, {0, 0}, {{200, 100, 50, 128}}};
             }
             setup.vertices(3, 0, arena.putArray(v));
         },
         tri,
         {13, 13},
         {13, 13}},
        {"a tiny scissor left by the frame before",
         [&](DlBuilder& before) { drawnBefore(full, before, 160, 120, 224, 184); },
         [&](DlBuilder& setup) {
             blended(setup);
             floatTri(setup, -1);
         },
         tri,
         {3389, 3527},
         {3401, 3528}},
        {"an empty viewport after a frame drawn with a wide one",
         [&](DlBuilder& before) { drawnBefore(wide, before, 0, 0, 1280, 960); },
         [&](DlBuilder& setup) {
             setup.moveMem(0x80, arena.put(empty));
             blended(setup);
             floatTri(setup, -0.25f);
         },
         tri,
         {12, 12},
         {12, 12}},
        {"full-screen fill rectangles",
         nullptr,
         [](DlBuilder& setup) { setup.colorImage(0x00100000).otherMode(3u << 20, 0).fillColor(0x07C1); },
         [](DlBuilder& loop) { loop.fillRect(0, 0, 1276, 956); },
         {24, 24},
         {24, 24}},
    };
    const std::pair<u32, u32> windows[] = {{320, 240}, {1920, 1080}};
    for (const Case& c : cases) {
        for (int w = 0; w < 2; w++) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(windows[w].first) + " x " +
                         std::to_string(windows[w].second));
            tst::installRecordingBackend(windows[w].first, windows[w].second);
            if (c.before) {
                DlBuilder b;
                c.before(b);
                gfx_run(static_cast<const Gfx_le*>(arena.host(b.end().place(arena))));
            }
            DlBuilder b;
            c.setup(b);
            const size_t loopFrom = b.size();
            c.loop(b);
            const u32 at = arena.alloc((b.size() + 1) * sizeof(Gfx_le));
            b.branch(at + static_cast<u32>(loopFrom * sizeof(Gfx_le)));
            std::memcpy(arena.host(at), b.commands().data(), b.size() * sizeof(Gfx_le));
            rec().clear();
            gfx_refusal_reset();
            testing::internal::CaptureStderr();
            gfx_run(static_cast<const Gfx_le*>(arena.host(at)));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_GE(drawnTris(), c.low[w]);
            EXPECT_LE(drawnTris(), c.high[w]);
            EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_FILL), 1u);
            EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_WORK), 0u);
            EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_RUNAWAY), 0u);
            EXPECT_EQ(countOf(err, "display list's fill over its bound of 12 screens"), 1u) << err;
        }
    }
}

TEST_F(Interp, SegmentBeyondTheTableIsRefused) {
    gfx_refusal_reset();
    const u64 before15 = segmentPointers[15];
    run(DlBuilder().segment(16, 0x1000).segment(255, 0x1000).end());
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_SEGMENT), 2u);
    EXPECT_EQ(segmentPointers[15], before15);
    EXPECT_EQ(segmentPointers[0], 0u) << "nothing wrapped into the table";
}

TEST_F(Interp, PaletteWritesOutside0To255AreRefused) {
    gfx_refusal_reset();
    u8 src[64];
    for (int i = 0; i < 32; i++) {
        src[2 * i] = 0x11;
        src[2 * i + 1] = static_cast<u8>(i);
    }
    const u32 a = arena.putBytes(src, sizeof(src));
    g_rdp.palette_addrs[0] = 0x5A5A5A5A;
    g_rdp.palette_fmt = 0xC000;
    // 32 entries from entry 240 (texture word 0x1F0): 240-255 written, the rest refused.
    run(DlBuilder()
            .textureImage(0, 2, 31, a)
            .setTile(0, 0, 0, 0x1F0, 6, 0, 0, 0, 0, 0, 0, 0)
            .loadPalette(6, 0, 0, 31, 0)
            .end());
    EXPECT_EQ(g_rdp.palette[240], 0x1100u);
    EXPECT_EQ(g_rdp.palette[255], 0x110Fu);
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_PALETTE), 1u);
    // The 16 entries past 255 would land on the fields that follow the palette.
    EXPECT_EQ(g_rdp.palette_addrs[0], 0x5A5A5A5Au);
    EXPECT_EQ(g_rdp.palette_addrs[1], u64{a}) << "the load's source, not entries 256-259";
    EXPECT_EQ(g_rdp.palette_fmt, 0xC000u);
    EXPECT_EQ(g_rdp.texture_to_load.addr, u64{a});
    EXPECT_EQ(g_rdp.texture_to_load.width, 31u);
    // Below the palette (texture word 0x80): entries below 0 have no place.
    run(DlBuilder().setTile(0, 0, 0, 0x80, 6, 0, 0, 0, 0, 0, 0, 0).loadPalette(6, 0, 0, 15, 0).end());
    EXPECT_EQ(gfx_refusal_count(GFX_REFUSE_PALETTE), 2u);
    EXPECT_EQ(g_rdp.palette[0], 0u);
}

TEST_F(Interp, CommandsReadingUnmappedMemoryDoNothing) {
    gfx_refusal_reset();
    g_rsp.loaded_vertices[0].x = 123.0f;
    run(DlBuilder()
            .vertices(4, 0, 0x20000000)
            .floatVertices(4, 0, 0x20000000)
            .moveMem(0x86, 0x20000000)
            .call(0x20000000)
            .setGeometry(0x40)
            .end());
    EXPECT_EQ(g_rsp.loaded_vertices[0].x, 123.0f);
    EXPECT_EQ(g_rsp.geometry_mode, 0x40u) << "the caller goes on after the refused call";
    EXPECT_GE(gfx_refusal_count(GFX_REFUSE_ADDRESS), 4u);
}

TEST_F(Interp, ListRunningOffConsoleMemoryStops) {
    const u32 last = 0x70FFFFF0;
    DlBuilder b;
    b.setGeometry(0x80);
    std::memcpy(arena.host(last), b.commands().data(), sizeof(Gfx_le));
    gfx_run_dl(last);
    EXPECT_EQ(g_rsp.geometry_mode, 0x80u);
    // A texture rectangle there would read 32 bytes past the end: not decoded at all.
    DlBuilder r;
    r.texRect(0, 0, 40, 40, 0, 0, 0, 1024, 1024);
    std::memcpy(arena.host(last), r.commands().data(), sizeof(Gfx_le));
    gfx_run_dl(last);
    EXPECT_EQ(drawnTris(), 0u);
}

// --- Frames ---

TEST_F(Interp, FrameCallsTheBackendsInOrder) {
    const u32 list = DlBuilder().end().place(arena);
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    const std::vector<std::string> expected = {
        "wm_start_frame()", "update_framebuffer_parameters(0,640,480,1,0,1,1,1)",
        "start_frame()",    "start_draw_to_framebuffer(0,2)",
        "end_frame()",      "swap_buffers_begin()",
    };
    std::vector<std::string> got;
    for (const auto& c : rec().calls) {
        got.push_back(c.text);
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(dropped_frame);
}

TEST_F(Interp, FramesAreDroppedWhileTheAspectSettles) {
    const u32 list = DlBuilder().end().place(arena);
    const auto* l = static_cast<const Gfx_le*>(arena.host(list));
    g_aspect_settle = 2;
    gfx_run(l);
    EXPECT_TRUE(dropped_frame);
    gfx_run(l);
    EXPECT_TRUE(dropped_frame);
    gfx_run(l);
    EXPECT_FALSE(dropped_frame);
    EXPECT_EQ(rec().texts({"end_frame"}).size(), 1u);
    rec().acceptFrames = false;
    gfx_run(l);
    EXPECT_TRUE(dropped_frame);
    rec().acceptFrames = true;
}

TEST_F(Interp, FrameResetsMatrixStackAndLights) {
    g_rsp.modelview_matrix_stack_size = 7;
    g_rsp.current_num_lights = 5;
    g_rsp.lights_changed = false;
    g_rdp.env_color = {1, 2, 3, 4};
    const u32 list = DlBuilder().end().place(arena);
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    EXPECT_EQ(g_rsp.modelview_matrix_stack_size, 1);
    EXPECT_EQ(g_rsp.current_num_lights, 2);
    EXPECT_TRUE(g_rsp.lights_changed);
    EXPECT_EQ(g_rdp.env_color.b, 3) << "everything else persists";
}

} // namespace
