// The solo watch menu's face and pages.
#include "game/menu/watch_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PR/gu.h"
#include "core/joy.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/game_settings.h"
#include "game/menu/text.h"
#include "game/menu/watch.h"
#include "game/player/gun_hud.h"
#include "game/player/hud.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvwatch.h"
#include "game/player/watch_render.h"
#include "game/player/weapon_change.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "kernel/port_addr.h"
#include "region.h"

namespace {

// Being constexpr, it lets the id tables below, such as kHeadings, be built at compile time.
constexpr u16 T(LOPTIONE_STRINGS s) {
    return optionText(s);
}

} // namespace

// The row number is the control type, so the row order must match the style values the settings
// store. Rows 4 to 7 need just their name here: twoControllerLabels works out the two-controller
// labels from the style number and does not read this table.
const u16 game_control_styles[8][10] = {
    {T(OPTION_STR_09_11TAVSA_LF), T(OPTION_STR_WEAPON), T(OPTION_STR_ACTION), T(OPTION_STR_FIRE),
     T(OPTION_STR_01_AIM_LF), T(OPTION_STR_01_AIM_LF), T(OPTION_STR_LOOK), T(OPTION_STR_LOOK),
     T(OPTION_STR_PAUSE), T(OPTION_STR_MOVE)},
    {T(OPTION_STR_12EBRILLA), T(OPTION_STR_WEAPON), T(OPTION_STR_ACTION), T(OPTION_STR_FIRE),
     T(OPTION_STR_01_AIM_LF), T(OPTION_STR_01_AIM_LF), T(OPTION_STR_MOVE), T(OPTION_STR_MOVE),
     T(OPTION_STR_PAUSE), T(OPTION_STR_LOOK)},
    {T(OPTION_STR_13NUVETTE), T(OPTION_STR_FIRE), T(OPTION_STR_ACTION), T(OPTION_STR_01_AIM_LF),
     T(OPTION_STR_WEAPON), T(OPTION_STR_WEAPON), T(OPTION_STR_LOOK), T(OPTION_STR_LOOK), T(OPTION_STR_PAUSE),
     T(OPTION_STR_MOVE)},
    {T(OPTION_STR_14DASQUELLE), T(OPTION_STR_FIRE), T(OPTION_STR_ACTION), T(OPTION_STR_01_AIM_LF),
     T(OPTION_STR_WEAPON), T(OPTION_STR_WEAPON), T(OPTION_STR_MOVE), T(OPTION_STR_MOVE), T(OPTION_STR_PAUSE),
     T(OPTION_STR_LOOK)},
#define QUESTIONS                                                                                            \
    T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION),          \
        T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION), T(OPTION_STR_QUESTION),      \
        T(OPTION_STR_QUESTION)
    {T(OPTION_STR_21OSTREDA), QUESTIONS},
    {T(OPTION_STR_22LUSENKA), QUESTIONS},
    {T(OPTION_STR_23ULRISSE), QUESTIONS},
    {T(OPTION_STR_10_24ORSANNE_LF), QUESTIONS},
#undef QUESTIONS
};

namespace {

// Resting place for button anchors that a two-controller diagram does not label. At 2000 it is
// more than twice as far out as the widest placed anchor, 950.
constexpr coord3d kParked = {2000.0f, 0.0f, 2000.0f};

// Builds the anchors for one half of the two-controller diagram. `side` is -1 or 1 and mirrors x,
// so the stick lands at -600 or 600. The four anchors placed (stick, A, B, Z) match the four rows
// twoControllerLabels writes for each pad.
WatchContButtonPositions twoControllerTable(f32 side) {
    WatchContButtonPositions t{};
    t.unk[16] = t.unk[18] = 2000.0f;
    t.start = t.dPad = t.cUp = t.cDown = t.cLeft = t.cRight = t.l = t.r = kParked;
    t.joystick = {600.0f * side, 200.0f, 500.0f};
    t.a = {600.0f * side, 200.0f, 240.0f};
    t.b = {600.0f * side, 200.0f, 110.0f};
    t.z = {600.0f * side, 200.0f, 320.0f};
    return t;
}

} // namespace

// All the given anchors share y 200, and the sign of x follows the side of the screen the label is
// on: START and Z are negative with labels starting at x 50, A and the stick are positive with
// labels ending at 270 and 250. Moving a label across means changing both places.
WatchContButtonPositions g_1ContButtonPositions = {
    {},
    {-900.0f, 200.0f, -45.0f}, // START
    {715.0f, 200.0f, 393.0f},  // stick
    {-875.0f, 200.0f, -210.0f},
    {900.0f, 200.0f, -260.0f},
    {900.0f, 200.0f, -160.0f},
    {850.0f, 200.0f, -210.0f},
    {950.0f, 200.0f, -210.0f},
    {900.0f, 200.0f, 128.0f}, // A
    {900.0f, 200.0f, -45.0f}, // 0x4000
    {-820.0f, 200.0f, -389.0f},
    {820.0f, 200.0f, -389.0f},
    {-830.0f, 200.0f, 78.0f}, // Z
};
// Pad 0 takes the left table and pad 1 the right one, matching the eye positions in
// controlOptionsPage and the label columns in twoControllerLabels.
WatchContButtonPositions g_2ContLeftButtonPositions = twoControllerTable(-1.0f);
WatchContButtonPositions g_2ContRightButtonPositions = twoControllerTable(1.0f);

