#pragma once
// The renderer's lifecycle: start-up over the two backend tables, frame start and end, the
// output rectangle for a fixed aspect, the game's framebuffers and the ones lists draw into,
// and the switches the video settings set. gfx_init and the start-up setters run on the main
// thread before the render worker exists; everything else on the render thread.
#include <cstdint>

#include "gfx/rendering_api.h"
#include "gfx/state.h"
#include "gfx/window_api.h"
#include "types.h"

struct GfxInitSettings {
    const GfxWindowManagerAPI* wapi;
    const GfxRenderingAPI* rapi;
    GfxWindowInitSettings window_settings;
};

extern const GfxWindowManagerAPI* gfx_wapi;
extern const GfxRenderingAPI* gfx_rapi;

extern GfxDimensions gfx_current_window_dimensions; // the window's drawable size
extern s32 gfx_current_window_position_x, gfx_current_window_position_y;
extern GfxDimensions gfx_current_dimensions; // the size the game picture is drawn at
extern GfxDimensions gfx_prev_dimensions;    // the same, last frame
extern XYWidthHeight gfx_current_game_window_viewport;
extern XYWidthHeight gfx_current_native_viewport; // the console screen size lists address
extern XYWidthHeight g_output_rect;               // the picture's place in the window
extern float gfx_current_native_aspect;           // starts 4/3

extern float g_output_aspect; // 0: fill the window
extern int g_aspect_settle;   // frames still to drop after an output-aspect change
extern u32 gfx_msaa_level;    // starts 1
extern bool gfx_framebuffers_enabled;
extern int game_framebuffer;
extern int game_framebuffer_msaa_resolved;
extern bool game_renders_to_framebuffer;
extern uintptr_t gfxFramebuffer; // texture of the game's picture after a pass drawn offscreen; 0 otherwise
extern bool fbActive;            // a list draws into another framebuffer (command 0x21)
extern bool dropped_frame;       // the current frame was not drawn

extern bool g_safe_area_crop_enabled; // starts on
extern bool g_split_screen;
extern bool g_fix_mip_textures; // starts on
extern bool g_con_lod;
extern bool g_detail_base_tile;
extern bool g_wrap_fix;
extern float s_overlay_scale;   // starts 1.0
extern int max_tex_size_cached; // the backend's largest texture side, capped (0 before init)

// Stores the tables, opens the window and the backend, describes the window target, makes
// and clears the game's framebuffers and clears the segment table and the look-at flag.
void gfx_init(const GfxInitSettings* settings);
// Clears the texture cache at shutdown.
void gfx_destroy(void);
const GfxRenderingAPI* gfx_get_current_rendering_api(void);
// The window's drawable size and position.
void gfx_get_dimensions(u32* width, u32* height, s32* x, s32* y);
// Frame start: window events and size, output rectangle, framebuffer sizes, aspect
// correction. Frame end: the backend's finish and the end of the swap (unless dropped).
void gfx_start_frame(void);
void gfx_end_frame(void);

// A framebuffer for lists to draw into (0 x 0: follows the rendered size); returns its id.
int gfx_create_framebuffer(u32 width, u32 height, int upscale, int autoresize);
void gfx_resize_framebuffer(int fb, u32 width, u32 height, int upscale, int autoresize);
// The pixels of framebuffer fb as last sized; the window's for 0 and for the game's own
// framebuffers and any other id.
u64 gfx_framebuffer_pixels(int fb);
// Draw into framebuffer fb (cleared).
void gfx_set_framebuffer(int fb, float noise_scale);
// Draw into the window again.
void gfx_reset_framebuffer(void);
// End of a pass: when the game drew into its own framebuffer, draw to the window again, clear
// it, resolve the multisampled picture, publish its texture in gfxFramebuffer and show it.
void gfx_present_game_framebuffer(void);
// Copies a framebuffer; from the game's picture (src 0) positive corners are converted from
// native to window coordinates.
void gfx_copy_framebuffer(int fb_dst, int fb_src, int left, int top, int use_back);

// Switches (non-zero: on).
void gfx_set_safe_area_crop(int on);
void gfx_set_split_screen(int on);
void gfx_set_fix_mip_textures(int on);
void gfx_set_detail_base_tile(int on);
void gfx_set_con_lod(int on);
// QF_WRAPFIX, when set, decides instead of `on`.
void gfx_set_wrap_fix(int on);
// Output aspect (0.1 or less: fill the window); a change drops the next two frames.
void gfx_set_output_aspect(float aspect);
void gfx_get_output_rect(s32* left, s32* top, s32* width, s32* height);
// The game's full-screen area in window pixels.
void gfx_get_ui_screen_rect(s32* left, s32* top, s32* width, s32* height);
void gfx_set_overlay_scale(float s);
void gfx_set_target_fps(int fps);

// Sets window and drawing sizes directly, with the aspect correction (what the frame start
// derives from the window); for callers without a window backend.
void gfx_set_dimensions(u32 window_width, u32 window_height, u32 width, u32 height);
