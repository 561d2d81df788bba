#pragma once
// The compiled fog and sky table: one record per environment, the rows in use ended by a row
// whose Id is 0. The rows themselves are data of the original program that is not known here;
// the table is declared with its shape and left empty.
#include <cstddef>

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

// Rows before the first row whose Id is 0.
int fogTableRowsInUse(void);

// The current fog and sky environment, or null. Stand-in: the fog loader will select it;
// until then it is whatever g_fogCurrentEnvironment points at (null at start).
extern EnvironmentRecord* g_fogCurrentEnvironment;
EnvironmentRecord* fogGetCurrentEnvironmentp(void);
