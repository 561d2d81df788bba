// The setup file: checking, relocation, pads, pool sizes and the record-list services.
#include "game/stage/setup.h"

#include "game/chr/ailist.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "core/memp.h"
#include "core/token.h"
#include "game/chr/chrai.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrslots.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/levelid.h"
#include "game/stage/setup_models.h"
#include "game/stage/setup_place.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"

// Turns a stage's setup file into live tables and answers lookups in them. proplvreset2 drives the
// work: it loads the file on an 8-byte boundary, setupLoadFile has SetupChecker walk it and only
// then rewrites its offsets as pointers in place, and the pools are counted and allocated before
// the records are placed. g_CurrentSetup is the shared result, left empty when no file is usable.
// Its tables carry no counts, so the loader and the lookups walk them to an end mark.
stagesetup g_CurrentSetup = {};
u8* g_ptrStageSetupFile = nullptr;
f32 g_DoorScale = 1.0f;

namespace {

// Words per record type 0 to 47.
constexpr u8 kPropDefWords[48] = {
    1, 74, 2, 36, 38, 36, 68, 38, 40, 8, 72, 166, 36, 62, 8, 1,  1,  36, 3,  8,  50, 38, 6, 4,
    1, 2,  2, 2,  2,  2,  6,  1,  6,  6, 3,  6,   36, 12, 8, 52, 52, 1,  36, 36, 10, 62, 7, 42,
};

// Ten slots of 8 bytes, one per section; the low half of each is an offset from the start of the
// file.
constexpr u32 kHeaderBytes = 80;

// ---- checking ----

bool isObjectType(u8 type) {
    // Types outside the listed ones count as objects, even those above the size table.
    // holdsObjectFields therefore also tests the length before a record is read as an
    // ObjectRecord.
    switch (type) {
    case PROPDEF_DOOR_SCALE:
    case PROPDEF_GUARD:
    case PROPDEF_LINK:
    case PROPDEF_GUARD_ATTRIBUTE:
    case PROPDEF_SWITCH:
    case PROPDEF_RENAME:
    case PROPDEF_LOCK_DOOR:
    case PROPDEF_SAFE_ITEM:
    case PROPDEF_CAMERAPOS:
        return false;
    default:
        return !(type >= PROPDEF_TAG && type <= PROPDEF_WATCH_MENU_OBJECTIVE_TEXT);
    }
}

// Walks the file as the relocation will, against its size. Rows that the loader or the stage
// writes (section rows, records) may not overlap anything else; lists and names only read may
// overlap each other but not a written row.
class SetupChecker {
  public:
    // use_ has one byte per file byte and records how that byte has been claimed so far, which is
    // how overlaps between sections are found.
    SetupChecker(const u8* file, u32 size) : f_(file), size_(size), use_(size, 0) {}

