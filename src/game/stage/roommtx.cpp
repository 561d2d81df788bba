// The room transform pool (see roommtx.h).
#include "game/stage/roommtx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/stage/bg_rooms.h"
#include "kelm/level/kelm_level.h"
#include "region.h"

namespace {

// Hands out matrix slots to rooms and keeps the link in both directions: roomIndices maps a slot
// to its room and field_36 maps a room to its slot, so both sides have to change together.
// initializeRoomData must run first, to size and clear the tables. During drawing,
// applyRoomMatrixToDisplayList asks setupRoomTransformationMatrix for a slot and records its
// address, and updateRoomStatusFlags ages the slots between frames. Matrices are fixed point
// unless an HD room's scale or distance calls for the float table.
constexpr s32 kBaseSlots = kRegion.pal ? kRoomMtxSlotsPal : kRoomMtxSlotsJpn;

u8 s_baseStatus[kBaseSlots];
s32 s_baseRooms[kBaseSlots];
s32 s_baseOwners[kBaseSlots];
Mtx s_baseMtx[kBaseSlots];

s32 s_roomMtxCap = kBaseSlots;
u8* s_status = s_baseStatus;
s32* roomIndices = s_baseRooms;
s32* roomOwners = s_baseOwners;
Mtx* s_mtx = s_baseMtx;
Mtxf* s_mtxf = nullptr;
// Set together with s_mtxf and s_vtxScale, so a null here means that none of the three exists yet
// and every slot is fixed point.
u8* s_isFloat = nullptr;
f32* s_vtxScale = nullptr;

// QF_KRMDEBUG bookkeeping.
bool s_krmRegistered = false;
s32 s_krmMaxSlot = -1;
u8* s_krmSeen = nullptr;
s32 s_krmSeenCap = 0;

bool krmDebug(void) {
    static const bool on = std::getenv("QF_KRMDEBUG") != nullptr;
    return on;
}

const char* heapWord(void) {
    return s_roomMtxCap > kRoomMtxSlotsJpn ? "yes" : "no";
}

void krmEnd(void) {
    s32 distinct = 0;
    for (s32 i = 0; i < s_krmSeenCap; i++) {
        distinct += s_krmSeen[i];
    }
    fprintf(stderr, "KRMDEBUG: end-of-run cap=%d heap=%s maxSlot=%d distinct=%d\n", s_roomMtxCap, heapWord(),
            s_krmMaxSlot, distinct);
}

void krmNote(s32 slot) {
    // s_krmSeenCap is 0 until initializeRoomData has allocated the table, and again if that
    // allocation fails, so this bound also covers a null s_krmSeen.
    if (!krmDebug() || slot < 0 || slot >= s_krmSeenCap) {
        return;
    }
    s_krmSeen[slot] = 1;
    s_krmMaxSlot = slot > s_krmMaxSlot ? slot : s_krmMaxSlot;
}

// Grows the tables to `wanted` slots (host heap and the HD arena); on any failure the old
// tables stay.
void growTo(s32 wanted) {
    auto* st = new (std::nothrow) u8[wanted];
    auto* ri = new (std::nothrow) s32[wanted];
    auto* ow = new (std::nothrow) s32[wanted];
    auto* fl = new (std::nothrow) u8[wanted];
    auto* vs = new (std::nothrow) f32[wanted];
    auto* mx = static_cast<Mtx*>(kelmArenaAlloc(64ull * static_cast<u64>(wanted)));
    auto* mf = static_cast<Mtxf*>(kelmArenaAlloc(64ull * static_cast<u64>(wanted)));
    // The results are tested together before a single global changes, which keeps the old tables
    // usable. delete[] accepts the null ones.
    if (!st || !ri || !ow || !fl || !vs || !mx || !mf) {
        delete[] st;
        delete[] ri;
        delete[] ow;
        delete[] fl;
        delete[] vs;
        return; // the arena keeps what it gave
    }
    // Entries past the old capacity stay unset in the status, room and owner tables; the reset
    // loop in initializeRoomData, which runs after this call, fills them.
    std::memcpy(st, s_status, static_cast<size_t>(s_roomMtxCap));
    std::memcpy(ri, roomIndices, sizeof(s32) * static_cast<size_t>(s_roomMtxCap));
    std::memcpy(ow, roomOwners, sizeof(s32) * static_cast<size_t>(s_roomMtxCap));
    std::memcpy(mx, s_mtx, sizeof(Mtx) * static_cast<size_t>(s_roomMtxCap));
    std::memset(fl, 0, static_cast<size_t>(wanted));
    for (s32 i = 0; i < wanted; i++) {
        vs[i] = 1.0f;
    }
    if (s_mtxf != nullptr) {
        std::memcpy(mf, s_mtxf, sizeof(Mtxf) * static_cast<size_t>(s_roomMtxCap));
        std::memcpy(fl, s_isFloat, static_cast<size_t>(s_roomMtxCap));
    }
    s_status = st, roomIndices = ri, roomOwners = ow, s_mtx = mx, s_mtxf = mf, s_isFloat = fl,
    s_vtxScale = vs;
    s_roomMtxCap = wanted;
}

void addFloatTables(void) {
    auto* fl = new (std::nothrow) u8[s_roomMtxCap];
    auto* vs = new (std::nothrow) f32[s_roomMtxCap];
    auto* mf = static_cast<Mtxf*>(kelmArenaAlloc(64ull * static_cast<u64>(s_roomMtxCap)));
    if (!fl || !vs || !mf) {
        delete[] fl;
        delete[] vs;
        return;
    }
    std::memset(fl, 0, static_cast<size_t>(s_roomMtxCap));
    for (s32 i = 0; i < s_roomMtxCap; i++) {
        vs[i] = 1.0f;
    }
    s_mtxf = mf, s_isFloat = fl, s_vtxScale = vs;
}

bool validRoom(s32 room) {
    return room >= 0 && room < kBgMaxRooms;
}

} // namespace

