// One frame's prop passes over 40 animated guards and 300 objects on a stand-tile floor: the
// logic pass, the per-player pass (each guard's tick: action, animation with root motion over
// the floor, rooms, joint matrices and hit list), the on-screen rebuild and the pickup pass.
// "tick_share" is the part of a 60 Hz tick one iteration takes; the goal is below 0.1. The
// player looks from the south across both rooms of guards, but only the first room is drawn, so
// its 20 guards are on screen and compute their matrices and the other 20 are culled by room.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrrecord.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/modelanim.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "game/prop/proppasses.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "model_scene.h"
#include "players.h"
#include "stan_builder.h"

namespace {

// Builds one stage of guards and objects, runs the prop passes on it frame after frame and reports
// the cost as a share of a tick. Body makes a single model and animation that the guards all
// share, while Stage owns the per-guard and per-object records and fills the game's globals with
// pointers to them. The benchmark function keeps one Stage for its whole life and calls frame()
// once per iteration, so the state left by one frame is the input of the next. The counters read
// at the end show how much work the last frame did.
constexpr s32 kGuards = 40;
constexpr s32 kObjects = 300;
constexpr int kLimbs = 3;
constexpr int kJointsPerLimb = 5;
constexpr int kJoints = kLimbs * kJointsPerLimb;
constexpr int kFrames = 30;

using Clock = std::chrono::steady_clock;

// A guard-sized body: a root and three limbs of five joints, each joint with a list.
struct Body {
    // Holds the model, its animation and the frame buffer that Stage allocates later, so it has to
    // outlive every Model set up from this body.
    tst::GfxArena arena{0x70800000};
    ModelFileHeader file{};
    std::vector<ModelJoint> joints;
    ModelSkeleton skeleton{};
    ModelAnimation anim{};

    Body() {
        tst::ModelFileBuilder b(0, 0);
        const tst::ModelRef verts = b.data(tst::quadVertices(-10, -10, 10, 10, 200, 100, 50));
        // Matrix 0 goes to the root and joint n takes matrix n + 1, so 15 joints end with a count
        // of 16, which becomes numMatrices.
        int matrix = 0;
        const int root =
            b.node(MODELNODE_OPCODE_HEADER, -1, b.header(static_cast<int16_t>(matrix++), 0, {}, 60.0f));
        for (int limb = 0; limb < kLimbs; limb++) {
            int parent = root;
            for (int j = 0; j < kJointsPerLimb; j++) {
                const int joint = limb * kJointsPerLimb + j;
                const int m = matrix++;
                // The new group becomes the parent of the next joint, which makes each limb a
                // chain of five. Only a limb's first joint is shifted sideways (0, 5 or 10); each
                // joint sits 12 above its parent.
                parent = b.node(MODELNODE_OPCODE_GROUP, parent,
                                b.group(j == 0 ? 5.0f * limb : 0, 12, 0, static_cast<uint16_t>(joint + 1),
                                        static_cast<int16_t>(m), -1, -1, 20));
                // The list node hangs off the joint just made and its index is dropped, so the
                // chain continues from the group and not from the list.
                b.node(MODELNODE_OPCODE_DL, parent, b.dlRecord(tst::quadList(b, verts, m), {}, verts, 4, 1));
            }
        }
        file.numMatrices = static_cast<s16>(matrix);
        tst::placeModel(b.build(), &file, arena);

        tst::placeTurningAnimation(arena, &file, kJoints, kFrames, &anim, joints, &skeleton);
    }
};

// Must not be copied, nor its vectors resized, after construction: props, models and globals hold
// raw pointers into them.
struct Stage {
    Body body;
    tst::StanFileBuilder floorPlan;
    std::unique_ptr<tst::StanFile> floor;
    std::vector<ChrRecord> guards = std::vector<ChrRecord>(kGuards);
    std::vector<Model> models = std::vector<Model>(kGuards);
    // One block of model state words per guard, because the shared file can't hold the state of 40
    // separate animations.
    std::vector<std::vector<u32>> words = std::vector<std::vector<u32>>(kGuards);
    std::vector<ObjectRecord> objects = std::vector<ObjectRecord>(kObjects);
    PropRecord* viewer = nullptr;
    Mtxf view{}, viewInverse{};
    u8* vtx = nullptr;

