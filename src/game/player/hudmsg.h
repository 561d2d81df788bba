#pragma once
// The heads-up text messages: the bottom line's queue (pickups, cheats, mission texts), the
// top dialogue line's queue, their timers, suppression bits and drawing. Game thread only.
#include "PR/gbi_types.h"
#include "types.h"

// ---- bottom messages ----
constexpr s32 kBottomMsgSlots = 5;
constexpr s32 kBottomMsgChars = 101; // 100 and the terminator
constexpr s32 kTopMsgSlots = 2;
constexpr s32 kTopMsgChars = 151; // 150 and the terminator

// Solo play queues in all five slots; in multiplayer slot n is player n's.
extern char stringbuffer_lowerleft[kBottomMsgSlots][kBottomMsgChars];
// Each slot's font pair: console addresses of the font and character-table pointers.
extern s32 stringbuffer_lowerleft_font[kBottomMsgSlots][2];
extern s32 display_statusbar;            // messages queued (solo)
extern s32 status_bar_text_buffer_index; // the slot shown (solo)

// Queues a text (up to 100 characters) with a font pair. Solo: dropped while five wait.
// Multiplayer: replaces the current player's message and shows it for the long time.
void hudmsgBottomShow(char* text, s32 font, s32 font2);
// The same with the standard heads-up font.
void hudmsgBottomShow(const char* text);
void jp_hudmsgBottomShow(char* text);
// Per-frame timer step of the bottom messages (nothing while suppressed or the multiplayer
// menu is open).
void tolvviewIntroCameraTextTick(void);
// The current player's bottom message, when one is timed, none of the suppression bits is set
// and the multiplayer menu is closed.
Gfx_le* hudmsgBottomRender(Gfx_le* gdl);
// Clears the suppression bits, the timer and the queue.
void tolvviewResetIntroCameraMessageDialogs(void);
// Clears or sets suppression bits of the current player (any set bit hides the messages).
void hudmsgsSetOn(s32 bits);
void hudmsgsSetOff(s32 bits);

// ---- top messages ----
constexpr s32 PLAYERFLAG_LOCKCONTROLS = 0x01;
constexpr s32 PLAYERFLAG_NOCONTROL = 0x02;
constexpr s32 PLAYERFLAG_NOTIMER = 0x04;

extern char stringbuffer_top[kTopMsgSlots][kTopMsgChars];
extern s32 upper_text_buffer_index;   // messages queued
extern s32 display_upper_text_window; // the slot shown
extern s32 upper_text_window_timer;   // ticks left, -1 none
extern s32 g_UpperTextDisplayFlag;    // PLAYERFLAG bits; any set hides the top text

// Queues a text (up to 150 characters); dropped while two wait.
void hudmsgTopShow(char* text);
// Per-frame timer step (nothing while a flag bit is set or the multiplayer menu is open).
void tolvviewUpperTextWindowTimerTick(void);
// The top message, or with the debug position display the player's room, position and heading.
Gfx_le* sub_GAME_7F08AAE8(Gfx_le* gdl);
void tolvviewResetUpperTextDisplay(void);
void tolvviewSetUpperTextDisplayFlag(s32 flag);
void tolvviewClearUpperTextDisplayFlag(s32 bits);

// The text of the top message shown now, or null when none is timed.
const char* hudmsgTopCurrent(void);
// The current player's bottom message shown now, or null when none is timed.
const char* hudmsgBottomCurrent(void);
