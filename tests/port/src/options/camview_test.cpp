// The camera diagnostics: QF_CAMVIEW's fixed camera (parsing, warning, first frame), the note
// of the last camera and its description as a QF_CAMVIEW value.
#include "options/camview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "players.h"
#include "process.h"
#include "stan_builder.h"

namespace fs = std::filesystem;

namespace {

// These tests check the camera diagnostics by setting QF_CAMVIEW and reading back parsed numbers,
// player fields, described text and captured stderr. The module keeps what it has parsed, its
// due-frame count and its noted camera between calls, so a new value takes effect only after
// portCamViewResetForTest. The usual order is therefore reset, set the variable, then call
// portCamViewFixed or portCamViewTick. Placement runs on small tile files built in memory, while
// the note and description tests need just this one tile for its room number.
StandTile g_tile{};

class CamView : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        // Without this reset a value parsed by an earlier test would still be in force, because
        // changing the environment alone does not make the module read it again.
        portCamViewResetForTest();
        unsetenv("QF_CAMVIEW");
        // Stage 20 and room 7 appear literally in the expected texts below, so a change here has
        // to be carried into those strings.
        g_CurrentStageToLoad = 20;
        g_tile.room = 7;
        g_CurrentPlayer->cameramode = 0;
        g_CurrentPlayer->cameratile = nullptr;
        g_CurrentPlayer->field_488.current_tile_ptr = &g_tile;
    }
    void TearDown() override {
        unsetenv("QF_CAMVIEW");
        portCamViewResetForTest();
    }
};

