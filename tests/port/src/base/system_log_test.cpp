// The log: line shape, writer thread and ring, size cap, rotation, appends, fatal exit.
// Every TEST runs in its own process, so each may open the log once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/system.h"
#include "base/system_testhooks.h"
#include "tempdir.h"

namespace {

// Points fd 2 at a file for the life of the object.
class StderrToFile {
  public:
    // Buffered text is flushed to the old target before the switch. After dup2, descriptor 2 keeps
    // the file open by itself, so fd can be closed.
    explicit StderrToFile(const std::string& path) {
        fflush(stderr);
        saved_ = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile() { restore(); }
    // Tests call this before reading the file back, and the destructor calls it again; saved_ set
    // to -1 turns the second call into nothing.
    void restore() {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }

  private:
    // The duplicate of the real standard error, owned until restore closes it; -1 means there is
    // nothing to put back.
    int saved_ = -1;
};

// A temporary working folder with a "data" folder, made current; stderr captured in it.
class LogTest : public ::testing::Test {
  protected:
    // The switch is cleared so that a value from the caller's environment cannot change the mode;
    // tests that want synchronous lines set it themselves before opening the log.
    void SetUp() override {
        unsetenv("QF_LOGSYNC");
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        ASSERT_EQ(mkdir("data", 0755), 0);
    }
    // Leaves the temporary folder before dir is destroyed along with the fixture.
    void TearDown() override { (void)chdir("/"); }

    std::string logText() const { return tst::readFile(dir.file("data/tamro.log")); }
    std::string errText() const { return tst::readFile(dir.file("stderr.txt")); }

    tst::TempDir dir;
};

std::string numbered(int i) {
    char buf[32];
    snprintf(buf, sizeof buf, "[INFO ] line %04d\n", i);
    return buf;
}

// Logging works before sysLogOpenFile, and a line logged then does not create the file.
TEST_F(LogTest, LinesBeforeOpeningGoToStderrOnly) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogPrintf(LOG_INFO, "early %d", 1);
    err.restore();
    EXPECT_EQ(errText(), "[INFO ] early 1\n");
    EXPECT_FALSE(tst::fileExists(dir.file("data/tamro.log")));
}

// Levels outside the known ones are pulled to the nearest end: -1 is tagged as an error, 5 and 99
// as debug. File and standard error must carry the same text.
TEST_F(LogTest, EachLevelHasItsFiveCharacterTag) {
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    const struct {
        int level;
        const char* line;
    } cases[] = {
        {LOG_ERROR, "[ERROR] t\n"}, {LOG_WARNING, "[WARN ] t\n"}, {LOG_NOTE, "[NOTE ] t\n"},
        {LOG_INFO, "[INFO ] t\n"},  {LOG_DEBUG, "[DEBUG] t\n"},   {5, "[DEBUG] t\n"},
        {99, "[DEBUG] t\n"},        {-1, "[ERROR] t\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        sysLogPrintf(c.level, "%s", "t");
        expected += c.line;
    }
    err.restore();
    EXPECT_EQ(logText(), expected);
    EXPECT_EQ(errText(), expected);
}

TEST_F(LogTest, LongTextIsCutTo1022CharactersAndEmptyTextLeavesTheTag) {
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    std::string big(5000, 'x');
    sysLogPrintf(LOG_INFO, "%s", big.c_str());
    sysLogPrintf(LOG_WARNING, "%s", "");
    sysLogPrintf(LOG_NOTE, nullptr);
    err.restore();
    // The limit of 1022 includes the 8 characters of the tag and its space, which leaves 1014 for
    // the text; the newline comes on top. A null format acts like empty text.
    std::string expected = "[INFO ] " + std::string(1022 - 8, 'x') + "\n" + "[WARN ] \n" + "[NOTE ] \n";
    EXPECT_EQ(logText(), expected);
    EXPECT_EQ(logText().find('\n'), 1022u);
}

// With the writer held, the two lower levels stay in the queue and the file stays empty. The error
// line does not wait: it first writes out what is queued and then itself, so the order is kept
// even though the writer never ran.
TEST_F(LogTest, QueuedLinesWaitForTheWriterAndAnErrorLineFollowsThem) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogTestHoldWriter(1);
    sysLogPrintf(LOG_INFO, "a");
    sysLogPrintf(LOG_DEBUG, "b");
    EXPECT_EQ(logText(), "");
    sysLogPrintf(LOG_ERROR, "c");
    const std::string expected = "[INFO ] a\n[DEBUG] b\n[ERROR] c\n";
    EXPECT_EQ(logText(), expected);
    err.restore();
    EXPECT_EQ(errText(), expected);
}

TEST_F(LogTest, WriterThreadDrainsOnItsOwn) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "by the writer");
    // Nobody drains but the writer; wait for its work (the deadline only guards a hang).
    const u64 deadline = sysGetMicroseconds() + 30000000;
    while (logText().empty() && sysGetMicroseconds() < deadline) {
        // Sleeping between looks gives the writer time to run. No drain call may be added here, or
        // the test would no longer show that the thread works alone.
        sysSleep(1000);
    }
    EXPECT_EQ(logText(), "[INFO ] by the writer\n");
}

