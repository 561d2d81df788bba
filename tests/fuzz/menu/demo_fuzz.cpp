// A demo stream of any length and content at the table's first address: its header through
// the refusals, then, when it is queued, the stage-load set-up and up to 64 frames of the
// block walk and the playback hook. The walk may never leave the stream's own bytes nor feed
// more samples than a block holds, and the stage end must put the controller set back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cart/romdata.h"
#include "cartridge.h"
#include "core/joy.h"
#include "game/menu/ramrom.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"
#include "../fuzz_util.h"
#include "base/system_testhooks.h"
#include "sidecar_builder.h"

namespace {

constexpr size_t kLongest = 0x8000;

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

u8* cartridge() {
    static u8* rom = [] {
        const std::string& dir = fz::workDir();
        sysTestSetExeDir((dir + "/exe").c_str());
        tst::CartridgeBuilder b(tst::kCartJpn);
        if (!b.write(dir + "/data/tamro.jpn-final.z64") ||
            !tst::writeEmptySidecars(dir + "/data/", "jpn-final") || romdataInit() != 0) {
            __builtin_trap();
        }
        tst::usePlayers(1);
        return const_cast<u8*>(romdataGetRom());
    }();
    return rom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLongest) {
        return 0;
    }
    const u32 fdata = g_region.demoRoms[0];
    u8* at = cartridge() + (fdata - tst::kCartBase);
    std::memset(at, 0, kLongest);
    std::memcpy(at, data, size);
    g_ContData[0].playbackcontcount = -1;
    if (!replay_recorded_ramrom_at_address(fdata)) {
        check(g_ramromPlayBackFlag == 0);
        return 0;
    }
    test_if_recording_demos_this_stage_load(0, 0);
    const ramromfilestructure* h = ptr_active_demofile;
    check(h != nullptr && h->size_cmds >= 1 && h->size_cmds <= 4);
    const u32 end = fdata + static_cast<u32>(h->filesize);
    s32 last = 0;
    for (int frame = 0; frame < 64; frame++) {
        iterate_ramrom_entries_handle_camera_out();
        check(address_demo_loaded >= fdata + sizeof(ramromfilestructure) && address_demo_loaded <= end);
        check(ramrom_blkbuf_2->count <= RAMROM_MAX_SAMPLES);
        g_GlobalTimer += ramrom_blkbuf_2->speedframes;
        const s32 before = last;
        last = ramrom_replay_handler(g_ContData[1].samples, last);
        check(last >= 0 && last < CONT_SAMPLE_COUNT);
        check((last - before + CONT_SAMPLE_COUNT) % CONT_SAMPLE_COUNT ==
              ramrom_blkbuf_2->count % CONT_SAMPLE_COUNT);
    }
    stop_demo_playback();
    check(joyGetContDataIndex() == 0 && get_is_ramrom_flag() == 0);
    g_GlobalTimer = 0;
    return 0;
}
