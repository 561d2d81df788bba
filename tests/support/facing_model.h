#pragma once
// A model instance with only a root header node, whose header slot carries the facing: enough
// for the code that reads a character's turn. Header-only: it calls the program's model code,
// which the includer links. It points into itself, so it is neither copied nor moved.
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"

namespace tst {

struct FacingModel {
    ModelFileHeader hdr{};
    ModelNode root{};
    ModelRoData ro{};
    u32 words[32] = {};
    Model model{};

    explicit FacingModel(f32 playspeed = 1.0f) {
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &ro;
        hdr.RootNode = &root;
        model.obj = &hdr;
        model.datas = words;
        model.rwdatalen = 32;
        model.playspeed = playspeed;
    }
    FacingModel(const FacingModel&) = delete;
    FacingModel& operator=(const FacingModel&) = delete;

    void face(f32 yaw) {
        static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(&model, &root))->unk14 = yaw;
    }
};

} // namespace tst
