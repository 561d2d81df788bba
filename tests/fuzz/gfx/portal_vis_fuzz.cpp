// Stage visibility data from the cartridge and mods: the input is a visibility command list and
// the portal table's rooms and control bytes of a synthetic stage, run through a snapshot and
// the portal replay's walk with a blended camera.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "synth_stage.h"

namespace {
alignas(16) unsigned char s_dl[64];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Header: curroom, levelentry, depth limit, then four bytes per portal (rooms and control
    // bytes) for 8 portals; the rest is visibility records.
    constexpr size_t kHead = 3 + 8 * 4;
    if (size < kHead) {
        return 0;
    }
    interpPortalResetForTest();
    tst::SynthStage st = tst::SynthStage::threeRooms(static_cast<float>(data[0] % 64) - 32, 40);
    st.curroom = data[0];
    st.levelentry = data[1] % 32;
    st.depthLimit = static_cast<s8>(data[2]);
    st.rooms.resize(8, st.rooms[2]);
    st.portals.resize(8, st.portals[1]);
    for (int i = 0; i < 8; i++) {
        const uint8_t* p = data + 3 + 4 * i;
        st.portals[i].room1 = p[0];
        st.portals[i].room2 = p[1];
        st.portals[i].cb1 = p[2];
        st.portals[i].cb2 = p[3];
    }
    const size_t n = (size - kHead) / sizeof(bg_vis_command);
    st.vis.resize(n);
    if (n > 0) {
        std::memcpy(st.vis.data(), data + kHead, n * sizeof(bg_vis_command));
    }
    st.install();
    tst::SynthStage::drawn({{1, bbox2d{0, 0, 320, 240}}, {2, bbox2d{80, 80, 240, 160}}});
    static const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0),
                                  prev = tst::SynthCamera::turned(3, -8, 0, 0);
    tst::useSynthCamera(&raw);
    interpPortalSnapshot(s_dl);
    interpPortalPassBegin(s_dl);
    float bl[4][4];
    for (int i = 0; i < 16; i++) {
        bl[i / 4][i % 4] = (raw.proj[i / 4][i % 4] + prev.proj[i / 4][i % 4]) / 2;
    }
    interpPortalNoteProj(raw.proj, bl);
    float out[4];
    for (int room = 1; room <= 2; room++) {
        interpPortalScissor(tst::SynthStage::roomVphys(room), 0, 0, 320, 240, 1, &out[0], &out[1], &out[2],
                            &out[3]);
    }
    u32 vphys[64];
    int prevdrew[64];
    interpPortalTakeExtraRooms(vphys, prevdrew, 64);
    tst::useSynthCamera(nullptr);
    tst::SynthStage::uninstall();
    return 0;
}
