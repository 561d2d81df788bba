// Model drawing: the node walk, the display-list nodes and the render modes of each style.
#include "game/model/modeldraw.h"

#include <cstring>

#include "base/system.h"
#include "game/model/modelanim.h"
#include "game/model/modelfx.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/main/dyn.h"
#include "game/model/modelwalk.h"
#include "game/tex/texselect.h"
#include "kelm/kelm_models.h"
#include "kernel/port_addr.h"
#include "region.h"

// Turns a model instance into display-list commands by walking its node tree and dispatching on
// each node's kind. A node's step appends commands at the cursor rd->gdl or re-links the tree just
// before the walk moves on, so the next node can depend on it. Bit 0 of rd->flags asks for first
// lists and bit 1 for the second lists of type-4 nodes; PropType, the two colours and
// zbufferenabled select the render state. Segment 3 is set once per model, then a display-list
// node's segments, cull mode and render mode go ahead of the list call that relies on them.
Model* s_gundlModel = nullptr;

namespace {

// Command words.
constexpr u64 kMoveWordSeg3 = 0xBC000C06u;
// Bits 8 to 23 hold the segment number times four: 0x0C above is segment 3, 0x10 here is segment
// 4, 0x14 below is segment 5.
constexpr u64 kMoveWordSeg4 = 0xBC001006u;
constexpr u64 kMoveWordSeg5 = 0xBC001406u;
constexpr u64 kDl = 0x06000000u;
constexpr u64 kPipeSync = 0xE7000000u;
// The low bytes 0x14 and 0x02 are a shift of 20 and a length of 2 bits, so kTwoCycle is 1 << 20
// and a value of 0 selects one cycle.
constexpr u64 kOtherModeH = 0xBA001402u; // the cycle type
constexpr u64 kOtherModeL = 0xB900031Du; // the render mode
constexpr u64 kFogColour = 0xF8000000u;
constexpr u64 kEnvColour = 0xFB000000u;
constexpr u64 kPrimColour = 0xFA000000u;
constexpr u64 kClearGeometry = 0xB6000000u;
constexpr u64 kSetGeometry = 0xB7000000u;
constexpr u64 kTwoCycle = 0x100000u;

constexpr u32 kCullBoth = 0x3000;
constexpr u32 kCullFront = 0x1000;
constexpr u32 kCullBack = 0x2000;

// Writes one two-word command and moves the cursor on. It checks no bounds: sub_GAME_7F074534
// tests the room per node, so a node drawn here must stay within MODEL_NODE_COMMANDS.
void put(ModelRenderData* rd, u64 w0, u64 w1) {
    rd->gdl->w0 = w0;
    rd->gdl->w1 = w1;
    rd->gdl++;
}

// The console address a segment or list word holds for host memory.
u64 conAddr(const void* p) {
    return osVirtualToPhysical(p);
}

void sync(ModelRenderData* rd) {
    put(rd, kPipeSync, 0);
}
void twoCycle(ModelRenderData* rd) {
    put(rd, kOtherModeH, kTwoCycle);
}
void fog(ModelRenderData* rd, u32 w) {
    put(rd, kFogColour, w);
}
void env(ModelRenderData* rd, u32 w) {
    put(rd, kEnvColour, w);
}
void prim(ModelRenderData* rd, u32 w) {
    put(rd, kPrimColour, w);
}
void combine(ModelRenderData* rd, u32 w0, u32 w1) {
    put(rd, w0, w1);
}
// Both words describe one surface, with and without the depth buffer. In opaque() they differ by
// 0x78 - 0x48 = 0x30, depth compare and depth update; in translucent() by 0x0810, which has the
// compare bit but not the update bit, so translucent surfaces are tested against depth without
// writing it.
void renderMode(ModelRenderData* rd, u32 withZ, u32 withoutZ) {
    put(rd, kOtherModeL, rd->zbufferenabled ? withZ : withoutZ);
}
// Trilinear blend of the two texels, times shade.
void trilinear(ModelRenderData* rd) {
    combine(rd, 0xFC26A004u, 0x1F1093FFu);
}
// Fog, then an anti-aliased opaque surface.
void opaque(ModelRenderData* rd) {
    renderMode(rd, 0xC4112078u, 0xC4112048u);
}
// Fog, then an anti-aliased translucent surface.
void translucent(ModelRenderData* rd) {
    renderMode(rd, 0xC41049D8u, 0xC41041C8u);
}
// Fog, then a texture edge.
void edge(ModelRenderData* rd) {
    renderMode(rd, 0xC4113078u, 0xC4113048u);
}

// The low byte of envcolour: 0x00004080 gives 0x80 here and 0x40 from tint().
u32 fade(const ModelRenderData* rd) {
    return rd->envcolour & 0xFF;
}
u32 tint(const ModelRenderData* rd) {
    return (rd->envcolour >> 8) & 0xFF;
}

void segment(ModelRenderData* rd, u64 moveWord, const void* base) {
    put(rd, moveWord, conAddr(base));
}
void callList(ModelRenderData* rd, u64 addr) {
    put(rd, kDl, addr);
}
// A list the HD hooks hand out is host memory and is called by its host address.
void callHostList(ModelRenderData* rd, const Gfx_le* list) {
    callList(rd, reinterpret_cast<u64>(list));
}

// The render mode of a node's first list by its model type.
void firstListMode(ModelRenderData* rd, s32 modelType) {
    switch (modelType) {
    case 1:
        modelApplyRenderModeType1(rd);
        break;
    case 2:
        modelApplyRenderModeType2(rd);
        break;
    case 3:
        modelApplyRenderModeType3(rd, 1);
        break;
    case 4:
        modelApplyRenderModeType4(rd, 1);
        break;
    default:
        break;
    }
}

// The second-list mode of a type-3 or type-4 node (other types: none).
void secondListMode(ModelRenderData* rd, s32 modelType) {
    if (modelType == 4) {
        modelApplyRenderModeType4(rd, 0);
    } else if (modelType == 3) {
        modelApplyRenderModeType3(rd, 0);
    }
}

// The first-list mode of a type-3 or type-4 node only.
void firstListModeOf34(ModelRenderData* rd, s32 modelType) {
    if (modelType == 4) {
        modelApplyRenderModeType4(rd, 1);
    } else if (modelType == 3) {
        modelApplyRenderModeType3(rd, 1);
    }
}

// An extra HD list drawn between the node's second-list and first-list modes.
void wrappedList(ModelRenderData* rd, s32 modelType, const Gfx_le* list) {
    // The first-list mode is put back afterwards because later lists of the node build on it. For
    // types 1 and 2 neither mode call appends anything, so the list draws in the mode already in
    // force.
    secondListMode(rd, modelType);
    callHostList(rd, list);
    firstListModeOf34(rd, modelType);
}

// A template so that the PAL build discards the branch naming isLoaded without instantiating it;
// its descriptor has no such member, and the same test written straight into subdraw would not
// compile there.
template <class H> bool fileLoaded(const H* file) {
    if constexpr (!kRegion.pal) {
        return file->isLoaded != 0;
    } else {
        return true;
    }
}

} // namespace

