// Destroying objects: the per-model table, the stages of destruction, the deformation of a
// hand-built node of console vertices with fixed seeds, the squash without vertex memory, the
// fall from another object and the velocities of a drop by drop type.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objects.h"
#include "game/prop/projectiles.h"
#include "game/stage/stan.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"

// ---- recording fakes of the services the destruction hands on to ----
namespace {
std::deque<u32> s_randoms; // the game stream's next values (0 once used up)
// Set to false to make vtxstore_allocate return null, which sends objDeform down its squash path.
// SetUp puts it back to true, so one test's shortage does not reach the next.
bool s_storeHasRoom = true;
// One buffer plays the whole vertex store. Each successful allocation overwrites it, so a test
// that needs an earlier copy must move it elsewhere before deforming again.
std::vector<Vertex> s_store;
std::vector<s32> s_allocTags; // the destroyed level of each allocation
std::vector<Vertex*> s_released;
struct Blast {
    s16 type;
    s32 fixedrooms;
};
std::vector<Blast> s_blasts;
ModelRoData_BoundingBoxRecord s_box{};
} // namespace

// The fakes stand outside the unnamed namespace because they need external linkage to be the
// functions the destruction code calls. A test lists its draws in the order they are taken; a
// missing entry does not fail, it reads as 0 and shifts nothing after it.
u32 randomGetNext(void) {
    if (s_randoms.empty()) {
        return 0;
    }
    const u32 v = s_randoms.front();
    s_randoms.pop_front();
    return v;
}
Vertex* vtxstore_allocate(s32 count, s32 /*tag*/, void* /*owner*/, s32 ownertag) {
    // The level is logged before the room check, so an allocation that is refused still appears in
    // s_allocTags.
    s_allocTags.push_back(ownertag);
    if (!s_storeHasRoom) {
        return nullptr;
    }
    s_store.assign(static_cast<size_t>(count), Vertex{});
    return s_store.data();
}
// Records the pointer and frees nothing. The buffers belong to the tests' own vectors, so
// comparing the recorded address later stays valid.
void sub_GAME_7F09C044(Vertex* vertices) {
    s_released.push_back(vertices);
}
s32 explosionCreate(PropRecord* /*source*/, coord3d* /*pos*/, StandTile* /*tile*/, s16 type, s32 /*scorch*/,
                    s32 /*player*/, u8* /*rooms*/, s32 fixedrooms) {
    // Keeps just the two arguments the tests check: the type, which depends on the stage, and
    // fixedrooms, which StagesOfDestruction expects as 1 because SetUp sets PROPFLAG_FIXEDROOMS.
    s_blasts.push_back({type, fixedrooms});
    return 1;
}
void explosionClearBulletImpactRoom(PropRecord* /*prop*/) {}
// Every model header gets the same box, so a test sets s_box.Bounds to decide how far the squash
// lowers an object.
ModelRoData_BoundingBoxRecord* chrobjGetBboxFromObjFile(ModelFileHeader* /*header*/) {
    return &s_box;
}