void initializeRoomData(void) {
    const s32 players = getPlayerCount() > 1 ? getPlayerCount() : 1;
    // A room drawn for two players with different origins takes two slots, and slots left behind
    // stay taken until they age out. With g_MaxNumRooms 150 and 2 players this gives 151 * 2 * 2 =
    // 604, above 300, so HD rooms make the pool grow.
    const s32 wanted = (g_MaxNumRooms + 1) * players * 2;
    if (portKelmRoomsActive()) {
        if (s_roomMtxCap < wanted) {
            growTo(wanted);
        } else if (s_mtxf == nullptr) {
            addFloatTables();
        }
    }
    for (s32 i = 0; i < 4; i++) {
        if (g_playerPointers[i] != nullptr) {
            g_playerPointers[i]->curRoomIndex = -1;
        }
    }
    for (s32 i = 0; i < s_roomMtxCap; i++) {
        s_status[i] = kRoomMtxFree;
        roomIndices[i] = -1;
        roomOwners[i] = -1;
    }
    // Without this a room could keep a slot number from the stage before; the cleared owner -1
    // would match the cleared origin -1 and the stale matrix would be reused.
    for (s32 r = 0; r < kBgMaxRooms; r++) {
        g_BgRoomInfo[r].field_36 = -1;
    }
    if (krmDebug()) {
        fprintf(stderr, "KRMDEBUG: init players=%d wanted=%d cap=%d heap=%s\n", players, wanted, s_roomMtxCap,
                heapWord());
        if (s_krmSeenCap < s_roomMtxCap) {
            delete[] s_krmSeen;
            s_krmSeen = new (std::nothrow) u8[s_roomMtxCap]();
            s_krmSeenCap = s_krmSeen != nullptr ? s_roomMtxCap : 0;
        }
        if (!s_krmRegistered) {
            s_krmRegistered = true;
            std::atexit(krmEnd);
        }
    }
}

