// Whole lists whose output is frozen: seeded vertex blocks drawn under many state
// combinations (lighting, texture generation, fog, aspect modes, culling, near clipping,
// vertex layouts, clip conventions, batches longer than one draw call), each reduced to a
// hash of every backend call, every emitted float's bits and the loaded vertex slots. The
// hashes were taken from a run of the set-up code before its fast paths were reworked: any
// change of a single bit of what reaches the backend shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/textures.h"
#include "gfx_test_common.h"

using gfxtest::GfxTest;
using tst::DlBuilder;

namespace {

constexpr u32 kTex0Shade = 0, kShade = 1, kEnvPrim = 2, kTwoTex = 3, kLodShadeAlpha = 4;

struct Case {
    const char* name;
    u32 seed;
    u32 geometry;
    int lights;   // directional lights (with lighting)
    bool lookat;  // look-at directions loaded (texture generation follows them)
    int fog;      // 0 none, 1 perspective (move word), 2 linear factors
    u32 extra;    // extra geometry bits (aspect modes, no rejection)
    u32 combine;  // one of the combiner choices above
    u32 omh, oml; // other modes
    bool behind;  // a perspective projection with part of the geometry behind the eye
    int triMode;  // 0 four-triangle commands, 1 single triangles, 2 mixed with state changes between
    bool target;  // drawn into a framebuffer target
    bool invertY; // clip conventions of the backend
    bool z01;
    u32 windowW; // output width (480 high)
    int blocks;  // vertex loads
    bool grayscale;
};

constexpr u32 kPersp = gfxtest::kPersp;
constexpr u32 kTwoCycle = 1u << 20;
constexpr u32 kBilinear = 2u << 12;
constexpr u32 kFogBlend = 0xC0000000u;
constexpr u32 kAlphaCvg = 0x1000u;
constexpr u32 kZCmpUpd = 0x30u;
constexpr u32 kMemBlend = 0x100000u;
constexpr u32 kLit = GFX_GEO_LIGHTING, kFog = GFX_GEO_FOG, kBack = GFX_GEO_CULL_BACK,
              kFront = GFX_GEO_CULL_FRONT;
constexpr u32 kZ = GFX_GEO_ZBUFFER, kGen = GFX_GEO_TEXGEN, kGenLin = GFX_GEO_TEXGEN_LINEAR;

struct Expected {
    u64 hash;
    size_t tris;
};

using tst::Lcg;

struct Hash {
    u64 h = 0xCBF29CE484222325ull;
    void bytes(const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        for (size_t i = 0; i < n; i++) {
            h = (h ^ b[i]) * 0x100000001B3ull;
        }
    }
    template <typename T> void value(const T& v) { bytes(&v, sizeof v); }
};

class FrozenFrames : public GfxTest {
  protected:
    u32 fixedMtx(const float m[4][4]) {
        const Mtx f = tst::toFixedMtx(m);
        return arena.put(f);
    }
    u32 light(u8 r, u8 g, u8 b, s8 x, s8 y, s8 z) {
        Light_t l{};
        l.col[0] = l.colc[0] = r;
        l.col[1] = l.colc[1] = g;
        l.col[2] = l.colc[2] = b;
        l.dir[0] = x, l.dir[1] = y, l.dir[2] = z;
        return arena.put(l);
    }