namespace {

constexpr bool kPal = kRegion.pal;
// Text colours are packed red, green, blue, alpha from the high byte down.
constexpr u32 kNormal = 0x00FF00B0;
constexpr u32 kBright = 0xA0FFA0F0;
// Also a switch: textAt compares against this exact value to choose outlined drawing, so a colour
// that is merely close to white comes out plain.
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kOutline = 0x007000A0;
constexpr u32 kDim = 0x00800080;
constexpr u32 kLabel = 0x00AA00B0;
// The g_WatchBackgroundGreen level from which the face counts as fully shown. Below it the discs
// are translucent, the noise line runs, and the equipped item and the controllers are drawn with a
// partial alpha.
constexpr s32 kGreenAtRest = 224;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kFaceScale = 0.25f;

// Display-list words of the face.
constexpr u32 kModelViewPush = 0x01040040, kModelViewLoad = 0x01020040, kPopMatrix = 0xBD000000;
constexpr u32 kCallList = 0x06000000;
constexpr u32 kPrimColour = 0xFA000000;
constexpr u32 kRenderMode = 0xB900031D, kXluSurface = 0x00504240, kOpaSurface = 0x00552078;
constexpr u32 kCombine0 = 0xFCFFFFFF, kCombine1 = 0xFFFE793C;
constexpr u32 kCycleMode = 0xBA001402, kOneCycle = 0x00000000;
constexpr u32 kClearGeometry = 0xB6000000, kSetGeometry = 0xB7000000;
// These are bits for the clear and set words above. kGeoCullBoth (0x3000) contains kGeoCullBack
// (0x2000), so a clear with the first has to come before a set with the second.
constexpr u32 kGeoZBuffer = 0x1, kGeoShade = 0x4, kGeoSmooth = 0x200, kGeoCullBack = 0x2000,
              kGeoCullBoth = 0x3000, kGeoFog = 0x10000, kGeoLighting = 0x20000, kGeoTexGen = 0xC0000;
constexpr u32 kMoveViewport = 0x03800010;
constexpr u32 kProjectionLoad = 0x01030040;

// Writes one command and returns the slot after it. Callers must keep the returned pointer, or the
// next command overwrites this one. The second word is 64 bits wide so that a host pointer fits
// whole.
Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
u64 hostAddr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// Read at run time, unlike kPal, which is fixed when the game is built. Positions that depend on
// both therefore test the two separately.
bool jp() {
    return j_text_trigger != 0;
}

// A missing text becomes an empty string, so the measuring and drawing calls get a valid pointer.
const char* word(u16 id) {
    const u8* t = langGet(id);
    return t ? reinterpret_cast<const char*>(t) : "";
}

enum class Align { Left, Right, Centre };

// textMeasure fills in the height first and the width second; swapping the two arguments would
// misplace aligned text without any compile error.
s32 widthOf(const char* text) {
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    return w;
}

// One text at (x, y); white ones carry the outline. The pen's x after it goes back in `x`.
Gfx_le* textAt(Gfx_le* gdl, s32* x, s32 y, const char* text, u32 colour, Align align = Align::Left) {
    // For the other alignments `x` arrives as the right edge or the centre and is turned into a
    // left edge. With a text 60 wide and x 270, Right starts at 210 and Centre at 240.
    if (align != Align::Left) {
        const s32 w = widthOf(text);
        *x -= align == Align::Right ? w : w / 2;
    }
    // The text calls take y by pointer, so they get a copy; the caller gets back just the pen's x.
    s32 py = y;
    if (colour == kWhite) {
        return textRenderOutlined(gdl, x, &py, text, ptrFontZurichBoldChars, ptrFontZurichBold, kWhite,
                                  kOutline, viGetX(), viGetY(), 0, 0);
    }
    return textRender(gdl, x, &py, text, ptrFontZurichBoldChars, ptrFontZurichBold, colour, viGetX(),
                      viGetY(), 0, 0);
}
// Takes x by value, so the pen's end position is dropped. Use textAt instead where a second text
// has to follow straight on from the first.
Gfx_le* wordAt(Gfx_le* gdl, s32 x, s32 y, u16 id, u32 colour, Align align = Align::Left) {
    return textAt(gdl, &x, y, word(id), colour, align);
}

// A row's label: current, engaged (white) or normal.
u32 rowColour(bool current) {
    if (!current) {
        return kNormal;
    }
    return watch_item_is_actively_selected ? kWhite : kBright;
}

// While this holds, each page draws the face and returns early, which also skips the input steps
// inside the page.
bool pageZoomRunning() {
    return check_watch_page_transistion_running() != 0;
}

// ---- face ----

// The face's pieces are built at the size of the screen's gauges; on the watch they stand at a
// quarter of it (`depth` flattens the z axis further).
Mtx* faceScale(f32 depth) {
    // Starts from identity and replaces the diagonal, so nothing is moved or turned.
    Mtxf scale;
    matrix_4x4_set_identity(&scale);
    scale.m[0][0] = scale.m[1][1] = kFaceScale;
    scale.m[2][2] = kFaceScale * depth;
    // The matrix comes from the frame's memory because the display list refers to it after this
    // function has returned. Null means that memory ran out, and callers must then leave out
    // whatever needed the scale.
    Mtx* m = dynAllocateMatrix();
    if (m) {
        matrix_4x4_f32_to_s32(scale.m, m->m);
    }
    return m;
}

Gfx_le* gauges(Gfx_le* gdl, player* p, Mtx* at, s32 squash) {
    f32 depth;
    if (squash) {
        // During the opening and closing animation the depth is a fixed 0.05 in state 5 and
        // follows the watch animation otherwise.
        depth = p->watch_animation_state == 5 ? 0.05f : tolvviewWatchAnimationRelated();
    } else if (pageZoomRunning() && p->zoomintimemax > 0.0f) {
        // Squaring makes the depth lag behind the zoom: halfway through, f is 0.5 and the depth
        // 0.25. The test on zoomintimemax above keeps this from dividing by zero.
        const f32 f = std::min(1.0f, std::fabs(p->zoomintime / p->zoomintimemax));
        depth = f * f;
    } else {
        depth = 1.0f; // the open page: the gauges at their full depth
    }
    Mtx* m = faceScale(depth);
    if (!m) {
        return gdl;
    }
    if (at) {
        // The load has to come before the push, which multiplies onto the current matrix. `at`
        // also stays current after the pop below, and the face's own scale in
        // draw_background_health_and_armor is built on it.
        gdl = put(gdl, kModelViewLoad, hostAddr(at));
    }
    gdl = put(gdl, kModelViewPush, hostAddr(m));
    gdl = put(gdl, kPrimColour, 0xE6E6E600u);
    gdl = put(gdl, kCallList, hostAddr(p->watch_body_armor_bar_gdl));
    gdl = put(gdl, kCallList, hostAddr(p->watch_health_bar_gdl));
    // Balances the push above; without it the quarter scale would be applied again to whatever is
    // drawn next.
    return put(gdl, kPopMatrix, 0);
}

Gfx_le* disc(Gfx_le* gdl, f32 radius, bool translucent) {
    constexpr s32 kVertices = 30;
    // One vertex more than kVertices, which is why the alpha loop below runs up to and including
    // kVertices.
    auto* v = static_cast<WatchVertex*>(dynAllocate(static_cast<s32>(sizeof(WatchVertex)) * (kVertices + 1)));
    if (!v) {
        return gdl;
    }
    sub_GAME_7F0A33F8(v, kVertices, radius, 1);
    for (s32 i = 0; i <= kVertices; i++) {
        // The background level is used directly as the alpha, so the disc fades in and out with
        // it.
        v[i].colour.a = static_cast<u8>(g_WatchBackgroundGreen);
    }
    gdl = put(gdl, kRenderMode, translucent ? kXluSurface : kOpaSurface);
    gdl = put(gdl, kPrimColour, 0x00FF0000u | 0xFFu);
    // The disc's commands go into a list of their own, called from the main one.
    // draw_watch_background has to fit into these 32 commands, as nothing here checks its length.
    auto* list = static_cast<Gfx_le*>(dynAllocate(static_cast<s32>(sizeof(Gfx_le)) * 32));
    if (!list) {
        return gdl;
    }
    draw_watch_background(list, v, 0, 1);
    return put(gdl, kCallList, hostAddr(list));
}

// Every tab green; the current page's brighter (dimmer while a row is engaged).
void colourTabs(player* p) {
    // All five are rewritten at each drawing, so the tab of the page just left falls back to dark
    // green without any memory of the previous page.
    for (s32 page = 0; page < 5; page++) {
        WatchRectangle& r = p->buffer_for_watch_greenbackdrop_vertices[page];
        rgba_u8 c{0x20, 0x70, 0x20, 0};
        if (static_cast<u32>(page) == watch_screen_index) {
            c = watch_item_is_actively_selected ? rgba_u8{0x30, 0xA0, 0x30, 0} : rgba_u8{0x50, 0xF0, 0x50, 0};
        }
        for (WatchVertex& v : r.v) {
            // Only the three colour channels are copied; the zero alpha in `c` is not used and the
            // vertex keeps its own.
            v.colour.r = c.r;
            v.colour.g = c.g;
            v.colour.b = c.b;
        }
    }
}

Gfx_le* tabs(Gfx_le* gdl, player* p) {
    for (s32 page = 0; page < 5; page++) {
        gdl = sub_GAME_7F0A3B40(gdl, osVirtualToPhysical(&p->buffer_for_watch_greenbackdrop_vertices[page]));
    }
    return gdl;
}

// The noise line: a chord of the face circle (radius 462) at the line's height, two strips
// 4 units apart.
Gfx_le* noiseLine(Gfx_le* gdl, player* p) {
    const s32 y = g_WatchStaticScanlineY;
    // Half the chord's length by Pythagoras: 462 at y 0, about 351 at y 300. The max keeps the
    // root's argument from going negative when the line is beyond the circle, where the width
    // becomes zero.
    const f32 half = std::sqrt(std::max(0.0f, 462.0f * 462.0f - static_cast<f32>(y) * static_cast<f32>(y)));
    WatchRectangle& r = p->buffer_for_watch_static_vertices[0];
    // Corners go left, right at the line's height, then left, right 4 units further on. Both edges
    // use the width found for y, so the line is a plain rectangle. pos[1] is left as it was set
    // up.
    const s16 xs[4] = {static_cast<s16>(-half), static_cast<s16>(half), static_cast<s16>(-half),
                       static_cast<s16>(half)};
    const s16 zs[4] = {static_cast<s16>(y), static_cast<s16>(y), static_cast<s16>(y + 4),
                       static_cast<s16>(y + 4)};
    for (s32 k = 0; k < 4; k++) {
        r.v[k].pos[0] = xs[k];
        r.v[k].pos[2] = zs[k];
        // Capped before the cast, because a value such as 300 would otherwise wrap to 44 and turn
        // a strong line faint.
        r.v[k].colour.a = static_cast<u8>(std::min<u32>(255, g_WatchStaticScanlineAlpha));
    }
    gdl = put(gdl, kRenderMode, kXluSurface);
    return sub_GAME_7F0A3B40(gdl, osVirtualToPhysical(&r));
}

// ---- 3D models ----

// Before an item or controller model: the whole screen as the viewport (from the frame's
// memory, in the console's quarter pixels, depth 0 to 1023) and the modes the models are drawn
// with (depth-buffered, back faces culled, shaded).
Gfx_le* modelPrologue(Gfx_le* gdl) {
    auto* vp = static_cast<Vp_t*>(dynAllocate(static_cast<s32>(sizeof(Vp_t))));
    if (vp) {
        const s16 w = viGetX(), h = viGetY();
        // Scale and offset are both half the screen in quarter pixels, w / 2 * 4 = w * 2. A width
        // of 320 gives 640, which is 160 pixels either side of pixel 160.
        vp->vscale[0] = vp->vtrans[0] = static_cast<s16>(w * 2);
        vp->vscale[1] = vp->vtrans[1] = static_cast<s16>(h * 2);
        vp->vscale[2] = vp->vtrans[2] = 0x1FF;
        vp->vscale[3] = vp->vtrans[3] = 0;
        gdl = put(gdl, kMoveViewport, osVirtualToPhysical(vp));
    }
    gdl = put(gdl, kCycleMode, kOneCycle);
    // Clearing comes first because it removes the back-culling bit along with the front one; the
    // set below puts back culling in again.
    gdl = put(gdl, kClearGeometry, kGeoCullBoth | kGeoFog | kGeoLighting | kGeoTexGen);
    // Depth testing was switched off for the flat face, so it has to be turned on again here. This
    // is why a page draws its face before its models.
    gdl = put(gdl, kSetGeometry, kGeoZBuffer | kGeoShade | kGeoSmooth | kGeoCullBack);
    return put(gdl, kRenderMode, kOpaSurface);
}

// A perspective (degrees) loaded as the projection.
Gfx_le* loadPerspective(Gfx_le* gdl, f32 fovy, f32 aspect, f32 near, f32 far) {
    Mtxf persp;
    u16 norm = 0;
    // The call insists on giving back a normalising value, which is not used here.
    guPerspectiveF(persp.m, &norm, fovy, aspect, near, far, 1.0f);
    Mtx* proj = dynAllocateMatrix();
    if (!proj) {
        return gdl;
    }
    matrix_4x4_f32_to_s32(persp.m, proj->m);
    // This replaces the projection rather than multiplying it. If no matrix could be allocated,
    // the earlier projection stays in force.
    return put(gdl, kProjectionLoad, hostAddr(proj));
}

constexpr f32 kModelAspect = kPal ? 1.2838f : 4.0f / 3.0f;
constexpr f32 kDegToRad = kPi / 180.0f;

// The model turned by the item's two rotations (degrees) under `view`.
Mtxf turnedItem(const Mtxf& view, f32 xrot, f32 yrot) {
    // `view` is copied because the multiply takes non-const pointers.
    Mtxf rx, ry, turned, out, v = view;
    matrix_4x4_set_rotation_around_x(xrot * kDegToRad, &rx);
    matrix_4x4_set_rotation_around_y(yrot * kDegToRad, &ry);
    // The left operand is applied last: the model turns about x, then about y, and `view` then
    // places it. Swapping the operands would make the x turn act on axes that y has already
    // turned.
    matrix_4x4_multiply(&ry, &rx, &turned);
    matrix_4x4_multiply(&v, &turned, &out);
    return out;
}

// The equipped item on the status page: at its watch position, turned by its rotations.
Gfx_le* equippedItemModel(Gfx_le* gdl, s32 index) {
    // Despite its name, the call's result is used as an item number. Zero, negative or too large
    // values leave the display list untouched, so the page goes on without a model.
    const s32 item = tolvinvGetTextbyInvIndex(index);
    if (item <= 0 || item >= ITEM_IDS_MAX) {
        return gdl;
    }
    gdl = modelPrologue(gdl);
    gdl = loadPerspective(gdl, static_cast<f32>(tolvinvGet45AngleForIndex(index)), kModelAspect, 10.0f,
                          10000.0f);
    Mtxf place;
    // There is no look-at matrix here: the item's watch offsets are used directly as its position
    // in front of the viewer.
    coord3d pos = {tolvinvGetVposWatchForIndex(index), tolvinvGetHposWatchForIndex(index),
                   tolvinvGetDepthWatchForIndex(index)};
    matrix_4x4_set_identity_and_position(&pos, &place);
    Mtxf base = turnedItem(place, tolvinvGetXrotWatchForIndex(index), tolvinvGetYrotWatchForIndex(index));
    // Fades with the face and jumps to full at rest: level 100 gives 101, level 224 or more gives
    // 255.
    const s32 alpha = g_WatchBackgroundGreen >= kGreenAtRest ? 255 : g_WatchBackgroundGreen + 1;
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, &base, alpha, 0x64DC6428);
}

