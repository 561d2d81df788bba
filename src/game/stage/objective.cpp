// Mission objectives: statuses from the criteria records, HUD messages, briefing texts.
#include "game/stage/objective.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debugmenu.h"
#include "game/chr/chrai.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/player/hand_state.h"
#include "game/player/hudmsg.h"
#include "game/player/playerview.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/prop/propbounds.h"
#include "game/stage/lv.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "region.h"

// Keeps the mission's objectives and works out how each one stands. While a stage is set up, its
// objective records go into a table by number, and tags, briefing texts and event criteria are
// chained into lists. During play, the room, deposit and photograph handlers mark matching
// criteria as met, and an objective's status is then computed afresh by walking the criteria that
// follow its record. The display pass compares that result with the stored status and announces
// changes. The records are linked in place and not copied, so they must stay in memory for as long
// as the lists are used.
objective_entry* objective_ptrs[kMaxObjectives] = {};
// Highest objective number in use, not a count: -1 means none. Loops therefore run up to and
// including it.
s32 objective_count = -1;
// The status last seen by the display pass, adjusted at teardown. It also answers for an objective
// that has no record.
OBJECTIVESTATUS objectiveStatuses[kMaxObjectives] = {};
s32 objective_status_display_disabled = 0;
s32 g_savelogObjOnce = 0;

// Heads of the lists built during setup. Each new record goes to the front, so a walk meets the
// latest one first.
TagObjectRecord* ptr_last_tag_entry_type16 = nullptr;
watchMenuObjectiveText* ptr_last_briefing_setup_entry_type23 = nullptr;
criteria_roomentered* ptr_last_enter_room_subobject_entry_type20 = nullptr;
criteria_deposit* ptr_last_deposit_in_room_subobject_entry_type21 = nullptr;
criteria_picture* ptr_last_photo_obj_in_room_subobject_entry_type1E = nullptr;

