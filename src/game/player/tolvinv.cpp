// The player's inventory ring, weapon cycling, the watch page and the held-time records.
#include "game/player/tolvinv.h"

#include "game/lang/language.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/key_record.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "base/system.h"

namespace {

// Upper bound for everything that cycles as a gun. Ring weapons with a higher id are carried and
// listed on the page, but both cycle functions pass over them.
constexpr s32 kLastGun = ITEM_TANKSHELLS;          // all-guns mode offers 1 .. 32
constexpr u32 kFlagTwoHands = 0x100000;            // the weapon can be held in both hands
constexpr u32 kFlagHeldTime = 0x20000;             // counts for the favourite-weapon statistic
constexpr u32 kObjFlagLeftHand = 0x10000000;       // the pickup lay in the left hand
constexpr u32 kRuntimeOwnTexts = 0x400;            // a carried weapon object listed on the page
constexpr u32 kFlags2NotListed = 0x40000;          // a carried object left off the page
constexpr s16 kQfKeyModel = 248;                   // the stage's special key item
// A prop being inserted uses 2000 and props already in the ring use 1000, so a new prop sorts
// behind the older ones and props keep their pickup order.
constexpr s32 kKeyProp = 1000, kKeyNewProp = 2000; // props sort after every weapon and pair

bool jpn() {
    return j_text_trigger != 0;
}
// Must agree with allGunsItemAt: 31 positions are the fist plus items 3 to 32, and 32 positions
// are items 1 to 32.
s32 allGunsCount() {
    return jpn() ? 31 : 32;
}
bool knifeLeftOut(s32 item) {
    return jpn() && item == ITEM_KNIFE;
}
// Guards indexing of gitem_structs and the add functions. A refused id is logged with the caller's
// name.
bool validItem(s32 item, const char* who) {
    if (item >= 0 && item < ITEM_IDS_MAX) {
        return true;
    }
    sysLogPrintf(LOG_WARNING, "inventory: %s refuses item %d", who, item);
    return false;
}
player* cur() {
    return g_CurrentPlayer;
}
bool allGuns() {
    return cur() && cur()->equipallguns;
}

struct Key {
    s32 a, b;
};
// Sort key of a ring entry. The second part is -1 for a single weapon, so it comes before any pair
// with the same right hand: (5,-1), then (5,5). `moving` matters only for props.
Key keyOf(const InvItem* e, bool moving) {
    switch (e->type) {
    case INV_ITEM_WEAPON:
        return {e->type_inv_item.weapon, -1};
    case INV_ITEM_DUAL:
        return {e->type_inv_item.dual.weapon_right, e->type_inv_item.dual.weapon_left};
    default:
        return {moving ? kKeyNewProp : kKeyProp, -1};
    }
}
bool less(Key x, Key y) {
    return x.a < y.a || (x.a == y.a && x.b < y.b);
}

// The ring is circular, so the walk ends when the next entry is the first again. An empty ring or
// no current player gives 0.
s32 ringSize() {
    s32 n = 0;
    InvItem* first = cur() ? cur()->ptr_inventory_first_in_cycle : nullptr;
    for (InvItem* e = first; e; e = e->next == first ? nullptr : e->next) {
        n++;
    }
    return n;
}

// Walk helpers over the ring in order; the callback answers true to stop.
template <typename F> InvItem* findInRing(F match) {
    // The successor is read after the callback returns, so a callback must not remove the entry it
    // is given. Callers remove the returned entry once the walk is over. A callback that answers
    // false throughout visits the whole ring, which is how the page count works.
    InvItem* first = cur() ? cur()->ptr_inventory_first_in_cycle : nullptr;
    for (InvItem* e = first; e; e = e->next == first ? nullptr : e->next) {
        if (match(e)) {
            return e;
        }
    }
    return nullptr;
}

// The object behind a prop entry, for plain objects and weapon objects alike. Other entry types, a
// null prop and other prop types give null, which callers treat as "no object".
ObjectRecord* propObject(const InvItem* e) {
    if (e->type != INV_ITEM_PROP || !e->type_inv_item.prop) {
        return nullptr;
    }
    const PropRecord* prop = e->type_inv_item.prop;
    return prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_WEAPON ? prop->obj : nullptr;
}
WeaponObjRecord* propWeapon(const InvItem* e) {
    if (e->type != INV_ITEM_PROP || !e->type_inv_item.prop ||
        e->type_inv_item.prop->type != PROP_TYPE_WEAPON) {
        return nullptr;
    }
    return e->type_inv_item.prop->weapon;
}

// The slot returned is still marked free. The caller must set its type before asking for another,
// or the same slot is handed out twice.
InvItem* takeSlot(const char* who) {
    InvItem* slot = tolvinvGetNextAvailItem();
    if (!slot) {
        sysLogPrintf(LOG_WARNING, "inventory: no free slot for %s", who);
    }
    return slot;
}

bool hasAmmo(s32 item) {
    return tolvwalkItemHasAmmo(item) != 0;
}
// Whether all-guns mode may offer the item in both hands. The range test comes first, so ids
// outside 1 to 32 never reach the flag lookup.
bool canDouble(s32 item) {
    return item >= 1 && item <= kLastGun && tolvwalkItemCheckBitflags(item, kFlagTwoHands) &&
           !knifeLeftOut(item);
}

// The item an all-guns page position shows (0 beyond them).
s32 allGunsItemAt(s32 p) {
    if (!jpn()) {
        return p >= 0 && p < 32 ? p + 1 : 0;
    }
    if (p == 0) {
        return ITEM_FIST;
    }
    // Position 1 shows item 3 and position 30 shows item 32. The shift of two, against one in the
    // other branch, steps over the omitted item.
    return p >= 1 && p <= 30 ? p + 2 : 0;
}

// Decides which ring entries take a position on the page, after the fixed all-guns block. Counting
// and index lookup both use it, so positions and total stay in step. Pairs are not listed.
bool listed(const InvItem* e) {
    switch (e->type) {
    case INV_ITEM_WEAPON:
        // In all-guns mode items up to 32 already stand in the fixed block, so listing a carried
        // one again would show it twice.
        return !allGuns() || e->type_inv_item.weapon > kLastGun;
    case INV_ITEM_PROP: {
        const ObjectRecord* obj = propObject(e);
        if (!obj) {
            return false;
        }
        // Weapon objects need a runtime flag to appear, while other objects appear unless a flag
        // hides them.
        if (propWeapon(e)) {
            return (obj->runtime_bitflags & kRuntimeOwnTexts) != 0;
        }
        return (obj->flags2 & kFlags2NotListed) == 0;
    }
    default:
        return false;
    }
}

// An id outside the table falls back to the unarmed record, so the reference returned is valid for
// any input.
const GunModelFileRecord& itemRecord(s32 item) {
    return gitem_structs[validItem(item, "item record") ? item : ITEM_UNARMED];
}
char* text(u32 id) {
    return reinterpret_cast<char*>(langGetOrEmpty(static_cast<s32>(id)));
}

// Which override field and item-record text a page text uses.
enum class PageText { Short, Long, Title1, Title2 };
u32 overrideText(const textoverride* t, PageText which) {
    switch (which) {
    case PageText::Short:
        return t->shorttext;
    case PageText::Long:
        return t->longtext;
    case PageText::Title1:
        return t->titletext1;
    default:
        return t->titletext2;
    }
}
char* itemText(s32 item, PageText which) {
    switch (which) {
    case PageText::Short:
        return get_ptr_short_watch_text_for_item(item);
    case PageText::Long:
        return get_ptr_long_watch_text_for_item(item);
    case PageText::Title1:
        return get_ptr_first_title_line_item(item);
    default:
        return get_ptr_second_title_line_item(item);
    }
}
// Finds one text for a page position. The all-guns block uses the item records directly. Past it,
// an override's text wins over the item's own, and a position without an entry shows the unarmed
// texts.
char* pageText(s32 index, PageText which) {
    if (allGuns() && index >= 0 && index < allGunsCount()) {
        return itemText(allGunsItemAt(index), which);
    }
    InvItem* e = tolvinvGetItemByIndex(index);
    if (!e) {
        return itemText(ITEM_UNARMED, which);
    }
    if (e->type == INV_ITEM_PROP) {
        textoverride* t = tolvinvGetTextbyObj(propObject(e));
        if (!t) {
            return itemText(ITEM_UNARMED, which);
        }
        const u32 id = overrideText(t, which);
        // Id 0 means the override leaves this text alone, so the text of the item it names is used
        // instead.
        return id != 0 ? text(id) : itemText(t->weapon, which);
    }
    const s32 weapon = e->type_inv_item.weapon;
    // Only overrides with objoffset 0 apply to a weapon id. The search goes on past one whose
    // wanted text is 0, so the short and long texts of one weapon can come from different
    // overrides.
    for (textoverride* t = cur()->textoverrides; t; t = t->next) {
        if (t->objoffset == 0 && t->weapon == weapon && overrideText(t, which) != 0) {
            return text(overrideText(t, which));
        }
    }
    return itemText(weapon, which);
}

const GunModelFileRecord& pageRecord(s32 index) {
    return itemRecord(tolvinvGetTextbyInvIndex(index));
}

} // namespace

