// The main thread's event pump with a real window (SDL's offscreen driver over Mesa): it is the
// program's one pump, so the window's keys reach their handlers through it, Alt+Return among
// them, while the renderer's frame start takes no event away.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "base/config.h"
#include "game/menu/frontend.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx_builder.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/input_testhooks.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_rows.h"
#include "options/options_overlay_testhooks.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

class VideoPump : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tst::ensureConsoleMemory();
        GfxInitSettings s{
            &gfx_sdl, &gfx_opengl_api, {"tamro test", 320, 240, 0, 0, false, false, false, false, true}};
        gfx_init(&s);
        gfx_sdl_release_context();
        g_videoInitDone.store(1);
    }
    void SetUp() override {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        optionsOverlayTestReset();
        current_menu = MENU_RUN_STAGE;
    }

    // Pushes the event, then runs one frame start's event step and one pump; returns the log.
    std::string send(const SDL_Event& ev) {
        SDL_Event copy = ev;
        EXPECT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
        testing::internal::CaptureStderr();
        gfx_sdl.handle_events(); // the renderer's frame start: takes nothing
        videoPumpEvents();
        return testing::internal::GetCapturedStderr();
    }
};

SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

Uint32 windowFlags() {
    return SDL_GetWindowFlags(static_cast<SDL_Window*>(gfx_sdl.get_window_handle()));
}

double setting(const char* key) {
    double v = -1;
    configGetValue(key, &v);
    return v;
}

TEST_F(VideoPump, AltReturnSwitchesFullscreenOnAndOffAndTheSettingFollows) {
    const SDL_Event altReturn = keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    ASSERT_EQ(windowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    std::string log = send(altReturn);
    EXPECT_EQ(windowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(videoIsFullscreen(), 1);
    EXPECT_EQ(setting("Video.Fullscreen"), 1.0);
    EXPECT_NE(log.find("video: fullscreen on"), std::string::npos) << log;

    // Holding the keys repeats the key-down: the window stays as it is.
    send(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 1));
    EXPECT_EQ(videoIsFullscreen(), 1);

    log = send(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT));
    EXPECT_EQ(windowFlags() & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(videoIsFullscreen(), 0);
    EXPECT_EQ(setting("Video.Fullscreen"), 0.0);
    EXPECT_NE(log.find("video: fullscreen off"), std::string::npos) << log;

    // Return alone is the game's key, not the window's.
    send(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN));
    EXPECT_EQ(videoIsFullscreen(), 0);
}

// A binding capture takes every key it can bind, but lets the window's two keys through.
TEST_F(VideoPump, AltReturnStillSwitchesWhileTheOverlayCapturesABinding) {
    overlayInit();
    const int fire = optionsRowFind("Input.Bind.Fire");
    ASSERT_GE(fire, 0);
    optionsRowBeginBind(fire);
    ASSERT_NE(optionsBindingCaptureActive(), 0);
    send(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_EQ(videoIsFullscreen(), 1);
    send(keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_EQ(videoIsFullscreen(), 0);
    EXPECT_NE(optionsBindingCaptureActive(), 0) << "still waiting for its key";
    send(keyDown(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
    EXPECT_EQ(videoQuitRequested(), 1) << "Alt+F4 quits while capturing too";
    optionsBindTestReset();
}

// The other keys and buttons of the window's branch, each through the pump to its one handler.
TEST_F(VideoPump, EscapeWheelAndAltF4ReachTheirHandlers) {
    // Escape with the overlay closed gives up the captured mouse.
    inputTestSetCaptured(1);
    ASSERT_EQ(inputMouseCaptured(), 1);
    send(keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(inputMouseCaptured(), 0);

    // The wheel: a weapon step with the overlay closed, the overlay's own while it is open.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    g_wheelFwd.store(0);
    send(wheel);
    EXPECT_EQ(g_wheelFwd.load(), 2);
    g_wheelFwd.store(0);
    send(keyDown(SDLK_F10, SDL_SCANCODE_F10));
    ASSERT_TRUE(optionsOverlayIsOpen());
    send(wheel);
    EXPECT_EQ(g_wheelFwd.load(), 0) << "the open overlay scrolls; no weapon step";

    // Escape with the overlay open steps it back (closing it from its first page).
    send(keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    optionsOverlayHandleInput(); // the poll's overlay pass applies it
    EXPECT_FALSE(optionsOverlayIsOpen());

    const std::string log = send(keyDown(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
    EXPECT_EQ(videoQuitRequested(), 1);
    EXPECT_NE(log.find("video: quit requested (Alt+F4)"), std::string::npos) << log;
}

} // namespace
