// The converter sidecars' common part: finding, loading, manifest rows and the table patch.
#include "cart/sidecar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileentry.h"
#include "region.h"
#include "base/system.h"

namespace {

// Finds, loads and publishes a converter's blob and manifest for the cartridge's region.
// sidecarReserve must run first: it locates both files and returns the blob's size, so the caller
// can choose an address with that much room. sidecarLoad then reads the blob there, parses the
// manifest and drops rows that do not fit the blob. After that sidecarPatch redirects file-table
// rows, and sidecarFind looks rows up by name. The Sidecar struct carries the state between these
// steps, and its loaded flag keeps the last two idle until a load has succeeded.
constexpr u32 kCountryOffset = 0x3E;
// Searched in this order; the first root with a regular file of the wanted name wins.
constexpr const char* kRoots[3] = {"$S/", "$E/", "./"};
// A blob must fit the cartridge window between the image and console memory.
constexpr u64 kBlobMax = 0x60000000;

// Streams manifest text one byte at a time, so a file of any length needs no buffer.
class ManifestParser {
  public:
    // startLine also gives the digit counts and values their first contents, which have no
    // initialisers of their own.
    ManifestParser(SidecarRow* rows, s32 maxRows) : rows_(rows), maxRows_(maxRows) { startLine(); }

    void feed(const char* p, size_t n) {
        // The state of an unfinished line stays in the members, so a row split between two calls
        // parses as if it had come whole. Once a row has overflowed, further input is ignored.
        for (size_t i = 0; i < n && !overflow_; i++) {
            const char c = p[i];
            if (c == '\r' || c == '\n') {
                // A CR LF pair ends two lines; the second is empty and is skipped.
                endLine();
            } else {
                take(c);
            }
        }
    }
    // Needed for a last line without a line end. It can itself set the overflow flag, so callers
    // read the flag afterwards.
    void finish() { endLine(); }

    s32 count() const { return count_; }
    bool overflow() const { return overflow_; }

  private:
    void startLine() {
        empty_ = true;
        bad_ = false;
        commas_ = 0;
        nameLen_ = 0;
        digits_[0] = digits_[1] = 0;
        value_[0] = value_[1] = 0;
    }

    void take(char c) {
        empty_ = false;
        if (c == ',') {
            if (++commas_ > 2) {
                bad_ = true; // the size would hold a comma
            }
            return;
        }
        if (commas_ == 0) {
            // Characters past the 63rd are dropped but the row stays valid, so two longer names
            // with the same first 63 characters become equal.
            if (nameLen_ < SIDECAR_NAME_LEN - 1) {
                name_[nameLen_++] = c;
            }
            return;
        }
        // Field 0 is the offset and field 1 the size. The test below also keeps the index inside
        // the two-entry arrays after a third comma.
        const int field = commas_ - 1;
        if (field > 1 || c < '0' || c > '9') {
            bad_ = true;
            return;
        }
        value_[field] = value_[field] * 10 + static_cast<u64>(c - '0');
        digits_[field]++;
        // Checked at every digit. bad_ stays set for the rest of the line, so it does not matter
        // if a very long number later wraps the 64-bit value.
        if (value_[field] > 0xFFFFFFFFull) {
            bad_ = true;
        }
    }

    void endLine() {
        // The digit counts tell a missing number from a zero: "a,,5" is rejected, while "a,0,0" is
        // a row.
        const bool row = !empty_ && !bad_ && commas_ == 2 && nameLen_ > 0 && digits_[0] > 0 && digits_[1] > 0;
        if (row) {
            // Only a further valid row counts as overflow; blank or malformed lines after a full
            // table do not.
            if (count_ == maxRows_) {
                overflow_ = true;
            } else {
                SidecarRow& r = rows_[count_++];
                // name_ carries no terminator. nameLen_ is at most 63, so the one added next
                // always fits.
                memcpy(r.name, name_, nameLen_);
                r.name[nameLen_] = '\0';
                r.offset = static_cast<u32>(value_[0]);
                r.size = static_cast<u32>(value_[1]);
            }
        }
        startLine();
    }

