#pragma once
// The busiest stage the test kit builds (stage 27 of the synthetic cartridge, busy_stage.h: 20
// rooms, 40 guards on patrol, 100 props), run frame by frame in the process as the main loop runs
// it (tst::StageFrames), with the renderer around it: the kit's recording backend with recording
// off and stored slots that keep nothing, so no GL runs and only our code is timed. For a SYNTH
// benchmark, one per process.
#include "busy_stage.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interpreter.h"
#include "recording_backend.h"
#include "stage_frames.h"

namespace benchworld {

struct BusyWorld {
    BusyWorld() {
        tst::installRecordingBackend(320, 240);
        tst::recorder().enabled = false;
        static const InterpSlotOps kDiscard = {[](int, u32, u32) {}, [](int) {}, [] {}, [] {}};
        gfx_interp_set_slot_ops(&kDiscard);
        gfx_interp_passes_reset();
        // Let the patrols start and the rooms in view stream in before anything is timed.
        for (int i = 0; i < kSettleFrames; i++) {
            const Gfx_le* dl = game();
            gfx_run(dl);
            pass(dl, 0.5f);
        }
    }
    // The game's frame: the tick, the move step and the render pass writing the list, and the
    // snapshot the game's send of the list takes.
    const Gfx_le* game() {
        const Gfx_le* dl = stage.frame();
        interpPortalSnapshot(dl);
        return dl;
    }
    // One interpolation pass at `alpha` between the previous tick and this one, stored in the
    // next of the eight slots.
    void pass(const Gfx_le* dl, float alpha) {
        const float a[1] = {alpha};
        gfx_interp_tick(dl, a, 1, base);
        base = (base + 1) % 8;
    }

    static constexpr int kSettleFrames = 60;
    tst::StageFrames stage{synth::kBusyStage};
    int base = 0;
};

// The stage, loaded once a process.
inline BusyWorld& busyWorld() {
    static BusyWorld w;
    return w;
}

} // namespace benchworld