s32 setupRoomTransformationMatrix(s32 room) {
    if (!validRoom(room)) {
        return 0;
    }
    s_room_info& ri = g_BgRoomInfo[room];
    player* p = g_CurrentPlayer;
    const s32 origin = p != nullptr ? p->curRoomIndex : -1;
    const f32 roomScale = s_vtxScale != nullptr ? portKelmRoomVtxScale(room) : 1.0f;
    // 1
    s32 slot = ri.field_36;
    if (slot >= 0 && slot < s_roomMtxCap) {
        if (s_vtxScale != nullptr && s_vtxScale[slot] != roomScale) {
            roomOwners[slot] = -1;
        }
        // Apart from the scale, only the owner is compared, not current_model_pos, so a cached
        // translation relies on that position staying put while curRoomIndex is unchanged.
        if (roomOwners[slot] == origin) {
            s_status[slot] = kRoomMtxUsed;
            krmNote(slot);
            return slot;
        }
        // The matrix itself is left intact, since a display list recorded earlier may still hold
        // its address. A slot left behind with a real owner goes on ageing until
        // updateRoomStatusFlags frees it.
        roomIndices[slot] = -1;
        ri.field_36 = -1;
    }
    // 2: a free slot, or slot 0 taken over.
    slot = 0;
    for (s32 i = 0; i < s_roomMtxCap; i++) {
        if (s_status[i] > kRoomMtxUsedLastFrame && roomOwners[i] == -1) {
            slot = i;
            break;
        }
    }
    if (roomIndices[slot] >= 0 && roomIndices[slot] != room && validRoom(roomIndices[slot])) {
        g_BgRoomInfo[roomIndices[slot]].field_36 = -1; // its old room must not draw with this matrix
    }
    // 3
    roomIndices[slot] = room;
    ri.field_36 = static_cast<s16>(slot);
    s_status[slot] = kRoomMtxUsed;
    roomOwners[slot] = origin;
    krmNote(slot);
    // 4
    const f32 inv = room_data_float2;
    const coord3d pos =
        g_BgRoomTable != nullptr && room < g_MaxNumRooms + 1 ? g_BgRoomTable[room].pos : coord3d{};
    const coord3d model = p != nullptr ? p->current_model_pos : coord3d{};
    Mtxf m{};
    m.m[0][0] = inv;
    m.m[1][1] = inv;
    m.m[2][2] = inv;
    // The table position is in file units and the model position in world units, so only the first
    // is scaled: pos.x 2000 with a scale of 0.5 and model.x 300 gives 700.
    m.m[3][0] = pos.x * inv - model.x;
    m.m[3][1] = pos.y * inv - model.y;
    m.m[3][2] = pos.z * inv - model.z;
    m.m[3][3] = 1.0f;
    // 5, 6
    bool useFloat = false;
    if (portKelmRoomsActive() && s_vtxScale != nullptr) {
        if (roomScale != 1.0f) {
            // Only the scale terms are divided, because the translation is in world units already.
            // With room_data_float2 1.0 and roomScale 4.0 the diagonal becomes 0.25.
            for (int i = 0; i < 3; i++) {
                m.m[i][i] /= roomScale;
            }
            useFloat = true;
        } else {
            // A 16.16 fixed-point entry has room for an integer part just below 32768, so an
            // offset of 40000 goes to the float table and one of 1000 stays fixed. The negated
            // test also sends a NaN to the float side.
            useFloat = !(std::fabs(m.m[3][0]) < 32767.0f && std::fabs(m.m[3][1]) < 32767.0f &&
                         std::fabs(m.m[3][2]) < 32767.0f);
        }
        s_vtxScale[slot] = roomScale;
    }
    if (useFloat && s_mtxf != nullptr) {
        // With D_80032310[0] at 65536 k is 1 and the matrix is copied as it is; at 32768 the x, y
        // and z terms are halved while the w term stays 1.
        const f32 k = D_80032310[0] / 65536.0f;
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                s_mtxf[slot].m[c][r] = m.m[c][r] * (r == 3 ? 1.0f : k); // row 3 keeps 65536
            }
        }
        s_isFloat[slot] = 1;
    } else {
        matrix_4x4_f32_to_s32(m.m, s_mtx[slot].m);
        if (s_isFloat != nullptr) {
            // A slot that last held a float matrix would otherwise still be loaded from s_mtxf.
            s_isFloat[slot] = 0;
        }
    }
    return slot;
}

