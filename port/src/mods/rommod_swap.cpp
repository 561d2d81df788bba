// The live swap of a files-only mod at a stage load: which mods can be swapped live, the
// verdict the options overlay shows, and the swap itself into the arena reserved at start-up.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/config.h"
#include "base/system.h"
#include "fileentry.h"
#include "mods/rommod.h"
#include "mods/rommod_apply.h"
#include "mods/rommod_json.h"
#include "mods/rommod_state.h"

namespace {

// The asked name is written by the overlay's thread and read by the game thread.
std::mutex s_swapLock;
std::string s_swapName;
// Set when a swap has been asked for, consumed by rommodSwapApply. This flag and the two below are
// atomic, so they can be polled without taking s_swapLock, which guards the name alone.
std::atomic<int> s_swapPending{0};
// 1 while the running state can be taken out live. s_swapVerdict answers a different question,
// whether the asked name can go in live, and feeds rommodSwapTag.
std::atomic<int> s_swapLive{1};
std::atomic<int> s_swapVerdict{1};
std::string s_envSeq;

// Returns a copy, because a reference would still be in use after the lock is released.
std::string swapName() {
    std::lock_guard<std::mutex> lock(s_swapLock);
    return s_swapName;
}

void setSwapName(const std::string& name) {
    std::lock_guard<std::mutex> lock(s_swapLock);
    s_swapName = name;
}

const char* orNone(const std::string& s) {
    return s.empty() ? "(none)" : s.c_str();
}

// Strips the directories before the lookup, so "a/b/X" is tested as "X"; a path without a slash is
// tested whole.
bool bootResidentPath(const char* path) {
    const char* slash = strrchr(path, '/');
    return rommodIsBootResident(slash ? slash + 1 : path) != 0;
}

// The manifest of `name` read on its own, without requesting the mod.
int peekManifest(const std::string& name, const char** why) {
    char rel[128];
    snprintf(rel, sizeof rel, "mods/%s/.import/mod.json", name.c_str());
    char path[2048];
    u8* text = nullptr;
    u32 size = 0;
    // The length test comes first, so a name that snprintf cut short in rel is never looked up. A
    // 63-character name is the longest that fits s_name with its terminator.
    if (name.size() >= 64 || !rommodFindDataFile(rel, path, sizeof path) ||
        !rommodReadFile(path, &text, &size)) {
        *why = "its manifest cannot be read";
        return 0;
    }
    jval* root = jpParseText(reinterpret_cast<const char*>(text), size, nullptr);
    free(text);
    if (!root) {
        *why = "its manifest cannot be read";
        return 0;
    }
    // From here a refusal clears ok instead of returning, so the tree is freed in one place;
    // testing ok in each later step keeps the first reason found.
    int ok = 1;
    const jval* iv = jpGet(root, "importer_version");
    if (iv && !(iv->type == JV_NUM && iv->num == ROMMOD_IMPORTER_VERSION)) {
        *why = "it needs a re-import";
        ok = 0;
    }
    // The presence of one of these keys is enough to refuse, even when its section is empty;
    // sidecars and redirects below refuse only when they hold entries.
    static const char* const kBeyond[] = {"textures",  "levels", "limits", "setups", "memstrings",
                                          "headlists", "fog",    "props",  "chrs",   "modconfig"};
    for (const char* k : kBeyond) {
        if (ok && jpGet(root, k)) {
            *why = "it patches tables beyond file rows";
            ok = 0;
        }
    }
    const jval* side = jpGet(root, "sidecars");
    if (ok && side && (side->type == JV_ARR || side->type == JV_OBJ) && side->nchild > 0) {
        *why = "it has model/level sidecars";
        ok = 0;
    }
    const jval* redirects = jpGet(jpGet(root, "audio"), "redirects");
    if (ok && redirects && (redirects->type == JV_ARR || redirects->type == JV_OBJ) &&
        redirects->nchild > 0) {
        *why = "it has audio redirects";
        ok = 0;
    }
    const jval* files = jpGet(root, "files");
    if (ok && files && files->type == JV_ARR) {
        // Computes the packed size: each file starts at the next multiple of 16. Sizes 10 and 20
        // give 10, then 16 + 20 = 36.
        u64 sum = 0;
        for (int i = 0; ok && i < files->nchild; i++) {
            const jval* row = files->child[i];
            const jval* sz = jpGet(row, "size");
            // Written as a negated range so that a NaN is refused too; the cast to u64 below
            // relies on the value being in range.
            if (!sz || sz->type != JV_NUM || !(sz->num >= 0 && sz->num <= 33554432)) {
                *why = "its manifest has a bad file size";
                ok = 0;
                break;
            }
            const jval* rename = jpGet(row, "rename");
            const jval* file = jpGet(row, "file");
            const jval* shown = rename && rename->type == JV_STR ? rename : file;
            if (shown && shown->type == JV_STR && shown->str && bootResidentPath(shown->str)) {
                *why = "it replaces a text bank that is loaded once at boot";
                ok = 0;
                break;
            }
            sum = ((sum + 15) & ~u64{15}) + static_cast<u64>(sz->num);
        }
        if (ok && sum > s_arenaSize) {
            *why = "its files do not fit the swap arena";
            ok = 0;
        } else if (ok && s_arenaBase == 0) {
            *why = "no swap arena was reserved at boot";
            ok = 0;
        }
    } else if (ok && s_arenaBase == 0) {
        *why = "no swap arena was reserved at boot";
        // Without a file list there is nothing to measure, but rommodSwapTo refuses a named mod
        // when no arena exists, so the answer must be the same here.
        ok = 0;
    }
    jpFree(root);
    return ok;
}

} // namespace

