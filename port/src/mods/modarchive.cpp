// Mod archives: ZIP and 7z extraction under caps, and the candidate search.
#include "mods/modarchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "base/logtext.h"
#include "base/system.h"
#include "kelm/archivewrite.h"
#include "kelm/kelmarchive.h"

namespace {

// Unpacks a mod archive into a folder and then finds the one mod inside it. modArchiveExtract
// picks the route by suffix: a zip is parsed here, entry by entry from its central directory,
// while a 7z is listed and surveyed first and then handed to the kelmArchive functions. Both
// routes put names through nameShapeIsSafe and maNameIsSafe, count what they skip in maSkipped,
// and keep entry count, entry size and total size under the same caps. modArchiveFindCandidate
// searches the unpacked folder afterwards and uses the skip counts to explain an empty result.
// Failures come back as text through maReason.
constexpr size_t kPiece = 64 * 1024; // ZIP entries stream through pieces of this size
// The signatures are written as le32 returns them: the file bytes 50 4B 05 06 read as 0x06054B50.
constexpr uint32_t kSigEnd = 0x06054B50;
constexpr uint32_t kSigZip64Locator = 0x07064B50;
constexpr uint32_t kSigCentral = 0x02014B50;
constexpr uint32_t kSigLocal = 0x04034B50;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a plain
// int would run into the sign bit.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A string shorter than the suffix fails at n >= m, before s + n - m could point in front of its
// start.
bool endsWithNoCase(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcasecmp(s + n - m, suffix) == 0;
}

// Deleter for the unique_ptr in extractZip, so that its many early returns close the file.
// unique_ptr does not call it for a null pointer.
struct fileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// A short read counts as a failure, so after a true result the whole buffer holds file data.
bool readAt(FILE* f, uint64_t ofs, void* buf, size_t n) {
    return fseeko(f, off_t(ofs), SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

// The checks the callers make before the part rules: not empty, short enough, not rooted.
bool nameShapeIsSafe(const char* name) {
    // maNameIsSafe accepts an empty string and steps over leading separators, so both cases have
    // to be refused here. The strict < leaves room for the closing NUL in a buffer of
    // kModArchiveNameMax.
    size_t n = strlen(name);
    return n > 0 && n < kModArchiveNameMax && name[0] != '/' && name[0] != '\\';
}

// Windows reserves these names whatever extension follows, so only the stem is compared: "aux.txt"
// has a stem of 3 and matches, "auxiliary" has a stem of 9 and does not.
bool isDeviceName(const char* part, size_t len) {
    // The text before the part's first ".".
    size_t stem = 0;
    while (stem < len && part[stem] != '.') {
        stem++;
    }
    static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* d : kFixed) {
        if (stem == 3 && strncasecmp(part, d, 3) == 0) {
            return true;
        }
    }
    // A stem of exactly 4 makes part[3] its last character: "com1.bps" matches, while "com10" has
    // a stem of 5 and passes.
    if (stem == 4 && (strncasecmp(part, "COM", 3) == 0 || strncasecmp(part, "LPT", 3) == 0) &&
        part[3] >= '0' && part[3] <= '9') {
        return true;
    }
    return false;
}

// Control characters count as well, and so does a NUL inside the name, which is why the length is
// passed in and not measured with strlen.
bool hasNonAscii(const char* name, size_t len) {
    for (size_t i = 0; i < len; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c > 0x7E) {
            return true;
        }
    }
    return false;
}

// A name that is both non-ASCII and unsafe for another reason goes to nonAscii alone, so the two
// counters add up to the number of skipped entries.
void countSkipped(maSkipped* skipped, const char* name, size_t len) {
    if (skipped != nullptr) {
        (hasNonAscii(name, len) ? skipped->nonAscii : skipped->unsafe)++;
    }
}

} // namespace

