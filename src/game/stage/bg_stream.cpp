// Room streaming (see bg_stream.h).
#include "game/stage/bg_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "PR/gbi_types.h"
#include "base/system.h"
#include "cart/rzdecomp.h"
#include "core/mema.h"
#include "debug/debugmenu.h"
#include "game/file/ob.h"
#include "game/math/matrix.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/fog.h"
#include "game/stage/lights.h"
#include "game/tex/texgdl.h"
#include "kelm/level/kelm_level.h"

namespace {

// Brings a room's vertices and its two display lists from the background file, or from ready HD
// data, into one stage-heap block, and gives the block back when the room is unloaded.
// bgLoadRoomModelData takes the block, has loadBlock fill it, then trims it, patches the lists and
// builds the batch bounds. Vertices go first, because each list is checked against their loaded
// size. s_roomBlock and cur_room_totalsize together describe the block held, and delete_room_data
// needs both to free it. model_bin_loaded is 0 for an unloaded room and counts up from 1 as a
// loaded one ages.
enum BlockKind { kVertices = 0, kPrimary = 1, kSecondary = 2 };
constexpr s32 kNoRoom = -1;  // the block does not fit: the room loads without it
constexpr s32 kBadData = -2; // the block's data is unfit: the room stays unloaded
// Caps the log over the whole run; bgStreamStageStart does not reset the counter.
constexpr s32 kMaxD104Lines = 4000;
constexpr s32 kRunawayCommands = 100000;

// Kept apart from ri.vertices, since a room without vertices still has a block to free.
u8* s_roomBlock[kBgMaxRooms];  // start of each loaded room's heap block
// A bad room is tried again whenever it is asked for, so this keeps its log to one line a stage.
bool s_badLogged[kBgMaxRooms]; // the room's bad-block line was printed this stage
s32 s_d104Lines = 0;

bool d104On(void) {
    static const bool on = std::getenv("QF_D104") != nullptr;
    return on;
}

void d104(const char* fmt, s32 room, s32 a = 0, s32 b = 0, s32 c = 0, s32 d = 0) {
    if (!d104On() || s_d104Lines >= kMaxD104Lines) {
        return;
    }
    s_d104Lines++;
    osSyncPrintf(fmt, room, a, b, c, d);
}

u32 roundUp16(u32 v) {
    return (v + 15u) & ~15u;
}

// The room origin as whole file units, toward zero; an origin the s32 range cannot hold (or
// not a number) is taken as 0, since the file is outside input.
s32 wholeUnits(f32 v) {
    // Casting a float outside the s32 range is undefined in C++, so the test comes first; a NaN
    // fails both comparisons. The upper bound is exclusive because 2147483648 itself does not fit.
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<s32>(v) : 0;
}

u16 swap16(u16 v) {
    return static_cast<u16>((v >> 8) | (v << 8));
}

u32 readBe32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) |
           p[3];
}

u32 op(const Gfx_le& g) {
    // The console's 32-bit command word sits in the low half of the 64-bit w0, which puts the
    // opcode in bits 24 to 31.
    return static_cast<u32>(g.w0 >> 24) & 0xFFu;
}

// Every vertex load of a list names vertices inside the room's block.
bool vertexLoadsInside(const Gfx_le* list, s32 bytes, s32 vtxBytes) {
    for (s32 i = 0; i < bytes / 16; i++) {
        if (op(list[i]) == 0x04) {
            // Bits 20 to 23 hold the vertex count less one, and the low 24 bits of w1 the byte
            // offset. With w0 = 0x04300040 and w1 = 0x0E000020 that is 4 vertices of 16 bytes from
            // offset 32, so the block must hold at least 96 bytes.
            const u32 count = ((static_cast<u32>(list[i].w0) >> 20) & 0xFu) + 1;
            const u64 off = static_cast<u32>(list[i].w1) & 0x00FFFFFFu;
            if (off + 16ull * count > static_cast<u64>(vtxBytes > 0 ? vtxBytes : 0)) {
                return false;
            }
        }
    }
    return true;
}

