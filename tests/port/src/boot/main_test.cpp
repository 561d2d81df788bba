// The command-line store, the argument token string and the unlock and roster settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debugmenu.h"
#include "game/menu/frontend.h"
#include "boot/main.h"
#include "video/video.h"

namespace {

// Owns the argument strings for the length of a test, so the pointers given to sysSetArgs stay
// valid while the queries run. The store must not change once ptrs is filled, since that could
// move the characters.
struct Args {
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    explicit Args(std::vector<std::string> a) : store(std::move(a)) {
        for (auto& s : store) {
            ptrs.push_back(s.data());
        }
        // Closes the vector with a null as main's argv has; the count passed on leaves it out.
        ptrs.push_back(nullptr);
        sysSetArgs(static_cast<int>(store.size()), ptrs.data());
    }
};

} // namespace

TEST(Args, Queries) {
    Args a({"tamro.jpn", "-fresh", "--mod", "mymod", "-Level_09"});
    EXPECT_EQ(sysArgCount(), 5);
    EXPECT_STREQ(sysArgAt(0), "tamro.jpn");
    // With five arguments the valid indexes are 0 to 4; both neighbours of that range give null.
    EXPECT_EQ(sysArgAt(-1), nullptr);
    EXPECT_EQ(sysArgAt(5), nullptr);
    EXPECT_EQ(sysArgCheck("-fresh"), 1);
    EXPECT_EQ(sysArgCheck("-level_09"), 0); // case-sensitive
    EXPECT_EQ(sysArgCheck("tamro.jpn"), 0); // the program path is not an argument
    EXPECT_STREQ(sysArgGetString("--mod"), "mymod");
    EXPECT_EQ(sysArgGetString("-Level_09"), nullptr); // last argument: nothing follows
    EXPECT_EQ(sysArgGetString("--nothing"), nullptr);
}

TEST(Args, NoVectorStored) {
    sysSetArgs(0, nullptr);
    EXPECT_EQ(sysArgAt(0), nullptr);
    EXPECT_EQ(sysArgCheck("-fresh"), 0);
    EXPECT_EQ(sysArgGetString("--mod"), nullptr);
    EXPECT_STREQ(sysGetTokenString(), "");
}

// The token string is kept after its first build, so the tests that expect different text from it
// each need a process of their own.
TEST(Args, TokenStringJoinsWithBlanks) {
    Args a({"tamro.jpn", "-level_09", "-hard2"});
    EXPECT_STREQ(sysGetTokenString(), "-level_09 -hard2");
}

TEST(Args, TokenStringStopsAtTheArgumentThatWouldPassTheLimit) {
    // 250 + 1 + 3 = 254 characters fit; the next argument would make it 256 + 2.
    Args a({"tamro.jpn", std::string(250, 'a'), "bcd", "e", "f"});
    const std::string t = sysGetTokenString();
    // Arguments go in whole or not at all: "e" with its blank would make 256.
    EXPECT_EQ(t.size(), 254u);
    EXPECT_EQ(t.substr(250), " bcd");
}

TEST(Args, TokenStringIsBuiltOnce) {
    Args a({"tamro.jpn", "-d"});
    EXPECT_STREQ(sysGetTokenString(), "-d");
    // Replaces the stored vector, but the string built from the first one stays.
    Args b({"tamro.jpn", "-s"});
    EXPECT_STREQ(sysGetTokenString(), "-d");
}

TEST(Unlocks, OnlyFlagsSetByTheSettingAreClearedAgain) {
    debug_vex_unlock_flag = 1; // set by other means before
    debug_enable_all_levels_flag = 0;
    portAllUnlocked = 1;
    portAllUnlockedApply();
    EXPECT_EQ(debug_enable_all_levels_flag, 1);
    EXPECT_EQ(debug_vex_unlock_flag, 1);
    // Switching off must remember what switching on changed: the levels flag went 0 to 1 and
    // returns to 0, while the Vex flag was already 1 and stays.
    portAllUnlocked = 0;
    portAllUnlockedApply();
    EXPECT_EQ(debug_enable_all_levels_flag, 0);
    EXPECT_EQ(debug_vex_unlock_flag, 1);
}

// Either setting being 1 gives cut content and 64 characters; with both 0 the count is 8.
TEST(Roster, RetiredKeyMovesToCutContent) {
    struct Case {
        int extended, cut;
        int wantCut, wantCount;
    };
    for (const Case& c : {Case{0, 0, 0, 8}, Case{0, 1, 1, 64}, Case{1, 0, 1, 64}, Case{1, 1, 1, 64}}) {
        portExtendedMpRoster = c.extended;
        portCutContent = c.cut;
        portExtendedMpRosterApply();
        // The retired key ends at 0 in each case; left at 1, it would turn cut content on again at
        // the next apply.
        EXPECT_EQ(portExtendedMpRoster, 0);
        EXPECT_EQ(portCutContent, c.wantCut);
        EXPECT_EQ(num_chars_selectable_mp, c.wantCount);
    }
}
