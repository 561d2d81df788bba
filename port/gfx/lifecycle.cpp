// Stand-in for the renderer's lifecycle module: the interpreter's view of frames, sizes and
// framebuffers. Replaced when the lifecycle is built.
#include "gfx/lifecycle.h"

#include <cstring>

#include "gfx/addr.h"
#include "gfx/matrix.h"

GfxWindowManagerAPI* gfx_wapi = nullptr;
GfxRenderingAPI* gfx_rapi = nullptr;

GfxDimensions gfx_current_window_dimensions = {1.0f, 640, 480, 4.0f / 3.0f};
GfxDimensions gfx_current_dimensions = {1.0f, 640, 480, 4.0f / 3.0f};
XYWidthHeight gfx_current_game_window_viewport = {0, 0, 640, 480};
XYWidthHeight gfx_current_native_viewport = {0, 0, 320, 240};
float gfx_current_native_aspect = 4.0f / 3.0f;

int g_aspect_settle = 0;
u32 gfx_msaa_level = 1;
bool gfx_framebuffers_enabled = true;
int game_framebuffer = 0;
bool game_renders_to_framebuffer = false;
bool fbActive = false;
bool dropped_frame = false;

bool g_safe_area_crop_enabled = true;
bool g_split_screen = false;
bool g_detail_base_tile = false;
bool g_wrap_fix = false;
float s_overlay_scale = 1.0f;

void gfx_init(const GfxInitSettings* settings) {
    gfx_wapi = settings->wapi;
    gfx_rapi = settings->rapi;
    if (gfx_wapi != nullptr && gfx_wapi->init != nullptr) {
        gfx_wapi->init(&settings->window_settings);
    }
    if (gfx_rapi->init != nullptr) {
        gfx_rapi->init();
    }
    u32 w = gfx_current_window_dimensions.width, h = gfx_current_window_dimensions.height;
    if (gfx_wapi != nullptr && gfx_wapi->get_dimensions != nullptr) {
        s32 x = 0, y = 0;
        gfx_wapi->get_dimensions(&w, &h, &x, &y);
    }
    gfx_rapi->update_framebuffer_parameters(0, w, h, 1, false, true, true, true);
    gfx_set_dimensions(w, h, w, h);
    std::memset(segmentPointers, 0, sizeof(segmentPointers));
    g_rsp.lookat_enabled = false;
}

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
    gfx_update_aspect_mode(); // the frame start corrects the aspect for the new size
}

void gfx_set_framebuffer(int fb, float noise_scale) {
    gfx_rapi->start_draw_to_framebuffer(fb, noise_scale);
    gfx_rapi->clear_framebuffer(true, true);
}

void gfx_reset_framebuffer(void) {
    gfx_rapi->start_draw_to_framebuffer(0, static_cast<float>(gfx_current_dimensions.height) /
                                               gfx_current_native_viewport.height);
}

void gfx_copy_framebuffer(int fb_dst, int fb_src, int left, int top, int use_back) {
    const bool fromGame = fb_src == 0;
    if (fromGame && left > 0 && top > 0) {
        left = left * static_cast<int>(gfx_current_dimensions.width) / gfx_current_native_viewport.width +
               gfx_current_game_window_viewport.x;
        top = static_cast<int>(gfx_current_window_dimensions.height) - 1 -
              (top * static_cast<int>(gfx_current_dimensions.height) / gfx_current_native_viewport.height +
               gfx_current_game_window_viewport.y);
    }
    if (fromGame) {
        fb_src = (use_back && gfx_msaa_level > 1) ? game_framebuffer : 0;
    }
    gfx_rapi->copy_framebuffer(fb_dst, fb_src, left, top, fromGame, use_back != 0);
}
