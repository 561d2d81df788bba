#pragma once
// The game's item numbering and ammunition kinds, the per-item weapon table and its lookups:
// which first-person model an item has, which handling record answers for it, and the
// reserve caps of the ammunition kinds. Rows come from the program's data; mods may rewrite
// the handling records and the caps at stage start, so every lookup checks its index.
#include "types.h"

struct ModelFileHeader;
struct WeaponStats;

enum ITEM_IDS : s32 {
    ITEM_NOTHING = -1,
    ITEM_UNARMED = 0,
    ITEM_FIST = 1,
    ITEM_KNIFE = 2,
    ITEM_THROWKNIFE = 3,
    ITEM_WPPK = 4,
    ITEM_WPPKSIL = 5,
    ITEM_TT33 = 6,
    ITEM_SKORPION = 7,
    ITEM_AK47 = 8,
    ITEM_UZI = 9,
    ITEM_MP5K = 10,
    ITEM_MP5KSIL = 11,
    ITEM_SPECTRE = 12,
    ITEM_M16 = 13,
    ITEM_FNP90 = 14,
    ITEM_SHOTGUN = 15,
    ITEM_AUTOSHOT = 16,
    ITEM_SNIPERRIFLE = 17,
    ITEM_RUGER = 18,
    ITEM_ZORVICGUN = 19,
    ITEM_SILVERWPPK = 20,
    ITEM_GOLDWPPK = 21,
    ITEM_LASER = 22,
    ITEM_WATCHLASER = 23,
    ITEM_GRENADELAUNCH = 24,
    ITEM_ROCKETLAUNCH = 25,
    ITEM_GRENADE = 26,
    ITEM_TIMEDMINE = 27,
    ITEM_PROXIMITYMINE = 28,
    ITEM_REMOTEMINE = 29,
    ITEM_TRIGGER = 30,
    ITEM_TASER = 31,
    ITEM_TANKSHELLS = 32,
    ITEM_BOMBCASE = 33,
    ITEM_PLASTIQUE = 34,
    ITEM_FLAREPISTOL = 35,
    ITEM_PITONGUN = 36,
    ITEM_BUNGEE = 37,
    ITEM_DOORDECODER = 38,
    ITEM_BOMBDEFUSER = 39,
    ITEM_CAMERA = 40,
    ITEM_LOCKEXPLODER = 41,
    ITEM_DOOREXPLODER = 42,
    ITEM_BRIEFCASE = 43,
    ITEM_WEAPONCASE = 44,
    ITEM_SAFECRACKERCASE = 45,
    ITEM_KEYANALYSERCASE = 46,
    ITEM_BUG = 47,
    ITEM_MICROCAMERA = 48,
    ITEM_BUGDETECTOR = 49,
    ITEM_EXPLOSIVEFLOPPY = 50,
    ITEM_POLARIZEDGLASSES = 51,
    ITEM_DARKGLASSES = 52,
    ITEM_CREDITCARD = 53,
    ITEM_GASKEYRING = 54,
    ITEM_DATATHIEF = 55,
    ITEM_WATCHIDENTIFIER = 56,
    ITEM_WATCHCOMMUNICATOR = 57,
    ITEM_WATCHGEIGERCOUNTER = 58,
    ITEM_WATCHMAGNETREPEL = 59,
    ITEM_WATCHMAGNETATTRACT = 60,
    ITEM_QUILLFERNKEY = 61,
    ITEM_BLACKBOX = 62,
    ITEM_CIRCUITBOARD = 63,
    ITEM_CLIPBOARD = 64,
    ITEM_STAFFLIST = 65,
    ITEM_DOSSIERRED = 66,
    ITEM_PLANS = 67,
    ITEM_SPYFILE = 68,
    ITEM_BLUEPRINTS = 69,
    ITEM_MAP = 70,
    ITEM_AUDIOTAPE = 71,
    ITEM_VIDEOTAPE = 72,
    ITEM_DATTAPE = 73,
    ITEM_SPOOLTAPE = 74,
    ITEM_MICROFILM = 75,
    ITEM_MICROCODE = 76,
    ITEM_LECTRE = 77,
    ITEM_MONEY = 78,
    ITEM_GOLDBAR = 79,
    ITEM_HEROIN = 80,
    ITEM_KEYCARD = 81,
    ITEM_KEYYALE = 82,
    ITEM_KEYBOLT = 83,
    ITEM_SUIT_LF_HAND = 84,
    ITEM_JOYPAD = 85,
    ITEM_ROCKETROUND = 86,
    ITEM_GRENADEROUND = 87,
    ITEM_TOKEN = 88,
    ITEM_IDS_MAX = 89,
};

