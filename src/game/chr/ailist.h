#pragma once
// AI lists: the byte-coded scripts of guards, background runners, vehicles and aircraft. The
// command lengths, the run loop with its jumps and list switches, label search, the lookups of
// lists by id and the special character and pad ids. The commands of the character's own state
// are aicmd_flow.h, the tests aicmd_tests.h, the actions aicmd_actions.h and those that drive
// the world aicmd_world.h. Game thread only.
#include "types.h"

struct ChrRecord;
struct AIRecord;
struct PadRecord;
struct ObjectRecord;

// One row of an AI-list table; a null `list` ends the table. `size` counts the bytes from
// `list` to the end of the block holding it (the loaded setup file, a built-in list's bytes),
// so that no read of the list leaves that block; 0 when not known (the list is then read
// until its end command).
struct AIListRecord {
    u8* list;
    s32 id;
    u32 size;
};

// The commands the run loop itself treats specially.
enum AI_CMD : u8 {
    AI_GotoNext = 0,
    AI_GotoFirst = 1,
    AI_Label = 2,
    AI_Yield = 3,
    AI_EndList = 4,
    AI_SetChrAiList = 5,
    AI_SetReturnAiList = 6,
    AI_Return = 7,
    AI_PRINT = 173,
};
constexpr u8 AI_END = AI_EndList;
constexpr s32 kAiCommandCount = 253;        // opcodes 0 to 252; any above is one byte
constexpr s32 kAiStageListFirst = 1025;     // lower ids name built-in lists
constexpr s32 kAiMaxCommandsPerRun = 10000; // a run that never yields is cut here
// Commands that make something (aicmdActionsCreates) one run carries out; later ones in the
// same run fall through as failed tries, so a list that loops on a give makes this many at most.
constexpr s32 kAiMaxCreationsPerRun = 64;

// The special character ids.
constexpr s32 kChrIdPlayer = 248;
constexpr s32 kChrIdFirstClone = 249;
constexpr s32 kChrIdSeeShot = 250;
constexpr s32 kChrIdSeeDie = 251;
constexpr s32 kChrIdPreset = 252;
constexpr s32 kChrIdSelf = 253;
constexpr s32 kPadIdPreset = 9000;
constexpr s32 kPadIdBoundFirst = 10000;

// The built-in lists (ids 0 to 17), ended by a null row.
extern AIListRecord* g_GlobalAILists;

// Runs the list of a character (type PROP_TYPE_CHR, entity a ChrRecord) or of a vehicle or
// aircraft (PROP_TYPE_OBJ, entity an object record of setup type PROPDEF_VEHICHLE or
// PROPDEF_AIRCRAFT); any other object or type is ignored.
void ai(void* entity, s32 type);
// One run over a list held in the three fields given: the form a vehicle or aircraft uses,
// where `chr` is null and `object` the vehicle's or aircraft's record.
void aiRunEntity(ChrRecord* chr, AIRecord** ailist, u16* aioffset, s16* aireturnlist,
                 ObjectRecord* object = nullptr);

// A list's place between runs is a 16-bit offset: the offset after a yield may be this at most.
constexpr u32 kAiMaxResumeOffset = 0xFFFF;
// For the setup check: the first of `count` stage lists at the offsets `starts` of a block of
// `size` bytes that yields where the offset after the yield exceeds kAiMaxResumeOffset, on its
// walk from its start to its end command or the command the block cuts (which holds every
// command a run reaches); -1 when none does.
s32 ailistFirstUnresumable(const u8* block, u32 size, const u32* starts, s32 count);

// Makes the label tables of the lists in use (the stage's table and the built-in one), so that
// a jump is one lookup instead of a walk over the list; the setup load calls it once the
// stage's lists are in place. A table put in use since (another table pointer) is searched by
// walking, as is a search from an offset that no walk from its list's start reaches.
void ailistIndexLabels(void);

// Ids above 1024 in the stage's table, others among the built-in lists; first match; null when
// there is none.
AIRecord* ailistFindById(s32 id);
// The id of a list and whether it is built-in (stage table searched first); -1 when in neither
// table, `isGlobalAIList` then left alone.
s32 chraiGetAIListID(AIRecord* list, s32* isGlobalAIList);
// The offset of the first label `label` at or after `offset`; 0 when the list ends first.
s32 chraiGoToLabel(AIRecord* list, s32 offset, u8 label);
// The byte length of the command at `offset`.
s32 chraiitemsize(const u8* list, s32 offset);

s32 chrResolveId(ChrRecord* self, s32 id);
// 9000 names the character's pad preset; pad ids are unsigned 16-bit.
s32 chrResolvePadId(ChrRecord* self, s32 pad);
// A live slot with the resolved number, else a background runner with it, else null.
ChrRecord* chrFindById(ChrRecord* self, s32 id);
// The pad a pad operand names (9000 resolved against `self`, bound pads from 10000), or null
// when the id lies beyond its table.
PadRecord* chraiGetPad(ChrRecord* self, s32 pad);

// Stage start: a list whose run is cut logs that once per stage. The counts not yet reported
// are reported first.
void chraiResetRunLog(void);
// Once a frame with the ticks it covers: every ten seconds of play in which runs were cut or
// creations refused, one line with their counts.
void chraiCountPlayTicks(s32 ticks);
// Lines logged for cut runs since the process started (for tests).
s32 chraiCutRunsLogged(void);
