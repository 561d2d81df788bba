// The game thread registers textures and adds host images while the render thread looks them
// up and decodes: the shared state is guarded (ThreadSanitizer watches this test).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "game/stage/lv.h"
#include "pngmake.h"
#include "tempdir.h"
#include "texpack/texpack.h"

TEST(TexpackThreads, RegisterAndHostAddWhileTheRendererLooksUp) {
    namespace fs = std::filesystem;
    tst::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    fs::create_directories("data/texpacks/p");
    for (int i = 0; i < 8; i++) {
        tst::writeFile("data/texpacks/p/" + std::to_string(i) + ".png", tst::pngSolid(8, 8, 1, 2, 3));
    }
    g_CurrentStageToLoad = 90;
    texpackRegistryReset();
    texpackHostReset();
    texpackInit("p");
    static std::vector<uint8_t> data(4096 * 16);
    static std::vector<uint8_t> px(4, 255);
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int round = 0; round < 20; round++) {
            for (int i = 0; i < 4096; i++) {
                texpackRegister(data.data() + 16 * i, i & 7);
            }
            texpackHostAdd(px.data(), 1, 1);
        }
        done = true;
    });
    int found = 0;
    // The reads run while the game thread writes, and once more after it: on a busy machine the
    // writer may finish before the first read, and the last pass must find what it registered.
    for (bool last = false; !last;) {
        last = done;
        for (int i = 0; i < 4096; i += 64) {
            const int n = texpackTexNumFor(data.data() + 16 * i);
            if (n >= 0) {
                int w = 0, h = 0, o = 0;
                uint32_t tag = 0;
                found += texpackReplacement(n, &w, &h, &o, &tag) != nullptr;
            }
            found += texpackLookup(0x10000, nullptr);
        }
        texpackFrameStart();
    }
    game.join();
    EXPECT_GT(found, 0);
    EXPECT_EQ(texpackTexNumFor(data.data() + 16 * 9), 1);
    texpackInit(nullptr);
    texpackHostReset();
    fs::current_path(old);
}
