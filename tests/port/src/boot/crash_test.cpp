// The crash report: the deliberate crash of the real program (report, backtrace through the
// nested calls, ended by the fault's own signal), the inert values, the walk's limit, a
// stack overflow and an abort, and the handler installed once however often it is asked.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "boot/crash.h"
#include "process.h"
#include "tempdir.h"

namespace {

// Runs the real program with dir as its working folder, so the crash report lands in dir and the
// log in dir/data, where the tests read them.
tst::ProcessResult runCrashTest(const tst::TempDir& dir, const std::string& value) {
    mkdir(dir.file("data").c_str(), 0755);
    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_NOMSGBOX", "1"}, {"QF_CRASHTEST", value}};
    return tst::runProcess({TAMRO_JPN_EXE}, opt);
}

// The "va=" offsets of the backtrace's frames, in order.
std::vector<std::string> frameOffsets(const std::string& report) {
    std::vector<std::string> out;
    // Group 1 is the module's name and group 2 its "va=" offset; the absolute addresses before
    // them are matched but not kept.
    const std::regex frame(R"(#\d\d: 0x[0-9a-f]+  \[0x[0-9a-f]+\]\+[0-9a-f]+ (\S+) va=(0x[0-9a-f]+))");
    for (std::sregex_iterator it(report.begin(), report.end(), frame), end; it != end; ++it) {
        // Offsets into other modules mean nothing to addr2line on this program. They keep a
        // placeholder so that index i is still frame #i.
        out.push_back((*it)[1].str() == "tamro.jpn" ? (*it)[2].str() : std::string("other"));
    }
    return out;
}

// Function names for program offsets, by addr2line (binutils): each entry lists the function
// and those inlined at that place.
std::vector<std::string> functionsAt(const std::vector<std::string>& offsets) {
    std::vector<std::string> out;
    for (const std::string& off : offsets) {
        if (off == "other") {
            out.push_back("other");
            continue;
        }
        // With -i, the functions inlined at that place too (innermost first).
        auto r = tst::runProcess({"/usr/bin/addr2line", "-f", "-C", "-i", "-e", TAMRO_JPN_EXE, off});
        out.push_back(r.out);
    }
    return out;
}

TEST(CrashReport, DeliberateCrashIsReportedAndEndsWithTheFault) {
    tst::TempDir dir;
    // The value sets the depth of the nested calls: 3 puts three crashTestRecurse frames on top of
    // their caller.
    const auto r = runCrashTest(dir, "3");
    // The report must not swallow the crash: the process still has to die by the signal itself,
    // not by an ordinary exit.
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    const std::string report = tst::readFile(dir.file("tamro.crash.log"));
    // 0x0b is 11, the number of SIGSEGV. rfind with position 0 can match only at the start, so
    // nothing may come before this header.
    ASSERT_EQ(report.rfind("Crash!\n\nEXCEPTION: 0x0000000b\nPC: 0x", 0), 0u) << report;
    EXPECT_NE(report.find("\nFAULT ADDR: 0x0\n"), std::string::npos) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\nSTACK@RSP:( 0x[0-9a-f]+){16}\n)"))) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\nthread stack: 0x[0-9a-f]+\.\.0x[0-9a-f]+  Rsp=)")));
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\nMAIN MODULE: \[0x[0-9a-f]+\]\n)")));
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\nBACKTRACE:\n#00: [^\n]*  \(crash PC\)\n#01: )")))
        << report;

    const auto fns = functionsAt(frameOffsets(report));
    ASSERT_GE(fns.size(), 4u) << report;
    for (int i = 0; i < 3; i++) {
        // addr2line lists the innermost function first, so matching at position 0 checks the
        // function the frame is really in, not one it was inlined into.
        EXPECT_EQ(fns[i].rfind("(anonymous namespace)::crashTestRecurse(int)\n", 0), 0u)
            << "frame " << i << ": " << fns[i];
    }
    EXPECT_EQ(fns[3].find("crashTestRecurse"), std::string::npos) << "exactly three nested calls";
    // crashInit, or the start-up itself when the optimiser made crashInit's last call a jump.
    EXPECT_TRUE(fns[3].find("crashInit") != std::string::npos || fns[3].find("SDL_main") != std::string::npos)
        << fns[3];

    // The report also goes to the log line by line, behind the log's own level prefix.
    const std::string log = tst::readFile(dir.file("data/tamro.log"));
    EXPECT_NE(log.find("[WARN ] QF_CRASHTEST=3: faulting deliberately\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ERROR] FATAL: EXCEPTION: 0x0000000b\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  (crash PC)\n"), std::string::npos) << log;
}

TEST(CrashReport, ZeroNegativeAndEmptyValuesDoNothing) {
    for (const char* value : {"0", "-1", ""}) {
        tst::TempDir dir;
        const auto r = runCrashTest(dir, value);
        EXPECT_EQ(r.signal, 0) << value;
        EXPECT_EQ(r.exitCode, 1) << value << ": the usual end without a cartridge";
        EXPECT_FALSE(tst::fileExists(dir.file("tamro.crash.log"))) << value;
        EXPECT_EQ(tst::readFile(dir.file("data/tamro.log")).find("faulting deliberately"), std::string::npos);
    }
}

