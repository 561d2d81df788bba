// Background files for tests (see bg_builder.h).
#include "bg_builder.h"

#include "stage9_stan.h"

#include <cmath>
#include <cstring>

#include "assets_synth/synth_files.h"
#include "busy_stage.h"
#include "props_stage_a.h"
#include "props_stage_c.h"
#include "stage9_models.h"
#include "props_stage_b.h"
#include "security_models.h"
#include "stage9_setup.h"
#include "cartridge.h"
#include "stage9_stan.h"

namespace tst {

namespace {

// Assembles stage background files in memory as plain strings. The builder's build step appends
// the tables and then the compressed room blocks, noting each offset as it goes, and only
// afterwards writes the header, room rows and portal rows, because their addresses are known by
// then. Console data is appended big-endian, while table values overwrite bytes already present,
// little-endian. The synthetic stage 9 fills such a builder with quads and portals, and the final
// function turns a built-file id into the bytes of that file.
void be16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xFF));
}

void be32(std::string& s, uint32_t v) {
    be16(s, static_cast<uint16_t>(v >> 16));
    be16(s, static_cast<uint16_t>(v & 0xFFFF));
}

// Pads with zero bytes up to the next multiple of `a`, counted from the start of the string, so
// the result is an aligned file offset only when `s` holds the file from its first byte. `a` must
// not be 0.
void align(std::string& s, size_t a) {
    while (s.size() % a != 0) {
        s.push_back('\0');
    }
}

} // namespace

// The first word holds count - 1 from bit 20 and the byte length below it; the second is the
// address in segment 0x0E, at 16 bytes a vertex. bgVtx(4, 4) gives 0x04300040, 0x0E000040. A count
// of 0 would wrap and overwrite the opcode bits.
BgCmd bgVtx(uint32_t first, uint32_t count) {
    return {0x04000000u | ((count - 1) << 20) | (count * 16), 0x0E000000u + first * 16};
}
// Slots are stored times 10, one byte each: (1, 2, 3) gives 0x000A141E. A slot above 25 would
// spill into its neighbour's byte.
BgCmd bgTri(uint32_t a, uint32_t b, uint32_t c) {
    return {0xBF000000u, (a * 10) << 16 | (b * 10) << 8 | (c * 10)};
}
// Triangle j keeps its first two corners in byte j of w1 and its third in nibble j of w0. {0, 1,
// 2} and {0, 2, 3} give w0 = 0xB1000032 and w1 = 0x00002010. Triangles after the fourth are
// dropped silently, and slots are cut to four bits.
BgCmd bgTri4(const std::vector<std::array<uint32_t, 3>>& tris) {
    BgCmd c{0xB1000000u, 0};
    for (size_t j = 0; j < tris.size() && j < 4; j++) {
        c.w1 |= (tris[j][0] & 15) << (8 * j) | (tris[j][1] & 15) << (8 * j + 4);
        c.w0 |= (tris[j][2] & 15) << (4 * j);
    }
    return c;
}
BgCmd bgEnd() {
    return {0xB8000000u, 0};
}

// Six 16-bit fields and four colour bytes make the 16 bytes per vertex that bgVtx counts with.
std::string bgVertexBytes(const std::vector<BgVertex>& v) {
    std::string s;
    for (const BgVertex& x : v) {
        be16(s, static_cast<uint16_t>(x.x));
        be16(s, static_cast<uint16_t>(x.y));
        be16(s, static_cast<uint16_t>(x.z));
        be16(s, x.flag);
        be16(s, static_cast<uint16_t>(x.s));
        be16(s, static_cast<uint16_t>(x.t));
        s.append(reinterpret_cast<const char*>(x.rgba), 4);
    }
    return s;
}

std::string bgListBytes(const std::vector<BgCmd>& cmds) {
    std::string s;
    for (const BgCmd& c : cmds) {
        be32(s, c.w0);
        be32(s, c.w1);
    }
    return s;
}

