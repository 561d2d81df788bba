// The per-room prop lists (see roomblocks.h).
#include "game/prop/roomblocks.h"

#include <cstring>

#include "base/system.h"
#include "core/memp.h"
#include "game/chr/chrai.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/stage/bg_ray.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stanwalk.h"
#include "weak_refs.h"

// Each room's chain starts at RoomPropListBlockIndices[room] and runs through entry 15 of each
// block until -1. Registering fills the first hole in the chain and deregistering leaves holes
// behind, which propsDefragRoomProps closes later. Queries walk the same chains and write their
// answer into the one shared scratch list, so a result lasts only until the next roomGetProps
// call. alloc_lookup_buffers has to run at stage load first; before that roomInRange turns every
// room away.
roomproplistblock* RoomPropListBlocks = nullptr;
s16* RoomPropListBlockIndices = nullptr;
u32 num_obj_position_data_entries = 0;

namespace {

// Until the first stage load the scratch list is this empty one.
s16 s_noProps[1] = {-1};
// Rooms that have a first-block index this stage.
s32 s_numRooms = 0;
// The exhaustion note is written once per stage.
bool s_exhaustionLogged = false;
// Which props the running query has listed: its serial in each prop's slot. Nothing is cleared
// between queries (until the serial wraps), and marking a prop never waits on the mark of the
// one before, as a bit per prop does when a room's props share a word.
u16 s_listedIn[kPropPoolLen];
// Serial 0 must stay unused: the marks start at zero, so a query with serial 0 would take every
// unmarked prop as listed already.
u16 s_querySerial = 0;

// A projectile whose floor walk lost its tile keeps its rooms itself.
constexpr u32 kProjectileLostTile = 0x8;
// One byte of `rooms` is kept back for the terminator.
constexpr s32 kMaxPropRooms = kPropRoomsLen - 1;

// Pointer difference, so the prop has to be an element of g_Props.
s16 propNumber(const PropRecord* prop) {
    return static_cast<s16>(prop - g_Props);
}

bool roomInRange(s32 room) {
    return room >= 0 && room < s_numRooms && RoomPropListBlocks != nullptr;
}

s16* block(s32 index) {
    return RoomPropListBlocks[index].propnums;
}

bool holdsAProp(const s16* b) {
    // Tests for 0 or more rather than for -1, so the free mark of -2 does not count as a prop
    // either.
    for (s32 j = 0; j < kRoomPropsPerBlock; j++) {
        if (b[j] >= 0) {
            return true;
        }
    }
    return false;
}

// The projectile of an object, door or weapon prop, or null.
const Projectile* projectileOf(const PropRecord* prop) {
    const ObjectRecord* obj = nullptr;
    switch (prop->type) {
    case PROP_TYPE_OBJ:
        obj = prop->obj;
        break;
    case PROP_TYPE_DOOR:
        obj = prop->door != nullptr ? &prop->door->base : nullptr;
        break;
    case PROP_TYPE_WEAPON:
        obj = prop->weapon != nullptr ? &prop->weapon->base : nullptr;
        break;
    default:
        break;
    }
    // The flag is checked before the pointer is used: obj->projectile is read as a Projectile only
    // while the object is marked as having one.
    if (obj == nullptr || (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) == 0) {
        return nullptr;
    }
    return static_cast<const Projectile*>(obj->projectile);
}

} // namespace

s16* ptr_list_object_lookup_indices = s_noProps;

