// Doors: requests and rings, the use toggle, motion with its revert when blocked, auto-close.
#include "game/prop/door.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/memp.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/math/matrix.h"
#include "game/player/hudmsg.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/door_sound.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/propbounds.h"
#include "game/prop/propinteract.h"
#include "game/prop/proppasses.h"
#include "game/prop/roomblocks.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "region.h"

namespace {

// Moves doors and keeps their collision, drawn mesh, sounds and portals in step. A use enters at
// propdoorInteract, which checks locks and goes through doorActivateWrapper and doorActivate to
// doorSetOpenState; that sets openstate and runs the start effects but moves nothing. doorTick
// then advances the whole ring in door7F054FB4, which steps openPosition, refits the boxes and
// takes the step back if one door is blocked. The placement matrix, the collision polygon and the
// cut of clipped meshes are worked out from openPosition. doorInit has to come first, since it
// makes the prop and resets the run-time fields.
constexpr u8 kStageBank = 4;
// Slot 64 of the pickup text bank: "this door is locked".
constexpr s32 PROPOBJ_STR_40_THISDOORISLOCKED = 0xA440;

// The number of distinct doors on the chain from `door`: links are outside data, and a chain
// may loop back to a door other than its first.
s32 chainLength(DoorRecord* door) {
    DoorRecord* slow = door;
    DoorRecord* fast = door;
    // fast takes two links for each one of slow, so it either runs off the end of an open chain or
    // meets slow inside a loop.
    while (fast != nullptr && fast->linkedDoor != nullptr) {
        slow = slow->linkedDoor;
        fast = fast->linkedDoor->linkedDoor;
        if (slow == fast) {
            break;
        }
    }
    s32 n = 0;
    if (fast == nullptr || fast->linkedDoor == nullptr) {
        for (DoorRecord* d = door; d != nullptr; d = d->linkedDoor) {
            n++;
        }
        return n;
    }
    // The loop's entry is as far from the first door as from the meeting point.
    for (slow = door; slow != fast; slow = slow->linkedDoor, fast = fast->linkedDoor) {
        n++;
    }
    // Counts the loop itself. For doors 1, 2, 3 with 3 linked back to 2, the pointers meet at 3,
    // the walk above counts door 1 and stops at 2, and this adds 2 and 3, giving 3.
    DoorRecord* d = slow;
    do {
        n++;
        d = d->linkedDoor;
    } while (d != slow);
    return n;
}

// Calls fn on the door and each door of its ring once, in link order.
template <typename Fn> void forRing(DoorRecord* door, Fn fn) {
    // The count is fixed before the first call, but each link is read after fn returns, so fn must
    // leave linkedDoor alone.
    const s32 n = chainLength(door);
    DoorRecord* d = door;
    for (s32 i = 0; i < n; i++, d = d->linkedDoor) {
        fn(d);
    }
}

// The clip-to-box door's mesh: the root's first child's first child, a display list with
// collision, and the instance's slot that names the vertices drawn.
ModelRoData_DisplayList_CollisionRecord* clipMesh(DoorRecord* door,
                                                  ModelRwData_DisplayList_CollisionRecord** rw) {
    Model* m = door->base.model;
    if (!(door->doorFlags & DOORFLAG_CLIP_TO_BBOX) || m == nullptr || m->obj == nullptr ||
        m->obj->RootNode == nullptr || m->obj->RootNode->Child == nullptr ||
        m->obj->RootNode->Child->Child == nullptr) {
        return nullptr;
    }
    ModelNode* node = m->obj->RootNode->Child->Child;
    if ((node->Opcode & 0xFF) != MODELNODE_OPCODE_DLCOLLISION || node->Data == nullptr) {
        return nullptr;
    }
    *rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(m, node));
    return *rw != nullptr && node->Data->DisplayListCollision.numVertices > 0
               ? &node->Data->DisplayListCollision
               : nullptr;
}

bool isFallaway(const DoorRecord* door) {
    return door->doorType == DOORTYPE_FALLAWAY;
}

// The shade a door takes from its floor tile (halved) unless it is lit by itself.
void shadeFromTile(DoorRecord* door) {
    if (door->base.prop != nullptr && door->base.prop->stan != nullptr) {
        sub_GAME_7F0402B4(door->base.prop, &door->base.nextcol);
    }
}

u32 autoCloseTicks(const DoorRecord* door) {
    // The delay is stored in 60ths of a second: 300 becomes 250 ticks on PAL. The product is taken
    // in 64 bits so that a long delay can't overflow.
    return kRegion.pal ? static_cast<u32>(static_cast<u64>(door->autoCloseFrames) * 50 / 60)
                       : door->autoCloseFrames;
}

} // namespace

