// Portal replay for in-between images (see portal_replay.h).
#include "gfx/interp/portal_replay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/system.h"
#include "core/sched.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/model/rsp.h"
#include "game/prop/propinterp.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/player_camera.h"

namespace {

// Works out which rooms a camera between two ticks sees, and through which screen box, so that a
// room's scissor can be replaced or the room reported as unreached. On the game thread each send
// copies camera, portals, rooms and props into the next ring slot. The render worker picks the
// slot of its list at pass begin, notes the raw and blended projection, and builds camera and walk
// at the first scissor question that needs them. Sequence counters guard the slots, and a torn
// copy is dropped. Without a pass begin and then a note, scissors stay unchanged.
constexpr int kRooms = kBgMaxRooms;
constexpr int kMaxReached = 256;
// Capacity of the circular portal queue in runWalk; when it is full, a new entry replaces the
// newest one.
constexpr int kQueue = 500;
constexpr int kVisMaxDepth = 32;      // nesting of blocks 80 and 90
constexpr int kVisMaxCommands = 4096; // commands run in one visibility run
constexpr int kMaxDepthWalk = 100;

// The room part of a snapshot: everything the replay reads, copied so that the walk never
// touches the live tables from the render worker.
struct IpRoomPart {
    // Address of the display list, kept as a number and used as the key that ties a snapshot to a
    // pass.
    u64 dl;
    // Set as the last step of fillRoomPart, so a part that was given up early reads as not valid.
    s32 valid;
    // Serial of the filled room parts, starting at 1. The part with the number one lower is taken
    // as the previous tick.
    u32 frame;
    float V[4][4];
    float persp[4][4];
    float ppos[3];
    float model_pos[3];
    float c_screenleft, c_halfwidth, c_screentop, c_halfheight, c_recipscalex, c_recipscaley;
    s16 viewleft, viewtop, viewx, viewy;
    float screensize[4];
    s32 watch;
    float zrange[2];
    float vis_scale, rdf1, rdf2, d364cc;
    s32 curroom, levelentry, d4489c, maxrooms;
    u64 vislist;
    s32 nvis;
    // Index of the next free place in the 20-entry ring `stack`, not a fill level.
    s32 stack[20];
    s32 stackcount;
    u64 portals;
    s32 nportals;
    u8 cb1[kIpMaxPortals], cb2[kIpMaxPortals], conn1[kIpMaxPortals], conn2[kIpMaxPortals];
    u8 npts[kIpMaxPortals];
    // Rounds the five byte arrays up to whole words: 7 portals would take 35 bytes and need 1 byte
    // of padding.
    u8 pad0[(4 - (kIpMaxPortals * 5) % 4) % 4];
    float pts[kIpMaxPortals][kIpMaxPortalPts][3];
    // The stage's own plane of each portal (normal, lowest and highest offset): the walk
    // must judge a portal's sides as the game's walk does.
    float plane[kIpMaxPortals][5];
    float minb[kRooms][3];
    float maxb[kRooms][3];
    // Key of each room's vertices from interpRoomKey, compared with the segment-14 value of a
    // scissor; 0 matches no room.
    u32 vphys[kRooms];
    // The first ndrawn entries of d_room and d_bbox run in parallel: room number and the box it
    // was drawn with.
    s32 ndrawn;
    s32 d_room[kIpMaxDrawn];
    float d_bbox[kIpMaxDrawn][4];
    // Kept last so that a short command list lets the copy stop early without leaving a gap in
    // front of other fields.
    bg_vis_command vis[kIpMaxVis];
};
// The part travels as 32-bit words through memcpy, which needs a trivially copyable type and a
// size of whole words.
static_assert(std::is_trivially_copyable_v<IpRoomPart> && sizeof(IpRoomPart) % 4 == 0);

// The prop part of a snapshot: a fixed head followed by instances, of which just the first obj_n
// are published.
struct IpObjPart {
    u64 dl;
    u32 obj_serial; // beside the list: a pass finds its snapshot by these two alone
    // Set once both camera matrices were found in one pool half; readers ignore matrices and
    // instances without it.
    s32 cam_ok;
    s32 obj_n;
    s32 pad0;
    // Bounds of the pool half in use. Instance pointers are checked against them when added and
    // again when read.
    u64 obj_pool_lo, obj_pool_hi;
    s32 cam_proj[16];
    s32 cam_room[16];
    float origin[3];
    s32 pad1;
    IpObjInst obj[kIpMaxObj];
};
// The first 12 bytes, list address and serial, which are enough for a pass to choose its slot.
constexpr size_t kObjKeyBytes = offsetof(IpObjPart, cam_ok);
static_assert(std::is_trivially_copyable_v<IpObjPart> && sizeof(IpObjPart) % 4 == 0);
constexpr size_t kObjHeadBytes = offsetof(IpObjPart, obj);

// One ring slot. The payload is written and read as relaxed atomic words ordered by the
// counters: a plain copy under a sequence counter would be a data race even though torn
// copies are dropped.
struct IpSnap {
    // Even means at rest, odd means a write is under way. The two parts have a counter each
    // because they are published one after the other and read independently.
    std::atomic<u32> obj_seq{0};
    std::atomic<u32> snap_seq{0};
    std::atomic<u32> objw[sizeof(IpObjPart) / 4];
    std::atomic<u32> roomw[sizeof(IpRoomPart) / 4];
};

IpSnap s_ring[kIpRing];
// Portal table address at the latest send. A snapshot with another address belongs to a table no
// longer in use, and its scissors are left alone.
std::atomic<u64> s_livePortals{0};
std::atomic<u32> s_torn{0};

// ---- writer side (game thread) ----
int s_ringNext = 0;
// Incremented before use, so 0 never names a filled part until the counter wraps.
u32 s_roomSerial = 0;
u32 s_objSerial = 0;
// Staging copies: a part is put together here in plain memory and then published in one go, which
// keeps the odd-counter window short.
IpRoomPart s_wRoom;
IpObjPart s_wObj;
// Null selects ipReadPlayerCamera.
IpCameraSource s_camSource = nullptr;
// Called while the prop part is being filled; it is expected to report props through
// interpPortalAddInstance. Null skips the walk.
IpPropWalker s_propWalker = propinterpWalkOnScreen;
// Each warning is logged once per run, as the conditions can recur at every send.
bool s_warned955 = false, s_warned957 = false, s_warned958 = false;

// A byte range of a part.
struct Span {
    size_t from, bytes;
};

// The ranges of a room part that hold its data: the head through the portal counts, the
// points of the portals copied, the planes through the drawn rooms, and the visibility commands
// copied. Points and commands past the counts are neither written nor read.
constexpr int kRoomSpans = 4;
// Holds both counts that size the later spans, so a reader can copy this range first and derive
// the rest from it.
constexpr Span kRoomHead = {0, offsetof(IpRoomPart, pts)};
// Used on the writer's staging part and on a reader's half-finished copy. The clamps matter for
// the latter, whose counts may be torn: a count of -5 gives an empty span, one past the table
// gives the whole table.
void roomSpans(const IpRoomPart& r, Span out[kRoomSpans]) {
    const size_t np = static_cast<size_t>(std::clamp(r.nportals, 0, kIpMaxPortals));
    const size_t nv = static_cast<size_t>(std::clamp(r.nvis, 0, kIpMaxVis));
    out[0] = kRoomHead;
    out[1] = {offsetof(IpRoomPart, pts), sizeof(r.pts[0]) * np};
    out[2] = {offsetof(IpRoomPart, plane), offsetof(IpRoomPart, vis) - offsetof(IpRoomPart, plane)};
    out[3] = {offsetof(IpRoomPart, vis), sizeof(r.vis[0]) * nv};
}
static_assert(offsetof(IpRoomPart, nportals) < offsetof(IpRoomPart, pts) &&
                  offsetof(IpRoomPart, nvis) < offsetof(IpRoomPart, pts) &&
                  offsetof(IpRoomPart, plane) == offsetof(IpRoomPart, pts) + sizeof(IpRoomPart::pts) &&
                  sizeof(IpRoomPart) - offsetof(IpRoomPart, vis) - sizeof(IpRoomPart::vis) < 8,
              "the spans cover every field (past the commands only the padding of the part)");

// Offset and length have to be multiples of four, since the word index is from / 4 and a remainder
// would be dropped. The memcpy avoids reading the part through a pointer of another type.
void storeWords(std::atomic<u32>* dst, const void* src, Span sp) {
    const u8* p = static_cast<const u8*>(src) + sp.from;
    for (size_t i = 0; i < sp.bytes / 4; i++) {
        u32 w;
        std::memcpy(&w, p + 4 * i, 4);
        dst[sp.from / 4 + i].store(w, std::memory_order_relaxed);
    }
}

void loadWords(const std::atomic<u32>* src, void* dst, Span sp) {
    u8* p = static_cast<u8*>(dst) + sp.from;
    for (size_t i = 0; i < sp.bytes / 4; i++) {
        const u32 w = src[sp.from / 4 + i].load(std::memory_order_relaxed);
        std::memcpy(p + 4 * i, &w, 4);
    }
}

// Moves the counter from even to odd, writes the words, then moves it to the next even value, for
// example 4, 5, 6. Load and store are separate steps, so one thread alone may publish to a slot.
void publish(std::atomic<u32>& seq, std::atomic<u32>* dst, const void* src, const Span* spans, int n) {
    const u32 s = seq.load(std::memory_order_relaxed);
    seq.store(s + 1, std::memory_order_relaxed);
    // Orders the odd counter before the data words: a reader that sees a new word also sees that
    // the counter has moved.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < n; i++) {
        storeWords(dst, src, spans[i]);
    }
    // The release store pairs with the acquire load in readPart, so a reader that sees the new
    // even value sees all words of this publish.
    seq.store(s + 2, std::memory_order_release);
}

