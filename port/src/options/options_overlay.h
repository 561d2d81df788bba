#pragma once
// The options overlay as the console kernel and the input layer meet it. Stand-in until the
// overlay is built: it opens and closes on toggle, queues no edits and draws nothing.
#include <SDL2/SDL_events.h>

// Nonzero while the overlay is open (any thread).
int optionsOverlayIsOpen(void);
// Opens or closes the overlay (the input poll or the main thread).
void optionsOverlayToggle(void);
// The overlay's per-poll input handling; inside controller 0's poll while open.
void optionsOverlayHandleInput(void);
// Whether the overlay is driven by the mouse pointer.
int optionsOverlayMouseActive(void);
// Marks one "back" step for the overlay's next update when open.
void optionsOverlayBack(void);
// Adds a wheel amount to the overlay's pending total when open.
void optionsOverlayScroll(int amount);
// The settings-cycle test step, run at the start of every controller snapshot.
void optionsSettingsCycleTick(void);
// Key-binding capture: 1 when the event was consumed.
int optionsBindingKeyDown(const SDL_Event* ev);
int optionsBindingMouseDown(const SDL_Event* ev);
int optionsBindingCaptureActive(void);

// The camera trace (QF_CAMTRACE): whether it is on, and one line of a kind.
int portCamTraceOn(void);
void portCamTrace(int kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
