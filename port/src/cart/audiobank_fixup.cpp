// Bank files rebuilt as native audio-library records: one walk that places every record
// (children before their parent) and, in its second pass, writes them.
#include "cart/audiobank_fixup.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/pc_netorder.h"
#include "base/system.h"

namespace {

// Rebuilds a bank file by walking its links down from the header: bank, instrument, sound, then
// envelope, keymap and wavetable with its loop and book. Each converter returns the image offset
// of its record, which the caller stores as a link; 0 means no record. Measuring and writing both
// go through afWalk with a fresh context over the same source bytes, so they arrive at the same
// offsets. The measured size is checked against the room before the second walk writes. As the
// image overwrites its own source, the in-place entry point walks a private copy.
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v && *v;
}

// The environment is read on the first call only, so a later change to the variable has no effect.
// An empty value counts as unset.
bool bankDump() {
    static const bool on = envSet("QF_BANKDUMP");
    return on;
}

bool keymapDump() {
    static const bool on = envSet("QF_KEYMAPDUMP");
    return on;
}

// The state of one pass. Nothing carries over from measuring to writing except through the source
// bytes, which must stay the same.
struct AfCtx {
    const u8* src;
    u32 size;
    u8* dst; // null while only placing (pass 1)
    u32 pos; // next free byte of the image
    s32 errors;
    std::vector<u32> placed; // per source byte: image offset + 1 of the record converted from there
};

// These readers check no bounds: the caller must first have covered the range by a record check or
// a capped count.
u16 be16(const AfCtx& c, u32 off) {
    return readU16BE(c.src + off);
}
s16 bes16(const AfCtx& c, u32 off) {
    return static_cast<s16>(readU16BE(c.src + off));
}
u32 be32(const AfCtx& c, u32 off) {
    return readU32BE(c.src + off);
}

bool inFile(const AfCtx& c, u32 off, u64 need) {
    // The sum is taken in 64 bits: 0xFFFFFFF8 + 16 would wrap to 8 in 32 bits and pass as inside
    // the file.
    return static_cast<u64>(off) + need <= c.size;
}

// The image offset of the record converted from `off`, or -1 when none was yet.
s64 already(const AfCtx& c, u32 off) {
    if (off >= c.placed.size()) {
        return -1; // past the file: the record check reports it
    }
    return c.placed[off] != 0 ? static_cast<s64>(c.placed[off] - 1) : -1;
}

// Runs in both passes, so a record's position depends only on the order of these calls. Making a
// call depend on `dst` would shift every later record in one pass and not in the other.
u32 place(AfCtx& c, u32 off, u32 bytes) {
    // Rounds up to 8, so 21 would become 24. The present record sizes are all multiples of 8,
    // which leaves the position as it is.
    c.pos = (c.pos + 7u) & ~7u;
    const u32 at = c.pos;
    c.pos += bytes;
    // Stored plus one, so that 0 can mean "not converted yet". The caller's record check has
    // already shown that `off` lies inside the file and therefore inside `placed`.
    c.placed[off] = at + 1;
    if (c.dst) {
        memset(c.dst + at, 0, bytes);
    }
    return at;
}

// The put functions store in host byte order and need a destination, so they are called only in
// the writing pass.
void put16(AfCtx& c, u32 at, u16 v) {
    memcpy(c.dst + at, &v, 2);
}
void put32(AfCtx& c, u32 at, u32 v) {
    memcpy(c.dst + at, &v, 4);
}
// A link takes 4 bytes in the file and 8 here, which is why the image needs its own layout and can
// outgrow its source.
void putSlot(AfCtx& c, u32 at, u32 imageOffset) {
    const u64 v = imageOffset;
    memcpy(c.dst + at, &v, 8);
}

// An offset past the file or a record running past it: one error, linked as 0.
bool checkRecord(AfCtx& c, u32 off, u64 need) {
    if (inFile(c, off, need)) {
        return true;
    }
    // A rejected record never enters `placed`, so it is counted again for each further link that
    // names it.
    c.errors++;
    return false;
}

