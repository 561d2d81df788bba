#pragma once
// Interpolation passes run over the recording backend on the fake 60 Hz clock, for the tests
// that draw whole ticks: nothing snapshot, no previous tick, the stored slots going to the
// test's own operations.
#include "fake_clock.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "recording_backend.h"
#include "synth_stage.h"

namespace ifc {

inline void passesOnRecorder(const InterpSlotOps* slots) {
    tst::installRecordingBackend(320, 240);
    tst::recorder().windowWidth = 320;
    tst::recorder().windowHeight = 240;
    gfx_interp_set_slot_ops(slots);
    interpPortalResetForTest();
    gfx_interp_passes_reset();
    gfx_interp_passes_reset_for_test();
    g_now = 1'000'000;
    interpSetClock(&kClock60);
}

inline void passesOff() {
    gfx_interp_set_slot_ops(nullptr);
    interpSetClock(nullptr);
    gfx_interp_passes_reset();
    tst::useSynthCamera(nullptr);
}

} // namespace ifc
