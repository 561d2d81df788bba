// The inventory and the heads-up counters: the input lays out a text bank of short fuzzed
// texts, then drives the ring with adds of items (in and out of range), pairs, carried props
// with key flags and runtime bits, text overrides naming fuzzed text ids, removals, cycles both
// ways with and without all-guns mode and the ammunition requirement, page and text queries, and
// draws the counters, the watch counter, the sight and HUD strings of the bank's texts. After
// every step the ring must be a well-formed ring over the slot array.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cart/romfixups.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/text.h"
#include "game/player/gun_hud.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/key_record.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "players.h"
#include "romdata_builder.h"
#include "synth_front.h"
#include "../fuzz_reader.h"

namespace {

using fz::Reader;

constexpr s32 kBank = 6;
constexpr int kCarried = 12;
constexpr int kOverrides = 8;
constexpr size_t kListWords = 16384;

s32 anyItem(Reader& r) {
    const uint8_t b = r.byte();
    return b < 240 ? b % ITEM_IDS_MAX : static_cast<s32>(b) - 250 + (b & 1 ? 0 : 100000);
}

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// The ring runs from its first entry through filled slots of the array and back, its links
// agree both ways, and it holds every filled slot once.
void checkRing() {
    const player* p = g_CurrentPlayer;
    s32 filled = 0;
    for (s32 i = 0; i < p->equipmaxitems; i++) {
        filled += p->p_itemcur[i].type != INV_ITEM_FREE;
    }
    s32 n = 0;
    const InvItem* first = p->ptr_inventory_first_in_cycle;
    for (const InvItem* e = first; e;) {
        check(e >= p->p_itemcur && e < p->p_itemcur + p->equipmaxitems);
        check(e->type != INV_ITEM_FREE && e->next->prev == e && e->prev->next == e);
        check(++n <= p->equipmaxitems);
        e = e->next == first ? nullptr : e->next;
    }
    check(n == filled);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tst::LoadedFont* font = [] {
        const std::string rom = tst::synthFontBytes(1);
        return new tst::LoadedFont(std::vector<u8>(rom.begin(), rom.end()));
    }();
    static std::vector<Gfx_le> list(kListWords);
    Reader r{data, size};
    tst::ensureConsoleMemory();
    tst::usePlayers(1 + r.byte() % 4);
    j_text_trigger = r.byte() & 1;
    ptrFontZurichBold = font->get();
    ptrFontZurichBoldChars = font->chars();

    // Up to 16 texts of at most 24 bytes in slots 0-15 of the bank.
    tst::TextBankBuilder bank(LANG_SLOTS);
    std::vector<std::string> texts;
    for (int i = 0, count = r.byte() % 17; i < count; i++) {
        std::string t;
        for (int k = 0, len = r.byte() % 25; k < len; k++) {
            // Single-byte texts: two-byte codes need the Japanese glyph cache the boot allocates.
            t.push_back(static_cast<char>((r.byte() & 0x5F) + 0x20));
        }
        bank.text(static_cast<uint32_t>(i), t);
        texts.push_back(t);
    }
    const std::string built = bank.build();
    tst::GfxArena arena;
    u8* at = static_cast<u8*>(arena.host(arena.putBytes(built.data(), built.size())));
    romdataFixupLangBank(at, static_cast<u32>(built.size()));
    u8* savedBank = g_LangBanks[kBank];
    g_LangBanks[kBank] = at;
    auto textId = [&](uint8_t b) {
        return b < 200 ? static_cast<u32>(kBank * LANG_SLOTS + b % 20) : b * 977u;
    };

    KeyRecord keys[kCarried] = {};
    WeaponObjRecord weapons[kCarried] = {};
    PropRecord props[kCarried] = {};
    textoverride overrides[kOverrides] = {};
    int nextOverride = 0;

    for (int step = 0; step < 200 && r.n > 0; step++) {
        player* p = g_CurrentPlayer;
        const uint8_t op = r.byte();
        const int c = r.byte() % kCarried;
        switch (op % 16) {
        case 0:
            tolvinvAddInvItem(anyItem(r));
            break;
        case 1:
            tolvinvAddDoublesInvItem(anyItem(r), anyItem(r));
            break;
        case 2: { // a key or another object
            if (tolvinvHasPropInInv(&props[c])) {
                break;
            }
            keys[c] = {};
            keys[c].base.header.type = r.byte() & 1 ? PROPDEF_KEY : PROPDEF_COLLECTABLE;
            keys[c].base.flags2 = r.u32();
            keys[c].keyflags = r.u32();
            props[c] = {};
            props[c].type = PROP_TYPE_OBJ;
            props[c].obj = &keys[c].base;
            tolvinvAddPropToInv(&props[c]);
            break;
        }
        case 3: { // a weapon object, picked up or carried
            if (tolvinvHasPropInInv(&props[c])) {
                break;
            }
            weapons[c] = {};
            weapons[c].base.header.type = r.byte() & 1 ? PROPDEF_COLLECTABLE : PROPDEF_PROP;
            weapons[c].base.flags = r.u32();
            weapons[c].base.runtime_bitflags = r.u32();
            weapons[c].base.obj = static_cast<s16>(r.byte() | 0xF0);
            weapons[c].weaponnum = r.byte();
            weapons[c].LinkedWeaponType = static_cast<s8>(r.byte());
            const int other = r.byte() % kCarried;
            weapons[c].dualweapon = other != c && (op & 0x20) ? &weapons[other] : nullptr;
            props[c] = {};
            props[c].type = PROP_TYPE_WEAPON;
            props[c].weapon = &weapons[c];
            if (op & 0x40) {
                tolvinvAddWeaponByProp(&props[c]);
            } else {
                tolvinvAddPropToInv(&props[c]);
            }
            weapons[c].dualweapon = nullptr; // a link into a record the next step may rewrite
            break;
        }
        case 4: {
            if (nextOverride >= kOverrides) {
                break;
            }
            textoverride& t = overrides[nextOverride++];
            t = {};
            t.objoffset = r.byte() & 1 ? 0 : 7;
            t.weapon = anyItem(r);
            t.obj = r.byte() & 1 ? &keys[c].base : &weapons[c].base;
            t.titletext1 = textId(r.byte());
            t.titletext2 = textId(r.byte());
            t.shorttext = textId(r.byte());
            t.longtext = textId(r.byte());
            t.pickuptext = textId(r.byte());
            tolvinvAddTextOverride(&t);
            break;
        }
        case 5:
            tolvinvRemoveItemByID(anyItem(r));
            break;
        case 6:
            tolvinvRemovePropWeaponByID(anyItem(r));
            break;
        case 7:
            if (InvItem* e = tolvinvGetItemByIndex(static_cast<s8>(r.byte()))) {
                tolvinvRemoveItem(e);
            }
            break;
        case 8:
        case 9: {
            s32 right = anyItem(r), left = anyItem(r);
            tolvinvSetAllGunsFlag(r.byte() & 1);
            if (op % 16 == 8) {
                tolvinvCycleForward(&right, &left, op & 0x10);
            } else {
                tolvinvCycleBackward(&right, &left, op & 0x10);
            }
            tolvinvItemAvailableForHand(right, left);
            break;
        }
        case 10: {
            const s32 index = static_cast<s8>(r.byte());
            tolvinvGetTextbyInvIndex(index);
            check(tolvinvGetNameByIndex(index) != nullptr && tolvinvGetLongNameByIndex(index) != nullptr &&
                  tolvinvGetFirstTitlebyIndex(index) != nullptr &&
                  tolvinvGetSecondTitlebyIndex(index) != nullptr);
            tolvinvGetVposWatchForIndex(index);
            tolvinvGetDepthForIndex(index);
            tolvinvGetActivatedTextObject(&keys[c].base);
            tolvinvGetActivatedTextWeapon(anyItem(r));
            p->hands[0].weaponnum = anyItem(r) & 0x7F;
            tolvinvDetermineEquippedItem();
            check(tolvinvGetCurEquippedItem() >= 0);
            break;
        }
        case 11:
            tolvinvCheckHasKeyFlags(r.u32());
            tolvinvHasQFKey();
            check(tolvinvCountTotalItemsInInv() >= 0);
            break;
        case 12:
            g_ClockTimer = r.byte() % 7;
            tolvinvIncrementHeldTime(anyItem(r), anyItem(r));
            {
                s32 right = -1, left = -1;
                tolvinvGetWeaponOfChoice(&right, &left);
            }
            break;
        case 13: { // the counters and the sight
            for (hand& h : p->hands) {
                h.weaponnum = r.byte() % ITEM_IDS_MAX;
                h.weapon_ammo_in_magazine = static_cast<s32>(r.u32());
                h.weapon_action_state = r.byte() % 16;
            }
            p->ammoheldarr[r.byte() % 30] = static_cast<s32>(r.u32());
            p->gunammooff = r.byte() & 3;
            p->gunsightmode = r.byte() & 3;
            p->viewleft = r.byte(), p->viewtop = r.byte(), p->viewx = r.byte() + 1, p->viewy = r.byte() + 1;
            p->crosshair_angle = {{static_cast<f32>(static_cast<s8>(r.byte())) * 4, 120.0f}};
            Gfx_le* end = generate_ammo_total_microcode(list.data());
            end = gunDrawWatchAmmoDisplay(end);
            end = gunDrawSight(end);
            check(end >= list.data() && end < list.data() + kListWords / 2);
            break;
        }
        case 14: { // a HUD string of a bank text or of a page text
            const char* s = texts.empty() ? "" : texts[r.byte() % texts.size()].c_str();
            if (op & 0x10) {
                s = tolvinvGetNameByIndex(static_cast<s8>(r.byte()));
            }
            Gfx_le* end = gunDrawHudString(list.data(), s, static_cast<s8>(r.byte()), r.byte() % 4,
                                           static_cast<s8>(r.byte()), r.byte() % 4, op & 0x20);
            end = gunDrawHudInteger(end, static_cast<s32>(r.u32()), 10, 0, 10, 2, 1);
            check(end >= list.data() && end < list.data() + kListWords);
            break;
        }
        default:
            tolvinvReinitInv();
            nextOverride = 0;
            break;
        }
        checkRing();
    }
    g_LangBanks[kBank] = savedBank;
    ptrFontZurichBold = nullptr;
    ptrFontZurichBoldChars = nullptr;
    return 0;
}
