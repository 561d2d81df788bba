// Gamepads through SDL's game-controller layer, on SDL virtual joysticks (game-controller
// type, 15 buttons, 6 axes, a rumble callback) plugged and unplugged during the test: seats,
// re-seating after a match, routing, rumble, and the gyro fed through the main thread's pump.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/config.h"
#include "cart/service_entry.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "players.h"
#include "virtual_pad.h"
#include "game/player/player_input.h"
#include "input/input.h"
#include "input/input_testhooks.h"
#include "video/video.h"

namespace {

// Drives the device code with virtual pads and hand-made SDL events and checks what comes out:
// seats, routes, controller records and log lines. A plug, button or axis change is first taken in
// by videoPumpEvents and then turned into controller records by contSnapshotFromKeyboard;
// pumpAndPoll does both in that order. Gyro builds on the Devices fixture with one seated pad in
// play mode and sends timed sensor events through the same path. Rumble runs the other way: SDL
// calls back into a list guarded by this mutex, and the tests take the list out between steps.
std::mutex s_rumbleMu;
std::vector<std::pair<int, std::pair<Uint16, Uint16>>> s_rumbles; // (pad tag, (low, high))

// SDL hands back the tag that plug stored as a pointer value; it is a number, not an address to
// follow. Returning 0 tells SDL that the rumble worked.
int rumbleCb(void* user, Uint16 low, Uint16 high) {
    std::lock_guard<std::mutex> lock(s_rumbleMu);
    s_rumbles.push_back({static_cast<int>(reinterpret_cast<intptr_t>(user)), {low, high}});
    return 0;
}

// Empties the list while it returns it, so each check sees the calls made since the last one.
std::vector<std::pair<int, std::pair<Uint16, Uint16>>> takeRumbles() {
    std::lock_guard<std::mutex> lock(s_rumbleMu);
    return std::exchange(s_rumbles, {});
}

// No test here moves this clock. The gyro tests take their time from the sample timestamps, and
// rumble runs out in real time.
u64 s_now = 1000000;
u64 fakeClock() {
    return s_now;
}

class Devices : public ::testing::Test {
  protected:
    // SDL reads the driver name when its video part starts, so it is set before anything else.
    // QF_MPVIRT is removed because one test leaves it set, and it would add controllers to the
    // masks here.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("QF_MPVIRT");
        inputTestSetClock(fakeClock);
        current_menu = 5;
        tst::usePlayers(1);
        testing::internal::CaptureStderr();
        inputInit();
        log += testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        inputDestroy();
        inputTestSetClock(nullptr);
    }

    // Plugs a pad; returns its instance id.
    SDL_JoystickID plug(int tag) {
        const std::string name = "pad" + std::to_string(tag);
        const SDL_JoystickID id =
            tst::plugVirtualPad(name.c_str(), rumbleCb, reinterpret_cast<void*>(static_cast<intptr_t>(tag)));
        EXPECT_GE(id, 0) << SDL_GetError();
        return id;
    }
    void unplug(SDL_JoystickID id) { ASSERT_TRUE(tst::unplugVirtualPad(id)) << "no device " << id; }
    // The main thread's pump, then one poll of the scheduler thread.
    void pumpAndPoll() {
        testing::internal::CaptureStderr();
        // The pump has to come first: the poll builds the controllers from what the pump has taken
        // in.
        videoPumpEvents();
        contSnapshotFromKeyboard();
        log += testing::internal::GetCapturedStderr();
    }
    static void setButton(SDL_JoystickID id, int button, int down) {
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, static_cast<Uint8>(down));
    }
    static void setAxis(SDL_JoystickID id, int axis, int v) {
        SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), axis, static_cast<Sint16>(v));
    }
    // The log grows over the whole test, start-up included. A line found may stem from an earlier
    // step, and a line not found has not been captured at any step so far.
    bool logHas(const std::string& s) const { return log.find(s) != std::string::npos; }

    std::string log;
};

