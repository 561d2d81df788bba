// PNG reader for texture-pack images. zlib only inflates the image data; chunk CRCs are not
// checked (the image data's own Adler-32 still guards the pixels).
#include "texpack/pngread.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/system.h"

namespace {

// Turns a PNG, from a file or from memory, into a malloc'd block of 8-bit RGBA pixels. pngRead
// loads the file and hands it to pngDecode, which walks the chunks to fill a pngstate and gather
// the image data, works out the exact inflated size and inflates. Each row then goes through
// unfilter, unpack for depths below 8, and pngRowToRgba. Interlaced and plain images share that
// loop, a plain one being a single pass over all pixels. Failures return null with the reported
// sizes left at 0, and Buf frees the working blocks on the way out.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using Buf = std::unique_ptr<u8, FreeDeleter>;

constexpr u8 kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Bounds the output at 16384 * 16384 * 4 bytes (1 GiB) and keeps the row arithmetic within u32:
// the widest row is 16384 * 32 = 524,288 bits.
constexpr s32 kMaxSide = 16384;
// Deflate cannot expand beyond about 1032:1; image data promising more is refused before
// anything that large is allocated.
constexpr u64 kMaxInflateRatio = 1032;

// Pixel (x, y) of a pass lands at column x0 + x * dx and row y0 + y * dy of the full image.
struct Pass {
    u32 x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kSinglePass = {0, 0, 1, 1};

u32 be32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// Counts the pixels a pass takes along one side, rounding up. With start 4 and step 8, a side of 5
// gives (5 - 4 + 7) / 8 = 1, while a side of 4 gives 0 and the pass is empty.
u32 passSpan(u32 size, u32 start, u32 step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// Picks the neighbour (left, up, upper left) closest to left + up - upper left. For 10, 20, 15 the
// estimate is 15 and the distances are 5, 5, 0, so the result is 15. The order of the comparisons
// settles ties, left before up before upper left, and must match the encoder's.
u8 paeth(u8 a, u8 b, u8 c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = abs(p - int(a)), pb = abs(p - int(b)), pc = abs(p - int(c));
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

// Undoes one row's filter in place; prev is null for the first row of a pass.
bool unfilter(u8 type, u8* row, const u8* prev, u32 n, u32 bpp) {
    switch (type) {
    case 0:
        return true;
    case 1:
        // Going upwards means row[i - bpp] is already restored when it is added. The first pixel
        // has no left neighbour and stays as stored.
        for (u32 i = bpp; i < n; i++) {
            row[i] = static_cast<u8>(row[i] + row[i - bpp]);
        }
        return true;
    case 2:
        // The row above a pass's first row counts as zeros, so there is nothing to add.
        if (prev != nullptr) {
            for (u32 i = 0; i < n; i++) {
                row[i] = static_cast<u8>(row[i] + prev[i]);
            }
        }
        return true;
    case 3:
        for (u32 i = 0; i < n; i++) {
            const u32 left = i >= bpp ? row[i - bpp] : 0;
            const u32 up = prev != nullptr ? prev[i] : 0;
            // The sum is taken in 32 bits so that it does not wrap before halving: 200 and 100
            // give 150.
            row[i] = static_cast<u8>(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (u32 i = 0; i < n; i++) {
            const u8 left = i >= bpp ? row[i - bpp] : 0;
            const u8 up = prev != nullptr ? prev[i] : 0;
            const u8 ul = (prev != nullptr && i >= bpp) ? prev[i - bpp] : 0;
            row[i] = static_cast<u8>(row[i] + paeth(left, up, ul));
        }
        return true;
    default:
        return false;
    }
}

// Spreads packed samples of a depth below 8 to one byte each, most significant bits first;
// grey levels are scaled to 0-255.
void unpack(const pngstate& st, const u8* src, u8* dst, u32 samples) {
    const u32 depth = static_cast<u32>(st.bitDepth);
    const u32 mask = (1u << depth) - 1;
    // Stretches the largest grey level to 255: at depth 2 the mask is 3, the scale 85, and level 2
    // becomes 170. Palette indices must keep their value, so their scale is 1.
    const u32 scale = st.colourType == 0 ? 255 / mask : 1;
    const u32 perByte = 8 / depth;
    for (u32 i = 0; i < samples; i++) {
        // At depth 2, sample 1 gives 8 - 2 * 2 = 4, which selects bits 5 and 4 of the first byte.
        const u32 shift = 8 - depth * (i % perByte + 1);
        dst[i] = static_cast<u8>(((src[i / perByte] >> shift) & mask) * scale);
    }
}

} // namespace

// Expects one byte per sample, so rows of a lower depth must go through unpack first. A negative
// width writes nothing, as does a colour type without a case here.
void pngRowToRgba(const struct pngstate* st, const u8* src, u8* dst, s32 width) {
    const s32 n = width < 0 ? 0 : width;
    switch (st->colourType) {
    case 0:
        for (s32 x = 0; x < n; x++, dst += 4) {
            dst[0] = dst[1] = dst[2] = src[x];
            dst[3] = 255;
        }
        break;
    case 2:
        for (s32 x = 0; x < n; x++, dst += 4, src += 3) {
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
        }
        break;
    case 3:
        for (s32 x = 0; x < n; x++, dst += 4) {
            // An index past the palette falls back to entry 0, which keeps the read inside the
            // entries that were set.
            const u8* e = st->palette[src[x] < st->numPaletteEntries ? src[x] : 0];
            std::memcpy(dst, e, 4);
        }
        break;
    case 4:
        for (s32 x = 0; x < n; x++, dst += 4, src += 2) {
            dst[0] = dst[1] = dst[2] = src[0];
            dst[3] = src[1];
        }
        break;
    case 6:
        std::memcpy(dst, src, static_cast<size_t>(n) * 4);
        break;
    default:
        break;
    }
}

u8* pngDecode(const u8* file, u32 fileSize, const char* path, s32* outWidth, s32* outHeight) {
    if (outWidth != nullptr) {
        *outWidth = 0;
    }
    if (outHeight != nullptr) {
        *outHeight = 0;
    }
    if (path == nullptr) {
        path = "(memory)";
    }
    if (file == nullptr || fileSize < 8 || std::memcmp(file, kSignature, 8) != 0) {
        sysLogPrintf(LOG_WARNING, "png: %s is not a PNG", path);
        return nullptr;
    }
    if (fileSize < 20) {
        sysLogPrintf(LOG_WARNING, "png: %s has no %s", path, "header");
        return nullptr;
    }
    auto st = std::make_unique<pngstate>();
    // With no PLTE chunk the palette stays zeroed, so a palette image then decodes to transparent
    // black.
    std::memset(st.get(), 0, sizeof(pngstate));
    st->file = file;
    st->size = fileSize;
    bool haveHeader = false;
    Buf idat;
    u32 idatLen = 0;

    u32 pos = 8;
    // A chunk takes at least 12 bytes: length, type and CRC. pos cannot pass fileSize, because len
    // is checked against what remains before pos advances, so the unsigned subtraction does not
    // wrap.
    while (fileSize - pos >= 12) {
        const u32 len = be32(file + pos);
        const u8* type = file + pos + 4;
        if (len > fileSize - pos - 12) {
            sysLogPrintf(LOG_WARNING, "png: %s has a chunk running past the end of the file", path);
            return nullptr;
        }
        const u8* data = file + pos + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (len < 13) {
                sysLogPrintf(LOG_WARNING, "png: %s has a short IHDR", path);
                return nullptr;
            }
            const u32 w = be32(data), h = be32(data + 4);
            const s32 depth = data[8], ctype = data[9], interlace = data[12];
            // Tested while still unsigned, so values too large for s32 are refused before the
            // casts below.
            if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
                sysLogPrintf(LOG_WARNING, "png: %s is %dx%d, which is not a usable size", path,
                             static_cast<s32>(w), static_cast<s32>(h));
                return nullptr;
            }
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
                sysLogPrintf(LOG_WARNING, "png: %s is %d bits per channel, which is not supported", path,
                             depth);
                return nullptr;
            }
            if (interlace > 1) {
                sysLogPrintf(LOG_WARNING, "png: %s has interlace method %d, which does not exist", path,
                             interlace);
                return nullptr;
            }
            if (ctype == 1 || ctype == 5 || ctype > 6) {
                sysLogPrintf(LOG_WARNING, "png: %s has colour type %d, which is not supported", path, ctype);
                return nullptr;
            }
            if ((ctype == 2 || ctype == 4 || ctype == 6) && depth != 8) {
                sysLogPrintf(LOG_WARNING, "png: %s is colour type %d at %d bits, which cannot exist", path,
                             ctype, depth);
                return nullptr;
            }
            // Samples per pixel, indexed by colour type; the zeros stand at types 1 and 5, refused
            // above.
            static constexpr s32 kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            st->width = static_cast<s32>(w);
            st->height = static_cast<s32>(h);
            st->bitDepth = depth;
            st->colourType = ctype;
            st->channels = kChannels[ctype];
            st->interlaced = interlace;
            haveHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // Three bytes make one entry, at most 256; leftover bytes are ignored, so a length of
            // 10 gives 3 entries.
            const u32 n = len > 768 ? 256 : len / 3;
            for (u32 i = 0; i < n; i++) {
                st->palette[i][0] = data[3 * i];
                st->palette[i][1] = data[3 * i + 1];
                st->palette[i][2] = data[3 * i + 2];
                st->palette[i][3] = 255;
            }
            st->numPaletteEntries = static_cast<s32>(n);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // Transparency is applied to palette images only. It has to follow PLTE, which sets
            // every alpha it loads to 255; entries beyond this chunk's length keep that value.
            if (haveHeader && st->colourType == 3) {
                const u32 n = len > 256 ? 256 : len;
                for (u32 i = 0; i < n; i++) {
                    st->palette[i][3] = data[i];
                }
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!idat) {
                idat.reset(static_cast<u8*>(malloc(fileSize)));
                if (!idat) {
                    sysLogPrintf(LOG_WARNING, "png: could not alloc %u bytes for %s", fileSize, path);
                    return nullptr;
                }
            }
            // Every IDAT lies inside the file, so together they fit a buffer of its size.
            std::memcpy(idat.get() + idatLen, data, len);
            idatLen += len;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + len;
    }
    if (!haveHeader) {
        sysLogPrintf(LOG_WARNING, "png: %s has no %s", path, "header");
        return nullptr;
    }
    if (!idat) {
        sysLogPrintf(LOG_WARNING, "png: %s has no %s", path, "image data");
        return nullptr;
    }

    const u32 W = static_cast<u32>(st->width), H = static_cast<u32>(st->height);
    const u32 bitsPerPixel = static_cast<u32>(st->bitDepth * st->channels);
    // Distance in bytes between a byte and its left neighbour for the filters; pixels smaller than
    // a byte use 1.
    const u32 bpp = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
    const Pass* passes = st->interlaced ? kAdam7 : &kSinglePass;
    const int numPasses = st->interlaced ? 7 : 1;
    u64 expected = 0;
    for (int p = 0; p < numPasses; p++) {
        const u32 pw = passSpan(W, passes[p].x0, passes[p].dx), ph = passSpan(H, passes[p].y0, passes[p].dy);
        if (pw > 0 && ph > 0) {
            // Rows are padded to whole bytes and led by one filter byte: 10 pixels at 1 bit take 2
            // bytes, so the row adds 3 to the total. Empty passes store no rows, not even filter
            // bytes.
            const u32 rowBytes = (pw * bitsPerPixel + 7) / 8;
            expected += static_cast<u64>(ph) * (1 + rowBytes);
        }
    }
    if (expected > static_cast<u64>(idatLen) * kMaxInflateRatio + 64) {
        sysLogPrintf(LOG_WARNING, "png: could not inflate %s", path);
        return nullptr;
    }
    Buf raw(static_cast<u8*>(malloc(expected)));
    Buf out(static_cast<u8*>(malloc(static_cast<size_t>(W) * H * 4)));
    if (!raw || !out) {
        sysLogPrintf(LOG_WARNING, "png: could not alloc %dx%d for %s", st->width, st->height, path);
        return nullptr;
    }
    // Goes in as the buffer's capacity and comes back as the bytes produced. A short stream is
    // caught by comparing it with expected, so the row loop below cannot run past the data.
    uLongf got = static_cast<uLongf>(expected);
    if (uncompress(raw.get(), &got, idat.get(), idatLen) != Z_OK || got != expected) {
        sysLogPrintf(LOG_WARNING, "png: could not inflate %s", path);
        return nullptr;
    }
    idat.reset();

    const bool needUnpack = st->bitDepth < 8;
    Buf samples, rgbaRow;
    if (needUnpack || st->interlaced) {
        // Both rows are sized for the full width, which no pass exceeds; four bytes a pixel cover
        // the RGBA form.
        samples.reset(static_cast<u8*>(malloc(static_cast<size_t>(W) * 4)));
        rgbaRow.reset(static_cast<u8*>(malloc(static_cast<size_t>(W) * 4)));
        if (!samples || !rgbaRow) {
            sysLogPrintf(LOG_WARNING, "png: could not alloc a row for %s", path);
            return nullptr;
        }
    }
    u8* cur = raw.get();
    for (int p = 0; p < numPasses; p++) {
        const Pass& ps = passes[p];
        const u32 pw = passSpan(W, ps.x0, ps.dx), ph = passSpan(H, ps.y0, ps.dy);
        if (pw == 0 || ph == 0) {
            continue;
        }
        const u32 rowBytes = (pw * bitsPerPixel + 7) / 8;
        // Filters do not reach across passes, so each pass starts without a previous row.
        const u8* prev = nullptr;
        for (u32 y = 0; y < ph; y++) {
            u8* row = cur + 1;
            if (!unfilter(cur[0], row, prev, rowBytes, bpp)) {
                sysLogPrintf(LOG_WARNING, "png: %s uses a filter type that does not exist", path);
                return nullptr;
            }
            const u8* src = row;
            // Unpacking goes to a separate buffer because the next row's filter needs this row in
            // its packed form.
            if (needUnpack) {
                unpack(*st, row, samples.get(), pw);
                src = samples.get();
            }
            const u32 outY = ps.y0 + y * ps.dy;
            if (!st->interlaced) {
                pngRowToRgba(st.get(), src, out.get() + static_cast<size_t>(outY) * W * 4,
                             static_cast<s32>(pw));
            } else {
                pngRowToRgba(st.get(), src, rgbaRow.get(), static_cast<s32>(pw));
                u8* dstRow = out.get() + static_cast<size_t>(outY) * W * 4;
                for (u32 x = 0; x < pw; x++) {
                    // Spreads the pass's pixels over the image: in the second pass (x0 4, dx 8),
                    // pixel 1 goes to column 12. The passes together fill every pixel once.
                    std::memcpy(dstRow + static_cast<size_t>(ps.x0 + x * ps.dx) * 4, rgbaRow.get() + x * 4,
                                4);
                }
            }
            // The row was unfiltered in place, so the next one is predicted from restored bytes,
            // as the filters require.
            prev = row;
            cur += 1 + rowBytes;
        }
    }
    if (outWidth != nullptr) {
        *outWidth = st->width;
    }
    if (outHeight != nullptr) {
        *outHeight = st->height;
    }
    // Ownership passes to the caller, who must release the block with free().
    return out.release();
}

// Reads the whole file into memory for pngDecode; that copy is freed on return, as the pixels have
// their own block. A null path returns null without a log line.
u8* pngRead(const char* path, s32* outWidth, s32* outHeight) {
    if (outWidth != nullptr) {
        *outWidth = 0;
    }
    if (outHeight != nullptr) {
        *outHeight = 0;
    }
    if (path == nullptr) {
        return nullptr;
    }
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        sysLogPrintf(LOG_WARNING, "png: could not open %s", path);
        return nullptr;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> guard(f, fclose);
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
    }
    // Also catches a failed seek or ftell, which leave size at -1. The upper limit keeps the later
    // cast to u32 exact.
    if (size < 8 || size > 0x7FFFFFFFL || fseek(f, 0, SEEK_SET) != 0) {
        sysLogPrintf(LOG_WARNING, "png: could not size %s", path);
        return nullptr;
    }
    Buf data(static_cast<u8*>(malloc(static_cast<size_t>(size))));
    if (!data || fread(data.get(), 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
        sysLogPrintf(LOG_WARNING, "png: could not read %s", path);
        return nullptr;
    }
    return pngDecode(data.get(), static_cast<u32>(size), path, outWidth, outHeight);
}
