// The player's own body: with one player the costume's body and head files go to the right
// hand's buffer (the head at the next 64-byte boundary, the instance after both, the held
// weapon's world model after that) with the left hand's buffer as their texture pool; with
// several players the menu's character comes from the pools; an existing character is only
// stood up and placed; rows the data leaves empty load nothing and change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/chr/chr_body.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/hand_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "assets_synth/synth_chr.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

// Holds the arguments of one load_object_fill_header call. dest and size let a case check where a
// file lands in the right hand's buffer and how much room was offered; desc tells which descriptor
// it was read into.
struct Load {
    std::string name;
    u8* dest;
    s32 size;
    texpool* pool;
    ModelFileHeader* desc;
};
// Holds the arguments of one makeonebody call. model is kept as it was passed, so a null here
// means the caller left the choice of instance to the builder.
struct Built {
    s32 body, head;
    ModelFileHeader *bodyHeader, *headHeader;
    s32 sunglasses;
    Model* model;
};
// Everything the fakes below record. The angles start at -1 because 0 is a valid angle, so -1
// still being there shows the call was not made. SetUp swaps in a fresh one before each case.
struct Seen {
    std::vector<Load> loads;
    std::vector<std::pair<ModelFileHeader*, const ModelFileHeader*>> noted;
    std::vector<Built> built;
    std::vector<std::pair<u8*, s32>> pools;
    std::vector<s32> poolLoads; // load_body_head_if_not_loaded
    s32 guards = 0;
    coord3d guardPos{};
    f32 guardAngle = -1;
    s32 kneels = 0;
    coord3d placed{};
    f32 turned = -1;
    s32 deregistered = 0;
    ChrRecord* weaponChr = nullptr;
    s32 weaponModel = -1, weaponItem = -1;
    void* weaponHeader = nullptr;
    s32 weapons = 0;
    // The node-data words given to animInit, kept so that a case can check that they lie inside
    // the right hand's buffer.
    u32* words = nullptr;
    std::vector<std::pair<PropRecord*, s32>> drawn; // chrRenderProp
};
Seen s;

// The file sizes and record counts the fake loader hands out; a name missing from them is
// refused.
std::map<std::string, s32> s_fileBytes;
// Node-data word counts by file name. A name without an entry counts as 0, because the lookup in
// modelCalculateRwDataLen inserts a zero.
std::map<std::string, s16> s_fileRecords;
// modelCalculateRwDataLen gets a descriptor and no name, so its fake goes by the file loaded last.
// The code under test therefore has to count one file's records before it loads the next; loading
// body and head first would count the head twice.
std::string s_lastName;
// Stands for any loaded model tree: the cases only need RootNode to be null or not null.
ModelNode s_root{};
// The instance makeonebody returns when the caller passes none, as happens with several players.
Model s_poolModel{};
ChrRecord s_chr{};
s32 s_tolv = 0;
// The menu's choice for games with several players. SetUp does not reset these, so a case that
// starts two players sets both itself.
s32 s_mpBody = 0, s_mpHead = 0;
// World model index answered for whatever item is held; -1 means the item has none, and then no
// weapon is generated.
s32 s_heldModel = -1;
// When set, init_GUARDdata_with_set_values hands the prop back without a character.
bool s_noChrSlot = false;

// The two hands' buffers. Their sizes are put into size_item_buffer by SetUp, and the offsets the
// cases expect are counted from the start of s_right.
alignas(16) u8 s_right[0x4000];
alignas(16) u8 s_left[0x2000];

} // namespace

