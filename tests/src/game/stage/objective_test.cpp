// Mission objectives: statuses from each kind of criterion, the walk over an objective's
// records, the lettered status messages of the JP program and their bounded buffer, the
// room, deposit and photograph criteria, the briefing texts and the end of a stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "objective_fixture.h"

namespace {

using objtest::g_bottom;
using objtest::g_stageFlags;
using objtest::kTag;
using objtest::ObjectiveTest;
using objtest::RecordList;
using objtest::TaggedObject;
using objtest::Texts;

// One row: a single criterion record made from type and words, an optional change to the world,
// and the status objective 0 must then report.
struct StatusCase {
    const char* what;
    u8 type;
    std::vector<u32> words;                   // the criterion's words after its header
    std::function<void(TaggedObject&)> world; // null: no tag at all
    OBJECTIVESTATUS expected;
};

// Does nothing, yet differs from a null function: the loop still pushes the tagged object, so the
// criterion finds it whole.
void healthy(TaggedObject&) {}
void noProp(TaggedObject& t) {
    t.obj.prop = nullptr;
}
// The tag still points at the object, but with every runtime flag cleared the lookup by tag
// withholds it, which the destroy criterion treats like a missing object.
void untagged(TaggedObject& t) {
    t.obj.runtime_bitflags = 0;
}
void destroyed(TaggedObject& t) {
    t.destroy();
}
void carried(TaggedObject& t) {
    tolvinvAddPropToInv(&t.prop);
}

constexpr auto C = OBJECTIVESTATUS_COMPLETE;
constexpr auto I = OBJECTIVESTATUS_INCOMPLETE;
constexpr auto F = OBJECTIVESTATUS_FAILED;

TEST_F(ObjectiveTest, EachKindOfCriterionGivesItsStatus) {
    // The answer for an object that cannot be found depends on the criterion: destroy and deposit
    // count as complete, collect and photograph as failed. Photograph, enter room and deposit in
    // room keep their outcome in the last word, so {kTag, 1} is a photo already taken, {0, 1} a
    // room entered and {5, 0, 1} an item deposited. The condition rows use the mask 0x30 and set
    // just one of its bits, 0x10 or 0x20, because a single shared bit is enough.
    const StatusCase cases[] = {
        {"destroy: no such tag", PROPDEF_OBJECTIVE_DESTROY_OBJECT, {kTag}, nullptr, C},
        {"destroy: object without the tagged bit", PROPDEF_OBJECTIVE_DESTROY_OBJECT, {kTag}, untagged, C},
        {"destroy: object without a prop", PROPDEF_OBJECTIVE_DESTROY_OBJECT, {kTag}, noProp, C},
        {"destroy: healthy", PROPDEF_OBJECTIVE_DESTROY_OBJECT, {kTag}, healthy, I},
        {"destroy: destroyed", PROPDEF_OBJECTIVE_DESTROY_OBJECT, {kTag}, destroyed, C},
        {"destroy: the tag's high bits are not its number",
         PROPDEF_OBJECTIVE_DESTROY_OBJECT,
         {0x10000u | kTag},
         healthy,
         I},
        {"complete condition: flag set",
         PROPDEF_OBJECTIVE_COMPLETE_CONDITION,
         {0x30},
         [](TaggedObject&) { g_stageFlags = 0x10; },
         C},
        {"complete condition: flag clear", PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {0x30}, nullptr, I},
        {"fail condition: flag set",
         PROPDEF_OBJECTIVE_FAIL_CONDITION,
         {0x30},
         [](TaggedObject&) { g_stageFlags = 0x20; },
         F},
        {"fail condition: flag clear", PROPDEF_OBJECTIVE_FAIL_CONDITION, {0x30}, nullptr, C},
        {"collect: no such tag", PROPDEF_OBJECTIVE_COLLECT_OBJECT, {kTag}, nullptr, F},
        {"collect: object without a prop", PROPDEF_OBJECTIVE_COLLECT_OBJECT, {kTag}, noProp, F},
        {"collect: destroyed", PROPDEF_OBJECTIVE_COLLECT_OBJECT, {kTag}, destroyed, F},
        {"collect: lying there", PROPDEF_OBJECTIVE_COLLECT_OBJECT, {kTag}, healthy, I},
        {"collect: carried", PROPDEF_OBJECTIVE_COLLECT_OBJECT, {kTag}, carried, C},
        {"deposit: no such tag", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT, {kTag}, nullptr, C},
        {"deposit: object without a prop", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT, {kTag}, noProp, C},
        {"deposit: still carried", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT, {kTag}, carried, I},
        {"deposit: put down", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT, {kTag}, healthy, C},
        {"photograph: taken, object since destroyed", PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag, 1}, destroyed, C},
        {"photograph: no such tag", PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag, 0}, nullptr, F},
        {"photograph: object without a prop", PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag, 0}, noProp, F},
        {"photograph: not yet taken", PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag, 0}, healthy, I},
        {"photograph: object destroyed first", PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag, 0}, destroyed, F},
        {"null", PROPDEF_OBJECTIVE_NULL, {}, nullptr, C},
        {"enter room: not yet", PROPDEF_OBJECTIVE_ENTER_ROOM, {0, 0}, nullptr, I},
        {"enter room: entered", PROPDEF_OBJECTIVE_ENTER_ROOM, {0, 1}, nullptr, C},
        {"deposit in room: not yet", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM, {5, 0, 0}, nullptr, I},
        {"deposit in room: done", PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM, {5, 0, 1}, nullptr, C},
        {"copy item: not copied", PROPDEF_OBJECTIVE_COPY_ITEM, {}, nullptr, I},
        {"copy item: copied",
         PROPDEF_OBJECTIVE_COPY_ITEM,
         {},
         [](TaggedObject&) { g_CurrentPlayer->copiedquillfern = 1; },
         C},
        {"another record type", PROPDEF_LINK, {}, nullptr, C},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of the row before has gone out of scope, so its records must be dropped before
        // a new objective 0 is placed.
        something_with_stage_objectives();
        tst::usePlayers(1);
        // Player and flags are reset before c.world runs, since some rows write g_stageFlags or
        // g_CurrentPlayer there and a later reset would wipe the condition under test.
        g_stageFlags = 0;
        TaggedObject t;
        if (c.world) {
            t.push();
            c.world(t);
        }
        // The list is an objective header, its criterion, an objective end and a list end. It has
        // to be built before placeObjectives works on its records.
        RecordList l;
        l.objective(0);
        l.add(c.type, c.words);
        l.add(PROPDEF_OBJECTIVE_END);
        l.add(PROPDEF_END);
        l.build();
        l.placeObjectives();
        EXPECT_EQ(get_status_of_objective(0), c.expected);
    }
}

