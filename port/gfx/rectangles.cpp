// Rectangles, viewport and scissor conversions, HUD scaling.
#include "gfx/rectangles.h"

#include <cmath>

#include "game/menu/frontend.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "region.h"

// Top line and height of the visible area in native lines. A height of 0 or less means none is
// set, and the conversion falls back to the whole native height.
float g_gpSafeTop = 0.0f, g_gpSafeHeight = 0.0f;
// While set, coordinates are spared the edge crop and rectangles also take the overlay scale.
bool g_overlay_window_space = false;

namespace {

// A scale of exactly 1 switches the HUD scaling off.
float s_hud_scale = 1.0f;
// The point that stays fixed while scaling, in the quarter pixels of the rectangle coordinates.
s32 s_hud_ax = 0, s_hud_ay = 0;

constexpr u64 kFillCombine = 0x8008000; // shade colour and shade alpha
constexpr u64 kCopyCombine = 0x2002000; // texel 0 colour and alpha

// anchor + round((v - anchor) x k), kept within 2^26 quarter pixels (far outside any screen)
// so that later corner arithmetic cannot overflow.
s32 scaledCoord(s32 anchor, s32 v, float k) {
    // With anchor 100, v = 140 and k = 1.5 the result is 100 + 60 = 160. The sum is made in 64
    // bits so that the limits are tested before narrowing.
    constexpr s64 kLimit = s64{1} << 26;
    const s64 r = anchor + static_cast<s64>(std::llroundf(static_cast<float>(v - anchor) * k));
    return static_cast<s32>(r < -kLimit ? -kLimit : (r > kLimit ? kLimit : r));
}

// A converted coordinate as an integer, kept within 2^28 pixels (a broken viewport can ask
// for anything); not-a-number counts as 0.
s32 toPixels(float v) {
    // A power of two, so the float holds it exactly and both casts stay within the integer range.
    constexpr float kLimit = 268435456.0f;
    return v > -kLimit ? (v < kLimit ? static_cast<s32>(v) : static_cast<s32>(kLimit))
                       : (v <= 0.0f ? -static_cast<s32>(kLimit) : 0);
}

// True means no cropping: the full native frame maps to the output. The crop applies to an
// ordinary full-screen picture with the option on.
bool cropFrameNormal(bool window_space) {
    return window_space || !g_safe_area_crop_enabled || g_split_screen || g_overlay_window_space;
}

} // namespace

void gfx_set_hud_scale(u16 scale_8_8, s32 ax, s32 ay) {
    // The scale has 8 fraction bits: 0x0180 is 384 / 256 = 1.5. The mask ignores bit 8, so both 0
    // and 0x0100 give exactly 1.
    s_hud_scale = (scale_8_8 & 0xFEFF) == 0 ? 1.0f : scale_8_8 / 256.0f;
    s_hud_ax = ax;
    s_hud_ay = ay;
}

float gfx_hud_scale(void) {
    return s_hud_scale;
}

// Turns quarter-pixel corners into native pixels. The y returned is the lower edge, as
// gfx_adjust_viewport_or_scissor expects, and an empty or inverted box becomes the full native
// viewport.
XYWidthHeight gfx_scissor_raw(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    const s32 nw = static_cast<s32>(gfx_current_native_viewport.width);
    const s32 nh = static_cast<s32>(gfx_current_native_viewport.height);
    s32 width = (static_cast<s32>(lrx) - static_cast<s32>(ulx)) / 4;
    const s32 height = (static_cast<s32>(lry) - static_cast<s32>(uly)) / 4;
    if (width <= 0 || height <= 0) {
        return {0, static_cast<s16>(nh), static_cast<u32>(nw), static_cast<u32>(nh)};
    }
    s32 x = static_cast<s32>(ulx / 4);
    const s32 y = static_cast<s32>(lry / 4);
    // Without the crop, the outermost column on each side is cut off here. At a native width of
    // 320, a box from 0 to 320 becomes x = 1 and width 318. A box lying wholly outside ends with
    // width 0, not a negative one.
    if (!g_safe_area_crop_enabled && !g_split_screen && !g_overlay_window_space) {
        if (x < 1) {
            width -= 1 - x;
            x = 1;
        }
        if (x + width > nw - 1) {
            width = nw - 1 - x;
        }
        if (width < 0) {
            width = 0;
        }
    }
    return {static_cast<s16>(x), static_cast<s16>(y), static_cast<u32>(width), static_cast<u32>(height)};
}

