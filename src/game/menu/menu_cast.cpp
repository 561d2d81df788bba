// The cast display.
#include "game/menu/menu_cast.h"

#include <cmath>

#include "audio/music.h"
#include "base/random.h"
#include "base/system.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrlv_start.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/ramrom.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/model/modelanim.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/zbuf.h"
#include "game/player/blood.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"
#include "region.h"

// Presents the characters one at a time, each playing a random animation under a moving camera
// while texts fade in and out. For each row the init picks body, head, animation and weapon, loads
// their files into the front-end buffer and draws random camera end points. The interface counts
// g_MenuTimer and, when the time is up, moves intro_character_index on and reopens the same menu,
// so the init runs again. The constructor derives fade and camera from that timer and draws the
// models. full_actor_intro separates the full cast from the short one, and the two differ in rows,
// music, buttons, texts and what follows them.
Model* cast_model = nullptr;
Model* cast_model_weapon = nullptr;

// clang-format off
intro_char intro_char_table[kIntroCharRows + 1] = {
    {5, 78, 227, 228, 227, 0, 1},
    {22, 74, 229, 232, 233, 0, 0},
    {16, -1, 229, 234, 227, 0, 0},
    {9, -1, 229, 235, 236, 0, 0},
    {11, -1, 230, 237, 238, 0, 0},
    {7, -1, 230, 239, 240, 0, 0},
    {6, -1, 230, 241, 227, 0, 0},
    {10, -1, 230, 242, 243, 0, 0},
    {19, 69, 230, 244, 245, 0, 0},
    {2, -97, 227, 253, 227, 0, 1},
    {3, -97, 227, 252, 227, 0, 1},
    {35, -97, 227, 263, 227, 0, 1},
    {28, -97, 227, 263, 227, 0, 1},
    {18, -97, 227, 256, 227, 0, 1},
    {17, -97, 227, 254, 227, 0, 1},
    {20, -97, 227, 257, 227, 0, 1},
    {36, -1, 227, 262, 227, 0, 1},
    {1, -97, 227, 251, 227, 0, 1},
    {29, -97, 227, 264, 227, 0, 1},
    {33, -97, 227, 264, 227, 0, 1},
    {34, -97, 227, 264, 227, 0, 1},
    {32, -97, 227, 264, 227, 0, 1},
    {19, -97, 227, 258, 227, 0, 1},
    {38, -97, 227, 259, 227, 0, 1},
    {37, -97, 227, 258, 227, 0, 1},
    {21, -1, 227, 260, 227, 0, 1},
    {0, -97, 227, 250, 227, 0, 1},
    {4, -97, 227, 255, 227, 0, 1},
    {39, -97, 227, 261, 227, 0, 1},
    {40, -97, 227, 261, 227, 0, 1},
    {14, -1, 231, 246, 227, 0, 0},
    {13, -1, 231, 247, 227, 0, 0},
    {15, -1, 231, 248, 227, 0, 0},
    {12, -1, 231, 249, 227, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0},
};

