// The overlay opened and closed from one thread while another runs input passes and a third
// asks for the draw (its texts in a loaded font) and the rows and a fourth publishes the game's
// side, as the event thread, the controller poll, the render worker and the game thread do.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/config.h"
#include "core/vi.h"
#include "font_builder.h"
#include "game/menu/text.h"
#include "options/options_draw.h"
#include "options/options_publish.h"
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
    tst::FontSpec desc;
    for (tst::GlyphSpec& g : desc.glyphs) {
        g.width = 6;
    }
    tst::LoadedFont font(tst::buildRomFont(desc));
    ptrFontBankGothic = ptrFontZurichBold = font.get();
    ptrFontBankGothicChars = ptrFontZurichBoldChars = font.chars();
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
    std::thread game([&] {
        while (!stop.load()) {
            optionsOverlayGameTick();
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
    game.join();
    // An even number of toggles, but passes on the root page may close it too: settle closed.
    if (optionsOverlayIsOpen()) {
        optionsOverlayToggle();
    }
    EXPECT_FALSE(optionsOverlayIsOpen());
    optionsOverlaySetLevelSource(nullptr);
    ptrFontBankGothic = ptrFontZurichBold = nullptr;
    ptrFontBankGothicChars = ptrFontZurichBoldChars = nullptr;
}

} // namespace
