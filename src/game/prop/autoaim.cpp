// Auto-aim: the target choice over the on-screen list and the score of one candidate.
#include "game/prop/autoaim.h"

#include <cmath>

#include "game/chr/chr_senses.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrslots.h"
#include "game/player/gun_aim.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/stage/lvdiff.h"
#include "game/stage/stanwalk.h"

namespace {

// Chooses which armed character on screen the current player's aim is drawn to. The update walks
// the on-screen list from its end, takes each candidate's bounds from the character code, and has
// the scorer project them, test them against a central band of the view and run a stand-tile line
// to the target. The best score wins, and its screen point goes to the view code as offsets from
// the view centre. The line test changes state on the player's prop and puts it back before
// returning.
constexpr u32 kLineTypes = CDTYPE_OBJS | CDTYPE_DOORS | CDTYPE_PATHBLOCKER;
// Lies below the -1 that the search starts with, so a rejected candidate can't be picked.
constexpr f32 kRejected = -2.0f;

bool armed(ChrRecord* chr) {
    return chrGetEquippedWeaponProp(chr, GUNRIGHT) != nullptr ||
           chrGetEquippedWeaponProp(chr, GUNLEFT) != nullptr;
}

ChrRecord* candidateChr(PropRecord* prop) {
    if (prop->type == PROP_TYPE_CHR || prop->type == PROP_TYPE_VIEWER) {
        return prop->chr;
    }
    return nullptr;
}

// The stand-tile line from the player to the candidate, ending on its tile, with the player's
// own prop out of the way.
bool lineReaches(PropRecord* target) {
    PropRecord* me = g_CurrentPlayer->prop;
    if (me == nullptr || me->stan == nullptr) {
        return false;
    }
    tolvviewUpdateGuardTankFlagsRelated(me, 0);
    const f32 h = tolvviewGetPlayerDuckingHeightRelated(get_cur_playernum());
    StandTile* tile = me->stan;
    // The call moves tile along the line, so a target at the right x and z but on another tile,
    // such as a floor above, still fails.
    const bool clear = stanTestLineUnobstructed(&tile, me->pos.x, me->pos.z, target->pos.x, target->pos.z,
                                                kLineTypes, h, h, 0.0f, 1.0f) != 0 &&
                       tile == target->stan;
    tolvviewUpdateGuardTankFlagsRelated(me, 1);
    return clear;
}

f32 clampf(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

f32 chrpropScoreAutoAimTarget(PropRecord* targetprop, coord3d* aimpos, f32* world_xbounds, f32* world_ybounds,
                              coord2d* out_screen) {
    const f32 left = getPlayer_c_screenleft();
    const f32 top = getPlayer_c_screentop();
    const f32 width = getPlayer_c_screenwidth();
    const f32 height = getPlayer_c_screenheight();
    const bool horizontal = currentPlayerGetXAutoAimEnabledRedirect() != 0;

    coord2d aim, lp, rp, tp, bp;
    coord3d v = *aimpos;
    transform3Dto2DCoords(&v, &aim);
    v = {{world_xbounds[0], aimpos->y, aimpos->z}};
    transform3Dto2DCoords(&v, &lp);
    v = {{world_xbounds[1], aimpos->y, aimpos->z}};
    transform3Dto2DCoords(&v, &rp);
    v = {{aimpos->x, world_ybounds[1], aimpos->z}};
    transform3Dto2DCoords(&v, &tp);
    v = {{aimpos->x, world_ybounds[0], aimpos->z}};
    transform3Dto2DCoords(&v, &bp);

    // For a view 200 high starting at 0 the band runs from 35 to 165; the candidate's height has
    // to overlap it, not fit inside.
    const f32 topLimit = top + 0.175f * height;
    const f32 bottomLimit = top + 0.825f * height;
    if (!(bp.y >= topLimit && tp.y <= bottomLimit)) {
        return kRejected;
    }
    const f32 spanLeft = std::floor(lp.x);
    const f32 spanRight = std::ceil(rp.x);
    const f32 bandLeft = left + 0.25f * width;
    const f32 bandRight = left + 0.75f * width;
    const f32 centre = left + 0.5f * width;
    // One and a half spans either side: a span 20 wide gives 30, scaled by difficulty in a
    // one-player game only.
    f32 tolerance = (spanRight - spanLeft) * 1.5f;
    if (getPlayerCount() == 1) {
        tolerance *= difficulty;
    }
    if (horizontal) {
        if (!(bandRight >= spanLeft && spanRight >= bandLeft)) {
            return kRejected;
        }
        const f32 mid = (spanLeft + spanRight) / 2.0f;
        if (!(mid - tolerance <= centre && centre <= mid + tolerance)) {
            return kRejected;
        }
        if (!(bandLeft <= aim.x && aim.x <= bandRight)) {
            return kRejected;
        }
    } else {
        // With no horizontal correction to come, the shot's column must already cross the
        // candidate.
        f32 cx = 0.0f, cy = 0.0f;
        get_bullet_angle(&cx, &cy);
        if (!(spanLeft <= cx && cx <= spanRight)) {
            return kRejected;
        }
    }
    // Kept until the screen tests have passed, so candidates dropped by them cost no line walk.
    if (!lineReaches(targetprop)) {
        return kRejected;
    }
    out_screen->y = clampf(aim.y, topLimit, bottomLimit);
    if (horizontal) {
        out_screen->x = clampf(aim.x, bandLeft, bandRight);
    }
    if (spanLeft <= centre && centre <= spanRight) {
        return 1.0f;
    }
    // With the centre at 160, a tolerance of 30 and a span of 130 to 150, the score is 1 - 10 /
    // 30, about 0.67.
    if (spanRight < centre) {
        return 1.0f - (centre - spanRight) / tolerance;
    }
    return 1.0f - (spanLeft - centre) / tolerance;
}

void chrpropUpdateAutoaimTarget(void) {
    if (!currentPlayerGetYAutoAimEnabledRedirect()) {
        tolvviewUpdateYAutoAimTime(nullptr, 0.0f);
        tolvviewUpdateXAutoAimTime(nullptr, 0.0f);
        return;
    }
    f32 best = -1.0f;
    PropRecord* bestProp = nullptr;
    coord2d bestAim = {};
    for (PropRecord** it = g_LastOnScreenProp; it > g_OnScreenPropList;) {
        PropRecord* prop = *--it;
        ChrRecord* chr = prop != nullptr ? candidateChr(prop) : nullptr;
        if (chr == nullptr || !armed(chr)) {
            continue;
        }
        coord3d viewpoint;
        coord2d min, max;
        if (!chrGetOnscreenRenderBounds(prop, &viewpoint, &min, &max)) {
            continue;
        }
        f32 xb[2] = {min.x, max.x};
        f32 yb[2] = {min.y, max.y};
        // Starts from the last best point because the scorer leaves x unwritten while horizontal
        // auto-aim is off.
        coord2d aim = bestAim;
        const f32 score = chrpropScoreAutoAimTarget(prop, &viewpoint, xb, yb, &aim);
        // Strict, so on equal scores the candidate met first stays.
        if (score > best) {
            best = score;
            bestProp = prop;
            bestAim = aim;
            if (score >= 1.0f) {
                break;
            }
        }
    }
    if (bestProp == nullptr) {
        tolvviewUpdateYAutoAimTime(nullptr, 0.0f);
        tolvviewUpdateXAutoAimTime(nullptr, 0.0f);
        return;
    }
    // Maps the view to -1 at the top, 0 at the centre and 1 at the bottom; the scorer's band keeps
    // it within 0.65 either way.
    tolvviewUpdateYAutoAimTime(
        bestProp, (bestAim.y - getPlayer_c_screentop()) / (getPlayer_c_screenheight() * 0.5f) - 1.0f);
    if (currentPlayerGetXAutoAimEnabledRedirect()) {
        tolvviewUpdateXAutoAimTime(
            bestProp, (bestAim.x - getPlayer_c_screenleft()) / (getPlayer_c_screenwidth() * 0.5f) - 1.0f);
    }
}