void alloc_lookup_buffers(void) {
    RoomPropListBlocks = static_cast<roomproplistblock*>(
        mempAllocAlignedInBank(kRoomPropListBlocks * sizeof(roomproplistblock), MEMPOOL_STAGE, 16));
    for (s32 i = 0; i < kRoomPropListBlocks; i++) {
        s16* b = block(i);
        // Entry 0 alone tells a free block from one in use; the chain code never looks for free
        // blocks by any other sign.
        b[0] = kRoomBlockFree;
        for (s32 j = 1; j < 16; j++) {
            b[j] = -1;
        }
    }
    s_numRooms = g_MaxNumRooms > 0 ? g_MaxNumRooms : 0;
    // At least one entry, so the bank hands out a real block even on a stage without rooms.
    const u32 roomCount = static_cast<u32>(s_numRooms > 0 ? s_numRooms : 1);
    RoomPropListBlockIndices =
        static_cast<s16*>(mempAllocAlignedInBank(roomCount * sizeof(s16), MEMPOOL_STAGE, 16));
    for (u32 i = 0; i < roomCount; i++) {
        RoomPropListBlockIndices[i] = -1;
    }
    ptr_list_object_lookup_indices =
        static_cast<s16*>(mempAllocAlignedInBank(kPropLookupEntries * sizeof(s16), MEMPOOL_STAGE, 16));
    ptr_list_object_lookup_indices[0] = -1;
    num_obj_position_data_entries = 0;
    s_exhaustionLogged = false;
}

// Clearing the block to -1 claims it, since the free mark goes, and also ends the chain at it
// before it is linked. The caller still has to insert a prop: a claimed block left empty is lost
// to other rooms until a deregistration or defragmentation of this chain frees it.
s32 chrpropInitializeNewChunkForRoom(s32 room, s32 prevblock) {
    for (s32 i = 0; i < kRoomPropListBlocks; i++) {
        s16* b = block(i);
        if (b[0] != kRoomBlockFree) {
            continue;
        }
        for (s32 j = 0; j < 16; j++) {
            b[j] = -1;
        }
        if (prevblock < 0) {
            RoomPropListBlockIndices[room] = static_cast<s16>(i);
        } else {
            block(prevblock)[kRoomPropsPerBlock] = static_cast<s16>(i);
        }
        return i;
    }
    return -1;
}

s32 chrpropInsertPropnum(s16 propnum, s32 index) {
    s16* b = block(index);
    for (s32 j = 0; j < kRoomPropsPerBlock; j++) {
        // Only -1 counts as an empty slot. The -2 of a free block is refused, so a block must go
        // through chrpropInitializeNewChunkForRoom before its first entry can be used.
        if (b[j] == -1) {
            b[j] = propnum;
            return 1;
        }
    }
    return 0;
}

// There is no check whether the prop is in the chain already: a second registration takes a second
// slot. Registration is therefore to be paired with a deregistration before the prop is placed
// again.
void chrpropRegisterRoom(PropRecord* prop, s16 room) {
    if (!roomInRange(room)) {
        return;
    }
    const s16 propnum = propNumber(prop);
    s32 prev = -1;
    for (s32 i = RoomPropListBlockIndices[room]; i >= 0; i = block(i)[kRoomPropsPerBlock]) {
        if (chrpropInsertPropnum(propnum, i)) {
            return;
        }
        // Remembers the last full block, to which the new one is linked. It stays -1 for a room
        // without a chain, and the new block then becomes the room's first.
        prev = i;
    }
    const s32 fresh = chrpropInitializeNewChunkForRoom(room, prev);
    if (fresh < 0) {
        // Collisions and blasts would miss the prop in this room without anyone knowing.
        if (!s_exhaustionLogged) {
            s_exhaustionLogged = true;
            sysLogPrintf(LOG_WARNING, "props: room-list blocks exhausted (prop %d, room %d)", propnum, room);
        }
        return;
    }
    chrpropInsertPropnum(propnum, fresh);
}

void chrpropDeregisterRoom(PropRecord* prop, s16 room) {
    if (!roomInRange(room)) {
        return;
    }
    const s16 propnum = propNumber(prop);
    s32 prev = -1;
    s32 i = RoomPropListBlockIndices[room];
    while (i >= 0) {
        s16* b = block(i);
        bool found = false;
        for (s32 j = 0; j < kRoomPropsPerBlock; j++) {
            if (b[j] == propnum) {
                b[j] = -1;
                found = true;
            }
        }
        // The link is kept before the block is given up, as the walk still needs it afterwards.
        const s16 next = b[kRoomPropsPerBlock];
        if (!holdsAProp(b)) {
            b[0] = kRoomBlockFree;
            if (prev < 0) {
                RoomPropListBlockIndices[room] = next;
            } else {
                // For a chain 4, 9, 12 where block 9 has lost its last prop, block 4 now links to
                // 12 and 9 is free. `prev` stays at 4 in that case, because a freed block must not
                // become the predecessor of the next one.
                block(prev)[kRoomPropsPerBlock] = next;
            }
        } else {
            prev = i;
        }
        if (found) {
            return;
        }
        i = next;
    }
}

