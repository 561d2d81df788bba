// Walked-over pickups, the use button on objects, pickup messages and the freeing of objects.
#include "game/prop/pickup.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/model/model.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/vtxstore.h"
#include "game/model/modelwalk.h"
#include "game/player/ammo.h"
#include "game/player/casings.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hudmsg.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvinv.h"
#include "game/player/weapon_change.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/impacts.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objdestroy.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/prop/propbounds.h"
#include "game/prop/monitor.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stanwalk.h"
#include "mods/rommod.h"

namespace {

// Turns the objects a player walks over or uses into ammunition, weapons, armour or inventory
// entries, with their sounds and messages, and releases objects that leave the world. Walking
// leads through pickupTest, which checks flags, need and reach; the use button leads through
// objTestForInteract, which only stores a candidate in g_InteractProp, and propobjInteract, which
// acts on a prop. Both meet in propPickupByPlayer, which hands out the contents without asking
// again whether they are wanted. The TICKOP it answers tells the caller what became of the prop.
// Messages are pieced together from language slots in a fixed-size buffer, in an order set by the
// text mode and the player count. The rest answers queries about an object's outline and screen
// bounds and prepares the ejected casing models.
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kDegToRad = kPi / 180.0f;

// ---- the bounded builder ----
// Appends as much of `text` as fits; a null text (no such id) appends nothing.
void appendCut(char* buffer, const char* text) {
    // A missing string shortens the message but leaves what is already in the buffer intact.
    if (text == nullptr) {
        return;
    }
    // The scan stops one byte short of the end, so there is room for the terminator even if the
    // buffer came in unterminated. The buffer must hold kPickupTextLen bytes, and its first byte
    // must be set, since appending starts at the first zero.
    size_t len = strnlen(buffer, kPickupTextLen - 1);
    buffer[len] = '\0';
    while (*text != '\0' && len < kPickupTextLen - 1) {
        buffer[len++] = *text++;
    }
    buffer[len] = '\0';
}
void appendSlot(char* buffer, s32 slot) {
    appendCut(buffer, reinterpret_cast<const char*>(langGet(kPickupTextBase + slot)));
}

// In this mode the item's name comes first and the picked-up phrase follows it; otherwise the
// phrase leads.
bool jpOrder() {
    return j_text_trigger == 1;
}
// With three or more players the messages drop the picked-up phrase and the amount word and give
// just the name.
bool fewPlayers() {
    return getPlayerCount() <= 2;
}
bool solo() {
    return getPlayerCount() == 1;
}
// Scales an amount for a lone player and cuts off the fraction: with a multiplier of 1.5, 5
// becomes 7. An amount of 1 is left alone, so a multiplier below one can't turn a single mine or
// rocket into nothing.
s32 soloScaled(s32 amount) {
    if (solo() && amount > 1) {
        return static_cast<s32>(static_cast<f32>(amount) * g_SoloAmmoMultiplier);
    }
    return amount;
}
void playSfx(s32 sfx) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), static_cast<s16>(sfx), nullptr);
}
// The null test comes first because many objects never started a sound and hold no handle.
void stopIfPlaying(ALSoundState* handle) {
    if (handle != nullptr && sndGetPlayingState(handle)) {
        sndDeactivate(handle);
    }
}

bool reserveFull(s32 ammotype) {
    return check_cur_player_ammo_amount_in_inventory(ammotype) >= get_max_ammo_for_type(ammotype);
}
// The throwable a kind of ammunition brings, or ITEM_NOTHING.
s32 throwableOf(s32 ammotype) {
    switch (ammotype) {
    case AMMO_GRENADE:
        return ITEM_GRENADE;
    case AMMO_REMOTEMINE:
        return ITEM_REMOTEMINE;
    case AMMO_PROXMINE:
        return ITEM_PROXIMITYMINE;
    case AMMO_TIMEDMINE:
        return ITEM_TIMEDMINE;
    case AMMO_KNIFE:
        return ITEM_THROWKNIFE;
    default:
        return ITEM_NOTHING;
    }
}
// The item and its ammunition count are kept apart, so a full reserve doesn't prove that the
// player carries the throwable. This lets magazines and crates be taken for the item alone;
// add_ammo_to_inventory then adds the item even when it adds no rounds.
bool bringsMissingThrowable(s32 ammotype) {
    const s32 item = throwableOf(ammotype);
    return item != ITEM_NOTHING && !tolvinvHasInvItem(item);
}

bool isFusedExplosive(s32 item) {
    switch (item) {
    case ITEM_GRENADE:
    case ITEM_GRENADEROUND:
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_BUG:
    case ITEM_MICROCAMERA:
        return true;
    default:
        return false;
    }
}

