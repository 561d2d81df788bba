/*
 * Appends the display list commands for one prop and the props hanging from it. chrobjRenderProp
 * decides whether the prop is drawn in the pass being asked for, sets its scissor, and packs fade,
 * opacity, damage and fog into one ModelRenderData. That record goes by pointer through the
 * recursive draw, where each step stores the advanced list pointer back into its gdl, so steps
 * must run in list order. Children reuse the record, and with it the parent's fade and fog colour.
 * Screens are emitted before the model, impact decals after it, and the model's matrices are
 * handled last.
 */
#include "game/prop/objrender.h"

#include <algorithm>

#include "game/model/model.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/prop/chrprop.h"
#include "game/prop/impacts.h"
#include "game/prop/monitor.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propvis.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "region.h"
#include "weak_refs.h"

// chrobjRenderProp copies this for each prop, so cull mode or colours left by one prop never reach
// the next. The flags and depth setting are overwritten there.
const ModelRenderData D_80031FD0 = [] {
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.flags = 3;
    return rd;
}();

namespace {

constexpr u64 kProjectionLoad = 0x01030040u;
constexpr u64 kClearGeometry = 0xB6000000u;
constexpr u64 kCullBoth = 0x00003000u;
// A regenerated object fades in over a second.
constexpr s32 kRegenFadeTicks = kRegion.pal ? 50 : 60;

using gbi::put;

using gbi::hostAddr;

// A weapon prop reaches its object through the weapon record's base. Any other type is read
// through obj unchecked, so callers must pass only props that carry an object.
ObjectRecord* objectOf(PropRecord* prop) {
    if (prop->type == PROP_TYPE_WEAPON) {
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    }
    return prop->obj;
}

// Null for an index past the table, which lets a model with fewer screens than its record go
// through; i must not be negative.
ModelNode* switchNode(Model* model, s32 i) {
    ModelFileHeader* file = model->obj;
    if (file == nullptr || file->Switches == nullptr || i >= file->numSwitches) {
        return nullptr;
    }
    return file->Switches[i];
}

// The depth mode a monitor's screen is drawn with; `fixedBits` are the flags that fix it.
s32 monitorDepthMode(ObjectRecord* obj, u32 fixedBits) {
    // Tested first, so it beats the fixed bits. The same flag turns off the z-buffer for the model
    // in chrobjRenderProp.
    if (obj->flags2 & PROPFLAG2_00010000) {
        return 0;
    }
    return (obj->flags & fixedBits) ? 8 : 1;
}

void drawMonitors(ObjectRecord* obj, Model* model, ModelRenderData* rd) {
    if (obj->header.type == PROPDEF_MONITOR) {
        auto* mon = reinterpret_cast<MonitorObjRecord*>(obj);
        ModelNode* node = switchNode(model, 0);
        if (node != nullptr) {
            rd->gdl = process_monitor_animation_microcode(model, node, &mon->Monitor, rd->gdl,
                                                          monitorDepthMode(obj, PROPFLAG_FIXED_MONITOR), 1);
        }
    } else if (obj->header.type == PROPDEF_MULTI_MONITOR) {
        auto* mon = reinterpret_cast<MultiMonitorObjRecord*>(obj);
        for (s32 i = 0; i < 4; i++) {
            ModelNode* node = switchNode(model, i);
            if (node == nullptr) {
                continue;
            }
            // Only screens 1 to 3 also answer to the extra bit: with that bit alone set, screen 0
            // gets depth mode 1 and the others 8.
            const u32 fixed = i == 0 ? PROPFLAG_FIXED_MONITOR : PROPFLAG_FIXED_MONITOR | 0x20000000u;
            rd->gdl = process_monitor_animation_microcode(model, node, &mon->Monitors[i], rd->gdl,
                                                          monitorDepthMode(obj, fixed), 1);
        }
    }
}

// Culling and shading of a model that is not a door: a deformed wreck shows both faces and
// gets darker with each level of destruction.
void shadeForDeformation(ObjectRecord* obj, Model* model, ModelRenderData* rd) {
    ModelNode* node = sub_GAME_7F04B478(obj);
    const s32 level = objGetDestroyedLevel(obj);
    bool deformed = false;
    if (node != nullptr && node->Data != nullptr && level > 0) {
        auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(model, node));
        // Vertices that differ from the model file's own list mean this instance has its own set;
        // a destroyed level alone is not enough.
        deformed = rw != nullptr && rw->Vertices != node->Data->DisplayListCollision.Vertices;
    }
    if (deformed) {
        rd->cullmode = 1;
        if (rd->PropType == 9) {
            // Level 1 gives 150 and level 3 gives 250; level 4 would give 300, so the cap keeps
            // the sum from spilling into the next byte, where glass and windowed doors keep their
            // opacity.
            rd->envcolour = (rd->envcolour & ~0xFFu) | static_cast<u32>(std::min(255, 50 * level + 100));
        } else {
            rd->envcolour |= 0xFF00u;
        }
    } else {
        rd->cullmode = 3;
        // Only type 9 has its low byte cleared: for a fading prop that byte is the fade alpha.
        if (rd->PropType == 9) {
            rd->envcolour &= ~0xFFu;
        }
    }
}

} // namespace

