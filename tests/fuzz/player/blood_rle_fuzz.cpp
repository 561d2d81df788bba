// The blood masks over fuzzed frames: the decoder at any width and height into a mask sized
// exactly, and whole steps of the animation in any mode order over a table of any bytes, each
// followed by both overlays. Nothing may crash, read past the frames or write past a mask.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/player/blood.h"
#include "game/player/player.h"
#include "players.h"
#include "../fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        tst::setUpMemoryBanks();
        dynInitMemory();
        ready = true;
    }
    if (size < 3) {
        return 0;
    }
    // One frame at the width and height of the first two bytes.
    const u8 width = data[0], height = data[1];
    // Sized exactly, so over-reads are caught; never null, even when empty (null restores the
    // region's frames).
    const size_t n = size - 3;
    const std::unique_ptr<u8[]> bytes(new u8[n]);
    std::copy(data + 3, data + size, bytes.get());
    const std::span<const u8> frames(bytes.get(), n);
    std::vector<u8> mask(static_cast<size_t>(width) * height);
    u8 base = 0;
    const u8* next = decrypt_bleeding_animation_data(frames.data(), frames.data() + frames.size(), width,
                                                     height, mask.data(), &base);
    if (next < frames.data() || next > frames.data() + frames.size()) {
        __builtin_trap();
    }

    // Whole steps: modes from the third byte's bits, over the same bytes as the table.
    tst::usePlayers(1);
    g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex];
    bloodUseFramesForTest(frames.data(), static_cast<u32>(std::min<size_t>(frames.size(), kBloodImageBytes)));
    static Gfx_le list[64];
    u8 modes = data[2];
    for (int step = 0; step < 8; step++, modes >>= 1) {
        die_blood_image_routine(step == 0 ? 0 : 1 + (modes & 1));
        const player* p = g_CurrentPlayer;
        if (p->bloodImgNxt < frames.data() || p->bloodImgNxt > frames.data() + frames.size()) {
            __builtin_trap();
        }
        gameplayBloodOverlayDL(list);
        gunbarrelBloodOverlayDL(list);
    }
    bloodUseFramesForTest(nullptr, 0);
    return 0;
}
