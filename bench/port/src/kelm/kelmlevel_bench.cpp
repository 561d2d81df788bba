// The HD level build at stage load on a synthetic stage of 100 rooms: BM_KelmLevelBuild times
// kelmLevelLoad (the mesh replay of about 200,000 HD triangles, eight pictures, the game's own
// rooms read back, the geometry pass) and kelmLevelDoorsReady with 60 doors (the geometry pass
// again with the door gaps). Counters: "ms" per build against "goal_ms" (1,000), and the
// process's peak resident memory "peak_mib".
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bg_builder.h"
#include "bg_world.h"
#include "caff_builder.h"
#include "fixtures.h"
#include "game/player/player.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "kelm/kelm.h"
#include "kelm/kelm_rooms.h"
#include "kelm/kelm_testhooks.h"
#include "kelm/level/kelm_level.h"
#include "kelm/level/klg_level.h"
#include "mesh_builder.h"
#include "stage9_stan.h"
#include "tempdir.h"

namespace {

constexpr int kSide = 10;     // rooms along each axis
// A room's floor is 32 x 32 cells of two triangles, 2,048 in all, so 100 rooms give 204,800.
// Doubling this number makes four times the triangles.
constexpr int kCells = 32;    // HD floor cells along each side of a room
constexpr float kRoom = 1000; // background units a room's side
constexpr int kPictures = 8;
constexpr int kDoors = 60;
// Container positions are background units divided by this, so a room's side of 1,000 becomes
// about 4,320 HD units.
constexpr float kScale = 0.23148129880428314f; // stage 9's row

// Background file: each room a floor and four walls, as four-triangle commands.
std::string background() {
    tst::BgFileBuilder b;
    for (int r = 0; r < kSide * kSide; r++) {
        tst::BgRoom room;
        // Rooms go row by row along x, then z: room 37 sits at (7000, 0, 3000). The corners below
        // are relative to this position. container() and Doors use the same numbering, so the
        // three must change together.
        room.pos = {float(r % kSide) * kRoom, 0, float(r / kSide) * kRoom};
        const int16_t s = int16_t(kRoom);
        const int16_t quads[5][4][3] = {
            {{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}},
            {{0, 0, 0}, {0, 400, 0}, {0, 400, s}, {0, 0, s}},
            {{s, 0, 0}, {s, 0, s}, {s, 400, s}, {s, 400, 0}},
            {{0, 0, 0}, {s, 0, 0}, {s, 400, 0}, {0, 400, 0}},
            {{0, 0, s}, {s, 0, s}, {s, 400, s}, {0, 400, s}},
        };
        for (const auto& q : quads) {
            // Taken before the four corners are added, so it is the index of this quad's first
            // vertex: 0, 4, 8, 12, 16 over the five quads. The triangles below count from 0 within
            // the four vertices just loaded, not from the room's first.
            const uint32_t first = uint32_t(room.vtx.size());
            for (const auto& p : q) {
                room.vtx.push_back({p[0], p[1], p[2], 0, 0, 0, {128, 128, 128, 255}});
            }
            room.pri.push_back(tst::bgVtx(first, 4));
            room.pri.push_back(tst::bgTri4({{0, 1, 2}, {0, 2, 3}}));
        }
        room.pri.push_back(tst::bgEnd());
        b.rooms.push_back(room);
    }
    return b.build();
}

// The level container: every room's floor as a grid of cells, one draw per room.
std::string container() {
    tst::MeshStreamBuilder m;
    const int per = kCells + 1;
    std::vector<uint32_t> keys, vbs;
    for (int r = 0; r < kSide * kSide; r++) {
        std::string v;
        const float x0 = float(r % kSide) * kRoom, z0 = float(r / kSide) * kRoom;
        for (int j = 0; j < per; j++) {
            for (int i = 0; i < per; i++) {
                // The last column lands exactly on the next room's first: i = 32 in room 0 and i =
                // 0 in room 1 both give x = 1000, so the floors meet without a gap.
                const float x = x0 + kRoom * float(i) / kCells, z = z0 + kRoom * float(j) / kCells;
                std::string x24 = tst::vertex(24, x / kScale, 0, z / kScale);
                // Each vertex takes 24 bytes: the position first, two big-endian 16-bit texture
                // coordinates at 16 and 18, and four colour bytes from 20, all set to 0xFF. The
                // coordinates reach 32 * 64 = 2048, well inside a signed 16-bit value.
                tst::putBe16(x24, 16, uint16_t(i * 64));
                tst::putBe16(x24, 18, uint16_t(j * 64));
                for (int k = 20; k < 24; k++) {
                    x24[size_t(k)] = char(0xFF);
                }
                v += x24;
            }
        }
        vbs.push_back(m.vertexBuffer(24, v));
        std::vector<uint32_t> idx;
        for (int j = 0; j < kCells; j++) {
            for (int i = 0; i < kCells; i++) {
                // The cell's corners: b is one step along x from a, c one row on in z, d opposite
                // a. With 33 vertices a row, the first cell has 0, 1, 33 and 34 and gives
                // triangles 0 1 34 and 0 34 33.
                const uint32_t a = uint32_t(j * per + i), b = a + 1, c = a + uint32_t(per), d = c + 1;
                idx.insert(idx.end(), {a, b, d, a, d, c});
            }
        }
        keys.push_back(m.indexBuffer(idx));
    }
    m.passStart(false);
    for (int r = 0; r < kSide * kSide; r++) {
        m.bindTextures({{uint32_t(r % kPictures), 0, 0}});
        m.bindVertices(vbs[size_t(r)]);
        m.draw(4, uint32_t(kCells * kCells * 6), keys[size_t(r)]);
    }
    // The length must be given: the text holds zero bytes, and without it the string would end
    // after the first two bytes.
    m.gpu(std::string("\x3B\x80\0\0\x3B\x80\0\0\x3B\x80\0\0", 12));
    m.end();
    tst::CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    b.name("scene/stream");
    m.addTo(b, data, gpu, b.section(".stream"));
    const int zero[16] = {};
    for (int p = 0; p < kPictures; p++) {
        // One name serves two entries, the record in .data and the pixels in .gpu.
        const uint32_t nm = b.name("tex/bench_" + std::to_string(p));
        std::string blocks;
        for (int k = 0; k < 16 * 16; k++) {
            // All indices are zero, so each block is one flat colour, a different one for each
            // picture. 64 x 64 texels make 16 x 16 blocks of 8 bytes.
            blocks += tst::dxtColorBlock(uint16_t(0x1000 + 0x0841 * p), 0, zero);
        }
        b.file(nm, data, tst::textureRecord(18, 64, 64, 0, 1));
        b.file(nm, gpu, tst::tile(blocks, 16, 16, 8));
    }
    return b.build();
}

// Doors on bound pads in the walls between rooms, placed.
struct Doors {
    std::vector<u32> words;
    std::vector<BoundPadRecord> pads;
    char name[8] = "door";
    Doors() {
        constexpr size_t kWords = sizeof(DoorRecord) / 4;
        // One word more than the records need, for the end mark written after the last door.
        words.assign(kWords * kDoors + 1, 0);
        pads.resize(kDoors + 1);
        for (int d = 0; d < kDoors; d++) {
            DoorRecord* rec = reinterpret_cast<DoorRecord*>(words.data() + kWords * size_t(d));
            rec->base.header.type = PROPDEF_DOOR;
            rec->base.pad = s16(d);
            // Only a non-null mark: no PropRecord lies at this address, so nothing may read fields
            // through it.
            rec->base.prop = reinterpret_cast<PropRecord*>(this);
            rec->doorType = u16(d % 2 == 0 ? DOORTYPE_SLIDING : DOORTYPE_VERTICAL);
            BoundPadRecord& bp = pads[size_t(d)];
            const int room = d % (kSide * kSide);
            // The middle of the room's high-x wall: door 13 stands at (4000, 0, 1500).
            bp.pad.pos = {{(float(room % kSide) + 1) * kRoom, 0, (float(room / kSide) + 0.5f) * kRoom}};
            bp.pad.up = {{0, 1, 0}};
            bp.pad.look = {{1, 0, 0}};
            bp.pad.plink = name;
            const float box[6] = {-60, 60, 0, 200, -10, 10};
            std::memcpy(bp.bbox, box, sizeof box);
        }
        reinterpret_cast<PropDefHeaderRecord*>(&words.back())->type = PROPDEF_END;
        // The setup now points into this object's vectors, and the pads at its name, so it has to
        // stay alive and in place while the builds run.
        g_CurrentSetup.propDefs = reinterpret_cast<PropDefHeaderRecord*>(words.data());
        g_CurrentSetup.boundpads = pads.data();
    }
};

double peakMib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process, so benchmarks
    // run earlier in it count too.
    return double(u.ru_maxrss) / 1024.0;
}

