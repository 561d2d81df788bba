// The section-reset probe: in the front end every section made dirty, reset and checked, with
// another profile left untouched; in a mission the resets queue work and the saved volumes
// come back to full. The switch is read once, so each probe run is a child process against
// save memory backed by a temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/menu/mission_result.h"
#include "game/menu/savefile.h"
#include "game/player/player_input.h"
#include "options/options_edit.h"
#include "options/options_edit_testhooks.h"
#include "options/options_rows.h"
#include "options/resetprobe.h"
#include "options/watch_settings.h"
#include "options/watch_settings_testhooks.h"
#include "players.h"
#include "save/eeprom_testhooks.h"
#include "save_fixtures.h"
#include "tempdir.h"
#include "options_hooks.h"

namespace {

// A clock that stands still, so the edits under test do not depend on real time.
unsigned long long nowUs() {
    return 1000000;
}
// Lives as long as the program, so the pointer given to optionsEditSetHooks stays good until
// TearDown takes it away.
const OptionsEditHooks kQuiet = tst::quietEditHooks(nowUs);

// The factory options word: auto-aim, sight and ammo on.
constexpr u16 kFactoryOptions = 0x002A;

// Sets up a front end on folder 0 with the save slots blanked. A test adds its profiles in the
// parent and then runs the probe in a child, which sees that state but cannot change the parent's
// memory.
class ResetProbe : public testing::Test {
  protected:
    void SetUp() override {
        // The temporary file has to be in place before the saves are validated, so that validation
        // works on it.
        eepTestUseFile(dir_.file("tamro.eep").c_str());
        fileValidateSaves();
        // Overwrites whatever validation left, so a test has only the profiles it puts there
        // itself.
        for (save_data& s : saves) {
            s = save_data{};
            s.completion_bitflags = 0x80;
        }
        watchSettingsTestReset();
        optionsEditSetHooks(&kQuiet);
        overlayInit();
        selected_folder_num = 0;
        g_StageNum = 90;
        current_menu = MENU_FILE_SELECT;
        tst::usePlayers(0);
        // Full playing volume, whatever the save holds; the mission test relies on the two being
        // different.
        set_mTrack2Vol(0x7FFF);
        // 100 is the default of both settings, so a test that wants a dirty section has to move
        // them away from it.
        configSetValue("Audio.MasterVolume", 100);
        configSetValue("Input.MouseSensitivity", 100);
    }
    void TearDown() override { optionsEditSetHooks(nullptr); }

    // The probe is driven by these calls and not by time, which lets a test stop exactly one tick
    // short of its start at 120.
    static void ticks(int n) {
        for (int k = 0; k < n; k++) {
            watchSettingsGameTick();
        }
    }
    // Must come before inChild, because the child works on the state the parent has at that
    // moment.
    static void enterMission() {
        current_menu = MENU_RUN_STAGE;
        g_StageNum = 20;
        tst::usePlayers(1);
    }

    // What `body` wrote to standard error (the death test holds gtest's own capture).
    std::string captured(std::string (*body)(), std::string* wrong) {
        // The file is truncated on opening, so a second run in the same test does not read the
        // first one's lines.
        const std::string path = dir_.file("probe.log");
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        // Keeps the current standard error so that it can be put back. The flush before the switch
        // sends older text to its old place; the flush after the body gets the body's text into
        // the file before it is read.
        const int saved = dup(2);
        fflush(stderr);
        dup2(fd, 2);
        *wrong = body();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        close(fd);
        return tst::readFile(path);
    }

