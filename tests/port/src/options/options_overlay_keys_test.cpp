// Keys reach the overlay the way the program gets them: SDL key events through the window
// event pump, then the controller poll's input pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "options/options_overlay.h"
#include "options/options_overlay_state.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"
#include "video/video.h"

namespace {

using testing::HasSubstr;

// Queues one key event and pumps it at once, so the window's handler has run before this returns.
// SDL_PushEvent gives 1 only when the event was queued; 0 means a filter dropped it, which fails
// here too. A failed ASSERT leaves this helper, not the calling test.
void key(SDL_Keycode sym, SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    videoPumpEvents();
}

TEST(OverlayKeys, F10ArrowsReturnAndEscapeThroughTheEventPump) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    configSetValue("Game.HudScale", 100);
    viSetXY(320, 240);
    current_menu = MENU_RUN_STAGE;
    optionsOverlayTestReset();
    testing::internal::CaptureStderr();

    // F10 acts inside the pump itself: the overlay is open before any input pass has run.
    key(SDLK_F10, SDL_SCANCODE_F10, true);
    ASSERT_TRUE(optionsOverlayIsOpen());
    key(SDLK_F10, SDL_SCANCODE_F10, false);
    optionsOverlayHandleInput(); // the first pass takes the levels as the previous ones
    // Each step needs the pass with the key up, or the second press would look like the first
    // still held. The root page starts on row 0, so two presses give 0, 1, 2, the MOUSE header.
    for (int k = 0; k < 2; k++) {
        key(SDLK_DOWN, SDL_SCANCODE_DOWN, true);
        optionsOverlayHandleInput();
        key(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
        optionsOverlayHandleInput();
    }
    EXPECT_EQ(ov::s_sel, 2);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    optionsOverlayHandleInput();
    EXPECT_STREQ(optionsRow(ov::s_section)->key, "__HdrMouse");
    key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    // No pass ran since Return went up, so the next one sees that release and Escape together.
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
    optionsOverlayHandleInput();
    // A section of -1 is the root page.
    EXPECT_EQ(ov::s_section, -1);
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    SDL_Delay(200); // past the double-back window
    // With no section left to leave, this Escape closes the overlay.
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
    optionsOverlayHandleInput();
    EXPECT_FALSE(optionsOverlayIsOpen());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("optionsoverlay: opened MOUSE"));
    EXPECT_THAT(log, HasSubstr("optionsoverlay: back from MOUSE to categories"));
    EXPECT_THAT(log, HasSubstr("optionsoverlay: closed"));
}

} // namespace
