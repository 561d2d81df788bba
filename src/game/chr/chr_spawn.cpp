/*
 * Turns a setup guard record into a live character. The record's pad, body and head numbers are
 * checked first, then a free spot near the pad is found, a model is built and chrAllocate supplies
 * the character. The slot initialiser gives every field a default and sets the model on the floor.
 * The record's own values go over those defaults afterwards, so that order has to stay. A failure
 * before that point leaves the record's Data field untouched.
 */
#include "game/chr/chr_spawn.h"

#include <cmath>

#include "base/system.h"
#include "game/chr/chrai.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"

namespace {

#if TAMRO_REGION_PAL
constexpr f32 kRegionRate = 1.2f;
#else
constexpr f32 kRegionRate = 1.0f;
#endif

// Whether `num` is a row of the body and head table, which ends at its null row (a mod's table
// may be shorter than the built-in one).
bool bodyTableHas(s32 num) {
    if (num < 0 || c_item_entries == nullptr) {
        return false;
    }
    // Walks up from row 0 instead of reading row `num` directly, as that row may lie past the
    // table's end. With three rows and `num` 5 the loop stops at the null row 3 and never reads
    // row 5.
    for (s32 i = 0; i <= num; i++) {
        if (c_item_entries[i].header == nullptr) {
            return false;
        }
    }
    return true;
}

// The model's root record, where the root motion keeps its floor height; null for a model
// whose root is not a header node.
ModelRwData_HeaderRecord* rootRecord(Model* model) {
    // Only the low byte of the opcode is compared, so bits set above it do not hide a header node.
    if (model == nullptr || model->obj == nullptr || model->obj->RootNode == nullptr ||
        (model->obj->RootNode->Opcode & 0xFF) != MODELNODE_OPCODE_HEADER) {
        return nullptr;
    }
    return static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(model, model->obj->RootNode));
}

// The floor step once in place: sets `ground` and, as CHRFLAG_INIT is set, snaps the
// smoothed heights and the model's root to the floor.
void settleOnFloor(ChrRecord* chr) {
    // Start and end are the same point, so the step involves no movement. The caller must have set
    // the prop's position, the model and CHRFLAG_INIT beforehand.
    coord3d from = chr->prop->pos;
    coord3d to = from;
    f32 ground = 0.0f;
    sub_GAME_7F01FC10(chr->model, &from, &to, &ground);
    if (ModelRwData_HeaderRecord* root = rootRecord(chr->model)) {
        root->ground = ground;
    }
}

} // namespace

void expand_09_characters(s32 /*stage*/, GuardRecord* guard, s32 index) {
    // The records are outside data: a number beyond its table skips the guard, with a note.
    PadRecord* pad = guard->PadID < kBoundPadBase ? setupGetPad(guard->PadID) : nullptr;
    // A pad number at or above kBoundPadBase gets here as null without any lookup, so both kinds
    // of bad number share this exit.
    if (pad == nullptr) {
        sysLogPrintf(LOG_WARNING, "chr: guard %d (record %d): pad %d is not in the pad table; not spawned",
                     guard->chrnum, index, guard->PadID);
        return;
    }
    // The random marker 0xFFFF is no row number and has to pass here; the body drawn for it is
    // checked further down.
    if (guard->BodyID != kGuardRandomBody && !bodyTableHas(guard->BodyID)) {
        sysLogPrintf(LOG_WARNING, "chr: guard %d (record %d): body %d is not in the body table; not spawned",
                     guard->chrnum, index, guard->BodyID);
        return;
    }
    // A negative head is a valid request for a chosen head, so only numbers from 0 up are looked
    // up.
    if (guard->HeadID >= 0 && !bodyTableHas(guard->HeadID)) {
        sysLogPrintf(LOG_WARNING, "chr: guard %d (record %d): head %d is not in the body table; not spawned",
                     guard->chrnum, index, guard->HeadID);
        return;
    }
    coord3d pos;
    StandTile* stan = nullptr;
    // From here on `pos` and `stan` hold the place that was found, and they, not the pad's own
    // values, go to the character.
    if (!getposstan(&pad->pos, pad->stan, kGuardSpawnRadius, &pos, &stan)) {
        return;
    }
    const s32 body = guard->BodyID == kGuardRandomBody ? get_current_random_body() : guard->BodyID;
    if (!bodyTableHas(body)) {
        return; // a mod's random body list naming a row its table lacks
    }
    // Stays -1 for a body whose row has hasHead set; such a body gets no separate head, whatever
    // the record asks for.
    s32 head = -1;
    if (c_item_entries[body].hasHead == 0) {
        head = guard->HeadID >= 0 ? guard->HeadID : bodyChooseHead(body);
    }
    Model* model = retrieve_header_for_body_and_head(body, head, guard->bitflags);
    if (model == nullptr) {
        return;
    }
    // The heading is measured from +z towards +x: a look vector of (0, 0, 1) gives 0 and (1, 0, 0)
    // gives a quarter turn.
    const f32 angle = std::atan2(pad->look.x, pad->look.z);
    AIRecord* ailist = ailistFindById(guard->AIListID);
    PropRecord* prop = chrAllocate(model, &pos, angle, stan, ailist);
    if (prop == nullptr) {
        return;
    }
    chrpropActivate(prop);
    chrpropEnable(prop);
    ChrRecord* chr = prop->chr;
    // From here the record's values replace the initialiser's defaults, such as the running
    // number, hearing scale 1.0 and vision range 250. Setting them any earlier would lose them.
    chr->chrnum = static_cast<s16>(guard->chrnum);
    // The record holds thousandths: 1000 gives the normal scale 1.0, and 500 gives 0.5, which
    // halves the distance at which a noise is heard.
    chr->hearingscale = guard->health / 1000.0f;
    chr->visionrange = guard->ReactionTime;
    chr->padpreset1 = static_cast<s16>(guard->Preset);
    chr->headnum = static_cast<s8>(head);
    chr->chrpreset1 = static_cast<s16>(guard->chrpreset1);
    chr->bodynum = static_cast<s8>(body);
    if (guard->bitflags & GUARD_SPAWN_CLONE) {
        chr->chrflags |= CHRFLAG_CLONE;
    }
    if (guard->bitflags & GUARD_SPAWN_INVINCIBLE) {
        chr->chrflags |= CHRFLAG_INVINCIBLE;
    }
    // Set last, so a record that points at a character always points at a fully set up one.
    guard->Data = chr;
}