namespace {

// A plain copy of a vertex's position and colour. The defaulted comparison lets a whole node be
// checked with one EXPECT_EQ on two vectors.
struct V {
    s16 x, y, z;
    u8 r, g, b, a;
    bool operator==(const V&) const = default;
};
// GoogleTest finds this by argument-dependent lookup when a comparison fails. The colour bytes go
// through int because a stream would write a u8 as a character.
void PrintTo(const V& v, std::ostream* os) {
    *os << "(" << v.x << "," << v.y << "," << v.z << " rgba " << int{v.r} << "," << int{v.g} << ","
        << int{v.b} << "," << int{v.a} << ")";
}
// Fields of Vertex that V does not carry stay zero from the empty initialiser.
Vertex vtx(const V& v) {
    Vertex out{};
    out.coord.x = v.x;
    out.coord.y = v.y;
    out.coord.z = v.z;
    out.r = v.r;
    out.g = v.g;
    out.b = v.b;
    out.a = v.a;
    return out;
}
V plain(const Vertex& v) {
    return {v.coord.x, v.coord.y, v.coord.z, v.r, v.g, v.b, v.a};
}

// An object whose model is one node of 16-byte vertices with collision.
class Destroy : public tst::PropStageTest {
  protected:
    // Tests with a table of cases call this again inside their loop, so it has to clear whatever
    // an earlier case may have changed: the recorded calls, the queue of draws, the object's flags
    // and counters, and the prop. It leaves the node with no vertices; setVertices must follow
    // before anything is deformed.
    void SetUp() override {
        PropStageTest::SetUp();
        s_randoms.clear();
        s_storeHasRoom = true;
        s_store.clear();
        s_allocTags.clear();
        s_released.clear();
        s_blasts.clear();
        s_box = {};
        rec_.numVertices = 0;
        rec_.RwDataIndex = 0;
        node_ = ModelNode{MODELNODE_OPCODE_DLCOLLISION,
                          {},
                          reinterpret_cast<ModelRoData*>(&rec_),
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};
        header_.RootNode = &node_;
        model_.obj = &header_;
        // These words are the model's writable data. RwDataIndex is 0, so the node's record sits
        // at their start, which is why rw() can cast datas_ without adding an offset.
        model_.datas = datas_;
        model_.rwdatalen = 4;
        model_.scale = 1.0f;
        obj_ = ObjectRecord{};
        obj_.model = &model_;
        matrix_4x4_set_identity(&obj_.mtx);
        // The strength that damage is measured against. In StagesOfDestruction a whole object with
        // 10.0 taken survives and one with 10.5 is destroyed, so the limit itself still holds.
        obj_.damage = 10.0f;
        prop_ = chrpropAllocate();
        prop_->type = PROP_TYPE_OBJ;
        prop_->obj = &obj_;
        // The blast depends on this tile: with stan set to null, the first destruction deforms the
        // object but creates no explosion.
        prop_->stan = &tile_;
        prop_->flags |= PROPFLAG_FIXEDROOMS;
        obj_.prop = prop_;
    }
    // Puts the node in its undeformed state: the read-only record and the writable record both
    // point at file_. Deforming later moves just the writable pointer to a copy. Calling this
    // again may reallocate file_, so vertex pointers taken before must not be used afterwards.
    void setVertices(const std::vector<V>& vs) {
        file_.clear();
        for (const V& v : vs) {
            file_.push_back(vtx(v));
        }
        rec_.Vertices = file_.data();
        rec_.numVertices = static_cast<s16>(file_.size());
        rw()->Vertices = file_.data();
    }
    ModelRwData_DisplayList_CollisionRecord* rw() {
        return reinterpret_cast<ModelRwData_DisplayList_CollisionRecord*>(datas_);
    }
    // Reads through the writable record, so it shows the deformed copy once there is one and the
    // file's vertices until then. The count comes from the read-only record and is the same for
    // both.
    std::vector<V> inUse() {
        std::vector<V> out;
        for (s32 i = 0; i < rec_.numVertices; i++) {
            out.push_back(plain(rw()->Vertices[i]));
        }
        return out;
    }

