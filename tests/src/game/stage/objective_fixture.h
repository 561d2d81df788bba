#pragma once
// Objectives for tests: a record list written word by word, a tagged object the criteria name,
// the texts of bank 44 in console memory, and the world the criteria read (stage flags, the
// debug toggle, the bottom messages) answered by the test. Included by one test file of each
// program: it defines the game functions the tests answer for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "gfx_builder.h"
#include "players.h"
#include "region.h"

namespace objtest {

inline u32 g_stageFlags = 0;
inline s32 g_allComplete = 0;
inline std::vector<std::string> g_bottom;

} // namespace objtest

struct ChrRecord;
s32 chrHasStageFlag(ChrRecord* /*chr*/, u32 bits) {
    return (objtest::g_stageFlags & bits) != 0;
}
s32 get_debug_all_obj_complete_flag(void) {
    return objtest::g_allComplete;
}
void jp_hudmsgBottomShow(char* text) {
    objtest::g_bottom.emplace_back(text ? text : "(null)");
}

namespace objtest {

constexpr u16 kTag = 7;

// A record list: records of whole words one after another, on an 8-byte boundary.
class RecordList {
  public:
    // A record of `type` of its own length, words after the header as given (the rest 0).
    int add(u8 type, std::vector<u32> words = {}) {
        PropDefHeaderRecord h{256, 0, type};
        const int words_ = sizepropdef(&h);
        std::vector<u32> rec(static_cast<size_t>(words_), 0);
        std::memcpy(rec.data(), &h, sizeof h);
        for (size_t i = 0; i < words.size() && i + 1 < rec.size(); i++) {
            rec[i + 1] = words[i];
        }
        const int at = static_cast<int>(words_at_.size());
        starts_.push_back(at);
        words_at_.insert(words_at_.end(), rec.begin(), rec.end());
        return static_cast<int>(starts_.size()) - 1;
    }
    // An objective record: number, text, lowest difficulty, end-of-stage bit.
    int objective(s32 n, u32 text = 0, s8 diff = 0, u8 unkD = 0) {
        const u32 w3 = static_cast<u8>(diff) | static_cast<u32>(unkD) << 16;
        return add(PROPDEF_OBJECTIVE_START, {static_cast<u32>(n), text, w3});
    }
    // Lays the list out; records stay where they are until the next build.
    void build() {
        mem_.assign((words_at_.size() + 1) / 2 + 1, 0);
        std::memcpy(mem_.data(), words_at_.data(), words_at_.size() * 4);
    }
    template <class T = PropDefHeaderRecord> T* at(int i) {
        return reinterpret_cast<T*>(reinterpret_cast<u32*>(mem_.data()) + starts_[static_cast<size_t>(i)]);
    }
    // Places every objective record of the list, as the placement does.
    void placeObjectives() {
        for (size_t i = 0; i < starts_.size(); i++) {
            if (at(static_cast<int>(i))->type == PROPDEF_OBJECTIVE_START) {
                add_ptr_to_objective(at<objective_entry>(static_cast<int>(i)));
            }
        }
    }

  private:
    std::vector<u32> words_at_;
    std::vector<int> starts_;
    std::vector<u64> mem_;
};

// The texts of bank 44 (ids 0xB000 on), host order as a loaded bank holds them.
class Texts {
  public:
    explicit Texts(const std::map<s32, std::string>& texts) {
        std::vector<u8> bank(LANG_SLOTS * 4, 0);
        for (const auto& [id, s] : texts) {
            const u32 off = static_cast<u32>(bank.size());
            std::memcpy(bank.data() + 4 * (id & (LANG_SLOTS - 1)), &off, 4);
            bank.insert(bank.end(), s.begin(), s.end());
            bank.push_back(0);
        }
        tst::GfxArena arena(0x70600000);
        const u32 addr = arena.putBytes(bank.data(), bank.size());
        saved_ = g_LangBanks[44];
        g_LangBanks[44] = static_cast<u8*>(arena.host(addr));
    }
    ~Texts() { g_LangBanks[44] = saved_; }

  private:
    u8* saved_;
};

inline const std::map<s32, std::string> kWords = {
    {0xB029, "title page"}, {0xB02A, "overview page"}, {0xB02B, "other page"}, {0xB02C, "OBJ"},
    {0xB02D, "done"},       {0xB02E, "todo"},          {0xB02F, "lost"},
};

// A tagged object with a prop, healthy, the tag on the tag list.
struct TaggedObject {
    ObjectRecord obj{};
    PropRecord prop{};
    TagObjectRecord tag{};
    TaggedObject() {
        obj.prop = &prop;
        obj.runtime_bitflags = 0x10;
        prop.obj = &obj;
        tag.ID = kTag;
        tag.TaggedObject = &obj;
    }
    void push() { set_parent_cur_tag_entry(&tag); }
    void destroy() {
        obj.header.state |= PROPSTATE_DESTROYED;
        obj.maxdamage = 0.0f;
    }
};

class ObjectiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        g_StageNum = 9;
        something_with_stage_objectives();
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
        g_stageFlags = 0;
        g_allComplete = 0;
        g_bottom.clear();
    }
    void TearDown() override {
        something_with_stage_objectives();
        g_CurrentSetup = {};
        g_StageNum = 90;
    }
};

// Letter n of a message: JP the font's letter glyph pair, PAL the letter and a colon.
inline std::string lettered(const std::string& word, int n, bool pal) {
    std::string s = "OBJ ";
    if (pal) {
        s += static_cast<char>('a' + n);
        s += ": ";
    } else {
        s += static_cast<char>(0x80);
        s += static_cast<char>(26 + n);
        s += " ";
    }
    return s + word;
}

// On Agent: objective 0 (Agent), 1 (hardest only), 2 (Agent), each complete once stage flag
// 1, 2 or 4 is set.
inline void threeObjectives(RecordList& l) {
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {1});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(1, 0, DIFFICULTY_VEX);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {2});
    l.add(PROPDEF_OBJECTIVE_END);
    l.objective(2);
    l.add(PROPDEF_OBJECTIVE_COMPLETE_CONDITION, {4});
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
}

// The lettered messages of both regions: a change shows the objective's letter among those of
// the selected difficulty; the hardest-only one takes none.
inline void checkLetteredMessages(bool pal) {
    Texts texts(kWords);
    RecordList l;
    threeObjectives(l);
    display_objective_status_text_on_status_change();
    EXPECT_TRUE(g_bottom.empty()) << "nothing changed yet";

    g_stageFlags = 1 | 2 | 4;
    display_objective_status_text_on_status_change();
    const std::vector<std::string> agent = {lettered("done", 0, pal), lettered("done", 1, pal)};
    EXPECT_EQ(g_bottom, agent);
    EXPECT_EQ(objectiveStatuses[1], OBJECTIVESTATUS_COMPLETE) << "stored even without a message";

    g_bottom.clear();
    g_stageFlags = 0;
    lvlSetSelectedDifficulty(DIFFICULTY_VEX);
    display_objective_status_text_on_status_change();
    const std::vector<std::string> vex = {lettered("todo", 0, pal), lettered("todo", 1, pal),
                                          lettered("todo", 2, pal)};
    EXPECT_EQ(g_bottom, vex);
}

} // namespace objtest
