#pragma once
// Key and controller binding capture of the options overlay. The event thread hands over the
// first key or mouse button; the input pass applies it. Codes 1-511 are scancodes, 513-517
// mouse buttons 1-5.

// Starts a key capture (key-binding row) or a controller capture (controller-binding row).
void optionsRowBeginBind(int row);
// Run at the start of every input pass: 1 while a capture or its aftermath keeps the rest of
// the overlay's input idle.
int optionsBindingCaptureTick(void);
// The row being captured (-1 none), and the row whose last key was refused (-1 none).
int optionsBindingCaptureRow(void);
int optionsBindingRefusedRow(void);
// Whether a controller capture runs.
int optionsBindingPadCapture(void);

// What the capture reads of the devices; replaceable by tests.
struct OptionsBindDevices {
    int (*codeHeld)(int code); // a scancode or 512 + mouse button still down
    int (*padButton)(int seat, int sdlButton);
    unsigned (*heldSources)(int seat); // a bit per controller source
    int (*ownerSeat)(void);
    unsigned long long (*nowUs)(void);
};
void optionsBindSetDevices(const OptionsBindDevices* devices);
// Ends any capture and its aftermath (tests).
void optionsBindTestReset(void);