// ---- ring maintenance ----

void tolvinvReinitInv(void) {
    player* p = cur();
    if (!p) {
        return;
    }
    // Slots are marked free explicitly, because the free search looks at the type alone. The
    // override list is dropped by clearing its head; its records are not touched.
    for (s32 i = 0; p->p_itemcur && i < p->equipmaxitems; i++) {
        p->p_itemcur[i] = InvItem{};
        p->p_itemcur[i].type = INV_ITEM_FREE;
    }
    p->ptr_inventory_first_in_cycle = nullptr;
    p->equipcuritem = 0;
    p->textoverrides = nullptr;
}

// Moves an entry forward until its successor no longer sorts before it. The rest of the ring must
// already be in order and the entry must start at the head. Inserting 5 into 1, 4, 9 starts as 5,
// 1, 4, 9, passes 1 and 4, and stops before 9.
InvItem* tolvinvSortInv(InvItem* item) {
    player* p = cur();
    const Key moving = keyOf(item, true);
    // At most ring size minus one swaps. An entry greater than all others would otherwise keep
    // going round, as its successor after the tail is the smallest again.
    for (s32 steps = ringSize() - 1; steps > 0; steps--) {
        InvItem* other = item->next;
        if (!less(keyOf(other, false), moving)) {
            break;
        }
        // Swap: unlink the moving entry and put it back after the other.
        item->prev->next = other;
        other->prev = item->prev;
        // In a ring of two, item->prev is other, so the writes above have already pointed other at
        // itself. Reading other->next only now leaves the two entries linked to each other.
        item->next = other->next;
        other->next->prev = item;
        other->next = item;
        item->prev = other;
        // Only the first swap can meet this case; the entry just passed is the smaller one and
        // becomes the head.
        if (p->ptr_inventory_first_in_cycle == item) {
            p->ptr_inventory_first_in_cycle = other;
        }
    }
    return item->next;
}