TEST_F(ObjectiveTest, FailedWinsOverIncompleteAndIncompleteOverComplete) {
    struct Row {
        const char* what;
        u32 flags;
        OBJECTIVESTATUS expected;
    };
    // Complete on flag 4, failed on flag 8.
    const Row rows[] = {
        {"neither flag", 0, I},
        {"flag 4", 4, C},
        {"flag 8", 8, F},
        {"both", 12, F},
    };
    // With flags 12 the complete condition gives C and the fail condition F. A walk that let a
    // later status replace an earlier failure would answer C, so the failure is tried both before
    // and after.
    for (bool failFirst : {false, true}) {
        RecordList l;
        l.objective(0);
        if (failFirst) {
            l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {8});
        }
        l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {4});
        if (!failFirst) {
            l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {8});
        }
        l.add(PROPDEF_OBJECTIVE_NULL);
        l.add(PROPDEF_OBJECTIVE_END);
        l.add(PROPDEF_END);
        l.build();
        something_with_stage_objectives();
        l.placeObjectives();
        for (const Row& r : rows) {
            g_stageFlags = r.flags;
            EXPECT_EQ(get_status_of_objective(0), r.expected) << r.what << (failFirst ? ", fail first" : "");
        }
    }
}

// Both objectives depend on the same bit: it completes objective 0 and fails objective 1. Running
// past the first end record would bring the second one's failure into objective 0.
TEST_F(ObjectiveTest, WalkEndsAtTheNextObjectiveEnd) {
    RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(1);
    l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    g_stageFlags = 1;
    EXPECT_EQ(get_status_of_objective(0), C) << "the next objective's fail condition is not its own";
    EXPECT_EQ(get_status_of_objective(1), F);
}