    // Returns null for an acceptable file, otherwise the reason as text. The row counts gathered
    // first serve as limits for the index lists checked after them.
    const char* run() {
        if (size_ < kHeaderBytes) {
            return "header past the end";
        }
        // Claiming the header also refuses any section that starts below offset 80, so a zero
        // offset fails for the eight required sections.
        mark(0, kHeaderBytes, kWritten); // its slots become pointers in place
        u32 off[10];
        for (u32 i = 0; i < 10; i++) {
            off[i] = slot(i * 8);
        }
        // Rows first, so that the lists can be checked against them.
        if (!rows(off[0], 24, RowEnd::NegativeWord, &nWaypoints_)) {
            return why_ ? why_ : "waypoint table";
        }
        if (!rows(off[1], 24, RowEnd::ZeroSlot, &nGroups_)) {
            return why_ ? why_ : "waypoint group table";
        }
        if (!rows(off[4], 16, RowEnd::ZeroSlot, &nPaths_)) {
            return why_ ? why_ : "patrol path table";
        }
        if (!rows(off[5], 16, RowEnd::ZeroSlot, &nLists_)) {
            return why_ ? why_ : "AI list table";
        }
        if (!rows(off[6], 56, RowEnd::ZeroSlotAt40, &nPads_)) {
            return why_ ? why_ : "pad table";
        }
        if (!rows(off[7], 80, RowEnd::ZeroSlotAt40, &nBoundPads_)) {
            return why_ ? why_ : "bound pad table";
        }
        s32 nNames = 0;
        // Offset 0 means that the optional name table is absent, matching relocateOrNull at load;
        // the count then stays 0 and the name loop below does nothing.
        if (off[8] != 0 && !rows(off[8], 8, RowEnd::ZeroSlot, &nNames)) {
            return why_ ? why_ : "pad name table";
        }
        s32 nBoundNames = 0;
        if (off[9] != 0 && !rows(off[9], 8, RowEnd::ZeroSlot, &nBoundNames)) {
            return why_ ? why_ : "bound pad name table";
        }
        for (s32 i = 0; i < nWaypoints_; i++) {
            // Entries are indexes into the waypoint table, so each must be below its row count:
            // with 12 waypoints, 11 passes and 12 is refused.
            if (!list(slot(off[0] + 24 * i + 8), nWaypoints_)) {
                return "waypoint neighbour list";
            }
        }
        for (s32 i = 0; i < nGroups_; i++) {
            if (!list(slot(off[1] + 24 * i), nGroups_)) {
                return "group neighbour list";
            }
            if (!list(slot(off[1] + 24 * i + 8), nWaypoints_)) {
                return "group waypoint list";
            }
        }
        for (s32 i = 0; i < nPaths_; i++) {
            // No limit is applied to the values of a patrol path; the check is that the list is
            // aligned, lies inside the file and ends in a negative value.
            if (!list(slot(off[4] + 16 * i), -1)) {
                return "patrol path list";
            }
        }
        std::vector<u32> listStarts;
        for (s32 i = 0; i < nLists_; i++) {
            listStarts.push_back(slot(off[5] + 16 * i));
            // One byte is enough to refuse a list that starts outside the file or inside a row
            // that the loader writes.
            if (!readable(listStarts.back(), 1)) {
                return "AI list";
            }
        }
        if (ailistFirstUnresumable(f_, size_, listStarts.data(), nLists_) >= 0) {
            return "AI list yield past byte 65,534";
        }
        for (s32 i = 0; i < nPads_; i++) {
            if (!name(slot(off[6] + 56 * i + 40))) {
                return "pad name";
            }
        }
        for (s32 i = 0; i < nBoundPads_; i++) {
            if (!name(slot(off[7] + 80 * i + 40))) {
                return "bound pad name";
            }
        }
        for (s32 i = 0; i < nNames; i++) {
            if (!name(slot(off[8] + 8 * i))) {
                return "pad name";
            }
        }
        for (s32 i = 0; i < nBoundNames; i++) {
            if (!name(slot(off[9] + 8 * i))) {
                return "bound pad name";
            }
        }
        if (off[2] % 4 != 0 || !readable(off[2], 4)) {
            return "intro section";
        }
        // Records come last: they are claimed as written, so they collide with any name or list
        // already marked as read.
        if (!records(off[3])) {
            return "record list";
        }
        return nullptr;
    }

  private:
    enum Use : u8 { kFree = 0, kRead = 1, kWritten = 2 };
    enum class RowEnd { NegativeWord, ZeroSlot, ZeroSlotAt40 };

    // The offset is compared first so that size_ - off cannot wrap, and off + len, which could, is
    // not formed. With size 100, offset 96 and length 8, the test is 8 <= 4 and fails.
    bool fits(u32 off, u32 len) const { return off <= size_ && len <= size_ - off; }
    // A slot's low 32 bits (the file is in the host's order).
    u32 slot(u32 at) const {
        // memcpy avoids an alignment requirement, but the range is not tested here: callers call
        // fits first or use rows that have already been accepted.
        u64 v;
        std::memcpy(&v, f_ + at, sizeof v);
        return static_cast<u32>(v);
    }
    s32 word(u32 at) const {
        s32 v;
        std::memcpy(&v, f_ + at, sizeof v);
        return v;
    }
    bool mark(u32 off, u32 len, Use use) {
        for (u32 i = off; i < off + len; i++) {
            // A written claim needs bytes that nobody has claimed, while a read claim may share
            // bytes with other reads. The caller must have checked the range with fits, as use_ is
            // indexed directly.
            if (use == kWritten ? use_[i] != kFree : use_[i] == kWritten) {
                return false;
            }
            use_[i] = static_cast<u8>(use);
        }
        return true;
    }
    bool readable(u32 off, u32 len) { return fits(off, len) && mark(off, len, kRead); }