TEST_F(CamView, QfCamviewParsed) {
    struct Case {
        const char* value;
        s32 valid;
        f32 eye[3], at[3];
        s32 from, room;
        // A warning is due only for text that is present but malformed. An empty or unset variable
        // means no fixed camera and stays silent.
        bool warns;
    };
    // Six numbers are the minimum. Left-out fields take defaults, from = 0 and room = -1, so
    // "1.5,-2,3,4,5,6" gives 0 and -1 while "1,2,3,4,5,6,7,8" gives 7 and 8.
    const Case cases[] = {
        {"0,100,0,0,100,1000,30", 1, {0, 100, 0}, {0, 100, 1000}, 30, -1, false},
        {"1.5,-2,3,4,5,6", 1, {1.5f, -2, 3}, {4, 5, 6}, 0, -1, false},
        {"1,2,3,4,5,6,7,8", 1, {1, 2, 3}, {4, 5, 6}, 7, 8, false},
        {"1,2,3,4,5", 0, {}, {}, 0, 0, true},
        {"x,y", 0, {}, {}, 0, 0, true},
        {"", 0, {}, {}, 0, 0, false},
        {nullptr, 0, {}, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        portCamViewResetForTest();
        if (c.value != nullptr) {
            setenv("QF_CAMVIEW", c.value, 1);
        } else {
            unsetenv("QF_CAMVIEW");
        }
        f32 eye[3] = {}, at[3] = {};
        // The starting values differ from every expected result, so an output that the parser
        // leaves unwritten fails the comparison instead of passing by chance.
        s32 from = -9, room = -9, valid = -1;
        const std::string err = tst::stderrOf([&] { valid = portCamViewFixed(eye, at, &from, &room); });
        EXPECT_EQ(valid, c.valid);
        const std::string warn = std::string("camview: QF_CAMVIEW='") + (c.value ? c.value : "") +
                                 "' is not x,y,z,lx,ly,lz[,from[,room]]";
        EXPECT_EQ(err.find(warn) != std::string::npos, c.warns) << err;
        // The outputs are compared for accepted values only. For rejected ones the test asks
        // nothing of them beyond the return value and the warning.
        if (c.valid) {
            for (int i = 0; i < 3; i++) {
                EXPECT_FLOAT_EQ(eye[i], c.eye[i]);
                EXPECT_FLOAT_EQ(at[i], c.at[i]);
            }
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(room, c.room);
        }
    }
}

// From frame 30: the camera is due from the thirty-first frame on, every frame; frames without
// a collision tile do not count; five numbers never make it due.
TEST_F(CamView, FixedCameraDueFromItsFirstFrame) {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, -200, -200, 200, 200, 0);
    tst::StanFile stage(b);
    player* p = g_CurrentPlayer;
    p->field_488.current_tile_ptr = stage.tile(0);
    setenv("QF_CAMVIEW", "0,100,0,0,100,1000,30", 1);
    // Counted ticks are numbered from 0, so these thirty calls are frames 0 to 29 and the next
    // call is frame 30, the first one due.
    for (int f = 1; f <= 30; f++) {
        portCamViewTick();
    }
    EXPECT_EQ(portCamViewDueFramesForTest(), 0);
    EXPECT_EQ(p->cameramode, 0) << "not placed before its frame";
    portCamViewTick();
    EXPECT_EQ(portCamViewDueFramesForTest(), 1);
    EXPECT_EQ(p->cameramode, 1);
    // The eye goes to pos and the look-at point to pos2, as absolute positions and not as a
    // direction.
    EXPECT_FLOAT_EQ(p->pos.z, 0.0f);
    EXPECT_FLOAT_EQ(p->pos2.z, 1000.0f);
    p->cameramode = 0; // the player's own movement takes the view back every frame
    // Both the mode and the position are spoiled here, so the next tick has to write them again
    // and cannot pass on values left from the one before.
    p->pos = {{5, 5, 5}};
    portCamViewTick();
    EXPECT_EQ(portCamViewDueFramesForTest(), 2);
    EXPECT_EQ(p->cameramode, 1) << "placed again every frame";
    EXPECT_FLOAT_EQ(p->pos.y, 100.0f);
    // With the tile gone the due count stays at 2 and the mode stays 0, although the camera has
    // long been due.
    p->field_488.current_tile_ptr = nullptr;
    p->cameramode = 0;
    portCamViewTick();
    EXPECT_EQ(portCamViewDueFramesForTest(), 2);
    EXPECT_EQ(p->cameramode, 0) << "no collision tile, no placement";

    // The reset also clears the due count of 2, which is why the later check can expect 0.
    portCamViewResetForTest();
    p->field_488.current_tile_ptr = stage.tile(0);
    setenv("QF_CAMVIEW", "0,100,0,0,100", 1);
    const std::string err = tst::stderrOf([] {
        for (int f = 0; f < 5; f++) {
            portCamViewTick();
        }
    });
    EXPECT_EQ(portCamViewDueFramesForTest(), 0);
    EXPECT_NE(err.find("camview: QF_CAMVIEW='0,100,0,0,100' is not x,y,z,lx,ly,lz[,from[,room]]"),
              std::string::npos);
    // The second search starts one character after the first hit, so it finds only a repeated
    // warning. Five ticks on a bad value must give a single one.
    EXPECT_EQ(err.find("camview: QF_CAMVIEW", err.find("camview: QF_CAMVIEW") + 1), std::string::npos)
        << "read once";
}

// A stage for the placement: room 1 a floor at y 0 over x, z 0..400 with room 2's floor at y 50
// over its eastern half, and room 3 a raised floor at y 500 east of it (x 400..800), linked to
// room 1 along x = 400. The floor search looks at a rectangle's triple, the half of it towards
// (x0, z1), so the eyes stand there.
struct PlacementStage {
    tst::StanFileBuilder b;
    PlacementStage() {
        b.rect("p1a", 1, 0, 0, 400, 400, 0);
        b.rect("p2a", 2, 200, 0, 400, 400, 50);
        b.rect("p3a", 3, 400, 0, 800, 400, 500);
        // This is the only link. It lets a walk that starts on tile 0 cross x = 400 and end on
        // tile 2, as the cases with the eye at x = 600 need.
        b.link(0, 2, 2, 0);
    }
};

