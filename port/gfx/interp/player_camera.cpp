// The current player's camera values for the portal replay's snapshot.
#include "gfx/interp/player_camera.h"

#include <cstring>

#include "game/player/player.h"
#include "game/player/movetolv.h"

// Fills the camera record that a snapshot is built from, reading the current player once per call.
// The record is zeroed first, so a false return or a field with no source here reads as zero.
// Scalars and positions are copied, while the four matrices are handed on as pointers into the
// player's data, which the caller has to copy itself.
bool ipReadPlayerCamera(IpCameraIn* out) {
    std::memset(out, 0, sizeof(*out));
    const player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return false;
    }
    out->playerCount = getPlayerCount();
    // A missing matrix is passed on as null: fillRoomPart gives up without view or persp,
    // fillObjPart without propProj or roomProj.
    out->view = p->field_10CC != nullptr ? p->field_10CC->m : nullptr;
    out->persp = p->projmatrixf != nullptr ? p->projmatrixf->m : nullptr;
    out->propProj = p->projmatrix != nullptr ? &p->projmatrix->m[0][0] : nullptr;
    out->roomProj = p->field_10E0 != nullptr ? &p->field_10E0->m[0][0] : nullptr;
    const coord3d* pos = tolvviewGetCurrentPlayersPosition();
    if (pos != nullptr) {
        std::memcpy(out->ppos, pos->f, sizeof(out->ppos));
    }
    std::memcpy(out->model_pos, p->current_model_pos.f, sizeof(out->model_pos));
    out->c_screenleft = p->c_screenleft;
    out->c_screentop = p->c_screentop;
    out->c_halfwidth = p->c_halfwidth;
    out->c_halfheight = p->c_halfheight;
    out->c_recipscalex = p->c_recipscalex;
    out->c_recipscaley = p->c_recipscaley;
    out->viewleft = p->viewleft;
    out->viewtop = p->viewtop;
    out->viewx = p->viewx;
    out->viewy = p->viewy;
    out->screensize[0] = p->screensize.minx;
    out->screensize[1] = p->screensize.miny;
    out->screensize[2] = p->screensize.maxx;
    out->screensize[3] = p->screensize.maxy;
    out->watch = p->watch_animation_state;
    // The room origin and the world scale belong to the background module, not built yet.
    out->d364cc = 1.0f;
    return true;
}
