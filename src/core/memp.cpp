// Memory banks.
#include "core/memp.h"

#include <cstdlib>
#include <cstring>

#include "game/lang/language.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"
#include "base/system.h"
#include "core/token.h"

// Divides one memory region into banks and serves blocks by moving a bank's position forward, so
// blocks are given back a whole bank at a time. mempCheckMemflagTokens records the region and
// picks the bank sizes, and mempSetBankStarts turns those into start and end addresses. Banks come
// out of that closed, with a null position, and mempResetBank must open one before allocIn will
// serve from it. A bank that runs short borrows from the permanent one. With QF_MEMPREDZONE set,
// blocks also get a patterned guard zone behind them, listed in a side table and compared when a
// bank is reset or closed.
MemoryPool g_mempPools[MEMPOOL_COUNT];
// Becomes 1 when a request spills into the permanent bank. From then on mempGetBankSizeLeft
// answers for that bank, and a resize looks there first.
s32 needmemallocation = 0;

namespace {

// Index and weight pairs, ended by index 0. The weights add up to 97, so bank 4 gets 82/97 of the
// region, bank 6 gets 15/97 and bank 2 is empty.
constexpr memallocation sdefaultmvals[4] = {{2, 0}, {4, 82}, {6, 15}, {0, 0}};
memallocation s_mempMVALS[4];

// With "-me0" the permanent bank gets a fixed size instead of a share.
constexpr u32 kPermanentBytes = 0x5C000;
constexpr u32 kPermanentModExtra = 0x10000;
constexpr u32 kPermanentNoJapaneseText = 0x4000;

struct RedzoneEntry {
    u8* block;
    u8* guard;
    u32 size;
    u32 id;
    void* caller;
    u8 bank; // 255 when the block lies in no bank
    // Set at the first damage found, so later checks don't log the same block again.
    u8 reported;
};

RedzoneEntry s_rzTable[MEMP_REDZONE_TABLE];
u32 s_rzCount = 0;
u32 s_rzNextId = 0;
u32 s_rzUntracked = 0; // allocations that had no room for their guard zone
bool s_rzFullWarned = false;

// The environment is read on the first call only; a variable that is set but empty counts as off.
bool redzoneOn() {
    static const bool on = [] {
        const char* v = std::getenv("QF_MEMPREDZONE");
        return v != nullptr && *v != '\0';
    }();
    return on;
}

// The value changes with the position and wraps at 8 bits: 0xA5, 0xB2, and 0x00 at i = 7. A run of
// one repeated byte therefore can't pass for an intact zone.
u8 guardByte(u32 i) {
    return static_cast<u8>(0xA5 + 13 * i);
}

uintptr_t addrOf(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// A null position marks a closed bank. A full bank, with pos equal to end, is still usable and has
// 0 bytes left.
bool usable(const MemoryPool& b) {
    return b.pos != nullptr && addrOf(b.pos) <= addrOf(b.end);
}

u32 bytesLeft(const MemoryPool& b) {
    return usable(b) ? static_cast<u32>(addrOf(b.end) - addrOf(b.pos)) : 0;
}

// Takes 64 bits so that a 32-bit size plus the guard zone can't wrap to a small number.
bool hasRoom(const MemoryPool& b, u64 bytes) {
    return usable(b) && addrOf(b.end) - addrOf(b.pos) >= bytes;
}

MemoryPool& bankOrDie(u32 bank) {
    if (bank >= MEMPOOL_COUNT) {
        sysFatalError("memp: bank %u does not exist", bank);
    }
    return g_mempPools[bank];
}

[[noreturn]] void dieUnusable(u32 bank) {
    const MemoryPool& b = g_mempPools[bank];
    sysFatalError("memp: bank %u used while not usable: pos=%p start=%p end=%p", bank,
                  static_cast<void*>(b.pos), static_cast<void*>(b.start), static_cast<void*>(b.end));
}

[[noreturn]] void dieOom(u32 bank, u32 bytes) {
    const MemoryPool& b = g_mempPools[bank];
    sysFatalError("memp OOM: bank=%d bytes=0x%X left=0x%X pos=%p end=%p", static_cast<int>(bank), bytes,
                  bytesLeft(b), static_cast<void*>(b.pos), static_cast<void*>(b.end));
}

// The caller has checked the room. Only the newest block is remembered, which is why only that one
// can be resized.
u8* bump(MemoryPool& b, u64 bytes) {
    b.prevpos = b.pos;
    b.pos += bytes;
    return b.prevpos;
}

// Starts at 1 because the entry for the whole region would claim every block.
u8 bankOf(const void* p) {
    for (u8 j = 1; j < MEMPOOL_COUNT; j++) {
        const MemoryPool& b = g_mempPools[j];
        if (addrOf(p) >= addrOf(b.start) && addrOf(p) < addrOf(b.end)) {
            return j;
        }
    }
    return 255;
}

void writeGuard(u8* guard) {
    for (u32 i = 0; i < MEMP_REDZONE_BYTES; i++) {
        guard[i] = guardByte(i);
    }
}

void track(u8* block, u32 size, void* caller) {
    // Counted before the table-full test, so ids keep following the order of padded blocks even
    // when some are not recorded.
    const u32 id = ++s_rzNextId;
    if (s_rzCount >= MEMP_REDZONE_TABLE) {
        if (!s_rzFullWarned) {
            s_rzFullWarned = true;
            sysLogPrintf(LOG_WARNING,
                         "MEMPREDZONE: side table full (%d); later allocations are padded but not tracked",
                         static_cast<int>(MEMP_REDZONE_TABLE));
        }
        return;
    }
    s_rzTable[s_rzCount++] = {block, block + size, size, id, caller, bankOf(block), 0};
}

RedzoneEntry* findEntry(const u8* block) {
    for (u32 i = 0; i < s_rzCount; i++) {
        if (s_rzTable[i].block == block) {
            return &s_rzTable[i];
        }
    }
    return nullptr;
}

// Packs the surviving entries in place, in order. Entries must go when their bank is reused, or
// new blocks written over the old zones would be reported as damage.
void dropBankEntries(u8 bank) {
    u32 kept = 0;
    for (u32 i = 0; i < s_rzCount; i++) {
        if (s_rzTable[i].bank != bank) {
            s_rzTable[kept++] = s_rzTable[i];
        }
    }
    s_rzCount = kept;
}

// Tries the asked bank with a guard zone, then without one, then the permanent bank without one. A
// closed bank is fatal at once, even if the permanent bank has room. Sizes aren't rounded: after a
// 5-byte block the next one starts 5 bytes on.
void* allocIn(u32 bytes, u32 bank, void* caller) {
    MemoryPool& b = bankOrDie(bank);
    if (!usable(b)) {
        dieUnusable(bank);
    }
    if (redzoneOn()) {
        if (hasRoom(b, u64{bytes} + MEMP_REDZONE_BYTES)) {
            u8* p = bump(b, u64{bytes} + MEMP_REDZONE_BYTES);
            writeGuard(p + bytes);
            track(p, bytes, caller);
            return p;
        }
        s_rzUntracked++;
    }
    if (hasRoom(b, bytes)) {
        return bump(b, bytes);
    }
    MemoryPool& perm = g_mempPools[MEMPOOL_PERMANENT];
    if (hasRoom(perm, bytes)) {
        needmemallocation = 1;
        return bump(perm, bytes);
    }
    dieOom(bank, bytes);
}

// Base 0 accepts decimal, 0x hex and leading-0 octal. Negative numbers and text without digits
// give 0, and larger values stop at 0xFFFFFFFF.
u32 parseSize(const char* text) {
    const long long v = std::strtoll(text, nullptr, 0);
    if (v < 0) {
        return 0;
    }
    return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<u32>(v);
}

memallocation* pairFor(s32 index) {
    for (memallocation& p : s_mempMVALS) {
        if (p.index == index) {
            return &p;
        }
    }
    return nullptr;
}

void sizeFromToken(s32 index, const char* token) {
    const char* text = tokenFind(1, token);
    memallocation* p = pairFor(index);
    if (text != nullptr && p != nullptr) {
        p->size = parseSize(text);
    }
}

u32 modPermanentExtra() {
    const char* mod = rommodActiveName();
    return (mod != nullptr && *mod != '\0') ? kPermanentModExtra : 0;
}

} // namespace

void mempInit(void) {
    // The debug block registers once the debug registry exists; nothing else to set up.
}

void mempCheckMemflagTokens(u32 areaStart, u32 areaSize) {
    MemoryPool& all = g_mempPools[MEMPOOL_TOTAL];
    all.start = static_cast<u8*>(osPhysicalToVirtual(areaStart));
    all.end = all.start + areaSize;
    all.pos = nullptr;
    all.prevpos = nullptr;

    // Copied afresh so that each call starts from the defaults, not from sizes left by an earlier
    // one.
    std::memcpy(s_mempMVALS, sdefaultmvals, sizeof s_mempMVALS);
    sizeFromToken(MEMPOOL_2, "-mf");
    sizeFromToken(MEMPOOL_STAGE, "-ml");
    sizeFromToken(MEMPOOL_PERMANENT, "-me");

    // These are byte counts that add up to areaSize, so the scaling in mempSetBankStarts gives
    // them back unchanged apart from rounding. With areaSize 0x400000 and perm 0x5C000, the stage
    // bank gets 0x3A4000. Any "-mf" and "-ml" values are overwritten.
    if (pairFor(MEMPOOL_PERMANENT)->size == 0) {
        u32 perm = kPermanentBytes + modPermanentExtra();
        if (!j_text_trigger) {
            perm -= kPermanentNoJapaneseText;
        }
        // A region smaller than the permanent bank goes to it whole.
        if (perm > areaSize) {
            perm = areaSize;
        }
        pairFor(MEMPOOL_2)->size = 0;
        pairFor(MEMPOOL_PERMANENT)->size = perm;
        pairFor(MEMPOOL_STAGE)->size = areaSize - perm;
    }
    mempSetBankStarts(s_mempMVALS);
}

// Banks are laid out in index order, whatever the order of the list. Indexes out of range are
// skipped, and the last pair for an index wins.
void mempSetBankStarts(const memallocation* pairs) {
    u64 sizes[MEMPOOL_COUNT] = {};
    for (const memallocation* p = pairs; p->index != 0; p++) {
        if (p->index > 0 && p->index < MEMPOOL_COUNT) {
            sizes[p->index] = p->size;
        }
    }
    u64 total = 0;
    for (u32 j = 1; j < MEMPOOL_COUNT; j++) {
        total += sizes[j];
    }
    u8* base = g_mempPools[MEMPOOL_TOTAL].start;
    const u64 region = addrOf(g_mempPools[MEMPOOL_TOTAL].end) - addrOf(base);

    // Sizes are weights: each running sum is scaled to the region and rounded down to 16.
    u64 running = 0;
    u64 prevOffset = 0;
    for (u32 j = 1; j < MEMPOOL_COUNT; j++) {
        running += sizes[j];
        // With weights 82 and 15 and a region of 0x100000, bank 4 ends at 0xD8699, rounded to
        // 0xD8690, and bank 6 runs from there to 0x100000. The product needs 128 bits because a
        // sum of several 32-bit sizes times the region can pass 64. A zero total leaves every bank
        // empty instead of dividing by zero.
        const u64 offset =
            total == 0
                ? 0
                : static_cast<u64>(static_cast<unsigned __int128>(running) * region / total) & ~u64{15};
        g_mempPools[j] = {base + prevOffset, nullptr, base + offset, nullptr};
        prevOffset = offset;
    }
}

void* mempAllocBytesInBank(u32 bytes, u8 bank) {
    // The return address is taken here because inside allocIn it would point back into this
    // function.
    return allocIn(bytes, bank, __builtin_return_address(0));
}

// The low three bits are the bank and the rest is the size: 0x1004 asks for 0x200 bytes from bank
// 4.
void* mempAllocPackedBytesInBank(u32 value) {
    return allocIn(value >> 3, value & 7, __builtin_return_address(0));
}

// Resizes the newest block in place; newsize is its whole new size, not an increase. Returns 1
// when done, or 2 with nothing changed when the block is null or not the newest.
s32 mempAddEntryOfSizeToBank(void* block, u32 newsize, u8 bank) {
    bankOrDie(bank);
    u8* blk = static_cast<u8*>(block);
    u32 target = bank;
    // The caller still names the bank it first asked for, so a block that spilled over is
    // recognised by its address.
    if (needmemallocation && blk != nullptr && g_mempPools[MEMPOOL_PERMANENT].prevpos == blk) {
        target = MEMPOOL_PERMANENT;
    }
    MemoryPool& b = g_mempPools[target];
    if (blk == nullptr || b.prevpos != blk) {
        osSyncPrintf("mempAddEntry: NOT_LAST bank=%d alloc=%p prevpos=%p\n", bank, block,
                     static_cast<void*>(b.prevpos));
        return 2;
    }
    if (!usable(b)) {
        dieUnusable(target);
    }

    // Runs up to the bank's position, so it includes the guard zone of a padded block.
    const u64 oldExtent = addrOf(b.pos) - addrOf(blk);
    u64 newExtent = newsize;
    RedzoneEntry* entry = nullptr;
    bool guarded = false;
    if (redzoneOn()) {
        entry = findEntry(blk);
        // A padded block keeps its zone; an unpadded one gains one when the shrink frees the room.
        guarded = entry != nullptr || oldExtent >= u64{newsize} + MEMP_REDZONE_BYTES;
        if (guarded) {
            newExtent = u64{newsize} + MEMP_REDZONE_BYTES;
        }
    }
    // Room is measured from the block's own start, since its present bytes are reused. There is no
    // spill to the permanent bank here, because the block can't move.
    if (newExtent > oldExtent && addrOf(b.end) - addrOf(blk) < newExtent) {
        dieOom(target, newsize);
    }
    b.pos = blk + newExtent;
    if (guarded) {
        // The zone has to follow the new end; after growth the old one lies inside the block's own
        // bytes.
        writeGuard(blk + newsize);
        if (entry != nullptr) {
            entry->guard = blk + newsize;
            entry->size = newsize;
        } else {
            track(blk, newsize, __builtin_return_address(0));
        }
    }
    return 1;
}

u32 mempGetBankSizeLeft(u8 bank) {
    const MemoryPool& perm = g_mempPools[MEMPOOL_PERMANENT];
    if (bank >= MEMPOOL_COUNT) {
        return 0;
    }
    if (needmemallocation) {
        return bytesLeft(perm);
    }
    const MemoryPool& b = g_mempPools[bank];
    // An empty stage bank can serve nothing itself, so the figure is that of the permanent bank
    // its requests spill into.
    if (bank == MEMPOOL_STAGE && b.start == b.end) {
        return bytesLeft(perm);
    }
    return bytesLeft(b);
}

// Opens a bank, or drops all its blocks at once without clearing their bytes. The guard check
// comes first because the entries it reads are dropped next.
void mempResetBank(u8 bank) {
    MemoryPool& b = bankOrDie(bank);
    if (redzoneOn()) {
        mempRedzoneCheck("mempResetBank");
        dropBankEntries(bank);
    }
    b.pos = b.start;
    b.prevpos = nullptr;
}

// Closes the bank: allocating from it is fatal until mempResetBank, which can reopen it because
// start and end are kept.
void mempNullNextEntryInBank(u8 bank) {
    MemoryPool& b = bankOrDie(bank);
    if (redzoneOn()) {
        mempRedzoneCheck("mempNullNextEntryInBank");
        dropBankEntries(bank);
    }
    b.pos = nullptr;
    b.prevpos = nullptr;
}

void mempRedzoneCheck(const char* why) {
    if (!redzoneOn()) {
        return;
    }
    const char* reason = why != nullptr ? why : "?";
    u32 hits = 0;
    for (u32 i = 0; i < s_rzCount; i++) {
        RedzoneEntry& e = s_rzTable[i];
        if (e.reported) {
            continue;
        }
        u32 first = 0;
        u32 changed = 0;
        for (u32 k = 0; k < MEMP_REDZONE_BYTES; k++) {
            if (e.guard[k] != guardByte(k)) {
                if (changed == 0) {
                    first = k;
                }
                changed++;
            }
        }
        if (changed != 0) {
            e.reported = 1;
            hits++;
            sysLogPrintf(LOG_ERROR,
                         "MEMPREDZONE: HIT id=%u bank=%u size=%u block=%p rz_first_off=%u changed=%u/%d "
                         "caller=%p (%s)",
                         e.id, e.bank, e.size, static_cast<void*>(e.block), first, changed,
                         static_cast<int>(MEMP_REDZONE_BYTES), e.caller, reason);
        }
    }
    sysLogPrintf(LOG_INFO, "MEMPREDZONE: check '%s': %u tracked, %u new hit(s), %u untracked(no room)",
                 reason, s_rzCount, hits, s_rzUntracked);
}

// align must be a power of two for the mask to work. With align 16, a raw address of 0x1003
// becomes 0x1010, and the 15 extra bytes cover the shift. A shifted address is not the one the
// bank remembers, so mempAddEntryOfSizeToBank answers 2 for it.
void* mempAllocAlignedInBank(u32 bytes, u8 bank, u32 align) {
    const auto raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(bytes + align - 1, bank));
    return reinterpret_cast<void*>((raw + align - 1) & ~static_cast<uintptr_t>(align - 1));
}
