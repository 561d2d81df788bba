// Weapons, hats and boxes made during play and damage to world objects: slot reuse, the
// creation sequence with its give-backs, equipping and dual pairs, the held weapon's matrices
// and muzzle flash, hat kinds, the damage counter, explosives set off in a chain, the crate's
// spill, the consequences by type and the mines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "core/memp.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objdestroy.h"
#include "game/prop/obj_slots.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/frame_trace.h"
#include "prop_stage.h"

// ---- recording fakes of the services this module hands on to ----
namespace {
// Objects passed to objExplode, in call order. An entry means that the destruction code was asked,
// not that the object broke; that happens only while the flag below is set.
std::vector<ObjectRecord*> s_exploded;
bool s_explodeDestroys = false;
std::vector<ObjectRecord*> s_freed;
std::vector<PropRecord*> s_dropped;
u32 s_random = 0;
s32 s_stage = 9;
std::vector<s16> s_sounds;
constexpr s32 kFakeModels = 8;
Model s_models[kFakeModels];
// Instances left to give, counted apart from which entries are empty, so a test can set it to 0
// and make model creation fail at will.
s32 s_modelsFree = kFakeModels;
bool s_fits = true;
// One word for each switch, shared by all models. There are four, so a model whose nodes are read
// through modelGetNodeRwData may use switches 0 to 3 only.
s32 s_rw[4] = {};
Mtxf s_nodeMtx{};
Mtxf s_weaponBase{};
s32 s_hitListed = 0;
alignas(16) u8 s_dyn[4096];
} // namespace

void objExplode(ObjectRecord* obj, coord3d* /*pos*/, s32 /*playernum*/) {
    s_exploded.push_back(obj);
    // Only the change to destroyed restarts the counter; an object that is already a wreck keeps
    // its value. That lets the tests tell a fresh destruction from a further hit.
    if (s_explodeDestroys && !(obj->header.state & PROPSTATE_DESTROYED)) {
        obj->header.state |= PROPSTATE_DESTROYED;
        obj->maxdamage = 0.0f; // the destruction restarts the counter
    }
}
// The pane's break as a note; the pane ends destroyed with its counter restarted.
void sub_GAME_7F04DCB4(ObjectRecord* obj) {
    // The pane goes to the frame trace rather than to s_exploded, so the glass test can tell that
    // it broke through this function and not through objExplode.
    frameTraceNote("sub_GAME_7F04DCB4");
    obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
    obj->header.state |= PROPSTATE_DESTROYED;
    obj->maxdamage = 0.0f;
}
// Clears the links so that the slot reads as free, but gives neither the prop nor the model back
// to its pool. Tests that count free props or models have to allow for that.
void objFree(ObjectRecord* obj, s32 /*freeprop*/, s32 /*regen*/) {
    s_freed.push_back(obj);
    obj->prop = nullptr;
    obj->model = nullptr;
}
void propobjSetDropped(PropRecord* prop, s32 /*droptype*/) {
    s_dropped.push_back(prop);
}
u32 randomGetNext(void) {
    return s_random;
}
s32 bossGetStageNum(void) {
    return s_stage;
}
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 soundIndex, ALSoundState** /*slot*/) {
    s_sounds.push_back(soundIndex);
    return nullptr;
}
s32 modelLoad(s32 /*modelid*/) {
    return 0;
}
Model* modelmgrInstantiateModel(ModelFileHeader* file) {
    for (Model& m : s_models) {
        // An entry is free while its obj is null. The scale starts at 1, so a test can see whether
        // the scale from the model table was applied.
        if (s_modelsFree > 0 && m.obj == nullptr) {
            m = Model{};
            m.obj = file;
            m.scale = 1.0f;
            s_modelsFree--;
            return &m;
        }
    }
    return nullptr;
}
void clear_model_obj(Model* inst) {
    inst->obj = nullptr;
    s_modelsFree++;
}
s32 modelmgrCanSlotFitRwdata(Model* /*slot*/, ModelFileHeader* /*file*/) {
    return s_fits ? 1 : 0;
}
void* modelGetNodeRwData(Model* inst, ModelNode* node) {
    ModelFileHeader* f = inst->obj;
    for (s32 i = 0; i < f->numSwitches; i++) {
        if (f->Switches[i] == node) {
            return &s_rw[i];
        }
    }
    return nullptr;
}
Mtxf* modelFindNodeMtx(Model* /*inst*/, ModelNode* /*node*/, s32 /*choice*/) {
    return &s_nodeMtx;
}
void instcalcmatrices(ModelRenderData* rd, Model* /*inst*/) {
    s_weaponBase = *rd->basemtx;
}
ModelHitEntry* sub_GAME_7F06B120(ModelHitEntry* list, Model* /*inst*/) {
    s_hitListed++;
    return list;
}
void* dynAllocate(s32 size) {
    return size <= static_cast<s32>(sizeof s_dyn) ? s_dyn : nullptr;
}
void chrlvGetPatrolPercentOrPosition(ChrRecord* chr, coord3d* out) {
    *out = chr->prop != nullptr ? chr->prop->pos : coord3d{};
}

namespace {

constexpr s32 kModel = 4; // a model of the test's table
constexpr s32 kTableRows = 10;

// Base for the tests here. The model table, the setup and the character slots are globals, saved
// before a test and put back after it; the weapon, hat and crate pools are simply cleared by
// reset. Tests with a table of cases may call reset again for each row, so props must be taken
// after that call, not before it.
class ObjDamage : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        savedTable_ = PitemZ_entries;
        savedCount_ = g_PitemZCount;
        savedSetup_ = g_CurrentSetup;
        savedSlots_ = g_ChrSlots;
        savedNum_ = g_NumChrSlots;
        reset();
    }
    // A fresh stage: the prop pool, the model table, the pools and the fakes.
    void reset() {
        stage(600, 8);
        for (s32 i = 0; i < kTableRows; i++) {
            headers_[i] = ModelFileHeader{};
            rows_[i] = {&headers_[i], nullptr, 0.5f};
        }
        PitemZ_entries = rows_;
        g_PitemZCount = kTableRows;
        // An end record in first place makes the list of placed objects empty; a test that wants a
        // placed weapon overwrites it.
        placed_[0].base.header.type = PROPDEF_END;
        g_CurrentSetup.propDefs = &placed_[0].base.header;
        std::fill(std::begin(g_WeaponSlots), std::end(g_WeaponSlots), WeaponObjRecord{});
        std::fill(std::begin(g_HatSlots), std::end(g_HatSlots), HatRecord{});
        std::fill(std::begin(g_AmmoCrates), std::end(g_AmmoCrates), AmmoCrateRecord{});
        std::fill(std::begin(proxy_mine_table), std::end(proxy_mine_table), nullptr);
        g_NextWeaponSlot = g_NextHatSlot = 0;
        g_RemoteMineOwnerTriggerFlag = 0;
        for (Model& m : s_models) {
            m = Model{};
        }
        s_modelsFree = kFakeModels;
        s_fits = true;
        s_exploded.clear();
        s_explodeDestroys = false;
        s_freed.clear();
        s_dropped.clear();
        s_sounds.clear();
        s_random = 0;
        s_stage = 9;
        s_hitListed = 0;
        std::fill(std::begin(s_rw), std::end(s_rw), 0);
    }
    void TearDown() override {
        PitemZ_entries = savedTable_;
        g_PitemZCount = savedCount_;
        g_CurrentSetup = savedSetup_;
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedNum_;
        tst::PropStageTest::TearDown();
    }

    static s32 freeProps() {
        s32 n = 0;
        // Free props are chained through prev. The creation tests compare this count before and
        // after a failed call to see that the prop went back.
        for (PropRecord* p = g_FreeProps; p != nullptr; p = p->prev) {
            n++;
        }
        return n;
    }
    // A prop for the record, of the given type.
    static PropRecord* propFor(ObjectRecord* obj, u8 type = PROP_TYPE_OBJ) {
        PropRecord* p = chrpropAllocate();
        p->type = type;
        // The two records must point at each other: some of the tested calls start from the prop,
        // others from the record.
        p->obj = obj;
        obj->prop = p;
        return p;
    }
    // A holder prop of the given type (a character's, an object's) that `child` hangs on.
    PropRecord* hangOn(PropRecord* child, u8 holderType) {
        PropRecord* holder = chrpropAllocate();
        holder->type = holderType;
        // All holders share this one object record, whatever type their prop claims, so what a
        // test can rely on is the holder's type and links, not its contents.
        holder->obj = &holderObj_;
        chrpropReparent(child, holder);
        return holder;
    }

    ItemModelFileRecord rows_[kTableRows]{};
    ModelFileHeader headers_[kTableRows]{};
    WeaponObjRecord placed_[2]{};
    ObjectRecord holderObj_{};

  private:
    ItemModelFileRecord* savedTable_ = nullptr;
    s32 savedCount_ = 0;
    stagesetup savedSetup_{};
    ChrRecord* savedSlots_ = nullptr;
    s32 savedNum_ = 0;
};

