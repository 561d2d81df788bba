// Save-file settings edited on one thread while the game thread drains them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/joy.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/menu/savefile.h"
#include "options/watch_settings.h"
#include "options/watch_settings_testhooks.h"
#include "players.h"
#include "process.h"
#include "save/eeprom_testhooks.h"
#include "save_fixtures.h"
#include "tempdir.h"

namespace {

// A save backed by a file in `dir` holding only folder 0's blank record, selected, with the
// settings queue empty.
void freshFolderZero(const tst::TempDir& dir) {
    eepTestUseFile(dir.file("tamro.eep").c_str());
    fileValidateSaves();
    for (save_data& s : saves) {
        s = save_data{};
        s.completion_bitflags = 0x80;
    }
    fileBuildWriteNewSave(0);
    watchSettingsTestReset();
    selected_folder_num = 0;
}

TEST(WatchSettingsThreads, EditsAndDrainsRunInParallel) {
    tst::TempDir dir;
    freshFolderZero(dir);
    g_StageNum = 20;
    current_menu = MENU_RUN_STAGE;
    tst::usePlayers(1);
    watchSettingsGameTick();

    constexpr int kEdits = 2000;
    std::atomic<bool> done{false};
    std::thread overlay([&] {
        for (int i = 0; i < kEdits; i++) {
            watchSettingsSet(WATCH_SETTING_FX, i * 16, 0);
            watchSettingsSet(WATCH_SETTING_AUTOAIM, i & 1, 0);
            (void)watchSettingsRead(WATCH_SETTING_FX);
            (void)watchSettingsQueueCount();
        }
        watchSettingsSet(WATCH_SETTING_FX, 12345, 1);
        done.store(true);
    });
    while (!done.load()) {
        watchSettingsGameTick();
    }
    overlay.join();
    watchSettingsGameTick();
    EXPECT_EQ(watchSettingsQueueCount(), 0);
    EXPECT_EQ(call_sndGetSfxSlotFirstNaturalVolume(), 12345);
    EXPECT_EQ(watchSettingsRead(WATCH_SETTING_FX), 12345);
    EXPECT_EQ(cur_player_get_autoaim(), 1);
    EXPECT_EQ(fileGetSaveForFoldernum(0)->sfx_vol, 12345 >> 7);
}

// On the file-select screen the overlay's thread reads the save entries for display while the
// game thread writes them.
TEST(WatchSettingsThreads, FrontEndReadsAndWritesOfTheSaveRunInParallel) {
    tst::TempDir dir;
    freshFolderZero(dir);
    g_StageNum = 90;
    current_menu = MENU_FILE_SELECT;
    tst::usePlayers(0);

    std::atomic<bool> done{false};
    std::thread overlay([&] {
        for (int i = 0; i < 300; i++) {
            watchSettingsSet(WATCH_SETTING_SIGHT, i & 1, 1);
            (void)watchSettingsRead(WATCH_SETTING_MUSIC);
            (void)watchSettingsAvailable();
            (void)watchSettingsActiveFolder();
        }
        watchSettingsSet(WATCH_SETTING_FX, 4096, 1);
        done.store(true);
    });
    while (!done.load()) {
        watchSettingsGameTick();
    }
    overlay.join();
    watchSettingsGameTick();
    EXPECT_EQ(fileGetSaveForFoldernum(0)->options & 0x0008, 0x0008); // the last sight edit: on
    EXPECT_EQ(fileGetSaveForFoldernum(0)->sfx_vol, 4096 >> 7);
}

// A save-memory write waits for the controller poll's hand-shake while the game thread holds
// the save lock; the overlay reads the save from that same poll. Were the reader to wait for the
// lock, neither would go on.
TEST(WatchSettingsThreads, SaveWriteWaitingForThePollDoesNotBlockThePollsReads) {
    const int rc = tst::runForked(
        [] {
            tst::TempDir dir;
            freshFolderZero(dir);
            g_StageNum = 90;
            current_menu = MENU_FILE_SELECT;
            tst::usePlayers(0);
            joyInit(); // from here save-memory calls hold the poll off
            std::atomic<bool> stop{false};
            std::thread poll([&] {
                while (!stop.load()) {
                    (void)watchSettingsRead(WATCH_SETTING_MUSIC);
                    (void)watchSettingsAvailable();
                    joyPoll();
                }
            });
            for (int i = 0; i < 10; i++) {
                watchSettingsSet(WATCH_SETTING_MUSIC, (i & 1) ? 4096 : 8192, 1);
                watchSettingsGameTick();
            }
            stop.store(true);
            poll.join();
            return fileGetSaveForFoldernum(0)->music_vol == (4096 >> 7) ? 0 : 1;
        },
        60);
    EXPECT_EQ(rc, 0) << "-1: the game thread and the poll waited for each other";
}

} // namespace
