#pragma once
// A prop model table for tests that make objects: every model number names one small model (a
// header node with a bounding-box node below it), and the model pools get room for the
// instances. The table in use before is put back when the object goes. Header-only: it uses
// the region's model layout, which the including test links; stage bank set up first.
#include <cstring>
#include <vector>

#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"

namespace tst {

struct PropModelTable {
    ModelFileHeader hdr{};
    ModelNode root{}, box{};
    ModelRoData rootData{}, boxData{};
    std::vector<ItemModelFileRecord> rows;
    ItemModelFileRecord* savedTable;
    s32 savedCount;

    explicit PropModelTable(bbox b = {-10.0f, 10.0f, 0.0f, 20.0f, -10.0f, 10.0f}, s32 count = 340,
                            f32 scale = 0.1f, s32 slots = 64) {
        std::memset(&rootData, 0, sizeof rootData);
        std::memset(&boxData, 0, sizeof boxData);
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &rootData;
        root.Child = &box;
        box.Opcode = MODELNODE_OPCODE_BBOX;
        box.Data = &boxData;
        box.Parent = &root;
        boxData.BoundingBox.Bounds = b;
        hdr.RootNode = &root;
        rows.assign(count + 1, ItemModelFileRecord{&hdr, nullptr, scale});
        rows.back() = ItemModelFileRecord{nullptr, nullptr, 0.0f};
        savedTable = PitemZ_entries;
        savedCount = g_PitemZCount;
        PitemZ_entries = rows.data();
        g_PitemZCount = count;
        modelmgrAllocateModelSlots(slots);
        modelmgrAllocateAnimModelSlots(8);
    }
    ~PropModelTable() {
        PitemZ_entries = savedTable;
        g_PitemZCount = savedCount;
    }
    PropModelTable(const PropModelTable&) = delete;
    PropModelTable& operator=(const PropModelTable&) = delete;
};

} // namespace tst
