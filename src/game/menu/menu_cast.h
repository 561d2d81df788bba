#pragma once
// The cast display (menu 24): the game's characters one by one, each animated and filmed by a
// drifting camera with its names beside it; the short cast when the title is left idle (it
// ends in a demo), the full cast after the final stage (it ends in the mission select).
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct intro_char {
    s32 body; // -1 ends the table
    s32 head; // -1 the body's own, -97 a random head
    s16 text1, text2, text3;
    s16 reserved;
    s32 flag; // 1: the full cast only
};
static_assert(sizeof(intro_char) == 20);

enum INTRO_WEAPON_TYPE : s32 {
    INTRO_WEAPON_NONE = 0,
    INTRO_WEAPON_PISTOL = 1,
    INTRO_WEAPON_RIFLE = 2,
};

struct intro_animation {
    s32 animID; // entry of the animation table; -1 ends the table
    f32 startframeoffset;
    f32 playback_speed;
    s32 camera_preset; // the weapon held (INTRO_WEAPON_TYPE)
};
static_assert(sizeof(intro_animation) == 16);

constexpr s32 kIntroCharRows = 34;
constexpr s32 kIntroAnimationRows = 22;
constexpr s32 kIntroRandomHead = -97;
constexpr s32 kIntroFallbackWeapon = 191; // shown in place of a weapon not yet earned

extern intro_char intro_char_table[kIntroCharRows + 1];
extern intro_animation intro_animation_table[kIntroAnimationRows + 1];
extern const s32 random_rifles_in_intro[6];
extern const s32 random_pistols_in_intro[10];

extern u32 intro_animation_count;
extern u32 randomly_selected_intro_animation;
extern f32 cast_camera_dist, cast_camera_angle, cast_camera_height;
extern f32 cast_camera_dist_start, cast_camera_dist_end;
extern f32 cast_camera_angle_start, cast_camera_angle_end;
extern f32 cast_camera_height_start, cast_camera_height_end;
extern coord3d cast_rootpos_smoothed, cast_rootvel_smoothed, cast_rootvel_accumulator;
extern coord3d cast_target_smoothed, cast_target_accumulator;
extern s32 cast_camera_reset;

// Forgets the model files loaded into the cast buffer, which the next menus reuse.
void castForgetLoadedFiles(void);

// The full cast (from row 0) or the short one (from row 1).
void do_extended_cast_display(bool doExtended);

// The row shown after row `after`: rows of the full cast only are skipped in the short cast,
// the locked characters' rows unless earned (four of them by a 1 in 10,000 chance); -1 at the
// end of the table.
s32 castNextRow(s32 after);
// The body and head row `row` is shown with, after the random substitutions.
void castChooseBodyAndHead(s32 row, s32* body, s32* head);
// A weapon of the kind at random, or row 191 in place of one no folder has earned; -1 for none.
s32 castChooseWeapon(s32 kind);
// The fade of the picture and texts after `ticks` ticks of the character (0 to 1).
f32 castFade(s32 ticks);
// One frame of the camera's smoothing: follows the model's root position `root` (its root
// matrix `rootMtx`) over `ticks` ticks of `delta` each; the look point.
coord3d castSmoothCamera(const coord3d& root, Mtxf* rootMtx, s32 ticks, f32 delta);
