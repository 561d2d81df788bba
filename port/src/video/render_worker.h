#pragma once
// The graphics-task hand-off: the one-slot mailbox between the console task start and the
// render worker thread, the worker's loop, the frame drawn for one task, the display-locked
// tick ("tick lock") and the frame-pacing hook of the game's main loop.
#include "PR/os_hw.h"
#include "types.h"

struct Gfx_le;

// Takes a graphics task started by osSpTaskStartGo (scheduler thread). The first task decides
// the mode: inline under QF_DETERM or QF_RENDERINLINE (drawn before this returns), else a
// detached render worker. In worker mode the list goes into the slot and the worker posts the
// signal-processor (4) and display-processor (9) done events once it is drawn; a task posted
// while the slot is busy is logged and waits for it.
void portRenderSubmitTask(OSTask* task);
// A yield request (osSpTaskYield, scheduler thread) while the worker draws a task: the task
// gives up the signal processor at once (event 4 now) so that an audio task need not wait for
// the frame, and the worker goes on drawing it. When the scheduler starts it again nothing is
// redrawn; the worker's done events after the drawing complete it. No effect on a task drawn
// inline or already drawn.
void portRenderYield(void);
// osSpTaskYielded: 1 once for each yield granted, else 0.
s32 portRenderYielded(void);
// The worker thread's body; never returns.
void* portRenderWorker(void* arg);
// Draws one task without interpolation (frame start, list, frame end), then takes one tick-lock
// sample and counts the frame.
void portRenderGfxTask(const Gfx_le* dl);
// The same frame without the tick-lock sample: a tick of the interpolated path drawn the plain
// way because only one pass fits it.
void portRenderGfxFrame(const Gfx_le* dl);
// Frames drawn so far.
s32 portFramesRendered(void);
// Whether interpolated presentation can run: the schedule and the passes that draw its slots.
int portInterpAvailable(void);
// 1 when vertical sync is on, the deterministic mode is off and QF_NOTICKLOCK is unset: the
// retrace tick then paces presentation.
int portTickOwnsPresentationCadence(void);
// The window gained (1) or lost (0) focus (main thread).
void portPresentFocusChanged(int gained);
// The game's frame-timing hook: waits until `frames` ticks (at most 6) less half a tick have
// passed since the console count `since`.
void portPaceFrameTicks(u32 since, s32 frames);
// Interpolation trace budget: returns the lines left and uses one (0 without QF_INTERPLOG).
int portInterpLog(void);
// At a stage change: QF_INTERPLOG_STAGE re-arms the budget.
void portInterpLogRearmOnStage(void);
