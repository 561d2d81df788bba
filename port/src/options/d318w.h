#pragma once
// A detect-only watchdog for known stuck guard scripts: a character held in its attack action
// at a known place of a known stage AI list. It confirms a signature after 600 ticks, reports
// every 360 while it holds, re-arms after 600 ticks without it, and only writes to standard
// error. Game thread.
#include "types.h"

struct ChrRecord;

struct D318WEntry {
    u32 listid;           // AI list id
    s32 off_min, off_max; // script offsets, off_max exclusive
    s32 ent;              // the attack's entity id, -1 any
    s32 target_alive_chr; // a character number that must be alive, -1 none
    const char* tag;
};

// 1 when the character runs the entry's list at an offset in its range, attacking (not with
// attack type bit 0x20) the entry's entity.
s32 d318wMatches(const D318WEntry* entry, ChrRecord* chr);
// Once per logic tick. QF_D318W beginning with '0' turns it off (read once).
void d318WatchdogTick(void);

// Test seams: the table's entries, and forgetting all run state (not the switch).
const D318WEntry* d318wEntry(s32 i);
s32 d318wEntryCount(void);
void d318wResetForTest(void);