void publish(std::atomic<u32>& seq, std::atomic<u32>* dst, const void* src, size_t bytes) {
    const Span all = {0, bytes};
    publish(seq, dst, src, &all, 1);
}

// Copies a part's first span, then (with `more`) the further spans it names from what was
// copied; false when the copy may be torn.
bool readPart(const std::atomic<u32>& seq, const std::atomic<u32>* src, void* dst, Span first,
              void (*more)(const void* dst, Span out[kRoomSpans]) = nullptr) {
    // An odd value means the writer is in the middle of the slot. The copy is refused at once
    // instead of waited for, and the refusal is counted as torn.
    const u32 s1 = seq.load(std::memory_order_acquire);
    if (s1 & 1) {
        s_torn.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    loadWords(src, dst, first);
    if (more != nullptr) {
        // The counts may be torn: the spans clamp them, and a torn copy is dropped below.
        Span spans[kRoomSpans];
        more(dst, spans);
        // Starts at 1 because span 0 is the head that was copied just above.
        for (int i = 1; i < kRoomSpans; i++) {
            loadWords(src, dst, spans[i]);
        }
    }
    // Keeps the data loads before the second look at the counter; without the fence that look
    // could happen first and miss an overlapping write.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq.load(std::memory_order_relaxed) != s1) {
        s_torn.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool readPart(const std::atomic<u32>& seq, const std::atomic<u32>* src, void* dst, size_t bytes) {
    return readPart(seq, src, dst, Span{0, bytes});
}

// Gives roomSpans the untyped signature that readPart takes for its `more` callback.
void roomSpansOf(const void* part, Span out[kRoomSpans]) {
    roomSpans(*static_cast<const IpRoomPart*>(part), out);
}

// What a copy holds: the ring slot and the even counter it was copied under. Every publish
// moves the counter on, so an unchanged counter of the same slot means unchanged contents and
// the several passes of a tick copy a snapshot once.
struct CopiedFrom {
    // -1 means the destination holds nothing that may be reused.
    int slot = -1;
    u32 seq = 0;
};
CopiedFrom s_snapFrom, s_prevFrom;

// readPart of a whole room part into `dst`, skipped when `dst` already holds it.
bool readRoomCached(int slot, IpRoomPart* dst, CopiedFrom* from) {
    // A matching slot and even counter avoid the copy altogether, which is the usual case for the
    // second and later passes of a tick.
    const u32 seq = s_ring[slot].snap_seq.load(std::memory_order_acquire);
    if ((seq & 1) == 0 && from->slot == slot && from->seq == seq) {
        return true;
    }
    // Dropped before the copy starts, because a failed readPart leaves `dst` partly overwritten
    // and it must not count as a hit next time.
    from->slot = -1;
    if (!readPart(s_ring[slot].snap_seq, s_ring[slot].roomw, dst, kRoomHead, roomSpansOf)) {
        return false;
    }
    // The copy matched the counter it began under, which `seq` was unless a publish came
    // between: then the next pass copies again.
    if (s_ring[slot].snap_seq.load(std::memory_order_acquire) == seq) {
        *from = {slot, seq};
    }
    return true;
}

// Any non-empty value of the variable turns the replay off. It is read at the first call and kept,
// so later changes have no effect. Room parts then stay invalid, while prop parts are still taken.
bool portalOff() {
    static const bool v = [] {
        const char* e = std::getenv("QF_INTERPPORTAL_OFF");
        return e != nullptr && e[0] != '\0';
    }();
    return v;
}

u64 addrOf(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// Compares the room left with the size instead of adding to the address, which could overflow.
// With lo 100 and hi 200, 32 bytes at 180 fail since just 20 remain.
bool inPool(u64 a, u64 bytes, u64 lo, u64 hi) {
    return a >= lo && a <= hi && hi - a >= bytes;
}

// Builds the room part in the staging copy. It relies on the whole part being zeroed first: when
// it returns early, just the list address is set and `valid` stays 0.
void fillRoomPart(const void* dl, const IpCameraIn& cam) {
    IpRoomPart& r = s_wRoom;
    std::memset(&r, 0, sizeof(r));
    r.dl = addrOf(dl);
    if (portalOff() || cam.view == nullptr || cam.persp == nullptr || g_BgPortals == nullptr) {
        // The serial is not advanced on this path, so consecutive frame numbers mean consecutive
        // filled parts.
        return;
    }
    r.frame = ++s_roomSerial;
    std::memcpy(r.V, cam.view, sizeof(r.V));
    std::memcpy(r.persp, cam.persp, sizeof(r.persp));
    std::memcpy(r.ppos, cam.ppos, sizeof(r.ppos));
    std::memcpy(r.model_pos, cam.model_pos, sizeof(r.model_pos));
    r.c_screenleft = cam.c_screenleft;
    r.c_halfwidth = cam.c_halfwidth;
    r.c_screentop = cam.c_screentop;
    r.c_halfheight = cam.c_halfheight;
    r.c_recipscalex = cam.c_recipscalex;
    r.c_recipscaley = cam.c_recipscaley;
    r.viewleft = cam.viewleft;
    r.viewtop = cam.viewtop;
    r.viewx = cam.viewx;
    r.viewy = cam.viewy;
    std::memcpy(r.screensize, cam.screensize, sizeof(r.screensize));
    r.watch = cam.watch;
    viGetZRange(r.zrange);
    r.vis_scale = mCurrentLevelVisibilityScale;
    r.rdf1 = room_data_float1;
    r.rdf2 = room_data_float2;
    r.d364cc = cam.d364cc;
    r.curroom = g_BgCurrentRoom;
    r.levelentry = levelentry_index;
    r.d4489c = D_8004489C;
    r.maxrooms = g_MaxNumRooms;
    r.vislist = addrOf(dword_CODE_bss_8007FF90);
    if (dword_CODE_bss_8007FF90 != nullptr && g_BgVisCommandCount > 0) {
        // Commands past the table are left out; the replay then runs a shortened list.
        r.nvis = g_BgVisCommandCount < kIpMaxVis ? g_BgVisCommandCount : kIpMaxVis;
        std::memcpy(r.vis, dword_CODE_bss_8007FF90, sizeof(bg_vis_command) * r.nvis);
    }
    std::memcpy(r.stack, g_BgStack, sizeof(r.stack));
    r.stackcount = g_BgStackCount;
    r.portals = addrOf(g_BgPortals);
    int n = 0;
    // The table ends at the first entry without a portal, or at the snapshot's limit.
    for (; n < kIpMaxPortals && g_BgPortals[n].offset_portal != nullptr; n++) {
        const bg_portal_data_entry& e = g_BgPortals[n];
        r.cb1[n] = e.controlbytes1;
        r.cb2[n] = e.controlbytes2;
        r.conn1[n] = e.connectedRoom1;
        r.conn2[n] = e.connectedRoom2;
        // Extra points are cut off and the stored count says how many were kept, so readers stay
        // inside the row.
        const int np =
            e.offset_portal->numPoints < kIpMaxPortalPts ? e.offset_portal->numPoints : kIpMaxPortalPts;
        r.npts[n] = static_cast<u8>(np);
        sub_GAME_7F0B96CC(n, r.plane[n]);
        const coord3d* pts = bgPortalPoints(e.offset_portal);
        for (int i = 0; i < np; i++) {
            r.pts[n][i][0] = pts[i].x;
            r.pts[n][i][1] = pts[i].y;
            r.pts[n][i][2] = pts[i].z;
        }
    }
    r.nportals = n;
    // Without room info the bounds and keys stay zero, and since key 0 matches nothing no scissor
    // is replaced.
    for (int i = 0; i < kRooms && g_BgRoomInfo != nullptr; i++) {
        const s_room_info& ri = g_BgRoomInfo[i];
        std::memcpy(r.minb[i], ri.minbounds.f, sizeof(r.minb[i]));
        std::memcpy(r.maxb[i], ri.maxbounds.f, sizeof(r.maxb[i]));
        r.vphys[i] = interpRoomKey(addrOf(ri.vertices));
    }
    const s32 nd = g_BgNumberOfRoomsDrawn;
    // Clamped at both ends, since the count sizes the loop below and the reader's searches.
    r.ndrawn = nd < 0 ? 0 : (nd > kIpMaxDrawn ? kIpMaxDrawn : nd);
    for (int i = 0; i < r.ndrawn; i++) {
        r.d_room[i] = dword_CODE_bss_8007FFA0[i].roomid;
        const bbox2d& b = dword_CODE_bss_8007FFA0[i].bbox;
        r.d_bbox[i][0] = b.minx, r.d_bbox[i][1] = b.miny, r.d_bbox[i][2] = b.maxx, r.d_bbox[i][3] = b.maxy;
    }
    r.valid = 1;
}

// Fills the head and lets the walker append the props. Just the head is cleared: obj_n is 0
// afterwards, so old instances behind it are neither published nor read.
void fillObjPart(const void* dl, const IpCameraIn& cam, bool haveCam) {
    IpObjPart& o = s_wObj;
    std::memset(&o, 0, kObjHeadBytes);
    o.dl = addrOf(dl);
    // Numbered even when the camera is unusable, because a pass finds its slot through this part
    // and may still want the room part.
    o.obj_serial = ++s_objSerial;
    // Blending of props is limited to a single player; with any other count the part stays without
    // camera and instances.
    if (!haveCam || cam.propProj == nullptr || cam.roomProj == nullptr || cam.playerCount != 1) {
        return;
    }
    // Both matrices must lie in one half of the per-frame vertex pool.
    int half = -1;
    // Half h runs from g_VtxBuffers[h] to g_VtxBuffers[h + 1]. Both matrices have to fit into the
    // same half, as one pair of bounds is kept for the whole part.
    for (int h = 0; h < 2; h++) {
        const u64 lo = addrOf(g_VtxBuffers[h]), hi = addrOf(g_VtxBuffers[h + 1]);
        if (lo != 0 && inPool(addrOf(cam.propProj), sizeof(Mtx), lo, hi) &&
            inPool(addrOf(cam.roomProj), sizeof(Mtx), lo, hi)) {
            half = h;
        }
    }
    if (half < 0) {
        return;
    }
    std::memcpy(o.cam_proj, cam.propProj, sizeof(o.cam_proj));
    std::memcpy(o.cam_room, cam.roomProj, sizeof(o.cam_room));
    o.cam_ok = 1;
    // Has to be set before the walker runs, because interpPortalAddInstance rejects pointers
    // outside these bounds.
    o.obj_pool_lo = addrOf(g_VtxBuffers[half]);
    o.obj_pool_hi = addrOf(g_VtxBuffers[half + 1]);
    // Such addresses do not fit into 32 bits. The warning changes nothing else: the part is filled
    // as usual.
    if (o.obj_pool_hi > 0xFFFFFFFFull && !s_warned957) {
        s_warned957 = true;
        sysLogPrintf(LOG_WARNING, "D957: vtx pool %p..%p is outside the console address window",
                     static_cast<void*>(g_VtxBuffers[half]), static_cast<void*>(g_VtxBuffers[half + 1]));
    }
    std::memcpy(o.origin, cam.origin, sizeof(o.origin));
    if (s_propWalker != nullptr) {
        s_propWalker();
    }
}

void snapshotInto(const void* dl) {
    // Always the oldest slot: the game alternates its lists, and while the worker draws one
    // tick the game may already have sent the next. Reusing the slot of the same list would
    // then overwrite the tick before the one drawn, which the scissors are bounded by.
    const int slot = s_ringNext;
    s_ringNext = (s_ringNext + 1) % kIpRing;
    IpCameraIn cam{};
    const bool haveCam = (s_camSource != nullptr ? s_camSource : ipReadPlayerCamera)(&cam);
    s_wObj.obj_n = 0;
    fillObjPart(dl, cam, haveCam);
    // Just the head and the instances in use are written, and the head's obj_n tells the reader
    // where to stop.
    publish(s_ring[slot].obj_seq, s_ring[slot].objw, &s_wObj,
            kObjHeadBytes + sizeof(IpObjInst) * s_wObj.obj_n);
    if (haveCam) {
        fillRoomPart(dl, cam);
    } else {
        std::memset(&s_wRoom, 0, sizeof(s_wRoom));
        // The part is published even without a camera, so that the slot does not go on offering
        // the room state of an older send.
        s_wRoom.dl = addrOf(dl);
    }
    Span spans[kRoomSpans];
    roomSpans(s_wRoom, spans);
    publish(s_ring[slot].snap_seq, s_ring[slot].roomw, &s_wRoom, spans, kRoomSpans);
    s_livePortals.store(addrOf(g_BgPortals), std::memory_order_relaxed);
}

// ---- reader side (render worker) ----
IpRoomPart s_snap; // the pass's snapshot (room part)
// The room of the last room key asked about and its place in the snapshot's drawn list: a
// room's props each set a scissor, so the same key is asked for many times in a row. Valid
// for the snapshot it was found in (cleared wherever the snapshot is read or cleared).
struct RoomAt {
    bool valid;
    u32 seg14;
    int room, drawn;
};
// A stale entry would give a drawn index into another snapshot's list, hence the clearing at pass
// begin and in the resets.
RoomAt s_roomAt = {};
IpRoomPart s_prevSnap; // the previous tick's, same portal table

bool s_have_snap = false;
bool s_have_prev = false;
// Ring slot of the current pass, or -1. It can be set while s_have_snap is false: props are then
// available though the room part is not.
int s_slot = -1;
u64 s_passDl = 0;

// The last projection pair handed in: as the game made it, and as blended for this image.
float s_note_raw[4][4], s_note_bl[4][4];
// The first flag says the pass has a pair at all, the second that the pair has not yet been looked
// at by ensureCamera.
bool s_have_note = false, s_note_new = false;
// The pair that s_cam was made from, compared to tell whether the camera can be kept.
float s_cam_raw[4][4], s_cam_bl[4][4];
bool s_cam_have = false;
// The last pair that gave no camera, remembered so that repeated notes of it do not repeat the
// matrix work.
float s_non_raw[4][4], s_non_bl[4][4];
bool s_non_have = false;
// Snapshot serial that the camera state belongs to.
u32 s_camFrame = 0;
bool s_camMade = false; // a camera was made for this snapshot
// Raw and blended were identical: the image is the tick itself and its scissors already fit.
bool s_camExact = false;
double s_cam[4][4]; // the replay camera (world to camera space)
// The player position moved along with the blended eye; runWalk judges the sides of portals with
// it.
double s_campos[3];
double s_eyeDiag = 0.0;
// The reached rooms and boxes match s_cam. Cleared with each new camera or snapshot, and set after
// a walk.
bool s_replay_valid = false;
bool s_replay_blend_pass = false;

// Results of the walk, indexed by room. s_rbox and s_rdepth have meaning only where s_reached is
// set, which is why resetReplay leaves them alone.
bool s_reached[kRooms];
float s_rbox[kRooms][4];
s32 s_rdepth[kRooms];
// How often the walk entered a room through portals at depth 2 or more; limited to 8 entries.
u8 s_visits[kRooms];
// Rooms barred by visibility commands 36 and 37; later attempts to reach them are refused.
bool s_excluded[kRooms];
int s_nreached = 0;
// Portal boxes are kept for the length of one walk, as a portal can be asked for from several
// commands and from both sides.
s8 s_pboxState[kIpMaxPortals]; // -1 not computed, 0 empty, 1 box
float s_pbox[kIpMaxPortals][4];

u32 s_extra_vphys[kIpMaxExtra];
// 1 when the room was drawn in the previous tick, 0 when it was not, -1 when that tick is unknown.
int s_extra_prev[kIpMaxExtra];
int s_extra_rooms = 0;
u32 s_extraFrame = 0;

u32 s_cnt_replace = 0, s_cnt_replays = 0, s_cnt_fullview = 0, s_cnt_gatefail = 0, s_cnt_noroom = 0,
    s_cnt_unreached = 0, s_cnt_nocam = 0, s_cnt_nosnap = 0, s_cnt_shrink = 0, s_cnt_extra = 0, s_cnt_mend = 0;

// Counts the writer bounded; checked again so a bad copy cannot steer the walk past a table.
bool countsInRange(const IpRoomPart& r) {
    if (r.nportals < 0 || r.nportals > kIpMaxPortals || r.nvis < 0 || r.nvis > kIpMaxVis || r.ndrawn < 0 ||
        r.ndrawn > kIpMaxDrawn) {
        return false;
    }
    for (int p = 0; p < r.nportals; p++) {
        // The point count also sizes a fixed array in portalScreenBox, so a larger value would
        // write past it.
        if (r.npts[p] > kIpMaxPortalPts) {
            return false;
        }
    }
    return true;
}

// Compares bits, not values: 0 and -0 count as different, and the worst result of that is a camera
// made again.
bool same16(const float a[4][4], const float b[4][4]) {
    return std::memcmp(a, b, sizeof(float) * 16) == 0;
}

void screenBox(float out[4]) {
    std::memcpy(out, s_snap.screensize, sizeof(float) * 4);
}

// Written as a negation so that a box with a NaN edge counts as empty.
bool boxEmpty(const float b[4]) {
    return !(b[0] < b[2] && b[1] < b[3]);
}

// Boxes are left, top, right, bottom. Clipping two boxes that do not overlap gives an inverted
// box, so callers test boxEmpty afterwards.
void boxClip(float b[4], const float c[4]) {
    b[0] = std::fmax(b[0], c[0]);
    b[1] = std::fmax(b[1], c[1]);
    b[2] = std::fmin(b[2], c[2]);
    b[3] = std::fmin(b[3], c[3]);
}
void boxUnion(float b[4], const float c[4]) {
    b[0] = std::fmin(b[0], c[0]);
    b[1] = std::fmin(b[1], c[1]);
    b[2] = std::fmax(b[2], c[2]);
    b[3] = std::fmax(b[3], c[3]);
}

// Row vector times matrix, with the translation in row 3. The camera looks along negative z, so
// depth in front of it is -out[2].
void xform(const double p[3], double out[3]) {
    for (int j = 0; j < 3; j++) {
        out[j] = p[0] * s_cam[0][j] + p[1] * s_cam[1][j] + p[2] * s_cam[2][j] + s_cam[3][j];
    }
}

// Far plane distance with the level's visibility scale taken out: 1000 at scale 0.5 gives 2000. A
// scale of zero or less turns the distance tests off.
float farLimit() {
    return s_snap.vis_scale > 0.0f ? s_snap.zrange[1] / s_snap.vis_scale : INFINITY;
}

// Least depth that is projected; it keeps the divisions in project away from zero.
constexpr double kNearDepth = 1e-3;

// Points in front have negative z, so dividing by it flips signs: (2, 1, -4) with both scales at
// 100 lands 50 to the right of the centre and 25 above it, as y grows downwards.
void project(const double c[3], double* sx, double* sy) {
    *sx = s_snap.c_screenleft + s_snap.c_halfwidth - c[0] / c[2] * s_snap.c_recipscalex;
    *sy = s_snap.c_screentop + s_snap.c_halfheight + c[1] / c[2] * s_snap.c_recipscaley;
}

// Tests a room's bounding box against a screen box. It errs towards true: false is given just when
// all eight corners lie behind the camera, beyond the far limit, or past the same edge.
bool roomOnScreen(int room, const float box[4]) {
    const double far = farLimit();
    bool allBehind = true, allFar = true, anyBehind = false;
    double cs[8][3];
    for (int k = 0; k < 8; k++) {
        // Bits 0, 1 and 2 of k choose the upper bound for x, y and z, so k = 5 is the corner with
        // highest x, lowest y and highest z.
        const double p[3] = {double((k & 1) ? s_snap.maxb[room][0] : s_snap.minb[room][0]) * s_snap.rdf2,
                             double((k & 2) ? s_snap.maxb[room][1] : s_snap.minb[room][1]) * s_snap.rdf2,
                             double((k & 4) ? s_snap.maxb[room][2] : s_snap.minb[room][2]) * s_snap.rdf2};
        xform(p, cs[k]);
        const double depth = -cs[k][2];
        if (depth > kNearDepth) {
            allBehind = false;
        } else {
            anyBehind = true;
        }
        if (depth < far) {
            allFar = false;
        }
    }
    if (allBehind || allFar) {
        return false;
    }
    if (anyBehind) {
        return true; // a box across the camera plane has no usable projection: keep it
    }
    bool l = true, r = true, t = true, b = true;
    // Each flag survives if every corner is outside that one edge. Corners outside different edges
    // prove nothing, since the box may span the screen.
    for (auto& c : cs) {
        double sx, sy;
        project(c, &sx, &sy);
        l = l && sx < box[0];
        r = r && sx > box[2];
        t = t && sy < box[1];
        b = b && sy > box[3];
    }
    return !(l || r || t || b);
}

const float* portalPlane(int p) {
    return s_snap.plane[p];
}

// Unpacks a small float: the low four bits are the value and the high four the power of two, less
// 2. For example 0x35 gives 5 * 2 = 10, and 0x01 gives 0.25.
float portalMargin(int p) {
    const u8 c = s_snap.cb2[p];
    return std::ldexp(static_cast<float>(c & 15), (c >> 4) - 2);
}

// The portal's screen box (unclipped); false when empty.
bool portalScreenBox(int p, float out[4]) {
    if (p < 0 || p >= s_snap.nportals) {
        return false;
    }
    // An earlier result of this walk is returned, including the zeroed box of an empty portal.
    if (s_pboxState[p] >= 0) {
        std::memcpy(out, s_pbox[p], sizeof(float) * 4);
        return s_pboxState[p] == 1;
    }
    const float* pl = portalPlane(p);
    const float w = portalMargin(p);
    const int np = s_snap.npts[p];
    const double far = farLimit();
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    bool anyFront = false, allBeyond = true;
    // A portal with a margin is treated as a slab: its outline is projected twice, moved by the
    // margin to either side along the normal, and the box covers both.
    for (int pass = 0; pass < (w > 0.0f ? 2 : 1); pass++) {
        const double off = w > 0.0f ? (pass == 0 ? w : -w) : 0.0;
        double cs[kIpMaxPortalPts][3];
        for (int i = 0; i < np; i++) {
            const double q[3] = {(s_snap.pts[p][i][0] + off * pl[0]) * s_snap.rdf2,
                                 (s_snap.pts[p][i][1] + off * pl[1]) * s_snap.rdf2,
                                 (s_snap.pts[p][i][2] + off * pl[2]) * s_snap.rdf2};
            xform(q, cs[i]);
            // One point nearer than nine tenths of the far limit keeps the whole portal.
            if (-cs[i][2] < 0.9 * far) {
                allBeyond = false;
            }
        }
        // Clip the polygon against the camera plane, then bound the projected points.
        for (int i = 0; i < np; i++) {
            const double* a = cs[i];
            const double* b = cs[(i + 1) % np];
            // Distances in front of the near depth. A sign change between neighbours means the
            // edge crosses it, and both ends use the same test so that no crossing is missed.
            const double da = -a[2] - kNearDepth, db = -b[2] - kNearDepth;
            double sx, sy;
            if (da >= 0) {
                anyFront = true;
                project(a, &sx, &sy);
                minx = std::fmin(minx, sx), maxx = std::fmax(maxx, sx);
                miny = std::fmin(miny, sy), maxy = std::fmax(maxy, sy);
            }
            if ((da >= 0) != (db >= 0)) {
                // Fraction along the edge where the near depth is met: da = 3 and db = -1 give
                // 0.75. The projected point can lie far off screen, which is harmless to a
                // bounding box that callers clip.
                const double t = da / (da - db);
                const double c[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, -kNearDepth};
                project(c, &sx, &sy);
                minx = std::fmin(minx, sx), maxx = std::fmax(maxx, sx);
                miny = std::fmin(miny, sy), maxy = std::fmax(maxy, sy);
            }
        }
    }
    bool ok = true;
    // Nothing to show: no points, all of them too far away, or none in front of the camera.
    if (np == 0 || allBeyond || !anyFront) {
        ok = false;
    } else if (!std::isfinite(minx) || !std::isfinite(maxx) || !std::isfinite(miny) || !std::isfinite(maxy) ||
               minx > maxx || miny > maxy) {
        // No usable bounds, so the portal is taken to fill the screen; that can show too much but
        // does not hide a room.
        screenBox(out);
    } else {
        out[0] = float(minx), out[1] = float(miny), out[2] = float(maxx), out[3] = float(maxy);
    }
    if (!ok) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
    }
    std::memcpy(s_pbox[p], out, sizeof(float) * 4);
    s_pboxState[p] = ok ? 1 : 0;
    return ok;
}

// Portal box clipped to the screen; false when off screen or empty.
bool portalClipped(int p, float out[4]) {
    if (!portalScreenBox(p, out)) {
        return false;
    }
    float s[4];
    screenBox(s);
    boxClip(out, s);
    return !boxEmpty(out);
}

// Room numbers come from byte fields and command arguments, so they are checked before they index
// a table.
bool roomInRange(s32 room) {
    return room >= 0 && room < kRooms;
}

// Reaches a room or widens its box; true when newly reached.
bool rp_add_room(s32 room, const float box[4], s32 depth) {
    if (!roomInRange(room) || s_excluded[room]) {
        return false;
    }
    if (s_reached[room]) {
        // A second way in widens the box but returns false, so the caller does not queue the
        // room's portals again and the rooms behind keep the boxes they have.
        boxUnion(s_rbox[room], box);
        s_rdepth[room] = depth > s_rdepth[room] ? depth : s_rdepth[room];
        return false;
    }
    if (s_nreached >= kMaxReached) {
        return false;
    }
    s_reached[room] = true;
    std::memcpy(s_rbox[room], box, sizeof(float) * 4);
    s_rdepth[room] = depth;
    s_nreached++;
    return true;
}

// ---- visibility commands ----
struct VisRun {
    // State of one run, shared by the nested runBlock calls: the value stack, the working box that
    // commands build up, and the command budget. `stack` and `sp` point at storage of the caller.
    const bg_vis_command* vis;
    int n;
    s32* stack;
    s32* sp;
    s32 curroom;
    float work[4];
    bool workEmpty;
    // Counted across all nested blocks, so nesting cannot multiply the budget.
    int commands;
    // The run was cut short inside the list by a zero length, the command budget or the nesting
    // limit.
    bool mended;
};

// The stack is a ring of 20: a push past the end overwrites the oldest value and does not fail.
void vpush(VisRun& r, s32 v) {
    r.stack[*r.sp] = v;
    *r.sp = (*r.sp + 1) % 20;
}
// Adding 19 modulo 20 steps back by one without going negative, so a pop at position 0 reads entry
// 19.
s32 vpop(VisRun& r) {
    *r.sp = (*r.sp + 19) % 20;
    return r.stack[*r.sp];
}

// What a nested block reports back, so that the enclosing one can go on after it, give up, or pass
// a stop on.
struct BlockEnd {
    int pc;   // next record after the block's end record
    bool end; // the list ended inside
    bool stop;
};

// Commands with two arguments keep the second in the record that follows; past the end of the list
// it reads as 0.
s32 secondArg(const VisRun& r, int pc) {
    return pc + 1 < r.n ? r.vis[pc + 1].arg : 0;
}

// `executing`: the enclosing block runs; `cond`: this block's condition (toggled by 91).
BlockEnd runBlock(VisRun& r, int pc, bool executing, bool cond, int depth) {
    // Skipped blocks are still stepped through, because their end is found just by meeting the end
    // record. `ex` decides for each record whether it has an effect.
    bool stop = false;
    for (;;) {
        // Reaching the end of the list is a normal finish. Hitting a limit inside the list ends
        // the run too, but sets `mended`.
        if (pc < 0 || pc >= r.n || ++r.commands > kVisMaxCommands || depth > kVisMaxDepth) {
            r.mended = r.mended || (pc >= 0 && pc < r.n);
            return {pc, true, stop};
        }
        const bg_vis_command& c = r.vis[pc];
        if (c.length == 0) {
            // A zero length would run this record for ever.
            r.mended = true;
            return {pc, true, stop};
        }
        const int next = pc + c.length;
        const bool ex = executing && cond && !stop;
        switch (c.type) {
        case 1:
            if (ex) {
                vpush(r, c.arg);
            }
            break;
        case 2:
            if (ex) {
                vpop(r);
            }
            break;
        case 3:
        case 4:
        case 6:
            if (ex) {
                // The pops come in reverse order of the pushes, which does not matter as all three
                // operations are symmetric.
                const s32 a = vpop(r), b = vpop(r);
                vpush(r, c.type == 3 ? (a & b) : (c.type == 4 ? (a | b) : (a ^ b)));
            }
            break;
        case 5:
            if (ex) {
                const int top = (*r.sp + 19) % 20;
                // Logical, not bitwise: 5 becomes 0 and 0 becomes 1.
                r.stack[top] = !r.stack[top];
            }
            break;
        case 20:
            if (ex) {
                // Both bounds are included: with arguments 4 and 9 the result is 1 for rooms 4 to
                // 9.
                vpush(r, r.curroom >= c.arg && r.curroom <= secondArg(r, pc) ? 1 : 0);
            }
            break;
        case 30:
            if (ex) {
                screenBox(r.work);
                r.workEmpty = false;
            }
            break;
        case 31:
            if (ex) {
                // On failure the box content is meaningless, so the commands that use it look at
                // workEmpty first.
                r.workEmpty = !portalClipped(c.arg, r.work);
            }
            break;
        case 32:
            // Reached by command instead of through a portal, hence depth 0. The portal walk can
            // widen the box later.
            if (ex && !r.workEmpty && roomInRange(c.arg) && roomOnScreen(c.arg, r.work)) {
                rp_add_room(c.arg, r.work, 0);
            }
            break;
        case 33:
            if (ex) {
                r.workEmpty = true;
            }
            break;
        case 34:
            if (ex) {
                float b[4];
                // Joins a portal to the working box; a portal off screen leaves the box as it was,
                // whereas command 35 empties it in that case.
                if (portalClipped(c.arg, b)) {
                    if (r.workEmpty) {
                        std::memcpy(r.work, b, sizeof(b));
                        r.workEmpty = false;
                    } else {
                        boxUnion(r.work, b);
                    }
                }
            }
            break;
        case 35:
            if (ex && !r.workEmpty) {
                float b[4];
                if (portalClipped(c.arg, b)) {
                    boxClip(r.work, b);
                    r.workEmpty = boxEmpty(r.work);
                } else {
                    r.workEmpty = true;
                }
            }
            break;
        case 36:
            if (ex && roomInRange(c.arg)) {
                // Works for rooms added from here on; a room already reached stays reached.
                s_excluded[c.arg] = true;
            }
            break;
        case 37:
            if (ex) {
                const s32 hi = secondArg(r, pc);
                for (s32 k = c.arg < 0 ? 0 : c.arg; k <= hi && k < kRooms; k++) {
                    s_excluded[k] = true;
                }
            }
            break;
        case 38:
        case 39:
            break;
        case 80: {
            // A stop raised inside this kind of block ends with it: its `stop` result is not
            // looked at, unlike that of block 90.
            const BlockEnd e = runBlock(r, next, ex, true, depth + 1);
            if (e.end) {
                return {e.pc, true, stop};
            }
            pc = e.pc;
            continue;
        }
        case 81:
            if (ex) {
                // The records up to the end of the block are still read, but without effect.
                stop = true;
            }
            break;
        case 82:
            return {next, false, false};
        case 90: {
            const s32 v = vpop(r);
            const BlockEnd e = runBlock(r, next, executing && cond && !stop, v != 0, depth + 1);
            if (e.end) {
                return {e.pc, true, stop};
            }
            // A conditional block hands a stop on to the block around it, so a command 81 behind a
            // condition can end the outer block.
            if (e.stop) {
                stop = true;
            }
            pc = e.pc;
            continue;
        }
        case 91:
            // Acts as an else: records after it run when the condition was false.
            cond = !cond;
            break;
        case 92:
            return {next, false, stop};
        default:
            // The length of an unknown record cannot be relied on, so the whole run ends here,
            // keeping what was done so far.
            return {pc, true, stop};
        }
        pc = next;
    }
}

void runVis(VisRun& r) {
    runBlock(r, 0, true, true, 0);
    if (r.mended) {
        s_cnt_mend++;
    }
}

// Has to run before each walk. The boxes themselves need no clearing, since the flags say which
// are filled.
void resetReplay() {
    std::memset(s_reached, 0, sizeof(s_reached));
    std::memset(s_visits, 0, sizeof(s_visits));
    std::memset(s_excluded, 0, sizeof(s_excluded));
    // Setting each byte to 0xFF makes every signed entry -1, the mark for a box not yet computed.
    std::memset(s_pboxState, -1, sizeof(s_pboxState));
    s_nreached = 0;
}

// A portal waiting to be crossed: the room it is entered from, the depth it leads to, and the box
// that room is seen through.
struct QEntry {
    s16 portal;
    s16 from;
    s32 depth;
    float box[4];
};
QEntry s_queue[kQueue];

// Runs the visibility commands, then spreads breadth first from the current room through the
// portals, narrowing the box at each crossing. It needs s_cam, s_campos and a checked snapshot,
// and leaves its results in s_reached and s_rbox.
void runWalk() {
    resetReplay();
    s32 stack[20];
    // Commands change the stack, so they work on a copy; the next walk of this snapshot has to
    // start from the same values.
    std::memcpy(stack, s_snap.stack, sizeof(stack));
    // Brings any count into 0 to 19, negative ones too: -3 becomes 17.
    s32 sp = ((s_snap.stackcount % 20) + 20) % 20;
    VisRun vr{s_snap.vis, s_snap.nvis, stack, &sp, s_snap.curroom, {0, 0, 0, 0}, false, 0, false};
    // Goes first because the exclusions it sets must already hold when the portals are followed.
    runVis(vr);
    float screen[4];
    screenBox(screen);
    if (s_snap.levelentry == 21) {
        // For this level entry the portals are not followed: room 9 gets the whole screen beside
        // what the commands reached.
        rp_add_room(9, screen, 0);
        return;
    }
    const int np = s_snap.nportals;
    if (np == 0) {
        const s32 maxr = s_snap.maxrooms < kRooms ? s_snap.maxrooms : kRooms;
        // Without portals each room from 1 up is judged by its bounding box alone and gets the
        // whole screen.
        for (s32 room = 1; room < maxr; room++) {
            if (roomOnScreen(room, screen)) {
                rp_add_room(room, screen, 0);
            }
        }
        return;
    }
    const s32 cur = s_snap.curroom;
    if (!roomInRange(cur)) {
        return;
    }
    rp_add_room(cur, screen, 0);
    int head = 0, count = 0;
    auto enqueue = [&](int portal, s32 from, s32 depth, const float box[4]) {
        int idx;
        if (count == kQueue) {
            // When full, head + 499 modulo 500 is the place of the last entry queued.
            idx = (head + kQueue - 1) % kQueue; // full: the newest entry is overwritten
        } else {
            idx = (head + count) % kQueue;
            count++;
        }
        s_queue[idx] = {
            static_cast<s16>(portal), static_cast<s16>(from), depth, {box[0], box[1], box[2], box[3]}};
    };
    for (int p = 0; p < np; p++) {
        if (s_snap.conn1[p] == cur || s_snap.conn2[p] == cur) {
            enqueue(p, cur, 1, screen);
        }
    }
    // The snapshot's depth setting applies up to 15; deeper entries are dropped when they are
    // taken from the queue.
    const s32 maxDepth = s_snap.d4489c < 15 ? s_snap.d4489c : 15;
    while (count > 0) {
        const QEntry e = s_queue[head];
        head = (head + 1) % kQueue;
        count--;
        const int p = e.portal;
        // Bit 0 of the control byte closes a portal to the walk.
        if (e.depth > kMaxDepthWalk || e.depth > maxDepth || (s_snap.cb1[p] & 1)) {
            continue;
        }
        const s32 c1 = s_snap.conn1[p], c2 = s_snap.conn2[p];
        if (!roomInRange(c1) || !roomInRange(c2)) {
            continue;
        }
        const float* pl = portalPlane(p);
        const float w = portalMargin(p);
        // Offset of the camera along the portal's normal, in the units of the plane's lowest and
        // highest offsets pl[3] and pl[4].
        const double d = (pl[0] * s_campos[0] + pl[1] * s_campos[1] + pl[2] * s_campos[2]) * s_snap.rdf1;
        const bool forward = e.from == c1;
        const s32 beyond = forward ? c2 : c1;
        // A portal is crossed from its first to its second room just while the camera is below the
        // upper offset. With offsets of 100 and a margin of 10, d = 80 passes and d = 120 is
        // turned away.
        if (forward && d >= pl[4] + w) {
            continue;
        }
        // The same test for the way back: with those numbers d = 120 passes and d = 80 is turned
        // away.
        if (!forward && d <= pl[3] - w) {
            continue;
        }
        float box[4];
        // The camera stands within the portal's own thickness, where a projected outline says
        // little, so the room beyond gets the full screen.
        if (d > pl[3] - w && d < pl[4] + w) {
            std::memcpy(box, screen, sizeof(box));
        } else {
            if (!portalScreenBox(p, box)) {
                continue;
            }
            // With bit 1 set the box of the room in front does not limit the view. The room beyond
            // then has to pass its own bounds test instead.
            if (!(s_snap.cb1[p] & 2)) {
                boxClip(box, e.box);
            }
            boxClip(box, screen);
            if (boxEmpty(box)) {
                continue;
            }
            if ((s_snap.cb1[p] & 2) && !roomOnScreen(beyond, box)) {
                continue;
            }
        }
        if (boxEmpty(box)) {
            continue;
        }
        if (e.depth >= 2) {
            // Limits how often deep portals may enter the same room. First-depth portals are not
            // counted, so those of the current room are not held back.
            if (s_visits[beyond] == 255 || s_visits[beyond] >= 8) {
                continue;
            }
            s_visits[beyond]++;
        }
        // Portals are queued just at the first arrival, so the walk ends even where rooms form a
        // ring. The portal just crossed is left out, as it leads straight back.
        if (rp_add_room(beyond, box, e.depth)) {
            for (int q = 0; q < np; q++) {
                if (q != p && (s_snap.conn1[q] == beyond || s_snap.conn2[q] == beyond)) {
                    enqueue(q, beyond, e.depth + 1, box);
                }
            }
        }
    }
}

double det3(const double m[4][4]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// e = −t · A⁻¹ for the 3×3 part A and translation t.
bool eyeOf(const double m[4][4], double e[3]) {
    // The negated comparison also rejects a NaN determinant.
    const double det = det3(m);
    if (!(std::fabs(det) >= 1e-12)) {
        return false;
    }
    double inv[3][3];
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int j = 0; j < 3; j++) {
        // Solves e * A + t = 0, the point that the matrix moves to the origin. With no rotation
        // and a translation of (1, 2, 3) the eye is (-1, -2, -3).
        e[j] = -(m[3][0] * inv[0][j] + m[3][1] * inv[1][j] + m[3][2] * inv[2][j]);
    }
    return true;
}

// `out` must not be one of the inputs, since it is written while they are still being read.
void mul4d(const double a[4][4], const double b[4][4], double out[4][4]) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            double acc = 0;
            for (int k = 0; k < 4; k++) {
                acc += a[i][k] * b[k][j];
            }
            out[i][j] = acc;
        }
    }
}
void toD(const float in[4][4], double out[4][4]) {
    for (int i = 0; i < 16; i++) {
        out[i / 4][i % 4] = in[i / 4][i % 4];
    }
}

