// The shader list "$S/tamro.shaders": created with its header, new keys appended once, read
// and prewarmed at the next start, wrong headers replaced, the switch and the 1,024-key cap.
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
                                                                          "00000000000000ff 1\n"));
    testing::internal::CaptureStderr();
    gfx_shader_prewarm();
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<Key> expected = kSeeds;
    expected.push_back({0x1234, 7});
    expected.push_back({0xff, 1});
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
    for (int i = 0; i < 1030; i++) {
        char line[40];
        std::snprintf(line, sizeof(line), "%016llx %08x\n", 0x5000ull + static_cast<unsigned>(i), 3u);
        text += line;
    }
    ASSERT_TRUE(tst::writeFile(dir_.file("data/tamro.shaders"), text));
    ASSERT_TRUE(gfx_shader_list_open());
    EXPECT_EQ(gfx_shader_list_known_count(), 1024u + 4u) << "1,024 from the file, then every built-in";
    gfx_lookup_or_create_shader_program(0x77, 0);
    EXPECT_EQ(file(), text) << "nothing appended past the cap";
    EXPECT_EQ(s_created.back(), (Key{0x77, 0})) << "but the program is built";
}

} // namespace