// ---- slots ----

TEST_F(ObjDamage, WeaponSlotChoice) {
    constexpr s32 kPlaced = 100; // the placed setup record
    // Lies outside the range of slot numbers, so one result value can tell a pool slot, the placed
    // record and a refusal apart.
    constexpr s32 kNone = -1;
    // The states a slot can be in when a weapon is wanted. FREE has no prop; the others have one
    // and differ in who holds it, its screen flag, its runtime state or its timer, which the loop
    // below sets up.
    enum Lie {
        FREE,
        HELD,
        LYING_ONSCREEN,
        LYING_OFFSCREEN,
        RESPAWNING,
        IN_FLIGHT,
        FUSED_GRENADE,
        FUSED_MINE_STUCK,
        GUN_STUCK
    };
    struct Row {
        const char* name;
        s32 cursor;
        std::vector<std::pair<s32, Lie>> slots; // the rest are HELD unless `restFree`
        bool restFree;
        bool placedPropless;
        s32 musthave; // 0 none, 1 prop, 2 model
        bool fits;
        s32 expect;
        s32 cursorAfter; // -1: unchanged
    };
    // Together the rows fix the order of choice: a free slot from the cursor on, then a weapon
    // lying off screen, then one in view, then a placed record without a prop. A required prop
    // rules out the free slots and the placed record. The search wraps from slot 29 to slot 0. The
    // cursor ends one past the chosen slot and stays put when no pool slot is taken.
    const std::vector<Row> rows = {
        {"an empty pool gives the cursor's slot", 7, {}, true, false, 0, true, 7, 8},
        {"the ring wraps past the last slot", 29, {{29, HELD}}, true, false, 0, true, 0, 1},
        {"a requirement passes over free slots", 0, {{3, LYING_OFFSCREEN}}, true, false, 1, true, 3, 4},
        {"off screen before in view",
         0,
         {{2, LYING_ONSCREEN}, {9, LYING_OFFSCREEN}},
         false,
         false,
         0,
         true,
         9,
         10},
        {"in view when nothing is off screen", 5, {{4, LYING_ONSCREEN}}, false, false, 0, true, 4, 5},
        {"all in hands: a placed record without a prop", 3, {}, false, true, 0, true, kPlaced, 3},
        {"all in hands, nothing placed", 3, {}, false, false, 0, true, kNone, 3},
        {"all in hands with a requirement", 3, {}, false, true, 1, true, kNone, 3},
        {"regenerating, flying and fused weapons never serve",
         0,
         {{0, RESPAWNING}, {1, IN_FLIGHT}, {2, FUSED_GRENADE}, {3, GUN_STUCK}},
         false,
         false,
         0,
         true,
         kNone,
         0},
        {"a fused mine stuck on an object serves", 0, {{6, FUSED_MINE_STUCK}}, false, false, 0, true, 6, 7},
        {"a model that cannot fit the slot", 0, {{6, LYING_OFFSCREEN}}, false, false, 2, false, kNone, 0},
        {"a model that fits", 0, {{6, LYING_OFFSCREEN}}, false, false, 2, true, 6, 7},
    };
    for (const Row& r : rows) {
        reset();
        PropRecord* body = chrpropAllocate();
        body->type = PROP_TYPE_CHR;
        std::vector<Lie> lie(kWeaponSlotCount, r.restFree ? FREE : HELD);
        for (auto [i, l] : r.slots) {
            lie[i] = l;
        }
        for (s32 i = 0; i < kWeaponSlotCount; i++) {
            WeaponObjRecord& w = g_WeaponSlots[i];
            w.timer = -1;
            w.weaponnum = ITEM_AK47;
            if (lie[i] == FREE) {
                continue;
            }
            PropRecord* p = propFor(&w.base, PROP_TYPE_WEAPON);
            p->flags = lie[i] == LYING_ONSCREEN ? PROPFLAG_ONSCREEN : 0;
            switch (lie[i]) {
            case HELD:
                chrpropReparent(p, body);
                break;
            case RESPAWNING:
                w.base.header.state = PROPSTATE_RESPAWN;
                break;
            case IN_FLIGHT:
                w.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
                break;
            case FUSED_GRENADE:
                w.weaponnum = ITEM_GRENADE;
                w.timer = 40;
                break;
            // Kind and holder count together here. A loose grenade with its fuse at 40 is refused,
            // and so is a gun stuck on an object, while a mine stuck on an object is taken even
            // though its timer is also at 40.
            case FUSED_MINE_STUCK:
                w.weaponnum = ITEM_PROXIMITYMINE;
                w.timer = 40;
                hangOn(p, PROP_TYPE_OBJ);
                break;
            case GUN_STUCK:
                hangOn(p, PROP_TYPE_OBJ);
                break;
            default:
                break;
            }
        }
        placed_[0] = WeaponObjRecord{};
        // The record has no prop in either case; its type decides whether it is a weapon that can
        // be reused or the end of the list.
        placed_[0].base.header.type = r.placedPropless ? PROPDEF_COLLECTABLE : PROPDEF_END;
        placed_[1].base.header.type = PROPDEF_END;
        s_fits = r.fits;
        g_NextWeaponSlot = r.cursor;
        WeaponObjRecord* got = weaponCreate(r.musthave == 1, r.musthave == 2, &headers_[0]);
        const s32 which = got == nullptr       ? kNone
                          : got == &placed_[0] ? kPlaced
                                               : static_cast<s32>(got - g_WeaponSlots);
        EXPECT_EQ(which, r.expect) << r.name;
        EXPECT_EQ(g_NextWeaponSlot, r.cursorAfter < 0 ? r.cursor : r.cursorAfter) << r.name;
        // A weapon that still occupies the chosen slot has to go through objFree exactly once
        // before the slot is handed out. A free slot or the placed record has nothing to release.
        const bool wasInUse = which >= 0 && which < kWeaponSlotCount && lie[which] != FREE;
        EXPECT_EQ(s_freed.size(), wasInUse ? 1u : 0u) << r.name << ": a slot in use is released first";
    }
}

TEST_F(ObjDamage, HatsAreReusedWhenNotWornRegeneratingOrNot) {
    PropRecord* body = chrpropAllocate();
    body->type = PROP_TYPE_CHR;
    for (HatRecord& h : g_HatSlots) {
        chrpropReparent(propFor(&h.base), body); // worn
    }
    EXPECT_EQ(hatCreate(0, 0, nullptr), nullptr) << "every hat is worn";
    chrpropDetach(g_HatSlots[6].base.prop);
    // A regenerating hat may be taken as soon as nobody wears it, unlike a weapon in the same
    // state. The search passes the six worn hats from cursor 0 on and leaves the cursor at 7.
    g_HatSlots[6].base.header.state = PROPSTATE_RESPAWN;
    EXPECT_EQ(hatCreate(0, 0, nullptr), &g_HatSlots[6]);
    EXPECT_EQ(g_NextHatSlot, 7);
}

