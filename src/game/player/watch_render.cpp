// The watch menu's item and controller pictures.
#include "game/player/watch_render.h"

#include <cstring>

#include "core/joy.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/gun_models.h"
#include "game/player/hand_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "kernel/port_addr.h"

// Draws a loaded model twice over: once as the watch's item picture, once as its controller
// picture. Each picture asks for its model in the right hand's slot, builds a throwaway instance
// on the stack, takes matrices from the frame's memory and adds to the display list. The matrices
// stay floats while the model is posed and drawn, then toFixed turns them into fixed point in
// place, so that step has to come last. While the model isn't ready the caller gets its list back
// unchanged and can ask again on a later frame.
extern const u32 watchControllerButtonBases[48] = {1, 3};

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr s32 kRwWords = 192; // the instance's words, on the stack
// 0.6 degrees of tilt per stick unit, in radians: a reading of 50 gives 0.5236, which is 30
// degrees.
constexpr f32 kStickRadPerUnit = 2.0f * kPi * 0.6f / 360.0f;
// 10 degrees.
constexpr f32 kTilt = 0.17453294f;
constexpr f32 kFace = 1.0471976f; // start, C buttons, A, B (and L, R the other way)
// Two sevenths of pi, about 51.4 degrees.
constexpr f32 kPadFace = 0.8975979f;
constexpr s32 kRightHand = 0;
constexpr s32 kJoypadSwitches = 12; // start, stick, pad, four C, A, B, L, R, Z
constexpr s32 kAnimatedHiddenSwitch = 13;

// The order is shared: a part's number indexes kPressMask, partPosition's table and the press
// offsets, and the number plus one is its matrix in the model. Reordering means changing all of
// them together.
enum Part { kStart, kStick, kPad, kCUp, kCDown, kCLeft, kCRight, kA, kB, kL, kR, kZ };
// The button bit that makes a part sink. Zero marks the parts that tilt instead, which
// animatedPart handles case by case.
constexpr u16 kPressMask[kJoypadSwitches] = {0x1000, 0,      0,      0x0008, 0x0004, 0x0002,
                                             0x0001, 0x8000, 0x4000, 0,      0,      0};

Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

ModelNode* switchNode(const Model* m, s32 i) {
    const ModelFileHeader* f = m->obj;
    // Callers pass fixed slot numbers that a given model may lack, so an out-of-range slot gives
    // null and not a read past the table.
    if (!f || !f->Switches || i < 0 || i >= f->numSwitches) {
        return nullptr;
    }
    return f->Switches[i];
}

void setSwitch(Model* m, s32 i, s32 value) {
    ModelNode* n = switchNode(m, i);
    // The instance data is cast to a switch record, so the kind must match first; otherwise the
    // write would land in some other node's data.
    if (n && modelNodeKind(n) == MODELNODE_OPCODE_SWITCH) {
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(m, n))) {
            rw->visible = value;
        }
    }
}

// The place a switch slot's node stands at, when it is a positioned node.
bool switchPosition(const Model* m, s32 i, coord3d* pos) {
    const ModelNode* n = switchNode(m, i);
    if (!n || !n->Data) {
        return false;
    }
    if (modelNodeKind(n) == MODELNODE_OPCODE_GROUP) {
        *pos = n->Data->Group.Origin;
        return true;
    }
    if (modelNodeKind(n) == MODELNODE_OPCODE_GROUPSIMPLE) {
        *pos = n->Data->GroupSimple.Origin;
        return true;
    }
    // pos is left untouched here. The callers reuse one variable across slots, so they must test
    // the result before using it.
    return false;
}

Mtxf translation(const coord3d& p) {
    Mtxf t;
    // The matrix call takes a non-const pointer, hence the copy.
    coord3d q = p;
    matrix_4x4_set_identity_and_position(&q, &t);
    return t;
}

Mtxf product(const Mtxf& a, const Mtxf& b) {
    Mtxf l = a, r = b, out;
    matrix_4x4_multiply(&l, &r, &out);
    return out;
}

Mtxf rotation(s32 axis, f32 angle) {
    Mtxf r;
    matrix_4x4_set_rotation_around_axis(axis, angle, &r);
    return r;
}

