// The multiplayer radar.
#include "game/menu/mpradar.h"

#include <cmath>

#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/math/trig.h"
#include "game/menu/text.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

namespace {

// Appends the current player's radar to a display list: first the tinted picture, then the
// player's own dot, then one for each other living player. World offsets are scaled to pixels,
// held at the rim and turned by the player's facing, so the map rotates around a fixed centre.
// Each helper returns the advanced list pointer, which must be carried into the next call.
constexpr u32 kRadarColour = 0x000000A0;
constexpr u32 kShadowColour = 0x00000040;
constexpr f32 kPixelsPerUnit = 0.004f; // one pixel for 250 units
// At 0.004 pixels a unit, this radius is reached at 4000 units.
constexpr f32 kEdge = 16.0f;
constexpr f32 kPi = 3.14159265358979323846f;

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// Screen coordinate with two fraction bits, cut to the command's 12-bit field: 100 becomes 400.
u32 fix102(s32 v) {
    return static_cast<u32>(v) * 4 & 0xFFF;
}

// Scenarios whose dots are red or blue by each player's token, special weapon or team.
bool coloured(s32 scenario) {
    return scenario == 2 || scenario == 3 || scenario == 5 || scenario == 6 || scenario == 7;
}

u8 token(s32 player) {
    return g_playerPlayerData[player].have_token_or_zorvicgun;
}

// The shadow goes first and is a pixel larger on each side, so it remains as a rim around the dot.
Gfx_le* dot(Gfx_le* gdl, s32 x, s32 y, u32 colour) {
    gdl = microcode_constructor_related_to_menus(gdl, x - 2, y - 2, x + 2, y + 2, kShadowColour);
    return microcode_constructor_related_to_menus(gdl, x - 1, y - 1, x + 1, y + 1, colour);
}

} // namespace

Gfx_le* display_red_blue_on_radar(Gfx_le* gdl) {
    const s32 players = getPlayerCount();
    player* const self = g_CurrentPlayer;
    if (players <= 1 || self == nullptr || self->mpmenuon || self->tolvdead ||
        cheatIsActive(CHEAT_NO_RADAR_MP)) {
        return gdl;
    }
    const s32 me = get_cur_playernum();
    const s32 scenario = get_scenario();
    const s32 top = viGetViewTop();
    const s32 right = viGetViewLeft() + viGetViewWidth();
    const s32 x = players > 2 && me % 2 == 0 ? right - 26 : right - 41;
    const s32 y = top + 26;

    texSelect(&gdl, mpradarimages, 2, 0, 2);
    gdl = microcode_constructor(gdl);
    gdl = put(gdl, 0xFCFF97FFu, 0xFF2DFEFFu); // primitive colour, primitive alpha x texel alpha
    gdl = put(gdl, 0xFA000000u, kRadarColour);
    // A 32 by 32 rectangle centred on (x, y), as top + 42 and top + 10 are y + 16 and y - 16. The
    // lower right corner comes first. The next two commands carry its texture start and step and
    // must follow directly.
    gdl = put(gdl, 0xE4000000u | fix102(x + 16) << 12 | fix102(top + 42),
              fix102(x - 16) << 12 | fix102(top + 10));
    gdl = put(gdl, 0xB4000000u, 16u << 16 | 16u); // half a texel in, s10.5
    // 0x0400 is a step of 1.0, one texel per pixel.
    gdl = put(gdl, 0xB3000000u, 0x0400u << 16 | 0x0400u);

    u32 own;
    if (coloured(scenario)) {
        own = token(me) ? 0x8888FFFFu : 0xFF7777FFu;
    } else {
        own = 0xFFFFFFA0u;
    }
    gdl = dot(gdl, x, y, own);

    const coord3d& at = self->prop->pos;
    for (s32 i = 0; i < players; i++) {
        player* const other = g_playerPointers[i];
        if (i == me || other == nullptr || other->tolvdead || other->prop == nullptr) {
            continue;
        }
        const f32 dx = other->prop->pos.x - at.x;
        const f32 dz = other->prop->pos.z - at.z;
        // 3000 units give 12 pixels; 5000 give 20, which is held at 16 and drawn with a fainter
        // colour.
        f32 r = kPixelsPerUnit * sqrtf(dx * dx + dz * dz);
        const bool edge = r >= kEdge;
        if (edge) {
            r = kEdge;
        }
        // The added 180 degrees turns forward to up, because screen y grows downwards: when the
        // bearing and vv_theta cancel out, the cosine is -1 and the dot lies straight above the
        // centre.
        const f32 degrees = game::atan2f(dx, dz) * 180.0f / kPi + self->vv_theta + 180.0f;
        const f32 angle = degrees * kPi / 180.0f;
        const s32 px = x + static_cast<s32>(sinf(angle) * r);
        const s32 py = y + static_cast<s32>(cosf(angle) * r);
        u32 colour;
        if (coloured(scenario)) {
            if (token(i)) {
                colour = edge ? 0x2828FFB0u : 0x2828FFFFu;
            } else {
                colour = edge ? 0xFF000060u : 0xFF0000A0u;
            }
        } else {
            colour = edge ? 0xFFFF0060u : 0xFFFF00A0u;
        }
        gdl = dot(gdl, px, py, colour);
    }
    return combiner_bayer_lod_perspective(gdl);
}
