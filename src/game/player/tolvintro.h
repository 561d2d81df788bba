#pragma once
// A stage's start for the current player: the setup's intro section (spawn pads, start items
// and ammunition, swirl, cameras, costume, watch time, credits), the per-stage globals it fills,
// the choice of a spawn pad and the placement on the floor with the body prop. One walker over
// the section serves the stage start and the multiplayer respawn. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct PadRecord;
struct StandTile;
struct CreditsEntry;

enum INTRO_TYPE : s32 {
    INTROTYPE_SPAWN = 0,
    INTROTYPE_ITEM = 1,
    INTROTYPE_AMMO = 2,
    INTROTYPE_SWIRL = 3,
    INTROTYPE_ANIM = 4,
    INTROTYPE_CUFF = 5,
    INTROTYPE_CAMERA = 6,
    INTROTYPE_WATCH = 7,
    INTROTYPE_CREDITS = 8,
    INTROTYPE_END = 9,
};

// The records: 32-bit words in host order. Fields typed f32 hold a fixed-point or hundredths
// word in the file until the stage start converts them in place.
struct SetupIntroSpawn {
    s32 type;
    s32 pad; // index in the setup's pad list
    s32 demo;
};
struct SetupIntroItem {
    s32 type;
    s32 item_right;
    s32 item_left; // -1 none
    s32 demo;
};
struct SetupIntroAmmo {
    s32 type;
    s32 ammo_type;
    s32 ammo_amount;
    s32 demo;
};
struct SetupIntroSwirl {
    s32 type;
    s32 bitflags;
    f32 offsetfromTolv[3]; // 16.16 in the file
    f32 scale;             // 16.16 in the file
    f32 duration;          // 16.16 in the file
    s32 pad;
};
struct SetupIntroAnim {
    s32 type;
    s32 intro_anim;
};
struct SetupIntroCuff {
    s32 type;
    s32 tolvtype;
};
struct SetupIntroCamera {
    s32 type;
    f32 coords[3]; // hundredths of a world unit in the file
    f32 unk10;     // 16.16 angle in the file
    f32 unk14;     // 16.16 angle in the file
    s32 unk18;
    u32 lang1c; // text id in the low 16 bits, then the text's console address
    u32 lang20; // text id or 0, then the text's console address
    u32 prev;   // console address of the camera record read before, 0 none
};
struct SetupIntroWatch {
    s32 type;
    s32 hours;
    s32 minutes;
};
struct SetupIntroCredits {
    s32 type;
    s32 offset; // bytes from the start of the setup file
};
static_assert(sizeof(SetupIntroSpawn) == 12 && sizeof(SetupIntroItem) == 16 && sizeof(SetupIntroAmmo) == 16);
static_assert(sizeof(SetupIntroSwirl) == 32 && sizeof(SetupIntroAnim) == 8 && sizeof(SetupIntroCuff) == 8);
static_assert(sizeof(SetupIntroCamera) == 40 && sizeof(SetupIntroWatch) == 12 &&
              sizeof(SetupIntroCredits) == 8);

constexpr s32 kMaxStartPads = 16;
constexpr s32 CAMERAMODE_INTRO = 1;
constexpr s32 CAMERAMODE_MP = 9;

// ---- the walker ----
// A record's length in words, its type word included (1 for an unknown type).
s32 introRecordWords(s32 type);
// The section's first record, or null when it is absent, ends at once or its first record does
// not fit before `end`.
s32* introFirstRecord(s32* section, const s32* end);
// The record after `rec`, or null at the end record, at `end`, or when the next record would
// run past `end` (a section without its end record stops at the file's end).
s32* introNextRecord(s32* rec, const s32* end);
// The current stage's section and the end of its setup file (both null without a setup).
s32* introSection(void);
const s32* introSectionEnd(void);
// Tests give a section and its file's end directly; null restores the stage's setup file.
void introSetSectionForTest(s32* section, const s32* end);

// ---- per-stage globals ----
extern s32 startpadcount;
extern PadRecord* g_Startpad[kMaxStartPads];
extern s32 starting_weapon[2]; // ITEM_IDS, right and left
extern SetupIntroSwirl* g_IntroSwirl;
extern SetupIntroCamera* g_CurrentSetupIntroCamera;
extern s32 g_SetupIntroCameraCount;
extern SetupIntroCamera* ptr_random06cam_entry;
extern s32 g_IntroAnimationIndex;
extern f32 watch_time_0; // ticks of 1/60 s
extern CreditsEntry* credits_pointer;
extern coord3d default_start_position;
// The camera-mode and timer state the stage start clears.
extern s32 cameraFrameCounter1, cameraFrameCounter2;
extern s32 g_isTolvKIA;
extern s32 g_tolvviewForceDisarm;
extern s32 camera_80036438;
extern s32 credits_state;
extern coord3d g_ForceTolvMoveOffset; // per tick, set by an AI list; zero: none
extern s32 g_SurroundTolvWithExplosionsFlag;
extern s32 g_PlayerInvincible;
extern s32 g_CameraAfterCinema;
extern s32 camera_fade_active;
extern s32 stop_time_flag;
extern f32 camera_transition_timer;
extern s32 intro_camera_index;
extern f32 watch_transition_time;
extern s32 camera_mode; // death-camera passes made
// The death animations (offsets in the animation table) and how many there are.
extern const s32 g_tolvviewTolvDeathAnimations[13];
extern s32 g_tolvviewTolvDeathAnimationsCount;

// ---- stage start ----
// Hand buffers, hand records, ammunition and statistics of the current player for a stage.
void init_player_TOLVdata_stats(void);
// The per-stage reset of the current player's record.
void init_player_TOLVdata(void);
// Reads the intro section, resets the per-stage globals, places the player, creates its body.
void tolvviewLoadSetupIntroSection(void);
// Starts a life: eye height, life start time, the fist; in multiplayer the start weapons and
// the body model.
void tolvviewPlayerBeginLife(void);
// Index into g_Startpad for the current player; startpadcount must be at least 1.
s32 tolvviewGetRandomSpawnPadIndex(void);
// The projectile model of a thrown or launched item, loaded; 0 for other items.
s32 weaponLoadProjectileModels(s32 item);

// ---- small setters ----
void currentPlayerSetSwayTarget(s32 value);
void currentPlayerAdjustCrouchPos(s32 delta);
s32 currentPlayerGetCrouchPos(void);
s32 playerGetCrouchPos(s32 playernum);
void currentPlayerSetCameraMode(s32 mode);
// The camera view of the current player, with the floor tile under the eye found by a walk
// from `tile` along the ground line from `walkStart`.
void tolvviewSetCurrentPlayerPosition(const coord3d* eye, const coord3d* lookat, const coord3d* up,
                                      StandTile* tile, const coord3d* walkStart);
struct collision434;
// Puts a collision record at a position on a tile.
void change_player_pos_to_target(collision434* col, const coord3d* pos, StandTile* tile);
