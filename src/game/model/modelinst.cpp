// Instance operations: initialisation over a word buffer, the read/write slots, heads and the
// position, turn and size accessors.
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelwalk.h"

namespace {

constexpr f32 kTwoPi = 6.2831855f;

// Word offset of a node's slot in its block (kinds without one: 0) and the slot's words.
s32 slotIndex(ModelNode* node, s32* words) {
    // A node without a record has no index to read, so it falls back to 0, but words already holds
    // the kind's size and the caller's range check still applies.
    ModelRoData* d = node->Data;
    const u32 kind = modelNodeKind(node);
    *words = kind < MODELNODE_OPCODE_MAX ? static_cast<s32>(kModelRwWords[kind]) : 0;
    if (!d) {
        return 0;
    }
    switch (kind) {
    case MODELNODE_OPCODE_HEADER:
        return d->Header.RwDataIndex;
    case MODELNODE_OPCODE_OP07:
        return d->Op07.RwDataIndex;
    case MODELNODE_OPCODE_LOD:
        return d->LOD.RwDataIndex;
    case MODELNODE_OPCODE_BSP:
        return d->BSP.RwDataIndex;
    case MODELNODE_OPCODE_OP11:
        return d->Op11.RwDataIndex;
    case MODELNODE_OPCODE_GUNFIRE:
        return d->Gunfire.RwDataIndex;
    case MODELNODE_OPCODE_SWITCH:
        return d->Switch.RwDataIndex;
    case MODELNODE_OPCODE_HEAD:
        return d->HeadPlaceholder.RwDataIndex;
    case MODELNODE_OPCODE_DLCOLLISION:
        return d->DisplayListCollision.RwDataIndex;
    default:
        return 0;
    }
}

// Words the instance's buffer holds: its length, or while it is being set up the file's count.
s32 bufferWords(Model* inst) {
    // modelInit stores -1 in rwdatalen before it fills the slots, so during that first pass the
    // limit is the file's numRecords. modelAttachPart raises that count, which is how a head's
    // words come into range while the length is still -1.
    if (inst->rwdatalen >= 0) {
        return inst->rwdatalen;
    }
    return inst->obj ? inst->obj->numRecords : 0;
}

// Shared by all instances: after the first report, further slots outside their buffers are skipped
// without a log line.
bool s_reported = false;

void reportOutside(Model* inst, ModelNode* node, s32 index, s32 words) {
    if (!s_reported) {
        s_reported = true;
        sysLogPrintf(
            LOG_ERROR,
            "model %p: the slot at word %d (%d words) of node %p lies outside its %d-word buffer; skipped",
            static_cast<void*>(inst), index, words, static_cast<void*>(node), bufferWords(inst));
    }
}

// Block and its words for a node: the instance's, or the nearest head placeholder's above it.
u32* blockFor(Model* inst, ModelNode* node, s32* blockWords, s32 depth) {
    *blockWords = bufferWords(inst);
    ModelWalk walk{"read/write block search"};
    // The search starts at the parent, not the node itself, because a head placeholder's own slot
    // lives in the block outside the head. Only nodes below the placeholder use the head's block.
    for (ModelNode* a = node->Parent; a && walk.step(); a = a->Parent) {
        if (modelNodeKind(a) == MODELNODE_OPCODE_HEAD) {
            // Heads may sit inside heads, and each level recurses once to find the block that
            // holds the placeholder's slot. The depth limit stops the recursion on a chain of
            // placeholders that never ends.
            if (depth > 8) {
                return nullptr;
            }
            s32 words;
            u32* outer = blockFor(inst, a, &words, depth + 1);
            const s32 index = a->Data ? a->Data->HeadPlaceholder.RwDataIndex : 0;
            // The placeholder's slot is four words, two pointers, and must lie wholly in the outer
            // block before it is read.
            if (!outer || index + 4 > words) {
                return nullptr;
            }
            ModelRwData_HeadPlaceholderRecord* slot =
                reinterpret_cast<ModelRwData_HeadPlaceholderRecord*>(outer + index);
            u32* rw = slot->RwDatas;
            // RwDatas must point into this instance's buffer. It is null until a head is attached,
            // so nodes below an empty placeholder have no slot. A pointer equal to the buffer's
            // end passes but leaves a block of 0 words. With a 60-word buffer and a head block at
            // word 40, 20 words remain for the head.
            if (!rw || rw < inst->datas || rw > inst->datas + bufferWords(inst)) {
                return nullptr;
            }
            *blockWords = static_cast<s32>(inst->datas + bufferWords(inst) - rw);
            return rw;
        }
    }
    return inst->datas;
}

} // namespace

