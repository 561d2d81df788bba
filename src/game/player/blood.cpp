// The blood overlays: mask decoding, smoothing, packing and the overlay display lists.
#include "game/player/blood.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "kernel/port_addr.h"

namespace {

// Turns run-length coded blood masks into a 4-bit texture and writes the display-list words that
// stretch it over the screen. An animation step picks a frame in the coded bytes, decodes it to
// one byte per pixel, turns it on its side, smooths it twice, packs it and leaves its address in
// the current player's record. The overlay functions read that address and draw nothing when it is
// null, so the step has to run before them. The gun-barrel matrices and the substitute frame
// source are file-wide state, changed only through their two setters.
constexpr u8 kRunRow = 255; // an item of alternating runs; also ends its run list
constexpr u32 kConsoleMemory = 0x70000000;

const Mtx* s_gunbarrelProjection = nullptr;
const Mtx* s_gunbarrelModelview = nullptr;
const u8* s_testFrames = nullptr;
u32 s_testLength = 0;

// memset that accepts an empty span of an empty mask.
void fill(u8* p, u8 value, s32 n) {
    if (n > 0) {
        std::memset(p, value, static_cast<size_t>(n));
    }
}

// Writes one two-word command and returns the slot after it. Callers must carry the returned
// pointer on, or the next command overwrites this one.
Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

u32 conAddr(const void* p) {
    return osVirtualToPhysical(p);
}

const u8* dataStart() {
    return s_testFrames != nullptr ? s_testFrames : die_blood_image_1.data();
}

const u8* dataEnd() {
    if (s_testFrames != nullptr) {
        return s_testFrames + s_testLength;
    }
    // The length is capped at the array size, so a larger g_BloodImageLength cannot carry the
    // decoder past the array.
    return die_blood_image_1.data() + std::min(g_BloodImageLength, kBloodImageBytes);
}

// The texture modes and loads both overlays share, up to the tile size; `texture` is the
// decoded 96 × 80 image of 4-bit texels.
Gfx_le* textureSetup(Gfx_le* g, const u8* texture) {
    g = put(g, 0xBB000001, 0x80008000); // texture on, full scale
    g = put(g, 0xB900031D, 0x504240);   // translucent surface
    g = put(g, 0xFC119623, 0xFF2FFFFF); // primitive colour, texel intensity as alpha
    g = put(g, 0xBA000602, 0);          // colour dither
    g = put(g, 0xFA000000, 0x960000B4); // dark red, alpha 0xB4
    g = put(g, 0xBA001301, 0);          // perspective correction off
    g = put(g, 0xFD900000, conAddr(texture) - kConsoleMemory);
    g = put(g, 0xF5900000, 0x07080200);
    g = put(g, 0xE6000000, 0); // load sync
    g = put(g, 0xF3000000, 0x0777F156);
    g = put(g, 0xE7000000, 0); // pipeline sync
    g = put(g, 0xF5800C00, 0x00080200);
    // The sizes in these commands are literals, as are the steps in stretched(); changing
    // kBloodTexWidth or kBloodTexHeight alone does not resize the drawn texture.
    return put(g, 0xF2000000, 0x0017C13C); // 96 × 80 texels
}

// The texture rectangle over [left, left + width) × [top, top + height) with the steps that
// stretch the 96 × 80 texels over it.
Gfx_le* stretched(Gfx_le* g, s32 left, s32 top, s32 width, s32 height) {
    // Corners are in quarter pixels and the far edge is one quarter short of the end: left 0 and
    // width 320 give 4 × 320 - 1 = 1279.
    const u32 xh = static_cast<u32>(4 * (left + width) - 1) & 0xFFF;
    const u32 yh = static_cast<u32>(4 * (top + height) - 1) & 0xFFF;
    const u32 xl = static_cast<u32>(4 * left) & 0xFFF, yl = static_cast<u32>(4 * top) & 0xFFF;
    g = put(g, 0xE4000000 | xh << 12 | yh, xl << 12 | yl);
    g = put(g, 0xB4000000, 0);
    // Steps are in 1/1024 texel per pixel: 0x18000 is 96 × 1024, so a width of 320 gives 307,
    // about 0.3 texel. 0x14000 is 80 × 1024 in the same way. Both divisions need a positive size,
    // which the overlays check before they call.
    const u32 dsdx = static_cast<u32>(0x18000 / width) & 0xFFFF;
    const u32 dtdy = static_cast<u32>(0x14000 / height) & 0xFFFF;
    return put(g, 0xB3000000, dsdx << 16 | dtdy);
}

const u8* currentTexture() {
    const player* p = g_CurrentPlayer;
    // Clearing the low bit leaves 0 only for indices 0 and 1, so any other value, negative ones
    // included, is refused before it can index the two buffers.
    if (p == nullptr || (p->bloodImgIdx & ~1) != 0) {
        return nullptr;
    }
    return p->bloodImgBufPtrArray[p->bloodImgIdx];
}

} // namespace

