// Breakable light fixtures: recording, breaking and redarkening.
#include "game/stage/lights.h"

#include <cmath>
#include <cstdlib>

#include "game/math/matrix_types.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/glass.h"

// Remembers which display-list ranges draw lights and which room vertices have been darkened.
// Recording goes in order: clearing a room's rows selects that room, then each fixture is opened,
// given its texture number and closed. A break finds the fixture from the triangle command,
// darkens the triangle's vertices, throws shards into the glass pool and spreads the darkening to
// nearby triangles of the same fixture. The darkened table outlives a room's fixture rows, so
// redarkening can repeat the effect on the room's vertices.
s_lightfixture light_fixture_table[kLightFixtures];
s_darkened_light darkened_light_table[kDarkenedLights];
s32 current_light_fixture_room = 0;
s32 current_light_fixture_slot = kNoLightFixtureSlot;

namespace {

s32 s_nextDarkened = 0;

constexpr u32 kOpVertexLoad = 0x04;
constexpr u32 kOpTri1 = 0xBF;
constexpr u32 kOpTri4 = 0xB1;
constexpr u32 kRoomVertexSegment = 0x0E;
constexpr f32 kShardStep = 10.0f; // world units between shards along an edge
constexpr f32 kShardSize = 10.0f;

u32 op(const Gfx_le& g) {
    return static_cast<u32>(g.w0 >> 24) & 0xFF;
}

// The room's vertex block, or null with no usable room.
Vertex* roomBlock(s32 room, s32* count) {
    // Room 0 is refused because a zero room marks an empty row in both tables.
    if (g_BgRoomInfo == nullptr || g_BgRoomTable == nullptr || room <= 0 || room >= bgRoomTableRows() ||
        room >= g_MaxNumRooms) {
        return nullptr;
    }
    const s_room_info& ri = g_BgRoomInfo[room];
    // A vertex takes 16 bytes, so a smaller block holds none.
    if (ri.vertices == nullptr || ri.usize_point_index_binary < 16) {
        return nullptr;
    }
    *count = ri.usize_point_index_binary / 16;
    return static_cast<Vertex*>(ri.vertices);
}

s_lightfixture* fixtureOf(const Gfx_le* gfx, s32 room) {
    for (s_lightfixture& f : light_fixture_table) {
        // The range is half open, and an entry that has not been closed has a null end and can't
        // match.
        if (f.room != 0 && f.room == room && f.start != nullptr && f.end != nullptr && gfx >= f.start &&
            gfx < f.end) {
            return &f;
        }
    }
    return nullptr;
}

void quarter(Vertex& v) {
    // Dividing by four is not repeatable: 200 becomes 50, then 12. Callers must see to it that a
    // vertex is darkened once per load.
    v.r = static_cast<u8>(v.r >> 2);
    v.g = static_cast<u8>(v.g >> 2);
    v.b = static_cast<u8>(v.b >> 2);
    v.a = static_cast<u8>(v.a >> 2);
}

bool isDark(s32 room, s32 index) {
    for (const s_darkened_light& d : darkened_light_table) {
        if (d.room == room && d.index == index) {
            return true;
        }
    }
    return false;
}

void darken(s32 room, Vertex* block, s32 index) {
    // Keeps each vertex in the table once, which also keeps redarkening from dimming it twice.
    if (isDark(room, index)) {
        return;
    }
    darkened_light_table[s_nextDarkened] = {static_cast<s16>(room), static_cast<u16>(index)};
    // When the table is full the oldest row is overwritten, and that vertex no longer counts as
    // dark.
    s_nextDarkened = (s_nextDarkened + 1) % kDarkenedLights;
    quarter(block[index]);
}

// The block indices of triangle `kind` of `cmd` whose vertices `load` loaded. False when the
// triangle is not one of the command's or a slot lies outside the block (room data come from
// the cartridge, so a damaged list must not reach past it).
bool triangleVertices(const Gfx_le& cmd, s32 kind, const Gfx_le& load, s32 blockCount, s32 out[3]) {
    const u32 w0 = static_cast<u32>(cmd.w0), w1 = static_cast<u32>(cmd.w1);
    s32 s[3];
    if (op(cmd) == kOpTri1 && kind == 0) {
        // This command stores slots times ten, so a byte of 20 means slot 2.
        s[0] = static_cast<s32>(w1 >> 16 & 0xFF) / 10;
        s[1] = static_cast<s32>(w1 >> 8 & 0xFF) / 10;
        s[2] = static_cast<s32>(w1 & 0xFF) / 10;
    } else if (op(cmd) == kOpTri4 && kind >= 1 && kind <= 4) {
        // Four triangles are packed as 4-bit slots, two per triangle in w1 and the third in w0.
        // Kind 2 reads w1 bits 8 to 11 and 12 to 15, and w0 bits 4 to 7.
        s[0] = static_cast<s32>(w1 >> (8 * (kind - 1)) & 0xF);
        s[1] = static_cast<s32>(w1 >> (8 * (kind - 1) + 4) & 0xF);
        s[2] = static_cast<s32>(w0 >> (4 * (kind - 1)) & 0xF);
    } else {
        return false;
    }
    const u32 addr = static_cast<u32>(load.w1);
    if ((addr >> 24) != kRoomVertexSegment || (addr & 0x00FFFFFFu) % 16 != 0) {
        return false;
    }
    // Turns the segment offset into a block index, taking the load to fill slots from 0. An
    // address of 0x0E000040 gives 64 / 16 = 4, so slot 2 is vertex 6.
    const s32 first = static_cast<s32>((addr & 0x00FFFFFFu) / 16);
    for (int j = 0; j < 3; j++) {
        out[j] = first + s[j];
        if (out[j] >= blockCount) {
            return false;
        }
    }
    return true;
}

// The vertex load nearest before `at`, searching back to `begin`.
const Gfx_le* loadBefore(const Gfx_le* begin, const Gfx_le* at) {
    // The search includes the command at `at` itself.
    for (const Gfx_le* g = at; g >= begin; g--) {
        if (op(*g) == kOpVertexLoad) {
            return g;
        }
    }
    return nullptr;
}

bool nearDarkVertex(s32 room, const Vertex* block, s32 blockCount, const s32 tri[3], s32 limit) {
    for (int j = 0; j < 3; j++) {
        const coord16& p = block[tri[j]].coord;
        for (const s_darkened_light& d : darkened_light_table) {
            // The block count is checked here because the rows outlive the block they were made
            // from.
            if (d.room != room || d.index >= blockCount) {
                continue;
            }
            const coord16& q = block[d.index].coord;
            // Sum of the axis differences, not the straight-line distance, in the units of the
            // vertex coordinates: offsets of 30, 40 and 0 count as 70.
            const s32 dist = std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z);
            if (dist < limit) {
                return true;
            }
        }
    }
    return false;
}