// Takes a file only when its name is known and its size fits the room offered. A refusal shows in
// nothing but a null RootNode, so the caller has to look there before it uses the descriptor. The
// call is recorded either way.
void load_object_fill_header(ModelFileHeader* desc, char* name, u8* dest, s32 size, texpool* pool) {
    s.loads.push_back({name, dest, size, pool, desc});
    s_lastName = name;
    auto it = s_fileBytes.find(name);
    desc->RootNode = it != s_fileBytes.end() && it->second <= size ? &s_root : nullptr;
}
// Gives the file's size in bytes, from which the caller works out where the next piece goes; 0 for
// a name that was not registered.
s32 get_pc_buffer_remaining_value(u8* name) {
    auto it = s_fileBytes.find(reinterpret_cast<char*>(name));
    return it == s_fileBytes.end() ? 0 : it->second;
}
void modelCalculateRwDataLen(ModelFileHeader* desc) {
    desc->numRecords = s_fileRecords[s_lastName];
}
void kelmChrNoteCopy(ModelFileHeader* copy, const ModelFileHeader* original) {
    s.noted.push_back({copy, original});
}
void texInitPool(texpool*, u8* buffer, s32 size) {
    s.pools.push_back({buffer, size});
}
// Sets the scale to 1, so it has to run before makeonebody: in the other order it would wipe out
// the 0.5 set there and the scale check in the solo case would fail.
void animInit(Model* inst, ModelFileHeader* file, u32* words) {
    inst->obj = file;
    inst->datas = words;
    inst->scale = 1;
    s.words = words;
}
// Uses the caller's instance when there is one and s_poolModel otherwise, so the returned pointer
// tells the two ways of building apart.
Model* makeonebody(s32 body, s32 head, ModelFileHeader* bodyheader, ModelFileHeader* headheader,
                   s32 sunglasses, Model* model) {
    s.built.push_back({body, head, bodyheader, headheader, sunglasses, model});
    Model* m = model ? model : &s_poolModel;
    m->scale = 0.5f; // the table's scale, as the builder would set it
    return m;
}
// Writes to the shared descriptor table, as a pool load does. A case that reaches this without
// lending the row has to put RootNode back itself.
s32 load_body_head_if_not_loaded(s32 num) {
    s.poolLoads.push_back(num);
    c_item_entries[num].header->RootNode = &s_root;
    return 1;
}
// On success it fills s_chr, links it to the prop and makes the prop a PROP_TYPE_CHR. The type
// change matters: a case that finds PROP_TYPE_VIEWER afterwards knows that solo_char_load set it
// back. Without a free slot the prop returns untouched, and its null chr is the only sign of
// failure.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, Model* model, coord3d* pos, f32 angle,
                                           StandTile*, AIRecord*) {
    s.guards++;
    s.guardPos = *pos;
    s.guardAngle = angle;
    if (s_noChrSlot) {
        return prop;
    }
    s_chr = ChrRecord{};
    s_chr.model = model;
    prop->chr = &s_chr;
    prop->type = PROP_TYPE_CHR;
    return prop;
}
void chrlvMergeKneelToStand(ChrRecord*, s32) {
    s.kneels++;
}
void setsuboffset(Model*, coord3d* pos) {
    s.placed = *pos;
}
void setsubroty(Model*, f32 angle) {
    s.turned = angle;
}
// Clears the room on the player too, so a case can tell from registeredroom as well as from the
// counter whether the call was made.
s32 tolvviewDeregisterPlayerRoom(player* p) {
    s.deregistered++;
    p->registeredroom = -1;
    return -1;
}
// Records the item and the descriptor the weapon would be built from. That descriptor is null when
// the weapon was not loaded into the hand buffers.
PropRecord* something_with_generating_object(ChrRecord* chr, s32 model, s32 item, u32, void*, void* itemmodel) {
    s.weapons++;
    s.weaponChr = chr;
    s.weaponModel = model;
    s.weaponItem = item;
    s.weaponHeader = itemmodel;
    return nullptr;
}
s32 fileGetTolvForCurrentFolder(void) {
    return s_tolv;
}
u16 get_player_mp_char_body(s32) {
    return static_cast<u16>(s_mpBody);
}
u16 get_player_mp_char_head(s32) {
    return static_cast<u16>(s_mpHead);
}
// Returns the list three entries further on, so that a caller handing back its own input pointer
// by mistake would be noticed.
Gfx_le* chrRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    s.drawn.push_back({prop, withalpha});
    return gdl + 3;
}
// Ignores the item, so the cases check which item was chosen through s.weaponItem and not through
// this answer.
s32 getPropForHeldItem(s32) {
    return s_heldModel;
}

