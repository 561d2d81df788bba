// The stage background: file, level table and room tables (see bg.h).
#include "game/stage/bg.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/system.h"
#include "boot/main.h"
#include "core/memp.h"
#include "debug/deb.h"
#include "debug/debugcamera.h"
#include "fileentry.h"
#include "game/file/ob.h"
#include "game/math/matrix.h"
#include "game/stage/bg_stream.h"
#include "game/stage/levelinfo.h"
#include "game/stage/lights.h"
#include "game/stage/roommtx.h"
#include "game/stage/stan.h"
#include "kelm/level/kelm_level.h"
#include "mods/rommod.h"
#include "game/player/tolvcam.h"
#include "weak_refs.h"

// Points at the level row's own string, not at a copy. bgLoadFileChecked sets it before the first
// check that can return 0, so load_bg_file can still name a refused file.
char* g_BgFileName = nullptr;
// Bounds the reads that fileHas checks, and serves as the end of the primary part when room 1's
// row gives no data address.
u32 g_BgFileSize = 0;
void* gptr_stan = nullptr;

// Level index, then inclusive portal ranges, then 255.
const u8 specialportalarray[] = {3,  44,  46,  50,  55,  62,  63, 78, 86, 89,
                                 93, 114, 118, 121, 122, 255, 17, 0,  58, 255};
// The elements are bytes, so the size is also the entry count, here 20. The header declares the
// array without a bound, so sizeof works only in this file.
const s32 specialportalarraySize = sizeof specialportalarray;