// Links a filled slot in as the head and lets the sort carry it to its place. Type and contents
// must be set before the call, since the sort key is built from them. A current player is
// required.
void tolvinvInsertItem(InvItem* item) {
    player* p = cur();
    InvItem* first = p->ptr_inventory_first_in_cycle;
    if (!first) {
        item->next = item->prev = item;
    } else {
        item->next = first;
        item->prev = first->prev;
        first->prev->next = item;
        first->prev = item;
    }
    p->ptr_inventory_first_in_cycle = item;
    tolvinvSortInv(item);
}

// Unlinks an entry and frees its slot. Returns the following entry, or null when the ring is now
// empty. If the head goes, its successor takes over, which keeps the smallest key first.
InvItem* tolvinvRemoveItem(InvItem* item) {
    player* p = cur();
    InvItem* next = item->next == item ? nullptr : item->next;
    if (next) {
        item->prev->next = next;
        next->prev = item->prev;
    }
    if (p->ptr_inventory_first_in_cycle == item) {
        p->ptr_inventory_first_in_cycle = next;
    }
    *item = InvItem{};
    item->type = INV_ITEM_FREE;
    return next;
}

InvItem* tolvinvGetNextAvailItem(void) {
    player* p = cur();
    for (s32 i = 0; p && p->p_itemcur && i < p->equipmaxitems; i++) {
        if (p->p_itemcur[i].type == INV_ITEM_FREE) {
            return &p->p_itemcur[i];
        }
    }
    return nullptr;
}

// Returns 1 when the weapon is new to the player. An invalid id, a weapon already carried and a
// full inventory all give 0.
s32 tolvinvAddInvItem(s32 item) {
    if (!validItem(item, "add") || tolvinvHasInvItem(item)) {
        return 0;
    }
    InvItem* slot = takeSlot("a weapon");
    if (!slot) {
        return 0;
    }
    slot->type = INV_ITEM_WEAPON;
    slot->type_inv_item.weapon = item;
    tolvinvInsertItem(slot);
    // The entry is in the ring by now, yet the answer is 0 because all-guns mode already offered
    // the weapon. The omitted knife was not on offer, so it still counts as new.
    if (allGuns() && item <= kLastGun) {
        return knifeLeftOut(item) ? 1 : 0;
    }
    return 1;
}

// Adds only the pair entry. It neither needs nor creates the single weapons, and the order of
// hands matters: (5,7) and (7,5) are different pairs.
s32 tolvinvAddDoublesInvItem(s32 right, s32 left) {
    if (!validItem(right, "add pair") || !validItem(left, "add pair") || tolvinvHasDualWeapon(right, left)) {
        return 0;
    }
    InvItem* slot = takeSlot("a pair");
    if (!slot) {
        return 0;
    }
    slot->type = INV_ITEM_DUAL;
    slot->type_inv_item.dual.weapon_right = right;
    slot->type_inv_item.dual.weapon_left = left;
    tolvinvInsertItem(slot);
    return 1;
}

