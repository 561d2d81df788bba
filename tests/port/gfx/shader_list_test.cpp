// The shader list "$S/tamro.shaders": created with its header, new keys appended once, read
// and prewarmed at the next start, wrong headers replaced, the switch and the 1,024-key cap;
// damaged lines skipped, a cut last line ended before the next key, and a listed key whose
// program does not build dropped from the list.
#include "gfx/shader_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "tempdir.h"

namespace {

using Key = std::pair<u64, u32>;

// A backend pool the test can empty (a new process, as far as the list can tell).
std::set<Key> s_pool;
std::vector<Key> s_created;
std::set<Key> s_failing; // keys whose program does not build
std::vector<Key> s_tried;
int s_unloads = 0;
char s_programs[64];

ShaderProgram* fakeProgram(const Key& k) {
    return reinterpret_cast<ShaderProgram*>(&s_programs[(k.first + k.second) % 64]);
}

GfxRenderingAPI makeTable() {
    GfxRenderingAPI t{};
    t.lookup_shader = [](u64 a, u32 b) -> ShaderProgram* {
        return s_pool.count({a, b}) != 0 ? fakeProgram({a, b}) : nullptr;
    };
    t.create_and_load_new_shader = [](u64 a, u32 b) {
        s_pool.insert({a, b});
        s_created.push_back({a, b});
        return fakeProgram({a, b});
    };
    t.try_create_and_load_new_shader = [](u64 a, u32 b) -> ShaderProgram* {
        s_tried.push_back({a, b});
        if (s_failing.count({a, b}) != 0) {
            return nullptr;
        }
        s_pool.insert({a, b});
        s_created.push_back({a, b});
        return fakeProgram({a, b});
    };
    t.unload_shader = [](ShaderProgram*) { s_unloads++; };
    return t;
}
GfxRenderingAPI s_table = makeTable();

const std::vector<Key> kSeeds = {
    {0x0000000001080108ull, 0x00},
    {0x020d020d818a818aull, 0x13},
    {0x1000020d0000818aull, 0x11},
    {0xd000020d210c818aull, 0x12},
};
const std::string kHeader = "tamro-shaders v2\n";

class ShaderList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(oldCwd_, sizeof(oldCwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ::mkdir("data", 0755);
        unsetenv("QF_NOSHADERWARM");
        newProcess();
    }
    void TearDown() override {
        unsetenv("QF_NOSHADERWARM");
        gfx_shader_list_reset_for_tests();
        ASSERT_EQ(chdir(oldCwd_), 0);
    }
    // What a new start sees: no programs, the list not opened.
    void newProcess() {
        gfx_rapi = &s_table;
        s_pool.clear();
        s_created.clear();
        s_failing.clear();
        s_tried.clear();
        s_unloads = 0;
        rendering_state.shader_program = nullptr;
        gfx_shader_list_reset_for_tests();
    }
    std::string file() { return tst::readFile(dir_.file("data/tamro.shaders")); }
    tst::TempDir dir_;
    char oldCwd_[4096];
};

TEST_F(ShaderList, FirstRunCreatesTheFileWarmsBuiltInsAndAppendsNewKeys) {
    EXPECT_TRUE(gfx_shader_prewarm_pending());
    gfx_shader_prewarm();
    EXPECT_FALSE(gfx_shader_prewarm_pending());
    EXPECT_EQ(file(), kHeader);
    EXPECT_EQ(s_created, kSeeds) << "the built-in keys, in key order";
    EXPECT_EQ(s_unloads, 1 + 4) << "the current program, then each warmed one";

    ShaderProgram* p = gfx_lookup_or_create_shader_program(0x1234, 7);
    EXPECT_EQ(rendering_state.shader_program, p);
    EXPECT_EQ(gfx_lookup_or_create_shader_program(0x1234, 7), p);
    gfx_lookup_or_create_shader_program(0xfedcba9876543210ull, 0x80000001u);
    gfx_lookup_or_create_shader_program(kSeeds[1].first, kSeeds[1].second); // known: built, not written
    EXPECT_EQ(file(), kHeader + "0000000000001234 00000007\nfedcba9876543210 80000001\n");

    // The pool was emptied (a filter change): the key is built again but written once.
    s_pool.clear();
    gfx_lookup_or_create_shader_program(0x1234, 7);
    EXPECT_EQ(file(), kHeader + "0000000000001234 00000007\nfedcba9876543210 80000001\n");
    gfx_shader_prewarm_request();
    EXPECT_TRUE(gfx_shader_prewarm_pending());
}

TEST_F(ShaderList, NextRunWarmsTheRecordedKeys) {
    ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), kHeader + "0000000000001234 00000007\n"
                                                                          "not a key\n"
                                                                          "12345\n"
                                                                          "020d020d818a818a 00000013\n"
                                                                          "00000000000000ee 1\n"));
    testing::internal::CaptureStderr();
    gfx_shader_prewarm();
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<Key> expected = kSeeds;
    expected.push_back({0x1234, 7});
    expected.push_back({0xee, 1});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s_created, expected);
    EXPECT_NE(log.find("SHADERWARM: compiled 6 of 6 in "), std::string::npos) << log;

    // Keys the backend already holds are not built again.
    s_created.clear();
    gfx_shader_prewarm();
    EXPECT_TRUE(s_created.empty());
}