namespace {

s32 s_bgDebug = 0;
// A stage without portals still has a table: its end row.
bg_portal_data_entry s_noPortals[1] = {};

// A row without a name gives an empty string, so the presence check and the %s of the error line
// always get a real string. The result must not be written through, as it may be a literal.
char* rowName(char* n) {
    return n != nullptr ? n : const_cast<char*>("");
}

// The bytes [off, off + len) inside the primary part, with `align` alignment.
bool inPrimary(u32 off, u64 len, u32 align) {
    // The sum is made in 64 bits, so a large offset plus length cannot wrap round and pass.
    return off % align == 0 && static_cast<u64>(off) + len <= g_BgPrimarySize;
}

// An address in the file has a segment number in its top byte and a byte offset below it:
// 0x0F001230 gives 0x1230.
u32 segOff(u32 addr) {
    return addr & 0x00FFFFFFu;
}

// The file would give its bytes at [off, off + len): the reader's own rule, up to 15 bytes of
// slack past the end.
bool fileHas(u32 off, u32 len) {
    // The slack lets a size rounded up to 16 pass: a 100-byte file has a primary part of at most
    // 112 bytes, within the 115 allowed.
    return static_cast<u64>(off) + len <= static_cast<u64>(g_BgFileSize) + 15;
}

u32 roundUp16(u32 v) {
    return (v + 15u) & ~15u;
}

// The first later row (up to the end row) whose address of kind `field` is non-zero, or 0.
s32 nextRowWith(s32 room, u32 bg_room_data::*field) {
    // The bound is inclusive because row g_MaxNumRooms is the end row, whose addresses close the
    // last room's blocks. The result is at least room + 1, so 0 can stand for "none".
    for (s32 r = room + 1; r <= g_MaxNumRooms; r++) {
        if (g_BgRoomTable[r].*field != 0) {
            return r;
        }
    }
    return 0;
}

// The end of a room's list: the first later block in file order.
u32 listEnd(s32 room) {
    const s32 k = nextRowWith(room, &bg_room_data::pPriMappingBin);
    const s32 s = nextRowWith(room, &bg_room_data::pSecMappingBin);
    // When both searches stop on the same row, k > s is false and that row's primary list is the
    // end, since a row's primary list comes before its secondary one.
    if (s != 0 && k > s) {
        return g_BgRoomTable[s].pSecMappingBin;
    }
    return k != 0 ? g_BgRoomTable[k].pPriMappingBin : 0;
}

// The file stores no block sizes, so each is the distance to the next block of its kind; the
// segment byte cancels out. Point tables at 0x0F001000 and 0x0F001480 give 0x480 = 1152 bytes.
// Without a later block the size is 0. The rows up to g_MaxNumRooms must be in place first.
void computeSizes(s32 room) {
    s_room_info& ri = g_BgRoomInfo[room];
    const bg_room_data& row = g_BgRoomTable[room];
    ri.model_bin_loaded = 0;
    ri.field_35 = 0;
    ri.cur_room_totalsize = -1;
    ri.csize_point_index_binary = 0;
    ri.csize_primary_DL_binary = 0;
    ri.csize_secondary_DL_binary = 0;
    if (row.pPointTableBin != 0) {
        const s32 k = nextRowWith(room, &bg_room_data::pPointTableBin);
        ri.csize_point_index_binary =
            k != 0 ? static_cast<s32>(g_BgRoomTable[k].pPointTableBin - row.pPointTableBin) : 0;
    }
    if (row.pPriMappingBin != 0) {
        // A room's own secondary list, when it has one, directly ends its primary list.
        const u32 end = row.pSecMappingBin != 0 ? row.pSecMappingBin : listEnd(room);
        ri.csize_primary_DL_binary = end != 0 ? static_cast<s32>(end - row.pPriMappingBin) : 0;
    }
    if (row.pSecMappingBin != 0) {
        const u32 end = listEnd(room);
        ri.csize_secondary_DL_binary = end != 0 ? static_cast<s32>(end - row.pSecMappingBin) : 0;
    }
}

// Gets a room's box from its vertices, loading the model for the purpose if need be. The box
// starts as the single point of the room's origin, and stays so when the model does not load or
// when a room without vertices has no floor tiles.
void bgRoomCalcBB(s32 room) {
    s_room_info& ri = g_BgRoomInfo[room];
    const coord3d pos = g_BgRoomTable[room].pos;
    ri.minbounds = pos;
    ri.maxbounds = pos;
    if (g_BgRoomTable[room].pPointTableBin == 0) {
        // No vertices: the floor tiles of the room give its box, and their centre its origin.
        if (room < kStanMaxRooms && firststaninroom[room] != nullptr) {
            const StanRoomBounds& b = g_StanRoomBounds[room];
            const s32 lo[3] = {b.minX, b.minY, b.minZ};
            const s32 hi[3] = {b.maxX, b.maxY, b.maxZ};
            for (int a = 0; a < 3; a++) {
                ri.minbounds.f[a] = static_cast<f32>(lo[a]);
                ri.maxbounds.f[a] = static_cast<f32>(hi[a]);
                // The division is on integers and drops the fraction towards zero: -5 and 2 give
                // -1.
                g_BgRoomTable[room].pos.f[a] = static_cast<f32>((lo[a] + hi[a]) / 2);
            }
        }
        return;
    }
    // Remembered so that the end of the function unloads only a model that this call loaded
    // itself.
    const bool wasLoaded = ri.model_bin_loaded != 0;
    if (!wasLoaded) {
        bgLoadRoomModelData(room);
    }
    if (ri.model_bin_loaded == 0) {
        return;
    }
    s32 lo[3] = {32767, 32767, 32767};
    s32 hi[3] = {-32767, -32767, -32767};
    const s16* v = static_cast<const s16*>(ri.vertices);
    // A vertex takes 16 bytes, or eight s16 values, with x, y and z first: vertex 2 starts at
    // v[16].
    const s32 count = v != nullptr ? ri.usize_point_index_binary / 16 : 0;
    for (s32 i = 0; i < count; i++) {
        for (int a = 0; a < 3; a++) {
            lo[a] = v[8 * i + a] < lo[a] ? v[8 * i + a] : lo[a];
            hi[a] = v[8 * i + a] > hi[a] ? v[8 * i + a] : hi[a];
        }
    }
    for (int a = 0; a < 3; a++) {
        // Vertices are relative to the room's origin, so the origin is added to bring the box into
        // level coordinates.
        ri.minbounds.f[a] = static_cast<f32>(lo[a]) + pos.f[a];
        ri.maxbounds.f[a] = static_cast<f32>(hi[a]) + pos.f[a];
    }
    if (!wasLoaded) {
        delete_room_data(room);
    }
}

f32 dot(const f32* n, const coord3d& p) {
    return n[0] * p.x + n[1] * p.y + n[2] * p.z;
}

// Puts the two rooms in the order of the portal's normal, so that connectedRoom2 is the one the
// normal points to. If both centres lie on the same side, the order in the file stays.
void orderPortal(s32 portal) {
    bg_portal_data_entry& e = g_BgPortals[portal];
    const s32 r1 = e.connectedRoom1, r2 = e.connectedRoom2;
    if (r1 >= g_MaxNumRooms || r2 >= g_MaxNumRooms) {
        return;
    }
    coord3d c[2];
    const s32 rooms[2] = {r1, r2};
    for (int i = 0; i < 2; i++) {
        f32 hd[3];
        if (portKelmRoomsActive() && portKelmRoomCentreCon(rooms[i], hd)) {
            c[i] = coord3d{{hd[0], hd[1], hd[2]}};
        } else {
            // The midpoint needs the boxes that bgRoomCalcBB made. Portal points are added to the
            // boxes only after this, since they would shift the centres.
            const s_room_info& ri = g_BgRoomInfo[rooms[i]];
            for (int a = 0; a < 3; a++) {
                c[i].f[a] = (ri.minbounds.f[a] + ri.maxbounds.f[a]) * 0.5f;
            }
        }
    }
    f32 nm[5];
    sub_GAME_7F0B96CC(portal, nm);
    // nm[4] is the polygon's farthest extent along its normal. With nm[4] = 100 and centres at 150
    // and 40, the first room lies beyond the portal and the two are swapped.
    if (dot(nm, c[0]) > nm[4] && !(dot(nm, c[1]) >= nm[4])) {
        e.connectedRoom1 = static_cast<u8>(r2);
        e.connectedRoom2 = static_cast<u8>(r1);
    }
}

// Only widens the box, so the order in which points are added does not matter.
void growBox(s32 room, const coord3d& p) {
    s_room_info& ri = g_BgRoomInfo[room];
    for (int a = 0; a < 3; a++) {
        ri.minbounds.f[a] = p.f[a] < ri.minbounds.f[a] ? p.f[a] : ri.minbounds.f[a];
        ri.maxbounds.f[a] = p.f[a] > ri.maxbounds.f[a] ? p.f[a] : ri.maxbounds.f[a];
    }
}

void applySpecialPortals(void) {
    s32 i = 0;
    while (i < specialportalarraySize) {
        const s32 level = specialportalarray[i++];
        // Pairs are read for other levels too, because that is how the next level index is found.
        // For level 3 the pairs run from 44-46 to 121-122, then 255 leads on to level 17 with
        // 0-58. The i + 1 test keeps both reads inside the array.
        while (i + 1 < specialportalarraySize && specialportalarray[i] != 255) {
            const s32 first = specialportalarray[i], last = specialportalarray[i + 1];
            i += 2;
            for (s32 p = first; level == levelentry_index && p <= last && p < g_BgPortalCount; p++) {
                g_BgPortals[p].controlbytes1 |= 2;
            }
        }
        i++; // the 255
    }
}

// With s_noPortals in place the count is 0, so no number passes and the flag functions do nothing.
bool validPortal(s32 portal) {
    return portal >= 0 && portal < g_BgPortalCount;
}

// Sets the tables of a stage of rooms from the primary part; a reason when the file is unfit.
const char* setUpRoomTables(void) {
    const bg_header& h = *g_BgHeader;
    // Rooms: the run of rows from row 1 with a primary list, and the row after it.
    const u32 rt = segOff(h.room_table);
    if (!inPrimary(rt, 2 * sizeof(bg_room_data), 4)) {
        return "room table outside the primary part";
    }
    g_BgRoomTable = reinterpret_cast<bg_room_data*>(ptr_bg_data + rt);
    s32 r = 1;
    for (;; r++) {
        // The check covers row r itself before it is read, so a table without an empty row ends in
        // a refusal and not in a read past the primary part.
        if (!inPrimary(rt, (static_cast<u64>(r) + 1) * sizeof(bg_room_data), 4)) {
            return "room table outside the primary part";
        }
        if (g_BgRoomTable[r].pPriMappingBin == 0) {
            break;
        }
    }
    // The last row with a primary list is the end row, not a room. If rows 1 to 4 have one and row
    // 5 does not, n is 4, and the loops with r < g_MaxNumRooms visit rooms 1 to 3.
    const s32 n = r - 1;
    if (n > kBgMaxRooms) {
        return "more rooms than records";
    }
    g_MaxNumRooms = n;

    // Portals, each polygon inside the primary part.
    g_BgPortals = s_noPortals;
    g_BgPortalCount = 0;
    if (h.portal_table != 0) {
        const u32 pt = segOff(h.portal_table);
        bg_portal_data_entry* rows = reinterpret_cast<bg_portal_data_entry*>(ptr_bg_data + pt);
        s32 count = 0;
        for (;; count++) {
            if (!inPrimary(pt, (static_cast<u64>(count) + 1) * sizeof(bg_portal_data_entry), 8)) {
                return "portal table outside the primary part";
            }
            u64 slot;
            // The slot is typed as a pointer but still holds the file's segment address, so it is
            // read as a plain number. Zero marks the end row.
            std::memcpy(&slot, &rows[count].offset_portal, sizeof slot);
            if (slot == 0) {
                break;
            }
            // Tested after the end row, so a table with exactly kBgMaxPortals portals is accepted.
            if (count == kBgMaxPortals) {
                return "more than 200 portals";
            }
            const u32 off = segOff(static_cast<u32>(slot));
            // Two checks are needed: the fixed part must be inside before its first byte, the
            // point count, can be read, and that count then gives the full length to check.
            if (!inPrimary(off, sizeof(bg_portal_entry), 4)) {
                return "portal polygon outside the primary part";
            }
            const u8 np = ptr_bg_data[off];
            if (!inPrimary(off, sizeof(bg_portal_entry) + sizeof(coord3d) * static_cast<u64>(np), 4)) {
                return "portal polygon outside the primary part";
            }
        }
        // Addresses become pointers only after every row has passed, so a refused table is never
        // half converted. This must run once: masking a converted pointer again would ruin it.
        for (s32 i = 0; i < count; i++) {
            u64 slot;
            std::memcpy(&slot, &rows[i].offset_portal, sizeof slot);
            rows[i].offset_portal =
                reinterpret_cast<bg_portal_entry*>(ptr_bg_data + segOff(static_cast<u32>(slot)));
        }
        g_BgPortals = rows;
        g_BgPortalCount = count;
    }

    // Visibility commands: read only inside the primary part, up to their end entry.
    dword_CODE_bss_8007FF90 = nullptr;
    g_BgVisCommandCount = 0;
    if (h.vis_commands != 0) {
        const u32 vo = segOff(h.vis_commands);
        if (!inPrimary(vo, sizeof(bg_vis_command), 4)) {
            return "visibility commands outside the primary part";
        }
        dword_CODE_bss_8007FF90 = reinterpret_cast<bg_vis_command*>(ptr_bg_data + vo);
        // The number of whole commands that fit up to the end of the primary part bounds the
        // search. The count includes the end entry: three commands and their end give 4. Without
        // an end entry all that fit are counted.
        const s32 avail = static_cast<s32>((g_BgPrimarySize - vo) / sizeof(bg_vis_command));
        s32 i = 0;
        while (i < avail && dword_CODE_bss_8007FF90[i].type != 0) {
            i++;
        }
        g_BgVisCommandCount = i < avail ? i + 1 : avail;
    }
    const u32 fo = segOff(h.room_floats);
    // A float table outside the primary part does not refuse the file; it is treated as absent and
    // sub_GAME_7F0B4F9C then gives 0.
    g_BgRoomFloats =
        h.room_floats != 0 && inPrimary(fo, 4, 4) ? reinterpret_cast<f32*>(ptr_bg_data + fo) : nullptr;
    return nullptr;
}

} // namespace

