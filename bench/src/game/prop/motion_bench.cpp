// The blocked test of a moving door with 300 props registered in its two rooms (260 objects
// with four-sided outlines, none touching the door, and 40 guards beside it), the worst case a
// swinging door meets every tick. "tick_share" is the part of a 60 Hz tick one test takes (the
// goal is below 0.005).
// The deformation of a destroyed object's node of 2,000 vertices, its copy taken from a vertex
// store large enough for two (the goal: "tick_share" below 0.03).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/vtxstore.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objects.h"
#include "game/prop/objmotion.h"
#include "game/prop/prop_limits.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "stan_builder.h"

namespace {

constexpr s32 kObjects = 260;
constexpr s32 kGuards = 40;

// The props hold raw pointers into these vectors, which are therefore sized once and never grow.
// Entry 0 of `objs` and `blocks` is the door's and crate `i` uses entry i + 1, hence the one
// extra.
struct DoorStage {
    tst::StanFileBuilder floor;
    std::unique_ptr<tst::StanFile> file;
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kObjects + 1);
    std::vector<collision_data> blocks = std::vector<collision_data>(kObjects + 1);
    std::vector<ChrRecord> chrs = std::vector<ChrRecord>(kGuards);
    PropRecord* door = nullptr;

    // The floor is built before any prop is added, because `place` looks up its tiles. The 600
    // props allowed cover the door, 260 crates and 40 guards.
    DoorStage() {
        tst::setUpMemoryBanks();
        g_MaxProps = 600;
        g_MaxNumRooms = 16;
        init_load_objpos_table();
        // The two tiles meet at x 0, right under the door, which spans x -10 to 10.
        floor.rect("a", 1, -4000, -4000, 0, 4000, 0);
        floor.rect("b", 2, 0, -4000, 4000, 4000, 0);
        file = std::make_unique<tst::StanFile>(floor);
        door = add(PROP_TYPE_DOOR, PROPDEF_DOOR, -10, -60, 10, 60, 0);
        // Thirty crates to a row, 200 units apart: crate 95 is in column 5 of row 3, with its
        // corner at x -2000, z 900. The nearest row starts at z 300 and the door ends at z 60, so
        // no outline meets it.
        for (s32 i = 0; i < kObjects; i++) {
            // A grid of crates away from the door, which stands at the middle.
            const f32 x = -3000.0f + 200.0f * static_cast<f32>(i % 30);
            const f32 z = 300.0f + 200.0f * static_cast<f32>(i / 30);
            add(PROP_TYPE_OBJ, PROPDEF_PROP, x, z, x + 50, z + 50, i + 1);
        }
        // The guards stand in a line from x -500 to 475 at z -200, which passes the door 140 units
        // from its end at z -60.
        for (s32 i = 0; i < kGuards; i++) {
            PropRecord* p = chrpropAllocate();
            ChrRecord& c = chrs[i];
            c.chrheight = 180;
            p->type = PROP_TYPE_CHR;
            p->chr = &c;
            p->pos = {{-500.0f + 25.0f * static_cast<f32>(i), 0.0f, -200.0f}};
            place(p);
        }
    }
    // Needs the position set, since the sign of x picks the tile; a prop at exactly 0, such as the
    // door, gets the second. Every prop is registered in both rooms whatever its tile, so either
    // room's list holds them all. The list of rooms must be ended before it is registered.
    void place(PropRecord* p) {
        p->stan = file->tile(p->pos.x < 0 ? 0 : 1);
        p->rooms[0] = 1;
        p->rooms[1] = 2;
        p->rooms[2] = kPropRoomsEnd;
        chrpropRegisterRooms(p);
    }
    // `i` picks both the record and the outline, so it must be different for each call; a repeated
    // one would overwrite the outline of an earlier prop.
    PropRecord* add(PROP_TYPE type, u8 def, f32 x0, f32 z0, f32 x1, f32 z1, s32 i) {
        PropRecord* p = chrpropAllocate();
        ObjectRecord& o = objs[i];
        collision_data& cd = blocks[i];
        cd.edges = 4;
        // The corners go round the rectangle in order, so that each one and the next make a side;
        // swapping two would cross the outline.
        cd.polygon[0] = {x0, z0}, cd.polygon[1] = {x1, z0}, cd.polygon[2] = {x1, z1},
        cd.polygon[3] = {x0, z1};
        cd.bottom = 0, cd.top = 200;
        o.header.type = def;
        o.ptr_allocated_collisiondata_block = &cd;
        o.prop = p;
        p->type = type;
        p->obj = &o;
        p->pos = {{(x0 + x1) / 2, 0.0f, (z0 + z1) / 2}};
        place(p);
        return p;
    }
};

