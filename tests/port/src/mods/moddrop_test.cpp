// Mod drops around the intake: notices on a fake clock, drops through the event pump and the
// worker (with a recording converter), the queue's limit, QF_MODDROP's scripted drops, the
// frame-gap log, and paths named on the command line.
#include "mods/moddrop.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/system_testhooks.h"
#include "cartridge.h"
#include "mods/moddrop_intake.h"
#include "tempdir.h"
#include "video/video.h"

namespace {

namespace fs = std::filesystem;

// These tests run the intake inside the test process with real files, SDL events and a real worker
// thread, while a settable clock drives notices and frame gaps. A drop is queued on the calling
// thread, then the worker takes it, copies it into data/mods, tries the import where one is needed
// and sets a notice. Tests wait on the done counter before they read the notice, the captured log
// or the copied files. Several expect absolute job counts, so the counters must start at zero for
// them, and the working folder is shared by the whole process.
std::atomic<uint64_t> g_nowUs{0};
// The time is atomic because the worker may ask for it while the test's thread moves it.
uint64_t fakeNow() {
    return g_nowUs.load();
}
void setMs(uint64_t ms) {
    g_nowUs = ms * 1000;
}

// Reading has an effect: the first read of a held notice starts its time, so where a test calls
// this matters.
std::string notice() {
    char text[128];
    return moddropNoticeText(text, sizeof text) ? text : "(none)";
}

// A failed ASSERT returns from this helper only; the calling test is marked failed but carries on.
void put(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(tst::writeFile(path, data));
}

// Up to two minutes: the import runs a converter process, slow under the thread checker on a busy machine.
bool waitFor(const std::function<bool()>& done) {
    // The sleeps use the real clock, 12000 times 10 ms, so the wait also works while the fake
    // clock stands still. A timeout returns false, and callers must assert on the result.
    for (int i = 0; i < 12000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

size_t findIn(const std::string& text, const std::string& what, size_t from = 0) {
    return text.find(what, from);
}

TEST(DropNotice, AHeldNoticeLastsItsTimeFromWhenItIsFirstShown) {
    moddropTestSetClock(fakeNow);
    setMs(1000);
    mdNotice(8000, "Mod '%.32s' added: pick it in F10", "Neat");
    setMs(6000); // first read 5 s after it was set
    EXPECT_EQ(notice(), "MOD 'NEAT' ADDED: PICK IT IN F10");
    setMs(14000); // 13 s after it was set: still there
    EXPECT_EQ(notice(), "MOD 'NEAT' ADDED: PICK IT IN F10");
    // The time runs from the first read: 6000 + 8000 = 14000, and that millisecond still counts,
    // so 14001 is the first without the notice.
    setMs(14001);
    EXPECT_EQ(notice(), "(none)");
    // A read after the end must not start the time again.
    setMs(14002);
    EXPECT_EQ(notice(), "(none)");
}

TEST(DropNotice, AJobNoticeCountsSecondsAndTheNextNoticeReplacesIt) {
    moddropTestSetClock(fakeNow);
    setMs(50000);
    // A time of 0 marks a notice without an end, which shows its age in whole seconds, rounded
    // down: 50999 - 50000 = 999 ms gives 0, 3500 ms gives 3, and 850000 ms gives 850.
    mdNotice(0, "Adding mod %.40s", "my patch.bps");
    setMs(50999);
    EXPECT_EQ(notice(), "ADDING MOD MY PATCH.BPS (0 S)");
    setMs(53500);
    EXPECT_EQ(notice(), "ADDING MOD MY PATCH.BPS (3 S)");
    setMs(900000); // no time limit
    EXPECT_EQ(notice(), "ADDING MOD MY PATCH.BPS (850 S)");
    mdNotice(6000, "Too many drops waiting");
    EXPECT_EQ(notice(), "TOO MANY DROPS WAITING");
    // Cut to the caller's buffer; only a to z change case.
    mdNotice(6000, "%s", (std::string(120, 'x') + "\xC3\xA9").c_str());
    // Eight bytes hold seven characters and the closing NUL. A cut notice still counts as shown,
    // so the result is 1.
    char small[8];
    ASSERT_EQ(moddropNoticeText(small, sizeof small), 1);
    EXPECT_STREQ(small, "XXXXXXX");
    char big[128];
    ASSERT_EQ(moddropNoticeText(big, sizeof big), 1);
    // The text set above has 122 bytes and only its first 95 are kept, so the larger buffer isn't
    // what cuts it.
    EXPECT_EQ(std::string(big), std::string(95, 'X'));
    mdNotice(6000, "caf\xC3\xA9 [ok]");
    EXPECT_EQ(notice(), "CAF\xC3\xA9 [OK]");
}

// A mods setup in a working folder: data/mods is the first root, exe/ the executable's folder.
class Drops : public ::testing::Test {
  protected:
    // Members are initialized in the order of declaration, so dir has to come before the paths
    // built from it.
    tst::TempDir dir;
    std::string exe = dir.file("exe");
    std::string work = dir.file("work");
    std::string in = dir.file("in");
    // Only the path is set here. A test that doesn't create this folder runs without a converter.
    std::string tools = dir.file("exe/prepare-assets");
    // Read before the constructor changes folder, so that the destructor can go back.
    std::string oldCwd = fs::current_path().string();

    Drops() {
        fs::create_directories(exe);
        fs::create_directories(work + "/data/mods");
        fs::create_directories(in);
        sysTestSetExeDir(exe.c_str());
        // The intake names data/mods relative to the working folder, so files land in this test's
        // folder only after this change.
        EXPECT_EQ(chdir(work.c_str()), 0);
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time dir goes away.
    ~Drops() override { EXPECT_EQ(chdir(oldCwd.c_str()), 0); }

    std::string mods() const { return work + "/data/mods"; }
};

// clang-format off
// Records the mod's name, the staged ROM and the mods root, and leaves an imported mod folder;
// "fail.txt" beside it makes it fail with a reason.
const char kConverter[] = R"SH(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    --mod-import) name=$2; shift ;;
    --mod-rom) rom=$2; shift ;;
    --out) out=$2; shift ;;
  esac
  shift
done
here=$(dirname "$0")
cp "$rom" "$here/staged.z64"
echo "$name" >> "$here/runs.txt"
mkdir -p "$out/$name/.import"
if [ -f "$here/fail.txt" ]; then
  printf 'importer: 3\nerror: the base ROM is not the one this mod was made for\n' > "$out/$name/IMPORT.txt"
  exit 2
fi
echo '{}' > "$out/$name/.import/mod.json"
printf 'importer: 3\n' > "$out/$name/IMPORT.txt"
)SH";
// clang-format on

TEST_F(Drops, ADropOnTheWindowIsCopiedImportedOnTheWorkerAndReported) {
    tst::CartridgeBuilder cart(tst::kCartJpn);
    ASSERT_TRUE(cart.write(work + "/data/tamro.jpn-final.z64"));
    fs::create_directories(tools);
    ASSERT_TRUE(tst::writeFile(tools + "/tamro-convert", kConverter));
    // The converter is run as a program, so the script needs its execute bit.
    fs::permissions(tools + "/tamro-convert", fs::perms::owner_all);
    std::string modRom = cart.image();
    // Eight bytes replace eight. The staged ROM can then be told from the base, while its length
    // stays the same.
    modRom.replace(0x1000, 8, "MODBYTES");
    put(in + "/Cool Mod.z64", modRom);
    put(in + "/Bad Mod.z64", modRom);

    // The dummy driver lets SDL's video start without a display.
    ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testing::internal::CaptureStderr();
    // The window layer's pump hands SDL's drop events to the intake.
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_DROPFILE;
    // Whoever takes an SDL_DROPFILE event frees its file name with SDL_free, so the name must come
    // from SDL's allocator.
    ev.drop.file = SDL_strdup((in + "/Cool Mod.z64").c_str());
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    videoPumpEvents();
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 1; }));
    EXPECT_EQ(notice(), "MOD 'COOL MOD' IMPORTED: PICK IT IN F10");

    // The script looks for this file on each run, so it is written only after the first job is
    // done. Both mods have the same bytes, which leaves this file as the cause of the second
    // result.
    ASSERT_TRUE(tst::writeFile(tools + "/fail.txt", "1"));
    moddropHandleDrop((in + "/Bad Mod.z64").c_str());
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 2; }));
    EXPECT_EQ(notice(), "MOD 'BAD MOD' IMPORT FAILED");
    const std::string log = testing::internal::GetCapturedStderr();
    SDL_Quit();

    // Each piece is searched for from the end of the one before, which checks the order too. The
    // lines are split where thread numbers stand, as those change from run to run.
    size_t at = 0;
    for (const std::string& line : std::vector<std::string>{
             "[INFO ] moddrop: drop received on the main thread (",
             "): '" + in + "/Cool Mod.z64'\n",
             "[INFO ] moddrop: worker (thread ",
             ") takes '" + in + "/Cool Mod.z64'\n",
             "[INFO ] moddrop: copied '" + in +
                 "/Cool Mod.z64' to data/mods/Cool Mod.z64 (patch/ROM to import, 1 file)",
             "[INFO ] moddrop: importing 'Cool Mod.z64' on the worker thread (",
             ") via the boot-scan path\n",
             "[INFO ] moddrop: rommodImportFile('Cool Mod.z64') = 0\n",
             "[INFO ] moddrop: mod 'Cool Mod' imported; pick it in F10 > Game > Mod\n",
             "[INFO ] moddrop: rommodImportFile('Bad Mod.z64') = 4\n",
             "[ERROR] moddrop: mod 'Bad Mod' import failed: the base ROM is not the one this mod was made "
             "for (see "
             "data/mods/Bad Mod/IMPORT.txt; delete that folder to retry)\n",
         }) {
        const size_t found = findIn(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing: " << line << "\n" << log;
        at = found + line.size();
    }
    EXPECT_TRUE(tst::readFile(tools + "/staged.z64") == modRom);
    // The script adds the name before it looks for fail.txt, so the failed import is listed as
    // well.
    EXPECT_EQ(tst::readFile(tools + "/runs.txt"), "Cool Mod\nBad Mod\n");
    EXPECT_TRUE(tst::readFile(mods() + "/Cool Mod.z64") == modRom);
}

