#pragma once
// The renderer's window backend: one table of operations. init runs on the main thread;
// start_frame, swap_buffers_begin/end and handle_events on the render worker; the display
// queries and window requests on the main thread unless noted.
#include "types.h"

struct GfxWindowInitSettings {
    const char* title;
    u32 width, height; // 0 asks for an automatic size
    s32 x, y;
    bool fullscreen;
    bool fullscreen_is_exclusive;
    bool maximized;
    bool centered;
    bool allow_hidpi;
};

struct GfxWindowManagerAPI {
    // Opens the window and its graphics context; a failure ends the process.
    void (*init)(const GfxWindowInitSettings* settings);
    // Closes nothing itself (teardown has its own functions).
    void (*close)(void);
    // Mode `index` of the window's display; false when there is none.
    bool (*get_display_mode)(int index, int* width, int* height);
    // Current mode of the window's display; false when unknown.
    bool (*get_current_display_mode)(int* width, int* height);
    // Number of modes of the window's display.
    int (*get_num_display_modes)(void);
    // Last known fullscreen state (0 or 1).
    s32 (*get_fullscreen_state)(void);
    // Called with the new state whenever fullscreen changes.
    void (*set_fullscreen_changed_callback)(void (*on_fullscreen_changed)(bool is_now_fullscreen));
    // Enters or leaves fullscreen.
    void (*set_fullscreen)(bool enable);
    // Exclusive (true) or borderless (false) fullscreen from now on.
    void (*set_fullscreen_exclusive)(bool exclusive);
    // 1 exclusive, 0 borderless, other values ignored; the window is not changed.
    void (*set_fullscreen_flag)(s32 mode);
    // 1 when fullscreen is exclusive, else 0.
    s32 (*get_fullscreen_flag_mode)(void);
    // Last known maximised state (0 or 1).
    s32 (*get_maximized_state)(void);
    // Maximises or restores the window.
    void (*set_maximize)(bool enable);
    // Refresh rate of the window display's current mode.
    void (*get_active_window_refresh_rate)(u32* refresh_rate);
    // Shows or hides the mouse cursor.
    void (*set_cursor_visibility)(bool visible);
    // Exclusive display mode closest to the size.
    void (*set_closest_resolution)(s32 width, s32 height, bool center);
    // Window size, then position.
    void (*set_dimensions)(u32 width, u32 height, s32 x, s32 y);
    // Drawable size in pixels and window position; the renderer asks at each frame start.
    void (*get_dimensions)(u32* width, u32* height, s32* x, s32* y);
    // Position that centres a window of that size on its display.
    void (*get_centered_positions)(s32 width, s32 height, s32* x, s32* y);
    // Called at each frame start (render worker); takes no event: the main thread's pump takes
    // them all and hands the window layer its part.
    void (*handle_events)(void);
    // Whether this frame is drawn; false drops it (render worker).
    bool (*start_frame)(void);
    // Paces to the target rate and swaps (render worker).
    void (*swap_buffers_begin)(void);
    void (*swap_buffers_end)(void);
    // Seconds of a monotonic clock.
    double (*get_time)(void);
    // Pacing target (0: none).
    s32 (*get_target_fps)(void);
    void (*set_target_fps)(int fps);
    // Whether vertical sync can be turned off.
    bool (*can_disable_vsync)(void);
    // The native window handle.
    void* (*get_window_handle)(void);
    void (*set_window_title)(const char* title);
    // Current swap interval (any thread: the one last set where the context is not current; -1
    // before any); set returns false (and logs) when refused.
    int (*get_swap_interval)(void);
    bool (*set_swap_interval)(int interval);
};