// Links prop, model and slot to each other, resets the slot's fields, and only then runs the floor
// and room steps, which read what was set before them.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, Model* model, coord3d* pos, f32 angle,
                                           StandTile* stan, AIRecord* ailist) {
    ChrRecord* chr = nullptr;
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots && chr == nullptr; i++) {
        // A null model is what marks a slot as free, so writing chr->model further down is what
        // claims it.
        if (g_ChrSlots[i].model == nullptr) {
            chr = &g_ChrSlots[i];
        }
    }
    if (chr == nullptr) {
        // The prop comes back unchanged here, so the return value does not tell the caller whether
        // a slot was filled.
        return prop;
    }
    prop->chr = chr;
    prop->type = PROP_TYPE_CHR;
    prop->pos = *pos;
    prop->stan = stan;
    if (model != nullptr) {
        sub_GAME_7F06FF5C(model, 1);
        model->unk00 = 10;
        model->chr = chr;
        setsuboffset(model, pos);
        setsubroty(model, angle);
        modelSetAnimPlaySpeed(model, animation_rate * kRegionRate, 0.0f);
    }
    chr->prop = prop;
    chr->model = model;
    // A setup guard gets its record's number afterwards, but the counter has moved on all the
    // same.
    chr->chrnum = static_cast<s16>(player1_guardID++);
    chr->accuracyrating = 0;
    chr->speedrating = 0;
    chr->firecount[0] = chr->firecount[1] = 0;
    chr->headnum = 0;
    chr->bodynum = 0;
    chr->actiontype = ACT_INIT;
    chr->sleep = 0;
    chr->invalidmove = 0;
    chr->numclosearghs = 0;
    chr->numarghs = 0;
    chr->fadealpha = 255;
    chr->arghrating = 0;
    chr->aimendcount = 0;
    chr->grenadeprob = 0;
    // Negative means no flinch is running. A 0 would count as one under way and keep
    // chrSetHiddenToRandom from starting another.
    chr->flinchcnt = -1;
    chr->hidden = 0;
    // Must be set before settleOnFloor below. It also makes a standing character animate off
    // screen in the tick.
    chr->chrflags = CHRFLAG_INIT;
    chr->field_20 = nullptr;
    chr->chrwidth = 20.0f;
    chr->chrheight = 185.0f;
    chr->sumground = chr->manground = chr->ground = 0.0f;
    chr->fallspeed = {{0.0f, 0.0f, 0.0f}};
    // Starts equal to the position, so the first move is not measured from the world's origin.
    chr->prevpos = *pos;
    chr->lastwalk60 = 0;
    chr->lastmoveok60 = g_GlobalTimer;
    chr->visionrange = 250.0f;
    chr->lastseetarget60 = 0;
    chr->lastknowntargetpos = {{0.0f, 0.0f, 0.0f}};
    chr->targetTile = nullptr;
    chr->seen_tolv_time = 0;
    chr->hearingscale = 1.0f;
    chr->lastheartarget60 = 0;
    set_color_shading_from_tile(prop, &chr->nextcol);
    // Copying the target colour at once spares the new character a fade from whatever the slot
    // held before.
    chr->shadecol = chr->nextcol;
    chr->damage = 0.0f;
    // The health modifier scales the damage limit: 1.0 gives 4.0, and 0.5 gives 2.0.
    chr->maxdamage = 4.0f * get_vex_health_mod();
    chr->ailist = ailist;
    chr->aioffset = 0;
    chr->aireturnlist = -1;
    chr->morale = chr->alertness = chr->flags2 = chr->random = 0;
    chr->timer60 = 0;
    chr->padpreset1 = chr->chrpreset1 = -1;
    chr->chrseeshot = chr->chrseedie = -1;
    chr->shottolvsum = 0.0f;
    chr->aimuplshoulder = chr->aimuprshoulder = chr->aimupback = chr->aimsideback = 0.0f;
    chr->aimendlshoulder = chr->aimendrshoulder = chr->aimendback = chr->aimendsideback = 0.0f;
    chr->weapons_held[0] = chr->weapons_held[1] = nullptr;
    for (s32 h = 0; h < 2; h++) {
        chr->field_160[h].ptr_SEbuffer1 = nullptr;
        chr->field_160[h].ptr_SEbuffer2 = nullptr;
        chr->field_178[h] = 0;
        chr->beams[h].unk00 = -1;
    }
    chr->handle_positiondata_hat = nullptr;
    // Runs only now because it reads the prop, model and flags set above; a character without a
    // model has no root to settle.
    if (model != nullptr) {
        settleOnFloor(chr);
    }
    chrDetectRooms(chr);
    return prop;
}
