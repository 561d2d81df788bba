// Whole builds of the kit's first-person guns: parts with their depth heads, the muzzle flash
// and small pictures left out, the launcher's round built with and without, the arm fitted and
// dressed in its sleeves, the gold finish.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gun_model.h"
#include "kelm/props/kelmprops.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace {

using klct::cmdOp;
using klct::GunModel;
using klct::listLength;
using klct::mtxCmd;

// The rounded corners a list's vertex loads hold.
std::set<std::tuple<int, int, int>> corners(const Gfx_le* list) {
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; list != nullptr && i < listLength(list); i++) {
        if (cmdOp(list[i]) == 0x04) {
            const KlmVtx* v = reinterpret_cast<const KlmVtx*>(uintptr_t(list[i].w1));
            for (int k = 0; k <= int((list[i].w0 >> 20) & 0xF); k++) {
                seen.insert({v[k].ob[0], v[k].ob[1], v[k].ob[2]});
            }
        }
    }
    return seen;
}

// A chain's called lists in order.
std::vector<const Gfx_le*> calls(const Gfx_le* chain) {
    std::vector<const Gfx_le*> out;
    for (int i = 0; i < listLength(chain) - 1; i++) {
        EXPECT_EQ(cmdOp(chain[i]), 0x06u);
        out.push_back(reinterpret_cast<const Gfx_le*>(uintptr_t(chain[i].w1)));
    }
    return out;
}

struct GunDump {
    tst::TempDir dir;
    GunDump(const std::string& source, const tst::PropMeshSpec& s) {
        std::filesystem::create_directories(dir.path() + "/new/" + source);
        std::ofstream(dir.path() + "/new/" + source + "/default.bin", std::ios::binary)
            << tst::propContainer(s);
    }
    const Gfx_le* build(const char* name, GunModel& g, const ModelNode* first, KlpModel* rec,
                        std::string* log) {
        rec->gun = 1;
        testing::internal::CaptureStderr();
        const Gfx_le* list = klpBuildIn(dir.path().c_str(), name, GunModel::list(first), &g.m.hdr, rec);
        *log = testing::internal::GetCapturedStderr();
        return list;
    }
};

bool has(const std::string& log, const std::string& line) {
    return log.find(line) != std::string::npos;
}

TEST(KlpGunBuild, PistolPartsWithTheirDepthHeadsFlashAndSmallPicturesLeftOut) {
    GunDump dump("gun/ppk", tst::gunKitPistol());
    klct::KitPistol g;
    KlpModel rec{};
    std::string log;
    const Gfx_le* body = dump.build("GwppkZ", g, g.frameList, &rec, &log);
    ASSERT_NE(body, nullptr) << log;
    // Every triangle rides on a part: the body is an empty list.
    EXPECT_EQ(cmdOp(body[0]), 0xB8u);
    ASSERT_EQ(rec.nparts, 2) << log;
    EXPECT_EQ(rec.clearpart, 0);
    EXPECT_EQ(rec.partnode[0], g.frameList);
    EXPECT_EQ(rec.partnode[1], g.slideList);
    // The part drawn first clears depth; the others only turn it on.
    const Gfx_le* p0 = rec.partgdl[0];
    const Gfx_le* p1 = rec.partgdl[1];
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p0[0].w1, mtxCmd(1).w1);
    EXPECT_EQ(p0[1].w0, 0x44000000u);
    EXPECT_EQ(p0[2].w0, 0xB7000000u);
    EXPECT_EQ(p0[2].w1, 1u);
    EXPECT_EQ(p1[0].w1, mtxCmd(2).w1);
    EXPECT_EQ(p1[1].w0, 0xB7000000u);
    EXPECT_EQ(p1[2].w0, 0xE7000000u);
    // The slide's triangle around the slide's place (0 10 50).
    const std::set<std::tuple<int, int, int>> slide = {{0, 0, -10}, {5, 0, -10}, {0, 0, 10}};
    EXPECT_EQ(corners(p1), slide);
    // The small picture's triangle (z 10) and the flash (z 98..100) are not in the frame's list.
    for (const auto& c : corners(p0)) {
        EXPECT_TRUE(std::get<2>(c) == 0 || std::get<2>(c) == 100) << std::get<2>(c);
    }
    EXPECT_TRUE(
        has(log, "kelmprops: GwppkZ: 1 flash draws (2 triangles) left out, found by their plane (D1013)\n"))
        << log;
    EXPECT_TRUE(has(log, "3 opaque + 0 translucent tris, 0 dropped)")) << log;
    EXPECT_TRUE(has(log, "kelmprops: GwppkZ: part 1 on matrix 2 (host node 7): 1 triangles")) << log;
    EXPECT_FALSE(has(log, "moving parts")) << log;
    EXPECT_EQ(rec.hasround, 0);
    EXPECT_EQ(rec.armvar[6], nullptr);
    EXPECT_EQ(rec.tintgdl, nullptr);
}