// Finds the block the node belongs to, then adds the node's word index. Returns null for a missing
// instance or node, an unattached head, or a slot that does not fit, so callers have to test the
// result.
void* modelGetNodeRwData(Model* inst, ModelNode* node) {
    if (!inst || !node) {
        return nullptr;
    }
    s32 words;
    const s32 index = slotIndex(node, &words);
    s32 blockWords;
    u32* block = blockFor(inst, node, &blockWords, 0);
    if (!block) {
        return nullptr;
    }
    // A 24-word header slot at index 16 just fits a 40-word block, while index 20 would end at
    // word 44 and is refused. Kinds with no slot words skip this test and get the start of the
    // block, which is not theirs to write.
    if (words > 0 && index + words > blockWords) {
        reportOutside(inst, node, index, words);
        return nullptr;
    }
    return block + index;
}

// Touches the animation fields only; obj, datas, scale and the attachment links keep what
// modelInit gave them. Note that the speeds and the translation scale start at 1 and two frame
// fields at -1, so a plain memset would not do the same.
void modelClearAnimState(Model* inst) {
    inst->anim = nullptr;
    inst->anim2 = nullptr;
    inst->animlooping = 0;
    inst->unk2c = 0;
    inst->timespeed = 0;
    inst->unk5c = 0;
    inst->unk7c = 0;
    inst->unk84 = 0;
    inst->unk88 = 0;
    inst->unkb0 = 0;
    inst->animflipfunc = 0;
    inst->unk9c = 0;
    inst->unka0 = 0;
    inst->endframe = -1;
    inst->unk6c = -1;
    inst->speed = 1;
    inst->speed2 = 1;
    inst->playspeed = 1;
    inst->anim_translation_scale = 1;
}

// The buffer, the file and the -1 length must all be stored before modelInitRwData runs, because
// the slot lookup reads them. The words buffer is kept by pointer and must outlive the instance's
// use of it.
void modelInit(Model* inst, ModelFileHeader* file, u32* words) {
    inst->obj = file;
    inst->datas = words;
    inst->rwdatalen = -1;
    inst->scale = 1;
    inst->attachedto = nullptr;
    inst->attachedto_objinst = nullptr;
    modelInitRwData(inst, file ? file->RootNode : nullptr);
}

void animInit(Model* inst, ModelFileHeader* file, u32* words) {
    modelInit(inst, file, words);
    modelClearAnimState(inst);
}