TEST_F(Devices, StartLogsReadyWithTheKeyboardAlone) {
    EXPECT_TRUE(logHas("input: PC bindings, crouch mode toggle")) << log;
    EXPECT_TRUE(logHas("input: ready (mask=0x1, 1 controller(s), aimSpeed=16)")) << log;
    EXPECT_EQ(inputConnectedMask(), 1u);
}

TEST_F(Devices, PadsTakeSeatsAndMoveDownWhenOneLeaves) {
    const SDL_JoystickID p0 = plug(0);
    const SDL_JoystickID p1 = plug(1);
    pumpAndPoll();
    EXPECT_TRUE(logHas("input: opened gamepad 0 'pad0' as seat 0 (rumble yes)")) << log;
    EXPECT_TRUE(logHas("input: opened gamepad 1 'pad1' as seat 1 (rumble yes)")) << log;
    EXPECT_TRUE(logHas("input: rescanned pads (mask=0x3, 2 controller(s))")) << log;
    // One bit per controller. Two pads still give 0x3, as the first one shares controller 0 with
    // the keyboard.
    EXPECT_EQ(g_contConnected, 0x3);
    EXPECT_EQ(g_contStatus[1].type, CONT_TYPE_NORMAL);
    EXPECT_EQ(g_contStatus[1].status, 1) << "the pad can rumble";
    EXPECT_EQ(g_contPad[2].errnum, CONT_NO_RESPONSE_ERROR);

    // The second pad's A reaches controller 1 (menu mode: a gives A).
    setButton(p1, SDL_CONTROLLER_BUTTON_A, 1);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[1].button & 0x8000, 0x8000);
    EXPECT_EQ(g_contPad[0].button & 0x8000, 0);
    setButton(p1, SDL_CONTROLLER_BUTTON_A, 0);

    unplug(p0);
    pumpAndPoll();
    EXPECT_TRUE(logHas("input: seat 0 pad detached\n") || logHas("input: seat 0 pad detached")) << log;
    EXPECT_TRUE(logHas("input: pad 'pad1' moved seat 1 -> 0")) << log;
    EXPECT_EQ(inputPadSeatPresent(0), 1);
    EXPECT_EQ(inputPadSeatPresent(1), 0);
    EXPECT_EQ(g_contConnected, 0x3) << "one pad: route 1 puts it behind the keyboard";
    unplug(p1);
    pumpAndPoll();
    EXPECT_EQ(g_contConnected, 0x1);
}

TEST_F(Devices, RoutingPerModeAndPadCount) {
    struct Case {
        int mode, pads;
        int route;
        unsigned mask;
    };
    // Route 0 leaves controller 0 alone connected, route 1 puts the pads behind the keyboard and
    // route 2 lets the first pad share controller 0. So 2 pads give 1 + 2 controllers, 0x7, by
    // route 1, but 0x3 by route 2.
    const Case cases[] = {
        {0, 0, 0, 0x1}, {0, 1, 1, 0x3}, {0, 2, 2, 0x3}, {0, 3, 2, 0x7}, {1, 1, 0, 0x1},
        {1, 2, 2, 0x3}, {2, 1, 1, 0x3}, {2, 2, 1, 0x7}, {2, 3, 1, 0xF}, {2, 0, 0, 0x1},
    };
    std::vector<SDL_JoystickID> pads;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " mode, pads " + std::to_string(c.pads));
        // Pads stay plugged from row to row and the last one leaves first, so the others keep
        // their seats.
        while (static_cast<int>(pads.size()) < c.pads) {
            pads.push_back(plug(static_cast<int>(pads.size())));
        }
        while (static_cast<int>(pads.size()) > c.pads) {
            unplug(pads.back());
            pads.pop_back();
        }
        ASSERT_EQ(configSetValue("Input.MPMode", c.mode), 1);
        pumpAndPoll();
        inputRescanPads();
        EXPECT_EQ(mpRoute(), c.route);
        EXPECT_EQ(inputConnectedMask(), c.mask);
    }
}