// Makes a camera from the noted pair; false when the pair gives none.
bool makeCamera(const float raw[4][4], const float bl[4][4]) {
    // The noted matrices are view times projection. Multiplying by the inverse of the snapshot's
    // projection gives back the raw and the blended view, from which camera and eye are taken.
    double P[4][4], Pinv[4][4], R[4][4], B[4][4], Vr[4][4], Vb[4][4], V[4][4];
    toD(s_snap.persp, P);
    if (!gfx_mat4_inverse_d(P, Pinv)) {
        return false;
    }
    toD(raw, R);
    toD(bl, B);
    toD(s_snap.V, V);
    mul4d(R, Pinv, Vr);
    mul4d(B, Pinv, Vb);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // The raw view has to have the snapshot's rotation to within 0.05 per element. A pair
            // from another projection, or from another tick with a clearly different view, is
            // refused; NaN fails as well.
            if (!(std::fabs(Vr[i][j] - V[i][j]) <= 0.05)) {
                return false;
            }
        }
    }
    double er[3], eb[3], ev[3];
    if (!eyeOf(Vr, er) || !eyeOf(Vb, eb) || !eyeOf(V, ev)) {
        return false;
    }
    if (same16(raw, bl)) {
        // Nothing was blended, so the snapshot's own view and position are taken without rounding
        // from the matrix inversion.
        std::memcpy(s_cam, V, sizeof(s_cam));
        for (int j = 0; j < 3; j++) {
            s_campos[j] = s_snap.ppos[j];
        }
        s_camExact = true;
        return true;
    }
    const double s = s_snap.d364cc;
    // The cube root of the determinant is the even scale of the blended view: a scale of 0.5 gives
    // 0.125 and so 0.5. Dividing by it later brings the axes back to about unit length.
    const double r = std::cbrt(std::fabs(det3(Vb)));
    if (!(s > 1e-9) || !(r > 1e-6)) {
        return false;
    }
    double eye[3];
    s_eyeDiag = 0.0;
    for (int j = 0; j < 3; j++) {
        // Just the movement between the raw and the blended eye is used, added to the snapshot's
        // eye. A fixed shift of origin cancels out: raw 10, blended 12 and own eye 110 give 112 at
        // scale 1.
        const double off = (eb[j] - er[j]) / s;
        eye[j] = ev[j] + off;
        s_campos[j] = s_snap.ppos[j] + off;
        s_eyeDiag = std::fmax(s_eyeDiag, std::fabs(er[j] - ev[j]) * s);
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            s_cam[i][j] = Vb[i][j] / r;
        }
        s_cam[i][3] = 0.0;
    }
    for (int j = 0; j < 3; j++) {
        // Chosen so that the new eye maps to the origin, the reverse of what eyeOf solves.
        s_cam[3][j] = -(eye[0] * s_cam[0][j] + eye[1] * s_cam[1][j] + eye[2] * s_cam[2][j]);
    }
    s_cam[3][3] = 1.0;
    s_camExact = false;
    return true;
}

