/*
 * Supplies player records from static storage and reads back the current player's inventory.
 * usePlayers has to run first: it points the game's global player slots at the records here and
 * leaves player 0 current. The other helpers then work through g_CurrentPlayer or a record passed
 * in. The records, tiles and inventory slots are shared by all callers, so a later usePlayers call
 * reuses the same memory.
 */
#include "players.h"

#include <atomic>

#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/stage/stan.h"

namespace tst {

namespace {
player s_records[kMaxPlayers];
StandTile s_tiles[kMaxPlayers];
InvItem s_slots[kMaxPlayers][kPlayerInvSlots];
} // namespace

void clearInputFields(player* p) {
    p->cameramode = 0;
    p->crouchpos = 0;
    p->tolvdead = 0;
    p->docentreupdown = 0;
    p->insightaimmode = 0;
    p->vv_theta = 0.0f;
    p->vv_verta = 0.0f;
    p->speedverta = 0.0f;
    p->outside_watch_menu = 0;
    p->pause_state = 0;
    p->crosshair_x_pos = 0.0f;
    p->crosshair_y_pos = 0.0f;
    p->guncrossdamp = 0.0f;
    p->gun_azimuth_angle = 0.0f;
    p->gun_azimuth_turning = 0.0f;
    p->zoominfovy = 0.0f;
    p->mpmenuon = 0;
    p->cur_player_control_type_0 = 0;
    p->cur_player_control_type_1 = 0;
    p->cur_player_control_type_2 = 0.0f;
    p->neg_vspacing_for_control_type_entry = 0;
    p->has_set_control_type_data = 0;
    p->hands[0].weaponnum = 0;
    p->hands[1].weaponnum = 0;
    p->tolvhealth = 0.0f;
    p->tolvarmour = 0.0f;
}

void usePlayers(s32 count) {
    // Clears the pointers before the loop fills them, so slots from count upwards do not keep a
    // record of an earlier test.
    reset_play_data_ptrs();
    for (s32 i = 0; i < kMaxPlayers && i < count; i++) {
        playerSetNewRecordDefaults(&s_records[i]);
        std::atomic_ref<player*>(g_playerPointers[i]).store(&s_records[i], std::memory_order_relaxed);
        // What the stage loader gives every player: an empty inventory, no weapon held yet.
        s_records[i].p_itemcur = s_slots[i];
        s_records[i].equipmaxitems = kPlayerInvSlots;
        for (gunheld& g : s_records[i].gunheldarr) {
            // -1 marks a held-time record as free; a 0 would not.
            g.totaltime = -1;
        }
        // The inventory reset takes no player argument, so the record must be current, with its
        // slot array and size already set, before the call.
        set_cur_player(i);
        tolvinvReinitInv();
    }
    set_cur_player(0);
}

void placeCurrentPlayer(const coord3d& eye, const coord3d& floor, u8 room) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // The view keeps a pointer to this tile, so it lives in static storage, one per player.
    // Placing the same player again overwrites it.
    StandTile& t = s_tiles[get_cur_playernum()];
    t = {};
    t.room = room;
    p->field_488.pos = eye;
    p->field_488.pos3 = floor;
    p->field_488.current_tile_ptr_for_portals = &t;
}

std::vector<InvEntry> inventoryRing() {
    std::vector<InvEntry> out;
    const player* p = g_CurrentPlayer;
    const InvItem* first = p ? p->ptr_inventory_first_in_cycle : nullptr;
    // With no current player, first is null and p is not touched. The size test ends the walk
    // after equipmaxitems + 1 entries, so a damaged ring that does not lead back to its first
    // entry cannot loop forever.
    for (const InvItem* e = first; e && out.size() <= static_cast<size_t>(p->equipmaxitems);) {
        if (e->type == INV_ITEM_WEAPON) {
            out.push_back({e->type, e->type_inv_item.weapon, -1});
        } else if (e->type == INV_ITEM_DUAL) {
            out.push_back({e->type, e->type_inv_item.dual.weapon_right, e->type_inv_item.dual.weapon_left});
        } else {
            out.push_back({e->type, -1, -1, e->type_inv_item.prop});
        }
        // The list is circular: arriving at the first entry again is its end.
        e = e->next == first ? nullptr : e->next;
    }
    return out;
}

void PrintTo(const InvEntry& e, std::ostream* os) {
    *os << "{type " << e.type << ", " << e.right << ", " << e.left << (e.prop ? ", a prop}" : "}");
}

s32 inventoryWeaponCount() {
    s32 n = 0;
    for (const InvEntry& e : inventoryRing()) {
        // A pair has a type of its own, so it adds nothing to this count.
        n += e.type == INV_ITEM_WEAPON;
    }
    return n;
}

} // namespace tst