TEST_F(Devices, VirtualControllersForTesting) {
    setenv("QF_MPVIRT", "2", 1);
    inputRescanPads();
    EXPECT_EQ(inputConnectedMask(), 0x7u);
    EXPECT_EQ(inputGetNumControllers(), 3);
    setenv("QF_MPVIRT", "9", 1);
    // 9 is more than the free controllers: the mask stops at all four, 0xF.
    inputRescanPads();
    EXPECT_EQ(inputConnectedMask(), 0xFu);
}

TEST_F(Devices, MatchKeepsSeatsAndCompactsAfterIt) {
    const SDL_JoystickID p0 = plug(0);
    plug(1);
    pumpAndPoll();
    current_menu = MENU_RUN_STAGE;
    // Two players in a running stage make it a match, and this has to hold before the unplug for
    // the seat to be kept.
    tst::usePlayers(2);
    unplug(p0);
    pumpAndPoll();
    EXPECT_TRUE(logHas("input: seat 0 pad detached (seat kept for the match)")) << log;
    EXPECT_EQ(inputPadSeatPresent(1), 1) << "the other pad keeps its seat";
    EXPECT_EQ(inputPadSeatPresent(0), 0);
    EXPECT_EQ(mpRoute(), 2) << "two kept seats";
    EXPECT_EQ(padSeatForSlot(1), 1);
    EXPECT_FALSE(logHas("moved seat")) << log;

    // A new pad during the match does not take the kept seat 0.
    plug(2);
    pumpAndPoll();
    // The 1 is the device index, which closed up when pad0 left; the seat is 2, because seat 0 is
    // kept and seat 1 is taken.
    EXPECT_TRUE(logHas("input: opened gamepad 1 'pad2' as seat 2")) << log;

    // After the match the owed re-seat compacts the pads.
    current_menu = 5;
    tst::usePlayers(1);
    pumpAndPoll();
    EXPECT_TRUE(logHas("input: pad 'pad1' moved seat 1 -> 0")) << log;
    EXPECT_TRUE(logHas("input: pad 'pad2' moved seat 2 -> 1")) << log;
    EXPECT_EQ(inputPadSeatPresent(0) + inputPadSeatPresent(1) + inputPadSeatPresent(2), 2);
    EXPECT_EQ(inputPadSeatPresent(2), 0);
}

TEST_F(Devices, MatchRoutedBehindTheKeyboardShiftsControllers) {
    ASSERT_EQ(configSetValue("Input.MPMode", 2), 1);
    const SDL_JoystickID p0 = plug(0);
    pumpAndPoll();
    current_menu = MENU_RUN_STAGE;
    tst::usePlayers(2);
    EXPECT_EQ(mpRoute(), 1);
    // With route 1 the keyboard has controller 0 to itself, so that slot has no pad seat, and seat
    // 0 plays controller 1.
    EXPECT_EQ(padSeatForSlot(0), -1);
    EXPECT_EQ(slotPad(0), 0);
    EXPECT_EQ(padSeatForSlot(1), 0);
    EXPECT_EQ(slotPad(1), 1);
    EXPECT_EQ(inputRumbleSupported(0), 0);
    EXPECT_EQ(inputRumbleSupported(1), 1);
    // Drops whatever was recorded while the pad was opened, so that the count below is of this one
    // call.
    takeRumbles();
    inputRumble(1, 1.0f, 1.0f);
    SDL_GameControllerUpdate();
    const auto got = takeRumbles();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0) << "the pad of seat 0 plays controller 1";
    (void)p0;
}