    ModelRoData_DisplayList_CollisionRecord rec_{};
    ModelNode node_{};
    ModelFileHeader header_{};
    // Aligned to 8 because rw() lays a record that holds a pointer over these words.
    alignas(8) u32 datas_[4] = {};
    Model model_{};
    ObjectRecord obj_{};
    PropRecord* prop_ = nullptr;
    StandTile tile_{};
    std::vector<Vertex> file_;
};

// The second and third vertices have the same coordinate sum, 100, and so the same seed and the
// same jitter. That makes the vertical scale visible: at level 1 their heights 0 and 100 become 15
// and 105, which is 0 x 0.9 + 15 and 100 x 0.9 + 15. The fifth vertex has its own colour and a
// negative z, to show that unblackened colours are kept and signs survive.
const std::vector<V> kBox = {
    {0, 0, 0, 200, 150, 100, 128},      {100, 0, 0, 200, 150, 100, 128}, {0, 100, 0, 200, 150, 100, 128},
    {100, 100, 50, 200, 150, 100, 128}, {30, 40, -20, 10, 20, 30, 40},
};

TEST(ExplosionDetails, TheGivenRowsAndZerosElsewhere) {
    EXPECT_EQ(objExplosionDetailsType(0), 6);
    EXPECT_EQ(objExplosionDetailsType(1), 6);
    EXPECT_EQ(objExplosionDetailsType(2), 5);
    for (s32 m = 3; m <= 7; m++) {
        EXPECT_EQ(objExplosionDetailsType(m), 11) << m;
    }
    // A row is seven words, the type followed by six seeds. These two rows are listed in full
    // because the seed index may run past the end of its own row.
    const s32 seeds0[6] = {12636, 31596, -9217, 20774, -1191, 31911};
    const s32 seeds1[6] = {11006, -13506, 29684, 10127, 27962, 17608};
    for (s32 k = 0; k < 6; k++) {
        EXPECT_EQ(objExplosionDetailsSeed(0, k), seeds0[k]) << k;
        EXPECT_EQ(objExplosionDetailsSeed(1, k), seeds1[k]) << k;
        EXPECT_EQ(objExplosionDetailsSeed(2, k), 0) << k;
    }
    // With seven words to a row, seed index 6 of row 0 lands on row 1's type, 6, and index 7 on
    // row 1's first seed, 11006. The deformation relies on this overrun, so the lookup must not
    // clamp the index to the row.
    EXPECT_EQ(objExplosionDetailsSeed(0, 6), 6) << "level 5's upper seed is the next row's type";
    EXPECT_EQ(objExplosionDetailsSeed(0, 7), 11006);
    for (s32 m : {8, 100, 340}) {
        EXPECT_EQ(objExplosionDetailsType(m), 0) << m;
        EXPECT_EQ(objExplosionDetailsSeed(m, 1), 0) << m;
    }
}

TEST(ExplosionDetails, ModelsAndSeedWordsPastTheTableReadZero) {
    // The table's last row is 340. Numbers beyond it and negative ones must give 0 without
    // touching memory outside the table.
    for (s32 m : {341, 342, 1000, 32767, -1}) {
        EXPECT_EQ(objExplosionDetailsType(m), 0) << m;
        EXPECT_EQ(objExplosionDetailsSeed(m, 1), 0) << m;
    }
    EXPECT_EQ(objExplosionDetailsSeed(340, 6), 0) << "the last row's upper seeds run off the end";
    EXPECT_EQ(objExplosionDetailsSeed(340, 9), 0);
}

// Expected vertices worked out by hand with the object stream seeded with x + y + z + seed.
TEST_F(Destroy, DeformationOfAFixedNodeRepeatsExactly) {
    // The labels count the row's type as word 0, so "seed word 2" is seed index 1. With a draw of
    // 0 the index equals the level: 1, 2 and 4 pick 31596, -9217 and -1191. With a draw of 1,
    // level 3 moves up three places to index 6, which is the next row's type.
    struct Case {
        const char* what;
        s32 level;
        u32 bit; // the game stream's value that picks the seed word
        std::vector<V> in;
        std::vector<V> out;
    };
    const std::vector<Case> cases = {
        {"level 1, seed word 2 (31596): scale 0.9, unblackened vertices lose their alpha",
         1,
         0,
         kBox,
         {{-34, 0, -7, 200, 150, 100, 0},
          {133, 15, 2, 200, 150, 100, 0},
          {33, 105, 2, 0, 0, 0, 255},
          {67, 76, 75, 0, 0, 0, 255},
          {32, 22, -46, 10, 20, 30, 0}}},
        {"level 4, seed word 5 (-1191): scale (100 - 60) / 100",
         4,
         0,
         kBox,
         {{27, 22, 34, 200, 150, 100, 128},
          {134, 20, -36, 200, 150, 100, 128},
          {34, 60, -36, 200, 150, 100, 128},
          {127, 47, 52, 0, 0, 0, 255},
          {12, 0, -21, 10, 20, 30, 40}}},
        {"level 3, the upper seed word 7: the next row's type (6); ymid capped at ymin + 40",
         3,
         1,
         kBox,
         {{-7, 8, -8, 200, 150, 100, 128},
          {86, 0, -18, 200, 150, 100, 128},
          {-14, 27, -18, 0, 0, 0, 255},
          {60, 48, 42, 0, 0, 0, 255},
          {36, 0, 7, 0, 0, 0, 255}}},
        {"flat node (diff 0), level 2, seed word 3 (-9217): only the jitter",
         2,
         0,
         {{0, 7, 0, 1, 2, 3, 4}, {10, 7, 10, 1, 2, 3, 4}},
         {{-33, 7, 37, 0, 0, 0, 255}, {2, 17, 46, 0, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        setVertices(c.in);
        // Replaces the whole queue, so no draw left over from the case before can choose the seed
        // word.
        s_randoms = {c.bit};
        objDeform(&obj_, c.level);
        EXPECT_EQ(inUse(), c.out) << c.what;
        // The model must now point at the allocated copy. Writing into the file's array would also
        // change every other object that uses the same model data.
        EXPECT_EQ(rw()->Vertices, s_store.data()) << c.what;
        EXPECT_EQ(plain(file_[0]), c.in[0]) << "the file's vertices stay undeformed: " << c.what;
    }
}

// Deforms twice at the same level with the same draw. The second pass reads the positions of the
// first copy, but takes its seeds from the file's vertices.
TEST_F(Destroy, ARepeatedDeformationStartsFromTheCopyAndReleasesIt) {
    setVertices(kBox);
    s_randoms = {0};
    objDeform(&obj_, 1);
    std::vector<Vertex> first = s_store;
    // The fake store hands out one buffer; keep the first copy alive where the model points.
    rw()->Vertices = first.data();
    s_randoms = {0};
    objDeform(&obj_, 1);
    // The old copy is handed back exactly once, and the file's own array is not released by the
    // first deformation.
    EXPECT_EQ(s_released, std::vector<Vertex*>{first.data()});
    // Seeds come from the undeformed vertices, so the jitter is the same again on top.
    for (size_t i = 0; i < kBox.size(); i++) {
        // Compares x because the level's scale acts on y and would hide the repeat there. The
        // first vertex goes from 0 to -34 and then to -68.
        EXPECT_EQ(s_store[i].coord.x - first[i].coord.x, first[i].coord.x - kBox[i].x) << i;
    }
}

// When no copy can be had, the object's matrix is flattened instead of its vertices. An object
// that had a copy loses it and is marked for removal; one still on the file's vertices stays.
TEST_F(Destroy, WithoutVertexMemoryTheObjectIsSquashed) {
    struct Case {
        s16 model;
        // Whether the model points at a copy of its own before the call. That decides both the
        // release and the removal.
        bool deformedBefore;
        f32 dy; // 0.15 x box ymin x scale
        bool removed;
    };
    const Case cases[] = {
        {0, false, 0.15f * -40.0f * 2.0f, false},
        {0, true, 0.15f * -40.0f * 2.0f, true},
        {76, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        setVertices(kBox);
        std::vector<Vertex> copy(file_);
        if (c.deformedBefore) {
            // Any address other than the file's array counts as an earlier deformation. The local
            // vector has to live until the checks below, since its address is compared and the
            // model may still read it.
            rw()->Vertices = copy.data();
        }
        obj_.obj = c.model;
        model_.scale = 2.0f;
        s_box.Bounds.ymin = -40.0f;
        prop_->pos.y = 100.0f;
        obj_.runtime_pos.y = 100.0f;
        obj_.mtx.m[1][0] = 0.5f;
        s_storeHasRoom = false;
        objDeform(&obj_, 1);
        // The squash scales the whole second row of the matrix by 0.85, not just its diagonal: 0.5
        // becomes 0.425 and 1 becomes 0.85. The first row stays as it was.
        EXPECT_FLOAT_EQ(obj_.mtx.m[1][0], 0.5f * 0.85f) << c.model;
        EXPECT_FLOAT_EQ(obj_.mtx.m[1][1], 0.85f) << c.model;
        EXPECT_FLOAT_EQ(obj_.mtx.m[0][0], 1.0f) << c.model;
        // The object sinks so that its flattened box still rests at the old height: 0.15 x -40 x 2
        // is -12, so 100 becomes 88. Model 76 is squashed but not lowered. The prop and
        // runtime_pos must move together.
        EXPECT_FLOAT_EQ(prop_->pos.y, 100.0f + c.dy) << c.model;
        EXPECT_FLOAT_EQ(obj_.runtime_pos.y, 100.0f + c.dy) << c.model;
        EXPECT_EQ(rw()->Vertices, file_.data()) << "the undeformed array is in use";
        EXPECT_EQ(s_released.size(), c.deformedBefore ? 1u : 0u);
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_REMOVE) != 0, c.removed);
        EXPECT_EQ(inUse(), kBox) << "no vertex changes";
    }
}

// The counter runs 0 at destruction and goes up by 1 to 4 per hit; stages come at 4 and 8.
TEST_F(Destroy, StagesOfDestruction) {
    constexpr u8 D = PROPSTATE_DESTROYED;
    // 1200 at 60 a second and 1000 at 50 a second both come to 20 seconds.
    constexpr s32 kRegen = kRegion.pal ? 1000 : 1200;
    // The field maxdamage has two meanings here. For a whole object it is the damage taken,
    // compared with the strength of 10; for a destroyed one it is the counter of later hits. The
    // allocation tag is the counter divided by 4, plus 1: 0 gives 1, 4 gives 2, 8 gives 3. The
    // first blast has the table's type for model 0, 6, and the later stages use 16.
    struct Case {
        const char* what;
        u8 state;
        f32 maxdamage;
        u32 flags2;
        std::vector<s32> levels; // destroyed levels of the vertex allocations (one per deformation)
        std::vector<s16> blasts;
        bool wrecked;
        bool removed;
        s32 regen;
    };
    const std::vector<Case> cases = {
        {"whole, under strength", 0, 10.0f, 0, {}, {}, false, false, 0},
        {"first destruction", 0, 10.5f, 0, {1}, {6}, false, false, 0},
        {"destroyed but healthy again (level -1), under strength", D, -2.0f, 0, {}, {}, false, false, 0},
        {"vanishes", 0, 11.0f, PROPFLAG2_00002000, {}, {6}, false, true, 0},
        {"counter 1", D, 1.0f, 0, {}, {}, false, false, 0},
        {"counter 3", D, 3.0f, 0, {}, {}, false, false, 0},
        {"counter 4: level 3", D, 4.0f, 0, {2}, {16}, false, false, 0},
        {"counter 6", D, 6.0f, 0, {}, {}, false, false, 0},
        {"counter 8: level 4 and wrecked", D, 8.0f, 0, {3}, {16}, true, false, 0},
        {"counter 9: still wrecked", D, 9.0f, 0, {}, {}, true, false, 0},
        {"regenerating: counter 2 restarts the countdown",
         D | PROPSTATE_RESPAWN,
         2.0f,
         0,
         {},
         {},
         false,
         false,
         kRegen},
    };
    for (const Case& c : cases) {
        SetUp();
        setVertices(kBox);
        obj_.header.state = c.state;
        obj_.maxdamage = c.maxdamage;
        // Set beforehand so that its loss can be seen; the check below expects it to be cleared
        // exactly when the object is wrecked.
        obj_.flags = PROPFLAG_00000100;
        obj_.flags2 = c.flags2;
        coord3d at = {{1.0f, 2.0f, 3.0f}};
        objExplode(&obj_, &at, 2);
        EXPECT_EQ(s_allocTags, c.levels) << c.what;
        std::vector<s16> types;
        for (const Blast& b : s_blasts) {
            types.push_back(b.type);
            EXPECT_EQ(b.fixedrooms, 1) << c.what;
        }
        EXPECT_EQ(types, c.blasts) << c.what;
        // SetUp clears the runtime flags for each case, so counter 9 proves that the wrecked flag
        // follows from the counter itself, even on a hit that brings no new deformation or blast.
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_WRECKED) != 0, c.wrecked) << c.what;
        EXPECT_EQ((obj_.flags & PROPFLAG_00000100) == 0, c.wrecked) << c.what;
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_REMOVE) != 0, c.removed) << c.what;
        EXPECT_EQ(prop_->timetoregen, c.regen) << c.what;
    }
}

