// Stand-in for the guard spawn's slot initialisation.
#include "game/chr/chr_spawn.h"

#include "game/chr/chrai.h"
#include "game/chr/chrslots.h"
#include "game/menu/mission_result.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"

PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, Model* model, coord3d* pos, f32 /*angle*/,
                                           StandTile* stan, AIRecord* ailist) {
    ChrRecord* chr = nullptr;
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots && chr == nullptr; i++) {
        if (g_ChrSlots[i].model == nullptr) {
            chr = &g_ChrSlots[i];
        }
    }
    if (chr == nullptr) {
        return prop;
    }
    prop->chr = chr;
    prop->type = PROP_TYPE_CHR;
    prop->pos = *pos;
    prop->stan = stan;
    if (model != nullptr) {
        model->chr = chr;
    }
    chr->prop = prop;
    chr->model = model;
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
    chr->flinchcnt = -1;
    chr->hidden = 0;
    chr->chrflags = CHRFLAG_INIT;
    chr->field_20 = nullptr;
    chr->chrwidth = 20.0f;
    chr->chrheight = 185.0f;
    chr->sumground = chr->manground = chr->ground = 0.0f;
    chr->fallspeed = {{0.0f, 0.0f, 0.0f}};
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
    chr->damage = 0.0f;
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
    chrDetectRooms(chr);
    return prop;
}
