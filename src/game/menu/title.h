#pragma once
// The title sequence's state: the publisher logo's turn and growth, the developer logo's and
// the eye intro's step, counters and positions, and the light levels of the logo screens.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/menu/menu_handlers.h"
#include "types.h"

struct ModelAnimation;

extern f32 plvLogoRotRate; // radians
extern f32 plvLogoScale;
extern u8 gunbarrel_mode;     // 0 and 2 the developer logo; 2 to 9 the eye intro
extern s32 intro_eye_counter; // frames of the current step
extern s32 gunbarrelTimer;    // the walking character's cue counter
extern f32 g_TitleX, g_TitleY, titleTransitionX, titleTransitionY;
extern FolderSelectColour g_FolderGradientWhite;
extern FolderSelectColour g_FolderGradientBlack;

constexpr u32 kWendLogoBlobBytes = 0x67F0;
constexpr u32 kWendLogoCopyBytes = 0x6800; // rounded up to 64
constexpr u32 kIntroBackdropRleBytes = 107904;
constexpr u32 kIntroBackdropBytes = 0x40400; // the decoded image's room
constexpr s32 kBackdropWidth = 440;
constexpr s32 kBackdropLines = 299;

// The publisher logo's light at `timer` ticks: full, then dark over 100 ticks (83 in PAL).
s32 titlePalvaronLightLevel(s32 timer);
// The developer logo's light at `frame`: in over 70 frames, full, out from frame 160 to 230.
s32 titleWendmarkLightLevel(s32 frame);

// The eye intro's dot: a disc of radius 64 in `count` outline vertices (pairs mirrored about
// x = 0 at equal steps from the top pole to the bottom one, grey 254 down to 32), and its
// triangle list (vertex loads of at most 16, triangles between the two sides, ended).
constexpr s32 kGunbarrelHoleVertices = 30;
constexpr f32 kGunbarrelHoleRadius = 64.0f;
constexpr u32 kGunbarrelHoleBytes = 0x400; // the vertices and the list at the buffer's start
void createGunbarrelRenderHole(Vertex* out, s32 count);
Gfx_le* sub_GAME_7F01BFF8(Gfx_le* gdl, const Vertex* vertices, s32 count);
Vertex* titleGunbarrelHole(void); // null before the eye intro's set-up
Gfx_le* titleGunbarrelHoleList(void);

// The eye intro's figure: body 5 with head 78 at scale 0.18779343, its gun (object model 191)
// in the hand of switch 3, walking in on the animation at byte offset 16,708 of the animation
// data and turning to fire on the one at 17,048. Each animation step counts `gunbarrelTimer`:
// at 136 the second animation starts, at 212 it speeds up, at 230 the shot's sound plays and
// the gun's flash shows for that frame.
constexpr s32 kEyeIntroBody = 5;
constexpr s32 kEyeIntroHead = 78;
constexpr s32 kEyeIntroGunModel = 191;
constexpr u32 kEyeIntroWalkAnim = 16708;
constexpr u32 kEyeIntroFireAnim = 17048;
constexpr s32 kEyeIntroWalkLead = 68; // the walk starts this many frames before its end
constexpr s32 kEyeIntroFireCue = 136, kEyeIntroFasterCue = 212, kEyeIntroShotCue = 230;
constexpr s16 kEyeIntroShotSfx = 111;
constexpr u32 kEyeIntroTexturePoolBytes = 76800;
// The animation record at `offset` of the animation data, when an entry of the character
// animation table names it (the boot has fixed only those); null otherwise.
ModelAnimation* titleEyeIntroAnimation(u32 offset);
// One animation step of the figure (two a frame, one in PAL): true on the step the gun fires.
s32 titleEyeIntroStep(void);
// Whether the gun's flash shows in this frame's drawing.
s32 titleEyeIntroFlashShown(void);
// The figure and its gun in the eye intro's perspective (nothing when the figure is missing).
Gfx_le* insert_tolv_eye_intro(Gfx_le* gdl);
// Forgets the figure's files in the front end's buffer (their descriptors point nowhere).
void eyeIntroForgetFiles(void);

s32 isGunBarrelInMode2(void);
s32 isGunBarrelInMode9(void);
Gfx_le* retrieve_display_wendmark_logo(Gfx_le* gdl);
Gfx_le* renderGunbarrelEyeIntroSequence(Gfx_le* gdl);
Gfx_le* titleRenderFolderMenuBackgroundLines(Gfx_le* gdl, const u8* image, s32 xoffset,
                                             FolderSelectColour top, FolderSelectColour bottom);
// The full-screen black rectangle of the eye intro's fade.
Gfx_le* sub_GAME_7F007E70(Gfx_le* gdl, s32 alpha);
void reset_menutimer(void);
