// Both programs on stage 9 with the pistol and the gun trace on: seven presses of fire empty
// the magazine, the automatic reload fills it, and the trace shows it once a second per hand.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(FpGunProgram, TraceShowsTheMagazineEmptyingAndTheAutomaticReload) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_DETERM", "1"},
                               {"QF_STARTWEAPON", "4"},
                               {"QF_DVM", "1"},
                               {"QF_INPUTSCRIPT", "200:Z;220:Z;240:Z;260:Z;280:Z;300:Z;320:Z"},
                               {"QF_QUITFRAME", "480"}});
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::vector<tst::DvmLine> right;
        int left = 0;
        for (const tst::DvmLine& l : tst::dvmLines(r.err)) {
            if (l.hand == 0) {
                right.push_back(l);
            } else {
                left++;
            }
        }
        // Once a second of game time per hand, each with its model line.
        ASSERT_GE(right.size(), 5u) << r.err;
        EXPECT_LE(right.size(), 10u);
        EXPECT_NEAR(left, static_cast<int>(right.size()), 1);
        EXPECT_EQ(tst::occurrences(r.err, "[DVM]   hdr="), tst::occurrences(r.err, "[DVM] hand="));
        // 7 before the shots, fewer during them, 7 again after the reload.
        size_t full = right.size(), during = right.size();
        for (size_t k = 0; k < right.size(); k++) {
            if (right[k].item == 4 && right[k].ammo == 7 && full == right.size()) {
                full = k;
            }
            if (full < k && right[k].ammo < 7 && during == right.size()) {
                during = k;
            }
        }
        EXPECT_LT(full, during) << r.err;
        EXPECT_LT(during, right.size()) << r.err;
        EXPECT_EQ(right.back().item, 4);
        EXPECT_EQ(right.back().ammo, 7);
    }
}

} // namespace
