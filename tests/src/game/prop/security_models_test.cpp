// The kit's monitor, vehicle, camera and autogun model files loaded as a stage loads them, read
// through the parts the screen drawing and the vehicle code use (the screen node, the wheels'
// groups on their own matrices, the wheel's and the body's boxes), and the camera's and the
// autogun's matrices built on them: the head turned towards its target, the barrels and their
// muzzles along the line the gun fires on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../model/model_fixture.h"
#include "assets_synth/synth_security.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/math/matrix.h"
#include "game/player/beam.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/model/modelmtx.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/security.h"
#include "game/stage/lv.h"
#include "game/prop/switchparts.h"
#include "game/stage/setup_models.h"
#include "players.h"
#include "security_models.h"
#include "stan_builder.h"

using namespace mdl;

namespace {

class SecurityModels : public testing::Test {
  protected:
    void SetUp() override {
        world_ = std::make_unique<ModelWorld>(std::vector<std::pair<std::string, std::string>>{
            {synth::kSynthMonitor.file, synth::synthMonitorModelFile()},
            {synth::kSynthVehicle.file, synth::synthVehicleModelFile()},
            {synth::kSynthCamera.file, synth::synthCameraModelFile()},
            {synth::kSynthAutogun.file, synth::synthAutogunModelFile()}});
        monitor_.numSwitches = synth::kSynthMonitorSwitches;
        monitor_.numMatrices = synth::kSynthMonitorMatrices;
        vehicle_.numSwitches = synth::kSynthVehicleSwitches;
        vehicle_.numMatrices = synth::kSynthVehicleMatrices;
        rows_[0] = {&monitor_, nm(synth::kSynthMonitor.file), 1.0f};
        rows_[1] = {&vehicle_, nm(synth::kSynthVehicle.file), 1.0f};
        camera_.numSwitches = synth::kSynthCameraSwitches;
        camera_.numMatrices = synth::kSynthCameraMatrices;
        autogun_.numSwitches = synth::kSynthAutogunSwitches;
        autogun_.numMatrices = synth::kSynthAutogunMatrices;
        rows_[2] = {&camera_, nm(synth::kSynthCamera.file), 1.0f};
        rows_[3] = {&autogun_, nm(synth::kSynthAutogun.file), 1.0f};
        savedTable_ = PitemZ_entries;
        savedCount_ = g_PitemZCount;
        PitemZ_entries = rows_;
        g_PitemZCount = 4;
        for (s32 row = 0; row < 4; row++) {
            ASSERT_EQ(modelLoad(row), 1) << row;
        }
    }
    void TearDown() override {
        PitemZ_entries = savedTable_;
        g_PitemZCount = savedCount_;
    }
    std::unique_ptr<ModelWorld> world_;
    // An instance of `file` at its own size, its matrices in `mtxs`.
    static Model instance(ModelFileHeader* file, RenderPosView* mtxs) {
        Model m{};
        m.obj = file;
        m.scale = 1.0f;
        m.render_pos = mtxs;
        return m;
    }
    static Mtxf identity() {
        Mtxf m{};
        matrix_4x4_set_identity(&m);
        return m;
    }
    static coord3d at(const Mtxf& m) { return {{m.m[3][0], m.m[3][1], m.m[3][2]}}; }
    ModelFileHeader monitor_{}, vehicle_{}, camera_{}, autogun_{};
    ItemModelFileRecord rows_[5] = {};
    ItemModelFileRecord* savedTable_ = nullptr;
    s32 savedCount_ = 0;
};

TEST_F(SecurityModels, TheMonitorsScreenIsSwitchZeroAQuadInADisplayListNodeWithCollision) {
    ModelNode* screen = partNode(&monitor_, 0);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(modelNodeKind(screen), MODELNODE_OPCODE_DLCOLLISION);
    const ModelRoData_DisplayList_CollisionRecord& r = screen->Data->DisplayListCollision;
    ASSERT_EQ(r.numVertices, 4);
    // Corners in the order the screen quad's texture corners take them: +x +y, -x +y, -x -y,
    // +x -y, just before the console's front face.
    const synth::SynthMonitorModel& m = synth::kSynthMonitor;
    const s16 x = static_cast<s16>(m.halfW - m.border), y0 = m.border,
              y1 = static_cast<s16>(m.height - m.border);
    const s16 want[4][2] = {{x, y1}, {static_cast<s16>(-x), y1}, {static_cast<s16>(-x), y0}, {x, y0}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(r.Vertices[k].coord.x, want[k][0]) << k;
        EXPECT_EQ(r.Vertices[k].coord.y, want[k][1]) << k;
        EXPECT_GT(r.Vertices[k].coord.z, 0) << k;
    }
}

TEST_F(SecurityModels, TheVehiclesWheelsSitAtTheirAxlesOnTheirOwnMatricesAndItsBoxesAreParts) {
    Model model{};
    model.obj = &vehicle_;
    model.scale = 1.0f;
    const synth::SynthVehicleModel& v = synth::kSynthVehicle;
    for (s32 n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        ModelNode* axle = partNode(&vehicle_, n);
        ASSERT_NE(axle, nullptr);
        ASSERT_EQ(modelNodeKind(axle), MODELNODE_OPCODE_GROUPSIMPLE);
        EXPECT_EQ(axle->Data->GroupSimple.Group1, n);
        const coord3d at = partOrigin(&model, n);
        EXPECT_FLOAT_EQ(at.x, (n % 2 == 1 ? -1.0f : 1.0f) * v.halfW);
        EXPECT_FLOAT_EQ(at.y, v.wheelR);
        EXPECT_FLOAT_EQ(at.z, (n <= 2 ? 1.0f : -1.0f) * v.axle);
    }
    const bbox* wheel = partBox(&model, 6);
    ASSERT_NE(wheel, nullptr);
    EXPECT_FLOAT_EQ(wheel->ymax - wheel->ymin, 2.0f * v.wheelR) << "the height the wheels roll by";
    const bbox* body = partBox(&model, 10);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->xmin, -v.halfW);
    EXPECT_FLOAT_EQ(body->zmax, v.halfL);
    for (s32 n : {0, 5, 7, 8, 9}) {
        EXPECT_EQ(partNode(&vehicle_, n), nullptr) << n;
    }
}

