// The projectile and embedment pools: allocation, the reclaim of the earliest launch when the
// pool is full, release with and without flight sounds, sticky room lists, ensuring a
// projectile and the drop type.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "game/stage/stan.h"
#include "stan_builder.h"

namespace {

// Puts both global pools into the all-free state. The flag has to be set after the entry is
// zeroed, because zero flags mean an entry in use. Clearing also drops pointers to objects that
// lived on a finished test's stack.
void emptyPools() {
    for (Projectile& p : g_Projectiles) {
        p = {};
        p.flags = PROJECTILEFLAG_FREE;
    }
    for (Embedment& e : g_Embedments) {
        e = {};
        e.flags = EMBEDMENT_FREE;
    }
}

// An object and its prop linked both ways, as the pool functions go from prop to object and back.
// The links point into the struct itself, so it must not be copied or moved once built.
struct Obj {
    ObjectRecord o{};
    PropRecord prop{};
    Obj() {
        o.prop = &prop;
        prop.type = PROP_TYPE_OBJ;
        prop.obj = &o;
    }
};

class Projectiles : public testing::Test {
  protected:
    void SetUp() override { emptyPools(); }
    void TearDown() override { emptyPools(); }
};

TEST_F(Projectiles, AllocationInitialisesTheCountedFieldsAndKeepsTheRest) {
    // With entry 0 taken, the search has to step over it, and entry 1 can carry stale values that
    // show which fields allocation resets.
    g_Projectiles[0].flags = 0; // in use
    Projectile& p = g_Projectiles[1];
    p.speed = {{1, 2, 3}};
    p.unk68[0] = 0.5f;
    p.unkCC[0] = 7;
    p.droptype = 3;
    p.age = 9;
    Projectile* got = projectileAllocate();
    ASSERT_EQ(got, &p) << "the first free entry";
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.speed.x, 0.0f);
    EXPECT_FLOAT_EQ(p.unk8C, 0.05f);
    EXPECT_EQ(p.lastSfxTimer, 0xFFFFFFFFu);
    EXPECT_EQ(p.unkAC, 0xFFFFFFFFu);
    EXPECT_EQ(p.droptype, DROPTYPE_DEFAULT);
    EXPECT_EQ(p.unkC0, 1.0f);
    EXPECT_EQ(p.unkC8, 1.0f);
    EXPECT_EQ(p.unk60, 1.0f);
    EXPECT_EQ(p.age, 0u);
    EXPECT_EQ(p.obj, nullptr);
    EXPECT_EQ(p.unk68[0], 0.5f) << "the quaternions are left as they were";
    EXPECT_EQ(p.unkCC[0], 7) << "so are the rooms";
}

