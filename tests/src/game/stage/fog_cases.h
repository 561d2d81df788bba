#pragma once
// The environment choice, derived fog values, blending, fog commands and the sky's cloud
// scroll, shared by both programs' tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bg_world.h"
#include "PR/gbi.h"
#include "PR/gu.h"
#include "core/vi.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/player/movetolv.h"
#include "game/prop/chrprop.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/player/player.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/sky.h"

namespace fogtest {

using ::testing::HasSubstr;

inline void players(s32 n) {
    tst::stage9FilesOnce();
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(n);
    set_cur_player(0);
}

struct Choice {
    const char* what;
    s32 stage, players, alternative;
    s32 id; // the row chosen, 0 for a fogless stage
    u8 rgb[3];
    const char* trace; // a line of the QF_D176 trace, or ""
};

// Rows and traces worked from the table: 233 is missing, so two players on 33 fall back to
// the generic row 200; 9 has no row and takes the default fogless sky.
inline const Choice kChoices[] = {
    {"stage 33, one player",
     33,
     1,
     0,
     33,
     {16, 48, 96},
     "D176 fog: matched fog_tables Id=33 (level_id=33 np=0) Sky.Clouds=1 Sky.RGB=16,48,96 "
     "sizeof(EnvironmentRecord)=92\n"},
    {"stage 33, two players",
     33,
     2,
     0,
     200,
     {0, 0, 0},
     "D176 fog: NO fog_tables match for level_id=33 (np=2) -> fogless fallback\n"},
    {"stage 33, second sky", 33, 1, 1, 933, {16, 48, 96}, ""},
    {"stage 43, second sky", 43, 1, 1, 943, {32, 16, 16}, ""},
    {"stage 34, no second sky", 34, 1, 1, 34, {16, 32, 16}, "matched fog_tables Id=34"},
    {"stage 9, no row",
     9,
     1,
     0,
     0,
     {0, 16, 64},
     "D176 fog: NO fog_tables match for level_id=9 (np=0) -> fogless fallback\n"},
    {"stage 26, its fogless row", 26, 1, 0, 0, {16, 48, 96}, ""},
    {"stage 54, its fogless row", 54, 1, 0, 0, {48, 64, 16}, ""},
};

inline void environmentChoice() {
    ASSERT_EQ(fogTableRowsInUse(), 47);
    for (const Choice& c : kChoices) {
        SCOPED_TRACE(c.what);
        players(c.players);
        setenv("QF_D176", "1", 1);
        const std::string log = tst::stderrOf([&] { fogLoadLevelEnvironment(c.stage, c.alternative); });
        const EnvironmentRecord* inForce = fogRecordInForce();
        if (c.id != 0) {
            ASSERT_NE(inForce, nullptr);
            EXPECT_EQ(inForce->Id, static_cast<u32>(c.id));
            EXPECT_EQ(g_FogSkyIsEnabled, 1);
        } else {
            EXPECT_EQ(inForce, nullptr);
            EXPECT_EQ(g_FogSkyIsEnabled, 0);
        }
        const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Sky.Red, c.rgb[0]);
        EXPECT_EQ(e->Sky.Green, c.rgb[1]);
        EXPECT_EQ(e->Sky.Blue, c.rgb[2]);
        EXPECT_THAT(log, HasSubstr(c.trace));
    }
    players(1);
}