// The item at the inventory cursor, seen from an eye that orbits it with the spin angle.
Gfx_le* cursorItemModel(Gfx_le* gdl, s32 index) {
    const s32 item = tolvinvGetTextbyInvIndex(index);
    if (item <= 0 || item >= ITEM_IDS_MAX) {
        return gdl;
    }
    gdl = modelPrologue(gdl);
    gdl = loadPerspective(gdl, static_cast<f32>(tolvinvGetDifferent45AngleForIndex(index)), kModelAspect,
                          10.0f, 10000.0f);
    const f32 depth = tolvinvGetDepthForIndex(index), v = tolvinvGetVoffsetForIndex(index),
              h = tolvinvGetHoffsetForIndex(index);
    Mtxf look;
    // The eye circles the point (0, v, h) at distance `depth` and at the same height. At angle 0
    // it stands at (0, v, depth + h). The item itself keeps its fixed rotations, so the apparent
    // spin is all in the eye.
    matrix_4x4_set_lookat_target(&look, depth * std::sin(watch_spin_angle), v,
                                 depth * std::cos(watch_spin_angle) + h, 0.0f, v, h, 0.0f, 1.0f, 0.0f);
    Mtxf base = turnedItem(look, tolvinvGetXrotWatchForIndex(index), tolvinvGetYrotWatchForIndex(index));
    // The alpha is a constant 64, so the item stays a faint backdrop to the list and does not
    // follow the face's fade.
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, &base, 64, static_cast<s32>(0xA0FFA03Cu));
}

