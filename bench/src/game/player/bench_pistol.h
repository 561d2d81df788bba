#pragma once
// The benchmarks' first-person pistol: a simple root on matrix 0 with the body's list, switch 1
// over the muzzle's group (matrix 1, 300 forward) with the flash's list.
#include "chr_model.h"
#include "game/model/modelfile.h"
#include "game/player/fpgun_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"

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

// Both of a player's hands hold the pistol with a full magazine, and his view is a 320 x 240
// screen with a 60-degree field.
inline void benchArmPistols(player* p) {
    for (s32 h = 0; h < 2; h++) {
        p->hands[h] = hand{};
        p->hands[h].weaponnum_watchmenu = ITEM_NOTHING;
        p->hands[h].weaponnum = ITEM_WPPK;
        p->hand_item[h] = ITEM_WPPK;
        p->hands[h].weapon_ammo_in_magazine = 7;
        p->hands[h].blendscale1 = 1.0f;
        p->hand_invisible[h] = 1; // the slot holds the pistol
        p->field_2A44[h] = ITEM_NOTHING;
    }
    currentPlayerSetScreenSize(320.0f, 240.0f);
    currentPlayerSetScreenPosition(0.0f, 0.0f);
    currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
}