// Without a buffer nothing is written, so callers need not test for one. Otherwise the text is cut
// to reasonN - 1 characters and ends in a NUL.
void maReason(char* reason, size_t reasonN, const char* fmt, ...) {
    if (reason == nullptr || reasonN == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(reason, reasonN, fmt, ap);
    va_end(ap);
}

// Checks the name part by part and splits at both kinds of slash, even where the host treats a
// backslash as an ordinary character. "mods\..\x" gives the parts "mods", ".." and "x" and fails
// at the second.
int maNameIsSafe(const char* name) {
    const char* p = name;
    while (*p != '\0') {
        while (*p == '/' || *p == '\\') {
            p++;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '\\') {
            unsigned char c = static_cast<unsigned char>(*p);
            // The colon in the set also refuses drive prefixes such as "C:". strchr would match a
            // zero character too, but the loop condition has ruled that out.
            if (c < 0x20 || c > 0x7E || strchr(":<>\"|?*", c) != nullptr) {
                return 0;
            }
            p++;
        }
        size_t len = size_t(p - start);
        // An empty part is left after a trailing separator, as in "folder/", and is no fault.
        if (len == 0) {
            continue;
        }
        // The trailing dot test is what refuses "." and "..", so no part can climb out of the
        // destination. Windows also drops trailing dots and spaces, which would let two different
        // names end up as one file.
        if (start[len - 1] == '.' || start[len - 1] == ' ' || isDeviceName(start, len)) {
            return 0;
        }
    }
    return 1;
}

// The minimum lengths demand a character before the suffix: ".zip" alone has 4 characters and is
// refused, "a.7z" has 4 and passes.
int modArchiveIsSupported(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    size_t n = strlen(path);
    return (n >= 5 && endsWithNoCase(path, ".zip")) || (n >= 4 && endsWithNoCase(path, ".7z"));
}

// ---- ZIP ----

namespace {

// Finds the end record, checks its fields and loads the central directory into cdirOut. The count
// and length are set on success only; extractZip tests the count against the real entries as it
// walks them.
int zOpenDirectory(FILE* f, uint64_t fileSize, std::vector<uint8_t>* cdirOut, uint32_t* numEntries,
                   uint32_t* cdirLenOut, char* reason, size_t reasonN) {
    // 22 bytes is an end record without a comment, the smallest zip possible. The check also keeps
    // tailLen - 22 below from wrapping.
    if (fileSize < 22) {
        maReason(reason, reasonN, "too small to be a zip");
        return 0;
    }
    // The end record can be followed by a comment of at most 65535 bytes, so it starts within this
    // tail. A 100-byte file gives a tail of 100 and a search that begins at 78.
    const size_t tailLen = size_t(std::min<uint64_t>(fileSize, 22 + 65535));
    std::vector<uint8_t> tail(tailLen);
    if (!readAt(f, fileSize - tailLen, tail.data(), tailLen)) {
        maReason(reason, reasonN, "could not read the end of the file");
        return 0;
    }
    size_t at = tailLen - 22;
    // Searches backwards, so the match nearest the end of the file wins. Since at never exceeds
    // tailLen - 22, the fixed fields read from e below lie inside the tail.
    for (;;) {
        if (le32(&tail[at]) == kSigEnd) {
            break;
        }
        if (at == 0) {
            // A zip that begins as one but has lost its end (the directory is written last).
            uint8_t sig[4];
            if (readAt(f, 0, sig, sizeof sig) && le32(sig) == kSigLocal) {
                maReason(reason, reasonN, "%s", kArchiveCutShort);
            } else {
                maReason(reason, reasonN, "has no zip directory (end-of-central-directory record not found)");
            }
            return 0;
        }
        at--;
    }
    const uint8_t* e = &tail[at];
    const uint16_t disk = le16(e + 4);
    const uint16_t cdDisk = le16(e + 6);
    const uint16_t count = le16(e + 10);
    const uint32_t cdSize = le32(e + 12);
    const uint32_t cdOfs = le32(e + 16);
    // A zip64 locator takes the 20 bytes directly before the end record. The all-ones values
    // tested with it are what zip64 leaves in fields too small for the real number.
    bool locator = at >= 20 && le32(&tail[at - 20]) == kSigZip64Locator;
    if (locator || count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOfs == 0xFFFFFFFF) {
        maReason(reason, reasonN, "is a zip64 archive (not supported)");
        return 0;
    }
    if (disk != 0 || cdDisk != 0) {
        maReason(reason, reasonN, "is a multi-disk archive (not supported)");
        return 0;
    }
    // Has to come before the assign below, otherwise a bad size field could ask for almost 4 GiB
    // of memory.
    if (cdSize > kModArchiveDirCap) {
        maReason(reason, reasonN, "central directory is %u bytes (cap %u)", cdSize, kModArchiveDirCap);
        return 0;
    }
    // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if (uint64_t(cdOfs) + cdSize > fileSize) {
        maReason(reason, reasonN, "central directory offset/size run past the file");
        return 0;
    }
    cdirOut->assign(cdSize, 0);
    if (cdSize > 0 && !readAt(f, cdOfs, cdirOut->data(), cdSize)) {
        maReason(reason, reasonN, "could not read the central directory");
        return 0;
    }
    *numEntries = count;
    *cdirLenOut = cdSize;
    return 1;
}

// Streams one entry into out through 64 KiB pieces, checking sizes and CRC as it goes.
int zExtractOne(FILE* f, const zEntry* e, int out, char* reason, size_t reasonN, uint32_t perCap) {
    // Method 0 is stored and 8 is deflate. Stored bytes are copied as they are, so their two sizes
    // have to be equal.
    if (e->method != 0 && e->method != 8) {
        maReason(reason, reasonN, "uses an unsupported compression method (%u)", e->method);
        return 0;
    }
    if (e->method == 0 && e->csize != e->usize) {
        maReason(reason, reasonN, "a stored entry's sizes disagree");
        return 0;
    }
    if (fseeko(f, off_t(e->dataOfs), SEEK_SET) != 0) {
        maReason(reason, reasonN, "compressed stream ends early (truncated)");
        return 0;
    }
    std::vector<uint8_t> in(kPiece), outBuf(kPiece);
    uint64_t inLeft = e->csize;
    uint64_t produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Never more than the directory claims (nor the entry cap): a stream that runs on is cut.
    const uint64_t limit = std::min<uint64_t>(perCap, e->usize);

    // Both methods deliver their bytes through here. The checks come before the write, so nothing
    // past the limit reaches the file: with a usize of 100000, a first piece of 65536 is written
    // and a second is refused at 131072. The CRC and the count move on only after a successful
    // write.
    auto emit = [&](const uint8_t* p, size_t n) {
        if (produced + n > perCap) {
            maReason(reason, reasonN, "inflates past the %u-byte entry cap", perCap);
            return false;
        }
        if (produced + n > limit) {
            maReason(reason, reasonN, "decoded size (%llu) does not match the directory (%u)",
                     static_cast<unsigned long long>(produced + n), e->usize);
            return false;
        }
        if (!archiveWriteAll(out, p, n)) {
            maReason(reason, reasonN, "a write failed");
            return false;
        }
        crc = crc32(crc, p, uInt(n));
        produced += n;
        return true;
    };

    if (e->method == 0) {
        while (inLeft > 0) {
            size_t n = size_t(std::min<uint64_t>(inLeft, kPiece));
            if (fread(in.data(), 1, n, f) != n) {
                maReason(reason, reasonN, "compressed stream ends early (truncated)");
                return 0;
            }
            inLeft -= n;
            if (!emit(in.data(), n)) {
                return 0;
            }
        }
    } else {
        z_stream zs{};
        // Negative window bits select raw deflate, the form a zip holds, without zlib header or
        // checksum; 15 stands for the full 32 KiB window.
        if (inflateInit2(&zs, -15) != Z_OK) {
            maReason(reason, reasonN, "could not start inflate");
            return 0;
        }
        // Calls inflateEnd on each way out of this block, error returns included. It may only be
        // set up once inflateInit2 has succeeded.
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
        bool ended = false;
        while (!ended) {
            if (zs.avail_in == 0) {
                if (inLeft == 0) {
                    maReason(reason, reasonN, "compressed stream ends early (truncated)");
                    return 0;
                }
                size_t n = size_t(std::min<uint64_t>(inLeft, kPiece));
                if (fread(in.data(), 1, n, f) != n) {
                    maReason(reason, reasonN, "compressed stream ends early (truncated)");
                    return 0;
                }
                inLeft -= n;
                zs.next_in = in.data();
                zs.avail_in = uInt(n);
            }
            zs.next_out = outBuf.data();
            zs.avail_out = uInt(kPiece);
            int rc = inflate(&zs, Z_NO_FLUSH);
            // The bytes of the final round still go through emit before the loop ends. Z_BUF_ERROR
            // reports a round without progress, not damaged data, so it is let through.
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                maReason(reason, reasonN, "compressed stream is corrupt");
                return 0;
            }
            size_t got = kPiece - zs.avail_out;
            if (got > 0 && !emit(outBuf.data(), got)) {
                return 0;
            }
        }
        // Leftover input means that csize is larger than the deflate stream: with a csize of 1000
        // and a stream that ends after 990 bytes, avail_in is 10.
        if (zs.avail_in != 0 || inLeft != 0) {
            maReason(reason, reasonN, "compressed stream did not end cleanly");
            return 0;
        }
    }
    // emit has already stopped output that is too long, so this catches output that is too short.
    if (produced != e->usize) {
        maReason(reason, reasonN, "decoded size (%llu) does not match the directory (%u)",
                 static_cast<unsigned long long>(produced), e->usize);
        return 0;
    }
    if (uint32_t(crc) != e->crc) {
        maReason(reason, reasonN, "CRC32 mismatch after decoding");
        return 0;
    }
    return 1;
}

