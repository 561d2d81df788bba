// Mod patches applied in memory: VCDIFF (RFC 3284 as xdelta3 writes it), BPS and IPS.
#include "mods/rompatch.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

void seterr(char* err, u32 errlen, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void seterr(char* err, u32 errlen, const char* fmt, ...) {
    if (err == nullptr || errlen == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err, errlen, fmt, ap);
    va_end(ap);
}

u32 be16(const u8* p) {
    return (u32(p[0]) << 8) | p[1];
}
u32 be24(const u8* p) {
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}
u32 be32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
u32 le32(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

u32 crc32Of(const u8* p, u64 n) {
    uLong c = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (n > 0) {
        uInt step = n > 0x40000000u ? 0x40000000u : uInt(n);
        c = crc32(c, p, step);
        p += step;
        n -= step;
    }
    return u32(c);
}

// Copies n bytes that start dist bytes behind dst, where the source may run into what this
// very copy writes (a repeating pattern when dist < n).
void copyBehind(u8* dst, u64 dist, u64 n) {
    const u8* src = dst - dist;
    if (dist >= n) {
        memcpy(dst, src, n);
    } else if (dist == 1) {
        memset(dst, *src, n);
    } else {
        while (n > 0) {
            u64 step = std::min(n, dist);
            memcpy(dst, src, step);
            dst += step;
            src += step;
            n -= step;
        }
    }
}

// ---- IPS ----

s32 applyIps(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
             u32 errlen) {
    u8* buf = static_cast<u8*>(malloc(romlen > 0 ? romlen : 1));
    if (buf == nullptr) {
        seterr(err, errlen, "out of memory");
        return -1;
    }
    if (romlen > 0) {
        memcpy(buf, rom, romlen);
    }
    u32 len = romlen;
    u64 p = 5;
    for (;;) {
        // A record or the "EOF" mark cut off by the end of the patch: refuse the patch rather
        // than hand back an image with only some of its records applied.
        if (p + 3 > patchlen) {
            free(buf);
            seterr(err, errlen, "IPS patch is truncated");
            return -1;
        }
        if (memcmp(patch + p, "EOF", 3) == 0) {
            p += 3;
            // One or two bytes are a truncation length that was cut off: the image would come
            // out at the wrong length.
            if (patchlen - p == 1 || patchlen - p == 2) {
                free(buf);
                seterr(err, errlen, "IPS patch is truncated");
                return -1;
            }
            if (patchlen - p == 3) {
                u32 trunc = be24(patch + p);
                if (trunc < len) {
                    len = trunc;
                }
            }
            break;
        }
        u32 ofs = be24(patch + p);
        p += 3;
        if (p + 2 > patchlen) {
            free(buf);
            seterr(err, errlen, "IPS patch is truncated");
            return -1;
        }
        u32 size = be16(patch + p);
        p += 2;
        if (size > 0) {
            if (p + size > patchlen) {
                free(buf);
                seterr(err, errlen, "IPS patch is truncated");
                return -1;
            }
            if (ofs < romlen) {
                memcpy(buf + ofs, patch + p, std::min<u32>(size, romlen - ofs));
            }
            p += size;
        } else {
            if (p + 3 > patchlen) {
                free(buf);
                seterr(err, errlen, "IPS patch is truncated");
                return -1;
            }
            u32 count = be16(patch + p);
            u8 value = patch[p + 2];
            p += 3;
            if (ofs < romlen) {
                memset(buf + ofs, value, std::min<u32>(count, romlen - ofs));
            }
        }
    }
    *out = buf;
    *outlen = len;
    return ROMPATCH_IPS;
}

// ---- BPS ----

// A BPS number read from [*p, end); 0 when it runs into end or cannot fit 64 bits.
int bpsNumber(const u8* patch, u64* p, u64 end, u64* v) {
    u64 value = 0;
    u64 shift = 1;
    for (;;) {
        if (*p >= end) {
            return 0;
        }
        u8 c = patch[(*p)++];
        value += u64(c & 0x7F) * shift;
        if (c & 0x80) {
            break;
        }
        if (shift > (u64(1) << 49)) {
            return 0;
        }
        shift <<= 7;
        value += shift;
    }
    *v = value;
    return 1;
}

// Runs the actions in [p, actEnd) into buf (tgtSize bytes); false when one is corrupt.
bool bpsActions(const u8* rom, u64 romlen, const u8* patch, u64 p, u64 actEnd, u8* buf, u64 tgtSize) {
    u64 outpos = 0;
    u64 srcRel = 0; // always <= romlen
    u64 tgtRel = 0; // always < outpos once moved
    while (p < actEnd) {
        u64 n = 0;
        if (!bpsNumber(patch, &p, actEnd, &n)) {
            return false;
        }
        const u64 cmd = n & 3;
        const u64 length = (n >> 2) + 1;
        if (length > tgtSize - outpos) {
            return false;
        }
        if (cmd == 0) { // SourceRead
            if (outpos > romlen || length > romlen - outpos) {
                return false;
            }
            memcpy(buf + outpos, rom + outpos, length);
        } else if (cmd == 1) { // TargetRead
            if (length > actEnd - p) {
                return false;
            }
            memcpy(buf + outpos, patch + p, length);
            p += length;
        } else {
            u64 d = 0;
            if (!bpsNumber(patch, &p, actEnd, &d)) {
                return false;
            }
            const u64 move = d >> 1;
            if (cmd == 2) { // SourceCopy
                if (d & 1) {
                    if (move > srcRel) {
                        return false;
                    }
                    srcRel -= move;
                } else {
                    if (move > romlen - srcRel) {
                        return false;
                    }
                    srcRel += move;
                }
                if (length > romlen - srcRel) {
                    return false;
                }
                memcpy(buf + outpos, rom + srcRel, length);
                srcRel += length;
            } else { // TargetCopy: the cursor must lie before what is being written
                if (d & 1) {
                    if (move > tgtRel) {
                        return false;
                    }
                    tgtRel -= move;
                } else {
                    if (tgtRel > outpos || move >= outpos - tgtRel) {
                        return false;
                    }
                    tgtRel += move;
                }
                if (tgtRel >= outpos) {
                    return false;
                }
                copyBehind(buf + outpos, outpos - tgtRel, length);
                tgtRel += length;
            }
        }
        outpos += length;
    }
    return true;
}

s32 applyBps(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
             u32 errlen) {
    if (patchlen < 16) {
        seterr(err, errlen, "BPS patch is too short");
        return -1;
    }
    if (crc32Of(patch, patchlen - 4) != le32(patch + patchlen - 4)) {
        seterr(err, errlen, "BPS patch is corrupt (checksum mismatch)");
        return -1;
    }
    const u64 actEnd = patchlen - 12;
    u64 p = 4;
    u64 srcSize = 0, tgtSize = 0, metaSize = 0;
    if (!bpsNumber(patch, &p, actEnd, &srcSize) || !bpsNumber(patch, &p, actEnd, &tgtSize) ||
        !bpsNumber(patch, &p, actEnd, &metaSize) || metaSize > actEnd - p) {
        seterr(err, errlen, "BPS header is corrupt");
        return -1;
    }
    p += metaSize;
    if (srcSize != romlen) {
        seterr(err, errlen, "BPS patch expects a source ROM of a different size");
        return -1;
    }
    if (crc32Of(rom, romlen) != le32(patch + patchlen - 12)) {
        seterr(err, errlen, "BPS patch is for a different base ROM (source checksum mismatch)");
        return -1;
    }
    if (tgtSize > kRomPatchMaxOutput) {
        seterr(err, errlen, "BPS output is implausibly large");
        return -1;
    }
    u8* buf = static_cast<u8*>(calloc(tgtSize > 0 ? tgtSize : 1, 1));
    if (buf == nullptr) {
        seterr(err, errlen, "out of memory");
        return -1;
    }
    if (!bpsActions(rom, romlen, patch, p, actEnd, buf, tgtSize)) {
        free(buf);
        seterr(err, errlen, "BPS patch is corrupt");
        return -1;
    }
    if (crc32Of(buf, tgtSize) != le32(patch + patchlen - 8)) {
        free(buf);
        seterr(err, errlen, "BPS patch applied but the result checksum does not match");
        return -1;
    }
    *out = buf;
    *outlen = u32(tgtSize);
    return ROMPATCH_BPS;
}

// ---- VCDIFF ----

enum { VCD_NOOP = 0, VCD_ADD = 1, VCD_RUN = 2, VCD_COPY = 3 };

struct vcdwindow {
    const u8* src; // the source segment
    u32 srclen;    // its declared length
    u32 srcavail;  // how much of it exists
    u8* tgt;       // the window's output
    u32 tgtlen;    // the window's declared target length
    u32 tgtpos;    // bytes produced so far
};

struct vcdreader {
    const u8* p;
    const u8* end;
    s32 bad; // set when a read ran past end
};

struct vcdcode {
    u8 inst1, size1, mode1, inst2, size2, mode2;
};

struct vcdcache {
    u32 near[4];
    u32 same[768];
    u32 nextslot;
};

struct vcdtable {
    vcdcode code[256];
};

// RFC 3284's default code table.
vcdtable buildDefaultTable() {
    vcdtable t{};
    int i = 0;
    t.code[i++] = {VCD_RUN, 0, 0, VCD_NOOP, 0, 0};
    for (int size = 0; size <= 17; size++) {
        t.code[i++] = {VCD_ADD, u8(size), 0, VCD_NOOP, 0, 0};
    }
    for (int mode = 0; mode <= 8; mode++) {
        t.code[i++] = {VCD_COPY, 0, u8(mode), VCD_NOOP, 0, 0};
        for (int size = 4; size <= 18; size++) {
            t.code[i++] = {VCD_COPY, u8(size), u8(mode), VCD_NOOP, 0, 0};
        }
    }
    for (int mode = 0; mode <= 5; mode++) {
        for (int add = 1; add <= 4; add++) {
            for (int copy = 4; copy <= 6; copy++) {
                t.code[i++] = {VCD_ADD, u8(add), 0, VCD_COPY, u8(copy), u8(mode)};
            }
        }
    }
    for (int mode = 6; mode <= 8; mode++) {
        for (int add = 1; add <= 4; add++) {
            t.code[i++] = {VCD_ADD, u8(add), 0, VCD_COPY, 4, u8(mode)};
        }
    }
    for (int mode = 0; mode <= 8; mode++) {
        t.code[i++] = {VCD_COPY, 4, u8(mode), VCD_ADD, 1, 0};
    }
    return t;
}

const vcdtable& defaultTable() {
    static const vcdtable table = buildDefaultTable();
    return table;
}

// An RFC 3284 integer of at most 5 bytes that fits 32 bits.
int vcdInt(vcdreader* r, u32* v) {
    u64 acc = 0;
    for (int i = 0; i < 5; i++) {
        if (r->p >= r->end) {
            r->bad = 1;
            return 0;
        }
        u8 c = *r->p++;
        acc = (acc << 7) | (c & 0x7F);
        if ((c & 0x80) == 0) {
            if (acc > 0xFFFFFFFFu) {
                r->bad = 1;
                return 0;
            }
            *v = u32(acc);
            return 1;
        }
    }
    r->bad = 1;
    return 0;
}

int vcdByte(vcdreader* r, u8* v) {
    if (r->p >= r->end) {
        r->bad = 1;
        return 0;
    }
    *v = *r->p++;
    return 1;
}

// Runs one instruction; 0 when it is corrupt (writes past the window, reads past a section,
// addresses something not yet known), -1 when a copy reads past what the source segment holds.
s32 vcdRunInst(vcdwindow* w, vcdcache* c, u32 inst, u32 size, u32 mode, vcdreader* data, vcdreader* addrs) {
    if (size > w->tgtlen - w->tgtpos) {
        return 0;
    }
    u8* dst = w->tgt + w->tgtpos;
    switch (inst) {
    case VCD_ADD:
        if (size_t(data->end - data->p) < size) {
            data->bad = 1;
            return 0;
        }
        memcpy(dst, data->p, size);
        data->p += size;
        break;
    case VCD_RUN: {
        u8 b = 0;
        if (!vcdByte(data, &b)) {
            return 0;
        }
        memset(dst, b, size);
        break;
    }
    case VCD_COPY: {
        if (mode > 8) {
            return 0;
        }
        const u64 here = u64(w->srclen) + w->tgtpos;
        u64 addr = 0;
        if (mode >= 6) {
            u8 b = 0;
            if (!vcdByte(addrs, &b)) {
                return 0;
            }
            addr = c->same[(mode - 6) * 256 + b];
        } else {
            u32 v = 0;
            if (!vcdInt(addrs, &v)) {
                return 0;
            }
            if (mode == 0) {
                addr = v;
            } else if (mode == 1) {
                if (v > here) {
                    return 0;
                }
                addr = here - v;
            } else {
                addr = u64(c->near[mode - 2]) + v;
            }
        }
        c->near[c->nextslot] = u32(addr);
        c->nextslot = (c->nextslot + 1) % 4;
        c->same[addr % 768] = u32(addr);

        u64 left = size;
        if (addr < w->srclen) {
            u64 n = std::min<u64>(left, w->srclen - addr);
            if (addr + n > w->srcavail) {
                return -1;
            }
            memcpy(dst, w->src + addr, n);
            dst += n;
            left -= n;
            addr += n;
        }
        if (left > 0) {
            // From the window's own output; it may run into the bytes this copy writes.
            u64 from = addr - w->srclen;
            u64 wpos = w->tgtpos + (size - left);
            if (from >= wpos) {
                return 0;
            }
            copyBehind(dst, wpos - from, left);
        }
        break;
    }
    default:
        return 0;
    }
    w->tgtpos += size;
    return 1;
}

const char* compressorName(int id) {
    switch (id) {
    case 1:
        return "djw";
    case 2:
        return "lzma";
    case 16:
        return "fgk";
    default:
        return "unknown";
    }
}

const u8 kVcdMagic[4] = {0xD6, 0xC3, 0xC4, 0x00};

// The output all windows declare, read from their headers alone (sections skipped, each
// checked to lie inside the patch); 0 when a header cannot be read, which leaves the sizing to
// the decoding pass that reports it.
u64 vcdDeclaredOutput(vcdreader r) {
    u64 total = 0;
    while (r.p < r.end) {
        u8 winInd = 0, deltaInd = 0;
        u32 srclen = 0, srcpos = 0, deltalen = 0, tgtlen = 0, datalen = 0, instlen = 0, addrlen = 0;
        vcdByte(&r, &winInd);
        if (winInd & 0x03) {
            vcdInt(&r, &srclen) && vcdInt(&r, &srcpos);
        }
        vcdInt(&r, &deltalen) && vcdInt(&r, &tgtlen) && vcdByte(&r, &deltaInd) && vcdInt(&r, &datalen) &&
            vcdInt(&r, &instlen) && vcdInt(&r, &addrlen);
        if ((winInd & 0x04) && !r.bad) {
            if (r.end - r.p < 4) {
                return 0;
            }
            r.p += 4;
        }
        if (r.bad || u64(datalen) + instlen + addrlen > u64(r.end - r.p)) {
            return 0;
        }
        r.p += u64(datalen) + instlen + addrlen;
        total += tgtlen;
        if (total > kRomPatchMaxOutput) {
            return 0;
        }
    }
    return total;
}

// Outputs from this size on are decoded with helper threads beside the decoding.
constexpr u64 kHelpedOutput = 8u << 20;
// Pages are made present from this size on: an image is written once from end to end, and
// taking a fault for each page costs about as much as the decoding.
constexpr u64 kPresentOutput = 4u << 20;
constexpr uintptr_t kHugePage = 2u << 20;
// How far ahead of the decoder pages are made present.
constexpr size_t kPresentAhead = 16u << 20;
// The output bytes the current (or last) decoding asked to have made present.
std::atomic<u64> s_presentAsked{0};

// An output buffer of n bytes (freed with free()). A large one asks for 2 MiB pages: clearing
// fresh memory is the same work either way, but a fault, a page-table entry and a TLB miss per
// 4 KiB page are not.
u8* allocOutput(u64 n) {
    u8* p = static_cast<u8*>(malloc(size_t(n)));
#ifdef MADV_HUGEPAGE
    if (p != nullptr && n >= kPresentOutput) {
        const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHugePage - 1);
        if (to > from) {
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // a hint: refusal is harmless
        }
    }
#endif
    return p;
}

// Makes the pages of [p, p + n) present in one call (a hint: refusal is harmless).
void makePresent(u8* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kPage - 1);
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#else
    (void)p;
    (void)n;
#endif
}

