#include "game/chr/ailist.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/system.h"
#include "region.h"
#include "game/chr/aicmd_actions.h"
#include "game/chr/aicmd_flow.h"
#include "game/chr/aicmd_tests.h"
#include "game/chr/aicmd_world.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/setup.h"

namespace {

constexpr u8 kAiPlayAnimation = 10; // the one action command the run loop carries out itself

// Length of every command, opcode included. AI_PRINT (173) has no fixed length: one byte in a
// built-in list, its text and the zero after it in a stage list.
constexpr u8 kCommandLength[kAiCommandCount] = {
    2, 2, 2, 1, 1, 4, 3, 1, 1, 1, 9, 2, 1, 1,  2,  2, // 0-15
    2, 2, 2, 2, 6, 6, 6, 6, 4, 4, 2, 5, 3, 1,  3,  3, // 16-31
    2, 1, 1, 2, 4, 1, 1, 2, 2, 2, 2, 2, 3, 3,  3,  2, // 32-47
    3, 3, 2, 1, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2,  2,  2, // 48-63
    3, 2, 2, 2, 4, 2, 2, 3, 3, 3, 3, 4, 4, 7,  7,  5, // 64-79
    5, 4, 6, 6, 5, 4, 3, 3, 4, 3, 3, 3, 3, 3,  2,  2, // 80-95
    2, 2, 2, 2, 3, 4, 2, 2, 4, 3, 3, 3, 4, 3,  3,  3, // 96-111
    3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 4, 4,  3,  3, // 112-127
    3, 2, 2, 2, 3, 2, 2, 2, 2, 3, 2, 3, 2, 2,  2,  3, // 128-143
    3, 2, 2, 2, 2, 2, 3, 3, 3, 4, 5, 5, 6, 5,  5,  6, // 144-159
    6, 6, 7, 6, 6, 7, 6, 6, 7, 2, 3, 3, 4, 0,  1,  1, // 160-175
    1, 1, 2, 5, 5, 1, 1, 3, 1, 1, 2, 4, 4, 12, 11, 9, // 176-191
    8, 5, 3, 3, 4, 5, 6, 6, 6, 2, 5, 2, 5, 5,  2,  2, // 192-207
    4, 2, 1, 1, 3, 6, 4, 2, 1, 5, 1, 1, 2, 1,  1,  2, // 208-223
    3, 3, 4, 2, 2, 3, 5, 2, 2, 1, 1, 2, 1, 1,  13, 1, // 224-239
    2, 2, 3, 2, 4, 2, 1, 3, 3, 1, 1, 1, 2,            // 240-252
};

constexpr u32 kUnbounded = UINT32_MAX;

// The head that vehicle and aircraft records share: the 144-byte object record, which starts
// with its setup header, then the list fields.
struct ObjectAiHead {
    PropDefHeaderRecord header;
    u8 object_[140];
    AIRecord* ailist;
    u16 aioffset;
    s16 aireturnlist;
};
static_assert(offsetof(ObjectAiHead, ailist) == 144 && offsetof(ObjectAiHead, aioffset) == 152 &&
              offsetof(ObjectAiHead, aireturnlist) == 154);

struct ListLabels;

// Where a list may be read: up to `size` bytes from its start, whether AI_PRINT is one byte,
// and the list's label table when it has one.
struct ListBlock {
    const u8* list;
    u32 size;
    bool builtin;
    const ListLabels* labels = nullptr;
};

// The labels of a list on its walk from its start, made when its table is put in use: where
// each command of that walk begins (up to its end command, or the command its block cuts), each
// label's first label command and the later ones. A search from an offset of that walk is then
// one lookup (two when the label comes again); from any other offset (one inside a command,
// past the walk's end) it walks as before.
struct ListLabels {
    const u8* list = nullptr;
    u32 end = 0;                  // where the walk stops: its end command or a cut command
    std::vector<u64> starts;      // bit n: a command of the walk starts at offset n (n <= end)
    std::array<u16, 256> first{}; // each label's first offset, kNoLabel when it has none
    std::vector<u32> again;       // the other occurrences: label << 16 | offset, ascending
};

// Walks this long or longer keep searching command by command.
constexpr u32 kLabelWalkLimit = 0xFFFF;
constexpr u16 kNoLabel = 0xFFFF;

struct LabelTables {
    const AIListRecord* stage = nullptr;
    const AIListRecord* global = nullptr;
    std::vector<ListLabels> stageRows, globalRows; // by row; a list without a table: no `list`
};
// Never destroyed: the game thread may still run lists while the process exits.
LabelTables& s_labelTables = *new LabelTables;

const AIListRecord* stageTable() {
    return static_cast<const AIListRecord*>(g_CurrentSetup.ailists);
}

const AIListRecord* findRow(const AIListRecord* table, const u8* list) {
    for (const AIListRecord* row = table; row != nullptr && row->list != nullptr; row++) {
        if (row->list == list) {
            return row;
        }
    }
    return nullptr;
}

// Row `row` of `table`'s label table, when `table` is the one the tables were made for.
const ListLabels* labelsOf(const AIListRecord* table, const AIListRecord* made,
                           const std::vector<ListLabels>& rows, const AIListRecord* row) {
    const size_t i = static_cast<size_t>(row - table);
    return table == made && i < rows.size() && rows[i].list == row->list ? &rows[i] : nullptr;
}

ListBlock blockOf(const u8* list) {
    const LabelTables& t = s_labelTables;
    if (const AIListRecord* row = findRow(stageTable(), list)) {
        return {list, row->size != 0 ? row->size : kUnbounded, false,
                labelsOf(stageTable(), t.stage, t.stageRows, row)};
    }
    if (const AIListRecord* row = findRow(g_GlobalAILists, list)) {
        return {list, row->size != 0 ? row->size : kUnbounded, true,
                labelsOf(g_GlobalAILists, t.global, t.globalRows, row)};
    }
    return {list, kUnbounded, false};
}

// The command's length, or 0 when the block ends inside it.
s32 itemSize(const ListBlock& b, s32 offset) {
    const u32 at = static_cast<u32>(offset);
    if (at >= b.size) {
        return 0;
    }
    const u8 op = b.list[at];
    if (op >= kAiCommandCount) {
        return 1;
    }
    if (op == AI_PRINT) {
        if (b.builtin) {
            return 1;
        }
        u32 end = at + 1;
        while (end < b.size && b.list[end] != 0) {
            end++;
        }
        return end < b.size ? static_cast<s32>(end - at + 1) : 0;
    }
    const u32 len = kCommandLength[op];
    return len <= b.size - at ? static_cast<s32>(len) : 0;
}

// The label table of a list in its block: the walk from its start, command by command, as a
// search takes it. None for a list read up to its end command only, or walking too far.
ListLabels walkLabels(const ListBlock& b) {
    ListLabels t;
    if (b.size == kUnbounded) {
        return t;
    }
    t.first.fill(kNoLabel);
    u32 at = 0;
    for (;;) {
        if (at >= kLabelWalkLimit) {
            return ListLabels{};
        }
        if ((at >> 6) >= t.starts.size()) {
            t.starts.resize((at >> 6) + 1, 0);
        }
        t.starts[at >> 6] |= u64{1} << (at & 63);
        const s32 len = itemSize(b, static_cast<s32>(at));
        if (len == 0) {
            break;
        }
        const u8 op = b.list[at];
        if (op == AI_Label) {
            const u8 label = b.list[at + 1];
            if (t.first[label] == kNoLabel) {
                t.first[label] = static_cast<u16>(at);
            } else {
                t.again.push_back(u32{label} << 16 | at);
            }
        }
        if (op == AI_EndList) {
            break;
        }
        at += static_cast<u32>(len);
    }
    t.end = at;
    std::sort(t.again.begin(), t.again.end());
    t.list = b.list;
    return t;
}

s32 goToLabel(const ListBlock& b, s32 offset, u8 label) {
    if (const ListLabels* t = b.labels) {
        const u32 at = static_cast<u32>(offset);
        if (offset >= 0 && at <= t->end && (t->starts[at >> 6] >> (at & 63) & 1) != 0) {
            const u16 first = t->first[label];
            if (first == kNoLabel || first >= at) {
                return first == kNoLabel ? 0 : first;
            }
            const u32 key = u32{label} << 16 | at;
            const auto it = std::lower_bound(t->again.begin(), t->again.end(), key);
            return it != t->again.end() && (*it >> 16) == label ? static_cast<s32>(*it & 0xFFFF) : 0;
        }
    }
    for (;;) {
        const s32 len = itemSize(b, offset);
        if (len == 0) {
            return 0; // the block ends first: as the end command
        }
        const u8 op = b.list[offset];
        if (op == AI_Label && b.list[offset + 1] == label) {
            return offset;
        }
        if (op == AI_EndList) {
            return 0;
        }
        offset += len;
    }
}

s16 readS16(const u8* p) {
    return static_cast<s16>(static_cast<u16>(p[0] << 8 | p[1]));
}

// Lists whose run was cut this stage: each is logged once.
constexpr s32 kCutLogRows = 64;
s32 s_cutLogged[kCutLogRows];
s32 s_cutLoggedCount = 0;
s32 s_cutLinesTotal = 0;

// What the ten-second line reports: the play ticks counted so far, the runs cut and the
// creating commands refused in them.
s32 s_reportTicks = 0;
s32 s_reportCut = 0;
s32 s_reportRefused = 0;

void reportCounts() {
    if (s_reportCut > 0 || s_reportRefused > 0) {
        sysLogPrintf(LOG_NOTE,
                     "ai: in %d ticks of play, %d runs cut after %d commands, %d creating commands refused",
                     s_reportTicks, s_reportCut, kAiMaxCommandsPerRun, s_reportRefused);
    }
    s_reportTicks = 0;
    s_reportCut = 0;
    s_reportRefused = 0;
}

void logCutRun(const u8* list, s32 commands, s32 offset) {
    s_reportCut++;
    s32 global = 0;
    const s32 id = chraiGetAIListID(reinterpret_cast<AIRecord*>(const_cast<u8*>(list)), &global);
    for (s32 i = 0; i < s_cutLoggedCount; i++) {
        if (s_cutLogged[i] == id) {
            return;
        }
    }
    if (s_cutLoggedCount < kCutLogRows) {
        s_cutLogged[s_cutLoggedCount++] = id;
    }
    s_cutLinesTotal++;
    sysLogPrintf(LOG_WARNING, "ai: list %d: no yield after %d commands (offset %d), run ended", id, commands,
                 offset);
}

} // namespace