void return_null(void) {}

void modelApplyCullMode(ModelRenderData* rd) {
    // Modes 2 and 3 add one bit without clearing the other. Mode 0 or an unknown one appends
    // nothing, so the earlier cull state stays in force.
    switch (rd->cullmode) {
    case 1:
        put(rd, kClearGeometry, kCullBoth);
        break;
    case 2:
        put(rd, kSetGeometry, kCullFront);
        break;
    case 3:
        put(rd, kSetGeometry, kCullBack);
        break;
    default:
        break;
    }
}

void modelApplyRenderModeType1(ModelRenderData* rd) {
    sync(rd);
    put(rd, kOtherModeH, 0);
    renderMode(rd, 0x00552078u, 0x00552048u);
    combine(rd, 0xFC121824u, 0xFF33FFFFu);
}

void modelApplyRenderModeType2(ModelRenderData* rd) {
    sync(rd);
    twoCycle(rd);
    renderMode(rd, 0x0C192078u, 0x0C192048u);
    trilinear(rd);
}

// With firstList zero this appends just what differs from the first list: no sync, cycle type or
// fog colour, and nothing at all for style 8. The first-list state of the same style must
// therefore still be in force.
void modelApplyRenderModeType3(ModelRenderData* rd, s32 firstList) {
    const u32 E = rd->envcolour, F = rd->fogcolour;
    const u32 e0 = fade(rd), e1 = tint(rd);
    switch (rd->PropType) {
    case 4:
        if (firstList) {
            sync(rd);
            twoCycle(rd);
            fog(rd, E);
            trilinear(rd);
            opaque(rd);
        } else {
            translucent(rd);
        }
        break;
    case 5:
        if (firstList) {
            sync(rd);
            twoCycle(rd);
            fog(rd, F);
            // At fade 255 the plain blend serves. Otherwise env becomes white with fade as its
            // alpha: 0x12345680 | 0xFFFFFF00 = 0xFFFFFF80. The second list below reuses that env
            // colour.
            if (e0 == 255) {
                trilinear(rd);
            } else {
                env(rd, E | 0xFFFFFF00u);
                combine(rd, 0xFC26EA04u, e1 != 0 ? 0x1F10CFFFu : 0x1F10FFFFu);
            }
            translucent(rd);
        } else if (e0 == 255) {
            trilinear(rd);
        } else {
            combine(rd, 0xFC269A04u, 0x1F10FFFFu);
        }
        break;
    case 7:
        if (firstList) {
            sync(rd);
            twoCycle(rd);
            fog(rd, F);
            // Keeps the colour and forces alpha to 255: 0x12345680 becomes 0x123456FF.
            env(rd, E | 0xFFu);
            combine(rd, 0xFC159804u, 0x5FFEDBF8u);
            opaque(rd);
        } else {
            translucent(rd);
        }
        break;
    case 8:
        if (firstList) {
            sync(rd);
            twoCycle(rd);
            fog(rd, F);
            env(rd, E);
            combine(rd, 0xFC159A04u, 0x5FFEFFF8u);
            translucent(rd);
        }
        break;
    case 9:
        if (e0 != 0) {
            if (firstList) {
                sync(rd);
                twoCycle(rd);
                fog(rd, F);
                // Just the fade byte is passed, so it lands in alpha with a zero colour; prim
                // carries tint the same way.
                env(rd, e0);
                combine(rd, 0xFC26E804u, 0x1FFCFBF8u);
            } else {
                prim(rd, e1);
                combine(rd, 0xFC26C204u, 0x1FCCDFF8u);
            }
            edge(rd);
        } else if (firstList) {
            sync(rd);
            twoCycle(rd);
            fog(rd, F);
            env(rd, 0xFFFFFFFFu);
            prim(rd, e1);
            combine(rd, 0xFC26A004u, 0x1F1093FBu);
            opaque(rd);
        } else {
            translucent(rd);
        }
        break;
    default:
        if (firstList) {
            sync(rd);
            twoCycle(rd);
            trilinear(rd);
            renderMode(rd, 0x0C192078u, 0x0C192048u);
        } else {
            renderMode(rd, 0x0C1849D8u, 0x0C1841C8u);
        }
        break;
    }
}

