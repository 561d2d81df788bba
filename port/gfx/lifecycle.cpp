// The renderer's lifecycle: start-up, frames, the output rectangle, framebuffers and the
// switches the video settings set.
#include "gfx/lifecycle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/clip_probe.h"
#include "gfx/diag.h"
#include "gfx/matrix.h"
#include "gfx/rectangles.h"
#include "gfx/textures.h"
#include "texpack/texpack.h"
#include "weak_refs.h"
#include "video/video.h"

// Holds the renderer's shared sizes and switches, and drives both backends through two function
// tables that are null until gfx_init stores them. Each frame, gfx_start_frame turns the window
// size into a drawing size and an output rectangle and decides whether the game draws offscreen.
// gfx_present_game_framebuffer then brings an offscreen picture into the window, and gfx_end_frame
// finishes the swap. Framebuffer 0 stands for the window throughout. Framebuffers made for display
// lists are kept in a map so that later frames can resize them.
const GfxWindowManagerAPI* gfx_wapi = nullptr;
const GfxRenderingAPI* gfx_rapi = nullptr;

GfxDimensions gfx_current_window_dimensions = {1.0f, 640, 480, 4.0f / 3.0f};
s32 gfx_current_window_position_x = 0, gfx_current_window_position_y = 0;
GfxDimensions gfx_current_dimensions = {1.0f, 640, 480, 4.0f / 3.0f};
GfxDimensions gfx_prev_dimensions = {1.0f, 640, 480, 4.0f / 3.0f};
XYWidthHeight gfx_current_game_window_viewport = {0, 0, 640, 480};
XYWidthHeight gfx_current_native_viewport = {0, 0, 320, 240};
XYWidthHeight g_output_rect = {0, 0, 640, 480};
float gfx_current_native_aspect = 4.0f / 3.0f;

float g_output_aspect = 0.0f;
int g_aspect_settle = 0;
u32 gfx_msaa_level = 1;
bool gfx_framebuffers_enabled = true;
int game_framebuffer = 0;
int game_framebuffer_msaa_resolved = 0;
bool game_renders_to_framebuffer = false;
uintptr_t gfxFramebuffer = 0;
bool fbActive = false;
bool dropped_frame = false;

bool g_safe_area_crop_enabled = true;
bool g_split_screen = false;
bool g_fix_mip_textures = true;
bool g_con_lod = false;
bool g_detail_base_tile = false;
bool g_wrap_fix = false;
float s_overlay_scale = 1.0f;
int max_tex_size_cached = 0;

namespace {

// orig_* is the size that was asked for and applied_* the size last given to the backend. Scaling
// starts from orig_* each time, so repeated resizes don't accumulate.
struct FBInfo {
    u32 orig_width, orig_height;
    u32 applied_width, applied_height;
    bool upscale, autoresize;
};
// Keyed by backend id. The game's own two framebuffers are never entered here, so the resize loop
// at frame start passes them by and gfx_framebuffer_pixels answers for them with the window's
// size.
std::map<int, FBInfo> framebuffers;

} // namespace