void ailistIndexLabels(void) {
    LabelTables& t = s_labelTables;
    t.stage = nullptr; // no table is in force while they are made
    t.global = nullptr;
    const auto make = [](const AIListRecord* table, std::vector<ListLabels>& rows) {
        rows.clear();
        for (const AIListRecord* row = table; row != nullptr && row->list != nullptr; row++) {
            rows.push_back(walkLabels(blockOf(row->list)));
        }
    };
    make(stageTable(), t.stageRows);
    make(g_GlobalAILists, t.globalRows);
    t.stage = stageTable();
    t.global = g_GlobalAILists;
}

s32 ailistFirstUnresumable(const u8* block, u32 size, const u32* starts, s32 count) {
    // The last yield on the walk on from each command start, found once: walks that meet go on
    // together, so the check takes one pass over the block whatever the lists share.
    constexpr u32 kUnknown = UINT32_MAX, kNone = UINT32_MAX - 1;
    if (count <= 0) {
        return -1;
    }
    std::vector<u32> lastYield(size, kUnknown);
    std::vector<u32> walk;
    const ListBlock b{block, size, false};
    for (s32 i = 0; i < count; i++) {
        walk.clear();
        u32 last = kNone;
        for (u32 at = starts[i]; at < size;) {
            if (lastYield[at] != kUnknown) {
                last = lastYield[at];
                break;
            }
            walk.push_back(at);
            const s32 len = itemSize(b, static_cast<s32>(at));
            if (len == 0 || block[at] == AI_EndList) {
                break;
            }
            at += static_cast<u32>(len);
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            if (last == kNone && block[*it] == AI_Yield) {
                last = *it;
            }
            lastYield[*it] = last;
        }
        if (last != kNone && last - starts[i] + 1 > kAiMaxResumeOffset) {
            return i;
        }
    }
    return -1;
}

