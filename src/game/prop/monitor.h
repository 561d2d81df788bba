#pragma once
// Monitor screens: the small script language that scrolls, zooms, turns and tints a picture,
// its built-in scripts, the screen quad drawn on a model node, and the frame's tracers.
#include "PR/gbi_types.h"
#include "types.h"

struct sImageTableEntry;
struct Model;
struct ModelNode;
struct ModelFileHeader;
struct ModelSkeleton;

// Opcodes; operands follow as whole words. Sizes in 1/1024 of the picture, angles in 1/65536
// of a turn, durations in ticks, colours packed 0xRRGGBBAA.
enum TVCMD : u32 {
    TVCMD_STOPSCROLL = 0,
    TVCMD_SCROLLRELX = 1,
    TVCMD_SCROLLRELY = 2,
    TVCMD_SCROLLABSX = 3,
    TVCMD_SCROLLABSY = 4,
    TVCMD_SCALEABSX = 5,
    TVCMD_SCALEABSY = 6,
    TVCMD_SETTEXTURE = 7,
    TVCMD_PAUSE = 8,
    TVCMD_SETCMDLIST = 9,
    TVCMD_RANDSETCMDLIST = 10,
    TVCMD_RESTART = 11,
    TVCMD_YIELD = 12,
    TVCMD_SETCOLOUR = 13,
    TVCMD_ROTATEABS = 14,
    TVCMD_ROTATEREL = 15,
};

struct MonitorRecord {
    const u32* cmdlist;
    u16 offset;  // words
    s16 pause60; // negative: no pause runs
    u32 pad_;
    sImageTableEntry* tconfig; // a value up to 99 is a picture number
    f32 rot;                   // radians, [0, 2π)
    f32 xscale, xscalefrac, xscaleinc, xscaleold, xscalenew;
    f32 yscale, yscalefrac, yscaleinc, yscaleold, yscalenew;
    f32 xmid, xmidfrac, xmidinc, xmidold, xmidnew;
    f32 ymid, ymidfrac, ymidinc, ymidold, ymidnew;
    u8 red, redold, rednew, green, greenold, greennew, blue, blueold, bluenew, alpha, alphaold, alphanew;
    f32 colfrac, colinc;
};
static_assert(sizeof(MonitorRecord) == 128);

constexpr s32 kMonitorScriptCount = 52;
constexpr s32 kMonitorChainCount = 35;
constexpr s32 kMonitorImageCount = 50;

// Script n of the numbering the setup records and the AI lists use, entry n of the chain
// table the jumps use; null outside them.
const u32* monitorScript(s32 n);
const u32* monitorChainScript(s32 n);
// The solid black a destroyed monitor shows.
extern const u32 monAnim33BlackSolid[];
// The two held-item screens' first scripts.
extern const u32 monAnim34[];
extern const u32 monAnim35Taser[];

// The stage's working copies, refreshed from the initial values at every stage load.
extern MonitorRecord g_MonitorAnimController;
extern MonitorRecord g_UnknownAnimController;
extern const MonitorRecord g_InitialMonitorAnimController;
extern const MonitorRecord g_InitialUnknownAnimController;
extern const MonitorRecord g_InitialTaserAnimController;

// The skeletons of the one- and four-screen consoles; only their addresses are compared.
extern ModelSkeleton skeleton_console_one_screen;
extern ModelSkeleton skeleton_console_four_screen;

// Starts script n from its first command (script 0 for a number outside the table); the
// picture, colour and glides carry over.
void monitorSetImageByNum(MonitorRecord* screen, s32 n);
void save_ptr_monitor_ani_code_to_obj_ani_slot(MonitorRecord* screen, const u32* script);
void save_img_index_to_obj_ani_slot(MonitorRecord* screen, sImageTableEntry* image);

// Runs the screen's script for this frame, moves its glides and draws it on the node (a
// display-list node with collision; any other node: nothing runs and gdl comes back as is).
Gfx_le* process_monitor_animation_microcode(Model* model, ModelNode* node, MonitorRecord* screen, Gfx_le* gdl,
                                            s32 depthMode, s32 opaqueFormat);
// The script run and glide update alone (what a draw does before the quad).
void monitorRunScript(MonitorRecord* screen);
void monitorUpdateGlides(MonitorRecord* screen);

// 0 for a console's screen nodes, which damage must not deform; 1 for every other node.
s32 sub_GAME_7F04B590(ModelFileHeader* header, ModelNode* node);

// Every tracer of the frame: characters', autoguns' and other players' bodies'.
Gfx_le* weaponRenderTracers(Gfx_le* gdl);