f32* g_BgRoomFloats = nullptr;

f32 sub_GAME_7F0B4F9C(s32 room) {
    if (g_BgRoomFloats == nullptr || ptr_bg_data == nullptr || room < 0) {
        return 0.0f;
    }
    // The byte offset of the entry within the primary part, so it can be checked against its size:
    // room 3 reads 16 bytes past the table's start.
    const u64 at =
        static_cast<u64>(reinterpret_cast<u8*>(g_BgRoomFloats) - ptr_bg_data) + 4 * (u64{1} + room);
    if (at + 4 > g_BgPrimarySize) {
        return 0.0f;
    }
    f32 v;
    std::memcpy(&v, ptr_bg_data + at, sizeof v);
    return v;
}

void bgInit(void) {
    debTryAdd(&s_bgDebug, "bg_c_debug");
}

// The order of the numbered steps matters. The header and room 1's row are read first to learn how
// long the primary part is, then that part is loaded and its tables set up. Sizes come from the
// table, boxes need the sizes and models, portal order needs the boxes, and only then do portal
// points widen the boxes.
s32 bgLoadFileChecked(s32 stage, const char** why) {
    *why = nullptr;
    // 1
    for (s32 i = 0; i < kBgMaxRooms; i++) {
        g_BgRoomInfo[i] = s_room_info{};
        g_BgRoomInfo[i].cur_room_totalsize = -1;
        g_BgRoomInfo[i].field_36 = -1;
    }
    bgStreamStageStart();
    // 2
    levelentry_index = 0;
    for (s32 i = 0; i < kLevelInfoRows; i++) {
        if (levelinfotable[i].levelID == stage) {
            levelentry_index = i;
            break;
        }
    }
    const levelentry& row = levelinfotable[levelentry_index];
    // 3
    lightFixtureInitTables();
    // 4
    char* bgName = rowName(row.bg_seg_filename);
    char* stanName = rowName(row.bg_stan_filename);
    if (!rommodFilePresent(bgName) || !rommodFilePresent(stanName)) {
        sysLogPrintf(LOG_ERROR, "D988: level %d: bg/stan absent ('%s'/'%s'); aborting level load", stage,
                     bgName, stanName);
        sysExit(1);
    }
    g_BgFileName = bgName;
    g_BgFileSize = resource_lookup_data_array[fileGetIndex(bgName)].rom_size;
    // Written so that NaN is refused along with infinity, zero and negative values; step 7 divides
    // by this scale.
    if (!(std::isfinite(row.levelscale) && row.levelscale > 0.0f)) {
        *why = "levelscale not positive and finite";
        return 0;
    }
    if (!(std::isfinite(row.visibility) && row.visibility > 0.0f)) {
        *why = "visibility not positive and finite";
        return 0;
    }

    // 5: the header from a scratch copy; room 1's row from where the table lies.
    alignas(16) u8 scratch[64] = {};
    static const bool d590 = std::getenv("QF_D590HDR") != nullptr;
    if (d590) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(scratch);
        osSyncPrintf("D590HDR header=%p low32=0x%08x in-window=%d\n", static_cast<void*>(scratch),
                     static_cast<u32>(a), a >= 0x40000000u && a <= 0x6FFFFFFFu ? 1 : 0);
    }
    // A file shorter than 64 bytes is read only as far as it goes, and the rest of the scratch
    // copy stays zero.
    const u32 headLen = g_BgFileSize < 64 ? g_BgFileSize : 64;
    obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(bgName), scratch, 0, static_cast<s32>(headLen));
    bg_header head;
    std::memcpy(&head, scratch, sizeof head);
    bg_room_data row1{};
    const u32 row1Off = segOff(head.room_table) + sizeof(bg_room_data);
    // Segment offsets serve as file offsets here because the primary part is loaded from byte 0 of
    // the file.
    if (g_BgFileSize < sizeof(bg_header) || !fileHas(row1Off, sizeof row1)) {
        *why = "room table outside the file";
        return 0;
    }
    obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(bgName), reinterpret_cast<u8*>(&row1),
                              static_cast<s32>(row1Off), sizeof row1);
    u32 primEnd = g_BgFileSize;
    // Room data follows the primary part, so the first address that room 1 has marks its end. A
    // point table at 0x0F004A28 gives 0x4A28, rounded up to 0x4A30.
    for (u32 a : {row1.pPointTableBin, row1.pPriMappingBin, row1.pSecMappingBin}) {
        if (a != 0) {
            primEnd = segOff(a);
            break;
        }
    }
    g_BgPrimarySize = roundUp16(primEnd);
    if (g_BgPrimarySize < roundUp16(sizeof(bg_header))) {
        *why = "primary part too small";
        return 0;
    }
    if (!fileHas(0, g_BgPrimarySize)) {
        *why = "primary part past the end of the file";
        return 0;
    }
    // The bank hands out blocks at any byte; the tables want their natural alignment, and so
    // does the tile file loaded right after them: the block is trimmed to end on 16 bytes.
    auto* raw = static_cast<u8*>(mempAllocBytesInBank(g_BgPrimarySize + 30, MEMPOOL_STAGE));
    ptr_bg_data =
        reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~static_cast<uintptr_t>(15));
    const uintptr_t dataEnd = reinterpret_cast<uintptr_t>(ptr_bg_data) + g_BgPrimarySize;
    mempAddEntryOfSizeToBank(
        raw, static_cast<u32>(((dataEnd + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(raw)),
        MEMPOOL_STAGE);
    obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(bgName), ptr_bg_data, 0,
                              static_cast<s32>(g_BgPrimarySize));
    g_BgHeader = reinterpret_cast<bg_header*>(ptr_bg_data);

    // 6
    gptr_stan = _fileNameLoadToBank(stanName, FILELOADMETHOD_UNK2, 0, MEMPOOL_STAGE);
    {
        auto* file = static_cast<StanPrefixRecord*>(gptr_stan);
        // The tile file is outside input too: checked over its loaded size first.
        stanCheckFile(file, static_cast<u32>(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(stanName))));
        stanDetermineEOF(file, 0, static_cast<u32>(reinterpret_cast<uintptr_t>(gptr_stan)));
        stanLoadFile(file);
    }
    // 7
    room_data_float1 = row.levelscale;
    room_data_float2 = 1.0f / row.levelscale;
    setLevelScale(row.levelscale);
    setDebugCameraScale(row.levelscale);
    mCurrentLevelVisibilityScale = row.visibility;
    sub_GAME_7F08976C(row.visibility);
    matrix_4x4_7F058C4C(row.visibility);

    // 8
    g_MaxNumRooms = 0;
    g_BgPortals = s_noPortals;
    g_BgPortalCount = 0;
    dword_CODE_bss_8007FF90 = nullptr;
    g_BgVisCommandCount = 0;
    // A stage drawn from one display list stops here with no rooms and no portals; bgLevelRender
    // then calls that list directly.
    if (head.whole_stage_dl != 0) {
        g_BgWholeStageDl = head.whole_stage_dl;
        g_BgMode = 1;
        g_RoomLoadBudget = 200;
        return 1;
    }
    // 9, 10
    g_BgMode = 2;
    if (const char* bad = setUpRoomTables()) {
        *why = bad;
        // The room count may already be set when a later table is refused, so the counts are
        // cleared again.
        g_MaxNumRooms = 0;
        g_BgPortals = s_noPortals;
        g_BgPortalCount = 0;
        dword_CODE_bss_8007FF90 = nullptr;
        g_BgVisCommandCount = 0;
        return 0;
    }
    for (s32 i = 0; i < g_BgVisCommandCount; i++) {
        bg_vis_command& c = dword_CODE_bss_8007FF90[i];
        if (c.type == 100) {
            // The argument is the segment address of a portal's polygon and becomes the portal's
            // index. The search compares pointers, so the portal table must already be converted.
            c.arg = getIndexOfPORTALID(ptr_bg_data + segOff(static_cast<u32>(c.arg)));
        }
    }
    // 11
    for (s32 r = 1; r < g_MaxNumRooms; r++) {
        computeSizes(r);
    }
    // 12
    kelmLevelLoad(bgName);
    initializeRoomData();
    // 13
    for (s32 r = 1; r < g_MaxNumRooms; r++) {
        bgRoomCalcBB(r);
    }
    // 14
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        f32 nm[5];
        sub_GAME_7F0B96CC(p, nm);
        // The sum is near 1 when the unit normal is almost horizontal, with a y part of at most
        // about 0.032, which means the polygon stands upright. A portal without a normal gives 0.
        g_BgPortalVertical[p] = nm[0] * nm[0] + nm[2] * nm[2] >= 0.999f ? 1 : 0;
    }
    // 15
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        orderPortal(p);
    }
    // 16
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        const bg_portal_entry* poly = g_BgPortals[p].offset_portal;
        const coord3d* pts = bgPortalPoints(poly);
        for (s32 room : {static_cast<s32>(g_BgPortals[p].connectedRoom1),
                         static_cast<s32>(g_BgPortals[p].connectedRoom2)}) {
            // Portal points are already in level coordinates, so no origin is added. A room number
            // outside the table ends the loop at once.
            for (s32 i = 0; room < g_MaxNumRooms && i < poly->numPoints; i++) {
                growBox(room, pts[i]);
            }
        }
    }
    // 17
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        // All portals start unblocked, whatever the file holds in bit 0.
        g_BgPortals[p].controlbytes1 &= ~1u;
    }
    applySpecialPortals();
    // 18
    g_RoomLoadBudget = 200;
    return 1;
}