// A type-4 second list is drawn under flag bit 1, possibly in a separate walk with other nodes'
// state in between. Unlike type 3 it therefore sets everything again: sync, cycle type, fog,
// combiner and render mode.
void modelApplyRenderModeType4(ModelRenderData* rd, s32 firstList) {
    const u32 E = rd->envcolour, F = rd->fogcolour;
    const u32 e0 = fade(rd), e1 = tint(rd);
    switch (rd->PropType) {
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        // Style 8 has one set-up for both lists, so its second list takes the first-list path too;
        // type 3 with firstList zero would append nothing.
        if (firstList || rd->PropType == 8) {
            modelApplyRenderModeType3(rd, 1);
            return;
        }
        break;
    default:
        sync(rd);
        twoCycle(rd);
        // The fogged render modes blend by the fog colour's alpha, so alpha 0 leaves the surface
        // colour unchanged.
        fog(rd, 0xFFFFFF00u);
        trilinear(rd);
        if (firstList) {
            opaque(rd);
        } else {
            translucent(rd);
        }
        return;
    }
    // The second list of the styles that differ from the first.
    sync(rd);
    twoCycle(rd);
    // Styles 4, 5, 7 and 9 get here, with firstList zero; 8 has returned above, so the default
    // label stands for 9.
    switch (rd->PropType) {
    case 4:
        fog(rd, E);
        trilinear(rd);
        translucent(rd);
        break;
    case 5:
        fog(rd, F);
        if (e0 == 255) {
            trilinear(rd);
        } else {
            env(rd, E | 0xFFFFFF00u);
            combine(rd, 0xFC269A04u, 0x1F10FFFFu);
        }
        translucent(rd);
        break;
    case 7:
        fog(rd, F);
        env(rd, E | 0xFFu);
        combine(rd, 0xFC159804u, 0x5FFEDBF8u);
        translucent(rd);
        break;
    default: // 9
        fog(rd, F);
        if (e0 != 0) {
            env(rd, e0);
            prim(rd, e1);
            combine(rd, 0xFC26C204u, 0x1FCCDFF8u);
            edge(rd);
        } else {
            env(rd, 0xFFFFFFFFu);
            prim(rd, e1);
            combine(rd, 0xFC26A004u, 0x1F1093FBu);
            translucent(rd);
        }
        break;
    }
}