using Clock = std::chrono::steady_clock;

void BM_DoorFreeTest(benchmark::State& state) {
    DoorStage stage;
    s32 free = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        free = sub_GAME_7F0448A8(stage.door);
        benchmark::DoNotOptimize(free);
    }
    const double perTest =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    // Shows which answer the timing stands for, as a test that stopped early at a hit would not
    // have gone through all the props.
    state.counters["free"] = free;
    state.counters["props"] = kObjects + kGuards;
    // A test of 83 us gives about 0.005, the goal.
    state.counters["tick_share"] = perTest * 60.0;
}
BENCHMARK(BM_DoorFreeTest);

} // namespace

namespace {

constexpr s32 kDeformVertices = 2000;

// One node with collision of kDeformVertices vertices on a 40 x 50 grid, two storeys high.
struct DeformStage {
    std::vector<Vertex> file = std::vector<Vertex>(kDeformVertices);
    // The size is stored as an s16 below: 6,000 fits, but more than 10,922 vertices to a node
    // would overflow it.
    std::vector<Vertex> storeVertices = std::vector<Vertex>(3 * kDeformVertices);
    unk_09B7A0_struct_parent records[4] = {};
    ModelRoData_DisplayList_CollisionRecord rec{};
    ModelNode node{};
    ModelFileHeader header{};
    // The model's read-write words, seen by the deform as its collision record.
    union {
        u32 words[4];
        ModelRwData_DisplayList_CollisionRecord rec;
    } datas{};
    Model model{};
    ObjectRecord obj{};
    PropRecord* prop = nullptr;

    // Links the members to each other and to g_VtxStores by address, from the object through
    // model, header and node to the vertices, so a stage must not be copied or moved after this.
    DeformStage() {
        tst::setUpMemoryBanks();
        g_MaxProps = 600;
        g_MaxNumRooms = 16;
        init_load_objpos_table();
        // Vertex 85 is in column 5 of row 2, which gives x 50, y 10 and, from 85 % 7, z 1. The
        // grid spans 390 by 245 units.
        for (s32 i = 0; i < kDeformVertices; i++) {
            file[i].coord.x = static_cast<s16>(10 * (i % 40));
            file[i].coord.y = static_cast<s16>(5 * (i / 40));
            file[i].coord.z = static_cast<s16>(i % 7);
            file[i].r = file[i].g = file[i].b = 128;
            file[i].a = 255;
        }
        // The first record spans the whole store; the other three have no vertices and hold -1
        // where the first has 0.
        records[0] = {storeVertices.data(), nullptr, 0, static_cast<s16>(storeVertices.size()), 0, -1, -1};
        for (s32 i = 1; i < 4; i++) {
            records[i] = {nullptr, nullptr, 0, 0, -1, -1, -1};
        }
        g_VtxStores[0] = {VTXSTORE_DEFORM,
                          records,
                          storeVertices.data(),
                          4,
                          static_cast<s16>(storeVertices.size()),
                          static_cast<s16>(storeVertices.size())};
        rec.Vertices = file.data();
        rec.numVertices = kDeformVertices;
        node = ModelNode{MODELNODE_OPCODE_DLCOLLISION,
                         {},
                         reinterpret_cast<ModelRoData*>(&rec),
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};
        header.RootNode = &node;
        model.obj = &header;
        model.datas = datas.words;
        model.rwdatalen = 4;
        model.scale = 1.0f;
        // The model starts out on the file's own vertices, which is what lets `inUse` tell later
        // whether it has been given a copy.
        datas.rec.Vertices = file.data();
        matrix_4x4_set_identity(&obj.mtx);
        obj.model = &model;
        obj.header.state = PROPSTATE_DESTROYED;
        prop = chrpropAllocate();
        prop->type = PROP_TYPE_OBJ;
        prop->obj = &obj;
        obj.prop = prop;
    }
    Vertex* inUse() { return datas.rec.Vertices; }
};

void BM_Deform(benchmark::State& state) {
    DeformStage stage;
    s32 copies = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        objDeform(&stage.obj, 3);
        // Counts the iterations that end with the node off the file's vertices, so "deformed" is 1
        // when all of them do. The record is not pointed back in between, and each iteration
        // starts from what the last one left.
        copies += stage.inUse() != stage.file.data() ? 1 : 0;
        benchmark::DoNotOptimize(stage.inUse());
    }
    const double perDeform =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["deformed"] = static_cast<double>(copies) / static_cast<double>(state.iterations());
    state.counters["vertices"] = kDeformVertices;
    // A deform of 500 us gives 0.03, the goal.
    state.counters["tick_share"] = perDeform * 60.0;
}
BENCHMARK(BM_Deform);

} // namespace