// No check for duplicates is made here; tolvinvHasPropInInv answers that question for callers.
s32 tolvinvAddPropToInv(PropRecord* prop) {
    InvItem* slot = takeSlot("a prop");
    if (!slot) {
        return 0;
    }
    slot->type = INV_ITEM_PROP;
    slot->type_inv_item.prop = prop;
    tolvinvInsertItem(slot);
    return 1;
}

// Adds the weapon of a picked-up object, and a pair if the object has a partner. With a partner
// the result tells whether the pair was added, not the single weapon.
s32 tolvinvAddWeaponByProp(PropRecord* prop) {
    if (!prop || prop->type != PROP_TYPE_WEAPON || !prop->weapon ||
        prop->weapon->base.header.type != PROPDEF_COLLECTABLE) {
        return 0;
    }
    WeaponObjRecord* w = prop->weapon;
    const s32 weapon = w->weaponnum;
    const s32 result = tolvinvAddInvItem(weapon);
    const bool leftHand = (w->base.flags & kObjFlagLeftHand) != 0;
    // Puts the picked-up weapon in the hand its object was held in. Weapon 5 flagged left with
    // partner 7 gives right 7, left 5.
    auto pair = [&](s32 other) {
        return leftHand ? tolvinvAddDoublesInvItem(other, weapon) : tolvinvAddDoublesInvItem(weapon, other);
    };
    // The first half picked up adds the pair at once. It leaves its id with the other half and
    // cuts both pointers, so the second half later asks for the same pair by id and gets 0 if that
    // is still carried.
    if (WeaponObjRecord* other = w->dualweapon) {
        const s32 r = pair(other->weaponnum);
        other->LinkedWeaponType = static_cast<s8>(weapon);
        other->dualweapon = nullptr;
        w->dualweapon = nullptr;
        return r;
    }
    // A negative value means there is no partner.
    if (w->LinkedWeaponType >= 0) {
        return pair(w->LinkedWeaponType);
    }
    return result;
}

WeaponObjRecord* tolvinvRemovePropWeaponByID(s32 weapon) {
    InvItem* e = findInRing([&](InvItem* x) {
        const WeaponObjRecord* w = propWeapon(x);
        return w && w->weaponnum == weapon;
    });
    if (!e) {
        return nullptr;
    }
    // Read before the removal, which clears the entry. Only the first matching object leaves the
    // ring, and its record goes back to the caller.
    WeaponObjRecord* w = propWeapon(e);
    tolvinvRemoveItem(e);
    return w;
}

void tolvinvRemoveItemByID(s32 weapon) {
    // Each removal relinks the ring, so the search starts again from the head until nothing
    // matches. Single weapons and weapon objects with this id go; pairs containing it stay.
    for (;;) {
        InvItem* e = findInRing([&](InvItem* x) {
            const WeaponObjRecord* w = propWeapon(x);
            return (x->type == INV_ITEM_WEAPON && x->type_inv_item.weapon == weapon) ||
                   (w && w->weaponnum == weapon);
        });
        if (!e) {
            return;
        }
        tolvinvRemoveItem(e);
    }
}

// Links the caller's record itself at the front, so it must stay alive while the list is in use
// and must not be in the list already. The newest matching override is found first.
void tolvinvAddTextOverride(textoverride* override_) {
    if (!cur() || !override_) {
        return;
    }
    override_->next = cur()->textoverrides;
    cur()->textoverrides = override_;
}

// ---- queries ----

InvItem* tolvinvGetInvItem(s32 item) {
    return findInRing(
        [&](InvItem* e) { return e->type == INV_ITEM_WEAPON && e->type_inv_item.weapon == item; });
}
s32 tolvinvHasInvItem(s32 item) {
    return tolvinvGetInvItem(item) != nullptr;
}
InvItem* tolvinvGetDualWeapon(s32 right, s32 left) {
    return findInRing([&](InvItem* e) {
        return e->type == INV_ITEM_DUAL && e->type_inv_item.dual.weapon_right == right &&
               e->type_inv_item.dual.weapon_left == left;
    });
}
s32 tolvinvHasDualWeapon(s32 right, s32 left) {
    return tolvinvGetDualWeapon(right, left) != nullptr;
}

// All-guns mode answers for items 1 to 32 without looking in the ring. Higher items, and the knife
// where it is left out, must really be carried.
s32 tolvinvItemAvailable(s32 item) {
    if (allGuns() && item >= 1 && item <= kLastGun && !knifeLeftOut(item)) {
        return 1;
    }
    return tolvinvHasInvItem(item);
}

s32 tolvinvItemAvailableForHand(s32 right, s32 left) {
    // An empty left hand is accepted without checking that the right weapon is carried.
    if (left == ITEM_UNARMED) {
        return 1;
    }
    // All-guns mode grants pairs only with one player, and only two of the same weapon. Mixed
    // pairs have to be in the ring.
    if (allGuns() && getPlayerCount() == 1 && right == left && canDouble(right)) {
        return 1;
    }
    return tolvinvHasDualWeapon(right, left);
}