namespace {

constexpr s32 kTitleStage = 90;
constexpr u32 kTaggedBit = 0x10;
constexpr s32 kTextCompleteWord = 0xB02D;
constexpr s32 kTextIncompleteWord = 0xB02E;
constexpr s32 kTextFailedWord = 0xB02F;
constexpr s32 kTextObjective = 0xB02C;
constexpr s32 kTextBriefingDefault[3] = {0xB029, 0xB02A, 0xB02B};
constexpr size_t kMessageBytes = 72;

bool saveLog() {
    // The environment is read once, at the first call, so a later change to the variable has no
    // effect.
    static const bool on = std::getenv("QF_SAVELOG") != nullptr;
    return on;
}

bool traceOn() {
    return g_savelogObjOnce != 0 && saveLog();
}

bool inTable(s32 i) {
    return i >= 0 && i < kMaxObjectives;
}

s32 recordDifficulty(s32 i) {
    return inTable(i) && objective_ptrs[i] ? objective_ptrs[i]->difficulty : 0;
}

// Records are read by word: a criterion need not sit on the boundary its link slot wants.
u32 recordWord(const PropDefHeaderRecord* r, s32 n) {
    return reinterpret_cast<const u32*>(r)[n];
}

PropDefHeaderRecord* nextRecord(PropDefHeaderRecord* r) {
    // The size is counted in 32-bit words, not bytes: a size of 4 moves on 16 bytes.
    return reinterpret_cast<PropDefHeaderRecord*>(reinterpret_cast<u32*>(r) + sizepropdef(r));
}

// A criterion's object when it is still whole enough to matter: tagged and with a prop.
ObjectRecord* taggedWithProp(s32 tagid) {
    ObjectRecord* obj = objFindByTagId(tagid);
    return obj && obj->prop ? obj : nullptr;
}

// A pad that is missing or has no floor tile counts as being in no room.
bool padInRoom(s32 padnum, s32 room) {
    const PadRecord* pad = setupGetPad(padnum);
    return pad && pad->stan && getTileRoom(pad->stan) == room;
}

// Judges one criterion on its own. What a missing object means depends on the type: it completes a
// destroy or deposit criterion, but fails a collect or photograph one.
OBJECTIVESTATUS criterionStatus(PropDefHeaderRecord* r) {
    switch (r->type) {
    case PROPDEF_OBJECTIVE_DESTROY_OBJECT: {
        ObjectRecord* obj = taggedWithProp(static_cast<s32>(recordWord(r, 1)));
        return obj && objIsHealthy(obj) ? OBJECTIVESTATUS_INCOMPLETE : OBJECTIVESTATUS_COMPLETE;
    }
    case PROPDEF_OBJECTIVE_COMPLETE_CONDITION:
        return chrHasStageFlag(nullptr, recordWord(r, 1)) ? OBJECTIVESTATUS_COMPLETE
                                                          : OBJECTIVESTATUS_INCOMPLETE;
    case PROPDEF_OBJECTIVE_FAIL_CONDITION:
        // Reports complete while the flag is unset, so that it does not hold the objective back.
        // It can only fail an objective, never delay it.
        return chrHasStageFlag(nullptr, recordWord(r, 1)) ? OBJECTIVESTATUS_FAILED : OBJECTIVESTATUS_COMPLETE;
    case PROPDEF_OBJECTIVE_COLLECT_OBJECT: {
        ObjectRecord* obj = taggedWithProp(static_cast<s32>(recordWord(r, 1)));
        if (!obj || !objIsHealthy(obj)) {
            return OBJECTIVESTATUS_FAILED;
        }
        return tolvinvHasPropInInv(obj->prop) ? OBJECTIVESTATUS_COMPLETE : OBJECTIVESTATUS_INCOMPLETE;
    }
    case PROPDEF_OBJECTIVE_DEPOSIT_OBJECT: {
        ObjectRecord* obj = taggedWithProp(static_cast<s32>(recordWord(r, 1)));
        // The object counts as deposited whenever it is not in the inventory, so this is also
        // complete before it has been picked up.
        return obj && tolvinvHasPropInInv(obj->prop) ? OBJECTIVESTATUS_INCOMPLETE : OBJECTIVESTATUS_COMPLETE;
    }
    case PROPDEF_OBJECTIVE_PHOTOGRAPH: {
        // A photograph already taken is tested first, so destroying the object afterwards does not
        // fail the criterion.
        if (recordWord(r, 2) != 0) {
            return OBJECTIVESTATUS_COMPLETE;
        }
        ObjectRecord* obj = taggedWithProp(static_cast<s32>(recordWord(r, 1)));
        return obj && objIsHealthy(obj) ? OBJECTIVESTATUS_INCOMPLETE : OBJECTIVESTATUS_FAILED;
    }
    case PROPDEF_OBJECTIVE_ENTER_ROOM:
        // Word 2 is the mark that the room handler sets; the test does not ask where the player is
        // now, so leaving the room changes nothing.
        return recordWord(r, 2) != 0 ? OBJECTIVESTATUS_COMPLETE : OBJECTIVESTATUS_INCOMPLETE;
    case PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM:
        return recordWord(r, 3) != 0 ? OBJECTIVESTATUS_COMPLETE : OBJECTIVESTATUS_INCOMPLETE;
    case PROPDEF_OBJECTIVE_COPY_ITEM:
        return get_keyanalyzer_flag() ? OBJECTIVESTATUS_COMPLETE : OBJECTIVESTATUS_INCOMPLETE;
    default:
        // Complete is the neutral value when criteria are combined, so a record of another type
        // has no influence on the objective.
        return OBJECTIVESTATUS_COMPLETE;
    }
}

// Appends `src` whole characters at a time while they fit with the terminator: a text byte of
// 128 or more starts a two-byte character, which is never split.
void appendBounded(char* buf, size_t cap, const char* src) {
    size_t n = std::strlen(buf);
    const auto* s = reinterpret_cast<const unsigned char*>(src ? src : "");
    while (*s != 0) {
        // A lead byte with nothing after it is taken as a single byte, so the walk cannot step
        // over the terminator.
        const size_t len = (*s >= 0x80 && s[1] != 0) ? 2 : 1;
        // With 72 bytes and 70 in use, a one-byte character still fits and leaves room for the
        // terminator, while a two-byte one ends the text at 70.
        if (n + len >= cap) {
            break;
        }
        std::memcpy(buf + n, s, len);
        n += len;
        s += len;
    }
    buf[n] = 0;
}

// Builds the line from the word for objective, its letter and the word for the status. The letter
// counts from 0, so 2 gives 'c' in the PAL program and glyph byte 28 otherwise.
void showStatusMessage(s32 letter, OBJECTIVESTATUS status) {
    char buf[kMessageBytes] = {};
    appendBounded(buf, sizeof buf, reinterpret_cast<const char*>(langGet(kTextObjective)));
    if constexpr (kRegion.pal) {
        const char tail[] = {' ', static_cast<char>('a' + letter), ':', ' ', 0};
        appendBounded(buf, sizeof buf, tail);
    } else {
        // 0x80 selects the Japanese font's letter glyphs for the byte after it.
        const char tail[] = {' ', static_cast<char>(0x80), static_cast<char>(26 + letter), ' ', 0};
        appendBounded(buf, sizeof buf, tail);
    }
    const s32 word = status == OBJECTIVESTATUS_COMPLETE ? kTextCompleteWord
                     : status == OBJECTIVESTATUS_FAILED ? kTextFailedWord
                                                        : kTextIncompleteWord;
    appendBounded(buf, sizeof buf, reinterpret_cast<const char*>(langGet(word)));
    jp_hudmsgBottomShow(buf);
}

} // namespace