// Maps a native box to window pixels. On input y is the lower edge counted downwards; on output it
// is the lower edge counted upwards from the window's bottom. At 240 native and 480 output lines,
// y = 240 with height 240 gives 0 and 480.
void gfx_adjust_viewport_or_scissor(XYWidthHeight* area, bool preserve_aspect, bool window_space) {
    const float nw = static_cast<float>(gfx_current_native_viewport.width);
    const float nh = static_cast<float>(gfx_current_native_viewport.height);
    const float ow = static_cast<float>(gfx_current_dimensions.width);
    const float oh = static_cast<float>(gfx_current_dimensions.height);
    float top = nh, scaleY = oh / nh, usable = nw, inset = 0.0f;
    if (!cropFrameNormal(window_space)) {
        if (g_gpSafeHeight > 0.0f) {
            top = g_gpSafeTop;
            scaleY = oh / g_gpSafeHeight;
            // The PAL stage's picture fills the screen's height and its scissor stays one line
            // inside it at the top and the bottom: there the crop hides those lines as it hides
            // the side columns. (The JP stage's is 220 lines of 240 with its scissor on its
            // edges, and the front end's screens draw their edge lines: both keep them.)
            const s32 menu = current_menu.load(std::memory_order_relaxed);
            if (g_region.pal && (menu == MENU_RUN_STAGE || menu == MENU_INVALID) && g_gpSafeHeight >= nh &&
                g_gpSafeHeight > 2.0f) {
                top -= 1.0f;
                scaleY = oh / (g_gpSafeHeight - 2.0f);
            }
        }
        // The crop drops one column on each side and stretches the rest: at native width 320,
        // column 1 lands on output x = 0 and column 319 on the right edge.
        usable = nw - 2.0f;
        inset = 1.0f;
    }
    const float scaleX = ow / usable;
    const float x = area->x, y = area->y, w = static_cast<float>(area->width),
                h = static_cast<float>(area->height);
    // Near edges round down and far edges round up, so neighbouring areas leave no gap after
    // scaling.
    s32 nx = toPixels(std::floor((x - inset) * scaleX));
    s32 ny = toPixels(std::floor((top - y) * scaleY));
    const s32 right = toPixels(std::ceil((x + w - inset) * scaleX));
    // Counted upwards, this is the area's upper edge, so the subtraction below gives a positive
    // height.
    const s32 bottom = toPixels(std::ceil((h + top - y) * scaleY));
    s32 nwid = right - nx;
    const s32 nhei = bottom - ny;
    if (preserve_aspect) {
        const float c = ow / 2.0f;
        const float k = gfx_current_native_aspect / gfx_current_dimensions.aspect_ratio;
        // Shrinks about the centre of the output. At width 1600 and k = 0.75, x = 0 moves to 200
        // and a width of 1600 becomes 1200.
        nx = toPixels((nx - c) * k + c);
        nx += toPixels(ow * g_rsp.aspect_ofs * 0.5f);
        nwid = toPixels(nwid * k);
    }
    // The game area's place in the window. The game's multisampled framebuffer has the
    // window's size and is shown 1:1, so the picture takes the same place in it.
    const XYWidthHeight& ga = gfx_current_game_window_viewport;
    nx += ga.x;
    // The game area's y counts from the window's top, so it is turned round: a window of 1080 with
    // the area at 100 and 900 high leaves 80 below it.
    ny += static_cast<s32>(gfx_current_window_dimensions.height) - ga.y - static_cast<s32>(ga.height);
    area->x = static_cast<s16>(nx);
    area->y = static_cast<s16>(ny);
    area->width = static_cast<u32>(nwid < 0 ? 0 : nwid);
    area->height = static_cast<u32>(nhei < 0 ? 0 : nhei);
}

void gfx_adjust_width_height_for_scale(u32* width, u32* height) {
    // One factor from the heights serves both sizes, so proportions are kept: at twice the native
    // height, 64 x 32 becomes 128 x 64. Neither result falls below 1.
    const float k = static_cast<float>(gfx_current_dimensions.height) / gfx_current_native_viewport.height;
    const long w = std::lroundf(k * static_cast<float>(*width));
    const long h = std::lroundf(k * static_cast<float>(*height));
    *width = static_cast<u32>(w < 1 ? 1 : w);
    *height = static_cast<u32>(h < 1 ? 1 : h);
}