    // A table of rows up to its terminator; the terminating row itself is only read as far as
    // its end mark.
    bool rows(u32 off, u32 rowBytes, RowEnd end, s32* count) {
        // Cleared so that a plain failure, such as a misaligned table, falls back to the caller's
        // section name instead of an older reason.
        why_ = nullptr;
        if (off % 8 != 0) {
            return false;
        }
        // The end mark can sit inside the row. For pads, with 56-byte rows and the mark at 40, the
        // last row needs only 48 bytes, so a table may stop 8 bytes short of a full row at the
        // file's end.
        const u32 endAt = end == RowEnd::ZeroSlotAt40 ? 40 : 0;
        const u32 endLen = end == RowEnd::NegativeWord ? 4 : 8;
        for (s32 n = 0;; n++) {
            const u32 row = off + rowBytes * static_cast<u32>(n);
            if (!fits(row, endAt + endLen)) {
                why_ = "section without its terminator";
                return false;
            }
            const bool last = end == RowEnd::NegativeWord ? word(row) < 0 : slot(row + endAt) == 0;
            if (last) {
                *count = n;
                // A zero slot's ignored high half is cleared at load: written, like the rows.
                const Use use = end == RowEnd::NegativeWord ? kRead : kWritten;
                // The comma expression stores the reason and still yields false when the claim
                // fails.
                return mark(row + endAt, endLen, use) || (why_ = "sections overlap", false);
            }
            // The earlier test covered the end mark only; a row that does not end the table must
            // fit in full before it is claimed.
            if (!fits(row, rowBytes)) {
                why_ = "section without its terminator";
                return false;
            }
            if (!mark(row, rowBytes, kWritten)) {
                why_ = "sections overlap";
                return false;
            }
        }
    }
    // An s32 list ended by a negative value; entries below `limit` unless limit is -1.
    bool list(u32 off, s32 limit) {
        // The loader reads these lists through s32 pointers, so they need 4-byte alignment.
        if (off % 4 != 0) {
            return false;
        }
        for (u32 at = off;; at += 4) {
            if (!readable(at, 4)) {
                return false;
            }
            const s32 v = word(at);
            if (v < 0) {
                return true;
            }
            // With a limit of 0, for an empty table, each non-negative entry is refused and only
            // an empty list passes.
            if (limit >= 0 && v >= limit) {
                return false;
            }
        }
    }
    bool name(u32 off) {
        for (u32 at = off;; at++) {
            // The scan ends at the zero byte or at the first byte that is outside the file or
            // claimed as written. Two names may share a tail, as both claims are reads.
            if (!readable(at, 1)) {
                return false;
            }
            if (f_[at] == 0) {
                return true;
            }
        }
    }
    bool records(u32 off) {
        if (off % 4 != 0) {
            return false;
        }
        for (u32 at = off;;) {
            if (!fits(at, sizeof(PropDefHeaderRecord))) {
                return false;
            }
            PropDefHeaderRecord h;
            std::memcpy(&h, f_ + at, sizeof h);
            if (h.type == PROPDEF_END) {
                // The end record is only read, and just its header has to fit, so it may be the
                // last thing in the file.
                return readable(at, sizeof h);
            }
            // The length comes from the type alone: type 1 has 74 words, which is 296 bytes. An
            // unknown type counts as one word, so the walk still moves forward.
            const u32 len = 4u * static_cast<u32>(sizepropdef(&h));
            // Placement writes into the records (props, links, converted values): like the
            // section rows they may share no byte with anything else. Object records hold
            // pointers the stage writes.
            if (!fits(at, len) || !mark(at, len, kWritten) ||
                (isObjectType(h.type) && len >= sizeof(ObjectRecord) && at % 8 != 0)) {
                // Records are whole words, so an odd word count shifts what follows: after a
                // 3-word record at a multiple of 8, an object record would start 4 bytes off and
                // be refused.
                return false;
            }
            at += len;
        }
    }

