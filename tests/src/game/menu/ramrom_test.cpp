// Demos: the header read from a synthetic stream at this program's first table address, the
// refusals, the block walk with its fade-out rules, and the recorder's blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "cartridge.h"
#include "core/joy.h"
#include "fixtures.h"
#include "game/main/frametiming.h"
#include "game/menu/menu.h"
#include "game/menu/mp_weapons.h"
#include "game/menu/ramrom.h"
#include "game/player/tolvcammode.h"
#include "game/stage/lv.h"
#include "region.h"

// The camera, the menu change and the folder copy as the tests see them.
namespace {
s32 g_Mode = 0;
// Counts calls, not changes of value, so a fade that is set twice shows up here even though g_Mode
// stays the same.
s32 g_ModeSets = 0;
s32 g_MenuChanges = 0;
s32 g_Highest = 0;
} // namespace

// Returns what the setter below last stored, so the demo code sees a fade it started itself as
// already running.
s32 tolvviewGetCameraMode(void) {
    return g_Mode;
}
void tolvviewSetCameraMode(s32 mode) {
    g_Mode = mode;
    g_ModeSets++;
}
// Other menus and other reload values are ignored, so a count of 1 means one change with exactly
// these arguments.
void frontChangeMenu(s32 menu, s32 reload) {
    if (menu == MENU_RUN_STAGE && reload == 1) {
        g_MenuChanges++;
    }
}
s32 fileGetHighestStageUnlockedAnyFolder(void) {
    return g_Highest;
}
void set_selected_foldernum_and_copy_demo_eeprom(const save_data*) {}

namespace {

char country() {
    return g_region.pal ? tst::kCartPal : tst::kCartJpn;
}

// Writes the most significant byte first: 0x0506075A is stored as 05 06 07 5A. The string must
// already reach at + 4 bytes.
void be32(std::string& s, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) {
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
}

// The count is given apart from the sample bytes, so a case must keep samples.size() equal to
// count x controllers x 4 itself, or the blocks after it shift.
struct Block {
    u8 speedframes, count, randseed;
    std::vector<u8> samples; // count x size_cmds x 4
    int checkDelta = 0;      // added to the right check byte
};

// A demo stream: the 232-byte big-endian header, the blocks and the end block.
std::string demo(u32 cmds, u32 difficulty, const std::vector<Block>& blocks, s32 totaltime = 1000,
                 s32 filesizeDelta = 0) {
    // Fields not written below stay zero. The offsets are those of the cartridge header, and the
    // numbers are chosen to differ from the state the tests start in.
    std::string s(232, '\0');
    be32(s, 0x00, 0x01020304);
    be32(s, 0x04, 0x0506075A); // randomseed, low byte 0x5A
    be32(s, 0x0C, 0x00000077); // randomizer
    be32(s, 0x10, 9);          // stage
    be32(s, 0x14, difficulty);
    be32(s, 0x18, cmds);
    be32(s, 0x7C, static_cast<u32>(totaltime));
    be32(s, 0x84, 0); // solo
    be32(s, 0x88, 3); // slot
    be32(s, 0x8C, 1);
    be32(s, 0x9C, 7); // weapon set
    for (const Block& b : blocks) {
        // The check byte covers the three heading bytes and the samples, modulo 256. For {1, 1,
        // 0x5A} with samples 1, 2, 3, 4 it is 1 + 1 + 90 + 10 = 102.
        u32 sum = b.count + b.speedframes + b.randseed;
        for (u8 v : b.samples) {
            sum += v;
        }
        s += static_cast<char>(b.speedframes);
        s += static_cast<char>(b.count);
        s += static_cast<char>(b.randseed);
        s += static_cast<char>((sum + b.checkDelta) & 0xFF);
        s.append(b.samples.begin(), b.samples.end());
    }
    s.append(4, '\0');
    // Written last because it needs the final length, which includes the header and the end block.
    // A demo without blocks is 232 + 4 = 236 bytes, and a negative delta makes the header claim
    // less than the stream holds.
    be32(s, 0x80, static_cast<u32>(static_cast<s32>(s.size()) + filesizeDelta));
    return s;
}

class Demo : public ::testing::Test {
  protected:
    // The demo code and the stubs keep their state in globals, so each test has to clear it.
    // EveryFadeOutRule also calls this by hand between its cases.
    void SetUp() override {
        g_Mode = 0;
        g_ModeSets = 0;
        g_MenuChanges = 0;
        g_Highest = 0;
        prev_keypresses = 0;
        g_GlobalTimer = 0;
        g_ramromPlayBackFlag = 0;
        is_ramrom_flag = 0;
        recording_ramrom_flag = 0;
        g_ramromRecordFlag = 0;
        std::memset(&g_ContData[0].buttonspressed, 0, sizeof g_ContData[0].buttonspressed);
        g_ContData[0].playbackcontcount = -1; // live input, as the controller boot leaves it
        clear_ramrom_block_buffer_heading_ptrs();
    }
    // Runs after a failed ASSERT too, so a playback left open does not carry its settings into the
    // next test.
    void TearDown() override { stop_demo_playback(); }

