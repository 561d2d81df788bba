// Heads-up texts: a fuzzed text bank and a fuzzed credits table at the end of a setup file
// (positions, alignments, text ids in and out of the bank, with or without its end entry)
// scrolled until the credits end; then both message queues and the top line fed fuzzed
// strings with fuzzed player counts, views, ticks, suppression bits and heads-up scales, each
// frame ticked and drawn. Queues must stay within their slots and lists within their buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/romfixups.h"
#include "core/vi.h"
#include "font_builder.h"
#include "game/lang/language.h"
#include "game/menu/text.h"
#include "game/player/credits.h"
#include "game/player/hudmsg.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "hudmsg_reader.h"
#include "players.h"
#include "romdata_builder.h"
#include "synth_front.h"
#include "../fuzz_reader.h"

// Builds the text bank and the credits table in one local arena, points the game's globals at
// them, and runs two loops that draw into the same display list. The first loop repeats the
// credits renderer until it changes credits_state; the second applies one operation per step,
// ticks, draws and then checks the queues. The view size, heads-up scale and text trigger are
// picked once per input and hold for both loops. Globals outlive a call while the arena does not,
// so pointers into the arena are replaced before returning.
int configSetValue(const char* key, double v);

namespace {

using fz::Reader;

constexpr s32 kBank = 7;
constexpr size_t kListCommands = 1 << 17;
constexpr int kMaxEntries = 48;

void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// Gives 0 to longest bytes. A zero byte becomes a space, so the string the game sees ends at its
// real length and not at an earlier terminator.
std::string anyText(Reader& r, int longest) {
    std::string t;
    for (int k = 0, len = r.byte() % (longest + 1); k < len; k++) {
        const uint8_t b = r.byte();
        t.push_back(static_cast<char>(b == 0 ? ' ' : b));
    }
    return t;
}

// A count may equal the number of slots when a queue is full, but an index into the slots must
// stay below it. Each slot must also hold a terminator within its own size, which shows that long
// texts were cut correctly.
void checkQueues() {
    check(display_statusbar >= 0 && display_statusbar <= kBottomMsgSlots);
    check(status_bar_text_buffer_index >= 0 && status_bar_text_buffer_index < kBottomMsgSlots);
    check(upper_text_buffer_index >= 0 && upper_text_buffer_index <= kTopMsgSlots);
    check(display_upper_text_window >= 0 && display_upper_text_window < kTopMsgSlots);
    for (const auto& s : stringbuffer_lowerleft) {
        check(std::memchr(s, 0, kBottomMsgChars) != nullptr);
    }
    for (const auto& s : stringbuffer_top) {
        check(std::memchr(s, 0, kTopMsgChars) != nullptr);
    }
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
    static std::vector<u32> cachePixels(LANG_JPN_CACHE_ITEMS * LANG_JPN_SLOT_BYTES / 4);
    static std::vector<u16> cacheItems(LANG_JPN_CACHE_ITEMS);
    // The globals keep pointing at these static vectors between inputs, so the cache is set up
    // once, with every item marked empty before any text is drawn.
    if (g_JpnCharCachePixels == nullptr) {
        g_JpnCharCachePixels = cachePixels.data();
        g_JpnCacheCacheItems = cacheItems.data();
        for (u16& it : cacheItems) {
            it = LANG_JPN_ITEM_EMPTY;
        }
    }
    static std::vector<Gfx_le> list(kListCommands);
    Reader r{data, size};
    tst::ensureConsoleMemory();
    ptrFontZurichBold = font->get();
    ptrFontZurichBoldChars = font->chars();
    j_text_trigger = r.byte() & 1;
    viSetXY(320, 240);
    // Width comes out as 64 to 319 and height as 48 to 247. The height also enters the scroll
    // limit of the credits below.
    viSetViewSize(static_cast<s16>(64 + r.byte()), static_cast<s16>(48 + r.byte() % 200));
    viSetViewPosition(static_cast<s16>(r.byte() % 64), static_cast<s16>(r.byte() % 64));
    configSetValue("Game.HudScale", 75 + r.byte() % 76);

    // The bank: up to 24 texts of any bytes.
    tst::TextBankBuilder bank(LANG_SLOTS);
    // Fills at most slots 0 to 23, while the credits ask for slots 0 to 29, so some ids name a
    // slot that was given no text.
    for (int i = 0, count = r.byte() % 25; i < count; i++) {
        bank.text(static_cast<uint32_t>(i), anyText(r, 40));
    }
    const std::string built = bank.build();
    tst::GfxArena arena;
    u8* bankAt = static_cast<u8*>(arena.host(arena.putBytes(built.data(), built.size())));
    romdataFixupLangBank(bankAt, static_cast<u32>(built.size()));
    u8* savedBank = g_LangBanks[kBank];
    g_LangBanks[kBank] = bankAt;

    // The credits: the table's bytes are the setup file's last ones, end entry or not.
    std::vector<uint8_t> tableBytes;
    const int entries = r.byte() % (kMaxEntries + 1);
    for (int i = 0; i < entries; i++) {
        CreditsEntry e{};
        const uint8_t pick = r.byte();
        // A pick of 65 gives slot 65 % 30 = 5 of the bank, 210 gives the empty text, and 230 or
        // more takes any 16-bit id.
        e.TextId1 = pick < 200   ? static_cast<u16>(kBank * LANG_SLOTS + pick % 30)
                    : pick < 230 ? kCreditsEmptyText
                                 : static_cast<u16>(r.u32());
        e.TextId2 = static_cast<u16>(r.byte() < 128 ? kBank * LANG_SLOTS + r.byte() % 30 : r.u32());
        e.Position1 = static_cast<s16>(r.u32());
        e.Position2 = static_cast<s16>(r.u32());
        e.Alignment1 = static_cast<u16>(r.u32());
        e.Alignment2 = static_cast<u16>(r.u32());
        const auto* b = reinterpret_cast<const uint8_t*>(&e);
        tableBytes.insert(tableBytes.end(), b, b + sizeof e);
    }
    tableBytes.resize(tableBytes.size() + r.byte() % 12); // a cut-off last entry
    // Taken before the extra byte is added, so the section end handed to the game excludes that
    // byte.
    const size_t tableSize = tableBytes.size();
    tableBytes.push_back(0); // the arena never gets an empty copy
    auto* table = static_cast<u8*>(arena.host(arena.putBytes(tableBytes.data(), tableBytes.size())));
    introSetSectionForTest(reinterpret_cast<s32*>(table), reinterpret_cast<const s32*>(table + tableSize));
    credits_pointer = reinterpret_cast<CreditsEntry*>(table);
    const s32 savedStage = g_CurrentStageToLoad;
    g_CurrentStageToLoad = LEVELID_CUBA;
    tst::usePlayers(1);
    credits_state = 1;
    camera_80036438 = 0;
    // One line height for each possible entry plus two more, then the view height and 16 spare.
    // The check in the loop compares the position just drawn, before it is advanced.
    const s32 lastFrame = (kMaxEntries + 2) * kCreditsLineHeight + viGetViewHeight() + 16;
    while (credits_state == 1) {
        Gfx_le* end = tolvviewRenderCredits(list.data());
        check(end >= list.data() && end < list.data() + list.size());
        check(camera_80036438 <= lastFrame);
        camera_80036438 += r.byte() % 8;
    }

    // The queues and the top line.
    tst::usePlayers(1 + r.byte() % 4);
    tst::resetHudMessages();
    for (int step = 0, steps = r.byte() % 64; step < steps; step++) {
        set_cur_player(r.byte() % getPlayerCount());
        const uint8_t op = r.byte();
        // The top bit picks the length limit and the low three bits the operation, so they vary
        // independently: 0x80 is a bottom message of up to 255 characters.
        std::string text = anyText(r, op & 0x80 ? 255 : 40);
        switch (op % 8) {
        case 0:
        case 1:
            hudmsgBottomShow(text.data());
            break;
        case 2:
            hudmsgTopShow(text.data());
            break;
        case 3:
            hudmsgsSetOff(r.byte() & 3);
            hudmsgsSetOn(r.byte() & 3);
            break;
        case 4:
            tolvviewSetUpperTextDisplayFlag(r.byte() & 7);
            tolvviewClearUpperTextDisplayFlag(r.byte() & 7);
            break;
        case 5:
            g_CurrentPlayer->mpmenuon = r.byte() & 1;
            break;
        default:
            break;
        }
        g_ClockTimer = r.byte() % 7;
        tolvviewIntroCameraTextTick();
        tolvviewUpperTextWindowTimerTick();
        Gfx_le* end = hudmsgBottomRender(list.data());
        // Continues the list where the bottom messages stopped, so the check that follows covers
        // both renderers.
        end = sub_GAME_7F08AAE8(end);
        check(end >= list.data() && end < list.data() + list.size());
        // The scale set at the start was 75 to 150, and both getters must stay within that range.
        const s32 scales[2] = {portBottomHudScalePercent(), portDialogueHudScalePercent()};
        for (s32 s : scales) {
            check(s >= 75 && s <= 150);
        }
        checkQueues();
    }

    // Empties the queues so that no message carries over into the next input.
    tst::resetHudMessages();
    g_CurrentStageToLoad = savedStage;
    introSetSectionForTest(nullptr, nullptr);
    credits_pointer = nullptr;
    credits_state = 0;
    g_LangBanks[kBank] = savedBank;
    g_ClockTimer = 0;
    return 0;
}