// The HUD scale works about its anchor first, then the overlay scale about the origin. Only a
// scaled rectangle has its upper left corner held at 0 or more; unscaled ones may keep negative
// coordinates.
void gfx_hud_scale_rect(s32* ulx, s32* uly, s32* lrx, s32* lry) {
    bool applied = false;
    if (s_hud_scale != 1.0f) {
        *ulx = scaledCoord(s_hud_ax, *ulx, s_hud_scale);
        *lrx = scaledCoord(s_hud_ax, *lrx, s_hud_scale);
        *uly = scaledCoord(s_hud_ay, *uly, s_hud_scale);
        *lry = scaledCoord(s_hud_ay, *lry, s_hud_scale);
        applied = true;
    }
    if (g_overlay_window_space && s_overlay_scale != 1.0f) {
        *ulx = scaledCoord(0, *ulx, s_overlay_scale);
        *uly = scaledCoord(0, *uly, s_overlay_scale);
        *lrx = scaledCoord(0, *lrx, s_overlay_scale);
        *lry = scaledCoord(0, *lry, s_overlay_scale);
        applied = true;
    }
    if (applied) {
        *ulx = *ulx < 0 ? 0 : *ulx;
        *uly = *uly < 0 ? 0 : *uly;
    }
}

// Places four corners in the reserved slots and draws two triangles with them. Callers must have
// set the corners' colour or texture coordinates beforehand; this writes position and clip flags
// and leaves the rest.
void gfx_draw_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry) {
    const u32 savedOmh = g_rdp.other_mode_h;
    if (gfx_cycle_type() == GFX_CYCLE_COPY) {
        g_rdp.other_mode_h &= ~(3u << 12); // copies are never filtered
    }
    const float nw = static_cast<float>(gfx_current_native_viewport.width);
    const float nh = static_cast<float>(gfx_current_native_viewport.height);
    // Quarter pixels to the range -1..1: at native width 320, 0 gives -1, 640 gives 0 and 1280
    // gives 1.
    float left = (ulx + g_rdp.subpixel_ofs_x) / (nw * 2.0f) - 1.0f;
    float right = (lrx + g_rdp.subpixel_ofs_x) / (nw * 2.0f) - 1.0f;
    if (!fbActive) {
        left = (left + g_rsp.aspect_ofs) * g_rsp.aspect_scale / gfx_current_dimensions.aspect_ratio;
        right = (right + g_rsp.aspect_ofs) * g_rsp.aspect_scale / gfx_current_dimensions.aspect_ratio;
    }
    s32 t = uly + g_rdp.subpixel_ofs_y, b = lry + g_rdp.subpixel_ofs_y;
    // Rows are widened to whole pixels, the top down and the bottom up to a multiple of 4: 5 and 9
    // become 4 and 12. An exact bottom such as 8 stays 8.
    if (t < b) {
        t &= ~3;
        b = ((b - 1) >> 2) * 4 + 4;
    }
    const float top = 1.0f - t / (nh * 2.0f);
    const float bottom = 1.0f - b / (nh * 2.0f);
    LoadedVertex* v = &g_rsp.loaded_vertices[GFX_RECT_SLOT];
    // Corner order is upper left, lower left, lower right, upper right; the texture coordinates
    // set by gfx_dp_texture_rectangle follow it.
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {top, bottom, bottom, top};
    for (int i = 0; i < 4; i++) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = -1.0f;
        v[i].w = 1.0f;
        v[i].clip_rej = 0;
    }
    // The viewport and geometry mode belong to the scene, so they are borrowed for the two
    // triangles and put back. The change flag is raised both times so that neither viewport is
    // left stale.
    const XYWidthHeight savedViewport = g_rdp.viewport;
    const u32 savedGeometry = g_rsp.geometry_mode;
    XYWidthHeight full = {0, static_cast<s16>(gfx_current_native_viewport.height),
                          gfx_current_native_viewport.width, gfx_current_native_viewport.height};
    gfx_adjust_viewport_or_scissor(&full, false, false);
    g_rdp.viewport = full;
    g_rdp.viewport_or_scissor_changed = true;
    g_rsp.geometry_mode = 0;
    gfx_sp_tri1(GFX_RECT_SLOT + 0, GFX_RECT_SLOT + 1, GFX_RECT_SLOT + 3, true);
    gfx_sp_tri1(GFX_RECT_SLOT + 1, GFX_RECT_SLOT + 2, GFX_RECT_SLOT + 3, true);
    g_rsp.geometry_mode = savedGeometry;
    g_rdp.viewport = savedViewport;
    g_rdp.other_mode_h = savedOmh;
    g_rdp.viewport_or_scissor_changed = true;
}

