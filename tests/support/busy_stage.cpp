#include "busy_stage.h"

#include <array>
#include <cmath>
#include <vector>

#include "ai_asm.h"
#include "assets_synth/synth_prop.h"
#include "assets_synth/synth_props_a.h"
#include "bg_builder.h"
#include "setup_builder.h"
#include "stan_builder.h"

namespace synth {

namespace {

constexpr int16_t kRoom = kBusyRoomSize;
constexpr int kTile = 36, kTilesPerRoom = kRoom / kTile;
constexpr int kCols = kBusyRoomsAcross * kTilesPerRoom;
constexpr int16_t kHeight = 130, kDoorLo = 36, kDoorHi = 180, kDoorTop = 108, kInset = 2;

int roomNumber(int i, int j) {
    return 1 + i + kBusyRoomsAcross * j;
}

// A point of the room grid in file units (x, y, z).
using P = std::array<float, 3>;

P add(const P& a, const P& b, float s) {
    return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s};
}

// A surface of (3 x bu) by (3 x bv) quads from corner p0 along u and v (one quad's steps), as
// bu x bv blocks: each one load of its 4 x 4 vertices and its 18 triangles in five commands.
// The colour darkens with the height a little, so no two rows are flat alike.
void surface(tst::BgRoom& r, const P& p0, const P& u, const P& v, int bu, int bv, const uint8_t rgb[3]) {
    for (int bj = 0; bj < bv; bj++) {
        for (int bi = 0; bi < bu; bi++) {
            const uint32_t first = static_cast<uint32_t>(r.vtx.size());
            for (int b = 0; b < 4; b++) {
                for (int a = 0; a < 4; a++) {
                    const P q =
                        add(add(p0, u, static_cast<float>(bi * 3 + a)), v, static_cast<float>(bj * 3 + b));
                    const float shade = 1.0f - q[1] / (kHeight * 3.0f);
                    tst::BgVertex x{};
                    x.x = static_cast<int16_t>(std::lround(q[0]));
                    x.y = static_cast<int16_t>(std::lround(q[1]));
                    x.z = static_cast<int16_t>(std::lround(q[2]));
                    for (int c = 0; c < 3; c++) {
                        x.rgba[c] = static_cast<uint8_t>(std::lround(rgb[c] * shade));
                    }
                    x.rgba[3] = 255;
                    r.vtx.push_back(x);
                }
            }
            r.pri.push_back(tst::bgVtx(first, 16));
            std::vector<std::array<uint32_t, 3>> tris;
            for (uint32_t b = 0; b < 3; b++) {
                for (uint32_t a = 0; a < 3; a++) {
                    const uint32_t k = a + 4 * b;
                    tris.push_back({k, k + 1, k + 5});
                    tris.push_back({k, k + 5, k + 4});
                }
            }
            for (size_t t = 0; t < tris.size(); t += 4) {
                r.pri.push_back(tst::bgTri4(std::vector<std::array<uint32_t, 3>>(
                    tris.begin() + static_cast<long>(t),
                    tris.begin() + static_cast<long>(std::min(t + 4, tris.size())))));
            }
        }
    }
}

// One side of a room: from corner `a` along `along` (a unit vector, 216 long), inset by `in`
// (a unit vector into the room); with a neighbour, two jambs and a lintel round the doorway.
void side(tst::BgRoom& r, const P& a, const P& along, const P& in, bool doorway, const uint8_t rgb[3]) {
    const P base = add(a, in, kInset);
    const P up = {0, 1, 0};
    if (!doorway) {
        surface(r, base, {along[0] * 36, 0, along[2] * 36}, {0, kHeight / 3.0f, 0}, 2, 1, rgb);
        return;
    }
    const P jambStep = {along[0] * kDoorLo / 3.0f, 0, along[2] * kDoorLo / 3.0f};
    surface(r, base, jambStep, {0, kHeight / 3.0f, 0}, 1, 1, rgb);
    surface(r, add(base, along, kDoorHi), jambStep, {0, kHeight / 3.0f, 0}, 1, 1, rgb);
    const P lintel = add(add(base, along, kDoorLo), up, kDoorTop);
    surface(r, lintel, {along[0] * (kDoorHi - kDoorLo) / 3.0f, 0, along[2] * (kDoorHi - kDoorLo) / 3.0f},
            {0, (kHeight - kDoorTop) / 3.0f, 0}, 1, 1, rgb);
}

// A colour of its own for each room: hues around the wheel, lighter and darker by row.
void roomColour(int i, int j, uint8_t out[3]) {
    const float h = static_cast<float>(i * kBusyRoomsDeep + j) / kBusyRooms * 6.2831853f;
    const float light = j % 2 == 0 ? 200.0f : 150.0f;
    for (int c = 0; c < 3; c++) {
        out[c] =
            static_cast<uint8_t>(std::lround(40.0f + light * (0.5f + 0.5f * std::cos(h + c * 2.0943951f))));
    }
}

void roomState(tst::BgRoom& r) {
    r.pri.push_back({0xE7000000u, 0});
    r.pri.push_back({0xBA001402u, 0x00000000u});
    r.pri.push_back({0xB900031Du, 0x00552078u});
    r.pri.push_back({0xFCFFFFFFu, 0xFFFE793Cu});
    r.pri.push_back({0xB6000000u, 0x00023000u});
    r.pri.push_back({0xB7000000u, 0x00000205u});
}

std::string tileName(int col, int row) {
    std::string name = "p";
    name += std::to_string(row * kCols + col);
    name += 'a';
    return name;
}

// The tile of a point of room (i, j) at room offsets (x, z).
std::string tileAt(int i, int j, float x, float z) {
    return tileName(i * kTilesPerRoom + static_cast<int>(x) / kTile,
                    j * kTilesPerRoom + static_cast<int>(z) / kTile);
}

} // namespace

