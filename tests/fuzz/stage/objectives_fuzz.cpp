// Objectives: a record list laid out by the input (objective, criterion, tag, briefing and other
// records of their own lengths, on or off the link slots' boundary, numbers and text ids in and
// out of range) placed as the stage load places it, over a few tagged objects of fuzzed health,
// props and carrying; then fuzzed steps of stage flags, the debug toggle, difficulty, rooms
// entered, deposits, photographs, statuses, messages, briefing texts and the end of the stage.
// Statuses stay statuses, numbers outside the table answer as such, messages stay terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/romfixups.h"
#include "debug/debugmenu.h"
#include "game/lang/language.h"
#include "game/chr/chrslots.h"
#include "game/main/boss.h"
#include "game/player/hudmsg.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "gfx_builder.h"
#include "hudmsg_reader.h"
#include "players.h"
#include "romdata_builder.h"
#include "../fuzz_reader.h"

namespace {

using fz::Reader;

constexpr s32 kBank = 44;
constexpr u32 kTextBase = kBank * LANG_SLOTS;
constexpr u32 kBankSlots = 256;
constexpr int kObjects = 4;
constexpr int kMaxRecords = 48;
constexpr u16 kTagBase = 5;

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

bool isStatus(OBJECTIVESTATUS s) {
    return s == OBJECTIVESTATUS_INCOMPLETE || s == OBJECTIVESTATUS_COMPLETE || s == OBJECTIVESTATUS_FAILED;
}

std::string anyText(Reader& r, int longest) {
    std::string t;
    for (int k = 0, len = r.byte() % (longest + 1); k < len; k++) {
        const uint8_t b = r.byte();
        t.push_back(static_cast<char>(b == 0 ? 0x81 : b));
    }
    return t;
}

// Record types worth laying: every objective, tag and briefing kind, the end, a short and a long
// other record, and one past the table.
constexpr u8 kTypes[] = {
    PROPDEF_TAG,
    PROPDEF_OBJECTIVE_START,
    PROPDEF_OBJECTIVE_END,
    PROPDEF_OBJECTIVE_DESTROY_OBJECT,
    PROPDEF_OBJECTIVE_COMPLETE_CONDITION,
    PROPDEF_OBJECTIVE_FAIL_CONDITION,
    PROPDEF_OBJECTIVE_COLLECT_OBJECT,
    PROPDEF_OBJECTIVE_DEPOSIT_OBJECT,
    PROPDEF_OBJECTIVE_PHOTOGRAPH,
    PROPDEF_OBJECTIVE_NULL,
    PROPDEF_OBJECTIVE_ENTER_ROOM,
    PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM,
    PROPDEF_OBJECTIVE_COPY_ITEM,
    PROPDEF_WATCH_MENU_OBJECTIVE_TEXT,
    PROPDEF_LINK,
    PROPDEF_MULTI_MONITOR,
    PROPDEF_END,
    60,
};

struct World {
    ObjectRecord obj[kObjects]{};
    PropRecord prop[kObjects]{};
};

// A tag number the tags use most of the time, anything now and then.
u32 anyTag(Reader& r) {
    const uint8_t b = r.byte();
    return b < 224 ? kTagBase + b % 6 : r.u32();
}

u32 anyTextId(Reader& r) {
    const uint8_t b = r.byte();
    return b < 200 ? kTextBase + 0x28 + b % 10 : b < 230 ? kTextBase + b : r.u32();
}

// Lays one record at word `at`; returns its length in words.
int layRecord(Reader& r, std::vector<u32>& words, size_t at, u8 type) {
    PropDefHeaderRecord h{static_cast<u16>(r.byte()), static_cast<u8>(r.byte()), type};
    const int len = sizepropdef(&h);
    words.resize(at + static_cast<size_t>(len), 0);
    std::memcpy(&words[at], &h, sizeof h);
    u32* rec = &words[at];
    switch (type) {
    case PROPDEF_TAG: {
        const u16 id = static_cast<u16>(anyTag(r));
        std::memcpy(reinterpret_cast<u8*>(rec) + offsetof(TagObjectRecord, ID), &id, sizeof id);
        break;
    }
    case PROPDEF_OBJECTIVE_START: {
        const uint8_t b = r.byte();
        rec[1] = b < 240 ? static_cast<u32>(b % 13) - 1 : r.u32();
        rec[2] = anyTextId(r);
        rec[3] = r.u32();
        break;
    }
    case PROPDEF_WATCH_MENU_OBJECTIVE_TEXT:
        rec[1] = r.byte() < 240 ? static_cast<u32>(r.byte() % 7) - 1 : r.u32();
        rec[2] = anyTextId(r);
        rec[3] = r.u32();
        break;
    case PROPDEF_OBJECTIVE_COMPLETE_CONDITION:
    case PROPDEF_OBJECTIVE_FAIL_CONDITION:
        rec[1] = r.byte() < 200 ? 1u << (r.byte() % 32) : r.u32();
        break;
    default:
        for (int k = 1; k < len && k < 6; k++) {
            rec[k] = k == 1 ? anyTag(r) : r.byte() < 200 ? r.byte() % 4 : r.u32();
        }
        break;
    }
    return len;
}

// Links what the stage load links: every objective, and the linked kinds only where their slot
// sits on its boundary.
void place(PropDefHeaderRecord* r, World& w, Reader& r8) {
    const bool aligned = reinterpret_cast<uintptr_t>(r) % alignof(void*) == 0;
    switch (r->type) {
    case PROPDEF_OBJECTIVE_START:
        add_ptr_to_objective(reinterpret_cast<objective_entry*>(r));
        break;
    case PROPDEF_TAG:
        if (aligned) {
            auto* tag = reinterpret_cast<TagObjectRecord*>(r);
            const uint8_t pick = r8.byte() % (kObjects + 1);
            tag->TaggedObject = pick < kObjects ? &w.obj[pick] : nullptr;
            if (tag->TaggedObject && (r8.byte() & 7) != 0) {
                tag->TaggedObject->runtime_bitflags |= 0x10;
            }
            set_parent_cur_tag_entry(tag);
        }
        break;
    case PROPDEF_OBJECTIVE_PHOTOGRAPH:
        if (aligned) {
            set_parent_cur_obj_photograph(reinterpret_cast<criteria_picture*>(r));
        }
        break;
    case PROPDEF_OBJECTIVE_ENTER_ROOM:
        if (aligned) {
            set_parent_cur_obj_enter_room(reinterpret_cast<criteria_roomentered*>(r));
        }
        break;
    case PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM:
        if (aligned) {
            set_parent_cur_obj_deposited_in_room(reinterpret_cast<criteria_deposit*>(r));
        }
        break;
    case PROPDEF_WATCH_MENU_OBJECTIVE_TEXT:
        if (aligned) {
            setup_briefing_text_entry_parent(reinterpret_cast<watchMenuObjectiveText*>(r));
        }
        break;
    default:
        break;
    }
}

void checkAnswers() {
    const s32 count = objectiveGetCount();
    check(count >= 0 && count <= kMaxObjectives);
    for (s32 i = -3; i < kMaxObjectives + 3; i++) {
        const OBJECTIVESTATUS s = get_status_of_objective(i);
        check(isStatus(s));
        if (i < 0 || i >= kMaxObjectives) {
            check(s == OBJECTIVESTATUS_COMPLETE && get_text_for_objective(i) == nullptr &&
                  get_difficulty_for_objective(i) == 0);
        } else if (get_debug_all_obj_complete_flag()) {
            check(s == OBJECTIVESTATUS_COMPLETE || !objective_ptrs[i]);
        }
        if (char* t = get_text_for_objective(i)) {
            check(std::strlen(t) < 0x10000);
        }
    }
    for (const OBJECTIVESTATUS s : objectiveStatuses) {
        check(isStatus(s));
    }
}

void checkMessages() {
    for (const auto& s : stringbuffer_lowerleft) {
        check(std::memchr(s, 0, kBottomMsgChars) != nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x2000) {
        return 0;
    }
    Reader r{data, size};
    tst::ensureConsoleMemory();
    tst::usePlayers(1);
    tst::resetHudMessages();
    tolvinvReinitInv();
    g_StageNum = r.byte() & 1 ? 90 : 9;
    something_with_stage_objectives();
    lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(static_cast<s32>(r.byte() % 6) - 1));
    objectiveregisters1 = static_cast<s32>(r.u32());
    debug_all_obj_complete_flag = (r.byte() & 7) == 0;
    g_CurrentPlayer->copiedquillfern = r.byte() & 1;

    // The texts: the words of the messages and pages, and the objectives' own, any bytes.
    // A short bank keeps runs quick; the ids the records name in it lie in its slots.
    tst::TextBankBuilder bank(kBankSlots);
    for (u32 slot = 0x28; slot < 0x32; slot++) {
        if (r.byte() < 230) {
            bank.text(slot, anyText(r, r.byte() < 16 ? 120 : 12));
        }
    }
    const std::string built = bank.build();
    tst::GfxArena arena;
    u8* bankAt = static_cast<u8*>(arena.host(arena.putBytes(built.data(), built.size())));
    romdataFixupLangBank(bankAt, static_cast<u32>(built.size()));
    u8* savedBank = g_LangBanks[kBank];
    g_LangBanks[kBank] = bankAt;

    World w;
    for (int i = 0; i < kObjects; i++) {
        w.obj[i].prop = (r.byte() & 7) != 0 ? &w.prop[i] : nullptr;
        w.prop[i].obj = &w.obj[i];
        w.prop[i].flags = static_cast<u8>(r.byte());
        if (r.byte() & 1) {
            w.obj[i].header.state |= PROPSTATE_DESTROYED;
            w.obj[i].maxdamage = r.anyFloat();
        }
        if (w.obj[i].prop && (r.byte() & 3) == 0) {
            tolvinvAddPropToInv(&w.prop[i]);
        }
    }

    // The list: records one after another in whole words, a spare word now and then putting
    // the next off its boundary, always closed by the list's end.
    std::vector<u32> words;
    std::vector<size_t> starts;
    for (int n = 0, count = r.byte() % (kMaxRecords + 1); n < count; n++) {
        const uint8_t pick = r.byte();
        if (pick & 0x80) {
            words.push_back(0); // a null record's word: a one-word record of type 0
        }
        const size_t at = words.size();
        starts.push_back(at);
        layRecord(r, words, at, kTypes[pick % sizeof kTypes]);
    }
    starts.push_back(words.size());
    words.push_back(0);
    const PropDefHeaderRecord end{0, 0, PROPDEF_END};
    std::memcpy(&words.back(), &end, sizeof end);
    std::vector<u64> list((words.size() + 1) / 2 + 1, 0);
    std::memcpy(list.data(), words.data(), words.size() * 4);
    u32* base = reinterpret_cast<u32*>(list.data());
    for (size_t at : starts) {
        place(reinterpret_cast<PropDefHeaderRecord*>(base + at), w, r);
    }
    checkAnswers();

    for (int step = 0, steps = r.byte() % 40; step < steps; step++) {
        const uint8_t op = r.byte();
        switch (op % 12) {
        case 0:
            objectiveregisters1 =
                static_cast<s32>(static_cast<u32>(objectiveregisters1) ^ 1u << (r.byte() % 32));
            break;
        case 1:
            debug_all_obj_complete_flag ^= 1;
            break;
        case 2:
            lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(static_cast<s32>(r.byte() % 6) - 1));
            break;
        case 3:
            objectivestatusCheckRoomEntered(static_cast<s32>(r.byte() % 8) - 1);
            break;
        case 4:
            objectivestatusCheckDeposit(static_cast<s32>(r.byte() % 6) - 1,
                                        static_cast<s32>(r.byte() % 8) - 1);
            break;
        case 5:
            objectiveTakePictureHandler();
            break;
        case 6: {
            ObjectRecord& o = w.obj[r.byte() % kObjects];
            o.header.state ^= PROPSTATE_DESTROYED;
            break;
        }
        case 7:
            if (PropRecord* p = w.obj[r.byte() % kObjects].prop) {
                tolvinvAddPropToInv(p);
            }
            break;
        case 8:
            g_CurrentPlayer->copiedquillfern ^= 1;
            break;
        case 9: {
            const uint8_t b = r.byte();
            const s32 page = b < 240 ? static_cast<s32>(b % 8) - 1 : static_cast<s32>(r.u32());
            if (char* t = get_ptr_text_for_watch_breifing_page(page)) {
                check(std::strlen(t) < 0x10000);
            }
            break;
        }
        case 10:
            if (r.byte() < 16) {
                objectivestatusDisableStatusDisplay();
            }
            break;
        default:
            check(isStatus(get_status_of_objective(r.byte() % 12 - 1)));
            objectiveIsAllComplete();
            break;
        }
        display_objective_status_text_on_status_change();
        checkMessages();
    }
    checkAnswers();
    objectiveIsAllComplete();
    cleanupObjectives();
    for (const OBJECTIVESTATUS s : objectiveStatuses) {
        check(isStatus(s));
    }

    something_with_stage_objectives();
    tst::resetHudMessages();
    debug_all_obj_complete_flag = 0;
    g_LangBanks[kBank] = savedBank;
    g_StageNum = 90;
    return 0;
}
