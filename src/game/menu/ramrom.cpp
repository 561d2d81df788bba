// Demos: the stream format, the controller hooks, the stage-load set-up, the per-frame
// playback and its fade-out rules, and the restore at stage end.
#include "game/menu/ramrom.h"

#include <cstdlib>
#include <cstring>

#include "base/random.h"
#include "base/system.h"
#include "core/romcopy.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/mission_result.h"
#include "game/menu/mp_weapons.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvcammode.h"
#include "game/stage/lv.h"
#include "kernel/kernel.h"
#include "region.h"

namespace {

// Replays a stage by restoring its starting seeds and settings and then feeding back its
// controller samples, one block per frame. A demo is first queued by loading and checking its
// header; the next stage load swaps the settings in and installs the controller hook. From then on
// each frame loads a block and advances the clock by its ticks, and the hook turns that block into
// pad input and checks that the play has not drifted. Recording runs the other way, writing a
// header, blocks and an all-zero end block. Both share ramrom_data_target, ptr_active_demofile and
// address_demo_loaded, and stop_demo_playback undoes the hooks and settings at the end.
constexpr ramrom_struct tableRow(u32 fdata) {
    return {fdata, 0};
}

// The fade starts this long before the header's total length: a demo of 1800 ticks starts fading
// at 1740.
constexpr s32 kFadeLeadTicks = 60;

// The game settings a demo header carries and this build has.
void readGameSettings(ramromfilestructure* h) {
    h->randomseed = g_randomSeed;
    h->randomizer = g_chrObjRandomSeed;
    h->mode = gamemode;
    h->numplayers = static_cast<u32>(selected_num_players);
    h->scenario = static_cast<u32>(scenario);
    h->mpstage_sel = static_cast<u32>(MP_stage_selected);
    h->mp_weapon_set = static_cast<u32>(getMPWeaponSet());
}

// Must cover the same fields as readGameSettings: the pair also saves and restores the player's
// own settings, and a field missing from one side would leave a demo's value behind.
void applyGameSettings(const ramromfilestructure* h) {
    g_randomSeed = h->randomseed;
    g_chrObjRandomSeed = h->randomizer;
    gamemode = h->mode;
    selected_num_players = static_cast<s32>(h->numplayers);
    scenario = static_cast<s32>(h->scenario);
    MP_stage_selected = static_cast<s32>(h->mpstage_sel);
    setMPWeaponSet(static_cast<s32>(h->mp_weapon_set));
}

ramromfilestructure* workHeader() {
    return reinterpret_cast<ramromfilestructure*>(ramrom_data_target);
}
// Offset 0x110 (272) lies past the 232-byte header at the start of the area, so the demo's header
// and the saved settings can exist together.
ramromfilestructure* savedSettings() {
    return reinterpret_cast<ramromfilestructure*>(ramrom_data_target + RAMROM_WORK_SAVED);
}
// 0x1F8 is where the saved settings end (272 + 232 = 504). A full block needs 4 + 20 * 4 * 4 = 324
// bytes and ends at 828 of the area's 896.
ramrom_seed* playBlock() {
    return reinterpret_cast<ramrom_seed*>(ramrom_data_target + RAMROM_WORK_PLAY_BLOCK);
}
ramrom_blockbuf* playSamples() {
    return reinterpret_cast<ramrom_blockbuf*>(ramrom_data_target + RAMROM_WORK_PLAY_BLOCK + 4);
}
// Overlaps the playback block, which starts 8 bytes earlier, so the two blocks cannot be in use at
// the same time.
ramrom_seed* recordBlock() {
    return reinterpret_cast<ramrom_seed*>(ramrom_data_target + RAMROM_WORK_RECORD_BLOCK);
}
u8* recordSamples() {
    return ramrom_data_target + RAMROM_WORK_RECORD_BLOCK + 4;
}

// Carries a cartridge address in the pointer type that romCopy and romWrite take; the code here
// passes it on and does not read through it.
void* cart(u32 address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

u32 demoStart = 0; // cartridge address of the playing demo's header
// Used only to number the blocks in messages.
s32 s_playedBlocks = 0;

// QF_DEMOTRACE: each block's random byte of the play is printed and a drift plays on, so a
// stream's bytes can be taken from a run of its input.
bool traceRandomBytes() {
    // Read once, on the first call; a later change of the variable has no effect, and an empty
    // value counts as off.
    static const bool on = [] {
        const char* v = getenv("QF_DEMOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}
// Length of the last recorded frame, which finishRecording takes off the total time.
s32 recordFrameTicks = 0;

void startFadeOut(void) {
    // Several checks may ask for the fade in one frame, and the end block asks again on each
    // frame; the test keeps the mode from being set anew each time.
    if (tolvviewGetCameraMode() != CAMERAMODE_TITLE_FADE) {
        tolvviewSetCameraMode(CAMERAMODE_TITLE_FADE);
    }
}

void finishRecording(void) {
    // Zero count and zero speedframes together are what playback recognises as the end of the
    // stream.
    const ramrom_seed end = {};
    alignas(16) u8 write[16] = {};
    std::memcpy(write, &end, sizeof end);
    romWrite(write, cart(address_demo_loaded), sizeof write);
    // Only the 4 bytes of the end block count towards the file size, though 16 are written.
    address_demo_loaded += 4;
    // The header is finished from the work area's copy: the recording area is not backed, so
    // reading it back would give nothing.
    ramromfilestructure* h = workHeader();
    h->totaltime_ms = g_GlobalTimer - recordFrameTicks;
    h->filesize = static_cast<s32>(address_demo_loaded - RAMROM_AREA);
    // Swapped in a copy, so the work area's header stays in host order.
    alignas(16) u8 header[RAMROM_HEADER_WRITE] = {};
    std::memcpy(header, h, sizeof *h);
    ramromSwapHeader(reinterpret_cast<ramromfilestructure*>(header));
    romWrite(header, cart(RAMROM_AREA), sizeof header);
    joySetRecordFunc(nullptr);
    recording_ramrom_flag = 0;
    ptr_active_demofile = nullptr;
}

} // namespace

// Fourteen addresses of the current region, each needing only stage 0, and a zero row that stops
// the search in select_ramrom_to_play.
ramrom_struct ramrom_table[RAMROM_TABLE_ROWS] = {
    tableRow(g_region.demoRoms[0]),  tableRow(g_region.demoRoms[1]),  tableRow(g_region.demoRoms[2]),
    tableRow(g_region.demoRoms[3]),  tableRow(g_region.demoRoms[4]),  tableRow(g_region.demoRoms[5]),
    tableRow(g_region.demoRoms[6]),  tableRow(g_region.demoRoms[7]),  tableRow(g_region.demoRoms[8]),
    tableRow(g_region.demoRoms[9]),  tableRow(g_region.demoRoms[10]), tableRow(g_region.demoRoms[11]),
    tableRow(g_region.demoRoms[12]), tableRow(g_region.demoRoms[13]), {0, 0},
};
ramromfilestructure* ptr_active_demofile = nullptr;
ramrom_seed* ramrom_blkbuf_2 = nullptr;
ramrom_blockbuf* ramrom_blkbuf_3 = nullptr;
u32 address_demo_loaded = 0;
s32 record_slot_num = -1;
// The alignment lets the header, with its u64 fields, be used in place; the saved settings at 272
// stay 8-byte aligned as well.
alignas(16) u8 ramrom_data_target[RAMROM_WORK_BYTES] = {};
s32 g_ramromRecordFlag = 0;
s32 recording_ramrom_flag = 0;
s32 g_ramromPlayBackFlag = 0;
s32 is_ramrom_flag = 0;

// Swaps in place, so a caller must know which order the header is in; calling it once too often
// turns it back. A new multi-byte field needs a line here.
void ramromSwapHeader(ramromfilestructure* h) {
    h->randomseed = __builtin_bswap64(h->randomseed);
    h->randomizer = __builtin_bswap64(h->randomizer);
    // Goes through u32 so that signed and unsigned fields share one path and each keeps its own
    // type.
    auto swap32 = [](auto& v) {
        v = static_cast<std::remove_reference_t<decltype(v)>>(__builtin_bswap32(static_cast<u32>(v)));
    };
    swap32(h->stagenum);
    swap32(h->difficulty);
    swap32(h->size_cmds);
    swap32(h->savefile.chksum1);
    swap32(h->savefile.chksum2);
    h->savefile.options = __builtin_bswap16(h->savefile.options);
    swap32(h->totaltime_ms);
    swap32(h->filesize);
    swap32(h->mode);
    swap32(h->slotnum);
    swap32(h->numplayers);
    swap32(h->scenario);
    swap32(h->mpstage_sel);
    swap32(h->gamelength);
    swap32(h->mp_weapon_set);
    for (s32 i = 0; i < 4; i++) {
        swap32(h->mp_char[i]);
        swap32(h->mp_handi[i]);
        swap32(h->mp_contstyle[i]);
        swap32(h->mp_flags[i]);
    }
    swap32(h->aim_option);
}

// The sum is cut to a byte on return: sample bytes of 250, count 2, speedframes 2 and randseed 10
// make 264, giving 8. The block's own check byte is left out.
u8 ramromBlockCheck(const ramrom_seed& block, const u8* samples, s32 sampleBytes) {
    u32 sum = 0;
    for (s32 i = 0; i < sampleBytes; i++) {
        sum += samples[i];
    }
    return static_cast<u8>(sum + block.count + block.speedframes + block.randseed);
}

void select_ramrom_to_play(void) {
    const s32 highest = fileGetHighestStageUnlockedAnyFolder();
    s32 count = 0;
    // Counts only the unbroken run of available rows from the top, so a row that needs a higher
    // stage also hides those after it.
    while (count < RAMROM_TABLE_ROWS && ramrom_table[count].fdata != 0 &&
           highest >= ramrom_table[count].locked) {
        count++;
    }
    // Must come before the draw, which takes the remainder by count.
    if (count == 0) {
        sysLogPrintf(LOG_WARNING, "demo: no demo is available; none plays");
        return;
    }
    replay_recorded_ramrom_at_address(ramrom_table[randomGetNext() % static_cast<u32>(count)].fdata);
}

s32 replay_recorded_ramrom_at_address(u32 fdata) {
    ramromfilestructure* h = workHeader();
    // Cleared first so that nothing of an earlier header can pass the checks if the copy brings
    // nothing; a zero filesize is refused as short.
    std::memset(h, 0, sizeof *h);
    romCopy(h, cart(fdata), sizeof *h);
    ramromSwapHeader(h);
    const char* fault = nullptr;
    // The least a demo can be is the 232-byte header and one 4-byte block, 236 bytes.
    if (h->filesize < static_cast<s32>(sizeof *h + sizeof(ramrom_seed))) {
        fault = "its header is short";
    } else if (h->size_cmds < 1 || h->size_cmds > MAXCONTROLLERS) {
        fault = "its controller count is not 1 to 4";
    } else if (h->difficulty < 0 || h->difficulty > 3) {
        fault = "its difficulty is not 0 to 3";
    }
    if (fault != nullptr) {
        sysLogPrintf(LOG_WARNING, "demo at 0x%08X refused: %s", fdata, fault);
        ptr_active_demofile = nullptr;
        return 0;
    }
    ptr_active_demofile = h;
    demoStart = fdata;
    s_playedBlocks = 0;
    address_demo_loaded = fdata + sizeof *h;
    // Only queues the demo: the settings and the controller hook are put in place when the stage
    // loads.
    g_ramromPlayBackFlag = 1;
    set_selected_difficulty(h->difficulty);
    set_solo_and_ptr_briefing(h->stagenum);
    frontChangeMenu(MENU_RUN_STAGE, 1);
    return 1;
}

s32 isRamromPlaybackQueued(void) {
    return g_ramromPlayBackFlag;
}

void test_if_recording_demos_this_stage_load(s32 stage, s32 difficulty) {
    ramromfilestructure* h = workHeader();
    if (g_ramromRecordFlag) {
        std::memset(h, 0, sizeof *h);
        h->stagenum = stage;
        h->difficulty = difficulty;
        h->size_cmds = static_cast<u32>(joyGetControllerCount());
        h->slotnum = static_cast<u32>(record_slot_num);
        sub_GAME_7F01D61C(&h->savefile);
        // Takes the seeds as they stand at the stage load, the point from which a replay must
        // start.
        readGameSettings(h);
        ptr_active_demofile = h;
        recording_ramrom_flag = 1;
        joySetRecordFunc(record_player_input_as_packet);
        ramromSwapHeader(h);
        alignas(16) u8 write[RAMROM_HEADER_WRITE] = {};
        std::memcpy(write, h, sizeof *h);
        romWrite(write, cart(RAMROM_AREA), sizeof write);
        // Swapped back because the recording hook reads size_cmds from this header on each call.
        ramromSwapHeader(h);
        // Arming lasts for one stage load. The blocks start right behind the 232 bytes of the
        // header, not behind the padded write.
        g_ramromRecordFlag = 0;
        address_demo_loaded = RAMROM_AREA + sizeof *h;
    }
    if (g_ramromPlayBackFlag && ptr_active_demofile != nullptr) {
        // Kept before the stage selection, which may change the mode, so the stage end
        // restores the game as it was.
        ramromfilestructure* saved = savedSettings();
        std::memset(saved, 0, sizeof *saved);
        readGameSettings(saved);
        set_selected_difficulty(h->difficulty);
        set_solo_and_ptr_briefing(h->stagenum);
        set_selected_foldernum_and_copy_demo_eeprom(&h->savefile);
        // Comes after the difficulty, stage and folder calls so that the header's values, the
        // seeds above all, have the last word.
        applyGameSettings(h);
        is_ramrom_flag = 1;
        joySetPlaybackFunc(ramrom_replay_handler, static_cast<s32>(h->size_cmds));
        joySetContDataIndex(1);
        // Cleared so the following stage load does not start the demo again; is_ramrom_flag now
        // marks it as playing.
        g_ramromPlayBackFlag = 0;
    }
}

// Has to run before ramrom_replay_handler in a frame, since it sets the block pointers the handler
// reads.
void iterate_ramrom_entries_handle_camera_out(void) {
    ramrom_seed* block = playBlock();
    const ramromfilestructure* h = ptr_active_demofile;
    *block = {};
    ramrom_blkbuf_2 = block;
    ramrom_blkbuf_3 = playSamples();
    const u32 end = demoStart + static_cast<u32>(h->filesize);
    // The block stays all zero if its 4 bytes would run past the demo's end, which makes the size
    // below zero as well.
    if (address_demo_loaded + sizeof *block <= end) {
        romCopy(block, cart(address_demo_loaded), sizeof *block);
    }
    // Two samples from one controller are 2 * 1 * 4 = 8 bytes, so such a block takes 12 bytes of
    // the stream.
    const u32 sampleBytes = block->count * h->size_cmds * sizeof(ramrom_blockbuf);
    // Tested before the samples are copied: a count above 20 would overrun the room kept for them,
    // and a block past the end would read whatever follows the demo.
    const bool damaged = address_demo_loaded + sizeof *block > end || block->count > RAMROM_MAX_SAMPLES ||
                         address_demo_loaded + sizeof *block + sampleBytes > end;
    if (damaged) {
        sysLogPrintf(LOG_WARNING, "demo: damaged block at 0x%08X; the demo ends", address_demo_loaded);
        *block = {};
        startFadeOut();
    } else if (block->count > 0) {
        romCopy(ramrom_blkbuf_3, cart(address_demo_loaded + sizeof *block), sampleBytes);
        address_demo_loaded += sizeof *block + sampleBytes;
    } else if (block->speedframes != 0) {
        // A frame may have lasted some ticks without using up a sample; then only the 4-byte
        // header is passed.
        address_demo_loaded += sizeof *block;
    } else {
        startFadeOut();
    }
    // The end block (or a damaged one) stays under the address; its frames still take a
    // tick so the fade-out can finish.
    const s32 ticks = block->speedframes != 0 ? block->speedframes : 1;
    // Read before the counters are updated, as the crossing test needs the time at the start of
    // the frame.
    const s32 before = g_GlobalTimer;
    // The frame stands in for the wait: under the fixed clock it is a frame of these ticks too,
    // or the clock (and the scripted input timed by it) would stand still for the demo.
    portDetermFrameAdvance(ticks);
    updateFrameCounters(ticks);
    const s32 due = h->totaltime_ms - kFadeLeadTicks;
    // True only in the frame that crosses the mark: with due 540, a frame from 538 to 541 starts
    // the fade. A demo of 60 ticks or less has no mark to cross and fades at its end block.
    if (before < due && before + ticks >= due) {
        startFadeOut();
    }
}

s32 ramrom_replay_handler(contsample* samples, s32 curlast) {
    const ramrom_seed* block = ramrom_blkbuf_2;
    // Without a loaded block the sample index goes back unchanged, so no new input appears.
    if (block == nullptr || ptr_active_demofile == nullptr) {
        return curlast;
    }
    const s32 cmds = static_cast<s32>(ptr_active_demofile->size_cmds);
    u32 sum = 0;
    for (s32 s = 0; s < block->count; s++) {
        // The samples form a ring; the index moves on before each write, so curlast ends on the
        // newest one.
        curlast = (curlast + 1) % CONT_SAMPLE_COUNT;
        for (s32 c = 0; c < MAXCONTROLLERS; c++) {
            OSContPad& pad = samples[curlast].pads[c];
            // Controllers beyond those in the demo are cleared too and read as idle.
            pad = {};
            if (c < cmds) {
                // Samples are stored frame by frame with the controllers side by side: sample 2 of
                // controller 1 in a two-controller demo is entry 5.
                const ramrom_blockbuf& in = ramrom_blkbuf_3[s * cmds + c];
                pad.stick_x = in.stick_x;
                pad.stick_y = in.stick_y;
                // A low byte of 0x34 and a high byte of 0x12 give 0x1234.
                pad.button = static_cast<u16>(in.button_low | in.button_high << 8);
                sum += static_cast<u8>(in.stick_x) + static_cast<u8>(in.stick_y) + in.button_low +
                       in.button_high;
            }
        }
    }
    if (traceRandomBytes()) {
        osSyncPrintf("QF_DEMOTRACE: block %d random byte %02X\n", s_playedBlocks,
                     static_cast<u8>(g_randomSeed));
    } else if (block->randseed != static_cast<u8>(g_randomSeed)) {
        // Logged only before the fade has begun; otherwise each remaining frame would repeat the
        // message.
        if (tolvviewGetCameraMode() != CAMERAMODE_TITLE_FADE) {
            sysLogPrintf(
                LOG_WARNING,
                "demo: block %d was recorded at random byte %02X, the play is at %02X; the demo ends",
                s_playedBlocks, block->randseed, static_cast<u8>(g_randomSeed));
        }
        startFadeOut();
    }
    s_playedBlocks++;
    sum += block->randseed + block->count + block->speedframes;
    // Catches altered stream bytes. The samples have already been handed over, so a mismatch ends
    // the demo but does not hold back this block.
    if (static_cast<u8>(sum) != block->check) {
        startFadeOut();
    }
    // A button press on the first controller's data at index 0 ends the demo early; playback
    // itself was set to index 1.
    if (g_ContData[0].buttonspressed[0] != 0) {
        startFadeOut();
        prev_keypresses = 1;
    }
    return curlast;
}

void record_player_input_as_packet(contsample* samples, s32 prevlast, s32 newlast) {
    if (ptr_active_demofile == nullptr) {
        return;
    }
    ramrom_seed* block = recordBlock();
    u8* out = recordSamples();
    const s32 cmds = static_cast<s32>(ptr_active_demofile->size_cmds);
    s32 count = 0;
    u32 sum = 0;
    // Takes the samples after prevlast up to and including newlast, so equal indices record an
    // empty block. Past 20 samples the rest of the frame is dropped, as playback refuses larger
    // blocks.
    for (s32 i = prevlast; i != newlast && count < RAMROM_MAX_SAMPLES;) {
        i = (i + 1) % CONT_SAMPLE_COUNT;
        for (s32 c = 0; c < cmds; c++) {
            const OSContPad& pad = samples[i].pads[c];
            // This byte order must match ramrom_blockbuf, through which playback reads the
            // samples.
            const u8 bytes[4] = {static_cast<u8>(pad.stick_x), static_cast<u8>(pad.stick_y),
                                 static_cast<u8>(pad.button & 0xFF), static_cast<u8>(pad.button >> 8)};
            std::memcpy(out + (count * cmds + c) * 4, bytes, 4);
            sum += bytes[0] + bytes[1] + bytes[2] + bytes[3];
        }
        count++;
    }
    recordFrameTicks = speedgraphframes;
    block->count = static_cast<u8>(count);
    block->speedframes = static_cast<u8>(speedgraphframes);
    block->randseed = static_cast<u8>(g_randomSeed);
    // Must add up the same values as ramrom_replay_handler, or playback would fade out at this
    // block.
    block->check = static_cast<u8>(sum + block->count + block->speedframes + block->randseed);
    const u32 bytes = 4 + static_cast<u32>(count * cmds * 4);
    // The write is rounded up to 16 bytes but the address moves by the true size: a 12-byte block
    // writes 16, and the next block starts over the 4 spare bytes.
    romWrite(block, cart(address_demo_loaded), (bytes + 15) & ~15u);
    address_demo_loaded += bytes;
}

void stop_demo_playback(void) {
    // Done before the playback part, which clears the header pointer.
    if (recording_ramrom_flag) {
        finishRecording();
    }
    if (is_ramrom_flag) {
        // Puts back the seeds, mode and multiplayer choices kept at the stage load, so the demo's
        // values do not carry over into the game.
        applyGameSettings(savedSettings());
        joySetPlaybackFunc(nullptr, -1);
        joySetContDataIndex(0);
        is_ramrom_flag = 0;
        g_ramromPlayBackFlag = 0;
        ptr_active_demofile = nullptr;
        ramrom_blkbuf_2 = nullptr;
        ramrom_blkbuf_3 = nullptr;
    }
}

s32 get_is_ramrom_flag(void) {
    return is_ramrom_flag;
}

s32 get_recording_ramrom_flag(void) {
    return recording_ramrom_flag;
}

// Returns 0 both for slot 0 and when no demo is active, so the flags must be asked to tell these
// apart.
s32 check_ramrom_flags(void) {
    if ((recording_ramrom_flag || is_ramrom_flag) && ptr_active_demofile != nullptr) {
        return static_cast<s32>(ptr_active_demofile->slotnum);
    }
    return 0;
}

// Clears pointers only; the flags and installed hooks stay. Both hooks test for null and then do
// nothing.
void clear_ramrom_block_buffer_heading_ptrs(void) {
    ptr_active_demofile = nullptr;
    ramrom_blkbuf_2 = nullptr;
    ramrom_blkbuf_3 = nullptr;
}

void setRamRomRecordSlot(s32 slot) {
    // An ignored slot leaves an earlier arming as it was.
    if (slot >= 0 && slot <= 3) {
        record_slot_num = slot;
        g_ramromRecordFlag = 1;
    }
}

void stop_recording_ramrom(u16 /*held*/) {
    // finishRecording clears this flag, so a recording stopped here is not finished a second time
    // at the stage end.
    if (recording_ramrom_flag) {
        finishRecording();
    }
}

void replay_recorded_ramrom_from_indy(void) {
    // Goes through the same header checks as any demo, so an empty area is refused and nothing is
    // queued.
    replay_recorded_ramrom_at_address(RAMROM_AREA);
}

void save_ramrom_to_devtool(void) {
    // The RAM-ROM area is not backed and the host link is inert.
    sysLogPrintf(LOG_WARNING, "demo: not saved (the recording area is not kept and there is no host link)");
}

void load_ramrom_from_devtool(void) {
    sysLogPrintf(LOG_WARNING, "demo: \"replay/demo.load\" not loaded (there is no host link)");
    // Replaces the header in the work area but neither checks it nor queues a demo.
    ramromfilestructure* h = workHeader();
    std::memset(h, 0, sizeof *h);
    romCopy(h, cart(RAMROM_AREA), sizeof *h);
    ramromSwapHeader(h);
}