    const u8* f_;
    u32 size_;
    std::vector<u8> use_;
    const char* why_ = nullptr;
    s32 nWaypoints_ = 0, nGroups_ = 0, nPaths_ = 0, nLists_ = 0, nPads_ = 0, nBoundPads_ = 0;
};

// Run this once per slot: it replaces the offset with a host pointer, and a second run would take
// the pointer's low half for an offset. An offset of 0x120 becomes file + 0x120.
template <class T> T* relocate(u8* file, void* slotAddr) {
    u64 v;
    std::memcpy(&v, slotAddr, sizeof v);
    T* p = reinterpret_cast<T*>(file + static_cast<u32>(v));
    std::memcpy(slotAddr, &p, sizeof p);
    return p;
}

template <class T> T* relocateOrNull(u8* file, void* slotAddr) {
    u64 v;
    std::memcpy(&v, slotAddr, sizeof v);
    // Only the low half decides, so the slot is rewritten as a full null even when its high half
    // holds something.
    if (static_cast<u32>(v) == 0) {
        T* none = nullptr;
        std::memcpy(slotAddr, &none, sizeof none);
        return nullptr;
    }
    return relocate<T>(file, slotAddr);
}

// A table's end: a slot whose low half is 0. The slot is cleared whole, so that it reads as
// null whatever its ignored high half held.
bool slotEnds(void* slotAddr) {
    u64 v;
    std::memcpy(&v, slotAddr, sizeof v);
    if (static_cast<u32>(v) != 0) {
        return false;
    }
    void* none = nullptr;
    std::memcpy(slotAddr, &none, sizeof none);
    return true;
}

// The order matters: the name must be a real pointer and the position already scaled before
// init_pathtable_something uses both to find the pad's tile.
void relocatePad(u8* file, PadRecord* pad, f32 s) {
    relocate<char>(file, &pad->plink);
    pad->pos.x *= s;
    pad->pos.y *= s;
    pad->pos.z *= s;
    init_pathtable_something(pad, pad->plink, &pad->stan);
}

// No setup: empty tables, the spare slots only, and the background-list step.
void runWithoutSetup(void) {
    // Cleared first, so that lookups made later find null tables and not the pointers of an
    // earlier stage.
    g_CurrentSetup = {};
    ailistIndexLabels();
    alloc_init_GUARDdata_entries(0);
    modelmgrAllocateModelSlots(0);
    modelmgrAllocateAnimModelSlots(0);
    alloc_false_GUARDdata_to_exec_global_action();
}

// The step is counted in 32-bit words and is at least one. Callers stop at PROPDEF_END, since
// nothing here marks the end of the list.
PropDefHeaderRecord* nextRecord(PropDefHeaderRecord* rec) {
    return reinterpret_cast<PropDefHeaderRecord*>(reinterpret_cast<u32*>(rec) + sizepropdef(rec));
}

} // namespace

bool holdsObjectFields(const PropDefHeaderRecord* r) {
    return isObjectType(r->type) && 4u * static_cast<u32>(sizepropdef(r)) >= sizeof(ObjectRecord);
}

s32 sizepropdef(const PropDefHeaderRecord* record) {
    return record->type < 48 ? kPropDefWords[record->type] : 1;
}

// The buffer must hold 256 bytes and is left untouched on false. For two or more players \"mp_\"
// goes in after the first letter, so \"Uabc\" becomes \"Ump_abc\".
bool setupFileName(s32 stage, s32 players, char* out) {
    if (stage < 0 || stage >= kSetupSlots || !setup_text_pointers[stage]) {
        return false;
    }
    const char* name = setup_text_pointers[stage];
    if (players >= 2) {
        std::snprintf(out, 256, "%cmp_%s", name[0], name + 1);
    } else {
        std::snprintf(out, 256, "%s", name);
    }
    return true;
}

