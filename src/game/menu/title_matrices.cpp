// The title sequence's matrix buffers.
#include "game/menu/title_matrices.h"

#include <cstring>
#include <initializer_list>

#include "core/memp.h"

// Holds the seven matrix buffer pointers of the title screens and the one routine that fills them;
// before it has run they are null, and titleMatrixSlot passes that null on.
Mtxf* matrixBufferWendLogo0 = nullptr;
Mtxf* matrixBufferWendLogo1 = nullptr;
Mtxf* matrixBufferWendLogo2 = nullptr;
Mtxf* matrixBufferGunbarrel0 = nullptr;
Mtxf* matrixBufferGunbarrel1 = nullptr;
Mtxf* matrixBufferIntroBackdrop = nullptr;
Mtxf* matrixBufferIntroTolv = nullptr;

void alloc_intro_matrices(void) {
    for (Mtxf** buffer :
         {&matrixBufferWendLogo0, &matrixBufferWendLogo1, &matrixBufferWendLogo2, &matrixBufferGunbarrel0,
          &matrixBufferGunbarrel1, &matrixBufferIntroBackdrop, &matrixBufferIntroTolv}) {
        void* p = mempAllocAlignedInBank(kTitleMatrixBufferBytes, MEMPOOL_STAGE, 16);
        if (p) {
            // Only a granted block is cleared, but the pointer is stored either way, so a full
            // bank leaves null.
            std::memset(p, 0, kTitleMatrixBufferBytes);
        }
        *buffer = static_cast<Mtxf*>(p);
    }
}