// The fixed camera goes on the highest floor under the eye (in the hinted room only), else on
// the tile walked to from the player; the note is logged on the first placement only.
TEST_F(CamView, PlacesTheCameraOnTheFloorUnderTheEye) {
    PlacementStage s;
    tst::StanFile f(s.b);
    struct Case {
        const char* value;
        int tile; // the camera tile
        std::string note;
    };
    // At (300, 350) floors 0 and 50 both lie below the eye at 100, so the higher one, tile 1, wins
    // unless hint 1 limits the search to tile 0. At (100, 300) hint 2 names a room that does not
    // reach x = 100, so the walk decides and ends on tile 0. At x = 600 the floor is at 500, above
    // the eye, so it does not count as under it and the walk gives tile 2. Hint 300 names no room
    // and changes nothing.
    const Case cases[] = {
        {"300,100,350,300,100,1350", 1,
         "camview: stage 20, camera at (300 100 350) looking at (300 100 1350), room 2 (the floor under the "
         "eye) (D1004)"},
        {"300,100,350,300,100,1350,0,1", 0,
         "camview: stage 20, camera at (300 100 350) looking at (300 100 1350), room 1 (the floor under the "
         "eye) (D1004)"},
        {"100,20,300,1100,20,300,0,2", 0,
         "camview: stage 20, camera at (100 20 300) looking at (1100 20 300), room 1 (no floor under the "
         "eye: "
         "walked from the player) (D1004)"},
        {"600,100,300,600,100,1300", 2,
         "camview: stage 20, camera at (600 100 300) looking at (600 100 1300), room 3 (no floor under the "
         "eye: walked from the player) (D1004)"},
        {"600,100,300,600,100,1300,0,300", 2,
         "camview: stage 20, camera at (600 100 300) looking at (600 100 1300), room 3 (no floor under the "
         "eye: walked from the player) (D1004)"},
        // 257 names no room; cut to a byte it would name room 1, which has a floor under the eye.
        {"300,100,350,300,100,1350,0,257", 0,
         "camview: stage 20, camera at (300 100 350) looking at (300 100 1350), room 1 (no floor under the "
         "eye: walked from the player) (D1004)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        portCamViewResetForTest();
        player* p = g_CurrentPlayer;
        p->cameramode = 0;
        p->cameratile = nullptr;
        // The walk starts from the player's tile and collision position, here (50, 50) on tile 0,
        // so both are put back for every case.
        p->field_488.current_tile_ptr = f.tile(0);
        p->field_488.collision_position = {{50, 0, 50}};
        setenv("QF_CAMVIEW", c.value, 1);
        const std::string err = tst::stderrOf([] {
            // No case sets a start frame above 0, so the first tick already places the camera. The
            // other two are there to show up a note that is logged again.
            for (int i = 0; i < 3; i++) {
                portCamViewTick();
            }
        });
        f32 eye[3], at[3];
        s32 from, room;
        ASSERT_EQ(portCamViewFixed(eye, at, &from, &room), 1);
        EXPECT_EQ(p->cameramode, 1);
        EXPECT_EQ(p->cameratile, f.tile(c.tile));
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(p->pos.f[i], eye[i]);
            EXPECT_FLOAT_EQ(p->pos2.f[i], at[i]);
            // The offset must end as the unit vector along y, whatever the eye and look-at point
            // are.
            EXPECT_FLOAT_EQ(p->offset.f[i], i == 1 ? 1.0f : 0.0f);
        }
        const size_t line = err.find(c.note);
        ASSERT_NE(line, std::string::npos) << err;
        // The search resumes behind the first note, so another tagged line, even one with
        // different text, fails the case.
        EXPECT_EQ(err.find("(D1004)", line + c.note.size()), std::string::npos) << "logged once: " << err;
    }
}

TEST_F(CamView, NoteAndEyeHeight) {
    // With nothing noted since the reset, the eye height is the huge value 1e9, not 0, which could
    // be a real height.
    EXPECT_FLOAT_EQ(portCamViewEyeY(), 1e9f);
    const f32 eye[3] = {5, 123.5f, -7}, look[3] = {0, 0, 1};
    portCamViewNote(eye, look);
    EXPECT_FLOAT_EQ(portCamViewEyeY(), 123.5f);
}