void chrpropRegisterRooms(PropRecord* prop) {
    for (s32 i = 0; i < kMaxPropRooms && prop->rooms[i] != kPropRoomsEnd; i++) {
        chrpropRegisterRoom(prop, prop->rooms[i]);
    }
}

// Finds the chains through prop->rooms, so it has to run before that list is recomputed; otherwise
// the prop's number stays behind in its old rooms. Once the list is emptied, a second call does
// nothing.
void chrpropDeregisterRooms(PropRecord* prop) {
    for (s32 i = 0; i < kMaxPropRooms && prop->rooms[i] != kPropRoomsEnd; i++) {
        chrpropDeregisterRoom(prop, prop->rooms[i]);
    }
    if ((prop->flags & PROPFLAG_KEEPROOMS) == 0) {
        prop->rooms[0] = kPropRoomsEnd;
    }
}

void chrpropUpdateRoomList(PropRecord* prop, coord3d* bbmin, coord3d* bbmax, f32 radius) {
    // Worked in a local list because the fixed seed can be prop->rooms itself, which is
    // overwritten only at the end.
    s32 rooms[kMaxPropRooms + 1];
    s32 count = 0;
    if ((prop->flags & PROPFLAG_FIXEDROOMS) != 0) {
        const u8* seed = prop->rooms;
        const Projectile* projectile = projectileOf(prop);
        if (projectile != nullptr && (projectile->flags & kProjectileLostTile) != 0) {
            seed = projectile->unkCC;
        }
        while (count < kMaxPropRooms && seed[count] != kPropRoomsEnd) {
            rooms[count] = seed[count];
            count++;
        }
    } else if (prop->stan != nullptr) {
        // The search may move its start tile; the prop keeps its own.
        StandTile* tile = prop->stan;
        sub_GAME_7F0B21B0(&tile, prop->pos.x, prop->pos.z, radius, rooms, &count, kMaxPropRooms);
    }
    // Adds to the rooms found so far: the count goes in by address and the list is shared with the
    // step before. With neither fixed rooms nor a tile it starts from an empty list.
    sub_GAME_7F0BA2D4(bbmin, bbmax, rooms, &count, kMaxPropRooms);
    // Keeps the terminator written below inside `rooms`, whatever count the searches leave.
    if (count < 0 || count > kMaxPropRooms) {
        count = count < 0 ? 0 : kMaxPropRooms;
    }
    for (s32 i = 0; i < count; i++) {
        prop->rooms[i] = static_cast<u8>(rooms[i]);
    }
    prop->rooms[count] = kPropRoomsEnd;
}

