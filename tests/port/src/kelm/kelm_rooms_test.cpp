// HD rooms: activity per stage (runtime registration or sidecar blob), the raised far plane
// and the fog lines that keep the game's fog under it.
#include "kelm/kelm_rooms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/vi.h"
#include "fixtures.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "kelm/kelm.h"
#include "kelm/kelm_testhooks.h"
#include "players.h"

namespace {

// Blobs by name, as the finder hands them out. It returns pointers into these strings, so an entry
// must stay unchanged while its data is in use.
std::map<std::string, std::string> g_blobs;

const void* fakeFinder(const char* name, u32* size) {
    auto it = g_blobs.find(name);
    if (it == g_blobs.end()) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<u32>(it->second.size());
    return it->second.data();
}

// Builds a sidecar blob: the magic at 0, the room count at 8 and the diagonal at 12, both in the
// host's byte order. Bytes 4 to 7 stay zero.
std::string krm(u32 rooms, f32 diag, size_t len = 16, const char* magic = "KRM1") {
    std::string b(len, '\0');
    std::memcpy(b.data(), magic, 4);
    // The diagonal ends at byte 16, so writing it into the 12-byte blob would run past the string.
    if (len >= 16) {
        std::memcpy(b.data() + 8, &rooms, 4);
        std::memcpy(b.data() + 12, &diag, 4);
    }
    return b;
}

f32 farPlane() {
    f32 z[2];
    viGetZRange(z);
    return z[1];
}

// The tests start with the HD switch on, no rooms registered, no blobs, near plane 10, far plane
// 6000 and level scale 1. The numbers worked out below rest on these values.
class KelmRooms : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_blobs.clear();
        portKelmRoomsResetForTest();
        kelmSetBlobFinderForTest(fakeFinder);
        unsetenv("QF_KLNOFAR");
        hd(true);
        room_data_float2 = 1.0f;
        viSetZRange(10.0f, 6000.0f);
    }
    void TearDown() override {
        // Takes the test's finder out again, so code run after the fixture does not look in
        // g_blobs.
        kelmSetBlobFinderForTest(nullptr);
        portKelmRoomsResetForTest();
        unsetenv("QF_KELMDUMP");
        kelmTestReset();
    }
    // The HD level switch on (a dump named by QF_KELMDUMP) or off.
    static void hd(bool on) {
        // The keys and the variable must be in place before kelmInit runs. The dump is named in
        // both cases, so the key alone decides whether HD is on.
        kelmTestReset();
        kelmTestSetKeys(on ? 1 : 0, 0, 0, "");
        setenv("QF_KELMDUMP", ".", 1);
        tst::stderrOf([] { kelmInit(); });
        tst::stderrOf([] { kelmHdOn(); });
    }
    // Changes just the current stage. Rooms must be registered or supplied as a blob separately.
    static void stage(s32 s) { g_CurrentStageToLoad = s; }
};