TEST_F(Devices, RumbleStrengthLengthScaleAndStop) {
    plug(7);
    pumpAndPoll();
    takeRumbles();
    // Scale 0.5 × strength 1.0 × 65535 = 32767 on both motors.
    inputRumble(0, 1.0f, 0.05f);
    auto got = takeRumbles();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 7);
    EXPECT_EQ(got[0].second, std::make_pair(Uint16{32767}, Uint16{32767}));
    // After the 50 ms the motors stop by themselves.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    SDL_GameControllerUpdate();
    got = takeRumbles();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().second, std::make_pair(Uint16{0}, Uint16{0}));

    ASSERT_EQ(configSetValue("Input.RumbleScale", 0.25), 1);
    inputRumble(0, 0.5f, 1.0f); // 0.125 × 65535 = 8191.875
    got = takeRumbles();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.first, 8191);

    inputRumble(4, 1.0f, 1.0f);
    inputRumble(1, 1.0f, 1.0f); // no pad there
    EXPECT_TRUE(takeRumbles().empty());
    ASSERT_EQ(configSetValue("Input.RumbleScale", 0.0), 1);
    inputRumble(0, 1.0f, 1.0f);
    EXPECT_TRUE(takeRumbles().empty()) << "scale 0 disables rumble";

    // Scale back above 0, or the silence after the stop would prove nothing.
    ASSERT_EQ(configSetValue("Input.RumbleScale", 1.0), 1);
    // Five seconds outlast the test, so the zero that follows comes from the stop and not from the
    // length running out.
    inputRumble(0, 1.0f, 5.0f);
    takeRumbles();
    inputRumbleStopAll();
    got = takeRumbles();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, std::make_pair(Uint16{0}, Uint16{0}));
    inputRumble(0, 1.0f, 1.0f);
    EXPECT_TRUE(takeRumbles().empty()) << "stopped for good";
}

TEST_F(Devices, BackPressOpensTheOverlayForThatPad) {
    plug(0);
    const SDL_JoystickID p1 = plug(1);
    pumpAndPoll();
    setButton(p1, SDL_CONTROLLER_BUTTON_BACK, 1);
    pumpAndPoll();
    EXPECT_EQ(inputOverlayOwnerPad(), 1);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(g_contPad[c].button, 0) << "idle while the overlay is open";
    }
    // The release needs a poll of its own; otherwise the next press would not be a new edge and
    // the overlay would stay open.
    setButton(p1, SDL_CONTROLLER_BUTTON_BACK, 0);
    pumpAndPoll();
    setButton(p1, SDL_CONTROLLER_BUTTON_BACK, 1);
    pumpAndPoll(); // the owner's Back closes it
    setButton(p1, SDL_CONTROLLER_BUTTON_BACK, 0);
    setButton(p1, SDL_CONTROLLER_BUTTON_A, 1);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[1].button & 0x8000, 0x8000);
    EXPECT_EQ(inputOverlayOwnerPad(), 0) << "closed: the first seat with a pad";
}

TEST_F(Devices, TriggerThresholdAndStickRolesInPlay) {
    const SDL_JoystickID p0 = plug(0);
    pumpAndPoll();
    current_menu = MENU_RUN_STAGE;
    player* pl = playerControl(0);
    ASSERT_NE(pl, nullptr);
    tst::clearInputFields(pl);
    pl->outside_watch_menu = 1;
    // 25 % of travel: 8175. The trigger axis reads (raw + 32768) / 2 through SDL's mapping.
    setAxis(p0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 2 * 8100 - 32768);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].button & 0x2000, 0);
    setAxis(p0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].button & 0x2000, 0x2000);

    // Natural-look roles (preset 0): the left stick pushed up gives CUp; the right stick looks.
    setAxis(p0, SDL_CONTROLLER_AXIS_LEFTY, -30000);
    setAxis(p0, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].button & 0x0008, 0x0008);
    EXPECT_EQ(g_contPad[0].stick_x, 80);
    // Preset 1 (1.1 roles): the left stick moves, the right stick gives C buttons.
    ASSERT_EQ(configSetValue("Input.PadPreset", 1), 1);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].stick_y, 71); // (30000 - 7500) × 80 / 25267 = 71.2
    // The right stick is still pushed right from the step above, which now gives a C button where
    // it turned the view.
    EXPECT_EQ(g_contPad[0].button & 0x0001, 0x0001);

    // Controller 0 merges the pad with the keyboard: a centred pad axis keeps the keyboard's.
    u8 keys[SDL_NUM_SCANCODES] = {};
    keys[SDL_SCANCODE_RIGHT] = 1;
    inputTestSetKeyboard(keys);
    setAxis(p0, SDL_CONTROLLER_AXIS_LEFTX, 0);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].stick_x, 80);
    // The axes merge one by one: X comes from the keyboard while Y stays with the pad.
    EXPECT_EQ(g_contPad[0].stick_y, 71);
    setAxis(p0, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pumpAndPoll();
    EXPECT_EQ(g_contPad[0].stick_x, -80) << "a pushed axis wins";
    // keys is a local array that the input code points into, so it is withdrawn before the test
    // returns.
    inputTestSetKeyboard(nullptr);
}

