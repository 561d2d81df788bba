// Parts of HD first-person guns: bones at the nearest group under 12 units, hosts among plain
// lists (switch-free first), the part that clears depth, and the triangles' parts.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "chr_model.h"
#include "kelm/props/kelmprops.h"

namespace {

using klct::ChrModel;
using klct::mtxCmd;

const Gfx_le kVtx{0x04000000u, 0};
const Gfx_le kEnd{0xB8000000u, 0};

// A plain display-list node whose list loads matrix mtx first.
ModelNode* plain(ChrModel& m, ModelNode* parent, int mtx) {
    // The node stores the address of the list's commands, so a list must not be resized once its
    // node exists.
    ModelNode* n = m.add(MODELNODE_OPCODE_DL, parent);
    m.lists.push_back({mtxCmd(mtx), kVtx, kEnd});
    n->Data->DisplayList.Primary = reinterpret_cast<u64>(m.lists.back().data());
    return n;
}

// A pistol: the frame (matrix 1) at the origin, a slide (matrix 2) at (0 10 50) whose first
// list lies under a switch, a magazine (matrix 3) that no list loads.
struct Pistol {
    // Creation order gives the node numbers seen in the logs: root 0, frame 1, frameList 2, slide
    // 3, switch 4, flashList 5, slideList 6, magazine 7.
    ChrModel m;
    ModelNode *frameList, *flashList, *slideList;
    Pistol() {
        ModelNode* root = m.header(0);
        ModelNode* frame = m.group(root, 0, 0, 0, 1);
        frameList = plain(m, frame, 1);
        ModelNode* slide = m.group(frame, 0, 10, 50, 2);
        ModelNode* sw = m.add(MODELNODE_OPCODE_SWITCH, slide);
        flashList = plain(m, sw, 2);
        slideList = plain(m, slide, 2);
        m.group(frame, 0, -30, 0, 3);
        m.hdr.numMatrices = 4;
    }
};

TEST(KlpGun, HostsSkipListsUnderASwitchFirst) {
    Pistol p;
    ModelNode* nodes[KLP_MAX_NODES];
    const int n = klpNodes(&p.m.hdr, nodes);
    Gfx_le cmd{};
    int at = -1;
    // flashList (node 5) comes before slideList (node 6) and loads the same matrix, yet it hangs
    // under a switch and may not be drawn, so the later list must win. The matrix command and the
    // node's index come back through the two pointers.
    EXPECT_EQ(klpGunHostNode(nodes, n, 2, &cmd, &at), p.slideList);
    EXPECT_EQ(nodes[at], p.slideList);
    EXPECT_EQ(cmd.w1, mtxCmd(2).w1);
    EXPECT_EQ(klpGunHostNode(nodes, n, 1, nullptr, nullptr), p.frameList);
    // The magazine's group exists but no list loads matrix 3, so there is nowhere to draw a part
    // of it. The calls here also show that both output pointers may be null.
    EXPECT_EQ(klpGunHostNode(nodes, n, 3, nullptr, nullptr), nullptr);
    // Only a switched list loads it: taken in the second sweep.
    p.slideList->Data->DisplayList.Primary = reinterpret_cast<u64>(p.m.lists.front().data());
    EXPECT_EQ(klpGunHostNode(nodes, n, 2, nullptr, nullptr), p.flashList);
}

TEST(KlpGun, BonesAtTheNearestGroupAndTrianglesByTheirCorners) {
    Pistol p;
    // Bone 0 on the frame, bone 1 11 units from the slide, bone 2 exactly 12 from it (no group),
    // bone 3 on the magazine (no list loads it).
    KlPropMesh mesh{};
    mesh.nbones = 4;
    // Distances are to the nearest group: bone 1 is 61 - 50 = 11 from the slide and accepted, bone
    // 2 is 62 - 50 = 12 and refused, so the limit itself is outside.
    const float bind[4][3] = {{0, 0, 0}, {0, 10, 61}, {0, 10, 62}, {0, -30, 0}};
    std::memcpy(mesh.bind, bind, sizeof bind);
    // Covers how a triangle whose corners ride on different bones gets a single part. In {2, 2, 1}
    // the first two corners have no part, so the third decides: part 1, written as 2.
    struct Tri {
        s16 bones[3];
        int part; // expected: 0 body, else part + 1
    } tris[] = {
        {{0, 0, 0}, 1},    {{1, 1, 1}, 2}, {{1, 0, 1}, 2}, // second and third disagree: the first's
        {{-1, -1, -1}, 1},                                 // unboned: bone 0's part
        {{2, 2, 2}, 1},                                    // no part: the fallback
        {{0, 2, 1}, 1},    {{2, 2, 1}, 2}, {{3, 3, 0}, 1},
    };
    const int nt = int(sizeof tris / sizeof tris[0]);
    // Every corner starts at 100 on all axes, so any later difference comes from the move into a
    // part's own space.
    std::vector<float> pos(size_t(nt) * 9, 100.0f);
    std::vector<s16> bone(size_t(nt) * 3);
    for (int t = 0; t < nt; t++) {
        for (int k = 0; k < 3; k++) {
            bone[size_t(t) * 3 + size_t(k)] = tris[t].bones[k];
        }
    }
    mesh.n = u32(nt);
    // The mesh sees the flat arrays as arrays of triangles. It owns nothing here, so the vectors
    // must keep their size until the checks are done.
    mesh.pos = reinterpret_cast<float(*)[3][3]>(pos.data());
    mesh.bone = reinterpret_cast<s16(*)[3]>(bone.data());
    KlpParts parts;
    std::vector<int> part(size_t(nt), -1);
    // -2 is neither a part index nor the -1 used for no part, so a value left unwritten would
    // show.
    int clear = -2;
    testing::internal::CaptureStderr();
    ASSERT_EQ(klpGunParts(&p.m.hdr, "GwppkZ", &mesh, &parts, part.data(), &clear), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parts.mtx[0], 1);
    EXPECT_EQ(parts.mtx[1], 2);
    EXPECT_EQ(parts.node[1], p.slideList);
    EXPECT_EQ(parts.origin[1][2], 50.0f);
    // Bone 2 stands too far from a group and bone 3's group has no list. Both failures count,
    // though they are logged with different messages.
    EXPECT_EQ(parts.unhosted, 2);
    EXPECT_EQ(clear, 0);
    for (int t = 0; t < nt; t++) {
        EXPECT_EQ(part[size_t(t)], tris[t].part) << t;
    }
    // Slide triangles are moved around the slide: 100 - 50 on z, 100 - 10 on y.
    EXPECT_EQ(mesh.pos[1][0][2], 50.0f);
    EXPECT_EQ(mesh.pos[1][0][1], 90.0f);
    EXPECT_EQ(mesh.pos[0][0][2], 100.0f);
    // The numbers follow from the table: bone 2 appears on 3 + 1 + 2 = 6 corners, and the eight
    // triangles split into 5 for the frame and 3 for the slide.
    for (const char* line :
         {"kelmprops: GwppkZ: bone 2 (6 vertices, bind 0.0 10.0 62.0) stands at no group (D1002)\n",
          "kelmprops: GwppkZ: bone 3's group (matrix 3) has no list that loads it (D1002)\n",
          "kelmprops: GwppkZ: part 0 on matrix 1 (host node 2, clears depth): 5 triangles, box 100 "
          "100 100 .. 100 100 100 (D1002)\n",
          "kelmprops: GwppkZ: part 1 on matrix 2 (host node 6): 3 triangles, box 100 90 50 .. 100 90 "
          "50 (D1002)\n"}) {
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    }
}

TEST(KlpGun, NoBoneNearAGroupGivesNoParts) {
    Pistol p;
    KlPropMesh mesh{};
    mesh.nbones = 1;
    // 500 units from the frame and far beyond the limit of 12 from every group, so the result is
    // zero parts, no part to clear depth (-1) and one unhosted bone.
    mesh.bind[0][0] = 500;
    float pos[1][3][3] = {};
    s16 bone[1][3] = {{0, 0, 0}};
    mesh.n = 1;
    mesh.pos = pos;
    mesh.bone = bone;
    KlpParts parts;
    int part[1] = {-1};
    int clear = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(klpGunParts(&p.m.hdr, "GwppkZ", &mesh, &parts, part, &clear), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clear, -1);
    EXPECT_EQ(parts.unhosted, 1);
}

// A gun 100 long on z: per draw its primitive, flags and triangles' z ranges.
TEST(KlpGun, FlashDrawsFoundByTheirPlane) {
    struct Draw {
        const char* what;
        u8 prim;
        u16 atest;
        u8 blend;
        std::vector<std::pair<float, float>> tris; // z from, z to
        bool flash;
    };
    std::vector<std::pair<float, float>> many(40, {1, 4});
    // The stacked quads together reach from 86 to 95.1, yet each is 0.1 thin and the draw counts.
    // The single quad from 90 to 95 does not, so thickness is measured per plane and not over the
    // whole draw.
    const std::vector<Draw> draws = {
        {"the body", 4, 0, 0, {{0, 100}}, false},
        {"a thin quad at the muzzle", 13, 0, 0, {{99.9f, 100}, {99.9f, 100}}, true},
        {"a thin quad mid-way", 13, 0, 0, {{50, 50.1f}, {50, 50.1f}}, false},
        {"flat quads stacked in the end zone",
         13,
         0,
         0,
         {{86, 86.1f}, {86, 86.1f}, {95, 95.1f}, {95, 95.1f}},
         true},
        {"a deep quad in the end zone", 13, 0, 0, {{90, 95}, {90, 95}}, false},
        {"a small cut-out at the breech", 4, 256 + 8, 0, {{2, 2.5f}, {2, 2.5f}}, true},
        {"a small cut-out mid-way", 4, 256 + 8, 0, {{50, 50.5f}}, false},
        {"a blended glow in the end zone", 4, 0, 1, {{0, 10}, {0, 10}, {0, 10}}, true},
        {"forty blended triangles there", 4, 0, 1, many, false},
        {"blended mid-way", 4, 0, 1, {{40, 60}}, false},
    };
    std::vector<KlDraw> dr;
    std::vector<float> pos;
    std::vector<int> drawOf;
    std::vector<bool> want;
    for (size_t d = 0; d < draws.size(); d++) {
        KlDraw k{};
        // Triangles refer to their draw by this pc value, not by its index, so the numbers start
        // at 100 to catch a mix-up of the two.
        k.pc = u32(100 + d);
        k.prim = draws[d].prim;
        k.atest = draws[d].atest;
        k.blend = draws[d].blend;
        dr.push_back(k);
        for (const auto& t : draws[d].tris) {
            // Two corners lie at the near z and the third at the far z, so the triangle spans
            // exactly the given range.
            const float c[9] = {0, 0, t.first, 1, 0, t.first, 0, 1, t.second};
            pos.insert(pos.end(), c, c + 9);
            drawOf.push_back(int(100 + d));
            want.push_back(draws[d].flash);
        }
    }
    KlPropMesh mesh{};
    mesh.n = u32(drawOf.size());
    mesh.pos = reinterpret_cast<float(*)[3][3]>(pos.data());
    mesh.draw = drawOf.data();
    mesh.draws = dr.data();
    mesh.ndraws = u32(dr.size());
    // Prefilled with 9 so that an entry the call fails to clear reads as a flash and fails the
    // check.
    std::vector<u8> out(mesh.n, 9);
    testing::internal::CaptureStderr();
    // The four draws hold 2 + 4 + 2 + 3 = 11 triangles, the figure in the log line.
    EXPECT_EQ(klpFlashDraws(&mesh, "GwppkZ", out.data()), 4);
    const std::string err = testing::internal::GetCapturedStderr();
    for (size_t t = 0; t < out.size(); t++) {
        EXPECT_EQ(out[t] != 0, want[t]) << draws[size_t(drawOf[t] - 100)].what;
    }
    EXPECT_NE(
        err.find("kelmprops: GwppkZ: 4 flash draws (11 triangles) left out, found by their plane (D1013)\n"),
        std::string::npos)
        << err;
    mesh.draws = nullptr;
}

// The starting colour matches no expected tint, so an unmarked triangle that was painted by
// mistake is seen.
KlmTri triangle(const float c[3][3]) {
    KlmTri t{};
    std::memcpy(t.pos, c, sizeof t.pos);
    t.argb[0] = t.argb[1] = t.argb[2] = 0x11223344u;
    return t;
}

TEST(KlpGun, TintShadedByTheSharedNormals) {
    // Tint (96 64 32): lit full (d 1) by 0.5 + 0.45 + 0.4 = 1.35 gives (129 86 43); unlit 0.5
    // gives (48 32 16); no normal, d 0.5: 0.5 + 0.225 + 0.4 / 256 = 0.7265625 gives (69 46 23).
    const u32 tint = 0xFF604020u, lit = 0xFF81562Bu, unlit = 0xFF302010u, flat = 0xFF452E17u;
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0}, front[3] = {0, 0, 1};
    const float lone[3][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}; // normal +y, outvoted: -y
    // Three equal corners span no area, so there is no direction to light by and the middle value
    // d = 0.5 is used.
    const float point[3][3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    const float top[3][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};       // +z, above the middle
    const float bottom[3][3] = {{0, 0, -1}, {0, 1, -1}, {1, 0, -1}}; // -z, below it
    struct Case {
        const char* what;
        std::vector<KlmTri> tris;
        std::vector<u8> marked;
        const float* light;
        std::vector<u32> want; // per triangle, every corner
    };
    // In the last row the bottom face is the sole marked one. Treated as a lone face it is turned
    // from -z to +z and comes out lit, whereas beside a marked top it stays unlit: unmarked
    // triangles have no say in the facing.
    std::vector<Case> cases = {
        {"a lone face, turned, lit from below", {triangle(lone)}, {1}, down, {lit}},
        {"a lone face, turned, lit from above", {triangle(lone)}, {1}, up, {unlit}},
        {"no normal", {triangle(point)}, {1}, up, {flat}},
        {"two faces pointing away from the middle",
         {triangle(top), triangle(bottom)},
         {1, 1},
         front,
         {lit, unlit}},
        {"unmarked", {triangle(top), triangle(bottom)}, {0, 1}, front, {0x11223344u, lit}},
    };
    for (Case& c : cases) {
        const int n = klpGunTint(c.tris.data(), c.marked.data(), int(c.tris.size()), tint, c.light);
        int marked = 0;
        for (u8 m : c.marked) {
            marked += m;
        }
        EXPECT_EQ(n, marked) << c.what;
        for (size_t t = 0; t < c.tris.size(); t++) {
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(c.tris[t].argb[k], c.want[t]) << c.what << " " << t << " " << k;
            }
        }
    }
}

} // namespace

