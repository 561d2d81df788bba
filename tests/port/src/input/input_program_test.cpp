// The JP program on a synthetic cartridge starts the input layer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(InputProgram, StartLogsInputReady) {
    tst::TempDir dir;
    mkdir(dir.file("data").c_str(), 0755);
    tst::CartridgeBuilder cart(tst::kCartJpn);
    ASSERT_TRUE(cart.placeSynthFiles());
    cart.write(dir.file("data/tamro.jpn-final.z64"));
    tst::writeEmptySidecars(dir.file("data"), "jpn-final");
    tst::ProcessOptions opt;
    opt.cwd = dir.path();
    opt.setEnv = {{"QF_DETERM", "1"}, {"QF_QUITFRAME", "5"}};
    opt.timeoutSeconds = 60;
    auto r = tst::runProcess({TAMRO_SYNTH_JPN_EXE}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[INFO ] input: ready (mask=0x1, 1 controller(s), aimSpeed=16)"), std::string::npos)
        << r.err;
    EXPECT_LT(r.err.find("input: ready"), r.err.find("starting game")) << r.err;
    // The first start migrates the bindings and saves them.
    EXPECT_NE(r.err.find("input: migrated binds to visible PC keyboard/mouse slots"), std::string::npos)
        << r.err;
    const std::string ini = tst::readFile(dir.file("data/tamro.ini"));
    EXPECT_NE(ini.find("BindingsVersion"), std::string::npos) << ini;
}

} // namespace
