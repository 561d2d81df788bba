#pragma once
// The title sequence's matrix buffers: the logo, eye-intro, backdrop and player intro screens
// draw through them. Each holds two matrices, one per value of the title's double-buffer index,
// so the one the previous frame's list still reads is never overwritten. They live in the stage
// bank from the title stage's load on. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"

extern Mtxf* matrixBufferWendLogo0;
extern Mtxf* matrixBufferWendLogo1;
extern Mtxf* matrixBufferWendLogo2;
extern Mtxf* matrixBufferGunbarrel0;
extern Mtxf* matrixBufferGunbarrel1;
extern Mtxf* matrixBufferIntroBackdrop;
extern Mtxf* matrixBufferIntroTolv;

constexpr u32 kTitleMatrixBufferBytes = 2 * sizeof(Mtxf);
static_assert(sizeof(Mtx) == sizeof(Mtxf));

// A fresh set in the stage bank, zeroed (null where the bank is full).
void alloc_intro_matrices(void);

// The half of `buffer` that the double-buffer index `index` (0 or 1) selects, as the matrix a
// display list loads; null when the buffer is missing.
inline Mtx* titleMatrixSlot(Mtxf* buffer, s32 index) {
    return buffer != nullptr ? reinterpret_cast<Mtx*>(&buffer[index & 1]) : nullptr;
}
