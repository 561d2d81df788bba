// Text banks: loading, byte-order fix-up and lookup by text id; the Japanese glyph cache.
#include "game/lang/language.h"

#include <cstdint>
#include <cstring>

#include "cart/romdata.h"
#include "cart/romfixups.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "base/system.h"
#include "game/file/ob.h"
#include "region.h"

// Picks the column of each name pair in bankFile, and decides whether langInit sets up the glyph
// cache at all.
s32 j_text_trigger = g_region.japaneseText ? 1 : 0;
u8* g_LangBanks[LANG_BANK_COUNT];
u32* g_JpnCharCachePixels = nullptr;
u16* g_JpnCacheCacheItems = nullptr;

namespace {

// clang-format off
#define LANG_BANK_STEMS(X) \
    X("Lame") X("Larch") X("Lark") X("Lash") X("Lazt") X("Lcat") X("Lcave") X("Larec") X("Lcrad") \
    X("Lcryp") X("Ldam") X("Ldepo") X("Ldest") X("Ldish") X("Lear") X("Leld") X("Limp") X("Ljun") \
    X("Llee") X("Llen") X("Llip") X("Llue") X("Loat") X("Lpam") X("Lpete") X("Lref") X("Lrit") \
    X("Lrun") X("Lsevb") X("Lsev") X("Lsevx") X("Lsevxb") X("Lsho") X("Lsilo") X("Lstat") X("Ltra") \
    X("Lwax") X("Lgun") X("Ltitle") X("Lmpmenu") X("Lpropobj") X("Lmpweapons") X("Loptions") X("Lmisc")
// Joined string literals build the file names, so the stem Ldam gives the pair LdamE and LdamJ. A
// stem's place in the list is its bank number, counted from 1 after the null row, so new stems
// cannot go in the middle without renumbering the rest.
#define LANG_ROW_E(stem) {stem "E", stem "J"},
#define LANG_ROW_P(stem) {stem "P", stem "J"},
// clang-format on

// The JP program's pairs are English and Japanese files; the PAL program's PAL English and
// Japanese.
const char* const kNamesJpn[LANG_BANK_COUNT][2] = {{nullptr, nullptr}, LANG_BANK_STEMS(LANG_ROW_E)};
const char* const kNamesPal[LANG_BANK_COUNT][2] = {{nullptr, nullptr}, LANG_BANK_STEMS(LANG_ROW_P)};

struct StageBank {
    LEVELID stage;
    s32 bank;
};
// The numbers are rows of the name tables: LEVELID_DAM has 11, the row of Ldam.
constexpr StageBank kStageBanks[] = {
    {LEVELID_BUNKER1, 30}, {LEVELID_SILO, 34},     {LEVELID_STATUE, 35},   {LEVELID_CONTROL, 8},
    {LEVELID_ARCHIVES, 2}, {LEVELID_TRAIN, 36},    {LEVELID_FRIGATE, 13},  {LEVELID_BUNKER2, 29},
    {LEVELID_AZTEC, 5},    {LEVELID_STREETS, 25},  {LEVELID_DEPOT, 12},    {LEVELID_COMPLEX, 26},
    {LEVELID_EGYPT, 10},   {LEVELID_DAM, 11},      {LEVELID_FACILITY, 3},  {LEVELID_RUNWAY, 28},
    {LEVELID_SURFACE, 31}, {LEVELID_JUNGLE, 18},   {LEVELID_TEMPLE, 14},   {LEVELID_CAVERNS, 7},
    {LEVELID_CRADLE, 9},   {LEVELID_SURFACE2, 32}, {LEVELID_BASEMENT, 17}, {LEVELID_STACK, 4},
    {LEVELID_LIBRARY, 1},  {LEVELID_CAVES, 23},    {LEVELID_CUBA, 20},
};

constexpr u32 kMaxStringOffset = 0xFFFF;
constexpr int kStaleWarnings = 8;
constexpr u32 kDoubleSlotBytes = 128;
// A cache item packs a 14-bit glyph key above a 2-bit age. A fresh item starts at 2, so it
// withstands one langTick and becomes replaceable at the second.
constexpr u16 kAgeMask = 3;
constexpr u16 kAgeFresh = 2;
constexpr u16 kKeyMask = 0x3FFF;

// Where the Japanese font's glyphs lie on the cartridge; zero where the build's are not known.
struct JpnFont {
    u32 single;
    u32 dbl;
};
constexpr JpnFont kJpnFontJpn = {0x10118660, 0x10123D60};
constexpr JpnFont kJpnFontUnknown = {0, 0};

int s_staleWarnings;
// One shared byte stands for all empty texts. Callers get a writable pointer to it, so it is set
// to 0 again before each return.
u8 s_emptyText[1];

// What each bank's loader found: its address, its table and its loaded size. A bank address put
// in g_LangBanks otherwise has none and is read by its offsets alone.
struct BankExtent {
    const u8* at;
    u32 tableBytes, size;
};
BankExtent s_extents[LANG_BANK_COUNT];
// Banks already named for a text outside them.
bool s_outsideLogged[LANG_BANK_COUNT];

const char* bankFile(s32 bank) {
    if (bank <= 0 || bank >= LANG_BANK_COUNT) {
        return nullptr;
    }
    return LnameX_lookuptable[bank][j_text_trigger ? 1 : 0];
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters.
u32 readBE32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// The bytes of the table of a bank still in cartridge order: the offsets that the byte-order
// fix turns round, up to where the texts begin (its smallest offset) at the latest.
u32 tableBytes(const u8* bank, u32 size) {
    u32 texts = size;
    u32 at = 0;
    // The end moves down as smaller offsets turn up. With size 100 and entries 12, 0, 40, the
    // first sets the end to 12, the zero is passed over, and the loop stops at 12 after three
    // entries.
    for (; at < texts && size - at >= 4; at += 4) {
        const u32 off = readBE32(bank + at);
        if (off != 0 && (off <= at || off >= size)) {
            break; // the fix stops here
        }
        if (off != 0 && off < texts) {
            texts = off;
        }
    }
    return at;
}

// The byte-order fix with the file's loaded size (never past the buffer the bank was loaded
// into). A bank that loaded nothing is forgotten: its memory holds no table.
u8* fixBank(s32 index, const char* name, u8* bank, u32 room) {
    // Cleared first, so a failed load cannot leave the extent of the bank that was there before.
    s_extents[index] = {};
    if (!name || !bank) {
        return nullptr;
    }
    u32 size =
        static_cast<u32>(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(const_cast<char*>(name))));
    if (size > room) {
        size = room;
    }
    if (size == 0) {
        sysLogPrintf(LOG_ERROR, "lang: text bank %s did not load", name);
        return nullptr;
    }
    // The table has to be measured before the fix-up, because tableBytes reads the offsets in
    // cartridge order.
    s_extents[index] = {bank, tableBytes(bank, size), size};
    romdataFixupLangBank(bank, size);
    return bank;
}

// A text of a loaded bank outside its table or its bytes (a mod's bank with fewer slots, a
// file cut short): an empty text, and the bank named once.
u8* outsideBank(s32 slotID, s32 bankIndex, const BankExtent& e) {
    if (!s_outsideLogged[bankIndex]) {
        s_outsideLogged[bankIndex] = true;
        sysLogPrintf(LOG_WARNING,
                     "D582: langGet text 0x%x lies outside bank %d (a table of %u bytes, %u bytes in all); "
                     "such texts read as empty",
                     static_cast<u32>(slotID), bankIndex, e.tableBytes, e.size);
    }
    s_emptyText[0] = 0;
    return s_emptyText;
}

u16 itemKey(u16 item) {
    return static_cast<u16>(item >> 2) & kKeyMask;
}

u8* slotBytes(s32 slot) {
    // The cast to bytes comes before the addition; on the u32 pointer the offset would count
    // words.
    return reinterpret_cast<u8*>(g_JpnCharCachePixels) + static_cast<u32>(slot) * LANG_JPN_SLOT_BYTES;
}

// `bytes` of the glyph at cartridge address `addr` into the slot; zeros where the font
// does not reach.
void readGlyph(u8* dst, u32 addr, u32 bytes) {
    if (addr != 0 && romdataCartAddrValid(addr, bytes)) {
        romCopy(dst, reinterpret_cast<void*>(static_cast<uintptr_t>(addr)), bytes);
    } else {
        memset(dst, 0, bytes);
    }
}

} // namespace