// The ring holds 2048 lines. With the writer held, number 2049 (index 2048) finds no room, so the
// newest line is lost and the older ones stay. The drain reports the loss first, then writes the
// survivors in order.
TEST_F(LogTest, FullRingDropsTheOverflowAndReportsItBeforeTheSurvivors) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogTestHoldWriter(1);
    for (int i = 0; i < 2049; i++) {
        sysLogPrintf(LOG_INFO, "line %04d", i);
    }
    sysLogDrain(1);
    std::string expected = "[WARN ] log: 1 line(s) dropped (ring full)\n";
    for (int i = 0; i < 2048; i++) {
        expected += numbered(i);
    }
    EXPECT_EQ(logText(), expected);
    err.restore();
    EXPECT_EQ(errText(), expected);
}

TEST_F(LogTest, LinesFromManyThreadsKeepEachThreadsOrder) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    // 4 threads of 400 lines make 1600, below the 2048 the ring holds.
    constexpr int kThreads = 4;
    constexpr int kLines = 400; // all fit in the ring, so none is dropped
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; i++) {
                sysLogPrintf(LOG_INFO, "t%d %d", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    sysLogDrain(1);
    // For each thread, the number its next line must carry. Lines of different threads may mix
    // freely; a gap, a repeat or a swap within one thread fails.
    std::vector<int> next(kThreads, 0);
    std::string text = logText();
    size_t pos = 0;
    int total = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        int t = -1;
        int i = -1;
        // The pattern is matched from the start of a line, so a line torn by another thread would
        // not give both numbers.
        ASSERT_EQ(sscanf(text.c_str() + pos, "[INFO ] t%d %d", &t, &i), 2);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[t]);
        next[t] = i + 1;
        total++;
        pos = end + 1;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

// The switch is read when the log opens, so every case needs a fresh process.
TEST(LogSyncSwitch, DecidesBetweenWriterThreadAndSynchronousLines) {
    // In this table unset, empty and values beginning with 0 keep the writer thread, even "0x";
    // "yes" and "10" select synchronous lines.
    const struct {
        const char* value; // nullptr: unset
        bool sync;
    } cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"0x", false}, {"1", true}, {"yes", true}, {"10", true},
    };
    for (const auto& c : cases) {
        tst::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
        const std::string logPath = dir.file("data/tamro.log");
        EXPECT_EXIT(
            {
                if (chdir(dir.path().c_str()) != 0) {
                    // A code of its own tells a failed setup from a wrong result, which exits with
                    // 1. Assertions are of no use here, because only the exit code reaches the
                    // parent.
                    _exit(3);
                }
                if (c.value) {
                    setenv("QF_LOGSYNC", c.value, 1);
                } else {
                    unsetenv("QF_LOGSYNC");
                }
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, 2);
                sysLogOpenFile();
                sysLogTestHoldWriter(1);
                sysLogPrintf(LOG_INFO, "probe");
                bool written = tst::readFile(logPath) == "[INFO ] probe\n";
                _exit(written == c.sync ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "QF_LOGSYNC=" << (c.value ? c.value : "(unset)");
    }
}

// The line that crosses the limit is still written whole: after 8,200 lines the file holds
// 8,388,600 bytes, and the next one takes it to 8,389,623. Then comes the note, and the last two
// lines go to standard error alone.
TEST_F(LogTest, FileStopsAtTheSizeCapWithOneNote) {
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    // Lines of 1,023 bytes: 8,200 of them stay within 8,388,607 bytes, the 8,201st passes it.
    const std::string body(1014, 'y');
    std::string expectedFile;
    expectedFile.reserve(8201 * 1023 + 80);
    for (int i = 0; i < 8203; i++) {
        char head[16];
        snprintf(head, sizeof head, "%05d", i);
        // The five digits replace the first five characters of the body, so the text stays at
        // 1014: 8 for the tag, 1014 and a newline make 1023.
        sysLogPrintf(LOG_INFO, "%s%s", head, body.c_str() + 5);
        if (i < 8201) {
            expectedFile += "[INFO ] " + std::string(head) + body.substr(5) + "\n";
        }
    }
    expectedFile += "[NOTE ] log: size cap reached, further lines go to stderr only\n";
    err.restore();
    const std::string text = logText();
    // The size is compared first because it gives a readable failure; the full comparison prints
    // only true or false, not 8 MB of text.
    EXPECT_EQ(text.size(), expectedFile.size());
    EXPECT_TRUE(text == expectedFile);
    const std::string errs = errText();
    EXPECT_EQ(errs.size(), 8203u * 1023u);
    // The note goes into the file only, which is why the size above is exactly 8,203 lines.
    EXPECT_EQ(errs.find("size cap"), std::string::npos);
}

// Opening moves the current log over the older one, so just one earlier run is kept, and the new
// file starts empty.
TEST_F(LogTest, PreviousRunsLogIsKeptAsPrevLog) {
    ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.log"), "last run\n"));
    ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.prev.log"), "run before\n"));
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "this run");
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.prev.log")), "last run\n");
    EXPECT_EQ(logText(), "[INFO ] this run\n");
}