TEST_F(ObjectiveTest, WalkWithoutObjectiveEndStopsAtTheListEnd) {
    RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_END);
    // What lies after the list is not the objective's.
    l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.build();
    l.placeObjectives();
    EXPECT_EQ(get_status_of_objective(0), I);
    // With the flag clear the trailing fail condition would be complete and change nothing.
    // Setting it is what tells the walks apart: a walk past PROPDEF_END would now return F instead
    // of C.
    g_stageFlags = 1;
    EXPECT_EQ(get_status_of_objective(0), C);
}

TEST_F(ObjectiveTest, NumbersOutsideTheTable) {
    RecordList l;
    l.objective(0, 0xB02C, 2);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(-1);
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(10);
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    Texts texts(objtest::kWords);
    // objective_count runs one behind the number of objectives: with objective 0 alone it is 0
    // while objectiveGetCount() gives 1.
    EXPECT_EQ(objective_count, 0) << "records numbered outside 0-9 are ignored";
    EXPECT_EQ(objectiveGetCount(), 1);
    for (s32 n : {-1, -2, -1000000, 10, 11, 1000000}) {
        EXPECT_EQ(get_status_of_objective(n), C) << n;
        EXPECT_EQ(get_text_for_objective(n), nullptr) << n;
        EXPECT_EQ(get_difficulty_for_objective(n), 0) << n;
    }
    EXPECT_EQ(get_status_of_objective(0), I);
    EXPECT_STREQ(get_text_for_objective(0), "OBJ");
    EXPECT_EQ(get_difficulty_for_objective(0), 2);
    EXPECT_EQ(get_text_for_objective(1), nullptr) << "no record";
    EXPECT_EQ(get_difficulty_for_objective(1), 0) << "no record";
}

// Writes the state by hand, with no records placed. Without a record the status comes from
// objectiveStatuses, which is also what the title stage relies on after a mission.
TEST_F(ObjectiveTest, ObjectiveWithoutRecordAnswersItsStoredStatus) {
    objective_count = 3;
    objectiveStatuses[3] = OBJECTIVESTATUS_FAILED;
    EXPECT_EQ(get_status_of_objective(3), F);
    EXPECT_EQ(get_status_of_objective(2), I);
}

TEST_F(ObjectiveTest, DebugToggleCompletesEverything) {
    RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    g_stageFlags = 1;
    // The objective fails first, so the next answer can come from the debug toggle alone: it
    // overrides even a failure.
    EXPECT_EQ(get_status_of_objective(0), F);
    objtest::g_allComplete = 1;
    EXPECT_EQ(get_status_of_objective(0), C);
}

TEST_F(ObjectiveTest, AllCompleteCountsOnlyTheSelectedDifficulty) {
    RecordList l;
    objtest::threeObjectives(l);
    // Flag 2 is left clear. The objective waiting for it counts at Vex but not at Agent or
    // Tulmarn, so only Vex is blocked.
    g_stageFlags = 1 | 4;
    EXPECT_TRUE(objectiveIsAllComplete()) << "the hardest-only objective does not block Agent";
    lvlSetSelectedDifficulty(DIFFICULTY_TULMARN);
    EXPECT_TRUE(objectiveIsAllComplete());
    lvlSetSelectedDifficulty(DIFFICULTY_VEX);
    EXPECT_FALSE(objectiveIsAllComplete());
    g_stageFlags = 1 | 2 | 4;
    EXPECT_TRUE(objectiveIsAllComplete());
    g_stageFlags = 2 | 4;
    lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    EXPECT_FALSE(objectiveIsAllComplete());
    something_with_stage_objectives();
    EXPECT_TRUE(objectiveIsAllComplete()) << "a stage without objectives";
}

TEST_F(ObjectiveTest, LetteredMessagesOfTheJpProgram) {
    ASSERT_FALSE(g_region.pal);
    objtest::checkLetteredMessages(false);
}