// Decides whether a weapon lying in the world is of use to the current player: it is when the
// player lacks it, when it has no ammunition type, when its reserve has room, or when it completes
// a pair.
bool weaponEligible(WeaponObjRecord* w) {
    const s32 item = w->weaponnum;
    // A timer of zero or more, or a pending removal, rules out an explosive. Only one with a
    // negative timer can be collected.
    if (isFusedExplosive(item) && (w->timer >= 0 || (w->base.runtime_bitflags & RUNTIMEBITFLAG_REMOVE))) {
        return false;
    }
    // A rocket that still has its projectile is in flight and can't be collected.
    if (item == ITEM_ROCKETROUND && (w->base.runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        return false;
    }
    const s32 ammotype = get_ammo_type_for_weapon(item);
    if (!tolvinvHasInvItem(item) || ammotype == AMMO_NONE || !reserveFull(ammotype)) {
        return true;
    }
    // Carried and full: only worth taking when it completes a new pair.
    const s32 partner = w->dualweapon != nullptr ? w->dualweapon->weaponnum : w->LinkedWeaponType;
    // A negative number means that there is no partner, so nothing is gained from a second copy
    // with full ammunition.
    if (partner < 0) {
        return false;
    }
    // The inventory is asked for the pair in a fixed order, the left-handed weapon second. A
    // left-handed object therefore passes its partner first, and any other object passes itself
    // first.
    if (w->base.flags & PROPFLAG_WEAPON_LEFTHANDED) {
        return !tolvinvHasDualWeapon(partner, item);
    }
    return !tolvinvHasDualWeapon(item, partner);
}

// One useful slot is enough to make the whole crate collectable; the player then receives every
// filled slot, including types that are already full.
bool crateEligible(MultiAmmoCrateRecord* crate) {
    if (!objIsHealthy(&crate->base)) {
        return false;
    }
    for (s32 i = 0; i < kAmmoCrateSlots; i++) {
        // Slots count from 0 and ammunition types from 1, so slot 0 holds type 1.
        // propPickupByPlayer relies on the same offset.
        const s32 ammotype = i + 1;
        if (crate->slots[i].quantity > 0 && (!reserveFull(ammotype) || bringsMissingThrowable(ammotype))) {
            return true;
        }
    }
    return false;
}

bool armourEligible(BodyArmourRecord* vest) {
    // The vest must beat the present armour strictly: a vest of 0.5 is refused at 0.5 and taken at
    // 0.4. The negated form also refuses an amount that is not a number.
    if (!(vest->amount > currentPlayerGetArmor())) {
        return false;
    }
    // In these two scenarios the player who holds the token or the Zorvic gun can't take armour.
    // The rule is skipped for a lone player, whatever scenario holds.
    if (getPlayerCount() > 1) {
        if (scenario == 2 && tolvinvHasInvItem(ITEM_TOKEN)) {
            return false;
        }
        if (scenario == 3 && tolvinvHasInvItem(ITEM_ZORVICGUN)) {
            return false;
        }
    }
    return true;
}

// Tests distance, height and a walk over the floor tiles from the player to the prop. The cheap
// distance test comes first, so the line test runs just for props close by.
bool withinReach(ObjectRecord* obj, PropRecord* prop) {
    player* p = g_CurrentPlayer;
    PropRecord* self = p->prop;
    // Looking down by more than 45 degrees blocks collection while magnetattracttime is negative.
    // At zero or above, the view angle no longer matters.
    if (p->vv_verta < -45.0f && p->magnetattracttime < 0) {
        return false;
    }
    const bool magnet = p->magnetattracttime >= 60;
    // These are squared distances: 350 units once magnetattracttime reaches 60, and 100 before
    // that. The comparison is strict, so an object at dx 60 and dz 80, exactly 100 away, is out of
    // reach.
    const f32 reach2 = magnet ? 122500.0f : 10000.0f;
    const f32 band = magnet ? 500.0f : 200.0f;
    const f32 dx = obj->runtime_pos.x - self->pos.x;
    const f32 dz = obj->runtime_pos.z - self->pos.z;
    const f32 dy = obj->runtime_pos.y - self->pos.y;
    if (!(dx * dx + dz * dz < reach2) || dy < -band || dy > band) {
        return false;
    }
    // The flag skips the door test as well as the tile comparison, so distance and height alone
    // decide.
    if (obj->flags2 & PROPFLAG2_NOLINECHECK) {
        return true;
    }
    // The line test moves this local copy along as it crosses tiles, so the player's own tile
    // pointer stays as it was.
    StandTile* tile = self->stan;
    if (tile == nullptr) {
        return false;
    }
    if (!stanTestLineUnobstructed(&tile, self->pos.x, self->pos.z, prop->pos.x, prop->pos.z, CDTYPE_DOORS,
                                  30.0f, 30.0f, 0.0f, 1.0f)) {
        return false;
    }
    // An unobstructed line is not enough. The walk must also end on the prop's own tile, which
    // rules out a prop at the same x and z on a different floor.
    return tile == prop->stan;
}

// Decides whether walking over the prop collects it and, if so, collects it at once. Flags and
// state are tested first, then whether the player needs the contents, then reach. Any refusal
// answers TICKOP_NONE and changes nothing.
s32 pickupTest(PropRecord* prop) {
    ObjectRecord* obj = prop->obj;
    if (obj == nullptr || g_CurrentPlayer == nullptr || g_CurrentPlayer->prop == nullptr) {
        return TICKOP_NONE;
    }
    const u8 type = obj->header.type;
    const bool collectable = type == PROPDEF_KEY || type == PROPDEF_MAGAZINE || type == PROPDEF_COLLECTABLE ||
                             type == PROPDEF_AMMO || type == PROPDEF_ARMOUR;
    // Keys, magazines, weapons, crates and armour are collectable unless a flag forbids it; any
    // other type must opt in with PROPFLAG_00040000. PROPFLAG_00080000 blocks both groups here
    // because propobjInteract collects such objects on the use button instead.
    if (collectable) {
        if (obj->flags & (PROPFLAG_UNCOLLECTABLE | PROPFLAG_00080000)) {
            return TICKOP_NONE;
        }
    } else if (!(obj->flags & PROPFLAG_00040000) || (obj->flags & PROPFLAG_00080000)) {
        return TICKOP_NONE;
    }
    if ((obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) && obj->projectile != nullptr) {
        const Projectile* proj = static_cast<const Projectile*>(obj->projectile);
        // A projectile with refreshrate above 0 stays out of reach until its unk90 is set.
        if (proj->refreshrate > 0 && proj->unk90 == 0) {
            return TICKOP_NONE;
        }
    }
    if (!objCanPickupFromSafe(obj)) {
        return TICKOP_NONE;
    }
    switch (type) {
    case PROPDEF_COLLECTABLE:
        if (!weaponEligible(reinterpret_cast<WeaponObjRecord*>(obj))) {
            return TICKOP_NONE;
        }
        break;
    case PROPDEF_MAGAZINE: {
        const s32 ammotype = reinterpret_cast<AmmoCrateRecord*>(obj)->ammoType;
        if (reserveFull(ammotype) && !bringsMissingThrowable(ammotype)) {
            return TICKOP_NONE;
        }
        break;
    }
    case PROPDEF_AMMO:
        if (!crateEligible(reinterpret_cast<MultiAmmoCrateRecord*>(obj))) {
            return TICKOP_NONE;
        }
        break;
    case PROPDEF_ARMOUR:
        if (!armourEligible(reinterpret_cast<BodyArmourRecord*>(obj))) {
            return TICKOP_NONE;
        }
        break;
    // Keys and the types that opted in by flag have no need test: being in reach is enough.
    default:
        break;
    }
    if (!withinReach(obj, prop)) {
        return TICKOP_NONE;
    }
    return propPickupByPlayer(prop, 1);
}

void showText(char* text) {
    if (text != nullptr) {
        jp_hudmsgBottomShow(text);
    }
}
void showSlot(s32 slot) {
    char buffer[kPickupTextLen] = {};
    appendSlot(buffer, slot);
    jp_hudmsgBottomShow(buffer);
}

// The magazine, weapon, crate and armour endings.
s32 endPickup(ObjectRecord* obj, PropRecord* prop) {
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_TAGGED) {
        tolvinvAddPropToInv(prop);
        return TICKOP_GIVETOPLAYER;
    }
    // The zero for freeprop keeps the prop record allocated when this returns, and TICKOP_FREE
    // reports the outcome. With PROPSTATE_RESPAWN set, objFree stops early and the object keeps
    // its prop and model for its return.
    objFree(obj, 0, obj->header.state & PROPSTATE_RESPAWN);
    return TICKOP_FREE;
}

