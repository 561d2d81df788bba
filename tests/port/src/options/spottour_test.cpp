// The screenshot tour: the view list, settling, shots and their JSON lines, the floor probes,
// scouting, the abandon after 240 frames, the prop dump and the quits. The variables are read
// once, so each run is its own test (its own process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "options/spottour.h"
#include "players.h"
#include "tempdir.h"

namespace {

// The hooks below are free functions with no access to the fixture, so what they record lives at
// file scope. SetUp empties both lists but leaves the two floor values alone, so a test that needs
// a certain floor sets it itself.
std::vector<std::string> s_shots;
std::vector<std::string> s_quits;
f32 s_floorY = 0.0f;
bool s_hasFloor = true;

void shotSink(const char* path) {
    s_shots.push_back(path);
}
void quitSink(const char* why) {
    s_quits.push_back(why);
}
// Stands in for the floor probe. It fills in the height and tile room 7 even when it reports no
// floor, so a caller that ignored the result would show up as tile room 7 in the JSON line.
s32 floorAt(const f32* /*eye*/, s32 /*room*/, f32* y, s32* tileroom) {
    *y = s_floorY;
    *tileroom = 7;
    return s_hasFloor ? 1 : 0;
}

// Splits at newlines and returns the pieces without them. Text after the last newline is dropped:
// "a\nb" gives just "a", so a record that was not finished with a newline is missing from the
// count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', at)) {
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// Runs the tour without a video layer: SetUp installs the recording hooks and default variables,
// list() writes the view file, and frames() plays the game loop. A test must change variables
// before its first frames() call, because the tour reads them once.
class Tour : public ::testing::Test {
  protected:
    void SetUp() override {
        s_shots.clear();
        s_quits.clear();
        SpotHooks h;
        h.shot = shotSink;
        h.quit = quitSink;
        h.floor = floorAt;
        spotSetHooksForTest(h);
        tst::usePlayers(1);
        setenv("QF_SHOTOUT", dir.file("out").c_str(), 1);
        setenv("QF_SHOTINFO", dir.file("info.jsonl").c_str(), 1);
        // These defaults start the tour at once and ask for a shot on the second frame at a view.
        // Tests about waiting or settling override them.
        setenv("QF_SHOTSTART", "0", 1);
        setenv("QF_SHOTSETTLE", "2", 1);
    }
    // QF_SHOTLIST is set here and not in SetUp, so a test that skips this call runs without a view
    // list.
    void list(const std::string& text) {
        tst::writeFile(dir.file("views.txt"), text);
        setenv("QF_SHOTLIST", dir.file("views.txt").c_str(), 1);
    }
    // Runs frames; the video layer reports each shot the frame after it was asked for.
    int frames(int n, bool report = true) {
        // Counts the ticks in which the tour supplied a camera. That count is how the tests see
        // the start delay, as the tour hands out no eye while it waits.
        int withCamera = 0;
        for (int i = 0; i < n; i++) {
            // A tick that asks for a shot makes the list longer. Comparing the size before and
            // after tells this loop when an answer is due.
            const size_t before = s_shots.size();
            f32 eye[3], at[3];
            // Neither a listed room nor the -1 for "no room given" equals -2, so a -2 in lastRoom
            // means that no camera has been handed out yet.
            s32 room = -2;
            if (portSpotTick(eye, at, &room)) {
                withCamera++;
                lastEye[0] = eye[0];
                lastEye[1] = eye[1];
                lastEye[2] = eye[2];
                lastRoom = room;
            }
            // The answer is given after the tick that asked, so the tour sees it on its next tick.
            // With `report` false the shot stays unanswered, which the abandon and HUD tests rely
            // on.
            if (report && s_shots.size() > before) {
                portSpotShotDone(1);
            }
        }
        return withCamera;
    }
    tst::TempDir dir;
    f32 lastEye[3] = {};
    s32 lastRoom = -2;
};

TEST(SpotList, LineParsing) {
    // The wanted result is 1 for a view, 0 for a line with nothing to take (blank or comment) and
    // -1 for a bad line. A name is given just for the lines that yield a view.
    struct Case {
        const char* line;
        s32 want;
        const char* name;
    };
    // The two names straddle the length limit: 63 characters are accepted and 64 refused. The
    // strings are named variables because the table keeps bare pointers into them.
    const std::string longName(64, 'n');
    const std::string name63(63, 'n');
    const std::string longLine = longName + " 1,2,3,4,5,6";
    const std::string line63 = name63 + " 1,2,3,4,5,6";
    const Case cases[] = {
        {"", 0, nullptr},
        {"   \t", 0, nullptr},
        {"# a comment 1,2,3,4,5,6", 0, nullptr},
        {"  \t# an indented comment", 0, nullptr},
        {"hall 1,2,3,4,5,6", 1, "hall"},
        {"\t hall\t1,2,3,4,5,6,9,11,150", 1, "hall"},
        {"hall 1,2,3,4,5", -1, nullptr},
        {"hall", -1, nullptr},
        {longLine.c_str(), -1, nullptr},
        {line63.c_str(), 1, name63.c_str()},
        {"../up 1,2,3,4,5,6", -1, nullptr},
        {"a/b 1,2,3,4,5,6", -1, nullptr},
        {"a\\b 1,2,3,4,5,6", -1, nullptr},
        {".. 1,2,3,4,5,6", -1, nullptr},
        {"x..y 1,2,3,4,5,6", -1, nullptr},
        {"v.1 1,2,3,4,5,6", 1, "v.1"},
    };
    for (const Case& c : cases) {
        // A fresh zeroed view for each line keeps a name parsed earlier from passing as the result
        // of this one.
        SpotView v{};
        EXPECT_EQ(spotParseLine(c.line, &v), c.want) << "'" << c.line << "'";
        if (c.want == 1) {
            EXPECT_STREQ(v.name, c.name);
        }
    }
    SpotView v{};
    ASSERT_EQ(spotParseLine("hall 1,2,3,4,5,6", &v), 1);
    EXPECT_EQ(v.eye[2], 3.0f);
    EXPECT_EQ(v.at[0], 4.0f);
    EXPECT_EQ(v.room, -1);
    EXPECT_EQ(v.prop, -1);
    EXPECT_EQ(v.snap, 0.0f);
    // The same view is parsed into again on purpose: room, prop and snap held -1, -1 and 0 from
    // the short form and must now become 9, 11 and 150.
    ASSERT_EQ(spotParseLine("hall 1,2,3,4,5,6,9,11,150", &v), 1);
    EXPECT_EQ(v.room, 9);
    EXPECT_EQ(v.prop, 11);
    EXPECT_EQ(v.snap, 150.0f);
}

TEST_F(Tour, ThreeViewsThreeShotsThenQuit) {
    // Five lines, of which the comment and the blank one yield no view, leave three. The yard line
    // also names a room, and the roof looks along x instead of z.
    list("# three views\nhall 0,100,0,0,100,1000\n\nyard 10,120,0,10,120,1000,4\nroof 0,300,5,1,300,5\n");
    s_floorY = 0.0f;
    // Three views at two frames each need far fewer than 40 frames. The surplus ticks show that a
    // finished tour neither takes more pictures nor quits a second time.
    frames(40);
    EXPECT_EQ(spotViewCount(), 3);
    const std::vector<std::string> want = {dir.file("out") + "/hall.png", dir.file("out") + "/yard.png",
                                           dir.file("out") + "/roof.png"};
    EXPECT_EQ(s_shots, want);
    ASSERT_EQ(s_quits.size(), 1u);
    EXPECT_EQ(s_quits[0], "QF_SHOTLIST");
    const auto info = lines(tst::readFile(dir.file("info.jsonl")));
    ASSERT_EQ(info.size(), 3u);
    // The whole record is compared, so the order of the keys and the single decimal are fixed too.
    // Floor height 0.0 and tile room 7 come from floorAt; the camera room is -1 because the hall
    // line names none.
    EXPECT_EQ(info[0], "{\"name\":\"hall\",\"ok\":1,\"why\":\"shot\",\"eye\":[0.0,100.0,0.0],\"floor\":1,"
                       "\"floory\":0.0,\"tileroom\":7,\"camroom\":-1,\"onscreen\":255}");
    EXPECT_NE(info[1].find("\"name\":\"yard\""), std::string::npos);
}

TEST_F(Tour, ViewSettlesBeforeItsShot) {
    setenv("QF_SHOTSETTLE", "5", 1);
    list("hall 0,100,0,0,100,1000,3\n");
    // The camera is already in place on all four settling frames while no shot is asked for. The
    // frame that brings the count to the settle value of 5 is the one that asks.
    EXPECT_EQ(frames(4), 4);
    EXPECT_TRUE(s_shots.empty());
    EXPECT_EQ(lastRoom, 3);
    frames(1);
    EXPECT_EQ(s_shots.size(), 1u) << "the fifth frame at the view";
}

TEST_F(Tour, StartWaitsItsTicks) {
    setenv("QF_SHOTSTART", "10", 1);
    list("hall 0,100,0,0,100,1000\n");
    // Ten ticks pass without a camera and the eleventh supplies the first one, so the start value
    // counts the ticks that are skipped.
    EXPECT_EQ(frames(10), 0);
    EXPECT_EQ(frames(1), 1);
}

TEST_F(Tour, SnapPutsTheEyeAboveTheFloor) {
    list("hall 0,40,0,0,40,1000,-1,-1,150\n");
    s_floorY = 100.0f;
    frames(1);
    // The floor at 100 plus the snap of 150 gives 250; the listed height of 40 is replaced, not
    // added. The JSON line must show the snapped eye as well, not the one from the list.
    EXPECT_EQ(lastEye[1], 250.0f);
    frames(1);
    ASSERT_EQ(s_shots.size(), 1u);
    EXPECT_NE(
        tst::readFile(dir.file("info.jsonl")).find("\"eye\":[0.0,250.0,0.0],\"floor\":1,\"floory\":100.0"),
        std::string::npos);
}

TEST_F(Tour, ScoutSkipsLowAndFloorlessViews) {
    setenv("QF_SHOTSCOUT", "1", 1);
    // With the floor at 100 the first eye is 10 above it and the second 200. The first is turned
    // down for its height and the second is shot; the exact limit between them is not pinned here.
    list("low 0,110,0,0,110,1000\nok 0,300,0,0,300,1000\n");
    s_floorY = 100.0f;
    frames(10);
    ASSERT_EQ(s_shots.size(), 1u);
    EXPECT_NE(s_shots[0].find("/ok.png"), std::string::npos);
    const auto info = lines(tst::readFile(dir.file("info.jsonl")));
    ASSERT_EQ(info.size(), 2u);
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test on the record of the skipped view.
    EXPECT_EQ(info[0].rfind("{\"name\":\"low\",\"ok\":0,\"why\":\"height\",", 0), 0u) << info[0];
}

TEST_F(Tour, ScoutRecordsNoFloor) {
    setenv("QF_SHOTSCOUT", "1", 1);
    list("void 0,110,0,0,110,1000\n");
    // The flag lives at file scope and SetUp does not reset it, so it is put back right after the
    // frames have run.
    s_hasFloor = false;
    frames(5);
    s_hasFloor = true;
    EXPECT_TRUE(s_shots.empty());
    EXPECT_NE(tst::readFile(dir.file("info.jsonl"))
                  .find("\"why\":\"nofloor\",\"eye\":[0.0,110.0,0.0],\"floor\":0,"
                        "\"floory\":0.0,\"tileroom\":-1"),
              std::string::npos);
    // A tour in which no view earned a picture still ends with the usual quit reason, once.
    EXPECT_EQ(s_quits, std::vector<std::string>{"QF_SHOTLIST"});
}

TEST_F(Tour, ViewWithoutShotReportIsAbandonedAfter240Frames) {
    list("stuck 0,100,0,0,100,1000\nnext 0,100,0,0,100,1000\n");
    testing::internal::CaptureStderr();
    // The shot is asked for but stays unanswered. After 240 frames the view is still current, and
    // one more tick moves the tour on to the next view, so the limit is inclusive.
    frames(240, false);
    EXPECT_EQ(spotCurrentView(), 0);
    frames(1, false); // the 241st frame at the view
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(spotCurrentView(), 1);
    EXPECT_NE(err.find("spotcheck: view 'stuck': no shot after 240 frames, skipped"), std::string::npos)
        << err;
}

TEST_F(Tour, UnsafeNamesAreRefused) {
    list("../../escape 0,100,0,0,100,1000\nfine 0,100,0,0,100,1000\n");
    testing::internal::CaptureStderr();
    frames(5);
    const std::string err = testing::internal::GetCapturedStderr();
    // A refused line costs just itself: it is reported with its full text and the list goes on
    // with the next one.
    EXPECT_EQ(spotViewCount(), 1);
    EXPECT_NE(err.find("spotcheck: bad QF_SHOTLIST line: ../../escape 0,100,0,0,100,1000"), std::string::npos)
        << err;
    for (const std::string& s : s_shots) {
        EXPECT_EQ(s.find(".."), std::string::npos) << s;
    }
}

// There is no view list here, so the HUD shot stands alone. Reports are switched off in frames()
// because the test gives them by hand.
TEST_F(Tour, HudShotWithoutListThenQuit) {
    setenv("QF_SHOTHUD", "2", 1);
    frames(2, false);
    // With a value of 2, two ticks pass quietly and the third asks for the picture.
    EXPECT_TRUE(s_shots.empty());
    frames(1, false);
    ASSERT_EQ(s_shots.size(), 1u);
    EXPECT_EQ(s_shots[0], dir.file("out") + "/hud.png");
    // Asking for the picture does not end the run; its report does. A further report after that
    // adds no second quit.
    EXPECT_TRUE(s_quits.empty());
    portSpotShotDone(1);
    EXPECT_EQ(s_quits, std::vector<std::string>{"QF_SHOTHUD"});
    portSpotShotDone(1);
    EXPECT_EQ(s_quits.size(), 1u);
}

TEST_F(Tour, PropDumpKeysInOrderAndQuitWhenWaitingForGameplay) {
    setenv("QF_PROPDUMP", dir.file("props.jsonl").c_str(), 1);
    setenv("QF_SHOTGAME", "1", 1);
    // The wait for gameplay may last three ticks. As gameplay does not begin here, the dump goes
    // ahead on tick 4 and the log says that the wait was given up.
    setenv("QF_SHOTGAMEMAX", "3", 1);
    const s32 savedMax = g_MaxProps;
    // The table is cut to the three entries filled in below, so the dump does not walk over
    // whatever else the array holds. The old limit is put back after the frames.
    g_MaxProps = 3;
    // Static because g_Props still points at this record after the test has returned.
    static ObjectRecord obj{};
    obj.obj = 0;
    g_Props[0] = PropRecord{};
    g_Props[0].type = PROP_TYPE_OBJ;
    g_Props[0].obj = &obj;
    g_Props[0].flags = 0x06;
    // 2.25 is exact in binary and so a true tie at one decimal; the expected text is 2.2, the even
    // digit, and not 2.3.
    g_Props[0].pos = {{1.0f, 2.25f, -3.0f}};
    g_Props[0].rooms[0] = 4;
    g_Props[0].rooms[1] = 9;
    // 255 ends the room list, so rooms 4 and 9 are written and the end mark is not. The door
    // further down starts with 255 and gets an empty list.
    g_Props[0].rooms[2] = 255;
    g_Props[1] = PropRecord{};
    // An entry of type 0 is left out of the dump, but the index still counts it: the two lines
    // carry i 0 and i 2.
    g_Props[1].type = 0;
    g_Props[2] = PropRecord{};
    g_Props[2].type = PROP_TYPE_DOOR;
    g_Props[2].rooms[0] = 255;
    testing::internal::CaptureStderr();
    frames(5);
    const std::string err = testing::internal::GetCapturedStderr();
    g_MaxProps = savedMax;
    const auto dump = lines(tst::readFile(dir.file("props.jsonl")));
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[0],
              "{\"i\":0,\"type\":\"obj\",\"model\":\"?\",\"pos\":[1.0,2.2,-3.0],\"radius\":-1.0,\"flags\":6,"
              "\"rooms\":[4,9]}");
    EXPECT_EQ(dump[1],
              "{\"i\":2,\"type\":\"door\",\"model\":\"\",\"pos\":[0.0,0.0,0.0],\"radius\":-1.0,\"flags\":0,"
              "\"rooms\":[]}");
    EXPECT_NE(err.find("spotcheck: gameplay began at tick 4 (cameramode"), std::string::npos) << err;
    EXPECT_NE(err.find(" - gave up waiting (D1044)"), std::string::npos) << err;
    EXPECT_EQ(s_quits, std::vector<std::string>{"QF_PROPDUMP"});
}

} // namespace