void bloodUseFramesForTest(const u8* frames, u32 length) {
    s_testFrames = frames;
    s_testLength = frames != nullptr ? length : 0;
}

void bloodSetGunbarrelMatrices(const Mtx* projection, const Mtx* modelview) {
    s_gunbarrelProjection = projection;
    s_gunbarrelModelview = modelview;
}

const u8* decrypt_bleeding_animation_data(const u8* src, const u8* end, u8 width, u8 height, u8* dst,
                                          u8* base) {
    // Clearing first is what leaves undecoded rows empty when the data ends early.
    fill(dst, 0, width * height);
    *base = 0;
    if (src >= end) {
        return src;
    }
    // The frame's first byte is a length added to each repeated-row item below, so those items
    // need only five bits for the difference.
    const s32 f = *src++;
    *base = static_cast<u8>(f);
    s32 row = 0;
    while (row < height && src < end) {
        const u8 c = *src++;
        if (c == kRunRow) {
            u8* out = dst + row * width;
            s32 x = 0;
            // Runs alternate starting with set pixels. A row that begins empty therefore starts
            // with a run of length 0, which writes nothing and only flips the value.
            u8 value = 0xFF;
            while (src < end && *src != kRunRow) {
                // Cutting the run to the space left keeps x at or below the width. Later runs then
                // become 0 long, but their bytes are still consumed, so decoding stays in step
                // with the data.
                const s32 n = std::min<s32>(*src++, width - x);
                fill(out + x, value, n);
                x += n;
                value ^= 0xFF;
            }
            if (src >= end) {
                break; // the row's end byte is missing: the frame stops here
            }
            src++;
            // The run after the last coded one is implied: at width 80, runs 10 and 20 give 10
            // set, 20 clear and then 50 set pixels.
            fill(out + x, value, width - x);
            row++;
            continue;
        }
        // The low five bits plus the base give the set length, the top three bits plus one the
        // number of equal rows. With base 10, item 0x43 sets 3 + 10 = 13 pixels in each of 2 + 1 =
        // 3 rows.
        const s32 len = std::min<s32>((c & 0x1F) + f, width);
        for (s32 k = (c >> 5) + 1; k > 0 && row < height; k--, row++) {
            fill(dst + row * width, 0xFF, len);
        }
    }
    return src;
}

void bloodImgTranspose(const u8* src, s32 srcwidth, s32 srcheight, u8* dst) {
    for (s32 row = 0; row < srcheight; row++) {
        for (s32 col = 0; col < srcwidth; col++) {
            // A mask row becomes a texture column, so a row's set length turns into a streak's
            // height: 13 set pixels at the start of mask row 5 fill the top 13 texels of column 5.
            dst[col * srcheight + row] = src[row * srcwidth + col];
        }
    }
}

void sub_GAME_7F01D02C(u8* src, s32 rows, u8* dst) {
    constexpr s32 w = kBloodTexWidth;
    for (s32 r = 1; r < rows - 1; r++) {
        for (s32 c = 1; c < w - 1; c++) {
            const u8* p = src + r * w + c;
            // Reads only this pixel and ones the scan has not reached yet, which is why working in
            // place is possible. Scanning backwards would mix in smoothed values.
            dst[r * w + c] = static_cast<u8>((p[0] + p[1] + p[w] + p[w + 1] + 2) / 4);
        }
    }
}