void gfx_dp_fill_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry) {
    gfx_hud_scale_rect(&ulx, &uly, &lrx, &lry);
    if (g_rdp.z_buf_address == g_rdp.color_image_address) {
        return; // a depth-buffer clear
    }
    if (ulx == 0 && uly == 0 && lrx == 1276 && lry == 956) {
        // The console's whole screen: cover any wider output too.
        ulx = -1024, uly = -1024, lrx = 2048, lry = 2048;
    }
    // Set before drawing, because the rectangle's shade colour comes from these corners.
    for (int i = 0; i < 4; i++) {
        g_rsp.loaded_vertices[GFX_RECT_SLOT + i].color = g_rdp.fill_color;
    }
    const u64 savedCombine = g_rdp.combine_mode;
    const u32 cycle = gfx_cycle_type();
    // In copy and fill cycles the lower right coordinate names the last pixel covered, so one
    // pixel (4 quarters) is added: 1276 becomes 1280.
    if (cycle == GFX_CYCLE_COPY || cycle == GFX_CYCLE_FILL) {
        lrx += 4;
        lry += 4;
    }
    if (cycle == GFX_CYCLE_FILL) {
        g_rdp.combine_mode = kFillCombine;
    }
    gfx_draw_rectangle(ulx, uly, lrx, lry);
    g_rdp.combine_mode = savedCombine;
}

void gfx_dp_texture_rectangle(s32 ulx, s32 uly, s32 lrx, s32 lry, u8 tile, s16 uls, s16 ult, s16 dsdx,
                              s16 dtdy, bool flip) {
    const float overlay = g_overlay_window_space ? s_overlay_scale : 1.0f;
    if (s_hud_scale != 1.0f || overlay != 1.0f) {
        gfx_hud_scale_rect(&ulx, &uly, &lrx, &lry);
        // The texture steps shrink as the rectangle grows, so the same part of the texture is
        // shown: at k = 2, a step of 1024 becomes 512.
        const float k = s_hud_scale * overlay;
        dsdx = static_cast<s16>(std::lroundf(dsdx / k));
        dtdy = static_cast<s16>(std::lroundf(dtdy / k));
    }
    const u64 savedCombine = g_rdp.combine_mode;
    if (gfx_cycle_type() == GFX_CYCLE_COPY) {
        g_rdp.combine_mode = kCopyCombine;
        // A copy cycle handles four texels at once and its step is given per cycle; a quarter of
        // it is the step per pixel, 4096 becoming 1024.
        dsdx = static_cast<s16>(dsdx >> 2);
        lrx += 4;
        lry += 4;
    }
    s32 w = lrx - ulx, h = lry - uly;
    // A flipped rectangle runs s down the screen and t across it, so each step is multiplied by
    // the other side's length.
    if (flip) {
        const s32 tmp = w;
        w = h;
        h = tmp;
    }
    const float u0 = uls, v0 = ult;
    // 64-bit: wide rectangles reach 2^24 quarter pixels.
    const float u1 = static_cast<float>((s64{uls} * 128 + s64{dsdx} * w) >> 7);
    // The step has 10 fraction bits and the size 2, while coordinates have 5, hence the shift by
    // 7. A step of 1024 over 128 quarters (32 pixels) gives 131072 >> 7 = 1024, which is 32
    // texels.
    const float v1 = static_cast<float>((s64{ult} * 128 + s64{dtdy} * h) >> 7);
    LoadedVertex* v = &g_rsp.loaded_vertices[GFX_RECT_SLOT];
    v[0].u = u0, v[0].v = v0;
    v[2].u = u1, v[2].v = v1;
    if (!flip) {
        v[1].u = u0, v[1].v = v1;
        v[3].u = u1, v[3].v = v0;
    } else {
        v[1].u = u1, v[1].v = v0;
        v[3].u = u0, v[3].v = v1;
    }
    const u8 savedTile = g_rdp.first_tile_index;
    // Another tile can mean other textures, so both are marked changed here and again when the
    // saved tile comes back. With the same tile nothing needs reloading.
    if (tile != savedTile) {
        g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
    }
    g_rdp.first_tile_index = tile;
    s_in_texrect = true;
    gfx_draw_rectangle(ulx, uly, lrx, lry);
    s_in_texrect = false;
    if (tile != savedTile) {
        g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
    }
    g_rdp.first_tile_index = savedTile;
    g_rdp.combine_mode = savedCombine;
}

// True when r lies within v and is smaller on at least one side; equal boxes give false, as does
// an empty one. In both, y is the lower edge, so the upper edge is y minus the height.
bool gfx_qol_portal_clip_raw(const XYWidthHeight& r, const XYWidthHeight& v) {
    if (r.width < 1 || r.height < 1 || v.width < 1 || v.height < 1) {
        return false;
    }
    const s32 rl = r.x, rr = r.x + static_cast<s32>(r.width), rb = r.y, rt = r.y - static_cast<s32>(r.height);
    const s32 vl = v.x, vr = v.x + static_cast<s32>(v.width), vb = v.y, vt = v.y - static_cast<s32>(v.height);
    // Whole pixels: "more than half a pixel" is at least one.
    if (rl < vl || rr > vr || rt < vt || rb > vb) {
        return false;
    }
    return rl > vl || rr < vr || rb < vb || rt > vt;
}