// Looks at each noted pair once and makes a camera only when the pair is new. A pair that gives
// none leaves an earlier camera of the same snapshot in force.
void ensureCamera() {
    if (!s_note_new) {
        return;
    }
    s_note_new = false;
    if (s_cam_have && same16(s_note_raw, s_cam_raw) && same16(s_note_bl, s_cam_bl)) {
        return; // the cached camera holds
    }
    if (s_non_have && same16(s_note_raw, s_non_raw) && same16(s_note_bl, s_non_bl)) {
        return;
    }
    if (makeCamera(s_note_raw, s_note_bl)) {
        std::memcpy(s_cam_raw, s_note_raw, sizeof(s_cam_raw));
        std::memcpy(s_cam_bl, s_note_bl, sizeof(s_cam_bl));
        s_cam_have = true;
        s_camMade = true;
        // The reached rooms belong to the old camera; the next scissor question walks again.
        s_replay_valid = false;
    } else {
        std::memcpy(s_non_raw, s_note_raw, sizeof(s_non_raw));
        std::memcpy(s_non_bl, s_note_bl, sizeof(s_non_bl));
        s_non_have = true;
    }
}

int drawnIndex(const IpRoomPart& s, s32 room) {
    for (int i = 0; i < s.ndrawn; i++) {
        if (s.d_room[i] == room) {
            return i;
        }
    }
    return -1;
}