// With every entry held, the victim is the entry with the smallest launch frame among those
// with an object, the earlier entry on a tie; its object loses it and is removed.
TEST_F(Projectiles, AFullPoolReclaimsTheEarliestLaunch) {
    // Marks an entry without an object, so it cannot serve as a launch frame. The negative frames
    // in the table stay well clear of it.
    constexpr s32 kNoObject = INT32_MIN;
    struct Case {
        const char* name;
        std::vector<s32> frames; // of the first entries (kNoObject: no object)
        bool restHaveObjects;    // the others: late launches with objects, or no object
        s32 victim;              // -1: none, allocation fails
    };
    // Unlisted entries launch at 1000 + i, later than every listed frame, so the victim is among
    // the listed ones. In the tie, entries 1 and 2 both hold 20 and entry 1 goes, so a later entry
    // must be strictly earlier to replace the candidate.
    const Case cases[] = {
        {"earliest frame wins", {50, 40, 30, 60}, true, 2},
        {"a tie goes to the earlier entry", {50, 20, 20, 60}, true, 1},
        {"entries without an object are passed over", {kNoObject, 90, kNoObject, 80}, true, 3},
        {"no entry with an object", {}, false, -1},
        {"negative frames count as earlier", {5, -3, 0, 7}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture clears the pools once per test, not per case, so entries still pointing at
        // the previous case's objects are cleared here.
        emptyPools();
        // Sized once and never grown, so the addresses stored in the pool stay valid for the whole
        // case.
        std::vector<Obj> objs(kProjectileCount);
        for (s32 i = 0; i < kProjectileCount; i++) {
            Projectile& p = g_Projectiles[i];
            // Marks the entry as held; a single free one would be handed out and nothing
            // reclaimed.
            p.flags = 0;
            const bool listed = i < static_cast<s32>(c.frames.size());
            const s32 frame = listed ? c.frames[i] : (c.restHaveObjects ? 1000 + i : kNoObject);
            if (frame == kNoObject) {
                p.obj = nullptr;
                continue;
            }
            p.unkE8 = frame;
            p.obj = &objs[i].o;
            objs[i].o.projectile = &p;
            // The object's projectile field is an untyped pointer that can hold a projectile or an
            // embedment, and the runtime flags tell which. Pointer and flag therefore have to be
            // set together.
            objs[i].o.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
        }
        Projectile* got = projectileAllocate();
        if (c.victim < 0) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_EQ(got, &g_Projectiles[c.victim]);
        const ObjectRecord& o = objs[c.victim].o;
        EXPECT_EQ(o.projectile, nullptr);
        EXPECT_FALSE(o.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE);
        // The object is only marked for removal here, while its projectile link is cut at once
        // because the entry already belongs to the caller.
        EXPECT_TRUE(o.runtime_bitflags & RUNTIMEBITFLAG_REMOVE);
        EXPECT_EQ(got->flags, 0u) << "handed out as in use";
        EXPECT_EQ(got->obj, nullptr);
        for (s32 i = 0; i < kProjectileCount; i++) {
            if (i != c.victim) {
                EXPECT_FALSE(objs[i].o.runtime_bitflags & RUNTIMEBITFLAG_REMOVE) << i;
            }
        }
    }
}

TEST_F(Projectiles, FreeingWithoutFlightSoundsTouchesNoSound) {
    Projectile* p = projectileAllocate();
    // Allocation left the flags at 0, so the launching flag is not set. Following either of these
    // addresses would most likely crash the test.
    ASSERT_NE(p, nullptr);
    // Handles that are not sound states: they must not be read without the launching flag.
    p->sounds[0] = reinterpret_cast<ALSoundState*>(0x10);
    p->sounds[1] = reinterpret_cast<ALSoundState*>(0x20);
    projectileFree(p);
    EXPECT_TRUE(p->flags & PROJECTILEFLAG_FREE);
    p->sounds[0] = p->sounds[1] = nullptr;
}

TEST_F(Projectiles, EmbedmentsComeInPoolOrderUntilTheFortiethAndGoBack) {
    std::vector<Embedment*> taken;
    // Ends only because a full embedment pool returns null; unlike projectiles, no entry is
    // reclaimed.
    while (Embedment* e = embedmentAllocate()) {
        EXPECT_EQ(e->flags, 0);
        EXPECT_EQ(e->projectile, nullptr);
        taken.push_back(e);
    }
    ASSERT_EQ(taken.size(), static_cast<size_t>(kEmbedmentCount));
    EXPECT_EQ(taken.front(), &g_Embedments[0]);
    // The pool is full at this point, so the entry just freed is the only one the next allocation
    // can return.
    embedmentFree(taken[11]);
    EXPECT_EQ(embedmentAllocate(), &g_Embedments[11]);
}

TEST_F(Projectiles, FreeingAnEmbeddedObjectFreesItsProjectileAndEmbedment) {
    Obj a;
    Embedment* e = embedmentAllocate();
    Projectile* p = projectileAllocate();
    // The chain runs from object to embedment to projectile. Freeing has to read the embedment's
    // link before letting it go, or the projectile would stay held.
    e->projectile = p;
    a.o.projectile = e;
    a.o.runtime_bitflags = RUNTIMEBITFLAG_EMBEDDED;
    objFreeEmbedmentOrProjectile(&a.prop);
    EXPECT_TRUE(e->flags & EMBEDMENT_FREE);
    EXPECT_TRUE(p->flags & PROJECTILEFLAG_FREE);
    EXPECT_EQ(a.o.projectile, nullptr);
    EXPECT_EQ(a.o.runtime_bitflags, 0u);

    Obj b;
    // A bit that marks neither a projectile nor an embedment, so it has to come through unchanged.
    b.o.runtime_bitflags = 0x100;
    objFreeEmbedmentOrProjectile(&b.prop); // neither: nothing
    EXPECT_EQ(b.o.runtime_bitflags, 0x100u);
}

TEST_F(Projectiles, StickyTakesTheRoomOfTheStandTileOrNone) {
    tst::StanFileBuilder floor;
    floor.rect("r", 6, -100, -100, 100, 100, 0);
    tst::StanFile file(floor);
    Obj a;
    // Gives the object a projectile, which the sticky call needs but does not create itself.
    sub_GAME_7F03FDA8(&a.prop);
    ASSERT_TRUE(a.o.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE);
    auto* p = static_cast<Projectile*>(a.o.projectile);
    a.prop.stan = file.tile(0);
    projectileSetSticky(&a.prop);
    EXPECT_TRUE(p->flags & PROJECTILEFLAG_STICKY);
    // The floor tile was built in room 6, so the list is 6 followed by the end mark 0xFF. The tile
    // is read at the time of the call: clearing it and calling again puts the end mark first.
    EXPECT_EQ(p->unkCC[0], 6);
    EXPECT_EQ(p->unkCC[1], 0xFF);
    a.prop.stan = nullptr;
    projectileSetSticky(&a.prop);
    EXPECT_EQ(p->unkCC[0], 0xFF) << "no tile: an empty room list";

    Obj none;
    projectileSetSticky(&none.prop); // no projectile: nothing
    EXPECT_EQ(none.o.projectile, nullptr);
}

TEST_F(Projectiles, EnsureKeepsAnExistingProjectileAndReplacesAnEmbedmentsLink) {
    Obj a;
    sub_GAME_7F03FDA8(&a.prop);
    void* first = a.o.projectile;
    sub_GAME_7F03FDA8(&a.prop);
    EXPECT_EQ(a.o.projectile, first);

    Obj b;
    Embedment* e = embedmentAllocate();
    e->projectile = &g_Projectiles[kProjectileCount - 1];
    b.o.projectile = e;
    b.o.runtime_bitflags = RUNTIMEBITFLAG_EMBEDDED;
    sub_GAME_7F03FDA8(&b.prop);
    // Object a holds entry 0, so the next free entry is 1. The object keeps pointing at its
    // embedment, and only the link inside that changes.
    EXPECT_EQ(e->projectile, &g_Projectiles[1]) << "a new one, the old link overwritten";
    EXPECT_EQ(b.o.projectile, e);
}

TEST_F(Projectiles, DroppedNeedsAParentAndRecordsTheDropType) {
    Obj child, parent;
    // The parent is checked before anything is allocated, so a refused drop takes no pool entry.
    propobjSetDropped(&child.prop, DROPTYPE_HAT);
    EXPECT_EQ(child.o.projectile, nullptr) << "no parent: nothing";
    child.prop.parent = &parent.prop;
    // No projectile was set up beforehand: the drop creates one and then stores the type,
    // replacing the default that allocation wrote.
    propobjSetDropped(&child.prop, DROPTYPE_SURRENDER);
    ASSERT_TRUE(child.o.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE);
    EXPECT_EQ(static_cast<Projectile*>(child.o.projectile)->droptype, DROPTYPE_SURRENDER);
}

} // namespace