PropRecord* doorInit(DoorRecord* door, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* coord,
                     coord3d* centre) {
    ObjectRecord* obj = &door->base;
    // A door whose model the table lists gets it; one without keeps the box its record carries.
    ModelFileHeader* header = PitemZ_entries != nullptr && obj->obj >= 0 && obj->obj < g_PitemZCount
                                  ? PitemZ_entries[obj->obj].header
                                  : nullptr;
    PropRecord* prop = header != nullptr ? objInit(obj, header, nullptr, nullptr) : nullptr;
    if (prop == nullptr) {
        // The record's runtime fields come from the file: only a block made here is ever used.
        obj->model = nullptr;
        obj->ptr_allocated_collisiondata_block = nullptr;
        prop = chrpropAllocate();
    }
    if (!prop) {
        return nullptr;
    }
    if (obj->ptr_allocated_collisiondata_block == nullptr) {
        obj->ptr_allocated_collisiondata_block =
            static_cast<collision_data*>(mempAllocAlignedInBank(sizeof(collision_data), kStageBank, 8));
    }
    if (obj->ptr_allocated_collisiondata_block != nullptr) {
        std::memset(obj->ptr_allocated_collisiondata_block, 0, sizeof(collision_data));
        obj->header.state |= PROPSTATE_EXT_COLISION_BLOCK;
    }
    prop->type = PROP_TYPE_DOOR;
    prop->door = door;
    prop->pos = *pos;
    prop->stan = tile;
    door->base.prop = prop;
    door->base.mtx = *mtx;
    if (obj->model != nullptr) {
        // The scale goes into the rotation rows only; the translation row is left alone, as
        // door7F0526EC replaces it with the current position.
        const f32 scale = PitemZ_entries[obj->obj].scale;
        for (s32 k = 0; k < 3; k++) {
            for (s32 i = 0; i < 3; i++) {
                door->base.mtx.m[k][i] *= scale;
            }
        }
    }
    door->base.runtime_pos = centre ? *centre : *pos;
    door->base.flags |= PROPFLAG_00000100;
    // The three parts of the travel per unit of openPosition; door7F0526EC multiplies them for
    // sliding doors.
    door->frac = coord->x;
    door->unkac = coord->y;
    door->unkb0 = coord->z;
    // A door that starts open has openedTime 0, so auto-close doesn't count for it until it has
    // been opened in play.
    door->openPosition = door->base.flags & PROPFLAG_DOOR_KEEPOPEN ? door->maxFrac : 0.0f;
    door->openstate = DOORSTATE_STATIONARY;
    door->unkbd = 0;
    door->speed = 0.0f;
    door->linkedDoor = nullptr;
    door->unkcc = nullptr;
    ModelRwData_DisplayList_CollisionRecord* rw = nullptr;
    if (ModelRoData_DisplayList_CollisionRecord* mesh = clipMesh(door, &rw)) {
        door->unkcc = static_cast<Vertex*>(
            mempAllocAlignedInBank(static_cast<u32>(mesh->numVertices) * sizeof(Vertex), kStageBank, 8));
    }
    door->portalNumber = -1;
    door->openSoundState = nullptr;
    door->closeSoundState = nullptr;
    door->openedTime = 0;
    door->lastcalc60i = 0;
    // The box comes first because the cut below takes its edge from it.
    doorUpdateBbox(door);
    doorBuildClippedVertices(door);
    shadeFromTile(door);
    door->base.shadecol = door->base.nextcol;
    return prop;
}

void doorActivatePortal(DoorRecord* door) {
    if (door->portalNumber >= 0) {
        bgToggleDataPortalsContrlBytes1Bit1(door->portalNumber, 1);
    }
}

void doorDeactivatePortal(DoorRecord* door) {
    if (door->portalNumber >= 0) {
        bgToggleDataPortalsContrlBytes1Bit1(door->portalNumber, 0);
    }
}

void doorStartOpen(DoorRecord* door) {
    door->base.flags &= ~PROPFLAG_DOOR_KEEPOPEN;
    door->base.runtime_bitflags |= RUNTIMEBITFLAG_BEENOPENED;
    doorPlayOpenSound0(door);
    doorActivatePortal(door);
    if (isFallaway(door)) {
        // With perimFrac at 0 doorUpdateBbox drops the collision edges at each later step too, so
        // a falling leaf doesn't block again.
        door->perimFrac = 0.0f;
        door->base.flags |= PROPFLAG_CANNOT_ACTIVATE;
        if (door->base.ptr_allocated_collisiondata_block) {
            door->base.ptr_allocated_collisiondata_block->edges = 0;
        }
        door->base.flags &= ~PROPFLAG_00000100;
    }
}

