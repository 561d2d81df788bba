// The current player's camera values for the portal replay's snapshot.
#include "gfx/interp/player_camera.h"

#include <cstring>

#include "game/player/player.h"
#include "game/player/player_context.h"
#include "game/player/tolvview.h"

bool ipReadPlayerCamera(IpCameraIn* out) {
    std::memset(out, 0, sizeof(*out));
    const player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return false;
    }
    out->playerCount = getPlayerCount();
    // The record has no view matrix (field_10CC) and no room projection (field_10E0) yet.
    out->view = nullptr;
    out->persp = p->projmatrixf != nullptr ? p->projmatrixf->m : nullptr;
    out->propProj = p->projmatrix != nullptr ? &p->projmatrix->m[0][0] : nullptr;
    out->roomProj = nullptr;
    const coord3d* pos = tolvviewGetCurrentPlayersPosition();
    if (pos != nullptr) {
        std::memcpy(out->ppos, pos->f, sizeof(out->ppos));
    }
    out->c_screenleft = p->c_screenleft;
    out->c_screentop = p->c_screentop;
    out->c_halfwidth = p->c_halfwidth;
    out->c_halfheight = p->c_halfheight;
    out->viewleft = p->viewleft;
    out->viewtop = p->viewtop;
    out->viewx = p->viewx;
    out->viewy = p->viewy;
    out->screensize[0] = p->c_screenleft;
    out->screensize[1] = p->c_screentop;
    out->screensize[2] = p->c_screenleft + p->c_screenwidth;
    out->screensize[3] = p->c_screentop + p->c_screenheight;
    out->d364cc = 1.0f;
    return true;
}