// Row 33 (near 5, far 15000, fog from 995 to 1000 thousandths) on a stage of visibility 1.
inline void derivedValuesAndFogWords() {
    players(1);
    fogLoadLevelEnvironment(33, 0);
    EXPECT_FLOAT_EQ(g_CurFogDetails.near, 5.0f);
    EXPECT_FLOAT_EQ(g_CurFogDetails.far, 15000.0f);
    EXPECT_FLOAT_EQ(g_FarFogIntensity, 1.0f);
    EXPECT_FLOAT_EQ(g_DifferenceFromFarFogIntensity, 0.995f);
    EXPECT_FLOAT_EQ(g_ScaledFarFogIntensity, 15000.0f);
    EXPECT_NEAR(g_ScaledDifferenceFromFarFogIntensity, 5.0f + 0.995f * 14995.0f, 0.01f);
    ASSERT_NE(fogGetNearFogValuesP(), nullptr);
    EXPECT_FLOAT_EQ(fogGetNearFogValuesP()->NearFog, 3333.0f);
    Gfx_le buf[8];
    const Gfx_le* end = fogSetRenderFogColor(buf);
    ASSERT_EQ(end - buf, 4);
    EXPECT_EQ(buf[0].w0, 0xF8000000u);
    EXPECT_EQ(buf[0].w1, 0x103060FFu);
    // 128000 / 5 = 25600; (500 - 995) * 256 / 5 = -25344, as 16 bits 0x9D00.
    EXPECT_EQ(buf[1].w0, 0xBC000008u);
    EXPECT_EQ(buf[1].w1, 0x64009D00u);
    EXPECT_EQ(buf[2].w0, 0xB7000000u);
    EXPECT_EQ(buf[2].w1, 0x10000u);
    EXPECT_EQ(buf[3].w0, 0xBA000402u);
    EXPECT_EQ(buf[3].w1, 0x20u);
    EXPECT_EQ(fogRenderClearFogMode(buf), buf + 1);
    EXPECT_EQ(buf[0].w0, 0xB6000000u);
    // A fogless stage emits neither.
    fogLoadLevelEnvironment(9, 0);
    EXPECT_EQ(fogSetRenderFogColor(buf), buf);
    EXPECT_EQ(fogRenderClearFogMode(buf), buf);
}

// Halfway from row 33 toward the next row (933): near 5 -> 30 gives 17.5, far stays 15000,
// the colour (equal) stays.
inline void blendAtHalf() {
    players(1);
    fogLoadLevelEnvironment(33, 0);
    fogSwitchToSolosky2(0.5f);
    EXPECT_FLOAT_EQ(g_CurFogDetails.near, 17.5f);
    EXPECT_FLOAT_EQ(g_CurFogDetails.far, 15000.0f);
    EXPECT_EQ(fogGetCurrentEnvironmentp()->Sky.Red, 16);
    f32 t = 0, ratio = 0;
    u8 rgb[3] = {};
    EXPECT_EQ(portFogTransition(&t, &ratio, rgb), 1);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    EXPECT_EQ(rgb[2], 96);
    fogLoadLevelEnvironment(33, 0);
    EXPECT_EQ(portFogTransition(&t, &ratio, rgb), 0) << "a new choice ends the blend";
}

// QF_KLFOGFRAC forces a blend fraction for the HD fog while a row and its next row exist;
// a fogless stage reports none.
inline void forcedFraction() {
    setenv("QF_KLFOGFRAC", "0.25", 1);
    players(1);
    fogLoadLevelEnvironment(43, 0); // row 43, then 943 (far 2000, then 8000)
    f32 t = 0, ratio = 0;
    u8 rgb[3] = {};
    EXPECT_EQ(portFogTransition(&t, &ratio, rgb), 1);
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FLOAT_EQ(ratio, 4.0f);
    EXPECT_EQ(rgb[0], 32);
    fogLoadLevelEnvironment(9, 0);
    EXPECT_EQ(portFogTransition(&t, &ratio, rgb), 0);
}

