// Save-file settings: mission edits queued and merged per field, front-end edits staged and
// written by the game thread, the control style per seat, the blank profile and the look-ahead
// migration of untouched profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/player/player_input.h"
#include "game/menu/savefile.h"
#include "game/player/player.h"
#include "input/input.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_rows.h"
#include "options/watch_settings.h"
#include "options/watch_settings_testhooks.h"
#include "players.h"
#include "save/eeprom_testhooks.h"
#include "save_fixtures.h"
#include "tempdir.h"

namespace {

using testing::HasSubstr;
using testing::Not;

void freeAllSlots() {
    // A slot is cleared and then marked with 0x80, after which the lookup by folder finds no save
    // in it. This touches the slots in memory and not the backing file.
    for (save_data& s : saves) {
        s = save_data{};
        s.completion_bitflags = 0x80;
    }
}

// Whether slot `slot` of the backing file holds valid checksums over its bytes (the image
// starts the file; slot i at byte 32 + 96 i).
bool fileSlotValid(const std::string& file, int slot) {
    // A slot is 96 bytes: two stored checksums of 4 bytes, then the 88 bytes they cover. Slot 1
    // starts at 128 and its covered part at 136. The size is not checked here, so the file must
    // reach the end of the slot, 128 bytes for slot 0.
    const auto* b = reinterpret_cast<const uint8_t*>(file.data()) + 32 + 96 * slot;
    uint32_t c1 = 0;
    uint32_t c2 = 0;
    tst::saveChecksums(b + 8, 88, &c1, &c2);
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    // The stored sums are copied out instead of read through a cast pointer, as a string's bytes
    // need not be aligned for 32-bit access.
    memcpy(&s1, b, 4);
    memcpy(&s2, b + 4, 4);
    return c1 == s1 && c2 == s2;
}

// Used on the log to tell one save write from several, which a plain search for the text could not
// do.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

// Most cases follow one path: a slot is filled, watchSettingsSet takes an edit,
// watchSettingsGameTick carries it out, and the save in memory or in the file is read. Until that
// tick the save must stay as it was. SetUp leaves the front-end state; enterMission switches to a
// mission.
class WatchSettings : public testing::Test {
  protected:
    void SetUp() override {
        // The backing file has to be named before the saves are validated, so that a test works on
        // its own temporary file. The slots are freed after that, and the module's own state is
        // reset last.
        eepTestUseFile(dir_.file("tamro.eep").c_str());
        fileValidateSaves();
        freeAllSlots();
        watchSettingsTestReset();
        selected_folder_num = 0;
        // This stage number together with the file-select menu is the front-end state. Tests that
        // loop over several missions return to the same pair between rounds.
        g_StageNum = 90;
        current_menu = MENU_FILE_SELECT;
        tst::usePlayers(0);
        // Full volume, 32767, is the starting point that the mission probe test expects to read
        // back.
        set_mTrack2Vol(0x7FFF);
        cur_player_set_lookahead(0);
        cur_player_set_autoaim(0);
        cur_player_set_control_type(0);
        set_cur_player_look_vertical_inverted(0);
        // The rest off too (the game starts some of them on), so a case sees what it changes.
        cur_player_set_aim_control(0);
        cur_player_set_sight_onscreen_control(0);
        cur_player_set_ammo_onscreen_setting(0);
    }
    void TearDown() override {
        // A test may end with the overlay open; it is closed here while the temporary file still
        // exists.
        if (optionsOverlayIsOpen()) {
            optionsOverlayToggle();
        }
    }
    // Enters a mission on folder 0 with `players` players and takes the first snapshot.
    void enterMission(int players) {
        // The menu, the stage number and the players must be in place before the tick, since that
        // tick decides from them that a mission is running.
        current_menu = MENU_RUN_STAGE;
        g_StageNum = 20;
        tst::usePlayers(players);
        watchSettingsGameTick();
    }
    // Reads the file afresh on each call, so what it returns is what has reached the disk and not
    // the copy in memory.
    std::string eep() { return tst::readFile(dir_.file("tamro.eep")); }