void gfx_init(const GfxInitSettings* settings) {
    // Only the pointers are kept, so both tables must outlive the renderer.
    gfx_wapi = settings->wapi;
    gfx_rapi = settings->rapi;
    gfx_wapi->init(&settings->window_settings);
    gfx_rapi->init();
    u32 w = 0, h = 0;
    s32 x = 0, y = 0;
    gfx_wapi->get_dimensions(&w, &h, &x, &y);
    gfx_rapi->update_framebuffer_parameters(0, w, h, 1, false, true, true, true);
    gfx_set_dimensions(w, h, w, h);
    // Makes the first frame start see no height change unless the window or the output aspect has
    // changed since.
    gfx_prev_dimensions = gfx_current_dimensions;
    framebuffers.clear();
    game_framebuffer = gfx_rapi->create_framebuffer();
    gfx_rapi->start_draw_to_framebuffer(game_framebuffer, 1.0f);
    gfx_rapi->clear_framebuffer(true, true);
    game_framebuffer_msaa_resolved = gfx_rapi->create_framebuffer();
    gfx_rapi->start_draw_to_framebuffer(game_framebuffer_msaa_resolved, 1.0f);
    gfx_rapi->clear_framebuffer(true, true);
    // Creating and clearing the two framebuffers left the second one bound; this makes the window
    // the target again.
    gfx_rapi->start_draw_to_framebuffer(0, 1.0f);
    // Multisampling needs the offscreen path, so without framebuffers the level falls back to 1,
    // which later tests read as off.
    if (gfx_msaa_level > 1 && !gfx_framebuffers_enabled) {
        sysLogPrintf(LOG_WARNING, "GFX: MSAA set to %d, but framebuffers are not available; disabling",
                     static_cast<int>(gfx_msaa_level));
        gfx_msaa_level = 1;
    }
    std::memset(segmentPointers, 0, sizeof(segmentPointers));
    // Zero means not queried yet, so a second init keeps the first answer. The cap of 8192 bounds
    // the upload buffer logged below at 8192 * 8192 * 4 bytes, or 256 MiB.
    if (max_tex_size_cached == 0) {
        int maxTex = gfx_rapi->get_max_texture_size();
        if (maxTex > 8192) {
            maxTex = 8192;
        }
        const char* fake = std::getenv("QF_FAKEMAXTEX");
        if (fake != nullptr && fake[0] != '\0') {
            const int v = std::atoi(fake);
            // The override can only lower the limit: 1 or less, text that isn't a number, and
            // values at or above the real limit are ignored.
            if (v > 1 && v < maxTex) {
                maxTex = v;
                sysLogPrintf(LOG_INFO, "D625: QF_FAKEMAXTEX=%d — texpack ceiling forced to %d", v, v);
            }
        }
        max_tex_size_cached = maxTex;
        const size_t bytes = static_cast<size_t>(maxTex) * static_cast<size_t>(maxTex) * 4;
        sysLogPrintf(LOG_INFO, "GFX: GL max texture size %d (texpack upload buffer %zu MiB)", maxTex,
                     bytes / (1024 * 1024));
    }
    g_rsp.lookat_enabled = false;
}

void gfx_destroy(void) {
    gfx_texture_cache_clear();
}

const GfxRenderingAPI* gfx_get_current_rendering_api(void) {
    return gfx_rapi;
}

void gfx_get_dimensions(u32* width, u32* height, s32* x, s32* y) {
    gfx_wapi->get_dimensions(width, height, x, y);
}

// Zero heights become 1 to keep the aspect divisions defined. The drawing size must not exceed the
// window's, because the centring offsets come from unsigned subtraction.
void gfx_set_dimensions(u32 window_width, u32 window_height, u32 width, u32 height) {
    if (window_height == 0) {
        window_height = 1;
    }
    if (height == 0) {
        height = 1;
    }
    gfx_current_window_dimensions = {1.0f, window_width, window_height,
                                     static_cast<float>(window_width) / static_cast<float>(window_height)};
    gfx_current_dimensions = {1.0f, width, height, static_cast<float>(width) / static_cast<float>(height)};
    gfx_current_game_window_viewport = {static_cast<s16>((window_width - width) / 2),
                                        static_cast<s16>((window_height - height) / 2), width, height};
    g_output_rect = gfx_current_game_window_viewport;
    gfx_update_aspect_mode(); // the frame start corrects the aspect for the new size
}

