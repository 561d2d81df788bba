// The SDL2 window backend: window and GL context creation over a list of context versions,
// fullscreen, renderer-side window events, swap pacing and display measurements.
#include "gfx/sdl/gfx_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/system.h"
#include "boot/main.h"
#include "gfx/interp/clock_seam.h"
#include "video/video.h"
#include "weak_refs.h"
#include "video/render_worker.h"

// Opens one SDL window with an OpenGL context, switches its size and fullscreen modes, paces and
// performs buffer swaps, and measures the display's refresh rate. The functions in the unnamed
// namespace are reached through the gfx_sdl table at the end, the rest by direct call, and both
// groups share the window, context and cached size kept in file variables. gfx_sdl_init fills
// these and leaves the context current on its own thread, which has to release it before another
// thread can take it. Each frame then passes through gfx_sdl_swap_buffers_begin, which waits, runs
// the hook below and swaps. At exit the thread that draws parks the context first, and the
// teardown then deletes it together with the window.
void (*gfx_pre_swap_hook)(void) = nullptr;

namespace {

SDL_Window* wnd = nullptr;
SDL_GLContext ctx = nullptr;
// Holds the requested window size while gfx_sdl_init runs, then the drawable size in pixels once
// gfx_sdl_update_cached_size has run. With high-DPI scaling the two can differ.
int window_width = 640, window_height = 480;
// The kind of fullscreen that the next switch uses; changing it alone does not touch the window.
u32 fullscreen_flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
bool fullscreen_state = false, maximized_state = false;
// Set once gfx_sdl_set_closest_resolution has picked a mode. From then on useDesktopMode is
// skipped, as it would overwrite that choice.
bool exclusive_mode_chosen = false;
void (*on_fullscreen_changed_callback)(bool) = nullptr;
// Frames per second to pace to; 0 means no pacing.
int target_fps = 0;
// The moment the last paced frame was let through, in 100 ns units; the next deadline is counted
// from here.
u64 previous_time = 0;
u64 qpc_freq = 0;

// Atomic, so the getters can be called from another thread than the one that polls. The exact rate
// is in thousandths of a hertz, and 0 means unknown.
std::atomic<int> s_refresh_hz{0};
std::atomic<int> s_refresh_mhz{0};
std::atomic<int> s_refresh_vtotal{0};
// The display and mode seen by the last poll. The starting values match no real display, so the
// first successful poll always measures.
int s_prev_display = -2, s_prev_w = -1, s_prev_h = -1, s_prev_hz = -1;

u64 s_lastSwapUs = 0; // how long the last swap_buffers_begin took, pacing and hook included
// The swap interval last set: SDL answers 0 on a thread without the context current (the render
// worker before its first frame start).
std::atomic<int> s_swapIntervalSet{-1};

// The pacing clock in 100 ns units: the presentation clock's microseconds.
u64 now100ns() {
    return static_cast<u64>(interpNowUs()) * 10u;
}

// Profile codes as used in GfxGlVersion here: 1 is core, 4 is ES, and anything else counts as
// compatibility, which is logged with no suffix.
const char* profileName(int profile) {
    return profile == 1 ? "core" : profile == 4 ? "es" : "";
}

int sdlProfile(int profile) {
    return profile == 1   ? SDL_GL_CONTEXT_PROFILE_CORE
           : profile == 4 ? SDL_GL_CONTEXT_PROFILE_ES
                          : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY;
}

// Falls back to display 0 when there is no window or SDL reports an error, so callers always have
// an index to pass on.
int windowDisplay() {
    const int d = wnd != nullptr ? SDL_GetWindowDisplayIndex(wnd) : 0;
    return d < 0 ? 0 : d;
}

// A 32 x 32 icon: a light ring on a dark square.
void setIcon() {
    // The surface made below points at these pixels instead of copying them, so the array has to
    // outlive it.
    static u32 px[32 * 32];
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            // Doubled coordinates put the centre between pixels 15 and 16 (dx is -1 and 1 there)
            // without fractions. The radii are therefore in half pixels: 20 to 27 is a ring from
            // 10 to 13.5 pixels out.
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            const int r2 = dx * dx + dy * dy;
            const bool ring = r2 >= 20 * 20 && r2 <= 27 * 27;
            px[y * 32 + x] = ring ? 0xFF40C0F0u : 0xFF202020u;
        }
    }
    // The masks put red in the lowest byte, so the ring's 0xFF40C0F0 is red F0, green C0, blue 40,
    // fully opaque.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceFrom(px, 32, 32, 32, 32 * 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (s == nullptr) {
        sysLogPrintf(LOG_NOTE, "SDL: could not create the window icon surface: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(wnd, s);
    SDL_FreeSurface(s);
}

