#pragma once
// Weapons, hats and ammunition boxes made during play (their slot pools, creation, equipping and
// dual pairs, held-weapon matrices and the muzzle-flash switch), the one entry through which
// damage reaches a world object, the recursive damage of an object with what it carries, and
// the remote- and proximity-mine services. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct Model;
struct ModelFileHeader;
struct ModelHitEntry;
struct ObjectRecord;
struct WeaponObjRecord;
struct HatRecord;
struct AmmoCrateRecord;

// ObjectRecord.flags bits read here.
constexpr u32 PROPFLAG_00800000 = 0x800000;  // a collectable takes damage from no weapon
constexpr u32 PROPFLAG_01000000 = 0x1000000; // anything else ignores damage from no weapon
constexpr u32 PROPFLAG_CCTV_DISABLED = 0x10000000;
constexpr u32 PROPFLAG_AUTOGUN_ENGAGED = 0x40000000;
constexpr u32 PROPFLAG_AUTOGUN_STOPPED = 0x10000000;
constexpr u32 PROPFLAG_MAGAZINE_BLOWUP = 0x10000000; // an explosive magazine goes off next tick
constexpr u32 PROPFLAG_WEAPON_LEFTHANDED = 0x10000000;
constexpr u32 PROPFLAG_CONCEAL_GUN = 0x20000000;
constexpr u32 PROPFLAG_IS_DOUBLE = 0x80000000u;

// ObjectRecord.flags2 bit: the object is not drawn in the hand.
constexpr u32 PROPFLAG2_00080000 = 0x80000;

// ---- slots ----
// A record from the pool (or a placed object of the type to reuse), released first when it
// was in use; null when none can serve. With musthaveprop / musthavemodel the record must come
// with a prop / a model instance that can hold `modeldef`.
WeaponObjRecord* weaponCreate(s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef);
HatRecord* hatCreate(s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef);
WeaponObjRecord* sub_GAME_7F051588(void);
HatRecord* sub_GAME_7F0518A8(void);
AmmoCrateRecord* ammocrateAllocate(void);

// ---- creation ----
// A weapon of model `propid` as item `itemid` in the character's hand; its prop or null.
PropRecord* chrGiveWeapon(ChrRecord* self, s32 propid, s32 itemid, u32 flags);
// The same with a record and a model header the caller may give (null: from the pool, from
// the model table after loading the file).
PropRecord* something_with_generating_object(ChrRecord* self, s32 propid, s32 itemid, u32 flags,
                                             WeaponObjRecord* weapon, ModelFileHeader* prop_header);
// A free-standing weapon of model `modelnum` as item `weaponid` (a launched round, a thrown or
// dropped item): a weapon prop with the muzzle flash hidden, no projectile yet; null when no
// record, prop or model instance can be had or the model is outside the model table.
WeaponObjRecord* create_new_item_instance_of_model(s32 modelnum, s32 weaponid);
PropRecord* hatCreateForChr(ChrRecord* chr, s32 modelnum, u32 flags);
PropRecord* hatApplyToChr(HatRecord* hat, ChrRecord* chr, ModelFileHeader* filedata, PropRecord* prop,
                          Model* model);
// A setup-file hat or weapon on its carrier (strength converted from 16.16 first, or not).
void hatAssignToChr(HatRecord* hat, ChrRecord* chr);
void hatLoadAndApplyToChr(HatRecord* hat, ChrRecord* chr);
void sub_GAME_7F052030(WeaponObjRecord* weapon, ChrRecord* chr);
void sub_GAME_7F051FD4(WeaponObjRecord* weapon, ChrRecord* chr);
PropRecord* sub_GAME_7F051F30(WeaponObjRecord* weapon, ChrRecord* chr, ModelFileHeader* modeldef,
                              PropRecord* prop, Model* model);
// A placed setup weapon: set up as a weapon prop with the muzzle flash hidden.
PropRecord* sub_GAME_7F051DD8(WeaponObjRecord* weapon, ModelFileHeader* modeldef);
PropRecord* complete_object_data_block_return_position_entry(WeaponObjRecord* weapon,
                                                             ModelFileHeader* modeldef, PropRecord* prop,
                                                             Model* model);

// ---- hands ----
// Puts the weapon in the hand its flags name (or only on the character when concealed); false
// when that hand is taken.
bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* chr);
void propweaponSetDual(WeaponObjRecord* leftweapon, WeaponObjRecord* rightweapon);
// The weapon in that hand (0 right, 1 left) is freed at its next tick.
void chrSetWeaponFlag4(ChrRecord* chr, s32 hand);
// This frame's matrices of the weapon in that hand; its joints go on the hit list.
void chrRenderHeldWeapon(ChrRecord* chr, s32 hand, ModelHitEntry** list);
void weaponSetGunfireVisible(PropRecord* prop, s32 firing);
s32 weaponIsGunfireVisible(PropRecord* prop);
s32 get_hat_model(PropRecord* prop); // HATTYPE
// A weapon's player tick: the pickup test of objects.
s32 weaponTickPlayer(PropRecord* prop);

// ---- searches ----
// The prop or its first descendant (depth first) that is a weapon of item `id`.
WeaponObjRecord* check_if_entry_is_collectable(s32 id, PropRecord* prop);
// The newest active weapon of the item that is not in flight.
WeaponObjRecord* weaponFindThrown(s32 keyId);

// ---- damage ----
void objApplyDamage(ObjectRecord* obj, f32 damage, coord3d* pos, s32 itemnum, s32 playernum);
void maybe_detonate_object_and_its_children(PropRecord* prop, f32 damage, coord3d* pos, s32 item, s32 owner);
void chrobjMaybeDetonateObjectIfFlags(ObjectRecord* obj, f32 damage, coord3d* pos, s32 item, s32 owner);

// ---- mines ----
void trigger_remote_mine_detonation(void);
s32 add_obj_to_temp_proxmine_table(WeaponObjRecord* mine);      // its index; 30 when full
s32 remove_obj_from_temp_proxmine_table(WeaponObjRecord* mine); // its index; 30 when absent
// Armed mines within 250 units of pos go off at their next tick.
void detonate_proxmine_In_range(coord3d* pos);
// Moving characters set off the mines near them.
void check_guard_detonate_proxmine(void);
