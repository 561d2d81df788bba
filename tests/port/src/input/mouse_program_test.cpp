// A scripted mouse move in the fixed-tick mode turns the player by frames: both programs run
// the same script on stage 9 twice, once on an idle machine and once while this test keeps
// every processor busy, and frame 120 shows the same turned view both times.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "busy_cores.h"
#include "sidecar_builder.h"
#include "synth_shots.h"

namespace {

// Each program's frame 120 with `script` as the first controller's input.
std::vector<std::string> frame120(const std::string& script) {
    std::map<std::string, std::string> env = {
        {"QF_WINRECT", "0,0,320,240"}, {"QF_DETERM", "1"}, {"QF_SHOTFRAME", "120"}, {"QF_QUITFRAME", "125"}};
    if (!script.empty()) {
        env["QF_INPUTSCRIPT"] = script;
    }
    return tst::synthShotRuns({"-level_09"}, env, "mouse").shots;
}

TEST(MouseProgram, AScriptedMouseMoveTurnsAlikeOnAnIdleAndABusyMachine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::string script = "40:MDX10;48:MDX0";
    const std::vector<std::string> still = frame120("");
    const std::vector<std::string> idle = frame120(script);
    std::vector<std::string> busy;
    {
        const tst::BusyCores load;
        busy = frame120(script);
    }
    ASSERT_EQ(idle.size(), busy.size());
    ASSERT_EQ(idle.size(), still.size());
    for (size_t i = 0; i < idle.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        EXPECT_NE(idle[i], still[i]) << "the move turned the view";
        EXPECT_TRUE(idle[i] == busy[i]) << "the busy run turned otherwise";
    }
}

} // namespace
