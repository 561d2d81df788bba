// Briefing files (cartridge or mod) of any length and content through the fix-up, then the
// objective list with and without status, the header lines, every briefing page, the status
// page and the statistics page, with a fuzzed stage text bank and title bank (ids in and out of
// them), difficulty, mission row, page and objective states. Nothing may read outside the file,
// the banks or the text buffer, and the text settings must come back as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/romfixups.h"
#include "core/vi.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/menu.h"
#include "game/menu/menu_briefing.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_result.h"
#include "game/menu/text.h"
#include "game/player/tolvintro.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "players.h"
#include "romdata_builder.h"
#include "synth_front.h"
#include "../fuzz_reader.h"

namespace {

using fz::Reader;
constexpr s32 kStageBank = 11;
constexpr size_t kListCommands = 1 << 18;

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

std::string anyText(Reader& r, int longest) {
    std::string t;
    for (int k = 0, len = r.byte() % (longest + 1); k < len; k++) {
        const uint8_t b = r.byte();
        t.push_back(static_cast<char>(b == 0 ? '\n' : b));
    }
    return t;
}

u8* fuzzedBank(Reader& r, tst::GfxArena& arena, int texts, int slotRange) {
    tst::TextBankBuilder bank(LANG_SLOTS);
    for (int i = 0; i < texts; i++) {
        bank.text(static_cast<uint32_t>(r.byte() % slotRange), anyText(r, 120));
    }
    const std::string built = bank.build();
    u8* at = static_cast<u8*>(arena.host(arena.putBytes(built.data(), built.size())));
    romdataFixupLangBank(at, static_cast<u32>(built.size()));
    return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x4000) {
        return 0;
    }
    static tst::LoadedFont* font = [] {
        const std::string rom = tst::synthFontBytes(1);
        return new tst::LoadedFont(std::vector<u8>(rom.begin(), rom.end()));
    }();
    static std::vector<u8> frontBuffer(BRIEFING_TEXTBANK_OFFSET + 64);
    static std::vector<Gfx_le> dl(kListCommands);
    tst::usePlayers(1);
    ptrFontZurichBold = ptrFontBankGothic = font->get();
    ptrFontZurichBoldChars = ptrFontBankGothicChars = font->chars();
    viSetXY(440, 330);
    ptr_logo_and_wallettolv_DL = frontBuffer.data();

    Reader r(data, size);
    // The file: its length, then its bytes (the seeds start with a whole briefing).
    const size_t fileBytes = r.byte() % (BRIEFING_BUFFER_BYTES / 8);
    u8* at = frontBuffer.data() + BRIEFING_BUFFER_OFFSET;
    std::memset(at, 0, BRIEFING_BUFFER_BYTES);
    // The file alone in its own allocation, so a read past its end is caught.
    std::vector<u8> file(fileBytes);
    for (u8& b : file) {
        b = r.byte();
    }
    BriefingData* loaded = nullptr;
    if (fileBytes >= static_cast<size_t>(BRIEFING_FILE_BYTES)) {
        loaded = briefingFromLoad(file.data(), static_cast<s32>(fileBytes));
        check(loaded != nullptr);
    } else {
        check(briefingFromLoad(file.empty() ? nullptr : file.data(), static_cast<s32>(fileBytes)) == nullptr);
    }

    tst::GfxArena arena;
    u8* savedStage = g_LangBanks[kStageBank];
    u8* savedTitle = g_LangBanks[39];
    g_LangBanks[kStageBank] = fuzzedBank(r, arena, r.byte() % 12, 64);
    g_LangBanks[39] = fuzzedBank(r, arena, r.byte() % 24, 280);

    const s32 difficulty = static_cast<s32>(r.byte() % 6) - 1;
    selected_difficulty = difficulty;
    lvlSetSelectedDifficulty(static_cast<DIFFICULTY>(difficulty < 0 ? 0 : difficulty > 3 ? 3 : difficulty));
    briefingpage = static_cast<s32>(r.byte() % 33) - 2;
    selected_stage = LEVELID_DAM;
    g_isTolvKIA = r.byte() & 1;
    mission_failed_or_aborted = r.byte() & 1;
    g_NewCheatUnlocked = r.byte() & 1;
    const s32 page = static_cast<s32>(r.byte() % 8) - 1;

    ptrbriefingdata = loaded;
    text_wordwrap = 0;
    overlap_correction = -1;
    char buf[BRIEFING_TEXT_BUF];
    print_current_solo_briefing_stage_name(dl.data(), buf);
    print_objectives_and_status_to_menu(dl.data(), 167, buf, 0);
    print_objectives_and_status_to_menu(dl.data(), 191, buf, 1);
    (void)frontCompleteAllObjectivesAliveSuccess();
    for (s32 p : {page, 0, 1, 2, 3, 4}) {
        current_menu_briefing_page = p;
        constructor_menu0A_briefing(dl.data());
    }
    constructor_menu0C_missionfailed(dl.data());
    constructor_menu0D_missioncomplete(dl.data());
    check(text_wordwrap == 0);
    check(overlap_correction == -1);
    check(std::memchr(buf, 0, sizeof buf) != nullptr);

    ptrbriefingdata = nullptr;
    g_LangBanks[kStageBank] = savedStage;
    g_LangBanks[39] = savedTitle;
    ptr_logo_and_wallettolv_DL = nullptr;
    g_isTolvKIA = 0;
    mission_failed_or_aborted = 0;
    g_NewCheatUnlocked = 0;
    return 0;
}