namespace {

// A computed side: nearest integer, down to even, within 2 and the window's side.
u32 outputSide(double v, u32 limit) {
    long s = std::lround(v);
    // Clearing the low bit rounds an odd side down, so 563 becomes 562.
    s &= ~1L;
    if (s < 2) {
        s = 2;
    }
    // Tested after the minimum so that the window's side wins: a limit of 1 gives 1, not 2.
    // Callers subtract the result from that side without a sign and rely on this.
    if (s > static_cast<long>(limit)) {
        s = static_cast<long>(limit);
    }
    return static_cast<u32>(s);
}

void applyFramebufferSize(int id, FBInfo& fb) {
    u32 w = gfx_current_window_dimensions.width, h = gfx_current_window_dimensions.height;
    if (fb.upscale) {
        w = fb.orig_width;
        h = fb.orig_height;
        gfx_adjust_width_height_for_scale(&w, &h);
    }
    // The backend is called only when the size really differs from the one last applied.
    if (w != fb.applied_width || h != fb.applied_height) {
        gfx_rapi->update_framebuffer_parameters(id, w, h, 1, true, true, true, true);
        fb.applied_width = w;
        fb.applied_height = h;
    }
}

} // namespace

void gfx_start_frame(void) {
    texpackFrameStart();
    gfx_wapi->handle_events();
    u32 ww = 0, wh = 0;
    gfx_wapi->get_dimensions(&ww, &wh, &gfx_current_window_position_x, &gfx_current_window_position_y);
    if (wh == 0) {
        wh = 1;
    }
    const float war = static_cast<float>(ww) / static_cast<float>(wh);
    // Starts from the whole window as the picture; the fixed-aspect branch below replaces these
    // values when one is set.
    gfx_current_window_dimensions = {1.0f, ww, wh, war};
    gfx_current_game_window_viewport = {0, 0, ww, wh};
    g_output_rect = {0, 0, ww, wh};
    gfx_current_dimensions = gfx_current_window_dimensions;

    if (g_output_aspect > 0.0f) {
        u32 ow, oh;
        // A window wider than the wanted aspect keeps its height and gets bars at the sides;
        // otherwise it keeps its width and gets bars above and below. At 4:3, a 1920x1080 window
        // gives 1440x1080 at x = 240. At 16:9, 1280x1024 gives 1280x720 at y = 152.
        if (war > g_output_aspect) {
            ow = outputSide(static_cast<double>(wh) * g_output_aspect, ww);
            oh = outputSide(wh, wh);
        } else {
            ow = outputSide(ww, ww);
            oh = outputSide(static_cast<double>(ww) / g_output_aspect, wh);
        }
        // Stores the requested aspect rather than ow / oh, so rounding to even sides doesn't shift
        // it.
        gfx_current_dimensions = {1.0f, ow, oh, g_output_aspect};
        g_output_rect = {static_cast<s16>((ww - ow) / 2), static_cast<s16>((wh - oh) / 2), ow, oh};
        gfx_current_game_window_viewport = g_output_rect;
    }

    if (gfx_current_dimensions.height != gfx_prev_dimensions.height) {
        for (auto& [id, fb] : framebuffers) {
            if (fb.autoresize) {
                applyFramebufferSize(id, fb);
            }
        }
    }
    gfx_prev_dimensions = gfx_current_dimensions;

    if (gfx_framebuffers_enabled && gfx_msaa_level > 1) {
        game_renders_to_framebuffer = true;
        // Sized to the whole window, not the output rectangle, so the rectangle's offsets hold
        // offscreen as they do in the window.
        gfx_rapi->update_framebuffer_parameters(game_framebuffer, ww, wh, gfx_msaa_level, false, true, true,
                                                true);
    } else {
        game_renders_to_framebuffer = false;
    }
    fbActive = false;
    // Comes last because the sizes it corrects for must be final for this frame.
    gfx_update_aspect_mode();
}

