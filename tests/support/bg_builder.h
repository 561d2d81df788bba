#pragma once
// Background files as the stage sidecar holds them: a little-endian header and tables (room
// table, portal table with 8-byte pointer slots, portal polygons, visibility commands) and,
// after them, each room's blocks compressed in the game's format and holding console
// (big-endian) data: 16-byte vertices and 8-byte display-list commands.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

constexpr uint32_t kBgSeg = 0x0F000000; // segment of every address inside the file

struct BgVertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint8_t rgba[4];
};

// One console command: its two 32-bit words.
struct BgCmd {
    uint32_t w0, w1;
};
// Loads `count` (1..16) vertices from vertex `first` of the room's block into slots 0...
BgCmd bgVtx(uint32_t first, uint32_t count);
// One triangle of vertex slots a, b, c.
BgCmd bgTri(uint32_t a, uint32_t b, uint32_t c);
// Up to four triangles of vertex slots 0..15 in one command; the ones not given are all zero.
BgCmd bgTri4(const std::vector<std::array<uint32_t, 3>>& tris);
// The end of a list.
BgCmd bgEnd();

struct BgRoom {
    std::array<float, 3> pos{};
    std::vector<BgVertex> vtx; // empty: no vertex block
    std::vector<BgCmd> pri;
    std::vector<BgCmd> sec; // empty: no translucent list
};

struct BgPortal {
    uint8_t room1, room2, cb1, cb2;
    std::vector<std::array<float, 3>> pts;
};

// A visibility entry; with `portal` ≥ 0 its argument becomes that portal's polygon address
// (the type-100 operand form).
struct BgVis {
    uint8_t type, length;
    int32_t arg;
    int portal = -1;
};

// Where the last build put the tables (file offsets).
struct BgLayout {
    uint32_t roomTable = 0, portalTable = 0, vis = 0, roomFloats = 0, primaryEnd = 0, end = 0;
    std::vector<uint32_t> polygons;
    std::vector<uint32_t> vtxBlock, priBlock, secBlock; // per room (index 0 = room 1), 0: none
};

class BgFileBuilder {
  public:
    std::vector<BgRoom> rooms; // rooms[0] is room 1
    std::vector<BgPortal> portals;
    std::vector<BgVis> vis;        // a type-0 end entry is added after them
    std::vector<float> roomFloats; // the per-room float table (empty: none), after the visibility entries
    uint32_t wholeStageDl = 0;

    std::string build();
    const BgLayout& layout() const { return layout_; }

  private:
    BgLayout layout_;
};

// A room's blocks before compression, as the console holds them.
std::string bgVertexBytes(const std::vector<BgVertex>& v);
std::string bgListBytes(const std::vector<BgCmd>& cmds);

// Little-endian writes into a file being patched by a test.
void putLe32(std::string& s, uint32_t off, uint32_t v);
void putLeF32(std::string& s, uint32_t off, float v);
uint32_t getLe32(const std::string& s, uint32_t off);

// The synthetic library's stage 9 (world units; file = world × 0.5393143): room 1 x −200..200,
// z −200..200; room 2 x −200..200, z 200..600, floor 20 higher from z = 400; walls 200 high,
// no ceilings; portal 0 the doorway x −50..50, y 0..190 at z = 200; untextured, room 1's
// vertices coloured (200, 40, 40), room 2's (40, 200, 40); each quad one four-triangle command.
BgFileBuilder synthStage9Background();

} // namespace tst
