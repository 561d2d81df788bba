// Binding capture across threads: the event thread offers keys and mouse buttons while the
// input pass begins captures and binds what it finds, and the render side reads the rows.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <thread>

#include "input/input.h"
#include "options/options_bind.h"
#include "options/options_overlay.h"
#include "options/options_rows.h"

namespace {

int noneHeld(int) {
    return 0;
}
int noButton(int, int) {
    return 0;
}
unsigned noSources(int) {
    return 0;
}
int seat0() {
    return 0;
}
unsigned long long zeroNow() {
    return 0;
}
// Nothing is ever held and the clock stands still, so captures can end only through the offered
// events, and the wait after each one finds nothing to wait for.
const OptionsBindDevices kIdle = {noneHeld, noButton, noSources, seat0, zeroNow};

TEST(BindThreads, EventThreadAndInputPassShareTheCapture) {
    overlayInit();
    optionsBindSetDevices(&kIdle);
    optionsBindTestReset();
    const int row = optionsRowFind("Input.Bind.Fire");
    ASSERT_GE(row, 0);
    std::atomic<bool> stop{false};
    // Offers J and K in turn and mouse buttons 1 to 5, whether or not a capture is open. The
    // events are its own locals; only the capture is shared.
    std::thread events([&] {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        SDL_Event m{};
        m.type = SDL_MOUSEBUTTONDOWN;
        int n = 0;
        while (!stop.load()) {
            k.key.keysym.scancode = (n++ % 2) ? SDL_SCANCODE_K : SDL_SCANCODE_J;
            (void)optionsBindingKeyDown(&k);
            m.button.button = static_cast<Uint8>(1 + n % 5);
            (void)optionsBindingMouseDown(&m);
        }
    });
    // The answers are dropped: the reads are there to overlap with the other two threads.
    std::thread reader([&] {
        while (!stop.load()) {
            (void)optionsBindingCaptureRow();
            (void)optionsBindingRefusedRow();
            (void)optionsBindingCaptureActive();
        }
    });
    testing::internal::CaptureStderr();
    int bound = 0;
    for (int k = 0; k < 200; k++) {
        optionsRowBeginBind(row);
        // The limit turns a capture that never ends into a failed count below instead of a hang;
        // yielding lets the event thread get its offers in.
        for (int spin = 0; spin < 100000 && optionsBindingCaptureActive(); spin++) {
            optionsBindingCaptureTick();
            std::this_thread::yield();
        }
        bound += optionsBindingCaptureActive() ? 0 : 1;
        // Finishes the wait after the capture, so the next one begins from idle.
        while (optionsBindingCaptureTick()) {
        }
    }
    // Must come before the joins, since both threads loop until they see it.
    stop.store(true);
    events.join();
    reader.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bound, 200);
    const std::string slot = inputBindingSlot("Input.Bind.Fire", 0);
    // Which event arrives first depends on scheduling, so either key or any mouse button will do.
    EXPECT_TRUE(slot == "K" || slot == "J" || slot.rfind("Mouse ", 0) == 0) << slot;
    optionsBindTestReset();
    optionsBindSetDevices(nullptr);
    inputBindingResetKey("Input.Bind.Fire");
    inputRebuildBinds();
}

} // namespace
