// A synthetic stage for the portal replay (see synth_stage.h).
#include "synth_stage.h"

#include <cmath>
#include <cstring>

#include "core/vi.h"

namespace tst {

namespace {

// Borrowed from useSynthCamera and read on every camSource call, so the camera must stay alive
// until another one or null is set.
const SynthCamera* s_cam = nullptr;

bool camSource(IpCameraIn* out) {
    // Cleared before the null check, so the output holds zeros even when false is returned.
    std::memset(out, 0, sizeof(*out));
    if (s_cam == nullptr) {
        return false;
    }
    out->view = s_cam->view;
    out->persp = s_cam->persp;
    out->ppos[0] = -s_cam->view[3][0];
    out->ppos[1] = -s_cam->view[3][1];
    out->ppos[2] = -s_cam->view[3][2];
    out->c_screenleft = 0;
    out->c_screentop = 0;
    out->c_halfwidth = 160;
    out->c_halfheight = 120;
    out->c_recipscalex = 160;
    out->c_recipscaley = 160;
    out->viewleft = 0;
    out->viewtop = 0;
    out->viewx = 320;
    out->viewy = 240;
    out->screensize[0] = 0;
    out->screensize[1] = 0;
    out->screensize[2] = 320;
    out->screensize[3] = 240;
    out->playerCount = 1;
    out->d364cc = 1.0f;
    return true;
}

coord3d c3(float x, float y, float z) {
    coord3d c;
    c.x = x, c.y = y, c.z = z;
    return c;
}

// A wall portal facing −z at depth z: the stage's plane of it, (p0 − p1) × (p2 − p1), points
// from the near room (the portal's first) to the far one, as the stage's own rooms do.
std::vector<coord3d> wall(float left, float right, float z) {
    // The point order sets the direction. For x -10..10, p0 − p1 is (0, −10, 0) and p2 − p1 is
    // (−20, 0, 0), whose cross product is (0, 0, −200), towards −z. Reversing the order would turn
    // the plane round.
    return {c3(right, -5, z), c3(right, 5, z), c3(left, 5, z), c3(left, -5, z)};
}

} // namespace

SynthStage SynthStage::threeRooms(float portalLeft, float portalRight) {
    SynthStage s;
    // Room 0 is a placeholder that keeps index and room number equal. Room 3 reaches 2 units past
    // its portal on both sides: a portal at −5..5 gives a room at −7..7.
    s.rooms = {{c3(0, 0, 0), c3(0, 0, 0)},
               {c3(-10, -5, -20), c3(10, 5, 10)},
               {c3(-45, -5, -60), c3(45, 5, -20)},
               {c3(portalLeft - 2, -5, -80), c3(portalRight + 2, 5, -60)}};
    s.portals = {{1, 2, 0, 0, wall(-10, 10, -20)}, {2, 3, 0, 0, wall(portalLeft, portalRight, -60)}};
    return s;
}

// Works in two passes: first the portal records are packed into one buffer, then the rows get
// pointers into it. The tables refer to this object's vectors, so a change to portals, rooms or
// vis needs another install.
void SynthStage::install() {
    portalBytes_.clear();
    std::vector<size_t> offsets;
    for (const SynthPortal& p : portals) {
        // Offsets are kept here instead of pointers, because a later resize may move the buffer.
        offsets.push_back(portalBytes_.size());
        bg_portal_entry head{};
        head.numPoints = static_cast<u8>(p.pts.size());
        const size_t at = portalBytes_.size();
        // A record is its header with the points directly behind it; the point count is a u8, so a
        // portal can have at most 255.
        portalBytes_.resize(at + sizeof(head) + sizeof(coord3d) * p.pts.size());
        std::memcpy(&portalBytes_[at], &head, sizeof(head));
        std::memcpy(&portalBytes_[at + sizeof(head)], p.pts.data(), sizeof(coord3d) * p.pts.size());
    }
    rows_.clear();
    for (size_t i = 0; i < portals.size(); i++) {
        bg_portal_data_entry e{};
        e.offset_portal = reinterpret_cast<bg_portal_entry*>(&portalBytes_[offsets[i]]);
        e.connectedRoom1 = portals[i].room1;
        e.connectedRoom2 = portals[i].room2;
        e.controlbytes1 = portals[i].cb1;
        e.controlbytes2 = portals[i].cb2;
        rows_.push_back(e);
    }
    // A zeroed row with a null portal pointer closes the table, as no portal count is stored
    // alongside it.
    rows_.push_back(bg_portal_data_entry{});
    g_BgPortals = rows_.data();
    const s32 n = bgRoomTableRows();
    for (s32 i = 0; i < n; i++) {
        // Clears the whole table, so rows past this stage's rooms keep nothing from an earlier
        // one.
        g_BgRoomInfo[i] = s_room_info{};
        if (i > 0 && i < static_cast<s32>(rooms.size())) {
            g_BgRoomInfo[i].minbounds = rooms[i].min;
            g_BgRoomInfo[i].maxbounds = rooms[i].max;
            // Only the address matters, and nothing here reads through it: room 2 gets 0x70000000
            // + 0x102000 = 0x70102000.
            g_BgRoomInfo[i].vertices =
                reinterpret_cast<void*>(static_cast<uintptr_t>(0x70000000u + roomVphys(i)));
        }
    }
    dword_CODE_bss_8007FF90 = vis.empty() ? nullptr : vis.data();
    g_BgVisCommandCount = static_cast<s32>(vis.size());
    std::memset(g_BgStack, 0, sizeof(g_BgStack));
    g_BgStackCount = 0;
    g_BgCurrentRoom = curroom;
    g_MaxNumRooms = static_cast<s32>(rooms.size());
    levelentry_index = levelentry;
    D_8004489C = depthLimit;
    mCurrentLevelVisibilityScale = 1.0f;
    room_data_float1 = 1.0f;
    room_data_float2 = 1.0f;
    g_BgNumberOfRoomsDrawn = 0;
    viSetZRange(1.0f, 10000.0f);
}

void SynthStage::uninstall() {
    // These pointers lead into the installed stage's vectors, so this belongs before that stage is
    // destroyed. The room rows hold copies of the bounds and are left as they are.
    g_BgPortals = nullptr;
    dword_CODE_bss_8007FF90 = nullptr;
    g_BgVisCommandCount = 0;
    g_BgNumberOfRoomsDrawn = 0;
}

void SynthStage::drawn(std::vector<std::pair<s32, bbox2d>> list) {
    g_BgNumberOfRoomsDrawn = static_cast<s32>(list.size());
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(bgDrawnListSize()); i++) {
        dword_CODE_bss_8007FFA0[i].roomid = list[i].first;
        dword_CODE_bss_8007FFA0[i].bbox = list[i].second;
    }
}