// Neither a converter nor a base ROM is set up here, so the import ends with 6. The copy in
// data/mods must survive that, since a later launch can import it.
TEST_F(Drops, WithoutAConverterTheDroppedFileStaysForTheNextLaunch) {
    put(in + "/Later.bps", "BPS1");
    testing::internal::CaptureStderr();
    moddropHandleDrop((in + "/Later.bps").c_str());
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 1; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[INFO ] moddrop: rommodImportFile('Later.bps') = 6\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ERROR] moddrop: mod 'Later' not imported: the converter or the base ROM is missing"),
              std::string::npos)
        << log;
    EXPECT_EQ(notice(), "MOD 'LATER' NOT IMPORTED: NO CONVERTER");
    EXPECT_EQ(tst::readFile(mods() + "/Later.bps"), "BPS1");
}

TEST_F(Drops, ANinthDropWhileEightWaitIsRefused) {
    // The hold has to be set before the first drop, or the worker could finish that job and leave
    // one more free place in the queue.
    moddropTestHoldWorker(1);
    testing::internal::CaptureStderr();
    moddropHandleDrop((in + "/first.bps").c_str());
    ASSERT_TRUE(waitFor([] { return moddropTestJobsStarted() == 1; })); // taken, held before its intake
    // None of these files exist. Their jobs fail at the intake but still count as done, so no
    // converter is needed.
    for (int i = 1; i <= 9; i++) {
        moddropHandleDrop((in + "/waiting" + std::to_string(i) + ".bps").c_str());
    }
    // Read while the worker is still held, because the jobs that follow can set notices of their
    // own.
    EXPECT_EQ(notice(), "TOO MANY DROPS WAITING");
    moddropTestHoldWorker(0);
    // One held job and eight waiting ones make nine; the refused drop is in neither counter.
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 9; }));
    const std::string log = testing::internal::GetCapturedStderr();
    // The held job counts in this number: the first waiting drop is behind 1, and the eighth is
    // behind that job and seven others, so 8.
    EXPECT_NE(log.find("'" + in + "/waiting1.bps' (queued behind 1)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("'" + in + "/waiting8.bps' (queued behind 8)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN ] moddrop: '" + in + "/waiting9.bps' refused: 8 drops are already waiting\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("takes '" + in + "/waiting9.bps'"), std::string::npos) << log;
    EXPECT_NE(log.find("takes '" + in + "/waiting8.bps'"), std::string::npos) << log;
    EXPECT_EQ(moddropTestJobsStarted(), 9);
}