    // Maps a cartridge with `stream` at the table's first address and queues it.
    void queue(const std::string& stream) {
        // Assigning alone would construct the new image while the old one is still mapped, since
        // make_unique runs before the old pointer is released.
        cart_.reset(); // one mapped image at a time
        cart_ = std::make_unique<tst::MappedCartridge>(
            folder_,
            [&](tst::CartridgeBuilder& c) { c.placeRaw(g_region.demoRoms[0] - tst::kCartBase, stream); },
            country());
        // A failure here returns from this helper only; the calling test carries on and its later
        // checks fail as well.
        ASSERT_EQ(replay_recorded_ramrom_at_address(g_region.demoRoms[0]), 1);
    }
    void load() {
        // Starts from the multiplayer mode because the test header asks for solo, which makes both
        // the change at load and the return at stop visible.
        gamemode = GAMEMODE_MULTI;
        test_if_recording_demos_this_stage_load(9, 1);
    }
    // One frame: the block walk, then the controller service's call of the hook.
    s32 frame(s32 last) {
        // The walk must come first: it reads the next block and sets speedgraphframes, which then
        // moves the timer. The handler takes the ring index of the newest sample and returns the
        // new one, unchanged when the block has no samples.
        iterate_ramrom_entries_handle_camera_out();
        g_GlobalTimer += speedgraphframes;
        return ramrom_replay_handler(g_ContData[1].samples, last);
    }