// Lists rooms that the in-between camera reaches but the tick did not draw. It runs after a walk
// and acts once per snapshot, so later passes do not list rooms anew after they were taken.
void collectExtras() {
    if (s_extraFrame == s_snap.frame) {
        return;
    }
    s_extraFrame = s_snap.frame;
    s_extra_rooms = 0;
    float screen[4];
    screenBox(screen);
    for (int room = 0; room < kRooms && s_extra_rooms < kIpMaxExtra; room++) {
        if (!s_reached[room] || drawnIndex(s_snap, room) >= 0) {
            continue;
        }
        float b[4];
        std::memcpy(b, s_rbox[room], sizeof(b));
        bool finite = true;
        for (float v : b) {
            finite = finite && std::isfinite(v);
        }
        boxClip(b, screen);
        // Slivers up to two pixels wide or high are passed over. The finite test uses the state
        // before clipping, as fmax and fmin would replace a NaN edge with a screen edge.
        if (!finite || !(b[2] - b[0] > 2.0f) || !(b[3] - b[1] > 2.0f)) {
            continue;
        }
        s_extra_vphys[s_extra_rooms] = s_snap.vphys[room];
        s_extra_prev[s_extra_rooms] = s_have_prev ? (drawnIndex(s_prevSnap, room) >= 0 ? 1 : 0) : -1;
        s_extra_rooms++;
    }
    if (s_extra_rooms > 0) {
        s_cnt_extra++;
    }
}

