#pragma once
// Stand-in for the title sequence's matrix buffers: the logo, eye-intro, backdrop and player
// intro screens draw through them. Each holds two matrices, so the one the previous frame's
// list still reads is never overwritten. Game thread only.
#include "game/math/matrix_types.h"

extern Mtxf* matrixBufferWendLogo0;
extern Mtxf* matrixBufferWendLogo1;
extern Mtxf* matrixBufferWendLogo2;
extern Mtxf* matrixBufferGunbarrel0;
extern Mtxf* matrixBufferGunbarrel1;
extern Mtxf* matrixBufferIntroBackdrop;
extern Mtxf* matrixBufferIntroTolv;

constexpr u32 kTitleMatrixBufferBytes = 2 * sizeof(Mtxf);

// A fresh set in the stage bank, zeroed (null where the bank is full).
void alloc_intro_matrices(void);