// The portal stays on here: there is still a gap to see through until doorFinishClose.
void doorStartClose(DoorRecord* door) {
    door->base.flags &= ~PROPFLAG_DOOR_KEEPOPEN;
    doorPlayOpenSound1(door);
}

void doorFinishOpen(DoorRecord* door) {
    doorPlayCloseSound0(door);
    if (isFallaway(door) && door->base.prop) {
        sub_GAME_7F03FDA8(door->base.prop);
        if (door->base.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE && door->base.projectile) {
            auto* proj = static_cast<Projectile*>(door->base.projectile);
            proj->flags |= 0x1;
            matrix_4x4_set_identity(&proj->mtx);
        }
    }
}

void doorFinishClose(DoorRecord* door) {
    doorPlayCloseSound1(door);
    doorDeactivatePortal(door);
}

void doorSetOpenState(DoorRecord* door, s32 state) {
    const s32 cur = door->openstate;
    if (state == DOORSTATE_OPENING) {
        // Start effects run only from rest or waiting, so a door that turns round while closing
        // doesn't repeat them.
        if (cur == DOORSTATE_STATIONARY || cur == DOORSTATE_WAITING) {
            doorStartOpen(door);
        }
        door->openstate = DOORSTATE_OPENING;
    } else if (state == DOORSTATE_CLOSING) {
        if (cur == DOORSTATE_STATIONARY) {
            // A door that is already shut ignores the request; without the test it would play its
            // closing sound again for no movement.
            if (door->openPosition > 0.0f) {
                doorStartClose(door);
                door->openstate = DOORSTATE_CLOSING;
            }
        } else if (cur == DOORSTATE_WAITING) {
            // A waiting door has run no start effects, so cancelling it while shut goes straight
            // back to rest with no sounds.
            door->openstate = door->openPosition > 0.0f ? DOORSTATE_CLOSING : DOORSTATE_STATIONARY;
        } else {
            door->openstate = DOORSTATE_CLOSING;
        }
    } else {
        door->openstate = static_cast<s8>(state);
    }
}

void doorActivate(DoorRecord* door, s32 state) {
    if (state == DOORSTATE_OPENING && door->base.flags2 & PROPFLAG2_DOOR_AIRLOCK) {
        // In an airlock a door at rest doesn't open directly: it waits until doorTick finds the
        // others shut, while they are told to close.
        forRing(door, [&](DoorRecord* d) {
            if (d == door) {
                doorSetOpenState(d, d->openstate != DOORSTATE_STATIONARY ? DOORSTATE_OPENING
                                                                         : DOORSTATE_WAITING);
            } else {
                doorSetOpenState(d, DOORSTATE_CLOSING);
            }
        });
        return;
    }
    forRing(door, [&](DoorRecord* d) { doorSetOpenState(d, state); });
}

void doorActivateWrapper(PropRecord* prop) {
    DoorRecord* door = prop->door;
    switch (door->openstate) {
    case DOORSTATE_OPENING:
    case DOORSTATE_WAITING:
        doorActivate(door, DOORSTATE_CLOSING);
        break;
    case DOORSTATE_CLOSING:
        doorActivate(door, DOORSTATE_OPENING);
        break;
    default:
        // At rest the position decides: above 0.5 counts as open. For doors measured in degrees
        // that is half a degree.
        doorActivate(door, door->openPosition > 0.5f ? DOORSTATE_CLOSING : DOORSTATE_OPENING);
        break;
    }
    door->base.runtime_bitflags |= RUNTIMEBITFLAG_ACTIVATED;
    // propdoorInteract sets this bit when a lock refuses a use, so an accepted one clears it.
    door->base.flags2 &= ~0x8u;
    sub_GAME_7F03E6A0(prop);
}

bool doorIsClosed(DoorRecord* door) {
    return (door->openstate == DOORSTATE_STATIONARY || door->openstate == DOORSTATE_WAITING) &&
           door->openPosition <= 0.0f;
}

s32 updateDoorDisplacement(DoorRecord* door) {
    if (door->openstate == DOORSTATE_OPENING) {
        chrobjApplySpeed(&door->openPosition, door->maxFrac, &door->speed, door->accel, door->decel,
                         door->maxSpeed);
    } else if (door->openstate == DOORSTATE_CLOSING) {
        chrobjApplySpeed(&door->openPosition, 0.0f, &door->speed, door->accel, door->decel, door->maxSpeed);
    } else {
        return 0;
    }
    // A step may overshoot; the clamp keeps the box cut within range and leaves the end positions
    // exact for door7F054FB4 to detect.
    door->openPosition = std::fmax(0.0f, std::fmin(door->openPosition, door->maxFrac));
    return 1;
}

