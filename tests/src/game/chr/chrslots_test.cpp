// The character slots: the table a stage starts with, allocation and release, the lookup by
// number, the background runners and the small helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sfx.h"
#include "game/chr/chrai.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelhit.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/setup.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/stage/frame_trace.h"
#include "prop_stage.h"

// Spy: each freed object is noted by its record type and the prop argument, and kept.
void objFreePermanently(ObjectRecord* obj, s32 freeprop) {
    // The note packs both arguments into one number, type times ten plus the prop argument: a hat,
    // type 17, freed with its prop gives 171, and a collectable, type 8, gives 81.
    frameTraceNoteArg("objFreePermanently", obj->header.type * 10 + freeprop);
}

namespace {

// Each test starts on a stage with 600 props and a fresh table of ten slots, so the table runs out
// before the pool. A test that needs the pool to run out first calls stage again with a smaller
// number.
class ChrSlots : public tst::PropStageTest {
  protected:
    void SetUp() override {
        PropStageTest::SetUp();
        stage(600);
    }
    void TearDown() override {
        g_CurrentSetup = {};
        // The slots hold this fixture's models: the next stage start must not reach them.
        g_ChrSlots = nullptr;
        // The count is cleared with the pointer, so that a loop over the slots has nothing to walk
        // once the table is gone.
        g_NumChrSlots = 0;
        PropStageTest::TearDown();
    }
    // The stage load's part that concerns slots: pool, guard reset, a setup without guards.
    static void stage(s32 props) {
        // The order matters: the pool must exist before guards take props from it, init_guards
        // drops the old table and restarts the numbers, and proplvreset2 then builds the ten
        // slots.
        PropStageTest::stage(props, 4);
        init_guards();
        proplvreset2(9);
    }
    // Gives the guard the model of the same index and a place 10 units further along x for each
    // step, so a test can tell guards apart by model. The result is null when no slot or no prop
    // is free, and i must stay below 16.
    PropRecord* spawn(s32 i) {
        coord3d pos{{10.0f * static_cast<f32>(i), 0.0f, 0.0f}};
        return chrAllocate(&models_[i], &pos, 0.0f, nullptr, nullptr);
    }
    // The distance from the start of the table is the slot's index. It holds only for a character
    // that lives in g_ChrSlots, not for a background runner.
    static s32 slotOf(const PropRecord* prop) { return static_cast<s32>(prop->chr - g_ChrSlots); }