    tst::TempDir dir_;
};

TEST_F(WatchSettings, VolumesAreStoredAsTheirTopEightBits) {
    struct Case {
        int value;
        u8 byte;
        int readBack;
    };
    // The value is clamped to 0..32767 and its top eight bits are stored. Reading fills the low
    // seven bits from the byte itself: 16384 >> 7 is 128, and (128 << 7) | (128 >> 1) gives 16448.
    // That way 255 comes back as the full 32767 instead of 32640.
    const Case cases[] = {
        {32767, 255, 32767}, {16384, 128, 16448}, {0, 0, 0}, {40000, 255, 32767}, {-5, 0, 0}};
    for (const Case& c : cases) {
        // The slot starts with volume byte 0x11, which none of the cases expects, so a write that
        // did not happen cannot pass.
        tst::putSaveSlot(0, 0, 0x2A, 0x11);
        watchSettingsTestReset();
        watchSettingsSet(WATCH_SETTING_MUSIC, c.value, 1);
        watchSettingsGameTick();
        ASSERT_NE(fileGetSaveForFoldernum(0), nullptr);
        EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, c.byte) << c.value;
        EXPECT_EQ(watchSettingsRead(WATCH_SETTING_MUSIC), c.readBack) << c.value;
        const std::string file = eep();
        // 128 bytes are the 32 ahead of the slots and the whole of slot 0, which both the volume
        // byte at offset 10 and the checksum test below need.
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(static_cast<u8>(file[32 + 10]), c.byte) << c.value;
        EXPECT_TRUE(fileSlotValid(file, 0));
    }
}

TEST_F(WatchSettings, SwitchesReadFromTheOptionsWord) {
    tst::putSaveSlot(0, 0, 0x0014); // look ahead and aim control on
    struct Case {
        int field;
        int value;
    };
    // The control style has no value without a player and reads -1, while a field number past the
    // last one reads 0. The rest come from the options word: just the two bits set above read as
    // 1.
    const Case cases[] = {{WATCH_SETTING_LOOK, 0},       {WATCH_SETTING_AUTOAIM, 0},
                          {WATCH_SETTING_AIMCONTROL, 1}, {WATCH_SETTING_SIGHT, 0},
                          {WATCH_SETTING_LOOKAHEAD, 1},  {WATCH_SETTING_AMMO, 0},
                          {WATCH_SETTING_CONTROL, -1},   {WATCH_SETTING_COUNT, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(watchSettingsRead(c.field), c.value) << c.field;
    }
    EXPECT_EQ(watchSettingsFieldForKey("Tolv.LookAhead"), WATCH_SETTING_LOOKAHEAD);
    EXPECT_EQ(watchSettingsFieldForKey("Tolv.Control"), WATCH_SETTING_CONTROL);
    // A key that belongs to no save-file setting gives -1, not field 0, which would be the music
    // volume.
    EXPECT_EQ(watchSettingsFieldForKey("Video.FpsCap"), -1);
}

TEST_F(WatchSettings, MissionSliderDragIsOneQueuedEntryAndOneSaveWrite) {
    tst::putSaveSlot(0, 0, 0x2A);
    enterMission(1);
    ASSERT_TRUE(watchSettingsAvailable());
    testing::internal::CaptureStderr();
    // The drag makes 39 edits, from 32767 down to 20303. They merge into one queue entry that
    // holds the newest value, so the queue cannot fill up however long the drag lasts.
    for (int v = 32767; v >= 20000; v -= 328) {
        watchSettingsSet(WATCH_SETTING_MUSIC, v, 0);
    }
    EXPECT_EQ(watchSettingsQueueCount(), 1);
    const int last = watchSettingsRead(WATCH_SETTING_MUSIC); // shown at once
    EXPECT_LT(last, 20328);
    // The edit was made without a commit, so the tick changes the volume that is heard and leaves
    // the save's byte at 0xFF.
    watchSettingsGameTick();
    EXPECT_EQ(get_mTrack2Vol(), last);
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 0xFF); // not yet committed
    watchSettingsSet(WATCH_SETTING_MUSIC, 9000, 0);
    // The commit joins the entry already waiting for this field instead of adding a second one, so
    // the value and its save write are handled in one tick.
    watchSettingsCommit(WATCH_SETTING_MUSIC);
    EXPECT_EQ(watchSettingsQueueCount(), 1);
    watchSettingsGameTick();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(log, "watchsettings: persisted field 0 in Tolv file 1"), 1) << log;
    // 9000 >> 7 is 70. The running game keeps the exact 9000 while the save holds the coarser
    // byte, so the two agree just to that precision.
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 9000 >> 7);
    EXPECT_EQ(get_mTrack2Vol(), 9000);
    EXPECT_EQ(watchSettingsQueueCount(), 0);
}