TEST_F(CamView, DescribeText) {
    StandTile camTile{};
    camTile.room = 12;
    struct Case {
        const char* what;
        f32 eye[3], look[3];
        s32 mode;
        StandTile* cam;
        StandTile* coll;
        const char* text;
    };
    // The look-at point is the eye plus 1000 times the normalised look vector: (3, 0, 4) has
    // length 5, becomes (0.6, 0, 0.8) and gives (600, 0, 800). A zero vector cannot be normalised,
    // so the eye itself is written. The room comes from the collision tile in mode 0 and from the
    // camera tile in mode 1, and is -1 when there is no tile.
    const Case cases[] = {
        {"along +z",
         {0, 100, 0},
         {0, 0, 1},
         0,
         nullptr,
         &g_tile,
         "stage 20 room 7 QF_CAMVIEW=\"0,100,0,0,100,1000,0,7\""},
        {"a long look vector is normalised",
         {10, 20, 30},
         {0, -5, 0},
         0,
         nullptr,
         &g_tile,
         "stage 20 room 7 QF_CAMVIEW=\"10,20,30,10,-980,30,0,7\""},
        {"3-4-5 direction",
         {0, 0, 0},
         {3, 0, 4},
         0,
         nullptr,
         &g_tile,
         "stage 20 room 7 QF_CAMVIEW=\"0,0,0,600,0,800,0,7\""},
        {"no direction: the eye",
         {1, 2, 3},
         {0, 0, 0},
         0,
         nullptr,
         &g_tile,
         "stage 20 room 7 QF_CAMVIEW=\"1,2,3,1,2,3,0,7\""},
        {"camera mode 1 takes the camera tile",
         {0, 0, 0},
         {0, 0, 1},
         1,
         &camTile,
         &g_tile,
         "stage 20 room 12 QF_CAMVIEW=\"0,0,0,0,0,1000,0,12\""},
        {"no tile",
         {0, 0, 0},
         {0, 0, 1},
         0,
         nullptr,
         nullptr,
         "stage 20 room -1 QF_CAMVIEW=\"0,0,0,0,0,1000,0,-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_CurrentPlayer->cameramode = c.mode;
        g_CurrentPlayer->cameratile = c.cam;
        g_CurrentPlayer->field_488.current_tile_ptr = c.coll;
        portCamViewNote(c.eye, c.look);
        char buf[160];
        portCamViewDescribe(buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
    g_CurrentPlayer->cameratile = nullptr;
    // A note belongs to the stage it was taken on, so after the change to stage 21 the description
    // is empty although a camera was noted.
    g_CurrentStageToLoad = 21;
    // The buffer starts non-empty so that the comparison proves the call wrote an empty string.
    char buf[160] = "x";
    portCamViewDescribe(buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "noted on another stage";
    portCamViewResetForTest();
    g_CurrentStageToLoad = 20;
    portCamViewDescribe(buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "nothing noted";
}

// A described camera used as QF_CAMVIEW gives back the same eye, look-at point and room, from
// frame 0.
TEST_F(CamView, DescribeRoundTrip) {
    const f32 eye[3] = {0, 100, 0}, look[3] = {0, 0, 2};
    portCamViewNote(eye, look);
    char buf[160];
    portCamViewDescribe(buf, sizeof buf);
    const std::string text = buf;
    const size_t q = text.find('"');
    ASSERT_NE(q, std::string::npos);
    // The value runs from behind the opening quote to just before the closing one, which is the
    // last character. The 2 taken off the length stands for these two quotes.
    const std::string value = text.substr(q + 1, text.size() - q - 2);
    EXPECT_EQ(value, "0,100,0,0,100,1000,0,7");
    // The value is read back in a forked child, so its reset and its environment change do not
    // reach this process. Result 1 means the value was rejected, 2 that some number came back
    // different.
    const int rc = tst::runForked([&] {
        portCamViewResetForTest();
        setenv("QF_CAMVIEW", value.c_str(), 1);
        f32 e[3], a[3];
        s32 from = -1, room = -1;
        if (!portCamViewFixed(e, a, &from, &room)) {
            return 1;
        }
        const bool same = e[0] == 0 && e[1] == 100 && e[2] == 0 && a[0] == 0 && a[1] == 100 && a[2] == 1000 &&
                          from == 0 && room == 7;
        return same ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