void gfx_end_frame(void) {
    const u32 f = videoGetFrameCount();
    if (gfx_qol_grate() && f != 0 && f % 100 == 0) {
        sysLogPrintf(LOG_NOTE,
                     "D1122QOL f=%u portal_scissors=%u clipped_draws=%u clipdraw_lines=%u clipped_tris=%u", f,
                     g_clip_probe.portal_scissors, g_clip_probe.clipdraws, g_clip_probe.clip_logged,
                     g_clip_probe.clip_tris);
        sysLogPrintf(LOG_NOTE, "D1122QOL f=%u clip_draws_total=%u window_hist:", f, g_clip_probe.clipdraws);
        gfx_qol_report_hist(f);
    }
    const bool perf = gfx_perfstat_on();
    const u64 tp = perf ? sysGetMicroseconds() : 0;
    // A dropped frame has nothing to show, so both the finish and the swap are skipped, and its
    // timing is left out of the statistics too.
    if (!dropped_frame) {
        gfx_rapi->finish_render();
        gfx_wapi->swap_buffers_end();
    }
    if (perf && !dropped_frame) {
        gfx_perfstat_frame_end(static_cast<double>(sysGetMicroseconds() - tp) / 1000.0);
    }
    if (f != 0 && f % 600 == 0) {
        gfx_conlod_summary("running");
    }
}

int gfx_create_framebuffer(u32 width, u32 height, int upscale, int autoresize) {
    const int fb = gfx_rapi->create_framebuffer();
    gfx_resize_framebuffer(fb, width, height, upscale, autoresize);
    return fb;
}

void gfx_resize_framebuffer(int fb, u32 width, u32 height, int upscale, int autoresize) {
    // If either side is 0 the size follows the current drawing size, and the upscale and
    // autoresize arguments are ignored: the entry is stored as not upscaled and always
    // autoresized.
    if (width != 0 && height != 0) {
        u32 w = width, h = height;
        if (upscale) {
            gfx_adjust_width_height_for_scale(&w, &h);
        }
        gfx_rapi->update_framebuffer_parameters(fb, w, h, 1, true, true, true, true);
        framebuffers[fb] = {width, height, w, h, upscale != 0, autoresize != 0};
        return;
    }
    const u32 w = gfx_current_dimensions.width, h = gfx_current_dimensions.height;
    gfx_rapi->update_framebuffer_parameters(fb, w, h, 1, true, true, true, true);
    framebuffers[fb] = {w, h, w, h, false, true};
}

u64 gfx_framebuffer_pixels(int fb) {
    const auto it = framebuffers.find(fb);
    if (fb != 0 && it != framebuffers.end()) {
        // Widened before multiplying so that the product is computed in 64 bits.
        return u64{it->second.applied_width} * it->second.applied_height;
    }
    return u64{gfx_current_window_dimensions.width} * gfx_current_window_dimensions.height;
}

void gfx_set_framebuffer(int fb, float noise_scale) {
    gfx_rapi->start_draw_to_framebuffer(fb, noise_scale);
    gfx_rapi->clear_framebuffer(true, true);
}

void gfx_reset_framebuffer(void) {
    // The noise scale is rendered pixels per native pixel in height: 1080 over 240 gives 4.5.
    gfx_rapi->start_draw_to_framebuffer(0, static_cast<float>(gfx_current_dimensions.height) /
                                               gfx_current_native_viewport.height);
}

void gfx_present_game_framebuffer(void) {
    // Cleared before the early return, so a pass drawn straight to the window doesn't leave an
    // older texture id published.
    gfxFramebuffer = 0;
    if (!game_renders_to_framebuffer) {
        return;
    }
    int shown = game_framebuffer;
    if (gfx_msaa_level > 1) {
        // The resolve target must have the picture's size (a multisampled blit cannot scale).
        gfx_rapi->update_framebuffer_parameters(
            game_framebuffer_msaa_resolved, gfx_current_window_dimensions.width,
            gfx_current_window_dimensions.height, 1, false, true, false, false);
    }
    // The window must be bound before the clear, otherwise the clear would hit the picture about
    // to be shown.
    gfx_reset_framebuffer();
    gfx_rapi->clear_framebuffer(true, true);
    if (gfx_msaa_level > 1) {
        gfx_rapi->resolve_msaa_color_buffer(game_framebuffer_msaa_resolved, game_framebuffer);
        shown = game_framebuffer_msaa_resolved;
    }
    gfxFramebuffer = gfx_rapi->get_framebuffer_texture_id(shown);
    // Nothing else draws the game's picture into the window.
    gfx_rapi->copy_framebuffer(0, shown, -1, -1, false, false);
}