TEST_F(ObjectiveTest, MessagesStopOnceDisabledAndNeverShowInMultiplayer) {
    Texts texts(objtest::kWords);
    RecordList l;
    objtest::threeObjectives(l);
    objectivestatusDisableStatusDisplay();
    g_stageFlags = 1;
    display_objective_status_text_on_status_change();
    EXPECT_TRUE(g_bottom.empty());
    EXPECT_EQ(objectiveStatuses[0], I) << "a disabled display stores nothing either";

    // The reset turns the display back on but also drops the placed records, so the same built
    // list is placed again.
    something_with_stage_objectives();
    l.placeObjectives();
    // This difficulty suppresses the message only: the display routine still runs and stores the
    // new status, as the last check shows.
    lvlSetSelectedDifficulty(DIFFICULTY_MULTI);
    display_objective_status_text_on_status_change();
    EXPECT_TRUE(g_bottom.empty()) << "no objective applies to a negative difficulty";
    EXPECT_EQ(objectiveStatuses[0], C);
}

// The message is built in 72 bytes: a bank text of any length is cut there, a character of two
// bytes is never split, and the end is always there.
TEST_F(ObjectiveTest, MessageBufferIsBoundedWhateverTheTexts) {
    struct Row {
        const char* what;
        std::string title, word;
        std::string expected;
    };
    // Four bytes stand between title and status word. Counting them gives the lengths below: 60 +
    // 4 + 7 = 71, which with the terminating zero fills the 72 bytes.
    const std::string tail = std::string(" ") + static_cast<char>(0x80) + static_cast<char>(26) + " ";
    const std::string x60(60, 'x'), x200(200, 'x');
    const std::string jp(40, static_cast<char>(0xA4)); // 20 two-byte characters
    // An over-long title uses up all 71 characters, leaving neither separator nor status word.
    // With a title of 61 bytes, 61 + 4 leaves 6 bytes, enough for three whole two-byte characters.
    const Row rows[] = {
        {"short texts are whole", "OBJ", "done", "OBJ" + tail + "done"},
        {"an over-long title fills the buffer", x200, "done", std::string(71, 'x')},
        {"the status word is cut at the end", x60, std::string(40, 'y'), x60 + tail + std::string(7, 'y')},
        {"a two-byte character that does not fit is left out", std::string(61, 'x'), jp,
         std::string(61, 'x') + tail + std::string(6, static_cast<char>(0xA4))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::map<s32, std::string> words = objtest::kWords;
        words[0xB02C] = r.title;
        words[0xB02D] = r.word;
        Texts texts(words);
        // The reset puts the stored status back to incomplete; without it the second row would see
        // no change and show no message.
        something_with_stage_objectives();
        g_bottom.clear();
        RecordList l;
        l.objective(0);
        // This criterion is complete at once, so the first display call finds a change and writes
        // one message.
        l.add(PROPDEF_OBJECTIVE_NULL);
        l.add(PROPDEF_OBJECTIVE_END);
        l.add(PROPDEF_END);
        l.build();
        l.placeObjectives();
        display_objective_status_text_on_status_change();
        ASSERT_EQ(g_bottom.size(), 1u);
        EXPECT_EQ(g_bottom[0], r.expected);
        EXPECT_LE(g_bottom[0].size(), 71u);
    }
}

TEST_F(ObjectiveTest, MissingTextsMakeAnEmptyPartNotACrash) {
    Texts texts({});
    RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_NULL);
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    display_objective_status_text_on_status_change();
    const std::vector<std::string> expected = {std::string(" ") + static_cast<char>(0x80) +
                                               static_cast<char>(26) + " "};
    EXPECT_EQ(g_bottom, expected);
}

// Pad 0 stands on a tile of room 3, pad 1 on none; bound pad 0 (10,000) on a tile of room 4.
struct Pads {
    // The setup keeps pointers into this object, so it has to stay in scope, unmoved, while pads
    // are looked up. The last record of each array is left all zero.
    StandTile room3{}, room4{};
    PadRecord pads[3]{};
    BoundPadRecord bound[2]{};
    char name[2] = "p";
    Pads() {
        room3.room = 3;
        room4.room = 4;
        pads[0].plink = name;
        pads[0].stan = &room3;
        pads[1].plink = name;
        bound[0].pad.plink = name;
        bound[0].pad.stan = &room4;
        g_CurrentSetup.pads = pads;
        g_CurrentSetup.boundpads = bound;
    }
};

