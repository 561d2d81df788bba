#pragma once
// The handling record of each weapon: how it is held, fires, kicks, sounds and spreads. One
// constant record per weapon (the sound rates differ between the regions); mods may rewrite
// some fields at stage start (port/src/mods), so readers go through the item lookups.
#include "game/player/items.h"
#include "types.h"

struct ModelFileHeader;

// BitFlags bits.
enum WeaponFlag : u32 {
    WEAPONFLAG_FLASH_ROTATES = 0x1,
    WEAPONFLAG_HIDE_WHEN_EMPTY = 0x2,
    WEAPONFLAG_BURST_OF_THREE = 0x4,
    WEAPONFLAG_AUTOAIM = 0x8,
    WEAPONFLAG_DRY_FIRE = 0x10, // an empty magazine still takes the trigger and clicks
    WEAPONFLAG_JITTER_YZ = 0x20,
    WEAPONFLAG_JITTER_X = 0x40,
    WEAPONFLAG_SINGLE_SHOT = 0x80,
    WEAPONFLAG_MIRROR_LEFT = 0x400,
    WEAPONFLAG_SHOWS_MODEL = 0x800,
    WEAPONFLAG_FIRST_SHOT_STEADY = 0x1000,
    WEAPONFLAG_NEVER_SHOWN = 0x2000,
    WEAPONFLAG_ZOOM_SIGHT = 0x8000,
    WEAPONFLAG_SHOT_STATS = 0x10000,
    WEAPONFLAG_FAVOURITE_TIME = 0x20000,
    WEAPONFLAG_CYCLE_WITH_AMMO = 0x40000,
    WEAPONFLAG_IN_CYCLE = 0x100000,
    WEAPONFLAG_MAGAZINE_ONLY = 0x200000,
};

struct WeaponStats {
    f32 MuzzleFlashExtension;
    f32 PosX, PosY, PosZ; // rest position in view space (the left hand mirrors x)
    f32 PlayX, PlayY, PlayZ;
    s32 AmmoType; // AMMOTYPE; 0 needs no ammunition
    s16 MagSize;
    u8 AutomaticFiringRate; // ticks per automatic shot; 255 not automatic
    s8 SingleFiringRate;    // extra ticks after the recoil before a held trigger fires again
    u8 ObjectsShootThrough;
    u8 SoundTriggerRate; // least ticks between two automatic fire sounds; 0 a sound per shot
    u16 Sound;
    ModelFileHeader* ptr_cartridge_struct; // the ejected casing, null for none
    f32 DestructionAmount;
    f32 Inaccuracy;
    f32 Zoom;
    f32 CrosshairSpeed;
    f32 AimLockSpeed;
    f32 Sway;
    // The recoil bytes: [0] second-recoil length (negative: none), [1] earliest recoil tick a
    // new press may fire, [2] return ticks, [3] kick ticks.
    union {
        s32 RecoilSpeed;
        s8 b44[4];
    };
    f32 RecoilBack, RecoilUp;
    f32 BoltRecoilBack;
    f32 LoudnessMin, LoudnessMax;
    f32 NoiseIncreasePerShot, NoiseDecayLinearTime, NoiseDecayScaledTime;
    f32 ForceOfImpact;
    u32 BitFlags;
};

extern WeaponStats default_weaponstats, fist_stats, knife_stats, throwknife_stats, wppk_stats, wppksil_stats,
    tt33_stats, skorpion_stats, ak47_stats, uzi_stats, mp5k_stats, mp5ksil_stats, spectre_stats, m16_stats,
    fnp90_stats, shotgun_stats, autoshot_stats, sniperrifle_stats, ruger_stats, zorvicgun_stats,
    silverwppk_stats, goldwppk_stats, laser_stats, watchlaser_stats, grenadelaunch_stats, rocketlaunch_stats,
    grenade_stats, timedmine_stats, proximitymine_stats, remotemine_stats, trigger_stats, taser_stats,
    tank_stats, bombcase_stats, plastique_stats, flarepistol_stats, pitongun_stats, camera_stats, bug_stats,
    microcamera_stats, watchmagnetattract_stats, quillfernkey_stats, Csuit_lf_handz_stats, joypad_stats,
    null1_stats, null2_stats, token_stats;

// The casing models (region data: the program does not carry them, so they are empty there).
extern ModelFileHeader cartridge_header, cartrifle_header, cartblue_header, cartshell_header;