// Gives exclusive fullscreen the desktop's own mode. Without it SDL would look for a mode near the
// window's size and could change the monitor's resolution.
void useDesktopMode() {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(windowDisplay(), &m) == 0 && m.w > 0 && m.h > 0) {
        SDL_SetWindowDisplayMode(wnd, &m);
    }
}

// RandR, loaded at run time so that the program does not need it: the exact rate of the
// mode of the CRTC that shows the window's display, as dot clock / (line total x frame total).
struct RandR {
    XRRScreenResources* (*getResources)(Display*, Window);
    void (*freeResources)(XRRScreenResources*);
    XRRCrtcInfo* (*getCrtc)(Display*, XRRScreenResources*, RRCrtc);
    void (*freeCrtc)(XRRCrtcInfo*);
};

// The lookup runs once and its answer, null included, is kept for the life of the process. The
// library stays loaded because the function pointers lead into it. One missing function makes the
// whole table unavailable, so callers test a single pointer.
const RandR* randr() {
    static const RandR* r = []() -> const RandR* {
        void* lib = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            return nullptr;
        }
        static RandR fns;
        fns.getResources =
            reinterpret_cast<decltype(fns.getResources)>(dlsym(lib, "XRRGetScreenResourcesCurrent"));
        fns.freeResources =
            reinterpret_cast<decltype(fns.freeResources)>(dlsym(lib, "XRRFreeScreenResources"));
        fns.getCrtc = reinterpret_cast<decltype(fns.getCrtc)>(dlsym(lib, "XRRGetCrtcInfo"));
        fns.freeCrtc = reinterpret_cast<decltype(fns.freeCrtc)>(dlsym(lib, "XRRFreeCrtcInfo"));
        if (fns.getResources == nullptr || fns.freeResources == nullptr || fns.getCrtc == nullptr ||
            fns.freeCrtc == nullptr) {
            return nullptr;
        }
        return &fns;
    }();
    return r;
}

// Finds the exact rate in millihertz, or 0 when it cannot be known, as under a video driver other
// than X11. The whole-hertz rate from SDL is passed in as a plausibility check on the result.
int exactRefreshMhz(int hz, int display) {
    s_refresh_vtotal.store(0);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo refuses a structure whose version is not filled in beforehand.
    SDL_VERSION(&info.version);
    const RandR* rr = randr();
    SDL_Rect bounds;
    // The order matters: info.subsystem means something only after SDL_GetWindowWMInfo has
    // succeeded, and bounds is read further down only because SDL_GetDisplayBounds succeeded here.
    if (rr == nullptr || wnd == nullptr || !SDL_GetWindowWMInfo(wnd, &info) ||
        info.subsystem != SDL_SYSWM_X11 || SDL_GetDisplayBounds(display, &bounds) != 0) {
        return 0;
    }
    Display* dpy = info.info.x11.display;
    XRRScreenResources* res = rr->getResources(dpy, DefaultRootWindow(dpy));
    if (res == nullptr) {
        return 0;
    }
    int mhz = 0;
    // Stops at the first controller that yields a rate; one that matches but gives an implausible
    // rate leaves mhz at 0 and the search goes on.
    for (int c = 0; c < res->ncrtc && mhz == 0; c++) {
        XRRCrtcInfo* ci = rr->getCrtc(dpy, res, res->crtcs[c]);
        if (ci == nullptr) {
            continue;
        }
        // SDL's display index says nothing about RandR's numbering, so the two are matched by
        // position and size on the desktop. A controller with no mode is switched off.
        if (ci->mode != None && ci->x == bounds.x && ci->y == bounds.y &&
            static_cast<int>(ci->width) == bounds.w && static_cast<int>(ci->height) == bounds.h) {
            for (int m = 0; m < res->nmode; m++) {
                const XRRModeInfo& mi = res->modes[m];
                if (mi.id == ci->mode) {
                    // The line total is widened first so that the product is formed in 64 bits.
                    // Example: a dot clock of 148500000 over 2200 x 1125 = 2475000 gives 60000
                    // mHz.
                    mhz = gfx_sdl_exact_mhz(hz, mi.dotClock, static_cast<u64>(mi.hTotal) * mi.vTotal);
                    if (mhz != 0) {
                        s_refresh_vtotal.store(static_cast<int>(mi.vTotal));
                    }
                    break;
                }
            }
        }
        rr->freeCrtc(ci);
    }
    rr->freeResources(res);
    return mhz;
}