    tst::DataFolder folder_;
    std::unique_ptr<tst::MappedCartridge> cart_;
};

TEST_F(Demo, TableHoldsThisProgramsAddressesAndEndsWithNull) {
    const u32 first = g_region.pal ? 0x102AC240u : 0x102BFFF0u;
    const u32 last = g_region.pal ? 0x102D9BB0u : 0x102E3320u;
    EXPECT_EQ(ramrom_table[0].fdata, first);
    EXPECT_EQ(ramrom_table[13].fdata, last);
    EXPECT_EQ(ramrom_table[14].fdata, 0u);
    for (const ramrom_struct& r : ramrom_table) {
        EXPECT_EQ(r.locked, 0);
    }
}

TEST_F(Demo, HeaderIsSwappedAndTheStageLoadAppliesIt) {
    // Differs from the 7 in the header, so applying the demo's set and restoring this one can be
    // told apart.
    setMPWeaponSet(2);
    queue(demo(2, 1, {}));
    EXPECT_EQ(g_MenuChanges, 1);
    EXPECT_EQ(isRamromPlaybackQueued(), 1);
    // The stream position already stands past the 232-byte header, at the first block.
    EXPECT_EQ(address_demo_loaded, g_region.demoRoms[0] + 232);
    load();
    EXPECT_EQ(get_is_ramrom_flag(), 1);
    EXPECT_EQ(isRamromPlaybackQueued(), 0);
    EXPECT_EQ(check_ramrom_flags(), 3);
    // The two header words at 0x00 and 0x04 join into one 64-bit seed, the first being the high
    // half.
    EXPECT_EQ(g_randomSeed, 0x010203040506075Aull);
    EXPECT_EQ(g_chrObjRandomSeed, 0x77ull);
    EXPECT_EQ(gamemode, GAMEMODE_SOLO);
    EXPECT_EQ(getMPWeaponSet(), 7);
    EXPECT_EQ(joyGetContDataIndex(), 1);
    EXPECT_EQ(g_ContData[1].playbackcontcount, 2);
    stop_demo_playback();
    EXPECT_EQ(gamemode, GAMEMODE_MULTI) << "the game's settings are back";
    EXPECT_EQ(getMPWeaponSet(), 2);
    // SetUp does not reset the weapon set, so the test puts it back itself.
    setMPWeaponSet(0);
    EXPECT_EQ(joyGetContDataIndex(), 0);
    EXPECT_EQ(get_is_ramrom_flag(), 0);
    EXPECT_EQ(check_ramrom_flags(), 0);
}

TEST_F(Demo, BadHeadersAreRefusedBeforeQueueing) {
    // The accepted row sits on the upper limits, 4 controllers and difficulty 3, and the refused
    // ones step just outside. 0xFFFFFFFF has to be read as signed -1, and the last row claims 235
    // bytes where 236 is the least.
    const struct {
        const char* what;
        std::string stream;
        s32 queued;
    } cases[] = {
        {"a sound header", demo(4, 3, {}), 1},
        {"controllers 0", demo(0, 1, {}), 0},
        {"controllers 5", demo(5, 1, {}), 0},
        {"difficulty 4", demo(1, 4, {}), 0},
        {"difficulty -1", demo(1, 0xFFFFFFFF, {}), 0},
        {"filesize below a header and end block", demo(1, 1, {}, 1000, -1), 0},
    };
    for (const auto& c : cases) {
        g_ramromPlayBackFlag = 0;
        g_MenuChanges = 0;
        cart_.reset(); // one mapped image at a time
        cart_ = std::make_unique<tst::MappedCartridge>(
            folder_,
            [&](tst::CartridgeBuilder& b) { b.placeRaw(g_region.demoRoms[0] - tst::kCartBase, c.stream); },
            country());
        // The same 0 or 1 is expected three times: a refusal must return 0 and also leave the flag
        // clear and the menu unchanged.
        EXPECT_EQ(replay_recorded_ramrom_at_address(g_region.demoRoms[0]), c.queued) << c.what;
        EXPECT_EQ(g_ramromPlayBackFlag, c.queued) << c.what;
        EXPECT_EQ(g_MenuChanges, c.queued) << c.what;
    }
}

TEST(DemoCheck, SumOfSamplesCountTicksAndSeed) {
    // The sum passes one byte: 250 + 1 + 2 + 5 = 258, and 258 - 256 = 2.
    const ramrom_seed block = {1, 2, 5, 0};
    const u8 samples[8] = {250, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ramromBlockCheck(block, samples, 8), 2);
}

TEST_F(Demo, BlocksFeedTheirSamplesAndTheEndBlockFadesOut) {
    // Two controllers: a 0-sample two-tick block, then one sample (buttons 0x8000 as 00 80).
    queue(demo(2, 1, {{2, 0, 0x5A, {}}, {1, 1, 0x5A, {5, 0xFD, 0x00, 0x80, 0xF0, 0x10, 0x02, 0x00}}}));
    load();
    // Stale values fill the whole ring, so the zeros expected below for controllers 2 and 3 prove
    // that playback clears the pads the demo does not carry.
    for (contsample& s : g_ContData[1].samples) {
        for (OSContPad& p : s.pads) {
            p = {0x1234, 9, 9, 0};
        }
    }
    const u32 start = address_demo_loaded;
    s32 last = frame(4);
    EXPECT_EQ(last, 4) << "no new input";
    // A block without samples is just its 4 heading bytes.
    EXPECT_EQ(address_demo_loaded, start + 4);
    EXPECT_EQ(speedgraphframes, 2);
    last = frame(last);
    EXPECT_EQ(last, 5);
    // The second block takes 4 heading bytes and one sample of 2 controllers x 4 bytes, 12 in all.
    EXPECT_EQ(address_demo_loaded, start + 4 + 4 + 8);
    const OSContPad* pads = g_ContData[1].samples[5].pads;
    EXPECT_EQ(pads[0].stick_x, 5);
    // Sticks are signed bytes, so 0xFD is -3 and 0xF0 is -16. Buttons come low byte first: 00 80
    // is 0x8000.
    EXPECT_EQ(pads[0].stick_y, -3);
    EXPECT_EQ(pads[0].button, 0x8000);
    EXPECT_EQ(pads[1].stick_x, -16);
    EXPECT_EQ(pads[1].stick_y, 16);
    EXPECT_EQ(pads[1].button, 0x0002);
    for (s32 c = 2; c < 4; c++) {
        EXPECT_EQ(pads[c].button, 0) << c;
        EXPECT_EQ(pads[c].stick_x, 0) << c;
        EXPECT_EQ(pads[c].stick_y, 0) << c;
    }
    // The blocks carry 0x5A, the low byte of the header's seed, and the test draws no random
    // values, so the comparison holds on both frames.
    EXPECT_EQ(g_ModeSets, 0) << "nothing has drifted";
    // Two frames on the end block show that the position stays put and that the second one does
    // not set the camera mode again.
    for (int i = 0; i < 2; i++) {
        frame(last);
        EXPECT_EQ(g_Mode, CAMERAMODE_TITLE_FADE);
        EXPECT_EQ(address_demo_loaded, start + 16) << "the end block is read again";
        EXPECT_EQ(speedgraphframes, 1) << "the end block's frames still take a tick";
    }
    EXPECT_EQ(g_ModeSets, 1) << "a fade already running is not restarted";
}

TEST_F(Demo, EveryFadeOutRule) {
    const std::vector<u8> one = {1, 2, 3, 4};
    // Each stream breaks one rule and is otherwise sound. For example, the 21 samples come with
    // all 84 bytes, and the check byte of the block with 0x5B is computed with 0x5B.
    const struct {
        const char* what;
        std::string stream;
        u16 keyDown;
        s32 frames;
        bool keypress;
    } cases[] = {
        {"check byte off by one", demo(1, 1, {{1, 1, 0x5A, one, 1}}), 0, 1, false},
        {"random byte differs", demo(1, 1, {{1, 1, 0x5B, one}}), 0, 1, false},
        {"key on the first controller", demo(1, 1, {{1, 1, 0x5A, one}}), CONT_B, 1, true},
        {"count above 20", demo(1, 1, {{1, 21, 0x5A, std::vector<u8>(84, 0)}}), 0, 1, false},
        {"samples past the file size", demo(1, 1, {{1, 2, 0x5A, std::vector<u8>(8, 0)}}, 1000, -8), 0, 1,
         false},
        {"60 ticks before the recorded length", demo(1, 1, {{30, 0, 0x5A, {}}, {35, 0, 0x5A, {}}}, 125), 0, 2,
         false},
    };
    for (const auto& c : cases) {
        SetUp();
        queue(c.stream);
        load();
        g_ContData[0].buttonspressed[0] = c.keyDown;
        s32 last = 0;
        for (s32 f = 0; f < c.frames; f++) {
            // Checked ahead of each frame, so a fade that comes too early fails as well as one
            // that never comes.
            EXPECT_EQ(g_Mode, 0) << c.what << " frame " << f;
            last = frame(last);
        }
        EXPECT_EQ(g_Mode, CAMERAMODE_TITLE_FADE) << c.what;
        EXPECT_EQ(prev_keypresses, c.keypress ? 1 : 0) << c.what;
        stop_demo_playback();
    }
}

TEST_F(Demo, RecorderWritesBlocksWithTheirCheck) {
    cart_ = std::make_unique<tst::MappedCartridge>(
        folder_, [](tst::CartridgeBuilder&) {}, country());
    // One bit for each controller: 0x3 is the first two, which gives the 2 commands per sample
    // checked below.
    g_ConnectedControllers = 0x3;
    setRamRomRecordSlot(2);
    EXPECT_EQ(g_ramromRecordFlag, 1);
    test_if_recording_demos_this_stage_load(9, 2);
    ASSERT_EQ(get_recording_ramrom_flag(), 1);
    EXPECT_EQ(check_ramrom_flags(), 2);
    EXPECT_EQ(address_demo_loaded, RAMROM_AREA + 232);
    const u32 cmds = ptr_active_demofile->size_cmds;
    ASSERT_EQ(cmds, 2u) << "the connected controllers";
    contsample ring[CONT_SAMPLE_COUNT] = {};
    // The new samples lie on both sides of the ring's end, so the recorder has to wrap from index
    // 19 to 0.
    ring[19].pads[0] = {0x8000, 7, -1, 0};
    ring[0].pads[0] = {0x0001, 0, 0, 0};
    // Wider than a byte on purpose: only the low byte, 0xFF, goes into the block.
    g_randomSeed = 0x1FF;
    updateFrameCounters(3);
    record_player_input_as_packet(ring, 18, 0); // samples 19 and 0 are new
    const u8* block = ramrom_data_target + RAMROM_WORK_RECORD_BLOCK;
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 0xFF);
    const u8* s = block + 4;
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[1], 0xFF);
    EXPECT_EQ(s[2], 0x00);
    EXPECT_EQ(s[3], 0x80);
    // The second sample begins after 2 controllers x 4 bytes, at 8, and its low button byte is at
    // 8 + 2 = 10.
    EXPECT_EQ(s[4 * cmds + 2], 0x01);
    // 7 + 255 + 128 + 1 + count 2 + ticks 3 + seed 255 = 651
    EXPECT_EQ(block[3], 651 % 256);
    EXPECT_EQ(address_demo_loaded, RAMROM_AREA + 232 + 4 + 2 * cmds * 4);
    // Equal indices mean nothing new. The block is written to the same work buffer again, so
    // `block` now shows this second one.
    record_player_input_as_packet(ring, 0, 0);
    EXPECT_EQ(block[1], 0) << "a frame without new samples";
    stop_recording_ramrom(0);
    EXPECT_EQ(get_recording_ramrom_flag(), 0);
    g_ConnectedControllers = 0;
}