void sub_GAME_7F01CEEC(u8* src, s32 rows, u8* dst) {
    constexpr s32 w = kBloodTexWidth;
    for (s32 r = 1; r < rows - 1; r++) {
        for (s32 c = 1; c < w - 1; c++) {
            const u8* q = dst + r * w + c; // the neighbours already smoothed
            // Unlike the first filter this one feeds on its own results, so a pixel's value
            // spreads right and down across the image. The forward scan order is part of the
            // result.
            dst[r * w + c] = static_cast<u8>((src[r * w + c] + q[-1] + q[-w] + q[-w - 1] + 2) / 4);
        }
    }
}

void sub_GAME_7F01CC94(const u8* src, u16 count, u8* dst) {
    for (s32 i = 0; i < count / 2; i++) {
        // The write position i never passes the read position 2i, so packing in place loses
        // nothing. Bytes 0xAB and 0xCD become 0xAC.
        dst[i] = static_cast<u8>((src[2 * i] & 0xF0) | src[2 * i + 1] >> 4);
    }
}

s32 sub_GAME_7F01CCEC(const u8* src, u8 width, u8 height, u8* dst, u8 radius) {
    for (s32 y = 0; y < height; y++) {
        for (s32 x = 0; x < width; x++) {
            u32 sum = 0, n = 0;
            for (s32 v = std::max(0, y - radius); v <= std::min<s32>(height - 1, y + radius); v++) {
                for (s32 u = std::max(0, x - radius); u <= std::min<s32>(width - 1, x + radius); u++) {
                    sum += src[v * width + u];
                    n++;
                }
            }
            // The square always holds the pixel itself, so n is at least 1. Adding n / 2 rounds to
            // nearest: at a corner with radius 1, four pixels summing to 10 give (10 + 2) / 4 = 3.
            dst[y * width + x] = static_cast<u8>((sum + n / 2) / n);
        }
    }
    return 0;
}

s32 die_blood_image_routine(s32 mode) {
    player* p = g_CurrentPlayer;
    if (p == nullptr) {
        return 1;
    }
    const u8* start = dataStart();
    const u8* end = dataEnd();
    const u8* cur = p->bloodImgCur;
    // Read before the decode below replaces it, this is still the position where the previous
    // frame ended.
    const u8* next = p->bloodImgNxt;
    // A frame pointer outside the frames (never started, or a stale record) starts over.
    if (cur < start || cur > end) {
        cur = start;
    }
    if (mode == 0) {
        cur = start;
    } else if (mode == 1 && next >= start && next < end) {
        cur = next;
    }
    p->bloodImgCur = const_cast<u8*>(cur);
    // Switches between the two buffer slots, so the address from the previous step stays in the
    // other one. Any index other than 0 goes back to 0.
    p->bloodImgIdx = p->bloodImgIdx == 0 ? 1 : 0;
    u8* texture = static_cast<u8*>(dynAllocate(kBloodImageBlock));
    u8* scratch = static_cast<u8*>(dynAllocate(kBloodImageBlock));
    p->bloodImgBufPtrArray[p->bloodImgIdx] = texture;
    if (texture == nullptr || scratch == nullptr) {
        // Nothing to draw into this frame: end rather than wait for memory that may not come.
        p->bloodImgBufPtrArray[p->bloodImgIdx] = nullptr;
        return 1;
    }
    u8 base = 0;
    next = decrypt_bleeding_animation_data(cur, end, kBloodMaskWidth, kBloodMaskHeight, scratch, &base);
    p->bloodImgNxt = const_cast<u8*>(next);
    // The order matters: both filters assume the 96-wide turned image with a whole byte per pixel,
    // so packing to 4 bits has to come last.
    bloodImgTranspose(scratch, kBloodMaskWidth, kBloodMaskHeight, texture);
    sub_GAME_7F01D02C(texture, kBloodTexHeight, texture);
    sub_GAME_7F01CEEC(texture, kBloodTexHeight, texture);
    sub_GAME_7F01CC94(texture, kBloodImageBlock, texture);
    // The result concerns the frame just decoded: the last frame is still ready to draw when this
    // returns 1.
    return next >= end ? 1 : 0;
}