const char* const (*LnameX_lookuptable)[2] = g_region.pal ? kNamesPal : kNamesJpn;

void langInit(void) {
    if (j_text_trigger) {
        g_JpnCharCachePixels = static_cast<u32*>(
            mempAllocBytesInBank(LANG_JPN_CACHE_ITEMS * LANG_JPN_SLOT_BYTES, MEMPOOL_PERMANENT));
        // The 256 bytes hold 128 items, which is the upper limit for LANG_JPN_CACHE_ITEMS.
        g_JpnCacheCacheItems = static_cast<u16*>(mempAllocBytesInBank(256, MEMPOOL_PERMANENT));
        memset(g_JpnCharCachePixels, 0, LANG_JPN_CACHE_ITEMS * LANG_JPN_SLOT_BYTES);
        memset(g_JpnCacheCacheItems, 0, 256);
        for (s32 i = 0; i < LANG_JPN_CACHE_ITEMS; i++) {
            // An item left at 0 would read as key 0 and match codepoints 0 and 1, so the empty
            // mark replaces the zeros.
            g_JpnCacheCacheItems[i] = LANG_JPN_ITEM_EMPTY;
        }
    }
    for (u8*& bank : g_LangBanks) {
        bank = nullptr;
    }
    for (s32 id = LANG_FIRST_SHARED_BANK; id < LANG_BANK_COUNT; id++) {
        char* name = const_cast<char*>(bankFile(id));
        u8* bank = static_cast<u8*>(_fileNameLoadToBank(name, FILELOADMETHOD_DEFAULT, 0, MEMPOOL_PERMANENT));
        g_LangBanks[id] = fixBank(id, name, bank, UINT32_MAX);
    }
}

