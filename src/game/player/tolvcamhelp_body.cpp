// The player's own body and head for the cameras that leave the eyes: a character on the
// player's prop, built in the idle first-person buffers with one player, from the pools with
// several. Region code: the model descriptor's layout differs.
#include <cstdint>
#include <cstring>

#include "base/system.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_spawn.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/file/ob.h"
#include "game/menu/frontend_services.h"
#include "game/menu/mission_result.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/player/hand_model.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/hud.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/player/weapon_change.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"
#include "game/tex/texpool.h"
#include "kelm/kelm_models.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kBodyScale = 0.97f;
constexpr s32 kExtraWords = 10; // node-data words beyond the body's and the head's records

// The head's copy of its descriptor, per player: the right hand's slot holds the body's and the
// left hand's the held weapon's.
PlayerModelHeaderSlot s_headCopy[4];

ModelFileHeader* asHeader(PlayerModelHeaderSlot& slot) {
    return reinterpret_cast<ModelFileHeader*>(slot.bytes);
}

// A row of the character table with a descriptor the region's data fills (an all-zero one has
// no file to load).
ChrModelFileRecord* chrRow(s32 num) {
    if (num < 0 || num >= BODIES_MAX || c_item_entries == nullptr) {
        return nullptr;
    }
    for (s32 i = 0; i <= num; i++) {
        if (c_item_entries[i].header == nullptr) {
            return nullptr;
        }
    }
    ChrModelFileRecord* r = &c_item_entries[num];
    return r->filename != nullptr && r->header->numMatrices > 0 ? r : nullptr;
}

u32 roundUp(u32 v, u32 to) {
    return (v + to - 1) & ~(to - 1);
}

// Places the character model on the prop and turns it to the view's yaw.
void placeModel(Model* model, PropRecord* prop, f32 yaw) {
    setsuboffset(model, &prop->pos);
    setsubroty(model, yaw);
}

// Loads `rec`'s file at `offset` of the right hand's buffer into its copy `copy` of the table's
// descriptor; the bytes it took, or 0 when it was refused or did not fit.
u32 loadIntoRightBuffer(ModelFileHeader* copy, const ModelFileHeader* original, char* name, u8* buffer,
                        u32 size, u32 offset, texpool* pool) {
    if (offset >= size) {
        return 0;
    }
    std::memcpy(copy, original, sizeof(ModelFileHeader));
    kelmChrNoteCopy(copy, original);
    load_object_fill_header(copy, name, buffer + offset, static_cast<s32>(size - offset), pool);
    if (copy->RootNode == nullptr) {
        return 0;
    }
    modelCalculateRwDataLen(copy);
    const s32 used = get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name));
    return used > 0 ? static_cast<u32>(used) : 0;
}

} // namespace