// Judges the state already loaded, where peekManifest judges a manifest on disk. The first
// matching reason is reported, and why may be null when only the verdict matters; for a live state
// it receives an empty string.
int rommodStateIsLive(const char** why) {
    const char* reason = nullptr;
    bool pickups = false;
    for (char set : s_rommodAmmoPickupSet) {
        pickups |= set != 0;
    }
    bool bootBank = false;
    // A row without a rename is judged by the file name in the table row it replaces. An index
    // outside the table, or a row with no name, counts as no text bank.
    for (const rommodFileRow& f : s_files) {
        const int ti = f.table_index;
        const char* name =
            f.rename ? f.rename->c_str()
                     : (ti >= 0 && ti < file_entry_max ? file_resource_table[ti].filename : nullptr);
        bootBank |= name && rommodIsBootResident(name);
    }
    if (!s_sidecars.empty()) {
        reason = "it has model/level sidecars";
    } else if (s_texCount > 0 || s_texBandFile[0] != '\0') {
        reason = "it replaces the texture table";
    } else if (s_propTbl.count() > 0 || s_chrTbl.count() > 0) {
        reason = "it patches the prop/character tables";
    } else if (!s_levels.empty() || !s_fog.empty() || s_setupCount > 0 || !s_mem.empty() ||
               !s_bodies.empty()) {
        reason = "it patches level/fog/setup/memory tables";
    } else if (s_castBufReq != 0 || s_itemBufReq != 0 || s_propLimit >= 0) {
        reason = "it raises a capacity limit";
    } else if (s_rommodDamage != 1.0f || !s_weaponCfg.empty() || !s_ammoCfg.empty() || s_rommodUnlocksAll ||
               pickups) {
        reason = "it carries a modconfig gameplay layer";
    } else if (!s_redirects.empty()) {
        reason = "it has audio redirects";
    } else if (bootBank) {
        reason = "it replaces a text bank that is loaded once at boot";
    }
    if (why) {
        *why = reason ? reason : "";
    }
    return reason ? 0 : 1;
}

// Called at the end of a successful request.
void rommodSwapClassify(void) {
    const int live = rommodStateIsLive(nullptr);
    s_swapLive.store(live);
    s_swapVerdict.store(live);
}

int rommodPeekLive(const char** why) {
    *why = "";
    return peekManifest(swapName(), why);
}

// A null or empty name asks for the unmodded game. Asking for the name already active clears the
// pending flag, which cancels an earlier request.
void rommodRequestSwap(const char* name) {
    const std::string asked = name ? name : "";
    // The name is stored before the flag is raised, so the game thread cannot see the new request
    // and still read the previous name.
    setSwapName(asked);
    const int pending = asked != rommodActiveName() ? 1 : 0;
    s_swapPending.store(pending);
    if (s_swapLive.load()) {
        const char* why = "";
        if (asked.empty() || rommodPeekLive(&why)) {
            s_swapVerdict.store(1);
            return;
        }
        // The pending flag stays set: rommodSwapApply repeats the check at the stage load and
        // decides by what the manifest says then.
        s_swapVerdict.store(0);
        if (pending) {
            sysLogPrintf(LOG_INFO, "rommod: '%s' needs a restart to apply%s%s", orNone(asked), ": ", why);
        }
        return;
    }
    s_swapVerdict.store(0);
    if (pending) {
        sysLogPrintf(LOG_INFO, "rommod: '%s' needs a restart to apply%s%s", orNone(asked),
                     ": the running mod cannot be swapped out live", "");
    }
}

const char* rommodSwapTag(void) {
    return s_swapVerdict.load() ? "(next stage)" : "(restart)";
}

// Drops the sizes cached for a row whose file has changed, so they are not applied to the new
// file. rom_size is left alone; rommodSwapTo restores it separately.
void rommodInvalidateRow(int ti) {
    if (ti < 0 || ti >= file_entry_max) {
        return;
    }
    resource_lookup_data_entry& rd = resource_lookup_data_array[ti];
    if (rd.poolRemaining != 0) {
        const char* name = file_resource_table[ti].filename;
        sysLogPrintf(LOG_INFO, "rommod: swap cleared a cached size (0x%X) for file-table row %d (%s)",
                     rd.poolRemaining, ti, name ? name : "?");
    }
    rd.poolRemaining = 0;
    rd.pc_size = 0;
    rd.rom_remaining = 0;
}

