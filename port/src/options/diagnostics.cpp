// Gameplay visibility at an extended draw distance (D466) and the view-box clamp (D468).
#include "options/diagnostics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/system.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "region.h"
#include "video/video.h"

namespace {

// Holds a table of room flags stored by the authored pass and answers gameplay visibility from it,
// falling back to the drawing state when the table does not fit the current level, room count or
// mode. It also derives two factors from the player's view that shrink screen boxes. An active
// clamp switches the mechanism on too, so portD468UpdateClamp must run before the frame's stores
// and queries. A frame log and a room lookup by vertex address read the same room data.
constexpr u32 kFnvBasis = 2166136261u;
constexpr u32 kFnvPrime = 16777619u;
constexpr u32 kConsoleWindow = 0x70000000u;

u8 s_authRendered[kBgMaxRoomsJpn];
u8 s_authNeighbor[kBgMaxRoomsJpn];
s32 s_authValid = 0;
s32 s_authLevel = 0;
s32 s_authRooms = 0;
// Whether the mechanism was on at the last freshness check, used to drop a table left from before
// it was turned on.
s32 s_authWasActive = 0;
s32 s_authoredPass = 0;
s32 s_clampOn = 0;
f32 s_clampFx = 1.0f;
f32 s_clampFy = 1.0f;
s32 s_lastVerdict = 1;
u32 s_logCalls = 0;
D466TestInputs s_test;

bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

bool d466Off() {
    static const bool v = envSet("QF_D466_OFF");
    return v;
}

bool d466Force() {
    static const bool v = envSet("QF_D466_FORCE");
    return v;
}

// 0 when unset or outside 0.05-1.
f32 d468Scale() {
    static const f32 v = [] {
        const char* s = getenv("QF_D468_SCALE");
        if (s == nullptr || s[0] == '\0') {
            return 0.0f;
        }
        const f32 f = strtof(s, nullptr);
        return f >= 0.05f && f <= 1.0f ? f : 0.0f;
    }();
    return v;
}

// Text that is not a positive number, such as "abc", counts as 1 and logs each frame; unset or
// empty gives 0, no log.
s32 d466LogEvery() {
    static const s32 v = [] {
        const char* s = getenv("QF_D466LOG");
        if (s == nullptr || s[0] == '\0') {
            return 0;
        }
        const s32 n = atoi(s);
        return n <= 0 ? 1 : n;
    }();
    return v;
}

f32 drawMultiplier() {
    return s_test.drawMultiplier >= 0.0f ? s_test.drawMultiplier : portDrawDistanceMultiplier();
}

f32 fovYFactor() {
    return s_test.fovYFactor > 0.0f ? s_test.fovYFactor : portFovYScaleFactor();
}

bool wideView() {
    return s_test.aiWideView >= 0 ? s_test.aiWideView != 0 : portAIWideView() != 0;
}

// The multiplier or the clamp would draw more than the console.
bool extended() {
    return drawMultiplier() > 1.0f || s_clampOn;
}

// Asking also updates state: it drops the table while the mechanism is off and again at the first
// question after it comes on, so that answer comes from the drawing state. A later
// portD466StoreRoom makes the table valid again.
bool tableFresh() {
    if (d466Off() || !portD466Active()) {
        s_authValid = 0;
        s_authWasActive = 0;
        return false;
    }
    if (!s_authWasActive) {
        s_authWasActive = 1;
        s_authValid = 0;
        return false;
    }
    if (s_authValid && s_authLevel == levelentry_index && s_authRooms == g_MaxNumRooms) {
        return true;
    }
    s_authValid = 0;
    return false;
}

u32 fnv(u32 h, u32 v) {
    return (h ^ v) * kFnvPrime;
}

// Truncation goes toward zero, so 2.6 gives 3 but -2.6 gives -2; the result feeds only the log's
// hash.
s32 roundHalf(f32 v) {
    return static_cast<s32>(v + 0.5f);
}

} // namespace

s32 portD466RoomCapacity(void) {
    return g_region.pal ? kBgMaxRoomsPal : kBgMaxRoomsJpn;
}

s32 portD466Active(void) {
    if (d466Off()) {
        return 0;
    }
    if (extended()) {
        return 1;
    }
    return d466Force() ? 1 : 0;
}