TEST_F(WatchSettings, OverlaySliderDragAndArrowStepsCommitOnce) {
    tst::putSaveSlot(0, 0, 0x2A);
    enterMission(1);
    const int music = optionsRowFind("Tolv.Music");
    const int fx = optionsRowFind("Tolv.FX");
    testing::internal::CaptureStderr();
    // A drag across the bar: heard at once, written when the button is let go.
    for (int x = 100; x <= 150; x += 5) {
        // The bar runs from 100 to 200, so the last position, 150, is the middle. Half of the
        // range is about 16384, and the nearest multiple of 328 is 50 * 328 = 16400.
        sliderSetFromBar(music, x, 100, 200);
    }
    watchSettingsGameTick();
    EXPECT_EQ(get_mTrack2Vol(), 16400); // half way, snapped to the step of 328
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 0xFF);
    optionsRowCommit(music);
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 16400 >> 7);
    // Arrow steps stay pending; stepping another field commits the first.
    optionsRowAdjust(music, -1);
    optionsRowAdjust(music, -1);
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 16400 >> 7);
    // Moving on to the effects row commits the music steps left pending. The effects step is now
    // the pending one and is written by the explicit commit below.
    optionsRowAdjust(fx, -1);
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, (16400 - 656) >> 7);
    optionsAdjustCommitPending();
    watchSettingsGameTick();
    const std::string log = testing::internal::GetCapturedStderr();
    // Music is written twice, once for the drag and once for the pair of arrow steps, and effects
    // once. An additional count would mean that single steps reach the save.
    EXPECT_EQ(countOf(log, "watchsettings: persisted field 0 in Tolv file 1"), 2) << log;
    EXPECT_EQ(countOf(log, "watchsettings: persisted field 1 in Tolv file 1"), 1) << log;
}

TEST_F(WatchSettings, AnEditForAnotherFolderIsDropped) {
    tst::putSaveSlot(0, 0, 0x2A);
    tst::putSaveSlot(1, 1, 0x2A);
    enterMission(1);
    watchSettingsSet(WATCH_SETTING_AUTOAIM, 1, 1);
    // A queued edit remembers the folder it was made for. With another folder chosen before the
    // tick it is thrown away, so neither the running game nor the first profile changes.
    selected_folder_num = 1; // the profile changed between edit and drain
    watchSettingsGameTick();
    EXPECT_EQ(cur_player_get_autoaim(), 0);
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A);
}

TEST_F(WatchSettings, MissionEditsWithoutAPlayerOrSaveAreNotTaken) {
    enterMission(1); // no valid save for folder 0, but the snapshot names it
    EXPECT_TRUE(watchSettingsAvailable());
    watchSettingsSet(WATCH_SETTING_SIGHT, 1, 0);
    // The edit is accepted at this point because the snapshot names a folder; whether that folder
    // has a valid save is settled on the tick, which drops the entry.
    EXPECT_EQ(watchSettingsQueueCount(), 1);
    watchSettingsGameTick();
    EXPECT_EQ(cur_player_get_sight_onscreen_control(), 0u); // dropped: folder 0 is not valid
    // With no players left, the next tick takes away the mission target. The style then reads -1,
    // and a commit is refused with a log line instead of being queued.
    tst::usePlayers(0);
    watchSettingsGameTick();
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_CONTROL), -1);
    testing::internal::CaptureStderr();
    watchSettingsCommit(WATCH_SETTING_SIGHT);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("watchsettings: commit dropped, no active Tolv target (field 5)"));
}