TEST_F(SecurityModels, TheCamerasHeadTurnsAboutItsSwivelWithTheLensTowardsItsTarget) {
    const synth::SynthCameraModel& c = synth::kSynthCamera;
    ModelNode* head = partNode(&camera_, 0);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(modelNodeKind(head), MODELNODE_OPCODE_GROUPSIMPLE);
    EXPECT_EQ(head->Data->GroupSimple.Group1, 1);
    // The lens: its drawn node on the head's matrix, its box, and the switch node hiding it.
    ASSERT_NE(partNode(&camera_, 1), nullptr);
    EXPECT_EQ(modelNodeKind(partNode(&camera_, 1)), MODELNODE_OPCODE_DLCOLLISION);
    EXPECT_EQ(modelFindNodeMtxIndex(partNode(&camera_, 1), 0), 1);
    ASSERT_NE(partNode(&camera_, 2), nullptr);
    EXPECT_EQ(modelNodeKind(partNode(&camera_, 2)), MODELNODE_OPCODE_BBOX);
    ASSERT_NE(partNode(&camera_, 3), nullptr);
    EXPECT_EQ(modelNodeKind(partNode(&camera_, 3)), MODELNODE_OPCODE_SWITCH);

    RenderPosView mtxs[synth::kSynthCameraMatrices]{};
    Model model = instance(&camera_, mtxs);
    CCTVRecord cam{};
    cam.base.model = &model;
    cam.base.mtx = identity();
    cam.base.runtime_pos = {{100.0f, 0.0f, 50.0f}};
    const coord3d pivot = {{100.0f, float(c.postH + c.headR), 50.0f}};
    // The target 200 ahead along -x and 35 below the head, as set-up builds the base matrix.
    const coord3d target = {{pivot.x - 200.0f, 0.0f, pivot.z}};
    matrix_4x4_set_basis_and_position(&cam.unk84, 0, 0, 0, pivot.x - target.x, pivot.y - target.y,
                                      pivot.z - target.z, 0, 1, 0);
    const f32 kHalfPi = 1.5707963f;
    struct Case {
        f32 sweep;
        f32 dir[3]; // where the lens looks, before the tilt down
    } cases[] = {{0.0f, {-1, 0, 0}}, {kHalfPi, {0, 0, 1}}, {-kHalfPi, {0, 0, -1}}};
    Mtxf world = identity();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sweep);
        cam.unkC8 = k.sweep;
        cctvMatrices(&cam, mtxs, synth::kSynthCameraMatrices, &world);
        const coord3d p = at(mtxs[1].mtx);
        EXPECT_NEAR(p.x, pivot.x, 1e-4f);
        EXPECT_NEAR(p.y, pivot.y, 1e-4f);
        EXPECT_NEAR(p.z, pivot.z, 1e-4f);
        coord3d lens = {{0.0f, 0.0f, float(c.headL + 1)}}, seen;
        matrix_4x4_transform_vector(&mtxs[1].mtx, &lens, &seen);
        const f32 flat = 200.0f / std::hypot(200.0f, pivot.y);
        EXPECT_NEAR((seen.x - p.x) / lens.z, k.dir[0] * flat, 1e-4f);
        EXPECT_NEAR((seen.z - p.z) / lens.z, k.dir[2] * flat, 1e-4f);
        EXPECT_LT(seen.y, p.y) << "tilted down towards the target";
    }
}