// ---- Table operations ----

void gfx_sdl_init(const GfxWindowInitSettings* s) {
    window_width = static_cast<int>(s->width);
    window_height = static_cast<int>(s->height);
    // The hints go in before the video subsystem starts, so they are in place whenever SDL reads
    // them.
    if (!s->allow_hidpi) {
        SDL_SetHint("SDL_VIDEO_HIGHDPI_DISABLED", "1");
    }
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_ENABLE_SCREEN_KEYBOARD", "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sysFatalError("Could not init SDL:\n%s", SDL_GetError());
    }
    // A size of 0, or one that is negative when read as signed, asks for an automatic size.
    if (static_cast<s32>(s->width) <= 0 || static_cast<s32>(s->height) <= 0) {
        SDL_DisplayMode m;
        int w = 0, h = 0;
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            gfx_sdl_auto_size(m.w, m.h, &w, &h);
        } else {
            // With no known desktop size, zeros lead gfx_sdl_auto_size to its minimum of 640 x
            // 480.
            gfx_sdl_auto_size(0, 0, &w, &h);
        }
        window_width = w;
        window_height = h;
        sysLogPrintf(LOG_INFO, "SDL: auto window size %dx%d", w, h);
    }
    // SDL picks the window's pixel format at creation, so these have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (sysArgCheck("--debug-gl")) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    }
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (wnd != nullptr && SDL_GetWindowDisplayIndex(wnd) >= 0) {
        x = s->x;
        y = s->y;
    }
    // Centring overrides any position chosen above. The bounds are preferred because they include
    // the display's offset on the desktop; the fallback takes its origin as 0,0.
    if (s->centered) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(0, &b) == 0 && b.w > 0 && b.h > 0) {
            x = b.x + b.w / 2 - window_width / 2;
            y = b.y + b.h / 2 - window_height / 2;
        } else {
            SDL_DisplayMode m;
            if (SDL_GetCurrentDisplayMode(0, &m) == 0) {
                x = m.w / 2 - window_width / 2;
                y = m.h / 2 - window_height / 2;
            }
        }
    }
    // Created hidden and shown only after the context, icon and display mode are set, so attempts
    // that fail in the loop below never flash up.
    u32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (s->fullscreen_is_exclusive) {
        fullscreen_flag = SDL_WINDOW_FULLSCREEN;
    }
    if (s->fullscreen) {
        flags |= fullscreen_flag;
        fullscreen_state = true;
    }
    if (s->maximized) {
        flags |= SDL_WINDOW_MAXIMIZED;
        maximized_state = true;
    }

    // Entries are major, minor, profile, tried from first to last. Slot 0 is kept for
    // --gl-version, and a major of 0 marks it empty, so a requested version is tried first and the
    // built-in ones still follow if it fails.
    GfxGlVersion list[6] = {{0, 0, 0}, {3, 0, 2}, {4, 1, 1}, {3, 2, 1}, {3, 0, 4}, {2, 1, 2}};
    const char* want = sysArgGetString("--gl-version");
    if (want != nullptr && want[0] != '\0' && !gfx_sdl_parse_gl_version(want, &list[0])) {
        list[0] = {0, 0, 0};
    }
    bool opened = false;
    for (const GfxGlVersion& v : list) {
        if (v.major == 0) {
            continue;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, sdlProfile(v.profile));
        // Each attempt gets a new window, since the GL attributes set above are applied when the
        // window is created.
        SDL_Window* w =
            SDL_CreateWindow(s->title != nullptr ? s->title : "", x, y, window_width, window_height, flags);
        if (w == nullptr) {
            sysLogPrintf(LOG_WARNING, "SDL: could not open SDL window for GL%d.%d%s:\n%s", v.major, v.minor,
                         profileName(v.profile), SDL_GetError());
            continue;
        }
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (c == nullptr) {
            sysLogPrintf(LOG_WARNING, "SDL: could not create GL%d.%d%s context: %s", v.major, v.minor,
                         profileName(v.profile), SDL_GetError());
            SDL_DestroyWindow(w);
            continue;
        }
        if (wnd != nullptr) {
            // A second init replaces the earlier window.
            SDL_GL_DeleteContext(ctx);
            SDL_DestroyWindow(wnd);
        }
        // The globals change only once both window and context exist, so a failed attempt leaves
        // nothing half set.
        wnd = w;
        ctx = c;
        sysLogPrintf(LOG_NOTE, "SDL: created GL%d.%d%s context", v.major, v.minor, profileName(v.profile));
        opened = true;
        break;
    }
    if (!opened) {
        sysFatalError("Could not open SDL window with an OpenGL context of any supported version:\n%s",
                      SDL_GetError());
    }
    // The swap interval applies to the current context, so this has to come first. The context
    // stays current on this thread until gfx_sdl_release_context is called here.
    SDL_GL_MakeCurrent(wnd, ctx);
    if (SDL_GL_SetSwapInterval(1) == 0) {
        s_swapIntervalSet.store(1);
    }
    setIcon();
    if (fullscreen_state && fullscreen_flag == SDL_WINDOW_FULLSCREEN && !exclusive_mode_chosen) {
        useDesktopMode();
    }
    SDL_ShowWindow(wnd);
    // SDL2 starts with text input switched on on desktop systems; it is turned off until something
    // asks for it.
    SDL_StopTextInput();
    qpc_freq = SDL_GetPerformanceFrequency();
    gfx_sdl_update_cached_size();
}