ModelNode* sub_GAME_7F04B478(ObjectRecord* obj) {
    Model* model = obj->model;
    if (model == nullptr || model->obj == nullptr) {
        return nullptr;
    }
    ModelNode* node = model->obj->RootNode;
    while (node != nullptr) {
        // Relations are applied before Child is read, so the walk follows the links as they stand
        // afterwards.
        switch (modelNodeKind(node)) {
        case MODELNODE_OPCODE_DLCOLLISION:
            return node;
        case MODELNODE_OPCODE_HEAD:
            modelApplyHeadRelations(model, node);
            break;
        case MODELNODE_OPCODE_LOD:
            modelApplyDistanceRelations(model, node);
            break;
        case MODELNODE_OPCODE_SWITCH:
            modelApplyToggleRelations(model, node);
            break;
        default:
            break;
        }
        if (node->Child != nullptr) {
            node = node->Child;
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a sibling; running out of
        // parents leaves null, which ends the search.
        while (node != nullptr && node->Next == nullptr) {
            node = node->Parent;
        }
        if (node != nullptr) {
            node = node->Next;
        }
    }
    return nullptr;
}

void sub_GAME_7F04AC20(PropRecord* prop, ModelRenderData* rd, s32 pass) {
    if (!(prop->flags & PROPFLAG_ONSCREEN)) {
        return;
    }
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr || obj->model == nullptr || obj->model->obj == nullptr) {
        return;
    }
    Model* model = obj->model;
    bool special = false;
    // Without a combined matrix the object is treated as ordinary, so the projection is neither
    // replaced nor restored and the usual matrix call is used at the end.
    if (obj->flags & PROPFLAG_00000200) {
        Mtx* combined = get_TOLVdata_field_10E0();
        if (combined != nullptr) {
            special = true;
            rd->gdl = put(rd->gdl, kProjectionLoad, hostAddr(combined));
        }
    }
    // Selectors 1 and 3 have this bit and 2 does not, so a prop drawn in both passes emits its
    // screens once.
    if (rd->flags & 1) {
        drawMonitors(obj, model, rd);
    }
    const bool door = obj->header.type == PROPDEF_DOOR;
    if (door) {
        rd->gdl = put(rd->gdl, kClearGeometry, kCullBoth);
        rd->cullmode = (reinterpret_cast<DoorRecord*>(obj)->doorFlags & DOORFLAG_FLIP) ? 2 : 3;
        if (rd->PropType == 9) {
            rd->envcolour &= ~0xFFu;
        }
    } else {
        shadeForDeformation(obj, model, rd);
    }
    subdraw(rd, model);
    // Clears the cull bits again so the door's culling does not carry over to whatever is drawn
    // next.
    if (door) {
        rd->gdl = put(rd->gdl, kClearGeometry, kCullBoth);
    }
    if (obj->header.state & (pass == 0 ? 1 : 2)) {
        rd->gdl = explosionRenderBulletImpactOnProp(rd->gdl, prop, pass);
    }
    // Restored after the decals, which need the model's projection, and before the children, which
    // load their own if flagged.
    if (special) {
        rd->gdl = put(rd->gdl, kProjectionLoad, hostAddr(currentPlayerGetProjectionMatrix()));
    }
    for (PropRecord* child = prop->child; child != nullptr; child = child->prev) {
        if (child->flags & PROPFLAG_ONSCREEN) {
            sub_GAME_7F04AC20(child, rd, pass);
        }
    }
    // Pass 0 leaves render_pos alone, so a prop drawn in both passes has its matrices handled
    // once, after its children.
    if (pass != 0 && model->render_pos != nullptr) {
        if (special) {
            sub_GAME_7F08BEEC(model->render_pos, model->obj->numMatrices);
        } else {
            tolvviewTransformManyPosToViewMatrix(model->render_pos, model->obj->numMatrices);
        }
    }
}