// Overwrites and never grows the string, so the four bytes at `off` must already exist; build()
// appends zeros first for that reason.
void putLe32(std::string& s, uint32_t off, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void putLeF32(std::string& s, uint32_t off, float v) {
    uint32_t u;
    // Copies the float's bit pattern; an assignment would convert its value to an integer.
    std::memcpy(&u, &v, 4);
    putLe32(s, off, u);
}

uint32_t getLe32(const std::string& s, uint32_t off) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the
        // higher bytes where char is signed.
        v |= static_cast<uint32_t>(static_cast<uint8_t>(s[off + i])) << (8 * i);
    }
    return v;
}

// Offsets collect in a local layout that replaces layout_ at the end, so a second build starts
// from empty lists and does not add to the first one's.
std::string BgFileBuilder::build() {
    BgLayout L;
    const uint32_t n = static_cast<uint32_t>(rooms.size()) + 1; // the room count, room 0 included
    std::string s(0x20, '\0');
    // Room table: row 0, the rooms, the end row, a zero row.
    L.roomTable = static_cast<uint32_t>(s.size());
    // Three rooms make n = 4 and six rows of 24 bytes: row 0, rows 1 to 3, the end row 4 and the
    // zero row 5.
    s.append(24 * (n + 2), '\0');
    align(s, 8);
    L.portalTable = static_cast<uint32_t>(s.size());
    // One row more than there are portals; the last is never filled in and stays zero.
    s.append(16 * (portals.size() + 1), '\0');
    for (const BgPortal& p : portals) {
        align(s, 4);
        L.polygons.push_back(static_cast<uint32_t>(s.size()));
        // The point count takes a single byte, and three zeros after it keep the floats on a
        // multiple of 4. A four-point portal takes 4 + 48 = 52 bytes.
        s.push_back(static_cast<char>(p.pts.size()));
        s.append(3, '\0');
        for (const auto& pt : p.pts) {
            for (float f : pt) {
                s.append(4, '\0');
                putLeF32(s, static_cast<uint32_t>(s.size() - 4), f);
            }
        }
    }
    align(s, 4);
    if (!vis.empty()) {
        L.vis = static_cast<uint32_t>(s.size());
        for (const BgVis& v : vis) {
            s.push_back(static_cast<char>(v.type));
            s.push_back(static_cast<char>(v.length));
            s.append(6, '\0');
            // Needs the polygon offsets, so the portals must be laid out before the visibility
            // entries. `portal` must be a valid index into portals or negative.
            const uint32_t arg = v.portal >= 0 ? kBgSeg + L.polygons[v.portal] : static_cast<uint32_t>(v.arg);
            putLe32(s, static_cast<uint32_t>(s.size() - 4), arg);
        }
        s.append(8, '\0'); // the end entry
    }
    if (!roomFloats.empty()) {
        L.roomFloats = static_cast<uint32_t>(s.size());
        for (float f : roomFloats) {
            s.append(4, '\0');
            putLeF32(s, static_cast<uint32_t>(s.size() - 4), f);
        }
    }
    align(s, 16);
    L.primaryEnd = static_cast<uint32_t>(s.size());
    // Vertex blocks, then the lists room by room.
    for (const BgRoom& r : rooms) {
        // Offset 0 can stand for no block because the header occupies it. The room row then gets a
        // plain 0, without the segment added.
        L.vtxBlock.push_back(r.vtx.empty() ? 0 : static_cast<uint32_t>(s.size()));
        if (!r.vtx.empty()) {
            s += wzCompress(bgVertexBytes(r.vtx));
            align(s, 16);
        }
    }
    const uint32_t vtxEnd = static_cast<uint32_t>(s.size());
    for (const BgRoom& r : rooms) {
        // Unlike the vertex block and the second list, the primary list is written even when it is
        // empty, so its address is never 0.
        L.priBlock.push_back(static_cast<uint32_t>(s.size()));
        s += wzCompress(bgListBytes(r.pri));
        align(s, 16);
        L.secBlock.push_back(r.sec.empty() ? 0 : static_cast<uint32_t>(s.size()));
        if (!r.sec.empty()) {
            s += wzCompress(bgListBytes(r.sec));
            align(s, 16);
        }
    }
    L.end = static_cast<uint32_t>(s.size());

    // Header.
    putLe32(s, 0, wholeStageDl);
    putLe32(s, 4, kBgSeg + L.roomTable);
    putLe32(s, 8, kBgSeg + L.portalTable);
    putLe32(s, 12, vis.empty() ? 0 : kBgSeg + L.vis);
    putLe32(s, 16, roomFloats.empty() ? 0 : kBgSeg + L.roomFloats);
    // Rooms.
    const auto row = [&](uint32_t i) { return L.roomTable + 24 * i; };
    for (uint32_t i = 0; i < rooms.size(); i++) {
        // Row 0 belongs to room 0, so rooms[0] goes to row 1, at 0x20 + 24 = 0x38.
        const uint32_t at = row(i + 1);
        putLe32(s, at, L.vtxBlock[i] ? kBgSeg + L.vtxBlock[i] : 0);
        putLe32(s, at + 4, kBgSeg + L.priBlock[i]);
        putLe32(s, at + 8, L.secBlock[i] ? kBgSeg + L.secBlock[i] : 0);
        for (int a = 0; a < 3; a++) {
            putLeF32(s, at + 12 + 4 * a, rooms[i].pos[a]);
        }
    }
    // The end row gives addresses just past the last vertex block and past the last list, so the
    // addresses in the table also bound the final room's data.
    putLe32(s, row(n), kBgSeg + vtxEnd);
    putLe32(s, row(n) + 4, kBgSeg + L.end);
    putLe32(s, row(n) + 8, kBgSeg + L.end);
    // Portals.
    for (uint32_t i = 0; i < portals.size(); i++) {
        const uint32_t at = L.portalTable + 16 * i;
        putLe32(s, at, kBgSeg + L.polygons[i]);
        // The polygon address fills the low half of an 8-byte slot whose upper half stays zero,
        // which puts the room numbers at byte 8.
        s[at + 8] = static_cast<char>(portals[i].room1);
        s[at + 9] = static_cast<char>(portals[i].room2);
        s[at + 10] = static_cast<char>(portals[i].cb1);
        s[at + 11] = static_cast<char>(portals[i].cb2);
    }
    layout_ = L;
    return s;
}

