// The front end's models: the logos and the folder model, loaded into the front-end buffer,
// and the folder model's switches.
#include "game/menu/menu_wallet.h"

#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/menu.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg_draw.h"
#include "mods/rommod.h"

// Loads the title logo and the folder model, makes instances of them, draws the logo and switches
// parts of the folder on and off. Both loaders pass the start of the same buffer, so the two
// models cannot be held there together, and the buffer pointer must be set before either is
// called. A non-null walletinst[0] marks the folder as loaded; frontCleanUpWalletTolv clears it,
// after which load_wallettolv loads again. Visibility is kept in each instance's writable data
// rather than in the shared model file.
u8* ptr_logo_and_wallettolv_DL = nullptr;
Model* walletinst[4] = {};

namespace {

// Callers must pass a switch node, since the record is written as one without checking. A node
// with no writable data is skipped.
void setVisible(Model* model, ModelNode* node, s32 visible) {
    auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(model, node));
    if (rw != nullptr) {
        rw->Switch.visible = visible;
    }
}

// The end command of a list in the folder model's part of the front-end buffer; null when the
// list does not end inside it.
Gfx_le* folderListEnd(Gfx_le* list) {
    Gfx_le* const limit = reinterpret_cast<Gfx_le*>(ptr_logo_and_wallettolv_DL + WALLETTOLV_BUFFER_BYTES);
    // The limit stops the search at the end of the folder's share of the buffer if no end command
    // turns up.
    for (Gfx_le* c = list; c < limit; c++) {
        if ((c->w0 >> 24 & 0xFF) == 0xB8) {
            return c;
        }
    }
    return nullptr;
}

// The first list of a display-list node, as a host pointer into the folder model's part of the
// front-end buffer; null when the node has no list there.
Gfx_le* folderList(ModelNode* node) {
    if (node == nullptr || node->Data == nullptr) {
        return nullptr;
    }
    ModelGdlAddr addr;
    u8* base;
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_DL:
        addr = node->Data->DisplayList.Primary;
        base = node->Data->DisplayList.BaseAddr;
        break;
    case MODELNODE_OPCODE_DLPRIMARY:
        addr = node->Data->DisplayListPrimary.Primary;
        base = node->Data->DisplayListPrimary.BaseAddr;
        break;
    case MODELNODE_OPCODE_DLCOLLISION:
        addr = node->Data->DisplayListCollision.Primary;
        base = node->Data->DisplayListCollision.BaseAddr;
        break;
    default:
        return nullptr;
    }
    // The list address counts from MODEL_SEGMENT_BASE, so base + 0x40 means 0x40 bytes into the
    // buffer. It is accepted only if the node's base is this buffer, the offset lies inside the
    // folder's share and the address is a multiple of 8, the size of one command.
    if (base != ptr_logo_and_wallettolv_DL || addr < MODEL_SEGMENT_BASE ||
        addr - MODEL_SEGMENT_BASE >= WALLETTOLV_BUFFER_BYTES || (addr & 7) != 0) {
        return nullptr;
    }
    return reinterpret_cast<Gfx_le*>(base + (addr - MODEL_SEGMENT_BASE));
}

} // namespace

void titleLoadLogoModel(s32 row) {
    if (ptr_logo_and_wallettolv_DL == nullptr || PitemZ_entries == nullptr || row < 0 ||
        row >= g_PitemZCount) {
        return;
    }
    ItemModelFileRecord& r = PitemZ_entries[row];
    if (r.header == nullptr) {
        return;
    }
    load_object_fill_header(r.header, r.filename, ptr_logo_and_wallettolv_DL,
                            static_cast<s32>(LOGO_BUFFER_BYTES), nullptr);
    // Without a root node there is no model to instantiate, and logoinst keeps its earlier value.
    if (r.header->RootNode == nullptr) {
        return;
    }
    modelCalculateRwDataLen(r.header);
    logoinst = modelmgrInstantiateModelWithAnim(r.header);
    if (logoinst != nullptr) {
        modelSetScale(logoinst, 1.0f);
        coord3d origin = {{0.0f, 0.0f, 0.0f}};
        setsuboffset(logoinst, &origin);
    }
}

