// The snapshot's on-screen prop walk: which model instances of a crafted on-screen prop list
// reach the snapshot, with their group, rigid flag, prop type and position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/chr/chrai.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "gfx/interp/portal_replay.h"

namespace {

// Checks which model instances a portal snapshot takes from a list of props, and in what order.
// Each case links props, records and models inside a World and returns the list; the PropWalk
// fixture points g_VtxBuffers and the camera source at this file's globals, writes the list to
// g_OnScreenPropList, takes the snapshot and reads the instances back. One slot number ties it
// together: it picks the model, the place of its matrices in g_pool and the prop's x, so the test
// can turn a matrix address back into a slot and compare the sequence with the expected one.
alignas(16) u8 g_pool[3 * 0x10000];
alignas(16) unsigned char g_dl[64];
// A global because the camera source set in SetUp is a lambda without captures; it copies whatever
// this holds at the time of the call.
IpCameraIn g_cam{};

// The highest slot a case uses is 65. Eighty slots end at 0x400 + 80 × 0x100 = 0x5400, well inside
// the first 0x10000 bytes of the pool.
constexpr int kSlots = 80;
constexpr uintptr_t kFirstMtx = 0x400; // slot n's matrices start kFirstMtx + n × kSlotBytes in
constexpr uintptr_t kSlotBytes = 0x100;

// A prop world: every model slot n has its own model, its matrices in the pool and a prop at
// x = n. Records live in deques so that pointers to them stay put.
struct World {
    ModelFileHeader header{};
    Model models[kSlots]{};
    std::deque<PropRecord> props;
    std::deque<ObjectRecord> objs;
    std::deque<DoorRecord> doors;
    std::deque<WeaponObjRecord> weapons;
    std::deque<ChrRecord> chrs;

