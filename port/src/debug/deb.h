#pragma once
// The debug registry: modules record a named debug data block at start-up so a debugger can
// find it by name. Entries are never freed. The PAL program only searches (adds nothing).
#include "types.h"

struct deblistentry {
    deblistentry* next;
    void* data;
    const char* name;
};

constexpr u32 DEB_BUFFER_BYTES = 1024;
constexpr u32 DEB_ENTRY_BYTES = 32; // one entry's share of the buffer: 32 fit

extern deblistentry* g_DebList; // newest first
extern u8 g_DebBuffer[DEB_BUFFER_BYTES];
extern u32 g_DebMemPos; // next free byte of g_DebBuffer
extern u32 g_DebDebugData[2];

// Boot: registers the registry's own block as "deb_c_debug" unless present, then installs the
// crash report.
void debInit(void);
// Adds an entry unless `name` is already registered.
void debTryAdd(void* data, const char* name);
// Adds an entry in front of the list, always; null in the PAL program.
deblistentry* debAdd(const char* name, void* data);
// The newest entry named `name`, or null.
deblistentry* debFind(const char* name);
// `size` bytes from the registry's buffer, or from the permanent bank once it is used up.
void* debAllocate(u32 size);
// Walks the list; returns null.
void* debLoopEntries(void);
void deb70004EBC(void);
void deb70004EC4(void);

// Test hook: an empty registry and buffer.
void debResetForTest(void);