// Adds the weapon, its ammunition or both, and picks one message at most. Objects with their own
// texts go into the inventory as props; the others end in endPickup.
s32 pickupWeapon(WeaponObjRecord* w, PropRecord* prop, s32 showstring) {
    const s32 item = w->weaponnum;
    set_sound_effect_for_weapontype_collection(item);
    // Remote mines are useless without the trigger, so the two come together. Ammunition type 7 in
    // add_ammo_to_inventory follows the same rule.
    if (item == ITEM_REMOTEMINE) {
        tolvinvAddInvItem(ITEM_TRIGGER);
    }
    if (item == ITEM_TOKEN) {
        currentPlayerEquipWeaponWrapper(0, ITEM_TOKEN);
    }
    const s32 ammotype = get_ammo_type_for_weapon(item);
    const s32 amount = ammo_collected_from_weapon(w);
    // This is settled before anything is handed out, so the message and the ammunition below agree
    // on whether rounds were gained.
    const bool addsAmmo =
        ammotype != AMMO_NONE && amount > 0 &&
        check_cur_player_ammo_amount_in_inventory(ammotype) < get_max_ammo_for_type(ammotype);
    if (w->base.runtime_bitflags & RUNTIMEBITFLAG_OWNTEXTS) {
        // Item numbers above kItemLastWeapon are not weapons, so they enter the inventory just as
        // a prop and not as a weapon as well.
        if (item <= kItemLastWeapon) {
            tolvinvAddWeaponByProp(prop);
        }
        if (showstring) {
            if (char* own = tolvinvGetActivatedTextObject(&w->base)) {
                jp_hudmsgBottomShow(own);
            } else {
                display_text_for_weapon_in_lower_left_corner(item);
            }
        }
        if (addsAmmo) {
            give_cur_player_ammo(ammotype, check_cur_player_ammo_amount_in_inventory(ammotype) + amount);
        }
        tolvinvAddPropToInv(prop);
        return TICKOP_GIVETOPLAYER;
    }
    const s32 isNew = tolvinvAddWeaponByProp(prop);
    if (showstring) {
        // The object's own text wins, then the name of a newly gained weapon, then the ammunition.
        // A weapon already held that adds no rounds, for example one taken to complete a pair, can
        // pass without a message.
        if (char* own = tolvinvGetActivatedTextWeapon(item)) {
            jp_hudmsgBottomShow(own);
        } else if (isNew) {
            display_text_for_weapon_in_lower_left_corner(item);
        } else if (addsAmmo) {
            display_text_when_ammo_collected(ammotype, amount);
        }
    }
    if (addsAmmo) {
        give_cur_player_ammo(ammotype, check_cur_player_ammo_amount_in_inventory(ammotype) + amount);
    }
    // This must come last: objFree cuts the link to the dual weapon and can release the model, and
    // the steps above still work with the prop.
    return endPickup(&w->base, prop);
}

} // namespace

// ---- amounts ----
s32 get_ammo_in_magazine(AmmoCrateRecord* crate) {
    s32 amount;
    switch (crate->ammoType) {
    case AMMO_9MM:
    case AMMO_9MM_2:
    case AMMO_RIFLE:
        amount = 10;
        break;
    case AMMO_SHOTGUN:
    case AMMO_MAGNUM:
        amount = 5;
        break;
    case AMMO_ZGUN:
        amount = 3;
        break;
    case AMMO_DARTS:
        amount = 4;
        break;
    default:
        amount = 1;
        break;
    }
    return soloScaled(amount);
}

// Rounds that come with a weapon. A mod's override of zero or more replaces the built-in amount,
// and a negative one means no override. Solo scaling applies to both. An override of 0 gives no
// rounds, and pickupWeapon then skips the ammunition step.
s32 ammo_collected_from_weapon(WeaponObjRecord* weapon) {
    if (weapon->base.flags & PROPFLAG_NO_AMMO) {
        return 0;
    }
    // Indexed by ammunition type minus 1, so type 4 gives 5 rounds and type 11 gives 3. Types
    // outside 1 to 14 must not reach the table; they fall back to 1.
    static constexpr s32 kAmounts[14] = {10, 10, 10, 5, 1, 1, 1, 1, 1, 1, 3, 5, 3, 4};
    const s32 ammotype = get_ammo_type_for_weapon(weapon->weaponnum);
    const s32 mod = rommodAmmoPickupOverride(ammotype);
    s32 amount;
    if (ammotype >= 1 && ammotype <= 14) {
        amount = mod >= 0 ? mod : kAmounts[ammotype - 1];
    } else {
        amount = mod >= 0 ? mod : 1;
    }
    return soloScaled(amount);
}