// Takes no address, despite its name: the bank goes into stage memory. An id outside the name
// table returns before g_LangBanks is indexed, while a failed load sets the entry to null.
void langLoadToAddr(u32 id) {
    char* name = const_cast<char*>(bankFile(static_cast<s32>(id)));
    if (!name) {
        sysLogPrintf(LOG_ERROR, "lang: no text bank %u", id);
        return;
    }
    u8* bank = static_cast<u8*>(_fileNameLoadToBank(name, FILELOADMETHOD_DEFAULT, 0, MEMPOOL_STAGE));
    g_LangBanks[id] = fixBank(static_cast<s32>(id), name, bank, UINT32_MAX);
}

void langLoadToBank(int id, u8* target, int size) {
    char* name = const_cast<char*>(bankFile(id));
    // A size of 0 must not get through, because the file loader takes it as a request to copy the
    // whole file raw, with no limit.
    if (!name || !target || size <= 0) {
        sysLogPrintf(LOG_ERROR, "lang: cannot load text bank %d into a %d-byte buffer", id, size);
        return;
    }
    _fileNameLoadToAddr(name, FILELOADMETHOD_DEFAULT, target, size);
    g_LangBanks[id] = fixBank(id, name, target, static_cast<u32>(size));
}

void langClearBank(s32 textBank) {
    if (textBank >= 0 && textBank < LANG_BANK_COUNT) {
        g_LangBanks[textBank] = nullptr;
        // The extent goes with the pointer, so a bank later placed at the same address is not
        // checked against the old sizes.
        s_extents[textBank] = {};
    }
}

// The id holds the bank above bit 9 and the slot below: 0x2C05 is slot 5 of bank 11. Null means a
// bad id, an unloaded bank or a slot without text, while a text outside its bank or a stale bank
// gives an empty string.
u8* langGet(s32 slotID) {
    if (slotID < 0 || slotID > LANG_LAST_ID) {
        return nullptr;
    }
    const s32 bankIndex = slotID >> 10;
    const u32 slot = static_cast<u32>(slotID) & (LANG_SLOTS - 1);
    u8* bank = g_LangBanks[bankIndex];
    if (!bank || !portAddrIsMapped(bank)) {
        return nullptr;
    }
    const BankExtent& e = s_extents[bankIndex];
    // The sizes apply only if the bank pointer is still the one fixBank recorded; any other bank
    // is read by its offsets alone.
    const bool sized = e.at == bank;
    if (sized && 4 * slot >= e.tableBytes) {
        return outsideBank(slotID, bankIndex, e);
    }
    // Tests the last byte of the four-byte entry before it is read.
    if (!portAddrIsMapped(bank + 4 * slot + 3)) {
        return nullptr;
    }
    u32 offset;
    memcpy(&offset, bank + 4 * slot, 4);
    if (offset == 0) {
        return nullptr;
    }
    if (offset <= kMaxStringOffset) {
        // Besides starting inside the file, the text must have its terminating zero there, so a
        // caller reading up to it stays within the bank.
        if (sized && (offset >= e.size || !memchr(bank + offset, 0, e.size - offset))) {
            return outsideBank(slotID, bankIndex, e);
        }
        return bank + offset;
    }
    // An offset above 0xFFFF is taken as a sign that the memory no longer holds a fixed table.
    // Only the first 8 cases are logged, since texts may be looked up repeatedly.
    if (s_staleWarnings < kStaleWarnings) {
        s_staleWarnings++;
        sysLogPrintf(LOG_WARNING, "D582: langGet stale bank: slot 0x%x bank %d offset 0x%x (bank ptr %p)",
                     static_cast<u32>(slotID), bankIndex, offset, static_cast<void*>(bank));
    }
    s_emptyText[0] = 0;
    return s_emptyText;
}