// Shows that the damage taken, 25, is not carried over into the counter. If it were, the next hit
// would count as far beyond the last stage.
TEST_F(Destroy, FirstDestructionRestartsTheCounterAndSkipsTheBlastWithoutATile) {
    setVertices(kBox);
    obj_.maxdamage = 25.0f;
    prop_->stan = nullptr;
    coord3d at{};
    objExplode(&obj_, &at, 3);
    EXPECT_EQ(obj_.maxdamage, 0.0f);
    EXPECT_TRUE(obj_.header.state & PROPSTATE_DESTROYED);
    EXPECT_TRUE(s_blasts.empty());
    EXPECT_EQ(s_allocTags, std::vector<s32>{1}) << "the deformation still happens";
    // The player number passed to objExplode is kept in the runtime flags from bit 17 up, here 3.
    EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_DAMAGER_MASK) >> 17, 3u);
}

TEST_F(Destroy, OnAnotherObjectItFallsOneTimeInThree) {
    // Draws 0, 3 and 300 divide by 3 and start a fall; 1, 2, 4, 5 and 301 do not. The deformation
    // comes first and takes a draw of its own, so the order of the queue below matters.
    for (u32 draw : {0u, 1u, 2u, 3u, 4u, 5u, 300u, 301u}) {
        SetUp();
        setVertices(kBox);
        obj_.maxdamage = 11.0f;
        obj_.runtime_bitflags = RUNTIMEBITFLAG_ON_OBJECT;
        s_randoms = {0, draw}; // the seed word's bit, then the fall's chance
        coord3d at{};
        objExplode(&obj_, &at, 0);
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_FALLING) != 0, draw % 3 == 0) << draw;
    }
}