// The other record converters follow the same order: null link, record already converted, range
// check, then placing and writing. Looking in `placed` first is what keeps a shared record from
// being written twice.
u32 envelope(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    // Three words and two single bytes make 14; the last two bytes of the 16-byte image record
    // stay zero from place.
    if (!checkRecord(c, off, 14)) {
        return 0;
    }
    const u32 at = place(c, off, AF_ENVELOPE);
    if (c.dst) {
        for (u32 i = 0; i < 12; i += 4) {
            put32(c, at + i, be32(c, off + i));
        }
        c.dst[at + 12] = c.src[off + 12];
        c.dst[at + 13] = c.src[off + 13];
        if (keymapDump()) {
            const u8* r = c.src + off;
            sysLogPrintf(LOG_NOTE,
                         "ENVSRC src@0x%06X -> img@0x%06X : raw=%02X%02X%02X%02X %02X%02X%02X%02X "
                         "%02X%02X%02X%02X attack=%d decay=%d release=%d",
                         off, at, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11],
                         static_cast<s32>(be32(c, off)), static_cast<s32>(be32(c, off + 4)),
                         static_cast<s32>(be32(c, off + 8)));
        }
    }
    return at;
}

u32 keymap(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 6)) {
        return 0;
    }
    const u32 at = place(c, off, AF_KEYMAP);
    if (c.dst) {
        // Six single bytes have no byte order to change, so they are copied as they are.
        memcpy(c.dst + at, c.src + off, 6);
        if (keymapDump()) {
            const u8* k = c.src + off;
            sysLogPrintf(LOG_NOTE,
                         "KEYMAP src@0x%06X -> img@0x%06X : velMin=%u velMax=%u keyMin=%u keyMax=0x%02X "
                         "keyBase=%u detune=%d",
                         off, at, k[0], k[1], k[2], k[3], k[4], static_cast<s8>(k[5]));
        }
    }
    return at;
}

u32 adpcmLoop(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 44)) {
        return 0;
    }
    const u32 at = place(c, off, AF_ADPCMLOOP);
    if (c.dst) {
        for (u32 i = 0; i < 12; i += 4) {
            put32(c, at + i, be32(c, off + i));
        }
        // The 16 halfwords are swapped one at a time, since swapping them as words would exchange
        // neighbours. With the three words before them the source record is 12 + 32 = 44 bytes.
        for (u32 i = 0; i < 16; i++) {
            put16(c, at + 12 + 2 * i, be16(c, off + 12 + 2 * i));
        }
    }
    return at;
}

u32 rawLoop(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 12)) {
        return 0;
    }
    const u32 at = place(c, off, AF_RAWLOOP);
    if (c.dst) {
        for (u32 i = 0; i < 12; i += 4) {
            put32(c, at + i, be32(c, off + i));
        }
    }
    return at;
}

u32 book(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 8)) {
        return 0;
    }
    const s32 order = static_cast<s32>(be32(c, off));
    const s32 npred = static_cast<s32>(be32(c, off + 4));
    u64 values = 0;
    // A book with unusable dimensions is still placed and linked, as a bare 8-byte header with no
    // values. It is logged but not added to the error count.
    if (order <= 0 || npred <= 0) {
        if (c.dst) {
            sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: bad ADPCM book @0x%X (order %d, npredictors %d)",
                         off, order, npred);
        }
    } else {
        // Eight 16-bit values per order and predictor: order 2 with 4 predictors gives 64 values,
        // so the record takes 8 + 128 = 136 bytes.
        values = static_cast<u64>(order) * static_cast<u64>(npred) * 8;
        if (!checkRecord(c, off, 8 + values * 2)) {
            return 0;
        }
    }
    const u32 at = place(c, off, AF_BOOK_HEAD + static_cast<u32>(values * 2));
    if (c.dst) {
        put32(c, at, static_cast<u32>(order));
        put32(c, at + 4, static_cast<u32>(npred));
        for (u64 i = 0; i < values; i++) {
            put16(c, at + 8 + static_cast<u32>(2 * i), be16(c, off + 8 + static_cast<u32>(2 * i)));
        }
    }
    return at;
}

u32 wavetable(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 10)) {
        return 0;
    }
    const u8 type = c.src[off + 8];
    u32 loop = 0;
    u32 bk = 0;
    // The type decides how long the source record must be. Type 0 has a loop and a book link (20
    // bytes), type 1 only a loop link (16 bytes); another type keeps both links 0 and needs just
    // the 10 bytes checked above.
    if (type == 0) {
        if (!checkRecord(c, off, 20)) {
            return 0;
        }
        loop = adpcmLoop(c, be32(c, off + 12));
        bk = book(c, be32(c, off + 16));
    } else if (type == 1) {
        if (!checkRecord(c, off, 16)) {
            return 0;
        }
        loop = rawLoop(c, be32(c, off + 12));
    } else if (c.dst) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: unknown wavetable type %d @0x%X", type, off);
    }
    const u32 at = place(c, off, AF_WAVETABLE);
    if (c.dst) {
        putSlot(c, at, be32(c, off)); // an offset into the sample file, not the image
        put32(c, at + 8, be32(c, off + 4));
        c.dst[at + 12] = type;
        c.dst[at + 13] = c.src[off + 9];
        putSlot(c, at + 16, loop);
        putSlot(c, at + 24, bk);
    }
    return at;
}