TEST_F(Drops, DroppedTextLosesItsSchemeAndEverythingAfterItsFirstLine) {
    put(in + "/My Mod.ips", "PATCH");
    testing::internal::CaptureStderr();
    // One text covers a scheme in mixed case, an escaped space and a CRLF before a second path.
    // The empty and null texts after it must start no job.
    moddropHandleDropText(("FiLe://" + in + "/My%20Mod.ips\r\n/second/line.bps").c_str());
    moddropHandleDropText("");
    moddropHandleDropText(nullptr);
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 1; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("): '" + in + "/My Mod.ips'\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("line.bps"), std::string::npos) << log;
    EXPECT_EQ(moddropTestJobsStarted(), 1);
    EXPECT_EQ(tst::readFile(mods() + "/My Mod.ips"), "PATCH");
}

TEST(DropText, TheNamedPathIsTheFirstLineWithAUrisEscapesDecoded) {
    // Escapes are decoded once, so "%25" becomes a plain "%". A "%" without two hex digits after
    // it stays as it is, also at the end of the text. An empty first line names nothing, even when
    // a path follows.
    const struct {
        const char* text;
        const char* path; // null: names no path
    } cases[] = {
        {"file:///home/u/My%20Mod.bps", "/home/u/My Mod.bps"},
        {"FILE:///home/u/caf%C3%a9.bps", "/home/u/caf\xC3\xA9.bps"},
        {"file:///home/u/100%25.bps", "/home/u/100%.bps"},
        {"file:///home/u/odd%zz%4.bps", "/home/u/odd%zz%4.bps"},
        {"file:///home/u/ends%2", "/home/u/ends%2"},
        {"/home/u/My%20Mod.bps", "/home/u/My%20Mod.bps"}, // a plain path is taken as it stands
        {"file:///home/u/a.bps\r\nfile:///home/u/b.bps", "/home/u/a.bps"},
        {"file:///home/u/a%00.bps.txt", nullptr}, // the NUL would make it another file's name
        {"file://", nullptr},
        {"", nullptr},
        {"\nfile:///home/u/a.bps", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64] = "unchanged";
        EXPECT_EQ(moddropTextPath(c.text, out, sizeof out), c.path != nullptr ? 1 : 0);
        if (c.path != nullptr) {
            EXPECT_STREQ(out, c.path);
        }
    }
    char out[8];
    EXPECT_EQ(moddropTextPath(nullptr, out, sizeof out), 0);
    EXPECT_EQ(moddropTextPath("/a/long/path", out, sizeof out), 0); // never cut to another path
    // Seven characters and the NUL fill the eight bytes exactly, so this is the longest path that
    // fits.
    EXPECT_EQ(moddropTextPath("/a/b.ip", out, sizeof out), 1);
}

TEST(DropText, AUriOfAnotherHostOrADriveNamesNoFileHere) {
    // The result has three values: 1 for a path, 0 for no path and -1 for a URI of another host or
    // a drive. The drive is looked for after decoding, so "C%3A" is caught, while "Ca:" passes
    // because its colon isn't the second character.
    const struct {
        const char* text;
        int result;
        const char* path;
    } cases[] = {
        {"file://nas/share/x.bps", -1, nullptr},
        {"file://NAS", -1, nullptr},
        {"file:////nas/share/x.bps", -1, nullptr},
        {"file://C:/mods/x.bps", -1, nullptr},
        {"file://c:\\mods\\x.bps", -1, nullptr},
        {"file:///C:/mods/x.bps", -1, nullptr},
        {"file:///c:", -1, nullptr},
        {"file:///D:\\mods\\x.bps", -1, nullptr},
        {"file:///C%3A/mods/x.bps", -1, nullptr},
        // This machine by name, and paths that only look like a drive.
        {"file://localhost/home/u/a.bps", 1, "/home/u/a.bps"},
        {"FILE://LocalHost/home/u/a.bps", 1, "/home/u/a.bps"},
        {"file://localhost", 0, nullptr},
        {"file:///Ca:/x.bps", 1, "/Ca:/x.bps"},
        {"/C:/x.bps", 1, "/C:/x.bps"}, // not a URI: taken as it stands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64] = "unchanged";
        EXPECT_EQ(moddropTextPath(c.text, out, sizeof out), c.result);
        // On 0 and -1 the caller's buffer must be left untouched.
        EXPECT_STREQ(out, c.path != nullptr ? c.path : "unchanged");
    }
}

TEST_F(Drops, AUriOfAnotherHostOrADriveIsRefusedByItsForm) {
    // What the host form would name if it were read as a path from the working folder.
    put(work + "/nas/share/Cool Mod.bps", "BPS1");
    // Taken as a baseline, since this test only needs the count to stay the same.
    const int started = moddropTestJobsStarted();
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"file://nas/share/Cool%20Mod.bps\r\n",
         "it is a file:// URI of the host 'nas' (file://host/share/...), a network share this system does "
         "not open; copy the file to this machine and drop the copy"},
        {"file:///C:/mods/Cool%20Mod.bps",
         "it is a file:// URI of a Windows drive (file:///C:/...), which names no path on this system; drop "
         "the file from one of this system's folders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        moddropHandleDropText(c.text);
        const std::string log = testing::internal::GetCapturedStderr();
        // The log quotes the first line with its escapes, whereas the notice shows the decoded
        // file name.
        const std::string line(c.text, strcspn(c.text, "\r\n"));
        // The whole captured text is compared, so no drop or worker line may appear beside the
        // refusal.
        EXPECT_EQ(log, "[WARN ] moddrop: '" + line + "' refused: " + c.reason + "\n");
        EXPECT_EQ(notice(), "NOT A LOCAL FILE: COOL MOD.BPS");
    }
    EXPECT_EQ(moddropTestJobsStarted(), started);
    EXPECT_TRUE(fs::is_empty(mods()));
}