    // The slots keep pointers into this array. Sixteen entries leave room beyond the ten slots, so
    // spawn(10) still passes a valid model and fails only because the table is full.
    Model models_[16] = {};
};

TEST_F(ChrSlots, AStageWithoutGuardsHasTenFreeSlots) {
    EXPECT_EQ(get_numguards(), 10);
    EXPECT_EQ(chrGetNumFree(), 10);
    EXPECT_EQ(player1_guardID, 5000);
    EXPECT_EQ(g_ActiveChrs, nullptr);
    EXPECT_EQ(g_ActiveChrsCount, 0);
    // A second reset without proplvreset2 shows the state between the two calls: no slots, and a
    // lookup that must cope with that.
    init_guards();
    EXPECT_EQ(chrGetNumFree(), 0) << "no table until the setup is read";
    EXPECT_EQ(chrFindByLiteralId(5000), nullptr);
}

TEST_F(ChrSlots, AllocationTakesTheFirstFreeSlotAndTheNextNumber) {
    PropRecord* a = spawn(0);
    PropRecord* b = spawn(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->type, PROP_TYPE_CHR);
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(slotOf(b), 1);
    EXPECT_EQ(a->chr->prop, a);
    EXPECT_EQ(a->chr->model, &models_[0]);
    EXPECT_EQ(a->chr->chrnum, 5000);
    EXPECT_EQ(b->chr->chrnum, 5001);
    EXPECT_EQ(chrGetNumFree(), 8);
    EXPECT_EQ(chrFindByLiteralId(5001), b->chr);

    // The record's address is kept because the prop goes back to the pool in the next call; from
    // there on the slot is read only through this pointer.
    ChrRecord* first = a->chr;
    chrpropCleanupForRemoval(a);
    EXPECT_EQ(first->model, nullptr);
    EXPECT_EQ(first->chrnum, -1);
    EXPECT_EQ(chrFindByLiteralId(5000), nullptr);
    EXPECT_EQ(chrFindByLiteralId(-1), nullptr) << "a released slot is never found";

    PropRecord* c = spawn(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(slotOf(c), 0) << "the released slot is reused";
    EXPECT_EQ(c->chr->chrnum, 5002) << "with the next number, not the old one";
    // Slot 0 answers to its new number: the same record that was 5000 is now found as 5002.
    EXPECT_EQ(chrFindByLiteralId(5002), first);
}

TEST_F(ChrSlots, AReleasedSlotKeepingItsNumberIsStillNotFound) {
    PropRecord* a = spawn(0);
    a->chr->chrnum = 42;
    a->chr->model = nullptr; // released by hand, number left behind
    // The number matches, so only the missing model can make the lookup pass over this slot.
    EXPECT_EQ(chrFindByLiteralId(42), nullptr);
}

TEST_F(ChrSlots, AFullTableOrAnEmptyPoolCreatesNothingAndLosesNoProp) {
    for (s32 i = 0; i < 10; i++) {
        ASSERT_NE(spawn(i), nullptr) << i;
    }
    // This is the head of the free list. If the refused eleventh guard had taken a prop and not
    // put it back, the head would have moved.
    PropRecord* next = g_FreeProps;
    EXPECT_EQ(spawn(10), nullptr);
    EXPECT_EQ(g_FreeProps, next) << "the pool keeps its prop";
    // Ten guards used 5000 to 5009; the refused one used up no number.
    EXPECT_EQ(player1_guardID, 5010);

    // Now the pool is the limit: two props serve two guards, the third fails with slots to spare,
    // and 10 - 2 = 8 slots stay free.
    stage(2);
    ASSERT_NE(spawn(0), nullptr);
    ASSERT_NE(spawn(1), nullptr);
    EXPECT_EQ(spawn(2), nullptr);
    EXPECT_EQ(chrGetNumFree(), 8) << "an empty pool takes no slot";
}

TEST_F(ChrSlots, ReleaseStopsSoundsFreesChildrenLeavesRoomsAndReturnsTheJointList) {
    // The list must be built first, since the test borrows its first entry below as the guard's
    // joint list.
    initModelHitEntryFreeList();
    PropRecord* p = spawn(0);
    ChrRecord* chr = p->chr;
    // Sounds: two playing, one already stopped, one missing. The audio player is not running,
    // so a stop shows as the retrigger flag being cleared.
    ALSoundState snd[3] = {};
    // The stopped sound in the middle is the control: its flag must survive, which shows that the
    // release looks at the state before it stops a sound.
    const u8 states[3] = {SOUND_STATE_PLAYING, SOUND_STATE_NONE, SOUND_STATE_PLAYING};
    for (int i = 0; i < 3; i++) {
        snd[i].playingState = states[i];
        snd[i].unk3e = SOUND_FLAG_RETRIGGER;
    }
    chr->field_160[0].ptr_SEbuffer1 = &snd[0];
    chr->field_160[0].ptr_SEbuffer2 = &snd[1];
    chr->field_160[1].ptr_SEbuffer2 = &snd[2];
    // Two carried objects, the newer one first.
    ObjectRecord gun{}, hat{};
    gun.header.type = PROPDEF_COLLECTABLE;
    hat.header.type = PROPDEF_HAT;
    // The gun is attached first and the hat second. The hat is therefore the newer child and is
    // freed first, which is why the trace expects 171 before 81.
    for (ObjectRecord* o : {&gun, &hat}) {
        PropRecord* child = chrpropAllocate();
        child->type = PROP_TYPE_OBJ;
        child->obj = o;
        chrpropReparent(child, p);
    }
    // Registered in room 2.
    p->rooms[0] = 2;
    // 255 ends a prop's room list, as -1 ends the list given to roomGetProps below.
    p->rooms[1] = 255;
    chrpropRegisterRooms(p);
    // A joint list still attached.
    ModelHitEntry* list = g_ModelHitFreeList;
    // Takes the first entry off by hand: the next one becomes the head, and clearing both links
    // leaves a separate list of one entry.
    g_ModelHitFreeList = list->next;
    g_ModelHitFreeList->prev = nullptr;
    list->next = nullptr;
    chr->field_20 = list;
    ModelFileHeader file{};
    // A non-null header is needed here, or the check that the release clears it would pass without
    // any work done.
    models_[0].obj = &file;

    // The trace opens right before the release, so it holds the frees of that one call.
    frameTraceOpen();
    chrpropCleanupForRemoval(p);
    EXPECT_EQ(frameTraceClose(),
              (std::vector<std::string>{"objFreePermanently 171", "objFreePermanently 81"}));
    EXPECT_EQ(snd[0].unk3e & SOUND_FLAG_RETRIGGER, 0);
    EXPECT_NE(snd[1].unk3e & SOUND_FLAG_RETRIGGER, 0);
    EXPECT_EQ(snd[2].unk3e & SOUND_FLAG_RETRIGGER, 0);
    const s16 room2[] = {2, -1};
    roomGetProps(room2);
    // The lookup leaves its result in this array, ended by -1; a -1 in first place means that room
    // 2 holds no prop.
    EXPECT_EQ(ptr_list_object_lookup_indices[0], -1);
    EXPECT_EQ(models_[0].obj, nullptr) << "the instance is given back";
    // The returned list is back at the front of the free list.
    EXPECT_EQ(g_ModelHitFreeList, list);
    EXPECT_EQ(chr->field_20, list) << "the field itself is left";
    EXPECT_EQ(chr->model, nullptr);
    EXPECT_EQ(chr->chrnum, -1);
}

TEST_F(ChrSlots, BackgroundRunnersForStageListsAbove4095) {
    u8 a[4] = {}, b[4] = {}, c[4] = {}, d[4] = {};
    // A null list pointer ends the table, whatever its number: the last row's 5000 is above 4095
    // and still makes no runner. Of the others, 4096 and 9000 qualify, while 4095 just misses.
    AIListRecord lists[] = {{a, 4096, 4}, {b, 4095, 4}, {c, 0, 4}, {d, 9000, 4}, {nullptr, 5000, 0}};
    g_CurrentSetup.ailists = lists;
    alloc_false_GUARDdata_to_exec_global_action();
    ASSERT_EQ(g_ActiveChrsCount, 2);
    const u8* want[] = {a, d};
    for (s32 i = 0; i < 2; i++) {
        const ChrRecord& r = g_ActiveChrs[i];
        // The runners share the number 254, so it can't tell them apart; they are told apart by
        // their list, in table order.
        EXPECT_EQ(r.chrnum, 254);
        EXPECT_EQ(reinterpret_cast<const u8*>(r.ailist), want[i]);
        EXPECT_EQ(r.aioffset, 0);
        EXPECT_EQ(r.aireturnlist, -1);
        EXPECT_EQ(r.actiontype, ACT_NULL);
        EXPECT_EQ(r.prop, nullptr);
        EXPECT_EQ(r.model, nullptr);
        EXPECT_EQ(r.chrflags, 0u);
        EXPECT_EQ(r.damage, 0.0f);
    }
    EXPECT_EQ(chrFindByLiteralId(254), nullptr) << "runners are not in the slot table";

    struct Case {
        const char* name;
        AIListRecord* table;
    };
    AIListRecord none[] = {{nullptr, 4096, 0}};
    AIListRecord low[] = {{a, 1, 4}, {b, 4095, 4}, {nullptr, 0, 0}};
    // These cases follow a call that made two runners, so null and 0 also show that the old array
    // is dropped when a new table gives none.
    for (const Case& k :
         {Case{"no table", nullptr}, Case{"empty table", none}, Case{"no list above 4095", low}}) {
        g_CurrentSetup.ailists = k.table;
        alloc_false_GUARDdata_to_exec_global_action();
        EXPECT_EQ(g_ActiveChrs, nullptr) << k.name;
        EXPECT_EQ(g_ActiveChrsCount, 0) << k.name;
    }
}

TEST_F(ChrSlots, HealthArmourAndMovingHelpers) {
    ChrRecord chr{};
    struct Armour {
        f32 damage, armour;
    };
    // Armour is stored as negative damage: -2 reads as 2 of armour, while 0 and anything above it
    // read as none.
    for (const Armour& a : {Armour{-2.0f, 2.0f}, Armour{1.5f, 0.0f}, Armour{0.0f, 0.0f}}) {
        chr.damage = a.damage;
        EXPECT_EQ(chrGetArmor(&chr), a.armour) << a.damage;
    }
    chrSetMaxDamage(&chr, 6.0f);
    EXPECT_EQ(chrGetMaxDamage(&chr), 6.0f);
    chr.damage = 1.0f;
    chrAddHealth(&chr, 3.0f);
    EXPECT_EQ(chr.damage, -2.0f) << "health beyond the damage taken is armour";
    // Another flag is set beforehand to show that the helper touches its own bit and keeps the
    // rest. Mind the sense of the argument: false sets CHRHIDDEN_MOVING and true clears it.
    chr.hidden = CHRHIDDEN_REMOVE;
    chrSetMoving(&chr, false);
    EXPECT_EQ(chr.hidden, CHRHIDDEN_REMOVE | CHRHIDDEN_MOVING);
    chrSetMoving(&chr, true);
    EXPECT_EQ(chr.hidden, CHRHIDDEN_REMOVE);
}

TEST_F(ChrSlots, StageStartResetsTheModifiersFlagsAndNumbers) {
    // Each value differs from the one a stage starts with, so a reset that missed one would show.
    g_AiReactionSpeed = 0.2f;
    g_AiHealthModifier = 2.0f;
    g_AiDamageModifier = 0.25f;
    g_AiAccuracyModifier = 0.6f;
    objectiveregisters1 = 0x55;
    g_SeenTolvRecentlyGuardCount = 4;
    // Uses up number 5000 and a slot, which the new stage must both give back.
    spawn(0);
    stage(600);
    EXPECT_EQ(g_AiReactionSpeed, 1.0f);
    EXPECT_EQ(g_AiHealthModifier, 1.0f);
    EXPECT_EQ(g_AiDamageModifier, 1.0f);
    EXPECT_EQ(g_AiAccuracyModifier, 1.0f);
    EXPECT_EQ(objectiveregisters1, 0);
    EXPECT_EQ(g_SeenTolvRecentlyGuardCount, 0);
    EXPECT_EQ(player1_guardID, 5000);
    EXPECT_EQ(chrGetNumFree(), 10);
    EXPECT_EQ(spawn(1)->chr->chrnum, 5000);
}

} // namespace
