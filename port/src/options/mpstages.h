#pragma once
// The multiplayer stage list in use: the game's 12 stages and, while "Game.CutContent" is on,
// the two left-out ones with built-in names, shown on the stage-select screen in pages of 12.
// Game thread (front end and stage load).
#include "game/menu/mp_stages.h"
#include "types.h"

// The stage-select page shown, 0-based.
extern s32 g_MpStagePage;

// Rebuilds the list from the game's rows and "Game.CutContent"; a page past the end becomes 0.
void mpStagesRebuild(void);
// The list (built on first use) and its length (12 or 14).
mp_stage_setup* mpStagesTable(void);
s32 mpStagesCount(void);
// (count + 11) / 12.
s32 mpStagesPageCount(void);
// The stage-select and options-screen names of entry i: the built-in name of an added stage,
// else the text bank's; null out of range or when the bank has no text.
const char* mpStageSelectText(s32 i);
const char* mpStageFolderText(s32 i);
// Once per front-end frame of the stage-select screen: turns the page from controller 1's
// presses or a Page Up/Page Down edge, wrapping; 1 when the page changed.
s32 mpStagesHandlePageInput(void);

// Test seam: the Page Up / Page Down key levels (null: the keyboard through SDL).
typedef void (*MpStagesKeySource)(s32* pageUp, s32* pageDown);
void mpStagesSetKeySourceForTest(MpStagesKeySource source);