// Loads one block of `room` at `dst` with `avail` bytes of room; its loaded size, kNoRoom or
// kBadData.
s32 loadBlock(s32 room, BlockKind kind, u8* dst, s32 avail) {
    // dst doubles as workspace. Compressed input is read to its far end and inflated from the
    // front; a list is then copied to the far end and expanded back to the front. What stays is
    // the front part, whose size is returned.
    s_room_info& ri = g_BgRoomInfo[room];
    const bg_room_data& row = g_BgRoomTable[room];
    const s32 csize = kind == kVertices  ? ri.csize_point_index_binary
                      : kind == kPrimary ? ri.csize_primary_DL_binary
                                         : ri.csize_secondary_DL_binary;
    const u32 addr = kind == kVertices  ? row.pPointTableBin
                     : kind == kPrimary ? row.pPriMappingBin
                                        : row.pSecMappingBin;
    if (csize <= 0) {
        return kBadData;
    }
    const u32 rounded = roundUp16(static_cast<u32>(csize));
    // The first test guards the second: avail - 32 is unsigned, and an avail of 16 would wrap to a
    // huge number.
    if (avail < 32 || rounded > static_cast<u32>(avail) - 32) {
        return kNoRoom;
    }
    s32 size = 0;
    s32 hdLen = 0;
    // HD data is used as it comes, neither inflated, byte-swapped nor widened, so a list in it
    // must already have 16-byte commands.
    const void* hd = kelmLevelRoomData(room, kind, &hdLen);
    if (hd != nullptr) {
        if (hdLen < 0 || hdLen > avail) {
            osSyncPrintf(kind == kVertices
                             ? "kelmlevel: room %d HD vertices %d bytes, buffer %d: not loaded (D1004)\n"
                             : "kelmlevel: room %d HD list %d bytes, buffer %d: not loaded (D1004)\n",
                         room, hdLen, avail);
            return kNoRoom;
        }
        std::memmove(dst, hd, static_cast<size_t>(hdLen));
        size = hdLen;
    } else {
        const u32 off = addr & 0x00FFFFFFu;
        // At the far end the input leaves the output the most space before it meets unread bytes.
        // With avail 1024 and csize 100, rounded is 112, src is dst + 912 and cap is 912 + 104 =
        // 1016.
        u8* src = dst + (static_cast<u32>(avail) - rounded);
        obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(g_BgFileName), src, static_cast<s32>(off), csize);
        if (static_cast<u64>(off) + static_cast<u32>(csize) > static_cast<u64>(g_BgFileSize) + 15) {
            return kBadData; // the reader refused it (D1047)
        }
        // The stream must end inside the block: its output may cover the input it has read.
        const u32 cap = static_cast<u32>(src - dst) + ((static_cast<u32>(csize) + 7u) & ~7u);
        u32 expect = 0;
        const char* why = nullptr;
        if (!wzCheckStream(src, static_cast<u32>(csize), cap, &expect, &why)) {
            return kBadData;
        }
        wzNoteDma(src, static_cast<u32>(csize), 0); // bounds the in-place inflation by the block
        size = bgDecompress(src, dst);
        if (static_cast<u32>(size) != expect) {
            return kBadData;
        }
        if (kind == kVertices) {
            // A vertex is six big-endian 16-bit values, which are swapped, then four single bytes,
            // which have no byte order.
            for (s32 i = 0; i + 16 <= size; i += 16) {
                u16* h = reinterpret_cast<u16*>(dst + i);
                for (int k = 0; k < 6; k++) {
                    h[k] = swap16(h[k]);
                }
            }
        } else {
            // A partial command at the end is dropped. The doubled size is tested here because
            // bgWidenRoomGdl has no bounds check of its own.
            size &= ~7;
            if (static_cast<s64>(size) * 2 > avail) {
                return kBadData;
            }
            size = bgWidenRoomGdl(dst, size);
        }
    }
    if (kind == kVertices) {
        ri.vertices = dst;
        ri.usize_point_index_binary = size;
        return size;
    }
    size &= ~15;
    auto* list = reinterpret_cast<Gfx_le*>(dst);
    // With no vertices the limit is 0, so a list holding any vertex load is refused.
    if (!vertexLoadsInside(list, size, ri.vertices != nullptr ? ri.usize_point_index_binary : 0)) {
        return kBadData;
    }
    // The expanded list can be longer than its source, so the source moves to the far end while
    // the output starts at dst. Rounding down keeps the copy at a 16-byte step from dst.
    auto* copy = reinterpret_cast<Gfx_le*>(dst + ((static_cast<u32>(avail) - static_cast<u32>(size)) & ~15u));
    if (reinterpret_cast<u8*>(copy) < dst) {
        return kBadData;
    }
    texCopyGdls(list, copy, size);
    if (kind == kPrimary) {
        clear_light_fixturetable_in_room(room);
    }
    // Sets where the expansion must stop, so it has to come before texLoadFromGdl. If the space
    // proves too small, the half-made list is given up along with the room.
    texSetGdlRoom(reinterpret_cast<Gfx_le*>(dst + avail));
    const s32 expanded = texLoadFromGdl(copy, size, list, nullptr);
    if (texGdlRanOutOfRoom()) {
        return kBadData;
    }
    const s32 loaded = expanded > size ? expanded : size;
    if (kind == kPrimary) {
        ri.ptr_expanded_mapping_info = list;
        ri.usize_primary_DL_binary = loaded;
    } else {
        ri.ptr_secondary_expanded_mapping_info = list;
        ri.usize_secondary_DL_binary = loaded;
    }
    return loaded;
}