// A row whose fog starts at its end (a mod can write one) is moved to end = start + 1.
inline void emptyFogRangeIsClamped() {
    players(1);
    EnvironmentRecord saved = fog_tables[0];
    fog_tables[0].Fog.DifferenceFromFarIntensity = 1000;
    fog_tables[0].Fog.FarIntensity = 1000;
    const std::string log = tst::stderrOf([] { fogLoadLevelEnvironment(22, 0); });
    EXPECT_THAT(log, HasSubstr("fog: row 22 starts at 1000, not below its end 1000; end set to 1001\n"));
    EXPECT_EQ(fog_tables[0].Fog.FarIntensity, 1001);
    Gfx_le buf[8];
    fogSetRenderFogColor(buf);
    // 128000 / 1 and (500 - 1000) * 256 / 1, each kept to its 16 bits: no division by zero.
    EXPECT_EQ(buf[1].w1, 0xF4000C00u);
    fog_tables[0] = saved;
}

// Row 33 worked by hand: near 5, far 15000, k = 128 / 0.005 = 25600, span 14995;
// FA = -25600 x 15000 x 6 / 14995 / 255 = -602.55, FB = (15001 x 25600 / 14995 - 25344) / 255
// = 1.04408. Fog is complete at 15000 along the view.
inline void propFogAndVisibility() {
    players(1);
    fogLoadLevelEnvironment(33, 0);
    EXPECT_NEAR(g_CurFogDetails.fa, -602.55f, 0.01f);
    EXPECT_NEAR(g_CurFogDetails.fb, 1.04408f, 0.0001f);
    struct Case {
        f32 depth;
        s32 result;
    } cases[] = {{100, 2}, {1000, 1}, {20000, 0}, {-1, 2}};
    for (const Case& c : cases) {
        PropRecord prop{};
        prop.zDepth = c.depth;
        f32 colour[4] = {};
        EXPECT_EQ(fogGetPropDistColor(&prop, colour), c.result) << c.depth;
        if (c.depth == 1000) {
            EXPECT_NEAR(colour[3], 0.44153f, 0.0001f);
            EXPECT_FLOAT_EQ(colour[2], 96.0f / 255.0f);
        }
    }
    static Mtxf along{};
    along.m[0][2] = 1.0f; // the first three entries: distance along z
    currentPlayerSetMatrix10CC(&along);
    *tolvviewGetCurrentPlayersPosition() = {{0, 0, 0}};
    const coord3d far = {{0, 0, 16000}};
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&far, 0), 0);
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&far, 1000), 1) << "touching counts";
    EXPECT_FLOAT_EQ(portFogScaledFarFogIntensitySquaredGameplay(), 15000.0f * 15000.0f);
    EXPECT_FLOAT_EQ(portD466AuthoredFar(), 15000.0f);
    fogLoadLevelEnvironment(9, 0);
    PropRecord prop{};
    prop.zDepth = 1000;
    f32 colour[4];
    EXPECT_EQ(fogGetPropDistColor(&prop, colour), 2) << "fogless";
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&far, 0), 1);
}

// The cloud scroll: whole ticks (JPN) or the time step (PAL), 4096 taken off past 4096.
inline void skyTickWraps(bool pal) {
    g_SkyCloudOffset = 4095.0f;
    g_ClockTimer = 3;
    g_GlobalTimerDelta = 3.6f;
    skyTick();
    EXPECT_FLOAT_EQ(g_SkyCloudOffset, pal ? 4098.6f - 4096.0f : 2.0f);
    g_SkyCloudOffset = 4093.0f;
    g_ClockTimer = 3;
    g_GlobalTimerDelta = 3.0f;
    skyTick();
    EXPECT_FLOAT_EQ(g_SkyCloudOffset, 4096.0f) << "exactly 4096 stays";
}

} // namespace fogtest