Gfx_le* applyRoomMatrixToDisplayList(Gfx_le* gdl, s32 room) {
    const s32 slot = setupRoomTransformationMatrix(room);
    if (s_isFloat != nullptr && s_isFloat[slot]) {
        gdl->w0 = 0x01820040u;
        // The list keeps the slot's address, not a copy, so the matrix has to stay unchanged until
        // the list has been run.
        gdl->w1 = reinterpret_cast<uintptr_t>(&s_mtxf[slot]);
    } else {
        gdl->w0 = 0x01020040u;
        gdl->w1 = reinterpret_cast<uintptr_t>(&s_mtx[slot]);
    }
    return gdl + 1;
}

void updateRoomStatusFlags(void) {
    for (s32 i = 0; i < s_roomMtxCap; i++) {
        if (roomOwners[i] == -1) {
            continue;
        }
        const u8 before = s_status[i];
        s_status[i] = static_cast<u8>(before + 1);
        // A slot used this frame goes from 0 to 1 and is kept; if no draw sets it back to 0, the
        // next call finds 1 and frees it.
        if (before != kRoomMtxUsed && before != 255) {
            // The room may have moved to another slot for a different origin; unbinding it without
            // this comparison would drop the newer link.
            if (validRoom(roomIndices[i]) && g_BgRoomInfo[roomIndices[i]].field_36 == i) {
                g_BgRoomInfo[roomIndices[i]].field_36 = -1;
            }
            roomIndices[i] = -1;
            s_status[i] = kRoomMtxFree;
            roomOwners[i] = -1;
        }
    }
}

void setPlayerRoomField(s32 room) {
    if (g_CurrentPlayer != nullptr) {
        // Nothing is rebuilt here: the next setupRoomTransformationMatrix call sees that the owner
        // differs and builds a new matrix.
        g_CurrentPlayer->curRoomIndex = room;
    }
}

coord3d* getRoomPositionByIndex(s32 room) {
    static coord3d none{};
    if (g_BgRoomTable == nullptr || room < 0 || room > g_MaxNumRooms) {
        // The shared fallback is zeroed on each failing call, so a value written through an
        // earlier pointer does not carry over. A valid room yields a pointer into g_BgRoomTable
        // itself.
        none = coord3d{};
        return &none;
    }
    return &g_BgRoomTable[room].pos;
}

void getRoomPositionScaledByIndex(s32 room, coord3d* out) {
    const coord3d* p = getRoomPositionByIndex(room);
    out->x = p->x * room_data_float2;
    out->y = p->y * room_data_float2;
    out->z = p->z * room_data_float2;
}

s32 roomMtxCapacity(void) {
    return s_roomMtxCap;
}
u8 roomMtxStatus(s32 slot) {
    // Neither this nor the accessors below check the slot, which has to lie from 0 to
    // roomMtxCapacity() - 1.
    return s_status[slot];
}
s32 roomMtxRoom(s32 slot) {
    return roomIndices[slot];
}
s32 roomMtxOwner(s32 slot) {
    return roomOwners[slot];
}
Mtx* roomMtxFixed(s32 slot) {
    return &s_mtx[slot];
}
Mtxf* roomMtxFloat(s32 slot) {
    return s_mtxf != nullptr ? &s_mtxf[slot] : nullptr;
}
u8 roomMtxIsFloat(s32 slot) {
    return s_isFloat != nullptr ? s_isFloat[slot] : 0;
}
