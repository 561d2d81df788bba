// Binding capture: which key and mouse events a capture takes, what the input pass binds, the
// aftermath that waits for release, and controller capture on a fake clock (a tap of B
// cancels, 0.6 s of B binds B, 0.6 s of Back clears).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <set>
#include <string>

#include "base/config.h"
#include "input/input.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_rows.h"

namespace {

using testing::HasSubstr;

// Keyboard codes are SDL scancodes, so a test can put a scancode straight into the set.
std::set<int> g_held;       // codes down
std::set<int> g_padButtons; // SDL controller buttons down on the owner's pad
// One bit per controller input held, lowest bit first; the controller test uses bits 0, 1 and 2
// for A, B and X.
unsigned g_sources = 0;
// Microseconds. SetUp leaves it alone, so it only moves forward through the tests, and hold times
// come from differences.
unsigned long long g_now = 1000000;

int fakeCodeHeld(int code) {
    return g_held.count(code) ? 1 : 0;
}
int fakePadButton(int, int button) {
    return g_padButtons.count(button) ? 1 : 0;
}
unsigned fakeSources(int) {
    return g_sources;
}
int fakeOwner() {
    return 0;
}
unsigned long long fakeNow() {
    return g_now;
}
// Filled by position: code held, pad button, sources, owner, clock. The order has to match the
// struct's fields.
const OptionsBindDevices kFake = {fakeCodeHeld, fakePadButton, fakeSources, fakeOwner, fakeNow};

SDL_Event keyDown(SDL_Scancode sc, Uint16 mod = 0, int repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = static_cast<Uint8>(repeat);
    return e;
}
SDL_Event mouseDown(int button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = static_cast<Uint8>(button);
    return e;
}

std::string textOf(int row) {
    char buf[96];
    optionsRowValueText(row, buf, sizeof buf);
    return buf;
}

class BindCapture : public testing::Test {
  protected:
    // Installs the fakes before resetting the capture, so no real key or pad is consulted. Both
    // Fire bindings go back to their defaults, and the key binds are rebuilt, because the tests
    // compare slots with what they held at the start.
    void SetUp() override {
        overlayInit();
        g_held.clear();
        g_padButtons.clear();
        g_sources = 0;
        optionsBindSetDevices(&kFake);
        optionsBindTestReset();
        fire_ = optionsRowFind("Input.Bind.Fire");
        ASSERT_GE(fire_, 0);
        inputBindingResetKey("Input.Bind.Fire");
        inputRebuildBinds();
        padFire_ = optionsRowFind("Input.Pad.Fire");
        ASSERT_GE(padFire_, 0);
        inputPadBindingReset(inputPadActionForKey("Fire"));
    }
    // The capture is ended while the fakes are still in place, and only then are the devices given
    // up.
    void TearDown() override {
        optionsBindTestReset();
        optionsBindSetDevices(nullptr);
    }
    int fire_ = -1;
    int padFire_ = -1;
};

TEST_F(BindCapture, KeyCaptureTakesEveryKeyButTheWindowsAndBindsTheFirst) {
    optionsRowBeginBind(fire_);
    EXPECT_TRUE(optionsBindingCaptureActive());
    EXPECT_EQ(textOf(fire_), "Press a key...");
    // The event calls only note what came in; the slot changes later, in the tick. A result of 1
    // means the capture took the event and the window must not act on it, even when the key is
    // ignored, as with the repeat of G or with J after K.
    const struct {
        SDL_Event ev;
        int taken;
    } events[] = {
        {keyDown(SDL_SCANCODE_F4, KMOD_LALT), 0},     // still quits
        {keyDown(SDL_SCANCODE_RETURN, KMOD_RALT), 0}, // still switches fullscreen
        {keyDown(SDL_SCANCODE_F10), 1},               // neither binds nor toggles
        {keyDown(SDL_SCANCODE_F12), 1},
        {keyDown(SDL_SCANCODE_G, 0, 1), 1}, // a repeat is ignored
        {keyDown(SDL_SCANCODE_K), 1},       // the first accepted key
        {keyDown(SDL_SCANCODE_J), 1},       // taken, but K stays
        {mouseDown(3), 1},
    };
    for (const auto& e : events) {
        const int taken =
            e.ev.type == SDL_KEYDOWN ? optionsBindingKeyDown(&e.ev) : optionsBindingMouseDown(&e.ev);
        EXPECT_EQ(taken, e.taken) << SDL_GetScancodeName(e.ev.key.keysym.scancode);
    }
    // K is still down when the tick binds it, which gives the wait after the capture something to
    // wait for.
    g_held = {SDL_SCANCODE_K};
    testing::internal::CaptureStderr();
    // The first tick binds and returns 1, the next returns 1 because K is held, and the one after
    // the release returns 0.
    EXPECT_EQ(optionsBindingCaptureTick(), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("bind capture: Input.Bind.Fire slot 1 = K"));
    EXPECT_FALSE(optionsBindingCaptureActive());
    // Slots count from 0 here and from 1 in the log, so this is the log's "slot 1".
    EXPECT_STREQ(inputBindingSlot("Input.Bind.Fire", 0), "K");
    EXPECT_EQ(textOf(fire_), "Primary: K");
    // The overlay stays idle until K is let go.
    EXPECT_EQ(optionsBindingCaptureTick(), 1);
    g_held.clear();
    EXPECT_EQ(optionsBindingCaptureTick(), 0);
    // No capture: events pass on.
    const SDL_Event k = keyDown(SDL_SCANCODE_K);
    EXPECT_EQ(optionsBindingKeyDown(&k), 0);
}

TEST_F(BindCapture, MouseEscapeAndDeleteEndTheCaptureTheirWay) {
    const std::string before = inputBindingSlot("Input.Bind.Fire", 0);
    const struct {
        SDL_Event ev;
        const char* slot; // null: unchanged
    } cases[] = {
        {mouseDown(2), "Mouse 2"},
        {keyDown(SDL_SCANCODE_ESCAPE), nullptr},
        {keyDown(SDL_SCANCODE_DELETE), "NONE"},
    };
    for (const auto& c : cases) {
        // The case before may have left Mouse 2 or NONE in the slot; going back to the default
        // makes `before` right for every case.
        inputBindingResetKey("Input.Bind.Fire");
        inputRebuildBinds();
        optionsRowBeginBind(fire_);
        // Taken but not accepted: the capture stays open, so the event that follows still decides
        // the outcome.
        const SDL_Event ignored = mouseDown(7); // not a bindable button
        EXPECT_EQ(optionsBindingMouseDown(&ignored), 1);
        if (c.ev.type == SDL_KEYDOWN) {
            EXPECT_EQ(optionsBindingKeyDown(&c.ev), 1);
        } else {
            EXPECT_EQ(optionsBindingMouseDown(&c.ev), 1);
        }
        testing::internal::CaptureStderr();
        optionsBindingCaptureTick();
        // Fetched only to keep the log line out of the test output.
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(optionsBindingCaptureActive());
        EXPECT_EQ(inputBindingSlot("Input.Bind.Fire", 0), std::string(c.slot ? c.slot : before.c_str()))
            << (c.slot ? c.slot : "unchanged");
    }
}

TEST_F(BindCapture, ControllerBCancelsAKeyCaptureAndHoldsOffUntilReleased) {
    const std::string before = inputBindingSlot("Input.Bind.Fire", 0);
    optionsRowBeginBind(fire_);
    // No time passes on the fake clock: in a key capture B cancels on the first tick that sees it,
    // without the tap and hold rules of a controller capture.
    g_padButtons = {SDL_CONTROLLER_BUTTON_B};
    EXPECT_EQ(optionsBindingCaptureTick(), 1);
    EXPECT_FALSE(optionsBindingCaptureActive());
    // The capture is over, but B is still down, and passing it on would let the overlay act on the
    // same press.
    EXPECT_EQ(optionsBindingCaptureTick(), 1);
    g_padButtons.clear();
    EXPECT_EQ(optionsBindingCaptureTick(), 0);
    EXPECT_EQ(inputBindingSlot("Input.Bind.Fire", 0), before);
}

TEST_F(BindCapture, ControllerCaptureOnAFakeClock) {
    constexpr unsigned kA = 1u << 0, kB = 1u << 1, kX = 1u << 2;
    // What the pad shows at one tick, with the time since the step before. `sources` feeds the
    // capture's bit mask and `buttons` the separate B and Back checks, so a step that presses B
    // sets both.
    struct Step {
        unsigned sources;
        std::set<int> buttons;
        unsigned long long dtUs;
    };
    // Most cases start with an empty step, because the capture takes nothing until it has seen the
    // pad with everything released. In the first case A is down for two ticks, is let go, and then
    // X and A arrive together as bits 2 and 0; the lower bit wins, giving "a". B is held for
    // 300,000 + 300,000 = 600,000 us and binds, so reaching the limit is enough, while Back at
    // 599,999 falls one microsecond short and changes nothing.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* text; // the action's text after; null: unchanged
        const char* log;
    } cases[] = {
        // A still held from the accept: nothing until everything is let go, then X binds.
        {"lowest source after arming",
         {{kA, {}, 0}, {kA, {}, 16000}, {0, {}, 16000}, {kX | kA, {}, 16000}},
         "a",
         "pad bind: Input.Pad.Fire seat 1 slot 1 = a"},
        {"only x", {{0, {}, 0}, {kX, {}, 16000}}, "x", "= x"},
        // A tap of B cancels.
        {"B tap",
         {{0, {}, 0},
          {kB, {SDL_CONTROLLER_BUTTON_B}, 16000},
          {kB, {SDL_CONTROLLER_BUTTON_B}, 300000},
          {0, {}, 16000}},
         nullptr,
         nullptr},
        // Held past 0.6 s, B binds itself.
        {"B hold",
         {{0, {}, 0},
          {kB, {SDL_CONTROLLER_BUTTON_B}, 16000},
          {kB, {SDL_CONTROLLER_BUTTON_B}, 300000},
          {kB, {SDL_CONTROLLER_BUTTON_B}, 300000}},
         "b",
         "pad bind: Input.Pad.Fire seat 1 slot 1 = b"},
        // Back held past 0.6 s clears; a shorter hold leaves it.
        {"Back hold",
         {{0, {}, 0}, {0, {SDL_CONTROLLER_BUTTON_BACK}, 16000}, {0, {SDL_CONTROLLER_BUTTON_BACK}, 600001}},
         "none",
         "pad bind: Input.Pad.Fire seat 1 slot 1 cleared"},
        {"Back tap",
         {{0, {}, 0},
          {0, {SDL_CONTROLLER_BUTTON_BACK}, 16000},
          {0, {SDL_CONTROLLER_BUTTON_BACK}, 599999},
          {0, {}, 16000}},
         nullptr,
         nullptr},
    };
    const int act = inputPadActionForKey("Fire");
    for (const auto& c : cases) {
        // Each case starts from the default binding, so `before` is what an unchanged slot must
        // still show.
        inputPadBindingReset(act);
        char before[32];
        inputPadBindingText(0, act, 0, before, sizeof before);
        optionsRowBeginBind(padFire_);
        EXPECT_EQ(textOf(padFire_), "Press a button...") << c.name;
        testing::internal::CaptureStderr();
        for (const Step& s : c.steps) {
            // Time moves before the tick, so the tick sees the step's buttons at the step's own
            // time.
            g_now += s.dtUs;
            g_sources = s.sources;
            g_padButtons = s.buttons;
            optionsBindingCaptureTick();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(optionsBindingCaptureActive()) << c.name;
        char after[32];
        inputPadBindingText(0, act, 0, after, sizeof after);
        EXPECT_STREQ(after, c.text ? c.text : before) << c.name;
        if (c.log) {
            EXPECT_THAT(log, HasSubstr(c.log)) << c.name;
        }
        // Afterwards the overlay waits until the seat lets go.
        g_sources = kA;
        g_padButtons.clear();
        // A was not part of every capture, yet holding it still keeps the overlay waiting. The
        // release below ends the wait, so the next case starts with nothing pending.
        EXPECT_EQ(optionsBindingCaptureTick(), 1) << c.name;
        g_sources = 0;
        EXPECT_EQ(optionsBindingCaptureTick(), 0) << c.name;
    }
}

TEST_F(BindCapture, KeyboardDuringAControllerCaptureOnlyEscapesOrClears) {
    optionsRowBeginBind(padFire_);
    const SDL_Event k = keyDown(SDL_SCANCODE_K);
    const SDL_Event m = mouseDown(1);
    EXPECT_EQ(optionsBindingKeyDown(&k), 1);
    // Both events are taken, so they do not reach the rest of the program, but neither ends the
    // capture: the row is still active after the tick.
    EXPECT_EQ(optionsBindingMouseDown(&m), 1);
    optionsBindingCaptureTick(); // arms; K was not taken as a code
    EXPECT_TRUE(optionsBindingCaptureActive());
    const SDL_Event del = keyDown(SDL_SCANCODE_DELETE);
    // Delete does for a controller slot what holding Back does: it leaves the text "none".
    EXPECT_EQ(optionsBindingKeyDown(&del), 1);
    optionsBindingCaptureTick();
    EXPECT_FALSE(optionsBindingCaptureActive());
    char after[32];
    inputPadBindingText(0, inputPadActionForKey("Fire"), 0, after, sizeof after);
    EXPECT_STREQ(after, "none");
}

} // namespace
