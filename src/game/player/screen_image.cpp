// Images drawn on the screen as texture rectangles.
#include "game/player/screen_image.h"

#include <cstdint>

namespace {

constexpr u32 kPerspective = 0xBA001301; // other mode H: texture perspective correction
constexpr u32 kPerspectiveOn = 0x80000;
constexpr u32 kTexRect = 0xE4000000, kTexRectFlip = 0xE5000000;
constexpr u32 kRdpHalf1 = 0xB4000000, kRdpHalf2 = 0xB3000000;
constexpr u32 kEnvColour = 0xFB000000;

// Returns the next free command, which the caller must keep. There is no bound check: a rectangle
// takes up to five commands, and display_image_at_position two more.
Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// Truncated toward zero; values beyond the command fields are kept in s32 range.
s32 toInt(f32 v) {
    // The negated test also catches NaN, which becomes 0.
    if (!(v > -1.0e9f)) {
        return v != v ? 0 : -1000000000;
    }
    if (v > 1.0e9f) {
        return 1000000000;
    }
    return static_cast<s32>(v);
}

// Negative values keep their two's complement bits: -1024 becomes 0xFC00.
u32 low16(s64 v) {
    return static_cast<u32>(static_cast<u64>(v) & 0xFFFF);
}

// A step keeps the low 16 bits of its value truncated to a 64-bit integer (saturated there), so
// a tiny half-extent gives a defined, if useless, step.
s64 wide(f32 v) {
    constexpr f32 kLimit = 9.2233720e18f; // 2^63
    if (v != v) {
        return 0;
    }
    if (v >= kLimit) {
        return INT64_MAX;
    }
    if (v <= -kLimit) {
        return INT64_MIN;
    }
    return static_cast<s64>(v);
}
u32 low12(s32 v) {
    return static_cast<u32>(v) & 0xFFF;
}

} // namespace

// position is the centre and size the half extents, both in pixels. An empty or NaN size writes no
// command.
void draw_textured_rectangle(Gfx_le** gdlptr, f32 position[2], f32 size[2], s32 width, s32 height, s32 flipXY,
                             s32 flipX, s32 flipY) {
    if (!(size[0] > 0.0f && size[1] > 0.0f)) {
        return;
    }
    Gfx_le* g = *gdlptr;
    // Edges are in quarter pixels: centre 100 with half extent 16 gives 336 and 464.
    s32 xl = toInt((position[0] - size[0]) * 4.0f);
    const s32 xh = toInt((position[0] + size[0]) * 4.0f);
    s32 yl = toInt((position[1] - size[1]) * 4.0f);
    const s32 yh = toInt((position[1] + size[1]) * 4.0f);
    g = put(g, kPerspective, 0);
    // Wholly off the left or top edge: no rectangle is drawn, but perspective correction must
    // still be switched back on.
    if (xh < 0 || yh < 0) {
        *gdlptr = put(g, kPerspective, kPerspectiveOn);
        return;
    }
    // A rectangle cut at the left or top edge starts its texture that far in.
    s32 s = 0, t = 0;
    if (xl < 0) {
        // Texture starts count 1/32 texel. For width 32 with edges -32 and 96, 32 * 32 * 32 / 128
        // = 256, or 8 texels, a quarter of the image. With flipXY the cut moves t instead, as the
        // texture axes are swapped.
        const s64 span = static_cast<s64>(xh) - xl;
        if (flipXY) {
            t = static_cast<s32>(static_cast<s64>(height) * 32 * -xl / span);
        } else {
            s = static_cast<s32>(static_cast<s64>(width) * 32 * -xl / span);
        }
        xl = 0;
    }
    if (yl < 0) {
        const s64 span = static_cast<s64>(yh) - yl;
        if (flipXY) {
            s = static_cast<s32>(static_cast<s64>(width) * 32 * -yl / span);
        } else {
            t = static_cast<s32>(static_cast<s64>(height) * 32 * -yl / span);
        }
        yl = 0;
    }
    const f32 across = flipXY ? 2.0f * size[1] : 2.0f * size[0];
    const f32 down = flipXY ? 2.0f * size[0] : 2.0f * size[1];
    // 1024 is a step of one texel per pixel: width 32 drawn 32 pixels wide gives exactly that.
    s64 dsdx = wide(static_cast<f32>(width) / across * 1024.0f);
    s64 dtdy = wide(static_cast<f32>(height) / down * 1024.0f);
    if (flipX) {
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        dsdx = dsdx == INT64_MIN ? INT64_MAX : -dsdx;
        // A mirrored image starts at its last texel and steps back: width 32 without a cut starts
        // at 992, which is 31 * 32.
        s = width * 32 - s - 32;
    }
    if (flipY) {
        dtdy = dtdy == INT64_MIN ? INT64_MAX : -dtdy;
        t = (height - 1) * 32 - t;
    }
    g = put(g, (flipXY ? kTexRectFlip : kTexRect) | low12(xh) << 12 | low12(yh), low12(xl) << 12 | low12(yl));
    g = put(g, kRdpHalf1, low16(s) << 16 | low16(t));
    g = put(g, kRdpHalf2, low16(dsdx) << 16 | low16(dtdy));
    *gdlptr = put(g, kPerspective, kPerspectiveOn);
}

Gfx_le* display_image_at_position(Gfx_le** gdlptr, f32 position[2], f32 size[2], s32 width, s32 height,
                                  s32 flipXY, s32 flipX, s32 flipY, s32 red, s32 green, s32 blue, s32 alpha,
                                  s32 mipmapped, s32 highlight) {
    // Tested before anything is written, so an empty image leaves the colour and combine state
    // alone too.
    if (!(size[0] > 0.0f && size[1] > 0.0f)) {
        return *gdlptr;
    }
    Gfx_le* g = *gdlptr;
    g = put(g, kEnvColour,
            (static_cast<u32>(red) & 0xFF) << 24 | (static_cast<u32>(green) & 0xFF) << 16 |
                (static_cast<u32>(blue) & 0xFF) << 8 | (static_cast<u32>(alpha) & 0xFF));
    // mipmapped takes precedence; highlight counts only without it.
    if (mipmapped) {
        g = put(g, 0xFC26A005, 0x1F1493FF);
    } else if (highlight) {
        g = put(g, 0xFC129BFF, 0xFFFFFE38);
    } else {
        g = put(g, 0xFC129A25, 0xFF37FFFF);
    }
    *gdlptr = g;
    // Reads its start from *gdlptr, so the pointer had to be stored first or the two commands
    // above would be overwritten.
    draw_textured_rectangle(gdlptr, position, size, width, height, flipXY, flipX, flipY);
    return *gdlptr;
}