TEST(CrashReport, DeepStacksEndAfter32FramesWithAnEllipsis) {
    tst::TempDir dir;
    const auto r = runCrashTest(dir, "100"); // 64 nested calls
    EXPECT_EQ(r.signal, SIGSEGV);
    const std::string report = tst::readFile(dir.file("tamro.crash.log"));
    // Numbering starts at #00, so 32 frames end at #31. The 64 calls are well past that, and the
    // ellipsis marks the cut.
    EXPECT_NE(report.find("\n#31: "), std::string::npos) << report;
    EXPECT_EQ(report.find("\n#32: "), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 5), "\n...\n") << report;
}

// Runs `body` in a child process working in `dir`; returns its wait status.
template <typename F> int inChild(const tst::TempDir& dir, F body) {
    // Output still buffered at the fork would exist in both processes and could be written twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) {
            _exit(99);
        }
        body();
        // _exit ends the child without exit handlers or a return into the test runner. Status 0
        // means that body came back, 99 that the folder couldn't be entered.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Being volatile, it has to be read on each call, so the compiler can't work out that the
// recursion never ends.
volatile bool s_deeper = true;

// Uses up the stack with real frames. Each call holds at least the 512 bytes of pad, so 8 MiB is
// gone in fewer than 16384 calls. Reading pad[0] after the inner call keeps that call from
// becoming a jump that reuses the frame.
__attribute__((noinline)) int overflow(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    const int r = (s_deeper ? overflow(depth + 1) : 0) + pad[0];
    asm volatile("" ::: "memory");
    return r;
}

TEST(CrashReport, StackOverflowAndAbortAreReported) {
    const struct {
        const char* name;
        void (*cause)();
        int signal;
        const char* line;
    } cases[] = {
        {"stack overflow", [] { overflow(0); }, SIGSEGV, "EXCEPTION: 0x0000000b\n"},
        {"abort", [] { abort(); }, SIGABRT, "EXCEPTION: 0x00000006\n"},
    };
    for (const auto& c : cases) {
        tst::TempDir dir;
        const int status = inChild(dir, [&] {
            // Installed in the child only, so the test process keeps its own signal actions.
            crashInit();
            c.cause();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        const std::string report = tst::readFile(dir.file("tamro.crash.log"));
        EXPECT_EQ(report.rfind(std::string("Crash!\n\n") + c.line, 0), 0u) << c.name << "\n" << report;
        EXPECT_NE(report.find("BACKTRACE"), std::string::npos) << c.name;
    }
}

TEST(CrashReport, ASecondInitKeepsTheFirstInstallation) {
    tst::TempDir dir;
    const int status = inChild(dir, [] {
        struct sigaction before, after;
        sigaction(SIGSEGV, nullptr, &before);
        crashInit();
        crashInit(); // the debug registry's second call
        crashShutdown();
        sigaction(SIGSEGV, nullptr, &after);
        // The comparison travels back as the exit status, since a check failing in the child
        // wouldn't be counted in the parent. Had the second call saved the crash handler as the
        // earlier action, shutdown would put that back and this would give 1.
        _exit(after.sa_sigaction == before.sa_sigaction ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "shutdown must restore the action found first, not the handler itself";
}

TEST(CrashReport, UnderATracerNoReportIsWrittenAndTheFaultReachesTheTracer) {
    tst::TempDir dir;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // PTRACE_TRACEME makes the parent the tracer, so from here each signal stops the child and
        // is reported to the parent's waitpid first.
        if (chdir(dir.path().c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(99);
        }
        raise(SIGSTOP);           // let the tracer take over
        signal(SIGSEGV, SIG_DFL); // the action crashInit finds (not a sanitizer's)
        crashInit();
        crashTestFaultForTests();
        _exit(0);
    }
    // The tracer: pass every signal on, count the access faults seen.
    int segvStops = 0;
    int status = 0;
    for (;;) {
        // A status that isn't a stop means the child has ended, and it is kept for the checks
        // below.
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            break;
        }
        const int sig = WSTOPSIG(status);
        segvStops += sig == SIGSEGV;
        // Guards against a fault that repeats forever. After the kill, the next waitpid reports
        // the child's end and the loop leaves.
        if (segvStops > 5) {
            kill(pid, SIGKILL);
            continue;
        }
        // The starting SIGSTOP is dropped by passing 0, as delivering it would stop the child
        // again. Other signals go through: the first SIGSEGV reaches the handler, the second the
        // default action.
        ptrace(PTRACE_CONT, pid, nullptr,
               reinterpret_cast<void*>(static_cast<intptr_t>(sig == SIGSTOP ? 0 : sig)));
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the default action ends it";
    EXPECT_EQ(segvStops, 2) << "the fault, then the same instruction again with the handler out of the way";
    EXPECT_FALSE(tst::fileExists(dir.file("tamro.crash.log")));
}

} // namespace
