#include "stage9_stan.h"

#include "stan_builder.h"

namespace synth {

namespace {

// World 200 and 50 at level scale 0.5393143, rounded to file units; the step of 20 is 11.
// Room 3 runs from z = 600 (324) through 800 (431) to 1000 (539).
constexpr int16_t kEdge = 108, kDoor = 27, kMid = 54, kBack = 216, kFar = 324, kStep = 11;
constexpr int16_t kMid3 = 431, kEnd3 = 539;

// One room: a 3 x 2 grid of cells (columns split at the doorway's sides, rows at z0, zMid,
// z1), each cell two triangles (points found anywhere need the triple to cover the tile).
// Cell c gives tiles 2c (left and top edges) and 2c + 1 (right and bottom edges), named
// p<room><letter> from a. The front row lies at yFront, the back row at yBack. Returns the
// index of the first tile.
int room(tst::StanFileBuilder& b, uint8_t num, int16_t z0, int16_t zMid, int16_t z1, int16_t yFront,
         int16_t yBack) {
    const int16_t xs[4] = {-kEdge, -kDoor, kDoor, kEdge};
    const int16_t zs[3] = {z0, zMid, z1};
    const int first = b.size();
    for (int c = 0; c < 6; c++) {
        const int col = c % 3, row = c / 3;
        const int16_t x0 = xs[col], x1 = xs[col + 1], za = zs[row], zb = zs[row + 1];
        const int16_t y = row == 1 ? yBack : yFront;
        const std::string name = std::string("p").append(std::to_string(num));
        tst::StanTileDef upper; // edges: x = x0, z = zb, the diagonal
        upper.name = name + static_cast<char>('a' + 2 * c);
        upper.room = num;
        upper.points = {{x0, y, za, ""}, {x0, y, zb, ""}, {x1, y, zb, ""}};
        tst::StanTileDef lower; // edges: the diagonal, x = x1, z = za
        lower.name = name + static_cast<char>('a' + 2 * c + 1);
        lower.room = num;
        lower.points = {{x0, y, za, ""}, {x1, y, zb, ""}, {x1, y, za, ""}};
        const int u = b.tile(upper);
        const int l = b.tile(lower);
        b.link(u, 2, l, 0);
        if (col > 0) {
            b.link(u - 2 + 1, 1, u, 0); // the left cell's right edge
        }
        if (row > 0) {
            b.link(u - 6, 1, l, 2); // the lower cell's top edge
        }
    }
    return first;
}

} // namespace

std::string synthStage9StanFile() {
    tst::StanFileBuilder b;
    // Room 1's front row ends at z = 54 so the origin is off its cells' diagonals.
    const int one = room(b, 1, -kEdge, kMid, kEdge, 0, 0);
    const int two = room(b, 2, kEdge, kBack, kFar, 0, kStep);
    const int three = room(b, 3, kFar, kMid3, kEnd3, kStep, kStep);
    b.link(one + 2 * 4, 1, two + 2 * 1 + 1, 2);   // the doorway: room 1's cell 4 to room 2's cell 1
    b.link(two + 2 * 4, 1, three + 2 * 1 + 1, 2); // the door: room 2's cell 4 to room 3's cell 1
    return b.bytes();
}

// The columns split at the doorway's sides, room 1's rows at z = 54 and room 2's at z = 216:
// cell c of a room gives tile 2c left of and above its diagonal, 2c + 1 below it.
std::string synthStage9TileAt(float x, float z) {
    constexpr float kXs[4] = {-108, -27, 27, 108};
    constexpr float kRoomZs[2][3] = {{-108, 54, 108}, {108, 216, 324}};
    const int room = z < kRoomZs[0][2] ? 0 : 1;
    const float* zs = kRoomZs[room];
    const int col = x < kXs[1] ? 0 : x < kXs[2] ? 1 : 2;
    const int row = z < zs[1] ? 0 : 1;
    const float u = (x - kXs[col]) / (kXs[col + 1] - kXs[col]);
    const float v = (z - zs[row]) / (zs[row + 1] - zs[row]);
    const int cell = col + 3 * row;
    std::string name = "p";
    name += std::to_string(room + 1);
    name += static_cast<char>('a' + 2 * cell + (u < v ? 0 : 1));
    return name;
}

} // namespace synth
