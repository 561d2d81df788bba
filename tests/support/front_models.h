#pragma once
// For unit tests of the front end's model loads (the eye intro's figure, the cast display): a
// model file of one display list, and the character and item model tables swapped for rows of
// the test's own while it runs. Header-only: it links with the game code of the test's region.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr_tables.h"
#include "game/model/modelfile.h"
#include "game/prop/pitem_tables.h"
#include "model_builder.h"

namespace tst {

// A model file: a root and one display list that each of its `switches` switches names, then
// `padding` bytes more (for files that must outgrow a buffer).
inline std::string oneListModelFile(int switches, uint32_t padding = 0) {
    const auto command = [](uint64_t w0) {
        std::string s(16, '\0');
        std::memcpy(s.data(), &w0, 8);
        return s;
    };
    ModelFileBuilder b{switches, 0};
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    const int dl = b.node(MODELNODE_OPCODE_DL, root,
                          b.dlRecord(b.displayList(command(0xE7000000) + command(0xB8000000))));
    for (int s = 0; s < switches; s++) {
        b.setSwitch(s, b.nodeRef(dl));
    }
    if (padding > 0) {
        b.zeros(padding);
    }
    return b.build();
}

// The character model table (rows 0 to lastChr, then a closing row) and the item model table
// (rows 0 to lastItem, then a closing row) in force while it lives, the previous tables back
// afterwards. Every character row starts as a placeholder without a file, every item row
// empty; chr and item name a file in a row, with a descriptor of the test's own that the row
// points at. The rows stay the test's to change.
class ModelTables {
  public:
    ModelTables(s32 lastChr, s32 lastItem)
        : savedChr_(c_item_entries), savedItems_(PitemZ_entries), savedItemCount_(g_PitemZCount) {
        chrRows.assign(lastChr + 2, ChrModelFileRecord{&placeholder_, nullptr, 1.0f, 1.0f, 1, 1, {}});
        chrRows.back().header = nullptr;
        c_item_entries = chrRows.data();
        itemRows.assign(lastItem + 2, ItemModelFileRecord{nullptr, nullptr, 0.0f});
        PitemZ_entries = itemRows.data();
        g_PitemZCount = lastItem + 1;
    }
    ~ModelTables() {
        c_item_entries = savedChr_;
        PitemZ_entries = savedItems_;
        g_PitemZCount = savedItemCount_;
    }
    ModelTables(const ModelTables&) = delete;
    ModelTables& operator=(const ModelTables&) = delete;

    // Character row `row` names `file` (with or without a head of its own) under `header`, made
    // afresh with `switches` switches and one matrix.
    void chr(s32 row, ModelFileHeader& header, const char* file, s32 switches, bool hasHead) {
        header = {};
        header.numSwitches = static_cast<s16>(switches);
        header.numMatrices = 1;
        chrRows[row] = {&header, const_cast<char*>(file),          1.0f, 1.0f,
                        1,       static_cast<u8>(hasHead ? 1 : 0), {}};
    }
    // Item row `row` names `file` under `header`, made afresh with `switches` switches and one
    // matrix.
    void item(s32 row, ModelFileHeader& header, const char* file, s32 switches) {
        header = {};
        header.numSwitches = static_cast<s16>(switches);
        header.numMatrices = 1;
        itemRows[row] = {&header, const_cast<char*>(file), 1.0f};
    }

    std::vector<ChrModelFileRecord> chrRows;
    std::vector<ItemModelFileRecord> itemRows;

  private:
    ModelFileHeader placeholder_{};
    ChrModelFileRecord* savedChr_;
    ItemModelFileRecord* savedItems_;
    s32 savedItemCount_;
};

} // namespace tst
