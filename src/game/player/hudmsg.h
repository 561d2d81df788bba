#pragma once
// Stand-in for the heads-up messages: a bottom message is noted in the stand-in trace and kept
// as the last one shown; nothing is queued or drawn. The heads-up display module replaces it.
#include "types.h"

// Shows a text in the bottom message area with a font pair.
void hudmsgBottomShow(char* text, s32 font, s32 font2);
// The same with the default heads-up font.
void hudmsgBottomShow(const char* text);
void jp_hudmsgBottomShow(char* text);
// The top message area; noted as "hudmsgTopShow" and kept as the last top text.
void hudmsgTopShow(char* text);
const char* hudmsgStandInLastTop(void);
// Turns the messages off for a reason bit (noted as "hudmsgsSetOff"), or back on.
void hudmsgsSetOff(s32 reason);
void hudmsgsSetOn(s32 reason);
// The last bottom text shown (empty before any) and how many were shown; for tests.
const char* hudmsgStandInLastBottom(void);
const char* hudmsgBottomLast(void);
s32 hudmsgStandInBottomCount(void);
void hudmsgStandInReset(void);