AIRecord* ailistFindById(s32 id) {
    const AIListRecord* table = id >= kAiStageListFirst ? stageTable() : g_GlobalAILists;
    for (const AIListRecord* row = table; row != nullptr && row->list != nullptr; row++) {
        if (row->id == id) {
            return reinterpret_cast<AIRecord*>(row->list);
        }
    }
    return nullptr;
}

s32 chraiGetAIListID(AIRecord* list, s32* isGlobalAIList) {
    const u8* bytes = reinterpret_cast<const u8*>(list);
    if (const AIListRecord* row = findRow(stageTable(), bytes)) {
        *isGlobalAIList = 0;
        return row->id;
    }
    if (const AIListRecord* row = findRow(g_GlobalAILists, bytes)) {
        *isGlobalAIList = 1;
        return row->id;
    }
    return -1;
}

s32 chraiGoToLabel(AIRecord* list, s32 offset, u8 label) {
    return goToLabel(blockOf(reinterpret_cast<const u8*>(list)), offset, label);
}

s32 chraiitemsize(const u8* list, s32 offset) {
    ListBlock b = blockOf(list);
    const s32 len = itemSize(b, offset);
    return len; // 0 only where the command runs past its block
}

s32 chrResolveId(ChrRecord* self, s32 id) {
    switch (id) {
    case kChrIdPlayer: {
        const PropRecord* body = getCurrentPlayerProp();
        if (body != nullptr && body->type == PROP_TYPE_CHR && body->chr != nullptr) {
            return body->chr->chrnum;
        }
        return id;
    }
    case kChrIdFirstClone:
        return self != nullptr ? self->chrnum + 10000 : -1;
    case kChrIdSeeShot:
        return self != nullptr ? self->chrseeshot : -1;
    case kChrIdSeeDie:
        return self != nullptr ? self->chrseedie : -1;
    case kChrIdPreset:
        return self != nullptr ? self->chrpreset1 : -1;
    case kChrIdSelf:
        return self != nullptr ? self->chrnum : -1;
    default:
        return id;
    }
}

