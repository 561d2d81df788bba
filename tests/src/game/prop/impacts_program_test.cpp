// Both synthetic programs on stage 9 with the pistol: four shots straight ahead leave a light
// grey decal on the wall at the centre of the view, which a run without shots does not show.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "synth_shots.h"

namespace {

constexpr int kW = 320, kH = 240;

// Light grey pixels (every channel 200 or more) within 20 of the view's centre.
int greyNearCentre(const std::string& rgb) {
    int n = 0;
    for (int y = kH / 2 - 20; y < kH / 2 + 20; y++) {
        for (int x = kW / 2 - 20; x < kW / 2 + 20; x++) {
            const size_t i = static_cast<size_t>((y * kW + x) * 3);
            n += static_cast<unsigned char>(rgb[i]) >= 200 && static_cast<unsigned char>(rgb[i + 1]) >= 200 &&
                 static_cast<unsigned char>(rgb[i + 2]) >= 200;
        }
    }
    return n;
}

std::vector<std::string> shots(const std::string& input, const std::string& name) {
    std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"},
                                              {"QF_DETERM", "1"},
                                              {"QF_STARTWEAPON", "4"},
                                              {"QF_SHOTFRAME", "150"},
                                              {"QF_QUITFRAME", "160"}};
    if (!input.empty()) {
        env["QF_INPUTSCRIPT"] = input;
    }
    return tst::synthScreenshots(env, name);
}

TEST(ImpactsProgram, ShotsAtTheWallLeaveADecal) {
    const std::vector<std::string> hit = shots("40:Z;60:Z;80:Z;100:Z", "decal");
    const std::vector<std::string> calm = shots("", "nodecal");
    ASSERT_EQ(hit.size(), calm.size());
    for (size_t i = 0; i < hit.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(hit[i].size(), static_cast<size_t>(kW * kH * 3));
        ASSERT_EQ(calm[i].size(), hit[i].size());
        EXPECT_EQ(greyNearCentre(calm[i]), 0) << "nothing light there without shots";
        EXPECT_GE(greyNearCentre(hit[i]), 4) << "the decal";
    }
}

} // namespace