void BM_KelmLevelBuild(benchmark::State& state) {
    setenv("QF_BIGDRAM", "1", 1);
    setenv("QF_KLROOMS", "0", 1);
    tst::TempDir top;
    const std::string dir = top.path() + "/files/new/background/bunker";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(top.path() + "/files/original");
    tst::writeFile(dir + "/default.bin", container());
    setenv("QF_KELMDUMP", (top.path() + "/files").c_str(), 1);
    kelmTestReset();
    kelmTestSetKeys(1, 0, 0, "");
    kelmInit();
    // The stage loaded once without the HD level; each build starts from its room table.
    tst::BgFiles files(background(), synth::synthStage9StanFile());
    tst::resetStageHeap(0x100000);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    g_CurrentStageToLoad = 9;
    const char* why = nullptr;
    if (!bgLoadFileChecked(9, &why)) {
        state.SkipWithError(why ? why : "the stage did not load");
        return;
    }
    // Copied while QF_KLROOMS is still 0, so the table holds the rooms as the plain load left
    // them.
    std::vector<s_room_info> table(g_BgRoomInfo, g_BgRoomInfo + g_MaxNumRooms);
    Doors doors;
    setenv("QF_KLROOMS", "1", 1);
    double seconds = 0;
    s32 served = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both resets are needed before each build, or the second would start from the state and
        // room table the first left behind. They run with the timer paused and before t0, so
        // neither time includes them.
        klg::resetForTest();
        std::copy(table.begin(), table.end(), g_BgRoomInfo);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        kelmLevelLoad(tst::kStage9BgName);
        kelmLevelDoorsReady();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Cleared each time, so the counter shows the last build's rooms and not a sum over
        // builds. The count starts at room 1, leaving entry 0 out.
        served = 0;
        for (s32 r = 1; r < klg::s_nrooms; r++) {
            served += klg::s_rooms[r].served;
        }
    }
    state.counters["ms"] = state.iterations() ? 1000.0 * seconds / double(state.iterations()) : 0;
    state.counters["goal_ms"] = 1000;
    state.counters["peak_mib"] = peakMib();
    state.counters["rooms_served"] = served;
    klg::resetForTest();
    portKelmRoomsResetForTest();
}

} // namespace

// The count is fixed at two builds, so "ms" is the mean of two.
BENCHMARK(BM_KelmLevelBuild)->Iterations(2)->Unit(benchmark::kMillisecond);
