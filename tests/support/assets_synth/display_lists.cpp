// The synthetic twin of the fixed display lists every frame calls first: as the programs', the
// depth-buffer geometry list turns the z-buffer geometry bit on and the fast-pipeline list is a
// bare end of list. Beside them the renderer's test aid: QF_SYNTH_PASSDELAY=N makes drawing
// every image (each interpolation pass, each frame drawn the plain way) take N microseconds
// longer, a renderer as slow as a large window or a weak machine would be, on any machine; and
// QF_SYNTH_PASSES=N (1-4) gives every tick N interpolation passes whatever they cost, for runs
// that check what the in-between images show on a machine too busy to draw them otherwise.
#include <cstdlib>
#include <ctime>

#include "game/stage/lv.h"
#include "weak_refs.h"

Gfx_le dlBasicGeometry[] = {{0xB8000000u, 0}};
Gfx_le dlFastPipelineSetup[] = {{0xB8000000u, 0}};
Gfx_le dlZBufferGeometry[] = {{0xB7000000u, 0x1}, {0xB8000000u, 0}};

void synthPassDelay(void) {
    static const long us = [] {
        const char* v = std::getenv("QF_SYNTH_PASSDELAY");
        const long n = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
        return n > 0 && n <= 1000000 ? n : 0L;
    }();
    if (us == 0) {
        return;
    }
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

int synthInterpPasses(void) {
    static const int n = [] {
        const char* v = std::getenv("QF_SYNTH_PASSES");
        const long k = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
        return k >= 1 && k <= 4 ? static_cast<int>(k) : 0;
    }();
    return n;
}