    // All models share one header, so the test can expect two matrices and the same modelobj for
    // every instance. The models keep pointers into this object, so a World must be passed by
    // reference and not copied.
    World() {
        header.numMatrices = 2;
        for (int i = 0; i < kSlots; i++) {
            models[i].obj = &header;
            models[i].render_pos = reinterpret_cast<RenderPosView*>(g_pool + kFirstMtx + i * kSlotBytes);
        }
    }
    PropRecord* prop(u8 type, int slot) {
        PropRecord& p = props.emplace_back();
        p.type = type;
        p.pos = {static_cast<f32>(slot), 0, 0};
        return &p;
    }
    PropRecord* obj(int slot) {
        ObjectRecord& o = objs.emplace_back();
        o.model = &models[slot];
        PropRecord* p = prop(PROP_TYPE_OBJ, slot);
        p->obj = &o;
        return p;
    }
    PropRecord* weapon(int slot) {
        WeaponObjRecord& w = weapons.emplace_back();
        w.base.model = &models[slot];
        PropRecord* p = prop(PROP_TYPE_WEAPON, slot);
        p->weapon = &w;
        return p;
    }
    PropRecord* door(int slot, u16 flags, u16 type) {
        DoorRecord& d = doors.emplace_back();
        d.base.model = &models[slot];
        d.doorFlags = flags;
        d.doorType = type;
        PropRecord* p = prop(PROP_TYPE_DOOR, slot);
        p->door = &d;
        return p;
    }
    // The held weapons and the hat are stored in the character's record only. They don't become
    // children of its prop unless the case also calls attach.
    PropRecord* chr(int slot, PropRecord* right, PropRecord* left, PropRecord* hat) {
        ChrRecord& c = chrs.emplace_back();
        c.model = &models[slot];
        c.weapons_held[0] = right;
        c.weapons_held[1] = left;
        c.handle_positiondata_hat = hat;
        PropRecord* p = prop(PROP_TYPE_CHR, slot);
        p->chr = &c;
        c.prop = p;
        return p;
    }
    // As a host takes a new child: the newest is `child`, the older ones follow through `prev`.
    static void attach(PropRecord* host, PropRecord* child) {
        child->parent = host;
        // Has to read the old head before the next line replaces it. Attaching 1 and then 2 to a
        // host gives host->child = 2, 2->prev = 1 and 1->prev = null.
        child->prev = host->child;
        host->child = child;
    }
};

// What one instance should look like: group is the one-based place in the on-screen list of the
// prop it was reached from, and rigid is 0 for everything that hangs on a character.
struct Expect {
    int slot, group, rigid, type;
};
bool operator==(const Expect& a, const Expect& b) {
    return a.slot == b.slot && a.group == b.group && a.rigid == b.rigid && a.type == b.type;
}
// GoogleTest finds this by argument lookup, so a failed comparison prints the fields and not raw
// bytes.
void PrintTo(const Expect& e, std::ostream* os) {
    *os << "{slot " << e.slot << " group " << e.group << " rigid " << e.rigid << " type " << e.type << "}";
}

// The table is built once, but build runs inside the test on a fresh World, so no case holds
// pointers from another.
struct Case {
    const char* name;
    std::function<std::vector<PropRecord*>(World&)> build; // the on-screen list
    std::vector<Expect> want;                              // in snapshot order
};

// Counts down, since siblings are walked newest first: children(65, 2, ...) gives slots 65, 64,
// ... 2, which is 64 entries.
std::vector<Expect> children(int first, int last, int group, int rigid, int type) {
    std::vector<Expect> v;
    for (int s = first; s >= last; s--) {
        v.push_back({s, group, rigid, type});
    }
    return v;
}

std::vector<Expect> concat(std::vector<Expect> a, const std::vector<Expect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Case kCases[] = {
    {"ObjectAndWeaponAreRigidGroupsNumberedFromOne",
     [](World& w) {
         return std::vector<PropRecord*>{w.obj(0), w.weapon(1)};
     },
     {{0, 1, 1, PROP_TYPE_OBJ}, {1, 2, 1, PROP_TYPE_WEAPON}}},
    {"PropsWithoutARecordOrModelAddNothingButKeepTheirPlace",
     [](World& w) {
         PropRecord* bare = w.prop(PROP_TYPE_OBJ, 0);
         PropRecord* noModel = w.obj(1);
         noModel->obj->model = nullptr;
         PropRecord* noHeader = w.obj(2);
         w.models[2].obj = nullptr;
         PropRecord* smoke = w.prop(PROP_TYPE_SMOKE, 3);
         // Four entries that add nothing come before slot 4, yet its group is 5: the number
         // follows the place in the list, not the count of props accepted.
         return std::vector<PropRecord*>{bare, noModel, noHeader, smoke, w.obj(4)};
     },
     {{4, 5, 1, PROP_TYPE_OBJ}}},
    {"FlaggedDoorsAndDoorTypesSixAndSevenAreLeftOut",
     [](World& w) {
         // Slot 1 is out because of flag 4, while slot 4 stays in with flags 8 | 2 | 1 = 11, so
         // only the bit of value 4 matters among these. Slots 2 and 3 have no flags and are out by
         // type alone.
         return std::vector<PropRecord*>{w.door(0, 0, DOORTYPE_SWINGING), w.door(1, 4, DOORTYPE_SLIDING),
                                         w.door(2, 0, DOORTYPE_EYE), w.door(3, 0, DOORTYPE_IRIS),
                                         w.door(4, 8 | 2 | 1, DOORTYPE_FALLAWAY)};
     },
     {{0, 1, 1, PROP_TYPE_DOOR}, {4, 5, 1, PROP_TYPE_DOOR}}},
    {"CharacterAddsBodyWeaponsHatAndCarriedObjectNotRigid",
     [](World& w) {
         PropRecord* right = w.weapon(1);
         // The right weapon is reachable twice, through the record and as a child; the left one
         // and the hat only through the record. Slot 4 is a plain object, but takes rigid 0 from
         // its carrier.
         PropRecord* c = w.chr(0, right, w.weapon(2), w.obj(3));
         World::attach(c, right); // held weapons are children too: added once
         World::attach(c, w.obj(4));
         return std::vector<PropRecord*>{c};
     },
     {{0, 1, 0, PROP_TYPE_CHR},
      {1, 1, 0, PROP_TYPE_WEAPON},
      {2, 1, 0, PROP_TYPE_WEAPON},
      {3, 1, 0, PROP_TYPE_OBJ},
      {4, 1, 0, PROP_TYPE_OBJ}}},
    {"CharacterWithEmptyHandsAndNoHat",
     [](World& w) {
         return std::vector<PropRecord*>{w.obj(1), w.chr(0, nullptr, nullptr, nullptr)};
     },
     {{1, 1, 1, PROP_TYPE_OBJ}, {0, 2, 0, PROP_TYPE_CHR}}},
    {"ChildrenThreeLevelsDeepNewestFirstDepthFirst",
     [](World& w) {
         // The links become 0 → {2, 1}, 1 → {6, 3}, 6 → {7}, 3 → {4}, 4 → {5}. Each child's own
         // children come before its next older sibling, which gives 2, 1, 7, 3, 4; slot 6 adds
         // nothing and slot 5 is too deep.
         PropRecord* top = w.obj(0);
         PropRecord* older = w.obj(1);
         World::attach(top, older);
         World::attach(top, w.door(2, 4, DOORTYPE_EYE)); // children skip no door
         PropRecord* grand = w.weapon(3);
         World::attach(older, grand);
         PropRecord* great = w.obj(4);
         World::attach(grand, great);
         World::attach(great, w.obj(5)); // a fourth level is not walked
         PropRecord* viaChr = w.prop(PROP_TYPE_CHR, 6);
         World::attach(older, viaChr); // not added, but its children are
         World::attach(viaChr, w.obj(7));
         return std::vector<PropRecord*>{top};
     },
     {{0, 1, 1, PROP_TYPE_OBJ},
      {2, 1, 1, PROP_TYPE_DOOR},
      {1, 1, 1, PROP_TYPE_OBJ},
      {7, 1, 1, PROP_TYPE_OBJ},
      {3, 1, 1, PROP_TYPE_WEAPON},
      {4, 1, 1, PROP_TYPE_OBJ}}},
    {"DoorsDoNotWalkTheirChildren",
     [](World& w) {
         PropRecord* d = w.door(0, 0, DOORTYPE_SLIDING);
         World::attach(d, w.obj(1));
         return std::vector<PropRecord*>{d};
     },
     {{0, 1, 1, PROP_TYPE_DOOR}}},
    {"SixtyFiveChildrenOnOneLevelLeaveTheOldestOut",
     [](World& w) {
         // Slot 65 is attached last and so heads the chain. The walk takes 64 siblings, 65 down to
         // 2, and slot 1 falls off the end.
         PropRecord* top = w.obj(0);
         for (int s = 1; s <= 65; s++) {
             World::attach(top, w.obj(s));
         }
         return std::vector<PropRecord*>{top};
     },
     concat({{0, 1, 1, PROP_TYPE_OBJ}}, children(65, 2, 1, 1, PROP_TYPE_OBJ))},
    {"LoopsInTheLinksEndTheWalk",
     [](World& w) {
         PropRecord* top = w.obj(0);
         PropRecord* a = w.obj(1);
         PropRecord* b = w.obj(2);
         World::attach(top, a);
         World::attach(top, b);
         // The chain now runs 2 → 1 → 2. Slots 0, 2 and 1 are still expected once each, although
         // the top prop also turns up as a child of slot 2.
         a->prev = b;    // the sibling chain runs in a circle
         b->child = top; // a child whose child is its own host
         PropRecord* self = w.obj(3);
         self->child = self; // a prop that is its own child
         PropRecord* host = w.obj(4);
         PropRecord* stuck = w.obj(5);
         World::attach(host, stuck);
         stuck->prev = stuck; // a sibling chain that stays on one prop
         return std::vector<PropRecord*>{top, self, host};
     },
     {{0, 1, 1, PROP_TYPE_OBJ},
      {2, 1, 1, PROP_TYPE_OBJ},
      {1, 1, 1, PROP_TYPE_OBJ},
      {3, 2, 1, PROP_TYPE_OBJ},
      {4, 3, 1, PROP_TYPE_OBJ},
      {5, 3, 1, PROP_TYPE_OBJ}}},
    {"OnlyTheFirstEightHundredPropsAreWalked",
     [](World& w) {
         std::vector<PropRecord*> list;
         PropRecord* empty = w.prop(PROP_TYPE_NUL, 0);
         // The same empty prop fills indexes 0 to 798. Slot 1 then lands at index 799, which is
         // group 800, and slot 2 at index 800 is one past the limit.
         for (int i = 0; i < 799; i++) {
             list.push_back(empty);
         }
         list.push_back(w.obj(1));
         list.push_back(w.obj(2));
         return list;
     },
     {{1, 800, 1, PROP_TYPE_OBJ}}},
};

class PropWalk : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        // The buffer pointers are program globals, so TearDown has to put them back for the tests
        // that run later.
        std::memcpy(saved_, g_VtxBuffers, sizeof(saved_));
        g_VtxBuffers[0] = g_pool;
        g_VtxBuffers[1] = g_pool + 0x10000;
        g_VtxBuffers[2] = g_pool + 0x20000;
        g_cam = IpCameraIn{};
        // The two camera matrices take the first 128 bytes of the pool, below kFirstMtx, so they
        // don't overlap any slot.
        g_cam.propProj = reinterpret_cast<const s32*>(g_pool);
        g_cam.roomProj = reinterpret_cast<const s32*>(g_pool + 64);
        g_cam.playerCount = 1;
        interpPortalResetForTest();
        interpPortalSetCameraSource([](IpCameraIn* out) {
            *out = g_cam;
            return true;
        });
        // No walker is set: the portal replay walks the list with the prop walk from the start.
    }
    void TearDown() override {
        // The list still points into the World of the test body, which is gone by now.
        std::memset(g_OnScreenPropList, 0, sizeof(g_OnScreenPropList));
        interpPortalSetCameraSource(nullptr);
        std::memcpy(g_VtxBuffers, saved_, sizeof(saved_));
    }
    // Snapshot of the list; the instances as the render worker reads them.
    std::vector<IpObjInst> snapshot(const std::vector<PropRecord*>& list) {
        // Clearing first leaves null after the last copied entry, so nothing of a longer earlier
        // list remains.
        std::memset(g_OnScreenPropList, 0, sizeof(g_OnScreenPropList));
        std::copy(list.begin(), list.end(), g_OnScreenPropList);
        interpPortalSnapshot(g_dl);
        interpPortalPassBegin(g_dl);
        // Sized to the maximum for the call to fill, then cut to the count it returns.
        std::vector<IpObjInst> out(kIpMaxObj);
        float origin[3];
        u32 serial;
        out.resize(interpPortalObjInstances(out.data(), origin, &serial));
        return out;
    }
    u8* saved_[3];
};