void gfx_copy_framebuffer(int fb_dst, int fb_src, int left, int top, int use_back) {
    // Remembered now because fb_src is rewritten below, while the backend still needs to know that
    // the source was the game's picture.
    const bool fromGame = fb_src == 0;
    if (fromGame && left > 0 && top > 0) {
        // Multiplies before dividing to keep precision, then adds the picture's offset. With a
        // 1440x1080 picture at x = 240 in a 1920x1080 window and a 320x240 native screen, left 100
        // becomes 450 + 240 = 690.
        left = left * static_cast<int>(gfx_current_dimensions.width) / gfx_current_native_viewport.width +
               gfx_current_game_window_viewport.x;
        // Also flips the axis, so the result counts rows from the window's bottom: in the same
        // window, top 60 scales to 270 and becomes 1080 - 1 - 270 = 809.
        top = static_cast<int>(gfx_current_window_dimensions.height) - 1 -
              (top * static_cast<int>(gfx_current_dimensions.height) / gfx_current_native_viewport.height +
               gfx_current_game_window_viewport.y);
    }
    if (fromGame) {
        // With multisampling on, use_back reads the game's offscreen framebuffer; in all other
        // cases the source is the window.
        fb_src = (use_back && gfx_msaa_level > 1) ? game_framebuffer : 0;
    }
    gfx_rapi->copy_framebuffer(fb_dst, fb_src, left, top, fromGame, use_back != 0);
}

void gfx_set_safe_area_crop(int on) {
    g_safe_area_crop_enabled = on != 0;
}
void gfx_set_split_screen(int on) {
    g_split_screen = on != 0;
}
void gfx_set_fix_mip_textures(int on) {
    g_fix_mip_textures = on != 0;
}
void gfx_set_detail_base_tile(int on) {
    g_detail_base_tile = on != 0;
}
void gfx_set_con_lod(int on) {
    g_con_lod = on != 0;
}
void gfx_set_wrap_fix(int on) {
    const char* env = std::getenv("QF_WRAPFIX");
    // An empty variable counts as unset. Text that isn't a number reads as 0 and turns the switch
    // off.
    if (env != nullptr && env[0] != '\0') {
        on = std::atoi(env);
    }
    g_wrap_fix = on != 0;
}

void gfx_set_output_aspect(float aspect) {
    // Written as a negated comparison so that NaN also ends up as 0, which fills the window.
    if (!(aspect > 0.1f)) {
        aspect = 0.0f;
    }
    // Setting the same aspect again doesn't restart the count of frames to drop.
    if (aspect != g_output_aspect) {
        g_aspect_settle = 2;
    }
    g_output_aspect = aspect;
}

void gfx_get_output_rect(s32* left, s32* top, s32* width, s32* height) {
    *left = g_output_rect.x;
    *top = g_output_rect.y;
    *width = static_cast<s32>(g_output_rect.width);
    *height = static_cast<s32>(g_output_rect.height);
}

void gfx_get_ui_screen_rect(s32* left, s32* top, s32* width, s32* height) {
    XYWidthHeight r = {0, static_cast<s16>(gfx_current_native_viewport.height),
                       gfx_current_native_viewport.width, gfx_current_native_viewport.height};
    // Converts r in place from native to window pixels, so the outputs are read from it only
    // afterwards.
    gfx_adjust_viewport_or_scissor(&r, false, true);
    *left = r.x;
    *top = r.y;
    *width = static_cast<s32>(r.width);
    *height = static_cast<s32>(r.height);
}

void gfx_set_overlay_scale(float s) {
    // Zero, negative and NaN scales fall back to 1.
    s_overlay_scale = s > 0.0f ? s : 1.0f;
}

void gfx_set_target_fps(int fps) {
    gfx_wapi->set_target_fps(fps);
}
