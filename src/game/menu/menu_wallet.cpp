// The folder model's switches.
#include "game/menu/menu_wallet.h"

#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"

namespace {

void setVisible(Model* model, ModelNode* node, s32 visible) {
    auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(model, node));
    if (rw != nullptr) {
        rw->Switch.visible = visible;
    }
}

} // namespace

void disable_all_switches(Model* model) {
    if (model == nullptr || model->obj == nullptr) {
        return;
    }
    // Depth first over the whole tree.
    ModelNode* node = model->obj->RootNode;
    while (node != nullptr) {
        if ((node->Opcode & 0xFF) == MODELNODE_OPCODE_SWITCH) {
            setVisible(model, node, 0);
        }
        if (node->Child != nullptr) {
            node = node->Child;
            continue;
        }
        while (node != nullptr && node->Next == nullptr) {
            node = node->Parent;
        }
        if (node != nullptr) {
            node = node->Next;
        }
    }
}

void set_item_visibility_in_objinstance(Model* model, s32 item, s32 mode) {
    if (model == nullptr || model->obj == nullptr || item < 0 || item >= model->obj->numSwitches) {
        return;
    }
    ModelNode* node = model->obj->Switches[item];
    if (node != nullptr) {
        setVisible(model, node, mode);
    }
}

void select_load_tolv_picture(Model* model, s32 /*portrait*/) {
    set_item_visibility_in_objinstance(model, SW_FERRISH, 1);
    set_item_visibility_in_objinstance(model, SW_QUARRICK, 0);
    set_item_visibility_in_objinstance(model, SW_OSBARTH, 0);
    set_item_visibility_in_objinstance(model, SW_VORLISH, 0);
    set_item_visibility_in_objinstance(model, SW_FERRISHCOVER, 1);
    set_item_visibility_in_objinstance(model, SW_QUARRICKCOVER, 0);
    set_item_visibility_in_objinstance(model, SW_OSBARTHCOVER, 0);
    set_item_visibility_in_objinstance(model, SW_VORLISHCOVER, 0);
}
