#pragma once
// Walked-over pickups and the use button on objects: who may collect what, the ammunition,
// items, sounds and bottom-of-screen messages a pickup gives, and the freeing of objects
// (for good or for regeneration). Everything acts on g_CurrentPlayer; game thread only.
#include <cstddef>

#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct WeaponObjRecord;
struct AmmoCrateRecord;
struct Model;
struct ModelFileHeader;

// Message buffers hold at least this many bytes; builders cut a text that would not fit.
constexpr size_t kPickupTextLen = 112;

// The slots of the pickup text bank (text id kPickupTextBase + slot).
constexpr s32 kPickupTextBase = 0xA400;
enum LPROPOBJE_STRINGS : s32 {
    PROPOBJ_STR_00_PICKEDUP = 0,
    PROPOBJ_STR_01_SOME = 1,
    PROPOBJ_STR_02_A = 2,
    PROPOBJ_STR_03_AN = 3,
    PROPOBJ_STR_04_THE = 4,
    PROPOBJ_STR_05_AMMO = 5,
    PROPOBJ_STR_06_SHOTGUNCARTRIDGE = 6,
    PROPOBJ_STR_07_MAGNUMBULLET = 7,
    PROPOBJ_STR_08_ZORVICBULLET = 8,
    PROPOBJ_STR_09_HANDGRENADE = 9,
    PROPOBJ_STR_0A_GRENADEROUND = 10,
    PROPOBJ_STR_0B_ROCKET = 11,
    PROPOBJ_STR_0C_REMOTEMINE = 12,
    PROPOBJ_STR_0D_PROXIMITYMINE = 13,
    PROPOBJ_STR_0E_TIMEDMINE = 14,
    PROPOBJ_STR_0F_THROWING = 15,
    PROPOBJ_STR_10_KNIFE = 16,
    PROPOBJ_STR_11_KNIVES = 17,
    PROPOBJ_STR_12_S = 18,
    PROPOBJ_STR_13_DART = 19,
    PROPOBJ_STR_14_EXPLOSIVEPEN = 20,
    PROPOBJ_STR_15_EXPLOSIVECASE = 21,
    PROPOBJ_STR_16_FLARE = 22,
    PROPOBJ_STR_17_PITON = 23,
    PROPOBJ_STR_18_OFDYNAMITE = 24,
    PROPOBJ_STR_19_STICK = 25,
    PROPOBJ_STR_1A_STICKS = 26,
    PROPOBJ_STR_1B_BUG = 27,
    PROPOBJ_STR_1C_MICROCAMERA = 28,
    PROPOBJ_STR_1D_QUILLFERNKEY = 29,
    PROPOBJ_STR_1E_TOKEN = 30,
    PROPOBJ_STR_1F_PLASTIQUE = 31,
    PROPOBJ_STR_20_AHUNTINGKNIFE = 32,
    PROPOBJ_STR_21_APPK = 33,
    PROPOBJ_STR_22_ASILENCEDPPK = 34,
    PROPOBJ_STR_23_ATT33 = 35,
    PROPOBJ_STR_24_ASPKORPION = 36,
    PROPOBJ_STR_25_ANAK47 = 37,
    PROPOBJ_STR_26_ANUZI = 38,
    PROPOBJ_STR_27_ANMP5K = 39,
    PROPOBJ_STR_28_ASILENCEDMP5 = 40,
    PROPOBJ_STR_29_ASPECTRE = 41,
    PROPOBJ_STR_2A_ANM16 = 42,
    PROPOBJ_STR_2B_ANFNP90 = 43,
    PROPOBJ_STR_2C_ASHOTGUN = 44,
    PROPOBJ_STR_2D_ANAUTOSHOTGUN = 45,
    PROPOBJ_STR_2E_ASNIPERRIFLE = 46,
    PROPOBJ_STR_2F_AGRENADELAUNCHER = 47,
    PROPOBJ_STR_30_AROCKETLAUNCHER = 48,
    PROPOBJ_STR_31_ARUGERMAGNUM = 49,
    PROPOBJ_STR_32_THEZORVICGUN = 50,
    PROPOBJ_STR_33_ASARKIVELLASER = 51,
    PROPOBJ_STR_34_AFLAREPISTOL = 52,
    PROPOBJ_STR_35_APITONGUN = 53,
    PROPOBJ_STR_36_ASILVERPPK = 54,
    PROPOBJ_STR_37_AGOLDPPK = 55,
    PROPOBJ_STR_38_AKEYCARD = 56,
    PROPOBJ_STR_39_AYALEKEY = 57,
    PROPOBJ_STR_3A_ABOLTKEY = 58,
    PROPOBJ_STR_3B_ANEWWEAPON = 59,
    PROPOBJ_STR_3C_PICKEDUPAKEY = 60,
    PROPOBJ_STR_3D_PICKEDUPSOMEBODEYARMOUR = 61,
    PROPOBJ_STR_3E_BODYARMOUR = 62,
    PROPOBJ_STR_3F_PICKEDUPSOMETHING = 63,
};