// ---- page 0 ----

Gfx_le* missionStatusPage(Gfx_le* gdl, Mtx* at) {
    gdl = draw_background_health_and_armor(gdl, at, 0);
    if (pageZoomRunning()) {
        return gdl;
    }
    gdl = wordAt(gdl, jp() ? 96 : 101, kPal ? 51 : 49, T(OPTION_STR_QWATCHVERSION), kNormal);
    // The label and the status share this x: textAt leaves it at the end of the label, which is
    // where the status starts in any language.
    s32 x = 81;
    const s32 statusY = kPal ? 67 : 65;
    gdl = textAt(gdl, &x, statusY, word(T(OPTION_STR_MISSIONSTATUS)), kNormal);
    gdl = objectiveIsAllComplete()
              ? textAt(gdl, &x, statusY, word(T(OPTION_STR_COMPLETE)), kNormal)
              : textAt(gdl, &x, statusY, word(T(OPTION_STR_INCOMPLETE)), watch_colour_pulse);
    const s32 abortY = kPal ? 78 : (jp() ? 79 : 76);
    const s32 cancelX = jp() ? 146 : 136;
    const s32 confirmX = jp() ? 204 : 189;
    if (!watch_item_is_actively_selected) {
        gdl = wordAt(gdl, 81, abortY, T(OPTION_STR_ABORT), kDim);
        gdl = wordAt(gdl, cancelX, abortY, T(OPTION_STR_CANCEL), kDim);
        gdl = wordAt(gdl, confirmX, abortY, T(OPTION_STR_CONFIRM), kDim);
    } else {
        const s32 sx = joyGetStickX(0);
        // The answer changes while the row is engaged, on a stick beyond 45 or on held buttons.
        // Left is tested first and wins if both sides are held; with neither, the last answer
        // stands. It is read before the words are drawn, so the white word is right in the same
        // frame.
        if (sx < -45 || joyGetButtons(0, kWatchLeftButtons)) {
            watch_abort_answer = WATCH_ABORT_CANCEL;
        } else if (sx > 45 || joyGetButtons(0, kWatchRightButtons)) {
            watch_abort_answer = WATCH_ABORT_CONFIRM;
        }
        const bool confirm = watch_abort_answer == WATCH_ABORT_CONFIRM;
        gdl = wordAt(gdl, 81, abortY, T(OPTION_STR_ABORT), kBright);
        gdl = wordAt(gdl, cancelX, abortY, T(OPTION_STR_CANCEL), confirm ? kNormal : kWhite);
        gdl = wordAt(gdl, confirmX, abortY, T(OPTION_STR_CONFIRM), confirm ? kWhite : kNormal);
    }
    const s32 item = tolvinvGetCurEquippedItem();
    if (tolvinvCountTotalItemsInInv() > 0) {
        gdl = equippedItemModel(gdl, item);
        gdl = gunDrawWatchAmmoDisplay(gdl);
        s32 tx = 96;
        gdl = textAt(gdl, &tx, kPal ? 188 : 160, tolvinvGetFirstTitlebyIndex(item), kNormal);
        // Reset because drawing the first title moved the pen.
        tx = 96;
        gdl = textAt(gdl, &tx, kPal ? 198 : 170, tolvinvGetSecondTitlebyIndex(item), kNormal);
    }
    return gdl;
}

// ---- page 1 ----

Gfx_le* inventoryPage(Gfx_le* gdl, Mtx* at) {
    gdl = draw_background_health_and_armor(gdl, at, 0);
    if (pageZoomRunning()) {
        return gdl;
    }
    const s32 count = tolvinvCountTotalItemsInInv();
    // The index can be stale when the inventory has changed, so it is checked before use. The
    // model is drawn before the list step below, so a cursor move made in this frame shows in the
    // model at the next drawing.
    if (count > 0 && g_curWatchItemIndex >= 0 && g_curWatchItemIndex < count) {
        gdl = cursorItemModel(gdl, g_curWatchItemIndex);
    }
    // Counts drawings of this page, not time, and stands still while a page zoom runs.
    if (watch_equip_flash > 0) {
        watch_equip_flash--;
    }
    watchInventoryListStep(count);
    const s32 line = jp() ? 14 : 12;
    const s32 top = kPal ? 170 : (jp() ? 130 : 140);
    const s32 window = jp() ? 70 : 60;
    for (s32 i = 0; i < count; i++) {
        // watch_inventory_text_y is the scroll offset, added to each row's place in the list.
        const s32 y = top + watch_inventory_text_y + i * line;
        if (y < top || y + line > top + window) {
            continue;
        }
        s32 x = 78;
        gdl = textAt(gdl, &x, y, tolvinvGetNameByIndex(i), kLabel);
    }
    // An empty inventory has no name at the cursor and nothing to equip.
    if (watch_inventory_text_is_settled && count > 0) {
        s32 x = 78;
        // The third of the five rows is the cursor's place. The name is drawn again over the plain
        // one, once scrolling has settled and the row is really there.
        gdl = textAt(gdl, &x, top + 2 * line, tolvinvGetNameByIndex(g_curWatchItemIndex),
                     watch_equip_flash > 0 ? kWhite : kBright);
        // Equipping is tied to the settled list, so a press during a scroll cannot equip an item
        // that is just passing the cursor.
        watchEquipStep();
    }
    return gdl;
}