bool near101(const float a[4], const float b[4]) {
    for (int i = 0; i < 4; i++) {
        // Allows one pixel of rounding per edge plus a little slack; NaN does not match.
        if (!(std::fabs(a[i] - b[i]) <= 1.01f)) {
            return false;
        }
    }
    return true;
}

float area(const float b[4]) {
    return boxEmpty(b) ? 0.0f : (b[2] - b[0]) * (b[3] - b[1]);
}

} // namespace

void interpPortalSetCameraSource(IpCameraSource source) {
    s_camSource = source;
}
// Null does not bring back the default walker; it leaves snapshots without props.
void interpPortalSetPropWalker(IpPropWalker walker) {
    s_propWalker = walker;
}

void interpPortalAddInstance(u64 render_pos, u64 model, u64 modelobj, s32 nmtx, const float pos[3], s32 group,
                             s32 type, s32 rigid) {
    // Appends to the staging part, so it has effect just while a snapshot is being filled, when
    // the pool bounds are set and before the part is published.
    IpObjPart& o = s_wObj;
    if (render_pos == 0 || modelobj == 0 || nmtx < 1) {
        return;
    }
    const u64 bytes = static_cast<u64>(nmtx) * sizeof(Mtx);
    if (!inPool(render_pos, bytes, o.obj_pool_lo, o.obj_pool_hi)) {
        // Pointers up to 0x4000 bytes outside the pool are dropped without the warning; those
        // further away are logged once.
        const bool nearPool = render_pos + 0x4000 >= o.obj_pool_lo && render_pos <= o.obj_pool_hi + 0x4000;
        if (!s_warned958 && !nearPool) {
            s_warned958 = true;
            sysLogPrintf(LOG_WARNING,
                         "D958: prop type %d model %p obj %p render_pos %p outside the pool %p..%p", type,
                         reinterpret_cast<void*>(model), reinterpret_cast<void*>(modelobj),
                         reinterpret_cast<void*>(render_pos), reinterpret_cast<void*>(o.obj_pool_lo),
                         reinterpret_cast<void*>(o.obj_pool_hi));
        }
        return;
    }
    for (int i = 0; i < o.obj_n; i++) {
        // The first report of a model wins, so one model appears at most once in a snapshot.
        if (o.obj[i].model == model) {
            return;
        }
    }
    if (o.obj_n >= kIpMaxObj) {
        if (!s_warned955) {
            s_warned955 = true;
            sysLogPrintf(LOG_WARNING,
                         "D955: more than %d on-screen model instances; the rest draw without blending",
                         kIpMaxObj);
        }
        return;
    }
    IpObjInst& in = o.obj[o.obj_n++];
    in.render_pos = render_pos;
    in.model = model;
    in.modelobj = modelobj;
    std::memcpy(in.pos, pos, sizeof(in.pos));
    in.nmtx = nmtx;
    in.group = group;
    in.type = type;
    in.rigid = rigid;
}