TEST_F(ObjDamage, BoxesComeFromAFreeSlotThenOffScreenThenAny) {
    PropRecord* crate = chrpropAllocate();
    for (AmmoCrateRecord& c : g_AmmoCrates) {
        PropRecord* p = propFor(&c.base);
        p->flags = PROPFLAG_ONSCREEN;
    }
    // Slots 0, 1 and 2 are each ruled out for a different reason: in flight, regenerating,
    // carried. Slot 3 is the first one left, in view like the rest.
    g_AmmoCrates[0].base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    g_AmmoCrates[1].base.header.state = PROPSTATE_RESPAWN;
    chrpropReparent(g_AmmoCrates[2].base.prop, crate);
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[3]) << "in view, as nothing else serves";
    // The release cleared slot 3's prop, so it gets a new one in view; otherwise it would count as
    // free and win the next search before slot 12.
    g_AmmoCrates[3].base.prop = chrpropAllocate();
    g_AmmoCrates[3].base.prop->flags = PROPFLAG_ONSCREEN;
    g_AmmoCrates[12].base.prop->flags = 0;
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[12]) << "off screen first";
    EXPECT_EQ(s_freed.size(), 2u);
    // Two slots are free now. The lower number wins, and as nothing occupies it the count of
    // releases stays at 2.
    g_AmmoCrates[12].base.prop = nullptr;
    g_AmmoCrates[18].base.prop = nullptr;
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[12]) << "a free slot, taken as it is";
    EXPECT_EQ(s_freed.size(), 2u);
}

// ---- creation and equipping ----

struct Carrier {
    ChrRecord chr{};
    Model model{};
    ModelFileHeader file{};
    ModelNode nodes[7]{};
    ModelNode* switches[7]{};
    PropRecord* prop = nullptr;
    // Builds a character whose body model has seven switches; the tests expect a left-hand weapon
    // on node 5 and a hat on node 6. The members point at one another, so a Carrier must not be
    // copied, and it takes a prop from the pool, so it must be made after reset.
    Carrier() {
        for (s32 i = 0; i < 7; i++) {
            switches[i] = &nodes[i];
        }
        file.Switches = switches;
        file.numSwitches = 7;
        model.obj = &file;
        chr.model = &model;
        chr.chrnum = 12;
        prop = chrpropAllocate();
        prop->type = PROP_TYPE_CHR;
        prop->chr = &chr;
        chr.prop = prop;
    }
};

TEST_F(ObjDamage, AGivenWeaponIsAFreshRecordInTheNamedHand) {
    Carrier c;
    rows_[kModel].scale = 0.5f;
    PropRecord* p = chrGiveWeapon(&c.chr, kModel, ITEM_AK47, PROPFLAG_WEAPON_LEFTHANDED);
    ASSERT_NE(p, nullptr);
    WeaponObjRecord* w = p->weapon;
    EXPECT_EQ(w, &g_WeaponSlots[0]);
    EXPECT_EQ(p->type, PROP_TYPE_WEAPON);
    EXPECT_EQ(w->base.obj, kModel);
    EXPECT_EQ(w->base.pad, 12) << "the character's number";
    // The call adds the assigned flag to the flags it was given and keeps the left-handed one.
    EXPECT_EQ(w->base.flags, PROPFLAG_WEAPON_LEFTHANDED | PROPFLAG_ASSIGNEDTOCHR);
    EXPECT_EQ(w->weaponnum, ITEM_AK47);
    EXPECT_EQ(w->LinkedWeaponType, -1);
    EXPECT_EQ(w->timer, -1);
    EXPECT_EQ(w->base.damage, 1000.0f);
    EXPECT_EQ(w->base.header.type, PROPDEF_COLLECTABLE);
    EXPECT_FLOAT_EQ(w->base.model->scale, 0.5f) << "extrascale 256 keeps the table's scale";
    EXPECT_EQ(c.chr.weapons_held[GUNLEFT], p);
    EXPECT_EQ(w->base.model->attachedto, &c.model);
    EXPECT_EQ(w->base.model->attachedto_objinst, &c.nodes[5]);
    EXPECT_EQ(p->parent, c.prop);
}

TEST_F(ObjDamage, ACreationThatCannotHaveAllThreePartsGivesBackWhatItHad) {
    Carrier c;
    // Read after the carrier took its own prop, so a failed creation must bring the count back to
    // exactly this value.
    const s32 props = freeProps();
    s_modelsFree = 0;
    EXPECT_EQ(chrGiveWeapon(&c.chr, kModel, ITEM_AK47, 0), nullptr) << "no model";
    EXPECT_EQ(freeProps(), props) << "the prop went back";
    EXPECT_EQ(g_WeaponSlots[0].base.prop, nullptr);
    s_modelsFree = kFakeModels;
    // kTableRows is the first number past the table and -1 lies before it; both must fail without
    // keeping a model instance.
    EXPECT_EQ(chrGiveWeapon(&c.chr, kTableRows, ITEM_AK47, 0), nullptr) << "a model outside the table";
    EXPECT_EQ(chrGiveWeapon(&c.chr, -1, ITEM_AK47, 0), nullptr);
    EXPECT_EQ(s_modelsFree, kFakeModels);
    PropRecord* body = chrpropAllocate();
    // The slots are filled with weapons that hang on a body, and the setup list is empty, so no
    // record can be found. The free props are counted again afterwards, because the filling used
    // some up.
    for (WeaponObjRecord& w : g_WeaponSlots) {
        chrpropReparent(propFor(&w.base, PROP_TYPE_WEAPON), body);
    }
    const s32 before = freeProps();
    EXPECT_EQ(chrGiveWeapon(&c.chr, kModel, ITEM_AK47, 0), nullptr) << "no record";
    EXPECT_EQ(freeProps(), before);
    EXPECT_EQ(s_modelsFree, kFakeModels) << "the model went back";
}

TEST_F(ObjDamage, ARunTimeRecordMadeAgainKeepsItsCollisionBlock) {
    // A weapon whose flags ask for a collision block takes one from the stage bank; once every
    // slot is in use each give takes a lying weapon's slot, and the block that slot had must
    // serve the new weapon, or a list that keeps giving would use the bank up.
    Carrier c;
    const auto freshModels = [] {
        // There are more weapon slots than the eight fake models. Marking all models free before
        // each give keeps a lack of models from ending the loops early.
        for (Model& m : s_models) {
            m.obj = nullptr;
        }
        s_modelsFree = kFakeModels;
    };
    const auto give = [&](u32 flags) {
        freshModels(); // the stand-in objFree does not give models back
        return chrGiveWeapon(&c.chr, kModel, ITEM_AK47, flags);
    };
    for (s32 i = 0; i < kWeaponSlotCount; i++) {
        ASSERT_NE(give(PROPFLAG_00000100), nullptr) << i; // the first in the hand, the others lying
    }
    for (const WeaponObjRecord& w : g_WeaponSlots) {
        ASSERT_NE(w.base.ptr_allocated_collisiondata_block, nullptr);
    }
    // Read once each slot owns a block, so from here on a smaller value means that another block
    // was cut.
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    // A hundred gives go round the lying slots more than three times, so slots are reused again
    // and again and not just once.
    for (s32 i = 0; i < 100; i++) {
        PropRecord* p = give(PROPFLAG_00000100);
        ASSERT_NE(p, nullptr) << i;
        ObjectRecord& o = p->weapon->base;
        EXPECT_NE(o.ptr_allocated_collisiondata_block, nullptr);
        EXPECT_TRUE(o.header.state & PROPSTATE_EXT_COLISION_BLOCK);
    }
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left) << "no block cut from the bank";

    // A life without a block keeps it for the next that wants one.
    for (s32 i = 0; i < 100; i++) {
        // Even rounds ask for no block, odd rounds do. The state flag must follow the request
        // while the block itself stays with the slot; otherwise the next life that wants one would
        // cut a new one.
        const u32 flags = i % 2 == 0 ? 0u : PROPFLAG_00000100;
        PropRecord* p = give(flags);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ((p->weapon->base.header.state & PROPSTATE_EXT_COLISION_BLOCK) != 0, flags != 0) << i;
    }
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);

    // The same for hats, which the character wears: each one given takes a slot, then none.
    freshModels();
    for (s32 i = 0; i < kHatSlotCount; i++) {
        freshModels();
        ASSERT_NE(hatCreateForChr(&c.chr, kModel, PROPFLAG_00000100), nullptr) << i;
    }
    const u32 hatsLeft = mempGetBankSizeLeft(MEMPOOL_STAGE);
    for (HatRecord& h : g_HatSlots) {
        chrpropDetach(h.base.prop); // taken off again: each may be reused
    }
    for (s32 i = 0; i < 30; i++) {
        freshModels();
        PropRecord* p = hatCreateForChr(&c.chr, kModel, PROPFLAG_00000100);
        ASSERT_NE(p, nullptr) << i;
        // Taken off at once, so that the next call again finds a hat that nobody wears; a worn one
        // is not reused.
        chrpropDetach(p);
    }
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), hatsLeft);
}

