// Stage environments: the table, the choice of a stage's environment, derived fog values,
// blending and the fog commands.
#include "game/stage/fog.h"

#include <cstdio>
#include <cstdlib>

#include "core/vi.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/movetolv.h"
#include "game/prop/chrprop.h"
#include "options/diagnostics.h"
#include "game/stage/bg.h"
#include "kelm/level/kelm_level.h"
#include "video/video.h"

// Rows: Id, {near, far, {near fog, max vis, max obscure}, min vis, intensity}, {fog start,
// fog end} in thousandths, {sky RGB, clouds, cloud repeat, sky image, cloud RGB, water,
// water repeat, water image, water RGB, concavity}.
EnvironmentRecord fog_tables[kFogTableRows] = {
    {22,
     {15, 3500, {2000, 2500, 2000}, 0, 999},
     {996, 1000},
     {0, 0, 8, 1, 5000, 0, 170, 100, 40, 0, -1000, 0, 0, 0, 0, 30}},
    {23,
     {10, 10000, {2500, 5000, 800}, 0, 999},
     {996, 1000},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {24,
     {10, 3000, {2000, 3000, 500}, 0, 999},
     {996, 1000},
     {0, 0, 0, 1, 5000, 0, 255, 255, 255, 0, -1000, 0, 0, 0, 0, 0}},
    {25,
     {10, 1500, {0, 0, 0}, 0, 999},
     {996, 1000},
     {0, 0, 8, 1, 5000, 0, 255, 255, 255, 0, 0, 1, 0, 255, 255, 25}},
    {125,
     {20, 15000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {0, 0, 8, 1, 5000, 0, 255, 255, 255, 0, 0, 1, 0, 255, 255, 25}},
    {29,
     {10, 7500, {5000, 6000, 1000}, 0, 999},
     {996, 1000},
     {16, 24, 32, 1, 5000, 0, 225, 175, 100, 0, -1000, 0, 0, 0, 0, 25}},
    {30,
     {10, 3000, {1600, 2000, 800}, 0, 999},
     {996, 1000},
     {0, 0, 8, 1, 7500, 0, 70, 199, 186, 0, -1000, 1, 0, 255, 255, 25}},
    {31,
     {10, 5000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {40, 0, 0, 1, 10000, 0, 220, 0, 20, 0, 0, 0, 0, 0, 0, 0}},
    {33,
     {5, 15000, {3333, 4444, 600}, 0, 999},
     {995, 1000},
     {16, 48, 96, 1, 5000, 0, 255, 255, 255, 0, -1000, 0, 0, 0, 0, 0}},
    {933,
     {30, 15000, {3333, 4444, 600}, 0, 999},
     {995, 1000},
     {16, 48, 96, 1, 5000, 0, 255, 255, 255, 0, -1000, 0, 0, 0, 0, 0}},
    {34,
     {10, 5000, {0, 0, 0}, 0, 999},
     {990, 1000},
     {16, 32, 16, 0, 5000, 0, 255, 255, 255, 0, -1000, 0, 0, 0, 0, 0}},
    {134,
     {10, 1000, {0, 0, 0}, 0, 999},
     {990, 1000},
     {64, 128, 64, 0, 5000, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
    {35,
     {10, 15000, {6000, 8000, 800}, 0, 999},
     {996, 1000},
     {16, 48, 64, 1, 5000, 0, 25, 25, 25, 0, -1000, 0, 0, 0, 0, 0}},
    {36,
     {2, 2500, {4444, 5555, 800}, 0, 999},
     {996, 1000},
     {96, 96, 128, 1, 10000, 0, 240, 120, 30, 0, 0, 1, 0, 255, 255, 7}},
    {37,
     {10, 2500, {1500, 2500, 1000}, 0, 999},
     {996, 1000},
     {24, 32, 0, 0, 5000, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
    {38,
     {10, 6000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 24, 40, 1, 10000, 0, 160, 160, 190, 0, -500, 0, 0, 0, 0, 0}},
    {39,
     {10, 6000, {0, 0, 0}, 0, 999},
     {993, 1000},
     {8, 0, 8, 0, 5000, 0, 255, 255, 255, 0, -3000, 1, 0, 255, 255, 0}},
    {41,
     {10, 9500, {3333, 4444, 800}, 0, 999},
     {996, 1000},
     {96, 128, 160, 1, 5000, 0, 255, 255, 0, 0, -10000, 1, 0, 255, 255, 0}},
    {43,
     {2, 2000, {2500, 3055, 750}, 0, 999},
     {957, 1000},
     {32, 16, 16, 1, 5000, 0, 58, 17, 0, 0, -1000, 1, 0, 255, 255, 20}},
    {943,
     {2, 8000, {6000, 8000, 800}, 0, 999},
     {991, 1000},
     {32, 16, 16, 1, 5000, 0, 58, 17, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {27,
     {10, 10000, {1000, 15000, 750}, 0, 999},
     {996, 1050},
     {16, 0, 0, 1, 5000, 0, 58, 17, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {209,
     {10, 2500, {0, 0, 0}, 0, 999},
     {996, 1000},
     {128, 120, 112, 0, 0, 0, 130, 120, 110, 0, 0, 0, 0, 0, 0, 0}},
    {309,
     {10, 2000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {128, 120, 112, 0, 0, 0, 130, 120, 110, 0, 0, 0, 0, 0, 0, 0}},
    {409,
     {10, 1500, {0, 0, 0}, 0, 999},
     {996, 1000},
     {128, 120, 112, 0, 0, 0, 130, 120, 110, 0, 0, 0, 0, 0, 0, 0}},
    {241,
     {10, 7000, {3333, 4444, 800}, 0, 999},
     {996, 1000},
     {96, 128, 160, 1, 5000, 0, 255, 255, 0, 0, -10000, 1, 0, 255, 255, 0}},
    {341,
     {10, 5500, {3333, 4444, 800}, 0, 999},
     {996, 1000},
     {96, 128, 160, 1, 5000, 0, 255, 255, 0, 0, -10000, 1, 0, 255, 255, 0}},
    {441,
     {10, 4000, {3333, 4444, 800}, 0, 999},
     {996, 1000},
     {96, 128, 160, 1, 5000, 0, 255, 255, 0, 0, -10000, 1, 0, 255, 255, 0}},
    {238,
     {10, 6000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 24, 24, 1, 10000, 0, 120, 120, 120, 0, -500, 0, 0, 0, 0, 0}},
    {338,
     {10, 6000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 24, 24, 1, 10000, 0, 120, 120, 120, 0, -500, 0, 0, 0, 0, 0}},
    {438,
     {10, 6000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 24, 24, 1, 10000, 0, 120, 120, 120, 0, -500, 0, 0, 0, 0, 0}},
    {239,
     {10, 7500, {0, 0, 0}, 0, 999},
     {993, 1000},
     {8, 0, 8, 0, 5000, 0, 255, 255, 255, 0, -3000, 1, 0, 255, 255, 0}},
    {339,
     {10, 6000, {0, 0, 0}, 0, 999},
     {993, 1000},
     {8, 0, 8, 0, 5000, 0, 255, 255, 255, 0, -3000, 1, 0, 255, 255, 0}},
    {439,
     {10, 5000, {0, 0, 0}, 0, 999},
     {993, 1000},
     {8, 0, 8, 0, 5000, 0, 255, 255, 255, 0, -3000, 1, 0, 255, 255, 0}},
    {200, {10, 7500, {0, 0, 0}, 0, 999}, {996, 1000}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {300, {10, 6000, {0, 0, 0}, 0, 999}, {996, 1000}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {400, {10, 5000, {0, 0, 0}, 0, 999}, {996, 1000}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {40,
     {10, 20000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 80, 56, 1, 5000, 0, 255, 108, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {240,
     {10, 20000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 80, 56, 1, 5000, 0, 255, 108, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {340,
     {10, 20000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 80, 56, 1, 5000, 0, 255, 108, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {440,
     {10, 20000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {24, 80, 56, 1, 5000, 0, 255, 108, 0, 0, -1000, 1, 0, 255, 255, 0}},
    {231,
     {10, 5000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {40, 0, 0, 1, 10000, 0, 220, 0, 20, 0, 0, 0, 0, 0, 0, 0}},
    {331,
     {10, 5000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {40, 0, 0, 1, 10000, 0, 220, 0, 20, 0, 0, 0, 0, 0, 0, 0}},
    {431,
     {10, 5000, {0, 0, 0}, 0, 999},
     {996, 1000},
     {40, 0, 0, 1, 10000, 0, 220, 0, 20, 0, 0, 0, 0, 0, 0, 0}},
    {28,
     {10, 15000, {3000, 4000, 600}, 0, 999},
     {996, 1000},
     {0, 0, 0, 1, 7500, 0, 83, 72, 65, 0, -5000, 0, 0, 0, 0, 0}},
    {128,
     {30, 15000, {3000, 4000, 600}, 0, 999},
     {996, 1000},
     {0, 0, 0, 1, 7500, 0, 83, 72, 65, 0, -5000, 0, 0, 0, 0, 0}},
    {32,
     {10, 20000, {3000, 4000, 600}, 0, 999},
     {996, 1000},
     {16, 48, 96, 1, 5000, 0, 255, 255, 255, 0, -5000, 0, 0, 0, 0, 0}},
    {132,
     {10, 10000, {3000, 4000, 600}, 0, 999},
     {972, 1000},
     {0, 0, 0, 1, 7500, 0, 83, 10, 10, 0, -5000, 0, 0, 0, 0, 0}},
    {0, {0, 0, {0, 0, 0}, 0, 0}, {0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Skies for stages that fogLoadLevelEnvironment finds no fog_tables row for. The first row is the
// default, taken by position when no Id equals the stage, so it has to stay first.
const EnvironmentFoglessRecord fog_tables2[kFogTables2Rows] = {
    {-1, {0, 16, 64, 0, 5000, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
    {26, {16, 48, 96, 1, 3000, 0, 230, 230, 230, 1, -150, 2, 255, 255, 150, 0}},
    {54, {48, 64, 16, 0, 5000, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0}},
};

// Depth range and fog curve of the loaded record. A prop's fog strength is fa / depth + fb, with 0
// as no fog and 1 as full fog.
FogDetails g_CurFogDetails;
// End and start of the fog as fractions of the depth range: 996 in a record becomes 0.996. Despite
// its name, the second one is the start, not a difference.
f32 g_FarFogIntensity = 0, g_DifferenceFromFarFogIntensity = 0;
// The same end and start as distances. The largest float as the end means that fog hides nothing
// until a record is loaded.
f32 g_ScaledFarFogIntensity = 3.4028235e38f, g_ScaledDifferenceFromFarFogIntensity = 0;
// Counterparts worked out from the record's own far distance, without the draw and fog
// multipliers, for the gameplay tests in the authored pass.
f32 g_PortAuthoredFarFog = 10000, g_PortAuthoredScaledFarFogIntensity = 3.4028235e38f;
// 0 on a stage without a fog row: the fog commands are then left out and the visibility tests
// answer 1.
s32 g_FogSkyIsEnabled = 0;
// Points at s_current, a copy, and not at a table row. Only Fog and Sky are filled there, so
// distances have to come from g_CurFogDetails or fogRecordInForce.
EnvironmentRecord* g_fogCurrentEnvironment = nullptr;

namespace {

EnvironmentRecord s_current;  // fog ints and sky fields of the record in force
EnvironmentRecord* s_inForce; // the record loaded last (the working record while blending)
// Null on a fogless stage, which is what stops fogSwitchToSolosky2 there.
EnvironmentRecord* s_found;   // the table row chosen for the stage
// Chosen purely by table position, so inserting or reordering rows changes what a stage blends to:
// row 43 blends to 943 because 943 follows it.
EnvironmentRecord* s_next;    // the row after it: the blend target
EnvironmentRecord s_working;  // a blend's mix
// Points into the loaded record itself, or is null when that record has a near fog of 0.
decltype(EnvironmentRecord::Visibility.Nfd)* s_nearFog;
// Multipliers used by the last load. fogSetRenderFogColor compares them with the present ones to
// notice a changed setting.
f32 s_loadedDrawMult = 1, s_loadedFogMult = 1;
// Fraction and source of the running blend, cleared on each stage load so that portFogTransition
// does not report the previous stage's blend.
f32 s_blendFraction = 0;
EnvironmentRecord* s_blendFrom;

// The environment is read once, at the first call; changing the variable later has no effect.
bool traceOn() {
    static const bool on = std::getenv("QF_D176") != nullptr;
    return on;
}

// Linear search that stops at the row with Id 0, so rows after that one are not found. With
// duplicate Ids the first row wins.
EnvironmentRecord* findRow(u32 id) {
    for (int i = 0; i < kFogTableRows && fog_tables[i].Id != 0; i++) {
        if (fog_tables[i].Id == id) {
            return &fog_tables[i];
        }
    }
    return nullptr;
}

// Null past the end of the array. The result may also be the terminating row with Id 0, which
// fogSwitchToSolosky2 checks for itself.
EnvironmentRecord* rowAfter(EnvironmentRecord* r) {
    return r + 1 < fog_tables + kFogTableRows ? r + 1 : nullptr;
}

// Records the blend pair along with loading the row. Blends load through fogLoadCurrentEnvironment
// directly, so s_found and s_next keep naming the table rows throughout.
void chooseRow(EnvironmentRecord* r) {
    s_found = r;
    s_next = rowAfter(r);
    fogLoadCurrentEnvironment(r);
}

// A row whose fog starts at or past its end (only a mod can write one) would divide by zero
// in the fog word and the prop fog: its end is moved just past the start.
void clampFogRange(EnvironmentRecord* r) {
    // The correction is written into the record passed in, so a table row stays corrected and is
    // reported only the first time. A row with start 1000 and end 1000 gets the end 1001.
    if (r->Fog.DifferenceFromFarIntensity >= r->Fog.FarIntensity) {
        std::fprintf(stderr, "fog: row %u starts at %d, not below its end %d; end set to %d\n", r->Id,
                     r->Fog.DifferenceFromFarIntensity, r->Fog.FarIntensity,
                     r->Fog.DifferenceFromFarIntensity + 1);
        r->Fog.FarIntensity = r->Fog.DifferenceFromFarIntensity + 1;
    }
}

} // namespace

// Counts up to the terminating row, which is not included.
int fogTableRowsInUse(void) {
    int n = 0;
    while (n < kFogTableRows && fog_tables[n].Id != 0) {
        n++;
    }
    return n;
}

EnvironmentRecord* fogGetCurrentEnvironmentp(void) {
    return g_fogCurrentEnvironment;
}

decltype(EnvironmentRecord::Visibility.Nfd)* fogGetNearFogValuesP(void) {
    return s_nearFog;
}

// Null on a fogless stage. During a blend this is the mixed record, whose contents change with
// each blend step.
EnvironmentRecord* fogRecordInForce(void) {
    return s_inForce;
}

// Makes a record current: sets the view's depth range, derives the fog distances and curve, and
// copies Fog and Sky to s_current. The pointer is kept in s_inForce for later reloads, so the
// record must outlive the call; table rows and s_working both do.
void fogLoadCurrentEnvironment(EnvironmentRecord* r) {
    // Comes first because the curve below divides by end minus start.
    clampFogRange(r);
    const f32 drawMult = portDrawDistanceMultiplier();
    const f32 fogMult = portFogDistanceMultiplier();
    // The smaller multiplier sets the far distance: with draw 2 and fog 3, a far of 3500 becomes
    // 7000.
    const f32 mult = fogMult < drawMult ? fogMult : drawMult;
    const f32 vis = bgGetLevelVisibilityScale();
    // The near distance is held in Visibility.BlendMultiplier, whatever its name says. It is not
    // multiplied, and the view gets both values before the division by the level's visibility
    // scale.
    viSetZRange(r->Visibility.BlendMultiplier, r->Visibility.FarFog * mult);
    const f32 nearp = r->Visibility.BlendMultiplier / vis;
    const f32 farp = (r->Visibility.FarFog * mult) / vis;
    g_CurFogDetails.near = nearp;
    g_CurFogDetails.far = farp;
    g_FarFogIntensity = static_cast<f32>(r->Fog.FarIntensity) / 1000.0f;
    g_DifferenceFromFarFogIntensity = static_cast<f32>(r->Fog.DifferenceFromFarIntensity) / 1000.0f;
    // Interpolates between near and far. For row 22 with both multipliers and the scale at 1, the
    // end is 15 + 1.0 * 3485 = 3500 and the start 15 + 0.996 * 3485, about 3486.
    g_ScaledFarFogIntensity = nearp + g_FarFogIntensity * (farp - nearp);
    g_ScaledDifferenceFromFarFogIntensity = nearp + g_DifferenceFromFarFogIntensity * (farp - nearp);
    g_PortAuthoredFarFog = r->Visibility.FarFog;
    // Same formula with the record's unmultiplied far distance, so it equals
    // g_ScaledFarFogIntensity when the multiplier is 1.
    g_PortAuthoredScaledFarFogIntensity = nearp + g_FarFogIntensity * (r->Visibility.FarFog / vis - nearp);
    const f32 fe = g_FarFogIntensity, fs = g_DifferenceFromFarFogIntensity;
    // For 996 to 1000 this is 128 / 0.004 = 32000, the same factor that fogSetRenderFogColor packs
    // as an integer. Change the two together, or props and rooms will fog differently.
    const f32 k = 128.0f / (fe - fs);
    const f32 span = farp - nearp;
    // fa is negative, so strength grows with depth. Row 22 at multiplier and scale 1 gives fa of
    // about -2016 and fb of about 1.58: fog begins near depth 1276 and is full near 3476.
    g_CurFogDetails.fa = -k * farp * (nearp + 1.0f) / span / 255.0f;
    g_CurFogDetails.fb = ((farp + 1.0f) * k / span + (0.5f - fs) * 256.0f / (fe - fs)) / 255.0f;
    s_inForce = r;
    s_loadedDrawMult = drawMult;
    s_loadedFogMult = fogMult;
    s_current.Fog = r->Fog;
    s_current.Sky = r->Sky;
    g_fogCurrentEnvironment = &s_current;
    s_nearFog = r->Visibility.Nfd.NearFog != 0 ? &r->Visibility.Nfd : nullptr;
    g_FogSkyIsEnabled = 1;
}

// Picks the stage's record in this order: stage + 900 if the alternative is asked for, stage + 100
// per player, the plain row for the player count, then the fogless sky. Stage 38 with three
// players takes row 338; stage 22 with two finds no 222 and takes 200. An alternative without a
// row, such as 922, falls through to the normal search.
void fogLoadLevelEnvironment(s32 stage, s32 alternative) {
    // Reset to values that hide nothing, since the fogless path below does not load a record and
    // would otherwise keep the last stage's distances.
    g_ScaledDifferenceFromFarFogIntensity = 0;
    g_PortAuthoredFarFog = 10000;
    g_ScaledFarFogIntensity = 3.4028235e38f;
    g_PortAuthoredScaledFarFogIntensity = 3.4028235e38f;
    // Keeps fogSetRenderFogColor from reloading the previous stage's record on a fogless stage.
    s_inForce = nullptr;
    s_blendFraction = 0;
    s_blendFrom = nullptr;
    const s32 players = getPlayerCount();
    // One player must count as 0 here: with 1, stage 25 would look up 125, which is a separate
    // row.
    const s32 n = players > 1 ? players : 0;
    if (alternative) {
        if (EnvironmentRecord* r = findRow(static_cast<u32>(stage + 900))) {
            chooseRow(r);
            return;
        }
    }
    if (EnvironmentRecord* r = findRow(static_cast<u32>(stage + 100 * n))) {
        chooseRow(r);
        if (traceOn()) {
            std::fprintf(
                stderr,
                "D176 fog: matched fog_tables Id=%d (level_id=%d np=%d) Sky.Clouds=%d Sky.RGB=%d,%d,%d "
                "sizeof(EnvironmentRecord)=%d\n",
                static_cast<s32>(r->Id), stage, n, r->Sky.Clouds, r->Sky.Red, r->Sky.Green, r->Sky.Blue,
                static_cast<s32>(sizeof(EnvironmentRecord)));
        }
        return;
    }
    if (traceOn()) {
        std::fprintf(stderr, "D176 fog: NO fog_tables match for level_id=%d (np=%d) -> fogless fallback\n",
                     stage, n);
    }
    if (n > 1) {
        if (EnvironmentRecord* r = findRow(static_cast<u32>(100 * n))) {
            chooseRow(r);
            return;
        }
    }
    // Fogless stage: a fixed depth range, and only the sky fields of s_current are filled.
    // g_CurFogDetails keeps its old values, so its readers have to check g_FogSkyIsEnabled first,
    // as fogGetPropDistColor does.
    viSetZRange(15.0f, 10000.0f);
    g_FogSkyIsEnabled = 0;
    const EnvironmentFoglessRecord* sky = &fog_tables2[0];
    for (const EnvironmentFoglessRecord& row : fog_tables2) {
        if (row.Id == stage) {
            sky = &row;
        }
    }
    // Clears the Fog values of the previous stage before the sky is copied in.
    s_current = EnvironmentRecord{};
    s_current.Sky = sky->Sky;
    g_fogCurrentEnvironment = &s_current;
    s_nearFog = nullptr;
    s_found = nullptr;
    s_next = nullptr;
}

// Blends from the stage's row to the row after it, with t at 0 for the first and 1 for the second;
// t is not clamped. Each call starts again from the two table rows, so repeated calls do not add
// up. It does nothing when there is no pair to blend.
void fogSwitchToSolosky2(f32 t) {
    EnvironmentRecord* from = s_found;
    EnvironmentRecord* to = s_next;
    if (from == nullptr || to == nullptr || to->Id == 0) {
        return;
    }
    s_blendFrom = from;
    s_blendFraction = t;
    // Whatever is not mixed below, such as near fog, clouds and water, stays as in the first row.
    s_working = *from;
    const auto mix = [t](f32 a, f32 b) { return a + (b - a) * t; };
    s_working.Visibility.BlendMultiplier =
        mix(from->Visibility.BlendMultiplier, to->Visibility.BlendMultiplier);
    s_working.Visibility.FarFog = mix(from->Visibility.FarFog, to->Visibility.FarFog);
    // Fractions are cut off: from 957 to 991 at 0.25 gives 965.5, stored as 965.
    s_working.Fog.DifferenceFromFarIntensity =
        static_cast<s32>(mix(static_cast<f32>(from->Fog.DifferenceFromFarIntensity),
                             static_cast<f32>(to->Fog.DifferenceFromFarIntensity)));
    s_working.Fog.FarIntensity = static_cast<s32>(
        mix(static_cast<f32>(from->Fog.FarIntensity), static_cast<f32>(to->Fog.FarIntensity)));
    // Clears the low three bits, so a colour moves in steps of 8: from 96 to 24 at 0.25 gives 78,
    // stored as 72.
    const auto colour = [&](u8 a, u8 b) {
        return static_cast<u8>(static_cast<s32>(mix(static_cast<f32>(a), static_cast<f32>(b))) & ~7);
    };
    s_working.Sky.Red = colour(from->Sky.Red, to->Sky.Red);
    s_working.Sky.Green = colour(from->Sky.Green, to->Sky.Green);
    s_working.Sky.Blue = colour(from->Sky.Blue, to->Sky.Blue);
    // Leaves s_inForce on s_working, so a later multiplier change reloads the mix and not the
    // unblended row.
    fogLoadCurrentEnvironment(&s_working);
}

// Reports a running blend as its fraction, the ratio of the two rows' far distances and the
// target's sky colour, unmixed and unrounded. From row 43 to 943 the ratio is 8000 / 2000 = 4. On
// 0 the outputs are left untouched.
s32 portFogTransition(f32* fraction, f32* farRatio, u8 colour[3]) {
    static const f32 forced = [] {
        const char* v = std::getenv("QF_KLFOGFRAC");
        return v != nullptr ? std::strtof(v, nullptr) : 0.0f;
    }();
    f32 t = 0;
    // A fraction forced through the environment takes precedence over the running blend and works
    // without one.
    if (forced > 0 && s_found != nullptr && s_next != nullptr) {
        t = forced;
    } else if (s_blendFrom != nullptr && s_blendFraction > 0 && s_next != nullptr) {
        t = s_blendFraction;
    } else {
        return 0;
    }
    // Not null in either case: the first tests it, and s_blendFrom is set only from a non-null
    // s_found and cleared before another row is chosen.
    const EnvironmentRecord* from = s_found;
    // Guards the division below; written as a negation so that a NaN is turned away too.
    if (!(from->Visibility.FarFog > 0)) {
        return 0;
    }
    *fraction = t;
    *farRatio = s_next->Visibility.FarFog / from->Visibility.FarFog;
    colour[0] = s_next->Sky.Red;
    colour[1] = s_next->Sky.Green;
    colour[2] = s_next->Sky.Blue;
    return 1;
}

// Appends the fog commands for the record in force and returns the new end of the list, or the
// same pointer when there is no fog. The caller's list needs room for the four commands written
// here and for what the two portKelm calls append.
Gfx_le* fogSetRenderFogColor(Gfx_le* gdl) {
    if (!g_FogSkyIsEnabled || s_inForce == nullptr) {
        return gdl;
    }
    // Has to run before s_current is read, so that a multiplier changed during the stage reaches
    // the depth range and fog distances in the same pass.
    if (portDrawDistanceMultiplier() != s_loadedDrawMult || portFogDistanceMultiplier() != s_loadedFogMult) {
        fogLoadCurrentEnvironment(s_inForce);
    }
    const EnvironmentRecord* e = &s_current;
    gdl->w0 = 0xF8000000;
    // Red, green and blue from the top byte down, with the lowest byte full: 16, 48, 96 packs as
    // 0x103060FF.
    gdl->w1 = static_cast<u64>(static_cast<u32>(e->Sky.Red) << 24 | static_cast<u32>(e->Sky.Green) << 16 |
                               static_cast<u32>(e->Sky.Blue) << 8 | 0xFF);
    gdl++;
    const s32 start = e->Fog.DifferenceFromFarIntensity, end = e->Fog.FarIntensity;
    const s32 range = end - start > 0 ? end - start : 1;
    gdl->w0 = 0xBC000008;
    // Factor in the high half, offset in the low half. For 996 to 1000 the range is 4: 128000 / 4
    // = 32000 (0x7D00) and (500 - 996) * 256 / 4 = -31744 (0x8400), together 0x7D008400. The mask
    // is needed because a negative offset would otherwise overwrite the factor.
    gdl->w1 = static_cast<u64>(static_cast<u32>(128000 / range) << 16 |
                               (static_cast<u32>((500 - start) * 256 / range) & 0xFFFF));
    gdl++;
    // Start and end are passed in thousandths, as stored in the record. Both calls return the list
    // position at which writing goes on.
    gdl = portKelmRoomsFogLine(gdl, start, end);
    gdl = portKelmFogApply(gdl);
    gdl->w0 = 0xB7000000;
    gdl->w1 = 0x10000;
    gdl++;
    gdl->w0 = 0xBA000402;
    gdl->w1 = 0x20;
    return gdl + 1;
}

// Counterpart of fogSetRenderFogColor: names the same 0x10000 bit in a 0xB6 command. It leaves the
// fog colour and curve commands as they were.
Gfx_le* fogRenderClearFogMode(Gfx_le* gdl) {
    if (!g_FogSkyIsEnabled) {
        return gdl;
    }
    gdl->w0 = 0xB6000000;
    gdl->w1 = 0x10000;
    return gdl + 1;
}

namespace {

// Measures depth along the view direction, not straight-line distance, and compares it with the
// full-fog distance plus range. Without fog or without a camera the answer is 1, so nothing is
// dropped for lack of data.
s32 visibleWithin(const coord3d* pos, f32 range, f32 complete) {
    if (!g_FogSkyIsEnabled) {
        return 1;
    }
    const Mtxf* m = camGetWorldToScreenMtxf();
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    if (m == nullptr || eye == nullptr) {
        return 1;
    }
    // The first three entries in storage order.
    const f32 d =
        (pos->x - eye->x) * m->m[0][0] + (pos->y - eye->y) * m->m[0][1] + (pos->z - eye->z) * m->m[0][2];
    // The range lets a large object stay until all of it is past the fog: with 3500 and a range of
    // 200, depth 3700 still passes and 3701 does not. Only the far side is tested, so small and
    // negative depths pass.
    return d <= range + complete ? 1 : 0;
}

} // namespace

// Uses the multiplied distance, so the answer changes with the draw and fog settings.
s32 fogPositionIsVisibleThroughFog(const coord3d* pos, f32 range) {
    return visibleWithin(pos, range, g_ScaledFarFogIntensity);
}

// In the authored pass the unmultiplied distance is used, which keeps the answer independent of
// those settings.
s32 portFogPositionVisibleGameplay(const coord3d* pos, f32 range) {
    return visibleWithin(
        pos, range, portD466InAuthoredPass() ? g_PortAuthoredScaledFarFogIntensity : g_ScaledFarFogIntensity);
}

// For comparison with squared distances, which saves a square root. On a fogless stage the square
// overflows to infinity, and any finite distance is still below it.
f32 portFogScaledFarFogIntensitySquaredGameplay(void) {
    const f32 d = portD466InAuthoredPass() ? g_PortAuthoredScaledFarFogIntensity : g_ScaledFarFogIntensity;
    return d * d;
}

// The record's far distance before multiplier and visibility scale; 10000 on a fogless stage.
f32 portD466AuthoredFar(void) {
    return g_PortAuthoredFarFog;
}

// Returns 2 for no fog, 1 for partial and 0 for full fog. The colour is in 0 to 1 with the
// strength as fourth value; the early return leaves it unwritten.
s32 fogGetPropDistColor(PropRecord* prop, f32 colour[4]) {
    if (!g_FogSkyIsEnabled || prop == nullptr || prop->zDepth < 0.0f) {
        return 2;
    }
    f32 fraction = 0.0f;
    f32 rgb[3];
    // A result of 0 or more replaces the curve below, colour and strength included; a negative one
    // means the stage's own fog applies.
    const s32 hd = portKelmFogObj(prop->zDepth, &fraction, rgb);
    if (hd >= 0) {
        colour[0] = rgb[0];
        colour[1] = rgb[1];
        colour[2] = rgb[2];
        colour[3] = fraction;
        return hd;
    }
    colour[0] = s_current.Sky.Red / 255.0f;
    colour[1] = s_current.Sky.Green / 255.0f;
    colour[2] = s_current.Sky.Blue / 255.0f;
    const f32 strength =
        prop->zDepth != 0.0f ? g_CurFogDetails.fa / prop->zDepth + g_CurFogDetails.fb : 1e30f;
    // Stored unclamped, so it can lie below 0 or above 1; callers should go by the return value
    // for those cases.
    colour[3] = strength;
    // With row 22 at multiplier and scale 1, depth 1000 gives about -0.44 and returns 2, depth
    // 2000 gives 0.57 and returns 1, and depth 3500 gives just over 1 and returns 0.
    return strength < 0.0f ? 2 : (strength > 1.0f ? 0 : 1);
}
