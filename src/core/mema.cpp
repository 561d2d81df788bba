// Stage heap.
#include "core/mema.h"

#include <utility>

#include "kernel/port_addr.h"

memaheap g_MemoryAllocations;
s32 g_MemaHeapStart = 0;
u32 g_MemaHeapSize = 0;

namespace {

constexpr u32 kBestFitEntries = 16;
constexpr u32 kTakeAtOnceLeftover = 64;
constexpr u32 kMergePassesOnFailure = 8;
constexpr u32 kSearchPasses = 508;
constexpr u32 kDumpPasses = 508;

// Until the first reset there is no table to walk: the heap has nothing to give.
bool s_tableReady = false;

memaspace* spaces() {
    return g_MemoryAllocations.spaces;
}

bool isEnd(const memaspace& e) {
    return e.addr == -1;
}

bool isEmpty(const memaspace& e) {
    return e.addr == 0;
}

s32 conAddr(const void* p) {
    return static_cast<s32>(osVirtualToPhysical(p));
}

void* hostPtr(s32 addr) {
    return osPhysicalToVirtual(static_cast<u32>(addr));
}

u32 endOf(const memaspace& e) {
    return static_cast<u32>(e.addr) + e.size;
}

void takeFront(memaspace& e, u32 amount) {
    e.size -= amount;
    e.addr = e.size == 0 ? 0 : static_cast<s32>(static_cast<u32>(e.addr) + amount);
}

// The first non-empty entry from `from` on with at least `amount` bytes, else the first end entry.
u32 firstFit(u32 from, u32 amount) {
    memaspace* sp = spaces();
    u32 i = from;
    for (; !isEnd(sp[i]); i++) {
        if (!isEmpty(sp[i]) && sp[i].size >= amount) {
            break;
        }
    }
    return i;
}

struct PassResult {
    bool merged;
    bool swapped;
};

// One bubble step by address: lower spaces move to the front and a space that ends where the
// next begins swallows it.
PassResult mergePass() {
    PassResult r{false, false};
    if (!s_tableReady) {
        return r;
    }
    memaspace* kept = &g_MemoryAllocations.start;
    for (memaspace* e = spaces(); !isEnd(*e); e++) {
        if (isEmpty(*e)) {
            continue;
        }
        if (e->addr < kept->addr) {
            std::swap(*kept, *e);
            r.swapped = true;
        }
        if (endOf(*kept) == static_cast<u32>(e->addr)) {
            kept->size += e->size;
            *e = {0, 0};
            r.merged = true;
        } else {
            kept = e;
        }
    }
    return r;
}

// An entry to store a freed space in when the run after its home entry reached the end of the
// table; -1 when the freed space is itself the smallest and is to be forgotten.
s32 memaSearch(u32 freedSize) {
    memaspace* sp = spaces();
    const u32 n = memaSpaceCount();
    for (u32 pass = 0; pass < kSearchPasses; pass++) {
        for (u32 i = 0; i < n; i++) {
            memaspace& cur = sp[i];
            if (isEmpty(cur)) {
                return static_cast<s32>(i);
            }
            memaspace& next = sp[i + 1];
            if (isEnd(next)) {
                break;
            }
            if (isEmpty(next)) {
                continue;
            }
            if (next.addr < cur.addr) {
                std::swap(cur, next);
            }
            if (endOf(cur) == static_cast<u32>(next.addr)) {
                cur.size += next.size;
                next = {0, 0};
                return static_cast<s32>(i + 1);
            }
        }
    }
    // The table is full: forget the smallest free space. On purpose the freed block counts too,
    // so when it is the smallest it is the one forgotten and the larger spaces stay.
    u32 smallest = 0;
    for (u32 i = 1; i < n; i++) {
        if (sp[i].size < sp[smallest].size) {
            smallest = i;
        }
    }
    return freedSize < sp[smallest].size ? -1 : static_cast<s32>(smallest);
}

u64 totalFree() {
    u64 total = 0;
    for (const memaspace* e = spaces(); !isEnd(*e); e++) {
        if (!isEmpty(*e)) {
            total += e->size;
        }
    }
    return total;
}

} // namespace

u32 memaSpaceCount(void) {
    return std::min(g_region.memaSpaces, kMemaSpacesMax);
}

void memaInit(void) {
    // The debug block registers once the debug registry exists; nothing else to set up.
}

void memaReset(void* start, u32 size) {
    const u32 n = memaSpaceCount();
    g_MemoryAllocations.unk00 = 0;
    g_MemoryAllocations.unk04 = 0;
    g_MemoryAllocations.start = {0, 0};
    for (memaspace& e : g_MemoryAllocations.spaces) {
        e = {0, 0};
    }
    spaces()[n] = {-1, 0};
    spaces()[n + 1] = {-1, 0xFFFFFFFFu};
    g_MemaHeapStart = conAddr(start);
    g_MemaHeapSize = size;
    spaces()[0] = {g_MemaHeapStart, size};
    s_tableReady = true;
}

