// The validators run over the game's own text banks and setup files, so they can be shown
// not to refuse vanilla data (QF_MODVALIDATE_SELFTEST).
#include <cstring>
#include <string>
#include <vector>

#include "base/system.h"
#include "cart/pccg.h"
#include "cart/rzdecomp.h"
#include "fileentry.h"
#include "game/chr/chr_tables.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "mods/modvalidate.h"

namespace {

// Feeds the game's own text banks and setup files through the validators and logs a pass or fail
// for each one checked. Banks are found through the file table, where the next row's address
// bounds the data; setups are looked up by name in the sidecar image. Both go through prepare,
// which yields plain bytes in a vector, before the matching validator sees them. Files that cannot
// be located are passed over uncounted, and the result is the sum of both failure counts.
constexpr u32 kLimit = 0x100000; // 1 MiB, as a mod's files are checked
constexpr int kMaxSetupNames = 64;

// Inflates a compressed file, or takes plain bytes as they are (at most 1 MiB); false with
// the line logged when the stream is damaged.
bool prepare(const char* name, const u8* bytes, u32 size, std::vector<u8>& out) {
    // The bytes 0x11 0x72 open a compressed stream; anything else, including a file under 2 bytes,
    // is taken as plain.
    if (size >= 2 && bytes[0] == 0x11 && bytes[1] == 0x72) {
        out.assign(kLimit, 0);
        u32 got = 0;
        const char* why = nullptr;
        if (!wzInflateToBuffer(bytes, size, out.data(), kLimit, &got, &why)) {
            sysLogPrintf(LOG_ERROR, "modvalidate: selftest %s: FAIL (vanilla stream %s)", name,
                         why ? why : "?");
            return false;
        }
        // The inflated size is known only now, so the vector starts at the full limit and is cut
        // to the bytes written.
        out.resize(got);
        return true;
    }
    out.assign(bytes, bytes + (size < kLimit ? size : kLimit));
    return true;
}

} // namespace

int modvalidateSelftest(void) {
    int banks = 0, bankFails = 0;
    for (int bank = 1; bank < LANG_BANK_COUNT; bank++) {
        for (int lang = 0; lang < 2; lang++) {
            const char* name = LnameX_lookuptable[bank][lang];
            if (!name) {
                continue;
            }
            const s32 row = fileGetIndex(const_cast<char*>(name));
            // The next row is read for the end address, so with 100 entries only rows 1 to 98
            // qualify.
            if (row < 1 || row > file_entry_max - 2) {
                continue;
            }
            const u32 here = file_resource_table[row].hw_address;
            const u32 next = file_resource_table[row + 1].hw_address;
            // The size is the distance to the next row: 0x1000 followed by 0x1800 gives 0x800
            // bytes. Without a higher next address there is no size to work with.
            if (here == 0 || next <= here) {
                continue;
            }
            banks++;
            std::vector<u8> data;
            const u8* bytes = reinterpret_cast<const u8*>(static_cast<uintptr_t>(here));
            if (!prepare(name, bytes, next - here, data)) {
                bankFails++;
                continue;
            }
            char why[160] = "";
            if (modvalidateTextBank(name, data.data(), static_cast<u32>(data.size()), why, sizeof why)) {
                sysLogPrintf(LOG_INFO, "modvalidate: selftest %s: PASS (%u slots, %u bytes)", name,
                             modvalidateScanTable(data.data(), static_cast<u32>(data.size())),
                             static_cast<u32>(data.size()));
            } else {
                sysLogPrintf(LOG_ERROR, "modvalidate: selftest %s: FAIL (%s)", name, why);
                bankFails++;
            }
        }
    }

    int setups = 0, setupFails = 0;
    // Counted as a failure although nothing was checked, so that a run without setup data cannot
    // end with a result of 0.
    if (pccgSidecarBase() == 0) {
        sysLogPrintf(LOG_ERROR,
                     "modvalidate: selftest setups: FAIL (no pccg sidecar image loaded; the validator "
                     "has no vanilla data to check against)");
        setupFails++;
    } else {
        std::vector<std::string> seen;
        for (int slot = 0; slot < kSetupSlots; slot++) {
            const char* solo = setup_text_pointers[slot];
            if (!solo || !*solo) {
                continue;
            }
            // Each slot stands for two files, the solo name and its multiplayer form, matching
            // what modvalidateIsSetupName accepts.
            for (const std::string& name : {std::string(solo), std::string("Ump_") + (solo + 1)}) {
                bool known = false;
                for (const std::string& s : seen) {
                    // Slots may share a name; the search through the earlier names keeps a file
                    // from being checked and counted twice.
                    known |= s == name;
                }
                if (known || seen.size() >= kMaxSetupNames) {
                    continue;
                }
                // Recorded before the lookup, so a name without a blob also takes one of the 64
                // places and is not looked up again.
                seen.push_back(name);
                u32 size = 0;
                const void* blob = pccgFindBlob(name.c_str(), &size);
                // A name without a blob is no failure, since not every name formed here need have
                // a file.
                if (!blob) {
                    continue;
                }
                setups++;
                std::vector<u8> data;
                if (!prepare(name.c_str(), static_cast<const u8*>(blob), size, data)) {
                    setupFails++;
                    continue;
                }
                char why[160] = "";
                if (modvalidateSetupFile(name.c_str(), data.data(), static_cast<u32>(data.size()), why,
                                         sizeof why)) {
                    sysLogPrintf(LOG_INFO, "modvalidate: selftest %s: PASS (%u bytes)", name.c_str(),
                                 static_cast<u32>(data.size()));
                } else {
                    sysLogPrintf(LOG_ERROR, "modvalidate: selftest %s: FAIL (%s)", name.c_str(), why);
                    setupFails++;
                }
            }
        }
    }
    sysLogPrintf(LOG_INFO, "modvalidate: selftest banks: %d checked, %d failed", banks, bankFails);
    sysLogPrintf(LOG_INFO, "modvalidate: selftest setups: %d checked, %d failed", setups, setupFails);
    sysLogPrintf(LOG_INFO, "modvalidate: selftest done: %d checked, %d failed", banks + setups,
                 bankFails + setupFails);
    return bankFails + setupFails;
}