// ---- page 2 ----

struct LabelRows {
    s32 y[4];
    s32 stickY;
};
constexpr LabelRows kOneRows =
    kPal ? LabelRows{{92, 122, 152, 182}, 225} : LabelRows{{82, 107, 132, 157}, 195};
// Z and stick rows here depend on the style, while the first two rows are the same on both pads.
constexpr s32 kTwoRows[4] = {kPal ? 172 : 149, kPal ? 193 : 167, kPal ? 214 : 185, kPal ? 235 : 203};

// The D-pad's or the C buttons' label while row 1 is engaged and one direction is held.
u16 directionWord(u16 label, u16 up, u16 down, u16 left, u16 right, u16 heldBits) {
    // With the setting at 1, up reads as up; with any other value the two look words are swapped.
    // The move words ignore it, and left and right are sidesteps for either label.
    const bool look = get_cur_player_look_vertical_inverted() == 1;
    const bool move = label == T(OPTION_STR_MOVE);
    if (heldBits == up) {
        return move ? T(OPTION_STR_FORWARD) : (look ? T(OPTION_STR_UP) : T(OPTION_STR_DOWN));
    }
    if (heldBits == down) {
        return move ? T(OPTION_STR_BACK) : (look ? T(OPTION_STR_DOWN) : T(OPTION_STR_UP));
    }
    if (heldBits == left) {
        return T(OPTION_STR_SIDESTEP_LEFT);
    }
    if (heldBits == right) {
        return T(OPTION_STR_SIDESTEP_RIGHT);
    }
    // Nothing held, or a diagonal such as up with left, matches no single direction. Zero tells
    // the caller to keep the ordinary label and colour.
    return 0;
}

Gfx_le* oneControllerLabels(Gfx_le* gdl, s32 style) {
    // A style outside the table (the setters keep any value) has no labels to show.
    if (style < 0 || style > 7) {
        return gdl;
    }
    const u16* s = game_control_styles[style];
    const auto held = [](u16 b) { return joyGetButtons(0, b) != 0; };
    const auto lit = [&](u16 b) { return held(b) ? kWhite : kLabel; };
    // The direction words need the diagram row to be engaged, whereas the labels drawn through
    // `lit` react to their buttons whenever the page is open.
    const bool inputsEngaged =
        controller_options_index == CONTROLLER_OPTIONS_INDEX_INPUTS && watch_item_is_actively_selected;
    gdl = wordAt(gdl, 50, kOneRows.y[0], s[STYLE_COL_L], lit(CONT_L));
    u16 dpad = s[STYLE_COL_DPAD];
    u32 dpadColour = kLabel;
    u16 cWord = s[STYLE_COL_C];
    u32 cColour = kLabel;
    if (inputsEngaged) {
        const u16 d = joyGetButtons(0, CONT_UP | CONT_DOWN | CONT_LEFT | CONT_RIGHT);
        if (const u16 w = directionWord(dpad, CONT_UP, CONT_DOWN, CONT_LEFT, CONT_RIGHT, d)) {
            dpad = w;
            dpadColour = kWhite;
        }
        const u16 c = joyGetButtons(0, CONT_E | CONT_D | CONT_C | CONT_F);
        if (const u16 w = directionWord(cWord, CONT_E, CONT_D, CONT_C, CONT_F, c)) {
            cWord = w;
            cColour = kWhite;
        }
    }
    gdl = wordAt(gdl, 50, kOneRows.y[1], dpad, dpadColour);
    gdl = wordAt(gdl, 50, kOneRows.y[2], s[STYLE_COL_START], kLabel);
    gdl = wordAt(gdl, 50, kOneRows.y[3], s[STYLE_COL_Z], lit(CONT_G));
    gdl = wordAt(gdl, 270, kOneRows.y[0], s[STYLE_COL_R], lit(CONT_R), Align::Right);
    gdl = wordAt(gdl, 270, kOneRows.y[1], cWord, cColour, Align::Right);
    gdl = wordAt(gdl, 270, kOneRows.y[2], s[STYLE_COL_B], lit(CONT_B), Align::Right);
    gdl = wordAt(gdl, 270, kOneRows.y[3], s[STYLE_COL_A], lit(CONT_A), Align::Right);
    const u16 aim = T(OPTION_STR_01_AIM_LF);
    // Aim buttons are recognised by their label's text id, so changing a label in the style table
    // also changes when the stick reads as moving the sight.
    const bool sight = (held(CONT_L) && s[STYLE_COL_L] == aim) || (held(CONT_G) && s[STYLE_COL_Z] == aim) ||
                       (held(CONT_R) && s[STYLE_COL_R] == aim);
    return sight ? wordAt(gdl, 250, kOneRows.stickY, T(OPTION_STR_MOVESIGHT), kWhite, Align::Right)
                 : wordAt(gdl, 250, kOneRows.stickY, s[STYLE_COL_STICK], kLabel, Align::Right);
}

Gfx_le* twoControllerLabels(Gfx_le* gdl, s32 style) {
    for (s8 pad = 0; pad < 2; pad++) {
        const s32 x = pad == 0 ? 90 : 230;
        const Align align = pad == 0 ? Align::Left : Align::Right;
        const auto lit = [pad](u16 b) { return joyGetButtons(pad, b) ? kWhite : kLabel; };
        const bool firstFires = style == 4 || style == 5;
        const bool firstMoves = style == 4 || style == 6;
        // Comparing two booleans gives the second pad the opposite of the first. In style 5 pad 0
        // fires and looks while pad 1 aims and moves; in style 6 pad 0 aims and moves while pad 1
        // fires and looks.
        const u16 z = (pad == 0) == firstFires ? T(OPTION_STR_FIRE) : T(OPTION_STR_01_AIM_LF);
        const u16 stick = (pad == 0) == firstMoves ? T(OPTION_STR_MOVE) : T(OPTION_STR_LOOK);
        gdl = wordAt(gdl, x, kTwoRows[0], T(OPTION_STR_ACTION), lit(CONT_B), align);
        gdl = wordAt(gdl, x, kTwoRows[1], T(OPTION_STR_WEAPON), lit(CONT_A), align);
        gdl = wordAt(gdl, x, kTwoRows[2], z, lit(CONT_G), align);
        gdl = wordAt(gdl, x, kTwoRows[3], stick, kLabel, align);
    }
    return gdl;
}