// ---- sounds ----
void set_sound_effect_for_ammo_collection(s32 ammotype) {
    const s32 t = ammotype;
    // Types in none of the three groups, such as 24 to 28, play no sound.
    if ((t >= 1 && t <= 6) || (t >= 11 && t <= 15) || (t >= 17 && t <= 19) || t == 22 || t == 29) {
        playSfx(PICKUP_AMMO_SFX);
    } else if ((t >= 7 && t <= 9) || t == 16 || t == 20 || t == 21 || t == 23) {
        playSfx(PICKUP_MINE_SFX);
    } else if (t == 10) {
        playSfx(PICKUP_KNIFE_SFX);
    }
}

void set_sound_effect_for_weapontype_collection(s32 item) {
    switch (item) {
    case ITEM_KNIFE:
    case ITEM_THROWKNIFE:
        playSfx(PICKUP_KNIFE_SFX);
        break;
    case ITEM_LASER:
        playSfx(PICKUP_LASER_SFX);
        break;
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_BUG:
    case ITEM_MICROCAMERA:
        playSfx(PICKUP_MINE_SFX);
        break;
    case ITEM_GRENADE:
    case ITEM_ROCKETROUND:
    case ITEM_GRENADEROUND:
        playSfx(PICKUP_AMMO_SFX);
        break;
    // Every item not listed, including ordinary guns, gets the gun sound, so each collected weapon
    // is heard.
    default:
        playSfx(PICKUP_GUN_SFX);
        break;
    }
}

// ---- messages ----
void append_text_picked_up(char* buffer) {
    appendSlot(buffer, PROPOBJ_STR_00_PICKEDUP);
}

// Chooses the word between the picked-up phrase and the name. The count itself is never written,
// only whether it is one: type 15 takes "an" for 1 and "some" for 4. Types 1 to 3 and 23 take
// "some" even for 1, and types outside the ranges get no word.
void append_text_ammo_amount_word(char* buffer, s32 ammotype, s32 amount) {
    s32 slot = -1;
    if ((ammotype >= 4 && ammotype <= 14) || (ammotype >= 17 && ammotype <= 21)) {
        slot = amount == 1 ? PROPOBJ_STR_02_A : PROPOBJ_STR_01_SOME;
    } else if ((ammotype >= 1 && ammotype <= 3) || ammotype == 23) {
        slot = PROPOBJ_STR_01_SOME;
    } else if (ammotype == 15 || ammotype == 16) {
        slot = amount == 1 ? PROPOBJ_STR_03_AN : PROPOBJ_STR_01_SOME;
    } else if (ammotype == 22 || ammotype == 29) {
        slot = amount == 1 ? PROPOBJ_STR_04_THE : PROPOBJ_STR_01_SOME;
    }
    if (slot >= 0) {
        appendSlot(buffer, slot);
    }
}

// Appends the name, then a plural ending when the amount is above 1: type 4 with 5 rounds gives
// the cartridge slot followed by the plural slot.
void apped_text_ammotype(char* buffer, s32 ammotype, s32 amount) {
    s32 word;
    switch (ammotype) {
    case 1:
    case 2:
    case 3:
        word = PROPOBJ_STR_05_AMMO;
        break;
    case 4:
        word = PROPOBJ_STR_06_SHOTGUNCARTRIDGE;
        break;
    case 5:
        word = PROPOBJ_STR_09_HANDGRENADE;
        break;
    case 6:
        word = PROPOBJ_STR_0B_ROCKET;
        break;
    case 7:
        word = PROPOBJ_STR_0C_REMOTEMINE;
        break;
    case 8:
        word = PROPOBJ_STR_0D_PROXIMITYMINE;
        break;
    case 9:
        word = PROPOBJ_STR_0E_TIMEDMINE;
        break;
    case 11:
        word = PROPOBJ_STR_0A_GRENADEROUND;
        break;
    case 12:
        word = PROPOBJ_STR_07_MAGNUMBULLET;
        break;
    case 13:
        word = PROPOBJ_STR_08_ZORVICBULLET;
        break;
    case 14:
        word = PROPOBJ_STR_13_DART;
        break;
    case 15:
        word = PROPOBJ_STR_14_EXPLOSIVEPEN;
        break;
    case 16:
        word = PROPOBJ_STR_15_EXPLOSIVECASE;
        break;
    case 17:
        word = PROPOBJ_STR_16_FLARE;
        break;
    case 18:
        word = PROPOBJ_STR_17_PITON;
        break;
    case 20:
        word = PROPOBJ_STR_1B_BUG;
        break;
    case 21:
        word = PROPOBJ_STR_1C_MICROCAMERA;
        break;
    case 22:
        word = PROPOBJ_STR_1D_QUILLFERNKEY;
        break;
    case 23:
        word = PROPOBJ_STR_1F_PLASTIQUE;
        break;
    case 29:
        word = PROPOBJ_STR_1E_TOKEN;
        break;
    // Knives and dynamite return early because the general plural ending doesn't fit them. Knives
    // have a plural slot of their own, and with dynamite the plural falls on the stick, before the
    // "of dynamite" part.
    case 10:
        appendSlot(buffer, PROPOBJ_STR_0F_THROWING);
        appendSlot(buffer, amount == 1 ? PROPOBJ_STR_10_KNIFE : PROPOBJ_STR_11_KNIVES);
        return;
    case 19:
        appendSlot(buffer, amount == 1 ? PROPOBJ_STR_19_STICK : PROPOBJ_STR_1A_STICKS);
        appendSlot(buffer, PROPOBJ_STR_18_OFDYNAMITE);
        return;
    default:
        word = -1;
        break;
    }
    if (word >= 0) {
        appendSlot(buffer, word);
    }
    if (amount > 1) {
        appendSlot(buffer, PROPOBJ_STR_12_S);
    }
}

