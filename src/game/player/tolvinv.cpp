// Stand-in for the inventory: counts the additions; the reset and the text overrides.
#include "game/player/tolvinv.h"

#include <cstring>

#include "game/player/items.h"
#include "game/player/player.h"
#include "game/stage/standin_trace.h"

TolvinvStandIn g_TolvinvStandIn = {};

void tolvinvAddInvItem(s32 item) {
    TolvinvStandIn& s = g_TolvinvStandIn;
    if (s.itemCount < 32) {
        s.items[s.itemCount] = item;
    }
    s.itemCount++;
}

void tolvinvAddDoublesInvItem(s32 right, s32 left) {
    TolvinvStandIn& s = g_TolvinvStandIn;
    if (s.doubleCount < 16) {
        s.doubles[s.doubleCount][0] = right;
        s.doubles[s.doubleCount][1] = left;
    }
    s.doubleCount++;
}

void tolvinvStandInReset(void) {
    g_TolvinvStandIn = {};
}

namespace {
constexpr u32 kInvItemBytes = 32;

bool carried(s32 item) {
    const TolvinvStandIn& s = g_TolvinvStandIn;
    const s32 n = s.itemCount < 32 ? s.itemCount : 32;
    for (s32 i = 0; i < n; i++) {
        if (s.items[i] == item) {
            return true;
        }
    }
    return false;
}
bool pairCarried(s32 right, s32 left) {
    const TolvinvStandIn& s = g_TolvinvStandIn;
    const s32 n = s.doubleCount < 16 ? s.doubleCount : 16;
    for (s32 i = 0; i < n; i++) {
        if (s.doubles[i][0] == right && s.doubles[i][1] == left) {
            return true;
        }
    }
    return false;
}
bool eligible(s32 item, s32 requireAmmo) {
    return item >= 1 && item <= kItemLastWeapon && carried(item) &&
           (!requireAmmo || tolvwalkItemHasAmmo(item));
}
} // namespace

s32 tolvinvHasInvItem(s32 item) {
    return carried(item);
}

s32 tolvinvItemAvailable(s32 item) {
    return carried(item);
}

s32 tolvinvItemAvailableForHand(s32 right, s32 left) {
    return left == ITEM_UNARMED || pairCarried(right, left);
}

void tolvinvCycleForward(s32* right, s32* left, s32 requireAmmo) {
    for (s32 id = *right + 1; id <= kItemLastWeapon; id++) {
        if (eligible(id, requireAmmo)) {
            *right = id;
            *left = ITEM_UNARMED;
            return;
        }
    }
    if (!requireAmmo) {
        for (s32 id = 1; id <= kItemLastWeapon; id++) {
            if (eligible(id, 0)) {
                *right = id;
                *left = ITEM_UNARMED;
                return;
            }
        }
    }
}

void tolvinvCycleBackward(s32* right, s32* left, s32 requireAmmo) {
    for (s32 id = *right - 1; id >= 1; id--) {
        if (eligible(id, requireAmmo)) {
            *right = id;
            *left = ITEM_UNARMED;
            return;
        }
    }
    if (!requireAmmo) {
        for (s32 id = kItemLastWeapon; id >= 1; id--) {
            if (eligible(id, 0)) {
                *right = id;
                *left = ITEM_UNARMED;
                return;
            }
        }
    }
}

void tolvinvRemoveItemByID(s32 item) {
    TolvinvStandIn& s = g_TolvinvStandIn;
    const s32 n = s.itemCount < 32 ? s.itemCount : 32;
    for (s32 i = 0; i < n; i++) {
        if (s.items[i] == item) {
            s.items[i] = ITEM_NOTHING;
        }
    }
}

void tolvinvIncrementHeldTime(s32, s32) {}
void tolvinvDetermineEquippedItem(void) {}
s32 tolvinvHasQFKey(void) {
    return 0;
}

char* get_ptr_long_watch_text_for_item(s32 item) {
    standinNoteArg("get_ptr_long_watch_text_for_item", item);
    static char empty[1] = "";
    return empty;
}

void tolvinvAddTextOverride(textoverride* override_) {
    if (!g_CurrentPlayer || !override_) {
        return;
    }
    override_->next = g_CurrentPlayer->textoverrides;
    g_CurrentPlayer->textoverrides = override_;
}

void tolvinvReinitInv(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    if (p->p_itemcur && p->equipmaxitems > 0) {
        std::memset(p->p_itemcur, 0, static_cast<size_t>(p->equipmaxitems) * kInvItemBytes);
    }
    p->ptr_inventory_first_in_cycle = nullptr;
    p->equipcuritem = 0;
    p->textoverrides = nullptr;
}

textoverride* tolvinvGetTextbyObj(ObjectRecord* obj) {
    if (!g_CurrentPlayer || !obj) {
        return nullptr;
    }
    for (textoverride* t = g_CurrentPlayer->textoverrides; t != nullptr; t = t->next) {
        if (t->obj == obj) {
            return t;
        }
    }
    return nullptr;
}

s32 tolvinvCheckHasKeyFlags(u32 flags) {
    return (g_TolvinvStandIn.keyFlags & flags) == flags;
}
