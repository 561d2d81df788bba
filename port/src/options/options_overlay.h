#pragma once
// The options overlay as the rest of the program meets it: opening and closing from any
// thread, the requests of the event thread, and the input pass of the controller poll.
#include <SDL2/SDL_events.h>

struct Gfx_le;

// The overlay's list for this frame, or null when nothing shows (renderer's thread, after the
// game's list of every drawn frame).
const Gfx_le* optionsOverlayEmit(void);
// Nonzero while the overlay is open (any thread).
int optionsOverlayIsOpen(void);
// Opens or closes the overlay (any thread; also from inside the input pass). Does nothing
// while a binding capture runs.
void optionsOverlayToggle(void);
// One input pass (the controller poll while open).
void optionsOverlayHandleInput(void);
// Whether the overlay is driven by the mouse pointer.
int optionsOverlayMouseActive(void);
// Requests one "back" step for the next input pass when open (event thread, Escape).
void optionsOverlayBack(void);
// Adds wheel steps for the next input pass when open (event thread).
void optionsOverlayScroll(int amount);
// A key went down or up (the event pump, for every key event): the levels the input pass reads.
void optionsOverlayNoteKey(int scancode, int down);
// The start-up request: open the overlay; 2-7 also opens root header value - 2.
void optionsOverlayAutoOpen(int value);
// The settings-cycle test step, run at the start of every controller snapshot.
void optionsSettingsCycleTick(void);
// Key-binding capture: 1 when the event was consumed.
int optionsBindingKeyDown(const SDL_Event* ev);
int optionsBindingMouseDown(const SDL_Event* ev);
int optionsBindingCaptureActive(void);

// The camera trace (QF_CAMTRACE): whether it is on, and one line of a kind.
int portCamTraceOn(void);
void portCamTrace(int kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