namespace {

constexpr float kStage9Scale = 0.5393143f;

// Rounds to the nearest file unit: 200 becomes 107.86 and is stored as 108, 20 becomes 10.79 and
// is stored as 11.
int16_t f(float world) {
    return static_cast<int16_t>(std::lround(world * kStage9Scale));
}

// A quad of four world points as four vertices and two triangles.
void quad(BgRoom& r, const std::array<std::array<float, 3>, 4>& p, const uint8_t rgb[3]) {
    // Taken before the vertices are added, so it is the index of this quad's first one. Each quad
    // loads its own four into slots 0 to 3, which is why the triangle indices are the same every
    // time. The points must run round the edge, since both triangles share the diagonal from 0 to
    // 2.
    const uint32_t first = static_cast<uint32_t>(r.vtx.size());
    for (const auto& q : p) {
        r.vtx.push_back({f(q[0]), f(q[1]), f(q[2]), 0, 0, 0, {rgb[0], rgb[1], rgb[2], 255}});
    }
    r.pri.push_back(bgVtx(first, 4));
    r.pri.push_back(bgTri4({{0, 1, 2}, {0, 2, 3}}));
}

} // namespace

// A room list's own drawing state: one-cycle mode, opaque depth-tested surfaces, the shade
// colour, smooth shading with depth, no lighting (the vertex colours are the picture) and no
// culling (the quads wind either way).
void roomState(BgRoom& r) {
    r.pri.push_back({0xE7000000u, 0});
    r.pri.push_back({0xBA001402u, 0x00000000u});
    r.pri.push_back({0xB900031Du, 0x00552078u});
    r.pri.push_back({0xFCFFFFFFu, 0xFFFE793Cu});
    r.pri.push_back({0xB6000000u, 0x00023000u});
    r.pri.push_back({0xB7000000u, 0x00000205u});
}