TEST_F(ShaderList, AnotherHeaderIsReplacedByAnEmptyList) {
    ASSERT_TRUE(
        tst::writeFile(dir_.file("data/tamro.shaders"), "tamro-shaders v1\n0000000000001234 00000007\n"));
    gfx_shader_prewarm();
    EXPECT_EQ(file(), kHeader);
    EXPECT_EQ(s_created, kSeeds);
}

TEST_F(ShaderList, SwitchedOffNothingIsReadWarmedOrWritten) {
    ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), kHeader + "0000000000001234 00000007\n"));
    setenv("QF_NOSHADERWARM", "1", 1);
    EXPECT_FALSE(gfx_shader_list_open());
    gfx_shader_prewarm();
    EXPECT_TRUE(s_created.empty());
    EXPECT_NE(gfx_lookup_or_create_shader_program(0x99, 1), nullptr) << "programs are still built on demand";
    EXPECT_EQ(file(), kHeader + "0000000000001234 00000007\n");
}

TEST_F(ShaderList, AListThatCannotBeCreatedIsUnused) {
    ASSERT_EQ(chdir("data"), 0);
    ASSERT_TRUE(tst::writeFile("data", "a file where the folder would be"));
    EXPECT_FALSE(gfx_shader_list_open());
    EXPECT_FALSE(gfx_shader_list_open()) << "the answer is remembered";
    EXPECT_NE(gfx_lookup_or_create_shader_program(0x99, 1), nullptr);
    EXPECT_EQ(tst::readFile("data"), "a file where the folder would be");
}

TEST_F(ShaderList, TheListStopsGrowingAt1024Keys) {
    std::string text = kHeader;
    // 1,030 keys told apart by option bits 0-10, which the set-up sets.
    for (int i = 0; i < 1030; i++) {
        char line[40];
        std::snprintf(line, sizeof(line), "%016llx %08x\n", 0x5000ull, static_cast<unsigned>(i));
        text += line;
    }
    ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), text));
    ASSERT_TRUE(gfx_shader_list_open());
    EXPECT_EQ(gfx_shader_list_known_count(), 1024u + 4u) << "1,024 from the file, then every built-in";
    gfx_lookup_or_create_shader_program(0x77, 0);
    EXPECT_EQ(file(), text) << "nothing appended past the cap";
    EXPECT_EQ(s_created.back(), (Key{0x77, 0})) << "but the program is built";
}

