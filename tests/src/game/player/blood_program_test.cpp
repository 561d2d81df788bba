// Both synthetic programs on stage 9 with one player killed by a scripted hit at frame 60: two
// frames later the blood of the twin's masks (the upper half of each mask's rows, the view's
// left half on screen) darkens the upper-left quarter of the screen and leaves the upper-right
// one as it was without the hit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "synth_shots.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

// The mean over a quarter of the screen of the three channels' differences summed.
double quarterChange(const std::string& a, const std::string& b, int x0, int y0) {
    double sum = 0;
    for (int y = y0; y < y0 + kH / 2; y++) {
        for (int x = x0; x < x0 + kW / 2; x++) {
            for (int k = 0; k < 3; k++) {
                const size_t i = static_cast<size_t>((y * kW + x) * 3 + k);
                sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
            }
        }
    }
    return sum / (kW / 2 * kH / 2);
}

std::vector<std::string> shots(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env = extra;
    env.insert(
        {{"QF_WINRECT", "0,0,320,240"}, {"QF_DETERM", "1"}, {"QF_SHOTFRAME", "62"}, {"QF_QUITFRAME", "70"}});
    return tst::synthScreenshots(env, extra.empty() ? "calm" : "blood");
}

TEST(BloodProgram, ADeathRunsBloodDownTheLeftHalfOfTheView) {
    const std::vector<std::string> blood = shots({{"QF_DAMAGESCRIPT", "60:0:5"}});
    const std::vector<std::string> calm = shots({});
    ASSERT_EQ(blood.size(), calm.size());
    for (size_t i = 0; i < blood.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(blood[i].size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(calm[i].size(), blood[i].size());
        EXPECT_GE(quarterChange(blood[i], calm[i], 0, 0), 40.0) << "no blood on the left";
        EXPECT_LE(quarterChange(blood[i], calm[i], kW / 2, 0), 15.0) << "the right half changed";
    }
}

} // namespace