s32 chrResolvePadId(ChrRecord* self, s32 pad) {
    pad = static_cast<u16>(pad);
    if (pad == kPadIdPreset && self != nullptr) {
        return static_cast<u16>(self->padpreset1);
    }
    return pad;
}

ChrRecord* chrFindById(ChrRecord* self, s32 id) {
    const s32 num = chrResolveId(self, id);
    if (num < 0) {
        return nullptr;
    }
    if (ChrRecord* chr = chrFindByLiteralId(num)) {
        return chr;
    }
    for (s32 i = 0; g_ActiveChrs != nullptr && i < g_ActiveChrsCount; i++) {
        if (g_ActiveChrs[i].chrnum == num) {
            return &g_ActiveChrs[i];
        }
    }
    return nullptr;
}

PadRecord* chraiGetPad(ChrRecord* self, s32 pad) {
    return setupGetPad(chrResolvePadId(self, pad));
}

void aiRunEntity(ChrRecord* chr, AIRecord** ailist, u16* aioffset, s16* aireturnlist, ObjectRecord* object) {
    const u8* list = reinterpret_cast<const u8*>(*ailist);
    if (list == nullptr) {
        return;
    }
    ListBlock b = blockOf(list);
    s32 offset = *aioffset;
    const auto switchTo = [&](AIRecord* next) {
        list = reinterpret_cast<const u8*>(next);
        b = blockOf(list);
        offset = 0;
    };
    s32 creations = 0;
    for (s32 done = 0;; done++) {
        if (done == kAiMaxCommandsPerRun) {
            logCutRun(list, done, offset);
            return;
        }
        const s32 len = itemSize(b, offset);
        if (len == 0) {
            return; // cut by the end of its block: ends as the end command does
        }
        const u8* cmd = list + offset;
        switch (cmd[0]) {
        case AI_GotoNext:
            offset = goToLabel(b, offset, cmd[1]);
            break;
        case AI_GotoFirst:
            offset = goToLabel(b, 0, cmd[1]);
            break;
        case AI_Yield:
            *ailist = reinterpret_cast<AIRecord*>(const_cast<u8*>(list));
            *aioffset = static_cast<u16>(offset + 1);
            return;
        case AI_EndList:
            return;
        case AI_SetChrAiList: {
            const s16 id = readS16(cmd + 2);
            if (cmd[1] == kChrIdSelf) {
                AIRecord* next = ailistFindById(id);
                if (next == nullptr) {
                    return;
                }
                switchTo(next);
                break;
            }
            if (ChrRecord* target = chrFindById(chr, cmd[1])) {
                target->sleep = 0;
                target->ailist = ailistFindById(id);
                target->aioffset = 0;
            }
            offset += len;
            break;
        }
        case kAiPlayAnimation: {
            // Frame 0xFFFF: from the start, or to the end.
            const u16 id = static_cast<u16>(readS16(cmd + 1));
            const u16 start = static_cast<u16>(readS16(cmd + 3));
            const u16 end = static_cast<u16>(readS16(cmd + 5));
            const s32 from = start == 0xFFFF ? 0 : start, to = end == 0xFFFF ? -1 : end;
            if (chr != nullptr) {
                check_if_able_to_then_perform_animation(chr, id, from, to, cmd[7], cmd[8]);
            } else if (object != nullptr) {
                aircraftPlayAnimation(object, id, from, to, cmd[8]);
            }
            offset += len;
            break;
        }
        case AI_SetReturnAiList:
            *aireturnlist = readS16(cmd + 1);
            offset += len;
            break;
        case AI_Return: {
            AIRecord* next = ailistFindById(*aireturnlist);
            if (next == nullptr) {
                return;
            }
            switchTo(next);
            break;
        }
        default: {
            const AiRunner runner{chr, object};
            s32 label = kAiNoJump;
            if (aicmdActionsCreates(cmd[0]) && creations++ >= kAiMaxCreationsPerRun) {
                s_reportRefused++; // as a try that failed
            } else if (!aicmdFlowRun(runner, cmd, &label) && !aicmdTestsRun(runner, cmd, &label) &&
                       !aicmdActionsRun(runner, cmd, &label)) {
                aicmdWorldRun(runner, cmd, &label);
            }
            offset = label != kAiNoJump ? goToLabel(b, offset, static_cast<u8>(label)) : offset + len;
            break;
        }
        }
    }
}

void ai(void* entity, s32 type) {
    if (entity == nullptr) {
        return;
    }
    if (type == PROP_TYPE_CHR) {
        auto* chr = static_cast<ChrRecord*>(entity);
        aiRunEntity(chr, &chr->ailist, &chr->aioffset, &chr->aireturnlist);
        return;
    }
    if (type == PROP_TYPE_OBJ) {
        const u8 setupType = static_cast<PropDefHeaderRecord*>(entity)->type;
        if (setupType == PROPDEF_VEHICHLE || setupType == PROPDEF_AIRCRAFT) {
            auto* obj = static_cast<ObjectAiHead*>(entity);
            aiRunEntity(nullptr, &obj->ailist, &obj->aioffset, &obj->aireturnlist,
                        reinterpret_cast<ObjectRecord*>(obj));
        }
    }
}

void chraiResetRunLog(void) {
    reportCounts();
    s_cutLoggedCount = 0;
}

void chraiCountPlayTicks(s32 ticks) {
    s_reportTicks += ticks > 0 ? ticks : 0;
    if (s_reportTicks >= 10 * static_cast<s32>(g_region.ticksPerSecond)) {
        reportCounts();
    }
}

s32 chraiCutRunsLogged(void) {
    return s_cutLinesTotal;
}