// Flags are gathered over all carried keys, so several keys can open one lock together: wanted 0x3
// is met by one key with 0x1 and another with 0x2. If `wanted` is 0, one key of any kind is still
// needed.
s32 tolvinvCheckHasKeyFlags(u32 wanted) {
    u32 held = 0;
    return findInRing([&](InvItem* e) {
               const ObjectRecord* obj = propObject(e);
               // The object's type must be checked before the cast below, which is valid only for
               // key records.
               if (!obj || e->type_inv_item.prop->type != PROP_TYPE_OBJ || obj->header.type != PROPDEF_KEY) {
                   return false;
               }
               held |= reinterpret_cast<const KeyRecord*>(obj)->keyflags;
               return (held & wanted) == wanted;
           }) != nullptr;
}

s32 tolvinvHasQFKey(void) {
    return findInRing([](InvItem* e) {
               const WeaponObjRecord* w = propWeapon(e);
               return w && w->base.obj == kQfKeyModel;
           }) != nullptr;
}

s32 tolvinvIsAliveWithFlag(void) {
    return cur() && !cur()->tolvdead && tolvinvHasInvItem(ITEM_TOKEN);
}
s32 tolvinvHasZorvicGun(void) {
    return tolvinvHasInvItem(ITEM_ZORVICGUN);
}
s32 tolvinvHasPropInInv(PropRecord* prop) {
    return findInRing([&](InvItem* e) {
               return e->type == INV_ITEM_PROP && e->type_inv_item.prop == prop;
           }) != nullptr;
}

void tolvinvSetAllGunsFlag(s32 flag) {
    if (cur()) {
        cur()->equipallguns = flag;
    }
}
s32 tolvinvGetAllGunsFlag(void) {
    return cur() ? cur()->equipallguns : 0;
}
s32 tolvinvGetCurEquippedItem(void) {
    return cur() ? cur()->equipcuritem : 0;
}
void tolvinvSetCurEquippedItem(s32 item) {
    if (cur()) {
        cur()->equipcuritem = item;
    }
}

// Points the page at the first position that shows the weapon in hands[0]. If none does, position
// 0 stays selected.
void tolvinvDetermineEquippedItem(void) {
    player* p = cur();
    if (!p) {
        return;
    }
    const s32 n = tolvinvCountTotalItemsInInv();
    p->equipcuritem = 0;
    for (s32 i = 0; i < n; i++) {
        if (tolvinvGetTextbyInvIndex(i) == p->hands[0].weaponnum) {
            p->equipcuritem = i;
            return;
        }
    }
}

// Replaces the choice with the next one in order: the single weapon, its pairs, then higher ids.
// With the ring 1, 4, (4,4), the choice 4 with an empty left hand moves to (4,4), and from there
// to 1. `requireAmmo` skips weapons without ammunition.
void tolvinvCycleForward(s32* right, s32* left, s32 requireAmmo) {
    const s32 R = *right, L = *left;
    // 1. The ring's next weapon choice after (R, L).
    s32 wr = R, wl = L;
    s32 fr = R, fl = L;
    for (s32 pass = 0; pass < 2; pass++) {
        // The ring is sorted, so the first entry beyond (fr, fl) is also the nearest. A pair
        // passes the ammunition test if either hand has some.
        InvItem* e = findInRing([&](InvItem* x) {
            if (x->type == INV_ITEM_WEAPON) {
                const s32 id = x->type_inv_item.weapon;
                return id <= kLastGun && id > fr && (!requireAmmo || hasAmmo(id));
            }
            if (x->type == INV_ITEM_DUAL) {
                const s32 r = x->type_inv_item.dual.weapon_right, l = x->type_inv_item.dual.weapon_left;
                return (r > fr || (r == fr && l > fl)) && (!requireAmmo || hasAmmo(r) || hasAmmo(l));
            }
            return false;
        });
        if (e) {
            if (e->type == INV_ITEM_WEAPON) {
                wr = e->type_inv_item.weapon, wl = ITEM_UNARMED;
            } else {
                wr = e->type_inv_item.dual.weapon_right, wl = e->type_inv_item.dual.weapon_left;
            }
            break;
        }
        // With the ammunition rule there is no second pass, so the ring choice does not wrap and
        // stays at the current weapons.
        if (requireAmmo) {
            break;
        }
        // Lets the second pass accept any gun or pair, which wraps round to the first one in the
        // ring.
        fr = fl = -1;
    }
    // 2. Without all-guns mode that is the choice.
    if (!allGuns()) {
        *right = wr, *left = wl;
        return;
    }
    // 3. All-guns mode: the doubled form, a carried pair of the same weapon, else the next id.
    if (getPlayerCount() == 1 && R >= 1 && R <= kLastGun && tolvwalkItemCheckBitflags(R, kFlagTwoHands) &&
        L < R && (!requireAmmo || hasAmmo(R))) {
        // A carried pair whose left weapon sorts no later than R comes before the doubled form.
        // From 4 alone, a carried (4,2) is taken before (4,4).
        if (wr == R && wl <= R && wl != L) {
            *right = wr, *left = wl;
            return;
        }
        if (!knifeLeftOut(R)) {
            *right = R, *left = R;
            return;
        }
    } else if (wr == R && wl != L) {
        *right = wr, *left = wl;
        return;
    }
    // Wide arithmetic: a current choice far outside the item table must not overflow.
    s32 c = static_cast<s32>((static_cast<s64>(R) + 1) % (kLastGun + 1));
    // R = 32 gives 33 % 33 = 0, past the last gun. The cycle then restarts at the fist, or at item
    // 1 as the start of the ammunition search.
    if (c <= 0) {
        if (!requireAmmo) {
            *right = ITEM_FIST, *left = ITEM_UNARMED;
            return;
        }
        c = 1;
    }
    if (requireAmmo) {
        for (s32 steps = 0;; steps++) {
            if (steps > kLastGun) {
                return; // nothing armed: the choice stays
            }
            // The search has reached the ring's choice. Taking it whole keeps its left hand, which
            // the plain id search would lose.
            if (c == wr && (wr != R || wl != L)) {
                *right = wr, *left = wl;
                return;
            }
            if (!(knifeLeftOut(c) && wr != ITEM_KNIFE) && hasAmmo(c)) {
                break;
            }
            // Steps through 1 to 32 and wraps from 32 to 1; together with the step limit, every id
            // is tried before giving up.
            c = c % kLastGun + 1;
        }
    } else if (knifeLeftOut(c) && wr != ITEM_KNIFE) {
        c = ITEM_THROWKNIFE;
    }
    *right = c, *left = ITEM_UNARMED;
}