const char* setupCheckFile(const u8* file, u32 size) {
    if (!file) {
        return "no data";
    }
    // The slots are later accessed in place as 8-byte pointers, and the checker's alignment tests
    // are relative to the file's start, so they hold only if that start is aligned too.
    if (reinterpret_cast<uintptr_t>(file) % 8 != 0) {
        return "file not on an 8-byte boundary";
    }
    return SetupChecker(file, size).run();
}

bool setupLoadFile(u8* file, u32 size, s32 stage, const char* name) {
    // The whole file is checked before the first slot is rewritten, so a refused file keeps its
    // offsets. The loops below rely on this and test no bounds of their own.
    if (const char* why = setupCheckFile(file, size)) {
        sysLogPrintf(LOG_ERROR, "D988: level %d setup '%s' malformed (%s); running with no object setup",
                     stage, name, why);
        g_CurrentSetup = {};
        return false;
    }
    // The header: slots 0-7 always, the name tables when present.
    void** slots = reinterpret_cast<void**>(file);
    stagesetup& s = g_CurrentSetup;
    s.pathwaypoints = relocate<waypoint>(file, &slots[0]);
    s.waypointgroups = relocate<waygroup>(file, &slots[1]);
    s.intro = relocate<s32>(file, &slots[2]);
    s.propDefs = relocate<PropDefHeaderRecord>(file, &slots[3]);
    s.patrolpaths = relocate<PathRecord>(file, &slots[4]);
    s.ailists = relocate<AIListRecord>(file, &slots[5]);
    s.pads = relocate<PadRecord>(file, &slots[6]);
    s.boundpads = relocate<BoundPadRecord>(file, &slots[7]);
    // These two may be null, which is why the name loops at the end test n before the slot.
    s.padnames = relocateOrNull<pname>(file, &slots[8]);
    s.boundpadnames = relocateOrNull<pname>(file, &slots[9]);

    // The search scratch starts unvisited whatever the file holds.
    for (waypoint* w = s.pathwaypoints; w->padID >= 0; w++) {
        relocate<s32>(file, &w->neighbours);
        w->dist = -1;
    }
    for (waygroup* g = s.waypointgroups; !slotEnds(&g->neighbours); g++) {
        relocate<s32>(file, &g->neighbours);
        relocate<s32>(file, &g->waypoints);
        g->dist = -1;
    }
    for (AIListRecord* a = s.ailists; !slotEnds(&a->list); a++) {
        // A list is read no further than the file's end (the checker kept it inside).
        a->size = size - static_cast<u32>(relocate<u8>(file, &a->list) - file);
    }
    ailistIndexLabels();
    for (PathRecord* p = s.patrolpaths; !slotEnds(&p->waypoints); p++) {
        s32* list = relocate<s32>(file, &p->waypoints);
        u16 len = 0;
        // Counts the entries before the negative end value, so a list of 4, 7, -1 gives a length
        // of 2.
        while (list[len] >= 0) {
            len++;
        }
        p->len = len;
    }
    const f32 scale = get_room_data_float2();
    for (PadRecord* p = s.pads; !slotEnds(&p->plink); p++) {
        relocatePad(file, p, scale);
    }
    // The embedded pad is handled like a plain one; the box needs the same scale, or it would no
    // longer fit the scaled position.
    for (BoundPadRecord* b = s.boundpads; !slotEnds(&b->pad.plink); b++) {
        relocatePad(file, &b->pad, scale);
        for (f32& v : b->bbox) {
            v *= scale;
        }
    }
    for (pname* n = s.padnames; n && !slotEnds(&n->name); n++) {
        relocate<char>(file, &n->name);
    }
    for (pname* n = s.boundpadnames; n && !slotEnds(&n->name); n++) {
        relocate<char>(file, &n->name);
    }
    return true;
}