// Each row holds the animation, its start frame, its playback speed and the kind of weapon held.
// The init counts rows up to the -1 entry, so a new row must go before it.
intro_animation intro_animation_table[kIntroAnimationRows + 1] = {
    {63, 98.0f, 1.0f, INTRO_WEAPON_NONE},
    {66, 21.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {67, 26.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {72, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {76, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {89, 0.0f, 0.91f, INTRO_WEAPON_PISTOL},
    {98, 31.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {99, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {100, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {102, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {103, 0.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {153, 248.0f, 1.0f, INTRO_WEAPON_NONE},
    {163, 150.0f, 1.0f, INTRO_WEAPON_NONE},
    {70, 0.0f, 0.9f, INTRO_WEAPON_PISTOL},
    {74, 0.0f, 0.9f, INTRO_WEAPON_PISTOL},
    {80, 0.0f, 0.9f, INTRO_WEAPON_PISTOL},
    {97, 51.0f, 1.0f, INTRO_WEAPON_PISTOL},
    {150, 0.0f, 0.9f, INTRO_WEAPON_PISTOL},
    {151, 0.0f, 0.9f, INTRO_WEAPON_PISTOL},
    {152, 37.0f, 1.0f, INTRO_WEAPON_RIFLE},
    {161, 300.0f, 1.0f, INTRO_WEAPON_RIFLE},
    {160, 120.0f, 1.0f, INTRO_WEAPON_RIFLE},
    {-1, 0.0f, 0.0f, INTRO_WEAPON_NONE},
};
// clang-format on

const s32 random_rifles_in_intro[6] = {184, 188, 197, 207, 185, 210};
// Repeated entries weight the draw: 195 and 205 stand here twice, so each comes up in 2 of 10
// draws and the others in 1 of 10.
const s32 random_pistols_in_intro[10] = {191, 204, 193, 195, 195, 205, 205, 190, 187, 208};

u32 intro_animation_count = 0;
u32 randomly_selected_intro_animation = 0;
// The current values, worked out anew each frame between the start and end values below.
f32 cast_camera_dist = 0.0f, cast_camera_angle = 0.0f, cast_camera_height = 0.0f;
f32 cast_camera_dist_start = 0.0f, cast_camera_dist_end = 0.0f;
f32 cast_camera_angle_start = 0.0f, cast_camera_angle_end = 0.0f;
f32 cast_camera_height_start = 0.0f, cast_camera_height_end = 0.0f;
coord3d cast_rootpos_smoothed = {}, cast_rootvel_smoothed = {}, cast_rootvel_accumulator = {};
coord3d cast_target_smoothed = {}, cast_target_accumulator = {};
// Set for each new character and cleared by castSmoothCamera once it has primed its filters, so
// the camera does not drift over from the previous character.
s32 cast_camera_reset = 0;

namespace {

constexpr f32 kPi = 3.14159265f;
// The texture pool takes the start of the front-end buffer, the model files follow it, and the
// depth buffer comes after both.
constexpr u32 kTexturePoolBytes = 102400;
constexpr s32 kViewW = 440, kViewH = 330;
// Indices into the body model's switches, naming the node that carries the weapon.
constexpr s32 kMirroredHand = 5, kHand = 3;
constexpr s32 kCastMusic = 2;
constexpr f32 kModelScale = 0.1f;
constexpr s32 kTextX = 315;
constexpr u32 kLockedChance = 10000;

texpool s_castPool;
s32 s_mirrored = 0;
s32 s_weaponSwitch = kHand;
// The descriptors last loaded into the cast buffer: forgotten before the buffer is reused, so
// none points into a file that has been overwritten.
ModelFileHeader* s_loaded[3] = {};

// Three seconds either way: 150 ticks at 50 a second or 180 at 60.
s32 holdTicks() {
    return g_region.pal ? 150 : 180;
}

f32 unitRandom() {
    // Scales a 32-bit draw to the range 0 to 1. The top end is included, because 0xFFFFFFFF rounds
    // up to 4294967296 when it becomes a float.
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

bool locked1in10000() {
    // True means still locked, which is the case for 9999 of 10000 remainders; only a remainder of
    // 0 lets the row through.
    return randomGetNext() % kLockedChance != 0;
}

ChrModelFileRecord* chrRow(s32 num) {
    // Null for -1 or a number past the rows in use. The init relies on this for a character
    // without a head and for bodies the table lacks.
    return num >= 0 && num < chrModelRowsInUse(BODIES_MAX) ? &c_item_entries[num] : nullptr;
}

void forgetLoaded() {
    // Iterates by reference so that the slot is emptied as well as the descriptor it names; a
    // second call then has nothing to do.
    for (ModelFileHeader*& h : s_loaded) {
        if (h != nullptr) {
            h->RootNode = nullptr;
            h->Switches = nullptr;
            h->Textures = nullptr;
            h = nullptr;
        }
    }
}

// Loads a model file at *pos within the cast buffer's end; false (and nothing kept) when it
// does not fit or is refused. The next file follows at the size rounded up to 64 bytes.
bool loadInCastBuffer(ModelFileHeader* header, char* name, u8** pos, u8* end, s32 slot) {
    // *pos reaches `end` once the buffer is full, so any later file is refused here before a size
    // is worked out.
    if (header == nullptr || name == nullptr || *pos >= end) {
        return false;
    }
    load_object_fill_header(header, name, *pos, static_cast<s32>(end - *pos), &s_castPool);
    // A null root node is how a load that failed shows. *pos is not moved, so the space stays
    // available to the next file.
    if (header->RootNode == nullptr) {
        sysLogPrintf(LOG_WARNING, "cast: %s could not be placed in the cast buffer; not shown", name);
        return false;
    }
    // Noted only after success, in slot 0 for the body, 1 for the head and 2 for the weapon, so
    // that forgetLoaded can reset this descriptor before the buffer is filled again.
    s_loaded[slot] = header;
    modelCalculateRwDataLen(header);
    const u32 used = static_cast<u32>(get_pc_remaining_buffer_for_index(fileGetIndex(name)));
    // Rounds up to the next multiple of 64: from 0x1000 with 100 bytes used, the sum 0x1064
    // becomes 0x1080. If that lies past the end, the position is held at `end`.
    const uintptr_t next = (reinterpret_cast<uintptr_t>(*pos) + used + 63) & ~uintptr_t{63};
    *pos = next < reinterpret_cast<uintptr_t>(end) ? reinterpret_cast<u8*>(next) : end;
    return true;
}

void setUpWeapon(s32 kind, u8** pos, u8* end) {
    // -1 means the animation is played with empty hands. A row the item table does not have is
    // treated the same way, and the character is shown without a weapon.
    const s32 row = castChooseWeapon(kind);
    if (row < 0 || PitemZ_entries == nullptr || row >= g_PitemZCount || cast_model == nullptr) {
        return;
    }
    ItemModelFileRecord& r = PitemZ_entries[row];
    if (!loadInCastBuffer(r.header, r.filename, pos, end, 2)) {
        return;
    }
    cast_model_weapon = modelmgrInstantiateModel(r.header);
    if (cast_model_weapon != nullptr) {
        modelSetScale(cast_model_weapon, kModelScale);
    }
    // A mirrored animation swaps left and right, so the weapon goes to the other hand's node.
    s_weaponSwitch = s_mirrored ? kMirroredHand : kHand;
}

void setUpCamera() {
    // The distance starts and ends between 70 and 150 and the height between -100 and 100. The
    // angle may start anywhere in the circle but ends within 0.4 pi, or 72 degrees, to either side
    // of zero.
    cast_camera_dist_start = 70.0f + 80.0f * unitRandom();
    cast_camera_dist_end = 70.0f + 80.0f * unitRandom();
    cast_camera_angle_start = -kPi + 2.0f * kPi * unitRandom();
    cast_camera_angle_end = -0.4f * kPi + 0.8f * kPi * unitRandom();
    cast_camera_height_start = -100.0f + 200.0f * unitRandom();
    cast_camera_height_end = -100.0f + 200.0f * unitRandom();
    cast_camera_reset = 1;
}

// k a tick and its complement: the same weight per second in both builds.
f32 keep() {
    // 0.9403 to the power 50 and 0.95 to the power 60 are both about 0.046, so after one second
    // the same share of the old value is left.
    return g_region.pal ? 0.9403f : 0.95f;
}
f32 take() {
    // Must stay 1 minus keep(): the sum of 1 is what makes a constant input come out of the filter
    // unchanged.
    return g_region.pal ? 0.0597f : 0.05f;
}

coord3d add(const coord3d& a, const coord3d& b) {
    return {{a.x + b.x, a.y + b.y, a.z + b.z}};
}
coord3d sub(const coord3d& a, const coord3d& b) {
    return {{a.x - b.x, a.y - b.y, a.z - b.z}};
}
coord3d mul(const coord3d& a, f32 s) {
    return {{a.x * s, a.y * s, a.z * s}};
}

// Writes one two-word command and returns the next free place. The caller has to keep that result,
// or the next command overwrites this one.
Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// White light from the viewer and a grey ambient, as the title logos are lit.
Gfx_le* castLights(Gfx_le* gdl) {
    // 24 bytes: the ambient colour in the first 8, then 16 for the light. Each colour is written
    // twice, 4 bytes apart, and byte 18 is the z part of the light's direction. If the allocation
    // fails, the light setup is skipped and drawing goes on.
    auto* l = static_cast<u8*>(dynAllocate(24));
    if (l == nullptr) {
        return gdl;
    }
    for (s32 i = 0; i < 24; i++) {
        l[i] = 0;
    }
    for (s32 i = 0; i < 3; i++) {
        l[i] = l[4 + i] = 0x60;
        l[8 + i] = l[12 + i] = 0xFF;
    }
    l[18] = 127;
    gdl = put(gdl, 0xBC000002, 0x80000040);
    gdl = put(gdl, 0x03860010, osVirtualToPhysical(l + 8));
    return put(gdl, 0x03880010, osVirtualToPhysical(l));
}

void toFixed(RenderPosView* mtx, s32 count) {
    for (s32 i = 0; i < count; i++) {
        // Source and destination share the same storage, so the float matrix is copied out before
        // the fixed-point one is written over it. After this call the list can no longer be read
        // as floats.
        Mtxf f = mtx[i].mtx;
        matrix_4x4_f32_to_s32(f.m, mtx[i].mtx.l);
    }
}

Gfx_le* centredText(Gfx_le* gdl, s32 y, s32 textId, u32 colour) {
    const char* s = frontGetTitleText(textId);
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    s32 w = 0, h = 0;
    textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    // Centres the text on x 315: a width of 100 starts at 265. A missing text or font draws
    // nothing.
    s32 x = kTextX - w / 2;
    gdl = microcode_constructor_related_to_menus(gdl, x, y, x + w, y + h, 0);
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

// Works out the matrices twice: first against an identity base to find where the animation has put
// the root, then against the camera that follows that root. The weapon comes last, because it
// hangs on a hand matrix from the second pass.
Gfx_le* drawModels(Gfx_le* gdl, f32 d, f32 a, f32 h) {
    if (cast_model == nullptr || cast_model->obj == nullptr || cast_model->obj->numMatrices <= 0) {
        return gdl;
    }
    const s32 count = cast_model->obj->numMatrices;
    const s32 bytes = count * static_cast<s32>(sizeof(RenderPosView));
    auto* local = static_cast<RenderPosView*>(dynAllocate(bytes));
    auto* view = static_cast<RenderPosView*>(dynAllocate(bytes));
    // Without memory for the matrices the frame shows no model, and the camera filters are not
    // advanced either.
    if (local == nullptr || view == nullptr) {
        return gdl;
    }
    Mtxf identity;
    matrix_4x4_set_identity(&identity);
    ModelRenderData rd{};
    rd.basemtx = &identity;
    rd.zbufferenabled = 1;
    rd.flags = 3;
    rd.mtxlist = local;
    rd.gdl = gdl;
    subcalcmatrices(&rd, cast_model);
    // The fourth row of a matrix holds its translation, so this is the root's position before any
    // camera is applied.
    coord3d root = {{local[0].mtx.m[3][0], local[0].mtx.m[3][1], local[0].mtx.m[3][2]}};
    const coord3d look = castSmoothCamera(root, &local[0].mtx, g_ClockTimer, g_GlobalTimerDelta);
    const coord3d& s = cast_rootpos_smoothed;
    const f32 sa = std::sin(a), ca = std::cos(a);
    // Camera and target are both moved sideways by a fifth of the distance, which turns nothing
    // but puts the character left of centre, beside the texts. At angle 0 and distance 100 both
    // move 20 along x.
    const f32 side = 0.2f * d;
    Mtxf camera;
    matrix_4x4_set_lookat_target(&camera, s.x + d * sa + side * ca, s.y + 52.5f + h, s.z + d * ca - side * sa,
                                 look.x + side * ca, look.y, look.z - side * sa, 0.0f, 1.0f, 0.0f);
    gdl = castLights(gdl);
    rd.basemtx = &camera;
    rd.mtxlist = view;
    rd.gdl = gdl;
    subcalcmatrices(&rd, cast_model);
    subdraw(&rd, cast_model);
    // Drawing moves the list on inside rd, so it has to be taken back before more commands are
    // added.
    gdl = rd.gdl;
    ModelFileHeader* file = cast_model->obj;
    // The weapon is drawn only if it was loaded and the body has the hand's switch; a body with
    // fewer switches is shown empty-handed.
    if (cast_model_weapon != nullptr && cast_model_weapon->obj != nullptr &&
        cast_model_weapon->obj->numMatrices > 0 && file->Switches != nullptr &&
        s_weaponSwitch < file->numSwitches && file->Switches[s_weaponSwitch] != nullptr) {
        Mtxf* hand = modelFindNodeMtx(cast_model, file->Switches[s_weaponSwitch], 0);
        const s32 wcount = cast_model_weapon->obj->numMatrices;
        auto* wmtx =
            static_cast<RenderPosView*>(dynAllocate(wcount * static_cast<s32>(sizeof(RenderPosView))));
        if (hand != nullptr && wmtx != nullptr) {
            // Works on a copy, so the half turn needed for the mirrored hand does not alter the
            // body's own matrix.
            Mtxf base = *hand;
            if (s_weaponSwitch == kMirroredHand) {
                Mtxf turn;
                matrix_4x4_set_rotation_around_z(kPi, &turn);
                matrix_4x4_multiply(hand, &turn, &base);
            }
            ModelRenderData wr{};
            wr.basemtx = &base;
            wr.zbufferenabled = 1;
            wr.flags = 3;
            wr.mtxlist = wmtx;
            wr.gdl = gdl;
            subcalcmatrices(&wr, cast_model_weapon);
            subdraw(&wr, cast_model_weapon);
            gdl = wr.gdl;
            // Only after subdraw, which is given the list while it still holds floats.
            toFixed(wmtx, wcount);
        }
    }
    // Left to the end because the hand matrix above is read from this list as floats; converting
    // earlier would give the weapon a broken position.
    toFixed(view, count);
    return gdl;
}

} // namespace

void castForgetLoadedFiles(void) {
    // Lets other code drop the descriptors when it is about to reuse the front-end buffer.
    forgetLoaded();
}

void do_extended_cast_display(bool doExtended) {
    // The full cast starts at row 0, the short one at row 1. Call this before the menu opens,
    // since the init reads both values.
    full_actor_intro = doExtended ? 1 : 0;
    intro_character_index = doExtended ? 0 : 1;
}

// Returns the first row after `after` that may be shown, or -1 at the end of the table. Passing -1
// starts the search at row 0. The locks are tested anew on each call, so a row skipped once may
// still appear on a later run.
s32 castNextRow(s32 after) {
    for (s32 r = after + 1; r >= 0 && r < kIntroCharRows && intro_char_table[r].body != -1; r++) {
        const intro_char& row = intro_char_table[r];
        if (!full_actor_intro && row.flag) {
            continue;
        }
        const s32 body = row.body;
        // These two bodies have no lucky draw: without the completed stage they never appear. The
        // two groups below get a 1 in 10000 chance instead, and a random number is used up only
        // while they are locked.
        if ((body == 39 || body == 40) && !check_aztec_completed_any_folder_secret_tulmarn()) {
            continue;
        }
        if ((body == 13 || body == 14) && !check_aztec_completed_any_folder_secret_tulmarn() &&
            locked1in10000()) {
            continue;
        }
        if ((body == 12 || body == 15) && !fileIsEgyptCompletedOnTulmarnAnyFolder() && locked1in10000()) {
            continue;
        }
        return r;
    }
    return -1;
}

// Starts from the table row and then varies some bodies at random. `row` is used as an index
// without a check, so the caller must pass one inside the table.
void castChooseBodyAndHead(s32 row, s32* body, s32* head) {
    *body = intro_char_table[row].body;
    *head = intro_char_table[row].head;
    if (*body == 22) {
        static constexpr s32 kBodies[5] = {22, 23, 24, 25, 5};
        static constexpr s32 kHeads[5] = {0, 75, 75, 75, 78};
        // One of five outfits with equal chance. A draw of 0 keeps the table's own body and head,
        // so the first entries of the two lists are never read.
        const u32 n = randomGetNext() % 5;
        if (n != 0) {
            *body = kBodies[n];
            *head = kHeads[n];
        }
    } else if (*body == 16) {
        // Even odds between the table's body and its variant; the head stays the one from the row.
        if (randomGetNext() & 1) {
            *body = 79;
        }
    } else if (*body == 9) {
        if (randomGetNext() & 1) {
            *body = 8;
        }
    }
    // Done last, because the random head is asked for the body that was finally chosen.
    if (*head == kIntroRandomHead) {
        *head = get_random_head(*body);
    }
}

// Returns an index into PitemZ_entries, or -1 when the animation needs no weapon.
s32 castChooseWeapon(s32 kind) {
    s32 row;
    if (kind == INTRO_WEAPON_RIFLE) {
        row = random_rifles_in_intro[randomGetNext() % 6];
    } else if (kind == INTRO_WEAPON_PISTOL) {
        row = random_pistols_in_intro[randomGetNext() % 10];
    } else {
        return -1;
    }
    // These three rows occur only in the pistol list, once each. Until their condition is met, a
    // draw of one is replaced by the fallback and not drawn again.
    if ((row == 190 && !fileIsCradleCompletedAnyFolder()) ||
        (row == 187 && !check_aztec_completed_any_folder_secret_tulmarn()) ||
        (row == 208 && !fileIsEgyptCompletedOnTulmarnAnyFolder())) {
        row = kIntroFallbackWeapon;
    }
    return row;
}

f32 castFade(s32 ticks) {
    // Half a second at either rate. With 180 ticks in all the fade is 0.5 at tick 15, 1 from 30 to
    // 150, 0.5 again at 165 and 0 from 180 on.
    const s32 ramp = g_region.pal ? 25 : 30;
    const s32 end = holdTicks();
    if (ticks < 0) {
        return 0.0f;
    }
    if (ticks < ramp) {
        return static_cast<f32>(ticks) / static_cast<f32>(ramp);
    }
    if (ticks <= end - ramp) {
        return 1.0f;
    }
    if (ticks < end) {
        return static_cast<f32>(end - ticks) / static_cast<f32>(ramp);
    }
    return 0.0f;
}

// Follows the root with two running averages, one of its velocity and one of the offset to the
// look-at point, so that the steps of the animation do not shake the picture. Returns the point to
// look at; the smoothed position stays in cast_rootpos_smoothed, where drawModels reads it for the
// camera.
coord3d castSmoothCamera(const coord3d& root, Mtxf* rootMtx, s32 ticks, f32 delta) {
    const f32 k = keep(), c = take();
    coord3d& s = cast_rootpos_smoothed;
    if (cast_camera_reset) {
        // Set before the velocity is taken, so a new character starts at its own height with no
        // vertical speed.
        s.y = root.y;
    }
    // A frame without time moves nothing.
    const coord3d v = delta > 0.0f ? mul(sub(root, s), 1.0f / delta) : coord3d{{0.0f, 0.0f, 0.0f}};
    if (cast_camera_reset) {
        // Primes the sum at the level a constant v would settle at. With v 2 and c 0.05 that is
        // 40, and 40 * 0.95 + 2 is 40 again, so the first output is v itself.
        cast_rootvel_accumulator = mul(v, 1.0f / c);
    }
    // One step per elapsed tick, so a slow frame decays as much as several quick ones. With 0
    // ticks the sum is left as it is.
    for (s32 t = 0; t < ticks; t++) {
        cast_rootvel_accumulator = add(mul(cast_rootvel_accumulator, k), v);
    }
    cast_rootvel_smoothed = mul(cast_rootvel_accumulator, c);
    s = add(s, mul(cast_rootvel_smoothed, delta));
    coord3d p = v;
    // Carries the velocity through the root's matrix, so the point looked at depends on where the
    // root faces and moves as well as on its position.
    mtx4TransformVecInPlace(rootMtx, &p);
    const coord3d e = sub(p, s);
    if (cast_camera_reset) {
        cast_target_accumulator = mul(e, 1.0f / c);
        // Cleared only here, since both sums have to be primed in the same call.
        cast_camera_reset = 0;
    }
    for (s32 t = 0; t < ticks; t++) {
        cast_target_accumulator = add(mul(cast_target_accumulator, k), e);
    }
    cast_target_smoothed = mul(cast_target_accumulator, c);
    // Aims 10 units below the smoothed point.
    return sub(add(s, cast_target_smoothed), {{0.0f, 10.0f, 0.0f}});
}

void init_menu18_displaycast(void) {
    const s32 index =
        intro_character_index >= 0 && intro_character_index < kIntroCharRows ? intro_character_index : 0;
    s_mirrored = static_cast<s32>(randomGetNext() & 1);
    // Only the first character of the full cast starts the music; the init runs again for each row
    // and would otherwise restart it every three seconds.
    if (full_actor_intro && index == 0) {
        musicTrack1Play(kCastMusic);
        musicTrack1ApplySeqpVol(0x7FFF);
        g_musicXTrack1Fade = 0;
    }
    intro_animation_count = 0;
    while (intro_animation_count < kIntroAnimationRows &&
           intro_animation_table[intro_animation_count].animID != -1) {
        intro_animation_count++;
    }
    // The test keeps an empty table from causing a division by zero.
    randomly_selected_intro_animation =
        intro_animation_count > 0 ? randomGetNext() % intro_animation_count : 0;
    const intro_animation& anim = intro_animation_table[randomly_selected_intro_animation];
    s32 body = 0, head = -1;
    castChooseBodyAndHead(index, &body, &head);

    // Must come before the first load: the buffer is about to be overwritten, and the old
    // descriptors still point into it.
    forgetLoaded();
    // Cleared up front, so any failure below leaves null, and the constructor then shows the texts
    // alone.
    cast_model = nullptr;
    cast_model_weapon = nullptr;
    u8* buffer = ptr_logo_and_wallettolv_DL;
    ChrModelFileRecord* rec = chrRow(body);
    if (buffer != nullptr) {
        texInitPool(&s_castPool, buffer, static_cast<s32>(kTexturePoolBytes));
        const u32 castBytes = rommodCastBufSize();
        // The depth buffer begins after the pool and the cast files, rounded up to 64 bytes. The
        // loads below are bounded by `end`, which is not past this address.
        const uintptr_t depth =
            (reinterpret_cast<uintptr_t>(buffer) + castBytes + kTexturePoolBytes + 63) & ~uintptr_t{63};
        zbufSetBuffer(static_cast<s32>(osVirtualToPhysical(reinterpret_cast<void*>(depth))), kViewW, kViewH);
        u8* pos = buffer + kTexturePoolBytes;
        u8* end = pos + castBytes;
        if (rec != nullptr && loadInCastBuffer(rec->header, rec->filename, &pos, end, 0)) {
            ModelFileHeader* headHeader = nullptr;
            // hasHead 0 means the body needs a separate head file; otherwise no head is looked up
            // and the body is used as it is.
            ChrModelFileRecord* hrec = rec->hasHead == 0 ? chrRow(head) : nullptr;
            if (hrec != nullptr && loadInCastBuffer(hrec->header, hrec->filename, &pos, end, 1)) {
                headHeader = hrec->header;
            }
            // Without its head the character is not shown either.
            if (hrec == nullptr || headHeader != nullptr) {
                cast_model =
                    setup_chr_instance(body, headHeader != nullptr ? head : -1, rec->header, headHeader, 0);
            }
        }
        // Comes after the body and head, because the weapon gets only the space they left and is
        // of no use without a character.
        if (cast_model != nullptr) {
            setUpWeapon(anim.camera_preset, &pos, end);
        }
    }
    if (cast_model != nullptr) {
        modelSetAnimTranslationScale(cast_model, kModelScale);
        coord3d origin = {{0.0f, 0.0f, 0.0f}};
        setsuboffset(cast_model, &origin);
        setsubroty(cast_model, 0.0f);
        // 0.6 at 50 ticks and 0.5 at 60 both make 30 frames a second, so the animation runs
        // equally fast in both regions.
        modelSetAnimPlaySpeed(cast_model, g_region.pal ? 0.6f : 0.5f, 0.0f);
        // The animation table may not hold the row's animation: the character then stands.
        ModelAnimation* a = chrlvAnimationEntry(anim.animID);
        if (a != nullptr) {
            modelSetAnimation(cast_model, a, s_mirrored, anim.startframeoffset, anim.playback_speed, 0.0f);
        }
        if (a != nullptr) {
            sysLogPrintf(LOG_NOTE, "cast: row %d body %d head %d, animation %d from frame %.1f", index, body,
                         head, anim.animID, static_cast<double>(anim.startframeoffset));
        } else {
            sysLogPrintf(LOG_NOTE, "cast: row %d body %d head %d, animation %d not in the table; it stands",
                         index, body, head, anim.animID);
        }
    } else {
        sysLogPrintf(LOG_NOTE, "cast: row %d body %d has no model; not shown", index, body);
    }
    // The timer drives the fade, the camera path and the change to the next character, so each one
    // starts from 0.
    g_MenuTimer = 0;
    setUpCamera();
}

void interface_menu18_displaycast(void) {
    viSetFovY(46.0f);
    viSetZRange(10.0f, 2000.0f);
    viSetUseZBuf(1);
    viSetAspect(4.0f / 3.0f);
    viSetXY(kViewW, kViewH);
    viSetBuf(kViewW, kViewH);
    viSetViewSize(kViewW, kViewH);
    viSetViewPosition(0, 0);
    g_MenuTimer += g_ClockTimer;
    if (g_MenuTimer <= holdTicks()) {
        // Any button leaves the short cast for the file select. The full cast ignores buttons and
        // runs to its end.
        if (!full_actor_intro && joyGetButtonsPressedThisFrame(0, 0xFFFF)) {
            frontChangeMenu(MENU_FILE_SELECT, 1);
        }
        return;
    }
    if (cast_model != nullptr && cast_model->anim != nullptr) {
        sysLogPrintf(LOG_NOTE, "cast: row %d ends at animation frame %.1f", intro_character_index,
                     static_cast<double>(modelGetAnimFrame(cast_model)));
    }
    const s32 next = castNextRow(intro_character_index);
    if (next >= 0) {
        intro_character_index = next;
        // Reopens this same menu with the new index, which brings the init round again to load the
        // next character.
        frontChangeMenu(MENU_DISPLAY_CAST, 1);
        return;
    }
    // Reached when no row is left. The short cast goes on to a demo and the full one to the
    // mission select.
    intro_character_index = 0;
    if (!full_actor_intro) {
        sysLogPrintf(LOG_NOTE, "cast: the short cast ends; a demo follows");
        select_ramrom_to_play();
        return;
    }
    sysLogPrintf(LOG_NOTE, "cast: the full cast ends; to the mission select");
    // Cleared so that the next display is the short cast unless do_extended_cast_display asks for
    // the full one again.
    full_actor_intro = 0;
    frontChangeMenu(MENU_MISSION_SELECT, 1);
    cursor_h_pos = 212.0f;
    cursor_v_pos = 270.0f;
}

Gfx_le* constructor_menu18_displaycast(Gfx_le* gdl) {
    const s32 ticks = g_MenuTimer;
    const f32 fade = castFade(ticks);
    // The share of the showing time that has passed: 90 of 180 ticks gives 0.5, with the camera
    // halfway between its end points.
    f32 f = static_cast<f32>(ticks) / static_cast<f32>(holdTicks());
    cast_camera_dist = cast_camera_dist_start + (cast_camera_dist_end - cast_camera_dist_start) * f;
    cast_camera_angle = cast_camera_angle_start + (cast_camera_angle_end - cast_camera_angle_start) * f;
    // Wrapped only after the interpolation, so the camera still goes the direct way from a
    // negative start angle through 0 to a positive end.
    if (cast_camera_angle < 0.0f) {
        cast_camera_angle += 2.0f * kPi;
    }
    cast_camera_height = cast_camera_height_start + (cast_camera_height_end - cast_camera_height_start) * f;
    if (cast_model != nullptr) {
        // Advanced before drawing, so the matrices below are those of the current frame.
        modelTickAnim(cast_model, g_ClockTimer, 1);
    }
    gdl = clear_framebuffer_black(gdl);
    gdl = drawModels(gdl, cast_camera_dist, cast_camera_angle, cast_camera_height);
    gdl = microcode_constructor(gdl);
    // The opposite of the fade: 255 at 0, 127 at 0.5 and 0 at full. The cover goes over the models
    // and before the texts, which fade through their own alpha instead.
    const u32 shade = static_cast<u32>(255.0f - 255.0f * fade) & 0xFF;
    gdl = microcode_constructor_related_to_menus(gdl, 0, 0, kViewW, kViewH, shade);
    const u32 white = 0xFFFFFF00u | (static_cast<u32>(255.0f * fade) & 0xFF);
    const intro_char& row =
        intro_char_table[intro_character_index >= 0 && intro_character_index < kIntroCharRows
                             ? intro_character_index
                             : 0];
    // The first text is for the short cast only; the other two keep their places either way.
    if (!full_actor_intro) {
        gdl = centredText(gdl, 108, row.text1, white);
    }
    gdl = centredText(gdl, 152, row.text2, white);
    return centredText(gdl, 174, row.text3, white);
}