// The reverse of the forward cycle. With the ring 1, 4, (4,4), the choice (4,4) goes back to 4
// alone, then to 1, then wraps to (4,4).
void tolvinvCycleBackward(s32* right, s32* left, s32 requireAmmo) {
    const s32 R = *right, L = *left;
    player* p = cur();
    s32 wr = R, wl = L;
    InvItem* first = p ? p->ptr_inventory_first_in_cycle : nullptr;
    auto before = [&](const InvItem* x) {
        if (x->type == INV_ITEM_WEAPON) {
            const s32 id = x->type_inv_item.weapon;
            // With something in the left hand, the single form of the same weapon counts as
            // earlier, matching the sort order.
            return id <= kLastGun && (id < R || (id == R && L >= 1)) && (!requireAmmo || hasAmmo(id));
        }
        if (x->type == INV_ITEM_DUAL) {
            const s32 r = x->type_inv_item.dual.weapon_right, l = x->type_inv_item.dual.weapon_left;
            return (r < R || (r == R && l < L)) && (!requireAmmo || hasAmmo(r) || hasAmmo(l));
        }
        return false;
    };
    auto wrapped = [](const InvItem* x) {
        return (x->type == INV_ITEM_WEAPON && x->type_inv_item.weapon <= kLastGun) ||
               (x->type == INV_ITEM_DUAL && x->type_inv_item.dual.weapon_right < 1000);
    };
    auto take = [&](const InvItem* x) {
        if (x->type == INV_ITEM_WEAPON) {
            wr = x->type_inv_item.weapon, wl = ITEM_UNARMED;
        } else {
            wr = x->type_inv_item.dual.weapon_right, wl = x->type_inv_item.dual.weapon_left;
        }
    };
    if (first) {
        const InvItem* found = nullptr;
        // Starts at the tail and walks backward, so the first entry that sorts before the current
        // choice is the nearest one.
        const InvItem* e = first->prev;
        do {
            if (before(e)) {
                found = e;
                break;
            }
            e = e->prev;
        } while (e != first->prev);
        // Wrapping is only for the search without the ammunition rule: the last gun or pair in the
        // ring is taken, and the props behind it are passed over.
        if (!found && !requireAmmo) {
            e = first->prev;
            do {
                if (wrapped(e)) {
                    found = e;
                    break;
                }
                e = e->prev;
            } while (e != first->prev);
        }
        if (found) {
            take(found);
        }
    }
    if (!allGuns()) {
        *right = wr, *left = wl;
        return;
    }
    // In all-guns mode the ring's result is not used. A filled left hand is emptied first, keeping
    // the same right weapon; only an empty one moves on to the previous id.
    s32 c = R;
    if (L == ITEM_UNARMED) {
        // Adding 32 modulo 33 is one step down: 5 gives 37 % 33 = 4. Both 1 and 0 end up at 32.
        c = static_cast<s32>((static_cast<s64>(R) + kLastGun) % (kLastGun + 1));
        if (c <= 0) {
            c = kLastGun;
        }
    }
    if (knifeLeftOut(c)) {
        c = ITEM_FIST;
    }
    if (requireAmmo) {
        s32 steps = 0;
        // Counts down and wraps from 1 to 32. The step limit ends the loop when no gun has
        // ammunition.
        while (!hasAmmo(c) && steps++ <= kLastGun) {
            c = c <= 1 ? kLastGun : c - 1;
            if (knifeLeftOut(c)) {
                c = ITEM_FIST;
            }
        }
        if (!hasAmmo(c)) {
            return; // nothing armed: the choice stays
        }
    }
    s32 l = ITEM_UNARMED;
    // The doubled form is offered only if it sorts before the current choice. From 5 alone the
    // result is (4,4); from (4,4) it is 4 alone; a wrap from 1 to 32 gives the single form.
    if (getPlayerCount() == 1 && canDouble(c) && less(Key{c, c}, Key{R, L})) {
        l = c;
    }
    *right = c, *left = l;
}