// The path an entry name writes: its parts between separators of either kind.
std::string entryPath(const char* name) {
    // Empty parts vanish and either separator becomes "/", so "a//b" and "a\b" both give "a/b" and
    // count as the same file. Letter case is kept.
    std::string path;
    for (const char* p = name; *p != '\0';) {
        while (*p == '/' || *p == '\\') {
            p++;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '\\') {
            p++;
        }
        if (p > start) {
            path += path.empty() ? "" : "/";
            path.append(start, size_t(p - start));
        }
    }
    return path;
}

// Returns the number of files written or -1. Folders, links and unsafe names are passed over,
// while a corrupt entry, a password, a repeated path or a broken cap ends the whole extraction.
// The caller keeps ownership of destFd and closes it.
int extractZip(const char* path, int destFd, char* reason, size_t reasonN, maSkipped* skipped) {
    std::unique_ptr<FILE, fileCloser> f(fopen(path, "rb"));
    if (!f) {
        maReason(reason, reasonN, "could not open the file");
        return -1;
    }
    struct stat st;
    // Only a regular file has a size that the range checks below can rely on.
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        maReason(reason, reasonN, "could not read the file");
        return -1;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    std::vector<uint8_t> cdir;
    uint32_t count = 0, cdirLen = 0;
    if (!zOpenDirectory(f.get(), fileSize, &cdir, &count, &cdirLen, reason, reasonN)) {
        return -1;
    }
    if (count > kModArchiveMaxEntries) {
        maReason(reason, reasonN, "has %u entries (cap %u)", count, kModArchiveMaxEntries);
        return -1;
    }
    uint64_t pos = 0;
    uint64_t total = 0;
    int written = 0;
    std::set<std::string> names; // the paths written, as the file system sees them
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* h = cdir.data() + pos;
        // The length test comes first, so h is read only when the 46 fixed bytes lie inside the
        // directory. A count that promises more entries than the directory holds ends here too.
        if (pos + 46 > cdirLen || le32(h) != kSigCentral) {
            maReason(reason, reasonN, "central directory entry %u is corrupt", i);
            return -1;
        }
        const uint16_t madeBy = le16(h + 4);
        const uint16_t flags = le16(h + 8);
        const uint16_t nameLen = le16(h + 28);
        const uint16_t extraLen = le16(h + 30);
        const uint16_t commentLen = le16(h + 32);
        const uint32_t extAttr = le32(h + 38);
        zEntry e{};
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.csize = le32(h + 20);
        e.usize = le32(h + 24);
        e.localOfs = le32(h + 42);
        // All-ones sizes or offsets are zip64 markers whose real values would stand in the extra
        // field, which is not read here.
        if (nameLen == 0 || nameLen >= kModArchiveNameMax || pos + 46 + nameLen > cdirLen ||
            e.csize == 0xFFFFFFFF || e.usize == 0xFFFFFFFF || e.localOfs == 0xFFFFFFFF) {
            maReason(reason, reasonN, "central directory entry %u is corrupt", i);
            return -1;
        }
        memcpy(e.name, h + 46, nameLen);
        e.name[nameLen] = '\0';
        // Steps to the next entry before any continue below, so a skipped entry cannot hold up the
        // walk.
        pos += 46 + uint64_t(nameLen) + extraLen + commentLen;

        const char last = e.name[nameLen - 1];
        e.isDir = last == '/' || last == '\\';
        // A high byte of 3 means made on Unix, where the upper half of extAttr is the file mode. A
        // link of mode 0xA1FF has extAttr 0xA1FF0000, and the mask leaves 0xA000, the link type.
        const bool unixLink = (madeBy >> 8) == 3 && ((extAttr >> 16) & 0xF000) == 0xA000;
        // Neither kind is added to the written or the skipped count, and an empty folder in the
        // zip leaves nothing behind.
        if (e.isDir || unixLink) {
            continue;
        }
        // Bit 0: the entry's data is behind a password; without it the bytes are noise.
        if (flags & 1) {
            maReason(reason, reasonN, "%s", kArchiveEncrypted);
            return -1;
        }
        // A NUL inside the stored name would cut it short ("mod.bps\0.txt" written as "mod.bps").
        if (memchr(h + 46, 0, nameLen) != nullptr || !nameShapeIsSafe(e.name) || !maNameIsSafe(e.name)) {
            // The raw bytes and their length are used here, not e.name, so that text behind an
            // embedded NUL is not lost. A skipped entry is not held against the size caps.
            sysLogPrintf(LOG_WARNING, "modarchive: skipping %s in %s (unsafe name)",
                         logEscapeN(reinterpret_cast<const char*>(h + 46), nameLen).c_str(),
                         logEscape(path).c_str());
            countSkipped(skipped, reinterpret_cast<const char*>(h + 46), nameLen);
            continue;
        }
        // A second entry of the same path would silently replace the first.
        if (!names.insert(entryPath(e.name)).second) {
            maReason(reason, reasonN, "holds two entries named %s", e.name);
            return -1;
        }
        if (e.usize > kModArchiveEntryCap) {
            maReason(reason, reasonN, "%s claims %u bytes (cap %u)", e.name, e.usize, kModArchiveEntryCap);
            return -1;
        }
        // Adding the claimed size is enough, because zExtractOne fails unless the output matches
        // it exactly. Four entries of 32 MiB just fit the 128 MiB cap; one more byte does not.
        if (total + e.usize > kModArchiveTotalCap) {
            maReason(reason, reasonN, "unpacks past the %u-byte total cap", kModArchiveTotalCap);
            return -1;
        }
        uint8_t local[30];
        if (uint64_t(e.localOfs) + 30 > fileSize || !readAt(f.get(), e.localOfs, local, 30) ||
            le32(local) != kSigLocal) {
            maReason(reason, reasonN, "%s has no valid local header", e.name);
            return -1;
        }
        // The lengths come from the local header, whose extra field can differ in size from the
        // one in the directory. With localOfs 0, a 7-byte name and no extra field, the data starts
        // at 37.
        e.dataOfs = uint64_t(e.localOfs) + 30 + le16(local + 26) + le16(local + 28);
        if (e.dataOfs + e.csize > fileSize) {
            maReason(reason, reasonN, "%s's data runs past the file", e.name);
            return -1;
        }
        int out = archiveCreateFile(destFd, e.name);
        if (out < 0) {
            maReason(reason, reasonN, "could not write %s", e.name);
            return -1;
        }
        // zExtractOne does not mention the entry's name, so its text is collected here and wrapped
        // as in "mod.bps (CRC32 mismatch after decoding)".
        char why[160] = "";
        int ok = zExtractOne(f.get(), &e, out, why, sizeof why, kModArchiveEntryCap);
        close(out);
        if (!ok) {
            // Takes away the partly written file, so a failed entry is not left looking like a
            // finished one.
            archiveRemoveFile(destFd, e.name);
            maReason(reason, reasonN, "%s (%s)", e.name, why);
            return -1;
        }
        written++;
        total += e.usize;
    }
    return written;
}