u8* langGetOrEmpty(s32 slotID) {
    u8* text = langGet(slotID);
    if (text) {
        return text;
    }
    s_emptyText[0] = 0;
    return s_emptyText;
}

s32 langGetLangBankIndexFromStagenum(LEVELID level) {
    for (const StageBank& s : kStageBanks) {
        if (s.stage == level) {
            return s.bank;
        }
    }
    sysLogPrintf(LOG_ERROR, "D988: no text bank for level %d; using default bank", static_cast<s32>(level));
    return LANG_DEFAULT_BANK;
}

void langTick(void) {
    if (!g_JpnCacheCacheItems) {
        return;
    }
    for (s32 i = 0; i < LANG_JPN_CACHE_ITEMS; i++) {
        // Stopping at age 0 keeps the decrement from borrowing out of the key bits. An aged-out
        // item keeps its key, so its glyph can still be found until the slot is reused.
        if (g_JpnCacheCacheItems[i] & kAgeMask) {
            g_JpnCacheCacheItems[i]--;
        }
    }
}

jpncharpixels* langGetJpnCharPixels(s32 codepoint) {
    if (!g_JpnCharCachePixels || !g_JpnCacheCacheItems) {
        return nullptr;
    }
    u16* items = g_JpnCacheCacheItems;
    const bool dbl = (codepoint & 0x2000) != 0;
    // Bit 0 of the codepoint is dropped, so 6 and 7 share key 3. The double flag 0x2000 becomes
    // key bit 0x1000, which keeps single and double glyphs from matching each other.
    const u16 key = static_cast<u16>(codepoint >> 1) & kKeyMask;
    const u16 fresh = static_cast<u16>(key << 2) | kAgeFresh;
    s32 freeSingle = -1;
    s32 freeDouble = -1;
    for (s32 i = 0; i < LANG_JPN_CACHE_ITEMS; i++) {
        const bool hasNext = i + 1 < LANG_JPN_CACHE_ITEMS;
        if (!dbl && itemKey(items[i]) == key) {
            items[i] = fresh;
            return reinterpret_cast<jpncharpixels*>(slotBytes(i));
        }
        // A double glyph fills two neighbouring slots, and both items must carry its key, since
        // either could have been reused alone.
        if (dbl && hasNext && itemKey(items[i]) == key && itemKey(items[i + 1]) == key) {
            items[i] = fresh;
            items[i + 1] = fresh;
            return reinterpret_cast<jpncharpixels*>(slotBytes(i));
        }
        if ((items[i] & kAgeMask) == 0) {
            // Later slots overwrite earlier finds, so the last replaceable one is used. The scan
            // goes on regardless, because a hit may still follow.
            freeSingle = i;
            if (hasNext && (items[i + 1] & kAgeMask) == 0) {
                freeDouble = i;
            }
        }
    }
    const JpnFont& font = g_region.pal ? kJpnFontUnknown : kJpnFontJpn;
    if (!dbl && freeSingle >= 0) {
        items[freeSingle] = fresh;
        readGlyph(slotBytes(freeSingle), font.single ? font.single + key * LANG_JPN_SLOT_BYTES : 0,
                  LANG_JPN_SLOT_BYTES);
        return reinterpret_cast<jpncharpixels*>(slotBytes(freeSingle));
    }
    if (dbl && freeDouble >= 0) {
        items[freeDouble] = fresh;
        items[freeDouble + 1] = fresh;
        // The mask strips the double flag from the key: codepoint 0x2006 has key 0x1003 and reads
        // glyph 3, 384 bytes into the double font.
        readGlyph(slotBytes(freeDouble), font.dbl ? font.dbl + (key & 0xFFFu) * kDoubleSlotBytes : 0,
                  kDoubleSlotBytes);
        return reinterpret_cast<jpncharpixels*>(slotBytes(freeDouble));
    }
    // With no replaceable slot, or no adjacent pair for a double, the caller gets the first slot
    // as it stands, and no item changes.
    return reinterpret_cast<jpncharpixels*>(slotBytes(0));
}

void langResetWarningsForTest(void) {
    s_staleWarnings = 0;
    for (bool& logged : s_outsideLogged) {
        logged = false;
    }
}