TEST_F(Demo, ARecordedStagePlaysBackWithTheSameInputAndRandomBytes) {
    cart_ = std::make_unique<tst::MappedCartridge>(
        folder_, [](tst::CartridgeBuilder&) {}, country());
    // Record 20 frames of one controller; the stage's logic takes a frame-dependent number of
    // random values after each frame's input.
    g_ConnectedControllers = 0x1;
    randomSetSeed(0xC0FFEE);
    setRamRomRecordSlot(1);
    test_if_recording_demos_this_stage_load(9, 1);
    ASSERT_EQ(get_recording_ramrom_flag(), 1);
    std::string blocks;
    std::vector<u32> recordedRandom;
    std::vector<OSContPad> recordedPads;
    contsample ring[CONT_SAMPLE_COUNT] = {};
    s32 last = 0;
    for (s32 f = 0; f < 20; f++) {
        updateFrameCounters(1 + f % 3);
        const s32 fresh = f % 4; // 0 to 3 new samples
        for (s32 k = 0; k < fresh; k++) {
            last = (last + 1) % CONT_SAMPLE_COUNT;
            // Button, x and y change with the frame or the sample, so a lost or reordered sample
            // shows in the comparison at the end.
            ring[last].pads[0] = {static_cast<u16>(0x8000 >> (f % 16)), static_cast<s8>(f * 5 - 40),
                                  static_cast<s8>(k * 30 - 45), 0};
            recordedPads.push_back(ring[last].pads[0]);
        }
        // The recorder moves this address on by the block's length, so the difference tells how
        // many bytes to copy: 4 for no samples, 12 for two of one controller.
        const u32 before = address_demo_loaded;
        // The index before the new samples. Adding the ring size keeps it from going negative: on
        // frame 14, last is 1 and fresh is 2, which gives 19.
        record_player_input_as_packet(ring, (last - fresh + CONT_SAMPLE_COUNT) % CONT_SAMPLE_COUNT, last);
        blocks.append(reinterpret_cast<const char*>(ramrom_data_target + RAMROM_WORK_RECORD_BLOCK),
                      address_demo_loaded - before);
        // The number of draws varies by frame, so each block's random byte depends on all the
        // draws before it. Playback has to repeat the same counts at the same point of the frame.
        for (s32 r = 0; r < 1 + f % 5; r++) {
            recordedRandom.push_back(randomGetNext());
        }
        g_GlobalTimer += speedgraphframes;
    }
    stop_recording_ramrom(0);
    ASSERT_EQ(get_recording_ramrom_flag(), 0);
    ramromfilestructure header;
    std::memcpy(&header, ramrom_data_target, sizeof header);
    EXPECT_EQ(header.filesize, static_cast<s32>(232 + blocks.size() + 4));
    EXPECT_EQ(header.slotnum, 1u);
    // The recorder keeps the header in native byte order, so it is checked first and then swapped
    // to the cartridge's order.
    ramromSwapHeader(&header);
    std::string stream(reinterpret_cast<const char*>(&header), sizeof header);
    stream += blocks;
    // The blocks were gathered frame by frame and hold no end block, but the recorded file size
    // counts its 4 bytes.
    stream.append(4, '\0');

    // Play it back from another start: the header's seed brings the same random values.
    randomSetSeed(7);
    // Recording moved the timer on; playback compares it with the recorded length and must start
    // from zero as the recording did.
    g_GlobalTimer = 0;
    g_ConnectedControllers = 0;
    queue(stream);
    load();
    std::vector<u32> playedRandom;
    std::vector<OSContPad> playedPads;
    s32 ringLast = 0;
    for (s32 f = 0; f < 20; f++) {
        const s32 next = frame(ringLast);
        EXPECT_EQ(speedgraphframes, 1 + f % 3) << f;
        // Walks the ring from the last sample seen to the newest, wrapping at the end, and takes
        // no step when the frame brought none.
        for (s32 i = ringLast; i != next;) {
            i = (i + 1) % CONT_SAMPLE_COUNT;
            playedPads.push_back(g_ContData[1].samples[i].pads[0]);
        }
        ringLast = next;
        for (s32 r = 0; r < 1 + f % 5; r++) {
            playedRandom.push_back(randomGetNext());
        }
        EXPECT_EQ(g_Mode, 0) << "no drift on frame " << f;
    }
    EXPECT_EQ(playedRandom, recordedRandom);
    ASSERT_EQ(playedPads.size(), recordedPads.size());
    for (size_t i = 0; i < playedPads.size(); i++) {
        EXPECT_EQ(playedPads[i].button, recordedPads[i].button) << i;
        EXPECT_EQ(playedPads[i].stick_x, recordedPads[i].stick_x) << i;
        EXPECT_EQ(playedPads[i].stick_y, recordedPads[i].stick_y) << i;
    }
    // One frame beyond the 20 recorded reaches the end block.
    frame(ringLast);
    EXPECT_EQ(g_Mode, CAMERAMODE_TITLE_FADE) << "the end block";
}