// If it stayed, the old file would look like the log of the run just before this one.
TEST_F(LogTest, WithoutACurrentLogTheOldPrevLogGoes) {
    ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.prev.log"), "run before\n"));
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    EXPECT_FALSE(tst::fileExists(dir.file("data/tamro.prev.log")));
    EXPECT_TRUE(tst::fileExists(dir.file("data/tamro.log")));
}

// A second open must neither cut the file nor rotate it; a rotation would have moved "one" into
// the prev log.
TEST_F(LogTest, SecondOpenDoesNothing) {
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "one");
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "two");
    EXPECT_EQ(logText(), "[INFO ] one\n[INFO ] two\n");
    EXPECT_FALSE(tst::fileExists(dir.file("data/tamro.prev.log")));
}

// The working folder and the executable's folder are kept apart to show which one counts: the log
// and its new data folder appear under bin, and nothing appears under work.
TEST(LogFolder, MissingDataFolderBesideTheExecutableIsCreated) {
    tst::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.file("work").c_str()), 0);
    sysTestSetExeDir(dir.file("bin").c_str());
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "fresh machine");
    EXPECT_EQ(tst::readFile(dir.file("bin/data/tamro.log")), "[INFO ] fresh machine\n");
    EXPECT_FALSE(tst::fileExists(dir.file("work/data")));
    (void)chdir("/");
}

TEST(LogFolder, UnopenableLogWarnsAndStaysOnStderr) {
    tst::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // A plain file named "data" stands where the folder should be, so the log inside it cannot be
    // opened.
    ASSERT_TRUE(tst::writeFile(dir.file("data"), "a file, not a folder"));
    unsetenv("QF_LOGSYNC");
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogPrintf(LOG_INFO, "still here");
    err.restore();
    // No writer thread: the line is on stderr as soon as the call returns.
    EXPECT_EQ(tst::readFile(dir.file("stderr.txt")),
              "[WARN ] log: cannot open data/tamro.log, stderr only\n[INFO ] still here\n");
    (void)chdir("/");
}

// The writer is held, so the line can reach the file only through the close call itself.
TEST_F(LogTest, CloseFileDrainsAndFlushes) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogTestHoldWriter(1);
    sysLogPrintf(LOG_NOTE, "pending");
    sysLogCloseFile();
    EXPECT_EQ(logText(), "[NOTE ] pending\n");
}

// exit runs the exit handlers, which _exit would skip. As the writer is held, the queued line gets
// out only if the way through exit drains it. The code 7 must come through unchanged.
TEST(LogExit, QueuedLinesReachTheFileWhenTheProcessExits) {
    tst::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            if (chdir(dir.path().c_str()) != 0) {
                _exit(3);
            }
            unsetenv("QF_LOGSYNC");
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            sysLogOpenFile();
            sysLogTestHoldWriter(1);
            sysLogPrintf(LOG_INFO, "last words");
            exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    // The child has ended by now, so the parent reads the final state of the file.
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.log")), "[INFO ] last words\n");
}

// The pattern is matched against the child's standard error, which is why it is not redirected
// here. A child that failed its setup would also end with an error, but without the expected text.
TEST(LogFatal, WritesTheFatalLineAfterQueuedLinesAndAborts) {
    tst::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    EXPECT_DEATH(
        {
            if (chdir(dir.path().c_str()) != 0) {
                _exit(3);
            }
            unsetenv("QF_LOGSYNC");
            sysLogOpenFile();
            sysLogTestHoldWriter(1);
            sysLogPrintf(LOG_INFO, "queued");
            sysFatalError("boom %d", 7);
        },
        "\\[INFO \\] queued\n\\[FATAL\\] boom 7\n");
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.log")), "[INFO ] queued\n[FATAL] boom 7\n");
}

TEST(LogFatal, LongFatalTextIsCut) {
    tst::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    const std::string big(3000, 'z');
    EXPECT_DEATH(
        {
            if (chdir(dir.path().c_str()) != 0) {
                _exit(3);
            }
            setenv("QF_LOGSYNC", "1", 1);
            sysLogOpenFile();
            sysFatalError("%s", big.c_str());
        },
        "FATAL");
    // The same limit as for ordinary lines: 8 characters of tag and 1014 of text make 1022.
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.log")), "[FATAL] " + std::string(1014, 'z') + "\n");
}