// Builds the whole line. For type 4, amount 5 and one player, the usual order gives the phrase,
// "some", the cartridge name, the plural, then a full stop and a line break. With three players
// only the name, plural and ending remain.
void prepare_ammo_type_collection_text(char* buffer, s32 ammotype, s32 amount) {
    if (jpOrder()) {
        apped_text_ammotype(buffer, ammotype, amount);
        if (fewPlayers()) {
            append_text_picked_up(buffer);
        }
        appendCut(buffer, "\n");
        return;
    }
    if (fewPlayers()) {
        append_text_picked_up(buffer);
        append_text_ammo_amount_word(buffer, ammotype, amount);
    }
    apped_text_ammotype(buffer, ammotype, amount);
    appendCut(buffer, ".\n");
}

// Items that are counted like ammunition are worded as one round of their type, so they share its
// article and ending. Real weapons use one slot per item, with no separate amount word.
void generate_language_specific_text_for_weapon(char* buffer, s32 item) {
    switch (item) {
    case ITEM_THROWKNIFE:
    case ITEM_ROCKETROUND:
    case ITEM_GRENADEROUND:
    case ITEM_TOKEN:
    case ITEM_GRENADE:
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_BUG:
    case ITEM_MICROCAMERA:
    case ITEM_QUILLFERNKEY:
        prepare_ammo_type_collection_text(buffer, get_ammo_type_for_weapon(item), 1);
        return;
    default:
        break;
    }
    if (!jpOrder() && fewPlayers()) {
        append_text_picked_up(buffer);
    }
    s32 word;
    switch (item) {
    case ITEM_KNIFE:
        word = PROPOBJ_STR_20_AHUNTINGKNIFE;
        break;
    case ITEM_WPPK:
        word = PROPOBJ_STR_21_APPK;
        break;
    case ITEM_WPPKSIL:
        word = PROPOBJ_STR_22_ASILENCEDPPK;
        break;
    case ITEM_TT33:
        word = PROPOBJ_STR_23_ATT33;
        break;
    case ITEM_SKORPION:
        word = PROPOBJ_STR_24_ASPKORPION;
        break;
    case ITEM_AK47:
        word = PROPOBJ_STR_25_ANAK47;
        break;
    case ITEM_UZI:
        word = PROPOBJ_STR_26_ANUZI;
        break;
    case ITEM_MP5K:
        word = PROPOBJ_STR_27_ANMP5K;
        break;
    case ITEM_MP5KSIL:
        word = PROPOBJ_STR_28_ASILENCEDMP5;
        break;
    case ITEM_SPECTRE:
        word = PROPOBJ_STR_29_ASPECTRE;
        break;
    case ITEM_M16:
        word = PROPOBJ_STR_2A_ANM16;
        break;
    case ITEM_FNP90:
        word = PROPOBJ_STR_2B_ANFNP90;
        break;
    case ITEM_SHOTGUN:
        word = PROPOBJ_STR_2C_ASHOTGUN;
        break;
    case ITEM_AUTOSHOT:
        word = PROPOBJ_STR_2D_ANAUTOSHOTGUN;
        break;
    case ITEM_SNIPERRIFLE:
        word = PROPOBJ_STR_2E_ASNIPERRIFLE;
        break;
    case ITEM_GRENADELAUNCH:
        word = PROPOBJ_STR_2F_AGRENADELAUNCHER;
        break;
    case ITEM_ROCKETLAUNCH:
        word = PROPOBJ_STR_30_AROCKETLAUNCHER;
        break;
    case ITEM_RUGER:
        word = PROPOBJ_STR_31_ARUGERMAGNUM;
        break;
    case ITEM_ZORVICGUN:
        word = PROPOBJ_STR_32_THEZORVICGUN;
        break;
    case ITEM_LASER:
        word = PROPOBJ_STR_33_ASARKIVELLASER;
        break;
    case ITEM_FLAREPISTOL:
        word = PROPOBJ_STR_34_AFLAREPISTOL;
        break;
    case ITEM_PITONGUN:
        word = PROPOBJ_STR_35_APITONGUN;
        break;
    case ITEM_SILVERWPPK:
        word = PROPOBJ_STR_36_ASILVERPPK;
        break;
    case ITEM_GOLDWPPK:
        word = PROPOBJ_STR_37_AGOLDPPK;
        break;
    case ITEM_KEYCARD:
        word = PROPOBJ_STR_38_AKEYCARD;
        break;
    case ITEM_KEYYALE:
        word = PROPOBJ_STR_39_AYALEKEY;
        break;
    case ITEM_KEYBOLT:
        word = PROPOBJ_STR_3A_ABOLTKEY;
        break;
    default:
        word = PROPOBJ_STR_3B_ANEWWEAPON;
        break;
    }
    appendSlot(buffer, word);
    if (jpOrder() && fewPlayers()) {
        const size_t len = strlen(buffer);
        // The weapon's string can end in a line break. It is removed so that the picked-up phrase
        // stays on the same line, and a new break is added after the phrase.
        if (len > 0 && buffer[len - 1] == '\n') {
            buffer[len - 1] = '\0';
        }
        append_text_picked_up(buffer);
        appendCut(buffer, "\n");
    }
}

void display_text_for_weapon_in_lower_left_corner(s32 item) {
    // The buffer must start out zeroed, because the append functions look for the end of the
    // existing text before they write.
    char buffer[kPickupTextLen] = {};
    generate_language_specific_text_for_weapon(buffer, item);
    jp_hudmsgBottomShow(buffer);
}

void display_text_when_ammo_collected(s32 ammotype, s32 amount) {
    char buffer[kPickupTextLen] = {};
    prepare_ammo_type_collection_text(buffer, ammotype, amount);
    jp_hudmsgBottomShow(buffer);
}