TEST_F(ObjectiveTest, RoomEnteredByThePadsTile) {
    Pads pads;
    RecordList l;
    // add returns the record's place in the list, not a pointer; at() turns it into the record
    // after build.
    const int onPad = l.add(PROPDEF_OBJECTIVE_ENTER_ROOM, {0});
    const int noTile = l.add(PROPDEF_OBJECTIVE_ENTER_ROOM, {1});
    const int bound = l.add(PROPDEF_OBJECTIVE_ENTER_ROOM, {10000});
    const int noPad = l.add(PROPDEF_OBJECTIVE_ENTER_ROOM, {40});
    l.add(PROPDEF_END);
    l.build();
    for (int i : {onPad, noTile, bound, noPad}) {
        // These records are not placed as part of an objective. This call puts each one among the
        // criteria that objectivestatusCheckRoomEntered goes through.
        set_parent_cur_obj_enter_room(l.at<criteria_roomentered>(i));
    }
    objectivestatusCheckRoomEntered(4);
    EXPECT_EQ(l.at<criteria_roomentered>(onPad)->status, 0);
    EXPECT_EQ(l.at<criteria_roomentered>(bound)->status, 1);
    objectivestatusCheckRoomEntered(3);
    EXPECT_EQ(l.at<criteria_roomentered>(onPad)->status, 1);
    // Room 0 is what a zeroed result would give for a pad without a tile, so it is the room most
    // likely to match by mistake.
    objectivestatusCheckRoomEntered(0);
    EXPECT_EQ(l.at<criteria_roomentered>(noTile)->status, 0) << "a pad without a tile is in no room";
    EXPECT_EQ(l.at<criteria_roomentered>(noPad)->status, 0);
}

TEST_F(ObjectiveTest, DepositOfTheNamedItemInThePadsRoom) {
    Pads pads;
    RecordList l;
    const int key = l.add(PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM, {55, 0});
    const int other = l.add(PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM, {56, 0});
    l.add(PROPDEF_END);
    l.build();
    set_parent_cur_obj_deposited_in_room(l.at<criteria_deposit>(key));
    set_parent_cur_obj_deposited_in_room(l.at<criteria_deposit>(other));
    // Item and room must both match. Item 55 in room 4 leaves the flag at 0, item 55 in room 3
    // sets it, and the criterion for item 56 stays at 0 throughout.
    objectivestatusCheckDeposit(55, 4);
    EXPECT_EQ(l.at<criteria_deposit>(key)->flag, 0) << "another room";
    objectivestatusCheckDeposit(55, 3);
    EXPECT_EQ(l.at<criteria_deposit>(key)->flag, 1);
    EXPECT_EQ(l.at<criteria_deposit>(other)->flag, 0) << "another item";
}

TEST_F(ObjectiveTest, BriefingPagesFallBackToTheirDefaultTexts) {
    std::map<s32, std::string> words = objtest::kWords;
    words[0xB100] = "own overview";
    Texts texts(words);
    RecordList l;
    // Each entry pairs a page with a text number. 0xB100 was given a text above; 0xB101 was not,
    // so that page has to show the default although it has an entry.
    const int own = l.add(PROPDEF_WATCH_MENU_OBJECTIVE_TEXT, {1, 0xB100});
    const int unresolved = l.add(PROPDEF_WATCH_MENU_OBJECTIVE_TEXT, {2, 0xB101});
    l.add(PROPDEF_END);
    l.build();
    setup_briefing_text_entry_parent(l.at<watchMenuObjectiveText>(own));
    setup_briefing_text_entry_parent(l.at<watchMenuObjectiveText>(unresolved));
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(BRIEFING_TITLE), "title page");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(BRIEFING_OVERVIEW), "own overview");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(BRIEFING_BRANNATH), "other page");
    EXPECT_STREQ(get_ptr_text_for_watch_breifing_page(BRIEFING_DORRIMAY), "other page");
}

