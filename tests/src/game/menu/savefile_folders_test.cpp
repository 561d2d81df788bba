// Folder operations of the file select and the settings kept in a folder: erase, copy, the
// settings packed and applied, the character number, and the demo record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "game/menu/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "save_kit.h"

namespace {

using savekit::SaveFiles;

// Every option 0 and the music at full volume, so a case sees only what it sets or loads.
void zeroSettings() {
    // These settings are program globals that outlive a single test, so anything left here would
    // leak into the next case.
    for (game_option_entry& e : game_options_entries) {
        e.current_value = 0;
    }
    set_mTrack2Vol(0x7FFF);
}

// The settings and the control style are reset both before and after each test, because they live
// outside the fixture and tests of other fixtures in the same process would otherwise inherit
// them.
class Folders : public SaveFiles {
  protected:
    void SetUp() override {
        SaveFiles::SetUp();
        zeroSettings();
        cur_player_set_control_type(0);
        boot("");
    }
    void TearDown() override {
        zeroSettings();
        cur_player_set_control_type(0);
    }
};

// A time or flag_vex counts as progress and allows the erase, while an unlocked cheat alone does
// not. The refused cases must leave both the record in memory and the file untouched.
TEST_F(Folders, EraseNeedsProgressAndLeavesABlankUsedFolder) {
    const struct {
        const char* name;
        bool time, vex, cheat;
        bool erased;
    } cases[] = {
        {"no progress", false, false, false, false},
        {"only a cheat", false, false, true, false},
        {"a time", true, false, true, true},
        {"the hardest flag", false, true, false, true},
    };
    for (const auto& c : cases) {
        // Each case boots on a save of its own, so an erase in one case cannot decide the outcome
        // of the next.
        tst::TempDir own;
        path = own.file("tamro.eep");
        boot("");
        save_data* s = fileGetSaveForFoldernum(2);
        if (c.time) {
            fileSetTimeBits(s, 3, 0, 77);
        }
        s->flag_vex = c.vex;
        s->unlocked_cheats_2 = c.cheat ? 4 : 0;
        s->music_vol = 9;
        save_selected_tolv[2] = 3;
        // The edits above exist only in memory at this point. The two copies therefore show
        // separately that a refused erase neither alters the record nor writes those edits to the
        // file.
        const save_data before = *s;
        const std::string was = file();
        fileDeleteSaveForFolder(2);
        if (c.erased) {
            save_data want = blank_save_data;
            // 33 is 1 + 32, so 2 * 33 = 0x42 puts the folder number 2 in the low bits and the same
            // number as the character in bits 5-6. An erased folder thus stays in use with its
            // starting character, unlike a freed slot, which has 0x80.
            want.completion_bitflags = 2 * 33;
            // The first 8 bytes hold the two checksums, which differ from those in the blank
            // record, so only the 88 bytes after them are compared.
            EXPECT_EQ(memcmp(reinterpret_cast<u8*>(s) + 8, reinterpret_cast<u8*>(&want) + 8, 88), 0)
                << c.name;
            // The selected number kept outside the record drops to 0, although the record itself
            // carries character 2.
            EXPECT_EQ(save_selected_tolv[2], 0) << c.name;
            // The whole 96 bytes are compared here, checksums included, which shows that the
            // erased record was also written to the file.
            EXPECT_EQ(savekit::slotOf(file(), 2), std::string(reinterpret_cast<const char*>(s), 96))
                << c.name;
            EXPECT_EQ(fileGetSaveForFoldernum(2), &saves[2]) << c.name << ": erased in place";
        } else {
            EXPECT_EQ(memcmp(s, &before, sizeof before), 0) << c.name;
            EXPECT_EQ(file(), was) << c.name;
        }
    }
    // The last case's directory went out of scope with the loop, so the fixture's own path has to
    // be restored before booting again.
    path = dir.file("tamro.eep");
    boot("");
    const std::string was = file();
    fileDeleteSaveForFolder(4);
    fileDeleteSaveForFolder(100);
    EXPECT_EQ(file(), was);
}

// Folders 0 and 1 are given progress, which makes folder 2 the first candidate. The copy is
// written to the spare slot and the folder's former slot is freed afterwards, so the pointer to a
// folder's record must be fetched again after such a write.
TEST_F(Folders, CopyGoesToTheFirstFolderWithoutProgress) {
    fileSetTimeBits(fileGetSaveForFoldernum(1), 0, 0, 90);
    fileSetTimeBits(fileGetSaveForFoldernum(0), 2, 1, 40);
    save_selected_tolv[2] = 2;
    fileCopyFolderToFirstFree(1);
    const save_data* t = fileGetSaveForFoldernum(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, &saves[4]) << "rotating write into the spare slot";
    EXPECT_EQ(fileGetTimeBits(t, 0, 0), 90);
    EXPECT_EQ(t->completion_bitflags, 0x22 | 0x08) << "folder 2, folder 1's character, sequence 1";
    EXPECT_EQ(save_selected_tolv[2], 0);
    EXPECT_EQ(saves[2].completion_bitflags, 0x80) << "the old folder 2 slot is freed";

    // Every folder now shows progress: nothing more is copied.
    fileSetTimeBits(fileGetSaveForFoldernum(3), 5, 0, 10);
    // Folders 0-2 already have times, and the time for folder 3 removes the last possible target.
    const std::string was = file();
    fileCopyFolderToFirstFree(0);
    EXPECT_EQ(file(), was);
    // A folder without progress is not copied.
    fileDeleteSaveForFolder(3);
    const std::string after = file();
    fileCopyFolderToFirstFree(3);
    EXPECT_EQ(file(), after);
}

// Each case sets the options, packs them into folder 1's record, disturbs the live values and
// loads them back. The packed words are checked too, because they are the stored format.
TEST_F(Folders, SettingsRoundTripThroughAFolder) {
    static player one{}, two{};
    g_playerPointers[0] = &one; // one player plays: the control style comes back
    g_CurrentPlayer = &one;     // the style lives in the current player's record
    // 0x07FF has bits 0-10 set, with bit 6 for the wide screen; cinema uses bit 11 instead. In the
    // last case 0x0A2A is bits 1, 3, 5, 9 and 11, for autoaim, sight, ammo, style 2 and cinema.
    // The music byte is the volume shifted right by 7: 0x4000 gives 0x80.
    const struct {
        const char* name;
        s32 look, autoaim, aim, sight, ahead, ammo, screen, ratio, style;
        u16 music;
        u16 options;
        u8 musicByte;
    } cases[] = {
        {"all off", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0000, 0x00},
        {"all on, wide, 16:9, style 7", 1, 1, 1, 1, 1, 1, 1, 1, 7, 32767, 0x07FF, 0xFF},
        {"cinema, style 2", 0, 1, 0, 1, 0, 1, 2, 0, 2, 0x4000, 0x0A2A, 0x80},
    };
    for (const auto& c : cases) {
        set_cur_player_look_vertical_inverted(c.look);
        cur_player_set_autoaim(c.autoaim);
        cur_player_set_aim_control(c.aim);
        cur_player_set_sight_onscreen_control(static_cast<u32>(c.sight));
        cur_player_set_lookahead(static_cast<u32>(c.ahead));
        cur_player_set_ammo_onscreen_setting(static_cast<u32>(c.ammo));
        cur_player_set_screen_setting(c.screen);
        set_screen_ratio(c.ratio);
        cur_player_set_control_type(c.style);
        set_mTrack2Vol(c.music);
        save_data* s = fileGetSaveForFoldernum(1);
        fileSaveSettingsForFolder(s);
        EXPECT_EQ(s->options, c.options) << c.name;
        EXPECT_EQ(s->music_vol, c.musicByte) << c.name;

        // The live values are changed between saving and loading, otherwise a load that did
        // nothing would pass. Style 5 is used by no case, so it cannot be mistaken for a loaded
        // one.
        zeroSettings();
        cur_player_set_control_type(5);
        fileLoadSettingsForFolder(1);
        EXPECT_EQ(get_cur_player_look_vertical_inverted(), c.look) << c.name;
        EXPECT_EQ(cur_player_get_autoaim(), c.autoaim) << c.name;
        EXPECT_EQ(cur_player_get_aim_control(), c.aim) << c.name;
        EXPECT_EQ(cur_player_get_sight_onscreen_control(), static_cast<u32>(c.sight)) << c.name;
        EXPECT_EQ(cur_player_get_lookahead(), static_cast<u32>(c.ahead)) << c.name;
        EXPECT_EQ(cur_player_get_ammo_onscreen_setting(), static_cast<u32>(c.ammo)) << c.name;
        EXPECT_EQ(cur_player_get_screen_setting(), c.screen) << c.name;
        EXPECT_EQ(get_screen_ratio(), c.ratio) << c.name;
        EXPECT_EQ(cur_player_get_control_type(), c.style) << c.name;
        // The top bits come back with the low bit filled: 0xFF gives 32767, 0 gives 0.
        EXPECT_EQ(get_mTrack2Vol(), (c.musicByte << 7) | (c.musicByte >> 1)) << c.name;
    }
    // With two players the style is not taken from the folder.
    g_playerPointers[1] = &two;
    // The folder still holds style 2 from the last case and the player has 5. Reading 0 afterwards
    // shows that neither of them survives the load.
    cur_player_set_control_type(5);
    fileLoadSettingsForFolder(1);
    EXPECT_EQ(cur_player_get_control_type(), 0);
    // The player pointers are globals, so they are cleared here to keep later tests from seeing
    // these two players.
    g_playerPointers[0] = g_playerPointers[1] = nullptr;
    g_CurrentPlayer = nullptr;
    // Wide screen and cinema both set: cinema wins on loading.
    fileGetSaveForFoldernum(1)->options = 0x0840;
    fileLoadSettingsForFolder(1);
    EXPECT_EQ(cur_player_get_screen_setting(), SCREEN_SIZE_CINEMA);
}

// In spite of its name, fileClearSavefileForFolder stores the current settings in the folder, and
// it writes only when they differ from the record.
TEST_F(Folders, StoringUnchangedSettingsWritesNothing) {
    save_data* s = fileGetSaveForFoldernum(0);
    // The record is first brought in line with the live settings and written in place, so the call
    // below has nothing new to store.
    fileSaveSettingsForFolder(s);
    ASSERT_EQ(fileWriteSave(s), 0);
    const std::string was = file();
    fileClearSavefileForFolder(0);
    EXPECT_EQ(file(), was);
    EXPECT_EQ(fileGetSaveForFoldernum(0), &saves[0]);

    // 0x1000 >> 7 is 0x20, which differs from the stored byte. This forces a write that moves the
    // folder to slot 4 and raises its sequence to 1.
    set_mTrack2Vol(0x1000);
    fileClearSavefileForFolder(0);
    const save_data* moved = fileGetSaveForFoldernum(0);
    EXPECT_EQ(moved, &saves[4]);
    EXPECT_EQ(moved->music_vol, 0x20);
    EXPECT_EQ(fileGetSaveFlagSlot(moved), 1);
    EXPECT_NE(file(), was);
    const std::string now = file();
    // The demo record is kept in memory only, and 7 and -1 name no folder, so none of these may
    // reach the file.
    for (s32 folder : {100, 7, -1}) {
        fileClearSavefileForFolder(folder);
        EXPECT_EQ(file(), now) << folder;
    }
}

// The save kept behind a link (the user's synced folder) still gets the progress after the
// first write: a settings change reaches the linked file and the link stays.
TEST_F(Folders, ASettingsChangeReachesALinkedSaveAndTheLinkStays) {
    tst::TempDir synced;
    const std::string target = synced.file("quill.eep");
    // The target gets the bytes of the booted save before the link takes the place of the
    // original, so the second boot reads the same folders through the link.
    ASSERT_TRUE(tst::writeFile(target, file()));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    boot("");
    set_mTrack2Vol(0x1000);
    fileClearSavefileForFolder(0);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the save is still a link";
    const std::string linked = tst::readFile(target);
    ASSERT_EQ(linked.size(), 2048u);
    // The folder moved to the spare slot 4 with the new volume (0x1000 >> 7).
    EXPECT_EQ(static_cast<u8>(linked[savekit::slotAt(4) + 10]), 0x20);
    // The former slot of folder 0 must be freed in the linked file as well, with valid checksums.
    EXPECT_EQ(savekit::slotOf(linked, 0), savekit::record(0x80));
    EXPECT_FALSE(tst::fileExists(target + ".tmp"));
    EXPECT_FALSE(tst::fileExists(path + ".tmp"));
}

// The selected number in save_selected_tolv is separate from the one in the record. The update
// compares the two and writes only on a difference, so the first call leaves the file alone and
// the second one stores 0.
TEST_F(Folders, CharacterNumberIsStoredWhenItDiffers) {
    const std::string was = file();
    save_selected_tolv[3] = 3; // folder 3 starts with character 3
    fileUpdateSelectedTolvInSave(3);
    EXPECT_EQ(file(), was);
    fileSetSelectedTolvTofolder(3);
    EXPECT_EQ(save_selected_tolv[3], 0);
    fileUpdateSelectedTolvInSave(3);
    // The record is looked up again because the write may have moved the folder to another slot.
    EXPECT_EQ(fileGetSelectedTolv(fileGetSaveForFoldernum(3)), 0);
    EXPECT_NE(file(), was);
    EXPECT_EQ(fileGetTolvForFolder(3), 0);
}

TEST_F(Folders, TheDemoRecordIsFolder100AndMemoryOnly) {
    EXPECT_TRUE(fileIsFolderValid(100));
    EXPECT_TRUE(fileIsFolderValid(3));
    EXPECT_FALSE(fileIsFolderValid(4));
    save_data rec = blank_save_data;
    // The low bits name folder 1, yet the record must be found as folder 100: it is recognised by
    // its place in saves, not by these bits.
    rec.completion_bitflags = 0x01;
    rec.music_vol = 0x11;
    fileCopyDemoSaveToRamRomSave(2, &rec);
    EXPECT_EQ(saves[SAVE_DEMO_RECORD].music_vol, 0xFF) << "only folder 100 takes the record";
    fileCopyDemoSaveToRamRomSave(100, &rec);
    EXPECT_EQ(fileGetSaveForFoldernum(100), &saves[SAVE_DEMO_RECORD]);
    save_data out;
    EXPECT_EQ(fileCopySave(100, &out), &saves[SAVE_DEMO_RECORD]);
    EXPECT_EQ(out.music_vol, 0x11);
    // A blank record belongs to no folder, so folder 1 can no longer be found. The copy then
    // returns null and still fills the output with the blank record, replacing the demo data left
    // in it.
    saves[1] = blank_save_data;
    EXPECT_EQ(fileCopySave(1, &out), nullptr);
    EXPECT_EQ(memcmp(&out, &blank_save_data, sizeof out), 0);
    fileResetRamRomSave();
    EXPECT_EQ(saves[SAVE_DEMO_RECORD].music_vol, 0xFF);
}

} // namespace