// Work beside the decoding of a large image, on a few short-lived threads: making the output's
// pages present ahead of the decoder, and the windows' Adler-32 behind it. A window is summed
// in pieces, each on its own and on whichever thread is free, and the pieces are joined with
// adler32_combine; the zlib checksum runs at about half the speed of the decoding, so one
// thread behind it would be the longer path. Bytes before a window's current position are
// final (a copy only reads them), so a helper never reads a byte that is still being written.
// Without threads every job runs at once on the caller's thread. Windows are checked at
// finish(), and without threads as soon as they close.
class outputHelpers {
  public:
    explicit outputHelpers(unsigned threads) {
        for (unsigned i = 0; i < threads; i++) {
            try {
                workers_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break; // fewer helpers, or none: the jobs then run on the caller's thread
            }
        }
    }
    ~outputHelpers() { finish(); }
    outputHelpers(const outputHelpers&) = delete;
    outputHelpers& operator=(const outputHelpers&) = delete;

    // The output [p, p + n), whose pages are made present a little ahead of the decoder
    // (none for an empty one).
    void present(u8* p, size_t n) {
        presented_ = p;
        presentEnd_ = p + n;
        reach(p);
    }
    // The decoder has come to at: the pages up to a bounded distance past it are made
    // present, in 2 MiB steps shared among the helpers. Bounded, so that a hostile patch's
    // declared size costs no memory or time beyond what it really writes.
    void reach(const u8* at) {
        while (presented_ < presentEnd_ && (presented_ <= at || size_t(presented_ - at) < kPresentAhead)) {
            const size_t step = std::min<size_t>(size_t(presentEnd_ - presented_), kHugePage);
            push({presented_, step, nullptr});
            presented_ += step;
            s_presentAsked.fetch_add(step, std::memory_order_relaxed);
        }
    }
    // Starts the checksum of a window.
    void open() { first_ = pieces_.size(); }
    // The next n bytes of the current window.
    void piece(const u8* p, u32 n) {
        if (n > 0) {
            pieces_.push_back({p, n, 1});
            push({nullptr, 0, &pieces_.back()});
        }
    }
    // The current window is complete and must have the checksum want.
    void close(u32 want) {
        windows_.push_back({first_, pieces_.size(), want});
        if (workers_.empty()) {
            checkWindows();
        }
    }
    // True once a window checked so far did not match.
    bool failed() const { return bad_; }
    // Finishes every job handed over, taking its share of them, and checks every window (jobs
    // handed over later run at once); true when all matched.
    bool finish() {
        if (!workers_.empty()) {
            {
                std::lock_guard<std::mutex> lock(mx_);
                done_ = true;
            }
            cv_.notify_all();
            run();
            for (auto& t : workers_) {
                t.join();
            }
            workers_.clear();
        }
        checkWindows();
        return !bad_;
    }