namespace {

// The twin's body and head descriptors lent to the costume rows a case uses.
class BodyLoad : public testing::Test {
  protected:
    void SetUp() override {
        s = Seen{};
        s_fileBytes.clear();
        s_fileRecords.clear();
        s_root = {};
        s_poolModel = {};
        s_tolv = 0;
        s_heldModel = -1;
        s_noChrSlot = false;
        // The buffer sizes are program globals; they are replaced so that the code under test
        // never counts on more room than s_right and s_left have, and TearDown puts them back.
        savedSizes[0] = size_item_buffer[0];
        savedSizes[1] = size_item_buffer[1];
        size_item_buffer[0] = sizeof s_right;
        size_item_buffer[1] = sizeof s_left;
        // The players have to exist before g_CurrentPlayer is read. A case that calls usePlayers
        // again must fetch p again and give that player the prop.
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        p->ptr_hand_weapon_buffer[0] = reinterpret_cast<ModelFileHeader*>(s_right);
        p->ptr_hand_weapon_buffer[1] = reinterpret_cast<ModelFileHeader*>(s_left);
        prop = PropRecord{};
        prop.type = PROP_TYPE_VIEWER;
        prop.pos = {{10, 20, 30}};
        p->prop = &prop;
        // Facing 90 degrees should come out as 360 - 90 = 270 degrees, 1.5 pi, for the character.
        p->vv_theta = 90;
        // A value other than -1, so that both leaving the room and keeping it can be seen.
        p->registeredroom = 3;
        p->hand_item[0] = ITEM_WPPK;
        p->hand_item[1] = ITEM_WPPK;
        // A mode other than the swirl, so the weapon shown is the one in the hand; the swirl case
        // changes it.
        g_CameraMode = CAMERAMODE_DEATH_CAM;
        savedPitem = PitemZ_entries;
        savedPitemCount = g_PitemZCount;
    }
    void TearDown() override {
        // Rows go back in reverse order, so a row lent twice in one case ends with the descriptor
        // it had before the first loan.
        for (auto it = lent.rbegin(); it != lent.rend(); ++it) {
            chr_model_headers[it->first] = it->second;
        }
        size_item_buffer[0] = savedSizes[0];
        size_item_buffer[1] = savedSizes[1];
        PitemZ_entries = savedPitem;
        g_PitemZCount = savedPitemCount;
        g_CameraMode = 0;
    }
    // Row `row` gets the twin's descriptor of `from`; its file has `bytes` bytes and `records`
    // node-data words.
    void lend(s32 row, s32 from, s32 bytes, s16 records) {
        // The old descriptor has to be saved before the next line overwrites it. It is kept by
        // value, since the table entry itself changes.
        lent.emplace_back(row, chr_model_headers[row]);
        chr_model_headers[row] = chr_model_headers[from];
        // Sizes and counts go by file name, so two rows that name the same file would share them.
        s_fileBytes[c_item_entries[row].filename] = bytes;
        s_fileRecords[c_item_entries[row].filename] = records;
    }
    // Row `row` is left empty, as the data leaves most rows.
    void leaveEmpty(s32 row) {
        lent.emplace_back(row, chr_model_headers[row]);
        // A zeroed descriptor has no root node and no contents; solo_char_load treats such a row
        // as absent.
        chr_model_headers[row] = ModelFileHeader{};
    }
    player* p = nullptr;
    PropRecord prop{};
    // Rows changed by lend and leaveEmpty with their former descriptors, in the order they were
    // changed.
    std::vector<std::pair<s32, ModelFileHeader>> lent;
    u32 savedSizes[2] = {};
    ItemModelFileRecord* savedPitem = nullptr;
    s32 savedPitemCount = 0;
};

// The player keeps two descriptor copies as raw bytes. In the solo cases copy 0 takes the
// costume's body and copy 1 the held weapon's world model.
ModelFileHeader* slot(player* p, s32 hand) {
    return reinterpret_cast<ModelFileHeader*>(p->copy_of_body_obj_header[hand].bytes);
}

TEST_F(BodyLoad, SoloCostumeFilesFillTheRightHandsBufferInOrder) {
    // Costume 0 with the default character: formal wear and the default head.
    p->tolvtype = 0;
    // 1000 is no multiple of 64, so the rounding shows: 15 * 64 = 960 is too low and the head
    // starts at 16 * 64 = 1024. The head then ends at 1024 + 200 = 1224.
    lend(BODY_Formal_Wear, synth::kSynthBody, 1000, 40);
    lend(HEAD_Male_Ferrish_Default, synth::kSynthHead, 200, 6);
    solo_char_load();

    // Both hands are emptied; the left hand's whole buffer is the texture pool.
    EXPECT_EQ(p->hand_item[0], ITEM_UNARMED);
    EXPECT_EQ(p->hand_item[1], ITEM_UNARMED);
    ASSERT_EQ(s.pools.size(), 1u);
    EXPECT_EQ(s.pools[0].first, s_left);
    EXPECT_EQ(s.pools[0].second, static_cast<s32>(sizeof s_left));
    EXPECT_EQ(s.deregistered, 1);
    EXPECT_EQ(p->registeredroom, -1);

    // Body at the buffer's start, head at 1024 (the 64-byte boundary after 1000 bytes).
    ASSERT_EQ(s.loads.size(), 2u);
    EXPECT_EQ(s.loads[0].name, c_item_entries[BODY_Formal_Wear].filename);
    EXPECT_EQ(s.loads[0].dest, s_right);
    EXPECT_EQ(s.loads[0].size, static_cast<s32>(sizeof s_right));
    EXPECT_EQ(s.loads[0].desc, slot(p, 0));
    EXPECT_EQ(s.loads[1].name, c_item_entries[HEAD_Male_Ferrish_Default].filename);
    EXPECT_EQ(s.loads[1].dest, s_right + 1024);
    // The head is offered only what is left after its own start, 16384 - 1024 = 15360 bytes, so a
    // head that is too long is refused instead of running past the buffer.
    EXPECT_EQ(s.loads[1].size, static_cast<s32>(sizeof s_right) - 1024);
    for (const Load& l : s.loads) {
        EXPECT_EQ(l.pool, &p->item_related[1]);
    }
    // Each copy starts as the table's descriptor and is told to the HD layer.
    ASSERT_EQ(s.noted.size(), 2u);
    EXPECT_EQ(s.noted[0].first, slot(p, 0));
    EXPECT_EQ(s.noted[0].second, &chr_model_headers[BODY_Formal_Wear]);
    EXPECT_EQ(s.noted[1].second, &chr_model_headers[HEAD_Male_Ferrish_Default]);
    EXPECT_EQ(slot(p, 0)->numMatrices, synth::kSynthBodyMatrices);
    EXPECT_EQ(s.noted[1].first->numMatrices, synth::kSynthHeadMatrices);

    // The instance after both files (1224 rounded to 16: 1232), with 40 + 6 + 10 words.
    ASSERT_EQ(s.built.size(), 1u);
    const Built& b = s.built[0];
    EXPECT_EQ(b.body, BODY_Formal_Wear);
    EXPECT_EQ(b.head, HEAD_Male_Ferrish_Default);
    EXPECT_EQ(b.bodyHeader, slot(p, 0));
    EXPECT_EQ(b.headHeader, s.noted[1].first);
    EXPECT_EQ(b.sunglasses, 0);
    ASSERT_EQ(reinterpret_cast<u8*>(b.model), s_right + 1232);
    EXPECT_EQ(b.model->rwdatalen, 56);
    // The words follow the instance record, and the last of the 56 still ends inside the buffer.
    EXPECT_GT(reinterpret_cast<u8*>(s.words), s_right + 1232);
    EXPECT_LE(reinterpret_cast<u8*>(s.words + 56), s_right + sizeof s_right);

    // The character: scaled by 0.97, at the prop facing (360 - 90) degrees, a viewer prop.
    EXPECT_EQ(p->bodyModel, b.model);
    // The factor 0.97 is applied on top of the 0.5 the builder sets, so it has to come after
    // makeonebody.
    EXPECT_FLOAT_EQ(b.model->scale, 0.5f * 0.97f);
    EXPECT_EQ(s.guards, 1);
    EXPECT_EQ(s.guardPos.x, 10);
    EXPECT_EQ(s.guardPos.z, 30);
    EXPECT_FLOAT_EQ(s.guardAngle, 1.5f * kPi);
    // The fake turned the prop into PROP_TYPE_CHR, so the viewer type found here was restored
    // after the character was set up.
    EXPECT_EQ(prop.type, PROP_TYPE_VIEWER);
    EXPECT_TRUE(s_chr.chrflags & CHRFLAG_INIT);
    EXPECT_EQ(s_chr.bodynum, BODY_Formal_Wear);
    EXPECT_EQ(s_chr.headnum, HEAD_Male_Ferrish_Default);
    EXPECT_EQ(s.placed.y, 20);
    EXPECT_FLOAT_EQ(s.turned, 1.5f * kPi);
    EXPECT_EQ(s.kneels, 1);
    // s_heldModel is -1 here, so there is no world model to put in the hand.
    EXPECT_EQ(s.weapons, 0);
}

TEST_F(BodyLoad, JungleCostumeWithTheDefaultCharacterGivesTheJungleHead) {
    p->tolvtype = 2;
    s_tolv = 0;
    // 64 bytes already end on a boundary. Rounding must add nothing here; one that always moved on
    // to the next boundary would give 128.
    lend(BODY_Jungle_Fatigues, synth::kSynthBody, 64, 4);
    lend(HEAD_Male_Ferrish_Jungle, synth::kSynthHead, 32, 2);
    solo_char_load();
    ASSERT_EQ(s.built.size(), 1u);
    EXPECT_EQ(s.built[0].body, BODY_Jungle_Fatigues);
    EXPECT_EQ(s.built[0].head, HEAD_Male_Ferrish_Jungle);
    // A body of exactly 64 bytes puts the head right at 64.
    ASSERT_EQ(s.loads.size(), 2u);
    EXPECT_EQ(s.loads[1].dest, s_right + 64);
}

TEST_F(BodyLoad, RowsTheDataLeavesEmptyLoadNothingAndChangeNothing) {
    // Without the formal wear's row nothing is loaded, the hands and the room stay.
    leaveEmpty(BODY_Formal_Wear);
    p->tolvtype = 0;
    solo_char_load();
    EXPECT_TRUE(s.loads.empty());
    EXPECT_TRUE(s.built.empty());
    EXPECT_EQ(s.guards, 0);
    // The row is checked before anything is given up: had the hands been emptied or the room left
    // first, the player would lose them without getting a body.
    EXPECT_EQ(s.deregistered, 0);
    EXPECT_EQ(p->registeredroom, 3);
    EXPECT_EQ(p->hand_item[0], ITEM_WPPK);
    EXPECT_EQ(p->bodyModel, nullptr);
    EXPECT_EQ(prop.chr, nullptr);
}

TEST_F(BodyLoad, ARefusedBodyFileBuildsNoCharacter) {
    p->tolvtype = 0;
    lend(BODY_Formal_Wear, synth::kSynthBody, 1000, 40);
    s_fileBytes.erase(c_item_entries[BODY_Formal_Wear].filename); // the loader refuses it
    solo_char_load();
    // The load is tried, since only its result shows the refusal. The null RootNode it leaves then
    // stops the work before an instance is built.
    EXPECT_EQ(s.loads.size(), 1u);
    EXPECT_TRUE(s.built.empty());
    EXPECT_EQ(prop.chr, nullptr);
    EXPECT_EQ(p->bodyModel, nullptr);
}

TEST_F(BodyLoad, WithoutAFreeCharacterSlotThePlayerKeepsNoBody) {
    p->tolvtype = 0;
    lend(BODY_Formal_Wear, synth::kSynthBody, 1000, 40);
    s_noChrSlot = true;
    solo_char_load();
    EXPECT_EQ(s.guards, 1);
    EXPECT_EQ(prop.chr, nullptr);
    EXPECT_EQ(prop.type, PROP_TYPE_VIEWER);
    // The instance was built, but without a character it is not kept: bodyModel stays null and
    // nothing is stood up.
    EXPECT_EQ(p->bodyModel, nullptr);
    EXPECT_EQ(s.kneels, 0);
}

TEST_F(BodyLoad, ABufferWithoutRoomForTheInstanceBuildsNoCharacter) {
    p->tolvtype = 0;
    // The file itself fits, 16384 - 16 = 16368 bytes, but the 16 bytes left are too few: the 40
    // node-data words alone take 160, and the instance record comes on top.
    lend(BODY_Formal_Wear, synth::kSynthBody, static_cast<s32>(sizeof s_right) - 16, 40);
    solo_char_load();
    EXPECT_TRUE(s.built.empty());
    EXPECT_EQ(prop.chr, nullptr);
}

TEST_F(BodyLoad, TheHeldWeaponsWorldModelFollowsTheInstanceInTheLeftHandsSlot) {
    p->tolvtype = 0;
    lend(BODY_Formal_Wear, synth::kSynthBody, 1000, 40);
    lend(HEAD_Male_Ferrish_Default, synth::kSynthHead, 200, 6);
    // The header, name and rows are static because the globals point at them until TearDown puts
    // the old table back.
    static ModelFileHeader gunHeader = chr_model_headers[synth::kSynthHead];
    static char gunName[] = "Pgun_test";
    static ItemModelFileRecord rows[3] = {
        {nullptr, nullptr, 1}, {nullptr, nullptr, 1}, {&gunHeader, gunName, 1}};
    rows[0] = rows[1] = {&gunHeader, gunName, 1};
    PitemZ_entries = rows;
    g_PitemZCount = 3;
    s_fileBytes[gunName] = 300;
    // Picks row 2, the last of the three, so the index given to PitemZ_entries is really used.
    s_heldModel = 2;
    p->hands[0].weaponnum = ITEM_WPPK;
    // The two fields differ on purpose, so the item recorded below shows which of them was read.
    p->hands[0].weaponnum_watchmenu = ITEM_KNIFE; // the watch menu's item counts
    solo_char_load();
    // Body, head and weapon, in that order; the weapon comes last because its place depends on the
    // size of the instance before it.
    ASSERT_EQ(s.loads.size(), 3u);
    // After the instance: 1232 + the record rounded to 16 + 56 words, rounded to 16.
    const u32 modelBytes = (sizeof(Model) + 15) & ~15u;
    const u32 after = (1232 + modelBytes + 56 * 4 + 15) & ~15u;
    EXPECT_EQ(s.loads[2].name, gunName);
    EXPECT_EQ(s.loads[2].dest, s_right + after);
    EXPECT_EQ(s.loads[2].desc, slot(p, 1));
    EXPECT_EQ(s.weapons, 1);
    EXPECT_EQ(s.weaponChr, &s_chr);
    EXPECT_EQ(s.weaponModel, 2);
    EXPECT_EQ(s.weaponItem, ITEM_KNIFE);
    EXPECT_EQ(s.weaponHeader, slot(p, 1));
    // The character is still stood up after the weapon call, although the fake returned no prop.
    EXPECT_EQ(s.kneels, 1);
}

TEST_F(BodyLoad, TheSwirlShowsTheRightStartWeapon) {
    p->tolvtype = 0;
    lend(BODY_Formal_Wear, synth::kSynthBody, 1000, 40);
    leaveEmpty(HEAD_Male_Ferrish_Default);
    static ModelFileHeader gunHeader = chr_model_headers[synth::kSynthHead];
    static char gunName[] = "Pgun_swirl";
    static ItemModelFileRecord rows[1] = {{&gunHeader, gunName, 1}};
    PitemZ_entries = rows;
    g_PitemZCount = 1;
    s_fileBytes[gunName] = 100;
    s_heldModel = 0;
    g_CameraMode = CAMERAMODE_SWIRL;
    // starting_weapon is a program global. It is put back before the checks, since a failing
    // ASSERT leaves the function at once and would skip the restore.
    const s32 saved = starting_weapon[0];
    starting_weapon[0] = ITEM_TT33;
    // The hand holds another item than the start weapon, so ITEM_TT33 below can only come from
    // starting_weapon.
    p->hands[0].weaponnum = ITEM_WPPK;
    solo_char_load();
    starting_weapon[0] = saved;
    EXPECT_EQ(s.weaponItem, ITEM_TT33);
    // No head row: only the body and the weapon are loaded.
    EXPECT_EQ(s.loads.size(), 2u);
    ASSERT_EQ(s.built.size(), 1u);
    EXPECT_EQ(s.built[0].head, -1);
}

TEST_F(BodyLoad, SeveralPlayersTakeTheMenusCharacterFromThePools) {
    tst::usePlayers(2);
    p = g_CurrentPlayer;
    p->prop = &prop;
    // Facing 0 gives 360 - 0 = 360 degrees. The angle is passed on as 2 pi and not wrapped to 0.
    p->vv_theta = 0;
    p->hand_item[0] = ITEM_WPPK;
    // Body 6 carries its own head: the menu's head is not used.
    lend(6, synth::kSynthBody, 100, 4);
    // The head row is made usable, so its absence from the result comes from hasHead and not from
    // an empty row.
    lend(HEAD_Male_Ferrish_Default, synth::kSynthHead, 50, 2);
    ASSERT_EQ(c_item_entries[6].hasHead, 1);
    s_mpBody = 6;
    s_mpHead = HEAD_Male_Ferrish_Default;
    s_heldModel = 4;
    solo_char_load();
    EXPECT_EQ(s.poolLoads, std::vector<s32>{6});
    EXPECT_TRUE(s.loads.empty());
    EXPECT_TRUE(s.pools.empty());
    EXPECT_EQ(p->hand_item[0], ITEM_WPPK); // the hands stay armed
    ASSERT_EQ(s.built.size(), 1u);
    EXPECT_EQ(s.built[0].body, 6);
    EXPECT_EQ(s.built[0].head, -1);
    EXPECT_EQ(s.built[0].bodyHeader, &chr_model_headers[6]);
    // No instance is passed because the hand buffers stay in use for the weapons; the builder's
    // own instance becomes bodyModel.
    EXPECT_EQ(s.built[0].model, nullptr);
    EXPECT_EQ(p->bodyModel, &s_poolModel);
    EXPECT_FLOAT_EQ(s.guardAngle, 2 * kPi);
    EXPECT_EQ(s.weapons, 1);
    EXPECT_EQ(s.weaponModel, 4);
    EXPECT_EQ(s.weaponHeader, nullptr);
    chr_model_headers[6].RootNode = nullptr;
}

TEST_F(BodyLoad, AMenuHeadNumberThatIsNoHeadGivesNoHead) {
    tst::usePlayers(2);
    p = g_CurrentPlayer;
    p->prop = &prop;
    // The twin's body 0 takes a separate head, but 0 is a body's row, not a head's.
    ASSERT_EQ(c_item_entries[synth::kSynthBody].hasHead, 0);
    s_mpBody = synth::kSynthBody;
    s_mpHead = 0;
    // This row is not lent, so TearDown would not restore it. The pool fake overwrites its
    // RootNode, which is therefore saved here and put back before the first ASSERT can leave the
    // function.
    ModelNode* const root = chr_model_headers[synth::kSynthBody].RootNode;
    solo_char_load();
    chr_model_headers[synth::kSynthBody].RootNode = root;
    ASSERT_EQ(s.built.size(), 1u);
    EXPECT_EQ(s.built[0].head, -1);
    EXPECT_EQ(s.built[0].headHeader, nullptr);
    // Only the body is asked of the pools; head number 0 is turned down before any load.
    EXPECT_EQ(s.poolLoads, std::vector<s32>{synth::kSynthBody});
}

TEST_F(BodyLoad, AnExistingCharacterIsOnlyStoodUpAndPlaced) {
    struct Case {
        const char* name;
        bool animating;
        s32 kneels;
    };
    static ModelAnimation anim{};
    const Case cases[] = {{"at rest: stood up, placed and turned", false, 1},
                          {"already animating: left alone", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row, so that turned = -1 and placed = 0 mean that the calls were
        // not made in this round.
        s = Seen{};
        Model model{};
        // A non-null anim is what marks the character as animating; solo_char_load then leaves its
        // pose, place and flags alone.
        model.anim = c.animating ? &anim : nullptr;
        ChrRecord chr{};
        chr.model = &model;
        prop.chr = &chr;
        solo_char_load();
        EXPECT_TRUE(s.loads.empty());
        EXPECT_TRUE(s.built.empty());
        EXPECT_EQ(s.kneels, c.kneels);
        EXPECT_EQ((chr.chrflags & CHRFLAG_INIT) != 0, !c.animating);
        EXPECT_EQ(s.turned, c.animating ? -1.0f : 1.5f * kPi);
        EXPECT_EQ(s.placed.x, c.animating ? 0.0f : 10.0f);
    }
    // The characters were locals of the loop, so the fixture's prop must not keep pointing at the
    // last one.
    prop.chr = nullptr;
}

// The body prop draws through the character renderer, in the pass it is drawn in; without
// its character the list comes back as it was.
TEST_F(BodyLoad, TheBodyPropDrawsThroughTheCharacterRenderer) {
    struct Case {
        const char* name;
        bool withChr;
        s32 withalpha;
    };
    const Case cases[] = {
        {"no character", false, 0}, {"opaque pass", true, 0}, {"translucent pass", true, 1}};
    Gfx_le list[8] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.drawn.clear();
        // A prop of its own, hiding the fixture's, so each row starts without anything left by the
        // one before.
        PropRecord prop{};
        prop.type = PROP_TYPE_VIEWER;
        ChrRecord chr{};
        prop.chr = c.withChr ? &chr : nullptr;
        Gfx_le* end = tolvviewRenderProp(&prop, list, c.withalpha);
        if (c.withChr) {
            EXPECT_EQ(end, list + 3);
            ASSERT_EQ(s.drawn.size(), 1u);
            EXPECT_EQ(s.drawn[0].first, &prop);
            EXPECT_EQ(s.drawn[0].second, c.withalpha);
        } else {
            // Without a character the caller gets its own list pointer back, so it can go on
            // writing where it was.
            EXPECT_EQ(end, list);
            EXPECT_TRUE(s.drawn.empty());
        }
    }
}

} // namespace