// One controller model of the diagram: seen from `eye` straight down, turned by its spin and
// tilted by its pitch, with the label anchors of `positions`.
Gfx_le* controllerModel(Gfx_le* gdl, s8 pad, f32 eyeX, f32 eyeY, f32 eyeZ,
                        WatchContButtonPositions* positions) {
    Mtxf look, place, spin, tilt, turned, base;
    // The view looks straight down the y axis, so y cannot serve as the up direction; -z is used
    // and becomes the top of the screen.
    matrix_4x4_set_lookat_target(&look, eyeX, eyeY, eyeZ, eyeX, 0.0f, eyeZ, 0.0f, 0.0f, -1.0f);
    coord3d pos = {0.0f, 200.0f, -200.0f};
    matrix_4x4_set_identity_and_position(&pos, &place);
    matrix_4x4_set_rotation_around_y(g_WatchControllerSpinAngle[pad], &spin);
    // A pitch of zero therefore still leaves the controller tilted by 45 degrees.
    matrix_4x4_set_rotation_around_x(-g_WatchControllerPitch[pad] - kPi / 4.0f, &tilt);
    // The product is place, spin, tilt, so the controller is tilted first, then spun about the
    // upright axis and last moved into place. The view is multiplied in afterwards.
    matrix_4x4_multiply(&place, &spin, &turned);
    matrix_4x4_multiply(&turned, &tilt, &base);
    matrix_4x4_multiply_in_place(&look, &base);
    gdl = modelPrologue(gdl);
    gdl = loadPerspective(gdl, kPal ? 52.5f : 50.5f, kModelAspect, 1000.0f, 3000.0f);
    s8 which = pad;
    // Once the face is at rest the opaque drawing is used. Before that the alpha trails the face
    // by 6, so level 100 gives 94.
    if (g_WatchBackgroundGreen >= kGreenAtRest) {
        return watchRenderControllerOpaque(gdl, &base, 1, positions, &which);
    }
    return watchRenderController(gdl, &base, g_WatchBackgroundGreen - 6, 1, positions, &which);
}

Gfx_le* controlOptionsPage(Gfx_le* gdl, Mtx* at) {
    gdl = draw_background_health_and_armor(gdl, at, 0);
    if (pageZoomRunning()) {
        return gdl;
    }
    player* p = g_CurrentPlayer;
    const bool dual = controllerCheckDualControllerTypesAllowed();
    // Read before the list step below, so button labels show a newly chosen style one drawing
    // later than its name, which is read again further down.
    const s32 style = cur_player_get_control_type();
    // The steps come before the models so that the stick's movement this frame is already in the
    // angles they use.
    watchControllerRotationStep(0);
    if (dual) {
        watchControllerRotationStep(1);
    }
    if (dual) {
        // Moving the eye to the right puts the model on the left of the screen, and the other way
        // round for pad 1. The eye is higher than for a single controller, 2500 against 2000, so
        // each model is smaller and both fit.
        gdl = controllerModel(gdl, 0, 495.0f, 2500.0f, 32.0f, &g_2ContLeftButtonPositions);
        gdl = controllerModel(gdl, 1, -505.0f, 2500.0f, 32.0f, &g_2ContRightButtonPositions);
    } else {
        gdl = controllerModel(gdl, 0, -5.0f, 2000.0f, -168.0f, &g_1ContButtonPositions);
    }
    gdl = dual ? twoControllerLabels(gdl, style) : oneControllerLabels(gdl, style);
    const s32 labelX = kPal ? 65 : 64;
    const bool styleRow = controller_options_index == CONTROLLER_OPTIONS_INDEX_STYLE;
    gdl = wordAt(gdl, labelX, 26, T(OPTION_STR_CONTROLSTYLE), rowColour(styleRow));
    if (styleRow && watch_item_is_actively_selected) {
        watchControlStyleListStep();
    }
    const s32 line = jp() ? 14 : 10;
    // The bound of 8 is the style table's size and guards the lookup whatever the style count
    // says.
    for (s32 i = 0; p && i < watch_control_style_count && i < 8; i++) {
        const s32 y = 26 + p->neg_vspacing_for_control_type_entry + i * line;
        if (y < 26 || y + line > 26 + line) {
            continue;
        }
        gdl = wordAt(gdl, 170, y, game_control_styles[i][STYLE_COL_NAME], kLabel);
    }
    // Fetched again because the list step may have changed the style. The name goes over the
    // loop's dimmer one at the same spot, and waits until a style has been set.
    if (const s32 shown = cur_player_get_control_type();
        p && p->has_set_control_type_data && shown >= 0 && shown < 8) {
        gdl = wordAt(gdl, 170, 26, game_control_styles[shown][STYLE_COL_NAME], kBright);
    }
    return wordAt(gdl, labelX, 43, dual ? T(OPTION_STR_CONTROLLERS) : T(OPTION_STR_CONTROLLER),
                  rowColour(!styleRow));
}

// ---- page 3 ----

// A slider: the empty bar, and its fill from the left for volume / 32767.
Gfx_le* slider(Gfx_le* gdl, s32 y, u16 volume) {
    // Volumes are expected within 0 to 32767. At 16384 the fill is about 0.5, the bar ends at x
    // 210 and its colour has red and blue 88 and green 176.
    const f32 fill = static_cast<f32>(volume) / 32767.0f;
    const s32 left = 160, right = 260, h = 6;
    const s32 mid = left + static_cast<s32>(static_cast<f32>(right - left) * fill);
    gdl = microcode_constructor_related_to_menus(gdl, left, y, right, y + h, 0x204020E0u);
    // At a volume too low to fill one pixel, nothing is drawn over the empty bar.
    if (mid > left) {
        const u32 rb = static_cast<u32>(64.0f + 48.0f * fill), g = static_cast<u32>(128.0f + 96.0f * fill);
        gdl = microcode_constructor_related_to_menus(gdl, left, y, mid, y + h,
                                                     rb << 24 | g << 16 | rb << 8 | 0xE0u);
    }
    return gdl;
}