// Resets the slots of the subtree at start and relinks its switchable children. It can run on a
// whole model or on an attached head alone: the walk is bounded by start's parent, which for a
// head is its placeholder, so the body's slots stay as they are.
void modelInitRwData(Model* inst, ModelNode* start) {
    if (!start) {
        return;
    }
    ModelWalk walk{"read/write initialisation"};
    const ModelNode* stop = start->Parent;
    for (ModelNode* n = start; n; n = walk.next(n, stop)) {
        ModelRoData* d = n->Data;
        const u32 kind = modelNodeKind(n);
        // The kind is compared with the table's size before it indexes kModelRwWords. Kinds
        // without words are passed over because their lookup would return the block's first word.
        if (!d || kind >= MODELNODE_OPCODE_MAX || kModelRwWords[kind] == 0) {
            continue;
        }
        auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(inst, n));
        if (!rw) {
            continue;
        }
        switch (kind) {
        case MODELNODE_OPCODE_HEADER: {
            // unk58 survives the reset; the rest of the header slot becomes zero.
            const f32 keep = rw->Header.unk58;
            memset(static_cast<void*>(&rw->Header), 0, sizeof rw->Header);
            rw->Header.unk58 = keep;
            break;
        }
        case MODELNODE_OPCODE_OP07:
            rw->Op07.index = 0;
            break;
        case MODELNODE_OPCODE_LOD:
            rw->LOD.visible = 0;
            // The child link is in the file's node, not in the instance, so other instances of the
            // same file see it too. It is set before the walk moves on, which is how the slots
            // below a level that starts out not visible still get initialised.
            n->Child = d->LOD.Affects;
            break;
        case MODELNODE_OPCODE_BSP:
            rw->BSP.visible = 0;
            // Argument 0 puts the right side first and chains the left side after it, so the walk
            // reaches the slots of both sides.
            modelApplyReorderRelationsByArg(n, 0);
            break;
        case MODELNODE_OPCODE_OP11:
            rw->Op11.unk00 = 0;
            break;
        case MODELNODE_OPCODE_GUNFIRE:
            rw->Gunfire.visible = 0;
            break;
        case MODELNODE_OPCODE_SWITCH:
            rw->Switch.visible = 1;
            n->Child = d->Switch.Controls;
            break;
        case MODELNODE_OPCODE_HEAD:
            // With RwDatas null, blockFor refuses all nodes under this placeholder, so a head left
            // linked from earlier is passed over until modelAttachPart fills the slot again.
            rw->HeadPlaceholder.ModelFileHeader = nullptr;
            rw->HeadPlaceholder.RwDatas = nullptr;
            break;
        case MODELNODE_OPCODE_DLCOLLISION:
            // The slot starts out pointing at the file's own vertices and primary list, not at
            // copies, so a write through these pointers reaches the other instances of the file.
            rw->DisplayListCollision.Vertices = d->DisplayListCollision.Vertices;
            rw->DisplayListCollision.gdl = d->DisplayListCollision.Primary;
            break;
        default:
            break;
        }
    }
}

namespace {

// Makes root the placeholder's child and gives root and its siblings the placeholder as parent.
// blockFor climbs these parent links to find the head's block, so a head that is not linked this
// way would be looked up in the body's words.
void relinkHead(ModelNode* placeholder, ModelNode* root) {
    placeholder->Child = root;
    s32 i = 0;
    for (ModelNode* n = root; n && i < kModelChainCap; n = n->Next, i++) {
        n->Parent = placeholder;
    }
}

ModelRwData_HeadPlaceholderRecord* headSlot(Model* inst, ModelNode* placeholder) {
    if (!placeholder || modelNodeKind(placeholder) != MODELNODE_OPCODE_HEAD) {
        return nullptr;
    }
    return static_cast<ModelRwData_HeadPlaceholderRecord*>(modelGetNodeRwData(inst, placeholder));
}

} // namespace

// Returns the body's word count after the attach, or the unchanged count when the placeholder has
// no slot or the head has no nodes.
s32 modelAttachPart(Model* inst, ModelFileHeader* body, ModelNode* placeholder, ModelFileHeader* head) {
    ModelRwData_HeadPlaceholderRecord* slot = headSlot(inst, placeholder);
    if (!slot || !head || !head->RootNode) {
        return body ? body->numRecords : 0;
    }
    slot->ModelFileHeader = head;
    // This has to come before numRecords grows, since the head's words begin where the body's end.
    // With 40 body words and 20 head words, the head's block starts at word 40 and numRecords
    // becomes 60.
    slot->RwDatas = inst->datas + body->numRecords;
    relinkHead(placeholder, head->RootNode);
    // Numbering comes after relinkHead because it takes its stopping point from the root's parent.
    // The head's indexes restart at 0 and count from RwDatas, not from the instance's first word.
    const s32 count = modelCalculateRwDataIndexes(head->RootNode);
    body->numRecords = static_cast<s16>(body->numRecords + count);
    return body->numRecords;
}

void modelAttachHead(Model* inst, ModelNode* placeholder, ModelFileHeader* head) {
    if (!inst || !inst->obj) {
        return;
    }
    modelAttachPart(inst, inst->obj, placeholder, head);
    if (head && head->RootNode) {
        // Only the head's slots are reset; the body keeps its current state.
        modelInitRwData(inst, head->RootNode);
    }
}

