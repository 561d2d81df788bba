// One animated instance of a kit-built model of a few hundred nodes (joints, levels of detail,
// switches, BSP nodes, display lists and collision lists) per iteration: the animation tick,
// the matrix pass and both drawing passes, as a character is drawn each frame. Items are the
// model's nodes.
#include <benchmark/benchmark.h>

#include "budget.h"

#include <cstring>
#include <string>
#include <vector>

#include "game/math/matrix.h"
#include "game/model/modelanim.h"
#include "game/model/modeldraw.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "model_scene.h"

namespace {

// Each limb adds 24 nodes: five joints of three nodes each (group, display list, collision list),
// then nine at its tip. With the root, ten limbs give 241 nodes.
constexpr int kLimbs = 10;
constexpr int kJointsPerLimb = 5;
constexpr int kJoints = kLimbs * kJointsPerLimb;
constexpr int kFrames = 30;

tst::ModelRef quad(tst::ModelFileBuilder& b, tst::ModelRef verts, int matrix) {
    return tst::quadList(b, verts, matrix);
}
// The same quad over the instance's vertex copy of a collision list (segment 4).
tst::ModelRef quadOverSegment4(tst::ModelFileBuilder& b, int matrix) {
    // Matrices are 64 bytes apart in segment 3, so matrix 9 is addressed as 0x03000000 + 576 =
    // 0x03000240.
    return b.displayList(tst::modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) +
                         tst::modelCmd(0x04300040, 0x04000000) + tst::modelCmd(0xBF000000, 10 << 8 | 20) +
                         tst::modelCmd(0xBF000000, 20 << 8 | 30) + tst::modelCmd(0xB8000000));
}

// Holds the model, its animation state and its output buffers together. `matrices` and `list`
// point into `arena`, and the set-up calls receive addresses of other members, so a built scene
// should stay where it is.
struct Scene {
    tst::GfxArena arena;
    ModelFileHeader file{};
    Model inst{};
    std::vector<u32> words;
    std::vector<ModelJoint> joints;
    ModelSkeleton skeleton{};
    ModelAnimation anim{};
    RenderPosView* matrices = nullptr;
    Gfx_le* list = nullptr;
    Mtxf view;
    int nodes = 0;

    Scene() {
        tst::ModelFileBuilder b(0, 0);
        const tst::ModelRef verts = b.data(tst::quadVertices(-10, -10, 10, 10, 200, 100, 50));
        const tst::ModelRef usage = b.zeros(8);
        int matrix = 0;
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(static_cast<int16_t>(matrix++)));
        // The root is made before `add` exists, so it is counted here. Later nodes must go through
        // `add` or the items figure comes out short.
        nodes = 1;
        auto add = [&](uint16_t opcode, int parent, tst::ModelRef rec) {
            nodes++;
            return b.node(opcode, parent, rec);
        };
        for (int limb = 0; limb < kLimbs; limb++) {
            int parent = root;
            int m = 0;
            for (int j = 0; j < kJointsPerLimb; j++) {
                const int joint = limb * kJointsPerLimb + j;
                // Matrix numbers are handed out in build order. The root takes 0, then the first
                // limb's joints take 1, 2 (with 3 and 4 as its extra pair), 5, 6 (with 7 and 8)
                // and 9. Nine a limb makes 91 in all.
                m = matrix++;
                // Every second joint is an elbow with a half-turn and a bend matrix.
                const bool elbow = j % 2 == 1;
                const int16_t half = elbow ? static_cast<int16_t>(matrix++) : -1;
                const int16_t bend = elbow ? static_cast<int16_t>(matrix++) : -1;
                const uint16_t flags = elbow ? (MODELGROUP_MTX_HAS_MATRIX1 | MODELGROUP_MTX_HAS_MATRIX2) : 0;
                // Each group becomes the parent of the next, so a limb is a chain. Only its first
                // joint is shifted sideways, by 5 units a limb: limb 3 starts at x = 15.
                parent = add(MODELNODE_OPCODE_GROUP | flags, parent,
                             b.group(j == 0 ? 5.0f * limb : 0, 12, 0, static_cast<uint16_t>(joint + 1),
                                     static_cast<int16_t>(m), half, bend, 20));
                add(MODELNODE_OPCODE_DL, parent, b.dlRecord(quad(b, verts, m), {}, verts, 4, 1));
                add(MODELNODE_OPCODE_DLCOLLISION, parent,
                    b.dlCollision(quadOverSegment4(b, m), {}, verts, 4, {}, 0, usage));
            }
            // At the end of the limb: two levels, a switched part and a BSP pair.
            const tst::ModelRef nearRec = b.lod(0, 500, {});
            const tst::ModelRef farRec = b.lod(500, 100000, {});
            const int nearLod = add(MODELNODE_OPCODE_LOD, parent, nearRec);
            const int farLod = add(MODELNODE_OPCODE_LOD, parent, farRec);
            b.ptr64(nearRec.plus(8), b.nodeRef(add(MODELNODE_OPCODE_DL, nearLod,
                                                   b.dlRecord(quad(b, verts, m), {}, verts, 4, 1))));
            b.ptr64(farRec.plus(8), b.nodeRef(add(MODELNODE_OPCODE_DL, farLod,
                                                  b.dlRecord(quad(b, verts, m), {}, verts, 4, 1))));
            const tst::ModelRef swRec = b.switchRec({});
            const int sw = add(MODELNODE_OPCODE_SWITCH, parent, swRec);
            b.ptr64(swRec,
                    b.nodeRef(add(MODELNODE_OPCODE_DL, sw, b.dlRecord(quad(b, verts, m), {}, verts, 4, 1))));
            const tst::ModelRef bspRec = b.bsp(0, 0, 0, 0, 0, 1, 0, {}, {});
            const int bsp = add(MODELNODE_OPCODE_BSP, parent, bspRec);
            b.ptr64(bspRec.plus(24),
                    b.nodeRef(add(MODELNODE_OPCODE_DL, bsp, b.dlRecord(quad(b, verts, m), {}, verts, 4, 1))));
            b.ptr64(bspRec.plus(32),
                    b.nodeRef(add(MODELNODE_OPCODE_DL, bsp, b.dlRecord(quad(b, verts, m), {}, verts, 4, 1))));
        }
        // The counter has passed the last number used, so it equals the matrix count, which also
        // sizes the `matrices` buffer below.
        file.numMatrices = static_cast<s16>(matrix);
        tst::placeModel(b.build(), &file, arena);