// Adds this tick's time to the record of the weapons held. A right weapon that does not count ends
// the call, while a left one that does not count is treated as an empty hand.
void tolvinvIncrementHeldTime(s32 weapon1, s32 weapon2) {
    player* p = cur();
    if (!p || !tolvwalkItemCheckBitflags(weapon1, kFlagHeldTime)) {
        return;
    }
    if (!tolvwalkItemCheckBitflags(weapon2, kFlagHeldTime)) {
        weapon2 = ITEM_UNARMED;
    }
    gunheld* least = nullptr;
    for (gunheld& g : p->gunheldarr) {
        // A negative time marks an unused record. Records fill from the front, so meeting one
        // means the weapons have no record yet.
        if (g.totaltime < 0) {
            g = {weapon1, weapon2, g_ClockTimer};
            return;
        }
        if (g.weapon1 == weapon1 && g.weapon2 == weapon2) {
            g.totaltime += g_ClockTimer;
            return;
        }
        // Remembers the shortest time in case the table is full. That record is then overwritten,
        // and the new weapons start from this tick's time alone.
        if (!least || g.totaltime < least->totaltime) {
            least = &g;
        }
    }
    *least = {weapon1, weapon2, g_ClockTimer};
}

// The weapons with the longest recorded time, the earlier record winning a tie. Both hands come
// back unarmed when no time has been recorded.
void tolvinvGetWeaponOfChoice(s32* right, s32* left) {
    *right = ITEM_UNARMED, *left = ITEM_UNARMED;
    const player* p = cur();
    const gunheld* best = nullptr;
    for (s32 i = 0; p && i < 10; i++) {
        const gunheld& g = p->gunheldarr[i];
        if (g.totaltime >= 0 && (!best || g.totaltime > best->totaltime)) {
            best = &g;
        }
    }
    if (best) {
        *right = best->weapon1, *left = best->weapon2;
    }
}

// ---- the watch page ----

s32 tolvinvCountTotalItemsInInv(void) {
    s32 n = allGuns() ? allGunsCount() : 0;
    findInRing([&](InvItem* e) {
        n += listed(e);
        return false;
    });
    return n;
}

InvItem* tolvinvGetItemByIndex(s32 index) {
    // Positions in the all-guns block have no ring entry, so they turn negative here and give
    // null. With a block of 32, position 33 becomes 1, the second listed entry.
    if (allGuns()) {
        index -= allGunsCount();
    }
    if (index < 0) {
        return nullptr;
    }
    // The index counts down only on listed entries, because && skips the decrement for the others.
    return findInRing([&](InvItem* e) { return listed(e) && index-- == 0; });
}

// Despite its name it returns an item id. For a prop that is the weapon named by its override, and
// a prop without an override counts as unarmed.
s32 tolvinvGetTextbyInvIndex(s32 index) {
    if (allGuns() && index >= 0 && index < allGunsCount()) {
        return allGunsItemAt(index);
    }
    InvItem* e = tolvinvGetItemByIndex(index);
    if (!e) {
        return ITEM_UNARMED;
    }
    if (e->type == INV_ITEM_WEAPON) {
        return e->type_inv_item.weapon;
    }
    const textoverride* t = tolvinvGetTextbyObj(propObject(e));
    return t ? t->weapon : ITEM_UNARMED;
}