Gfx_le* gameplayBloodOverlayDL(Gfx_le* gdl) {
    const u8* texture = currentTexture();
    const s32 width = viGetViewWidth(), height = viGetViewHeight();
    if (texture == nullptr || width <= 0 || height <= 0) {
        return gdl;
    }
    gdl = put(gdl, 0xBA000E02, 0);      // no palette
    gdl = put(gdl, 0xBA000C02, 0x2000); // bilinear
    gdl = put(gdl, 0xBA001402, 0);      // one cycle
    gdl = put(gdl, 0xB7000000, 0x204);
    gdl = textureSetup(gdl, texture);
    gdl = stretched(gdl, viGetViewLeft(), viGetViewTop(), width, height);
    gdl = put(gdl, 0xE7000000, 0);
    // Sets again the dither and perspective modes that textureSetup turned off, so what is drawn
    // after the overlay does not inherit them.
    gdl = put(gdl, 0xBA000602, 0x40);
    return put(gdl, 0xBA001301, 0x80000);
}

Gfx_le* gunbarrelBloodOverlayDL(Gfx_le* gdl) {
    const u8* texture = currentTexture();
    const s32 width = viGetX(), height = viGetY();
    if (texture == nullptr || width <= 0 || height <= 0) {
        return gdl;
    }
    gdl = put(gdl, 0xBA000E02, 0);
    gdl = put(gdl, 0xBA000C02, 0x2000);
    gdl = sub_GAME_7F01C1A4(gdl);
    gdl = textureSetup(gdl, texture);
    return stretched(gdl, 0, 0, width, height);
}

Gfx_le* clear_framebuffer_black(Gfx_le* gdl) {
    // The fill includes its last pixel, hence the minus one: a 320-wide buffer is filled from 0 to
    // 319.
    const u32 w = static_cast<u32>(viGetX() - 1) & 0x3FF, h = static_cast<u32>(viGetY() - 1) & 0x3FF;
    gdl = put(gdl, 0xBA001402, 0x300000);
    gdl = put(gdl, 0xFF100000 | w, static_cast<u32>(reinterpret_cast<uintptr_t>(viGetFrameBuf2())));
    gdl = put(gdl, 0xF7000000, 0x00010001); // black in both halves of the 16-bit fill word
    return put(gdl, 0xF6000000 | w << 14 | h << 2, 0);
}

Gfx_le* sub_GAME_7F01C1A4(Gfx_le* gdl) {
    // Both matrices or neither: with only one set, the list keeps whatever matrices were loaded
    // before.
    if (s_gunbarrelProjection != nullptr && s_gunbarrelModelview != nullptr) {
        gdl = put(gdl, 0x01030040, conAddr(s_gunbarrelProjection));
        gdl = put(gdl, 0x01020040, conAddr(s_gunbarrelModelview));
    }
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xBA001402, 0);
    gdl = put(gdl, 0xB900031D, 0x552048);
    return put(gdl, 0xB7000000, 0x204);
}

Gfx_le* sub_GAME_7F01CA18(Gfx_le* gdl) {
    gdl = sub_GAME_7F01C1A4(gdl);
    // Replaces the surface mode the prefix has just set, so it must follow that call.
    gdl = put(gdl, 0xB900031D, 0x504240);
    gdl = put(gdl, 0xFCFFFFFF, 0xFFFDF6FB);
    gdl = put(gdl, 0xFA000000, 0x960000B4);
    gdl = put(gdl, 0xBA000602, 0);
    // Here the size goes in without the minus one that clear_framebuffer_black uses, because
    // outside fill mode a rectangle's right and bottom edges are not drawn.
    const u32 w = static_cast<u32>(viGetX()) & 0x3FF, h = static_cast<u32>(viGetY()) & 0x3FF;
    return put(gdl, 0xF6000000 | w << 14 | h << 2, 0);
}