TEST(DropPump, ScriptedDropsArriveAsDropEventsAtTheirFrames) {
    // Entries are split at "|", and the empty one is skipped, which leaves three. A number after
    // "@" is the frame. "@home.bps" isn't a number, so it stays in the path and that drop comes at
    // frame 60, while frame 0 has already passed at the first tick and is pushed there.
    ASSERT_EQ(SDL_setenv("QF_MODDROP", "/x/first.bps@3|/x/at sign@home.bps||/x/third.bps@0", 1), 0);
    ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<std::pair<unsigned, std::string>> got;
    testing::internal::CaptureStderr();
    // Seventy frames go past 60, so a drop pushed twice or too late would show up in the list.
    for (unsigned frame = 1; frame <= 70; frame++) {
        moddropPumpTick(frame);
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_DROPFILE) {
                got.emplace_back(frame, ev.drop.file);
                SDL_free(ev.drop.file);
            }
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    SDL_Quit();
    EXPECT_EQ(got, (std::vector<std::pair<unsigned, std::string>>{
                       {1, "/x/third.bps"}, {3, "/x/first.bps"}, {60, "/x/at sign@home.bps"}}));
    EXPECT_NE(log.find("[INFO ] moddrop: QF_MODDROP armed (3 drops)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO ] moddrop: QF_MODDROP pushed a drop of '/x/first.bps' at frame 3\n"),
              std::string::npos)
        << log;
}