TEST_F(ObjectiveTest, TheTitleStageKeepsTheLastMissionsStatuses) {
    RecordList l;
    l.objective(0, 0, 0, 1); // completed at the end unless failed
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(1, 0, 0, 1);
    l.add(PROPDEF_OBJECTIVE_FAIL_CONDITION, {2});
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(2);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    g_stageFlags = 2;
    Texts texts(objtest::kWords);
    // Statuses are stored here, while the records still exist: 1 has failed, 0 and 2 are
    // incomplete. The end of the stage then turns objective 0 into a complete one, because of its
    // last argument.
    display_objective_status_text_on_status_change();
    cleanupObjectives();

    // On stage 90 the reset drops the record pointers but keeps the count and the stored statuses,
    // so the answers below can no longer come from criteria.
    g_StageNum = 90;
    something_with_stage_objectives();
    EXPECT_EQ(objective_ptrs[0], nullptr);
    EXPECT_EQ(objectiveGetCount(), 3);
    EXPECT_EQ(get_status_of_objective(0), C) << "end-of-stage objective";
    EXPECT_EQ(get_status_of_objective(1), F) << "failed stays failed";
    EXPECT_EQ(get_status_of_objective(2), I);

    // On this stage number the same reset clears the count and the statuses as well, so the
    // failure of objective 1 is forgotten.
    g_StageNum = 9;
    something_with_stage_objectives();
    EXPECT_EQ(objectiveGetCount(), 0);
    EXPECT_EQ(get_status_of_objective(1), I);
}

// The trace of the mission result, only while the main loop decides it.
TEST_F(ObjectiveTest, SavelogLinesWhileTheMissionResultIsDecided) {
    // The variable is set before the first check to show that it is not enough by itself: the
    // trace also needs g_savelogObjOnce.
    setenv("QF_SAVELOG", "1", 1);
    RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {4});
    l.add(PROPDEF_OBJECTIVE_NULL);
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(1, 0xB02C, 3);
    l.add(PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM, {55, 10002, 0});
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    g_stageFlags = 4;

    testing::internal::CaptureStderr();
    EXPECT_TRUE(objectiveIsAllComplete());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "not while the result is not being decided";

    g_savelogObjOnce = 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(objectiveIsAllComplete());
    const std::string err = testing::internal::GetCapturedStderr();
    g_savelogObjOnce = 0;
    // Criteria are printed before the summary line of their objective. ObjRefID is the first word
    // after the header, so 4 and 55 here, and 0 for the record that has none; stride counts the
    // header, giving 2 for one word and 1 for none. Objective 1 is unfinished but its difficulty 3
    // is above the current 0, so it does not block the result.
    EXPECT_EQ(err, "SAVELOG:     crit obj=0 type=26 ObjRefID=4 MinDif=0 stride=2 curstat=1\n"
                   "SAVELOG:     crit obj=0 type=31 ObjRefID=0 MinDif=0 stride=1 curstat=1\n"
                   "SAVELOG:   obj 0/2 objdiff=0 curdiff=0 status=1\n"
                   "SAVELOG:     crit obj=1 type=33 ObjRefID=55 MinDif=0 stride=6 curstat=0\n"
                   "SAVELOG:   obj 1/2 objdiff=3 curdiff=0 status=0\n");
}

// The photograph: both projected corners strictly inside the current player's screen.
struct PhotoView {
    // min carries the low and high x, max the low and high y, instead of two corners;
    // projectRectCornersTo2D below turns them into corners.
    coord2d min, max;
};
PhotoView g_view;
s32 g_onscreenCalls = 0;

} // namespace

// Defined outside the unnamed namespace so that it has external linkage and the game code's call
// can reach it. It reports success every time, which leaves the decision to the flags, depth and
// corners of the row.
s32 objGetOnscreenRenderBounds(PropRecord* /*prop*/, coord3d* pos, coord2d* min, coord2d* max) {
    g_onscreenCalls++;
    *pos = {{0, 0, -100}};
    *min = g_view.min;
    *max = g_view.max;
    return 1;
}
void projectRectCornersTo2D(coord3d* /*centre*/, coord2d* ext1, coord2d* ext2, coord2d* out1, coord2d* out2) {
    // The extents are screen points here: x low/high, y low/high.
    out1->x = ext1->x;
    // Corner one gets low x with high y and corner two high x with low y. The first row thus
    // becomes (11, 219) and (309, 21).
    out1->y = ext2->y;
    out2->x = ext1->y;
    out2->y = ext2->x;
}