// The right hand's slot holding `item` ready to draw, or null.
ModelFileHeader* loadIntoRightHand(s32 item) {
    player* p = g_CurrentPlayer;
    if (p == nullptr || !itemIsValid(item)) {
        return nullptr;
    }
    // Asked for again on every call; until the slot reports this very item, the picture is
    // skipped.
    place_item_in_hand_swap_and_make_visible(kRightHand, item);
    if (!Gun_hand_without_item(kRightHand) || get_itemtype_in_hand(kRightHand) != item) {
        return nullptr; // the load takes its ticks
    }
    ModelFileHeader* hdr = get_ptr_itemheader_in_hand(kRightHand);
    // Callers write matrix 0 without a check, so at least one must exist, and the instance data
    // must fit the fixed kRwWords array on their stack.
    if (!hdr || !hdr->RootNode || hdr->numMatrices <= 0 || hdr->numRecords > kRwWords) {
        return nullptr;
    }
    return hdr;
}

// numMatrices identity matrices from the frame's memory.
RenderPosView* frameMatrices(const ModelFileHeader* hdr) {
    auto* mtx =
        static_cast<RenderPosView*>(dynAllocate(hdr->numMatrices * static_cast<s32>(sizeof(RenderPosView))));
    for (s32 i = 0; mtx && i < hdr->numMatrices; i++) {
        matrix_4x4_set_identity(&mtx[i].mtx);
    }
    return mtx;
}

// The floats become the console's fixed point at the unscaled factor, in place.
void toFixed(RenderPosView* mtx, s32 count) {
    matrix_4x4_7F058C64();
    for (s32 i = 0; i < count; i++) {
        // Copied out first because the fixed-point words replace the floats in the same storage. A
        // matrix may go through here only once, since a second pass would read fixed point as
        // floats.
        Mtxf f = mtx[i].mtx;
        matrix_4x4_f32_to_s32(f.m, reinterpret_cast<s32(*)[4]>(mtx[i].words));
    }
    matrix_4x4_7F058C88();
}

Gfx_le* draw(Gfx_le* gdl, Model* m, s32 propType, s32 alpha, s32 colour) {
    ModelRenderData rd{};
    rd.gdl = gdl;
    rd.zbufferenabled = 1;
    rd.flags = 3;
    rd.PropType = propType;
    // Colour supplies the top three bytes and alpha the low one: colour -256 (0xFFFFFF00) with
    // alpha 128 gives 0xFFFFFF80, and alpha 300 is held to 0xFF.
    rd.envcolour =
        (static_cast<u32>(colour) & 0xFFFFFF00u) | (static_cast<u32>(alpha < 255 ? alpha : 255) & 0xFF);
    rd.fogcolour = rd.envcolour;
    rd.mtxlist = m->render_pos;
    subdraw(&rd, m);
    return rd.gdl;
}

const coord3d& partPosition(const WatchContButtonPositions& p, s32 part) {
    // Listed in Part order and indexed without a check, so part must be 0 to 11.
    const coord3d* parts[kJoypadSwitches] = {&p.start,  &p.joystick, &p.dPad, &p.cUp, &p.cDown, &p.cLeft,
                                             &p.cRight, &p.a,        &p.b,    &p.l,   &p.r,     &p.z};
    return *parts[part];
}

Mtxf stickTilt(s8 stickx, s8 sticky) {
    return product(rotation(0, -sticky * kStickRadPerUnit), rotation(2, -stickx * kStickRadPerUnit));
}

// A part's matrix in the animated picture: V · T(position) · base turn · tilt · T(press offset).
Mtxf animatedPart(const Mtxf& view, const WatchContButtonPositions& pos, s32 part, u16 buttons, s8 sx,
                  s8 sy) {
    Mtxf turn;
    matrix_4x4_set_identity(&turn);
    if (part == kPad) {
        turn = rotation(0, -kPadFace);
    } else if (part == kL || part == kR) {
        turn = rotation(0, kFace);
    } else if (part == kZ) {
        turn = rotation(2, kPi);
    } else if (part != kStick) {
        turn = rotation(0, -kFace);
    }
    Mtxf tilt;
    matrix_4x4_set_identity(&tilt);
    if (part == kStick) {
        tilt = stickTilt(sx, sy);
    } else if (part == kPad) {
        // Directions multiply together, so up with left tilts on both axes, while opposite
        // directions held together cancel out.
        if (buttons & 0x0800) {
            tilt = product(tilt, rotation(0, -kTilt));
        }
        if (buttons & 0x0400) {
            tilt = product(tilt, rotation(0, kTilt));
        }
        if (buttons & 0x0200) {
            tilt = product(tilt, rotation(2, kTilt));
        }
        if (buttons & 0x0100) {
            tilt = product(tilt, rotation(2, -kTilt));
        }
    } else if (part == kL && (buttons & 0x0020)) {
        tilt = rotation(1, kTilt);
    } else if (part == kR && (buttons & 0x0010)) {
        tilt = rotation(1, -kTilt);
    } else if (part == kZ && (buttons & 0x2000)) {
        tilt = rotation(0, -kTilt);
    }
    coord3d press;
    // Three words per part, copied as raw float bits. The integers 1 and 3 become floats of about
    // 1e-45, so start's offset is zero for practical purposes, as are the zero words of the
    // others.
    std::memcpy(&press, &watchControllerButtonBases[3 * part], sizeof press);
    if (kPressMask[part] != 0 && (buttons & kPressMask[part])) {
        // The press is the last factor of the product, so the part sinks 10 units along its own
        // turned and tilted y axis, not the picture's.
        press.y -= 10.0f;
    }
    return product(product(product(product(view, translation(partPosition(pos, part))), turn), tilt),
                   translation(press));
}

} // namespace

