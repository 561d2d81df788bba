#pragma once
// Breakable light fixtures: the spans of a room's expanded list drawn with a light texture,
// broken by shots (darkened vertices, glass shards) and kept dark across room reloads. The
// texture expansion records the spans, the room streaming clears and redarkens, the fire code
// breaks. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 kLightFixtures = 100;      // records a stage may have
constexpr s32 kDarkenedLights = 512;     // darkened vertices remembered, as a ring
constexpr s32 kNoLightFixtureSlot = 100; // no record open

struct s_lightfixture {
    s16 room; // 0: free
    s16 texnum;
    Gfx_le* start; // first command drawn with the light texture
    Gfx_le* end;   // the command after the span
};

struct s_darkened_light {
    s16 room;
    u16 index; // vertex within the room's vertex block
};
static_assert(sizeof(s_darkened_light) == 4);

extern s_lightfixture light_fixture_table[kLightFixtures];
extern s_darkened_light darkened_light_table[kDarkenedLights];
extern s32 current_light_fixture_room;
extern s32 current_light_fixture_slot;

// Clears both tables; the background load calls it for each stage.
void lightFixtureInitTables(void);
// Frees the room's records and makes it the room being expanded (before its primary list is
// expanded).
void clear_light_fixturetable_in_room(s32 room);
// The texture expansion's hooks: open a record at `pos` for the room being expanded (none when
// all 100 are used), name its texture, close it at `pos`.
void lightFixtureEntryBegin(Gfx_le* pos);
void lightFixtureSetTexnum(s32 texturenum);
void lightFixtureEntryEnd(Gfx_le* pos);
// The texture of the room's record whose span holds `gfx`, or -1.
s32 lightFixtureTexnumForGfx(const Gfx_le* gfx, s32 room);
// 1 for a breakable light texture.
s32 check_if_imageID_is_light(s32 texturenum);
// A shot hit triangle `kind` (0 one-triangle command, 1-4 the triangles of a four-triangle
// command) of `tricmd` in `room`: darkens it and the fixture's triangles near it and bursts
// glass along its edges. Nothing when the command is in no fixture or the light is broken.
void lightFixtureBreak(Gfx_le* tricmd, s32 kind, s32 room);
// Quarters again the vertices of `room` remembered as dark, after its block was reloaded.
void redarken_lights_in_room(s32 room);