SynthCamera SynthCamera::turned(float deg, float x, float y, float z) {
    SynthCamera c{};
    const double a = deg * M_PI / 180.0;
    // At 90 degrees the cosine is 0 and the sine 1, so a point one unit to −x of the eye comes out
    // at (0, 0, −1), straight ahead: a positive angle turns left.
    const float cs = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
    // World to camera: translate by −eye, then rotate by −deg about y (row vectors).
    const float rot[3][3] = {{cs, 0, sn}, {0, 1, 0}, {-sn, 0, cs}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            c.view[i][j] = rot[i][j];
        }
    }
    const float e[3] = {x, y, z};
    for (int j = 0; j < 3; j++) {
        // The eye has to land on the origin, so the last row is the negated eye after rotation. An
        // eye at (5, 0, 0) turned by 90 degrees gives (0, 0, −5).
        c.view[3][j] = -(e[0] * rot[0][j] + e[1] * rot[1][j] + e[2] * rot[2][j]);
    }
    c.view[3][3] = 1;
    const float n = 1.0f, f = 10000.0f;
    std::memset(c.persp, 0, sizeof(c.persp));
    c.persp[0][0] = 1.0f;
    // Scales the 4:3 screen's top edge to 1: y/|z| = 0.75 times 4/3.
    c.persp[1][1] = 4.0f / 3.0f;
    // Together with persp[3][2] this maps depth after the divide by −z: z = −1 gives −1 and z =
    // −10,000 gives 1.
    c.persp[2][2] = (n + f) / (n - f);
    c.persp[2][3] = -1.0f;
    c.persp[3][2] = 2 * n * f / (n - f);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float acc = 0;
            for (int k = 0; k < 4; k++) {
                // View stands on the left because points are row vectors; swapping the factors
                // would project before moving into camera space.
                acc += c.view[i][k] * c.persp[k][j];
            }
            c.proj[i][j] = acc;
        }
    }
    return c;
}

SynthCamera SynthCamera::at(float x, float y, float z) {
    return turned(0.0f, x, y, z);
}

void useSynthCamera(const SynthCamera* cam) {
    s_cam = cam;
    interpPortalSetCameraSource(cam != nullptr ? camSource : nullptr);
}

} // namespace tst