TEST_F(Drops, TheMainLoopLogsTheFrameGapsAroundEachJob) {
    moddropTestSetClock(fakeNow);
    setMs(1000);
    testing::internal::CaptureStderr();
    // Frames 1 to 5 with gaps of 10, 40, 20 and 10 ms.
    const unsigned gapsBefore[] = {0, 10, 40, 20, 10};
    // The ticks fall at 1000, 1010, 1050, 1070 and 1080 ms. Five frames have four gaps between
    // them, the longest being 40 ms.
    unsigned frame = 0;
    uint64_t ms = 1000;
    for (unsigned g : gapsBefore) {
        ms += g;
        setMs(ms);
        moddropPumpTick(++frame);
    }
    // The hold keeps the job running while the fake frames pass; otherwise it could be done before
    // frame 6.
    moddropTestHoldWorker(1);
    moddropHandleDrop((in + "/nothing.bps").c_str());
    ASSERT_TRUE(waitFor([] { return moddropTestJobsStarted() == 1; }));
    moddropPumpTick(frame); // the same frame: the job's start is seen, no gap is counted
    // While it runs: frames 6 and 7, 25 and 70 ms apart.
    for (unsigned g : {25u, 70u}) {
        ms += g;
        setMs(ms);
        moddropPumpTick(++frame);
    }
    moddropTestHoldWorker(0);
    ASSERT_TRUE(waitFor([] { return moddropTestJobsDone() == 1; }));
    // Frame 8 is the first tick after the job's end and the one that logs it. Frames 6, 7 and 8
    // took 25 + 70 + 5 = 100 ms, with 70 as the longest gap.
    ms += 5;
    setMs(ms);
    moddropPumpTick(++frame);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        log.find(
            "[INFO ] moddrop: main loop: job 1 started at frame 5 (longest frame gap over the previous 4 "
            "frames: 40.0 ms)\n"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find(
            "[INFO ] moddrop: main loop: job 1 ('nothing.bps') done at frame 8; the game ran 3 frames in "
            "100 ms meanwhile, longest frame gap 70.0 ms\n"),
        std::string::npos)
        << log;
}