void load_bg_file(s32 stage) {
    const char* why = nullptr;
    if (!bgLoadFileChecked(stage, &why)) {
        sysLogPrintf(LOG_ERROR, "D988: level %d: bg file '%s' rejected (%s); aborting level load", stage,
                     g_BgFileName != nullptr ? g_BgFileName : "", why);
        sysExit(1);
    }
}

s32 getMaxNumRooms(void) {
    return g_MaxNumRooms;
}
f32 get_room_data_float1(void) {
    return room_data_float1;
}
f32 get_room_data_float2(void) {
    return room_data_float2;
}
f32 bgGetLevelVisibilityScale(void) {
    return mCurrentLevelVisibilityScale;
}

// Since 0 is also the first portal's index, a caller cannot tell that portal from no match.
s32 getIndexOfPORTALID(const void* address) {
    for (s32 i = 0; i < g_BgPortalCount; i++) {
        if (g_BgPortals[i].offset_portal == address) {
            return i;
        }
    }
    return 0;
}

// Gives the portal's unit normal in out[0..2] and the lowest and highest position of its points
// along that normal in out[3] and out[4]. All five are zero for a portal that does not exist.
void sub_GAME_7F0B96CC(s32 portalnum, f32 out[5]) {
    for (int i = 0; i < 5; i++) {
        out[i] = 0.0f;
    }
    if (g_BgPortals == nullptr || portalnum < 0) {
        return;
    }
    // Walks from the first row so that a number past the table meets the end row's null pointer
    // and stops, without using the portal count.
    for (s32 i = 0; i <= portalnum; i++) {
        if (g_BgPortals[i].offset_portal == nullptr) {
            return;
        }
    }
    const bg_portal_entry* e = g_BgPortals[portalnum].offset_portal;
    const coord3d* p = bgPortalPoints(e);
    f32 n[3] = {0, 0, 0};
    if (e->numPoints >= 3) {
        // The normal is the cross product of the edges from point 1 to points 0 and 2. Points
        // (1,0,0), (0,0,0), (0,1,0) give (0,0,1); the reverse point order turns it round.
        const f32 ax = p[0].x - p[1].x, ay = p[0].y - p[1].y, az = p[0].z - p[1].z;
        const f32 bx = p[2].x - p[1].x, by = p[2].y - p[1].y, bz = p[2].z - p[1].z;
        n[0] = ay * bz - az * by;
        n[1] = az * bx - ax * bz;
        n[2] = ax * by - ay * bx;
        const f32 len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Points in one line give length 0. The normal then stays zero, both extents are 0, and
        // orderPortal leaves the rooms as they are.
        if (len > 0.0f) {
            for (f32& c : n) {
                c /= len;
            }
        }
    }
    f32 lo = FLT_MAX, hi = -FLT_MAX;
    for (int i = 0; i < e->numPoints; i++) {
        const f32 d = n[0] * p[i].x + n[1] * p[i].y + n[2] * p[i].z;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    out[0] = n[0], out[1] = n[1], out[2] = n[2], out[3] = lo, out[4] = hi;
}

s32 bgRoomsSharePortal(s32 room1, s32 room2) {
    for (s32 i = 0; i < g_BgPortalCount; i++) {
        const bg_portal_data_entry& e = g_BgPortals[i];
        if ((e.connectedRoom1 == room1 && e.connectedRoom2 == room2) ||
            (e.connectedRoom1 == room2 && e.connectedRoom2 == room1)) {
            return 1;
        }
    }
    return 0;
}

s32 bgGetConnectedRooms(s32 room, s32* list, s32 max) {
    s32 n = 0;
    for (s32 i = 0; i < g_BgPortalCount && n < max; i++) {
        const bg_portal_data_entry& e = g_BgPortals[i];
        s32 other = -1;
        if (e.connectedRoom1 == room) {
            other = e.connectedRoom2;
        } else if (e.connectedRoom2 == room) {
            other = e.connectedRoom1;
        }
        // A portal that does not touch the room counts as seen, so it adds nothing. The search
        // through the list stops a room joined by two portals from being listed twice.
        bool seen = other < 0;
        for (s32 j = 0; j < n && !seen; j++) {
            seen = list[j] == other;
        }
        if (!seen) {
            list[n++] = other;
        }
    }
    return n;
}

f32 bgPortalTolerance(u8 b) {
    return static_cast<f32>(b & 15) * 0.25f * std::ldexp(1.0f, b >> 4);
}

void bgToggleDataPortalsContrlBytes1Bit1(s32 portal, s32 open) {
    if (validPortal(portal)) {
        if (open == 0) {
            g_BgPortals[portal].controlbytes1 |= 1;
        } else {
            g_BgPortals[portal].controlbytes1 &= ~1u;
        }
    }
}
s32 bgGetDataPortalsControlBytes1Bit1(s32 portal) {
    return validPortal(portal) ? g_BgPortals[portal].controlbytes1 & 1 : 0;
}
s32 bgGetDataPortalsControlBytes1Bit2(s32 portal) {
    return validPortal(portal) ? (g_BgPortals[portal].controlbytes1 >> 1) & 1 : 0;
}
void bgSetDataPortalsControlBytes1Bit2(s32 portal) {
    if (validPortal(portal)) {
        g_BgPortals[portal].controlbytes1 |= 2;
    }
}
void bgClearDataPortalsControlBytes1Low2Bits(s32 portal) {
    if (validPortal(portal)) {
        g_BgPortals[portal].controlbytes1 &= ~2u;
    }
}
// Reverses the order that orderPortal set up; the polygon and its normal stay as they are.
void bgSwapConnectedRooms(s32 portal) {
    if (validPortal(portal)) {
        bg_portal_data_entry& e = g_BgPortals[portal];
        const u8 t = e.connectedRoom1;
        e.connectedRoom1 = e.connectedRoom2;
        e.connectedRoom2 = t;
    }
}
s32 bgGetDataPortalsControlBytes2(s32 portal) {
    return validPortal(portal) ? g_BgPortals[portal].controlbytes2 : 0;
}
void bgPortalToleranceStepUp(s32 portal) {
    if (!validPortal(portal) || g_BgPortals[portal].controlbytes2 == 255) {
        return;
    }
    // The tolerance keeps rising across the change of exponent: 0x0F (3.75) goes to 0x10 and then
    // 0x18 (4), and 0x1F (7.5) goes to 0x28 (8). 255 is held back above, as it would wrap to 0.
    u32 b = g_BgPortals[portal].controlbytes2 + 1u;
    if (b > 15) {
        b |= 8; // the mantissa stays at least 8 once an exponent is in use
    }
    g_BgPortals[portal].controlbytes2 = static_cast<u8>(b);
}
void bgPortalToleranceStepDown(s32 portal) {
    if (!validPortal(portal) || g_BgPortals[portal].controlbytes2 == 0) {
        return;
    }
    const u32 b = g_BgPortals[portal].controlbytes2;
    // The reverse of the step up: at mantissa 8 it goes to 15 of the exponent below, so 0x28
    // becomes 0x1F and 0x18 becomes 0x0F.
    if (b > 15 && (b & 15) == 8) {
        g_BgPortals[portal].controlbytes2 = static_cast<u8>((((b >> 4) - 1) << 4) | 15);
    } else {
        g_BgPortals[portal].controlbytes2 = static_cast<u8>(b - 1);
    }
}
