#pragma once
// A small assembler for AI lists in tests: commands written as byte groups, operands packed
// big-endian as the lists store them, and the stage's AI-list table installed for one test.
#include <initializer_list>
#include <vector>

#include "game/chr/ailist.h"
#include "game/stage/setup.h"
#include "types.h"

namespace tst {

inline std::vector<u8> be16(s32 v) {
    return {static_cast<u8>(v >> 8), static_cast<u8>(v)};
}
inline std::vector<u8> be24(s32 v) {
    return {static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}
inline std::vector<u8> be32(s32 v) {
    return {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
}
// Concatenates the groups: aiAsm({{AI_SetChrAiList, 253}, be16(1031), {AI_Yield}}).
inline std::vector<u8> aiAsm(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A guard's patrol-and-watch loop of realistic length: each tick it checks whether it is dead,
// sees or heard the player or saw someone shot or die, keeps its patrol going, now and then
// looks about, and yields. Jump targets: 0x10 dead, 0x20 attack, 0x21 go to the player,
// 0x03 look about. Its patrol is path `path`.
inline std::vector<u8> patrolAndWatchList(s32 selfId, u8 path = 1) {
    constexpr u8 kIfChrDyingOrDead = 48, kIfISeeTolv = 50, kIfIHeardTolvRecently = 63,
                 kIfISeeSomeoneShot = 58, kIfISeeSomeoneDie = 59, kIfImOnPatrolOrStopped = 47,
                 kStartPatrol = 32, kSetNewRandom = 51, kIfRandomLessThan = 52, kMyTimerStart = 174,
                 kIfMyTimerLessThanTicks = 179;
    return aiAsm({
        {AI_Label, 0x01},                      // each tick
        {kIfChrDyingOrDead, kChrIdSelf, 0x10}, // dead: the dead list
        {kIfISeeTolv, 0x20},                   // sees the player: attack
        {kIfIHeardTolvRecently, 0x21},         // heard, saw a shot or a death: go there
        {kIfISeeSomeoneShot, 0x21},
        {kIfISeeSomeoneDie, 0x21},
        {kIfImOnPatrolOrStopped, 0x02}, // patrolling: keep watching
        {kStartPatrol, path},           // else back on its path
        {AI_Label, 0x02},
        {kSetNewRandom},
        {kIfRandomLessThan, 2, 0x03}, // now and then look about
        {AI_Yield},
        {AI_GotoFirst, 0x01},
        {AI_Label, 0x03}, // look about for a second
        {kMyTimerStart},
        {AI_Label, 0x04},
        {AI_Yield},
        {kIfISeeTolv, 0x20},
        {kIfMyTimerLessThanTicks},
        be24(60),
        {0x04},
        {AI_GotoFirst, 0x01},
        {AI_Label, 0x10}, // dead
        {AI_SetChrAiList, kChrIdSelf},
        be16(1),
        {AI_Label, 0x20}, // attack, then back here
        {AI_SetReturnAiList},
        be16(selfId),
        {AI_SetChrAiList, kChrIdSelf},
        be16(6),
        {AI_Label, 0x21}, // run to the player, then back here
        {AI_SetReturnAiList},
        be16(selfId),
        {AI_SetChrAiList, kChrIdSelf},
        be16(8),
        {AI_EndList},
    });
}

// A vehicle's or aircraft's record as the setup file holds it: the 144-byte object record,
// which starts with its setup header, then the list fields at 144, 152 and 154; 208 bytes.
struct AiVehicle {
    PropDefHeaderRecord header;
    u8 object_[140];
    AIRecord* ailist;
    u16 aioffset;
    s16 aireturnlist;
    u8 rest_[208 - 156];
};
static_assert(sizeof(AiVehicle) == 208);

// Installs lists as the stage's table or the built-in table (each row bounded by its own
// bytes) and puts the previous tables back when it goes.
class AiTables {
  public:
    AiTables() : savedStage_(g_CurrentSetup.ailists), savedGlobal_(g_GlobalAILists) {}
    ~AiTables() {
        g_CurrentSetup.ailists = savedStage_;
        g_GlobalAILists = savedGlobal_;
    }
    AiTables(const AiTables&) = delete;
    AiTables& operator=(const AiTables&) = delete;

    void stage(std::vector<std::pair<s32, std::vector<u8>>> lists) {
        install(stage_, stageBytes_, std::move(lists));
        g_CurrentSetup.ailists = stage_.data();
    }
    void global(std::vector<std::pair<s32, std::vector<u8>>> lists) {
        install(global_, globalBytes_, std::move(lists));
        g_GlobalAILists = global_.data();
    }
    // The bytes of a list by id, stage table first.
    u8* list(s32 id) {
        for (auto* t : {&stage_, &global_}) {
            for (auto& r : *t) {
                if (r.list != nullptr && r.id == id) {
                    return r.list;
                }
            }
        }
        return nullptr;
    }

    // The bytes of row `i` of the stage or built-in table.
    u8* row(bool builtin, size_t i) { return (builtin ? global_ : stage_)[i].list; }

  private:
    static void install(std::vector<AIListRecord>& rows, std::vector<std::vector<u8>>& bytes,
                        std::vector<std::pair<s32, std::vector<u8>>> lists) {
        bytes.clear();
        rows.clear();
        for (auto& [id, b] : lists) {
            bytes.push_back(std::move(b));
        }
        for (size_t i = 0; i < lists.size(); i++) {
            rows.push_back({bytes[i].data(), lists[i].first, static_cast<u32>(bytes[i].size())});
        }
        rows.push_back({nullptr, 0, 0});
    }
    AIListRecord* savedStage_;
    AIListRecord* savedGlobal_;
    std::vector<AIListRecord> stage_, global_;
    std::vector<std::vector<u8>> stageBytes_, globalBytes_;
};

} // namespace tst