s32 init_pathtable_something(PadRecord* pad, const char* name, StandTile** out) {
    // The named tile is preferred, but only if it really contains the pad's x and z. The result
    // tells the ways apart: 1 for the named tile, 2 for one found by position, 0 for none.
    StandTile* tile = name ? stanMatchTileName(name) : nullptr;
    if (tile && isPointInsideTriStandTileUnscaled_Maybe(tile, pad->pos.x, pad->pos.z)) {
        *out = tile;
        return 1;
    }
    // The search gets copies because it takes pointers to the coordinates; pad->pos stays as the
    // target of the walk below.
    f32 x = pad->pos.x;
    f32 y = pad->pos.y;
    f32 z = pad->pos.z;
    tile = sub_GAME_7F0AFB78(&x, &y, &z, 0.0f);
    // The walk leads from the found point back to the pad and may move tile on, so the tile is
    // tested again afterwards before it is stored.
    if (tile && walkTilesBetweenPoints_NoCallback(&tile, x, z, pad->pos.x, pad->pos.z) && tile) {
        *out = tile;
        return 2;
    }
    *out = nullptr;
    return 0;
}

PadRecord* setupGetPad(s32 padnum) {
    // One number range serves both tables: from kBoundPadBase upwards it means a bound pad, whose
    // embedded PadRecord is returned.
    if (padnum >= kBoundPadBase) {
        BoundPadRecord* b = setupGetBoundPad(padnum);
        return b ? &b->pad : nullptr;
    }
    if (padnum < 0 || !g_CurrentSetup.pads) {
        return nullptr;
    }
    // The table has no count, so each row up to the wanted one is tested; jumping straight to it
    // could pass the null plink that ends the table.
    for (s32 i = 0; i <= padnum; i++) {
        if (!g_CurrentSetup.pads[i].plink) {
            return nullptr;
        }
    }
    return &g_CurrentSetup.pads[padnum];
}

BoundPadRecord* setupGetBoundPad(s32 padnum) {
    // Bound pads are numbered from kBoundPadBase, so that number itself is row 0.
    const s32 index = padnum - kBoundPadBase;
    if (padnum < kBoundPadBase || !g_CurrentSetup.boundpads) {
        return nullptr;
    }
    for (s32 i = 0; i <= index; i++) {
        if (!g_CurrentSetup.boundpads[i].pad.plink) {
            return nullptr;
        }
    }
    return &g_CurrentSetup.boundpads[index];
}

