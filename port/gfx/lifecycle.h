#pragma once
// Stand-in for the renderer's lifecycle module (start-up, frame start and end, output
// aspect, framebuffers): the state and calls the display-list interpreter needs, with the
// behaviour it relies on. Replaced when the lifecycle is built.
#include "gfx/rendering_api.h"
#include "gfx/state.h"
#include "gfx/window_api.h"
#include "types.h"

struct GfxInitSettings {
    GfxWindowManagerAPI* wapi;
    GfxRenderingAPI* rapi;
    GfxWindowInitSettings window_settings;
};

extern GfxWindowManagerAPI* gfx_wapi;
extern GfxRenderingAPI* gfx_rapi;

extern GfxDimensions gfx_current_window_dimensions; // the window's drawable size
extern GfxDimensions gfx_current_dimensions;        // the size the game picture is drawn at
extern XYWidthHeight gfx_current_game_window_viewport;
extern XYWidthHeight gfx_current_native_viewport; // the console screen size lists address
extern float gfx_current_native_aspect;           // starts 4/3

extern int g_aspect_settle; // frames still to drop after an output-aspect change
extern u32 gfx_msaa_level;  // starts 1
extern bool gfx_framebuffers_enabled;
extern int game_framebuffer;
extern bool game_renders_to_framebuffer;
extern bool fbActive;      // a list draws into another framebuffer (command 0x21)
extern bool dropped_frame; // the current frame was not drawn

extern bool g_safe_area_crop_enabled; // starts on
extern bool g_split_screen;
extern bool g_detail_base_tile;
extern bool g_wrap_fix;
extern float s_overlay_scale; // starts 1.0

// Stores the tables, opens the window and backend, describes the window target and clears
// the segment table and the look-at flag.
void gfx_init(const GfxInitSettings* settings);
// Draw into framebuffer fb (cleared).
void gfx_set_framebuffer(int fb, float noise_scale);
// Draw into the window again.
void gfx_reset_framebuffer(void);
// Copies a framebuffer; from the game's picture (src 0) positive corners are converted from
// native to window coordinates.
void gfx_copy_framebuffer(int fb_dst, int fb_src, int left, int top, int use_back);
// Sets window and drawing sizes directly, with the aspect correction (what the frame start
// derives from the window).
void gfx_set_dimensions(u32 window_width, u32 window_height, u32 width, u32 height);
