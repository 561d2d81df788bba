// Both programs on stage 9 with guard 1's list 1025 replaced: the guard opens the door of tag 1
// and plays its animation once the door stands open (the door trace's "open0" line, then the
// character trace's action 3), or, waiting for the door to stand shut, keeps standing (1); a
// list that ends the stage returns to the title; and a list that spawns a character on pad 1 adds
// one the character trace follows, playing the animation of the list it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be32;

constexpr u8 kIdle = 98;
constexpr u8 kDoorTag = 1;

// The kit's ordered animation (row 0 held on its last frame, blended over 16 ticks), then a
// yield each tick.
std::vector<u8> animateThenIdle() {
    return aiAsm({{10},
                  be16(0),
                  be16(0xFFFF),
                  be16(0xFFFF),
                  {0x04, 16},
                  {AI_Label, kIdle, AI_Yield, AI_GotoFirst, kIdle}});
}

// Opens the door, then waits each tick for the door state `mask` before the animation.
std::vector<u8> openDoorAndWaitFor(u8 mask) {
    return aiAsm({{102, kDoorTag},
                  {AI_Label, 1},
                  {104, kDoorTag, mask, 2},
                  {AI_Yield},
                  {AI_GotoFirst, 1},
                  {AI_Label, 2},
                  animateThenIdle()});
}

// Spawns a character with the guard's body and head on pad 1 (allowed on screen), running list
// 1026.
std::vector<u8> spawnOnPadOne() {
    return aiAsm({{189, 0, 42},
                  be16(1),
                  be16(1026),
                  be32(0x10),
                  {0x12, AI_Label, 0x12},
                  {AI_Label, kIdle, AI_Yield, AI_GotoFirst, kIdle}});
}

// The numbers the character trace names.
std::set<int> tracedChrs(const std::string& err) {
    std::set<int> out;
    const std::string key = "[D193A] chr=";
    for (size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
        int chr = -1;
        if (std::sscanf(err.c_str() + at + key.size(), "%d", &chr) == 1) {
            out.insert(chr);
        }
    }
    return out;
}

using Lists = std::vector<std::pair<int, std::vector<u8>>>;

// Both programs with the lists, the door and save traces on, for `frames` frames.
std::vector<tst::ProcessResult> runWith(tst::TempDir (&dirs)[std::size(tst::kSynthPrograms)],
                                        const Lists& lists, int frames) {
    std::vector<std::string> listArgs;
    for (const auto& [id, bytes] : lists) {
        const std::string file = dirs[0].file(std::to_string(id) + ".ai");
        EXPECT_TRUE(tst::writeFile(file, std::string(bytes.begin(), bytes.end())));
        listArgs.push_back("--ailist");
        listArgs.push_back(std::to_string(id) + "=" + file);
    }
    const auto prepare = [&](const std::string& data, const tst::SynthProgram& p) {
        std::filesystem::create_directories(data);
        std::vector<std::string> args = {"--synth", "--region", p.country == 'P' ? "pal" : "jpn",
                                         "--sidecars", data};
        args.insert(args.end(), listArgs.begin(), listArgs.end());
        args.push_back(data + "/tamro." + p.region + ".z64");
        std::string err;
        return tst::mkcartMain(args, err) == 0;
    };
    return tst::runSynthPrograms(dirs, {"-level_09"},
                                 {{"QF_DETERM", "1"},
                                  {"QF_D193A", "1"},
                                  {"QF_AUDIOTRACE", "1"},
                                  {"QF_SAVELOG", "1"},
                                  {"QF_QUITFRAME", std::to_string(frames)}},
                                 240, prepare);
}

} // namespace

TEST(AiCmdProgram, TheGuardOpensTheDoorByItsTagAndAnimatesOnceItStandsOpen) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* what;
        u8 mask;
        bool animates;
    };
    for (const Case& c : {Case{"waits for open", 0x02, true}, Case{"waits for shut", 0x01, false}}) {
        SCOPED_TRACE(c.what);
        tst::TempDir dirs[std::size(tst::kSynthPrograms)];
        const std::vector<tst::ProcessResult> results =
            runWith(dirs, {{1025, openDoorAndWaitFor(c.mask)}}, 240);
        for (size_t i = 0; i < results.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            const std::string trace = tst::readFile(dirs[i].file("audiotrace.log"));
            EXPECT_NE(trace.find("[DOORSND] open0"), std::string::npos) << trace;
            const size_t animating = r.err.find("[D193A] chr=1 act=3 ");
            if (c.animates) {
                EXPECT_NE(animating, std::string::npos) << r.err;
            } else {
                EXPECT_NE(r.err.find("[D193A] chr=1 act=1 "), std::string::npos) << r.err;
                EXPECT_EQ(animating, std::string::npos) << "the door never stands shut again" << r.err;
            }
        }
    }
}

TEST(AiCmdProgram, EndingTheStageReturnsToTheTitle) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results =
        runWith(dirs, {{1025, aiAsm({{210, AI_Label, kIdle, AI_Yield, AI_GotoFirst, kIdle}})}}, 120);
    for (size_t i = 0; i < results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("SAVELOG: bossReturnTitleStage stage=9 "), std::string::npos) << r.err;
    }
}

TEST(AiCmdProgram, ASpawnOnAPadJoinsTheCharactersTheTraceFollows) {
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const std::vector<tst::ProcessResult> results =
        runWith(dirs, {{1025, spawnOnPadOne()}, {1026, animateThenIdle()}}, 150);
    for (size_t i = 0; i < results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::set<int> chrs = tracedChrs(r.err);
        // The guard took 5000 when its slot was filled, then its setup number; the new one keeps
        // the counter's next.
        EXPECT_EQ(chrs, (std::set<int>{1, 5001})) << r.err;
        EXPECT_NE(r.err.find("[D193A] chr=5001 act=3 "), std::string::npos) << "it runs list 1026" << r.err;
        EXPECT_EQ(r.err.find("[D193A] chr=1 act=3 "), std::string::npos) << "the guard only spawned" << r.err;
    }
}