TEST_F(SecurityModels, TheAutogunsBarrelsSpinAlongTheLineItFiresOnWithTheMuzzlesAtTheirTips) {
    const synth::SynthAutogunModel& g = synth::kSynthAutogun;
    // Nodes 1 to 4 and 6 are the swivel's, the cradle's, the barrels' and the housing's groups on
    // their own matrices; 5 and 7 the flashes' switch nodes on the barrels' matrices.
    const s32 groups[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}};
    for (const auto& [n, matrix] : groups) {
        ASSERT_NE(partNode(&autogun_, n), nullptr) << n;
        EXPECT_EQ(modelNodeKind(partNode(&autogun_, n)), MODELNODE_OPCODE_GROUPSIMPLE) << n;
        EXPECT_EQ(modelFindNodeMtxIndex(partNode(&autogun_, n), 0), matrix) << n;
    }
    for (const auto& [n, matrix] : {std::pair{5, 3}, std::pair{7, 5}}) {
        ASSERT_NE(partNode(&autogun_, n), nullptr) << n;
        EXPECT_EQ(modelNodeKind(partNode(&autogun_, n)), MODELNODE_OPCODE_SWITCH) << n;
        EXPECT_EQ(modelFindNodeMtxIndex(partNode(&autogun_, n), 0), matrix) << n;
    }

    RenderPosView mtxs[synth::kSynthAutogunMatrices]{};
    Model model = instance(&autogun_, mtxs);
    AutogunRecord gun{};
    gun.base.model = &model;
    gun.base.mtx = identity();
    gun.base.runtime_pos = {{-40.0f, 10.0f, 70.0f}};
    const f32 reach = float(g.housing + g.barrelL);
    struct Case {
        f32 yaw, pitch, spin;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.3f, 0.7f}, {4.0f, -0.2f, 2.5f}};
    Mtxf world = identity();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << k.yaw << " pitch " << k.pitch);
        gun.unk90 = k.yaw;
        gun.unk9C = k.pitch;
        gun.unkB4 = k.spin;
        for (RenderPosView& m : mtxs) {
            m = {};
        }
        autogunMatrices(&gun, mtxs, synth::kSynthAutogunMatrices, &world);
        const coord3d pivot = at(mtxs[2].mtx);
        EXPECT_NEAR(pivot.x, -40.0f, 1e-4f);
        EXPECT_NEAR(pivot.y, 10.0f + g.mount + g.cradleY, 1e-4f);
        EXPECT_NEAR(pivot.z, 70.0f, 1e-4f);
        // The shot's direction (the fire code's), along which both muzzles lie from the pivot.
        const f32 u[3] = {std::sin(k.yaw) * std::cos(k.pitch), std::sin(k.pitch),
                          std::cos(k.yaw) * std::cos(k.pitch)};
        const coord3d m5 = at(*modelFindNodeMtx(&model, partNode(&autogun_, 5), 0));
        const coord3d m7 = at(*modelFindNodeMtx(&model, partNode(&autogun_, 7), 0));
        for (s32 i = 0; i < 3; i++) {
            EXPECT_NEAR((m5.f[i] + m7.f[i]) / 2 - pivot.f[i], reach * u[i], 1e-3f) << i;
            // Each barrel's axis (its x axis, back towards the housing) stays on that line
            // whatever its spin; the housing only moves with the cradle.
            EXPECT_NEAR(mtxs[3].mtx.m[0][i], -u[i], 1e-4f) << i;
            EXPECT_NEAR(mtxs[5].mtx.m[0][i], -u[i], 1e-4f) << i;
            EXPECT_NEAR(mtxs[4].mtx.m[1][i], mtxs[2].mtx.m[1][i], 1e-5f) << i;
        }
        const f32 dx = m5.x - m7.x, dy = m5.y - m7.y, dz = m5.z - m7.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0f * g.gap, 1e-3f);
        // The spin turns the barrels' y axes about their own: the cradle's y turned by it.
        EXPECT_NEAR(mtxs[3].mtx.m[1][1],
                    mtxs[2].mtx.m[1][1] * std::cos(k.spin) + mtxs[2].mtx.m[2][1] * std::sin(k.spin), 1e-4f);
    }
}