// Undoes the running mod, then loads the named one. Returns 0 on success, also for an empty name,
// which stops after the undo. On -1 the state has been reset to unmodded, and the caller must
// bring back the former mod.
int rommodSwapTo(const char* name) {
    // The table rows get their saved values back before s_snap is cleared, since the snapshot is
    // what tells which rows to restore.
    for (const rommodSnap& s : s_snap) {
        file_resource_table[s.ti].filename = s.filename;
        file_resource_table[s.ti].hw_address = s.hw;
        resource_lookup_data_array[s.ti].rom_size = s.romSize;
        rommodInvalidateRow(s.ti);
    }
    s_snap.clear();
    rommodResetState();
    if (!name || !*name) {
        return 0;
    }
    if (rommodRequestOne(name) != 0) {
        rommodResetState();
        return -1;
    }
    const char* why = "";
    const bool live = rommodStateIsLive(&why) != 0;
    // Widened to 64 bits before the addition so it cannot wrap. The extra 64 bytes are the zeroed
    // tail written below: an image of 1000 bytes needs 1064.
    const bool fits = s_arenaBase != 0 && static_cast<u64>(s_romSize) + 64 <= s_arenaSize;
    if (!live || !fits) {
        sysLogPrintf(LOG_WARNING, "rommod: swap to '%s' refused after load: %s", name,
                     !live ? why : "its files do not fit the swap arena");
        rommodResetState();
        return -1;
    }
    u8* arena = reinterpret_cast<u8*>(s_arenaBase);
    memcpy(arena, s_romImg.data(), s_romSize);
    memset(arena + s_romSize, 0, 64);
    // The arena now holds the image, so the heap copy is given up before the table is patched
    // against the new base.
    s_romImg.clear();
    s_romImg.shrink_to_fit();
    s_romBase = s_arenaBase;
    rommodPatchTable();
    // The loop at the top covered just the rows of the former mod; rows this mod takes over may
    // still hold sizes cached from the files they had before.
    for (const rommodFileRow& f : s_files) {
        rommodInvalidateRow(f.table_index);
    }
    s_swapLive.store(1);
    return 0;
}

void rommodSwapApply(void) {
    // Taking the flag and clearing it in one step means a request made during the swap raises it
    // again and is handled at the next call.
    if (!s_swapPending.exchange(0)) {
        return;
    }
    // A copy of the name, needed for the restore after rommodSwapTo has reset the state.
    const std::string current = rommodActiveName();
    const std::string asked = swapName();
    if (asked != current) {
        if (!s_swapLive.load()) {
            sysLogPrintf(
                LOG_WARNING,
                "rommod: swap to '%s' needs a restart: the running mod '%s' cannot be swapped out live",
                orNone(asked), current.c_str());
            s_swapVerdict.store(0);
            return;
        }
        const char* why = "";
        // Checked again because the manifest may have changed on disk since the request. Refusing
        // here leaves the running mod untouched, whereas rommodSwapTo undoes it first.
        if (!asked.empty() && !rommodPeekLive(&why)) {
            sysLogPrintf(LOG_WARNING, "rommod: swap to '%s' needs a restart: %s", asked.c_str(), why);
            s_swapVerdict.store(0);
            return;
        }
        sysLogPrintf(LOG_INFO, "rommod: live swap '%s' -> '%s' (stage load or briefing, D1043)",
                     orNone(current), orNone(asked));
        if (rommodSwapTo(asked.c_str()) != 0) {
            sysLogPrintf(LOG_WARNING, "rommod: swap to '%s' failed; restoring '%s'", asked.c_str(),
                         orNone(current));
            if (rommodSwapTo(current.c_str()) != 0) {
                sysLogPrintf(LOG_ERROR, "rommod: could not restore '%s'; running unmodded", current.c_str());
                rommodSetConfiguredName("");
            }
            s_swapVerdict.store(0);
        }
        // Holds for each outcome above: what runs now is either a mod that passed
        // rommodStateIsLive or the unmodded game.
        s_swapLive.store(1);
    }
    // Queues the next name for the following call. The refusals above return earlier, so the
    // sequence does not advance past one.
    if (!s_envSeq.empty()) {
        rommodSwapNextFromEnv();
    }
}

// Takes one name off the front. "a,none,b" yields "a", then the empty name for the unmodded game,
// then "b"; with no comma left, the rest is taken whole and the sequence ends.
void rommodSwapNextFromEnv(void) {
    if (s_envSeq.empty()) {
        return;
    }
    const size_t comma = s_envSeq.find(',');
    std::string item = s_envSeq.substr(0, comma);
    s_envSeq = comma == std::string::npos ? "" : s_envSeq.substr(comma + 1);
    if (item == "none") {
        item.clear();
    }
    setSwapName(item);
    s_swapPending.store(1);
}

void rommodSwapReadEnv(void) {
    const char* env = getenv("QF_MODSWAP");
    if (env && *env) {
        // Keeps at most 255 bytes; a longer list is cut there.
        s_envSeq.assign(env, strnlen(env, 255));
        rommodSwapNextFromEnv();
    }
}

int rommodSwapIsPending(void) {
    return s_swapPending.load();
}