TEST_F(WatchSettings, SecondSeatStyleAppliesToThatPlayerOnly) {
    // The expected spacing depends on the text flag: -70 with it set and -50 without.
    struct Case {
        int jpText;
        int spacing;
    };
    const Case cases[] = {{1, -14 * 5}, {0, -10 * 5}};
    for (const Case& c : cases) {
        tst::putSaveSlot(0, 0, 0x2A);
        // The module's state is cleared on each round, so the second pass cannot inherit the seat
        // or snapshot of the first.
        watchSettingsTestReset();
        j_text_trigger = c.jpText;
        enterMission(3);
        // Seats count from 0, so seat 2 is the third of the three players, the one behind
        // g_playerPointers[2].
        watchSettingsSetControlSeat(2);
        testing::internal::CaptureStderr();
        watchSettingsSet(WATCH_SETTING_CONTROL, 5, 1);
        watchSettingsGameTick();
        const std::string log = testing::internal::GetCapturedStderr();
        const player* p2 = g_playerPointers[2];
        // The style is kept three times in the player, once as a float, along with a list offset
        // and a flag. All of them are checked, since a partly updated player would show or use two
        // different styles.
        EXPECT_EQ(p2->cur_player_control_type_0, 5);
        EXPECT_EQ(p2->cur_player_control_type_1, 5);
        EXPECT_EQ(p2->cur_player_control_type_2, 5.0f);
        EXPECT_EQ(p2->neg_vspacing_for_control_type_entry, c.spacing);
        EXPECT_EQ(p2->has_set_control_type_data, 1u);
        EXPECT_NE(g_playerPointers[1]->cur_player_control_type_0, 5);
        EXPECT_THAT(log, HasSubstr("watchsettings: seat 2 control style 5"));
        // A style chosen for this seat in a three-player game belongs to the session: the log
        // shows no save write and the options word is unchanged.
        EXPECT_THAT(log, Not(HasSubstr("persisted")));
        EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A);
        EXPECT_EQ(watchSettingsRead(WATCH_SETTING_CONTROL), 5);
        // Going back to the front-end state makes the next round a new mission visit. The text
        // flag is global and is cleared after the loop.
        current_menu = MENU_FILE_SELECT;
        g_StageNum = 90;
    }
    j_text_trigger = 0;
}

TEST_F(WatchSettings, SinglePlayerStyleIsPersistedInBitsEightToTen) {
    tst::putSaveSlot(0, 0, 0x2A);
    enterMission(1);
    watchSettingsSet(WATCH_SETTING_CONTROL, 6, 1);
    watchSettingsGameTick();
    EXPECT_EQ(cur_player_get_control_type(), 6);
    // Style 6 shifted up by eight is 0x0600. The switches in the low byte must survive, so the
    // expected word is 0x062A.
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A | 0x0600);
}

TEST_F(WatchSettings, UntouchedProfilesWithTheOldFactoryOptionsLoseLookAhead) {
    struct Case {
        const char* name;
        u16 options;
        int timeByte; // -1 none
        u16 after;
    };
    // Look ahead is bit 0x10, so 0x3A without it is 0x2A. The second case has the same options but
    // one mission time byte set, which marks the profile as played and keeps it from being
    // changed.
    const Case cases[] = {
        {"untouched", 0x3A, -1, 0x2A},
        {"played", 0x3A, 5, 0x3A},
        {"already off", 0x2A, -1, 0x2A},
    };
    for (const Case& c : cases) {
        tst::putSaveSlot(0, 0, c.options);
        if (c.timeByte >= 0) {
            saves[0].times[c.timeByte] = 0x40;
            // The time was set directly in memory, so the slot is written again to bring the
            // backing file in line with it.
            fileWriteSave(&saves[0]);
        }
        watchSettingsTestReset();
        // The running game starts with look ahead on, so the last check of the loop shows whether
        // the migration switched that off too. In the third case it stays on, as a profile that
        // already has it off sets nothing going.
        cur_player_set_lookahead(1);
        testing::internal::CaptureStderr();
        enterMission(1);
        // A second tick in the same mission must not repeat the change or its log line, which is
        // why the lines are counted.
        watchSettingsGameTick(); // once per mission visit
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fileGetSaveForFoldernum(0)->options, c.after) << c.name;
        const int lines =
            countOf(log, "watchsettings: Tolv file 1 is untouched and has the old factory options; "
                         "Look ahead set off (D559)");
        EXPECT_EQ(lines, c.after != c.options ? 1 : 0) << c.name;
        EXPECT_EQ(cur_player_get_lookahead(), c.after != c.options ? 0u : 1u) << c.name;
        current_menu = MENU_FILE_SELECT;
        g_StageNum = 90;
    }
}