TEST_F(Demo, SelectionPicksAnEligibleRowCountedFromTheStart) {
    const std::string stream = demo(1, 0, {});
    cart_ = std::make_unique<tst::MappedCartridge>(
        folder_,
        [&](tst::CartridgeBuilder& c) {
            // Every table address gets the same sound stream, so whichever row the random choice
            // lands on can be queued.
            for (u32 address : g_region.demoRoms) {
                c.placeRaw(address - tst::kCartBase, stream);
            }
        },
        country());
    g_Highest = 0;
    select_ramrom_to_play();
    ASSERT_EQ(g_MenuChanges, 1);
    // The position is already past the header, so the row's own address is 232 bytes back.
    const u32 picked = address_demo_loaded - 232;
    EXPECT_NE(std::find(std::begin(g_region.demoRoms), std::end(g_region.demoRoms), picked),
              std::end(g_region.demoRoms));
    // A locked first row leaves none eligible, whatever follows it.
    g_ramromPlayBackFlag = 0;
    g_MenuChanges = 0;
    ramrom_table[0].locked = 1;
    select_ramrom_to_play();
    // Unlocked again before the checks, because the table is global and other tests expect it with
    // no row locked.
    ramrom_table[0].locked = 0;
    EXPECT_EQ(g_MenuChanges, 0);
    EXPECT_EQ(g_ramromPlayBackFlag, 0);
}

TEST_F(Demo, SelectionPlaysNothingWithoutAnEligibleRow) {
    cart_ = std::make_unique<tst::MappedCartridge>(
        folder_, [](tst::CartridgeBuilder&) {}, country());
    // With 0 a row was found in the test above; -1 is below what any row accepts, so nothing may
    // be queued.
    g_Highest = -1;
    select_ramrom_to_play();
    EXPECT_EQ(g_MenuChanges, 0);
    EXPECT_EQ(g_ramromPlayBackFlag, 0);
}

} // namespace