// Draws a kind-4 node from its record alone. The instance reaches the HD hook through
// s_gundlModel, which the dispatcher sets before the call.
void modelRenderNodeGundl(ModelRenderData* rd, ModelNode* node) {
    if (rd->unk18 || !node->Data) {
        return;
    }
    const ModelRoData_DisplayListRecord& r = node->Data->DisplayList;
    if (!r.Primary) {
        return;
    }
    // A replacement stands in for both lists of the node: the first pass calls it instead of
    // Primary, and neither pass then calls Secondary.
    Gfx_le* hd = kelmgunNodeGdl(s_gundlModel, node, reinterpret_cast<void*>(r.Primary), r.BaseAddr);
    if (rd->flags & 1) {
        segment(rd, kMoveWordSeg5, r.BaseAddr);
        if (rd->cullmode != 0) {
            modelApplyCullMode(rd);
        }
        firstListMode(rd, r.ModelType);
        if (hd) {
            callHostList(rd, hd);
        } else {
            callList(rd, r.Primary);
        }
        if (r.ModelType == 3 && r.Secondary && !hd) {
            modelApplyRenderModeType3(rd, 0);
            callList(rd, r.Secondary);
        }
    }
    // Type 3 draws its second list straight after the first, while type 4 waits for bit 1. Segment
    // 5 and the cull mode are sent again because other nodes may have changed them since.
    if ((rd->flags & 2) && !hd && r.ModelType == 4 && r.Secondary) {
        segment(rd, kMoveWordSeg5, r.BaseAddr);
        modelApplyCullMode(rd);
        modelApplyRenderModeType4(rd, 0);
        callList(rd, r.Secondary);
    }
}

// Takes the first list and the vertices from the instance's read/write slot, but Secondary,
// ModelType and BaseAddr from the shared record. Without a list in the slot nothing is drawn, not
// even Secondary.
void modelRenderNodeDl(ModelRenderData* rd, Model* inst, ModelNode* node) {
    if (rd->unk18 || !node->Data) {
        return;
    }
    auto* slot = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(inst, node));
    if (!slot || !slot->gdl) {
        return;
    }
    const ModelRoData_DisplayList_CollisionRecord& r = node->Data->DisplayListCollision;
    const ModelFileHeader* file = inst->obj;
    const s32 type = r.ModelType;
    // Asked for the whole file, not per node: an HD file leaves Secondary out even where this node
    // has no replacement list.
    const bool fileIsHd = kelmpropsModelIsHd(file) || kelmChrModelIsHd(file);
    if (rd->flags & 1) {
        segment(rd, kMoveWordSeg5, r.BaseAddr);
        modelApplyCullMode(rd);
        firstListMode(rd, type);
        segment(rd, kMoveWordSeg4, slot->Vertices);
        Gfx_le* own = reinterpret_cast<Gfx_le*>(slot->gdl);
        Gfx_le* hd = kelmChrNodeGdl(inst, node, own, r.BaseAddr);
        if (!hd) {
            hd = kelmpropsNodeGdl(file, node, own, r.BaseAddr);
        }
        if (hd) {
            callHostList(rd, hd);
        } else {
            callList(rd, slot->gdl);
        }
        if (Gfx_le* glass = kelmpropsNodeGlassGdl(file, node)) {
            secondListMode(rd, type);
            // The primitive colour has to go between the mode and the list, so wrappedList does
            // not fit. Style 9 passes tint in the alpha byte, other styles 0.
            prim(rd, rd->PropType == 9 ? tint(rd) : 0);
            callHostList(rd, glass);
            firstListModeOf34(rd, type);
        }
        if (Gfx_le* refl = kelmpropsNodeReflGdl(file, node)) {
            wrappedList(rd, type, refl);
        }
        if (rd->PropType == 9 && tint(rd) != 0) {
            if (Gfx_le* tinted = kelmpropsNodeTintGdl(file, node)) {
                wrappedList(rd, type, tinted);
            }
        }
        if (type == 3 && r.Secondary && !fileIsHd) {
            modelApplyRenderModeType3(rd, 0);
            callList(rd, r.Secondary);
        }
    }
    if ((rd->flags & 2) && type == 4 && r.Secondary && !fileIsHd) {
        segment(rd, kMoveWordSeg5, r.BaseAddr);
        modelApplyCullMode(rd);
        segment(rd, kMoveWordSeg4, slot->Vertices);
        modelApplyRenderModeType4(rd, 0);
        callList(rd, r.Secondary);
    }
}