void something_with_stage_objectives(void) {
    // On the title stage the count and statuses survive, so the results of the mission just played
    // can still be read there. The record pointers are dropped on every stage.
    if (bossGetStageNum() != kTitleStage) {
        objective_count = -1;
        for (OBJECTIVESTATUS& s : objectiveStatuses) {
            s = OBJECTIVESTATUS_INCOMPLETE;
        }
    }
    objective_status_display_disabled = 0;
    for (objective_entry*& p : objective_ptrs) {
        p = nullptr;
    }
    ptr_last_tag_entry_type16 = nullptr;
    ptr_last_briefing_setup_entry_type23 = nullptr;
    ptr_last_enter_room_subobject_entry_type20 = nullptr;
    ptr_last_deposit_in_room_subobject_entry_type21 = nullptr;
    ptr_last_photo_obj_in_room_subobject_entry_type1E = nullptr;
}

// Numbers may leave gaps: records 0 and 3 alone give an objective_count of 3 and a reported count
// of 4. A number outside the table is ignored, and a repeated one replaces the earlier record.
void add_ptr_to_objective(objective_entry* entry) {
    const s32 n = entry->menu;
    if (!inTable(n)) {
        return;
    }
    objective_ptrs[n] = entry;
    if (n > objective_count) {
        objective_count = n;
    }
}

void set_parent_cur_tag_entry(TagObjectRecord* tag) {
    tag->NextTag = ptr_last_tag_entry_type16;
    ptr_last_tag_entry_type16 = tag;
}
void setup_briefing_text_entry_parent(watchMenuObjectiveText* text) {
    text->nextentry = ptr_last_briefing_setup_entry_type23;
    ptr_last_briefing_setup_entry_type23 = text;
}
void set_parent_cur_obj_enter_room(criteria_roomentered* criterion) {
    criterion->next = ptr_last_enter_room_subobject_entry_type20;
    ptr_last_enter_room_subobject_entry_type20 = criterion;
}
void set_parent_cur_obj_deposited_in_room(criteria_deposit* criterion) {
    criterion->next = ptr_last_deposit_in_room_subobject_entry_type21;
    ptr_last_deposit_in_room_subobject_entry_type21 = criterion;
}
void set_parent_cur_obj_photograph(criteria_picture* criterion) {
    criterion->next = ptr_last_photo_obj_in_room_subobject_entry_type1E;
    ptr_last_photo_obj_in_room_subobject_entry_type1E = criterion;
}

TagObjectRecord* sub_GAME_7F057080(s32 tagid) {
    // Only the low 16 bits are compared, so -1 looks for tag 0xFFFF. If two records share a tag,
    // the one added last is found.
    const u16 id = static_cast<u16>(tagid);
    for (TagObjectRecord* t = ptr_last_tag_entry_type16; t != nullptr; t = t->NextTag) {
        if (t->ID == id) {
            return t;
        }
    }
    return nullptr;
}

