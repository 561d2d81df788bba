#pragma once
// The kit's first-person hand models built in memory, matching the kit's HD guns (prop_kit.h):
// plain display-list nodes under hinged groups, the muzzle flash under switch node 1, and the
// arm with its six sleeve switches (switch nodes 4 to 9, read/write words 4 to 9). Header-only:
// it uses the region's model layout.
#include <vector>

#include "chr_model.h"

namespace klct {

struct GunModel {
    ChrModel m;
    std::vector<ModelNode*> switches;

    // A plain display-list node whose list loads matrix mtx first.
    ModelNode* plain(ModelNode* parent, int mtx) {
        ModelNode* n = m.add(MODELNODE_OPCODE_DL, parent);
        m.lists.push_back({mtxCmd(mtx), Gfx_le{0x04000000u, 0}, Gfx_le{0xB8000000u, 0}});
        n->Data->DisplayList.Primary = reinterpret_cast<u64>(m.lists.back().data());
        return n;
    }
    ModelNode* sw(ModelNode* parent, u16 word) {
        ModelNode* n = m.add(MODELNODE_OPCODE_SWITCH, parent);
        n->Data->Switch.RwDataIndex = word;
        switches.push_back(n);
        return n;
    }
    void seal(s16 matrices) {
        m.hdr.numMatrices = matrices;
        m.hdr.Switches = switches.data();
        m.hdr.numSwitches = s16(switches.size());
        m.hdr.numRecords = 16;
    }
    static const Gfx_le* list(const ModelNode* n) {
        return reinterpret_cast<const Gfx_le*>(n->Data->DisplayList.Primary);
    }
};

// The pistol: the frame (matrix 1) at the origin and the slide (matrix 2) at 0 10 50 with the
// muzzle flash's list under switch node 1.
struct KitPistol : GunModel {
    ModelNode *frameList, *flashList, *slideList, *flashSwitch;
    KitPistol() {
        ModelNode* root = m.header(0);
        ModelNode* frame = m.group(root, 0, 0, 0, 1);
        frameList = plain(frame, 1);
        sw(frame, 0);
        ModelNode* slide = m.group(frame, 0, 10, 50, 2);
        flashSwitch = sw(slide, 1);
        flashList = plain(flashSwitch, 2);
        slideList = plain(slide, 2);
        seal(3);
    }
};

// The launcher: the tube (matrix 1) and the round's holder (matrix 2) at 0 0 250.
struct KitLauncher : GunModel {
    ModelNode *tubeList, *roundList;
    KitLauncher() {
        ModelNode* root = m.header(0);
        ModelNode* tube = m.group(root, 0, 0, 0, 1);
        tubeList = plain(tube, 1);
        ModelNode* holder = m.group(tube, 0, 0, 250, 2);
        roundList = plain(holder, 2);
        seal(3);
    }
};

// The arm: shoulder, elbow and wrist groups along x (places 30, 70 and 110), the hand's list on
// the wrist's matrix 3, and ten switch nodes under the wrist: 4 to 9 are the sleeves.
struct KitArm : GunModel {
    ModelNode *wristList, *other;
    KitArm(bool fourthLimb = false) {
        ModelNode* root = m.header(0);
        ModelNode* shoulder = m.group(root, 30, 0, 0, 1);
        ModelNode* elbow = m.group(shoulder, 40, 0, 0, 2);
        ModelNode* wrist = m.group(elbow, 40, 0, 0, 3);
        wristList = plain(wrist, 3);
        other = plain(shoulder, 1);
        for (u16 k = 0; k < 10; k++) {
            sw(wrist, k);
        }
        if (fourthLimb) {
            m.group(wrist, 35, 0, 0, 4);
        }
        seal(fourthLimb ? 5 : 4);
    }
};

} // namespace klct