// With the writer held, none of the appends touches the disk until the drain. A null path or text
// is ignored, and the append into a missing folder is lost without stopping the one queued after
// it.
TEST_F(LogTest, AppendsWaitForTheWriterInOrder) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogTestHoldWriter(1);
    const std::string out = dir.file("append.txt");
    sysAppendFileAsync(out.c_str(), "one,");
    sysAppendFileAsync(out.c_str(), "two,");
    sysAppendFileAsync(nullptr, "x");
    sysAppendFileAsync(out.c_str(), nullptr);
    sysAppendFileAsync(dir.file("no/such/folder/f").c_str(), "lost");
    sysAppendFileAsync(out.c_str(), std::string(300, 'L').c_str());
    EXPECT_FALSE(tst::fileExists(out));
    sysLogDrain(1);
    // The text of one queued append is cut to 159 characters, here from 300.
    EXPECT_EQ(tst::readFile(out), "one,two," + std::string(159, 'L'));
}

// The append queue has 256 places. The next append finds it full and is written by the caller at
// once, before the ones still waiting, so order across the two ways is not kept.
TEST_F(LogTest, AppendsBeyondTheQueueOrWithLongPathsHappenAtOnce) {
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    sysLogTestHoldWriter(1);
    const std::string queued = dir.file("queued.txt");
    const std::string direct = dir.file("direct.txt");
    for (int i = 0; i < 256; i++) {
        sysAppendFileAsync(queued.c_str(), "q");
    }
    sysAppendFileAsync(direct.c_str(), "now");
    EXPECT_EQ(tst::readFile(direct), "now");

    // A path the queue cannot hold whole is not cut into some other name.
    std::string deep = dir.path();
    // Three folder names of 200 characters are used because Linux limits a single name to 255;
    // together they pass the 511 checked below.
    for (char c : {'a', 'b', 'c'}) {
        deep += "/" + std::string(200, c);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string longPath = deep + "/long.txt";
    ASSERT_GT(longPath.size(), 511u);
    sysAppendFileAsync(longPath.c_str(), "whole");
    EXPECT_EQ(tst::readFile(longPath), "whole");

    // The direct writes did not push out the waiting appends; only the drain does.
    EXPECT_FALSE(tst::fileExists(queued));
    sysLogDrain(1);
    EXPECT_EQ(tst::readFile(queued), std::string(256, 'q'));
}

// The log is never opened here, so there is no writer to hand the work to, and the file is
// complete when the calls return.
TEST(LogAppend, WithoutTheWriterAppendsAtOnce) {
    tst::TempDir dir;
    const std::string out = dir.file("now.txt");
    sysAppendFileAsync(out.c_str(), "a");
    sysAppendFileAsync(out.c_str(), "b");
    EXPECT_EQ(tst::readFile(out), "ab");
}

// The logged pair of times is caught between readings taken just before and just after the call,
// once on each clock, so no fixed tolerance is needed.
TEST_F(LogTest, ClockCorrelationTiesTheMicrosecondClockToWallTime) {
    setenv("QF_LOGSYNC", "1", 1);
    StderrToFile err(dir.file("stderr.txt"));
    sysLogOpenFile();
    timespec before;
    clock_gettime(CLOCK_REALTIME, &before);
    u64 usBefore = sysGetMicroseconds();
    sysLogClockCorrelation();
    u64 usAfter = sysGetMicroseconds();
    timespec after;
    clock_gettime(CLOCK_REALTIME, &after);

    std::smatch m;
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string text = logText();
    ASSERT_TRUE(std::regex_match(
        text, m, std::regex(R"(\[NOTE \] D1188 clock: us=(\d+) filetime=(\d+) \(\+-(\d+)\)\n)")))
        << text;
    u64 us = std::stoull(m[1]);
    u64 fileTime = std::stoull(m[2]);
    // File time counts steps of 100 nanoseconds from the year 1601; the constant is the number of
    // seconds from there to the Unix epoch in 1970.
    auto toFileTime = [](const timespec& ts) {
        return (static_cast<u64>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<u64>(ts.tv_nsec) / 100u;
    };
    EXPECT_GE(us, usBefore);
    EXPECT_LE(us, usAfter);
    EXPECT_GE(fileTime, toFileTime(before));
    EXPECT_LE(fileTime, toFileTime(after));
    // The logged error is half the width of a window that must lie inside the outer readings: if
    // those are 400 steps apart, it may be at most 200.
    EXPECT_LE(std::stoull(m[3]), (toFileTime(after) - toFileTime(before)) / 2);
}

} // namespace