TEST_F(ObjDamage, AFreeItemIsAWeaponPropOfTheFreeTemplateWithItsFlashHiddenAndNoFlight) {
    ModelNode nodes[3]{};
    ModelNode* switches[3] = {&nodes[0], &nodes[1], &nodes[2]};
    headers_[kModel].Switches = switches;
    headers_[kModel].numSwitches = 3;
    // The flash is switched only on this skeleton, so without it the two dirty words below would
    // stay at 1 and the checks at the end would fail.
    headers_[kModel].Skeleton = &skeleton_prop_weapon;
    rows_[kModel].scale = 0.25f;
    s_rw[0] = s_rw[2] = 1; // a flash left showing by the slot's last user
    g_NextWeaponSlot = 5;
    WeaponObjRecord* w = create_new_item_instance_of_model(kModel, ITEM_ROCKETROUND);
    ASSERT_EQ(w, &g_WeaponSlots[5]) << "the cursor's slot";
    EXPECT_EQ(g_NextWeaponSlot, 6);
    PropRecord* p = w->base.prop;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PROP_TYPE_WEAPON);
    EXPECT_EQ(p->weapon, w);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(w->base.header.type, PROPDEF_COLLECTABLE);
    EXPECT_EQ(w->base.header.extrascale, 256);
    EXPECT_EQ(w->base.pad, 1) << "the free template, not the held one";
    EXPECT_EQ(w->base.flags, 0u);
    EXPECT_EQ(w->base.obj, kModel);
    EXPECT_EQ(w->weaponnum, ITEM_ROCKETROUND);
    EXPECT_EQ(w->LinkedWeaponType, -1);
    EXPECT_EQ(w->timer, -1);
    EXPECT_EQ(w->base.damage, 1000.0f);
    ASSERT_NE(w->base.model, nullptr);
    EXPECT_EQ(w->base.model->obj, &headers_[kModel]);
    EXPECT_FLOAT_EQ(w->base.model->scale, 0.25f) << "the table's scale";
    EXPECT_EQ(w->base.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE, 0u) << "its launcher gives it one";
    EXPECT_EQ(w->base.projectile, nullptr);
    EXPECT_EQ(s_rw[0], 0) << "muzzle flash hidden";
    EXPECT_EQ(s_rw[2], 0);
}

TEST_F(ObjDamage, AFreeItemThatCannotHaveAllThreePartsGivesBackWhatItHad) {
    // The same failures as for a given weapon, but through the call that needs no character: no
    // model, no table row, no record. Each has to leave both the free props and the free models as
    // they were.
    const s32 props = freeProps();
    s_modelsFree = 0;
    EXPECT_EQ(create_new_item_instance_of_model(kModel, ITEM_GRENADEROUND), nullptr) << "no model";
    EXPECT_EQ(freeProps(), props) << "the prop went back";
    EXPECT_EQ(g_WeaponSlots[0].base.prop, nullptr);
    s_modelsFree = kFakeModels;
    EXPECT_EQ(create_new_item_instance_of_model(kTableRows, ITEM_GRENADEROUND), nullptr)
        << "a model outside the table";
    EXPECT_EQ(create_new_item_instance_of_model(-1, ITEM_GRENADEROUND), nullptr);
    PropRecord* body = chrpropAllocate();
    for (WeaponObjRecord& w : g_WeaponSlots) {
        chrpropReparent(propFor(&w.base, PROP_TYPE_WEAPON), body);
    }
    const s32 before = freeProps();
    EXPECT_EQ(create_new_item_instance_of_model(kModel, ITEM_GRENADEROUND), nullptr)
        << "every slot held, no placed weapon to reuse";
    EXPECT_EQ(freeProps(), before);
    EXPECT_EQ(s_modelsFree, kFakeModels) << "the model went back";
}

TEST_F(ObjDamage, AHatIsWornOnTheHeadNode) {
    Carrier c;
    PropRecord* p = hatCreateForChr(&c.chr, kModel, 0x40);
    ASSERT_NE(p, nullptr);
    HatRecord* h = &g_HatSlots[0];
    EXPECT_EQ(p->obj, &h->base);
    EXPECT_EQ(h->base.header.type, PROPDEF_HAT);
    EXPECT_EQ(h->base.flags, 0x40u + PROPFLAG_ASSIGNEDTOCHR);
    EXPECT_EQ(h->base.pad, 12);
    EXPECT_EQ(h->base.model->attachedto_objinst, &c.nodes[6]);
    EXPECT_EQ(c.chr.handle_positiondata_hat, p);
    EXPECT_EQ(p->parent, c.prop);
}

TEST_F(ObjDamage, EquippingHandsConcealmentAndDualPairs) {
    struct Row {
        const char* name;
        u32 firstFlags; // held before, or ~0u for none
        u32 flags;
        bool result;
        s32 hand; // where it lands; -1 nowhere
        bool paired;
    };
    // Pairing needs the other hand to be occupied and the double flag on the new weapon; the flag
    // of the weapon held before does not matter, as the row with a plain one shows. An occupied
    // hand refuses the newcomer, and a concealed weapon is carried without being in a hand.
    const std::vector<Row> rows = {
        {"right by default", ~0u, 0, true, GUNRIGHT, false},
        {"left when flagged", ~0u, PROPFLAG_WEAPON_LEFTHANDED, true, GUNLEFT, false},
        {"an occupied hand refuses", 0, 0, false, -1, false},
        {"concealed: on the character, in no hand", ~0u, PROPFLAG_CONCEAL_GUN, true, -1, false},
        {"double in both hands pairs", PROPFLAG_IS_DOUBLE, PROPFLAG_IS_DOUBLE | PROPFLAG_WEAPON_LEFTHANDED,
         true, GUNLEFT, true},
        {"double beside a plain one still pairs", 0, PROPFLAG_IS_DOUBLE | PROPFLAG_WEAPON_LEFTHANDED, true,
         GUNLEFT, true},
        {"double alone does not", ~0u, PROPFLAG_IS_DOUBLE, true, GUNRIGHT, false},
    };
    for (const Row& r : rows) {
        reset();
        Carrier c;
        WeaponObjRecord first = blank_08_object_preset_4001;
        Model firstModel{};
        if (r.firstFlags != ~0u) {
            first.weaponnum = ITEM_TT33;
            first.base.flags = r.firstFlags;
            first.base.model = &firstModel;
            propFor(&first.base, PROP_TYPE_WEAPON);
            ASSERT_TRUE(chrEquipWeapon(&first, &c.chr)) << r.name;
        }
        WeaponObjRecord w = blank_08_object_preset_4001;
        Model m{};
        w.weaponnum = ITEM_UZI;
        w.base.flags = r.flags;
        w.base.model = &m;
        PropRecord* p = propFor(&w.base, PROP_TYPE_WEAPON);
        EXPECT_EQ(chrEquipWeapon(&w, &c.chr), r.result) << r.name;
        for (s32 hand = 0; hand < 2; hand++) {
            if (hand == r.hand) {
                EXPECT_EQ(c.chr.weapons_held[hand], p) << r.name;
            } else {
                EXPECT_NE(c.chr.weapons_held[hand], p) << r.name;
            }
        }
        // A refused weapon hangs on nothing. A concealed one has the character as its parent, yet
        // its model is attached to no hand, which is why the two links are checked apart.
        EXPECT_EQ(p->parent, r.result ? c.prop : nullptr) << r.name;
        EXPECT_EQ(m.attachedto, r.hand >= 0 ? &c.model : nullptr) << r.name;
        // The links go both ways: the Uzi gets the TT33's record and number, and the TT33 gets the
        // Uzi's. Without a pair all four fields keep their empty values.
        EXPECT_EQ(w.dualweapon, r.paired ? &first : nullptr) << r.name;
        EXPECT_EQ(first.dualweapon, r.paired ? &w : nullptr) << r.name;
        EXPECT_EQ(w.LinkedWeaponType, r.paired ? ITEM_TT33 : -1) << r.name;
        EXPECT_EQ(first.LinkedWeaponType, r.paired ? ITEM_UZI : -1) << r.name;
    }
    Carrier c;
    WeaponObjRecord bare = blank_08_object_preset_4001;
    EXPECT_TRUE(chrEquipWeapon(&bare, &c.chr)) << "nothing to equip";
}