// ---- 7z ----

void sevenZTallyFn(const char* name, u64 size, void* arg) {
    sevenZTally* t = static_cast<sevenZTally*>(arg);
    t->count++;
    t->total += size;
    if (size > kModArchiveEntryCap && !t->overEntry) {
        t->overEntry = 1;
        snprintf(t->overName, sizeof t->overName, "%s", name);
    }
}

// The listing's tally and the paths it saw, for an entry that would replace another.
struct sevenZListing {
    sevenZTally tally;
    std::set<std::string> paths; // as the file system sees them
    bool twice;
    char twiceName[kModArchiveNameMax];
};

// The tally comes before the name checks, so entries that will be skipped still count towards the
// caps. The zip route differs: there a skipped entry's size is not added.
void sevenZListFn(const char* name, u64 size, void* arg) {
    sevenZListing* l = static_cast<sevenZListing*>(arg);
    sevenZTallyFn(name, size, &l->tally);
    // Unsafe names are skipped at extraction, so they replace nothing.
    if (l->twice || !nameShapeIsSafe(name) || !maNameIsSafe(name)) {
        return;
    }
    if (!l->paths.insert(entryPath(name)).second) {
        l->twice = true;
        snprintf(l->twiceName, sizeof l->twiceName, "%s", name);
    }
}

