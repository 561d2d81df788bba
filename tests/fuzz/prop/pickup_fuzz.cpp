// Pickup messages from a fuzzed pickup text bank: any of the 64 slots present or missing, each
// text of any length up to 510 bytes. Every ammunition message (kinds -1 to 30, amounts 0 to 3)
// and every weapon message (items -1 to 89) is built for one to four players in both word
// orders, each into a buffer of exactly the builder's size, which must hold an ended text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cart/romfixups.h"
#include "game/lang/language.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/prop/pickup.h"
#include "gfx_builder.h"
#include "players.h"
#include "romdata_builder.h"
#include "../fuzz_reader.h"

namespace {

constexpr s32 kBank = kPickupTextBase / LANG_SLOTS;

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// A buffer of exactly kPickupTextLen bytes on the heap, so a write past it is caught.
void built(void (*make)(char*, s32, s32), s32 a, s32 b) {
    std::unique_ptr<char[]> buffer(new char[kPickupTextLen]);
    buffer[0] = '\0';
    make(buffer.get(), a, b);
    check(std::memchr(buffer.get(), 0, kPickupTextLen) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x8000) {
        return 0;
    }
    fz::Reader r{data, size};
    tst::TextBankBuilder bank(LANG_SLOTS);
    for (int slot = 0; slot < 64; slot++) {
        // Past the input's end every slot holds a text longer than any message.
        const uint8_t b = r.byte();
        if (b >= 1 && b < 32) {
            continue; // missing
        }
        const int len = b == 0 ? 120 + slot : b + (b > 200 ? r.byte() : 0);
        std::string t;
        for (int k = 0; k < len; k++) {
            const uint8_t c = r.byte();
            t.push_back(static_cast<char>(c == 0 ? 'x' : c));
        }
        bank.text(static_cast<uint32_t>(slot), t);
    }
    const std::string bytes = bank.build();
    tst::GfxArena arena;
    u8* at = static_cast<u8*>(arena.host(arena.putBytes(bytes.data(), bytes.size())));
    romdataFixupLangBank(at, static_cast<u32>(bytes.size()));
    u8* savedBank = g_LangBanks[kBank];
    const s32 savedTrigger = j_text_trigger;
    g_LangBanks[kBank] = at;
    for (s32 players = 1; players <= 4; players++) {
        tst::usePlayers(players);
        for (s32 order = 0; order < 2; order++) {
            j_text_trigger = order;
            for (s32 type = -1; type <= 30; type++) {
                for (s32 amount = 0; amount <= 3; amount++) {
                    built([](char* b, s32 t, s32 n) { prepare_ammo_type_collection_text(b, t, n); }, type,
                          amount);
                }
            }
            for (s32 item = -1; item <= ITEM_IDS_MAX; item++) {
                built([](char* b, s32 i, s32) { generate_language_specific_text_for_weapon(b, i); }, item, 0);
            }
        }
    }
    g_LangBanks[kBank] = savedBank;
    j_text_trigger = savedTrigger;
    tst::usePlayers(0);
    return 0;
}