// ---- ammunition ----
void add_ammo_to_inventory(s32 ammotype, s32 amount, s32 doplaysound, s32 dodisplaytext) {
    if (amount <= 0) {
        return;
    }
    const s32 held = check_cur_player_ammo_amount_in_inventory(ammotype);
    if (held < get_max_ammo_for_type(ammotype)) {
        give_cur_player_ammo(ammotype, held + amount);
    }
    if (dodisplaytext) {
        display_text_when_ammo_collected(ammotype, amount);
    }
    if (doplaysound) {
        set_sound_effect_for_ammo_collection(ammotype);
    }
    // For these types the ammunition is the item itself, so the player also needs the inventory
    // entry in order to select it. Types not listed, such as bullets, only raise the count.
    switch (ammotype) {
    case 5:
        tolvinvAddInvItem(ITEM_GRENADE);
        break;
    case 7:
        tolvinvAddInvItem(ITEM_REMOTEMINE);
        tolvinvAddInvItem(ITEM_TRIGGER);
        break;
    case 8:
        tolvinvAddInvItem(ITEM_PROXIMITYMINE);
        break;
    case 9:
        tolvinvAddInvItem(ITEM_TIMEDMINE);
        break;
    case 10:
        tolvinvAddInvItem(ITEM_THROWKNIFE);
        break;
    case 16:
        tolvinvAddInvItem(ITEM_BOMBCASE);
        break;
    case 20:
        tolvinvAddInvItem(ITEM_BUG);
        break;
    case 21:
        tolvinvAddInvItem(ITEM_MICROCAMERA);
        break;
    case 22:
        tolvinvAddInvItem(ITEM_QUILLFERNKEY);
        break;
    case 23:
        tolvinvAddInvItem(ITEM_PLASTIQUE);
        break;
    case 29:
        tolvinvAddInvItem(ITEM_TOKEN);
        break;
    default:
        break;
    }
}

// ---- walked-over pickups ----
s32 objTickPlayer(PropRecord* prop) {
    return pickupTest(prop);
}

// Hands over the contents for both ways of collecting. It refuses when the player is dead or
// g_ClockTimer is not above zero, but doesn't check need or reach; that is up to the caller. A
// showstring of 0 suppresses the messages, not the sounds.
s32 propPickupByPlayer(PropRecord* prop, s32 showstring) {
    if (g_CurrentPlayer == nullptr || g_CurrentPlayer->tolvdead || g_ClockTimer <= 0 || prop == nullptr ||
        prop->obj == nullptr) {
        return TICKOP_NONE;
    }
    ObjectRecord* obj = prop->obj;
    switch (obj->header.type) {
    case PROPDEF_MAGAZINE: {
        const s32 amount = get_ammo_in_magazine(reinterpret_cast<AmmoCrateRecord*>(obj));
        if (amount > 0) {
            add_ammo_to_inventory(reinterpret_cast<AmmoCrateRecord*>(obj)->ammoType, amount, 1, showstring);
        }
        return endPickup(obj, prop);
    }
    case PROPDEF_COLLECTABLE:
        return pickupWeapon(reinterpret_cast<WeaponObjRecord*>(obj), prop, showstring);
    case PROPDEF_AMMO: {
        auto* crate = reinterpret_cast<MultiAmmoCrateRecord*>(obj);
        // Each filled slot gives its own rounds and message. The sound is switched off per slot
        // and played once after the loop, so a crate with several types doesn't start several at
        // once.
        for (s32 i = 0; i < kAmmoCrateSlots; i++) {
            if (crate->slots[i].quantity > 0) {
                add_ammo_to_inventory(i + 1, soloScaled(crate->slots[i].quantity), 0, showstring);
            }
        }
        playSfx(PICKUP_AMMO_SFX);
        return endPickup(obj, prop);
    }
    case PROPDEF_ARMOUR: {
        auto* vest = reinterpret_cast<BodyArmourRecord*>(obj);
        tolvviewAddCurrentPlayerArmor(vest->amount);
        playSfx(ARMOUR_COLLECT_SFX);
        if (showstring) {
            if (char* own = tolvinvGetActivatedTextObject(obj)) {
                showText(own);
            } else {
                showSlot(getPlayerCount() >= 3 ? PROPOBJ_STR_3E_BODYARMOUR
                                               : PROPOBJ_STR_3D_PICKEDUPSOMEBODEYARMOUR);
            }
        }
        return endPickup(obj, prop);
    }
    // Keys and all remaining types go into the inventory whole. The object keeps its prop and
    // model, so objFree is not called here.
    default: {
        playSfx(KEYCARD_SFX);
        if (showstring) {
            if (char* own = tolvinvGetActivatedTextObject(obj)) {
                showText(own);
            } else {
                showSlot(obj->header.type == PROPDEF_KEY ? PROPOBJ_STR_3C_PICKEDUPAKEY
                                                         : PROPOBJ_STR_3F_PICKEDUPSOMETHING);
            }
        }
        tolvinvAddPropToInv(prop);
        return TICKOP_GIVETOPLAYER;
    }
    }
}