// Must apply the same two checks as sevenZListFn, since the search for repeated paths covers just
// the names that are let through here. arg is the caller's maSkipped and may be null.
int sevenZFilterSafe(const char* name, void* arg) {
    if (!nameShapeIsSafe(name) || !maNameIsSafe(name)) {
        sysLogPrintf(LOG_WARNING, "modarchive: skipping %s (unsafe name)", logEscape(name).c_str());
        countSkipped(static_cast<maSkipped*>(arg), name, strlen(name));
        return 0;
    }
    return 1;
}

// Goes through the archive three times, to list names, to survey totals and to extract, so caps
// and repeated paths are judged before the extraction starts.
int extract7z(const char* path, const char* destDir, char* reason, size_t reasonN, maSkipped* skipped) {
    sevenZListing listing{};
    const sevenZTally& t = listing.tally;
    kelmarchivesurvey s{};
    if (kelmArchiveList(path, sevenZListFn, &listing) < 0 || kelmArchiveSurvey(path, &s) < 0) {
        if (kelmArchiveLastCause() != KELMARCHIVE_OTHER) {
            maReason(reason, reasonN, "%s", kelmArchiveLastError());
        } else {
            maReason(reason, reasonN, "could not read the archive's directory: %s", kelmArchiveLastError());
        }
        return -1;
    }
    if (s.encryptedBlocks != 0) {
        maReason(reason, reasonN, "%s", kArchiveEncrypted);
        return -1;
    }
    // Entries the listing cannot name count too, and so do the blocks' own unpacked sizes:
    // the caps bound what would be decoded, not only what is listed.
    const uint32_t count = std::max(t.count, s.files);
    // If the listed entries add up to 10 MiB but the blocks unpack to 200 MiB, total is 200 MiB
    // and the 128 MiB cap refuses the archive.
    const uint64_t total = std::max({t.total, s.total, s.blocksTotal});
    if (count > kModArchiveMaxEntries) {
        maReason(reason, reasonN, "has %u entries (cap %u)", count, kModArchiveMaxEntries);
        return -1;
    }
    if (t.overEntry) {
        maReason(reason, reasonN, "%s is over the %u-byte entry cap", t.overName, kModArchiveEntryCap);
        return -1;
    }
    // Reached when the survey met an oversized entry that the listing did not report, so there is
    // no name to print.
    if (s.largestEntry > kModArchiveEntryCap) {
        maReason(reason, reasonN, "%s is over the %u-byte entry cap", "an entry without a usable name",
                 kModArchiveEntryCap);
        return -1;
    }
    if (total > kModArchiveTotalCap) {
        maReason(reason, reasonN, "unpacks to %llu bytes (cap %u)", static_cast<unsigned long long>(total),
                 kModArchiveTotalCap);
        return -1;
    }
    // A second entry of the same path would silently replace the first.
    if (listing.twice) {
        maReason(reason, reasonN, "holds two entries named %s", listing.twiceName);
        return -1;
    }
    int n = kelmArchiveExtractLimited(path, destDir, sevenZFilterSafe, skipped, kModArchiveTotalCap);
    if (n < 0) {
        maReason(reason, reasonN, "a block would not decode: %s", kelmArchiveLastError());
        return n;
    }
    return n;
}

