// Stage 9 of the synthetic library: its setup file's tag 1 names the sliding door to room 3,
// which set-up makes on its bound pad, covering portal 1.
#include <gtest/gtest.h>

#include "bg_builder.h"
#include "bg_world.h"
#include "fixtures.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_place.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "setup_builder.h"
#include "stage9_setup.h"
#include "stage9_stan.h"

namespace {

// Builds stage 9 from synthetic background, stan and setup data, places its records, and follows
// tag 1 to the door it names. The order matters: the background is loaded before the records are
// placed, since the door is tied to portal 1, and the old tags are cleared before the new setup is
// read. g_CurrentSetup is global, so it is emptied at the start and again at the end.
TEST(DoorStage9, TagOneFindsTheSlidingDoorToRoomThree) {
    g_CurrentSetup = {};
    tst::BgFiles files(tst::synthStage9Background().build(), synth::synthStage9StanFile());
    tst::resetStageHeap(0x40000);
    tst::usePlayers(1);
    const char* why = nullptr;
    ASSERT_EQ(bgLoadFileChecked(9, &why), 1) << (why ? why : "");
    init_load_objpos_table();
    something_with_stage_objectives(); // no tags from before
    tst::LoadedSetup setup(synth::synthStage9SetupFile());
    ASSERT_TRUE(setup.ok());
    setupPlaceRecords(false, true);

    ObjectRecord* obj = objFindByTagId(1);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->header.type, PROPDEF_DOOR);
    // The cast is valid only because the header type was just checked to be PROPDEF_DOOR; for
    // another type the fields below would be read from the wrong layout.
    auto* door = reinterpret_cast<DoorRecord*>(obj);
    EXPECT_EQ(door->doorType, DOORTYPE_SLIDING);
    EXPECT_EQ(door->doorOpenSound, 3u);
    EXPECT_EQ(door->maxFrac, 60.0f);
    ASSERT_NE(obj->prop, nullptr);
    EXPECT_EQ(obj->prop->door, door);
    EXPECT_EQ(door->portalNumber, 1);
    EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(1), 1) << "a shut door hides its portal";
    EXPECT_TRUE(obj->runtime_bitflags & 0x10) << "marked as tagged";
    EXPECT_EQ(objFindByTagId(2), nullptr);
    g_CurrentSetup = {};
}

} // namespace
