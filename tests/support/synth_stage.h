#pragma once
// A synthetic stage for the portal replay: rooms as boxes, portals as polygons, installed into
// the stage's room and portal tables, with a camera source that plays the current player.
#include <vector>

#include "game/stage/bg_rooms.h"
#include "gfx/interp/portal_replay.h"

namespace tst {

struct SynthPortal {
    u8 room1, room2, cb1, cb2;
    std::vector<coord3d> pts;
};

struct SynthRoom {
    coord3d min, max;
};

class SynthStage {
  public:
    // Rooms 1, 2 and 3 down the −z axis: room 1 (x ±10, z −20..10) holds the camera; portal 0
    // joins it to room 2 (x ±45, z −60..−20) through x ±10 at z = −20; portal 1 joins room 2 to
    // room 3 through x portalLeft..portalRight at z = −60. All rooms and portals span y ±5.
    static SynthStage threeRooms(float portalLeft, float portalRight);

    std::vector<SynthRoom> rooms; // index = room number (room 0 unused)
    std::vector<SynthPortal> portals;
    std::vector<bg_vis_command> vis;
    s32 curroom = 1;
    s32 levelentry = 0;
    s32 depthLimit = 15;

    // Points the stage's tables at this stage (room i's vertex block at console physical
    // address roomVphys(i)). The stage must outlive its use; uninstall() empties the tables.
    void install();
    static void uninstall();
    static u32 roomVphys(int room) { return 0x100000u + 0x1000u * static_cast<u32>(room); }
    // The game drew `room` this tick in `box` (left, top, right, bottom).
    static void drawn(std::vector<std::pair<s32, bbox2d>> rooms);

  private:
    std::vector<unsigned char> portalBytes_;
    std::vector<bg_portal_data_entry> rows_;
};

// The camera at eye (x, y, z) looking down −z on a 320×240 screen whose edges are at
// x/|z| = ±1 and y/|z| = ±0.75; near 1, far 10,000.
struct SynthCamera {
    float view[4][4];
    float persp[4][4];
    float proj[4][4]; // view × persp, the projection the game loads

    static SynthCamera at(float x, float y, float z);
    // A camera turned by `deg` degrees about y (positive to the left) at the given eye.
    static SynthCamera turned(float deg, float x, float y, float z);
};

// Makes the portal replay's camera source return `cam` as the current player's (null: none).
void useSynthCamera(const SynthCamera* cam);

} // namespace tst
