// The main thread's event pump with a real window (SDL's offscreen driver over Mesa): it is the
// program's one pump, so the window's keys reach their handlers through it, Alt+Return among
// them, while the renderer's frame start takes no event away.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cursor.h"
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
#include "virtual_pad.h"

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

// ---- the README's table of the keys that always work ---------------------------------------

// One input a row of the table names: a key (with Alt, Ctrl or Shift held), the wheel, a pad's
// Back button, or the mouse in menus.
struct Input {
    enum Kind { Key, Wheel, PadBack, MenuMouse } kind = Key;
    SDL_Keycode sym = SDLK_UNKNOWN;
    Uint16 mod = KMOD_NONE;
    std::string text;
};

std::string readReadme() {
    FILE* f = fopen(TAMRO_SOURCE_DIR "/README.md", "rb");
    std::string s;
    if (f != nullptr) {
        char b[4096];
        for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) {
            s.append(b, n);
        }
        fclose(f);
    }
    return s;
}

// The rows (keys, what they do) of the table under "Always:".
std::vector<std::pair<std::string, std::string>> alwaysRows() {
    const std::string readme = readReadme();
    std::vector<std::pair<std::string, std::string>> rows;
    const size_t at = readme.find("\nAlways:\n");
    if (at == std::string::npos) {
        return rows;
    }
    const size_t end = readme.find("\n\n", readme.find("|---|", at));
    std::stringstream table(readme.substr(at, end - at));
    std::string line;
    while (std::getline(table, line)) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| key ", 0) == 0) {
            continue;
        }
        const size_t bar = line.find(" | ");
        const size_t last = line.rfind(" |");
        if (bar == std::string::npos || last <= bar) {
            continue;
        }
        rows.push_back({line.substr(2, bar - 2), line.substr(bar + 3, last - bar - 3)});
    }
    return rows;
}

// "F10, or a pad's Back button" -> its inputs; false when a part names no input.
bool parseKeys(const std::string& keys, std::vector<Input>* out) {
    std::string rest = keys;
    for (size_t p; (p = rest.find(", or ")) != std::string::npos;) {
        rest.replace(p, 5, ",");
    }
    std::stringstream parts(rest);
    std::string part;
    while (std::getline(parts, part, ',')) {
        while (!part.empty() && part.front() == ' ') {
            part.erase(0, 1);
        }
        Input in;
        in.text = part;
        if (part == "mouse wheel") {
            in.kind = Input::Wheel;
        } else if (part == "a pad's Back button") {
            in.kind = Input::PadBack;
        } else if (part == "mouse in menus") {
            in.kind = Input::MenuMouse;
        } else {
            for (const auto& [name, mod] : {std::pair<const char*, Uint16>{"Alt+", KMOD_LALT},
                                            {"Ctrl+", KMOD_LCTRL},
                                            {"Shift+", KMOD_LSHIFT}}) {
                if (part.rfind(name, 0) == 0) {
                    in.mod |= mod;
                    part.erase(0, strlen(name));
                }
            }
            in.sym = SDL_GetKeyFromName(part.c_str());
            if (in.sym == SDLK_UNKNOWN) {
                return false;
            }
        }
        out->push_back(in);
    }
    return !out->empty();
}

u64 s_nowUs = 1000000;
u64 fakeClock() {
    return s_nowUs;
}

class AlwaysKeys : public VideoPump {
  protected:
    void SetUp() override {
        VideoPump::SetUp();
        inputTestSetClock(fakeClock);
        unsetenv("QF_MPVIRT");
        testing::internal::CaptureStderr();
        inputInit();
        testing::internal::GetCapturedStderr();
        current_menu = MENU_RUN_STAGE;
    }
    void TearDown() override {
        inputTestSetKeyboard(nullptr);
        inputTestSetMouseButtons(-1);
        inputTestSetPointer(-1, -1, 0, 0);
        inputDestroy();
        inputTestSetClock(nullptr);
    }

    // The buttons the game reads from controller 0 at the next poll, a tenth of a second after
    // the last (a menu press is held over 70 ms).
    static u16 poll() {
        s_nowUs += 100000;
        s8 x = 0, y = 0;
        return inputComputePad(0, &x, &y);
    }

    // Sends a key input through the pump; false for any other kind. A key that quits is only
    // pressed: the pump's next turn would end the process.
    bool press(const Input& in) {
        if (in.kind != Input::Key) {
            return false;
        }
        const SDL_Scancode sc = SDL_GetScancodeFromKey(in.sym);
        send(keyDown(in.sym, sc, in.mod));
        if (videoQuitRequested()) {
            return true;
        }
        SDL_Event up = keyDown(in.sym, sc, in.mod);
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        send(up);
        return true;
    }

    // Opens the overlay with a pad's Back button, on a virtual pad.
    void pressPadBack() {
        // The offscreen window never has the focus, without which SDL drops a pad's presses.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        const SDL_JoystickID id = tst::plugVirtualPad("pad");
        ASSERT_GE(id, 0) << SDL_GetError();
        const auto turn = [] {
            videoPumpEvents();
            contSnapshotFromKeyboard();
        };
        turn();
        SDL_Joystick* js = SDL_JoystickFromInstanceID(id);
        ASSERT_NE(js, nullptr) << "the pad was not opened";
        // Triggers at rest (a virtual axis starts at its middle, a half-pulled trigger).
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        turn();
        SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_BACK, 1);
        turn();
        SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_BACK, 0);
        turn();
        tst::unplugVirtualPad(id);
        turn();
    }
};

