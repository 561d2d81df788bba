#pragma once
// An object model of switch nodes only, one of them a box, placed and instanced as the loader
// does: for tests of the parts an object tick shows, hides and places by switch-node number.
// Header-only; it calls the program's model code, which the includer links.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "model_scene.h"

namespace tst {

// A model of `count` switch nodes, all visibility switches but `boxNode`, a box of the given
// bounds (xmin, xmax, ymin, ymax, zmin, zmax); the switch-table entry `missing` is left empty.
struct SwitchModel {
    SwitchModel(int count, int boxNode, const std::array<f32, 6>& bounds, int missing = -1)
        : ids(count), missing_(missing) {
        ModelFileBuilder b(count, 0);
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        f32 record[7] = {0};
        std::copy(bounds.begin(), bounds.end(), record + 1);
        const std::string box(reinterpret_cast<const char*>(record), sizeof(record));
        for (int i = 0; i < count; i++) {
            ids[i] = i == boxNode ? b.node(MODELNODE_OPCODE_BBOX, root, b.plain(28, box))
                                  : b.node(MODELNODE_OPCODE_SWITCH, root, b.switchRec({}));
            if (i == missing) {
                b.setSwitchRaw(i, 0);
            } else {
                b.setSwitch(i, b.nodeRef(ids[i]));
            }
        }
        file.numSwitches = static_cast<s16>(count);
        file.numMatrices = 5;
        u8* start = placeModel(b.build(), &file, arena);
        for (int i = 0; i < count; i++) {
            nodes.push_back(reinterpret_cast<ModelNode*>(start + b.offsetOf(b.nodeRef(ids[i]))));
        }
        words.assign(static_cast<size_t>(file.numRecords) + 1, 0);
        modelInit(&model, &file, words.data());
        model.rwdatalen = file.numRecords;
        model.scale = 1.0f;
    }
    // The switch's word (0 for the empty entry and the box).
    s32 visible(int n) {
        if (n == missing_ || n >= static_cast<int>(nodes.size()) ||
            (nodes[n]->Opcode & 0xFF) != MODELNODE_OPCODE_SWITCH) {
            return 0;
        }
        return static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(&model, nodes[n]))->visible;
    }
    GfxArena arena;
    ModelFileHeader file{};
    Model model{};
    std::vector<u32> words;
    std::vector<int> ids;
    std::vector<ModelNode*> nodes;
    int missing_;
};

} // namespace tst