void interpPortalOnSend(OSMesgQueue* mq, OSMesg msg) {
    // Every thread sends through here: the scheduler's queue is compared by address and a
    // task's own type is read before the game's task pointer, which only the game thread
    // (the one that sends graphics tasks) writes.
    if (mq != &os_scheduler.cmdQ || msg == nullptr) {
        return;
    }
    const OSScTask* task = static_cast<const OSScTask*>(msg);
    // Just the game's own graphics task is of interest; other tasks in the same queue leave the
    // ring alone.
    if (task->list.t.type != M_GFXTASK || msg != static_cast<OSMesg>(g_gfxTaskSettingsList)) {
        return;
    }
    interpPortalSnapshot(task->list.t.data_ptr);
}

void interpPortalSnapshot(const void* dl) {
    snapshotInto(dl);
}

// Chooses the snapshot for the list about to be drawn and forgets the last pass's note. Camera and
// walk are kept when the snapshot is the same one, so passes of a tick that share a projection
// share the work.
void interpPortalPassBegin(const void* dl) {
    s_roomAt.valid = false;
    s_passDl = addrOf(dl);
    s_have_snap = false;
    s_have_prev = false;
    s_slot = -1;
    s_have_note = false;
    s_note_new = false;
    s_replay_blend_pass = false;
    // The newest snapshot of this list: the ring may still hold an older send of it.
    u32 newest = 0;
    for (int i = 0; i < kIpRing; i++) {
        struct {
            u64 dl;
            u32 obj_serial;
        } head{};
        static_assert(offsetof(IpObjPart, obj_serial) == 8 && kObjKeyBytes == 12);
        if (!readPart(s_ring[i].obj_seq, s_ring[i].objw, &head, kObjKeyBytes) || head.dl != s_passDl ||
            head.dl == 0) {
            continue;
        }
        // The signed difference stays right when the serial wraps: 2 against 0xFFFFFFFF counts as
        // 3 newer.
        if (s_slot < 0 || static_cast<s32>(head.obj_serial - newest) > 0) {
            s_slot = i;
            newest = head.obj_serial;
        }
    }
    if (s_slot < 0) {
        return;
    }
    // Saved first, as the next line may replace s_snap.
    const u32 oldFrame = s_snap.frame;
    if (!readRoomCached(s_slot, &s_snap, &s_snapFrom) || !s_snap.valid || s_snap.dl != s_passDl ||
        !countsInRange(s_snap)) {
        // The slot stays chosen here, so the prop functions can still answer although no scissor
        // will be replaced.
        return;
    }
    s_have_snap = true;
    if (!s_camMade || s_snap.frame != oldFrame || s_camFrame != s_snap.frame) {
        // A new snapshot: cameras and visibility of the old one do not apply.
        s_camFrame = s_snap.frame;
        s_cam_have = s_non_have = false;
        s_camMade = false;
        s_replay_valid = false;
    }
    for (int i = 0; i < kIpRing && !s_have_prev; i++) {
        if (i == s_slot) {
            continue;
        }
        // The head (list, valid flag, frame) first: only the tick before is copied whole.
        struct Head {
            u64 dl;
            s32 valid;
            u32 frame;
        } head{};
        static_assert(offsetof(IpRoomPart, valid) == offsetof(Head, valid) &&
                      offsetof(IpRoomPart, frame) == offsetof(Head, frame));
        if (!readPart(s_ring[i].snap_seq, s_ring[i].roomw, &head, sizeof(head)) || !head.valid ||
            head.frame + 1 != s_snap.frame) {
            continue;
        }
        // Checked again after the full copy, since the slot may have been published anew after its
        // head was read. A different portal table means a different set of rooms, so its boxes are
        // not used as limits.
        if (readRoomCached(i, &s_prevSnap, &s_prevFrom) && s_prevSnap.valid && countsInRange(s_prevSnap) &&
            s_prevSnap.frame + 1 == s_snap.frame && s_prevSnap.portals == s_snap.portals) {
            s_have_prev = true;
        }
    }
}