  private:
    struct sumPiece {
        const u8* p;
        u32 n;
        uLong sum; // written by the helper that sums it, read after the helpers are joined
    };
    struct job {
        u8* present; // pages to make present, or null
        size_t n;
        sumPiece* piece; // a piece to sum, or null
    };
    struct windowSum {
        size_t first, end; // its pieces
        u32 want;
    };

    static void take(const job& j) {
        if (j.piece != nullptr) {
            j.piece->sum = adler32_z(adler32(0L, Z_NULL, 0), j.piece->p, j.piece->n);
        } else {
            makePresent(j.present, j.n);
        }
    }
    void push(const job& j) {
        if (workers_.empty()) {
            take(j);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mx_);
            jobs_.push_back(j);
        }
        cv_.notify_one();
    }
    void run() {
        for (;;) {
            job j;
            {
                std::unique_lock<std::mutex> lock(mx_);
                cv_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                j = jobs_.front();
                jobs_.pop_front();
                if (done_ && j.piece == nullptr) {
                    continue; // finishing: the decoder is past every page it will write
                }
            }
            take(j);
        }
    }
    void checkWindows() {
        for (; checked_ < windows_.size(); checked_++) {
            const windowSum& w = windows_[checked_];
            uLong sum = adler32(0L, Z_NULL, 0);
            for (size_t i = w.first; i < w.end; i++) {
                sum = adler32_combine(sum, pieces_[i].sum, z_off_t(pieces_[i].n));
            }
            if (u32(sum) != w.want) {
                bad_ = true;
            }
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mx_;
    std::condition_variable cv_;
    std::deque<job> jobs_;
    bool done_ = false;
    std::deque<sumPiece> pieces_; // a deque: a helper holds a pointer to its piece while more are added
    std::vector<windowSum> windows_;
    u8* presented_ = nullptr; // pages before this are made present, or handed over for it
    u8* presentEnd_ = nullptr;
    size_t first_ = 0;   // the current window's first piece
    size_t checked_ = 0; // windows checked so far
    bool bad_ = false;
};

// Helper threads for an output of n bytes: a few for a large one, fewer on a small machine.
unsigned helpersFor(u64 n) {
    if (n < kHelpedOutput) {
        return 0;
    }
    const unsigned cpus = std::thread::hardware_concurrency();
    return cpus <= 1 ? 0 : std::min(cpus - 1, 3u);
}

constexpr const char* kVcdSumMismatch =
    "xdelta window checksum does not match: is this patch for a different base ROM?";
constexpr const char* kVcdPastRom =
    "xdelta window reads outside the ROM: is this patch for a different base ROM?";

} // namespace

