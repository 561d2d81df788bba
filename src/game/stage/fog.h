#pragma once
// Stage environments: the fog and sky table, the choice of a stage's environment when a view
// starts, the derived fog distances, blending toward a second environment, and the fog
// commands emitted around room geometry. Game thread only.
#include <cstddef>

#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct EnvironmentRecord {
    u32 Id;
    struct {
        f32 BlendMultiplier;
        f32 FarFog;
        struct {
            f32 NearFog;
            f32 MaxVisRange;
            f32 MaxObfuscationRange;
        } Nfd;
        f32 MinVisrange;
        u32 Intensity;
    } Visibility;
    struct {
        s32 DifferenceFromFarIntensity;
        s32 FarIntensity;
    } Fog;
    struct {
        u8 Red, Green, Blue, Clouds;
        f32 CloudRepeat;
        s16 SkyImageId;
        f32 CloudRed, CloudGreen, CloudBlue;
        u8 IsWater;
        f32 WaterRepeat;
        s16 WaterImageId;
        f32 WaterRed, WaterGreen, WaterBlue, WaterConcavity;
    } Sky;
};
static_assert(sizeof(EnvironmentRecord) == 92);
static_assert(offsetof(EnvironmentRecord, Fog) == 32);
static_assert(offsetof(EnvironmentRecord, Sky) == 40);

constexpr int kFogTableRows = 48;
extern EnvironmentRecord fog_tables[kFogTableRows];

// A stage's sky and water without fog; Id -1 is the default row.
struct EnvironmentFoglessRecord {
    s32 Id;
    decltype(EnvironmentRecord::Sky) Sky;
};
constexpr int kFogTables2Rows = 3;
extern const EnvironmentFoglessRecord fog_tables2[kFogTables2Rows];

// Rows before the first row whose Id is 0.
int fogTableRowsInUse(void);

// Clipping range, fog distances and prop-fog coefficients of the environment in force.
struct FogDetails {
    f32 near, far;
    f32 fa, fb;
};
extern FogDetails g_CurFogDetails;
extern f32 g_FarFogIntensity, g_DifferenceFromFarFogIntensity;
extern f32 g_ScaledFarFogIntensity, g_ScaledDifferenceFromFarFogIntensity;
extern f32 g_PortAuthoredFarFog, g_PortAuthoredScaledFarFogIntensity;
// 1 while a fogged environment is in force.
extern s32 g_FogSkyIsEnabled;

// The current environment (fog ints, sky and water fields of the record in force), or null
// before the first choice. Tests may point it at their own record.
extern EnvironmentRecord* g_fogCurrentEnvironment;
EnvironmentRecord* fogGetCurrentEnvironmentp(void);
// The near-fog values of the record in force, null when it has none.
decltype(EnvironmentRecord::Visibility.Nfd)* fogGetNearFogValuesP(void);

// Chooses and loads the stage's environment (`alternative`: the stage's second sky).
void fogLoadLevelEnvironment(s32 stage, s32 alternative);
void fogLoadCurrentEnvironment(EnvironmentRecord* record);
// Blends the environment in force toward the next row of the table.
void fogSwitchToSolosky2(f32 fraction);
// The blend in effect for the HD fog: 1 with the fraction, far ratio and target colour.
s32 portFogTransition(f32* fraction, f32* farRatio, u8 colour[3]);
// The record in force and the blend target, for tests.
EnvironmentRecord* fogRecordInForce(void);

// Whether a point (world units) within `range` of the complete-fog distance along the view
// can be seen; always while fog is off. The gameplay form uses the authored distance while
// the authored pass is active.
s32 fogPositionIsVisibleThroughFog(const coord3d* pos, f32 range);
s32 portFogPositionVisibleGameplay(const coord3d* pos, f32 range);
f32 portFogScaledFarFogIntensitySquaredGameplay(void);
f32 portD466AuthoredFar(void);
// Fog colour (0..1) and strength of a prop at its depth: 2 when fog does not apply, 1 for a
// strength in [0, 1], 0 above 1.
struct PropRecord;
s32 fogGetPropDistColor(PropRecord* prop, f32 colour[4]);

// Fog commands before and after room geometry.
Gfx_le* fogSetRenderFogColor(Gfx_le* gdl);
Gfx_le* fogRenderClearFogMode(Gfx_le* gdl);