// Queues a gyro sample as SDL would send it for a real pad, in radians per second; it takes effect
// when the next videoPumpEvents reads the queue. The timestamps, in microseconds, give the length
// of each turn, so they must rise from call to call.
void pushGyro(SDL_JoystickID id, f32 x, f32 y, f32 z, u64 us) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_CONTROLLERSENSORUPDATE;
    e.csensor.which = id;
    e.csensor.sensor = SDL_SENSOR_GYRO;
    e.csensor.data[0] = x;
    e.csensor.data[1] = y;
    e.csensor.data[2] = z;
    e.csensor.timestamp_us = us;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// This and the next two builders zero the event and fill in just the fields the test needs. The
// results are passed to inputHandleEvent directly and skip the queue.
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event keyDown(SDL_Keycode sym) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event click() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    return e;
}

TEST_F(Devices, AClickArmsCaptureAndEscapeOrTheOverlayRelease) {
    const SDL_Event focus = windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const SDL_Event blur = windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    const SDL_Event esc = keyDown(SDLK_ESCAPE);
    const SDL_Event f10 = keyDown(SDLK_F10);
    const SDL_Event down = click();
    inputHandleEvent(&focus);
    current_menu = MENU_RUN_STAGE;
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0) << "no click yet";
    inputHandleEvent(&down);
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 1);
    inputHandleEvent(&esc);
    // Checked before any poll: Escape releases at once.
    EXPECT_EQ(inputMouseCaptured(), 0);
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0) << "the next click re-arms it";

    // Menus never capture; an armed capture waits for play.
    inputHandleEvent(&down);
    current_menu = 5;
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0);
    current_menu = MENU_RUN_STAGE;
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 1);

    // Losing focus drops it; the overlay takes it and swallows clicks.
    inputHandleEvent(&blur);
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0);
    inputHandleEvent(&focus);
    inputHandleEvent(&down);
    pumpAndPoll();
    ASSERT_EQ(inputMouseCaptured(), 1);
    inputHandleEvent(&f10);
    EXPECT_EQ(inputMouseCaptured(), 0);
    inputHandleEvent(&down);
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0);
    inputHandleEvent(&f10); // closed again
    pumpAndPoll();
    // Still 0 after closing, so the click made under the overlay was swallowed and not saved up.
    EXPECT_EQ(inputMouseCaptured(), 0);

    // With the mouse disabled a click arms nothing.
    ASSERT_EQ(configSetValue("Input.MouseEnabled", 0), 1);
    inputHandleEvent(&down);
    pumpAndPoll();
    EXPECT_EQ(inputMouseCaptured(), 0);
}