s32 applyXdelta(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
                u32 errlen) {
    if (out == nullptr || outlen == nullptr || patch == nullptr) {
        seterr(err, errlen, "xdelta patch is truncated");
        return -1;
    }
    *out = nullptr;
    *outlen = 0;
    s_presentAsked.store(0, std::memory_order_relaxed);
    if (rom == nullptr) {
        romlen = 0;
        rom = reinterpret_cast<const u8*>("");
    }
    if (patchlen < 5) {
        seterr(err, errlen, "xdelta patch is truncated");
        return -1;
    }
    if (memcmp(patch, kVcdMagic, 4) != 0) {
        seterr(err, errlen, "not a patch format this can read (xdelta, BPS or IPS)");
        return -1;
    }
    const u8 hdr = patch[4];
    vcdreader r{patch + 5, patch + patchlen, 0};
    if (hdr & 0x01) {
        int id = r.p < r.end ? *r.p : -1;
        seterr(err, errlen,
               "this xdelta uses secondary compression (%s), which is not supported here; re-create it with "
               "`xdelta3 -S none`, or apply it with `xdelta3 -d` and add the patched .z64 instead",
               compressorName(id));
        return -1;
    }
    if (hdr & 0x02) {
        seterr(err, errlen, "this xdelta uses a custom code table, which is not supported here");
        return -1;
    }
    if (hdr & 0x04) {
        u32 applen = 0;
        if (!vcdInt(&r, &applen) || applen > size_t(r.end - r.p)) {
            seterr(err, errlen, "xdelta header is truncated");
            return -1;
        }
        r.p += applen;
    }

    const vcdtable& table = defaultTable();
    u64 cap = vcdDeclaredOutput(r);
    u8* buf = cap > 0 ? allocOutput(cap) : nullptr;
    if (cap > 0 && buf == nullptr) {
        seterr(err, errlen, "out of memory");
        return -1;
    }
    u64 total = 0;
    // Sized from the headers, the buffer never moves, so helpers can work on it meanwhile.
    outputHelpers sums(helpersFor(cap));
    if (cap >= kPresentOutput) {
        sums.present(buf, size_t(cap));
    }
    auto fail = [&](const char* msg) {
        // An earlier window that failed its checksum is the first fault, and the likelier one.
        if (!sums.finish()) {
            msg = kVcdSumMismatch;
        }
        free(buf);
        seterr(err, errlen, "%s", msg);
        return -1;
    };

    while (r.p < r.end) {
        u8 winInd = 0;
        u32 srclen = 0, srcpos = 0, deltalen = 0, tgtlen = 0, datalen = 0, instlen = 0, addrlen = 0;
        u8 deltaInd = 0;
        vcdByte(&r, &winInd);
        if ((winInd & 0x03) == 0x03) {
            return fail("xdelta window header is corrupt");
        }
        if (winInd & 0x03) {
            vcdInt(&r, &srclen) && vcdInt(&r, &srcpos);
        }
        vcdInt(&r, &deltalen) && vcdInt(&r, &tgtlen) && vcdByte(&r, &deltaInd);
        if (r.bad) {
            return fail("xdelta window header is truncated");
        }
        if (deltaInd != 0) {
            return fail("xdelta window uses secondary compression");
        }
        vcdInt(&r, &datalen) && vcdInt(&r, &instlen) && vcdInt(&r, &addrlen);
        u32 sum = 0;
        if (!r.bad && (winInd & 0x04)) {
            if (r.end - r.p < 4) {
                r.bad = 1;
            } else {
                sum = be32(r.p);
                r.p += 4;
            }
        }
        if (r.bad) {
            return fail("xdelta window header is truncated");
        }
        if (u64(datalen) + instlen + addrlen > u64(r.end - r.p)) {
            return fail("xdelta window runs past the end of the patch");
        }

        vcdwindow w{nullptr, srclen, 0, nullptr, tgtlen, 0};
        if (tgtlen > kRomPatchMaxOutput || total + tgtlen > kRomPatchMaxOutput) {
            return fail("xdelta output is implausibly large");
        }
        if (total + tgtlen > cap || buf == nullptr) {
            // The buffer is about to move: the windows in hand are checked before it does.
            if (!sums.finish()) {
                return fail(kVcdSumMismatch);
            }
            u64 want = cap == 0 ? 0x100000 : cap;
            while (want < total + tgtlen) {
                want *= 2;
            }
            u8* grown = static_cast<u8*>(realloc(buf, want));
            if (grown == nullptr) {
                return fail("out of memory");
            }
            buf = grown;
            cap = want;
            sums.present(nullptr, 0); // a buffer that grows is left to fault its pages in
        }
        if (winInd & 0x01) {
            if (srcpos > romlen) {
                return fail(kVcdPastRom);
            }
            w.src = rom + srcpos;
            w.srcavail = std::min<u32>(srclen, romlen - srcpos);
        } else if (winInd & 0x02) {
            if (srcpos > total) {
                return fail("xdelta window reads outside the output so far");
            }
            w.src = buf + srcpos;
            w.srcavail = u32(std::min<u64>(srclen, total - srcpos));
        }
        w.tgt = buf + total;

        vcdreader data{r.p, r.p + datalen, 0};
        vcdreader inst{data.end, data.end + instlen, 0};
        vcdreader addrs{inst.end, inst.end + addrlen, 0};
        vcdcache cache{};
        // The checksum follows the output a piece at a time.
        const bool summed = (winInd & 0x04) != 0;
        u32 handed = 0;
        constexpr u32 kSumPiece = 256 * 1024;
        if (summed) {
            sums.open();
        }
        while (inst.p < inst.end) {
            const vcdcode& e = table.code[*inst.p++];
            const u8 halves[2][3] = {{e.inst1, e.size1, e.mode1}, {e.inst2, e.size2, e.mode2}};
            for (const auto& h : halves) {
                if (h[0] == VCD_NOOP) {
                    continue;
                }
                u32 size = h[1];
                if (size == 0 && !vcdInt(&inst, &size)) {
                    return fail("xdelta window is truncated");
                }
                const s32 ran = vcdRunInst(&w, &cache, h[0], size, h[2], &data, &addrs);
                // The base holds less than the segment the patch names: the base is the likelier
                // fault. (The output so far is the patch's own making.)
                if (ran < 0 && (winInd & 0x01)) {
                    return fail(kVcdPastRom);
                }
                if (ran <= 0) {
                    return fail("xdelta instruction stream is corrupt");
                }
            }
            if (w.tgtpos - handed >= kSumPiece) {
                if (summed) {
                    sums.piece(w.tgt + handed, w.tgtpos - handed);
                }
                handed = w.tgtpos;
                sums.reach(w.tgt + handed);
            }
        }
        if (w.tgtpos != w.tgtlen) {
            return fail("xdelta window came out the wrong size");
        }
        if (summed) {
            sums.piece(w.tgt + handed, w.tgtpos - handed);
            sums.close(sum);
        }
        if (sums.failed()) {
            return fail(kVcdSumMismatch);
        }
        total += tgtlen;
        r.p = addrs.end;
    }
    if (total == 0) {
        return fail("xdelta patch produces an empty ROM");
    }
    if (!sums.finish()) {
        return fail(kVcdSumMismatch);
    }
    if (total < cap) {
        u8* shrunk = static_cast<u8*>(realloc(buf, total));
        if (shrunk != nullptr) {
            buf = shrunk;
        }
    }
    *out = buf;
    *outlen = u32(total);
    return ROMPATCH_XDELTA;
}