Gfx_le* set_enviro_fog_for_items_in_solo_watch_menu(Gfx_le* gdl, s32 item, Mtxf* base, s32 alpha,
                                                    s32 colour) {
    // Replaced before anything else so that the checks, the load and the shiny test below all see
    // the substitute.
    if (item == ITEM_WATCHLASER || item == ITEM_TRIGGER) {
        item = ITEM_WATCHMAGNETATTRACT;
    }
    // Everything that rules a picture out is tested before the load, so an item that can't be
    // shown never disturbs the right hand's slot.
    if (gdl == nullptr || base == nullptr || !itemIsValid(item) ||
        !itemHeaderPresent(get_ptr_weapon_model_header_line(item)) ||
        tolvwalkItemCheckBitflags(item, 0x4000)) {
        return gdl;
    }
    ModelFileHeader* hdr = loadIntoRightHand(item);
    if (hdr == nullptr) {
        return gdl;
    }
    RenderPosView* mtx = frameMatrices(hdr);
    if (mtx == nullptr) {
        return gdl;
    }
    // The instance lives only for this call. The matrices can't share the stack with it, because
    // the list refers to them by address after the return.
    u32 words[kRwWords] = {};
    Model m{};
    modelInit(&m, hdr, words);
    modelClearAnimState(&m);
    m.render_pos = mtx;
    setSwitch(&m, 1, 0);

    mtx[0].mtx = *base;
    coord3d pos;
    // On this skeleton switch slots 4 and 5 go with matrices 3 and 4, hence k - 1.
    if (hdr->Skeleton == &skeleton_gun_kf7) {
        for (s32 k : {4, 5}) {
            if (k - 1 < hdr->numMatrices && switchPosition(&m, k, &pos)) {
                mtx[k - 1].mtx = product(*base, translation(pos));
            }
        }
    }
    for (s32 k : {6, 7}) {
        if (switchPosition(&m, k, &pos)) {
            // The matrix is looked up from the node here, as slot and matrix numbers needn't
            // match; a negative answer means there is none to place.
            const s32 index = modelFindNodeMtxIndex(switchNode(&m, k), 0);
            if (index >= 0 && index < hdr->numMatrices) {
                mtx[index].mtx = product(*base, translation(pos));
            }
        }
    }
    // setSwitch ignores slots past the end, so a model with 20 switches only has 18 and 19 turned
    // on.
    if (hdr->numSwitches > 18) {
        for (s32 k = 18; k <= 27; k++) {
            setSwitch(&m, k, 1);
        }
    }
    // Slot 17 is hidden only when slot 16 really holds a node.
    if (hdr->numSwitches > 16 && switchNode(&m, 16)) {
        setSwitch(&m, 17, 0);
    }
    modelUpdateNodeRelations(&m);

    if (item == ITEM_KNIFE || item == ITEM_THROWKNIFE || (item >= ITEM_RUGER && item <= ITEM_GOLDWPPK)) {
        // Shiny items: the environment map follows the view.
        static Light s_lights[2] = {};
        LookAt* look = sub_GAME_7F078474();
        gdl = put(gdl, 0xBC000002, 0x80000040);
        // The list keeps the lights' addresses, which is why they are static and not locals.
        gdl = put(gdl, 0x03860010, osVirtualToPhysical(&s_lights[0]));
        gdl = put(gdl, 0x03880010, osVirtualToPhysical(&s_lights[1]));
        gdl = put(gdl, 0x03840010, look ? osVirtualToPhysical(&look->l[0]) : 0);
        gdl = put(gdl, 0x03820010, look ? osVirtualToPhysical(&look->l[1]) : 0);
    }
    gdl = draw(gdl, &m, alpha >= 255 ? 4 : 5, alpha, colour);
    // The draw has put these matrices into the list by address, so converting them in place
    // afterwards is enough.
    toFixed(mtx, hdr->numMatrices);
    return gdl;
}