ObjectRecord* objFindByTagId(s32 tagid) {
    TagObjectRecord* tag = sub_GAME_7F057080(tagid);
    ObjectRecord* obj = tag ? tag->TaggedObject : nullptr;
    // The record alone is not enough: the object must also carry the tagged bit at this moment,
    // otherwise it is treated as missing.
    return obj && (obj->runtime_bitflags & kTaggedBit) ? obj : nullptr;
}

s32 objectiveGetCount(void) {
    return objective_count + 1;
}

char* get_text_for_objective(s32 i) {
    if (!inTable(i) || !objective_ptrs[i]) {
        return nullptr;
    }
    return reinterpret_cast<char*>(langGet(static_cast<s32>(objective_ptrs[i]->text)));
}

s32 get_difficulty_for_objective(s32 i) {
    return recordDifficulty(i);
}

// Starts from complete and lets each criterion make the result worse. Failed outranks incomplete,
// which outranks complete, whatever their order: incomplete, failed, complete gives failed. An
// objective with no criteria is complete.
OBJECTIVESTATUS get_status_of_objective(s32 i) {
    // A negative number is no more an objective than one above 9.
    if (!inTable(i)) {
        return OBJECTIVESTATUS_COMPLETE;
    }
    objective_entry* entry = objective_ptrs[i];
    if (!entry) {
        // With no record there is nothing to walk, so the stored status is returned, untouched by
        // the debug flag below.
        return objectiveStatuses[i];
    }
    OBJECTIVESTATUS result = OBJECTIVESTATUS_COMPLETE;
    auto* r = reinterpret_cast<PropDefHeaderRecord*>(entry);
    // The list's own end stops a walk whose objective has no end record.
    for (r = nextRecord(r); r->type != PROPDEF_OBJECTIVE_END && r->type != PROPDEF_END; r = nextRecord(r)) {
        const OBJECTIVESTATUS c = criterionStatus(r);
        if (result == OBJECTIVESTATUS_COMPLETE) {
            result = c;
        } else if (result == OBJECTIVESTATUS_INCOMPLETE && c == OBJECTIVESTATUS_FAILED) {
            result = OBJECTIVESTATUS_FAILED;
        }
        if (traceOn()) {
            // Words past a short record are not its own: they read as 0.
            const s32 words = sizepropdef(r);
            std::fprintf(stderr,
                         "SAVELOG:     crit obj=%d type=%d ObjRefID=%d MinDif=%d stride=%d curstat=%d\n", i,
                         r->type, words > 1 ? static_cast<s32>(recordWord(r, 1)) : 0,
                         words > 3 ? static_cast<s32>(recordWord(r, 3)) : 0, words, static_cast<s32>(c));
        }
    }
    // Applied after the walk, so it overrides even a failed criterion.
    if (get_debug_all_obj_complete_flag()) {
        result = OBJECTIVESTATUS_COMPLETE;
    }
    return result;
}

// Objectives above the selected difficulty do not count: one marked 2 is ignored when 1 is
// selected. A stage with no objectives gives true, because the loop does not run at all.
bool objectiveIsAllComplete(void) {
    const s32 selected = static_cast<s32>(lvlGetSelectedDifficulty());
    for (s32 i = 0; i <= objective_count && i < kMaxObjectives; i++) {
        const s32 diff = recordDifficulty(i);
        const OBJECTIVESTATUS status = get_status_of_objective(i);
        if (traceOn()) {
            std::fprintf(stderr, "SAVELOG:   obj %d/%d objdiff=%d curdiff=%d status=%d\n", i,
                         objective_count + 1, diff, selected, static_cast<s32>(status));
        }
        if (selected >= diff && status != OBJECTIVESTATUS_COMPLETE) {
            return false;
        }
    }
    return true;
}

void objectivestatusDisableStatusDisplay(void) {
    objective_status_display_disabled = 1;
}

