// The kit's monitor and vehicle model files loaded as a stage loads them, read through the
// parts the screen drawing and the vehicle code use: the screen node, the wheels' groups on
// their own matrices, the wheel's and the body's boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../model/model_fixture.h"
#include "assets_synth/synth_security.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/switchparts.h"
#include "game/stage/setup_models.h"
#include "security_models.h"

using namespace mdl;

namespace {

class SecurityModels : public testing::Test {
  protected:
    void SetUp() override {
        world_ = std::make_unique<ModelWorld>(std::vector<std::pair<std::string, std::string>>{
            {synth::kSynthMonitor.file, synth::synthMonitorModelFile()},
            {synth::kSynthVehicle.file, synth::synthVehicleModelFile()}});
        monitor_.numSwitches = synth::kSynthMonitorSwitches;
        monitor_.numMatrices = synth::kSynthMonitorMatrices;
        vehicle_.numSwitches = synth::kSynthVehicleSwitches;
        vehicle_.numMatrices = synth::kSynthVehicleMatrices;
        rows_[0] = {&monitor_, nm(synth::kSynthMonitor.file), 1.0f};
        rows_[1] = {&vehicle_, nm(synth::kSynthVehicle.file), 1.0f};
        savedTable_ = PitemZ_entries;
        savedCount_ = g_PitemZCount;
        PitemZ_entries = rows_;
        g_PitemZCount = 2;
        ASSERT_EQ(modelLoad(0), 1);
        ASSERT_EQ(modelLoad(1), 1);
    }
    void TearDown() override {
        PitemZ_entries = savedTable_;
        g_PitemZCount = savedCount_;
    }
    std::unique_ptr<ModelWorld> world_;
    ModelFileHeader monitor_{}, vehicle_{};
    ItemModelFileRecord rows_[3] = {};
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

} // namespace