BgFileBuilder synthStage9Background() {
    BgFileBuilder b;
    const uint8_t red[3] = {200, 40, 40};
    const uint8_t green[3] = {40, 200, 40};
    BgRoom r1;
    roomState(r1);
    quad(r1, {{{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}}}, red);
    quad(r1, {{{-200, 0, -200}, {-200, 200, -200}, {-200, 200, 200}, {-200, 0, 200}}}, red);
    quad(r1, {{{200, 0, -200}, {200, 0, 200}, {200, 200, 200}, {200, 200, -200}}}, red);
    quad(r1, {{{-200, 0, -200}, {200, 0, -200}, {200, 200, -200}, {-200, 200, -200}}}, red);
    // This wall is in three pieces, left, right and a strip above, leaving x -50..50, y 0..190
    // open to match portal 0.
    quad(r1, {{{-200, 0, 200}, {-50, 0, 200}, {-50, 200, 200}, {-200, 200, 200}}}, red);
    quad(r1, {{{50, 0, 200}, {200, 0, 200}, {200, 200, 200}, {50, 200, 200}}}, red);
    quad(r1, {{{-50, 190, 200}, {50, 190, 200}, {50, 200, 200}, {-50, 200, 200}}}, red);
    r1.pri.push_back(bgEnd());
    BgRoom r2;
    roomState(r2);
    quad(r2, {{{-200, 0, 200}, {200, 0, 200}, {200, 0, 400}, {-200, 0, 400}}}, green);
    // The riser of the step: it joins the floor at y 0 to the one at y 20.
    quad(r2, {{{-200, 0, 400}, {200, 0, 400}, {200, 20, 400}, {-200, 20, 400}}}, green);
    quad(r2, {{{-200, 20, 400}, {200, 20, 400}, {200, 20, 600}, {-200, 20, 600}}}, green);
    quad(r2, {{{-200, 0, 200}, {-200, 220, 200}, {-200, 220, 600}, {-200, 0, 600}}}, green);
    quad(r2, {{{200, 0, 200}, {200, 0, 600}, {200, 220, 600}, {200, 220, 200}}}, green);
    quad(r2, {{{-200, 0, 600}, {200, 0, 600}, {200, 220, 600}, {-200, 220, 600}}}, green);
    r2.pri.push_back(bgEnd());
    // Room 3 behind the door's doorway (x -50..50, y 20..210) in room 2's far wall. Room 2's
    // wall stays whole across it: it stands for the door's face, which is not drawn yet.
    const uint8_t blue[3] = {40, 40, 200};
    BgRoom r3;
    roomState(r3);
    quad(r3, {{{-200, 20, 600}, {200, 20, 600}, {200, 20, 1000}, {-200, 20, 1000}}}, blue);
    quad(r3, {{{-200, 20, 600}, {-200, 240, 600}, {-200, 240, 1000}, {-200, 20, 1000}}}, blue);
    quad(r3, {{{200, 20, 600}, {200, 20, 1000}, {200, 240, 1000}, {200, 240, 600}}}, blue);
    quad(r3, {{{-200, 20, 1000}, {200, 20, 1000}, {200, 240, 1000}, {-200, 240, 1000}}}, blue);
    quad(r3, {{{-200, 20, 600}, {-50, 20, 600}, {-50, 240, 600}, {-200, 240, 600}}}, blue);
    quad(r3, {{{50, 20, 600}, {200, 20, 600}, {200, 240, 600}, {50, 240, 600}}}, blue);
    r3.pri.push_back(bgEnd());
    // The order sets the room numbers that the portals below use: r1 is room 1.
    b.rooms = {r1, r2, r3};
    // Portal corners are scaled but not rounded, so they can lie up to half a unit from the wall
    // vertices: z is 107.86 here and 108 there.
    const float z = 200 * kStage9Scale, x = 50 * kStage9Scale, y = 190 * kStage9Scale;
    const float z3 = 600 * kStage9Scale, y3 = 20 * kStage9Scale, top3 = 210 * kStage9Scale;
    b.portals = {{1, 2, 0, 0, {{-x, 0, z}, {x, 0, z}, {x, y, z}, {-x, y, z}}},
                 {2, 3, 0, 0, {{-x, y3, z3}, {x, y3, z3}, {x, top3, z3}, {-x, top3, z3}}}};
    return b;
}

} // namespace tst