std::string synthBusyStageBackground() {
    tst::BgFileBuilder b;
    for (int j = 0; j < kBusyRoomsDeep; j++) {
        for (int i = 0; i < kBusyRoomsAcross; i++) {
            uint8_t rgb[3];
            roomColour(i, j, rgb);
            const float x0 = static_cast<float>(i * kRoom), z0 = static_cast<float>(j * kRoom);
            const float x1 = x0 + kRoom, z1 = z0 + kRoom;
            tst::BgRoom r;
            roomState(r);
            surface(r, {x0, 0, z0}, {36, 0, 0}, {0, 0, 36}, 2, 2, rgb);
            surface(r, {x0, kHeight, z0}, {36, 0, 0}, {0, 0, 36}, 2, 2, rgb);
            side(r, {x0, 0, z0}, {1, 0, 0}, {0, 0, 1}, j > 0, rgb);
            side(r, {x0, 0, z1}, {1, 0, 0}, {0, 0, -1}, j + 1 < kBusyRoomsDeep, rgb);
            side(r, {x0, 0, z0}, {0, 0, 1}, {1, 0, 0}, i > 0, rgb);
            side(r, {x1, 0, z0}, {0, 0, 1}, {-1, 0, 0}, i + 1 < kBusyRoomsAcross, rgb);
            r.pri.push_back(tst::bgEnd());
            b.rooms.push_back(r);
        }
    }
    // Portals point from their first room into the second: across x from room (i, j) to
    // (i + 1, j), across z from (i, j) to (i, j + 1).
    for (int j = 0; j < kBusyRoomsDeep; j++) {
        for (int i = 0; i < kBusyRoomsAcross; i++) {
            const float ox = static_cast<float>(i * kRoom), oz = static_cast<float>(j * kRoom);
            if (i + 1 < kBusyRoomsAcross) {
                const float x = ox + kRoom;
                b.portals.push_back({static_cast<uint8_t>(roomNumber(i, j)),
                                     static_cast<uint8_t>(roomNumber(i + 1, j)),
                                     0,
                                     0,
                                     {{x, 0, oz + kDoorHi},
                                      {x, 0, oz + kDoorLo},
                                      {x, kDoorTop, oz + kDoorLo},
                                      {x, kDoorTop, oz + kDoorHi}}});
            }
            if (j + 1 < kBusyRoomsDeep) {
                const float z = oz + kRoom;
                b.portals.push_back({static_cast<uint8_t>(roomNumber(i, j)),
                                     static_cast<uint8_t>(roomNumber(i, j + 1)),
                                     0,
                                     0,
                                     {{ox + kDoorLo, 0, z},
                                      {ox + kDoorHi, 0, z},
                                      {ox + kDoorHi, kDoorTop, z},
                                      {ox + kDoorLo, kDoorTop, z}}});
            }
        }
    }
    return b.build();
}

std::string synthBusyStageStanFile() {
    tst::StanFileBuilder b;
    const int rows = kBusyRoomsDeep * kTilesPerRoom;
    std::vector<int> index(static_cast<size_t>(kCols * rows));
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < kCols; col++) {
            const int room = roomNumber(col / kTilesPerRoom, row / kTilesPerRoom);
            index[static_cast<size_t>(row * kCols + col)] =
                b.rect(tileName(col, row), static_cast<uint8_t>(room), static_cast<int16_t>(col * kTile),
                       static_cast<int16_t>(row * kTile), static_cast<int16_t>(col * kTile + kTile),
                       static_cast<int16_t>(row * kTile + kTile));
        }
    }
    // Neighbours within a room are linked; across rooms only in the doorway (the middle four
    // tiles of the shared edge).
    const auto inDoorway = [](int along) {
        const int k = along % kTilesPerRoom;
        return k >= kDoorLo / kTile && k < kDoorHi / kTile;
    };
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < kCols; col++) {
            const int t = index[static_cast<size_t>(row * kCols + col)];
            if (col + 1 < kCols && ((col + 1) % kTilesPerRoom != 0 || inDoorway(row))) {
                b.link(t, 2, index[static_cast<size_t>(row * kCols + col + 1)], 0);
            }
            if (row + 1 < rows && ((row + 1) % kTilesPerRoom != 0 || inDoorway(col))) {
                b.link(t, 1, index[static_cast<size_t>((row + 1) * kCols + col)], 3);
            }
        }
    }
    return b.bytes();
}

