#pragma once
// The fixed-tick mode's console clock for what runs beside the game. Its frames run back to back
// and the retraces the game waits on are made on demand, far more of them than the console
// would make; what the console does by its clock (the music's fades each retrace, an audio
// frame every second retrace) runs instead by the ticks the game's frames cover, and only while
// the game waits at a frame start. So the audio side meets the game's sound calls at the same
// point of every run, on an idle machine and on a saturated one.
//
// The scheduler takes the ticks; the audio thread reports each audio frame it was handed when
// it is finished. Without a scheduler that takes ticks (unit tests, the real-time mode) nothing
// here waits.
#include "types.h"

// Scheduler, when it starts in the fixed-tick mode: from now on frame starts wait for it.
void portDetermTicksTaken(void);
// The program is ending (its drawing has parked, and the scheduler with it when it draws):
// nothing waits any more.
void portDetermTicksStop(void);

// Game thread, at a frame start: releases the ticks the earlier frames covered, waits until the
// scheduler has taken each of them and every audio frame they started is finished, then counts
// `ticks` for the frame that starts (released at the next frame start).
void portDetermTicksRelease(u32 ticks);

// Scheduler, once per retrace it makes: the number of the tick it takes now (1 for the first
// tick since boot), or 0 when none is released or the audio frame it handed out last is not
// finished (the audio works on one frame at a time, each seeing every call made before it).
// `audioFrame` is set when the tick starts an audio frame (every second tick, with an audio
// side), which is then counted as handed out.
u32 portDetermTakeTick(bool* audioFrame);
// Scheduler, when it takes no tick: true once for each audio frame a portDetermAudioStep asked
// for, counted as handed out.
bool portDetermTakeAudioStep(void);

// Audio side, when its thread is set to start (before any tick it could miss): audio frames are
// awaited from now on.
void portDetermAudioJoined(void);
// Audio thread: the frame it was handed is finished (or the scheduler: it could not hand it).
void portDetermAudioDone(void);
// Audio thread, when it ends: no audio frame is awaited from now on.
void portDetermAudioGone(void);

// Game thread, waiting for the audio side to act on a call (a sequence player's stop): one audio
// frame more, now, its end waited for. False when there is no audio side to make it.
bool portDetermAudioStep(void);

// The audio frames finished so far (for tests and traces).
u32 portDetermAudioFrames(void);
