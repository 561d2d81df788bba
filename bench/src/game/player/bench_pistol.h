#pragma once
// The benchmarks' first-person pistol: a simple root on matrix 0 with the body's list, switch 1
// over the muzzle's group (matrix 1, 300 forward) with the flash's list.
#include "chr_model.h"
#include "game/model/modelfile.h"
#include "game/player/fpgun_model.h"

struct BenchPistol {
    klct::ChrModel m;
    ModelNode* table[2] = {};
    BenchPistol() {
        ModelNode* root = m.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        list(root, 0);
        ModelNode* sw = m.add(MODELNODE_OPCODE_SWITCH, root);
        ModelNode* muzzle = m.add(MODELNODE_OPCODE_GROUPSIMPLE, sw);
        muzzle->Data->GroupSimple.Group1 = 1;
        muzzle->Data->GroupSimple.Origin = coord3d{{0.0f, 0.0f, -300.0f}};
        sw->Data->Switch.Controls = muzzle;
        list(muzzle, 1);
        table[kFpGunFlashSwitch] = sw;
        m.hdr.Switches = table;
        m.hdr.numSwitches = 2;
        m.hdr.numMatrices = 2;
        m.hdr.numRecords = 1;
        modelFileHeaderSetLoaded(&m.hdr);
    }
    void list(ModelNode* parent, int mtx) {
        ModelNode* n = m.add(MODELNODE_OPCODE_DL, parent);
        m.lists.push_back({klct::mtxCmd(mtx), Gfx_le{0x04700080u, 0}, Gfx_le{0xBF000000u, 0x000A14u},
                           Gfx_le{0xB8000000u, 0}});
        n->Data->DisplayList.Primary = reinterpret_cast<u64>(m.lists.back().data());
        n->Data->DisplayList.ModelType = 1;
    }
};
