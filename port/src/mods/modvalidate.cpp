// Checks of the text banks and setup files a mod replaces.
#include "mods/modvalidate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/chr/chr_tables.h"
#include "game/lang/language.h"

namespace {

// Recognises text banks and setup files by the last part of their name, and checks that the
// offsets stored in their inflated bytes stay inside them. The name tests compare with the game's
// own tables and hand back the bank or slot. The content tests write a reason into the caller's
// buffer before they return 0. A bank's words are read big-endian, a setup header's little-endian.
constexpr u32 kSetupHeaderBytes = 80;
const char* const kSetupFields[10] = {"pathwaypoints", "waypointgroups", "intro", "propDefs",
                                      "patrolpaths",   "ailists",        "pads",  "boundpads",
                                      "padnames",      "boundpadnames"};

// Both separators count, so "a\b/c" gives "c"; a name that ends in a separator gives an empty
// string.
const char* lastPart(const char* name) {
    const char* a = strrchr(name, '/');
    const char* b = strrchr(name, '\\');
    const char* cut = a > b ? a : b;
    return cut ? cut + 1 : name;
}

u32 be32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

} // namespace

int modvalidateIsTextBankName(const char* name, int* bankIdOut) {
    if (!name || !LnameX_lookuptable) {
        return 0;
    }
    const char* part = lastPart(name);
    for (int bank = 1; bank < LANG_BANK_COUNT; bank++) {
        for (int lang = 0; lang < 2; lang++) {
            const char* n = LnameX_lookuptable[bank][lang];
            if (n && strcmp(n, part) == 0) {
                if (bankIdOut) {
                    *bankIdOut = bank;
                }
                return 1;
            }
        }
    }
    return 0;
}

int modvalidateIsSetupName(const char* name, int* stageIdOut) {
    if (!name) {
        return 0;
    }
    const char* part = lastPart(name);
    for (int slot = 0; slot < kSetupSlots; slot++) {
        const char* n = setup_text_pointers[slot];
        if (!n || !*n) {
            continue;
        }
        // n + 1 drops the first letter, so a table entry "Uabc" also matches "Ump_abc"; the test
        // for an empty entry above keeps n + 1 inside the string.
        const std::string mp = std::string("Ump_") + (n + 1);
        if (strcmp(n, part) == 0 || mp == part) {
            if (stageIdOut) {
                *stageIdOut = slot;
            }
            return 1;
        }
    }
    return 0;
}

u32 modvalidateScanTable(const u8* blob, u32 blobSize) {
    u32 count = 0;
    for (u32 pos = 0; blob && pos + 4 <= blobSize; pos += 4) {
        const u32 w = be32(blob + pos);
        // A zero word is an empty slot and still counts. At position 8, a word from 1 to 8, or one
        // of blobSize or more, cannot be a string offset and ends the table.
        if (w != 0 && (w <= pos || w >= blobSize)) {
            break;
        }
        count++;
    }
    return count;
}

int modvalidateTextBank(const char* /*name*/, const u8* decBuf, u32 decSize, char* why,
                        unsigned long whyLen) {
    // A null buffer, or one under 4 bytes, has no slots and passes.
    const u32 slots = modvalidateScanTable(decBuf, decSize);
    for (u32 slot = 0; slot < slots; slot++) {
        const u32 off = be32(decBuf + 4 * slot);
        if (off == 0) {
            continue;
        }
        // The scan already keeps offsets below decSize, so in practice it is the search for a NUL
        // that refuses a bank.
        if (off >= decSize || !memchr(decBuf + off, 0, decSize - off)) {
            if (why && whyLen) {
                snprintf(why, whyLen,
                         "slot %u's string (offset 0x%x) has no NUL before the bank's 0x%x bytes", slot, off,
                         decSize);
            }
            return 0;
        }
    }
    return 1;
}

int modvalidateSetupFile(const char* /*name*/, const u8* decBuf, u32 decSize, char* why,
                         unsigned long whyLen) {
    // This must come before the loop, which reads header bytes up to 75.
    if (!decBuf || decSize < kSetupHeaderBytes) {
        if (why && whyLen) {
            snprintf(why, whyLen, "is %u bytes, too short for the %u-byte setup header", decSize,
                     kSetupHeaderBytes);
        }
        return 0;
    }
    for (int i = 0; i < 10; i++) {
        // The offsets stand 8 bytes apart, so "intro" (i = 2) is read at byte 16.
        const u32 off = le32(decBuf + 8 * i);
        // Zero means the field is absent and passes; otherwise only the start is checked, not how
        // far the data runs.
        if (off != 0 && off >= decSize) {
            if (why && whyLen) {
                snprintf(why, whyLen, "field %s offset 0x%x is past the file's 0x%x bytes", kSetupFields[i],
                         off, decSize);
            }
            return 0;
        }
    }
    return 1;
}