Gfx_le* chrobjRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    const s32 pass = withalpha != 0 ? 1 : 0;
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr || obj->model == nullptr) {
        return gdl;
    }
    f32 fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const s32 fogged = fogGetPropDistColor(prop, fog);
    if (fogged == 0) {
        return gdl;
    }
    const bool glass = obj->header.type == PROPDEF_TINTED_GLASS;
    s32 alpha = 255;
    // Glass keeps alpha 255 and carries its opacity in envcolour instead.
    if (!glass) {
        f32 regen = 1.0f;
        if (prop->timetoregen > 0 && prop->timetoregen < kRegenFadeTicks) {
            // With 60 fade ticks and 15 left, regen is 0.75, which gives alpha 191 at full
            // visibility.
            regen = static_cast<f32>(kRegenFadeTicks - prop->timetoregen) / static_cast<f32>(kRegenFadeTicks);
        }
        alpha = static_cast<s32>(255.0f * chrobjFogVisRangeRelated(prop, getinstsize(obj->model)) * regen);
        if (regen < 1.0f && pass == 1 && synthTraceRegenFade != nullptr) {
            synthTraceRegenFade(prop->timetoregen, alpha);
        }
    }
    if (alpha <= 0) {
        return gdl;
    }
    const bool noZ = (obj->flags2 & PROPFLAG2_00010000) != 0;
    u32 selector;
    // A fading prop or one without z-buffering is drawn whole in the translucent pass with
    // selector 3; a solid one is split, 1 in pass 0 and 2 in the other.
    if (alpha < 255 || noZ) {
        if (pass == 0) {
            return gdl;
        }
        selector = 3;
    } else {
        selector = pass == 0 ? 1 : 2;
    }

    bbox2d box{};
    if (getPropCombinedRoomsBBox2D(prop, &box) && !(obj->flags2 & PROPFLAG2_04000000)) {
        gdl = bgScissorCurrentPlayerViewF(gdl, box.minx, box.miny, box.maxx, box.maxy);
    } else {
        // Resets the scissor, so a box set for an earlier prop does not clip this one.
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
    }

    ModelRenderData rd = D_80031FD0;
    rd.flags = selector;
    rd.gdl = gdl;
    rd.zbufferenabled = noZ ? 0 : 1;
    if (alpha >= 255) {
        rd.PropType = 9;
        if (glass) {
            rd.envcolour = static_cast<u32>(reinterpret_cast<TintedGlassRecord*>(obj)->calculatedopacity)
                           << 8;
        } else if (obj->header.type == PROPDEF_DOOR &&
                   (reinterpret_cast<DoorRecord*>(obj)->doorFlags & DOORFLAG_WINDOWED)) {
            rd.envcolour = static_cast<u32>(reinterpret_cast<DoorRecord*>(obj)->calculatedopacity) << 8;
        }
    } else {
        rd.PropType = 5;
        rd.envcolour = static_cast<u32>(alpha);
    }

    // Three shots give k = 192, turning a channel of 200 into 150, and add 45 to alpha. From 13
    // shots on k is held at 0, since a negative value would wrap as unsigned.
    const s32 shots = std::max(0, objGetShotsTaken(obj));
    const u32 k = static_cast<u32>(std::max(0, 255 - 21 * shots));
    rgba_u8 col = obj->shadecol;
    col.r = static_cast<u8>((col.r * k) >> 8);
    col.g = static_cast<u8>((col.g * k) >> 8);
    col.b = static_cast<u8>((col.b * k) >> 8);
    col.a = static_cast<u8>(std::min(255, col.a + 15 * shots));
    // Fog is blended after the darkening, so damage does not darken the fog's share.
    if (fogged == 1) {
        lerp_rgba_s32_with_rgba_f32(&col, 1, fog);
    }
    rd.fogcolour = (u32{col.r} << 24) | (u32{col.g} << 16) | (u32{col.b} << 8) | u32{col.a};

    if (prop->flags & PROPFLAG_ONSCREEN) {
        sub_GAME_7F04AC20(prop, &rd, pass);
    }
    // Returned even if nothing was drawn, because the scissor commands are already in the list.
    return rd.gdl;
}