    // Runs `body` in a child process with the probe switched on; the child exits 0 only when
    // its log holds every line of `present`, none of `absent`, and `body` found nothing wrong.
    void inChild(std::string (*body)(), const std::vector<std::string>& present,
                 const std::vector<std::string>& absent) {
        // The switch is set inside the child, since it is read once per process and must not stay
        // on in the parent. `body` is a plain function pointer, so it cannot capture and reports
        // its findings as a string. The empty pattern accepts any output: the exit code alone
        // decides.
        EXPECT_EXIT(
            {
                setenv("QF_WSPROBE_RESET", "1", 1);
                std::string wrong;
                const std::string log = captured(body, &wrong);
                int bad = wrong.empty() ? 0 : 1;
                if (bad) {
                    // Standard error is back with gtest here, so these messages show up in the
                    // parent's failure report.
                    fprintf(stderr, "%s\n", wrong.c_str());
                }
                for (const std::string& p : present) {
                    if (log.find(p) == std::string::npos) {
                        fprintf(stderr, "missing: %s\n", p.c_str());
                        bad++;
                    }
                }
                for (const std::string& a : absent) {
                    if (log.find(a) != std::string::npos) {
                        fprintf(stderr, "unexpected: %s\n", a.c_str());
                        bad++;
                    }
                }
                if (bad) {
                    // The whole log is printed only when something was wrong.
                    fprintf(stderr, "---- log ----\n%s", log.c_str());
                }
                fflush(stderr);
                _exit(bad ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }

    // Holds both the save memory and the probe's log; each test has its own, so no save carries
    // over.
    tst::TempDir dir_;
};

TEST_F(ResetProbe, FrontEndResetsEverySectionAndLeavesTheOtherProfileAlone) {
    // 0x14 and the factory 0x2A differ in all five bits from 0x02 to 0x20, so none of those
    // switches can pass the check without having been reset.
    tst::putSaveSlot(0, 0, 0x0014, 0x11, 0x22); // look-ahead and aim control on, auto-aim, sight and ammo off
    // Slot 1 holds folder 2, so the log line naming folder 2 shows that the probe goes by folder
    // number and not by slot.
    tst::putSaveSlot(1, 2, 0x0004, 0x40, 0x40);
    configSetValue("Audio.MasterVolume", 40);
    configSetValue("Input.MouseSensitivity", 250);
    // The unwanted words are those of failure lines: a wrong value is logged as
    // "Audio.MasterVolume = 50, want 100", for instance.
    inChild(
        [] {
            ticks(119);
            std::string wrong;
            if (fileGetSaveForFoldernum(0)->music_vol != 0x11) {
                wrong += "the probe ran before its 120th tick; ";
            }
            // A copy, not a pointer: the tick below could change the save behind a pointer, and
            // the comparison would then always agree.
            const save_data before = *fileGetSaveForFoldernum(2);
            // In the front end this one tick resets and checks all six sections; a mission needs
            // later ticks for its check.
            ticks(1);
            const save_data* s = fileGetSaveForFoldernum(0);
            // The mask limits the comparison to the six low option bits; the bits above them are
            // not checked.
            if (s == nullptr || s->music_vol != 0xFF || s->sfx_vol != 0xFF ||
                (s->options & 0x3F) != kFactoryOptions) {
                wrong += "profile 0 is not at its factory values: music " +
                         std::to_string(s ? s->music_vol : -1) + " fx " +
                         std::to_string(s ? s->sfx_vol : -1) + " options " +
                         std::to_string(s ? s->options : -1) + "; ";
            }
            const save_data* o = fileGetSaveForFoldernum(2);
            if (o == nullptr || o->music_vol != before.music_vol || o->options != before.options) {
                wrong += "profile 2 changed; ";
            }
            double v = 0;
            configGetValue("Audio.MasterVolume", &v);
            if (v != 100) {
                wrong += "master volume not reset; ";
            }
            configGetValue("Input.MouseSensitivity", &v);
            if (v != 100) {
                wrong += "mouse sensitivity not reset; ";
            }
            return wrong;
        },
        {"wsresetprobe: front prepare start (active folder 0, 6 sections)",
         "wsresetprobe: other-folder snapshot done (folder 2)", "wsresetprobe: section 'VIDEO' dirty=1",
         "wsresetprobe: section 'AUDIO' dirty=1", "wsresetprobe: section 'MOUSE' dirty=1",
         "wsresetprobe: section 'GAME' dirty=1", "wsresetprobe: section 0 armed",
         "wsresetprobe: section 5 confirmed + verified", "wsresetprobe: section 'VIDEO' verified, failures=0",
         "wsresetprobe: section 'AUDIO' verified, failures=0",
         "wsresetprobe: section 'MOUSE' verified, failures=0",
         "wsresetprobe: section 'CONTROLLER' verified, failures=0",
         "wsresetprobe: section 'KEY BINDINGS' verified, failures=0",
         "wsresetprobe: section 'GAME' verified, failures=0",
         "wsresetprobe: file 2 unchanged (scope isolation)"},
        {"__Resolution changed", "CHANGED", "want", "no second folder"});
}

TEST_F(ResetProbe, FrontEndWithOneProfileHasNothingToCompare) {
    // The only profile is already at its factory values; the probe must start all the same and say
    // that it has no second one.
    tst::putSaveSlot(0, 0, kFactoryOptions, 0xFF, 0xFF);
    inChild(
        [] {
            ticks(120);
            return std::string();
        },
        {"wsresetprobe: front prepare start (active folder 0, 6 sections)",
         "wsresetprobe: no second folder to compare"},
        {"other-folder snapshot", "scope isolation"});
}

TEST_F(ResetProbe, FrontEndWaitsPastItsTicksUntilAProfileIsThere) {
    // Every slot used but none valid yet (the saves not read): no profile, no blank file.
    for (int k = 0; k < 4; k++) {
        tst::putSaveSlot(k, k, kFactoryOptions, 0xFF, 0xFF);
        // Flipping one bit of the stored checksum is enough to make the slot invalid while it
        // still counts as used.
        saves[k].chksum1 ^= 1;
    }
    inChild(
        [] {
            // Ten ticks past the usual start: reaching the count is not enough without a valid
            // profile.
            ticks(130);
            std::string wrong;
            if (watchSettingsAvailable()) {
                wrong += "a profile was there from the start; ";
            }
            // Has to be read before the slots are rewritten, because that makes folder 0 valid.
            const bool early = watchSettingsFolderValid(0) != 0;
            tst::putSaveSlot(0, 0, 0x0014, 0x11, 0x22);
            tst::putSaveSlot(1, 1, kFactoryOptions, 0xFF, 0xFF);
            // One more tick is enough: the probe has been waiting and does not count to 120 again.
            ticks(1);
            const save_data* s = fileGetSaveForFoldernum(0);
            if (early || s == nullptr || s->music_vol != 0xFF) {
                wrong += "profile 0 not reset once it appeared; ";
            }
            return wrong;
        },
        {"wsresetprobe: front prepare start (active folder 0, 6 sections)",
         "wsresetprobe: other-folder snapshot done (folder 1)",
         "wsresetprobe: file 1 unchanged (scope isolation)"},
        {"folder -1", "folder 2", "folder 3", "failures=1", "failures=2"});
}

TEST_F(ResetProbe, MissionResetsQueueWorkAndTheSavedVolumesComeBackToFull) {
    // The game plays at full volume while the save still holds low volumes: the reset must
    // still reach the save.
    tst::putSaveSlot(0, 0, 0x0014, 0x11, 0x22);
    enterMission();
    // Stops at 240 ticks. The resets are queued on the 120th and have reached the save by now, but
    // the probe's own check must not have been logged yet; the second run goes to 241, where it
    // has.
    inChild(
        [] {
            ticks(119);
            std::string wrong;
            if (watchSettingsQueueCount() != 0) {
                wrong += "queued before the 120th tick; ";
            }
            ticks(1);
            ticks(120);
            const save_data* s = fileGetSaveForFoldernum(0);
            if (s == nullptr || (s->options & 0x3F) != kFactoryOptions) {
                wrong += "the switches were not reset in the save: options " +
                         std::to_string(s ? s->options : -1) + "; ";
            }
            return wrong;
        },
        {"wsresetprobe: stage dispatch: 7 command(s) queued over 6 section(s) (was 0; the game thread "
         "drains next tick)"},
        {"wsresetprobe: stage: section", "saved"});
    // A new child starts from the parent's memory, where the low volumes are still in place.
    inChild(
        [] {
            ticks(241);
            return std::string();
        },
        {"wsresetprobe: stage: section 'AUDIO' verified, failures=0",
         "wsresetprobe: stage: section 'GAME' verified, failures=0",
         "wsresetprobe: stage: saved bytes OK (music/sfx = 0xFF)"},
        {"no command was queued", "want 0xFF", "front prepare"});
}

TEST_F(ResetProbe, DemoMissionHasNoTargetSoTheResetsQueueNothing) {
    tst::putSaveSlot(0, 0, kFactoryOptions, 0xFF, 0xFF);
    selected_folder_num = 100; // a demo plays
    enterMission();
    inChild(
        [] {
            // Runs as far as the check after the dispatch, so that the line about the missing save
            // is reached too.
            ticks(241);
            return std::string();
        },
        {"wsresetprobe: stage dispatch: queue depth 0 -> 0 over 6 section(s): no command was queued (D1123: "
         "a "
         "section reset must enqueue work)",
         "wsresetprobe: stage: no save for folder 100"},
        {"saved bytes OK"});
}

TEST_F(ResetProbe, SwitchUnsetDoesNothing) {
    tst::putSaveSlot(0, 0, 0x0014, 0x11, 0x22);
    // Does not go through inChild, which would set the switch; it is removed here in case the
    // environment already has it.
    EXPECT_EXIT(
        {
            unsetenv("QF_WSPROBE_RESET");
            std::string wrong;
            const std::string log = captured(
                [] {
                    // Well past both the dispatch at 120 and the mission check at 241.
                    ticks(300);
                    return std::string();
                },
                &wrong);
            _exit(log.find("wsresetprobe") == std::string::npos &&
                          fileGetSaveForFoldernum(0)->music_vol == 0x11
                      ? 0
                      : 1);
        },
        testing::ExitedWithCode(0), "");
}

// One section's check, in process: each case spoils one thing and expects its line.
TEST_F(ResetProbe, SectionCheckNamesWhatIsNotAtItsDefault) {
    // A case spoils one value or passes a bad row, then names one log line and the number of
    // failures expected with it.
    struct Case {
        const char* resetKey; // null: the row index below
        int row;
        int stage;
        u16 options;
        double master;
        int failures;
        const char* line;
    };
    // Clearing 0x0008 turns 0x2A into 0x22, so the sight reads 0 where 1 is wanted; adding 0x0010
    // gives 0x3A, one switch too many. Row 158 is one past the table, while row 0 exists but is
    // not a reset row.
    const Case cases[] = {
        {nullptr, 0, 0, kFactoryOptions, 100, 1, "wsresetprobe: bad reset row index 0 (NUM_ROWS 158)"},
        {nullptr, 158, 0, kFactoryOptions, 100, 1, "wsresetprobe: bad reset row index 158 (NUM_ROWS 158)"},
        {"__ResetAudio", 0, 0, kFactoryOptions, 50, 1,
         "wsresetprobe: section 'AUDIO': Audio.MasterVolume = 50, want 100 (default table)"},
        {"__ResetAudio", 0, 0, kFactoryOptions, 50, 1, "wsresetprobe: section 'AUDIO' verified, failures=1"},
        {"__ResetGame", 0, 0, static_cast<u16>(kFactoryOptions & ~0x0008), 100, 1,
         "wsresetprobe: section 'GAME': Tolv.Sight = 0, want 1 (BLANKSAVEDATA)"},
        {"__ResetGame", 0, 1, kFactoryOptions | 0x0010, 100, 1,
         "wsresetprobe: stage: section 'GAME' verified, failures=1"},
        {"__ResetAudio", 0, 1, kFactoryOptions, 100, 0,
         "wsresetprobe: stage: section 'AUDIO' verified, failures=0"},
    };
    for (const Case& c : cases) {
        // The save and the settings are put back for each case, so one spoiled value is not
        // counted again in the next.
        tst::putSaveSlot(0, 0, c.options, 0xFF, 0xFF);
        watchSettingsTestReset();
        configSetValue("Audio.MasterVolume", c.master);
        const int row = c.resetKey ? optionsRowFind(c.resetKey) : c.row;
        testing::internal::CaptureStderr();
        // Called directly, without ticks or the switch, so it can run repeatedly in this process.
        const int failures = probeVerifySection(2, row, c.stage);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failures, c.failures) << c.line;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

} // namespace