void doorUpdateBbox(DoorRecord* door) {
    ObjectRecord* obj = &door->base;
    if (obj->model) {
        if (auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj))) {
            // Taken afresh from the model each time, since the cut below shrinks the stored box
            // and would otherwise add up from step to step.
            door->bbox = *box;
        }
    }
    if (door->doorFlags & DOORFLAG_CLIP_TO_BBOX) {
        bbox& b = door->bbox.Bounds;
        if (door->doorType == DOORTYPE_VERTICAL) {
            // The top comes down by the opened share: ymin 0, ymax 200 and position 0.25 leave
            // 150. The other branch raises xmin in the same way, so -100 to 100 becomes -50 to
            // 100.
            b.ymax = b.ymax + (b.ymin - b.ymax) * door->openPosition;
        } else {
            b.xmin = b.xmin + (b.xmax - b.xmin) * door->openPosition;
        }
    }
    collision_data* cd = obj->ptr_allocated_collisiondata_block;
    if (cd == nullptr) {
        return;
    }
    // From perimFrac onward the door has no collision edges, even if it still has some way to
    // travel.
    if (door->openPosition >= door->perimFrac) {
        cd->edges = 0;
        return;
    }
    Mtxf g;
    door7F0526EC(door, &g);
    sub_GAME_7F03F540(&door->bbox.Bounds, &g, cd->polygon, &cd->edges);
    const bool extended = door->doorFlags & DOORFLAG_EXTENDEDY;
    if (door->doorType == DOORTYPE_VERTICAL) {
        // Uses the rest height, not the moved one, so the space under a partly raised leaf stays
        // blocked until perimFrac.
        cd->bottom = obj->runtime_pos.y + chrpropSumMatrixPosY(&door->bbox.Bounds, &g);
    } else if (isFallaway(door)) {
        cd->bottom = obj->runtime_pos.y - 10000.0f;
    } else {
        cd->bottom = g.m[3][1] + chrpropSumMatrixPosY(&door->bbox.Bounds, &g) - (extended ? 1000.0f : 0.0f);
    }
    // Past 0.4 of maxFrac the top drops to 50 above the bottom: with maxFrac 1, a position of 0.5
    // leaves only a low sill.
    if ((door->doorType == DOORTYPE_EYE || door->doorType == DOORTYPE_IRIS) &&
        door->openPosition - 0.4f * door->maxFrac > 0.0f) {
        cd->top = cd->bottom + 50.0f;
    } else if (isFallaway(door)) {
        cd->top = obj->runtime_pos.y + 1000.0f;
    } else {
        cd->top = g.m[3][1] + chrpropSumMatrixNegY(&door->bbox.Bounds, &g) + (extended ? 1000.0f : 0.0f);
    }
}

void door7F054FB4(DoorRecord* door) {
    bool moved = false;
    // The whole ring moves before any door is tested, with the old positions kept in case the ring
    // has to go back.
    forRing(door, [&](DoorRecord* d) {
        const f32 before = d->openPosition;
        d->lastcalc60f = before;
        moved |= updateDoorDisplacement(d) != 0;
    });
    if (moved) {
        bool blocked = false;
        forRing(door, [&](DoorRecord* d) {
            // One blocked door settles it for the ring. The remaining boxes are left stale here,
            // and the next pass refits them when it reverts.
            if (blocked) {
                return;
            }
            doorUpdateBbox(d);
            if (d->base.prop && !sub_GAME_7F0448A8(d->base.prop)) {
                blocked = true;
            }
        });
        forRing(door, [&](DoorRecord* d) {
            if (blocked) {
                // openstate is kept, so the ring tries again from a standstill on the next step.
                d->speed = 0.0f;
                d->openPosition = d->lastcalc60f;
                doorUpdateBbox(d);
            } else if (d->openstate == DOORSTATE_OPENING && d->openPosition >= d->maxFrac) {
                d->openstate = DOORSTATE_STATIONARY;
                d->speed = 0.0f;
                // Starts the auto-close delay; the 0 stored on closing means that none is pending.
                d->openedTime = static_cast<u32>(g_GlobalTimer);
                doorFinishOpen(d);
                shadeFromTile(d);
            } else if (d->openstate == DOORSTATE_CLOSING && d->openPosition <= 0.0f) {
                d->openstate = DOORSTATE_STATIONARY;
                d->speed = 0.0f;
                d->openedTime = 0;
                doorFinishClose(d);
                shadeFromTile(d);
            }
            doorBuildClippedVertices(d);
        });
    } else {
        // At rest a clipped mesh is drawn from the door's own copy: the frame's vertex memory
        // it was built in is reused two frames later.
        forRing(door, [&](DoorRecord* d) {
            ModelRwData_DisplayList_CollisionRecord* rw = nullptr;
            ModelRoData_DisplayList_CollisionRecord* mesh = clipMesh(d, &rw);
            if (mesh != nullptr && d->unkcc != nullptr && rw->Vertices != d->unkcc) {
                if (rw->Vertices != nullptr) {
                    std::memcpy(d->unkcc, rw->Vertices,
                                static_cast<size_t>(mesh->numVertices) * sizeof(Vertex));
                }
                rw->Vertices = d->unkcc;
            }
        });
    }
    // Stamps the whole ring, so that while the clock runs the ticks of the other doors don't move
    // it a second time in the same frame.
    forRing(door, [&](DoorRecord* d) { d->lastcalc60i = g_GlobalTimer; });
}

