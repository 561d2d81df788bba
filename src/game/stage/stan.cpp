// Stand tiles: the tile file, its check and fix-up, the room index, names, single-tile
// queries and the searches for the tile under a position.
#include "game/stage/stan.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "core/token.h"
#include "debug/deb.h"
#include "game/main/dyn.h"
#include "game/stage/bg.h"
#include "game/stage/frame_trace.h"
#include "game/stage/stanwalk.h"
#include "kernel/port_addr.h"

// Checks a stage's tile file, turns its offsets into pointers, indexes the tiles by room and
// answers position queries on them. Loading runs in a fixed order: stanCheckFile,
// stanDetermineEOF, then stanLoadFile; the later two refuse a file that the check did not pass.
// setLevelScale belongs after stanLoadFile, which puts the scale back to 1. Records lie back to
// back, and stanNextTile steps through them by the sizes in this table, indexed by point count.
// Tile points are in file units: world positions are multiplied by level_scale to reach them and
// by inv_level_scale to come back.
const u32 list_of_tilesizes[12] = {32, 32, 32, 32, 40, 48, 56, 64, 72, 80, 88, 0};
const u8 g_StanTileSpecialFlags[16] = {0x8D, 0x86, 0x04, 0xC5, 0x9D, 0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// This and its inverse have to change together, which setLevelScale takes care of.
f32 level_scale = 1.0f;
f32 inv_level_scale = 1.0f;
StanPrefixRecord* stan_prefix = nullptr;
// Lies 128 bytes before the first record. Links count 8-byte steps from here, so link 16 is the
// first record.
u8* standTileStart = nullptr;
// The start of the last record, not the address past it; null when no tiles are loaded.
StandTile* stanTileEnd = nullptr;
StandTile* ptr_firstroom_0 = nullptr;
s32 m_stanRegion = 0;
// Null for a room without tiles, so searches must test it before use.
StandTile* firststaninroom[kStanMaxRooms];
StanRoomBounds g_StanRoomBounds[kStanMaxRooms];
// The highest room number with a tile, plus 1; 0 when there are no tiles. It limits the loop over
// rooms.
s32 dword_CODE_bss_8007B9DC = 0;
s32 stanlinelog_flag = 0;

namespace {

s32 s_debugEntry = 0;

// What stanCheckFile learnt about the file it passed: where its records start and end.
struct CheckedFile {
    // Compared with the pointer given to the later steps, so the result of a check holds for that
    // one file only.
    StanPrefixRecord* file = nullptr;
    // 0 means that no file has passed. A real first record starts at 24 or later, after the 8-byte
    // head, at least one slot and the 0 slot.
    u32 first = 0;   // offset of the first record
    u32 end = 0;     // offset just past the last record kept
    s32 records = 0; // records kept
};
CheckedFile s_checked;

// The records of the loaded file: [s_first, s_end). Both null for an empty file.
StandTile* s_first = nullptr;
StandTile* s_end = nullptr;
s32 s_tileCount = 0;

// Copying avoids any demand on the alignment of the pointer.
u32 readU32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u64 readU64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// A relocated slot value as a host pointer: 0 stays null, the image window is translated.
void* translate(u32 sum) {
    if (sum == 0) {
        return nullptr;
    }
    // With image-relative addressing off, or for a sum outside the window, the value is taken as a
    // host address as it stands.
    if (g_portUseImageRel && sum >= PORT_ADDR_IMAGE_WINDOW && sum < PORT_ADDR_IMAGE_WINDOW_END) {
        return portConToHost(sum);
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(sum));
}

// With s_first null, the loops over the tiles end before their first step.
void useNoRecords() {
    s_first = s_end = nullptr;
    s_tileCount = 0;
    stanTileEnd = nullptr;
}

f32 px(const StandTilePoint* p) {
    return static_cast<f32>(p->x);
}
f32 pz(const StandTilePoint* p) {
    return static_cast<f32>(p->z);
}

// Signed distance of (x, z) from the line s->e; positive on the tile's inner side.
f32 edgeDistance(const StandTilePoint* s, const StandTilePoint* e, f32 x, f32 z, f32 degenerate, bool toEnd) {
    const f32 ex = px(e) - px(s);
    const f32 ez = pz(e) - pz(s);
    const f32 len = std::sqrt(ex * ex + ez * ez);
    // An edge without length has no side. With `toEnd` the result is the plain distance to the
    // point, never negative, so the edge cannot put a position outside; otherwise the caller's
    // value is returned.
    if (len == 0.0f) {
        if (!toEnd) {
            return degenerate;
        }
        const f32 dx = x - px(e);
        const f32 dz = z - pz(e);
        return std::sqrt(dx * dx + dz * dz);
    }
    // For an edge from (0, 0) to (0, 10) and the position (3, 5) this is (3 x 10 - 5 x 0) / 10 =
    // 3, on the inner side. At x = -3 it is -3.
    return ((x - px(s)) * ez - (z - pz(s)) * ex) / len;
}

// Wraps in both directions, so the edge after the last needs no special case: 3 gives point 0 and
// -1 gives point 2.
StandTilePoint* triplePoint(StandTile* tile, s32 t) {
    return stanOrderedPoint(tile, ((t % 3) + 3) % 3);
}

void worldPoint(const StandTilePoint* p, coord3d* out) {
    out->x = static_cast<f32>(p->x) * inv_level_scale;
    out->y = static_cast<f32>(p->y) * inv_level_scale;
    out->z = static_cast<f32>(p->z) * inv_level_scale;
}

} // namespace

// ---- loading ----

s32 stanCheckFile(StanPrefixRecord* file, u32 size) {
    // Cleared before the tests, so that a refusal at any return below leaves `first` at 0 and
    // blocks the later steps.
    s_checked = CheckedFile{};
    s_checked.file = file;
    const u8* bytes = reinterpret_cast<const u8*>(file);
    // 24 bytes is the smallest prefix: 8 for the head, 8 for one slot and 8 for the 0 slot that
    // ends the list.
    if (!file || size < 24) {
        osSyncPrintf("stan: file of %u bytes has no prefix; no tiles loaded\n", size);
        return 0;
    }
    // The slots: each inside the file, the list ended inside it.
    u32 slot = 8;
    for (;; slot += 8) {
        if (slot + 8 > size) {
            osSyncPrintf("stan: prefix slots run past the file's end; no tiles loaded\n");
            return 0;
        }
        const u64 value = readU64(bytes + slot);
        if (value == 0) {
            break;
        }
        // Just the low 32 bits of a slot are taken as the offset.
        if (static_cast<u32>(value) >= size) {
            osSyncPrintf("stan: prefix slot at 0x%x points outside the file; no tiles loaded\n", slot);
            return 0;
        }
    }
    const u32 first = slot + 8;
    // An empty list stops at slot 8 and is refused. With a single slot the list ends at 16, so the
    // first record is at 24 and the slot must hold 24.
    if (slot == 8 || static_cast<u32>(readU64(bytes + 8)) != first) {
        osSyncPrintf("stan: first slot does not name the first record; no tiles loaded\n");
        return 0;
    }
    // The records: to the 0 word, the file's end, or a record the loader cannot step over.
    u32 pos = first;
    s32 records = 0;
    while (pos + 4 <= size && readU32(bytes + pos) != 0) {
        // Fewer than 8 bytes are left, too few for the record's header.
        if (pos + 8 > size) {
            break;
        }
        const StandTile* tile = reinterpret_cast<const StandTile*>(bytes + pos);
        const s32 count = stanPointCount(tile);
        // Sizes are given for up to 10 points. The table's entry for 11 is 0, which would keep the
        // walk on the same record for ever, and higher counts lie past its end.
        if (count > 10) {
            osSyncPrintf("stan: record at 0x%x has %d points; the records end there\n", pos, count);
            break;
        }
        // A record takes 8 bytes plus 8 per point, but at least the room of three points: 2 points
        // still take 32 bytes, 5 take 48. So the three indices in the header may go up to 2 even
        // when the count is lower.
        const s32 room = count < 3 ? 3 : count;
        if (stanHeaderC(tile) >= room || stanHeaderD(tile) >= room || stanHeaderE(tile) >= room) {
            osSyncPrintf("stan: record at 0x%x names a point it does not hold; the records end there\n", pos);
            break;
        }
        // A record cut off by the end of the file is dropped, and the ones before it are kept.
        if (pos + list_of_tilesizes[count] > size) {
            break;
        }
        pos += list_of_tilesizes[count];
        records++;
    }
    // Links: only the start of a kept record is a neighbour.
    std::vector<bool> starts((pos - first) / 8 + 1, false);
    // Record sizes are multiples of 8, so one mark for every 8 bytes covers all possible starts.
    for (u32 at = first; at < pos;
         at += list_of_tilesizes[stanPointCount(reinterpret_cast<const StandTile*>(bytes + at))]) {
        starts[(at - first) / 8] = true;
    }
    // Link 16 comes out at the first record and link 20 at 32 bytes after it. With `first` below
    // 128 this wraps, and adding the link's bytes wraps it back.
    const u32 base = first - 128;
    for (u32 at = first; at < pos;) {
        StandTile* tile = reinterpret_cast<StandTile*>(reinterpret_cast<u8*>(file) + at);
        const s32 count = stanPointCount(tile);
        for (s32 i = 0; i < count; i++) {
            StandTilePoint* p = stanPoints(tile) + i;
            const u32 target = base + 8u * p->link;
            // Links up to 15 fall before the first record and are left as they are. A higher one
            // that hits the middle of a record, or a record that was not kept, becomes 0, so
            // following links cannot lead outside the kept tiles.
            if (p->link > 15 && !(target >= first && target < pos && starts[(target - first) / 8])) {
                p->link = 0;
            }
        }
        at += list_of_tilesizes[count];
    }
    // Stored last, when the prefix has passed and the links are settled; this is what lets the
    // later steps accept the file. A file without records also gets here, with `end` equal to
    // `first`.
    s_checked.first = first;
    s_checked.end = pos;
    s_checked.records = records;
    return records;
}

void stanDetermineEOF(StanPrefixRecord* file, s32 origBase, u32 newBase) {
    stan_prefix = file;
    useNoRecords();
    // Moves offsets from the base the file was made for to the new one. The subtraction may wrap,
    // since only the 32-bit sum counts: from base 0 to 0x1000, slot 0x40 becomes 0x1040.
    const u32 base = newBase - static_cast<u32>(origBase);
    u8* bytes = reinterpret_cast<u8*>(file);
    // A file that failed its check has already been reported there, so only an unchecked one is
    // logged here.
    if (!file || s_checked.file != file || s_checked.first == 0) {
        if (file && s_checked.file != file) {
            osSyncPrintf("stan: file was not checked; no tiles loaded\n");
        }
        standTileStart = nullptr;
        ptr_firstroom_0 = nullptr;
        return;
    }
    u32 firstSum = 0;
    // Stops before the last 8 bytes of the prefix, which hold the 0 slot. The slots are
    // overwritten in place, so a file can be relocated only once.
    for (u32 slot = 8; slot < s_checked.first - 8; slot += 8) {
        const u32 sum = static_cast<u32>(readU64(bytes + slot)) + base;
        if (slot == 8) {
            firstSum = sum;
        }
        void* p = translate(sum);
        std::memcpy(bytes + slot, &p, sizeof p);
    }
    ptr_firstroom_0 = file->ptr_firstroom;
    // The 128 bytes are taken off before translating, while the value is still a console address.
    // A sum of 128 would give address 0, which stands for null.
    standTileStart = firstSum == 128 ? nullptr : static_cast<u8*>(translate(firstSum - 128));
    StandTile* first = reinterpret_cast<StandTile*>(bytes + s_checked.first);
    // Tests that base and translation really lead back into this buffer. Resetting `first` makes
    // stanLoadFile refuse the file as well.
    if (file->ptr_firstroom != first) {
        osSyncPrintf("stan: relocated first slot is not the file's first record; no tiles loaded\n");
        s_checked.first = 0;
        return;
    }
    // Leaves the empty range set by useNoRecords, though the prefix pointers are filled.
    if (s_checked.records == 0) {
        return;
    }
    s_first = first;
    s_end = reinterpret_cast<StandTile*>(bytes + s_checked.end);
    s_tileCount = s_checked.records;
    // Record sizes vary, so the last one can be found only by walking from the front.
    for (StandTile* t = s_first; t; t = stanNextTile(t)) {
        stanTileEnd = t;
    }
}

void stanLoadFile(StanPrefixRecord* file) {
    m_stanRegion = 1;
    stan_prefix = file;
    // Also catches a file that stanDetermineEOF turned down, since that cleared `first`.
    if (!file || file != s_checked.file || s_checked.first == 0) {
        useNoRecords();
        standTileStart = nullptr;
    } else {
        standTileStart = reinterpret_cast<u8*>(file->ptr_firstroom) - 128;
    }
    // Tiles of the stage before are gone with its bank: nothing may point at them.
    stanResetHits();
    stanSavedColl_posData = nullptr;
    dword_CODE_bss_8007BA0C = nullptr;
    stanlinelog_flag = tokenFind(1, "-stanlinelog") != nullptr;
    // Reads the record range that stanDetermineEOF set, not the file argument.
    stanBuildRoomData();
    // Back to 1 for each load; a stage with another scale has to set it after this.
    level_scale = 1.0f;
    inv_level_scale = 1.0f;
}

void stanBuildRoomData(void) {
    for (StandTile*& t : firststaninroom) {
        t = nullptr;
    }
    dword_CODE_bss_8007B9DC = 0;
    s32 prevRoom = 255;
    // Needed because prevRoom starts at 255: a first tile in room 255 would otherwise look like
    // the continuation of a run, and its room would get no entry.
    bool first = true;
    for (StandTile* t = s_first; t; t = stanNextTile(t)) {
        const s32 room = t->room;
        if (first || room != prevRoom) {
            first = false;
            // Records have to be grouped by room. Should a room come up again later in the file,
            // this entry and the bounds would start over from the later run.
            firststaninroom[room] = t;
            if (room + 1 > dword_CODE_bss_8007B9DC) {
                dword_CODE_bss_8007B9DC = room + 1;
            }
            // The bounds start inside out, so the first point replaces both ends. A room whose
            // tiles have no points keeps them so and matches no search.
            g_StanRoomBounds[room] = {0x7FFF, 0x7FFF, 0x7FFF, -0x8000, -0x8000, -0x8000};
        }
        prevRoom = room;
        StanRoomBounds& b = g_StanRoomBounds[room];
        const s32 count = stanPointCount(t);
        for (s32 i = 0; i < count; i++) {
            // The bounds stay in file units, like the points, so a search scales its position
            // before comparing.
            const StandTilePoint* p = stanPoints(t) + i;
            b.minX = p->x < b.minX ? p->x : b.minX;
            b.minY = p->y < b.minY ? p->y : b.minY;
            b.minZ = p->z < b.minZ ? p->z : b.minZ;
            b.maxX = p->x > b.maxX ? p->x : b.maxX;
            b.maxY = p->y > b.maxY ? p->y : b.maxY;
            b.maxZ = p->z > b.maxZ ? p->z : b.maxZ;
        }
    }
}

// `ls` must not be 0, as its inverse is used for every result in world units.
void setLevelScale(f32 ls) {
    level_scale = ls;
    inv_level_scale = 1.0f / ls;
}

void stanInit(void) {
    debTryAdd(&s_debugEntry, "stan_c_debug");
}

s32 stanGetTileCount(void) {
    return s_tileCount;
}

StandTile* stanFirstTile(void) {
    return s_first;
}

// Takes a tile of the loaded file only, since the step is measured against s_end. Null after the
// last record ends the callers' loops.
StandTile* stanNextTile(StandTile* tile) {
    StandTile* next =
        reinterpret_cast<StandTile*>(reinterpret_cast<u8*>(tile) + list_of_tilesizes[stanPointCount(tile)]);
    return next < s_end ? next : nullptr;
}

// ---- names ----

void stanPackId(const char* name, u16* hi, u8* lo) {
    *hi = 0xFFFF;
    *lo = 255;
    // A malformed name leaves the preset pair 0xFFFF and 255. No valid name gives that low byte,
    // because z7 packs to 25 x 8 + 7 = 207.
    if (!name || (name[0] != 'p' && name[0] != 'q')) {
        return;
    }
    const char* c = name + 1;
    s32 number = 0;
    s32 digits = 0;
    while (*c >= '0' && *c <= '9') {
        number = number * 10 + (*c - '0');
        // The number has 15 bits, as the top one marks a q name. Testing inside the loop also
        // stops long digit strings before they overflow.
        if (number > 32767) {
            return;
        }
        c++;
        digits++;
    }
    if (digits == 0 || *c < 'a' || *c > 'z') {
        return;
    }
    // "q12c3" packs to 12 with the top bit, 0x800C, and to 2 x 8 + 3 = 19.
    const s32 letter = *c++ - 'a';
    s32 digit = 0;
    // The digit is optional and 0 stands for none, so a written 0, 8 or 9 is left unread and fails
    // the end-of-string test.
    if (*c >= '1' && *c <= '7') {
        digit = *c++ - '0';
    }
    if (*c != '\0') {
        return;
    }
    *hi = static_cast<u16>(number | (name[0] == 'q' ? 0x8000 : 0));
    *lo = static_cast<u8>(letter * 8 + digit);
}

// Searches from the first record on and returns the first match; a malformed name is looked up as
// the pair 0xFFFF and 255.
StandTile* stanMatchTileName(const char* name) {
    if (!name || name[0] == '\0') {
        return nullptr;
    }
    u16 hi;
    u8 lo;
    stanPackId(name, &hi, &lo);
    for (StandTile* t = s_first; t; t = stanNextTile(t)) {
        if (t->idhi == hi && t->idlo == lo) {
            return t;
        }
    }
    return nullptr;
}

// On entry the slot holds a pointer to a name, on return the tile with that name or null, whatever
// its declared type says. A second call would read the tile as text.
void sub_GAME_7F0B2F00(StandTilePoint** ref) {
    const char* name = reinterpret_cast<const char*>(*ref);
    *ref = reinterpret_cast<StandTilePoint*>(stanMatchTileName(name));
}

// The reverse of stanPackId. The text lives in one of eight static buffers used in turn, so it is
// overwritten by the eighth call after this one. Nine bytes hold the longest name: p or q, five
// digits, the letter, the digit and the ending 0.
char* sub_GAME_7F0AEF3C(StandTile* tile) {
    static char buffers[8][9];
    static s32 next = 0;
    char* out = buffers[next];
    next = (next + 1) % 8;
    const s32 digit = tile->idlo & 7;
    // Without a digit the last character is 0, which ends the string right after the letter.
    std::snprintf(out, 9, "%c%d%c%c", (tile->idhi & 0x8000) ? 'q' : 'p', tile->idhi & 0x7FFF,
                  'a' + (tile->idlo >> 3), digit ? '0' + digit : 0);
    return out;
}

void sub_GAME_7F0AEFE0(StandTile* tile) {
    sub_GAME_7F0AEF3C(tile);
}

// ---- single-tile queries ----

s32 getTileRoom(StandTile* tile) {
    return tile->room;
}

void getTileMidPoint(StandTile* tile, coord3d* out) {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;
    for (s32 n = 0; n < 3; n++) {
        // Averages the three ordered points only, so for a tile with more points this is the
        // middle of that triangle, not of the whole outline.
        const StandTilePoint* p = stanOrderedPoint(tile, n);
        x += p->x;
        y += p->y;
        z += p->z;
    }
    out->x = x / 3.0f * inv_level_scale;
    out->y = y / 3.0f * inv_level_scale;
    out->z = z / 3.0f * inv_level_scale;
}

// Lies nine tenths of the way from the middle to the corner, so the position is not on an edge.
void getPointJustInsideOfTileTriple(StandTile* tile, s32 t, coord3d* out) {
    coord3d mid;
    coord3d p;
    getTileMidPoint(tile, &mid);
    stanGetTileOrderedPointWorldPos(tile, t, &p);
    out->x = 0.9f * p.x + 0.1f * mid.x;
    out->y = 0.9f * p.y + 0.1f * mid.y;
    out->z = 0.9f * p.z + 0.1f * mid.z;
}

void stanGetTileOrderedPointWorldPos(StandTile* tile, s32 n, coord3d* out) {
    worldPoint(stanOrderedPoint(tile, n), out);
}

void getTileEdgePoints(StandTile* tile, s32 i, coord3d* a, coord3d* b) {
    const s32 count = stanPointCount(tile);
    if (count == 0) {
        // A tile without points leaves both outputs as the caller had them; the test also protects
        // the remainder below.
        return;
    }
    worldPoint(stanPoints(tile) + i, a);
    // The last edge closes the outline: with 4 points, edge 3 runs from point 3 to point 0.
    worldPoint(stanPoints(tile) + (i + 1) % count, b);
}

// Reads the first ordered point's height; no minimum is worked out here.
f32 stanGetTileHeaderCMinY(StandTile* tile) {
    return static_cast<f32>(stanOrderedPoint(tile, 0)->y) * inv_level_scale;
}

f32 stanGetTileHeaderCMinYWrapper(StandTile* tile) {
    return stanGetTileHeaderCMinY(tile);
}

void stanGetTileHeaderCYBounds(StandTile* tile, f32 out[2]) {
    out[0] = out[1] = stanGetTileHeaderCMinY(tile);
}

void copy_tile_RGB_as_24bit(StandTile* tile, f32 /*x*/, f32 /*z*/, u8 rgb[3]) {
    // Multiplying by 17 spreads 4 bits over the full byte: 0 stays 0, 8 gives 136 and 15 gives
    // 255.
    rgb[0] = static_cast<u8>(((tile->mid >> 8) & 0xF) * 17);
    rgb[1] = static_cast<u8>(((tile->mid >> 4) & 0xF) * 17);
    rgb[2] = static_cast<u8>((tile->mid & 0xF) * 17);
}

// Compares the cross products in x and z alone, so a vertical tile counts as having no area. The
// products need 64 bits, as coordinate differences can reach 65535.
bool stanTileHasZeroArea(StandTile* tile) {
    const StandTilePoint* c = stanOrderedPoint(tile, 0);
    const StandTilePoint* d = stanOrderedPoint(tile, 1);
    const StandTilePoint* e = stanOrderedPoint(tile, 2);
    return (s64(d->x) - c->x) * (s64(e->z) - c->z) == (s64(d->z) - c->z) * (s64(e->x) - c->x);
}

f32 stanGetPositionYValue(StandTile* tile, f32 x, f32 z) {
    const StandTilePoint* c = stanOrderedPoint(tile, 0);
    const StandTilePoint* d = stanOrderedPoint(tile, 1);
    const StandTilePoint* e = stanOrderedPoint(tile, 2);
    const s64 dx = s64(d->x) - c->x, dy = s64(d->y) - c->y, dz = s64(d->z) - c->z;
    const s64 ex = s64(e->x) - c->x, ey = s64(e->y) - c->y, ez = s64(e->z) - c->z;
    // h, o and r are the y, x and z parts of the triangle's normal, kept in whole numbers so that
    // h is exactly 0 for a tile seen edge on.
    const s64 h = dz * ex - dx * ez;
    const s64 o = ez * dy - dz * ey;
    const s64 r = dx * ey - dy * ex;
    // Such a tile has no single height at a position, so the first ordered point's height stands
    // in and the division is avoided.
    if (h == 0) {
        return static_cast<f32>(c->y) * inv_level_scale;
    }
    const f64 fx = static_cast<f64>(x * level_scale);
    const f64 fz = static_cast<f64>(z * level_scale);
    // Solves the plane for y. For points (0, 0, 0), (0, 0, 10) and (10, 5, 0), h is 100, o is -50
    // and r is 0, so at x = 4 the height is 200 / 100 = 2.
    const f64 y =
        (f64(c->y) * f64(h) + f64(c->x) * f64(o) + f64(c->z) * f64(r) - fx * f64(o) - fz * f64(r)) / f64(h);
    return static_cast<f32>(y) * inv_level_scale;
}

// Takes x and z in file units and measures against one edge of the full outline. The line is
// treated as endless, so a position beyond the edge's ends can still be close to it.
f32 getShortest2dDispToInfTileEdge(StandTile* tile, s32 i, f32 x, f32 z) {
    const s32 count = stanPointCount(tile);
    if (count == 0) {
        return 0.0f;
    }
    const StandTilePoint* s = stanPoints(tile) + i;
    const StandTilePoint* e = stanPoints(tile) + (i + 1) % count;
    return edgeDistance(s, e, x, z, 0.0f, true);
}

// Takes and returns world units: the position is scaled going in and the distance scaled back.
f32 getShortest2dDispToInfTileEdgeUnscaled(StandTile* tile, s32 i, f32 x, f32 z) {
    return getShortest2dDispToInfTileEdge(tile, i, x * level_scale, z * level_scale) * inv_level_scale;
}

// The edges here are those of the three ordered points, which need not be edges of the outline
// when a tile has more than three points.
f32 getShortest2dDispToInfTripleEdge(StandTile* tile, s32 t, f32 x, f32 z) {
    return edgeDistance(triplePoint(tile, t), triplePoint(tile, t + 1), x, z, 0.0f, true);
}

f32 getShortest2dDispToInfTripleEdgeUnscaled(StandTile* tile, s32 t, f32 x, f32 z) {
    return getShortest2dDispToInfTripleEdge(tile, t, x * level_scale, z * level_scale) * inv_level_scale;
}

// Differs from getShortest2dDispToInfTripleEdge only for an edge without length, where it gives 0
// instead of the distance to the point.
f32 sub_GAME_7F0B0400(StandTile* tile, s32 t, f32 x, f32 z) {
    return edgeDistance(triplePoint(tile, t), triplePoint(tile, t + 1), x, z, 0.0f, false);
}

f32 distToTilePnt2D(StandTile* tile, s32 i, f32 x, f32 z) {
    const StandTilePoint* p = stanPoints(tile) + i;
    const f32 dx = x - p->x;
    const f32 dz = z - p->z;
    return std::sqrt(dx * dx + dz * dz);
}

f32 sub_GAME_7F0B00C4(StandTile* tile, s32 i, f32 x, f32 z) {
    return distToTilePnt2D(tile, i, x * level_scale, z * level_scale) * inv_level_scale;
}

// The product of the point's world position with (x, z), both taken from the origin, so results
// for the same direction can be compared between points.
f32 stanPointDot2D(StandTile* tile, s32 i, f32 x, f32 z) {
    const StandTilePoint* p = stanPoints(tile) + i;
    return static_cast<f32>(p->x) * inv_level_scale * x + static_cast<f32>(p->z) * inv_level_scale * z;
}

bool stanPointProjectsOntoTileEdge(StandTile* tile, s32 i, f32 x, f32 z) {
    const s32 count = stanPointCount(tile);
    if (count == 0) {
        return false;
    }
    const StandTilePoint* s = stanPoints(tile) + i;
    const StandTilePoint* e = stanPoints(tile) + (i + 1) % count;
    const f32 ex = px(e) - px(s);
    const f32 ez = pz(e) - pz(s);
    const f32 dot = (x - px(s)) * ex + (z - pz(s)) * ez;
    // Both ends are excluded, and an edge without length gives false. For an edge 10 long, a
    // position 4 along gives 40 against 100 and passes, while one at 10 gives 100 and does not.
    return dot > 0.0f && dot < ex * ex + ez * ez;
}

// Squared distance: enough for comparing, but not a length.
f32 sub_GAME_7F0AFB1C(const coord3d* a, const coord3d* b) {
    const f32 dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    return dx * dx + dy * dy + dz * dz;
}

bool isPointInsideTriStandTile_Maybe(StandTile* tile, f32 x, f32 z) {
    for (s32 t = 0; t < 3; t++) {
        // Written as a negated >= so that a distance that is not a number counts as outside.
        // Positions on an edge are inside.
        if (!(getShortest2dDispToInfTripleEdge(tile, t, x, z) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

bool isPointInsideTriStandTileUnscaled_Maybe(StandTile* tile, f32 x, f32 z) {
    for (s32 t = 0; t < 3; t++) {
        if (!(getShortest2dDispToInfTripleEdgeUnscaled(tile, t, x, z) >= 0.0f)) {
            return false;
        }
    }
    return true;
}

bool stanTestPointWithinTileBoundsMaybe(StandTile* tile, f32 x, f32 z) {
    const f32 fx = x * level_scale;
    const f32 fz = z * level_scale;
    for (s32 t = 0; t < 3; t++) {
        // Lets a position lie up to 2 file units outside each edge, so one on a seam is accepted
        // by the tiles on both sides.
        if (!(sub_GAME_7F0B0400(tile, t, fx, fz) >= -2.0f)) {
            return false;
        }
    }
    return true;
}

// ---- searches ----

StandTile* stanFindTileBelowPos(coord3d* pos, u8* rooms, f32* yRtn) {
    if (dword_CODE_bss_8007B9DC == 0) {
        return nullptr;
    }
    const f32 fx = pos->x * level_scale;
    const f32 fz = pos->z * level_scale;
    f32 fy = pos->y * level_scale;
    // Holds the height to the range of 16-bit tile coordinates before the cast, so a very high
    // position still finds the floors below it.
    fy = fy < -32767.0f ? -32767.0f : fy > 32767.0f ? 32767.0f : fy;
    const s32 ix = static_cast<s32>(fx);
    const s32 iz = static_cast<s32>(fz);
    const s32 iy = static_cast<s32>(fy);
    StandTile* best = nullptr;
    f32 bestY = -3.4028235e38f;
    for (s32 room = 0; room < dword_CODE_bss_8007B9DC; room++) {
        StandTile* first = firststaninroom[room];
        const StanRoomBounds& b = g_StanRoomBounds[room];
        // Drops whole rooms cheaply: those whose box misses the position in x or z, and those
        // whose lowest point is above it.
        if (!first || ix < b.minX || ix > b.maxX || iz < b.minZ || iz > b.maxZ || b.minY > iy) {
            continue;
        }
        if (rooms) {
            bool listed = false;
            // The list has up to four rooms and ends early at 255. Without a list all rooms are
            // searched.
            for (s32 k = 0; k < 4 && rooms[k] != 255; k++) {
                listed = listed || rooms[k] == room;
            }
            if (!listed) {
                continue;
            }
        }
        // Depends on the tiles of a room lying together in the file, as the room index does.
        for (StandTile* t = first; t && t->room == room; t = stanNextTile(t)) {
            bool near = true;
            for (s32 e = 0; e < 3; e++) {
                // A first, loose test with 2 units of slack; the check from the tile's middle
                // below decides.
                near = near && !(getShortest2dDispToInfTripleEdge(t, e, fx, fz) < -2.0f);
            }
            if (!near || stanTileHasZeroArea(t)) {
                continue;
            }
            coord3d mid;
            getTileMidPoint(t, &mid);
            StandTile* reached = t;
            // The tile counts only when the call from its middle to the position succeeds and
            // leaves `reached` on the same tile.
            if (!sub_GAME_7F0B0914(&reached, mid.x, mid.z, pos->x, pos->z, nullptr, nullptr) ||
                reached != t) {
                continue;
            }
            const f32 y = stanGetPositionYValue(t, pos->x, pos->z);
            if (y > pos->y) {
                continue;
            }
            // The highest tile not above the position wins, and among equal heights the one found
            // first stays.
            if (y > bestY) {
                bestY = y;
                best = t;
            }
        }
    }
    if (best && yRtn) {
        *yRtn = bestY;
    }
    return best;
}

// Returns the first fitting tile in file order, which need not be the highest one below maxY.
StandTile* stanFindFloorTileBelowY(f32 x, f32 maxY, f32 z, f32 radius) {
    for (StandTile* t = s_first; t; t = stanNextTile(t)) {
        if (stanTileHasZeroArea(t)) {
            continue;
        }
        bool inside = true;
        for (s32 e = 0; e < 3; e++) {
            inside = inside && !(getShortest2dDispToInfTripleEdgeUnscaled(t, e, x, z) < 0.0f);
        }
        if (!inside) {
            continue;
        }
        StandTile* start = t;
        sub_GAME_7F0B1DDC(&start, x, z, radius, nullptr, nullptr, nullptr, nullptr);
        // A floor exactly at maxY does not count, unlike in stanFindTileBelowPos, which accepts
        // equal height.
        if (maxY > stanGetPositionYValue(t, x, z)) {
            return t;
        }
    }
    return nullptr;
}

// Looks for the nearest usable spot to the given position and moves the position there. Tiles with
// a q name and tiles without area are passed over.
StandTile* sub_GAME_7F0AFB78(f32* x, f32* y, f32* z, f32 radius) {
    const coord3d want = {{*x, *y, *z}};
    StandTile* bestTile = nullptr;
    coord3d bestPos = want;
    // This is 65536 squared, so a spot 65536 world units away or farther is not taken.
    f32 best = 4294967296.0f;
    for (StandTile* t = s_first; t; t = stanNextTile(t)) {
        if ((t->idhi & 0x8000) || stanTileHasZeroArea(t)) {
            continue;
        }
        // Four spots are tried for each tile: one just inside each of the three corners, then the
        // middle.
        for (s32 k = 0; k < 4; k++) {
            coord3d cand;
            if (k < 3) {
                getPointJustInsideOfTileTriple(t, k, &cand);
            } else {
                getTileMidPoint(t, &cand);
            }
            StandTile* start = t;
            // A result of 0 or more for this radius rules the spot out; only a negative one keeps
            // it.
            if (sub_GAME_7F0B1DDC(&start, cand.x, cand.z, radius, nullptr, nullptr, nullptr, nullptr) >= 0) {
                continue;
            }
            const f32 d = sub_GAME_7F0AFB1C(&cand, &want);
            if (d < best) {
                best = d;
                bestPos = cand;
                bestTile = t;
            }
        }
    }
    if (bestTile) {
        *x = bestPos.x;
        *y = bestPos.y;
        *z = bestPos.z;
    }
    // Null means that no spot fitted, and the caller's position is then unchanged.
    return bestTile;
}

// ---- debug hooks ----
// The stage tests check the order in which the frame calls them.

void sub_GAME_7F0AF630(s32 /*arg*/) {}

void debugStanView(s8 /*stickx*/, s8 /*sticky*/, u16 buttons) {
    frameTraceNoteArg("debugStanView", buttons);
}
// Notes the call and returns the display list as given, so nothing is drawn.
Gfx_le* stanRenderDebugStanView(Gfx_le* gdl) {
    frameTraceNote("stanRenderDebugStanView");
    return gdl;
}
Gfx_le* sub_GAME_7F0B303C(Gfx_le* gdl) {
    frameTraceNote("sub_GAME_7F0B303C");
    return gdl;
}
Gfx_le* sub_GAME_7F0B3034(Gfx_le* gdl) {
    frameTraceNote("sub_GAME_7F0B3034");
    return gdl;
}
Gfx_le* sub_GAME_7F0B312C(Gfx_le* gdl, u32 /*colour*/) {
    frameTraceNote("sub_GAME_7F0B312C");
    return gdl;
}
Gfx_le* sub_GAME_7F0B3024(Gfx_le* gdl, StandTile* /*tile*/, u32 colour) {
    frameTraceNoteArg("sub_GAME_7F0B3024", static_cast<s32>(colour));
    return gdl;
}
s32 stanRemovedAnimationRoutine(s32 /*arg*/) {
    return 0;
}
// Copies the bits without converting the value: 1.0 gives 0x3F800000, not 1.
s32 stanBitwiseCastF32(f32 value) {
    s32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
f32 sub_GAME_7F0B2FE0(StandTile* tile) {
    return tile != nullptr ? sub_GAME_7F0B4F9C(getTileRoom(tile)) : 0.0f;
}
s32 sub_GAME_7F0B3044(void) {
    const u8* half = g_GfxBuffers[g_GfxActiveBufferIndex];
    // Before the graphics buffers exist there is no space to measure, so the answer is 0.
    if (half == nullptr || g_GfxMemPos == nullptr) {
        return 0;
    }
    // Both the display list and the vertex memory must have at least 4096 free; being short of
    // either gives 0.
    return dynGetFreeGfx(half) >= 4096 && dynGetFreeVtx() >= 4096 ? 1 : 0;
}