// Loads and places a stage's setup. Each early exit goes through runWithoutSetup, so the pools
// exist even when there is nothing to place.
void proplvreset2(s32 stage) {
    const bool placeChrs = !tokenFind(1, "-nochr") && !tokenFind(1, "-noprop");
    const bool placeObjs = !tokenFind(1, "-noobj") && !tokenFind(1, "-noprop");
    g_DoorScale = 1.0f;
    setupModelsForgetLoads();
    char name[256];
    if (stage > 58 || !setupFileName(stage, getPlayerCount(), name)) {
        runWithoutSetup();
        return;
    }
    // A name the file table does not know loads nothing; asking first keeps the log to one line.
    const bool known = fileGetIndex(name) != 0;
    if (known) {
        // The file's slots become host pointers in place: start it on an 8-byte boundary.
        const u8* pos = g_mempPools[MEMPOOL_STAGE].pos;
        // Gives the bytes up to the next multiple of 8: for a position ending in 3, -3 & 7 is 5,
        // and an aligned position gives 0.
        const u32 pad = pos ? static_cast<u32>(-reinterpret_cast<uintptr_t>(pos) & 7) : 0;
        if (pad != 0) {
            mempAllocBytesInBank(pad, MEMPOOL_STAGE);
        }
    }
    g_ptrStageSetupFile =
        known ? static_cast<u8*>(_fileNameLoadToBank(name, FILELOADMETHOD_DEFAULT, 256, 4)) : nullptr;
    const s32 size = known ? get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name)) : 0;
    // The padding above does not bind the loader to that address, so the result is tested again
    // and copied to an aligned block if needed. This must happen before relocation, as the
    // pointers made there refer to the final address.
    if (g_ptrStageSetupFile && size > 0 && reinterpret_cast<uintptr_t>(g_ptrStageSetupFile) % 8 != 0) {
        auto* copy = static_cast<u8*>(mempAllocAlignedInBank(static_cast<u32>(size), MEMPOOL_STAGE, 8));
        std::memcpy(copy, g_ptrStageSetupFile, static_cast<size_t>(size));
        g_ptrStageSetupFile = copy;
    }
    if (!g_ptrStageSetupFile || size <= 0) {
        sysLogPrintf(LOG_ERROR, "D988: level %d setup '%s' absent; running with no object setup", stage,
                     name);
        runWithoutSetup();
        return;
    }
    langLoadToAddr(static_cast<u32>(langGetLangBankIndexFromStagenum(static_cast<LEVELID>(stage))));
    if (!setupLoadFile(g_ptrStageSetupFile, static_cast<u32>(size), stage, name)) {
        runWithoutSetup();
        return;
    }

    // Counting uses the same two switches as the placement below, and the pools are allocated
    // between the two steps.
    const SetupPoolCounts n = setupCountPools(placeChrs, placeObjs);
    alloc_init_GUARDdata_entries(n.chrs);
    modelmgrAllocateModelSlots(n.models);
    modelmgrAllocateAnimModelSlots(n.animModels);
    const s32 players = getPlayerCount();
    // The allocation works on the current player, so each is selected in turn.
    for (s32 i = 0; i < players; i++) {
        set_cur_player(i);
        alloc_additional_item_slots(n.links);
    }
    setupPlaceRecords(placeChrs, placeObjs);
    setupLinkRecords();
    alloc_false_GUARDdata_to_exec_global_action();
}

SetupPoolCounts setupCountPools(bool placeChrs, bool placeObjs) {
    SetupPoolCounts n;
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END; r = nextRecord(r)) {
        switch (r->type) {
        case PROPDEF_GUARD:
            // Adding the bool counts 1 or 0, so with guards switched off ten guard records reserve
            // nothing.
            n.chrs += placeChrs;
            n.animModels += placeChrs;
            break;
        case PROPDEF_COLLECTABLE:
        case PROPDEF_KEY:
        case PROPDEF_HAT:
            // Collectables, keys and hats follow the character switch here, not the object switch.
            n.models += placeChrs;
            break;
        case PROPDEF_DOOR:
        case PROPDEF_CCTV:
        case PROPDEF_AUTOGUN:
        case PROPDEF_RACK:
        case PROPDEF_MONITOR:
        case PROPDEF_MULTI_MONITOR:
        case PROPDEF_ARMOUR:
        case PROPDEF_PROP:
        case PROPDEF_GLASS:
        case PROPDEF_TINTED_GLASS:
        case PROPDEF_SAFE:
        case PROPDEF_UNK41:
        case PROPDEF_GAS_RELEASING:
        case PROPDEF_ALARM:
        case PROPDEF_MAGAZINE:
        case PROPDEF_AMMO:
        case PROPDEF_VEHICHLE:
        case PROPDEF_TANK:
            n.models += placeObjs;
            break;
        case PROPDEF_AIRCRAFT:
            n.animModels += placeObjs;
            break;
        case PROPDEF_LINK:
            // Links are counted whatever the switches say.
            n.links++;
            break;
        default:
            break;
        }
    }
    return n;
}

// ---- record list ----

ObjectRecord* setupGetPtrToCommandByIndex(s32 index) {
    // The index counts records, not bytes or words. Since lengths vary, the list has to be walked
    // from its start, and an index at or past the end record gives null.
    if (index < 0 || !g_CurrentSetup.propDefs) {
        return nullptr;
    }
    PropDefHeaderRecord* r = g_CurrentSetup.propDefs;
    for (s32 i = 0; r->type != PROPDEF_END; i++, r = nextRecord(r)) {
        if (i == index) {
            return reinterpret_cast<ObjectRecord*>(r);
        }
    }
    return nullptr;
}