void doorClipQuads(const Vertex* src, Vertex* dst, s32 count, bool vertical, s16 limit) {
    const s32 c = vertical ? 1 : 0;
    const s32 o1 = vertical ? 0 : 1, o2 = 2;
    s32 q = 0;
    for (; q + 4 <= count; q += 4) {
        for (s32 j = 0; j < 4; j++) {
            dst[q + j] = src[q + j];
        }
        for (s32 j = 0; j < 4; j++) {
            const Vertex& v = src[q + j];
            const s32 at = v.coord.s[c];
            if (vertical ? at < limit : at > limit) {
                continue;
            }
            Vertex& out = dst[q + j];
            for (s32 k = 1; k < 4; k++) {
                // Reads the unclipped source, so that corners moved earlier don't disturb the
                // result. A match differs along the cut axis alone, which keeps span from being 0.
                const Vertex& n = src[q + (j + k) % 4];
                if (n.coord.s[o1] == v.coord.s[o1] && n.coord.s[o2] == v.coord.s[o2] && n.coord.s[c] != at) {
                    // The product first, the quotient truncated toward zero.
                    const s32 span = n.coord.s[c] - at, part = limit - at;
                    out.s = static_cast<s16>(v.s + (n.s - v.s) * part / span);
                    // A corner at 200 with t 0, its neighbour at 0 with t 1000 and a limit of 150
                    // give span -200 and part -50, so t becomes 1000 * -50 / -200 = 250.
                    out.t = static_cast<s16>(v.t + (n.t - v.t) * part / span);
                    break;
                }
            }
            // Also reached when no neighbour matched, with the texture position kept. A quad
            // wholly beyond the limit collapses flat onto it.
            out.coord.s[c] = limit;
        }
    }
    for (; q < count; q++) {
        dst[q] = src[q];
    }
}

void doorBuildClippedVertices(DoorRecord* door) {
    ModelRwData_DisplayList_CollisionRecord* rw = nullptr;
    ModelRoData_DisplayList_CollisionRecord* mesh = clipMesh(door, &rw);
    if (mesh == nullptr || mesh->Vertices == nullptr) {
        return;
    }
    const bool vertical = door->doorType == DOORTYPE_VERTICAL;
    const f32 edge = vertical ? door->bbox.Bounds.ymax : door->bbox.Bounds.xmin;
    const s16 limit = static_cast<s16>(static_cast<s32>(0.5f + edge));
    auto* dst = static_cast<Vertex*>(dynAllocateVertices(mesh->numVertices));
    if (dst == nullptr) {
        return;
    }
    rw->Vertices = dst;
    // Cuts the model's full mesh each time, not an earlier cut, so a closing door gets its corners
    // back.
    doorClipQuads(mesh->Vertices, dst, mesh->numVertices, vertical, limit);
}

