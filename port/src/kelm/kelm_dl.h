#pragma once
// Display-list writing shared by the HD level's builders and the sky and backdrop draws.
#include <cstdint>

#include "PR/gbi_types.h"
#include "types.h"

namespace kelmdl {

// Writes one command and returns the slot after it.
inline Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// A host address as a command's 64-bit word.
inline u64 addr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

} // namespace kelmdl