Gfx_le* sub_GAME_7F0634D8(Gfx_le* gdl, s32 item, Mtxf* base, s32 alpha) {
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, base, alpha, -256);
}

Gfx_le* sub_GAME_7F0634FC(Gfx_le* gdl, s32 item, Mtxf* base) {
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, base, 255, -256);
}

// The whole product is built from copies before out is written, so out may be one of the input
// matrices.
void sub_GAME_7F06351C(coord3d* p1, Mtxf* m1, Mtxf* m2, Mtxf* m3, coord3d* p2, Mtxf* m4, Mtxf* out) {
    *out =
        product(product(product(product(product(*m4, translation(*p2)), *m3), *m2), *m1), translation(*p1));
}

// Draws the controller at base with its stick tilted, then, if animation is asked for, draws the
// same instance again with fresh matrices seen through a fixed overhead view.
Gfx_le* watchRenderController(Gfx_le* gdl, Mtxf* base, s32 alpha, s32 animatebuttons,
                              WatchContButtonPositions* positions, s8* controller) {
    if (gdl == nullptr || base == nullptr) {
        return gdl;
    }
    ModelFileHeader* hdr = loadIntoRightHand(ITEM_JOYPAD);
    RenderPosView* mtx = hdr ? frameMatrices(hdr) : nullptr;
    if (mtx == nullptr) {
        return gdl;
    }
    const s8 pad = controller ? *controller : 0;
    const s8 sx = joyGetStickX(pad), sy = joyGetStickY(pad);
    u32 words[kRwWords] = {};
    Model m{};
    modelInit(&m, hdr, words);
    modelClearAnimState(&m);
    m.render_pos = mtx;
    mtx[0].mtx = *base;
    coord3d pos;
    // Here slot k uses matrix k, and matrix 0 is the base. A slot without a position keeps its
    // identity matrix, and slot 2 is the stick (kStick + 1).
    for (s32 k = 1; k <= kJoypadSwitches && k < hdr->numMatrices; k++) {
        if (!switchPosition(&m, k, &pos)) {
            continue;
        }
        mtx[k].mtx = product(*base, translation(pos));
        if (k == 2) {
            mtx[k].mtx = product(mtx[k].mtx, stickTilt(sx, sy));
        }
    }
    modelUpdateNodeRelations(&m);
    const s32 propType = alpha < 255 ? 5 : 1;
    gdl = draw(gdl, &m, propType, alpha, -256);
    toFixed(mtx, hdr->numMatrices);
    if (!animatebuttons || positions == nullptr) {
        return gdl;
    }

    // The first picture is already in the list, so hiding this slot affects only the second one.
    setSwitch(&m, kAnimatedHiddenSwitch, 0);
    modelUpdateNodeRelations(&m);
    // A new set is needed: the first is already fixed point and the list still points at it. If
    // memory runs out, the plain picture stands alone.
    RenderPosView* moved = frameMatrices(hdr);
    if (moved == nullptr) {
        return gdl;
    }
    m.render_pos = moved;
    Mtxf view;
    // Looks straight down from y 2000 at the point below it, with negative z as up, since the view
    // direction itself can't serve as up.
    matrix_4x4_set_lookat_target(&view, -5.0f, 2000.0f, -168.0f, -5.0f, 0.0f, -168.0f, 0.0f, 0.0f, -1.0f);
    const u16 buttons = joyGetButtons(pad, 0xFFFF);
    moved[0].mtx = *base;
    for (s32 part = 0; part < kJoypadSwitches && part + 1 < hdr->numMatrices; part++) {
        // Parts are placed through view and not base; only matrix 0 still uses base.
        moved[part + 1].mtx = animatedPart(view, *positions, part, buttons, sx, sy);
    }
    gdl = draw(gdl, &m, propType, alpha, -256);
    toFixed(moved, hdr->numMatrices);
    return gdl;
}

Gfx_le* watchRenderControllerOpaque(Gfx_le* gdl, Mtxf* base, s32 animatebuttons,
                                    WatchContButtonPositions* positions, s8* controller) {
    return watchRenderController(gdl, base, 255, animatebuttons, positions, controller);
}