// Every row of the table is checked by what its inputs do through the program's own pump and
// poll, so a row that names another key, or a key the program handles otherwise, fails.
TEST_F(AlwaysKeys, EveryRowOfTheReadmesTableDoesWhatItSays) {
    using Check = std::function<void(const Input&)>;
    const std::map<std::string, Check> checks = {
        {"the options overlay (Escape or Backspace goes back a page)",
         [&](const Input& in) {
             for (SDL_Keycode back : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
                 SCOPED_TRACE(SDL_GetKeyName(back));
                 ASSERT_FALSE(optionsOverlayIsOpen());
                 if (in.kind == Input::PadBack) {
                     pressPadBack();
                 } else {
                     ASSERT_TRUE(press(in)) << in.text << " is no key";
                 }
                 ASSERT_TRUE(optionsOverlayIsOpen()) << in.text << " does not open the overlay";
                 optionsOverlayHandleInput(); // its first poll takes what was held as it opened
                 // The overlay reads Backspace as a held key and Escape as a press: hold it
                 // over one of the overlay's polls.
                 const SDL_Scancode sc = SDL_GetScancodeFromKey(back);
                 send(keyDown(back, sc));
                 optionsOverlayHandleInput();
                 SDL_Event up = keyDown(back, sc);
                 up.type = SDL_KEYUP;
                 up.key.state = SDL_RELEASED;
                 send(up);
                 optionsOverlayHandleInput();
                 EXPECT_FALSE(optionsOverlayIsOpen()) << "from its first page, going back closes it";
                 optionsOverlayTestReset();
             }
         }},
        {"a screenshot",
         [&](const Input& in) {
             ASSERT_EQ(videoTestTakeScreenshotRequest(), 0);
             ASSERT_TRUE(press(in)) << in.text << " is no key";
             EXPECT_EQ(videoTestTakeScreenshotRequest(), 1) << in.text << " asks for no screenshot";
         }},
        {"release the mouse (click in the window to capture it again)",
         [&](const Input& in) {
             inputTestSetCaptured(1);
             ASSERT_TRUE(press(in)) << in.text << " is no key";
             EXPECT_EQ(inputMouseCaptured(), 0) << in.text << " keeps the mouse";
         }},
        {"fullscreen on or off",
         [&](const Input& in) {
             ASSERT_EQ(videoIsFullscreen(), 0);
             ASSERT_TRUE(press(in)) << in.text << " is no key";
             EXPECT_EQ(videoIsFullscreen(), 1) << in.text << " does not switch to fullscreen";
             press(in);
             EXPECT_EQ(videoIsFullscreen(), 0) << in.text << " does not switch back";
         }},
        {"quit",
         [&](const Input& in) {
             ASSERT_TRUE(press(in)) << in.text << " is no key";
             EXPECT_EQ(videoQuitRequested(), 1) << in.text << " does not quit";
         }},
        {"next weapon (towards you), previous weapon (away from you)",
         [&](const Input& in) {
             ASSERT_EQ(in.kind, Input::Wheel) << in.text;
             // The next weapon is what the Action/next weapon binding (Q) gives; the previous
             // one the same with Z held, as the game reads it.
             std::vector<u8> keys(SDL_NUM_SCANCODES, 0);
             keys[SDL_SCANCODE_Q] = 1;
             inputTestSetKeyboard(keys.data());
             const u16 next = poll();
             inputTestSetKeyboard(nullptr);
             poll();
             ASSERT_NE(next, 0);
             constexpr u16 kZTrigger = 0x2000;
             for (const auto& [y, want] : {std::pair<int, u16>{-1, next}, {1, u16(next | kZTrigger)}}) {
                 SDL_Event wheel{};
                 wheel.type = SDL_MOUSEWHEEL;
                 wheel.wheel.y = y;
                 send(wheel);
                 EXPECT_EQ(poll(), want) << "wheel " << y;
                 poll();
                 poll();
             }
         }},
        {"moves the pointer; left button selects, right button goes back",
         [&](const Input& in) {
             ASSERT_EQ(in.kind, Input::MenuMouse) << in.text;
             current_menu = MENU_FILE_SELECT;
             // Selecting and going back are the console's A and B in the menus, as Return
             // (Start) and the Use binding give them.
             constexpr u16 kAButton = 0x8000, kBButton = 0x4000;
             inputTestSetPointer(100, 100, 640, 480);
             poll();
             const float x0 = cursor_h_pos, y0 = cursor_v_pos;
             inputTestSetPointer(500, 400, 640, 480);
             poll();
             EXPECT_GT(cursor_h_pos, x0);
             EXPECT_GT(cursor_v_pos, y0);
             inputTestSetMouseButtons(SDL_BUTTON(SDL_BUTTON_LEFT));
             EXPECT_EQ(poll() & (kAButton | kBButton), kAButton);
             inputTestSetMouseButtons(SDL_BUTTON(SDL_BUTTON_RIGHT));
             EXPECT_EQ(poll() & (kAButton | kBButton), kBButton);
             inputTestSetMouseButtons(0);
             current_menu = MENU_RUN_STAGE;
         }},
    };

    std::vector<std::pair<std::string, std::string>> rows = alwaysRows();
    ASSERT_GE(rows.size(), 5u);
    // Quitting comes last: the pump ends the process at its next turn.
    std::stable_partition(rows.begin(), rows.end(), [](const auto& r) { return r.second != "quit"; });
    for (const auto& [keys, does] : rows) {
        SCOPED_TRACE(keys + " | " + does);
        const auto check = checks.find(does);
        ASSERT_NE(check, checks.end()) << "no check for what this row says";
        std::vector<Input> inputs;
        ASSERT_TRUE(parseKeys(keys, &inputs)) << "a part of \"" << keys << "\" names no key";
        for (const Input& in : inputs) {
            SCOPED_TRACE(in.text);
            check->second(in);
        }
    }
}