Gfx_le* gameOptionsPage(Gfx_le* gdl, Mtx* at) {
    gdl = draw_background_health_and_armor(gdl, at, 0);
    if (pageZoomRunning()) {
        return gdl;
    }
    const bool engaged = watch_item_is_actively_selected != 0;
    if (engaged && game_options_index == GAME_OPTIONS_INDEX_MUSIC) {
        // The volumes are adjusted before the sliders are drawn, so the bars show the value from
        // this frame.
        set_mTrack2Vol(watchAdjustVolume(get_mTrack2Vol()));
    }
    if (engaged && game_options_index == GAME_OPTIONS_INDEX_FX) {
        sub_GAME_7F0A91A0(watchAdjustVolume(call_sndGetSfxSlotFirstNaturalVolume()));
    }
    const s32 labelX = kPal ? 65 : 64;
    const s32 musicY = kPal ? 38 : 37, fxY = kPal ? 65 : 59;
    gdl = slider(gdl, musicY, get_mTrack2Vol());
    gdl = slider(gdl, fxY, call_sndGetSfxSlotFirstNaturalVolume());
    gdl = wordAt(gdl, labelX, musicY, T(OPTION_STR_MUSIC),
                 rowColour(game_options_index == GAME_OPTIONS_INDEX_MUSIC));
    gdl = wordAt(gdl, labelX, fxY, T(OPTION_STR_FX), rowColour(game_options_index == GAME_OPTIONS_INDEX_FX));
    for (s32 i = 0; i < PLAYER_OPTION_COUNT; i++) {
        const s32 y = kPal ? 90 + 17 * i : 80 + 15 * i;
        // Option i sits on row i + 2, after the two volumes; option 7 is therefore row 9, the
        // ratio. The entry table, the OPTIONS values and gameOptionValue have to keep the same
        // order.
        const bool current = game_options_index == static_cast<u32>(GAME_OPTIONS_INDEX_LOOK_UPDOWN + i);
        const game_option_entry& e = game_options_entries[i];
        gdl = wordAt(gdl, labelX, y, e.label, rowColour(current));
        if (current && engaged) {
            // Runs before the value is read below, so a change is highlighted in the same frame.
            watchOptionToggleStep(static_cast<OPTIONS>(i));
        }
        // A third text id of zero marks an option with two choices, which get wider spacing.
        const bool three = e.value_text[2] != 0;
        const s32 xs[3] = {three ? (jp() ? 170 : 180) : (jp() ? 190 : 200), three ? (jp() ? 220 : 225) : 250,
                           270};
        const u32 value = gameOptionValue(i);
        for (s32 k = 0; k < (three ? 3 : 2); k++) {
            // The live choice is bright while its row is engaged and normal otherwise; the other
            // choices stay dim.
            const u32 colour = static_cast<u32>(k) == value ? (current && engaged ? kBright : kNormal) : kDim;
            gdl = wordAt(gdl, xs[k], y, e.value_text[k], colour, Align::Centre);
        }
    }
    return gdl;
}

// ---- page 4 ----

// Ends `text` after `max` bytes at most, on a whole character: a byte from 128 up starts a
// two-byte one. A lead byte the text's own end cuts counts as one (the drawing skips it).
void cutWhole(char* text, s32 max) {
    s32 n = 0;
    while (text[n] != 0) {
        // With max 5 and four plain letters followed by a two-byte character, n stops at 4, since
        // 4 + 2 is over the limit. The buffer must hold the final zero as well as the max bytes.
        const s32 len = static_cast<u8>(text[n]) >= 128 && text[n + 1] != 0 ? 2 : 1;
        if (n + len > max) {
            break;
        }
        n += len;
    }
    text[n] = 0;
}