ObjectRecord* setupCommandGetObject(s32 /*unused*/, s32 index) {
    ObjectRecord* r = setupGetPtrToCommandByIndex(index);
    // The type is filtered here, so a valid index of, say, a guard or link record still gives
    // null.
    return r && isObjectType(reinterpret_cast<PropDefHeaderRecord*>(r)->type) ? r : nullptr;
}

s32 tagGetCommandIndex(ObjectRecord* record) {
    if (!g_CurrentSetup.propDefs) {
        return -1;
    }
    PropDefHeaderRecord* r = g_CurrentSetup.propDefs;
    for (s32 i = 0; r->type != PROPDEF_END; i++, r = nextRecord(r)) {
        // Compares addresses, the reverse of setupGetPtrToCommandByIndex. A pointer that does not
        // start a record before the end mark gives -1.
        if (reinterpret_cast<ObjectRecord*>(r) == record) {
            return i;
        }
    }
    return -1;
}

s32 setupGetCommandIndexByProp(PropRecord* prop) {
    if (!g_CurrentSetup.propDefs) {
        return -1;
    }
    PropDefHeaderRecord* r = g_CurrentSetup.propDefs;
    for (s32 i = 0; r->type != PROPDEF_END; i++, r = nextRecord(r)) {
        // The length test comes first because reading prop from a short record would run into the
        // next one. A null prop matches the first object record that has none.
        if (holdsObjectFields(r) && reinterpret_cast<ObjectRecord*>(r)->prop == prop) {
            return i;
        }
    }
    return -1;
}

s32 load_proptype(u8 type) {
    s32 n = 0;
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END; r = nextRecord(r)) {
        n += r->type == type;
    }
    return n;
}

// Offers up to three choices: a record without a prop is returned at once, while the first
// suitable off-screen record and the first suitable one of either kind go to the out parameters. A
// null result can therefore still come with candidates.
ObjectRecord* setupFindObjForReuse(s32 wanttype, ObjectRecord** offscreen, ObjectRecord** any,
                                   s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef) {
    *offscreen = nullptr;
    *any = nullptr;
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END; r = nextRecord(r)) {
        if (r->type != wanttype || !holdsObjectFields(r)) {
            continue;
        }
        auto* obj = reinterpret_cast<ObjectRecord*>(r);
        if (!obj->prop) {
            // A record without a prop is usable only if the caller needs neither a prop nor a
            // model; otherwise it is passed over.
            if (!musthaveprop && !musthavemodel) {
                return obj;
            }
            continue;
        }
        // Collectables that already have a prop are not offered, nor are objects attached to a
        // parent. The model fit is tested only if the caller needs a model.
        if (wanttype == PROPDEF_COLLECTABLE || (obj->runtime_bitflags & 0x80) || (r->state & 0x4) ||
            obj->prop->parent || (musthavemodel && !modelmgrCanSlotFitRwdata(obj->model, modeldef))) {
            continue;
        }
        if (!*offscreen && !(obj->prop->flags & PROPFLAG_ONSCREEN)) {
            *offscreen = obj;
        }
        // Not an else branch: the first suitable off-screen record may fill both pointers, and the
        // scan goes on because a later record without a prop is still preferred.
        if (!*any) {
            *any = obj;
        }
    }
    return nullptr;
}

// Both outputs are set even when the result is 0, so callers must go by the return value. Without
// a tile the answer is 0; with a radius of 0 or less it is 1 and no collision test is made.
s32 getposstan(coord3d* pos, StandTile* tile, f32 radius, coord3d* outpos, StandTile** outtile) {
    *outpos = *pos;
    *outtile = tile;
    if (!tile) {
        return 0;
    }
    if (radius <= 0.0f) {
        return 1;
    }
    // The test takes the address of a tile pointer, so it gets a copy and *outtile keeps the tile
    // that was passed in.
    StandTile* t = tile;
    // No height band: the test is the walls' and the props' outlines only.
    return stanTestVolume(&t, pos->x, pos->z, radius, 31, 0.0f, 1.0f) == STAN_COLLISION_NONE;
}