TEST_F(ObjDamage, TheHeldWeaponsMatricesStartAtTheHandTurnedForTheLeft) {
    Carrier c;
    s_nodeMtx = Mtxf{};
    // The hand's matrix is the identity moved 10 along x, so a turn added for the left hand shows
    // up directly on the diagonal.
    for (s32 i = 0; i < 4; i++) {
        s_nodeMtx.m[i][i] = 1.0f;
    }
    s_nodeMtx.m[3][0] = 10.0f;
    for (s32 hand : {GUNRIGHT, GUNLEFT}) {
        PropRecord* p =
            chrGiveWeapon(&c.chr, kModel, ITEM_AK47, hand == GUNLEFT ? PROPFLAG_WEAPON_LEFTHANDED : 0);
        ASSERT_NE(p, nullptr);
        s_hitListed = 0;
        chrRenderHeldWeapon(&c.chr, hand, nullptr);
        EXPECT_TRUE(p->flags & PROPFLAG_ONSCREEN);
        // The left hand negates the x and y axes and leaves z, which is a half turn about z. The
        // position in row 3 stays that of the hand.
        EXPECT_NEAR(s_weaponBase.m[0][0], hand == GUNLEFT ? -1.0f : 1.0f, 1e-6f);
        EXPECT_NEAR(s_weaponBase.m[1][1], hand == GUNLEFT ? -1.0f : 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(s_weaponBase.m[2][2], 1.0f);
        EXPECT_FLOAT_EQ(s_weaponBase.m[3][0], 10.0f);
        ModelHitEntry* list = nullptr;
        // The weapon enters a hit list only when the caller passes one. The call before got null
        // and added nothing, so the count is 1 and not 2.
        chrRenderHeldWeapon(&c.chr, hand, &list);
        EXPECT_EQ(s_hitListed, 1);
        // The calls before left the weapon marked as on screen, so the flag has to be cleared and
        // not merely left unset; the unchanged count shows that nothing was listed.
        p->weapon->base.runtime_bitflags |= RUNTIMEBITFLAG_REGENERATING;
        chrRenderHeldWeapon(&c.chr, hand, &list);
        EXPECT_FALSE(p->flags & PROPFLAG_ONSCREEN) << "a regenerating weapon is not shown";
        EXPECT_EQ(s_hitListed, 1);
    }
}

TEST_F(ObjDamage, TheMuzzleFlashSwitchesOnlyOnTheWeaponSkeleton) {
    ModelNode nodes[3]{};
    ModelNode* switches[3] = {&nodes[0], &nodes[1], &nodes[2]};
    ModelFileHeader file{};
    file.Switches = switches;
    file.numSwitches = 3;
    file.Skeleton = &skeleton_prop_weapon;
    Model m{};
    m.obj = &file;
    WeaponObjRecord w{};
    w.base.model = &m;
    PropRecord* p = propFor(&w.base, PROP_TYPE_WEAPON);
    weaponSetGunfireVisible(p, 1);
    // Nodes 0 and 2 carry the flash, node 1 does not. For node 0 only the low sixteen bits are
    // compared, for node 2 the whole word.
    EXPECT_EQ(static_cast<s16>(s_rw[0]), 1);
    EXPECT_EQ(s_rw[1], 0);
    EXPECT_EQ(s_rw[2], 1);
    EXPECT_EQ(weaponIsGunfireVisible(p), 1);
    weaponSetGunfireVisible(p, 0);
    EXPECT_EQ(weaponIsGunfireVisible(p), 0);
    file.numSwitches = 0;
    EXPECT_EQ(weaponIsGunfireVisible(p), 0) << "no flash nodes";
    file.numSwitches = 3;
    ModelSkeleton other{};
    file.Skeleton = &other;
    // The word is 0 from the hiding above, so a 1 here would show that the other skeleton was
    // switched after all.
    weaponSetGunfireVisible(p, 1);
    EXPECT_EQ(s_rw[0], 0) << "another skeleton is left alone";
    EXPECT_EQ(weaponIsGunfireVisible(p), 0);
    EXPECT_EQ(weaponIsGunfireVisible(nullptr), 0);
}

TEST_F(ObjDamage, HatKindsByModel) {
    // Models 212 to 223 are the hats, in six kinds numbered 0 to 5. 211 and 224 sit just outside
    // that range and 0 far below it, and all three give -1.
    const std::vector<std::pair<s16, s32>> rows = {
        {211, -1}, {212, 4}, {213, 4}, {214, 4}, {215, 1}, {216, 1},  {217, 3}, {218, 3},
        {219, 5},  {220, 0}, {221, 0}, {222, 0}, {223, 2}, {224, -1}, {0, -1},
    };
    HatRecord h{};
    PropRecord* p = propFor(&h.base);
    for (auto [model, kind] : rows) {
        h.base.obj = model;
        EXPECT_EQ(get_hat_model(p), kind) << model;
    }
    EXPECT_EQ(get_hat_model(nullptr), HATTYPE_OTHER);
}

TEST_F(ObjDamage, SearchesGoDepthFirstAndSkipWeaponsInFlight) {
    WeaponObjRecord deep{}, sibling{}, top{};
    deep.weaponnum = sibling.weaponnum = ITEM_BRIEFCASE;
    ObjectRecord crate{};
    PropRecord* holder = propFor(&crate);
    PropRecord* box = propFor(&holderObj_);
    PropRecord* s = propFor(&sibling.base, PROP_TYPE_WEAPON);
    // The order of hanging matters, since a new child goes to the front. The box is hung after the
    // sibling and is searched with its contents first, so the briefcase inside it is found before
    // the one that hangs directly on the holder.
    chrpropReparent(s, holder);
    chrpropReparent(box, holder); // the newest child: searched first
    chrpropReparent(propFor(&deep.base, PROP_TYPE_WEAPON), box);
    EXPECT_EQ(check_if_entry_is_collectable(ITEM_BRIEFCASE, holder), &deep);
    EXPECT_EQ(check_if_entry_is_collectable(ITEM_AK47, holder), nullptr);

    top.weaponnum = ITEM_BRIEFCASE;
    PropRecord* lying = propFor(&top.base, PROP_TYPE_WEAPON);
    // Activated in this order, the lying weapon is met before the holder. While it is in flight
    // the search passes it and goes down into the holder; once the flight flag is gone it wins
    // over the deep one.
    chrpropActivate(holder);
    chrpropActivate(lying);
    top.base.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    EXPECT_EQ(weaponFindThrown(ITEM_BRIEFCASE), &deep) << "the one in flight is passed over";
    top.base.runtime_bitflags = 0;
    EXPECT_EQ(weaponFindThrown(ITEM_BRIEFCASE), &top) << "the newest first";
    // The records are local to this test, so their props must leave the global active list before
    // it ends.
    chrpropDelist(lying);
    chrpropDelist(holder);
}

// ---- damage ----

TEST_F(ObjDamage, TheDamageCounterWorkedByHand) {
    struct Row {
        bool destroyed;
        f32 before;
        f32 damage;
        f32 after;
    };
    // On a destroyed object the counter works in stages of four. A hit adds its damage, but at
    // least 1 and at most what is missing to the next multiple of four: from 5 a damage of 10
    // gives 8. From 8.5 it gives 12.5, because the whole part 8 is already a multiple and gets a
    // full 4. So one hit on a wreck with a positive counter advances it by one stage at most.
    const std::vector<Row> rows = {
        {false, 0.0f, 0.5f, 125.0f},                              // whole: damage x 250
        {false, 100.0f, 2.0f, 600.0f}, {true, 5.0f, 10.0f, 8.0f}, // step 4 - (9 mod 4) = 3
        {true, 5.0f, 2.0f, 7.0f},                                 // at most the step: the damage
        {true, 5.0f, 0.25f, 6.0f},                                // at least 1
        {true, 8.5f, 10.0f, 12.5f},                               // 12 mod 4 = 0: step 4
        {true, 2.0f, 5.0f, 4.0f},                                 // just destroyed: step 4 - (6 mod 4) = 2
        {true, -2.0f, 1.0f, 248.0f},                              // healthy again (-2 >> 2 = -1): x 250
        {true, -6.0f, 10.0f, 0.0f}, // -6 >> 2 = -2: truncated -2 mod 4 = -2, step 6
    };
    for (const Row& r : rows) {
        ObjectRecord o{};
        o.header.type = PROPDEF_PROP;
        o.header.state = r.destroyed ? PROPSTATE_DESTROYED : 0;
        o.maxdamage = r.before;
        o.damage = 1000.0f;
        coord3d at{};
        objApplyDamage(&o, r.damage, &at, ITEM_AK47, 0);
        EXPECT_FLOAT_EQ(o.maxdamage, r.after) << r.before << " + " << r.damage;
    }
    EXPECT_EQ(s_exploded.size(), rows.size()) << "the destruction code decides after every hit";
}

TEST_F(ObjDamage, SourceChecksAndExplosivePickups) {
    struct Row {
        const char* name;
        u8 type;
        u32 flags;
        s32 item;
        s32 what; // weaponnum or ammoType
        bool counted;
        s16 timer;
        bool blowup;
    };
    // The two guards are opposites: the invincible flag refuses damage that comes with an item,
    // PROPFLAG_01000000 damage that comes with none. Shot explosives do not count damage at all: a
    // weapon has its timer set to 0, a magazine gets the blow-up flag. A key counts damage only
    // when forced to. Where damage is counted, one unit on a whole object shows as 250.
    const std::vector<Row> rows = {
        {"invincible against a weapon", PROPDEF_PROP, PROPFLAG_INVINCIBLE, ITEM_AK47, 0, false, -1, false},
        {"invincible without one", PROPDEF_PROP, PROPFLAG_INVINCIBLE, 0, 0, true, -1, false},
        {"immune to weaponless damage", PROPDEF_PROP, PROPFLAG_01000000, 0, 0, false, -1, false},
        {"a shot grenade goes off", PROPDEF_COLLECTABLE, 0, ITEM_AK47, ITEM_GRENADE, false, 0, false},
        {"an exploded remote mine goes off", PROPDEF_COLLECTABLE, 0, ITEM_REMOTEMINE, ITEM_REMOTEMINE, false,
         0, false},
        {"a grenade round", PROPDEF_COLLECTABLE, 0, ITEM_AK47, ITEM_GRENADEROUND, false, 0, false},
        {"plastique", PROPDEF_COLLECTABLE, 0, ITEM_AK47, ITEM_PLASTIQUE, false, 0, false},
        {"a gun takes nothing", PROPDEF_COLLECTABLE, 0, ITEM_AK47, ITEM_AK47, false, -1, false},
        {"a grenade without a weapon, unflagged", PROPDEF_COLLECTABLE, 0, 0, ITEM_GRENADE, false, -1, false},
        {"a grenade without a weapon, flagged", PROPDEF_COLLECTABLE, PROPFLAG_00800000, 0, ITEM_GRENADE, true,
         -1, false},
        {"rockets blow up", PROPDEF_MAGAZINE, 0, ITEM_AK47, AMMO_ROCKETS, false, -1, true},
        {"dynamite blows up", PROPDEF_MAGAZINE, 0, ITEM_AK47, AMMO_DYNAMITE, false, -1, true},
        {"bullets do not", PROPDEF_MAGAZINE, 0, ITEM_AK47, AMMO_9MM, false, -1, false},
        {"a key is not mortal", PROPDEF_KEY, 0, ITEM_AK47, 0, false, -1, false},
        {"a forced-mortal key is", PROPDEF_KEY, PROPFLAG_FORCEMORTAL, ITEM_AK47, 0, true, -1, false},
        {"a door is never", PROPDEF_DOOR, 0, ITEM_AK47, 0, false, -1, false},
    };
    for (const Row& r : rows) {
        // One storage serves all the record kinds of the table. The common object record comes
        // first in each, so o reaches it whatever the type, and the type in the header says which
        // view applies.
        union {
            WeaponObjRecord w;
            AmmoCrateRecord a;
            DoorRecord d;
        } rec{};
        ObjectRecord& o = rec.w.base;
        o.header.type = r.type;
        o.flags = r.flags;
        o.damage = 1000.0f;
        if (r.type == PROPDEF_COLLECTABLE) {
            rec.w.weaponnum = static_cast<u8>(r.what);
            rec.w.timer = -1;
        } else if (r.type == PROPDEF_MAGAZINE) {
            rec.a.ammoType = r.what;
        }
        coord3d at{};
        objApplyDamage(&o, 1.0f, &at, r.item, 2);
        EXPECT_EQ(o.maxdamage, r.counted ? 250.0f : 0.0f) << r.name;
        if (r.type == PROPDEF_COLLECTABLE) {
            EXPECT_EQ(rec.w.timer, r.timer) << r.name;
        }
        EXPECT_EQ((o.flags & PROPFLAG_MAGAZINE_BLOWUP) != 0 && r.type == PROPDEF_MAGAZINE, r.blowup)
            << r.name;
        // Bits 17 and 18 of the runtime flags hold the player number. Player 2 must appear there
        // in each row, also where a guard turned the damage away.
        EXPECT_EQ((o.runtime_bitflags >> 17) & 3u, 2u) << r.name << ": the attacker is recorded";
    }
}

TEST_F(ObjDamage, ExplosivesCarriedByAnObjectGoOffInAChainChildrenFirst) {
    ObjectRecord crate{};
    crate.header.type = PROPDEF_PROP;
    crate.damage = 1000.0f;
    ObjectRecord shelf{};
    shelf.header.type = PROPDEF_PROP;
    shelf.damage = 1000.0f;
    WeaponObjRecord grenade{}, mine{}, gun{};
    grenade.weaponnum = ITEM_GRENADE;
    mine.weaponnum = ITEM_TIMEDMINE;
    gun.weaponnum = ITEM_AK47;
    grenade.timer = mine.timer = gun.timer = -1;
    grenade.base.header.type = mine.base.header.type = gun.base.header.type = PROPDEF_COLLECTABLE;
    PropRecord* top = propFor(&crate);
    PropRecord* mid = propFor(&shelf);
    // The crate carries the grenade and the shelf; the shelf carries the mine and the gun. The
    // damage therefore has to go down two levels to reach the mine.
    chrpropReparent(propFor(&grenade.base, PROP_TYPE_WEAPON), top);
    chrpropReparent(mid, top);
    chrpropReparent(propFor(&mine.base, PROP_TYPE_WEAPON), mid);
    chrpropReparent(propFor(&gun.base, PROP_TYPE_WEAPON), mid);
    coord3d at{};
    maybe_detonate_object_and_its_children(top, 1.0f, &at, ITEM_REMOTEMINE, 1);
    // Explosive weapons go off through their timer and do not reach objExplode, so they are
    // missing from s_exploded. The shelf and the crate are plain objects and do appear there, the
    // shelf first because children are handled before their parent.
    EXPECT_EQ(grenade.timer, 0);
    EXPECT_EQ(mine.timer, 0);
    EXPECT_EQ(gun.timer, -1);
    EXPECT_EQ(s_exploded, (std::vector<ObjectRecord*>{&shelf, &crate})) << "the carried first";
    EXPECT_EQ((mine.base.runtime_bitflags >> 17) & 3u, 1u);

    s_exploded.clear();
    grenade.timer = -1;
    crate.runtime_bitflags |= RUNTIMEBITFLAG_ATTACHED;
    maybe_detonate_object_and_its_children(top, 1.0f, &at, ITEM_REMOTEMINE, 3);
    EXPECT_TRUE(s_exploded.empty()) << "an attached object passes the damage on to nothing";
    EXPECT_EQ(grenade.timer, -1);
    EXPECT_EQ((crate.runtime_bitflags >> 17) & 3u, 3u) << "yet the owner is recorded";

    // Clearing the runtime flags removes the attached mark that stopped the damage above, so
    // flags2 is the only thing left that can stop it here.
    crate.runtime_bitflags = 0;
    crate.flags2 = PROPFLAG2_00004000;
    chrobjMaybeDetonateObjectIfFlags(&crate, 1.0f, &at, ITEM_AK47, 0);
    EXPECT_TRUE(s_exploded.empty()) << "flagged against shots";
    crate.flags2 = 0;
    chrobjMaybeDetonateObjectIfFlags(&crate, 1.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(s_exploded.size(), 1u);
}

TEST_F(ObjDamage, ADestroyedCrateSpillsOneBoxFromTheFirstUsableSlotAfterARandomStart) {
    struct Row {
        const char* name;
        u32 random;
        std::vector<std::pair<s32, multiammocrateslot>> slots;
        bool alreadyDestroyed;
        s32 model; // of the box; -1 none
        s32 ammo;
    };
    // A usable slot needs a model number inside the table and a count above 0. In the first row
    // the search starts at 11 and passes 11 (no model), 12 (count 0) and 0 (model 5000, where the
    // table has 10 rows). With thirteen slots a random 30 leaves 4, so slot 4 is met before slot
    // 5. The slot decides the ammunition: slot 4 gives type 5, slot 0 gives type 1.
    const std::vector<Row> rows = {
        {"past an empty, a spent and an unknown model: slot 1 gives 9 mm",
         11,
         {{11, {0xFFFF, 5}}, {12, {7, 0}}, {0, {5000, 3}}, {1, {kModel, 2}}},
         false,
         kModel,
         AMMO_9MM},
        {"random 30 starts at slot 4", 30, {{4, {6, 1}}, {5, {7, 1}}}, false, 6, 5},
        {"wraps to slot 0", 12, {{0, {3, 1}}}, false, 3, 1},
        {"no usable slot", 0, {{2, {0xFFFF, 9}}}, false, -1, 0},
        {"destroyed before: nothing more", 4, {{4, {6, 1}}}, true, -1, 0},
    };
    for (const Row& r : rows) {
        reset();
        MultiAmmoCrateRecord crate{};
        crate.base.header.type = PROPDEF_AMMO;
        crate.base.flags = PROPFLAG_FORCEMORTAL; // a collectable type: mortal only when forced
        crate.base.damage = 1.0f;
        for (multiammocrateslot& s : crate.slots) {
            s = {0xFFFF, 0};
        }
        for (auto [i, s] : r.slots) {
            crate.slots[i] = s;
        }
        // A counter of 5 on a destroyed crate means that it broke in an earlier hit. The spill
        // belongs to the moment of destruction, so a further hit on the wreck gives nothing.
        if (r.alreadyDestroyed) {
            crate.base.header.state = PROPSTATE_DESTROYED;
            crate.base.maxdamage = 5.0f;
        }
        PropRecord* cp = propFor(&crate.base);
        // The box comes out only if this hit destroys the crate, and with the flag set the
        // recording objExplode does that.
        s_explodeDestroys = true;
        s_random = r.random;
        coord3d at{};
        objApplyDamage(&crate.base, 1.0f, &at, ITEM_AK47, 0);
        const s32 boxes =
            static_cast<s32>(std::count_if(std::begin(g_AmmoCrates), std::end(g_AmmoCrates),
                                           [](const AmmoCrateRecord& b) { return b.base.prop; }));
        EXPECT_EQ(boxes, r.model >= 0 ? 1 : 0) << r.name;
        if (r.model >= 0) {
            const AmmoCrateRecord& b = g_AmmoCrates[0];
            EXPECT_EQ(b.base.obj, r.model) << r.name;
            EXPECT_EQ(b.ammoType, r.ammo) << r.name;
            EXPECT_EQ(b.base.header.type, PROPDEF_MAGAZINE) << r.name;
            EXPECT_EQ(b.base.pad, -1) << r.name;
            EXPECT_EQ(b.base.prop->parent, cp) << r.name;
        }
    }
}

TEST_F(ObjDamage, WhatADestructionDoesByType) {
    struct Row {
        const char* name;
        u8 type;
        bool destroys;
        s32 stage;
    };
    const std::vector<Row> rows = {
        {"a camera is disabled", PROPDEF_CCTV, true, 9},
        {"a camera hit but whole", PROPDEF_CCTV, false, 9},
        {"a monitor goes black", PROPDEF_MONITOR, true, 9},
        {"every screen of a multi-screen monitor", PROPDEF_MULTI_MONITOR, true, 9},
        {"an autogun hit engages", PROPDEF_AUTOGUN, false, 9},
        {"a destroyed autogun stops", PROPDEF_AUTOGUN, true, 9},
        {"armour wears down", PROPDEF_ARMOUR, false, 9},
        {"destroyed armour is spent", PROPDEF_ARMOUR, true, 9},
        {"the gas leaks and hurts", PROPDEF_GAS_RELEASING, true, 9},
        {"on Egypt it thickens fast and does no harm", PROPDEF_GAS_RELEASING, true, 32},
    };
    for (const Row& r : rows) {
        reset();
        // One zeroed block, sized for the multi-screen record and aligned to 8 bytes, is viewed as
        // a different type in each row. This works because the common object record comes first in
        // each of them.
        alignas(8) u8 bytes[sizeof(MultiMonitorObjRecord)] = {};
        auto* o = reinterpret_cast<ObjectRecord*>(bytes);
        o->header.type = r.type;
        o->damage = 1000.0f;
        o->runtime_pos = {{1.0f, 2.0f, 3.0f}};
        auto* armour = reinterpret_cast<BodyArmourRecord*>(bytes);
        if (r.type == PROPDEF_ARMOUR) {
            armour->initialamount = 100.0f;
            armour->amount = 100.0f;
        }
        // The gas globals start at values that the leak must change, so the checks cannot pass on
        // what the row before left behind.
        activate_gas_sound_timer = 0;
        gasLeakTimer = 7;
        gasTimeToFullOpacity = 0.0f;
        gasDoesDamageFlag = 9;
        s_stage = r.stage;
        // Chooses between a mere hit and a destruction: the strength of 1000 is far above the 250
        // that one unit adds, so nothing breaks unless the recording objExplode does it.
        s_explodeDestroys = r.destroys;
        propFor(o);
        coord3d at{};
        objApplyDamage(o, 1.0f, &at, ITEM_AK47, 0);
        switch (r.type) {
        case PROPDEF_CCTV:
            EXPECT_EQ((o->flags & PROPFLAG_CCTV_DISABLED) != 0, r.destroys) << r.name;
            break;
        case PROPDEF_MONITOR:
            EXPECT_EQ(reinterpret_cast<MonitorObjRecord*>(bytes)->Monitor.cmdlist, monAnim33BlackSolid)
                << r.name;
            break;
        case PROPDEF_MULTI_MONITOR:
            for (const MonitorRecord& m : reinterpret_cast<MultiMonitorObjRecord*>(bytes)->Monitors) {
                EXPECT_EQ(m.cmdlist, monAnim33BlackSolid) << r.name;
            }
            break;
        case PROPDEF_AUTOGUN:
            // A hit alone makes the gun engage; the stop flag comes with the destruction, and a
            // destroyed gun carries both.
            EXPECT_TRUE(o->flags & PROPFLAG_AUTOGUN_ENGAGED) << r.name;
            EXPECT_EQ((o->flags & PROPFLAG_AUTOGUN_STOPPED) != 0, r.destroys) << r.name;
            break;
        case PROPDEF_ARMOUR:
            // 250 of 1000 taken: three quarters left.
            EXPECT_FLOAT_EQ(armour->amount, r.destroys ? 0.0f : 75.0f) << r.name;
            break;
        case PROPDEF_GAS_RELEASING:
            EXPECT_EQ(activate_gas_sound_timer, 1) << r.name;
            EXPECT_EQ(gasLeakTimer, 0) << r.name;
            EXPECT_FLOAT_EQ(gasLeakSource.z, 3.0f) << r.name;
            EXPECT_FLOAT_EQ(gasTimeToFullOpacity, r.stage == 32 ? 120.0f : 3600.0f) << r.name;
            EXPECT_EQ(gasDoesDamageFlag, r.stage == 32 ? 0u : 1u) << r.name;
            break;
        default:
            break;
        }
    }
}

TEST_F(ObjDamage, ArmourWithoutStrengthIsWornOutRatherThanDividedByZero) {
    BodyArmourRecord a{};
    a.base.header.type = PROPDEF_ARMOUR;
    // The strength stays 0 from the initialiser, so the share of it that is left has a zero
    // divisor. Such armour counts as used up: its amount drops from 100 to 0 even for a hit of 0
    // damage.
    a.initialamount = 100.0f;
    a.amount = 100.0f;
    propFor(&a.base);
    coord3d at{};
    objApplyDamage(&a.base, 0.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(a.amount, 0.0f);
}

TEST_F(ObjDamage, ADestroyedGasReleaserOnlyTakesMoreAfterItsFirstStage) {
    ObjectRecord o{};
    o.header.type = PROPDEF_GAS_RELEASING;
    o.header.state = PROPSTATE_DESTROYED;
    // The level is the counter divided by four, whole part only. 3 is level 0, where the hit is
    // dropped before it reaches objExplode; 5 is level 1, where the usual steps apply and a damage
    // of 10 takes it to 8.
    o.maxdamage = 3.0f;
    coord3d at{};
    objApplyDamage(&o, 10.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(o.maxdamage, 3.0f) << "level 0: nothing";
    EXPECT_TRUE(s_exploded.empty());
    o.maxdamage = 5.0f;
    objApplyDamage(&o, 10.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(o.maxdamage, 8.0f);
    o.flags = PROPFLAG_01000000;
    objApplyDamage(&o, 10.0f, &at, 0, 0);
    EXPECT_EQ(o.maxdamage, 8.0f) << "immune to weaponless damage";
    objApplyDamage(&o, 10.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(o.maxdamage, 12.0f) << "12 mod 4 = 0: a step of 4";
}

TEST_F(ObjDamage, GlassBreaksAtItsStrengthAndWhatWasCarriedFalls) {
    for (u8 type : {PROPDEF_GLASS, PROPDEF_TINTED_GLASS}) {
        reset();
        TintedGlassRecord g{};
        g.base.header.type = type;
        // A strength of 500 means two hits of 250. The first leaves the pane whole; the second
        // reaches the strength exactly, which is enough to break it.
        g.base.damage = 500.0f;
        PropRecord* p = propFor(&g.base);
        ObjectRecord sticker{};
        PropRecord* child = propFor(&sticker);
        chrpropReparent(child, p);
        hangOn(p, PROP_TYPE_OBJ);
        coord3d at{};
        frameTraceOpen();
        objApplyDamage(&g.base, 1.0f, &at, ITEM_AK47, 0);
        EXPECT_TRUE(frameTraceClose().empty()) << "250 of 500: whole";
        EXPECT_TRUE(s_dropped.empty()) << "a pane is not let go of its holder";
        frameTraceOpen();
        objApplyDamage(&g.base, 1.0f, &at, ITEM_AK47, 0);
        EXPECT_EQ(frameTraceClose(), std::vector<std::string>{"sub_GAME_7F04DCB4"});
        EXPECT_TRUE(s_exploded.empty());
        // The pane hangs on a holder too, yet neither hit lets the pane itself go; the list holds
        // its child alone.
        EXPECT_EQ(s_dropped, std::vector<PropRecord*>{child}) << "the pane's burden falls";
    }
}

TEST_F(ObjDamage, AnObjectLetGoThenDestroyedDropsItsChildren) {
    ObjectRecord o{};
    o.header.type = PROPDEF_PROP;
    o.damage = 1.0f;
    PropRecord* p = propFor(&o);
    ObjectRecord a{}, b{};
    PropRecord* pa = propFor(&a);
    PropRecord* pb = propFor(&b);
    chrpropReparent(pa, p);
    chrpropReparent(pb, p);
    // Hung on a holder, the object is itself let go first and only then destroyed. Its children
    // follow, newest first: b was attached last and so falls before a.
    hangOn(p, PROP_TYPE_OBJ);
    s_explodeDestroys = true;
    coord3d at{};
    objApplyDamage(&o, 1.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(s_dropped, (std::vector<PropRecord*>{p, pb, pa}));
    s_dropped.clear();
    // The drops were only recorded, so the object still hangs on its holder and is let go again.
    // Its children do not follow this time, as they fall only with the hit that destroys it.
    o.maxdamage = 5.0f; // further break-up, not just destroyed
    objApplyDamage(&o, 1.0f, &at, ITEM_AK47, 0);
    EXPECT_EQ(s_dropped, std::vector<PropRecord*>{p});
}

// ---- mines ----

TEST_F(ObjDamage, TheProximityTableFillsTheFirstFreeEntry) {
    // One more than the table holds. Both calls return the index of the entry, or the table's size
    // when there is no room or the mine is not listed, so a caller has to compare with
    // kProxyMineCount and not look for a negative value.
    WeaponObjRecord mines[kProxyMineCount + 1]{};
    for (s32 i = 0; i < kProxyMineCount; i++) {
        EXPECT_EQ(add_obj_to_temp_proxmine_table(&mines[i]), i);
    }
    EXPECT_EQ(add_obj_to_temp_proxmine_table(&mines[kProxyMineCount]), kProxyMineCount) << "full";
    EXPECT_EQ(remove_obj_from_temp_proxmine_table(&mines[7]), 7);
    EXPECT_EQ(remove_obj_from_temp_proxmine_table(&mines[7]), kProxyMineCount) << "gone";
    EXPECT_EQ(add_obj_to_temp_proxmine_table(&mines[kProxyMineCount]), 7);
}

TEST_F(ObjDamage, ArmedMinesWithin250UnitsGoOffAndMovingGuardsSetThemOff) {
    WeaponObjRecord near{}, far{}, unarmed{};
    // Timer 1 is an armed mine and 40 one that is still arming; going off means timer 0. The
    // unarmed mine lies at the very centre of the search and stays at 40, so distance alone is not
    // enough.
    near.timer = far.timer = 1;
    unarmed.timer = 40;
    near.base.runtime_pos = {{249.0f, 0.0f, 0.0f}};
    far.base.runtime_pos = {{0.0f, 0.0f, 250.0f}}; // 250: not within
    unarmed.base.runtime_pos = {{0.0f, 0.0f, 0.0f}};
    for (WeaponObjRecord* m : {&near, &far, &unarmed}) {
        add_obj_to_temp_proxmine_table(m);
    }
    coord3d origin{};
    detonate_proxmine_In_range(&origin);
    EXPECT_EQ(near.timer, 0);
    EXPECT_EQ(far.timer, 1);
    EXPECT_EQ(unarmed.timer, 40);

    far.timer = 1;
    ChrRecord guards[2]{};
    Model m{};
    PropRecord props[2]{};
    for (s32 i = 0; i < 2; i++) {
        guards[i].model = &m;
        guards[i].prop = &props[i];
        // Both guards stand 50 units from the far mine (z 200 against 250), so range is not what
        // holds it back. Between the checks below only the second guard's flag and model change.
        props[i].pos = {{0.0f, 0.0f, 200.0f}};
    }
    g_ChrSlots = guards;
    g_NumChrSlots = 2;
    check_guard_detonate_proxmine();
    EXPECT_EQ(far.timer, 1) << "standing guards set nothing off";
    guards[1].hidden = CHRHIDDEN_BACKGROUND_AI;
    guards[1].model = nullptr;
    check_guard_detonate_proxmine();
    EXPECT_EQ(far.timer, 1) << "a slot without a model";
    // With the flag but without a model the slot was passed over. Giving the model back is the one
    // change before the next check, and it sets the mine off.
    guards[1].model = &m;
    check_guard_detonate_proxmine();
    EXPECT_EQ(far.timer, 0);
}

TEST_F(ObjDamage, TheRemoteTriggerLastsUntilTheEndOfTheAlarmUpdate) {
    const s32 saved = player_num;
    player_num = 2;
    trigger_remote_mine_detonation();
    player_num = 0;
    trigger_remote_mine_detonation();
    player_num = saved;
    // Each player has a bit of its own: player 2 sets 0b100 and player 0 sets 0b001, and the
    // second trigger keeps the bit of the first.
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0b101);
    EXPECT_EQ(s_sounds, (std::vector<s16>{243, 243}));
    handle_alarm_gas_timer_calldamage();
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0);
}

} // namespace