    SidecarRow* rows_;
    s32 maxRows_;
    s32 count_ = 0;
    bool overflow_ = false;
    bool empty_ = true;
    bool bad_ = false;
    int commas_ = 0;
    u32 nameLen_ = 0;
    char name_[SIDECAR_NAME_LEN];
    u32 digits_[2];
    u64 value_[2];
};

bool isRegularFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The first root holding `rel`, resolved into `out`; false when none does.
bool findInRoots(const char* rel, char* out, size_t n) {
    for (const char* root : kRoots) {
        char rooted[1024];
        snprintf(rooted, sizeof rooted, "%s%s", root, rel);
        const char* resolved = sysResolvePath(rooted);
        // snprintf returns the length it wanted, so a path too long for `out` counts as not found
        // instead of being used cut short.
        if (isRegularFile(resolved) && snprintf(out, n, "%s", resolved) < static_cast<int>(n)) {
            return true;
        }
    }
    return false;
}

bool readFull(int fd, u8* dst, u64 size) {
    u64 done = 0;
    // read may deliver less than asked, so the loop goes on until the size is reached. An
    // interrupted call is repeated; end of file before that point is a failure.
    while (done < size) {
        const ssize_t got = read(fd, dst + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<u64>(got);
    }
    return true;
}

// Parses the manifest file into the sidecar's rows; -1 when it cannot be opened, else the
// number of bytes read.
s64 parseManifestFile(Sidecar& sc, bool* overflow) {
    FILE* f = fopen(sc.manifestPath, "rbe");
    if (!f) {
        return -1;
    }
    ManifestParser parser(sc.rows, sc.kind->maxRows);
    char chunk[16384];
    s64 total = 0;
    size_t got;
    // Stops early on overflow. The total is used to tell an empty file from one without usable
    // rows.
    while (!parser.overflow() && (got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        parser.feed(chunk, got);
        total += static_cast<s64>(got);
    }
    fclose(f);
    if (!parser.overflow()) {
        parser.finish();
    }
    sc.count = parser.count();
    *overflow = parser.overflow();
    return total;
}

// Drops rows that point outside the blob; they would read whatever follows it.
void dropRowsOutsideBlob(Sidecar& sc) {
    // Compacts in place: `kept` never gets ahead of `i`, so no unread row is overwritten and file
    // order survives.
    s32 kept = 0;
    for (s32 i = 0; i < sc.count; i++) {
        const SidecarRow& r = sc.rows[i];
        // Summed in 64 bits, because offset 0xFFFFFFFF plus size 2 would wrap to 1 in 32 bits and
        // pass. A row may end exactly at the blob's end: in a 100-byte blob, 40 bytes at 60 stay
        // and 41 are dropped.
        if (static_cast<u64>(r.offset) + r.size > sc.reserved) {
            sysLogPrintf(LOG_ERROR, "%s: row %s (%u bytes at %u) runs past the %u-byte blob; ignored",
                         sc.kind->tag, r.name, r.size, r.offset, sc.reserved);
            continue;
        }
        sc.rows[kept++] = r;
    }
    sc.count = kept;
}

} // namespace

const char* sidecarRegionName(const u8* romImg) {
    if (!romImg) {
        return nullptr;
    }
    // The image must be at least 0x3F bytes long, as its length is not known here.
    switch (romImg[kCountryOffset]) {
    case 'J':
        return "jpn-final";
    case 'P':
        return "pal-final";
    case 'E':
        return "ntsc-final";
    default:
        return nullptr;
    }
}

// Rows come back unchecked against any blob size; that check belongs to sidecarLoad.
s32 sidecarParseManifest(const char* text, size_t len, SidecarRow* rows, s32 maxRows, int* overflow) {
    ManifestParser parser(rows, maxRows);
    parser.feed(text, len);
    if (!parser.overflow()) {
        parser.finish();
    }
    if (overflow) {
        *overflow = parser.overflow() ? 1 : 0;
    }
    return parser.count();
}

u32 sidecarReserve(Sidecar& sc, const u8* romImg) {
    // Cleared before the first early return, so a failed search leaves nothing from an earlier
    // one. Clearing patched also lets a newly loaded blob be patched in.
    sc.blobPath[0] = '\0';
    sc.manifestPath[0] = '\0';
    sc.reserved = 0;
    sc.base = 0;
    sc.count = 0;
    sc.loaded = false;
    sc.patched = false;

    const char* region = sidecarRegionName(romImg);
    if (!region) {
        return 0;
    }
    char rel[256];
    // For example "pccg-pal-final/pccg.bin".
    snprintf(rel, sizeof rel, "%s-%s/%s", sc.kind->tag, region, sc.kind->blobName);
    if (!findInRoots(rel, sc.blobPath, sizeof sc.blobPath)) {
        sysLogPrintf(LOG_WARNING, sc.kind->notFoundFmt, rel);
        return 0;
    }
    snprintf(rel, sizeof rel, "%s-%s/manifest.csv", sc.kind->tag, region);
    if (!findInRoots(rel, sc.manifestPath, sizeof sc.manifestPath)) {
        sysLogPrintf(LOG_ERROR, "%s: manifest.csv missing next to %s", sc.kind->tag, sc.blobPath);
        return 0;
    }
    // Opened here only to prove it can be read and to take its size; sidecarLoad opens it again
    // for the contents.
    const int fd = open(sc.blobPath, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        sysLogPrintf(LOG_ERROR, "%s: cannot open %s", sc.kind->tag, sc.blobPath);
        return 0;
    }
    close(fd);
    const u64 size = static_cast<u64>(st.st_size);
    // The limit also keeps the cast to 32 bits below lossless.
    if (size > kBlobMax) {
        sysLogPrintf(LOG_ERROR, "%s: %s is too large to map (%llu bytes)", sc.kind->tag, sc.blobPath,
                     static_cast<unsigned long long>(size));
        return 0;
    }
    // An empty blob gives 0, which callers and sidecarLoad treat like one that was not found.
    sc.reserved = static_cast<u32>(size);
    return sc.reserved;
}

int sidecarLoad(Sidecar& sc, uintptr_t at) {
    if (sc.reserved == 0) {
        return 0;
    }
    const int fd = open(sc.blobPath, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // The file must still have the reserved size, because only that much room was set aside at
    // `at`. A changed size is refused before any byte is written.
    const bool whole = fd >= 0 && fstat(fd, &st) == 0 && static_cast<u64>(st.st_size) == sc.reserved &&
                       readFull(fd, reinterpret_cast<u8*>(at), sc.reserved);
    if (fd >= 0) {
        close(fd);
    }
    if (!whole) {
        sysLogPrintf(LOG_ERROR, "%s: short read of %s", sc.kind->tag, sc.blobPath);
        return 0;
    }

    bool overflow = false;
    const s64 read = parseManifestFile(sc, &overflow);
    if (read < 0) {
        sysLogPrintf(LOG_ERROR, "%s: cannot open %s", sc.kind->tag, sc.manifestPath);
        return 0;
    }
    if (read == 0) {
        sysLogPrintf(LOG_ERROR, "%s: empty manifest %s", sc.kind->tag, sc.manifestPath);
        return 0;
    }
    // Not fatal: the first maxRows rows are kept and used.
    if (overflow) {
        sysLogPrintf(LOG_ERROR, "%s: manifest exceeds %d rows", sc.kind->tag, sc.kind->maxRows);
    }
    dropRowsOutsideBlob(sc);
    if (sc.count == 0) {
        sysLogPrintf(LOG_ERROR, "%s: no rows parsed from %s", sc.kind->tag, sc.manifestPath);
        return 0;
    }
    // Set only after every check has passed. A failure above may leave blob bytes in memory, but
    // the sidecar stays unloaded.
    sc.base = at;
    sc.loaded = true;
    sysLogPrintf(LOG_INFO, "%s: %d sidecars (%u bytes) at 0x%llX", sc.kind->tag, sc.count, sc.reserved,
                 static_cast<unsigned long long>(at));
    return 1;
}

void sidecarPatch(Sidecar& sc) {
    if (!sc.loaded || sc.patched) {
        return;
    }
    // Set before the search, so a partial match is not tried again on the next call.
    sc.patched = true;
    // The smaller of the two row counts bounds the search.
    s32 last = file_entry_max;
    if (last > static_cast<s32>(g_region.fileTableRows)) {
        last = static_cast<s32>(g_region.fileTableRows);
    }
    s32 matched = 0;
    for (s32 i = 0; i < sc.count; i++) {
        const SidecarRow& r = sc.rows[i];
        // These rows have no file-table entry, so they count as matched and are reached through
        // sidecarFind.
        if (sc.kind->kelmRows && strncmp(r.name, "kelm-", 5) == 0) {
            matched++;
            continue;
        }
        // Row 0 is left out. If the manifest repeats a name, the later row overwrites the earlier
        // one here, whereas sidecarFind returns the first.
        for (s32 row = 1; row < last; row++) {
            const char* name = file_resource_table[row].filename;
            if (name && strcmp(name, r.name) == 0) {
                // Address and size live in two tables sharing one index, so both must change
                // together. With base 0x10000000 and offset 0x200 the address becomes 0x10000200.
                file_resource_table[row].hw_address = static_cast<u32>(sc.base + r.offset);
                resource_lookup_data_array[row].rom_size = r.size;
                matched++;
                break;
            }
        }
    }
    if (matched == sc.count) {
        sysLogPrintf(LOG_INFO, sc.kind->patchedFmt, matched);
    } else {
        sysLogPrintf(LOG_WARNING, "%s: patched %d/%d manifest rows (table mismatch?)", sc.kind->tag, matched,
                     sc.count);
    }
}

// The pointer leads into the caller's row pool, so a later reserve and load can change what it
// shows.
const SidecarRow* sidecarFind(const Sidecar& sc, const char* name) {
    if (!sc.loaded || !name) {
        return nullptr;
    }
    for (s32 i = 0; i < sc.count; i++) {
        if (strcmp(sc.rows[i].name, name) == 0) {
            return &sc.rows[i];
        }
    }
    return nullptr;
}