namespace {

TEST_F(ObjectiveTest, PhotographOfAnObjectWhollyOnScreen) {
    g_CurrentPlayer->c_screenleft = 10;
    g_CurrentPlayer->c_screentop = 20;
    g_CurrentPlayer->c_screenwidth = 300;
    g_CurrentPlayer->c_screenheight = 200;
    struct Row {
        const char* what;
        f32 x0, x1, y0, y1;
        u8 propFlags;
        f32 depth;
        bool destroyed;
        s32 flag;
    };
    // The screen spans x 10 to 310 and y 20 to 220. The edge rows put one coordinate exactly on a
    // border, where the strict comparison refuses it: x 310 fails, 309 passes. The last three rows
    // have corners well inside and fail for a single other reason each.
    const Row rows[] = {
        {"inside", 11, 309, 21, 219, PROPFLAG_ONSCREEN, 5, false, 1},
        {"on the left edge", 10, 100, 50, 60, PROPFLAG_ONSCREEN, 5, false, 0},
        {"on the right edge", 50, 310, 50, 60, PROPFLAG_ONSCREEN, 5, false, 0},
        {"on the top edge", 50, 60, 20, 60, PROPFLAG_ONSCREEN, 5, false, 0},
        {"on the bottom edge", 50, 60, 50, 220, PROPFLAG_ONSCREEN, 5, false, 0},
        {"not on screen", 50, 60, 50, 60, 0, 5, false, 0},
        {"behind the camera", 50, 60, 50, 60, PROPFLAG_ONSCREEN, -1, false, 0},
        {"destroyed", 50, 60, 50, 60, PROPFLAG_ONSCREEN, 5, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        something_with_stage_objectives();
        TaggedObject t;
        t.push();
        t.prop.flags = r.propFlags;
        t.prop.zDepth = r.depth;
        if (r.destroyed) {
            t.destroy();
        }
        g_view = {{{r.x0, r.x1}}, {{r.y0, r.y1}}};
        RecordList l;
        l.objective(0);
        const int photo = l.add(PROPDEF_OBJECTIVE_PHOTOGRAPH, {kTag});
        l.add(PROPDEF_OBJECTIVE_END);
        l.add(PROPDEF_END);
        l.build();
        l.placeObjectives();
        // Two registrations are needed: placeObjectives lets get_status_of_objective find the
        // record, this one lets objectiveTakePictureHandler find it.
        set_parent_cur_obj_photograph(l.at<criteria_picture>(photo));
        objectiveTakePictureHandler();
        EXPECT_EQ(l.at<criteria_picture>(photo)->flag, r.flag);
        // The status now rests on the stored flag and not on the object, which is why destroying
        // it after the photo does no harm while destroying it before fails the criterion.
        if (r.flag) {
            t.destroy();
            EXPECT_EQ(get_status_of_objective(0), C) << "destroying it after the photo changes nothing";
        }
    }
}

TEST_F(ObjectiveTest, TagLookupsByTheLowSixteenBits) {
    TaggedObject a, b;
    a.push();
    b.tag.ID = 9;
    b.push();
    EXPECT_EQ(sub_GAME_7F057080(0x70000 | kTag), &a.tag);
    EXPECT_EQ(objFindByTagId(kTag), &a.obj);
    EXPECT_EQ(objFindByTagId(9), &b.obj);
    // The two lookups part here: the tag itself is still found, but the object behind it is
    // withheld once its tagged bit is gone.
    b.obj.runtime_bitflags = 0;
    EXPECT_EQ(sub_GAME_7F057080(9), &b.tag);
    EXPECT_EQ(objFindByTagId(9), nullptr) << "without the tagged bit";
    EXPECT_EQ(sub_GAME_7F057080(8), nullptr);
}

} // namespace
