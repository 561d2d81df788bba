// 7z archives through the LZMA SDK: listing, finding, and one ordered pass of extraction.
#include "kelm/kelmarchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "7z.h"
#include "7zCrc.h"
#include "7zFile.h"
#include "Alloc.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"
#include "base/logtext.h"
#include "base/system.h"
#include "kelm/archivewrite.h"

std::atomic<int> g_ArchiveProgressDone{0};
std::atomic<int> g_ArchiveProgressTotal{0};

namespace {

constexpr size_t kLookSize = 256 * 1024;     // input looked at per decoding step
constexpr size_t kWindowSize = 1024 * 1024;  // decoded bytes per step
constexpr u64 kMaxDictionary = 256ull << 20; // larger dictionaries fail the block
constexpr size_t kNameMax = 512;             // names of 512 or more characters are unusable
constexpr u32 kMethodLzma = 0x030101;
constexpr u32 kMethodLzma2 = 0x21;

constexpr size_t kHeaderBlockCap = 16u << 20; // one block of an archive's headers
constexpr size_t kHeaderLiveCap = 64u << 20;  // all that reading the headers holds at once

std::atomic<u64> s_decodedBytes{0};
thread_local char t_lastError[256];

// The allocator the SDK reads an archive's headers with. A header block is a few bytes per
// entry, so a block or a sum far above what any real archive needs is refused before it is
// allocated: a small archive whose encoded header declares gigabytes is turned away without
// the memory ever being taken.
struct headerAlloc {
    ISzAlloc vt; // first, so the SDK's pointer is this record's
    size_t live;
    size_t refused; // the largest request refused, 0 when none was
};

constexpr size_t kAllocPrefix = 16; // keeps each block's size, and malloc's alignment

void* headerAllocAlloc(ISzAllocPtr p, size_t size) {
    auto* a = reinterpret_cast<headerAlloc*>(const_cast<ISzAlloc*>(p));
    if (size == 0) {
        return nullptr;
    }
    if (size > kHeaderBlockCap || size > kHeaderLiveCap - std::min(a->live, kHeaderLiveCap)) {
        a->refused = std::max(a->refused, size);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(malloc(size + kAllocPrefix));
    if (block == nullptr) {
        return nullptr;
    }
    memcpy(block, &size, sizeof size);
    a->live += size;
    return block + kAllocPrefix;
}

void headerAllocFree(ISzAllocPtr p, void* address) {
    if (address == nullptr) {
        return;
    }
    auto* a = reinterpret_cast<headerAlloc*>(const_cast<ISzAlloc*>(p));
    auto* block = static_cast<unsigned char*>(address) - kAllocPrefix;
    size_t size;
    memcpy(&size, block, sizeof size);
    a->live -= size;
    free(block);
}

void setLastError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void setLastError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(t_lastError, sizeof t_lastError, fmt, ap);
    va_end(ap);
}

thread_local int t_lastCause = KELMARCHIVE_OTHER;

// ---- why an archive does not open ----
// The SDK answers "unsupported" or "input ends" without saying what: these read just enough of
// the format to tell the two causes a user can act on from a damaged archive.

constexpr u32 kMethodAes = 0x06F10701;
constexpr size_t kSignatureSize = 32;
constexpr u64 kDiagnoseHeaderMax = 1u << 20; // a larger next header is not looked into
const Byte kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

struct rawReader {
    const Byte* p;
    const Byte* end;
    bool bad;
    Byte byte() {
        if (p >= end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    // A 7z number: the high bits of the first byte say how many bytes follow.
    u64 number() {
        const Byte first = byte();
        u64 value = 0;
        Byte mask = 0x80;
        for (int i = 0; i < 8; i++) {
            if ((first & mask) == 0) {
                return value | (u64(first & (mask - 1)) << (8 * i));
            }
            value |= u64(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    void skip(u64 n) {
        if (n > u64(end - p)) {
            bad = true;
            p = end;
        } else {
            p += n;
        }
    }
};

// 1 when the coders of the folder at r include the AES coder; r moves past the coders only.
bool folderCodersEncrypt(rawReader* r) {
    const u64 coders = r->number();
    bool aes = false;
    for (u64 i = 0; i < coders && i < 64 && !r->bad; i++) {
        const Byte flags = r->byte();
        u64 id = 0;
        for (int k = 0; k < (flags & 0x0F); k++) {
            id = (id << 8) | r->byte();
        }
        aes |= id == kMethodAes;
        if (flags & 0x10) {
            r->number();
            r->number();
        }
        if (flags & 0x20) {
            r->skip(r->number());
        }
    }
    return aes && !r->bad;
}

// Digests of n streams: a defined-all byte or a bit per stream, then 4 bytes per defined one.
void skipDigests(rawReader* r, u64 n) {
    u64 defined = n;
    if (r->byte() == 0) {
        defined = 0;
        for (u64 i = 0; i < (n + 7) / 8 && !r->bad; i++) {
            defined += u64(__builtin_popcount(r->byte()));
        }
    }
    r->skip(defined * 4);
}

// 1 when an encoded header (the headers packed, and encrypted when a password hid the names)
// is decoded with the AES coder.
bool encodedHeaderEncrypts(const Byte* p, size_t n) {
    rawReader r{p, p + n, false};
    if (r.byte() != 0x17) {
        return false;
    }
    u64 packStreams = 0;
    for (int section = 0; section < 2 && !r.bad; section++) {
        const u64 id = r.number();
        if (id == 0x06) { // pack info
            r.number();
            packStreams = r.number();
            for (u64 prop = r.number(); prop != 0 && !r.bad; prop = r.number()) {
                if (prop == 0x09) {
                    for (u64 i = 0; i < packStreams && !r.bad; i++) {
                        r.number();
                    }
                } else if (prop == 0x0A) {
                    skipDigests(&r, packStreams);
                } else {
                    return false;
                }
            }
        } else if (id == 0x07) { // unpack info: the folders
            if (r.number() != 0x0B) {
                return false;
            }
            // The headers are one folder: its coders are all that is looked at.
            const u64 folders = r.number();
            return folders != 0 && r.byte() == 0 && folderCodersEncrypt(&r);
        } else {
            return false;
        }
    }
    return false;
}

u64 le64At(const Byte* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; i--) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Why an archive the SDK refused does not open: cut short, encrypted headers, or neither.
int diagnoseOpen(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        return KELMARCHIVE_OTHER;
    }
    int cause = KELMARCHIVE_OTHER;
    Byte head[kSignatureSize];
    const size_t got = fread(head, 1, sizeof head, f);
    struct stat st;
    const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const u64 size = sized ? u64(st.st_size) : 0;
    const bool magic = got > 0 && memcmp(head, kSignature, std::min(got, sizeof kSignature)) == 0;
    if (sized && magic && got < kSignatureSize) {
        cause = KELMARCHIVE_CUT_SHORT;
    } else if (sized && magic) {
        const u64 nextOffset = le64At(head + 12);
        const u64 nextSize = le64At(head + 20);
        const u64 rest = size - kSignatureSize;
        if (nextOffset > rest || nextSize > rest - nextOffset) {
            cause = KELMARCHIVE_CUT_SHORT;
        } else if (nextSize <= kDiagnoseHeaderMax) {
            std::vector<Byte> next(static_cast<size_t>(nextSize));
            if (fseeko(f, off_t(kSignatureSize + nextOffset), SEEK_SET) == 0 &&
                fread(next.data(), 1, next.size(), f) == next.size() &&
                encodedHeaderEncrypts(next.data(), next.size())) {
                cause = KELMARCHIVE_ENCRYPTED;
            }
        }
    }
    fclose(f);
    return cause;
}

struct archive7z {
    CFileInStream file;
    CLookToRead2 look;
    CSzArEx db;
    headerAlloc header; // the database and the header reading
    ISzAlloc allocMain; // whole-block output
    ISzAlloc allocTemp; // the decoders of a whole block
};

void crcTableOnce() {
    static std::once_flag once;
    std::call_once(once, [] { CrcGenerateTable(); });
}

int archive7zOpen(archive7z* a, const char* path) {
    t_lastError[0] = '\0';
    t_lastCause = KELMARCHIVE_OTHER;
    a->header = {{headerAllocAlloc, headerAllocFree}, 0, 0};
    a->allocMain = g_Alloc;
    a->allocTemp = g_Alloc;
    File_Construct(&a->file.file);
    if (InFile_Open(&a->file.file, path) != 0) {
        setLastError("the file does not open");
        return 0;
    }
    FileInStream_CreateVTable(&a->file);
    a->file.wres = 0;
    LookToRead2_CreateVTable(&a->look, False);
    a->look.buf = static_cast<Byte*>(malloc(kLookSize));
    a->look.bufSize = kLookSize;
    a->look.realStream = &a->file.vt;
    LookToRead2_INIT(&a->look);
    crcTableOnce();
    SzArEx_Init(&a->db);
    SRes res = a->look.buf == nullptr ? SRes(SZ_ERROR_MEM)
                                      : SzArEx_Open(&a->db, &a->look.vt, &a->header.vt, &a->header.vt);
    if (res != SZ_OK) {
        if (a->header.refused != 0) {
            setLastError("its headers ask for a %zu-byte block (headers are held to %zu bytes)",
                         a->header.refused,
                         a->header.refused > kHeaderBlockCap ? kHeaderBlockCap : kHeaderLiveCap);
            sysLogPrintf(LOG_WARNING, "kelmarchive: %s refused: %s", logEscape(path).c_str(), t_lastError);
        } else {
            t_lastCause = diagnoseOpen(path);
            if (t_lastCause == KELMARCHIVE_CUT_SHORT) {
                setLastError("%s", kArchiveCutShort);
            } else if (t_lastCause == KELMARCHIVE_ENCRYPTED) {
                setLastError("%s", kArchiveEncrypted);
            } else {
                setLastError("not a 7z archive (reader error %d)", int(res));
            }
        }
        SzArEx_Free(&a->db, &a->header.vt);
        File_Close(&a->file.file);
        free(a->look.buf);
        return 0;
    }
    return 1;
}

void archive7zClose(archive7z* a) {
    SzArEx_Free(&a->db, &a->header.vt);
    File_Close(&a->file.file);
    free(a->look.buf);
}

// The entry's name in 8 bits, every UTF-16 unit above 127 becoming "_"; 0 when it is too long.
int archive7zName(const CSzArEx* db, u32 i, char* out) {
    size_t len = SzArEx_GetFileNameUtf16(db, i, nullptr);
    if (len == 0 || len > kNameMax) {
        return 0;
    }
    UInt16 wide[kNameMax];
    SzArEx_GetFileNameUtf16(db, i, wide);
    for (size_t k = 0; k < len; k++) {
        out[k] = wide[k] > 127 ? '_' : char(wide[k]);
    }
    out[len - 1] = '\0';
    return 1;
}

int archiveNameIsSafe(const char* name) {
    size_t n = strlen(name);
    if (n == 0 || n >= kNameMax || name[0] == '/' || name[0] == '\\') {
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || strchr(":<>\"|?*", c) != nullptr) {
            return 0;
        }
        // A part may not end in "." or a space: that refuses "." and "..".
        bool partEnds = i + 1 == n || name[i + 1] == '/' || name[i + 1] == '\\';
        if (partEnds && (c == '.' || c == ' ')) {
            return 0;
        }
    }
    return 1;
}

// A link stored with its Unix mode, or a reparse point: never written out.
bool entryIsLink(const CSzArEx* db, u32 i) {
    if (!SzBitWithVals_Check(&db->Attribs, i)) {
        return false;
    }
    u32 attrib = db->Attribs.Vals[i];
    if (attrib & 0x400) {
        return true;
    }
    return (attrib & 0x8000) && ((attrib >> 16) & 0xF000) == 0xA000;
}

bool caseFoldEqual(char a, char b) {
    if (a == '\\') {
        a = '/';
    }
    if (b == '\\') {
        b = '/';
    }
    if (a >= 'A' && a <= 'Z') {
        a = char(a - 'A' + 'a');
    }
    if (b >= 'A' && b <= 'Z') {
        b = char(b - 'A' + 'a');
    }
    return a == b;
}

bool nameContains(const char* name, const char* needle) {
    size_t n = strlen(name), m = strlen(needle);
    for (size_t i = 0; i + m <= n; i++) {
        size_t k = 0;
        while (k < m && caseFoldEqual(name[i + k], needle[k])) {
            k++;
        }
        if (k == m) {
            return true;
        }
    }
    return false;
}

// One entry of a block, as the extraction plans it.
struct blockEntry {
    u32 index;
    u64 size;
    bool write; // wanted, safe and not a link
    std::string name;
};

struct extraction {
    archive7z* a;
    const char* path;
    const char* destDir;
    int destFd;
    int written;
    bool strict; // an entry that cannot be extracted fails its block
};

const char* sdkErrorText(SRes res) {
    switch (res) {
    case SZ_ERROR_DATA:
        return "its data is corrupt";
    case SZ_ERROR_CRC:
        return "it fails its CRC check";
    case SZ_ERROR_UNSUPPORTED:
        return "its compression method is not supported";
    case SZ_ERROR_MEM:
        return "out of memory";
    case SZ_ERROR_INPUT_EOF:
    case SZ_ERROR_READ:
        return "its data ends early";
    default:
        return "the decoder failed";
    }
}

// Opens the output of a planned entry; -1 (logged) when it cannot be written.
int archive7zOpenEntry(extraction* x, const blockEntry& e) {
    int fd = archiveCreateFile(x->destFd, e.name.c_str());
    if (fd < 0) {
        sysLogPrintf(LOG_ERROR, "kelmarchive: could not write %s/%s", logEscape(x->destDir).c_str(),
                     logEscape(e.name.c_str()).c_str());
        setLastError("could not write %s", e.name.c_str());
        return -1;
    }
    g_ArchiveProgressDone.fetch_add(1, std::memory_order_relaxed);
    return fd;
}

// The dictionary a single-coder block needs, or 0 when the block is not streamable; -1 when its
// properties fail the block.
s64 streamDictionary(const CSzCoderInfo& coder, const Byte* props) {
    if (coder.MethodID == kMethodLzma && coder.PropsSize == 5) {
        return s64(u32(props[1]) | (u32(props[2]) << 8) | (u32(props[3]) << 16) | (u32(props[4]) << 24));
    }
    if (coder.MethodID == kMethodLzma2 && coder.PropsSize == 1) {
        u32 p = props[0];
        if (p > 40) {
            return -1;
        }
        return s64((u64(2) + (p % 2)) << (p / 2 + 11));
    }
    return 0;
}

struct streamDecoder {
    bool lzma2;
    CLzmaDec lzma;
    CLzma2Dec lzma2dec;
};

// Streams one LZMA or LZMA2 block, writing wanted entries as their bytes pass; 0 on failure.
int decodeStreamed(extraction* x, u32 f, const CSzCoderInfo& coder, const Byte* props,
                   std::vector<blockEntry>& entries) {
    CSzArEx* db = &x->a->db;
    const u32 packIndex = db->db.FoStartPackStreamIndex[f];
    const u64 packPos = db->dataPos + db->db.PackPositions[packIndex];
    u64 packLeft = db->db.PackPositions[packIndex + 1] - db->db.PackPositions[packIndex];
    u64 unpackLeft = SzAr_GetFolderUnpackSize(&db->db, f);
    if (LookInStream_SeekTo(&x->a->look.vt, packPos) != SZ_OK) {
        return 0;
    }
    std::vector<Byte> window(kWindowSize);
    streamDecoder dec{};
    dec.lzma2 = coder.MethodID == kMethodLzma2;
    if (dec.lzma2) {
        Lzma2Dec_Construct(&dec.lzma2dec);
        if (Lzma2Dec_Allocate(&dec.lzma2dec, props[0], &g_Alloc) != SZ_OK) {
            return 0;
        }
        Lzma2Dec_Init(&dec.lzma2dec);
    } else {
        LzmaDec_Construct(&dec.lzma);
        if (LzmaDec_Allocate(&dec.lzma, props, 5, &g_Alloc) != SZ_OK) {
            return 0;
        }
        LzmaDec_Init(&dec.lzma);
    }

    int remaining = 0;
    for (const auto& e : entries) {
        remaining += e.write ? 1 : 0;
    }
    size_t k = 0;
    int fd = -1;
    u64 left = 0;
    u32 crc = CRC_INIT_VAL;
    bool ok = true;

    auto startEntry = [&]() {
        left = entries[k].size;
        crc = CRC_INIT_VAL;
        fd = entries[k].write ? archive7zOpenEntry(x, entries[k]) : -1;
    };
    // Closes every complete entry (size 0 included) and opens the next; false on a bad CRC.
    auto settle = [&]() {
        while (k < entries.size() && left == 0) {
            const blockEntry& e = entries[k];
            if (fd >= 0) {
                close(fd);
                fd = -1;
                if (SzBitWithVals_Check(&db->CRCs, e.index) &&
                    CRC_GET_DIGEST(crc) != db->CRCs.Vals[e.index]) {
                    sysLogPrintf(LOG_ERROR, "kelmarchive: %s in %s fails its CRC check",
                                 logEscape(e.name.c_str()).c_str(), logEscape(x->path).c_str());
                    setLastError("%s fails its CRC check", e.name.c_str());
                    archiveRemoveFile(x->destFd, e.name.c_str());
                    return false;
                }
                x->written++;
            }
            if (e.write) {
                remaining--;
            }
            k++;
            if (k < entries.size()) {
                startEntry();
            }
        }
        return true;
    };

    if (!entries.empty()) {
        startEntry();
        ok = settle();
    }
    while (ok && remaining > 0 && unpackLeft > 0) {
        const void* in = nullptr;
        size_t inAvail = size_t(std::min<u64>(packLeft, kLookSize));
        if (inAvail > 0 && (ILookInStream_Look(&x->a->look.vt, &in, &inAvail) != SZ_OK || inAvail == 0)) {
            setLastError("its data ends early");
            ok = false;
            break;
        }
        SizeT inLen = inAvail;
        SizeT outLen = SizeT(std::min<u64>(unpackLeft, kWindowSize));
        ELzmaStatus status;
        SRes res = dec.lzma2
                       ? Lzma2Dec_DecodeToBuf(&dec.lzma2dec, window.data(), &outLen,
                                              static_cast<const Byte*>(in), &inLen, LZMA_FINISH_ANY, &status)
                       : LzmaDec_DecodeToBuf(&dec.lzma, window.data(), &outLen, static_cast<const Byte*>(in),
                                             &inLen, LZMA_FINISH_ANY, &status);
        // A step that neither takes input nor gives output would repeat forever: the packed
        // data ended before the block's unpacked size was reached.
        if (res != SZ_OK || (inLen == 0 && outLen == 0)) {
            setLastError(res != SZ_OK ? "its data is corrupt" : "its packed data ends early");
            ok = false;
            break;
        }
        if (inLen > 0 && ILookInStream_Skip(&x->a->look.vt, inLen) != SZ_OK) {
            setLastError("its data ends early");
            ok = false;
            break;
        }
        packLeft -= inLen;
        unpackLeft -= outLen;
        s_decodedBytes.fetch_add(outLen, std::memory_order_relaxed);

        size_t pos = 0;
        while (ok && pos < outLen && k < entries.size()) {
            size_t take = size_t(std::min<u64>(left, outLen - pos));
            if (fd >= 0) {
                if (!archiveWriteAll(fd, window.data() + pos, take)) {
                    sysLogPrintf(LOG_ERROR, "kelmarchive: a write failed extracting %s",
                                 logEscape(x->path).c_str());
                    setLastError("a write failed");
                    ok = false;
                    break;
                }
                crc = CrcUpdate(crc, window.data() + pos, take);
            }
            pos += take;
            left -= take;
            ok = settle();
        }
    }
    // An entry still open was cut short by the failure: no part of it stays.
    if (fd >= 0) {
        close(fd);
        archiveRemoveFile(x->destFd, entries[k].name.c_str());
    }
    if (dec.lzma2) {
        Lzma2Dec_Free(&dec.lzma2dec, &g_Alloc);
    } else {
        LzmaDec_Free(&dec.lzma, &g_Alloc);
    }
    return ok && remaining == 0;
}

// Lets the SDK decode the whole block once and writes each wanted entry from it. Leniently, an
// entry that cannot be extracted or written is logged and the others go on; strictly, it fails
// the block (false).
bool decodeWhole(extraction* x, const std::vector<blockEntry>& entries) {
    UInt32 blockIndex = 0xFFFFFFFF;
    Byte* outBuf = nullptr;
    size_t outBufSize = 0;
    bool ok = true;
    for (const auto& e : entries) {
        if (!e.write) {
            continue;
        }
        size_t offset = 0, processed = 0;
        SRes res = SzArEx_Extract(&x->a->db, &x->a->look.vt, e.index, &blockIndex, &outBuf, &outBufSize,
                                  &offset, &processed, &x->a->allocMain, &x->a->allocTemp);
        if (res != SZ_OK) {
            sysLogPrintf(x->strict ? LOG_ERROR : LOG_WARNING,
                         "kelmarchive: could not extract %s from %s (%s)", logEscape(e.name.c_str()).c_str(),
                         logEscape(x->path).c_str(), sdkErrorText(res));
            setLastError("%s: %s", e.name.c_str(), sdkErrorText(res));
            if (x->strict) {
                ok = false;
                break;
            }
            continue;
        }
        int fd = archive7zOpenEntry(x, e);
        if (fd < 0) {
            if (x->strict) {
                ok = false;
                break;
            }
            continue;
        }
        bool good = archiveWriteAll(fd, outBuf + offset, processed);
        close(fd);
        if (!good) {
            sysLogPrintf(LOG_ERROR, "kelmarchive: a write failed extracting %s", logEscape(x->path).c_str());
            setLastError("a write failed");
            if (x->strict) {
                archiveRemoveFile(x->destFd, e.name.c_str());
                ok = false;
                break;
            }
            continue;
        }
        x->written++;
    }
    if (outBuf != nullptr) {
        s_decodedBytes.fetch_add(outBufSize, std::memory_order_relaxed);
    }
    ISzAlloc_Free(&x->a->allocMain, outBuf);
    return ok;
}

} // namespace

int kelmArchiveIsSupported(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    size_t n = strlen(path);
    return n >= 4 && path[n - 3] == '.' && (path[n - 2] == '7') && (path[n - 1] == 'z' || path[n - 1] == 'Z');
}

int kelmArchiveFindEntry(const char* path, const char* needle) {
    if (!kelmArchiveIsSupported(path) || needle == nullptr) {
        return 0;
    }
    archive7z a;
    if (!archive7zOpen(&a, path)) {
        return 0;
    }
    int found = 0;
    char name[kNameMax];
    for (u32 i = 0; i < a.db.NumFiles && !found; i++) {
        if (archive7zName(&a.db, i, name) && nameContains(name, needle)) {
            found = 1;
        }
    }
    archive7zClose(&a);
    return found;
}

int kelmArchiveList(const char* path, kelmarchivelistfn fn, void* ctx) {
    if (!kelmArchiveIsSupported(path)) {
        return -1;
    }
    archive7z a;
    if (!archive7zOpen(&a, path)) {
        return -1;
    }
    int count = 0;
    char name[kNameMax];
    for (u32 i = 0; i < a.db.NumFiles; i++) {
        if (SzArEx_IsDir(&a.db, i) || !archive7zName(&a.db, i, name)) {
            continue;
        }
        if (fn != nullptr) {
            fn(name, SzArEx_GetFileSize(&a.db, i), ctx);
        }
        count++;
    }
    archive7zClose(&a);
    return count;
}

int kelmArchiveSurvey(const char* path, kelmarchivesurvey* out) {
    if (!kelmArchiveIsSupported(path) || out == nullptr) {
        return -1;
    }
    archive7z a;
    if (!archive7zOpen(&a, path)) {
        return -1;
    }
    *out = {};
    for (u32 i = 0; i < a.db.NumFiles; i++) {
        if (SzArEx_IsDir(&a.db, i)) {
            continue;
        }
        u64 size = SzArEx_GetFileSize(&a.db, i);
        out->files++;
        out->total = out->total + size < out->total ? ~u64(0) : out->total + size;
        out->largestEntry = std::max(out->largestEntry, size);
    }
    for (u32 f = 0; f < a.db.db.NumFolders; f++) {
        rawReader coders{a.db.db.CodersData + a.db.db.FoCodersOffsets[f],
                         a.db.db.CodersData + a.db.db.FoCodersOffsets[f + 1], false};
        out->encryptedBlocks += folderCodersEncrypt(&coders) ? 1 : 0;
        const u64 size = SzAr_GetFolderUnpackSize(&a.db.db, f);
        out->largestBlock = std::max(out->largestBlock, size);
        out->blocksTotal = out->blocksTotal + size < out->blocksTotal ? ~u64(0) : out->blocksTotal + size;
    }
    archive7zClose(&a);
    return 0;
}

namespace {

int extractArchive(const char* path, const char* destDir, kelmarchivefilter filter, void* ctx,
                   u64 maxBlockBytes, bool strict) {
    g_ArchiveProgressDone.store(0, std::memory_order_relaxed);
    g_ArchiveProgressTotal.store(0, std::memory_order_relaxed);
    s_decodedBytes.store(0, std::memory_order_relaxed);
    if (!kelmArchiveIsSupported(path) || destDir == nullptr) {
        return -1;
    }
    int destFd = archiveOpenDestFolder(destDir);
    if (destFd < 0) {
        sysLogPrintf(LOG_ERROR, "kelmarchive: could not write %s", logEscape(destDir).c_str());
        setLastError("could not create the destination folder");
        return -1;
    }
    archive7z a;
    if (!archive7zOpen(&a, path)) {
        sysLogPrintf(LOG_ERROR, "kelmarchive: could not read %s as a 7z (%s)", logEscape(path).c_str(),
                     t_lastError);
        close(destFd);
        return -1;
    }
    extraction x{&a, path, destDir, destFd, 0, strict};
    CSzArEx* db = &a.db;

    // Plan every entry once: which are wanted, which of those may be written.
    std::vector<blockEntry> loose; // files without data, outside every block
    std::vector<std::vector<blockEntry>> blocks(db->db.NumFolders);
    int total = 0;
    char name[kNameMax];
    for (u32 i = 0; i < db->NumFiles; i++) {
        if (SzArEx_IsDir(db, i)) {
            continue;
        }
        const u32 f = db->FileToFolder[i];
        blockEntry e{i, SzArEx_GetFileSize(db, i), false, ""};
        // An unnamed entry is never written but still holds its place in its block's bytes.
        if (archive7zName(db, i, name)) {
            e.name = name;
            if (filter == nullptr || filter(name, ctx)) {
                total++;
                if (!archiveNameIsSafe(name)) {
                    sysLogPrintf(LOG_WARNING, "kelmarchive: skipping %s in %s", logEscape(name).c_str(),
                                 logEscape(path).c_str());
                } else {
                    e.write = !entryIsLink(db, i);
                }
            }
        }
        if (f == 0xFFFFFFFF) {
            if (e.write) {
                loose.push_back(e);
            }
        } else if (f < blocks.size()) {
            blocks[f].push_back(e);
        }
    }
    g_ArchiveProgressTotal.store(total, std::memory_order_relaxed);

    for (const auto& e : loose) {
        int fd = archive7zOpenEntry(&x, e);
        if (fd >= 0) {
            close(fd);
            x.written++;
        }
    }

    int result = 0;
    for (u32 f = 0; f < blocks.size() && result == 0; f++) {
        auto& entries = blocks[f];
        // Entries without data hold no bytes of the block but are still created in order.
        bool any = std::any_of(entries.begin(), entries.end(), [](const blockEntry& e) { return e.write; });
        if (!any) {
            continue;
        }
        bool failed = false;
        t_lastError[0] = '\0';
        if (maxBlockBytes != 0 && SzAr_GetFolderUnpackSize(&db->db, f) > maxBlockBytes) {
            sysLogPrintf(LOG_ERROR,
                         "kelmarchive: block %u of %s unpacks to %llu bytes (cap %llu); not decoded", f,
                         logEscape(path).c_str(),
                         static_cast<unsigned long long>(SzAr_GetFolderUnpackSize(&db->db, f)),
                         static_cast<unsigned long long>(maxBlockBytes));
            setLastError("a block unpacks to %llu bytes (cap %llu)",
                         static_cast<unsigned long long>(SzAr_GetFolderUnpackSize(&db->db, f)),
                         static_cast<unsigned long long>(maxBlockBytes));
            failed = true;
        } else {
            CSzFolder folder;
            CSzData sd;
            const Byte* data = db->db.CodersData + db->db.FoCodersOffsets[f];
            sd.Data = data;
            sd.Size = db->db.FoCodersOffsets[f + 1] - db->db.FoCodersOffsets[f];
            if (SzGetNextFolderItem(&folder, &sd) != SZ_OK) {
                failed = true;
            } else if (folder.NumCoders == 1 && folder.NumPackStreams == 1 && folder.NumBonds == 0) {
                const CSzCoderInfo& coder = folder.Coders[0];
                const Byte* props = data + coder.PropsOffset;
                s64 dict = streamDictionary(coder, props);
                if (dict < 0 || u64(dict) > kMaxDictionary) {
                    failed = true;
                } else if (dict > 0) {
                    failed = !decodeStreamed(&x, f, coder, props, entries);
                } else {
                    failed = !decodeWhole(&x, entries);
                }
            } else {
                failed = !decodeWhole(&x, entries);
            }
        }
        if (failed) {
            sysLogPrintf(LOG_ERROR, "kelmarchive: block %u of %s would not decode", f,
                         logEscape(path).c_str());
            if (t_lastError[0] == '\0') {
                setLastError("its coders or their properties are refused");
            }
            result = -1;
        }
    }
    archive7zClose(&a);
    close(destFd);
    if (result == 0) {
        t_lastError[0] = '\0';
    }
    return result < 0 ? -1 : x.written;
}

} // namespace

int kelmArchiveExtractMatching(const char* path, const char* destDir, kelmarchivefilter filter, void* ctx) {
    return extractArchive(path, destDir, filter, ctx, 0, false);
}

int kelmArchiveExtractLimited(const char* path, const char* destDir, kelmarchivefilter filter, void* ctx,
                              u64 maxBlockBytes) {
    return extractArchive(path, destDir, filter, ctx, maxBlockBytes, true);
}

const char* kelmArchiveLastError(void) {
    return t_lastError;
}

int kelmArchiveLastCause(void) {
    return t_lastCause;
}

void kelmArchiveGetProgress(int* done, int* total) {
    if (done != nullptr) {
        *done = g_ArchiveProgressDone.load(std::memory_order_relaxed);
    }
    if (total != nullptr) {
        *total = g_ArchiveProgressTotal.load(std::memory_order_relaxed);
    }
}

u64 kelmArchiveDecodedBytes(void) {
    return s_decodedBytes.load(std::memory_order_relaxed);
}
