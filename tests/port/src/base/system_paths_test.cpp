// The "$S/" and "$E/" roots, the executable's folder and the program's load address.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/system.h"
#include "tempdir.h"

namespace {

// Reads the folder from the kernel's link to the running program, so the expected value doesn't
// depend on the functions under test. The result has no slash at its end, which is why the rows
// below add "/" themselves.
std::string exeFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

TEST(SystemPaths, ExeDirIsTheRunningProgramsFolder) {
    EXPECT_EQ(std::string(sysGetExeDir()), exeFolder());
}

TEST(SystemPaths, RootsResolveByTheDataEntryOfTheCurrentFolder) {
    tst::TempDir dir;
    // "data" is looked up relative to the current folder, so the test moves into an empty one
    // where it alone decides whether that entry exists.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string exe = exeFolder();
    enum Data { kNone, kFolder, kFile };
    const struct {
        Data data;
        const char* in;
        std::string out;
    } cases[] = {
        {kNone, "$S/tamro.ini", exe + "/data/tamro.ini"},
        {kNone, "$S/mods/a/b.bin", exe + "/data/mods/a/b.bin"},
        {kNone, "$E/tamro-convert", exe + "/tamro-convert"},
        {kNone, "$E/", exe + "/"},
        {kNone, "plain/relative.txt", "plain/relative.txt"},
        {kNone, "/abs/path", "/abs/path"},
        {kNone, "$Sdata", "$Sdata"},
        {kNone, "$s/x", "$s/x"},
        {kNone, "$X/x", "$X/x"},
        {kNone, "", ""},
        {kFolder, "$S/tamro.ini", "data/tamro.ini"},
        {kFolder, "$E/x", exe + "/x"},
        {kFile, "$S/tamro.eep", "data/tamro.eep"},
    };
    for (const auto& c : cases) {
        // An entry left by the row before would change the root, so each row starts without one;
        // remove_all takes a folder, a file or nothing at all.
        std::filesystem::remove_all(dir.file("data"));
        if (c.data == kFolder) {
            ASSERT_EQ(mkdir("data", 0755), 0);
        } else if (c.data == kFile) {
            // Existence alone decides: with a plain file named "data", "$S/tamro.eep" still
            // becomes "data/tamro.eep".
            ASSERT_TRUE(tst::writeFile("data", "x"));
        }
        EXPECT_EQ(std::string(sysResolvePath(c.in)), c.out) << c.in << " data=" << c.data;
    }
    EXPECT_STREQ(sysResolvePath(nullptr), "");
    (void)chdir("/");
}

TEST(SystemPaths, ResultsAreCutTo1023Characters) {
    const std::string tail(2000, 'p');
    const std::string plain = sysResolvePath(tail.c_str());
    EXPECT_EQ(plain, tail.substr(0, 1023));
    const std::string joined = sysResolvePath(("$E/" + tail).c_str());
    // The limit covers the joined path: the folder and its slash use up part of the 1023, so fewer
    // of the 2000 letters fit than in the plain case.
    EXPECT_EQ(joined.size(), 1023u);
    EXPECT_EQ(joined.rfind(exeFolder() + "/", 0), 0u);
}

TEST(SystemPaths, EachThreadHasItsOwnBuffer) {
    const char* mine = sysResolvePath("$E/main-thread");
    const char* theirs = nullptr;
    std::string theirText;
    std::thread t([&] {
        theirs = sysResolvePath("$E/other-thread");
        // Copied while the thread still runs, since its buffer may end with it. After the join
        // only the pointer's value is compared, and nothing is read through it.
        theirText = theirs;
    });
    t.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::string(mine), exeFolder() + "/main-thread");
    EXPECT_EQ(theirText, exeFolder() + "/other-thread");
    // The same thread's next call reuses its buffer.
    EXPECT_EQ(sysResolvePath("again"), mine);
}

TEST(SystemImage, BaseIsTheLoadAddressOfTheProgram) {
    Dl_info info{};
    // dladdr looks up the loaded object that contains this function and gives its base, a second
    // source for the address.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&sysImageBase), &info), 0);
    EXPECT_EQ(sysImageBase(), info.dli_fbase);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    EXPECT_EQ(memcmp(sysImageBase(),
                     "\x7f"
                     "ELF",
                     4),
              0);
}

} // namespace