void solo_char_load(void) {
    player* p = g_CurrentPlayer;
    if (p == nullptr || p->prop == nullptr) {
        return;
    }
    PropRecord* prop = p->prop;
    const f32 yaw = (360.0f - p->vv_theta) * 2.0f * kPi / 360.0f;
    if (ChrRecord* chr = prop->chr) {
        Model* model = chr->model;
        if (model == nullptr || model->anim != nullptr) {
            return;
        }
        chr->chrflags |= CHRFLAG_INIT;
        chrlvMergeKneelToStand(chr, 0);
        placeModel(model, prop, yaw);
        return;
    }

    const bool solo = getPlayerCount() <= 1;
    s32 body = 0;
    s32 head = -1;
    if (solo) {
        tolvviewCostumeBodyHead(p->tolvtype, fileGetTolvForCurrentFolder(), &body, &head);
    } else {
        const s32 n = get_cur_playernum();
        body = get_player_mp_char_body(n);
        head = get_player_mp_char_head(n);
    }
    ChrModelFileRecord* bodyRec = chrRow(body);
    if (bodyRec == nullptr) {
        return; // nothing to build the body from
    }
    if (bodyRec->hasHead) {
        head = -1;
    }
    // Heads are the table's rows from HEAD_START on; any other number gives no head.
    ChrModelFileRecord* headRec = head >= HEAD_START ? chrRow(head) : nullptr;
    if (headRec == nullptr) {
        head = -1;
    }

    const s32 item =
        tolvviewGetCameraMode() == CAMERAMODE_SWIRL ? starting_weapon[0] : get_item_in_hand_or_watch_menu(0);
    tolvviewDeregisterPlayerRoom(p);

    Model* model = nullptr;
    ModelFileHeader* bodyHeader = bodyRec->header;
    ModelFileHeader* headHeader = headRec ? headRec->header : nullptr;
    u8* right = nullptr;
    u32 rightSize = 0;
    u32 used = 0;
    texpool* pool = nullptr;
    if (solo) {
        remove_item_in_hand(0);
        remove_item_in_hand(1);
        right = getPlayerWeaponBufferForHand(0);
        rightSize = static_cast<u32>(getSizeBufferWeaponInHand(0));
        u8* left = getPlayerWeaponBufferForHand(1);
        if (right == nullptr || left == nullptr) {
            return;
        }
        pool = &p->item_related[1];
        texInitPool(pool, left, getSizeBufferWeaponInHand(1));
        bodyHeader = asHeader(p->copy_of_body_obj_header[0]);
        used = loadIntoRightBuffer(bodyHeader, bodyRec->header, bodyRec->filename, right, rightSize, 0, pool);
        if (used == 0) {
            return;
        }
        const s32 slot = get_cur_playernum();
        headHeader = nullptr;
        if (headRec != nullptr) {
            ModelFileHeader* copy = asHeader(s_headCopy[slot >= 0 && slot < 4 ? slot : 0]);
            const u32 at = roundUp(used, 64);
            const u32 took =
                loadIntoRightBuffer(copy, headRec->header, headRec->filename, right, rightSize, at, pool);
            if (took > 0) {
                headHeader = copy;
                used = at + took;
            } else {
                head = -1;
            }
        }
        // The instance and its node data after the files.
        const u32 at = roundUp(used, 16);
        const s32 words = bodyHeader->numRecords + (headHeader ? headHeader->numRecords : 0) + kExtraWords;
        const u32 end = at + roundUp(sizeof(Model), 16) + 4 * static_cast<u32>(words);
        if (end > rightSize) {
            sysLogPrintf(LOG_WARNING, "player body: body %d and head %d leave no room for the instance", body,
                         head);
            return;
        }
        model = reinterpret_cast<Model*>(right + at);
        std::memset(model, 0, sizeof(Model));
        animInit(model, bodyHeader, reinterpret_cast<u32*>(right + at + roundUp(sizeof(Model), 16)));
        model->rwdatalen = static_cast<s16>(words);
        used = end;
    } else {
        load_body_head_if_not_loaded(body);
        if (head >= 0) {
            load_body_head_if_not_loaded(head);
        }
        if (bodyHeader->RootNode == nullptr) {
            return;
        }
        if (headHeader != nullptr && headHeader->RootNode == nullptr) {
            headHeader = nullptr;
            head = -1;
        }
    }

    Model* built = makeonebody(body, head, bodyHeader, headHeader, 0, model);
    if (built == nullptr) {
        return;
    }
    built->scale *= kBodyScale;
    init_GUARDdata_with_set_values(prop, built, &prop->pos, yaw, prop->stan, nullptr);
    ChrRecord* chr = prop->chr;
    if (chr == nullptr) {
        return; // no character slot was free: no body
    }
    p->bodyModel = built;
    prop->type = PROP_TYPE_VIEWER;
    chr->chrflags |= CHRFLAG_INIT;
    chr->headnum = static_cast<s8>(head);
    chr->bodynum = static_cast<s8>(body);
    placeModel(built, prop, yaw);

    const s32 worldModel = getPropForHeldItem(item);
    if (worldModel >= 0) {
        ModelFileHeader* itemModel = nullptr;
        if (solo) {
            if (worldModel < g_PitemZCount && PitemZ_entries != nullptr &&
                PitemZ_entries[worldModel].header && PitemZ_entries[worldModel].filename &&
                PitemZ_entries[worldModel].header->numMatrices > 0) {
                ModelFileHeader* copy = asHeader(p->copy_of_body_obj_header[1]);
                if (loadIntoRightBuffer(copy, PitemZ_entries[worldModel].header,
                                        PitemZ_entries[worldModel].filename, right, rightSize,
                                        roundUp(used, 16), pool) > 0) {
                    itemModel = copy;
                }
            }
            if (itemModel != nullptr) {
                something_with_generating_object(chr, worldModel, item, 0, nullptr, itemModel);
            }
        } else {
            something_with_generating_object(chr, worldModel, item, 0, nullptr, nullptr);
        }
    }
    chrlvMergeKneelToStand(chr, 0);
}

void tolvviewBodyStartDeath(void) {
    player* p = g_CurrentPlayer;
    ChrRecord* chr = p != nullptr && p->prop != nullptr ? p->prop->chr : nullptr;
    if (chr == nullptr || chr->model == nullptr) {
        return;
    }
    // The death the player's own model played, from its start: each pass of the death camera
    // shows it again and ends with it.
    if (ModelAnimation* death = p->model.anim; death != nullptr && !p->model.animlooping) {
        modelSetAnimation(chr->model, death, p->model.gunhand, 0, 0.5f, 0);
    }
    chr->chrflags |= CHRFLAG_INIT;
    chr->actiontype = ACT_TOLVDIE;
}

s32 tolvviewBodyDeathPlayed(void) {
    player* p = g_CurrentPlayer;
    ChrRecord* chr = p != nullptr && p->prop != nullptr ? p->prop->chr : nullptr;
    Model* body = chr != nullptr ? chr->model : nullptr;
    if (body == nullptr || objecthandlerGetModelAnim(body) == nullptr || body->animlooping) {
        return -1;
    }
    return tolvviewAnimAtEnd(body) ? 1 : 0;
}

Gfx_le* tolvviewRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    // The body prop draws as any character does; without its character there is nothing.
    if (prop == nullptr || prop->chr == nullptr) {
        return gdl;
    }
    return chrRenderProp(prop, gdl, withalpha);
}
