// CAFF containers: the header, section table, names block and file records, every offset tested
// against the loaded length before it is read. Offsets are summed in 64 bits so a damaged
// header cannot wrap one field onto another.
#include "kelm/kelmcaff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// parse reads fixed header fields up to byte 103 without testing each one; this minimum is what
// keeps those reads inside the buffer.
constexpr size_t kMinLen = 128;
constexpr size_t kMaxLen = 1073741824;
constexpr u32 kMaxCount = 4000000;
// Matches the length of KlCaff::sects and sizes nameOff in parse, so a larger limit needs a larger
// array there too.
constexpr u32 kMaxSect = 64;
constexpr size_t kSectEntry = 33;
constexpr size_t kFileRec = 14;

u32 be32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

// 1 when a NUL byte lies at or after off and before the end of the file.
int terminated(const KlCaff* c, size_t off) {
    // The first test also keeps the subtraction from wrapping when off lies past the end.
    return off < c->len && std::memchr(c->d + off, 0, c->len - off) != nullptr;
}

// Always 0, so a failed check can release everything and return in one statement.
int fail(KlCaff* c) {
    klcaffFree(c);
    return 0;
}

// Parses the loaded bytes in c->d / c->len.
int parse(KlCaff* c) {
    const u8* d = c->d;
    if (std::memcmp(d, "CAFF", 4) != 0 || d[74] != 0 || d[72] != 1) {
        return fail(c);
    }
    c->na = be32(d + 28);
    c->nf = be32(d + 32);
    c->nsect = d[73];
    // nsect must pass here before it indexes the fixed arrays below.
    if (c->na > kMaxCount || c->nf > kMaxCount || c->nsect > kMaxSect) {
        return fail(c);
    }
    const u64 h = be32(d + 20);
    // With h = 128 and two sections the table ends at 128 + 33 * 2 = 194; section names and the
    // names block are both located from there.
    const u64 tableEnd = h + kSectEntry * c->nsect;
    u32 nameOff[kMaxSect];
    for (u32 i = 0; i < c->nsect; i++) {
        u32 size = 0;
        if (!klcaffU32(c, h + kSectEntry * i, &nameOff[i]) || !klcaffU32(c, h + kSectEntry * i + 9, &size)) {
            return fail(c);
        }
        c->sects[i].size = size;
    }
    for (u32 i = 0; i < c->nsect; i++) {
        const u64 at = tableEnd + nameOff[i];
        // The 64-bit comparison comes first, so at already fits size_t when it is passed on.
        if (at >= c->len || !terminated(c, at)) {
            return fail(c);
        }
        // A longer name is cut to 31 characters, and a later lookup by its full text will not
        // match.
        std::snprintf(c->sects[i].name, sizeof c->sects[i].name, "%.31s",
                      reinterpret_cast<const char*>(d + at));
    }
    // The names block holds the label length, na offsets of four bytes, the labels, a skip count
    // and that many bytes, then the file records. With p = 1000, na = 3 and a label length of 50,
    // the offsets start at 1004, the labels at 1016, the skip count is at 1066 and the records
    // begin at 1070 + skip.
    const u64 p = tableEnd + be32(d + 76);
    u32 labelsLen = 0;
    if (!klcaffU32(c, p, &labelsLen)) {
        return fail(c);
    }
    c->namesTab = p + 4;
    c->labels = p + 4 + u64(4) * c->na;
    c->labelsLen = labelsLen;
    u32 skip = 0;
    if (!klcaffU32(c, u64(c->labels) + labelsLen, &skip)) {
        return fail(c);
    }
    const u64 recs = u64(c->labels) + labelsLen + 4 + skip;
    // Every record must end inside the file; the last one decides, before anything is taken.
    if (recs + kFileRec * u64(c->nf) > c->len) {
        return fail(c);
    }
    // At least one element is requested, so null means out of memory and not an empty container.
    c->files = static_cast<KlFile*>(std::calloc(c->nf ? c->nf : 1, sizeof(KlFile)));
    if (c->files == nullptr) {
        return fail(c);
    }
    // Name index, section number and range are stored as read; klcaffName and klcaffBlob test them
    // at each use.
    for (u32 i = 0; i < c->nf; i++) {
        const u8* r = d + recs + kFileRec * i;
        c->files[i].name = be32(r);
        c->files[i].start = be32(r + 4);
        c->files[i].size = be32(r + 8);
        c->files[i].sect = r[12];
    }
    // The table gives only sizes, so offsets are a running sum in table order: a base of 2000 with
    // sizes 100 and 50 gives 2000 and 2100. The sums are not held against the file length here, so
    // a container with missing section data can still open.
    u64 run = h + be32(d + 80) + be32(d + 100);
    for (u32 i = 0; i < c->nsect; i++) {
        c->sects[i].off = run;
        run += c->sects[i].size;
    }
    return 1;
}

} // namespace