// `inst` and `index` serve the log line only. A sound shared by several instruments is logged for
// the first one that reaches it.
u32 sound(AfCtx& c, u32 off, u32 inst, u32 index) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 15)) {
        return 0;
    }
    const u32 envSrc = be32(c, off);
    const u32 kmSrc = be32(c, off + 4);
    if (c.dst && bankDump()) {
        // This runs before envelope has checked the link, so it needs a range test of its own; 8
        // bytes reach to the end of the decay word.
        const s32 decay = envSrc != 0 && inFile(c, envSrc, 8) ? static_cast<s32>(be32(c, envSrc + 4)) : 0;
        sysLogPrintf(LOG_NOTE, "BANKSRC inst@0x%06X soundIndex=%u sound@0x%06X env@0x%06X km@0x%06X decay=%d",
                     inst, index, off, envSrc, kmSrc, decay);
    }
    const u32 env = envelope(c, envSrc);
    const u32 km = keymap(c, kmSrc);
    const u32 wt = wavetable(c, be32(c, off + 8));
    // The sound comes after its children because their image offsets must be known before its
    // slots are filled.
    const u32 at = place(c, off, AF_SOUND);
    if (c.dst) {
        putSlot(c, at, env);
        putSlot(c, at + 8, km);
        putSlot(c, at + 16, wt);
        memcpy(c.dst + at + 24, c.src + off + 12, 3);
    }
    return at;
}

u32 instrument(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 16)) {
        return 0;
    }
    s32 count = bes16(c, off + 14);
    // The record check has shown that off + 16 fits, so this cannot go below zero. With a
    // 0x100-byte file and an instrument at 0xE0, 16 bytes remain, room for 4 links.
    const u32 cap = (c.size - off - 16) / 4;
    // The count is signed in the file: 0xFFFF reads as -1 and is treated as no sounds.
    if (count < 0) {
        count = 0;
    } else if (static_cast<u32>(count) > cap) {
        if (c.dst) {
            sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: soundCount %d @0x%X exceeds blob capacity %u",
                         count, off, cap);
        }
        count = static_cast<s32>(cap);
    }
    // Holds the children's offsets until the instrument itself has a place, as they are converted
    // first.
    std::vector<u32> sounds(static_cast<size_t>(count));
    for (s32 k = 0; k < count; k++) {
        sounds[k] = sound(c, be32(c, off + 16 + 4 * k), off, static_cast<u32>(k));
    }
    const u32 at = place(c, off, AF_INST_HEAD + 8 * static_cast<u32>(count));
    if (c.dst) {
        memcpy(c.dst + at, c.src + off, 12);
        put16(c, at + 12, be16(c, off + 12));
        // Writes the corrected count, not the file's, so that it matches the number of slots that
        // follow.
        put16(c, at + 14, static_cast<u16>(count));
        for (s32 k = 0; k < count; k++) {
            putSlot(c, at + 16 + 8 * k, sounds[k]);
        }
    }
    return at;
}

u32 bank(AfCtx& c, u32 off) {
    if (off == 0) {
        return 0;
    }
    if (const s64 at = already(c, off); at >= 0) {
        return static_cast<u32>(at);
    }
    if (!checkRecord(c, off, 12)) {
        return 0;
    }
    s32 count = bes16(c, off);
    const u32 cap = (c.size - off - 12) / 4;
    if (count < 0) {
        count = 0;
    } else if (static_cast<u32>(count) > cap) {
        if (c.dst) {
            sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: instCount %d @0x%X exceeds blob capacity %u",
                         count, off, cap);
        }
        count = static_cast<s32>(cap);
    }
    // The percussion instrument has its own link outside the count. It is converted before the
    // others, so it comes earlier in the image unless already placed.
    const u32 perc = instrument(c, be32(c, off + 8));
    std::vector<u32> insts(static_cast<size_t>(count));
    for (s32 j = 0; j < count; j++) {
        insts[j] = instrument(c, be32(c, off + 12 + 4 * j));
    }
    const u32 at = place(c, off, AF_BANK_HEAD + 8 * static_cast<u32>(count));
    if (c.dst) {
        put16(c, at, static_cast<u16>(count));
        c.dst[at + 2] = c.src[off + 2];
        c.dst[at + 3] = c.src[off + 3];
        put32(c, at + 4, be32(c, off + 4));
        putSlot(c, at + 8, perc);
        for (s32 j = 0; j < count; j++) {
            putSlot(c, at + 16 + 8 * j, insts[j]);
        }
    }
    return at;
}

