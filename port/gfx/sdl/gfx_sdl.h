#pragma once
// The SDL2 window backend: the window and its GL context (tried over a list of context
// versions), fullscreen and display modes, the renderer's view of window events, vertical
// sync and swap pacing, plus the hand-over of the context between threads and the display
// measurements. The table's init, window requests and events run on the main thread; the swap
// and the timing functions on the thread that draws.
#include "gfx/window_api.h"
#include "types.h"

union SDL_Event;

extern const GfxWindowManagerAPI gfx_sdl;

// Called right before every swap when set (the video module's capture step).
extern void (*gfx_pre_swap_hook)(void);

// Makes the context current on the calling thread (nothing before init or after teardown).
void gfx_sdl_make_context_current(void);
// Makes no context current on the calling thread.
void gfx_sdl_release_context(void);
// Frees SDL's per-thread records of a thread that made the context current, before it ends.
void gfx_sdl_thread_done(void);
// When the calling thread holds the context: finishes its GL work and gives it up.
void gfx_sdl_park_for_exit(void);
// Deletes the context, then destroys the window.
void gfx_sdl_teardown_for_exit(void);
// After SDL's video start: the name of the driver SDL chose when it is one that shows no
// window ("offscreen", "dummy", "evdev": SDL's fall-backs when it finds no display) and
// SDL_VIDEODRIVER named no driver; null otherwise (main thread).
const char* gfx_sdl_unseen_video_driver(void);
// Re-reads the drawable size.
void gfx_sdl_update_cached_size(void);
// Re-measures the window display's refresh (main thread; at start and every 120 pumps).
void gfx_sdl_poll_refresh_rate(void);
// The last measurements (any thread): whole hertz (0 unknown), exact millihertz (0 unknown).
int gfx_sdl_get_refresh_rate(void);
int gfx_sdl_get_refresh_mhz(void);
// The current scanline as a fraction of the frame, or -1: no query exists on this system.
double gfx_sdl_scanline_frac(void);

// The window layer's part of an event, for the main thread's pump (the program's one pump;
// the table's handle_events takes nothing): a size change re-reads the drawable size and,
// out of fullscreen, the maximised state. True when the event was one of those.
bool gfx_sdl_handle_event(const SDL_Event* ev);

// ---- Pieces with plain arithmetic, open to tests ----

// One entry of the context version list; profile 1 core, 2 compatibility, 4 ES.
struct GfxGlVersion {
    int major, minor, profile;
};
// Parses a "--gl-version" value ("3.3 core", "3.0 es", "2.1"); false when it is not usable
// (major 1-4, minor 0-8).
bool gfx_sdl_parse_gl_version(const char* text, GfxGlVersion* out);
// The automatic window size for a desktop of that size: 85 % of it, fitted to 4:3, at
// least 640 x 480.
void gfx_sdl_auto_size(int desktop_w, int desktop_h, int* width, int* height);
// An exact rate given as numerator / denominator, accepted when strictly within 2 Hz of the
// whole rate SDL reports; 0 when not.
int gfx_sdl_exact_mhz(int hz, u64 numerator, u64 denominator);

// Swap pacing runs on the presentation clock (gfx/interp/clock_seam.h), where tests put a fake.
// Forgets the cadence: the next paced swap starts it afresh.
void gfx_sdl_pace_restart(void);
// How long the last swap_buffers_begin took in microseconds: the pacing wait, the pre-swap hook
// and the swap (render thread).
u64 gfx_sdl_last_swap_us(void);