TEST_F(Destroy, AFallLaunchesTheObjectUpwardWithARandomSpin) {
    constexpr f32 kPiF = std::numbers::pi_v<f32>;
    // Spin angles are expected 60 / 50 = 1.2 times as large in the 50 Hz program. The expected
    // speeds have no such factor.
    constexpr f32 kWideF = kRegion.pal ? 1.2f : 1.0f;
    struct Case {
        const char* what;
        u32 flags;
        u32 flags2;
        bool falls;
        bool spins;
    };
    // A fall needs 0x1 in flags. The third row has it but is held by PROPFLAG2_NOFALL, and the
    // fourth lacks it, so both end without a projectile.
    const Case cases[] = {
        {"may fall", 0x1 | PROPFLAG_00000100, 0, true, true},
        {"falls without rotation", 0x1 | PROPFLAG_00000100, PROPFLAG2_FALLWITHOUTROTATION, true, false},
        {"may not fall", 0x1, PROPFLAG2_NOFALL, false, false},
        {"not a falling kind", PROPFLAG_00000100, 0, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // A falling object takes a projectile from this pool. Every slot is emptied and marked
        // free, so no case depends on what an earlier one took.
        for (Projectile& p : g_Projectiles) {
            p = Projectile{};
            p.flags = PROJECTILEFLAG_FREE;
        }
        obj_.flags = c.flags;
        obj_.flags2 = c.flags2;
        obj_.runtime_bitflags = RUNTIMEBITFLAG_ON_OBJECT;
        // A draw counts as a fraction of 2^32, so 0x80000000 is one half. For x that is the middle
        // of the range, 0; for z a draw of 0 gives the bottom, -0.8333; for y one half lies midway
        // between 1.6667 and 5, at 3.3333.
        s_randoms = {0x80000000u, 0, 0x80000000u, 0, 0, 0}; // x, z, y as listed, then the spin
        objFall(&obj_, 1);
        // Checked before the projectile because the player is recorded even when the object may
        // not fall.
        EXPECT_EQ((obj_.runtime_bitflags & RUNTIMEBITFLAG_DAMAGER_MASK) >> 17, 1u) << c.what;
        Projectile* proj = objGetProjectile(&obj_);
        ASSERT_EQ(proj != nullptr, c.falls) << c.what;
        if (!c.falls) {
            continue;
        }
        EXPECT_NEAR(proj->speed.x, 0.0f, 1e-4f) << c.what;
        EXPECT_NEAR(proj->speed.y, 1.6667f + (5.0f - 1.6667f) * 0.5f, 1e-4f) << c.what;
        EXPECT_NEAR(proj->speed.z, -0.8333f, 1e-4f) << c.what;
        coord3d angles{};
        matrix_4x4_get_rotation_around_xyz(&proj->mtx, &angles);
        // A spin draw of 0 gives the bottom of the range, -pi / 320. The matrix is read back as an
        // angle from 0 to 2 pi, so it appears as 2 pi minus that step.
        EXPECT_NEAR(angles.x, c.spins ? 2 * kPiF - kPiF / 320 * kWideF : 0.0f, 1e-4f) << c.what;
        EXPECT_TRUE(proj->flags & PROJECTILEFLAG_AIRBORNE) << c.what;
        EXPECT_FALSE(obj_.flags & PROPFLAG_00000100) << c.what;
        EXPECT_FALSE(obj_.runtime_bitflags & RUNTIMEBITFLAG_ON_OBJECT) << c.what;
    }
}

// ---- drops ----
f32 s_yaw = 0.0f;
} // namespace
// The unnamed namespace is closed around this fake for the same linkage reason as the ones above.
// It ignores the model and returns s_yaw, so a test chooses which way the carrier faces.
f32 getsubroty(Model* /*inst*/) {
    return s_yaw;
}
namespace {

// Adds what a drop needs to the object of Destroy: a player, a carrier that holds the object's
// prop as a child, and a projectile already attached, whose droptype chooses the velocities.
class Drop : public Destroy {
  protected:
    void SetUp() override {
        Destroy::SetUp();
        tst::usePlayers(1);
        me_ = chrpropAllocate();
        me_->type = PROP_TYPE_VIEWER;
        g_CurrentPlayer->prop = me_;
        parent_ = chrpropAllocate();
        parent_->pos = {{40.0f, 5.0f, 60.0f}};
        parent_->stan = nullptr; // carried off screen by someone standing nowhere
        proj_ = Projectile{};
        // The pointer and the runtime flag belong together. The same field holds an Embedment when
        // RUNTIMEBITFLAG_EMBEDDED is set, so changing one without the other makes the pointer be
        // read as the wrong type.
        obj_.projectile = &proj_;
        obj_.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
        prop_->stan = nullptr;
        chrpropReparent(prop_, parent_);
    }
    PropRecord* me_ = nullptr;
    PropRecord* parent_ = nullptr;
    Projectile proj_{};
    ChrRecord chr_{};
    Model chrModel_{};
};

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kWide = kRegion.pal ? 1.2f : 1.0f;

// A surrender or a throw takes its direction from the carrier's yaw. A hat flies away from the
// player, along the line from me_ to the carrier, and its rows leave the yaw at 0, which would
// point along +z.
TEST_F(Drop, VelocitiesAndSpinByDropType) {
    struct Case {
        const char* what;
        s32 droptype;
        bool fromChr;
        f32 yaw;
        coord3d parentAt;
        std::vector<u32> draws;
        coord3d speed;
        f32 spin; // the first spin angle (all draws 0: the bottom of the range)
        bool grenadeFlag;
    };
    // As fractions of 2^32 these are 0.5, 0.25 and 0.75. They differ so that a hat's x, y and z
    // draws cannot be swapped unnoticed.
    const u32 half = 0x80000000u, quarter = 0x40000000u, threeQ = 0xC0000000u;
    // The number of draws before the spin depends on the type: one for a surrender, none for a
    // throw, three for a hat. A hat along +x gets 3.3333 + 3.3333 x 0.5 = 5 and uses up the z draw
    // without effect. The carrier stands 5 higher than the player, yet the full speed lies on one
    // axis, so height does not tilt the direction.
    const std::vector<Case> cases = {
        {"surrender, facing +x",
         DROPTYPE_SURRENDER,
         true,
         kPi / 2,
         {{40, 5, 60}},
         {half, 0, 0, 0},
         {{1.6667f, -0.8333f * 0.5f, 0.0f}},
         -kPi / 128 * kWide,
         false},
        {"grenade throw, facing +z",
         DROPTYPE_THROWGRENADE,
         true,
         0.0f,
         {{40, 5, 60}},
         {0, 0, 0},
         {{0.0f, 6.6667f, 13.3333f}},
         -kPi / 128 * kWide,
         true},
        {"hat, away from the player along +z",
         DROPTYPE_HAT,
         false,
         0.0f,
         {{0, 5, 10}},
         {half, quarter, threeQ, 0, 0, 0},
         {{0.0f, 3.3333f * 0.25f, 3.3333f + 3.3333f * 0.75f}},
         -kPi / 32 * kWide,
         false},
        {"hat, along +x",
         DROPTYPE_HAT,
         false,
         0.0f,
         {{10, 5, 0}},
         {half, quarter, threeQ, 0, 0, 0},
         {{3.3333f + 3.3333f * 0.5f, 3.3333f * 0.25f, 0.0f}},
         -kPi / 32 * kWide,
         false},
    };
    for (const Case& c : cases) {
        SetUp();
        s_yaw = c.yaw;
        parent_->pos = c.parentAt;
        me_->pos = {{0, 0, 0}};
        if (c.fromChr) {
            // A character carrier needs both its chr and that record's model, since the yaw is
            // asked of a model.
            parent_->type = PROP_TYPE_CHR;
            chr_.model = &chrModel_;
            parent_->chr = &chr_;
        } else {
            parent_->type = PROP_TYPE_OBJ;
        }
        proj_.droptype = c.droptype;
        s_randoms.assign(c.draws.begin(), c.draws.end());
        ASSERT_EQ(objDrop(prop_), 1) << c.what;
        EXPECT_NEAR(proj_.speed.x, c.speed.x, 1e-4f) << c.what;
        EXPECT_NEAR(proj_.speed.y, c.speed.y, 1e-4f) << c.what;
        EXPECT_NEAR(proj_.speed.z, c.speed.z, 1e-4f) << c.what;
        coord3d angles{};
        matrix_4x4_get_rotation_around_xyz(&proj_.mtx, &angles);
        EXPECT_NEAR(angles.x, c.spin + 2 * kPi, 1e-4f) << "read back in [0, 2 pi): " << c.what;
        EXPECT_TRUE(proj_.flags & PROJECTILEFLAG_AIRBORNE) << c.what;
        EXPECT_EQ((proj_.flags & 0x40) != 0, c.grenadeFlag) << c.what;
        EXPECT_EQ(proj_.ownerprop, parent_) << c.what;
        EXPECT_EQ(prop_->parent, nullptr) << c.what;
        EXPECT_FLOAT_EQ(prop_->pos.x, c.parentAt.x) << "off screen it starts at the carrier: " << c.what;
        EXPECT_FLOAT_EQ(obj_.runtime_pos.z, c.parentAt.z) << c.what;
        EXPECT_EQ(prop_->stan, nullptr) << c.what;
    }
}

// Each half lacks one of the two conditions: first a parent without a projectile, then a
// projectile without a parent. Both calls return 0.
TEST_F(Drop, NothingWithoutAParentOrAProjectile) {
    obj_.runtime_bitflags = 0;
    obj_.projectile = nullptr;
    EXPECT_EQ(objDrop(prop_), 0);
    EXPECT_EQ(prop_->parent, parent_) << "it stays where it is";
    objDetach(prop_);
    obj_.projectile = &proj_;
    obj_.runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    EXPECT_EQ(objDrop(prop_), 0);
}

TEST_F(Drop, AnEmbeddedObjectTakesItsEmbedmentsProjectileBack) {
    // Frees the whole pool first, so that embedmentAllocate cannot run out.
    for (Embedment& free : g_Embedments) {
        free.flags = EMBEDMENT_FREE;
    }
    Embedment* e = embedmentAllocate();
    ASSERT_NE(e, nullptr);
    e->projectile = &proj_;
    obj_.projectile = e;
    obj_.runtime_bitflags = RUNTIMEBITFLAG_EMBEDDED;
    proj_.droptype = DROPTYPE_DEFAULT;
    EXPECT_EQ(objDrop(prop_), 1);
    // The embedment sat between the object and its projectile. The drop must take the projectile
    // out of it, exchange the two runtime flags and then give the embedment back, or the slot
    // would stay taken.
    EXPECT_EQ(obj_.projectile, &proj_);
    EXPECT_EQ(obj_.runtime_bitflags & (RUNTIMEBITFLAG_EMBEDDED | RUNTIMEBITFLAG_HASPROJECTILE),
              u32{RUNTIMEBITFLAG_HASPROJECTILE});
    EXPECT_TRUE(e->flags & EMBEDMENT_FREE);
}

// The shot's direction comes in the player's view space and is turned into the world before it is
// added to the random speed.
TEST_F(Drop, AKnockThrowsTheObjectAlongTheShotInTheWorld) {
    for (Projectile& p : g_Projectiles) {
        p = Projectile{};
        p.flags = PROJECTILEFLAG_FREE;
    }
    // Begins with an object that is free in the world and has no projectile, so objBounce has to
    // take one from the pool emptied above.
    objDetach(prop_);
    obj_.projectile = nullptr;
    obj_.runtime_bitflags = 0;
    Mtxf viewToWorld;
    matrix_4x4_set_rotation_around_y(kPi / 2, &viewToWorld);
    g_CurrentPlayer->viewtoworldmtxf = &viewToWorld;
    coord3d dir = {{0.0f, 0.0f, -1.0f}};
    coord3d world{};
    // The expected direction goes through the same matrix routine, so the checks below hold
    // whichever way round a positive turn goes.
    matrix_4x4_rotate_vector(&viewToWorld, &dir, &world);
    s_randoms = {0x80000000u, 0, 0x80000000u, 0, 0, 0}; // x, z, y, then the spin
    objBounce(&obj_, &dir);
    Projectile* proj = objGetProjectile(&obj_);
    ASSERT_NE(proj, nullptr);
    // The draw of one half gives 0 for x and the draw of 0 gives -3.3333 for z. The shot adds
    // 3.3333 times its world direction to each.
    EXPECT_NEAR(proj->speed.x, 0.0f + 3.3333f * world.x, 1e-4f);
    EXPECT_NEAR(proj->speed.z, -3.3333f + 3.3333f * world.z, 1e-4f);
    EXPECT_NEAR(proj->speed.y, 5.0f, 1e-3f);
    EXPECT_GT(std::fabs(world.x) + std::fabs(world.z), 0.99f) << "a horizontal shot stays horizontal";
    coord3d angles{};
    matrix_4x4_get_rotation_around_xyz(&proj->mtx, &angles);
    EXPECT_NEAR(angles.x, 2 * kPi - kPi / 64 * kWide, 1e-4f);
    EXPECT_EQ(proj->unk90, 1u);
    EXPECT_EQ(proj->ownerprop, me_);
    EXPECT_TRUE(proj->flags & PROJECTILEFLAG_AIRBORNE);
    // The matrix is a local variable, so the player's pointer to it must be cleared before the
    // test returns.
    g_CurrentPlayer->viewtoworldmtxf = nullptr;
}

} // namespace