void portD468UpdateClamp(void) {
    // Reset first, so that each early return below leaves the clamp off with factors of 1.
    s_clampOn = 0;
    s_clampFx = 1.0f;
    s_clampFy = 1.0f;
    player* p = g_CurrentPlayer;
    if (wideView() || p == nullptr) {
        return;
    }
    // The negated comparisons reject NaN as well as zero and negative values.
    if (!(p->c_halfheight > 0.0f) || !(p->c_halfwidth > 0.0f) || !(p->c_perspfovy > 0.0f) ||
        !(p->c_perspaspect > 0.0f)) {
        return;
    }
    const f32 f = fovYFactor();
    const f32 kHalfDegToRad = static_cast<f32>(M_PI) / 360.0f;
    const f32 tanNow = tanf(p->c_perspfovy * kHalfDegToRad);
    if (!(tanNow > 0.0f)) {
        return;
    }
    // Dividing the angle by the factor undoes the widened view, and the ratio of tangents is the
    // share of the height kept: 90 degrees with factor 1.5 gives tan 30 / tan 45, about 0.577.
    const f32 tanConsole = tanf(p->c_perspfovy / f * kHalfDegToRad);
    f32 fy = tanConsole / tanNow;
    // With a half width to half height of 4:3 this is about 1.778. A narrower aspect keeps fx
    // equal to fy; at an aspect of 2.333, fx is fy times about 0.762.
    const f32 w = p->c_halfwidth / p->c_halfheight * 0.75f * 1.7777778f;
    const f32 aspect = p->c_perspaspect;
    f32 fx = tanConsole * (aspect < w ? aspect : w) / (tanNow * aspect);
    const f32 scale = d468Scale();
    if (scale > 0.0f) {
        fx *= scale;
        fy *= scale;
    }
    s_clampFx = fx > 1.0f ? 1.0f : fx;
    s_clampFy = fy > 1.0f ? 1.0f : fy;
    // The 0.999 limit keeps rounding in the tangents from switching the mechanism on through
    // extended().
    s_clampOn = s_clampFx < 0.999f || s_clampFy < 0.999f ? 1 : 0;
}

s32 portD468ClampActive(void) {
    return s_clampOn;
}

f32 portD468ClampFx(void) {
    return s_clampFx;
}

f32 portD468ClampFy(void) {
    return s_clampFy;
}

void portD468ShrinkBox(bbox2d* box) {
    if (box == nullptr || !s_clampOn) {
        return;
    }
    // A box from 0 to 320 with a factor of 0.75 has centre 160 and half width 120, giving 40 to
    // 280.
    const f32 cx = (box->minx + box->maxx) * 0.5f, cy = (box->miny + box->maxy) * 0.5f;
    const f32 hw = (box->maxx - box->minx) * 0.5f * s_clampFx;
    const f32 hh = (box->maxy - box->miny) * 0.5f * s_clampFy;
    box->minx = cx - hw;
    box->maxx = cx + hw;
    box->miny = cy - hh;
    box->maxy = cy + hh;
}

void portD466SetAuthoredPass(s32 on) {
    s_authoredPass = on;
}

s32 portD466InAuthoredPass(void) {
    return s_authoredPass;
}

void portD466StoreRoom(s32 room, u8 rendered, u8 neighbour) {
    // The first store marks the whole table valid for this level, so a room not yet stored in the
    // pass still answers with its earlier flag.
    s_authValid = 1;
    s_authLevel = levelentry_index;
    s_authRooms = g_MaxNumRooms;
    if (room >= 0 && room < portD466RoomCapacity()) {
        s_authRendered[room] = rendered;
        s_authNeighbor[room] = neighbour;
    }
}

s32 portRoomGameplayVisible(s32 room) {
    if (tableFresh() && room >= 0 && room < portD466RoomCapacity()) {
        return s_authRendered[room];
    }
    return getROOMID_isRendered(room);
}

s32 portRoomGameplayNeighbor(s32 room) {
    if (tableFresh() && room >= 0 && room < portD466RoomCapacity()) {
        return s_authNeighbor[room];
    }
    return getROOMID_isNeighborToRendered(room);
}

s32 portPropGameplayOnScreen(PropRecord* prop) {
    if (prop == nullptr || (prop->flags & PROPFLAG_ONSCREEN) == 0) {
        return 0;
    }
    // The same test as portD466Active, negated. While the mechanism is off the drawn-only bit is
    // ignored, so a bit left set earlier cannot hide the prop.
    if (d466Off() || (!extended() && !d466Force())) {
        return 1;
    }
    return (prop->flags & PROPFLAG_DRAWNONLY) == 0 ? 1 : 0;
}

void portPropSetGameplayOnScreen(PropRecord* prop, s32 visible) {
    if (prop == nullptr) {
        return;
    }
    if (visible == 0 && portD466Active()) {
        prop->flags |= PROPFLAG_DRAWNONLY;
    } else {
        prop->flags &= static_cast<u8>(~PROPFLAG_DRAWNONLY);
    }
}

void portD466SetLastPosVerdict(s32 v) {
    s_lastVerdict = v;
}