// Copies the pass's prop instances and returns how many. `out` needs space for kIpMaxObj entries;
// `origin` and `serial` are written just when the result is above 0.
int interpPortalObjInstances(IpObjInst* out, float origin[3], u32* serial) {
    if (s_slot < 0) {
        return 0;
    }
    IpSnap& sl = s_ring[s_slot];
    // Header and instances under one counter window.
    for (int attempt = 0; attempt < 2; attempt++) {
        const u32 s1 = sl.obj_seq.load(std::memory_order_acquire);
        if (s1 & 1) {
            s_torn.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        IpObjPart head;
        u8* p = reinterpret_cast<u8*>(&head);
        for (size_t i = 0; i < kObjHeadBytes / 4; i++) {
            const u32 w = sl.objw[i].load(std::memory_order_relaxed);
            std::memcpy(p + 4 * i, &w, 4);
        }
        int n = head.obj_n;
        // The count may be torn at this point, so it is bounded before it sizes the copy below.
        if (head.dl != s_passDl || !head.cam_ok || n <= 0 || n > kIpMaxObj ||
            head.obj_pool_lo >= head.obj_pool_hi) {
            n = 0;
        }
        for (size_t i = 0; i < sizeof(IpObjInst) / 4 * static_cast<size_t>(n); i++) {
            const u32 w = sl.objw[kObjHeadBytes / 4 + i].load(std::memory_order_relaxed);
            std::memcpy(reinterpret_cast<u8*>(out) + 4 * i, &w, 4);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sl.obj_seq.load(std::memory_order_relaxed) != s1) {
            s_torn.fetch_add(1, std::memory_order_relaxed);
            // An overlapping write is retried once; after a second one the pass goes without
            // instances.
            continue;
        }
        int kept = 0;
        for (int i = 0; i < n; i++) {
            const IpObjInst& in = out[i];
            if (in.nmtx < 1 || !inPool(in.render_pos, static_cast<u64>(in.nmtx) * sizeof(Mtx),
                                       head.obj_pool_lo, head.obj_pool_hi)) {
                continue;
            }
            // Closes gaps in place. `kept` does not run ahead of i, so no entry is overwritten
            // before it was looked at.
            out[kept++] = in;
        }
        if (kept > 0) {
            std::memcpy(origin, head.origin, sizeof(head.origin));
            *serial = head.obj_serial;
        }
        return kept;
    }
    return 0;
}

bool interpPortalCamMatrices(s32 proj[16], s32 room[16]) {
    if (s_slot < 0) {
        return false;
    }
    // Just the head is read into this part; the instances behind it stay unset and must not be
    // used.
    IpObjPart head;
    if (!readPart(s_ring[s_slot].obj_seq, s_ring[s_slot].objw, &head, kObjHeadBytes) || !head.cam_ok ||
        head.dl != s_passDl) {
        return false;
    }
    std::memcpy(proj, head.cam_proj, sizeof(head.cam_proj));
    std::memcpy(room, head.cam_room, sizeof(head.cam_room));
    return true;
}

// Brings an address to one form so that room vertices and segment values compare equal: 0x70001234
// and 0x80001234 both give 0x1234. Other 32-bit addresses pass unchanged, and larger ones give 0,
// the key that matches no room.
u32 interpRoomKey(u64 a) {
    constexpr u64 kView = 0x70000000ull, kMirror = 0x80000000ull, kSpan = 0x1000000ull;
    if (a >= 0x100000000ull) {
        return 0;
    }
    // Unsigned subtraction makes an address below the window wrap to a huge value, so one
    // comparison checks both ends.
    if (a - kView < kSpan) {
        return static_cast<u32>(a - kView);
    }
    if (a - kMirror < kSpan) {
        return static_cast<u32>(a - kMirror);
    }
    return static_cast<u32>(a);
}

// Just stores the pair, which keeps it cheap for projections that no scissor follows.
void interpPortalNoteProj(const float raw[4][4], const float blended[4][4]) {
    std::memcpy(s_note_raw, raw, sizeof(s_note_raw));
    std::memcpy(s_note_bl, blended, sizeof(s_note_bl));
    s_have_note = true;
    s_note_new = true;
}

// Returns 0 to keep the game's scissor, 1 with a replacement in the outputs, and 2 when the room
// has no visible part for this camera. The outputs are written just for 1.
int interpPortalScissor(u32 seg14, float rl, float rt, float rr, float rb, int replace, float* ol, float* ot,
                        float* orr, float* ob) {
    if (!replace) {
        return 0;
    }
    if (!s_have_snap) {
        s_cnt_nosnap++;
        return 0;
    }
    if (!s_have_note) {
        return 0;
    }
    if (s_snap.portals != s_livePortals.load(std::memory_order_relaxed)) {
        s_cnt_nocam++;
        return 0;
    }
    if (s_snap.watch) {
        return 0;
    }
    ensureCamera();
    if (!s_cam_have) {
        s_cnt_nocam++;
        return 0;
    }
    if (s_camExact) {
        return 0;
    }
    if (!s_replay_valid) {
        // Done at the first question after a camera change; the other rooms of the pass read the
        // same result.
        runWalk();
        s_replay_valid = true;
        s_cnt_replays++;
        collectExtras();
    }
    s_replay_blend_pass = true;
    if (!s_roomAt.valid || s_roomAt.seg14 != seg14) {
        int found = -1;
        for (int i = 0; i < kRooms; i++) {
            // Unfilled rooms have key 0, so that value must not match a zero segment.
            if (s_snap.vphys[i] != 0 && s_snap.vphys[i] == seg14) {
                found = i;
                break;
            }
        }
        s_roomAt = {true, seg14, found, found >= 0 ? drawnIndex(s_snap, found) : -1};
    }
    const int room = s_roomAt.room;
    const int di = s_roomAt.drawn;
    // Covers both an unknown key and a room the tick did not draw: there is no recorded box to
    // check the scissor against.
    if (di < 0) {
        s_cnt_noroom++;
        return 0;
    }
    const float view[4] = {float(s_snap.viewleft), float(s_snap.viewtop),
                           float(s_snap.viewleft + s_snap.viewx), float(s_snap.viewtop + s_snap.viewy)};
    const float game[4] = {rl, rt, rr, rb};
    float drawn[4];
    std::memcpy(drawn, s_snap.d_bbox[di], sizeof(drawn));
    boxClip(drawn, view);
    // The scissor has to be the one recorded for this room, clipped to the viewport. Anything else
    // was set for another purpose and is left as it is.
    if (!near101(game, drawn)) {
        if (near101(game, view)) {
            s_cnt_fullview++;
        } else {
            s_cnt_gatefail++;
        }
        return 0;
    }
    if (!s_reached[room]) {
        s_cnt_unreached++;
        return 2;
    }
    float box[4];
    std::memcpy(box, s_rbox[room], sizeof(box));
    // Reports a replayed box of less than half the game's area, leaving out scissors of 64 square
    // pixels or less. The first 40 are logged, then every 500th.
    if (area(box) < 0.5f * area(game) && area(game) > 64.0f) {
        if (s_cnt_shrink < 40 || s_cnt_shrink % 500 == 0) {
            sysLogPrintf(LOG_NOTE,
                         "D583 SHRINK frame %u room %d: replay %.0fx%.0f at (%.0f,%.0f), game %.0fx%.0f at "
                         "(%.0f,%.0f)",
                         s_snap.frame, room, box[2] - box[0], box[3] - box[1], box[0], box[1],
                         game[2] - game[0], game[3] - game[1], game[0], game[1]);
        }
        s_cnt_shrink++;
    }
    // The replay can widen the game's box but not narrow it.
    boxUnion(box, game);
    float limit[4] = {game[0], game[1], game[2], game[3]};
    if (s_have_prev) {
        const int pi = drawnIndex(s_prevSnap, room);
        if (pi >= 0) {
            boxUnion(limit, s_prevSnap.d_bbox[pi]);
        }
    }
    // Growth is held to the area the room covered in this tick and the previous one, plus 8
    // pixels. With left edges 100 now and 60 before, the replay may reach to 52.
    const float near8[4] = {limit[0] - 8, limit[1] - 8, limit[2] + 8, limit[3] + 8};
    boxClip(box, near8);
    if (!boxEmpty(box)) {
        // Rounds outwards to whole pixels so that no partly covered column is lost: 10.7 to 50.2
        // becomes 10 to 51.
        float px[4] = {std::trunc(box[0]), std::trunc(box[1]), std::ceil(box[2]), std::ceil(box[3])};
        boxClip(px, view);
        if (!boxEmpty(px)) {
            *ol = px[0], *ot = px[1], *orr = px[2], *ob = px[3];
            if (s_cnt_replace++ % 4000 == 0) {
                sysLogPrintf(LOG_NOTE,
                             "D578 PORTAL stats: replaced=%u replays=%u fullview=%u gatefail=%u noroom=%u "
                             "unreached=%u nocam=%u nosnap=%u",
                             s_cnt_replace, s_cnt_replays, s_cnt_fullview, s_cnt_gatefail, s_cnt_noroom,
                             s_cnt_unreached, s_cnt_nocam, s_cnt_nosnap);
            }
            return 1;
        }
    }
    s_cnt_unreached++;
    return 2;
}

int interpPortalReplayedThisPass(void) {
    return s_replay_blend_pass ? 1 : 0;
}

// Hands over the collected rooms and empties the list. Entries beyond `max` are dropped with it,
// and a negative `max` takes none.
int interpPortalTakeExtraRooms(u32* vphys, int* prevdrew, int max) {
    const int n = s_extra_rooms < max ? s_extra_rooms : (max > 0 ? max : 0);
    for (int i = 0; i < n; i++) {
        vphys[i] = s_extra_vphys[i];
        prevdrew[i] = s_extra_prev[i];
    }
    s_extra_rooms = 0;
    return n;
}

int interpPortalExtraCount(void) {
    return s_extra_rooms;
}

void interpPortalCounts(IpCounts* out) {
    *out = {s_cnt_replace,
            s_cnt_replays,
            s_cnt_fullview,
            s_cnt_gatefail,
            s_cnt_noroom,
            s_cnt_unreached,
            s_cnt_nocam,
            s_cnt_nosnap,
            s_cnt_shrink,
            s_cnt_extra,
            s_torn.load(std::memory_order_relaxed),
            s_cnt_mend};
}

namespace {
IpCounts s_reported{}; // the totals at the last report
} // namespace

// Writes the growth of nine counters since the last call, in the order of `cur`. Unsigned
// subtraction keeps the differences right when a total wraps.
void interpPortalReportCounts(u32 out[9]) {
    // The totals run on (the stats line counts on them); the report takes what is new.
    IpCounts& last = s_reported;
    IpCounts now{};
    interpPortalCounts(&now);
    const u32 cur[9] = {now.replace,   now.replays, now.fullview, now.gatefail, now.noroom,
                        now.unreached, now.nocam,   now.nosnap,   now.extra};
    const u32 prev[9] = {last.replace,   last.replays, last.fullview, last.gatefail, last.noroom,
                         last.unreached, last.nocam,   last.nosnap,   last.extra};
    for (int i = 0; i < 9; i++) {
        out[i] = cur[i] - prev[i];
    }
    last = now;
}

// Returns 0 without a current environment and leaves `rgb` as it was.
int portSkyRGB(u8 rgb[3]) {
    const EnvironmentRecord* e = fogGetCurrentEnvironmentp();
    if (e == nullptr) {
        return 0;
    }
    rgb[0] = e->Sky.Red;
    rgb[1] = e->Sky.Green;
    rgb[2] = e->Sky.Blue;
    return 1;
}

void interpPortalResetForTest(void) {
    // Counters and words are cleared without the publish protocol, so neither a send nor a pass
    // may run at the same time.
    for (IpSnap& s : s_ring) {
        s.obj_seq.store(0, std::memory_order_relaxed);
        s.snap_seq.store(0, std::memory_order_relaxed);
        for (auto& w : s.objw) {
            w.store(0, std::memory_order_relaxed);
        }
        for (auto& w : s.roomw) {
            w.store(0, std::memory_order_relaxed);
        }
    }
    s_ringNext = 0;
    s_roomSerial = s_objSerial = 0;
    s_have_snap = s_have_prev = false;
    s_slot = -1;
    s_have_note = s_note_new = s_cam_have = s_non_have = s_camMade = false;
    s_replay_valid = false;
    s_extra_rooms = 0;
    // Serials start over at 1, and a remembered frame of that number would keep the first walk
    // from listing its extra rooms.
    s_extraFrame = 0;
    s_cnt_replace = s_cnt_replays = s_cnt_fullview = s_cnt_gatefail = s_cnt_noroom = s_cnt_unreached = 0;
    s_cnt_nocam = s_cnt_nosnap = s_cnt_shrink = s_cnt_extra = s_cnt_mend = 0;
    s_reported = {};
    s_torn.store(0);
    std::memset(&s_snap, 0, sizeof(s_snap));
    s_roomAt.valid = false;
    // Slot counters repeat after the reset, so an old copy could otherwise pass for the contents
    // of a new publish.
    s_snapFrom = s_prevFrom = {};
}

// Shows the result of the last walk: the room's box before it is joined with the game's scissor
// and clipped.
bool interpPortalReachedForTest(int room, float box[4]) {
    if (!roomInRange(room) || !s_reached[room]) {
        return false;
    }
    std::memcpy(box, s_rbox[room], sizeof(float) * 4);
    return true;
}

bool interpPortalPassProbeForTest(IpPassProbe* out) {
    if (!s_have_snap) {
        return false;
    }
    *out = {s_snap.frame,
            s_snap.V[3][0],
            s_snap.ppos[0],
            s_snap.c_screenleft,
            s_snap.curroom,
            s_snap.ndrawn,
            s_snap.ndrawn > 0 ? s_snap.d_bbox[0][0] : 0.0f};
    return true;
}

// Runs a command list alone, without camera or portal walk. The snapshot is wiped, so the screen
// box is empty and no portal exists; what can be checked is the stack, its position and the
// `mended` flag.
void interpPortalRunVisForTest(const void* records, int count, int curroom, IpVisProbe* out) {
    std::memset(&s_snap, 0, sizeof(s_snap));
    s_roomAt.valid = false;
    // The wiped snapshot no longer matches any slot, so the next pass has to copy it again.
    s_snapFrom = {};
    s_snap.nvis = count < kIpMaxVis ? count : kIpMaxVis;
    std::memcpy(s_snap.vis, records, sizeof(bg_vis_command) * s_snap.nvis);
    s_snap.curroom = curroom;
    resetReplay();
    std::memset(out->stack, 0, sizeof(out->stack));
    out->stackcount = 0;
    VisRun vr{s_snap.vis, s_snap.nvis, out->stack, &out->stackcount, curroom, {0, 0, 0, 0}, false, 0, false};
    runVis(vr);
    out->mended = vr.mended;
}