void roomGetProps(const s16* rooms) {
    s16* out = ptr_list_object_lookup_indices;
    s32 n = 0;
    // The list used before the first stage load has a single entry, the terminator, so nothing may
    // be written to it. The entry count of 1 stands for that terminator.
    if (out == s_noProps) {
        num_obj_position_data_entries = 1;
        return;
    }
    // Which props are listed already: a mark per pool record rather than a search of the list,
    // so a query over a crowded area stays linear.
    if (++s_querySerial == 0) {
        std::memset(s_listedIn, 0, sizeof s_listedIn);
        s_querySerial = 1;
    }
    const u16 serial = s_querySerial;
    for (; *rooms >= 0; rooms++) {
        if (!roomInRange(*rooms)) {
            continue;
        }
        for (s32 i = RoomPropListBlockIndices[*rooms]; i >= 0; i = block(i)[kRoomPropsPerBlock]) {
            const s16* b = block(i);
            // With n at 496 a full block ends at 511, leaving the last entry for the terminator.
            // From 497 on the slower loop below checks the limit before each prop. Testing once
            // per block keeps that check out of the common path.
            if (n + kRoomPropsPerBlock < kPropLookupEntries) {
                // Room for the whole block.
                for (s32 j = 0; j < kRoomPropsPerBlock; j++) {
                    const s16 propnum = b[j];
                    if (propnum < 0 || propnum >= kPropPoolLen || s_listedIn[propnum] == serial) {
                        continue;
                    }
                    s_listedIn[propnum] = serial;
                    out[n++] = propnum;
                }
                continue;
            }
            for (s32 j = 0; j < kRoomPropsPerBlock; j++) {
                const s16 propnum = b[j];
                if (propnum < 0 || propnum >= kPropPoolLen || s_listedIn[propnum] == serial) {
                    continue;
                }
                if (n == kPropLookupEntries - 1) {
                    // Full: what has been collected is kept.
                    goto done;
                }
                s_listedIn[propnum] = serial;
                out[n++] = propnum;
            }
        }
    }
done:
    out[n] = -1;
    num_obj_position_data_entries = static_cast<u32>(n + 1);
}

// Keeps `src` as the block right after `dst`. Holes in `dst` are filled from `src`; when `src`
// runs empty it is freed and its link moves to `dst`, so the chain stays whole throughout. If the
// first block has 10 props and the next 4, the result is one block of 14. Once `dst` is full,
// `src` takes its place and is filled from the block behind it.
void propsDefragRoomProps(void) {
    for (s32 room = 0; room < s_numRooms && RoomPropListBlocks != nullptr; room++) {
        s32 dst = RoomPropListBlockIndices[room];
        if (dst < 0) {
            continue;
        }
        s32 src = block(dst)[kRoomPropsPerBlock];
        while (src >= 0) {
            s16* d = block(dst);
            for (s32 j = 0; j < kRoomPropsPerBlock && src >= 0; j++) {
                if (d[j] != -1) {
                    continue;
                }
                s16* s = block(src);
                for (s32 k = 0; k < kRoomPropsPerBlock; k++) {
                    // Takes the first prop it finds, which leaves holes at the front of `src`;
                    // they are filled when that block becomes `dst`.
                    if (s[k] >= 0) {
                        d[j] = s[k];
                        s[k] = -1;
                        break;
                    }
                }
                if (!holdsAProp(s)) {
                    const bool filled = d[j] != -1;
                    s[0] = kRoomBlockFree;
                    d[kRoomPropsPerBlock] = s[kRoomPropsPerBlock];
                    src = d[kRoomPropsPerBlock];
                    if (!filled) {
                        j--; // an empty block gave nothing: the same slot takes from the next one
                    }
                }
            }
            if (src < 0) {
                break;
            }
            dst = src;
            src = block(dst)[kRoomPropsPerBlock];
        }
    }
}

// Compares every pair, which is fine for room lists this short. An empty list shares nothing, so
// the result is 0.
s32 sub_GAME_7F03DB70(const s32* roomids1, const s32* roomids2) {
    for (const s32* a = roomids1; *a >= 0; a++) {
        for (const s32* b = roomids2; *b >= 0; b++) {
            if (*a == *b) {
                return 1;
            }
        }
    }
    return 0;
}

// Prop types without a case here, doors among them, keep the rooms they have.
void sub_GAME_7F03E134(PropRecord* prop) {
    switch (prop->type) {
    case PROP_TYPE_OBJ:
        setupUpdateObjectRoomPosition(prop->obj);
        break;
    case PROP_TYPE_WEAPON:
        if (prop->weapon != nullptr) {
            setupUpdateObjectRoomPosition(&prop->weapon->base);
        }
        break;
    case PROP_TYPE_CHR:
        chrDetectRooms(prop->chr);
        break;
    default:
        break;
    }
}

void removed_debug_roomblocks_feature(void) {}
