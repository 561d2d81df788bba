#pragma once
// Portal replay for in-between images: a snapshot of the stage's rooms, portals and camera
// taken by the game thread at each graphics-task send (a ring of 4 under sequence counters,
// read by the render worker without a lock), and the re-run of the room-visibility walk with
// the blended camera that gives the triangle code corrected room scissors.
#include "PR/os.h"
#include "types.h"

// One on-screen model instance captured with a snapshot.
struct IpObjInst {
    u64 render_pos; // host address of the instance's first joint matrix
    u64 model;      // the model instance
    u64 modelobj;   // its model file header
    float pos[3];   // the prop's position
    s32 nmtx;       // joint matrices
    s32 group;      // 1-based index of the top-level on-screen prop it came from
    s32 type;       // prop type
    s32 rigid;      // an object, door or weapon of a rigid group
};
static_assert(sizeof(IpObjInst) == 56);

constexpr int kIpRing = 4;
constexpr int kIpMaxObj = 384;
constexpr int kIpMaxPortals = 200;
constexpr int kIpMaxDrawn = 256;
constexpr int kIpMaxVis = 1024;     // visibility records copied (the rest of a list is not run)
constexpr int kIpMaxPortalPts = 16; // points of a portal copied (the rest are not used)
constexpr int kIpMaxExtra = 64;

// The camera values read from the current player at each send.
struct IpCameraIn {
    const float (*view)[4];  // the camera's view matrix (null: none)
    const float (*persp)[4]; // its projection as floats (null: none)
    const s32* propProj;     // console Mtx words the props are drawn with (null: none)
    const s32* roomProj;     // console Mtx words the rooms are drawn with (null: none)
    float ppos[3], model_pos[3], origin[3];
    float c_screenleft, c_halfwidth, c_screentop, c_halfheight, c_recipscalex, c_recipscaley;
    s16 viewleft, viewtop, viewx, viewy;
    float screensize[4]; // left, top, right, bottom
    s32 watch;
    s32 playerCount;
    float d364cc; // the world scale dividing the replay camera's eye offset
};
// Fills `out` from the current player; false without one. Tests may replace the source.
using IpCameraSource = bool (*)(IpCameraIn* out);
void interpPortalSetCameraSource(IpCameraSource source); // null restores the player's

// The snapshot's on-screen prop walk: called inside a send once the cameras were captured; it
// adds each model through interpPortalAddInstance. The prop module's walk is set from the
// start; null adds none.
using IpPropWalker = void (*)(void);
void interpPortalSetPropWalker(IpPropWalker walker);
// Adds one model instance to the snapshot being written (game thread, inside a walk): needs
// matrices lying inside the object pool with room for all of them; a model already added is
// skipped; at kIpMaxObj the rest draw without blending.
void interpPortalAddInstance(u64 render_pos, u64 model, u64 modelobj, s32 nmtx, const float pos[3], s32 group,
                             s32 type, s32 rigid);

// Game thread, first in every osSendMesg: snapshots the game's graphics-task sends only.
void interpPortalOnSend(OSMesgQueue* mq, OSMesg msg);
// Same snapshot for the display list `dl` without the message checks (tests, tools).
void interpPortalSnapshot(const void* dl);

// Render worker: selects the snapshot of `dl` and clears the per-pass replay state.
void interpPortalPassBegin(const void* dl);
// Object instances of the pass's snapshot (0 when none); origin and serial when non-zero.
int interpPortalObjInstances(IpObjInst* out, float origin[3], u32* serial);
// The props' and the rooms' projection words of the pass's snapshot; false when absent.
bool interpPortalCamMatrices(s32 proj[16], s32 room[16]);
// Each projection load of a pass: the matrix as loaded and as blended.
void interpPortalNoteProj(const float raw[4][4], const float blended[4][4]);
// The key a room goes by on both sides of the replay: the console physical address of its
// vertex block. Takes either what the room's list wrote to segment 14 (the console address of
// the block in either view of console memory, or a physical address up to 0xFFFFFF) or the
// block's host address; 0 for a null block. Other addresses keep their low 32 bits (they name
// no room's block); those at or above 4 GiB give 0.
u32 interpRoomKey(u64 address);
// 0 keep the game's scissor, 1 use (ol, ot, or, ob), 2 the blended camera does not reach
// the room. seg14 is the room's key (interpRoomKey of its segment-14 value).
int interpPortalScissor(u32 seg14, float rl, float rt, float rr, float rb, int replace, float* ol, float* ot,
                        float* orr, float* ob);
int interpPortalReplayedThisPass(void);
// Copies at most `max` extra rooms of the tick (vertex address, previous tick drew it: 1, 0,
// -1 unknown) and clears them; returns the count copied.
int interpPortalTakeExtraRooms(u32* vphys, int* prevdrew, int max);
int interpPortalExtraCount(void);

struct IpCounts {
    u32 replace, replays, fullview, gatefail, noroom, unreached, nocam, nosnap, shrink, extra;
    u32 torn;     // reader copies dropped because the writer moved
    u32 visMends; // visibility lists ended early (zero length, limits, bad records)
};
void interpPortalCounts(IpCounts* out);
// For the presentation's ten-second report: replaced, replays, fullview, gatefail, noroom,
// unreached, nocam, nosnap and undrawn-room replays since the previous call.
void interpPortalReportCounts(u32 out[9]);

// 1 with the current environment's sky colour, 0 when there is none.
int portSkyRGB(u8 rgb[3]);

// Test seams: forgets every snapshot and counter; the replay's reached rooms of the pass.
void interpPortalResetForTest(void);
bool interpPortalReachedForTest(int room, float box[4]);
// Runs a visibility list on an empty stage with room `curroom`; returns the stack and its
// pointer after the run and whether the list was ended early.
struct IpVisProbe {
    s32 stack[20];
    s32 stackcount;
    bool mended;
};
// Values of the pass's snapshot: false when the pass has none.
struct IpPassProbe {
    u32 frame;
    float view30, ppos0, screenleft;
    s32 curroom, ndrawn;
    float drawnLeft0;
};
bool interpPortalPassProbeForTest(IpPassProbe* out);
void interpPortalRunVisForTest(const void* records, int count, int curroom, IpVisProbe* out);