// Each case one line after the header; the built-in keys are warmed in every case, the line's
// key only when it is a state the combiner makes. The nibbles are read from the low end: per
// cycle four colour items, then four alpha items; the options as the set-up sets them.
TEST_F(ShaderList, LinesThatNameNoCombinerStateAreSkipped) {
    struct Case {
        const char* line;
        bool warmed;
        Key key;
        const char* why;
    };
    const Case cases[] = {
        {"0000000010001000 00000001", true, {0x10001000, 1}, "a one-cycle key"},
        {"000000001000100000000010001000 00000001", false, {}, "two keys run together overflow 64 bits"},
        {"0000000010001000 100000001", false, {}, "a second id of nine digits overflows 32 bits"},
        {"0000000000000000000000000010001000 00000001", true, {0x10001000, 1}, "leading zeros fit"},
        {"00ffffffffffffff 00000000", false, {}, "item 15 and a second cycle in a one-cycle key"},
        {"000000000000000f 00000000", false, {}, "colour item 15"},
        {"0000000000090000 00000000", false, {}, "alpha item 9 (alpha of texel 0)"},
        {"00000000000b0000 00000000", false, {}, "alpha item 11 (alpha of texel 1)"},
        {"0000000000e00000 00000000", false, {}, "alpha item 14 (noise)"},
        {"00000000000000e9 00000000", true, {0xe9, 0}, "colour items 9 and 14"},
        {"0000000100000000 00000000", false, {}, "a second cycle without the two-cycle option"},
        {"0000000100000000 00000010", true, {0x100000000ull, 0x10}, "a second cycle with it"},
        {"0000000000001234 00010000", false, {}, "option bit 16, which the set-up never sets"},
        {"0000000000001234 40000000", false, {}, "option bit 30"},
        {"0000000000001234 3000ffff", true, {0x1234, 0x3000ffff}, "every option bit the set-up sets"},
        {"00000000100010", false, {}, "one number"},
        {"", false, {}, "an empty line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        newProcess();
        ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), kHeader + c.line + "\n"));
        gfx_shader_prewarm();
        std::vector<Key> expected = kSeeds;
        if (c.warmed) {
            expected.push_back(c.key);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(s_created, expected);
    }
}

// A list whose last write was cut short (a full disk, a kill): the next key starts a line of
// its own, so the next start reads both.
TEST_F(ShaderList, AKeyIsNeverAppendedOntoACutLine) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {kHeader + "0000000010001000 00000000\n00000000100010",
         kHeader + "0000000010001000 00000000\n00000000100010\n0000000010001000 00000001\n"},
        {"tamro-shaders v2", kHeader + "0000000010001000 00000001\n"},
        {kHeader + "0000000010001000 0000", kHeader + "0000000010001000 0000\n0000000010001000 00000001\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        newProcess();
        ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), c.before));
        gfx_shader_prewarm();
        gfx_lookup_or_create_shader_program(0x10001000, 1);
        EXPECT_EQ(file(), c.after);

        newProcess();
        gfx_shader_prewarm();
        EXPECT_NE(std::find(s_created.begin(), s_created.end(), Key{0x10001000, 1}), s_created.end())
            << "the key appended is read at the next start";
    }
}

// A listed key that passes the reading but whose program does not build is dropped with one
// line, the list is rewritten without it (every other line as it was), and the start goes on.
TEST_F(ShaderList, AListedKeyThatDoesNotBuildIsDroppedAndTheListRewritten) {
    ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), kHeader + "0000000000001234 00000007\n"
                                                                          "0000000000005000 00000000\n"
                                                                          "not a key\n"
                                                                          "0000000000005000 00000000\n"
                                                                          "0000000000000043 00000000\n"));
    s_failing = {{0x5000, 0}};
    testing::internal::CaptureStderr();
    gfx_shader_prewarm();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string dropped =
        "[WARN ] SHADERWARM: dropped 0000000000005000 00000000 from the list: its program does not build\n";
    ASSERT_NE(log.find(dropped), std::string::npos) << log;
    EXPECT_EQ(log.find(dropped, log.find(dropped) + 1), std::string::npos) << "one line: " << log;
    EXPECT_NE(log.find("SHADERWARM: compiled 6 of 6 in "), std::string::npos) << log;
    EXPECT_EQ(file(), kHeader + "0000000000001234 00000007\nnot a key\n0000000000000043 00000000\n");
    EXPECT_FALSE(tst::fileExists(dir_.file("data/tamro.shaders.tmp")));
    EXPECT_EQ(gfx_shader_list_known_count(), 6u);
    EXPECT_EQ(s_pool.count({0x5000, 0}), 0u);

    // A filter change warms again without trying it; nor does the next start.
    s_pool.clear();
    s_tried.clear();
    gfx_shader_prewarm();
    EXPECT_EQ(std::count(s_tried.begin(), s_tried.end(), Key{0x5000, 0}), 0);
    newProcess();
    gfx_shader_prewarm();
    EXPECT_EQ(std::count(s_tried.begin(), s_tried.end(), Key{0x5000, 0}), 0);
    EXPECT_EQ(s_tried.size(), 6u);
}

} // namespace