namespace {

// The three name tests must not overlap. PchrtextZ has the same shape as the accepted pickups and
// is still refused, so shape alone is not enough; a null name is refused by all three.
TEST(KlpGun, FilesWithRulesOfTheirOwn) {
    struct Case {
        const char* name;
        bool arm, launcher, pickup;
    } cases[] = {
        {"Csuit_lf_handZ", true, false, false}, {"GrocketlaunchZ", false, true, false},
        {"PchrwppkZ", false, false, true},      {"PchrwppksilZ", false, false, true},
        {"PchrzorvicZ", false, false, true},    {"Pchrak47Z", false, false, true},
        {"PchrwppkX", false, false, false},     {"PchrZ", false, false, false},
        {"PchrtextZ", false, false, false},     {"Pchrwppk_Z", false, false, false},
        {"GwppkZ", false, false, false},        {nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(klpArmIs(c.name), c.arm) << (c.name ? c.name : "null");
        EXPECT_EQ(klpLauncherIs(c.name), c.launcher) << (c.name ? c.name : "null");
        EXPECT_EQ(klpWeaponPropIs(c.name), c.pickup) << (c.name ? c.name : "null");
    }
}

// A suffix has to start with an underscore and be a known one, in capitals: _REP and _W_E_ pass,
// while _X, _rep and a bare S do not.
TEST(KlpGun, BoneNamesWithTheirSuffixes) {
    struct Case {
        const char* bone;
        bool match;
    } cases[] = {
        {"SKEL_LF_WRIST", true},      {"SKEL_LF_WRIST_REP", true}, {"SKEL_LF_WRIST_W_E_", true},
        {"SKEL_LF_WRIST_", true},     {"SKEL_LF_WRISTS", false},   {"SKEL_LF_WRIST_X", false},
        {"SKEL_LF_WRIST_rep", false}, {"SKEL_LF_WRIS", false},     {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(klpBoneNameIs(c.bone, "SKEL_LF_WRIST"), c.match) << c.bone;
    }
    EXPECT_FALSE(klpBoneNameIs(nullptr, "SKEL_LF_WRIST"));
}

// The arm fit on a mesh made by hand: the HD arm points down -y from (1 2 3), half the model's
// length; the model's arm runs along +x from (30 0 0).
TEST(KlpGun, ArmFitTurnsAndScalesTheUpperArmOntoTheModels) {
    klct::ChrModel m;
    ModelNode* root = m.header(0);
    // Group positions are relative to their parent, so three steps of 30 put the shoulder at x 30,
    // the elbow at 60 and the wrist at 90.
    ModelNode* sh = m.group(root, 30, 0, 0, 1);
    ModelNode* el = m.group(sh, 30, 0, 0, 2);
    m.group(el, 30, 0, 0, 3); // |x| 30 counts: the wrist at 90 0 0
    m.group(el, 10, 0, 0, 4); // the hand: too narrow to count
    KlPropMesh mesh{};
    mesh.nbones = mesh.nbonenames = 4;
    const char* names[4] = {"SKEL_LF_SHOULDER", "SKEL_LF_ELBOW", "SKEL_LF_WRIST", "SKEL_SECOND"};
    // The HD upper arm is 2 - (-13) = 15 long against 30 in the model, which gives the scale 30 /
    // 15 = 2.
    const float bind[4][3] = {{1, 2, 3}, {1, -13, 3}, {1, -28, 3}, {1, -28, 4}};
    for (int b = 0; b < 4; b++) {
        std::strcpy(mesh.bonename[b], names[b]);
        std::memcpy(mesh.bind[b], bind[b], sizeof bind[b]);
    }
    float pos[1][3][3] = {{{1, 2, 3}, {1, -28, 3}, {2, -13, 3}}};
    s16 bone[1][3] = {{0, 2, 3}};
    mesh.n = 1;
    mesh.pos = pos;
    mesh.bone = bone;
    KlpArmFit fit{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(klpArmFit(&m.hdr, "Csuit_lf_handZ", &mesh, &fit), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("kelmprops: Csuit_lf_handZ: arm fit scale 2.0000, Vosk's wrist lands 0.0 units from the "
                 "model's (its forearm is 30) (A2)\n"),
        std::string::npos)
        << err;
    // -y turns onto +x and +x onto +y, doubled.
    const float want[3][3] = {{30, 0, 0}, {90, 0, 0}, {60, 2, 0}};
    for (int k = 0; k < 3; k++) {
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(mesh.pos[0][k][a], want[k][a], 1e-4) << k << " " << a;
        }
    }
    // The bind positions move with the vertices. Left behind, a later search for the group nearest
    // to a bone would use the old place.
    EXPECT_NEAR(mesh.bind[1][0], 60, 1e-4);
    EXPECT_NEAR(fit.scale, 2, 1e-6);
    // The watch hand's corner now rides on the wrist; the others keep their bones.
    EXPECT_EQ(mesh.bone[0][2], 2);
    EXPECT_EQ(mesh.bone[0][0], 0);
}

} // namespace