// The bank count the file can hold (the header's, capped).
s32 bankCount(const u8* src, u32 size, bool log) {
    // Callers guarantee at least 4 bytes, so the capacity below cannot wrap. A 20-byte file has
    // room for (20 - 4) / 4 = 4 bank links.
    s32 count = static_cast<s16>(readU16BE(src + 2));
    const u32 cap = (size - 4) / 4;
    if (count < 0) {
        count = 0;
    } else if (static_cast<u32>(count) > cap) {
        if (log) {
            sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: bankCount %d exceeds blob capacity %u", count,
                         cap);
        }
        count = static_cast<s32>(cap);
    }
    return count;
}

// One pass over the file: places every record and, with `dst`, writes it. Returns the image
// size (rounded up to 16) or 0 when the working memory cannot be had.
u32 afWalk(const u8* src, u32 size, u8* dst, s32* errors) {
    AfCtx c{src, size, dst, 0, 0, {}};
    try {
        // One 32-bit entry per source byte, so the walk needs four times the file's size in
        // working memory.
        c.placed.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const s32 banks = bankCount(src, size, false);
    // The header and its bank slots come first: two banks take 8 + 16 = 24 bytes, and records
    // start there. No record can therefore sit at image offset 0, which leaves 0 free to mean "no
    // link".
    const u32 head = AF_BANKFILE_HEAD + 8 * static_cast<u32>(banks);
    if (dst) {
        memset(dst, 0, head);
    }
    c.pos = head;
    std::vector<u32> links(static_cast<size_t>(banks));
    for (s32 i = 0; i < banks; i++) {
        links[i] = bank(c, readU32BE(src + 4 + 4 * i));
    }
    // An end position of 0x68 gives a total of 0x70; the gap is zeroed below in the writing pass.
    const u32 total = (c.pos + 15u) & ~15u;
    if (dst) {
        memset(dst + c.pos, 0, total - c.pos);
        put16(c, 0, readU16BE(src));
        put16(c, 2, static_cast<u16>(banks));
        for (s32 i = 0; i < banks; i++) {
            putSlot(c, AF_BANKFILE_HEAD + 8 * i, links[i]);
        }
    }
    if (errors) {
        *errors = c.errors;
    }
    return total;
}

} // namespace

u32 romdataAudioBankPcSize(const u8* src, u32 srcSize) {
    if (!src || srcSize < 4) {
        return 0;
    }
    return afWalk(src, srcSize, nullptr, nullptr);
}

void romdataFixupAudioBank(u8* blob, u32 srcSize, u32 allocSize) {
    if (!blob || srcSize < 4) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: blob too small (%u)", blob ? srcSize : 0);
        return;
    }
    if (srcSize > allocSize) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: bank of 0x%X bytes exceeds allocation 0x%X", srcSize,
                     allocSize);
        return;
    }
    std::unique_ptr<u8[]> copy(new (std::nothrow) u8[srcSize]);
    if (!copy) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: OOM");
        return;
    }
    memcpy(copy.get(), blob, srcSize);
    const u16 revision = readU16BE(copy.get());
    // A wrong revision is only logged; the conversion still goes ahead.
    if (revision != ROMDATA_BANK_REVISION) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: bad bank revision 0x%04X", revision);
    }
    // Called for its log line alone. The walks call it silently, so the message appears once and
    // not for each pass.
    bankCount(copy.get(), srcSize, true);
    const u32 image = afWalk(copy.get(), srcSize, nullptr, nullptr);
    // Even a file without banks gives an image of 16 bytes (the 8-byte header rounded up), so 0
    // can only mean that memory ran out.
    if (image == 0) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: OOM");
        return;
    }
    if (image > allocSize) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: image 0x%X exceeds allocation 0x%X", image,
                     allocSize);
        return;
    }
    s32 errors = 0;
    memset(blob, 0, image); // alignment gaps read as zeros
    // Only this pass reports its errors; the measuring pass met the same ones, and adding both
    // would double the count.
    afWalk(copy.get(), srcSize, blob, &errors);
    if (errors > 0) {
        sysLogPrintf(LOG_ERROR, "romdataFixupAudioBank: %d out-of-range sub-struct(s)", errors);
    }
}