// Child and parent links sit in the file's nodes, while each instance's slot remembers its own
// head. This puts the links back to this instance's head, in case they currently point at another
// one.
void modelApplyHeadRelations(Model* inst, ModelNode* placeholder) {
    ModelRwData_HeadPlaceholderRecord* slot = headSlot(inst, placeholder);
    if (slot && slot->ModelFileHeader && slot->ModelFileHeader->RootNode) {
        relinkHead(placeholder, slot->ModelFileHeader->RootNode);
    }
}

namespace {

// Prints nothing in a PAL build. The text goes through %s so that a percent sign in it is not read
// as a format.
void jpLine(const char* line) {
    if constexpr (!kRegion.pal) {
        osSyncPrintf("%s", line);
    }
}

// Callers check obj and the root node first. A root of another kind gives null, as does a header
// whose slot does not fit.
ModelRwData_HeaderRecord* rootHeader(Model* inst) {
    ModelNode* root = inst->obj->RootNode;
    if (modelNodeKind(root) != MODELNODE_OPCODE_HEADER) {
        return nullptr;
    }
    return static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(inst, root));
}

// Corrects by one turn at most, so the input must lie from minus one turn up to just under two
// turns: 7.0 becomes about 0.717 and -1.0 about 5.283.
f32 wrap(f32 a) {
    if (a >= kTwoPi) {
        a -= kTwoPi;
    }
    if (a < 0) {
        a += kTwoPi;
    }
    return a;
}

} // namespace

void getpartoffset(Model* inst, ModelNode* node, coord3d* pos) {
    if (!inst) {
        jpLine("getpartoffset: no objinst!");
        return;
    }
    if (!node) {
        jpLine("getpartoffset: no partdesc!");
        return;
    }
    // Kinds without a position, and a header whose slot cannot be found, therefore report the
    // origin. With a null instance or node, pos is left as the caller had it.
    pos->x = pos->y = pos->z = 0;
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_HEADER:
        if (auto* rw = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(inst, node))) {
            *pos = rw->pos;
        }
        break;
    case MODELNODE_OPCODE_GROUP:
    case MODELNODE_OPCODE_OP03:
        *pos = node->Data->Group.Origin;
        break;
    case MODELNODE_OPCODE_GROUPSIMPLE:
        *pos = node->Data->GroupSimple.Origin;
        break;
    default:
        break;
    }
}

void setpartoffset(Model* inst, ModelNode* node, coord3d* pos) {
    if (!inst) {
        jpLine("setpartoffset: no objinst!");
        return;
    }
    if (!node) {
        jpLine("setpartoffset: no partdesc!");
        return;
    }
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_HEADER:
        if (auto* rw = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(inst, node))) {
            // The shift is measured before pos is overwritten, then added to four more vectors of
            // the header so they keep their distance from it. Moving x from 100 to 130 takes
            // unk24.x from 10 to 40. Their y values are not moved.
            const f32 dx = pos->x - rw->pos.x;
            const f32 dz = pos->z - rw->pos.z;
            rw->pos = *pos;
            for (coord3d* k : {&rw->unk24, &rw->unk34, &rw->unk40, &rw->unk4c}) {
                k->x += dx;
                k->z += dz;
            }
        }
        break;
    case MODELNODE_OPCODE_GROUP:
    case MODELNODE_OPCODE_OP03:
        // A group's origin belongs to the file's record, so this moves the joint in other
        // instances of the same file as well. Only the header case above is private to the
        // instance.
        node->Data->Group.Origin = *pos;
        break;
    case MODELNODE_OPCODE_GROUPSIMPLE:
        node->Data->GroupSimple.Origin = *pos;
        break;
    default:
        break;
    }
}

void getsuboffset(Model* inst, coord3d* pos) {
    if (!inst) {
        jpLine("getsuboffset: no objinst!");
        return;
    }
    if (!inst->obj) {
        jpLine("getsuboffset: objinst has no object!");
        return;
    }
    // A null root node is reported by getpartoffset, under that function's name.
    getpartoffset(inst, inst->obj->RootNode, pos);
}