s32 rompatchIdentify(const u8* head, u32 len) {
    if (head == nullptr || len <= 3) {
        return ROMPATCH_NONE;
    }
    if (len >= 4 && memcmp(head, kVcdMagic, 4) == 0) {
        return ROMPATCH_XDELTA;
    }
    if (len >= 4 && memcmp(head, "BPS1", 4) == 0) {
        return ROMPATCH_BPS;
    }
    if (len >= 5 && memcmp(head, "PATCH", 5) == 0) {
        return ROMPATCH_IPS;
    }
    return ROMPATCH_NONE;
}

s32 rompatchIsPatchName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const char* dot = strrchr(name, '.');
    if (dot == nullptr) {
        return 0;
    }
    static const char* const kExt[] = {".xdelta", ".vcdiff", ".bps", ".ips"};
    for (const char* ext : kExt) {
        if (strcasecmp(dot, ext) == 0) {
            return 1;
        }
    }
    return 0;
}

const char* rompatchKindName(s32 kind) {
    switch (kind) {
    case ROMPATCH_XDELTA:
        return "xdelta";
    case ROMPATCH_BPS:
        return "bps";
    case ROMPATCH_IPS:
        return "ips";
    default:
        return "unknown";
    }
}

s32 rompatchApply(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
                  u32 errlen) {
    if (out == nullptr || outlen == nullptr) {
        seterr(err, errlen, "out of memory");
        return -1;
    }
    *out = nullptr;
    *outlen = 0;
    if (rom == nullptr) {
        romlen = 0;
        rom = reinterpret_cast<const u8*>("");
    }
    switch (rompatchIdentify(patch, patch == nullptr ? 0 : patchlen)) {
    case ROMPATCH_XDELTA:
        return applyXdelta(rom, romlen, patch, patchlen, out, outlen, err, errlen);
    case ROMPATCH_BPS:
        return applyBps(rom, romlen, patch, patchlen, out, outlen, err, errlen);
    case ROMPATCH_IPS:
        return applyIps(rom, romlen, patch, patchlen, out, outlen, err, errlen);
    default:
        seterr(err, errlen, "not a patch format this can read (xdelta, BPS or IPS)");
        return -1;
    }
}

u64 rompatchPresentAsked(void) {
    return s_presentAsked.load(std::memory_order_relaxed);
}