TEST(KlpGunBuild, NoBoneNearAGroupKeepsTheConsoleGun) {
    GunDump dump("gun/ppk", tst::gunKitPistol());
    klct::GunModel g;
    ModelNode* root = g.m.header(0);
    ModelNode* far = g.m.group(root, 500, 500, 500, 1);
    ModelNode* list = g.plain(far, 1);
    g.seal(2);
    KlpModel rec{};
    std::string log;
    EXPECT_EQ(dump.build("GwppkZ", g, list, &rec, &log), nullptr);
    EXPECT_TRUE(has(log, "kelmprops: GwppkZ: no bone found a group of the model; kept console (D1002)\n"))
        << log;
}

TEST(KlpGunBuild, TheLaunchersRoundWithAndWithout) {
    GunDump dump("gun/rocketlauncher", tst::gunKitLauncher());
    klct::KitLauncher g;
    KlpModel rec{};
    std::string log;
    ASSERT_NE(dump.build("GrocketlaunchZ", g, g.tubeList, &rec, &log), nullptr) << log;
    ASSERT_EQ(rec.nparts, 2) << log;
    EXPECT_EQ(rec.hasround, 1);
    // The tube keeps draw 0 and draw 2's low triangle; draw 2's triangle reaching z 260 is the
    // round's, drawn with it.
    ASSERT_NE(rec.partgdl[0], nullptr);
    for (const auto& c : corners(rec.partgdl[0])) {
        EXPECT_LE(std::get<2>(c), 150);
    }
    const std::vector<const Gfx_le*> with0 = calls(rec.partvar[0][0]);
    ASSERT_EQ(with0.size(), 2u);
    EXPECT_EQ(with0[0], rec.partgdl[0]);
    const std::set<std::tuple<int, int, int>> high = {{0, 8, 200}, {5, 8, 200}, {0, 8, 260}};
    EXPECT_EQ(corners(with0[1]), high);
    EXPECT_EQ(with0[1][1].w0, 0xB7000000u);
    EXPECT_EQ(rec.partvar[0][1], rec.partgdl[0]);
    // The holder carries nothing but the round: "with" is the round alone, "without" empty.
    EXPECT_EQ(rec.partgdl[1], nullptr);
    const std::vector<const Gfx_le*> with1 = calls(rec.partvar[1][0]);
    ASSERT_EQ(with1.size(), 1u);
    const std::set<std::tuple<int, int, int>> round = {{0, 0, -10}, {5, 0, -10}, {0, 5, 20}};
    EXPECT_EQ(corners(with1[0]), round);
    EXPECT_EQ(rec.partvar[1][1], &rec.empty);
    EXPECT_TRUE(
        has(log, "kelmprops: GrocketlaunchZ: part 0 carries the round (1 opaque + 0 translucent tris): built "
                 "with and without it (A4)\n"))
        << log;
    EXPECT_TRUE(
        has(log, "kelmprops: GrocketlaunchZ: part 1 carries the round (1 opaque + 0 translucent tris)"))
        << log;
}