    // Builds, runs and reduces one case.
    Expected runCase(const Case& c) {
        tst::installRecordingBackend(c.windowW, 480);
        gfx_texture_cache_clear();
        rec().clip = {c.z01, c.invertY};
        Lcg rng{c.seed};
        static u8 texels[64 * 64 * 2];
        for (size_t i = 0; i < sizeof texels; i++) {
            texels[i] = static_cast<u8>(rng.next());
        }
        const u32 tex = arena.putBytes(texels, sizeof texels);

        DlBuilder b;
        b.otherMode(c.omh, c.oml);
        const tst::CombineSel none = gfxtest::kNone;
        switch (c.combine) {
        case kTex0Shade:
            b.combine({1, 15, 4, 7, 1, 7, 4, 7}, none);
            break;
        case kShade:
            b.combine(gfxtest::kShade, none);
            break;
        case kEnvPrim:
            b.combine({1, 5, 3, 4, 1, 5, 3, 4}, none);
            break;
        case kTwoTex:
            b.combine({1, 2, 4, 2, 1, 2, 4, 2}, {0, 15, 5, 7, 0, 7, 5, 7});
            break;
        default:
            b.combine({1, 15, 13, 4, 1, 7, 4, 7}, none);
            break;
        }
        b.primColor(0, 90, 200, 100, 50, 180).envColor(30, 60, 90, 120).fogColor(10, 20, 30, 200);
        if (c.grayscale) {
            b.grayscale(true).grayscaleColor(100, 110, 120, 130);
        }
        b.texture(0x8000, 0x7C00, 0, 0)
            .textureImage(0, 2, 31, tex)
            .setTile(0, 2, 8, 0, 0, 0, 0, 5, 0, 0, 5, 0)
            .loadBlock(0, 32 * 32 - 1, 0)
            .tileSize(0, 0, 0, 31 * 4, 31 * 4)
            .setTile(0, 2, 8, 256, 1, 0, 2, 4, 1, 0, 4, 1)
            .tileSize(1, 8, 4, 8 + 15 * 4, 4 + 15 * 4);
        if (c.target) {
            b.drawTarget(2);
        }
        b.extraGeometry(0, c.extra);
        if (c.fog == 1) {
            b.fog(static_cast<s16>(rng.range(200, 3000)), static_cast<s16>(rng.range(-2000, 500)));
        } else if (c.fog == 2) {
            b.fogFactor(false, true, 0.75f).fogFactor(true, true, -12.5f);
        }
        b.numLights(static_cast<u32>(c.lights));
        for (int l = 0; l < c.lights; l++) {
            b.moveMem(static_cast<u8>(GFX_MV_LIGHT0 + 2 * l),
                      light(static_cast<u8>(rng.range(0, 255)), static_cast<u8>(rng.range(0, 255)),
                            static_cast<u8>(rng.range(0, 255)), static_cast<s8>(rng.range(-127, 127)),
                            static_cast<s8>(rng.range(-127, 127)), static_cast<s8>(rng.range(-127, 127))));
        }
        b.moveMem(static_cast<u8>(GFX_MV_LIGHT0 + 2 * c.lights), light(40, 50, 60, 0, 0, 0));
        if (c.lookat) {
            b.moveMem(GFX_MV_LOOKAT_X, light(0, 0, 0, 90, 0, 90))
                .moveMem(GFX_MV_LOOKAT_Y, light(0, 0, 0, 0, 127, 0));
        }
        const float persp[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -0.2f, 0}};
        const float flat[4][4] = {{0.9f, 0, 0, 0}, {0, 0.8f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0.25f, 1.5f}};
        b.matrix(GFX_MTX_PROJECTION | GFX_MTX_LOAD, fixedMtx(c.behind ? persp : flat));
        b.setGeometry(c.geometry);

        // The seeded triangles cover the view many times over, more than one list may fill:
        // the commands run as lists of one block, or of eight triangle commands, each, which
        // send the backend the same calls as one list of them.
        int commandsInList = 0;
        const auto nextList = [&] {
            run(b.end());
            b = DlBuilder();
            commandsInList = 0;
        };
        for (int blk = 0; blk < c.blocks; blk++) {
            // A model-view per block: scale, a turn and a translation, pushed and popped.
            const float s = 1.0f / static_cast<float>(rng.range(90, 400));
            const float t = static_cast<float>(rng.range(-100, 100)) / 100.0f;
            const float mv[4][4] = {{s, s * t, 0, 0},
                                    {-s * t, s, 0, 0},
                                    {0, 0, s, 0},
                                    {t * 0.3f, -t * 0.2f, c.behind ? -1.5f + t : 0.1f * t, 1}};
            b.matrix(GFX_MTX_PUSH | GFX_MTX_LOAD, fixedMtx(mv));
            const int n = rng.range(8, 16);
            const int dest = c.triMode == 0 ? 0 : rng.range(0, 16);
            const std::vector<Vtx> verts = tst::seededVertices(rng, n, 400, -2048, 4096);
            b.vertices(static_cast<u32>(n), static_cast<u32>(dest), arena.putArray(verts));
            const int tris = rng.range(12, 40);
            for (int i = 0; i < tris;) {
                const int mode = c.triMode == 2 ? rng.range(0, 2) : c.triMode;
                if (mode == 0) {
                    u8 idx[4][3];
                    for (auto& tri : idx) {
                        for (u8& k : tri) {
                            k = static_cast<u8>(rng.range(0, n - 1));
                        }
                    }
                    b.tri4(idx);
                    i += 4;
                    commandsInList++;
                } else if (mode == 1) {
                    b.tri1(static_cast<u8>(dest + rng.range(0, n - 1)),
                           static_cast<u8>(dest + rng.range(0, n - 1)),
                           static_cast<u8>(dest + rng.range(0, n - 1)));
                    i++;
                    commandsInList++;
                } else {
                    // A state change between triangles of the same vertices.
                    b.depthBias(static_cast<s16>(rng.range(0, 3)))
                        .primColor(0, 0, static_cast<u8>(rng.next()), 10, 20, 30);
                    if (rng.range(0, 3) == 0) {
                        b.otherMode(c.omh ^ kBilinear, c.oml);
                    }
                }
                if (commandsInList == 8) {
                    nextList();
                }
            }
            b.popMatrix();
            nextList();
        }
        if (c.target) {
            b.drawTarget(0);
        }
        run(b.end());
        gfx_flush();