// Object flag bits of pickups.
constexpr u32 PROPFLAG_NO_AMMO = 0x40000000;
constexpr u32 PROPFLAG2_NOLINECHECK = 0x1000;  // collected without the floor-line test
constexpr u32 RUNTIMEBITFLAG_OWNTEXTS = 0x400; // named by a rename record

// Pickup sounds.
enum PICKUP_SFX : s32 {
    ARMOUR_COLLECT_SFX = 81,
    ALARM_SWITCH_SFX = 186,
    KEYCARD_SFX = 229,
    PICKUP_GUN_SFX = 232,
    PICKUP_KNIFE_SFX = 233,
    PICKUP_AMMO_SFX = 234,
    PICKUP_MINE_SFX = 235,
    PICKUP_LASER_SFX = 242,
};

// ---- walked-over pickups ----
// The current player's walked-over test of an object: a TICKOP (a weapon prop's,
// weaponTickPlayer, is the held weapons' and comes here).
s32 objTickPlayer(PropRecord* prop);
// The current player takes the prop (`showstring`: with its message): TICKOP_NONE, TICKOP_FREE
// or TICKOP_GIVETOPLAYER.
s32 propPickupByPlayer(PropRecord* prop, s32 showstring);

// ---- amounts and items ----
// The rounds a weapon object gives (0 with PROPFLAG_NO_AMMO), before the solo multiplier.
s32 ammo_collected_from_weapon(WeaponObjRecord* weapon);
// The rounds a magazine gives, the solo multiplier applied.
s32 get_ammo_in_magazine(AmmoCrateRecord* crate);
// Raises the reserve (when below its cap), shows the message and plays the sound as asked,
// then gives the item of the kind. Nothing for amount <= 0.
void add_ammo_to_inventory(s32 ammotype, s32 amount, s32 doplaysound, s32 dodisplaytext);
void display_text_when_ammo_collected(s32 ammotype, s32 amount);
void set_sound_effect_for_ammo_collection(s32 ammotype);
void set_sound_effect_for_weapontype_collection(s32 item);

// ---- messages (buffers of at least kPickupTextLen bytes, appended to, always ended) ----
void append_text_picked_up(char* buffer);
void append_text_ammo_amount_word(char* buffer, s32 ammotype, s32 amount);
void apped_text_ammotype(char* buffer, s32 ammotype, s32 amount);
void prepare_ammo_type_collection_text(char* buffer, s32 ammotype, s32 amount);
void generate_language_specific_text_for_weapon(char* buffer, s32 item);
void display_text_for_weapon_in_lower_left_corner(s32 item);

// ---- use button ----
// Always 1 (keep searching); sets g_InteractProp when the object may be used.
s32 objTestForInteract(PropRecord* prop);
// The use on the chosen object: the pickup's TICKOP, or 0.
s32 propobjInteract(PropRecord* prop);

// ---- freeing ----
// Frees the object: type clean-up, its decals, and (unless `canregen`) its links, rooms,
// children, model and, with `freeprop`, the prop itself.
void objFree(ObjectRecord* obj, s32 freeprop, s32 canregen);
void objFreePermanently(ObjectRecord* obj, s32 freeprop);

// ---- object queries ----
// Enable: the object's collision polygon counts again; disable: it is left out.
void sub_GAME_7F04F218(PropRecord* prop, s32 enable);
// The object's collision polygon and heights; *edges 0 when it has none or it is switched off.
void sub_GAME_7F04F244(PropRecord* prop, coord2d** polygon, s32* edges, f32* top, f32* bottom);
// The object's camera-space root position and its extents around it: `min` the horizontal pair
// (low, high), `max` the vertical pair, as projectRectCornersTo2D takes them; 1 when it is on
// screen and in front of the camera, else 0.
s32 objGetOnscreenRenderBounds(PropRecord* prop, coord3d* pos, coord2d* min, coord2d* max);
// Gives every deformed node of the model that may deform its undeformed vertices back and the
// copies back to the vertex store.
void sub_GAME_7F050DE8(Model* model);

// ---- ejected casings ----
struct CartridgeModelFileRecord {
    ModelFileHeader* header; // null ends the table
    const char* text;
};
extern CartridgeModelFileRecord ejected_cartridge[5];
// Stage load: clears the casing sounds and counters and loads the casing models.
void init_ejected_cartridges(void);