void setsuboffset(Model* inst, coord3d* pos) {
    if (!inst) {
        jpLine("setsuboffset: no objinst!");
        return;
    }
    if (!inst->obj) {
        jpLine("setsuboffset: objinst has no object!");
        return;
    }
    setpartoffset(inst, inst->obj->RootNode, pos);
}

f32 getsubroty(Model* inst) {
    if (!inst) {
        jpLine("getsubroty: no objinst!");
        return 0;
    }
    if (!inst->obj) {
        jpLine("getsubroty: objinst has no object!");
        return 0;
    }
    if (!inst->obj->RootNode) {
        jpLine("getsubroty: objinst has no root part!");
        return 0;
    }
    ModelRwData_HeaderRecord* rw = rootHeader(inst);
    // A root that is not a header also gives 0, which the caller cannot tell from a real angle of
    // 0.
    return rw ? rw->unk14 : 0;
}

void setsubroty(Model* inst, f32 angle) {
    if (!inst) {
        jpLine("setsubroty: no objinst!");
        return;
    }
    if (!inst->obj) {
        jpLine("setsubroty: objinst has no object!");
        return;
    }
    if (!inst->obj->RootNode) {
        jpLine("setsubroty: objinst has no root part!");
        return;
    }
    ModelRwData_HeaderRecord* rw = rootHeader(inst);
    if (!rw) {
        return;
    }
    // The turn is taken as a positive amount so that wrap needs one correction. Going from 6.0 to
    // 0.5 gives -5.5, which becomes about 0.783; unk30 at 6.0 then goes to 6.783 and wraps to 0.5.
    f32 diff = angle - rw->unk14;
    if (diff < 0) {
        diff += kTwoPi;
    }
    rw->unk30 = wrap(rw->unk30 + diff);
    rw->unk20 = wrap(rw->unk20 + diff);
    // The angle is stored as given, so callers need to pass one from 0 up to a full turn for the
    // next difference to stay in wrap's range.
    rw->unk14 = angle;
}

void modelSetScale(Model* inst, f32 scale) {
    inst->scale = scale;
}

void modelSetAnimTranslationScale(Model* inst, f32 factor) {
    inst->anim_translation_scale = factor;
}

// Climbs from the node to the nearest one whose kind carries a size, so a node without one, such
// as a display list, takes the size of the joint above it. Returns 0 when no node on the way up
// has one.
f32 getjointsize(Model* inst, ModelNode* node) {
    ModelWalk walk{"joint size search"};
    for (ModelNode* n = node; n && walk.step(); n = n->Parent) {
        const u8* d = reinterpret_cast<const u8*>(n->Data);
        // Byte offset of the size within the record, which differs by kind; -1 means the kind has
        // none and the climb goes on.
        s32 at = -1;
        switch (modelNodeKind(n)) {
        case MODELNODE_OPCODE_HEADER:
        case MODELNODE_OPCODE_GROUPSIMPLE:
            at = 16;
            break;
        case MODELNODE_OPCODE_GROUP:
        case MODELNODE_OPCODE_OP03:
        case MODELNODE_OPCODE_GUNFIRE:
        case MODELNODE_OPCODE_SHADOW:
            at = 32;
            break;
        case MODELNODE_OPCODE_OP11:
            at = 64;
            break;
        case MODELNODE_OPCODE_OP14:
            at = 12;
            break;
        case MODELNODE_OPCODE_INTERLINK:
            at = 24;
            break;
        case MODELNODE_OPCODE_OP16:
            at = 20;
            break;
        default:
            break;
        }
        if (at >= 0 && d) {
            f32 size;
            // The float is copied out by bytes because the record is reached as raw bytes here,
            // not through its type. A stored size of 30 at an instance scale of 0.5 gives 15.
            memcpy(&size, d + at, 4);
            return size * inst->scale;
        }
    }
    return 0;
}

f32 getinstsize(Model* inst) {
    if (!inst) {
        jpLine("getinstsize: no objinst!\n");
        return 0;
    }
    if (!inst->obj) {
        jpLine("getinstsize: no objdesc!\n");
        return 0;
    }
    // The file's radius is in unscaled units, so a radius of 200 at scale 0.1 gives 20.
    return inst->obj->BoundingVolumeRadius * inst->scale;
}