        Hash h;
        size_t tris = 0;
        for (const tst::GfxCall& call : rec().calls) {
            // Texture names depend on what ran before in the process.
            if (call.text.rfind("select_texture(", 0) == 0 || call.text.rfind("new_texture(", 0) == 0 ||
                call.text.rfind("delete_texture(", 0) == 0) {
                continue;
            }
            h.bytes(call.text.data(), call.text.size());
            for (float f : call.vbo) {
                u32 bits;
                std::memcpy(&bits, &f, sizeof bits);
                h.value(bits);
            }
            tris += call.tris;
        }
        for (const LoadedVertex& v : g_rsp.loaded_vertices) {
            const float f[7] = {v.x, v.y, v.z, v.w, v.u, v.v, v.fog_n};
            h.bytes(f, sizeof f);
            h.value(v.color);
            h.value(v.fog);
            h.value(v.clip_rej);
        }
        return {h.h, tris};
    }
};

TEST_F(FrozenFrames, EveryEmittedBitIsAsBefore) {
    const Case cases[] = {
        // name, seed, geometry, lights, lookat, fog, extra, combine, omh, oml, behind, triMode,
        // target, invertY, z01, width, blocks, grayscale
        {"unlit textured, four-triangle runs", 1, kZ | kBack, 0, false, 0, 0, kTex0Shade, kPersp, kZCmpUpd,
         false, 0, false, false, false, 640, 6, false},
        {"lit by one light, fog, back culling", 2, kLit | kFog | kZ | kBack, 1, false, 1, 0, kTex0Shade,
         kPersp, kFogBlend | kZCmpUpd, false, 0, false, false, false, 640, 6, false},
        {"three lights, front culling, bilinear", 3, kLit | kFront, 3, false, 0, 0, kEnvPrim,
         kPersp | kBilinear, 0, false, 0, false, false, false, 640, 5, false},
        {"texture generation from the model-view", 4, kLit | kGen | kBack, 2, false, 0, 0, kTex0Shade, kPersp,
         0, false, 0, false, false, false, 640, 4, false},
        {"linear texture generation from look-at", 5, kLit | kGen | kGenLin, 1, true, 0, 0, kTex0Shade,
         kPersp, 0, false, 1, false, false, false, 640, 4, false},
        {"behind the eye: near clipping and fog", 6, kFog | kZ | kBack, 0, false, 1, 0, kTex0Shade, kPersp,
         kFogBlend | kZCmpUpd, true, 0, false, false, false, 640, 8, false},
        {"behind the eye without rejection", 7, kFog, 0, false, 1, 0x100, kShade, kPersp, kFogBlend, true, 1,
         false, false, false, 640, 5, false},
        {"linear fog factors, single triangles", 8, kFog | kBack, 0, false, 2, 0, kEnvPrim, 0, kFogBlend,
         false, 1, false, false, false, 640, 6, false},
        {"two textures in two cycles", 9, kZ, 0, false, 0, 0, kTwoTex, kPersp | kTwoCycle | kBilinear,
         kZCmpUpd, false, 0, false, false, false, 640, 5, false},
        {"alpha and the level-of-detail input", 10, kLit | kBack, 1, false, 0, 0, kLodShadeAlpha, kPersp,
         kAlphaCvg | kMemBlend, true, 2, false, false, false, 640, 6, false},
        {"mixed commands with state changes", 11, kLit | kFog | kZ | kBack, 2, false, 1, 0, kTex0Shade,
         kPersp, kFogBlend | kZCmpUpd, true, 2, false, false, false, 640, 8, false},
        {"wide output, aspect pinned left", 12, kZ | kBack, 0, false, 0, 0x10, kTex0Shade, kPersp, kZCmpUpd,
         false, 0, false, false, false, 960, 5, false},
        {"wide output, aspect pinned right, capped", 13, kLit | kBack, 1, false, 0, 0x20 | 0x40, kShade,
         kPersp, 0, true, 2, false, false, false, 1280, 5, false},
        {"framebuffer target", 14, kLit | kZ | kBack, 1, false, 0, 0x10, kTex0Shade, kPersp, kZCmpUpd, false,
         0, true, false, false, 960, 4, false},
        {"inverted y and depth from 0 to 1", 15, kFog | kZ | kBack, 0, false, 1, 0, kTex0Shade, kPersp,
         kFogBlend | kZCmpUpd, true, 2, false, true, true, 640, 6, false},
        {"grayscale and alpha", 16, kBack, 0, false, 0, 0, kEnvPrim, kPersp, kAlphaCvg, false, 0, false,
         false, false, 640, 5, true},
        {"no culling, many blocks past one draw call", 17, kZ, 0, false, 0, 0, kShade, kPersp, kZCmpUpd,
         false, 0, false, false, false, 640, 30, false},
        {"lit, fog and everything single", 18, kLit | kFog | kFront, 3, true, 1, 0, kTex0Shade, kPersp,
         kFogBlend, true, 1, false, false, false, 640, 3, false},
    };
    const Expected frozen[] = {
        {0x498badb0c4b83857ull, 60},  {0x6c9590108b4e3d50ull, 58},  {0xb0a8491dcca7b94eull, 51},
        {0x2faf0d5d682ca23full, 31},  {0xd70eb6574050c31eull, 90},  {0xf5bd9e7a9733ed1ull, 110},
        {0x52b0dcf257fbae3aull, 102}, {0x654d01a23dcadc1eull, 60},  {0x9f6b07831b55a6efull, 146},
        {0x9f8c89b04d9f569bull, 143}, {0x3262051da419fadull, 110},  {0xc6dbb9e0ab5b5f65ull, 62},
        {0xa27652732df7e2e0ull, 119}, {0xf94d935591c139a4ull, 26},  {0xa081378af424db20ull, 92},
        {0x8dc663138e3ae6dull, 61},   {0x60205b8fe8d45192ull, 775}, {0xe32187e067bfa31full, 55},
    };
    static_assert(std::size(cases) == std::size(frozen));
    // Programs are made once per process: a first pass makes them all, so the hashed pass finds
    // the same backend calls whatever ran before it.
    for (const Case& c : cases) {
        runCase(c);
    }
    for (size_t i = 0; i < std::size(cases); i++) {
        const Expected got = runCase(cases[i]);
        EXPECT_EQ(got.hash, frozen[i].hash)
            << cases[i].name << ": {0x" << std::hex << got.hash << "ull, " << std::dec << got.tris << "}";
        EXPECT_EQ(got.tris, frozen[i].tris) << cases[i].name;
    }
}

// The same case twice gives the same output once its programs exist: the hash reads nothing
// left from an earlier case.
TEST_F(FrozenFrames, ACaseRepeatsExactly) {
    const Case c = {"repeat",
                    21,
                    kLit | kFog | kZ | kBack,
                    2,
                    false,
                    1,
                    0,
                    kTex0Shade,
                    kPersp,
                    kFogBlend | kZCmpUpd,
                    true,
                    2,
                    false,
                    false,
                    false,
                    640,
                    6,
                    false};
    runCase(c);
    const Expected a = runCase(c);
    const Expected b = runCase(c);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.tris, b.tris);
    EXPECT_GT(a.tris, 0u);
}

} // namespace