TEST_F(Drops, PathsOnTheCommandLineAreTakenInBeforeTheScanAndReportedAfter) {
    // The value of "--mod" names a real file, so only its place after the option keeps it out. The
    // missing path is ignored and doesn't use up one of the eight places.
    std::vector<std::string> args = {"tamro.jpn", "--mod", in + "/named.bps", "-fresh", in + "/missing.bps"};
    put(in + "/named.bps", "not taken: the value of --mod");
    put(in + "/bad.txt", "refused by the intake, still counted");
    args.push_back(in + "/bad.txt");
    for (int i = 1; i <= 8; i++) {
        put(in + "/p" + std::to_string(i) + ".ips", "PATCH" + std::to_string(i));
        args.push_back(in + "/p" + std::to_string(i) + ".ips");
    }
    // The pointers are taken once args is complete, because a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    testing::internal::CaptureStderr();
    moddropBootArgs(int(argv.size()), argv.data());
    const std::string taken = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken.find("named.bps"), std::string::npos) << taken;
    EXPECT_NE(
        taken.find("[WARN ] moddrop: argument '" + in + "/missing.bps' is not a file or folder; ignored\n"),
        std::string::npos)
        << taken;
    EXPECT_NE(taken.find("[INFO ] moddrop: path argument '" + in +
                         "/p1.ips' (a drop on the exe): adding it before the boot import\n"),
              std::string::npos)
        << taken;
    EXPECT_NE(taken.find("[WARN ] moddrop: argument '" + in + "/p8.ips' ignored (at most 8 per launch)\n"),
              std::string::npos)
        << taken;
    // The refused bad.txt uses the first of the eight places, so p1 to p7 fill the rest and p8 is
    // one too many.
    for (int i = 1; i <= 7; i++) {
        EXPECT_EQ(tst::readFile(mods() + "/p" + std::to_string(i) + ".ips"), "PATCH" + std::to_string(i));
    }
    EXPECT_FALSE(fs::exists(mods() + "/p8.ips"));
    EXPECT_EQ(moddropTestJobsStarted(), 0); // taken in on this thread, not the worker

    // The scan imported p2 meanwhile; each kept one is reported once.
    put(mods() + "/p2/IMPORT.txt", "importer: 3\n");
    // The scan is played by hand: p2 gets the files of an imported mod, while the other kept
    // patches get none.
    put(mods() + "/p2/.import/mod.json", "{}");
    testing::internal::CaptureStderr();
    moddropBootReport();
    moddropBootReport();
    const std::string report = testing::internal::GetCapturedStderr();
    size_t n = 0;
    for (size_t at = report.find("not imported"); at != std::string::npos;
         at = report.find("not imported", at + 1)) {
        n++;
    }
    // Seven patches were kept and p2 is imported, which leaves six. A second report that repeated
    // them would make twelve, and bad.txt isn't reported again.
    EXPECT_EQ(n, 6u) << report;
    EXPECT_NE(report.find("[INFO ] moddrop: mod 'p2' imported; pick it in F10 > Game > Mod\n"),
              std::string::npos)
        << report;
}

} // namespace
