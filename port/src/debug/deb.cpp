// The debug registry: named debug blocks in a list, allocated from a small buffer first.
#include "debug/deb.h"

#include <cstring>

#include "boot/crash.h"
#include "core/memp.h"
#include "region.h"

deblistentry* g_DebList = nullptr;
alignas(16) u8 g_DebBuffer[DEB_BUFFER_BYTES];
u32 g_DebMemPos = 0;
u32 g_DebDebugData[2];

static_assert(sizeof(deblistentry) <= DEB_ENTRY_BYTES);

void debInit(void) {
    debTryAdd(g_DebDebugData, "deb_c_debug");
    crashInit();
}

void debTryAdd(void* data, const char* name) {
    if (debFind(name) == nullptr) {
        debAdd(name, data);
    }
}

deblistentry* debAdd(const char* name, void* data) {
    if constexpr (kRegion.pal) {
        (void)name;
        (void)data;
        return nullptr;
    } else {
        auto* entry = static_cast<deblistentry*>(debAllocate(DEB_ENTRY_BYTES));
        entry->next = g_DebList;
        entry->data = data;
        entry->name = name;
        g_DebList = entry;
        return entry;
    }
}

deblistentry* debFind(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (deblistentry* e = g_DebList; e != nullptr; e = e->next) {
        if (e->name != nullptr && strcmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

void* debAllocate(u32 size) {
    if (size <= DEB_BUFFER_BYTES - g_DebMemPos) {
        void* p = g_DebBuffer + g_DebMemPos;
        g_DebMemPos += size;
        return p;
    }
    return mempAllocBytesInBank(size, MEMPOOL_PERMANENT);
}

void* debLoopEntries(void) {
    for (deblistentry* e = g_DebList; e != nullptr; e = e->next) {
    }
    return nullptr;
}

void deb70004EBC(void) {}
void deb70004EC4(void) {}

void debResetForTest(void) {
    g_DebList = nullptr;
    g_DebMemPos = 0;
    memset(g_DebBuffer, 0, sizeof g_DebBuffer);
}