TEST_F(KelmRooms, ActivityFromTheRuntimeOrASidecarBlob) {
    struct Case {
        const char* what;
        bool hdOn;
        // -2 marks no registration because -1 is a value that portKelmRoomsSetRuntime itself
        // accepts, to drop one.
        s32 runtime; // registered stage, -2 none
        std::string blob;
        s32 active, count;
        f32 diag;
    };
    // A runtime registration counts even with the HD switch off. A blob needs the switch on, the
    // KRM1 magic and at least 16 bytes; extra bytes do no harm.
    const Case cases[] = {
        {"runtime stage", true, 20, "", 1, 31, 9000.0f},
        {"runtime stage, HD switch off", false, 20, "", 1, 31, 9000.0f},
        {"KRM1 blob", true, -2, krm(42, 1234.5f), 1, 42, 1234.5f},
        {"longer KRM1 blob", true, -2, krm(7, 10.0f, 64), 1, 7, 10.0f},
        {"12-byte blob", true, -2, krm(42, 1234.5f, 12), 0, 0, 0.0f},
        {"other magic", true, -2, krm(42, 1234.5f, 16, "KRM2"), 0, 0, 0.0f},
        {"KRM1 blob, HD switch off", false, -2, krm(42, 1234.5f), 0, 0, 0.0f},
        {"nothing", true, -2, "", 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the registration and the remembered answer of the previous case, which was for the
        // same stages.
        portKelmRoomsResetForTest();
        hd(c.hdOn);
        g_blobs.clear();
        if (!c.blob.empty()) {
            // The name ends in the stage number, so this blob answers for stage 20 and not for the
            // 21 asked about below.
            g_blobs["kelm-rooms-20"] = c.blob;
        }
        if (c.runtime != -2) {
            portKelmRoomsSetRuntime(c.runtime, 31, 9000.0f);
        }
        stage(20);
        EXPECT_EQ(portKelmRoomsActive(), c.active);
        EXPECT_EQ(portKelmRoomsCount(), c.count);
        EXPECT_FLOAT_EQ(portKelmRoomsMeshDiag(), c.diag);
        stage(21); // another stage: nothing registered, no blob
        EXPECT_EQ(portKelmRoomsActive(), 0);
    }
}

TEST_F(KelmRooms, RegisteringRecomputesAndANegativeDiagonalKeepsTheLastOne) {
    stage(9);
    EXPECT_EQ(portKelmRoomsActive(), 0);
    portKelmRoomsSetRuntime(9, 12, 5000.0f);
    EXPECT_EQ(portKelmRoomsActive(), 1) << "the cache answered for stage 9 and is recomputed";
    // The count goes from 12 to 14 while the diagonal stays 5000. Just a negative diagonal means
    // keep; the 0 passed further down replaces it.
    portKelmRoomsSetRuntime(9, 14, -1.0f);
    EXPECT_EQ(portKelmRoomsCount(), 14);
    EXPECT_FLOAT_EQ(portKelmRoomsMeshDiag(), 5000.0f);
    portKelmRoomsSetRuntime(-1, 0, 0.0f);
    EXPECT_EQ(portKelmRoomsActive(), 0);
    EXPECT_FLOAT_EQ(portKelmRoomsMeshDiag(), 0.0f);
}

// Far plane 6000, diagonal 10000, scale 1: want = 1.05 x 10000 = 10500.
TEST_F(KelmRooms, FarPlaneRaisedKeptAndRestored) {
    // The steps of a case run in order on the same state, so each expected value depends on the
    // steps before it.
    struct Step {
        const char* what;
        s32 stage;
        f32 foreign; // a far plane someone else sets before the tick, 0 none
        f32 far;     // after the tick
        // The game's own far plane, remembered while the raised one is in place, or 0 when there
        // is nothing to put back.
        f32 own;     // portKelmRoomsFarOwn after the tick
    };
    struct Case {
        const char* what;
        f32 diag;
        Step steps[4];
    };
    // A plane set by someone else below the wanted 10500 becomes the new value to restore and is
    // raised again. One above want + 1 is left as it is, and leaving the HD stage then forgets the
    // remembered 6000 without restoring it, so 8000 stays.
    const Case cases[] = {
        {"raised, kept, restored",
         10000.0f,
         {{"HD stage", 9, 0, 10500, 6000},
          {"next frame", 9, 0, 10500, 6000},
          {"no HD", 10, 0, 6000, 0},
          {"no HD again", 10, 0, 6000, 0}}},
        {"a foreign 8000 below want",
         10000.0f,
         {{"HD stage", 9, 0, 10500, 6000},
          {"game sets 8000", 9, 8000, 10500, 8000},
          {"no HD", 10, 0, 8000, 0},
          {"no HD again", 10, 0, 8000, 0}}},
        // Diagonal 7000: want 7350, raised from 6000; a foreign 8000 is above want + 1 and stays.
        {"a foreign 8000 above want",
         7000.0f,
         {{"HD stage", 9, 0, 7350, 6000},
          {"game sets 8000", 9, 8000, 8000, 6000},
          {"next frame", 9, 0, 8000, 6000},
          {"no HD", 10, 0, 8000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portKelmRoomsResetForTest();
        // A case can end with the plane at 8000, so the next one has to be put back to 6000 after
        // the reset.
        viSetZRange(10.0f, 6000.0f);
        portKelmRoomsSetRuntime(9, 5, c.diag);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            stage(s.stage);
            if (s.foreign > 0) {
                viSetZRange(10.0f, s.foreign);
            }
            portKelmRoomsTickFar();
            EXPECT_FLOAT_EQ(farPlane(), s.far);
            EXPECT_FLOAT_EQ(portKelmRoomsFarOwn(), s.own);
        }
    }
}

TEST_F(KelmRooms, FarPlaneFollowsTheLevelScaleAndQfKlnofar) {
    portKelmRoomsSetRuntime(9, 5, 10000.0f);
    stage(9);
    room_data_float2 = 0.5f; // 1.05 x 10000 x 0.5 = 5250: below the far plane, nothing to raise
    portKelmRoomsTickFar();
    EXPECT_FLOAT_EQ(farPlane(), 6000.0f);
    room_data_float2 = 2.0f; // 21000
    portKelmRoomsTickFar();
    EXPECT_FLOAT_EQ(farPlane(), 21000.0f);
    // With this set the wanted plane is 0, and the tick treats that like leaving an HD stage: it
    // puts back the remembered 6000.
    setenv("QF_KLNOFAR", "1", 1);
    portKelmRoomsTickFar();
    EXPECT_FLOAT_EQ(farPlane(), 6000.0f) << "want 0 restores the plane";
}

TEST_F(KelmRooms, KldbgLineAfterTheTick) {
    setenv("QF_KLDBG", "1", 1);
    portKelmRoomsResetForTest();
    portKelmRoomsSetRuntime(9, 5, 10000.0f);
    stage(9);
    const std::string err = tst::stderrOf([] { portKelmRoomsTickFar(); });
    unsetenv("QF_KLDBG");
    // The logged plane is 10500 and not 6000, so the line reports the state after the raise.
    EXPECT_NE(err.find("KLDBG: levelstart zfar=10500.0 active=1\n"), std::string::npos) << err;
}

// The console fog for eye depth z under far plane F: fm x ndc + fo, with
// ndc = (F + n) / (F - n) - 2Fn / ((F - n) z), fm = 128000 / (max - min), fo = (500 - min) x 256 / (max -
// min).
double consoleFog(double z, double n, double F, double min, double max) {
    // ndc runs from -1 at the near plane to 1 at the far plane. For 900..1000, fm is 1280 and fo
    // is -1024, so the fog is 0 at ndc 0.8 and 256 at the far plane.
    const double ndc = (F + n) / (F - n) - 2 * F * n / ((F - n) * z);
    return 128000.0 / (max - min) * ndc + (500.0 - min) * 256.0 / (max - min);
}

f32 floatOf(const Gfx_le& g) {
    const u32 bits = static_cast<u32>(g.w1);
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Under the raised plane the two commands give every depth the fog the game's own plane gave it;
// with a depth factor d, a point drawn at z gets the fog of z / d.
TEST_F(KelmRooms, FogLinesReproduceTheGamesFog) {
    portKelmRoomsSetRuntime(9, 5, 10000.0f);
    stage(9);
    // The tick has to come after the registration and the stage. It leaves two planes to convert
    // between: the game's 6000, which the fog is meant for, and the 10500 used for drawing.
    portKelmRoomsTickFar(); // 6000 -> 10500
    struct Case {
        s32 min, max;
        f32 depth;
    };
    const Case cases[] = {
        {900, 1000, 1.0f}, {500, 990, 1.0f}, {0, 1000, 1.0f}, {900, 1000, 0.25f}, {900, 1000, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " depth " << c.depth);
        Gfx_le buf[4] = {};
        Gfx_le* end = c.depth == 1.0f ? portKelmRoomsFogLine(buf, c.min, c.max)
                                      : portKelmRoomsFogLineAt(buf, c.min, c.max, c.depth);
        ASSERT_EQ(end, buf + 2);
        EXPECT_EQ(buf[0].w0, 0x4B000000u);
        EXPECT_EQ(buf[1].w0, 0x4B000001u);
        EXPECT_EQ(buf[0].w1 >> 32, 0u);
        const double mul = floatOf(buf[0]), off = floatOf(buf[1]);
        // From close to the near plane to just inside the game's far plane of 6000, the range in
        // which the game's fog is defined.
        for (double z : {20.0, 100.0, 1000.0, 5999.0}) {
            const double cNdc =
                (10500.0 + 10.0) / (10500.0 - 10.0) - 2 * 10500.0 * 10.0 / ((10500.0 - 10.0) * z);
            // With factor 0.25 a point drawn at 100 must get the fog of depth 400 under the game's
            // plane.
            const double want = consoleFog(z / c.depth, 10.0, 6000.0, c.min, c.max);
            // The tolerance grows with the value because the commands carry single-precision
            // floats, and it does not go below 1e-4 for small fogs.
            EXPECT_NEAR(mul * cNdc + off, want, 1e-4 * std::max(1.0, std::fabs(want))) << "z " << z;
        }
    }
}

TEST_F(KelmRooms, FogLinesOnlyWhenTheyApply) {
    Gfx_le buf[4] = {};
    stage(9);
    EXPECT_EQ(portKelmRoomsFogLine(buf, 900, 1000), buf) << "not active";
    EXPECT_EQ(portKelmRoomsFogLineAt(buf, 900, 1000, 1.0f), buf) << "not active";
    portKelmRoomsSetRuntime(9, 5, 10000.0f);
    // The rooms are registered but no tick has run, so the plane is still the game's 6000.
    EXPECT_EQ(portKelmRoomsFogLine(buf, 900, 1000), buf) << "plane not raised";
    EXPECT_EQ(portKelmRoomsFogLineAt(buf, 900, 1000, 1.0f), buf + 2)
        << "the depth form needs no raised plane";
    portKelmRoomsTickFar();
    // Equal values would divide by max - min = 0.
    EXPECT_EQ(portKelmRoomsFogLine(buf, 1000, 1000), buf) << "min not below max";
    EXPECT_EQ(portKelmRoomsFogLineAt(buf, 900, 1000, 0.0f), buf) << "depth 0";
    // The same call succeeds once the plane is raised, so the refusals around it come from the one
    // thing that differs.
    EXPECT_EQ(portKelmRoomsFogLine(buf, 900, 1000), buf + 2);
    // The remembered far plane is still 6000, and a near plane of 7000 makes F - n negative in the
    // game's own mapping, so there is no fog to reproduce.
    viSetZRange(7000.0f, 10500.0f);
    EXPECT_EQ(portKelmRoomsFogLine(buf, 900, 1000), buf) << "near beyond the game's far plane";
}

} // namespace