TEST(KlpGunBuild, TheArmFittedAndDressedInItsSleeves) {
    GunDump dump("char/suitlfhand", tst::gunKitArm());
    klct::KitArm g;
    KlpModel rec{};
    std::string log;
    ASSERT_NE(dump.build("Csuit_lf_handZ", g, g.wristList, &rec, &log), nullptr) << log;
    EXPECT_TRUE(has(log,
                    "kelmprops: Csuit_lf_handZ: arm fit scale 2.0000, Vosk's wrist lands 0.0 units from the "
                    "model's (its forearm is 40) (A2)\n"))
        << log;
    ASSERT_EQ(rec.nparts, 1) << log;
    EXPECT_EQ(rec.partnode[0], g.wristList);
    EXPECT_EQ(rec.partmtx[0], 3);
    // The skin turned onto x, doubled, around the wrist (the watch hand's corner on it too).
    const std::set<std::tuple<int, int, int>> skin = {{0, 0, 0}, {0, -2, 0}, {2, 0, 0}};
    EXPECT_EQ(corners(rec.partgdl[0]), skin);
    // Cuff chains: switch 5 is the tux (sleeve 0), switch 6 the blue (sleeve 4); switch 4's
    // boiler suit has no triangles, so its chain is the arm alone.
    const std::vector<const Gfx_le*> bare = calls(rec.armvar[6]);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0], rec.partgdl[0]);
    EXPECT_EQ(calls(rec.armvar[0]), bare);
    const std::vector<const Gfx_le*> tux = calls(rec.armvar[1]), blue = calls(rec.armvar[2]);
    ASSERT_EQ(tux.size(), 2u);
    ASSERT_EQ(blue.size(), 2u);
    EXPECT_EQ(tux[0], rec.partgdl[0]);
    const std::set<std::tuple<int, int, int>> tuxCorners = {{-4, 0, 0}, {-4, -2, 0}, {-2, 0, 0}};
    EXPECT_EQ(corners(tux[1]), tuxCorners);
    EXPECT_EQ(calls(rec.armvar[3]), blue);
    const std::set<std::tuple<int, int, int>> blueCorners = {{-6, 0, 0}, {-6, -2, 0}, {-4, 0, 0}};
    EXPECT_EQ(corners(blue[1]), blueCorners);
    // The jungle and snow cuffs have none either.
    EXPECT_EQ(calls(rec.armvar[4]), bare);
    EXPECT_EQ(calls(rec.armvar[5]), bare);
    EXPECT_TRUE(has(log, "kelmprops: Csuit_lf_handZ: HD sleeves tux - - - blue, one chain per cuff (A2)\n"))
        << log;
    // Picture 9 is left out; the three on the arm are kept.
    EXPECT_TRUE(has(log, "3 opaque + 0 translucent tris")) << log;
}

TEST(KlpGunBuild, AnArmWithFourWideGroupsKeepsTheConsoleArm) {
    GunDump dump("char/suitlfhand", tst::gunKitArm());
    klct::KitArm g(true);
    KlpModel rec{};
    std::string log;
    EXPECT_EQ(dump.build("Csuit_lf_handZ", g, g.wristList, &rec, &log), nullptr);
    EXPECT_TRUE(
        has(log, "kelmprops: Csuit_lf_handZ: 4 limb groups, not the arm's three (A2): kept console\n"))
        << log;
}

TEST(KlpGunBuild, AnArmWithoutItsBonesKeepsTheConsoleArm) {
    tst::PropMeshSpec s = tst::gunKitArm();
    s.names[1] = "SKEL_LF_ELBOW_X";
    GunDump dump("char/suitlfhand", s);
    klct::KitArm g;
    KlpModel rec{};
    std::string log;
    EXPECT_EQ(dump.build("Csuit_lf_handZ", g, g.wristList, &rec, &log), nullptr);
    EXPECT_TRUE(
        has(log, "kelmprops: Csuit_lf_handZ: Vosk's arm bones not found (shoulder 0 elbow -1 wrist 2) (A2): "
                 "kept console\n"))
        << log;
}