char* tolvinvGetNameByIndex(s32 index) {
    return pageText(index, PageText::Short);
}
char* tolvinvGetLongNameByIndex(s32 index) {
    return pageText(index, PageText::Long);
}
char* tolvinvGetFirstTitlebyIndex(s32 index) {
    return pageText(index, PageText::Title1);
}
char* tolvinvGetSecondTitlebyIndex(s32 index) {
    return pageText(index, PageText::Title2);
}
s32 tolvinvGet45AngleForIndex(s32) {
    return 45;
}
s32 tolvinvGetDifferent45AngleForIndex(s32) {
    return 45;
}
f32 tolvinvGetHoffsetForIndex(s32 index) {
    return pageRecord(index).equip_watch_x;
}
f32 tolvinvGetVoffsetForIndex(s32 index) {
    return pageRecord(index).equip_watch_y;
}
f32 tolvinvGetDepthForIndex(s32 index) {
    return pageRecord(index).equip_watch_z;
}
// The vertical value is held in watch_pos_x and the horizontal one in watch_pos_y. The item
// functions further down read them the same way.
f32 tolvinvGetVposWatchForIndex(s32 index) {
    return pageRecord(index).watch_pos_x;
}
f32 tolvinvGetHposWatchForIndex(s32 index) {
    return pageRecord(index).watch_pos_y;
}
f32 tolvinvGetDepthWatchForIndex(s32 index) {
    return pageRecord(index).watch_pos_z;
}
f32 tolvinvGetXrotWatchForIndex(s32 index) {
    return pageRecord(index).x_rotation;
}
f32 tolvinvGetYrotWatchForIndex(s32 index) {
    return pageRecord(index).y_rotation;
}

textoverride* tolvinvGetTextbyObj(ObjectRecord* obj) {
    // A null object must stop here, or it would match an override whose own object is null.
    if (!cur() || !obj) {
        return nullptr;
    }
    for (textoverride* t = cur()->textoverrides; t; t = t->next) {
        if (t->obj == obj) {
            return t;
        }
    }
    return nullptr;
}
// An override with objoffset 0 belongs to a weapon id and not to one object. The first match is
// returned even if some of its texts are 0.
textoverride* tolvinvGetTextbyWeaponID(s32 weapon) {
    for (textoverride* t = cur() ? cur()->textoverrides : nullptr; t; t = t->next) {
        if (t->objoffset == 0 && t->weapon == weapon) {
            return t;
        }
    }
    return nullptr;
}
// Null tells the caller that the object has no pickup text of its own, either for lack of an
// override or because its text id is 0.
char* tolvinvGetActivatedTextObject(ObjectRecord* obj) {
    const textoverride* t = tolvinvGetTextbyObj(obj);
    return t && t->pickuptext != 0 ? reinterpret_cast<char*>(langGet(static_cast<s32>(t->pickuptext)))
                                   : nullptr;
}
char* tolvinvGetActivatedTextWeapon(s32 weapon) {
    const textoverride* t = tolvinvGetTextbyWeaponID(weapon);
    return t && t->pickuptext != 0 ? reinterpret_cast<char*>(langGet(static_cast<s32>(t->pickuptext)))
                                   : nullptr;
}

// ---- item records ----

f32 get_vertical_position_solo_watch_menu_main_page_for_item(s32 item) {
    // These lookups take an item id, where the ones above take a page position. An invalid id
    // reads the unarmed record.
    return itemRecord(item).watch_pos_x;
}
f32 get_lateral_position_solo_watch_menu_main_page_for_item(s32 item) {
    return itemRecord(item).watch_pos_y;
}
f32 get_depth_on_solo_watch_menu_page_for_item(s32 item) {
    return itemRecord(item).watch_pos_z;
}
f32 get_xrotation_solo_watch_menu_for_item(s32 item) {
    return itemRecord(item).x_rotation;
}
f32 get_yrotation_solo_watch_menu_for_item(s32 item) {
    return itemRecord(item).y_rotation;
}
f32 get_horizontal_offset_on_solo_watch_menu_for_item(s32 item) {
    return itemRecord(item).equip_watch_x;
}
f32 get_vertical_offset_on_solo_watch_menu_for_item(s32 item) {
    return itemRecord(item).equip_watch_y;
}
f32 get_depth_offset_solo_watch_menu_inventory_page_for_item(s32 item) {
    return itemRecord(item).equip_watch_z;
}
char* get_ptr_first_title_line_item(s32 item) {
    return text(itemRecord(item).upper_watch_text);
}
char* get_ptr_second_title_line_item(s32 item) {
    return text(itemRecord(item).lower_watch_text);
}
char* get_ptr_short_watch_text_for_item(s32 item) {
    return text(itemRecord(item).watch_equipment_text);
}
char* get_ptr_long_watch_text_for_item(s32 item) {
    return text(itemRecord(item).weapon_of_choice_text);
}
s32 get_45_degree_angle(s32) {
    return 45;
}
s32 get_45_degree_angle_0(s32) {
    return 45;
}