// The list's end command, or the command past its last when it has none.
Gfx_le* listEnd(Gfx_le* list, s32 bytes) {
    if (list == nullptr) {
        return nullptr;
    }
    const s32 cmds = bytes / 16;
    for (s32 i = 0; i < cmds; i++) {
        if (op(list[i]) == 0xB8) {
            return list + i;
        }
    }
    return list + cmds;
}

void buildBatchBounds(s32 room) {
    s_room_info& ri = g_BgRoomInfo[room];
    const Gfx_le* list = ri.ptr_expanded_mapping_info;
    if (list == nullptr) {
        return;
    }
    // The first walk counts the vertex loads so that the array can be sized exactly. A list with
    // no end command within its size or within kRunawayCommands gets no bounds.
    const s32 cmds = ri.usize_primary_DL_binary / 16;
    s32 count = 0;
    s32 end = -1;
    for (s32 i = 0; i < cmds && i < kRunawayCommands; i++) {
        if (op(list[i]) == 0xB8) {
            end = i;
            break;
        }
        count += op(list[i]) == 0x04 ? 1 : 0;
    }
    if (end < 0) {
        osSyncPrintf("D69bb room=%d runaway cmd walk, aborting\n", room);
        return;
    }
    if (count == 0 || count > 0x7FFF) {
        return; // the count is an s16
    }
    // delete_room_data works this size out again from num_vtx_batch_bounds, so both places must
    // round alike.
    const u32 bytes = roundUp16(static_cast<u32>(count) * sizeof(RoomVtxBatchBounds));
    auto* bb = static_cast<RoomVtxBatchBounds*>(memaAlloc(bytes));
    if (bb == nullptr) {
        return;
    }
    const coord3d& pos = g_BgRoomTable[room].pos;
    const s32 ipos[3] = {wholeUnits(pos.x), wholeUnits(pos.y), wholeUnits(pos.z)};
    const s16* v = static_cast<const s16*>(ri.vertices);
    s32 k = 0;
    for (s32 i = 0; i < end; i++) {
        if (op(list[i]) != 0x04) {
            continue;
        }
        RoomVtxBatchBounds& e = bb[k++];
        e = RoomVtxBatchBounds{};
        e.gdlindex = static_cast<s16>(i);
        for (int a = 0; a < 3; a++) {
            // Inverted limits, so that the first vertex replaces both. An entry whose vertex range
            // fails the test below keeps them, with min above max.
            e.min[a] = 32767;
            e.max[a] = -32768;
        }
        const u32 n = ((static_cast<u32>(list[i].w0) >> 20) & 0xFu) + 1;
        const u32 first = static_cast<u32>(list[i].w1) & 0x00FFFFFFu;
        if (v == nullptr || first % 16 != 0 ||
            first + 16ull * n > static_cast<u64>(ri.usize_point_index_binary)) {
            continue;
        }
        for (u32 j = 0; j < n; j++) {
            // v counts in s16, so the byte offset is halved and a vertex is 8 steps: first = 32
            // and j = 1 give v + 24.
            const s16* p = v + (first / 2) + 8 * j;
            for (int a = 0; a < 3; a++) {
                e.min[a] = p[a] < e.min[a] ? p[a] : e.min[a];
                e.max[a] = p[a] > e.max[a] ? p[a] : e.max[a];
            }
        }
        for (int a = 0; a < 3; a++) {
            if (e.min[a] == e.max[a]) {
                // A flat batch is given a thickness of 1: limits of 5 and 5 become 5 and 6.
                e.max[a] = e.min[a] + 1;
            }
            // Vertices are relative to the room, so its origin is added; the 64-bit sum cannot
            // overflow before the cast.
            e.min[a] = static_cast<s32>(static_cast<s64>(e.min[a]) + ipos[a]);
            e.max[a] = static_cast<s32>(static_cast<s64>(e.max[a]) + ipos[a]);
        }
    }
    ri.vtx_batch_bounds = bb;
    ri.num_vtx_batch_bounds = static_cast<s16>(count);
}