    Stage() {
        tst::setUpMemoryBanks();
        // One viewer, 300 objects and 40 guards need 341 props, which fits in 600. Both limits are
        // set before the tables are prepared.
        g_MaxProps = 600;
        g_MaxNumRooms = 8;
        init_load_objpos_table();
        initModelHitEntryFreeList();
        // Four rooms of 1000 x 1000, linked in a square.
        floorPlan.rect("p1a", 1, 0, 0, 1000, 1000);
        floorPlan.rect("p2a", 2, 1000, 0, 2000, 1000);
        floorPlan.rect("p3a", 3, 0, 1000, 1000, 2000);
        floorPlan.rect("p4a", 4, 1000, 1000, 2000, 2000);
        // Tiles are numbered from 0 in the order added, rooms from 1. Each link joins the two
        // edges on a shared border: edge 2 of tile 0 and edge 0 of tile 1 both lie on x = 1000.
        floorPlan.link(0, 2, 1, 0);
        floorPlan.link(2, 2, 3, 0);
        floorPlan.link(0, 1, 2, 3);
        floorPlan.link(1, 1, 3, 3);
        floor = std::make_unique<tst::StanFile>(floorPlan);

        tst::usePlayers(1);
        viewer = chrpropAllocate();
        viewer->type = PROP_TYPE_VIEWER;
        viewer->pos = {{1000.0f, 0.0f, -500.0f}};
        g_playerPointers[0]->prop = viewer;
        chrpropActivate(viewer);
        // The eye at (1000, 60, -500) turned half a turn about y, so it looks along +z; the
        // camera matrix is the inverse (the rotation is its own inverse).
        coord3d eye = {{1000.0f, -60.0f, -500.0f}};
        // The translation is the eye turned and negated, so only y changes sign: (1000, 60, -500)
        // maps to (-1000 + 1000, 60 - 60, 500 - 500), the origin. The diagonal is written
        // afterwards because this call resets it.
        matrix_4x4_set_identity_and_position(&eye, &view);
        view.m[0][0] = -1.0f;
        view.m[2][2] = -1.0f;
        coord3d back = {{1000.0f, 60.0f, -500.0f}};
        matrix_4x4_set_identity_and_position(&back, &viewInverse);
        viewInverse.m[0][0] = -1.0f;
        viewInverse.m[2][2] = -1.0f;
        currentPlayerSetMatrix10CC(&view);
        currentPlayerSetViewToWorldMtxf(&viewInverse);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(10, 90, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        tolvviewUpdateFrustumPlanes();
        g_BgRoomInfo[1].room_rendered = 1;

        vtx = static_cast<u8*>(body.arena.host(body.arena.alloc(DYN_VTX_HALF_BYTES * 2)));
        g_VtxBuffers[0] = vtx;
        g_VtxBuffers[1] = vtx + DYN_VTX_HALF_BYTES;
        // Marks the end of the second half; nothing may be written from here on.
        g_VtxBuffers[2] = vtx + 2 * DYN_VTX_HALF_BYTES;
        g_GfxActiveBufferIndex = 0;

        for (s32 i = 0; i < kObjects; i++) {
            ObjectRecord& o = objects[static_cast<size_t>(i)];
            PropRecord* p = chrpropAllocate();
            p->type = PROP_TYPE_OBJ;
            p->obj = &o;
            o.prop = p;
            o.header.type = PROPDEF_PROP;
            p->pos = {
                {static_cast<f32>(i % 20) * 100.0f + 50.0f, 0.0f, static_cast<f32>(i / 20) * 130.0f + 10.0f}};
            // Tile and room come from the same two comparisons and must stay in step. Object 170
            // stands at (1050, 1050), so it gets tile 1 + 2 = 3 and room 4.
            p->stan = floor->tile((p->pos.x >= 1000.0f ? 1 : 0) + (p->pos.z >= 1000.0f ? 2 : 0));
            p->rooms[0] = static_cast<u8>(1 + (p->pos.x >= 1000.0f ? 1 : 0) + (p->pos.z >= 1000.0f ? 2 : 0));
            p->rooms[1] = kPropRoomsEnd;
            p->flags = PROPFLAG_ENABLED | (i % 2 == 0 ? PROPFLAG_ONSCREEN : 0);
            // 37 and 300 share no factor, so the 300 depths are all different and out of creation
            // order: object 1 has 37, object 9 has 33.
            p->zDepth = static_cast<f32>((i * 37) % 300);
            chrpropRegisterRooms(p);
            chrpropActivate(p);
        }
        for (s32 i = 0; i < kGuards; i++) {
            ChrRecord& g = guards[static_cast<size_t>(i)];
            Model& m = models[static_cast<size_t>(i)];
            std::vector<u32>& w = words[static_cast<size_t>(i)];
            w.assign(static_cast<size_t>(body.file.numRecords), 0);
            animInit(&m, &body.file, w.data());
            m.rwdatalen = body.file.numRecords;
            m.chr = &g;
            m.scale = 0.1f;
            // Start frames are staggered so that the guards are not all in the same pose; with 30
            // frames, guard 30 starts again at frame 0.
            modelSetAnimation(&m, &body.anim, 0, static_cast<f32>(i % kFrames), 0.5f, 0);
            modelSetAnimLooping(&m, 0, 0);
            sub_GAME_7F06FF5C(&m, 1);
            PropRecord* p = chrpropAllocate();
            p->type = PROP_TYPE_CHR;
            p->chr = &g;
            p->flags = PROPFLAG_ENABLED;
            p->pos = {{100.0f + 45.0f * static_cast<f32>(i), 0.0f, 300.0f + 30.0f * static_cast<f32>(i % 7)}};
            // Guard 19 stands at x = 955 on tile 0 and guard 20 at exactly 1000, which counts as
            // tile 1, so the split is 20 and 20. The tile has to be set before chrDetectRooms,
            // which fills in the rooms that objects get by hand.
            p->stan = floor->tile(p->pos.x >= 1000.0f ? 1 : 0);
            g.chrnum = static_cast<s16>(i);
            g.model = &m;
            g.prop = p;
            g.actiontype = ACT_STAND;
            g.chrwidth = 20.0f;
            g.chrheight = 185.0f;
            g.fadealpha = 255;
            g.flinchcnt = -1;
            g.aireturnlist = -1;
            g.aimendcount = 0;
            g.chrflags = CHRFLAG_INIT;
            setsuboffset(&m, &p->pos);
            chrDetectRooms(&g);
            chrpropActivate(p);
        }
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_JP_GlobalTimerDelta = 1.0f;
    }

    void frame() {
        // Rewinds to the start of the buffer before anything is built. Without it the frames would
        // pile up until they ran past the end; with it, what the last frame built is overwritten.
        g_GfxMemPos = g_VtxBuffers[0];
        chrpropTick();
        propsTick();
        chraiUpdateOnscreenPropCount();
        propsTickPlayer();
    }
};

double tickShare(const benchmark::State& state, Clock::duration spent) {
    const double perIteration =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    // Multiplying by 60 divides by the length of a tick: 500 microseconds per iteration gives
    // 0.03.
    return perIteration * 60.0;
}

void BM_PropPasses40x300(benchmark::State& state) {
    // Built once and never freed, since the library may call this function several times and the
    // globals keep pointing into the stage. Setup stays outside the timed part, and a later call
    // carries on from the earlier one's last frame.
    static Stage* stage = new Stage();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        stage->frame();
        benchmark::DoNotOptimize(g_OnScreenPropCount);
        benchmark::ClobberMemory();
    }
    state.counters["tick_share"] = tickShare(state, Clock::now() - start);
    state.counters["on_screen"] = g_OnScreenPropCount;
    s32 listed = 0;
    for (const ChrRecord& g : stage->guards) {
        // Counted after the last frame only, as a check that the expected guards were really
        // processed.
        listed += g.field_20 != nullptr ? 1 : 0;
    }
    state.counters["guards_with_hit_lists"] = listed;
    state.counters["anim_frame_guard0"] = modelGetAnimFrame(stage->guards[0].model);
}
BENCHMARK(BM_PropPasses40x300)->Unit(benchmark::kMicrosecond);

} // namespace