void door7F0526EC(DoorRecord* door, Mtxf* out) {
    constexpr f32 kDegToRad = 2.0f * std::numbers::pi_v<f32> / 360.0f;
    const ObjectRecord* obj = &door->base;
    *out = obj->mtx;
    if (door->doorType == DOORTYPE_SWINGING || door->doorType == DOORTYPE_AZTECCHAIR) {
        const BoundPadRecord* pad = setupGetBoundPad(obj->pad);
        if (pad == nullptr) {
            out->m[3][0] = obj->runtime_pos.x;
            out->m[3][1] = obj->runtime_pos.y;
            out->m[3][2] = obj->runtime_pos.z;
        } else {
            const bool front = obj->flags & PROPFLAG_DOOR_OPENTOFRONT;
            const coord3d& up = pad->pad.up;
            const coord3d& look = pad->pad.look;
            const coord3d right = {{up.y * look.z - up.z * look.y, up.z * look.x - up.x * look.z,
                                    up.x * look.y - up.y * look.x}};
            // A swinging door's hinge stands on one side edge of the pad; opening to the front
            // moves it to the opposite edge.
            const f32 c = door->doorType == DOORTYPE_AZTECCHAIR || front ? pad->bbox[1] : pad->bbox[0];
            coord3d hinge;
            for (s32 i = 0; i < 3; i++) {
                hinge.f[i] = pad->pad.pos.f[i] + pad->bbox[2] * up.f[i] + c * right.f[i];
            }
            // For these types openPosition is an angle in degrees: 90 becomes pi / 2, and opening
            // to the front makes that 3 pi / 2, a quarter turn the other way.
            f32 a = door->openPosition * kDegToRad;
            if (front) {
                a = 2.0f * std::numbers::pi_v<f32> - a;
            }
            Mtxf rot;
            if (door->doorType == DOORTYPE_AZTECCHAIR) {
                matrix_4x4_set_rotation_around_z(a, &rot);
            } else {
                matrix_4x4_set_rotation_around_y(a, &rot);
            }
            // G = T(H) Rot T(runtime_pos - H) mtx: rotate the placed door about the hinge.
            Mtxf placed = obj->mtx;
            placed.m[3][0] = obj->runtime_pos.x - hinge.x;
            placed.m[3][1] = obj->runtime_pos.y - hinge.y;
            placed.m[3][2] = obj->runtime_pos.z - hinge.z;
            matrix_4x4_multiply(&rot, &placed, out);
            out->m[3][0] += hinge.x;
            out->m[3][1] += hinge.y;
            out->m[3][2] += hinge.z;
        }
    } else if (door->doorType == DOORTYPE_EYE || door->doorType == DOORTYPE_IRIS) {
        out->m[3][0] = obj->runtime_pos.x;
        out->m[3][1] = obj->runtime_pos.y;
        out->m[3][2] = obj->runtime_pos.z;
    } else {
        // Sliding doors move in a straight line: with a direction of (0, 200, 0) a position of 0.5
        // lifts the leaf by 100.
        out->m[3][0] = obj->runtime_pos.x + door->openPosition * door->frac;
        out->m[3][1] = obj->runtime_pos.y + door->openPosition * door->unkac;
        out->m[3][2] = obj->runtime_pos.z + door->openPosition * door->unkb0;
    }
    if (door->doorFlags & DOORFLAG_FLIP) {
        out->m[2][0] = -out->m[2][0];
        out->m[2][1] = -out->m[2][1];
        out->m[2][2] = -out->m[2][2];
    }
}

void doorTick(DoorRecord* door) {
    // Auto-close, strictly after the delay (unsigned: a delay longer than the stage so far waits).
    if (door->openedTime > 0 && door->openstate == DOORSTATE_STATIONARY &&
        !(door->base.flags & PROPFLAG_DOOR_KEEPOPEN) && g_GlobalTimer >= 0 &&
        static_cast<u64>(door->openedTime) + autoCloseTicks(door) < static_cast<u64>(g_GlobalTimer)) {
        doorActivate(door, DOORSTATE_CLOSING);
    }
    if (door->openstate == DOORSTATE_WAITING) {
        bool shut = true;
        // The other doors of the ring must be at rest and fully shut. A door without links finds
        // no others and opens at once.
        forRing(door, [&](DoorRecord* d) {
            if (d != door && (d->openstate != DOORSTATE_STATIONARY || d->openPosition > 0.0f)) {
                shut = false;
            }
        });
        if (shut) {
            doorStartOpen(door);
            door->openstate = DOORSTATE_OPENING;
        }
    }
    // A fallaway door needs no use: it drops as soon as no padlock holds it. Once released it no
    // longer counts as closed, which stops a repeat.
    if (isFallaway(door) && doorIsClosed(door) && doorIsPadlockFree(door) && door->base.prop) {
        doorActivateWrapper(door->base.prop);
    }
    if (door->lastcalc60i < g_GlobalTimer || g_ClockTimer == 0) {
        door7F054FB4(door);
    }
}

namespace {

coord3d rightOf(const BoundPadRecord* pad) {
    const coord3d& u = pad->pad.up;
    const coord3d& l = pad->pad.look;
    // Up crossed with look: up (0, 1, 0) and look (0, 0, 1) give (1, 0, 0).
    return {{u.y * l.z - u.z * l.y, u.z * l.x - u.x * l.z, u.x * l.y - u.y * l.x}};
}

// Wraps an angle into (-pi, pi].
f32 wrapPi(f32 a) {
    constexpr f32 kPi = std::numbers::pi_v<f32>;
    while (a > kPi) {
        a -= 2.0f * kPi;
    }
    while (a <= -kPi) {
        a += 2.0f * kPi;
    }
    return a;
}

} // namespace

