#pragma once
// The options overlay's navigation state, shared by its row, input and drawing modules. All of
// it is guarded by s_ovLock except the atomics.
#include <atomic>

#include "options/options_rows.h"

namespace ov {

extern std::atomic<int> s_open;
extern int s_section; // header row of the open section, -1 root page
extern int s_visIdx[kOptionsRowCount];
extern int s_visN;
extern int s_sel;
extern int s_scroll;
extern double s_scrollF;
extern int s_scrollSnap;
extern int s_hover;
extern int s_mouseActive;
extern int s_ddRow;
extern std::atomic<int> s_backPending;
extern std::atomic<int> s_wheelPending;

// The overlay lock. Taken by the input pass, the test steps and the draw; a thread that
// holds it is marked so a toggle from inside does not wait for itself.
void ovLock();
void ovUnlock();
bool ovLockHeldHere();

} // namespace ov
