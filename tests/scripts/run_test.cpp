// scripts/run.sh in a tree of its own, with stand-ins for the build script and the program: a
// failed build shows its errors and starts nothing; a good one stays quiet and hands over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
    tst::TempDir dir;
    std::string root = dir.file("clone");

    Tree(const std::string& buildOutput, int buildCode) {
        fs::create_directories(root + "/scripts");
        fs::create_directories(root + "/build/release/bin");
        fs::copy_file(std::string(TAMRO_SOURCE_DIR) + "/scripts/run.sh", root + "/scripts/run.sh");
        // The stand-in build prints what a build would, as it stands, and ends with its code.
        EXPECT_TRUE(tst::writeFile(dir.file("build-output.txt"), buildOutput));
        script("scripts/build.sh",
               "cat \"" + dir.file("build-output.txt") + "\"\nexit " + std::to_string(buildCode) + "\n");
        script("build/release/bin/tamro.jpn", "printf '[%s]\\n' \"$@\" > \"" + dir.file("started.txt") +
                                                  "\"\necho program running\nexit 5\n");
    }
    void script(const std::string& rel, const std::string& body) const {
        const std::string p = root + "/" + rel;
        ASSERT_TRUE(tst::writeFile(p, "#!/bin/sh\n" + body));
        chmod(p.c_str(), 0755);
    }
    tst::ProcessResult run() const {
        return tst::runProcess({"/bin/bash", root + "/scripts/run.sh", "two words", "-level_09"},
                               {.cwd = dir.path()});
    }
    std::string started() const { return tst::readFile(dir.file("started.txt")); }
};

} // namespace

TEST(RunScript, AFailedBuildShowsItsErrorsAndStartsNothing) {
    const std::string errors = "[1/2] Building CXX object main.cpp.o\nFAILED: main.cpp.o\n"
                               "port/src/boot/main.cpp:12:5: error: expected ';' before '}' token\n"
                               "ninja: build stopped: subcommand failed.\n";
    Tree t(errors, 1);
    const auto r = t.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(errors), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was started"), std::string::npos) << r.err;
    EXPECT_FALSE(tst::fileExists(t.dir.file("started.txt")));
    EXPECT_EQ(tst::readFile(t.root + "/build/logs/build.log"), errors);
}

TEST(RunScript, AGoodBuildStaysQuietAndStartsTheProgramWithTheArguments) {
    Tree t("[1/1] Linking CXX executable bin/tamro.jpn\n", 0);
    const auto r = t.run();
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(t.started(), "[two words]\n[-level_09]\n");
    EXPECT_EQ(r.out, "program running\n");
    EXPECT_EQ(r.err.find("Linking"), std::string::npos) << r.err;
}