// The main thread pumps events (pads, wheel, clicks, gyro samples) while the scheduler thread
// polls and the game thread reads the gun angles, as in the program.
TEST_F(Devices, PumpPollAndGameThreadsShareOnlyAtomicsAndLocks) {
    const SDL_JoystickID pad = plug(0);
    pumpAndPoll();
    // The virtual pad has no sensor of its own, so the gyro is declared by hand.
    inputTestDeclareGyro(0, 1);
    ASSERT_EQ(configSetValue("Input.GyroMode", 1), 1);
    current_menu = MENU_RUN_STAGE;
    player* pl = playerControl(0);
    ASSERT_NE(pl, nullptr);
    tst::clearInputFields(pl);
    pl->outside_watch_menu = 1;
    std::atomic<bool> stop{false};
    // The two threads loop with short sleeps and hold references to locals, so both must be joined
    // before the test returns.
    std::thread poll([&] {
        while (!stop.load()) {
            contSnapshotFromKeyboard();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread game([&] {
        while (!stop.load()) {
            portGunSwayTheta(0.016f);
            portGunSwivelTheta(0.016f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const SDL_Event down = click();
    u64 us = 1000000;
    for (int i = 0; i < 200; i++) {
        us += 5000;
        pushGyro(pad, 0.1f, 0.2f, 0.0f, us);
        inputPostWheel(i % 2 ? 1 : -1);
        inputHandleEvent(&down);
        if (i % 50 == 0) {
            inputRequestRescan();
            inputGyroCalibrate();
        }
        videoPumpEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Must precede the joins, as the threads leave their loops only when they see it.
    stop.store(true);
    poll.join();
    game.join();
    // The threads interleave freely, so no exact input value can be expected; what is checked is
    // that the pad kept its seat through the rescans.
    EXPECT_EQ(inputPadSeatPresent(0), 1);
}

// ---- gyro through the pump ----

class Gyro : public Devices {
  protected:
    // The order counts: the base fixture starts the input code, the poll seats the pad, and then
    // the gyro is declared for seat 0. The dead zone is 0 so that small rates turn the view in
    // full.
    void SetUp() override {
        Devices::SetUp();
        pad = plug(0);
        pumpAndPoll();
        inputTestDeclareGyro(0, 1);
        current_menu = MENU_RUN_STAGE;
        pl = playerControl(0);
        ASSERT_NE(pl, nullptr);
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        viSetFovY(90.0f);
        ASSERT_EQ(configSetValue("Input.GyroMode", 1), 1);
        ASSERT_EQ(configSetValue("Input.GyroDeadzone", 0), 1);
    }
    // One poll with two samples 5 ms apart.
    void step(f32 x, f32 y, f32 z) {
        // Two samples of 5 ms make 10 ms per step, and us runs on across steps, so repeated steps
        // add up to steady time.
        for (int i = 0; i < 2; i++) {
            us += 5000;
            pushGyro(pad, x, y, z, us);
        }
        pumpAndPoll();
    }
    SDL_JoystickID pad = 0;
    player* pl = nullptr;
    u64 us = 1000000;
};

TEST_F(Gyro, CalibrationTurnsNothingForTwoSecondsThenLogsTheBias) {
    // A first step at rest, so the samples after it have an earlier timestamp to be measured from.
    step(0, 0, 0);
    EXPECT_TRUE(logHas("input: gyro enabled on slot 0 'pad0'")) << log;
    inputGyroCalibrate();
    EXPECT_EQ(inputGyroCalibrating(), 1);
    // 0.01, 0.02, -0.01 rad/s: 0.573, 1.146, -0.573 degrees per second.
    int polls = 0;
    // The limit of 400 polls, twice the expected 200, ends the loop if calibration does not
    // finish.
    while (!logHas("input: gyro calibrated") && polls < 400) {
        step(0.01f, 0.02f, -0.01f);
        polls++;
        ASSERT_EQ(pl->vv_theta, 0.0f) << "no turn while calibrating, poll " << polls;
    }
    EXPECT_EQ(polls, 200) << "2 s of 10 ms polls";
    EXPECT_TRUE(logHas("input: gyro calibrated slot 0 bias=(0.573,1.146,-0.573) dps")) << log;
    EXPECT_EQ(inputGyroCalibrating(), 0);

    // Held still at the bias: nothing turns. A turn of 1 rad/s about Y for 0.1 s on top of the
    // bias turns the heading by -5.7296 degrees.
    step(0.01f, 0.02f, -0.01f);
    EXPECT_NEAR(pl->vv_theta, 0.0, 1e-3);
    for (int i = 0; i < 10; i++) {
        step(0.01f, 1.02f, -0.01f);
    }
    EXPECT_NEAR(pl->vv_theta, -5.7296, 0.02);
}

TEST_F(Gyro, BiasDriftsTowardsASlowSteadyRate) {
    // Without calibration the bias is 0; a steady 0.5 degree-per-second rate counts as still.
    const f32 rate = static_cast<f32>(0.5 / 57.29578);
    step(0, rate, 0);
    double first = 0;
    double last = 0;
    for (int i = 0; i < 400; i++) {
        const f32 before = pl->vv_theta;
        step(0, rate, 0);
        // A positive rate about Y lowers the heading, so this order makes the turn positive.
        const double turn = before - pl->vv_theta;
        if (i == 0) {
            first = turn;
        }
        last = turn;
    }
    EXPECT_NEAR(first, 0.005, 1e-4) << "0.5 deg/s for 10 ms before the still second";
    EXPECT_LT(last, first * 0.5) << "after a still second the bias follows the rate";
}

TEST_F(Gyro, ModesDecideWhenTheGyroTurns) {
    const f32 r = 1.0f; // rad/s about X: pitch
    // Mode 2: only in sight-aim mode.
    ASSERT_EQ(configSetValue("Input.GyroMode", 2), 1);
    step(r, 0, 0);
    step(r, 0, 0);
    EXPECT_EQ(pl->vv_verta, 0.0f);
    // Mode 3: a dpup press toggles it on.
    ASSERT_EQ(configSetValue("Input.GyroMode", 3), 1);
    step(r, 0, 0);
    EXPECT_EQ(pl->vv_verta, 0.0f);
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    // The press and the samples arrive in the same step and the full 10 ms count, so the toggle
    // takes effect in the poll that sees the press.
    step(r, 0, 0);
    setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
    EXPECT_NEAR(pl->vv_verta, 0.57296, 1e-3) << "1 rad/s for 10 ms";
    // Inverted and at double sensitivity.
    ASSERT_EQ(configSetValue("Input.GyroInvertY", 1), 1);
    ASSERT_EQ(configSetValue("Input.GyroSensitivity", 200), 1);
    step(r, 0, 0);
    // The gyro is still toggled on; 200 percent and the inversion make this step -1.14592, which
    // leaves -0.57296.
    EXPECT_NEAR(pl->vv_verta, 0.57296 - 2 * 0.57296, 1e-3);
    // Mode 1: always; a dead player turns nothing.
    ASSERT_EQ(configSetValue("Input.GyroMode", 1), 1);
    pl->tolvdead = 1;
    const f32 before = pl->vv_verta;
    step(r, 0, 0);
    EXPECT_EQ(pl->vv_verta, before);
}

TEST_F(Gyro, WhileAimingTheGyroMovesTheFreeCrosshair) {
    ASSERT_EQ(configSetValue("Input.GyroMode", 2), 1);
    const SDL_Event down = click();
    inputHandleEvent(&down); // captures the mouse at the next poll
    pl->insightaimmode = 1;
    // Starts the aiming and takes the mouse with no turn, so the next step's movement is all that
    // is reported below.
    step(0, 0, 0);
    // 1 rad/s about X and Y for 10 ms: yaw -0.57296 and pitch 0.57296 degrees; with a 90-degree
    // view v = 45 and h = atan(tan 45 × 4/3) = 53.1301 degrees.
    step(1.0f, 1.0f, 0);
    f32 tx = 0;
    f32 ty = 0;
    ASSERT_EQ(portMouseAimOrvGetTurn(&tx, &ty), 1);
    // Each axis is divided by its half view angle, so the same 0.57296 degrees give 0.0108 across
    // and 0.0127 up, up being negative.
    EXPECT_NEAR(tx, -0.57296 / 53.1301, 1e-4);
    EXPECT_NEAR(ty, -0.57296 / 45.0, 1e-4);
    EXPECT_EQ(pl->vv_theta, 0.0f) << "the view does not turn inside the threshold";
}

TEST_F(Gyro, DeadZoneScalesSlowTurns) {
    ASSERT_EQ(configSetValue("Input.GyroDeadzone", 2), 1);
    // 1 degree per second about Y, under the 2 dps dead zone: scaled by 1/2.
    const f32 rate = static_cast<f32>(1.0 / 57.29578);
    step(0, rate, 0);
    const f32 before = pl->vv_theta;
    // Measured over this second step alone: 1 degree per second for 10 ms is 0.01 degrees, and 1
    // of 2 dps halves it to 0.005.
    step(0, rate, 0);
    EXPECT_NEAR(before - pl->vv_theta, 0.01 * 0.5, 1e-4);
}

} // namespace