Gfx_le* briefingPage(Gfx_le* gdl, Mtx* at) {
    gdl = draw_background_health_and_armor(gdl, at, 0);
    if (pageZoomRunning()) {
        return gdl;
    }
    // One wrap buffer for the briefing and for each objective in turn, so a text has to be drawn
    // and measured before the next wrap overwrites it.
    static char buf[2048];
    const char* title = get_ptr_text_for_watch_breifing_page(0);
    // Without a title the height stays 0 and the heading moves up to y 30.
    s32 th = 0, tw = 0;
    if (title) {
        textMeasure(&th, &tw, title, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
        s32 l = 160 - tw / 2, t = 30, r = 160 + tw / 2, b = 30 + th;
        gdl = draw_blackbox_to_screen(gdl, &l, &t, &r, &b);
        s32 x = 160;
        gdl = textAt(gdl, &x, 30, title, kBright, Align::Centre);
    }
    static constexpr u16 kHeadings[5] = {T(OPTION_STR_2BACKGROUND), T(OPTION_STR_3BRANNATHBRIEFING),
                                         T(OPTION_STR_4PIMLOWBRANCH), T(OPTION_STR_5DORRIMAY),
                                         T(OPTION_STR_1MISSIONOBJECTIVES)};
    // Keeps the heading lookup inside its five entries. The value is taken before the sub-page
    // step, so heading and body agree, and a change of sub-page shows at the next drawing.
    const s32 sub = std::clamp(mission_brief_index, 0, 4);
    const s32 headingY = 30 + th;
    const char* heading = word(kHeadings[sub]);
    gdl = wordAt(gdl, 65, headingY, kHeadings[sub], kBright);
    watchBriefSubpageStep();
    s32 hh = 0, hw = 0;
    textMeasure(&hh, &hw, heading, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    const s32 top = headingY + hh + 5;
    // A text bank (a mod's) may hold longer texts than the wrap always fits into `buf`: they are
    // cut there.
    const s32 fits = textWrapSourceMax(sizeof buf);
    if (sub < 4) {
        // Text 0 is the title, so sub-page 0 uses text 1.
        const char* text = get_ptr_text_for_watch_breifing_page(sub + 1);
        if (text) {
            // A private copy, because the cut writes into the text and the language bank's own
            // must stay as it is.
            char src[sizeof buf];
            std::snprintf(src, sizeof src, "%s", text);
            cutWhole(src, fits);
            textWrap(210, src, buf, ptrFontZurichBoldChars, ptrFontZurichBold);
            s32 x = 60;
            gdl = textAt(gdl, &x, top, buf, kNormal);
        }
        return gdl;
    }
    // This setting outlives the call. It is put back to -1 after the loop, so an early return
    // added in between would leave it changed for other text.
    setTextOverlapCorrection(jp() ? 1 : 5);
    // Counts the text lines used so far, status lines included, and gives the next objective its
    // y.
    s32 lines = 0;
    s32 letter = 0;
    const s32 count = std::min(objectiveGetCount(), 10);
    for (s32 i = 0; i < count; i++) {
        const char* text = get_text_for_objective(i);
        // Objectives above the selected difficulty are skipped before the letter advances, so the
        // letters stay consecutive: if objectives 0 and 2 are shown, they are a and b.
        if (!text || get_difficulty_for_objective(i) > lvlGetSelectedDifficulty()) {
            continue;
        }
        char line[sizeof buf];
        std::snprintf(line, sizeof line, "%c: %s", 'a' + letter % 26, text);
        cutWhole(line, fits);
        letter++;
        textWrap(210, line, buf, ptrFontZurichBoldChars, ptrFontZurichBold);
        s32 lh = 0, lw = 0;
        textMeasure(&lh, &lw, "A", ptrFontZurichBoldChars, ptrFontZurichBold, 0);
        const s32 y = top + lines * lh;
        s32 x = 60;
        gdl = textAt(gdl, &x, y, buf, kNormal);
        // The number of breaks gives the row on which the status goes, beside the end of the text.
        // A text with one break puts it on its second row and takes two lines in all.
        const s32 breaks = sub_GAME_7F0AC0E8(buf);
        const s32 lastWidth = widthOf(textAfterLastLineBreak(buf));
        s32 statusY = y + breaks * lh;
        // The text starts at x 60. On a screen 320 wide, a last line of 100 or more reaches the
        // middle and would meet the status, so the status takes a row of its own and one more line
        // is counted.
        if (lastWidth + 60 >= viGetX() / 2) {
            statusY += lh;
            lines++;
        }
        const OBJECTIVESTATUS st = get_status_of_objective(i);
        const u16 id = st == OBJECTIVESTATUS_COMPLETE ? T(OPTION_STR_COMPLETE)
                       : st == OBJECTIVESTATUS_FAILED ? T(OPTION_STR_FAILED)
                                                      : T(OPTION_STR_INCOMPLETE);
        // An unfinished objective pulses in its green channel alone. watch_byte_pulse has to stay
        // within 0 to 255, or it would spill into the red bits beside it.
        const u32 colour = st == OBJECTIVESTATUS_COMPLETE ? kBright
                           : st == OBJECTIVESTATUS_FAILED
                               ? (jp() ? kBright : kNormal)
                               : (0x40u << 24 | watch_byte_pulse << 16 | 0x40u << 8 | 0xFFu);
        gdl = wordAt(gdl, jp() ? 245 : 175, statusY, id, colour, Align::Right);
        lines += breaks + 1;
    }
    setTextOverlapCorrection(-1);
    return gdl;
}

// Live placement of the right-hand weapon while the "gun watch pos" debug flag is on.
void tuneGunWatchPosition() {
    if (!get_debug_gunwatchpos_flag() || !g_CurrentPlayer) {
        return;
    }
    const s32 item = getCurrentPlayerWeaponId(0);
    if (item < 0 || item >= ITEM_IDS_MAX) {
        return;
    }
    // A reference into the shared item table: the changes stay after the menu closes and apply
    // wherever this record is read.
    GunModelFileRecord& r = gitem_structs[item];
    const auto held = [](u16 b) { return joyGetButtons(0, b) != 0; };
    if (held(CONT_C)) {
        // Applied at each drawing while held, so the speed follows the frame rate.
        r.equip_watch_x -= 2.0f;
    }
    if (held(CONT_F)) {
        r.equip_watch_x += 2.0f;
    }
    if (held(CONT_D)) {
        r.equip_watch_y += 2.0f;
    }
    if (held(CONT_E)) {
        r.equip_watch_y -= 2.0f;
    }
    if (held(CONT_L)) {
        r.equip_watch_z *= 0.98f;
    }
    if (held(CONT_R)) {
        // The factor is 1 / 0.98, so one step with R undoes one step with L. Being a scaling, it
        // moves in finer steps near zero and does not change the sign.
        r.equip_watch_z *= 1.0204082f;
    }
}

} // namespace

// Counts each line break, a trailing one included. A null text gives 0.
s32 sub_GAME_7F0AC0E8(const char* text) {
    s32 n = 0;
    for (const char* c = text; c && *c; c++) {
        n += *c == '\n';
    }
    return n;
}

// A break at the very end does not start a new line here: for "ab\ncd\n" the result points at
// "cd\n". A text with no such break is returned whole, and null comes back as null.
const char* textAfterLastLineBreak(const char* text) {
    const char* after = text;
    for (const char* c = text; c && *c; c++) {
        if (*c == '\n' && c[1] != '\0') {
            after = c + 1;
        }
    }
    return after;
}

Gfx_le* draw_background_health_and_armor(Gfx_le* gdl, Mtx* at, s32 squash) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return gdl;
    }
    // The face lies flat on the watch model and its pieces in one plane: they are drawn in
    // order, over the model, without depth or culling (the model's own state would hide them).
    gdl = put(gdl, kCycleMode, kOneCycle);
    gdl = put(gdl, kClearGeometry, kGeoZBuffer | kGeoCullBoth | kGeoFog | kGeoLighting | kGeoTexGen);
    gdl = put(gdl, kSetGeometry, kGeoShade | kGeoSmooth);
    gdl = put(gdl, kCombine0, kCombine1);
    gdl = put(gdl, kRenderMode, kXluSurface);
    // The gauges come first because they load `at`, which the scale pushed below builds on.
    gdl = gauges(gdl, p, at, squash);
    const bool translucent = g_WatchBackgroundGreen < kGreenAtRest;
    // The discs, tabs and noise line at the gauges' scale, so the gauges ring the face.
    Mtx* scale = faceScale(1.0f);
    if (!scale) {
        return gdl;
    }
    gdl = put(gdl, kModelViewPush, hostAddr(scale));
    // With no depth test the later disc covers the earlier one, so the larger goes first and shows
    // as a thin rim around the smaller.
    gdl = disc(gdl, 0.92f, translucent);
    gdl = disc(gdl, 0.9f, translucent);
    gdl = tabs(gdl, p);
    if (translucent) {
        gdl = noiseLine(gdl, p);
    }
    return put(gdl, kPopMatrix, 0);
}

Gfx_le* draw_background_health_and_armor_transitioning(Gfx_le* gdl, Mtx* at) {
    return draw_background_health_and_armor(gdl, at, 1);
}

// Entry point for the watch face. Transition 0 draws the squashed face alone, 1 the face with the
// current page, and other values nothing. Input and drawing are interleaved: the page functions
// run their own steps, so leaving out a drawing also leaves out that frame's menu input.
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* at, s32 transition) {
    player* p = g_CurrentPlayer;
    if (!p || (transition != 0 && transition != 1)) {
        return gdl;
    }
    // The colours are written into the tab vertices, so this has to precede both paths, as each
    // draws the tabs.
    colourTabs(p);
    if (transition == 0) {
        set_TOLVdata_outside_watch_menu_flag(1);
        return draw_background_health_and_armor_transitioning(gdl, at);
    }
    set_TOLVdata_outside_watch_menu_flag(0);
    // The inventory has no engaged state: there A and Z equip the item at the cursor. On other
    // pages the toggle runs first, so the page already shows the new state in this frame.
    if (watch_screen_index != WATCH_INDEX_INVENTORY) {
        watchEngageToggleStep();
    }
    switch (watch_screen_index) {
    case WATCH_INDEX_MISSION_STATUS:
        tuneGunWatchPosition();
        return missionStatusPage(gdl, at);
    case WATCH_INDEX_INVENTORY:
        tuneGunWatchPosition();
        return inventoryPage(gdl, at);
    case WATCH_INDEX_CONTROL_OPTIONS:
        return controlOptionsPage(gdl, at);
    case WATCH_INDEX_GAME_OPTIONS:
        return gameOptionsPage(gdl, at);
    case WATCH_INDEX_MISSION_BRIEFING:
        return briefingPage(gdl, at);
    default:
        return gdl;
    }
}