// Frees nothing: the window and context live on until gfx_sdl_teardown_for_exit.
void gfx_sdl_close(void) {}

// The index counts the modes of the window's own display, from 0 to
// gfx_sdl_get_num_display_modes() - 1. On failure the outputs are left untouched.
bool gfx_sdl_get_display_mode(int index, int* width, int* height) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(windowDisplay(), index, &m) != 0) {
        return false;
    }
    *width = m.w;
    *height = m.h;
    return true;
}

bool gfx_sdl_get_current_display_mode(int* width, int* height) {
    SDL_DisplayMode m;
    if (SDL_GetCurrentDisplayMode(windowDisplay(), &m) != 0) {
        return false;
    }
    *width = m.w;
    *height = m.h;
    return true;
}

// SDL's negative error code is passed through, so callers should treat anything below 1 as no
// modes.
int gfx_sdl_get_num_display_modes(void) {
    return SDL_GetNumDisplayModes(windowDisplay());
}

// Reports the state last requested, not one read back from the window.
s32 gfx_sdl_get_fullscreen_state(void) {
    return fullscreen_state ? 1 : 0;
}

void gfx_sdl_set_fullscreen_changed_callback(void (*cb)(bool)) {
    on_fullscreen_changed_callback = cb;
}

// The new state is recorded and the callback runs, on the calling thread, even when there is no
// window or nothing changed.
void gfx_sdl_set_fullscreen(bool on) {
    fullscreen_state = on;
    if (wnd != nullptr) {
        if (on && fullscreen_flag == SDL_WINDOW_FULLSCREEN && !exclusive_mode_chosen) {
            useDesktopMode();
        }
        SDL_SetWindowFullscreen(wnd, on ? fullscreen_flag : 0);
    }
    if (on_fullscreen_changed_callback != nullptr) {
        on_fullscreen_changed_callback(on);
    }
}

void gfx_sdl_set_fullscreen_exclusive(bool exclusive) {
    const u32 want = exclusive ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Asking for the kind already in use causes no mode switch and no callback.
    if (want == fullscreen_flag) {
        return;
    }
    fullscreen_flag = want;
    if (fullscreen_state) {
        fullscreen_state = false;
        gfx_sdl_set_fullscreen(exclusive);
    }
}

