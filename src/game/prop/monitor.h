#pragma once
// Stand-in for the monitor screens: the state of one screen and the stage's default
// controllers that set-up copies into each screen. No script runs and nothing is drawn.
#include "types.h"

struct sImageTableEntry;

struct MonitorRecord {
    u32* cmdlist;
    u16 offset;
    s16 pause60; // negative: no pause
    u32 pad_;
    sImageTableEntry* tconfig; // a value up to 99 is an image number
    f32 rot;
    f32 xscale, xscalefrac, xscaleinc, xscaleold, xscalenew;
    f32 yscale, yscalefrac, yscaleinc, yscaleold, yscalenew;
    f32 xmid, xmidfrac, xmidinc, xmidold, xmidnew;
    f32 ymid, ymidfrac, ymidinc, ymidold, ymidnew;
    u8 red, redold, rednew, green, greenold, greennew, blue, blueold, bluenew, alpha, alphaold, alphanew;
    f32 colfrac, colinc;
};
static_assert(sizeof(MonitorRecord) == 128);

// The stage's working copies, refreshed from the initial values at every stage load.
extern MonitorRecord g_MonitorAnimController;
extern u8 g_UnknownAnimController[112];
extern const MonitorRecord g_InitialMonitorAnimController;
extern const u8 g_InitialUnknownAnimController[112];

// The solid black screen a destroyed monitor shows; here its words are not known yet, so it
// is only the address a screen is pointed at.
extern u32 monAnim33BlackSolid[4];

// Sets a screen's script by its number; here it only notes "monitorSetImageByNum <image>".
void monitorSetImageByNum(MonitorRecord* monitor, s32 image);