void display_objective_status_text_on_status_change(void) {
    // While disabled, changes are not stored either, so the stored statuses stay as they were at
    // the last pass.
    if (objective_status_display_disabled) {
        return;
    }
    const s32 selected = static_cast<s32>(lvlGetSelectedDifficulty());
    s32 letter = 0;
    for (s32 i = 0; i <= objective_count && i < kMaxObjectives; i++) {
        const bool applies = selected >= 0 && recordDifficulty(i) <= selected;
        const OBJECTIVESTATUS status = get_status_of_objective(i);
        if (status != objectiveStatuses[i]) {
            // Stored before the message and whether or not the objective applies, so each change
            // is announced at most once.
            objectiveStatuses[i] = status;
            if (applies) {
                showStatusMessage(letter, status);
            }
        }
        if (applies) {
            // Letters count only the objectives that apply. With difficulties 0, 2 and 0 and 1
            // selected, the third objective is shown as the second letter.
            letter++;
        }
    }
}

void objectivestatusCheckRoomEntered(s32 room) {
    for (criteria_roomentered* c = ptr_last_enter_room_subobject_entry_type20; c != nullptr; c = c->next) {
        // The mark is set once and not cleared here, so entering the room a single time is enough.
        if (c->status == 0 && padInRoom(c->pad, room)) {
            c->status = 1;
        }
    }
}

void objectivestatusCheckDeposit(s32 weaponnum, s32 room) {
    for (criteria_deposit* c = ptr_last_deposit_in_room_subobject_entry_type21; c != nullptr; c = c->next) {
        // The room is that of the criterion's own pad, and both the weapon number and the room
        // must match in the same call.
        if (c->flag == 0 && c->weaponnum == weaponnum && padInRoom(c->padid, room)) {
            c->flag = 1;
        }
    }
}

// One picture can satisfy several criteria. Each needs its object to be on screen, healthy and
// wholly inside the current player's view rectangle.
void objectiveTakePictureHandler(void) {
    const f32 left = getPlayer_c_screenleft();
    const f32 top = getPlayer_c_screentop();
    const f32 right = left + getPlayer_c_screenwidth();
    const f32 bottom = top + getPlayer_c_screenheight();
    auto inside = [&](const coord2d& p) {
        return left < p.f[0] && p.f[0] < right && top < p.f[1] && p.f[1] < bottom;
    };
    for (criteria_picture* c = ptr_last_photo_obj_in_room_subobject_entry_type1E; c != nullptr; c = c->next) {
        if (c->flag) {
            continue;
        }
        ObjectRecord* obj = objFindByTagId(c->tag_id);
        PropRecord* prop = obj ? obj->prop : nullptr;
        // Written as a negated comparison so that a depth that is not a number is rejected along
        // with negative ones.
        if (!prop || !(prop->flags & PROPFLAG_ONSCREEN) || !(prop->zDepth >= 0.0f) || !objIsHealthy(obj)) {
            continue;
        }
        coord3d pos{};
        coord2d min{}, max{};
        if (!objGetOnscreenRenderBounds(prop, &pos, &min, &max)) {
            continue;
        }
        coord2d a{}, b{};
        projectRectCornersTo2D(&pos, &min, &max, &a, &b);
        // Both opposite corners must lie strictly inside, so an object that is cut off by the view
        // or only touches its edge does not count.
        if (inside(a) && inside(b)) {
            c->flag = 1;
        }
    }
}

char* get_ptr_text_for_watch_breifing_page(s32 page) {
    for (watchMenuObjectiveText* t = ptr_last_briefing_setup_entry_type23; t != nullptr; t = t->nextentry) {
        if (t->menu == page) {
            if (u8* text = langGet(static_cast<s32>(t->text))) {
                return reinterpret_cast<char*>(text);
            }
            // A matching page without text ends the search and falls through to the default, even
            // if an older record for that page exists.
            break;
        }
    }
    // Pages 0 and 1 have their own default text; any other number uses the third.
    const s32 id = kTextBriefingDefault[page == 0 ? 0 : page == 1 ? 1 : 2];
    return reinterpret_cast<char*>(langGet(id));
}

// Settles objectives whose low bit of unkD is set: unless they have failed, they count as complete
// when the stage ends. It needs the record pointers, so it must run before the next stage's reset
// drops them.
void cleanupObjectives(void) {
    for (s32 i = 0; i < kMaxObjectives; i++) {
        const objective_entry* o = objective_ptrs[i];
        if (o && (o->unkD & 1) && objectiveStatuses[i] != OBJECTIVESTATUS_FAILED) {
            objectiveStatuses[i] = OBJECTIVESTATUS_COMPLETE;
        }
    }
}