// Stores the kind for the next switch to fullscreen; values other than 0 and 1 are ignored.
void gfx_sdl_set_fullscreen_flag(s32 mode) {
    if (mode == 1) {
        fullscreen_flag = SDL_WINDOW_FULLSCREEN;
    } else if (mode == 0) {
        fullscreen_flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
}

s32 gfx_sdl_get_fullscreen_flag_mode(void) {
    return fullscreen_flag == SDL_WINDOW_FULLSCREEN ? 1 : 0;
}

s32 gfx_sdl_get_maximized_state(void) {
    return maximized_state ? 1 : 0;
}

void gfx_sdl_set_maximize(bool on) {
    // Records the request; while the window is not fullscreen, the next size event replaces it
    // with the window's real flag.
    maximized_state = on;
    if (wnd != nullptr) {
        if (on) {
            SDL_MaximizeWindow(wnd);
        } else {
            SDL_RestoreWindow(wnd);
        }
    }
}

// Asks SDL afresh for the rate in whole hertz and gives 0 when unknown, unlike
// gfx_sdl_get_refresh_rate, which returns the last polled value.
void gfx_sdl_get_active_window_refresh_rate(u32* rate) {
    SDL_DisplayMode m;
    *rate = SDL_GetCurrentDisplayMode(windowDisplay(), &m) == 0 && m.refresh_rate > 0
                ? static_cast<u32>(m.refresh_rate)
                : 0;
}

void gfx_sdl_set_cursor_visibility(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void gfx_sdl_set_closest_resolution(s32 width, s32 height, bool center) {
    if (wnd == nullptr) {
        return;
    }
    // The zeroed format and refresh rate tell SDL to prefer those of the desktop.
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    SDL_DisplayMode got;
    const int d = windowDisplay();
    // SDL answers null when no mode is large enough; the window and exclusive_mode_chosen then
    // stay as they were.
    if (SDL_GetClosestDisplayMode(d, &want, &got) == nullptr) {
        return;
    }
    exclusive_mode_chosen = true;
    SDL_SetWindowDisplayMode(wnd, &got);
    SDL_SetWindowSize(wnd, got.w, got.h);
    if (center) {
        SDL_DisplayMode desk;
        SDL_Rect b{};
        // Centres by the desktop's size, not the current mode's: 1280 x 720 on a 1920 x 1080
        // desktop lands 320 right of and 180 below the display's corner.
        if (SDL_GetDesktopDisplayMode(d, &desk) == 0) {
            SDL_GetDisplayBounds(d, &b);
            SDL_SetWindowPosition(wnd, b.x + (desk.w - got.w) / 2, b.y + (desk.h - got.h) / 2);
        }
    }
}

void gfx_sdl_set_dimensions(u32 width, u32 height, s32 x, s32 y) {
    if (wnd == nullptr) {
        return;
    }
    SDL_SetWindowSize(wnd, static_cast<int>(width), static_cast<int>(height));
    SDL_SetWindowPosition(wnd, x, y);
}

// The size comes from the cached drawable pixels, while the position is asked of SDL now and is
// 0,0 without a window.
void gfx_sdl_get_dimensions(u32* width, u32* height, s32* x, s32* y) {
    *width = static_cast<u32>(window_width);
    *height = static_cast<u32>(window_height);
    int px = 0, py = 0;
    if (wnd != nullptr) {
        SDL_GetWindowPosition(wnd, &px, &py);
    }
    *x = px;
    *y = py;
}

// Centres on the display the window is on. For a 1920 wide display starting at x = 1920 and a
// width of 1280, x is 1920 + 960 - 640 = 2240. The fallback knows only a size and so leaves out
// the display's offset.
void gfx_sdl_get_centered_positions(s32 width, s32 height, s32* x, s32* y) {
    const int d = wnd != nullptr ? SDL_GetWindowDisplayIndex(wnd) : -1;
    SDL_Rect b;
    if (d >= 0 && SDL_GetDisplayBounds(d, &b) == 0 && b.w > 0 && b.h > 0) {
        *x = b.x + b.w / 2 - width / 2;
        *y = b.y + b.h / 2 - height / 2;
        return;
    }
    SDL_DisplayMode m{};
    SDL_GetCurrentDisplayMode(d >= 0 ? d : 0, &m);
    *x = m.w / 2 - width / 2;
    *y = m.h / 2 - height / 2;
}

void gfx_sdl_handle_events(void) {
    // Nothing is taken here: the main thread's pump takes every event and passes this layer
    // its own (gfx_sdl_handle_event), so each key is acted on in one place.
}

bool gfx_sdl_start_frame(void) {
    return true;
}

void gfx_sdl_swap_buffers_begin(void) {
    const s64 t0 = interpNowUs();
    const bool owned = portOwnsPresentationCadence() != 0;
    // Skipped when portOwnsPresentationCadence reports that the pacing is done elsewhere; two
    // waits per frame would add up.
    if (target_fps != 0 && !owned) {
        // One period after the last frame: at 60 fps that is 166666 units. The wait below takes
        // microseconds and rounds up, so that it does not aim before the deadline: 166666 becomes
        // 16667 us.
        const u64 deadline = previous_time + 10000000ull / static_cast<u64>(target_fps);
        const u64 arrived = now100ns();
        bool waited = false;
        if (arrived < deadline) {
            // Sleeps to an absolute moment and spins only the last stretch before it.
            interpWaitUntil(static_cast<s64>((deadline + 9) / 10), nullptr, nullptr);
            waited = true;
        }
        const u64 now = now100ns();
        // After a wait that ended less than 1 ms late, the next period counts from the deadline,
        // so small oversleeps do not add up and slow the rate. A frame that came late, or
        // overslept by more, counts from now, so no burst of short frames follows to catch up.
        previous_time = (waited && now <= deadline + 9999) ? deadline : now;
    }
    // Runs after the wait and directly before the swap, so what it does still reaches this frame
    // and its time counts into s_lastSwapUs.
    if (gfx_pre_swap_hook != nullptr) {
        gfx_pre_swap_hook();
    }
    if (wnd != nullptr) {
        SDL_GL_SwapWindow(wnd);
    }
    s_lastSwapUs = static_cast<u64>(interpNowUs() - t0);
}

void gfx_sdl_swap_buffers_end(void) {}

// Seconds from an arbitrary start, so only differences mean anything. It is not the clock that
// pacing uses.
double gfx_sdl_get_time(void) {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

s32 gfx_sdl_get_target_fps(void) {
    return target_fps;
}

// Negative values and 1 to 29 all end up as 0, uncapped, so a stored cap is at least 30.
void gfx_sdl_set_target_fps(int fps) {
    if (fps >= 1 && fps <= 29) {
        sysLogPrintf(LOG_WARNING, "gfx_sdl: ignoring FpsCap=%d (< 30 throttles the sim); running uncapped",
                     fps);
        target_fps = 0;
        return;
    }
    target_fps = fps < 0 ? 0 : fps;
}

bool gfx_sdl_can_disable_vsync(void) {
    return true;
}

void* gfx_sdl_get_window_handle(void) {
    return wnd;
}

void gfx_sdl_set_window_title(const char* title) {
    if (wnd != nullptr) {
        SDL_SetWindowTitle(wnd, title != nullptr ? title : "");
    }
}

int gfx_sdl_get_swap_interval(void) {
    if (ctx != nullptr && SDL_GL_GetCurrentContext() == ctx) {
        return SDL_GL_GetSwapInterval();
    }
    return s_swapIntervalSet.load();
}

// Has to run on the thread where the context is current; otherwise SDL refuses, the remembered
// value stays and the answer is false.
bool gfx_sdl_set_swap_interval(int interval) {
    if (SDL_GL_SetSwapInterval(interval) != 0) {
        sysLogPrintf(LOG_WARNING, "SDL: failed to set vsync %d: %s", interval, SDL_GetError());
        return false;
    }
    s_swapIntervalSet.store(interval);
    return true;
}

} // namespace

// Returns true only for a size change, which SDL sends for resizes by the user and by the program
// alike.
bool gfx_sdl_handle_event(const SDL_Event* ev) {
    if (ev == nullptr || ev->type != SDL_WINDOWEVENT || ev->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) {
        return false;
    }
    gfx_sdl_update_cached_size();
    // The flag is not read in fullscreen, so the maximized state from before survives until the
    // window returns.
    if (!fullscreen_state && wnd != nullptr) {
        maximized_state = (SDL_GetWindowFlags(wnd) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    return true;
}

// A context can be current on one thread at a time, so the previous owner has to call
// gfx_sdl_release_context first.
void gfx_sdl_make_context_current(void) {
    if (wnd != nullptr && ctx != nullptr) {
        SDL_GL_MakeCurrent(wnd, ctx);
    }
}

void gfx_sdl_release_context(void) {
    if (ctx != nullptr) {
        SDL_GL_MakeCurrent(wnd, nullptr);
    }
}

// Frees the SDL data kept for the calling thread. SDL does this itself only for threads it
// created, so other threads call it as their last use of SDL.
void gfx_sdl_thread_done(void) {
    SDL_TLSCleanup();
}

// Does nothing except on the thread that has the context current. Waiting for the driver to finish
// and then letting go leaves the context free for gfx_sdl_teardown_for_exit on another thread.
void gfx_sdl_park_for_exit(void) {
    if (ctx == nullptr || SDL_GL_GetCurrentContext() != ctx) {
        return;
    }
    using FinishFn = void (*)(void);
    // Looked up at run time, while the context is still current, as some platforms need for a
    // valid address.
    auto finish = reinterpret_cast<FinishFn>(SDL_GL_GetProcAddress("glFinish"));
    if (finish != nullptr) {
        finish();
    }
    SDL_GL_MakeCurrent(wnd, nullptr);
}

// The context goes before the window it was made for. Clearing both pointers makes a second call
// do nothing and lets the null checks elsewhere in this file take effect.
void gfx_sdl_teardown_for_exit(void) {
    if (ctx != nullptr) {
        SDL_GL_MakeCurrent(wnd, nullptr);
        SDL_GL_DeleteContext(ctx);
        ctx = nullptr;
    }
    if (wnd != nullptr) {
        SDL_DestroyWindow(wnd);
        wnd = nullptr;
    }
}

// Returns the driver's name, owned by SDL, when SDL itself settled on one that shows nothing; null
// means a visible driver, one that was asked for, or no driver at all.
const char* gfx_sdl_unseen_video_driver(void) {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL reads its hint from the variable of the same name; any driver named there was asked for.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver == nullptr || (asked != nullptr && asked[0] != '\0')) {
        return nullptr;
    }
    // SDL falls back to these when it finds no display; a window made there is never seen.
    for (const char* unseen : {"offscreen", "dummy", "evdev"}) {
        if (strcmp(driver, unseen) == 0) {
            return driver;
        }
    }
    return nullptr;
}

void gfx_sdl_update_cached_size(void) {
    if (wnd == nullptr) {
        return;
    }
    int w = 0, h = 0;
    // Counts pixels, which with high-DPI scaling can be more than the window's size in screen
    // units.
    SDL_GL_GetDrawableSize(wnd, &w, &h);
    window_width = w;
    window_height = h;
}

void gfx_sdl_poll_refresh_rate(void) {
    const int d = wnd != nullptr ? SDL_GetWindowDisplayIndex(wnd) : -1;
    SDL_DisplayMode m{};
    if (d < 0 || SDL_GetCurrentDisplayMode(d, &m) != 0 || m.refresh_rate <= 0) {
        s_refresh_hz.store(0);
        // The exact rate is cleared once, on the first failed poll. Storing 0 as the previous rate
        // makes the next successful poll measure again, even if the same display and mode return.
        if (s_prev_hz != 0) {
            s_refresh_mhz.store(0);
        }
        s_prev_hz = 0;
        s_prev_display = d;
        return;
    }
    s_refresh_hz.store(m.refresh_rate);
    // The exact lookup talks to the X server, so it runs only when the display, size or rate has
    // changed; otherwise the last result stands.
    if (m.refresh_rate == s_prev_hz && d == s_prev_display && m.w == s_prev_w && m.h == s_prev_h) {
        return;
    }
    s_prev_hz = m.refresh_rate;
    s_prev_display = d;
    s_prev_w = m.w;
    s_prev_h = m.h;
    s_refresh_mhz.store(exactRefreshMhz(m.refresh_rate, d));
}

int gfx_sdl_get_refresh_rate(void) {
    return s_refresh_hz.load();
}

int gfx_sdl_get_refresh_mhz(void) {
    return s_refresh_mhz.load();
}

// A constant negative value, outside the range of a fraction: no scanline position is available
// here.
double gfx_sdl_scanline_frac(void) {
    return -1.0;
}

// Accepts a number with an optional profile word after it: "3.2core" gives 3, 2, 1, "3.0es" gives
// 3, 0, 4 and a bare "2.1" gives 2, 1, 2. Major must be 1 to 4 and minor 0 to 8. On false, out is
// not written.
bool gfx_sdl_parse_gl_version(const char* text, GfxGlVersion* out) {
    if (text == nullptr) {
        return false;
    }
    int major = 0, minor = 0;
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2) {
        return false;
    }
    if (major < 1 || major > 4 || minor < 0 || minor > 8) {
        return false;
    }
    const int profile = std::strstr(text, "core") != nullptr ? 1 : std::strstr(text, "es") != nullptr ? 4 : 2;
    *out = {major, minor, profile};
    return true;
}

// Fits a 4:3 window into 85 % of the desktop, limited by whichever side is tighter. 1920 x 1080
// leaves 1632 x 918; 918 x 4 is less than 1632 x 3, so height decides and the result is 1224 x
// 918. An upright 1080 x 1920 is limited by width and gives 918 x 688.
void gfx_sdl_auto_size(int desktop_w, int desktop_h, int* width, int* height) {
    const int sw = static_cast<int>(desktop_w * 0.85), sh = static_cast<int>(desktop_h * 0.85);
    int w, h;
    if (sh * 4 < sw * 3) {
        h = sh;
        w = h * 4 / 3;
    } else {
        w = sw;
        h = w * 3 / 4;
    }
    // If either side is too small both are replaced, which keeps the 4:3 shape.
    if (w < 640 || h < 480) {
        w = 640;
        h = 480;
    }
    *width = w;
    *height = h;
}

int gfx_sdl_exact_mhz(int hz, u64 numerator, u64 denominator) {
    if (denominator == 0 || hz <= 0) {
        return 0;
    }
    // Adding half the denominator rounds to the nearest millihertz: 148352000 over 2475000 gives
    // 59940.
    const u64 mhz = (numerator * 1000 + denominator / 2) / denominator;
    const s64 diff = static_cast<s64>(mhz) - static_cast<s64>(hz) * 1000;
    // A result 2 Hz or more away from the rate SDL reports is dropped as 0. A timing that works
    // out at 30000 for a 60 Hz display is rejected, while 59940 passes.
    return (diff > -2000 && diff < 2000) ? static_cast<int>(mhz) : 0;
}

// Puts the next deadline one period after clock zero, normally long past, so the next frame goes
// through without waiting and starts a new rhythm.
void gfx_sdl_pace_restart(void) {
    previous_time = 0;
}

u64 gfx_sdl_last_swap_us(void) {
    return s_lastSwapUs;
}

// Filled by position, so the order has to match the fields of GfxWindowManagerAPI. Neighbours with
// the same signature, such as gfx_sdl_get_fullscreen_flag_mode and gfx_sdl_get_maximized_state,
// could be swapped without a compile error.
const GfxWindowManagerAPI gfx_sdl = {
    gfx_sdl_init,
    gfx_sdl_close,
    gfx_sdl_get_display_mode,
    gfx_sdl_get_current_display_mode,
    gfx_sdl_get_num_display_modes,
    gfx_sdl_get_fullscreen_state,
    gfx_sdl_set_fullscreen_changed_callback,
    gfx_sdl_set_fullscreen,
    gfx_sdl_set_fullscreen_exclusive,
    gfx_sdl_set_fullscreen_flag,
    gfx_sdl_get_fullscreen_flag_mode,
    gfx_sdl_get_maximized_state,
    gfx_sdl_set_maximize,
    gfx_sdl_get_active_window_refresh_rate,
    gfx_sdl_set_cursor_visibility,
    gfx_sdl_set_closest_resolution,
    gfx_sdl_set_dimensions,
    gfx_sdl_get_dimensions,
    gfx_sdl_get_centered_positions,
    gfx_sdl_handle_events,
    gfx_sdl_start_frame,
    gfx_sdl_swap_buffers_begin,
    gfx_sdl_swap_buffers_end,
    gfx_sdl_get_time,
    gfx_sdl_get_target_fps,
    gfx_sdl_set_target_fps,
    gfx_sdl_can_disable_vsync,
    gfx_sdl_get_window_handle,
    gfx_sdl_set_window_title,
    gfx_sdl_get_swap_interval,
    gfx_sdl_set_swap_interval,
};