// Shards every 10 world units from a to b (file units, room frame).
void shardsAlong(const Vertex& a, const Vertex& b, const coord3d& origin, f32 inv) {
    const f32 dx = static_cast<f32>(b.coord.x - a.coord.x), dy = static_cast<f32>(b.coord.y - a.coord.y),
              dz = static_cast<f32>(b.coord.z - a.coord.z);
    // The step is a fraction of the edge: 70 file units with inv 0.5 are 35 world units, so step
    // is about 0.286 and four shards appear. An edge of zero length divides to infinity and gives
    // one shard at a.
    const f32 step = kShardStep / (std::sqrt(dx * dx + dy * dy + dz * dz) * inv);
    if (!(step > 0.0f)) {
        return;
    }
    for (f32 t = 0.0f; t < 1.0f; t += step) {
        coord3d at = {{(origin.x + a.coord.x + dx * t) * inv, (origin.y + a.coord.y + dy * t) * inv,
                       (origin.z + a.coord.z + dz * t) * inv}};
        glassCreateShard(&at, 0.0f, kShardSize);
    }
}

} // namespace

void lightFixtureInitTables(void) {
    for (s_lightfixture& f : light_fixture_table) {
        f = {};
    }
    for (s_darkened_light& d : darkened_light_table) {
        d = {};
    }
    s_nextDarkened = 0;
    current_light_fixture_room = 0;
    current_light_fixture_slot = kNoLightFixtureSlot;
}

void clear_light_fixturetable_in_room(s32 room) {
    // Only fixture rows go. Darkened rows stay, as they are needed to dim the room again.
    for (s_lightfixture& f : light_fixture_table) {
        if (f.room == room) {
            f = {};
        }
    }
    current_light_fixture_room = room;
    current_light_fixture_slot = kNoLightFixtureSlot;
}