TEST(KlpGunBuild, TheGoldPistolIsTintedButItsLargeFacePicture) {
    tst::PropMeshSpec s = tst::gunKitPistol();
    s.pictures.push_back(0xFFFF);
    s.pictureSize.push_back({512, 511});
    s.draws[1].picture = 4;
    GunDump dump("gun/goldppk", s);
    klct::KitPistol g;
    KlpModel rec{};
    std::string log;
    ASSERT_NE(dump.build("GgoldwppkZ", g, g.frameList, &rec, &log), nullptr) << log;
    EXPECT_TRUE(has(log, "kelmprops: GgoldwppkZ: 2 triangles tinted fff0c86e")) << log;
    // The frame's corners are gold shaded; the slide on the 512 x 511 picture stays white.
    auto colours = [](const Gfx_le* list) {
        std::set<u32> out;
        for (int i = 0; i < listLength(list); i++) {
            if (cmdOp(list[i]) == 0x04) {
                const KlmVtx* v = reinterpret_cast<const KlmVtx*>(uintptr_t(list[i].w1));
                for (int k = 0; k <= int((list[i].w0 >> 20) & 0xF); k++) {
                    out.insert(u32(v[k].cn[0]) << 16 | u32(v[k].cn[1]) << 8 | v[k].cn[2]);
                }
            }
        }
        return out;
    };
    for (u32 c : colours(rec.partgdl[0])) {
        EXPECT_NE(c, 0xFFFFFFu);
        EXPECT_GT(c >> 16, c & 0xFF) << std::hex << c;
    }
    EXPECT_EQ(colours(rec.partgdl[1]), std::set<u32>{0xFFFFFFu});
}

// A weapon pickup prop made from the pistol: its flash is left out too, and the zorvic pickup is
// tinted under the pickup's light; a prop keeps its small pictures.
TEST(KlpGunBuild, TheZorvicPickupLosesItsFlashAndIsTinted) {
    GunDump dump("prop/chrzorvic", tst::gunKitPistol());
    KlPropRow row = *kelmpropsRowData(kelmpropsRow("PchrzorvicZ"));
    row.scale = 1 / tst::kGunUnit;
    std::memset(row.conc, 0, sizeof row.conc);
    std::memset(row.voskc, 0, sizeof row.voskc);
    row.perm[0] = 0, row.perm[1] = 1, row.perm[2] = 2;
    row.sign[0] = row.sign[1] = row.sign[2] = 1;
    klct::ChrModel m;
    m.dl(m.header(0), {mtxCmd(0), {0x04000000u, 0}, {0xB8000000u, 0}});
    m.hdr.numMatrices = 1;
    KlCaff c{};
    ASSERT_TRUE(klcaffOpen(&c, (dump.dir.path() + "/new/prop/chrzorvic/default.bin").c_str()));
    KlpModel rec{};
    testing::internal::CaptureStderr();
    const Gfx_le* list = klpBuildWith(&c, &row, "PchrzorvicZ", m.lists.front().data(), &m.hdr, &rec);
    const std::string log = testing::internal::GetCapturedStderr();
    klcaffFree(&c);
    ASSERT_NE(list, nullptr) << log;
    EXPECT_TRUE(has(log, "kelmprops: PchrzorvicZ: 1 flash draws (2 triangles) left out")) << log;
    EXPECT_TRUE(has(log, "kelmprops: PchrzorvicZ: 4 triangles tinted fff0c86e under the pickup's light"))
        << log;
    EXPECT_TRUE(has(log, "4 opaque + 0 translucent tris")) << log;
    // A prop draws without the gun's depth head.
    EXPECT_EQ(cmdOp(list[1]), 0xE7u);
}

} // namespace
