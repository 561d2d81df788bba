// The intro swirl camera over a fuzzed intro section: records of any type word (swirl records
// with any flags, offsets, scales and durations, NaN and infinities included), a section that
// may lack its end record, a path start anywhere in it, and any point index and time. Nothing
// may crash or read past the section.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixtures.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvintro.h"
#include "players.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // Mostly ordinary values, sometimes any bit pattern.
    f32 value() { return byte() < 32 ? anyFloat() : (static_cast<f32>(u32() % 4001u) - 2000.0f); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        tst::setUpMemoryBanks();
        ready = true;
    }
    Reader r{data, size};
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->field_3C4 = r.value();
    p->field_3C8 = r.value();
    p->field_3CC = r.value();
    p->field_488.theta_transform = {{r.value(), 0, r.value()}};
    p->field_488.applied_view = {{r.value(), r.value(), r.value()}};

    // The section: records until the input runs out or 64 are made, the end record only when
    // asked for. The words live in a vector sized exactly, so a read past them is caught.
    std::vector<s32> words;
    std::vector<size_t> starts;
    for (s32 n = 0, count = r.byte() % 64; n < count; n++) {
        starts.push_back(words.size());
        const u8 kind = r.byte();
        const s32 type = kind < 160 ? INTROTYPE_SWIRL : kind < 250 ? kind % 10 : static_cast<s32>(r.u32());
        if (type == INTROTYPE_SWIRL) {
            SetupIntroSwirl rec{};
            rec.type = type;
            rec.bitflags = r.byte() < 16 ? static_cast<s32>(r.u32()) : r.byte() & 7;
            rec.offsetfromTolv[0] = r.value();
            rec.offsetfromTolv[1] = r.value();
            rec.offsetfromTolv[2] = r.value();
            rec.scale = r.value();
            rec.duration = r.value();
            rec.pad = -1;
            const auto* w = reinterpret_cast<const s32*>(&rec);
            words.insert(words.end(), w, w + sizeof rec / 4);
        } else {
            words.push_back(type);
            for (s32 i = 1, len = introRecordWords(type); i < len; i++) {
                words.push_back(static_cast<s32>(r.u32()));
            }
        }
    }
    if (r.byte() & 1) {
        words.insert(words.end(), {INTROTYPE_END, 0});
    }
    if (words.empty()) {
        words.push_back(INTROTYPE_END);
    }
    // A cut may end the section inside a record.
    size_t used = words.size();
    if (r.byte() < 32) {
        used = r.u32() % (words.size() + 1);
    }
    std::vector<s32> section(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));
    section.shrink_to_fit();
    introSetSectionForTest(section.data(), section.data() + section.size());
    g_IntroSwirl = nullptr;
    if (!starts.empty()) {
        const size_t at = starts[r.byte() % starts.size()];
        if (at + sizeof(SetupIntroSwirl) / 4 <= section.size() && section[at] == INTROTYPE_SWIRL) {
            g_IntroSwirl = reinterpret_cast<SetupIntroSwirl*>(section.data() + at);
        }
    }

    for (s32 call = 0, calls = 1 + r.byte() % 4; call < calls; call++) {
        const s32 index = r.byte() < 32 ? static_cast<s32>(r.u32()) : r.byte() % 70 - 2;
        const f32 time = r.value();
        coord3d eye{}, look{};
        tolvviewCalcIntroSwirlCamera(index, time, &eye, &look);
    }
    introSetSectionForTest(nullptr, nullptr);
    g_IntroSwirl = nullptr;
    return 0;
}