namespace skytest {

// A one-player 320 x 240 view of stage 33's environment (clouds at 5000, no water, sky
// 16, 48, 96, white clouds) with the camera at (0, 175, 0) looking along +z.
inline void view() {
    fogtest::players(1);
    dynInitMemory();
    viSetXY(320, 240);
    viSetViewSize(320, 240);
    viSetViewPosition(0, 0);
    viSetFovY(60.0f);
    viSetAspect(4.0f / 3.0f);
    static Mtxf proj;
    u16 norm = 0;
    guPerspectiveF(proj.m, &norm, 60.0f, 4.0f / 3.0f, 10.0f, 10000.0f, 1.0f);
    currentPlayerSetProjectionMatrixF(&proj);
    currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
    const coord3d eye = {{0, 175, 0}}, look = {{0, 0, 1}}, up = {{0, 1, 0}};
    tolvviewUpdateCameraMatrices(&eye, &look, &up);
    fogLoadLevelEnvironment(33, 0);
}

struct Drawn {
    s32 pattern;
    std::vector<s32> fans; // vertex counts of the float-vertex commands
    s32 fills;
    s32 envColours;
    const PortFloatVtx* firstFan;
};

inline Drawn drawRays(const coord3d rays[4]) {
    static Gfx_le buf[256];
    const coord3d eye = {{0, 175, 0}};
    const Gfx_le* end = skyRenderCorners(buf, rays, &eye);
    Drawn d{skyLastCornerPattern(), {}, 0, 0, nullptr};
    for (const Gfx_le* g = buf; g < end; g++) {
        const u32 op = static_cast<u32>(g->w0 >> 24);
        if (op == 0x47) {
            d.fans.push_back(static_cast<s32>(g->w0 & 0xFFFF));
            if (d.firstFan == nullptr) {
                d.firstFan = reinterpret_cast<const PortFloatVtx*>(g->w1);
            }
        }
        d.fills += op == 0xF6;
        d.envColours += op == 0xFB;
    }
    return d;
}

// The camera pitched by `degrees` (up positive), and the rays through the view's corners.
inline void pitched(f32 degrees, coord3d rays[4]) {
    const f32 r = degrees * 3.14159265f / 180.0f;
    const coord3d eye = {{0, 175, 0}}, look = {{0, std::sin(r), std::cos(r)}},
                  up = {{0, std::cos(r), -std::sin(r)}};
    tolvviewUpdateCameraMatrices(&eye, &look, &up);
    skyGetWorldPosFromScreenPos(0, 0, &rays[0]);
    skyGetWorldPosFromScreenPos(319.9f, 0, &rays[1]);
    skyGetWorldPosFromScreenPos(0, 239.9f, &rays[2]);
    skyGetWorldPosFromScreenPos(319.9f, 239.9f, &rays[3]);
}

// Patterns of the view's corners: looking up (clouds only, two triangles), looking down (the
// water area filled, there being no water), level (the water area filled, the clouds as one
// quad snapped to the view's top and sides); and a diagonal pair of rays, which draws no plane.
inline void cornerPatterns() {
    view();
    struct Case {
        const char* what;
        f32 pitch;
        s32 pattern;
        std::vector<s32> fans;
        s32 fills, envColours;
    } cases[] = {
        {"looking up", 64, 15, {3, 3}, 0, 1},
        {"looking down", -64, 0, {}, 1, 0},
        {"level", 0, 12, {4}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coord3d rays[4];
        pitched(c.pitch, rays);
        const Drawn d = drawRays(rays);
        EXPECT_EQ(d.pattern, c.pattern);
        EXPECT_EQ(d.fans, c.fans);
        EXPECT_EQ(d.fills, c.fills);
        EXPECT_EQ(d.envColours, c.envColours);
    }
    const coord3d diagonal[4] = {{{-30, -5, 90}}, {{30, 5, 90}}, {{-30, 5, 90}}, {{30, -5, 90}}};
    const Drawn d6 = drawRays(diagonal);
    EXPECT_EQ(d6.pattern, 6);
    EXPECT_TRUE(d6.fans.empty());
    EXPECT_EQ(d6.fills + d6.envColours, 0);
    // Looking up the rays are steep: the vertices take the full cloud colour over the sky,
    // (1 - 16/255) x 255 + 16 = 255.
    coord3d rays[4];
    pitched(80, rays);
    const Drawn d = drawRays(rays);
    ASSERT_NE(d.firstFan, nullptr);
    EXPECT_EQ(d.firstFan[0].r, 255);
    EXPECT_EQ(d.firstFan[0].a, 255);
}

// A ray at the horizon takes the sky colour; the plane point is pulled in to 300,000.
inline void planePoints() {
    view();
    const coord3d level = {{0, 0, 100}};
    coord3d dst;
    f32 frac = -1;
    EXPECT_TRUE(skyIsScreenCornerInSky(&level, &dst, &frac));
    EXPECT_FLOAT_EQ(frac, 1.0f);
    EXPECT_NEAR(dst.z, 300000.0f, 1.0f);
    const coord3d down = {{0, -50, 100}};
    EXPECT_FALSE(skyIsScreenCornerInSky(&down, &dst, &frac));
    EXPECT_FLOAT_EQ(frac, 2.0f) << "1 - 2 x (-50) / 100";
    const coord3d up = {{0, 100, 100}};
    EXPECT_TRUE(skyIsScreenCornerInSky(&up, &dst, &frac));
    EXPECT_FLOAT_EQ(frac, 0.0f);
    EXPECT_NEAR(dst.y, 5000.0f, 0.01f);
    EXPECT_NEAR(dst.z, 4825.0f, 0.1f) << "(5000 - 175) / 100 x 100";
}

// One polygon through the drawing helpers in a 320 x 240 view: its commands and vertices.
struct Poly {
    std::vector<u32> ops;  // the first word of each command
    std::vector<u32> tris; // the triangle commands' second words
    const PortFloatVtx* v = nullptr;
    s32 n = 0;
};
inline Poly polyOf(const Gfx_le* buf, const Gfx_le* end) {
    Poly p;
    for (const Gfx_le* g = buf; g < end; g++) {
        p.ops.push_back(static_cast<u32>(g->w0));
        if (static_cast<u32>(g->w0 >> 24) == 0x47) {
            p.n = static_cast<s32>(g->w0 & 0xFF);
            p.v = reinterpret_cast<const PortFloatVtx*>(g->w1);
        }
        if (static_cast<u32>(g->w0 >> 24) == 0xBF) {
            p.tris.push_back(static_cast<u32>(g->w1));
        }
    }
    return p;
}
inline SkyRelated38 at(f32 sx, f32 sy, f32 s = 0, f32 t = 0) {
    return {sx, sy, 0, 2.0f, s, t, 10, 20, 30, 255};
}

// Triangles and quads: nothing for two vertices less than a quarter-pixel unit apart or no
// area; a drawn one as float vertices (x from -w to w across the view, y from w at the top)
// with its texture coordinates less the fold, its own when no fan was begun (the smallest s
// 4100 and t 2100 fold to 4096 and 2048), the fan's once one was (the smallest s -10 folds to
// -2048, t 0 to 0).
inline void fanAndPolygons() {
    view();
    static Gfx_le buf[16];
    const SkyRelated38 a = at(0, 0, 5000, 3000), b = at(400, 0, 6000, 2100), c = at(0, 400, 4100, 7000);
    const SkyRelated38 d = at(400, 400, 4500, 2500);
    struct Case {
        const char* what;
        s32 n; // 3: skyRenderTri(a, b, c); 4: skyRenderFull(a, b, c, d)
        SkyRelated38 v[4];
        s32 drawn; // vertices written, 0 for nothing
    } cases[] = {
        {"a triangle", 3, {a, b, c}, 3},
        {"two vertices half a unit apart", 3, {a, at(0.5f, 0.5f), c}, 0},
        {"three vertices in a line", 3, {a, b, at(800, 0)}, 0},
        {"a quad", 4, {a, b, c, d}, 4},
        {"a quad with two vertices the same", 4, {a, b, c, c}, 0},
        {"a quad whose first triangle has no area", 4, {a, b, c, at(800, 0)}, 0},
        {"a quad whose second triangle has no area", 4, {a, b, at(200, 200), d}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Gfx_le* end = k.n == 3 ? skyRenderTri(buf, k.v[0], k.v[1], k.v[2])
                                     : skyRenderFull(buf, k.v[0], k.v[1], k.v[2], k.v[3]);
        const Poly p = polyOf(buf, end);
        EXPECT_EQ(p.n, k.drawn);
        if (k.drawn == 0) {
            EXPECT_TRUE(p.ops.empty());
            continue;
        }
        EXPECT_EQ(p.ops[0], 0xB6000000u);
        EXPECT_EQ(p.ops[1], 0x47000000u | static_cast<u32>(k.drawn));
        EXPECT_EQ(p.ops[2], 0xB7000000u);
        const std::vector<u32> tris =
            k.drawn == 3 ? std::vector<u32>{0x000A14u} : std::vector<u32>{0x000A1Eu, 0x1E1400u};
        EXPECT_EQ(p.tris, tris);
        ASSERT_NE(p.v, nullptr);
        // a at the top left, b 100 pixels right, c 100 pixels down; w 2.
        EXPECT_FLOAT_EQ(p.v[0].x, -2.0f);
        EXPECT_FLOAT_EQ(p.v[0].y, 2.0f);
        EXPECT_FLOAT_EQ(p.v[0].w, 2.0f);
        EXPECT_FLOAT_EQ(p.v[1].x, (100.0f / 320.0f * 2.0f - 1.0f) * 2.0f);
        EXPECT_FLOAT_EQ(p.v[2].y, (1.0f - 100.0f / 240.0f * 2.0f) * 2.0f);
        EXPECT_FLOAT_EQ(p.v[0].s, 5000.0f - 4096.0f);
        EXPECT_FLOAT_EQ(p.v[0].t, 3000.0f - 2048.0f);
        EXPECT_FLOAT_EQ(p.v[1].t, 2100.0f - 2048.0f);
        EXPECT_EQ(p.v[2].b, 30);
    }
    // Five vertices are no polygon of the port's command.
    const SkyRelated38* five[5] = {&a, &b, &c, &d, &a};
    EXPECT_EQ(skyPortRenderPoly(buf, five, 5), buf);
    // A fan begun over vertices whose smallest s is -10.
    const SkyRelated38 fan[3] = {at(0, 0, -10, 0), at(8, 0, 9000, 9000), at(0, 8, 100, 100)};
    skyPortBeginFan(fan, 3);
    const Poly p = polyOf(buf, skyRenderTri(buf, a, b, c));
    ASSERT_EQ(p.n, 3);
    EXPECT_FLOAT_EQ(p.v[0].s, 5000.0f + 2048.0f);
    EXPECT_FLOAT_EQ(p.v[0].t, 3000.0f);
}

// The plane colour rule over the sky colour (0, 16, 48), per channel trunc((1 - S / 255) x P x
// (1 - frac) + S) worked by hand: at the horizon (frac 1) the sky colour; steep (frac 0) the
// plane over it: clouds (170, 100, 230) give 170, 0.937 x 100 + 16 = 109.7 and 0.812 x 230 + 48
// = 234.7; water (60, 200, 10) gives 60, 203.5 and 56.1; halfway 85, 62.9, 141.4 and 30, 109.7,
// 52.1. Alpha is 255 throughout; each helper takes its own plane's colour.
inline void vertexColours() {
    EnvironmentRecord env{};
    env.Sky.Red = 0;
    env.Sky.Green = 16;
    env.Sky.Blue = 48;
    env.Sky.CloudRed = 170;
    env.Sky.CloudGreen = 100;
    env.Sky.CloudBlue = 230;
    env.Sky.WaterRed = 60;
    env.Sky.WaterGreen = 200;
    env.Sky.WaterBlue = 10;
    EnvironmentRecord* const before = g_fogCurrentEnvironment;
    g_fogCurrentEnvironment = &env;
    struct Case {
        const char* what;
        bool water;
        f32 frac;
        u8 rgb[3];
    } cases[] = {
        {"clouds, steep", false, 0.0f, {170, 109, 234}},
        {"clouds, halfway", false, 0.5f, {85, 62, 141}},
        {"clouds, at the horizon", false, 1.0f, {0, 16, 48}},
        {"water, steep", true, 0.0f, {60, 203, 56}},
        {"water, halfway", true, 0.5f, {30, 109, 52}},
        {"water, at the horizon", true, 1.0f, {0, 16, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkyRelated18 v{1, 2, 3, 4, 5, 9, 9, 9, 9};
        (c.water ? skyChooseWaterVtxColour : skyChooseCloudVtxColour)(&v, c.frac);
        EXPECT_EQ(v.r, c.rgb[0]);
        EXPECT_EQ(v.g, c.rgb[1]);
        EXPECT_EQ(v.b, c.rgb[2]);
        EXPECT_EQ(v.a, 255);
        EXPECT_EQ(v.x, 1.0f) << "only the colour changes";
    }
    g_fogCurrentEnvironment = before;
}

// The float to 16.16 conversion: truncated toward zero on both sides, saturating past
// +-32767.9. That bound is 32767.900390625 as a float (9 bits of fraction: 461 / 512), so itself
// converts to 32767 x 65536 + 461 x 128 = 0x7FFFE680, and the next float up (0x7FFFE700
// converted) already saturates to it; the negative side mirrors it (-0x7FFFE680 = 0x80001980).
inline void fixedPoint() {
    const f32 bound = 32767.9f, inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 v;
        u32 want;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 0x00010000},
        {-1.0f, 0xFFFF0000},
        {0.5f, 0x00008000},
        {-0.5f, 0xFFFF8000},
        {1.5f / 65536.0f, 1},
        {-1.5f / 65536.0f, 0xFFFFFFFF}, // -1, not -2: toward zero
        {32767.0f, 0x7FFF0000},
        {bound, 0x7FFFE680},
        {std::nextafter(bound, inf), 0x7FFFE680},
        {40000.0f, 0x7FFFE680},
        {inf, 0x7FFFE680},
        {-bound, 0x80001980},
        {std::nextafter(-bound, -inf), 0x80001980},
        {-40000.0f, 0x80001980},
        {-inf, 0x80001980},
        {std::numeric_limits<f32>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(static_cast<u32>(sub_GAME_7F094298(c.v)), c.want);
    }
}

// The other helpers of the sky's arithmetic: the horizon point between two rays (a third of
// the way from (0, 10, 0) to (30, -20, 60), y 0; the middle of two at one height), the screen
// distance test (below one quarter-pixel unit), the clamp and trunc(v + 0.5).
inline void arithmeticHelpers() {
    coord3d out;
    const coord3d base = {{0, 10, 0}}, ref = {{30, -20, 60}}, level = {{30, 10, 60}};
    skyCalculateEdgeVertex(&base, &ref, &out);
    EXPECT_FLOAT_EQ(out.x, 10.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 20.0f);
    skyCalculateEdgeVertex(&base, &level, &out);
    EXPECT_FLOAT_EQ(out.x, 15.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 30.0f);
    const SkyRelated38 a = {100, 100, 0, 1, 0, 0, 0, 0, 0, 255};
    SkyRelated38 b = a;
    b.sx += 0.6f;
    b.sy += 0.6f; // 0.85 apart
    EXPECT_TRUE(skyVerticesAreTheSame(a, b));
    b.sy = a.sy;
    b.sx = a.sx + 1.0f;
    EXPECT_FALSE(skyVerticesAreTheSame(a, b)) << "one unit apart";
    EXPECT_EQ(skyClamp(-5, 0, 10), 0.0f);
    EXPECT_EQ(skyClamp(15, 0, 10), 10.0f);
    EXPECT_EQ(skyClamp(7, 0, 10), 7.0f);
    EXPECT_EQ(skyRound(2.5f), 3.0f);
    EXPECT_EQ(skyRound(2.49f), 2.0f);
    EXPECT_EQ(skyRound(-1.5f), -1.0f);
    EXPECT_EQ(skyRound(-1.6f), -1.0f) << "trunc(-1.1)";
    EXPECT_EQ(skyRound(-2.6f), -2.0f) << "trunc(-2.1)";
}

// The vertex projection in the view of view() (320 x 240 at (0, 0), 60 degrees, aspect 4/3,
// near 10, far 10000, the eye at (0, 175, 0) looking along +z), with the vertices scaled by k = 2
// and a water concavity of 2 pixels (8 quarter pixels up). At depth 1000 the view spans
// 1000 x tan 30 = 577.35 up and 4/3 of that, 769.80, to each side (world -x is to the right): a
// vertex on the axis lands on the centre (640, 480), one half-way to the top-right corner at
// (960, 240). Depth is (z'/w') x 511 + 511, z'/w' = 10010/9990 - 2 x 10 x 10000 / (9990 x 1000)
// = 0.981982 at 1000 away: 1012.79. A vertex outside the view is clamped to its edge (x 0, y
// 4 x 240 - 1); one behind the eye has g = 32767 and depth 0. The nudge moves a vertex more
// than a pixel inside the view 4 up; texture coordinates are scaled by 65535/65536. A view at
// (16, 8) moves every position by 4 x (16, 8).
inline void projection() {
    view();
    EnvironmentRecord e{};
    e.Sky.WaterConcavity = 2.0f;
    const f32 k = 2.0f;
    const auto vertex = [&](f32 x, f32 y, f32 z) {
        SkyRelated18 v{x * k, y * k, z * k, 1000.0f, 500.0f, 10, 20, 30, 255};
        return v;
    };
    const struct Case {
        const char* what;
        SkyRelated18 v;
        bool nudge;
        s32 left, top;
        f32 sx, sy, depth;
    } cases[] = {
        {"on the axis", vertex(0, 175, 1000), false, 0, 0, 640, 472, 1012.79f},
        {"on the axis, nudged", vertex(0, 175, 1000), true, 0, 0, 640, 468, 1012.79f},
        {"half-way to the top right", vertex(-384.90f, 175 + 288.675f, 1000), false, 0, 0, 960, 232,
         1012.79f},
        {"half-way to the top right, nudged", vertex(-384.90f, 175 + 288.675f, 1000), true, 0, 0, 960, 228,
         1012.79f},
        {"left of and below the view", vertex(2000, 175 - 2000, 1000), true, 0, 0, 0, 959, 1012.79f},
        {"behind the eye", vertex(0, 175, -1000), false, 0, 0, 640, 472, 0},
        {"a view at (16, 8)", vertex(0, 175, 1000), true, 16, 8, 704, 500, 1012.79f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viSetViewPosition(c.left, c.top);
        const SkyRelated38 o = sub_GAME_7F097388(c.v, k, c.nudge, &e);
        EXPECT_NEAR(o.sx, c.sx, 0.05f);
        EXPECT_NEAR(o.sy, c.sy, 0.05f);
        EXPECT_NEAR(o.depth, c.depth, 0.05f);
        EXPECT_FLOAT_EQ(o.s, 1000.0f * 65535.0f / 65536.0f);
        EXPECT_FLOAT_EQ(o.t, 500.0f * 65535.0f / 65536.0f);
        EXPECT_EQ(o.r, 10);
        EXPECT_EQ(o.g, 20);
        EXPECT_EQ(o.b, 30);
        EXPECT_EQ(o.a, 255);
    }
    viSetViewPosition(0, 0);
}

} // namespace skytest