TEST_F(WatchSettings, BlankProfileIsBuiltOncePerProcess) {
    testing::internal::CaptureStderr();
    // With all slots free, the first front-end tick builds a profile in folder 0, which the log
    // calls file 1. It starts with full music volume and auto-aim on, and it reaches the file with
    // valid checksums.
    watchSettingsGameTick();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("watchsettings: no valid Tolv save in any folder; building a blank file 1 "
                               "(fileBuildWriteNewSave)"));
    EXPECT_THAT(log, HasSubstr("watchsettings: blank file 1 created"));
    EXPECT_EQ(watchSettingsFolder(), 0);
    ASSERT_NE(fileGetSaveForFoldernum(0), nullptr);
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_MUSIC), 32767);
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_AUTOAIM), 1);
    EXPECT_TRUE(fileSlotValid(eep(), 0));

    // The slots are freed again without resetting the module, so it still knows that it has built
    // a profile. The tick leaves the folder empty instead of building another.
    freeAllSlots();
    testing::internal::CaptureStderr();
    watchSettingsGameTick();
    log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, Not(HasSubstr("blank file")));
    EXPECT_EQ(fileGetSaveForFoldernum(0), nullptr);
}

TEST_F(WatchSettings, FrontEndEditWithTheOverlayOpenIsStagedThenWritten) {
    tst::putSaveSlot(0, 0, 0x2A);
    // With the overlay open, the edit and its commit are merely staged. A read returns the staged
    // value at once, while the save in memory keeps the old word until the game's tick.
    optionsOverlayToggle();
    ASSERT_TRUE(optionsOverlayIsOpen());
    watchSettingsSet(WATCH_SETTING_AMMO, 0, 0);
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_AMMO), 0); // shown at once
    watchSettingsCommit(WATCH_SETTING_AMMO);
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A); // not by this thread
    watchSettingsGameTick();
    // The ammo switch is bit 0x20, so 0x2A becomes 0x0A and the other switches stay as they were.
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x0A);
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_AMMO), 0);
}

TEST_F(WatchSettings, FrontEndCommitWithTheOverlayClosedIsWrittenByTheGameThread) {
    tst::putSaveSlot(0, 0, 0x2A);
    watchSettingsSet(WATCH_SETTING_SIGHT, 0, 0); // staged only
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_SIGHT), 0);
    // An edit without a commit is visible to reads but not written, even when a tick passes.
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A);
    watchSettingsSet(WATCH_SETTING_SIGHT, 0, 1);
    // The commit alone leaves the save as it was; the write waits for the tick. Sight is bit 0x08,
    // which takes 0x2A to 0x22.
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x2A);
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x22);
    // The control style has no front-end edit.
    watchSettingsSet(WATCH_SETTING_CONTROL, 3, 1);
    // The style edit is ignored outside a mission although it asks for a commit; had it been
    // taken, bits eight to ten would now be set.
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options, 0x22);
}

