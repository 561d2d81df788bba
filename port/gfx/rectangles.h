#pragma once
// Rectangles, viewports and scissors: console screen coordinates (quarter pixels of the
// native screen) mapped onto an output of any size and aspect, fill and texture rectangles
// drawn as two triangles, and the HUD and overlay scaling around an anchor. Render worker only.
#include "gfx/state.h"
#include "types.h"

// Recorded full-screen viewport for the safe-area crop (height 0: none yet).
extern float g_gpSafeTop, g_gpSafeHeight;
// The overlay's list is being drawn in window coordinates.
extern bool g_overlay_window_space;

// HUD scale and anchor (command 0x46): 8.8 fixed point, 0 and 0x100 both mean 1.
void gfx_set_hud_scale(u16 scale_8_8, s32 ax, s32 ay);
float gfx_hud_scale(void);

// Quarter-pixel corners to a native rectangle (y = lower edge); an empty one is the screen.
XYWidthHeight gfx_scissor_raw(u32 ulx, u32 uly, u32 lrx, u32 lry);
// Native rectangle to output pixels from the output's lower-left corner.
void gfx_adjust_viewport_or_scissor(XYWidthHeight* area, bool preserve_aspect, bool window_space);
// A native size scaled to the output's height.
void gfx_adjust_width_height_for_scale(u32* width, u32* height);
// HUD and overlay scaling of a quarter-pixel rectangle.
void gfx_hud_scale_rect(s32* ulx, s32* uly, s32* lrx, s32* lry);
// Two triangles over the rectangle with the current state (slots 128-131 carry the colours
// and texture coordinates the caller set).
void gfx_draw_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry);
// Commands 0xF6 and 0x38.
void gfx_dp_fill_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry);
// Commands 0xE4, 0xE5 and 0x37: uls, ult in 10.5, dsdx, dtdy in 5.10 fixed point.
void gfx_dp_texture_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry, u8 tile, s16 uls, s16 ult, s16 dsdx,
                              s16 dtdy, bool flip);
// Whether a raw scissor clips inside the raw viewport (diagnostics).
bool gfx_qol_portal_clip_raw(const XYWidthHeight& r, const XYWidthHeight& v);