bool posIsInFrontOfDoor(PropRecord* prop, DoorRecord* door) {
    const BoundPadRecord* pad = setupGetBoundPad(door->base.pad);
    if (pad == nullptr || prop == nullptr) {
        return true;
    }
    // The sign of the offset along the pad's right axis tells the side; a point exactly in the
    // plane counts as front.
    const coord3d r = rightOf(pad);
    f32 side = 0.0f;
    for (s32 i = 0; i < 3; i++) {
        side += r.f[i] * (prop->pos.f[i] - pad->pad.pos.f[i]);
    }
    if (door->doorFlags & DOORFLAG_FLIP) {
        side = -side;
    }
    return side >= 0.0f;
}

void doorsChooseSwingDirection(PropRecord* prop, DoorRecord* door) {
    // Only a door fully shut and at rest may change: the flag picks the hinge edge and the turning
    // sense, so changing it on an open door would make the leaf jump.
    if (!(door->base.flags & PROPFLAG_DOOR_TWOWAY) || door->openstate != DOORSTATE_STATIONARY ||
        door->openPosition != 0.0f) {
        return;
    }
    const bool front = posIsInFrontOfDoor(prop, door);
    const bool flipped = door->doorFlags & DOORFLAG_FLIP;
    const bool want = front == flipped;
    const bool has = door->base.flags & PROPFLAG_DOOR_OPENTOFRONT;
    if (want != has) {
        // Toggled, not set, so that doors of a pair with opposite flags stay opposite.
        forRing(door, [](DoorRecord* d) { d->base.flags ^= PROPFLAG_DOOR_OPENTOFRONT; });
    }
}

void door7F05522C(DoorRecord* door, f32* min, f32* max, s32 alt) {
    const BoundPadRecord* pad = setupGetBoundPad(door->base.pad);
    const player* p = g_CurrentPlayer;
    // With no pad both bearings come back as 0, which door7F0555F8 takes as straight ahead.
    if (pad == nullptr || p == nullptr || p->prop == nullptr) {
        *min = *max = 0.0f;
        return;
    }
    // The leaf is taken as a line between two ends along the pad's up axis, or its right axis with
    // alt; the bearings of those ends, relative to the player's yaw, are the result.
    coord3d w = pad->pad.up;
    f32 e0 = pad->bbox[2], e1 = pad->bbox[3];
    if (alt) {
        w = rightOf(pad);
        e0 = pad->bbox[0];
        e1 = pad->bbox[1];
    }
    const f32 vx = p->prop->pos.x + 22.5f * p->field_488.theta_transform.x;
    const f32 vz = p->prop->pos.z + 22.5f * p->field_488.theta_transform.z;
    const f32 x1 = pad->pad.pos.x + e0 * w.x, z1 = pad->pad.pos.z + e0 * w.z;
    f32 x2 = pad->pad.pos.x + e1 * w.x, z2 = pad->pad.pos.z + e1 * w.z;
    if (door->doorType == DOORTYPE_SWINGING) {
        f32 t = door->openPosition * 2.0f * std::numbers::pi_v<f32> / 360.0f;
        if (door->base.flags & PROPFLAG_DOOR_OPENTOFRONT) {
            t = 2.0f * std::numbers::pi_v<f32> - t;
        }
        const f32 len = e1 - e0;
        // The second end turns about the first by the opened angle. With w along x and length 100,
        // 90 degrees takes it from (100, 0) to (0, -100).
        x2 = x1 + len * (w.x * std::cos(t) + w.z * std::sin(t));
        z2 = z1 + len * (w.z * std::cos(t) - w.x * std::sin(t));
    }
    const f32 yaw = tolvviewGetPlayerYawRadians();
    const f32 a1 = wrapPi(std::atan2(x1 - vx, z1 - vz) - yaw);
    const f32 a2 = wrapPi(std::atan2(x2 - vx, z2 - vz) - yaw);
    *min = std::fmin(a1, a2);
    *max = std::fmax(a1, a2);
}

