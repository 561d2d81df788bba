// Positional volume and door sounds: the volume law at its edges, the nearest of two players,
// the sound sets at the four transitions with a free slot and with both slots busy.
#include "game/prop/door_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sfx.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {

// Checks how loud a sound is by distance, and which sounds doors and thrown knives start. The
// volume tests compare numbers directly. The others go through an observer that notes each sound
// as its number, with " loop" added when it is tracked in a slot, so expected results are plain
// lists of strings. Whether a slot is free decides if a tracked sound starts; one-shots ignore the
// slots.
TEST(PosVolume, TheLawAtItsEdges) {
    const struct {
        f32 d;
        // A range is used where rounding matters. Just past 200, at 200.01, the drop is
        // sqrt(0.01/4800) x 22767, about 33, which gives roughly 32734.
        s32 lo, hi; // the volume lies in [lo, hi]
    } cases[] = {
        {0.0f, 0x7FFF, 0x7FFF},   {200.0f, 0x7FFF, 0x7FFF}, {200.01f, 32000, 0x7FFE},
        {4999.99f, 10000, 10001}, {5000.0f, 10000, 10000},  {5500.0f, 5000, 5000},
        {5999.0f, 10, 10},        {6000.0f, 0, 0},          {9000.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        // With 5000 as the near limit and 6000 as the far one, the volume falls in a straight line
        // from 10000 to 0 between them: 5500 gives 5000 and 5999 gives 10.
        const s32 v = sub_GAME_7F0537B8(c.d, 5000.0f, 6000.0f);
        EXPECT_GE(v, c.lo);
        EXPECT_LE(v, c.hi);
        // The form without limits must agree with 5000 and 6000 at each distance.
        EXPECT_EQ(sub_GAME_7F0539B8(c.d), v);
    }
    // Halfway in distance beyond 200 up to the near limit: 32767 - sqrt(2400/4800) x 22767.
    EXPECT_EQ(sub_GAME_7F0537B8(2600.0f, 5000.0f, 6000.0f), 32767 - 16098);
}

TEST(PosVolume, TheNearestPlayerSetsIt) {
    tst::usePlayers(2);
    PropRecord props[2]{};
    // The players stand on opposite sides of the point, so the result has to come from distance,
    // not from the sign of z. The nearer one, at 5000, gives 10000; once he moves to 7000, the
    // other at 5500 gives 5000.
    props[0].pos = {{0, 0, 5500}};
    props[1].pos = {{0, 0, -5000}};
    g_playerPointers[0]->prop = &props[0];
    g_playerPointers[1]->prop = &props[1];
    coord3d at{{0, 0, 0}};
    EXPECT_EQ(sub_GAME_7F0539E4(&at), 10000);
    props[1].pos = {{0, 0, 7000}};
    EXPECT_EQ(sub_GAME_7F0539E4(&at), 5000);
    // Nearer than the far limit to neither: silent.
    props[0].pos = {{0, 0, 6500}};
    EXPECT_EQ(sub_GAME_7F0539E4(&at), 0);
    // The props are locals of this test, so the players must not keep pointers to them.
    g_playerPointers[0]->prop = g_playerPointers[1]->prop = nullptr;
    tst::usePlayers(0);
}

// The list is a function static, so the observer can reach it without capturing anything.
std::vector<std::string>& heard() {
    static std::vector<std::string> v;
    return v;
}

class DoorSound : public testing::Test {
  protected:
    void SetUp() override {
        heard().clear();
        g_DoorSoundObserver = [](s32 sound, bool tracked) {
            heard().push_back(std::to_string(sound) + (tracked ? " loop" : ""));
        };
    }
    // The observer is global and would go on noting sounds for later tests if it were left set.
    void TearDown() override { g_DoorSoundObserver = nullptr; }
    // Calls one door sound function on a fresh door and returns what it started. With busy, both
    // slots are filled, because a single free one could still take the loop.
    std::vector<std::string> play(void (*fn)(DoorRecord*), u32 set, bool busy) {
        DoorRecord d{};
        d.doorOpenSound = set;
        ALSoundState a{}, b{}; // held, not playing
        if (busy) {
            d.openSoundState = &a;
            d.closeSoundState = &b;
        }
        heard().clear();
        fn(&d);
        return heard();
    }
};

using V = std::vector<std::string>;

// doorPlayOpenSound0 runs when a door starts to open and doorPlayOpenSound1 when it starts to
// close. Sets such as 5 and 10 sound only on opening, and numbers outside the table's sets, such
// as 18 and 0xFFFFFFFF, stay silent.
TEST_F(DoorSound, StartsPlayTheirSetWithTheLoopInAFreeSlot) {
    const struct {
        u32 set;
        V open, close;
    } cases[] = {
        {0, {}, {}},
        {1, {"210", "211 loop"}, {"210", "211 loop"}},
        {2, {"210", "7 loop"}, {"210", "7 loop"}},
        {3, {"202", "204 loop"}, {"202", "204 loop"}},
        {4, {"214", "216 loop"}, {"214", "216 loop"}},
        {5, {"188"}, {}},
        {6, {"7"}, {}},
        {7, {"192", "191 loop"}, {"192", "191 loop"}},
        {8, {"188", "7 loop"}, {"188", "7 loop"}},
        {9, {"194 loop"}, {"194 loop"}},
        {10, {"196"}, {}},
        {11, {"7"}, {}},
        {12, {"200"}, {}},
        {13, {"7", "7 loop"}, {"7", "7 loop"}},
        {14, {"218 loop"}, {"218 loop"}},
        {15, {"225 loop"}, {"225 loop"}},
        {16, {"214"}, {"214"}},
        {17, {"7", "202", "204 loop"}, {"7", "202", "204 loop"}},
        {18, {}, {}},
        {0xFFFFFFFFu, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(play(doorPlayOpenSound0, c.set, false), c.open);
        EXPECT_EQ(play(doorPlayOpenSound1, c.set, false), c.close);
        // With both slots still held only the one-shots sound.
        V openShots, closeShots;
        // The busy case has no table of its own: its expected list is the free-slot list without
        // the loops, so set 3 goes from "202", "204 loop" to "202".
        for (const std::string& s : c.open) {
            if (s.find("loop") == std::string::npos) {
                openShots.push_back(s);
            }
        }
        for (const std::string& s : c.close) {
            if (s.find("loop") == std::string::npos) {
                closeShots.push_back(s);
            }
        }
        EXPECT_EQ(play(doorPlayOpenSound0, c.set, true), openShots);
        EXPECT_EQ(play(doorPlayOpenSound1, c.set, true), closeShots);
    }
}

// The sounds at the end of a movement are all one-shots, so busy slots change nothing. Sets 5, 6
// and 10 to 12 sound only when the door has closed.
TEST_F(DoorSound, EndsPlayOneShot) {
    const struct {
        u32 set;
        V opened, closed;
    } cases[] = {
        {0, {}, {}},
        {1, {"210"}, {"210"}},
        {2, {"210"}, {"210"}},
        {3, {"203"}, {"203"}},
        {4, {"215"}, {"215"}},
        {5, {}, {"187"}},
        {6, {}, {"7"}},
        {7, {"210"}, {"210"}},
        {8, {"187"}, {"187"}},
        {9, {"195"}, {"195"}},
        {10, {}, {"197"}},
        {11, {}, {"199"}},
        {12, {}, {"201"}},
        {13, {"7"}, {"7"}},
        {14, {"219"}, {"219"}},
        {15, {"226"}, {"226"}},
        {16, {"215"}, {"215"}},
        {17, {"203"}, {"203"}},
        {18, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(play(doorPlayCloseSound0, c.set, false), c.opened);
        EXPECT_EQ(play(doorPlayCloseSound1, c.set, false), c.closed);
        EXPECT_EQ(play(doorPlayCloseSound1, c.set, true), c.closed);
    }
}

TEST_F(DoorSound, AFlyingKnifeWhooshesInAlternatingSlots) {
    struct Case {
        const char* what;
        u32 bits, flags, unk90;
        bool held, locked;
        // keepsBit tells a pause from an end: the knife bit stays when the slot is held or the
        // controls are locked, so a later tick can whoosh, and goes once the knife has landed or
        // been struck.
        bool whoosh, keepsBit;
    };
    const u32 flying = RUNTIMEBITFLAG_HASPROJECTILE | RUNTIMEBITFLAG_THROWING_KNIFE_RELATED;
    const Case cases[] = {
        {"in flight", flying, PROJECTILEFLAG_AIRBORNE, 0, false, false, true, true},
        {"landed", flying, 0, 0, false, false, false, false},
        {"struck by a shot", flying, PROJECTILEFLAG_AIRBORNE, 1, false, false, false, false},
        {"not a thrown knife", RUNTIMEBITFLAG_HASPROJECTILE, PROJECTILEFLAG_AIRBORNE, 0, false, false, false,
         false},
        {"no projectile", RUNTIMEBITFLAG_THROWING_KNIFE_RELATED, PROJECTILEFLAG_AIRBORNE, 0, false, false,
         false, true},
        {"its slot still held", flying, PROJECTILEFLAG_AIRBORNE, 0, true, false, false, true},
        {"controls locked", flying, PROJECTILEFLAG_AIRBORNE, 0, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord obj{};
        Projectile proj{};
        ALSoundState held{}; // held, not playing
        obj.runtime_bitflags = c.bits;
        obj.projectile = &proj;
        proj.flags = c.flags;
        proj.unk90 = c.unk90;
        // The whoosh uses the slot named here and then switches to the other, so soundSlot goes
        // from 1 to 0.
        proj.soundSlot = 1;
        proj.sounds[1] = c.held ? &held : nullptr;
        g_GlobalTimer = 500;
        lvlSetControlsLockedFlag(c.locked ? 1 : 0);
        heard().clear();
        objUpdateThrowKnifeSound(&obj);
        // Unlocked before the checks, because a failing ASSERT leaves the test at once and would
        // keep the global lock set.
        lvlSetControlsLockedFlag(0);
        ASSERT_EQ(heard().size(), c.whoosh ? 1u : 0u);
        if (c.whoosh) {
            // std::stoi stops at the space, so "96 loop" gives 96; any of the three sounds is
            // accepted.
            const int sound = std::stoi(heard()[0]);
            EXPECT_GE(sound, 95);
            EXPECT_LE(sound, 97);
            // " loop" has five characters, so finding it at size - 5 means it ends the string.
            EXPECT_EQ(heard()[0].find(" loop"), heard()[0].size() - 5) << "tracked in its slot";
            EXPECT_EQ(proj.lastSfxTimer, 500u);
            EXPECT_EQ(proj.soundSlot, 0u);
        }
        EXPECT_EQ((obj.runtime_bitflags & RUNTIMEBITFLAG_THROWING_KNIFE_RELATED) != 0, c.keepsBit);
    }
}

} // namespace
