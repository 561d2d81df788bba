#pragma once
// Stand-in for the heads-up messages: a bottom message is noted in the stand-in trace and kept
// as the last one shown; nothing is queued or drawn. The heads-up display module replaces it.
#include "types.h"

// Shows a text in the bottom message area with a font pair.
void hudmsgBottomShow(char* text, s32 font, s32 font2);
// The same with the default heads-up font.
void hudmsgBottomShow(const char* text);
void jp_hudmsgBottomShow(char* text);
// The last bottom text shown (empty before any) and how many were shown; for tests.
const char* hudmsgStandInLastBottom(void);
const char* hudmsgBottomLast(void);
s32 hudmsgStandInBottomCount(void);
void hudmsgStandInReset(void);