// ---- use button ----
s32 objTestForInteract(PropRecord* prop) {
    ObjectRecord* obj = prop != nullptr ? prop->obj : nullptr;
    if (obj == nullptr || g_CurrentPlayer == nullptr || g_CurrentPlayer->prop == nullptr) {
        return 1;
    }
    // The object must be an alarm, be marked for collection by the use button, or carry one of
    // these runtime bits. It must also be on screen, healthy and not barred from activation.
    const bool usable = obj->header.type == PROPDEF_ALARM || (obj->flags & PROPFLAG_00080000) ||
                        (obj->runtime_bitflags & (RUNTIMEBITFLAG_SWITCH | 0x2 | RUNTIMEBITFLAG_TAGGED));
    if (!usable || !(prop->flags & PROPFLAG_ONSCREEN) || !objIsHealthy(obj) ||
        (obj->flags & PROPFLAG_CANNOT_ACTIVATE)) {
        return 1;
    }
    PropRecord* self = g_CurrentPlayer->prop;
    const f32 dx = obj->runtime_pos.x - self->pos.x;
    const f32 dz = obj->runtime_pos.z - self->pos.z;
    const f32 dy = obj->runtime_pos.y - self->pos.y;
    const bool wide = obj->header.type == PROPDEF_AIRCRAFT && (obj->flags & 0x20000000);
    // Squared distances again: 400 units for an aircraft with this flag and 200 for everything
    // else. The cone is the largest angle to either side of the view, 120 degrees for the wide
    // case and 22.5 otherwise.
    const f32 reach2 = wide ? 160000.0f : 40000.0f;
    const f32 band = wide ? 400.0f : 200.0f;
    const f32 cone = wide ? 2.0f * kPi / 3.0f : kPi / 8.0f;
    if (!(dx * dx + dz * dz < reach2) || dy < -band || dy > band) {
        return 1;
    }
    // The view faces (-sin theta, cos theta), so its angle in atan2(dx, dz) terms is -theta.
    const f32 yaw = -g_CurrentPlayer->vv_theta * kDegToRad;
    // The remainder brings the difference into the range from -pi to pi, so directions on both
    // sides of the wrap compare correctly: 170 and -170 degrees differ by 340, which becomes 20.
    f32 diff = std::fabs(std::remainder(std::atan2(dx, dz) - yaw, 2.0f * kPi));
    if (diff > kPi) {
        diff = 2.0f * kPi - diff;
    }
    if (!(diff <= cone)) {
        return 1;
    }
    // Only objects with this flag need a connected walk over the floor tiles. Others can be used
    // through whatever lies between, as long as distance and angle fit.
    if (obj->flags2 & PROPFLAG2_INTERACTCHECKLOS) {
        StandTile* tile = self->stan;
        if (tile == nullptr || !walkTilesBetweenPoints_NoCallback(&tile, self->pos.x, self->pos.z,
                                                                  obj->runtime_pos.x, obj->runtime_pos.z)) {
            return 1;
        }
    }
    g_InteractProp = prop;
    return 1;
}

// Acts on the prop without testing reach or angle again; objTestForInteract does that beforehand.
// Alarms toggle, objects marked for the use button are collected, and any other object is just
// marked as activated.
s32 propobjInteract(PropRecord* prop) {
    ObjectRecord* obj = prop != nullptr ? prop->obj : nullptr;
    if (obj == nullptr) {
        return TICKOP_NONE;
    }
    s32 op = TICKOP_NONE;
    if (obj->header.type == PROPDEF_ALARM) {
        playSfx(ALARM_SWITCH_SFX);
        if (alarm_timer > 0) {
            alarm_timer = 0;
            deactivate_alarm_sound_effect();
        } else {
            alarm_timer = 1; // the alarm's own update sounds it from here
        }
    } else if (obj->flags & PROPFLAG_00080000) {
        op = propPickupByPlayer(prop, 1);
    }
    // This also runs after a pickup. It can still use obj and prop because objFree leaves the
    // object record in place, and endPickup asks it not to free the prop.
    obj->runtime_bitflags |= RUNTIMEBITFLAG_ACTIVATED;
    sub_GAME_7F03E6A0(prop);
    return op;
}

// ---- freeing ----
void objFree(ObjectRecord* obj, s32 freeprop, s32 canregen) {
    if (obj == nullptr) {
        return;
    }
    switch (obj->header.type) {
    case PROPDEF_DOOR: {
        auto* door = reinterpret_cast<DoorRecord*>(obj);
        stopIfPlaying(door->openSoundState);
        stopIfPlaying(door->closeSoundState);
        break;
    }
    case PROPDEF_COLLECTABLE: {
        auto* w = reinterpret_cast<WeaponObjRecord*>(obj);
        // The link is cut on both sides, or the remaining weapon would still point to this one and
        // weaponEligible would read its number as the partner.
        if (w->dualweapon != nullptr) {
            w->dualweapon->dualweapon = nullptr;
            w->dualweapon = nullptr;
        }
        break;
    }
    case PROPDEF_AUTOGUN: {
        auto* gun = reinterpret_cast<AutogunRecord*>(obj);
        stopIfPlaying(gun->unkC4);
        stopIfPlaying(gun->unkC8);
        break;
    }
    case PROPDEF_VEHICHLE:
        stopIfPlaying(reinterpret_cast<VehichleRecord*>(obj)->Sound);
        break;
    case PROPDEF_AIRCRAFT:
        stopIfPlaying(reinterpret_cast<AircraftRecord*>(obj)->Sound);
        break;
    case PROPDEF_TINTED_GLASS: {
        auto* glass = reinterpret_cast<TintedGlassRecord*>(obj);
        if (glass->portalnum >= 0) {
            bgToggleDataPortalsContrlBytes1Bit1(glass->portalnum, 1);
        }
        break;
    }
    default:
        break;
    }
    PropRecord* prop = obj->prop;
    if (prop == nullptr) {
        return;
    }
    // Both flag values are cleared, and before the canregen exit, so that an object that comes
    // back doesn't carry old impacts.
    explosionClearBulletImpactRoomByFlag(prop, 0);
    explosionClearBulletImpactRoomByFlag(prop, 1);
    // Prop, model, children and obj->prop all stay, ready for the object's return.
    if (canregen) {
        return;
    }
    objFreeEmbedmentOrProjectile(prop);
    objDetach(prop);
    chrpropDeregisterRooms(prop);
    // The first child is read afresh on each pass, because freeing it unlinks it from the list.
    while (PropRecord* child = prop->child) {
        // The back pointer must match before the child is treated as an object; only then is it
        // freed with its own children, its prop included.
        if (child->obj != nullptr && child->obj->prop == child) {
            objFree(child->obj, 1, 0);
        }
        // The child may be freed by now, so only its address is compared and nothing is read
        // through it.
        if (prop->child == child) {
            chrpropDetach(child); // not an object: unlink it so the walk ends
        }
    }
    // The vertices must be given back before the model is cleared below, since the walk needs the
    // model's nodes and run-time data.
    if (obj->header.type != PROPDEF_DOOR && obj->model != nullptr) {
        sub_GAME_7F050DE8(obj->model);
    }
    if (obj->model != nullptr) {
        if (obj->header.type == PROPDEF_AIRCRAFT) {
            clear_aircraft_model_obj(obj->model);
        } else {
            clear_model_obj(obj->model);
        }
    }
    // Delisting and disabling come before the free, so the record is out of use when it is given
    // back.
    if (freeprop) {
        chrpropDelist(prop);
        chrpropDisable(prop);
        chrpropFree(prop);
    }
    // A later objFree on the same object finds no prop and ends before the shared teardown.
    obj->prop = nullptr;
}