// ---- candidate search ----

bool holdsManifest(const std::string& dir) {
    // lstat does not follow a link in the last part of the path, so a mod.json that is a symbolic
    // link does not count.
    struct stat st;
    return lstat((dir + "/.import/mod.json").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// n keeps counting past the 8 stored slots so that the message can give the full number; code that
// reads kind or path has to stay below 8.
void addCandidate(maCandList* c, int kind, const std::string& path) {
    if (c->n < 8) {
        c->kind[c->n] = kind;
        snprintf(c->path[c->n], sizeof c->path[c->n], "%s", path.c_str());
    }
    c->n++;
}

// Entries of dir in byte order (the file system's order is not stable).
std::vector<std::string> sortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened looks the same as an empty one.
    if (d == nullptr) {
        return names;
    }
    while (dirent* de = readdir(d)) {
        // Leaves out "." and "..", and hidden names such as ".import", which holdsManifest looks
        // up by path instead.
        if (de->d_name[0] != '.') {
            names.emplace_back(de->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// depth1 is the number of folder levels that may still be entered. Started with 1, it finds files
// in root and its direct subfolders, and mod folders down to root/a/b. Links are neither followed
// nor offered.
void maScanDir(const std::string& dir, int depth1, modarchiveiscandidatefn isCandidate, void* arg,
               maCandList* c) {
    for (const auto& name : sortedEntries(dir)) {
        const std::string p = dir + "/" + name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            if (isCandidate != nullptr && isCandidate(name.c_str(), arg)) {
                addCandidate(c, 1, p);
            }
        } else if (S_ISDIR(st.st_mode)) {
            // A prepared mod folder is one candidate and is not entered, so patch files inside it
            // do not count as further ones.
            if (holdsManifest(p)) {
                addCandidate(c, 2, p);
            } else if (depth1 > 0) {
                maScanDir(p, depth1 - 1, isCandidate, arg, c);
            }
        }
    }
}

} // namespace

int modArchiveExtract(const char* path, const char* destDir, char* reason, size_t reasonN,
                      maSkipped* skipped) {
    if (!modArchiveIsSupported(path) || destDir == nullptr) {
        maReason(reason, reasonN, "not a .zip or .7z");
        return -1;
    }
    int destFd = archiveOpenDestFolder(destDir);
    if (destFd < 0) {
        maReason(reason, reasonN, "could not write %s", destDir);
        return -1;
    }
    int n;
    if (!endsWithNoCase(path, ".zip")) {
        // The 7z route takes the folder by path; opening it above still makes a folder that cannot
        // be opened fail alike for both formats.
        close(destFd);
        return extract7z(path, destDir, reason, reasonN, skipped);
    }
    n = extractZip(path, destFd, reason, reasonN, skipped);
    close(destFd);
    return n;
}

int modArchiveFindCandidate(const char* root, modarchiveiscandidatefn isCandidate, void* arg, char* out,
                            size_t outN, char* why, size_t whyN, const maSkipped* skipped) {
    maCandList c{};
    // A manifest directly in root makes root itself the candidate, and the scan is left out.
    if (holdsManifest(root)) {
        addCandidate(&c, 2, root);
    } else {
        maScanDir(root, 1, isCandidate, arg, &c);
    }
    if (c.n == 1) {
        if (out != nullptr && outN > 0) {
            snprintf(out, outN, "%s", c.path[0]);
        }
        return c.kind[0];
    }
    if (c.n == 0) {
        const uint32_t nonAscii = skipped != nullptr ? skipped->nonAscii : 0;
        const uint32_t unsafe = skipped != nullptr ? skipped->unsafe : 0;
        const uint32_t all = nonAscii + unsafe;
        // What was skipped may well be what was looked for: say so rather than "nothing inside".
        if (all == 0) {
            maReason(why, whyN, "no patch/.z64 file or mod folder (.import/mod.json) found inside");
        } else if (unsafe == 0) {
            maReason(
                why, whyN,
                "no patch/.z64 file or mod folder (.import/mod.json) found inside: %u %s skipped for names "
                "outside plain ASCII; rename them in plain ASCII and pack the archive again",
                all, all == 1 ? "entry was" : "entries were");
        } else {
            char ascii[48] = "";
            // With nonAscii 2 and unsafe 1 the message says that 3 entries were skipped for unsafe
            // names (2 outside plain ASCII).
            if (nonAscii != 0) {
                snprintf(ascii, sizeof ascii, " (%u outside plain ASCII)", nonAscii);
            }
            maReason(
                why, whyN,
                "no patch/.z64 file or mod folder (.import/mod.json) found inside: %u %s skipped for unsafe "
                "names%s; rename them and pack the archive again",
                all, all == 1 ? "entry was" : "entries were", ascii);
        }
        return 0;
    }
    std::string list;
    // Naming at most six keeps i inside the eight stored paths, however large c.n has grown.
    for (int i = 0; i < c.n && i < 6; i++) {
        const char* base = strrchr(c.path[i], '/');
        base = base != nullptr ? base + 1 : c.path[i];
        if (!list.empty()) {
            list += ", ";
        }
        list += "'";
        list += base;
        list += "'";
    }
    if (list.size() > 399) {
        list.resize(399);
    }
    // With 9 candidates, six are named and the list ends in "and 3 more".
    if (c.n > 6) {
        maReason(why, whyN, "found %d candidates (%s and %d more); the archive must hold exactly one", c.n,
                 list.c_str(), c.n - 6);
    } else {
        maReason(why, whyN, "found %d candidates (%s); the archive must hold exactly one", c.n, list.c_str());
    }
    return 0;
}