        // A looping walk: every joint turns about all three axes, a little more each frame.
        tst::placeTurningAnimation(arena, &file, kJoints, kFrames, &anim, joints, &skeleton);

        // Sized after `placeModel`, because the header starts zeroed and its record count is not
        // known before then.
        words.assign(static_cast<size_t>(file.numRecords), 0);
        animInit(&inst, &file, words.data());
        modelSetAnimation(&inst, &anim, 0, 0, 0.5f, 0);
        modelSetAnimLooping(&inst, 0, 0);

        matrices =
            static_cast<RenderPosView*>(arena.host(arena.alloc(sizeof(RenderPosView) * file.numMatrices)));
        list = static_cast<Gfx_le*>(arena.host(arena.alloc(sizeof(Gfx_le) * 8192)));
        // This offset is about 301 units long, within the near level's span of 0 to 500.
        coord3d eye = {{0, -20, -300}};
        matrix_4x4_set_identity_and_position(&eye, &view);
    }

    // One frame of the instance; returns the commands written.
    s64 frame() {
        // The tick comes first so that the matrix pass sees this frame's pose, and both drawing
        // passes follow the matrices they use.
        modelTickAnim(&inst, 1, 0);
        ModelRenderData rd{};
        rd.basemtx = &view;
        rd.zbufferenabled = 1;
        rd.mtxlist = matrices;
        // Every frame writes from the start of the same list. `rd` is kept between the two passes,
        // so `gdl` runs on from the first into the second and the difference returned covers both,
        // in commands rather than bytes.
        rd.gdl = list;
        rd.PropType = 4;
        subcalcmatrices(&rd, &inst);
        rd.flags = 1;
        subdraw(&rd, &inst);
        rd.flags = 2;
        subdraw(&rd, &inst);
        return rd.gdl - list;
    }
};

void BM_ModelDraw(benchmark::State& state) {
    // Built once and kept, since the library may call this function several times while choosing
    // an iteration count. The animation carries on from the previous call.
    static Scene* scene = new Scene();
    s64 commands = 0;
    bench::FramePercent frame(state);
    for (auto _ : state) {
        commands = scene->frame();
        benchmark::DoNotOptimize(commands);
        // Makes the compiler treat the matrices and commands in memory as observed; the returned
        // count alone would not cover them.
        benchmark::ClobberMemory();
    }
    // Counts nodes built, not nodes visited, so a part that a pass skips still counts as an item.
    state.SetItemsProcessed(state.iterations() * scene->nodes);
    state.counters["nodes"] = scene->nodes;
    state.counters["matrices"] = scene->file.numMatrices;
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_ModelDraw)->Unit(benchmark::kMicrosecond);

} // namespace