TEST_F(SecurityModels, AShotLeavesTheMuzzleOfNode5OrEveryEighthStepNode7WhenTheGunIsOnScreen) {
    tst::StanFileBuilder floor;
    floor.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
    tst::StanFile stan(floor, 0.01f);
    tst::usePlayers(1);
    PropRecord player{};
    player.type = PROP_TYPE_VIEWER;
    player.stan = stan.tile(0);
    player.pos = {{0.0f, 0.0f, 300.0f}};
    Mtxf viewToWorld = identity(), world = identity();
    g_CurrentPlayer->prop = &player;
    g_CurrentPlayer->viewtoworldmtxf = &viewToWorld;
    const s32 clock = g_ClockTimer, timer = g_GlobalTimer;
    g_ClockTimer = 2; // every frame a firing step

    RenderPosView mtxs[synth::kSynthAutogunMatrices]{};
    Model model = instance(&autogun_, mtxs);
    AutogunRecord gun{};
    PropRecord prop{};
    BeamRecord beam{};
    gun.base.header.type = PROPDEF_AUTOGUN;
    gun.base.prop = &prop;
    gun.base.model = &model;
    gun.base.mtx = identity();
    gun.base.runtime_pos = prop.pos = {{5.0f, 0.0f, 5.0f}};
    gun.beam = reinterpret_cast<u8*>(&beam);
    gun.is_active = 1;
    gun.unkB8 = gun.unkBC = gun.unkC0 = -1;
    prop.type = PROP_TYPE_OBJ;
    prop.obj = &gun.base;
    prop.stan = stan.tile(0);
    gun.unk90 = 0.4f; // aimed a little to the right of the player, level
    autogunMatrices(&gun, mtxs, synth::kSynthAutogunMatrices, &world);
    struct Case {
        s32 stepsBefore; // unkAC before the step; the tracer restarts when it becomes a multiple of 4
        bool onScreen;
        s32 matrix; // the muzzle's matrix, or -1 for the prop's position
    } cases[] = {{3, true, 3}, {7, true, 5}, {3, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.stepsBefore + 1 << (c.onScreen ? " on screen" : ""));
        prop.flags = c.onScreen ? PROPFLAG_ONSCREEN : 0;
        gun.unkAC = c.stepsBefore;
        beam = BeamRecord{};
        g_GlobalTimer += 2;
        autogunFire(&gun);
        ASSERT_EQ(gun.unkAC, c.stepsBefore + 1);
        const coord3d want = c.matrix < 0 ? prop.pos : at(mtxs[c.matrix].mtx);
        EXPECT_NEAR(beam.pos.x, want.x, 1e-4f);
        EXPECT_NEAR(beam.pos.y, want.y, 1e-4f);
        EXPECT_NEAR(beam.pos.z, want.z, 1e-4f);
        EXPECT_GT(beam.unk1c, 0.0f) << "the tracer restarted";
    }
    EXPECT_GT(at(mtxs[3].mtx).y, 10.0f) << "the muzzle stands above the mount";
    g_ClockTimer = clock, g_GlobalTimer = timer;
    g_CurrentPlayer->prop = nullptr;
    g_CurrentPlayer->viewtoworldmtxf = nullptr;
}

} // namespace