TEST_F(WatchSettings, ChoosingAProfileSkipsFoldersWithoutAValidSave) {
    tst::putSaveSlot(0, 0, 0x2A);
    // Slot 1 holds the save of folder 2, so the position in the file and the folder number are
    // separate things. Folders 0 and 2 are the ones with a valid save.
    tst::putSaveSlot(1, 2, 0x2A, 0x40);
    testing::internal::CaptureStderr();
    watchSettingsChooseFile(1);
    // Going forward from 0 skips the empty folder 1 and reaches 2. The next step wraps round to 0,
    // and a step back from there wraps to 2 again. The log counts files from 1, hence "file 3".
    EXPECT_EQ(watchSettingsFolder(), 2);
    // Byte 0x40 reads back as 8192 with 32 filled into the low bits, 8224 in all.
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_MUSIC), (0x40 << 7) | 0x20);
    watchSettingsChooseFile(1);
    EXPECT_EQ(watchSettingsFolder(), 0);
    watchSettingsChooseFile(-1);
    EXPECT_EQ(watchSettingsFolder(), 2);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("watchsettings: selected save file 3"));
    // During a stage the choice is refused with a log line, so a mission cannot have its profile
    // switched underneath it; folder 2 stays selected.
    current_menu = MENU_RUN_STAGE;
    testing::internal::CaptureStderr();
    watchSettingsChooseFile(1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("watchsettings: choose-file in a stage context; ignored"));
    EXPECT_EQ(watchSettingsFolder(), 2);
}

TEST_F(WatchSettings, LookInversionFollowsTheControlScheme) {
    tst::putSaveSlot(0, 0, 0x2A);
    configSetValue("Input.ControlScheme", 1); // Original: the two follow each other
    // The port's option and the game's own setting start out different, so the first mission tick
    // has to choose between them.
    inputSetPadLookInvert(1);
    enterMission(1);
    EXPECT_EQ(get_cur_player_look_vertical_inverted(), 1); // first tick: the port option wins
    // From now on the side that has changed since the last tick wins and the other follows. The
    // test changes the game's value first and the port's option after it, with a tick between the
    // two.
    set_cur_player_look_vertical_inverted(0);
    watchSettingsGameTick();
    EXPECT_EQ(inputPadLookInvert(), 0); // the game changed: the port option follows
    inputSetPadLookInvert(1);
    watchSettingsGameTick();
    EXPECT_EQ(get_cur_player_look_vertical_inverted(), 1);
    // Under this scheme the link is cut: the game's setting is forced to 0 although the port's
    // option is still 1.
    configSetValue("Input.ControlScheme", 0); // Extended: the game's inversion is forced off
    watchSettingsGameTick();
    EXPECT_EQ(get_cur_player_look_vertical_inverted(), 0);
    inputSetPadLookInvert(0);
}

// The probes (read once: one per process) against the save in a file.
TEST_F(WatchSettings, FrontEndProbeCommitsMusicThroughTheGameThread) {
    // The variable has to be set before the first tick, because it is read once.
    setenv("QF_WSPROBE_FRONT", "2", 1);
    tst::putSaveSlot(0, 0, 0x2A);
    testing::internal::CaptureStderr();
    // Three ticks let the probe report the old value, commit 4096 and report again after the
    // write. The volume goes from the slot's default byte of 255 to 4096 >> 7 = 32.
    watchSettingsGameTick();
    watchSettingsGameTick();
    watchSettingsGameTick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wsfront: folder=0 save.music=255; committing front-end Music=4096"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("wsfront: post save.music=32 (folder 0)"), std::string::npos) << err;
    EXPECT_EQ(fileGetSaveForFoldernum(0)->music_vol, 4096 >> 7);
    EXPECT_EQ(static_cast<u8>(eep()[32 + 10]), 4096 >> 7) << "written to the file";
}

TEST_F(WatchSettings, MissionProbeQueuesMusicAndEffects) {
    setenv("QF_WSPROBE", "2", 1);
    tst::putSaveSlot(0, 0, 0x2A);
    enterMission(1); // mission tick 1
    // The capture starts after the first mission tick, so both reports of the probe must come from
    // the two ticks that follow.
    testing::internal::CaptureStderr();
    watchSettingsGameTick();
    watchSettingsGameTick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wsprobe: pre  music=32767 "), std::string::npos) << err;
    // Nothing is queued yet when the first report is made. The second must show 4096 for both
    // volumes in the running game and byte 32 for both in the save, so the edits were applied and
    // committed between the two.
    EXPECT_NE(err.find("save.music=255 save.fx=255 (folder 0, 0 queued)"), std::string::npos) << err;
    EXPECT_NE(err.find("wsprobe: post music=4096 fx=4096 "), std::string::npos) << err;
    EXPECT_NE(err.find("save.music=32 save.fx=32"), std::string::npos) << err;
}

} // namespace