void objFreePermanently(ObjectRecord* obj, s32 freeprop) {
    objFree(obj, freeprop, 0);
}

// ---- object queries ----
void sub_GAME_7F04F218(PropRecord* prop, s32 enable) {
    ObjectRecord* obj = prop != nullptr ? prop->obj : nullptr;
    if (obj == nullptr) {
        return;
    }
    if (enable) {
        obj->header.state &= static_cast<u8>(~PROPSTATE_NO_OBSTACLE);
    } else {
        obj->header.state |= PROPSTATE_NO_OBSTACLE;
    }
}

// Answers 1 with the model's position and its extents on screen, or 0 when there is nothing
// usable. On 0 the extents are untouched, but pos may already have been overwritten.
s32 objGetOnscreenRenderBounds(PropRecord* prop, coord3d* pos, coord2d* min, coord2d* max) {
    if (prop == nullptr || !(prop->flags & PROPFLAG_ONSCREEN)) {
        return 0;
    }
    // prop->obj is followed as an object only for these three prop types; any other type ends in
    // the 0 answer.
    const bool object =
        prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_WEAPON || prop->type == PROP_TYPE_DOOR;
    ObjectRecord* obj = object ? prop->obj : nullptr;
    Model* model = obj != nullptr ? obj->model : nullptr;
    if (model == nullptr || model->obj == nullptr || model->render_pos == nullptr ||
        model->obj->numMatrices < 1) {
        return 0;
    }
    // The fourth row of the first matrix holds the translation of the model's root.
    const f32* root = model->render_pos[0].mtx.m[3];
    pos->x = root[0];
    pos->y = root[1];
    pos->z = root[2];
    // The view looks along negative z, so a root at zero or above is level with the viewer or
    // behind it and has no useful screen extent.
    if (!(pos->z < 0.0f)) {
        return 0;
    }
    // The extents are passed with y before x, so swapping the arguments into the usual order would
    // exchange width and height.
    modelGetXYExtents(model, &min->y, &min->x, &max->y, &max->x);
    return 1;
}

// Walks the model's node tree and gives back vertex copies that belong to this one model, pointing
// it at the shared vertices again. It must run while the model's run-time data still exists.
void sub_GAME_7F050DE8(Model* model) {
    if (model == nullptr || model->obj == nullptr) {
        return;
    }
    ModelWalk walk{"vertex restore"};
    for (ModelNode* node = model->obj->RootNode; node != nullptr && walk.step();
         node = walk.next(node, nullptr)) {
        // Head, distance and switch nodes decide what hangs below them, so their relations are
        // applied before the walk moves on to the next node.
        switch (modelNodeKind(node)) {
        case MODELNODE_OPCODE_HEAD:
            modelApplyHeadRelations(model, node);
            break;
        case MODELNODE_OPCODE_LOD:
            modelApplyDistanceRelations(model, node);
            break;
        case MODELNODE_OPCODE_SWITCH:
            modelApplyToggleRelations(model, node);
            break;
        case MODELNODE_OPCODE_DLCOLLISION: {
            if (node->Data == nullptr || !sub_GAME_7F04B590(model->obj, node)) {
                break;
            }
            auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(model, node));
            Vertex* original = node->Data->DisplayListCollision.Vertices;
            // Only a pointer that differs from the model file's own vertices is a private copy.
            // Without this test the shared vertices would be given back while other models still
            // draw from them.
            if (rw != nullptr && rw->Vertices != nullptr && rw->Vertices != original) {
                sub_GAME_7F09C044(rw->Vertices);
                rw->Vertices = original;
            }
            break;
        }
        default:
            break;
        }
    }
}

void sub_GAME_7F04F244(PropRecord* prop, coord2d** polygon, s32* edges, f32* top, f32* bottom) {
    *edges = 0;
    // The edge count is zero from the start, so any refusal below reads as no outline. The other
    // outputs are then left unset, and callers must check the count first. On success the polygon
    // points into the object's own collision block and lasts only as long as that block.
    ObjectRecord* obj = prop != nullptr ? prop->obj : nullptr;
    collision_data* cd = obj != nullptr ? obj->ptr_allocated_collisiondata_block : nullptr;
    if (cd == nullptr || !(obj->flags & PROPFLAG_00000100) || (obj->header.state & PROPSTATE_NO_OBSTACLE)) {
        return;
    }
    *polygon = cd->polygon;
    *edges = cd->edges;
    *top = cd->top;
    *bottom = cd->bottom;
}

// ---- ejected casings ----
namespace {
// The casing models' headers; their contents come with the program's data.
ModelFileHeader s_casingHeaders[4] = {};
} // namespace

// The casing models with the files they load from. The entry with the null header ends the list,
// so new casings must go before it.
CartridgeModelFileRecord ejected_cartridge[5] = {
    {&s_casingHeaders[0], "GcartridgeZ"},
    {&s_casingHeaders[1], "GcartrifleZ"},
    {&s_casingHeaders[2], "GcartblueZ"},
    {&s_casingHeaders[3], "GcartshellZ"},
    {nullptr, nullptr},
};

// Clears the sound states and casing counters, then loads each casing model into its header.
// Casings can be drawn only after this has run.
void init_ejected_cartridges(void) {
    g_CasingSfxState = nullptr;
    for (ALSoundState*& state : g_ImpactSfxStates) {
        state = nullptr;
    }
    cartridges_eject = 0;
    g_gunDebKeyframeIndex = 0;
    for (CartridgeModelFileRecord& entry : ejected_cartridge) {
        if (entry.header == nullptr) {
            break;
        }
        fileLoad(entry.header, const_cast<char*>(entry.text));
    }
}