// Items 0 to 32: the hand weapons the weapon cycle walks.
constexpr s32 kItemLastWeapon = ITEM_TANKSHELLS;
constexpr s32 kItemStatsCount = ITEM_IDS_MAX; // rows of every table indexed by item

enum AMMOTYPE : s32 {
    AMMO_NONE = 0,
    AMMO_9MM = 1,
    AMMO_9MM_2 = 2,
    AMMO_RIFLE = 3,
    AMMO_SHOTGUN = 4,
    AMMO_GRENADE = 5,
    AMMO_ROCKETS = 6,
    AMMO_REMOTEMINE = 7,
    AMMO_PROXMINE = 8,
    AMMO_TIMEDMINE = 9,
    AMMO_KNIFE = 10,
    AMMO_GRENADEROUND = 11,
    AMMO_MAGNUM = 12,
    AMMO_ZGUN = 13,
    AMMO_DARTS = 14,
    AMMO_EXPLOSIVEPEN = 15,
    AMMO_BOMBCASE = 16,
    AMMO_FLARE = 17,
    AMMO_PITON = 18,
    AMMO_DYNAMITE = 19,
    AMMO_BUG = 20,
    AMMO_MICRO_CAMERA = 21,
    AMMO_QFKEY = 22,
    AMMO_PLASTIQUE = 23,
    AMMO_WATCH_LASER = 24,
    AMMO_WATCH_MAGNET = 25,
    AMMO_UNK = 26,
    AMMO_CAMERA = 27,
    AMMO_TANK = 28,
    AMMO_TOKEN = 29,
};
constexpr s32 kAmmoTypes = 30;
constexpr s32 AMMOTYPE_GLOBAL_MAX = AMMO_ZGUN; // the last kind multiplayer ammunition walks

struct AmmoStats {
    u32 MaxAmmo;   // reserve cap
    u32 IconImage; // segment-2 address of the HUD icon list, 0 for none
    f32 IconYOffset;
};
// One row per kind; mods may rewrite MaxAmmo.
extern AmmoStats ammo_related[kAmmoTypes];

// One row per item: its first-person model, handling record and watch-page data.
struct GunModelFileRecord {
    ModelFileHeader* item_header; // the first-person model's descriptor, null for none
    const char* item_file_name;   // the cartridge file holding the model, null for none
    s32 has_no_model;             // nonzero: every stats query answers from default_weaponstats
    WeaponStats* item_weapon_stats;
    u16 upper_watch_text = 0, lower_watch_text = 0;
    f32 watch_pos_x = 0, watch_pos_y = 0, watch_pos_z = 0;
    f32 x_rotation = 0, y_rotation = 0;
    u16 weapon_of_choice_text = 0;
    u16 watch_equipment_text = 0;
    f32 equip_watch_x = 0, equip_watch_y = 0, equip_watch_z = 0;
};
extern GunModelFileRecord gitem_structs[ITEM_IDS_MAX];

// ---- lookups by item (0 to 88) ----
// An item outside the table, like an item with no record, answers from default_weaponstats and
// logs once; AmmoType outside 0-29 reads as AMMO_NONE, a negative MagSize as 0.
bool itemIsValid(s32 item);
WeaponStats* get_ptr_item_statistics(s32 item);
f32 gunItemGetDestructionAmount(s32 item);
f32 tolvwalkItemGetForceOfImpact(s32 item);
s32 tolvwalkItemGetAutomaticFiringRate(s32 item);
s32 tolvwalkItemGetSoundTriggerRate(s32 item);
s32 tolvwalkItemGetSound(s32 item);
s32 tolvwalkItemGetObjectsShootThrough(s32 item);
s32 get_ammo_type_for_weapon(s32 item);
s32 itemGetMagSize(s32 item);
// 1 when the item's BitFlags and the mask share a bit.
s32 tolvwalkItemCheckBitflags(s32 item, u32 mask);
// 1 when the item may be cycled to (flag 0x40000) and needs no ammunition or the current
// player holds a reserve of its kind.
s32 tolvwalkItemHasAmmo(s32 item);
// The model file name and descriptor of an item's row; ITEM_FIST reads the row of the current
// player's melee model (cur_item_weapon_getname).
const char* get_ptr_item_text_call_line(s32 item);
ModelFileHeader* get_ptr_weapon_model_header_line(s32 item);
// The row used for an item's model: the melee model's row for the fist.
s32 itemModelRow(s32 item);
// A descriptor the program carries: the region data declares the rows it does not know empty.
bool itemHeaderPresent(const ModelFileHeader* header);