int klcaffOpen(KlCaff* c, const char* path) {
    // Old pointers are overwritten, not freed, so a record still in use needs klcaffFree first.
    std::memset(c, 0, sizeof *c);
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return 0;
    }
    // A failed seek leaves -1, which the minimum length test below turns away together with a
    // failed ftell.
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        n = std::ftell(f);
    }
    if (n < long(kMinLen) || u64(n) > kMaxLen || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    c->d = static_cast<u8*>(std::malloc(size_t(n)));
    if (c->d == nullptr) {
        std::fclose(f);
        return 0;
    }
    c->len = size_t(n);
    const size_t got = std::fread(c->d, 1, c->len, f);
    std::fclose(f);
    if (got != c->len) {
        return fail(c);
    }
    return parse(c);
}

int klcaffOpenMem(KlCaff* c, const u8* data, size_t len) {
    std::memset(c, 0, sizeof *c);
    if (len < kMinLen || len > kMaxLen) {
        return 0;
    }
    c->d = static_cast<u8*>(std::malloc(len));
    if (c->d == nullptr) {
        return 0;
    }
    std::memcpy(c->d, data, len);
    c->len = len;
    return parse(c);
}

void klcaffFree(KlCaff* c) {
    std::free(c->d);
    std::free(c->files);
    std::memset(c, 0, sizeof *c);
}

int klcaffU32(const KlCaff* c, size_t off, u32* out) {
    // Comparing with len - 4 avoids an overflow in off + 4, and the len < 4 test keeps that
    // subtraction from wrapping. For 100 bytes the last accepted offset is 96.
    if (c->len < 4 || off > c->len - 4) {
        return 0;
    }
    *out = be32(c->d + off);
    return 1;
}

const u8* klcaffBlob(const KlCaff* c, u32 fi, size_t* outLen) {
    if (fi >= c->nf) {
        return nullptr;
    }
    const KlFile& f = c->files[fi];
    if (f.sect == 0 || f.sect > c->nsect) {
        return nullptr;
    }
    const u64 o = u64(c->sects[f.sect - 1].off) + f.start;
    // o is compared first so that len - o cannot wrap. On a null return outLen is left as it was,
    // which is why klcaffPool clears it again.
    if (o > c->len || c->len - o < f.size) {
        return nullptr;
    }
    *outLen = f.size;
    return c->d + o;
}

const char* klcaffSectName(const KlCaff* c, u32 fi) {
    if (fi >= c->nf) {
        return "";
    }
    const u8 s = c->files[fi].sect;
    return s == 0 || s > c->nsect ? "" : c->sects[s - 1].name;
}

const char* klcaffName(const KlCaff* c, u32 a) {
    u32 off = 0;
    if (a >= c->na || !klcaffU32(c, c->namesTab + u64(4) * a, &off)) {
        return nullptr;
    }
    // Offsets count from the start of the labels. The string is bounded by the end of the file,
    // not by labelsLen.
    const u64 at = u64(c->labels) + off;
    return terminated(c, at) ? reinterpret_cast<const char*>(c->d + at) : nullptr;
}

const u8* klcaffPool(const KlCaff* c, const char* sect, size_t* outLen) {
    *outLen = 0;
    for (u32 i = 0; i < c->nf; i++) {
        // The first match decides, even when its blob turns out to be unusable; later records are
        // not tried.
        if (std::strcmp(klcaffSectName(c, i), sect) == 0) {
            const u8* b = klcaffBlob(c, i, outLen);
            if (b == nullptr) {
                *outLen = 0;
            }
            return b;
        }
    }
    return nullptr;
}

const u8* klcaffSection(const KlCaff* c, const char* sect, size_t* outLen) {
    *outLen = 0;
    for (u32 i = 0; i < c->nsect; i++) {
        const KlSect& s = c->sects[i];
        if (std::strcmp(s.name, sect) != 0) {
            continue;
        }
        // Offsets were summed without a length test in parse, so the range is tested here before a
        // pointer is given out.
        if (s.off > c->len || c->len - s.off < s.size) {
            return nullptr;
        }
        *outLen = s.size;
        return c->d + s.off;
    }
    return nullptr;
}

u64 klcaffSectionsEnd(const KlCaff* c) {
    u64 end = 0;
    for (u32 i = 0; i < c->nsect; i++) {
        const u64 e = u64(c->sects[i].off) + c->sects[i].size;
        end = e > end ? e : end;
    }
    return end;
}