void clearRoomPointers(s_room_info& ri) {
    ri.vertices = nullptr;
    ri.ptr_expanded_mapping_info = nullptr;
    ri.ptr_secondary_expanded_mapping_info = nullptr;
    ri.usize_point_index_binary = 0;
    ri.usize_primary_DL_binary = 0;
    ri.usize_secondary_DL_binary = 0;
}

} // namespace

void bgStreamStageStart(void) {
    // Nothing is freed here, so rooms still loaded must have been unloaded, or their heap
    // discarded, beforehand.
    for (s32 i = 0; i < kBgMaxRooms; i++) {
        s_roomBlock[i] = nullptr;
        s_badLogged[i] = false;
    }
}

void bgLoadRoomModelData(s32 room) {
    if (room < 0 || room >= g_MaxNumRooms) {
        d104("D104 LOAD room=%d FAIL oob\n", room);
        return;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    if (ri.model_bin_loaded != 0) {
        d104("D104 LOAD room=%d skip ld=%d\n", room, ri.model_bin_loaded);
        return;
    }
    // A first load does not know its size, so it takes the longest free block and trims it later.
    // A reload asks for the size the last load ended with, plus 1024 bytes when the debug flag is
    // set.
    u32 size = ri.cur_room_totalsize > 0
                   ? static_cast<u32>(ri.cur_room_totalsize) + (get_debug_joy2detailedit_flag() ? 1024u : 0u)
                   : memaGetLongestFree();
    u8* block = size != 0 ? static_cast<u8*>(memaAlloc(size)) : nullptr;
    if (block == nullptr) {
        d104("D104 LOAD room=%d FAIL alloc size=%d\n", room, static_cast<s32>(size));
        return;
    }
    const s32 need = kelmLevelRoomNeed(room);
    if (need > static_cast<s32>(size)) {
        memaFree(block, size);
        d104("D104 LOAD room=%d FAIL kelm need=%d size=%d\n", room, need, static_cast<s32>(size));
        return;
    }
    // Blocks are placed at 16-byte steps inside the block; its tail past a step is not used.
    const s32 usable = static_cast<s32>(size & ~15u);
    clearRoomPointers(ri);
    s32 used = 0;
    bool bad = false;
    const bg_room_data& row = g_BgRoomTable[room];
    if (row.pPointTableBin != 0) {
        const s32 r = loadBlock(room, kVertices, block, usable);
        if (r >= 0) {
            redarken_lights_in_room(room);
            // Rounding keeps the next block at a 16-byte step: 1000 bytes of vertices put the
            // primary list at offset 1008.
            used += static_cast<s32>(roundUp16(static_cast<u32>(r)));
        } else {
            bad = r == kBadData;
            ri.vertices = nullptr;
            ri.usize_point_index_binary = 0;
        }
    }
    for (BlockKind kind : {kPrimary, kSecondary}) {
        const u32 addr = kind == kPrimary ? row.pPriMappingBin : row.pSecMappingBin;
        if (bad || addr == 0) {
            continue;
        }
        const s32 r = loadBlock(room, kind, block + used, usable - used);
        if (r >= 0) {
            used += static_cast<s32>(roundUp16(static_cast<u32>(r)));
        }
        bad = r == kBadData;
    }
    if (bad) {
        // One bad block gives up the whole room. loadBlock may already have set pointers into this
        // memory, so they are cleared with it.
        memaFree(block, size);
        clearRoomPointers(ri);
        if (!s_badLogged[room]) {
            s_badLogged[room] = true;
            d104("D104 LOAD room=%d FAIL bad block\n", room);
        }
        return;
    }
    // used is a multiple of 16, so this is used + 32: 4096 gives 4128. The spare bytes matter on a
    // reload, when this total is the space loadBlock gets and it insists on 32 bytes beyond its
    // input.
    const u32 total = (static_cast<u32>(used) + 32u) & ~15u;
    ri.model_bin_loaded = 1;
    if (total != size && total < size) {
        memaRealloc(block, size, total);
    } else if (total > size) {
        // Cannot happen: every block leaves 32 bytes spare.
    }
    // Must match what the heap now holds for the block, as delete_room_data passes it to memaFree.
    ri.cur_room_totalsize = static_cast<s32>(total < size ? total : size);
    s_roomBlock[room] = block;

    // The patches stop at the end command, or at the list's size when a damaged list has none.
    Gfx_le* const pri = ri.ptr_expanded_mapping_info;
    Gfx_le* const sec = ri.ptr_secondary_expanded_mapping_info;
    Gfx_le* const priEnd = listEnd(pri, ri.usize_primary_DL_binary);
    Gfx_le* const secEnd = listEnd(sec, ri.usize_secondary_DL_binary);
    if (g_FogSkyIsEnabled) {
        bgApplyDynamicCCRMLUT(pri, priEnd, CCRMLUT_PRIMARY_ADDFOG);
        bgApplyDynamicCCRMLUT(sec, secEnd, CCRMLUT_SECONDARY_ADDFOG);
        kelmLevelFogRoom(room, reinterpret_cast<const u32*>(ri.ptr_expanded_mapping_info),
                         ri.usize_primary_DL_binary,
                         reinterpret_cast<const u32*>(ri.ptr_secondary_expanded_mapping_info),
                         ri.usize_secondary_DL_binary);
    } else {
        bgApplyDynamicCCRMLUT(pri, priEnd, CCRMLUT_PRIMARY);
        bgApplyDynamicCCRMLUT(sec, secEnd, CCRMLUT_SECONDARY);
    }
    if (ri.vtx_batch_bounds == nullptr) {
        buildBatchBounds(room);
    }
    d104("D104 LOAD room=%d OK used=%d vtx=%d prim=%d sec=%d\n", room, ri.cur_room_totalsize,
         ri.usize_point_index_binary, ri.usize_primary_DL_binary, ri.usize_secondary_DL_binary);
    debugIsRoomStateDebugEnabled();
}

void delete_room_data(s32 room) {
    if (room < 0 || room >= kBgMaxRooms) {
        return;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    if (ri.vtx_batch_bounds != nullptr) {
        memaFree(ri.vtx_batch_bounds,
                 roundUp16(static_cast<u32>(ri.num_vtx_batch_bounds) * sizeof(RoomVtxBatchBounds)));
        ri.vtx_batch_bounds = nullptr;
        ri.num_vtx_batch_bounds = 0;
    }
    // cur_room_totalsize survives an unload, so s_roomBlock is what tells whether a block is held;
    // clearing it keeps a second call from freeing twice.
    if (ri.cur_room_totalsize > 0 && s_roomBlock[room] != nullptr) {
        memaFree(s_roomBlock[room], static_cast<u32>(ri.cur_room_totalsize));
        s_roomBlock[room] = nullptr;
        clearRoomPointers(ri);
    }
    ri.model_bin_loaded = 0;
    debugIsRoomStateDebugEnabled();
}

void bgRoomsTickUnload(void) {
    for (s32 r = 1; r < g_MaxNumRooms; r++) {
        s_room_info& ri = g_BgRoomInfo[r];
        if (ri.field_35) {
            continue;
        }
        // A room loaded at 1 reaches 4 after three ticks and is freed on the next, unless the
        // count is set back in between.
        if (ri.model_bin_loaded == 4) {
            delete_room_data(r);
        } else if (ri.model_bin_loaded >= 1 && ri.model_bin_loaded <= 3) {
            ri.model_bin_loaded++;
        }
    }
}

void cleanup_rooms(void) {
    for (s32 r = 1; r < g_MaxNumRooms; r++) {
        if (g_BgRoomInfo[r].model_bin_loaded != 0) {
            delete_room_data(r);
        }
    }
    matrix_4x4_7F058C4C(1.0f);
}

s32 bgWidenRoomGdl(void* buffer, s32 size) {
    const s32 n = size / 8;
    u8* b = static_cast<u8*>(buffer);
    // Works from the last command back because the output is longer than the input. Going forward,
    // writing command 1 to bytes 16 to 31 would destroy commands 2 and 3 before they were read.
    for (s32 i = n - 1; i >= 0; i--) {
        const u32 w0 = readBe32(b + 8 * i);
        const u32 w1 = readBe32(b + 8 * i + 4);
        const u64 q0 = w0, q1 = w1;
        std::memcpy(b + 16 * i, &q0, 8);
        std::memcpy(b + 16 * i + 8, &q1, 8);
    }
    return n * 16;
}

s32 bgDecompress(u8* src, u8* dst) {
    return static_cast<s32>(decompressdata(src, dst, nullptr));
}

void bgSetRoomLoadBudgetForCameraMode(s32 mode) {
    const bool cut = mode == 1 || mode == 2 || mode == 3 || mode == 7 || mode == 9;
    g_RoomLoadBudget = cut || portKelmRoomsActive() ? 200 : 3;
}