void sub_GAME_7F074534(ModelRenderData* rd, Model* inst, ModelNode* node) {
    if (!node->Data) {
        return; // every kind drawn here reads its record
    }
    // A crafted file can ask for more commands than the frame's list holds: the rest of the
    // model is left out rather than written past the list.
    if (!modelGdlHasRoom(rd->gdl, MODEL_NODE_COMMANDS)) {
        // Reported once per run; a full list would otherwise log again for the remaining nodes,
        // frame after frame.
        static bool s_reported = false;
        if (!s_reported) {
            s_reported = true;
            sysLogPrintf(LOG_ERROR, "model drawing: the frame's display list is full; nodes are left out");
        }
        return;
    }
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_DL:
        s_gundlModel = inst;
        modelRenderNodeGundl(rd, node);
        break;
    case MODELNODE_OPCODE_OP07:
        dotube(rd, inst, node);
        break;
    case MODELNODE_OPCODE_GUNFIRE:
        dogfnegx(rd, inst, node);
        break;
    case MODELNODE_OPCODE_SHADOW:
        doshadow(rd, inst, node);
        break;
    case MODELNODE_OPCODE_DLCOLLISION:
        modelRenderNodeDl(rd, inst, node);
        break;
    case MODELNODE_OPCODE_LOD:
        // Levels of detail, switches, BSP nodes and heads adjust tree links instead of drawing. It
        // has to happen before subdraw calls walk.next on this node, which follows those links.
        modelApplyDistanceRelations(inst, node);
        break;
    case MODELNODE_OPCODE_SWITCH:
        modelApplyToggleRelations(inst, node);
        break;
    case MODELNODE_OPCODE_BSP:
        modelApplyReorderRelations(inst, node);
        break;
    case MODELNODE_OPCODE_DLPRIMARY:
        if ((rd->flags & 2) && rd->unk18 == 0) {
            dorottex(rd, node);
        }
        break;
    case MODELNODE_OPCODE_HEAD:
        modelApplyHeadRelations(inst, node);
        break;
    default:
        break;
    }
}

void subdraw(ModelRenderData* rd, Model* inst) {
    // These checks print and fall through; the test below does the returning. It ignores the
    // loaded flag, so a model with a root node is drawn even after the message.
    if constexpr (!kRegion.pal) {
        if (rd && !rd->gdl) {
            osSyncPrintf("subdraw: no gfxlist!\n");
            return_null();
        }
        if (inst && inst->obj && !fileLoaded(inst->obj)) {
            osSyncPrintf("subdraw: object not initialised! (0x%X)\n", osVirtualToPhysical(inst->obj));
            return_null();
        }
    }
    // Nothing to write to or nothing to draw.
    if (!rd || !rd->gdl || !inst || !inst->obj || !inst->obj->RootNode) {
        return;
    }
    if (!modelGdlHasRoom(rd->gdl, MODEL_NODE_COMMANDS)) {
        return;
    }
    segment(rd, kMoveWordSeg3, inst->render_pos);
    ModelWalk walk{"draw"};
    for (ModelNode* n = inst->obj->RootNode; n; n = walk.next(n, nullptr)) {
        sub_GAME_7F074534(rd, inst, n);
    }
}

Gfx_le* sub_GAME_7F073038(ModelRenderData* rd, sImageTableEntry* image, s32 kind) {
    return texSelect(&rd->gdl, image, kind, rd->zbufferenabled, 2);
}

// Drawing comes last because subdraw points segment 3 at inst->render_pos, which has to be ready
// by then.
void sub_GAME_7F074790(ModelRenderData* rd, Model* inst) {
    subcalcpos(inst);
    subcalcmatrices(rd, inst);
    subdraw(rd, inst);
}

// Copies 4 * 16 = 64 bytes. The parameters are really pointers, so sizeof(in) would give 8; the
// two arrays must not overlap.
void sub_GAME_7F06C418(const view4s32 in[4], view4s32 out[4]) {
    memcpy(out, in, 4 * sizeof(view4s32));
}

void sub_GAME_7F072C10(void) {}
void sub_GAME_7F07306C(void) {}
void sub_GAME_7F0737EC(void) {}
void sub_GAME_7F0737FC(void) {}
void sub_GAME_7F074514(void) {}
void sub_GAME_7F074524(void) {}