TEST_P(PropWalk, InstancesInTheSnapshot) {
    // Must outlive the snapshot: the instances carry addresses of its models and header, compared
    // below.
    World w;
    const std::vector<IpObjInst> got = snapshot(GetParam().build(w));
    std::vector<Expect> seen;
    for (const IpObjInst& in : got) {
        // A matrix address at pool offset 0x700 gives off = 0x300 and so slot 3. The asserts stop
        // the test before a bad slot could index the models.
        const uintptr_t off = in.render_pos - reinterpret_cast<uintptr_t>(g_pool) - kFirstMtx;
        ASSERT_EQ(off % kSlotBytes, 0u);
        const int slot = static_cast<int>(off / kSlotBytes);
        ASSERT_LT(slot, kSlots);
        EXPECT_EQ(in.model, reinterpret_cast<uintptr_t>(&w.models[slot]));
        EXPECT_EQ(in.modelobj, reinterpret_cast<uintptr_t>(&w.header));
        EXPECT_EQ(in.nmtx, 2);
        EXPECT_EQ(in.pos[0], static_cast<float>(slot)) << "the position of the model's own prop";
        seen.push_back({slot, in.group, in.rigid, in.type});
    }
    // Compares whole sequences, so an extra, missing, doubled or reordered instance fails.
    EXPECT_EQ(seen, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Lists, PropWalk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The case name becomes part of the test name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
