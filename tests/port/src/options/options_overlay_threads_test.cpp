// The overlay opened and closed from one thread while another runs input passes and a third
// asks for the draw and the rows, as the event thread, the controller poll and the render
// worker do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/config.h"
#include "core/vi.h"
#include "options/options_overlay.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "weak_refs.h"

namespace {

void heldDown(OverlayLevels* lv) {
    *lv = OverlayLevels{};
    static std::atomic<unsigned long long> now{0};
    lv->nowMs = now.fetch_add(16);
    lv->down = (lv->nowMs / 160) % 2;
    lv->hudScale = 100;
    lv->viW = 320;
    lv->viH = 240;
}

TEST(OverlayThreads, TogglesPassesAndDrawRequestsRunTogether) {
    configSetValue("Game.HudScale", 100);
    viSetXY(320, 240);
    optionsOverlaySetLevelSource(heldDown);
    overlayInit();
    std::atomic<bool> stop{false};
    std::thread poll([&] {
        while (!stop.load()) {
            optionsOverlayHandleInput();
            (void)optionsOverlayMouseActive();
        }
    });
    std::thread render([&] {
        char title[64];
        while (!stop.load()) {
            (void)optionsOverlayEmit();
            optionsRowTitle(optionsRowFind("__HdrController"), title, sizeof title);
            (void)optionsRowIsShown(optionsRowFind("Tolv.Music"));
        }
    });
    for (int k = 0; k < 40; k++) {
        optionsOverlayToggle();
        optionsOverlayScroll(k % 3 - 1);
        optionsOverlayBack();
        std::this_thread::yield();
    }
    stop.store(true);
    poll.join();
    render.join();
    // An even number of toggles, but passes on the root page may close it too: settle closed.
    if (optionsOverlayIsOpen()) {
        optionsOverlayToggle();
    }
    EXPECT_FALSE(optionsOverlayIsOpen());
    optionsOverlaySetLevelSource(nullptr);
}

} // namespace