// Claims the door by setting g_InteractProp; 0 means it was claimed here, 1 that it was not. A
// claim already made stands.
s32 door7F0555F8(DoorRecord* door, s32 alt) {
    constexpr f32 kTwentyDegrees = 0.34906587f;
    if (g_InteractProp != nullptr) {
        return 1;
    }
    f32 lo, hi;
    door7F05522C(door, &lo, &hi, alt);
    bool chosen = lo >= -kTwentyDegrees && hi <= kTwentyDegrees;
    if (!chosen) {
        const s32 n = chainLength(door);
        DoorRecord* d = door->linkedDoor;
        // A leaf wholly to one side is widened by the ends of its linked doors until the span
        // crosses the view direction, so a ring is aimed at as one wide door.
        for (s32 i = 1; i < n && !(lo < 0 && hi >= 0); i++, d = d->linkedDoor) {
            f32 slo, shi;
            door7F05522C(d, &slo, &shi, alt);
            if (lo >= 0 && lo > 0 && slo < lo) {
                lo = slo;
            }
            if (hi < 0 && shi > hi) {
                hi = shi;
            }
        }
        // The width test drops doors behind the player, where the angles wrap: -3.0 to 2.9 spans
        // 5.9 and fails, while -1.0 to 0.8 spans 1.8 and passes.
        chosen = hi - lo < std::numbers::pi_v<f32> && lo < 0 && hi > 0;
    }
    if (!chosen) {
        return 1;
    }
    g_InteractProp = door->base.prop;
    return 0;
}

s32 doorTestForInteract(PropRecord* prop) {
    DoorRecord* door = prop->door;
    const player* p = g_CurrentPlayer;
    if (door->base.flags & PROPFLAG_CANNOT_ACTIVATE || !(door->maxFrac > 0.0f) ||
        !(prop->flags & PROPFLAG_ONSCREEN) || p == nullptr || p->prop == nullptr) {
        return 1;
    }
    const coord3d& me = p->prop->pos;
    const f32 dx = me.x - door->base.runtime_pos.x, dz = me.z - door->base.runtime_pos.z;
    const f32 dy = me.y - door->base.runtime_pos.y;
    // Within 200 units on the ground, since 200 * 200 is 40000, and less than 200 up or down.
    const bool near = dx * dx + dz * dz < 40000.0f && dy > -200.0f && dy < 200.0f;
    if (!near) {
        // Farther from its centre, a large door can still be reached from close to its pad: the
        // room test has to pass and the player must be inside the pad grown by 150.
        s32 mine[8], its[8];
        chraiGetPropRoomIds(p->prop, mine);
        chraiGetPropRoomIds(prop, its);
        coord3d at = me;
        if (!sub_GAME_7F03DB70(mine, its) || !chrpropTestPointInPaddedBoundPad(&at, door->base.pad, 150.0f)) {
            return 1;
        }
    }
    if (g_InteractProp != nullptr) {
        return 1;
    }
    if (door7F0555F8(door, 0) == 1 && door->base.flags2 & PROPFLAG2_DOOR_ALTCOORDSYSTEM &&
        g_InteractProp == nullptr) {
        return door7F0555F8(door, 1);
    }
    return g_InteractProp == door->base.prop ? 0 : 1;
}

s32 propdoorInteract(PropRecord* prop) {
    DoorRecord* door = prop->door;
    ObjectRecord* obj = &door->base;
    bool locked = door->keyflags != 0 && !tolvinvCheckHasKeyFlags(door->keyflags);
    if (locked) {
        // With exactly one of these bits set the key is needed from one side only: the first bit
        // frees the front, the second the back.
        const bool fromFront = obj->flags2 & 0x10000000, fromBack = obj->flags2 & 0x08000000;
        PropRecord* me = g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr;
        if (fromFront != fromBack && me != nullptr) {
            const bool front = posIsInFrontOfDoor(me, door);
            locked = fromFront ? !front : front;
        }
    }
    if (!locked && doorIsPadlockFree(door)) {
        // Must come before the request, since it acts only on a door that is still at rest.
        doorsChooseSwingDirection(g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr, door);
        doorActivateWrapper(prop);
        return TICKOP_NONE;
    }
    if (door->openstate == DOORSTATE_STATIONARY && door->openPosition < 0.5f) {
        // This bit silences only the message; the refused use is still recorded below.
        if (!(obj->flags2 & 0x4)) {
            const textoverride* t = tolvinvGetTextbyObj(obj);
            const s32 text = t != nullptr && t->pickuptext != 0 ? static_cast<s32>(t->pickuptext)
                                                                : PROPOBJ_STR_40_THISDOORISLOCKED;
            jp_hudmsgBottomShow(reinterpret_cast<char*>(langGetOrEmpty(text)));
        }
        obj->runtime_bitflags |= RUNTIMEBITFLAG_ACTIVATED;
        obj->flags2 |= 0x8;
    }
    return TICKOP_NONE;
}