void* memaAlloc(u32 amount) {
    if (!s_tableReady) {
        return nullptr;
    }
    memaspace* sp = spaces();

    // Best fit among the first entries; a close enough fit ends the search.
    s32 best = -1;
    u32 bestLeft = 0;
    for (u32 i = 0; i < kBestFitEntries && !isEnd(sp[i]); i++) {
        if (isEmpty(sp[i]) || sp[i].size < amount) {
            continue;
        }
        const u32 left = sp[i].size - amount;
        if (best < 0 || left < bestLeft) {
            best = static_cast<s32>(i);
            bestLeft = left;
            if (left < kTakeAtOnceLeftover || left < amount / 4) {
                break;
            }
        }
    }

    if (best < 0) {
        u32 i = firstFit(kBestFitEntries, amount);
        if (isEnd(sp[i])) {
            for (u32 k = 0; k < kMergePassesOnFailure; k++) {
                memaSingleDefragPass();
            }
            i = firstFit(0, amount);
            if (isEnd(sp[i])) {
                return nullptr;
            }
        }
        best = static_cast<s32>(i);
    }

    memaspace& e = sp[best];
    void* block = hostPtr(e.addr);
    takeFront(e, amount);
    return block;
}

void memaFree(void* addr, u32 size) {
    if (!s_tableReady || addr == nullptr || size == 0) {
        return;
    }
    memaspace* sp = spaces();
    const u32 n = memaSpaceCount();
    const s32 a = conAddr(addr);

    // The home entry spreads blocks over the table by their place in the heap.
    u32 home = 0;
    if (g_MemaHeapSize != 0 && static_cast<u32>(a) >= static_cast<u32>(g_MemaHeapStart)) {
        const u64 offset = static_cast<u32>(a) - static_cast<u32>(g_MemaHeapStart);
        home = static_cast<u32>(std::min<u64>(offset * n / g_MemaHeapSize, n - 1));
    }
    if (isEmpty(sp[home])) {
        sp[home] = {a, size};
        return;
    }
    u32 i = home + 1;
    while (i < n && !isEmpty(sp[i])) {
        i++;
    }
    if (i < n) {
        sp[i] = {a, size};
        return;
    }
    const s32 slot = memaSearch(size);
    if (slot >= 0) {
        sp[slot] = {a, size};
    }
}

s32 memaRealloc(void* addr, u32 oldsize, u32 newsize) {
    if (newsize > oldsize) {
        if (!s_tableReady) {
            return 0;
        }
        const u32 want = newsize - oldsize;
        const u32 at = static_cast<u32>(conAddr(addr)) + oldsize;
        for (memaspace* e = spaces(); !isEnd(*e); e++) {
            if (!isEmpty(*e) && static_cast<u32>(e->addr) == at && e->size >= want) {
                takeFront(*e, want);
                return 1;
            }
        }
        return 0;
    }
    if (newsize < oldsize) {
        memaFree(static_cast<u8*>(addr) + newsize, oldsize - newsize);
    }
    return 1;
}

void* memaGrow(void* addr, u32 amount) {
    if (!s_tableReady || addr == nullptr) {
        return nullptr;
    }
    const s32 at = conAddr(addr);
    for (memaspace* e = spaces(); !isEnd(*e); e++) {
        if (!isEmpty(*e) && e->addr == at && e->size >= amount) {
            takeFront(*e, amount);
            return addr;
        }
    }
    return nullptr;
}

s32 memaSingleDefragPass(void) {
    return mergePass().merged ? 1 : 0;
}

void memaDefrag(void) {
    // Until the table is sorted as well: a pass that only swaps can bring neighbours together.
    for (;;) {
        const PassResult r = mergePass();
        if (!r.merged && !r.swapped) {
            break;
        }
    }
}

u32 memaGetLongestFree(void) {
    if (!s_tableReady) {
        return 0;
    }
    memaDefrag();
    u32 longest = 0;
    for (const memaspace* e = spaces(); !isEnd(*e); e++) {
        if (!isEmpty(*e) && e->size > longest) {
            longest = e->size;
        }
    }
    return longest;
}

f32 memaCalculateNonLargestToTotalRatio(void) {
    if (!s_tableReady) {
        return 0.0f;
    }
    const u32 largest = memaGetLongestFree();
    const u64 total = totalFree();
    if (total == 0) {
        return 0.0f;
    }
    return static_cast<f32>(total - largest) / static_cast<f32>(total);
}

void memaDumpPrePostMerge(void) {
    for (u32 i = 0; i < kDumpPasses; i++) {
        memaSingleDefragPass();
    }
}