Gfx_le* titleDrawLogoModel(Gfx_le* gdl, f32 eyeZ, f32 turnY) {
    if (logoinst == nullptr || logoinst->obj == nullptr || logoinst->obj->numMatrices <= 0) {
        return gdl;
    }
    const s32 count = logoinst->obj->numMatrices;
    // One matrix per model matrix, taken from per-frame memory; if that fails the logo is left out
    // for this frame.
    auto* mtx = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    if (mtx == nullptr) {
        return gdl;
    }
    Mtxf camera;
    matrix_4x4_set_lookat_target(&camera, 0.0f, 0.0f, eyeZ, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    Mtxf turn, base;
    matrix_4x4_set_rotation_around_y(turnY, &turn);
    // Puts the turn about the y axis under the camera, so the logo spins in place at the origin
    // while the eye stays at eyeZ.
    matrix_4x4_multiply(&camera, &turn, &base);
    ModelRenderData rd{};
    rd.basemtx = &base;
    rd.zbufferenabled = 0;
    rd.flags = 3;
    rd.mtxlist = mtx;
    rd.gdl = gdl;
    subcalcmatrices(&rd, logoinst);
    subdraw(&rd, logoinst);
    // Converts each matrix to fixed point in its own slot, once subcalcmatrices and subdraw are
    // done with the list. The copy keeps the float source intact while that slot is overwritten.
    for (s32 i = 0; i < count; i++) {
        Mtxf f = mtx[i].mtx;
        matrix_4x4_f32_to_s32(f.m, mtx[i].mtx.l);
    }
    // The list end is taken from rd because drawing advances that pointer, not the gdl argument.
    return rd.gdl;
}

u32 frontBufferBytes(void) {
    // The cast's size plus 384 KiB.
    return rommodCastBufSize() + 393216;
}

void load_wallettolv(void) {
    // Every solo page's init calls this, so a loaded folder must return at once. If the first
    // instance could not be made, slot 0 stays null and the next call tries again.
    if (walletinst[0] != nullptr || ptr_logo_and_wallettolv_DL == nullptr || PitemZ_entries == nullptr ||
        g_PitemZCount <= WALLETTOLV_MODEL_ROW) {
        return;
    }
    ItemModelFileRecord& row = PitemZ_entries[WALLETTOLV_MODEL_ROW];
    ModelFileHeader* file = row.header;
    if (file == nullptr) {
        return;
    }
    load_object_fill_header(file, row.filename, ptr_logo_and_wallettolv_DL,
                            static_cast<s32>(WALLETTOLV_BUFFER_BYTES), nullptr);
    if (file->RootNode == nullptr) {
        return;
    }
    modelCalculateRwDataLen(file);
    // All four instances share one file header; a slot may stay null, so users of walletinst have
    // to check it.
    for (Model*& slot : walletinst) {
        slot = modelmgrInstantiateModelWithAnim(file);
        if (slot != nullptr) {
            modelSetScale(slot, 1.0f);
        }
    }
    // The grid pictures take their colours from their vertices.
    if (file->Switches != nullptr && file->numSwitches > GFXHIT0_PICS) {
        Gfx_le* list = folderList(file->Switches[GFXHIT0_PICS]);
        Gfx_le* end = list != nullptr ? folderListEnd(list) : nullptr;
        // The colour change is applied only to a list whose start and end were both found inside
        // the buffer, so the rewrite cannot run past it.
        if (end != nullptr) {
            bgApplyDynamicCCRMLUT(list, end, CCRMLUT_WALLETTOLV);
        }
    }
}

// Takes the pointer by reference so that the caller's own variable becomes null and a second call
// does nothing.
void frontFreeInstance(Model*& inst) {
    if (inst != nullptr) {
        clear_model_obj(inst);
        inst = nullptr;
    }
}

void frontCleanUpWalletTolv(void) {
    for (Model*& slot : walletinst) {
        frontFreeInstance(slot);
    }
}

void disable_all_switches(Model* model) {
    if (model == nullptr || model->obj == nullptr) {
        return;
    }
    // Depth first over the whole tree.
    ModelNode* node = model->obj->RootNode;
    // Walks the tree without recursion: down to the first child, else on to the next sibling, else
    // up through the parents to the first one with a sibling. Climbing past the root gives null,
    // which ends the walk.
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

// item is an index into the model's Switches table; one outside it, or an empty entry, is ignored,
// so pages can ask for switches that a model lacks.
void set_item_visibility_in_objinstance(Model* model, s32 item, s32 mode) {
    if (model == nullptr || model->obj == nullptr || item < 0 || item >= model->obj->numSwitches) {
        return;
    }
    ModelNode* node = model->obj->Switches[item];
    if (node != nullptr) {
        setVisible(model, node, mode);
    }
}

// Sets all four pictures and their covers on each call, so one shown earlier cannot stay visible
// beside the current one.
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