namespace synth {

// An id that matches none of the cases gives an empty string.
std::string synthBuiltFileBytes(int built) {
    if (built == kSynthStage9Bg) {
        return tst::synthStage9Background().build();
    }
    if (built == kSynthStage9Setup) {
        return synthStage9SetupFile();
    }
    if (built == kSynthStage33Setup) {
        return synthStage33SetupFile();
    }
    if (built == kSynthStage23Setup) {
        return synthStage23SetupFile();
    }
    if (built == kSynthPropsStageASetup) {
        return synthPropsStageASetupFile();
    }
    if (built == kSynthPropCrate || built == kSynthPropTable || built == kSynthPropBox) {
        return built == kSynthPropCrate   ? synthCrateModelFile()
               : built == kSynthPropTable ? synthTableModelFile()
                                          : synthBoxModelFile();
    }
    if (built == kSynthPropPane) {
        return synthPaneModelFile();
    }
    if (built == kSynthPropMonitor || built == kSynthPropVehicle) {
        return built == kSynthPropMonitor ? synthMonitorModelFile() : synthVehicleModelFile();
    }
    if (built == kSynthPropCamera || built == kSynthPropAutogun) {
        return built == kSynthPropCamera ? synthCameraModelFile() : synthAutogunModelFile();
    }
    if (built == kSynthPropsStageCSetup) {
        return synthPropsStageCSetupFile();
    }
    if (built == kSynthPropWindowDoor || built == kSynthPropRegen) {
        return built == kSynthPropWindowDoor ? synthWindowDoorModelFile() : synthRegenModelFile();
    }
    if (built == kSynthMpSetup) {
        return synthMpSetupFile();
    }
    if (built == kSynthBusyBg || built == kSynthBusyStan || built == kSynthBusySetup) {
        return built == kSynthBusyBg     ? synthBusyStageBackground()
               : built == kSynthBusyStan ? synthBusyStageStanFile()
                                         : synthBusyStageSetupFile();
    }
    if (built == kSynthChrBody || built == kSynthChrHead) {
        return built == kSynthChrBody ? synthBodyModelFile() : synthHeadModelFile();
    }
    if (built == kSynthChrCostumeBody || built == kSynthChrCostumeHead) {
        // The costume head uses the same model file as the ordinary head; only the body differs.
        return built == kSynthChrCostumeBody ? synthCostumeBodyModelFile() : synthHeadModelFile();
    }
    if (built == kSynthGunPistol || built == kSynthGunFist) {
        return built == kSynthGunPistol ? synthPistolModelFile() : synthFistModelFile();
    }
    if (built == kSynthWatchHand) {
        return synthWatchHandModelFile();
    }
    if (built == kSynthPropDoor) {
        return synthDoorPropModelFile();
    }
    if (built == kSynthGunHandgun) {
        return synthHandgunModelFile();
    }
    if (built == kSynthFolder) {
        return synthFolderModelFile();
    }
    return built == kSynthStage9Stan ? synthStage9StanFile() : std::string();
}

} // namespace synth