s32 portD466LastPosVerdict(void) {
    return s_lastVerdict;
}

void portD466FrameLog(void) {
    const s32 every = d466LogEvery();
    if (every <= 0) {
        return;
    }
    // Frames are counted only while logging is on; with a period of 3 the calls 0, 3 and 6 print.
    const u32 frame = s_logCalls++;
    if (frame % static_cast<u32>(every) != 0) {
        return;
    }
    const s32 active = portD466Active();
    s32 n = g_MaxNumRooms < portD466RoomCapacity() ? g_MaxNumRooms : portD466RoomCapacity();
    if (g_BgRoomInfo == nullptr || n < 0) {
        n = 0;
    }
    s32 ext = 0, auth = 0, subset = 1;
    u32 hext = kFnvBasis, hauth = kFnvBasis;
    for (s32 r = 0; r < n; r++) {
        const bool drawn = g_BgRoomInfo[r].room_rendered != 0;
        const bool seen = s_authRendered[r] != 0;
        if (drawn) {
            ext++;
            hext = fnv(hext, static_cast<u32>(r));
        }
        if (seen) {
            auth++;
            hauth = fnv(hauth, static_cast<u32>(r));
        }
        if (!drawn && seen) {
            subset = 0;
        }
    }
    s32 chrOn = 0, chrGp = 0, seenCount = 0;
    u32 hgame = kFnvBasis;
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        const ChrRecord& c = g_ChrSlots[i];
        if (c.prop == nullptr || c.model == nullptr) {
            continue;
        }
        const u32 on = (c.prop->flags & PROPFLAG_ONSCREEN) != 0 ? 1 : 0;
        const u32 gp = static_cast<u32>(portPropGameplayOnScreen(c.prop));
        const u32 seen = (c.chrflags & CHRFLAG_HAS_BEEN_ON_SCREEN) != 0 ? 1 : 0;
        chrOn += static_cast<s32>(on);
        chrGp += static_cast<s32>(gp);
        seenCount += static_cast<s32>(seen);
        const u32 px = static_cast<u32>(roundHalf(c.prop->pos.x));
        const u32 py = static_cast<u32>(roundHalf(c.prop->pos.y));
        const u32 pz = static_cast<u32>(roundHalf(c.prop->pos.z));
        const u32 p2 = 31u * 31u, p3 = p2 * 31u, p4 = p3 * 31u, p5 = p4 * 31u, p6 = p5 * 31u;
        // Packs the character's state into one word by powers of 31. Unsigned arithmetic makes
        // overflow wrap, so equal states in the same slot order print the same hgame.
        const u32 v = gp * 31u + seen + py * p3 + static_cast<u32>(c.actiontype) * p5 +
                      static_cast<u32>(static_cast<s32>(c.chrnum)) * p6 + px * p4 + pz * p2;
        hgame = fnv(hgame, v);
    }
    fprintf(stderr,
            "D466 f=%u active=%d ext=%d auth=%d subset=%d hext=%08x hauth=%08x chrOn=%d chrGp=%d seen=%d "
            "hgame=%08x\n",
            frame, active, ext, auth, subset, hext, hauth, chrOn, chrGp, seenCount, hgame);
}

u32 qolRoomSecondaryDl(u32 seg14) {
    if (seg14 == 0 || g_BgRoomInfo == nullptr) {
        return 0;
    }
    // Vertex pointers are compared by their low 32 bits: seg14 0x1000 looks for 0x70001000. The
    // first matching room ends the search, even with no secondary list.
    const u32 key = seg14 + kConsoleWindow;
    const s32 rooms = portD466RoomCapacity();
    for (s32 r = 0; r < rooms; r++) {
        const s_room_info& info = g_BgRoomInfo[r];
        if (static_cast<u32>(reinterpret_cast<uintptr_t>(info.vertices)) != key) {
            continue;
        }
        const Gfx_le* sec = info.ptr_secondary_expanded_mapping_info;
        return sec != nullptr ? static_cast<u32>(reinterpret_cast<uintptr_t>(sec)) - kConsoleWindow : 0;
    }
    return 0;
}

void portD466SetTestInputs(const D466TestInputs& in) {
    s_test = in;
}

// The test inputs and the switches read from the environment keep their values.
void portD466ResetForTest(void) {
    s_authValid = s_authLevel = s_authRooms = s_authWasActive = s_authoredPass = 0;
    s_clampOn = 0;
    s_clampFx = s_clampFy = 1.0f;
    s_lastVerdict = 1;
    s_logCalls = 0;
    for (s32 r = 0; r < kBgMaxRoomsJpn; r++) {
        s_authRendered[r] = s_authNeighbor[r] = 0;
    }
}