void lightFixtureEntryBegin(Gfx_le* pos) {
    // With no free row the slot keeps this value, so the texture and end calls that follow do
    // nothing and the fixture goes unrecorded.
    current_light_fixture_slot = kNoLightFixtureSlot;
    for (s32 i = 0; i < kLightFixtures; i++) {
        if (light_fixture_table[i].room == 0) {
            light_fixture_table[i] = {static_cast<s16>(current_light_fixture_room), -1, pos, nullptr};
            current_light_fixture_slot = i;
            return;
        }
    }
}

void lightFixtureSetTexnum(s32 texturenum) {
    if (current_light_fixture_slot < kNoLightFixtureSlot) {
        light_fixture_table[current_light_fixture_slot].texnum = static_cast<s16>(texturenum);
    }
}

void lightFixtureEntryEnd(Gfx_le* pos) {
    if (current_light_fixture_slot < kNoLightFixtureSlot) {
        light_fixture_table[current_light_fixture_slot].end = pos;
    }
    current_light_fixture_slot = kNoLightFixtureSlot;
}

s32 lightFixtureTexnumForGfx(const Gfx_le* gfx, s32 room) {
    const s_lightfixture* f = fixtureOf(gfx, room);
    // -1 means either no fixture at this command or one whose texture was never set.
    return f != nullptr ? f->texnum : -1;
}

s32 check_if_imageID_is_light(s32 texturenum) {
    switch (texturenum) {
    case 201:
    case 203:
    case 205:
    case 252:
    case 254:
    case 255:
    case 256:
    case 428:
    case 982:
    case 1383:
        return 1;
    default:
        return 0;
    }
}

void lightFixtureBreak(Gfx_le* tricmd, s32 kind, s32 room) {
    // 1
    const s_lightfixture* f = fixtureOf(tricmd, room);
    s32 count = 0;
    Vertex* block = roomBlock(room, &count);
    const Gfx_le* list = block != nullptr ? g_BgRoomInfo[room].ptr_expanded_mapping_info : nullptr;
    // A command ahead of the list start would give the backward search nothing to scan. All checks
    // come before the first write, so a refused break changes nothing.
    if (f == nullptr || list == nullptr || tricmd < list) {
        return;
    }
    const Gfx_le* load = loadBefore(list, tricmd);
    s32 tri[3];
    if (load == nullptr || !triangleVertices(*tricmd, kind, *load, count, tri)) {
        return;
    }
    // 2
    for (s32 v : tri) {
        // One dark corner is enough to stop, so hitting a broken light again throws no more
        // shards. This has to come before the darkening below, which would make it always true.
        if (isDark(room, v)) {
            return;
        }
    }
    // 3
    for (s32 v : tri) {
        darken(room, block, v);
    }
    // 4
    const coord3d origin = g_BgRoomTable[room].pos;
    const f32 inv = room_data_float2;
    shardsAlong(block[tri[1]], block[tri[0]], origin, inv);
    shardsAlong(block[tri[2]], block[tri[0]], origin, inv);
    shardsAlong(block[tri[2]], block[tri[1]], origin, inv);
    // 5
    const s32 limit = static_cast<s32>(room_data_float1 * 100.0f);
    // The fixture's first triangles may use vertices loaded before its start, so the search goes
    // back to the start of the room's list.
    const Gfx_le* current = loadBefore(list, f->start);
    for (const Gfx_le* g = f->start; g < f->end; g++) {
        if (op(*g) == kOpVertexLoad) {
            current = g;
            continue;
        }
        if (current == nullptr || (op(*g) != kOpTri1 && op(*g) != kOpTri4)) {
            continue;
        }
        // A single-triangle command is tried as kind 0, a four-triangle one as kinds 1 to 4.
        for (s32 k = op(*g) == kOpTri1 ? 0 : 1; k <= (op(*g) == kOpTri1 ? 0 : 4); k++) {
            s32 t[3];
            // The order matters, as t is filled only when the first call succeeds. Vertices
            // darkened here join the table at once, so the dark area can spread from triangle to
            // triangle, but only forward through this one pass.
            if (triangleVertices(*g, k, *current, count, t) && nearDarkVertex(room, block, count, t, limit)) {
                for (s32 v : t) {
                    darken(room, block, v);
                }
            }
        }
    }
}

void redarken_lights_in_room(s32 room) {
    s32 count = 0;
    Vertex* block = roomBlock(room, &count);
    if (block == nullptr) {
        return;
    }
    for (const s_darkened_light& d : darkened_light_table) {
        if (d.room == room && d.index < count) {
            // Meant for freshly loaded vertices: a second call on the same block would quarter
            // them again, since nothing here checks whether they are already dim.
            quarter(block[d.index]);
        }
    }
}