std::string synthBusyStageSetupFile() {
    tst::SetupFileBuilder b;
    b.padNames = false;
    // Pad 0, the spawn, in room 1's corner looking toward room 20 across the grid.
    const float lx = kBusyRoomsAcross * kRoom - kRoom / 2.0f - 18,
                lz = kBusyRoomsDeep * kRoom - kRoom / 2.0f - 18;
    const float ll = std::sqrt(lx * lx + lz * lz);
    b.pad({{18, 0, 18}, tileAt(0, 0, 18, 18), {0, 1, 0}, {lx / ll, 0, lz / ll}});
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    struct Spot {
        float x, z;
    };
    constexpr Spot kPatrol[2][2] = {{{40, 140}, {176, 140}}, {{176, 190}, {40, 190}}};
    constexpr Spot kProps[5] = {{40, 60}, {108, 60}, {176, 60}, {20, 100}, {196, 100}};
    const int16_t kModels[5] = {int16_t(kSynthBoxProp.model), int16_t(kSynthTableProp.model),
                                int16_t(kSynthPropModel), int16_t(kSynthBoxProp.model),
                                int16_t(kSynthTableProp.model)};
    const uint16_t kScales[5] = {256, 256, 128, 256, 256};
    int guard = 0;
    for (int j = 0; j < kBusyRoomsDeep; j++) {
        for (int i = 0; i < kBusyRoomsAcross; i++) {
            const float ox = static_cast<float>(i * kRoom), oz = static_cast<float>(j * kRoom);
            // The room's four waypoints in a ring (patrol A's two ends, then B's), so the group
            // is connected; each patrol walks one side of the ring back and forth.
            const int room = j * kBusyRoomsAcross + i;
            const int32_t w0 = room * 4;
            std::vector<int32_t> groupWaypoints;
            int pads[2][2];
            for (int g = 0; g < 2; g++) {
                for (int e = 0; e < 2; e++) {
                    const Spot s = kPatrol[g][e];
                    const Spot o = kPatrol[g][1 - e];
                    pads[g][e] = b.pad({{ox + s.x, 0, oz + s.z},
                                        tileAt(i, j, s.x, s.z),
                                        {0, 1, 0},
                                        {o.x > s.x ? 1.0f : -1.0f, 0, 0}});
                }
            }
            for (int k = 0; k < 4; k++) {
                groupWaypoints.push_back(
                    b.waypoint(pads[k / 2][k % 2], {w0 + (k + 1) % 4, w0 + (k + 3) % 4}, room));
            }
            for (int g = 0; g < 2; g++, guard++) {
                const uint8_t pathId = static_cast<uint8_t>(guard + 1);
                b.path({w0 + 2 * g, w0 + 2 * g + 1}, pathId);
                const int32_t list = kBusyFirstList + guard;
                // The patrol starts first: the watch loop keeps a guard that stands where it is.
                constexpr u8 kStartPatrol = 32;
                std::vector<u8> bytes = {kStartPatrol, pathId};
                const std::vector<u8> watch = tst::patrolAndWatchList(list, pathId);
                bytes.insert(bytes.end(), watch.begin(), watch.end());
                b.aiList(bytes, list);
                // Body 0, head 42; hearing 0 (health 0), vision 1 (100 world units), no flags.
                const int rec = b.record(9);
                b.word(rec, 1) = static_cast<uint32_t>(guard + 1) | static_cast<uint32_t>(pads[g][0]) << 16;
                b.word(rec, 2) = 0u | static_cast<uint32_t>(list) << 16;
                b.word(rec, 3) = 0xFFFFFFFFu;
                b.word(rec, 4) = 0u | 1u << 16;
                b.word(rec, 5) = 0u | 42u << 16;
            }
            b.group({}, groupWaypoints);
            for (int k = 0; k < 5; k++) {
                const Spot s = kProps[k];
                const int pad = b.pad({{ox + s.x, 0, oz + s.z}, tileAt(i, j, s.x, s.z)});
                b.object(3, kModels[k], static_cast<int16_t>(pad), 0, 0, kScales[k]);
            }
        }
    }
    return b.bytes();
}

} // namespace synth
