#pragma once
// Stand-in for the AI services the debug tools use: the patrol display flag, body and head
// loads, command lengths and the built-in AI list table. The AI module replaces it.
#include "types.h"

struct AIListRecord {
    u8* list; // null ends the table
    s32 id;
};

constexpr u8 AI_END = 4;

// The built-in (global) AI lists; its rows are data of the original program not known here,
// so it holds only the end row.
extern AIListRecord* g_GlobalAILists;

void set_show_patrols_flag(s32 flag);
s32 get_show_patrols_flag(void);
// Loads a body or head model file unless loaded; returns whether it loaded.
s32 load_body_head_if_not_loaded(s32 num);
// Byte length of the AI command at `offset`.
s32 chraiitemsize(const u8* list, s32 offset);

// What the stand-in saw, for tests: the body and head numbers asked for, in order.
extern s32 g_ChraiStandInLoads[64];
extern s32 g_ChraiStandInLoadCount;
