// Lists of random commands (any opcode, random fields, addresses into console memory, the
// unmapped space and the segments) run to their end without reading or writing out of
// bounds: the address sanitizer build is the judge.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "gfx/addr.h"
#include "gfx_test_common.h"

namespace {

class Robustness : public gfxtest::GfxTest {};

// Tile formats (fmt, siz) that have a decoder.
const u8 kFormats[][2] = {{0, 2}, {0, 3}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {2, 0}, {2, 1}};

const u8 kKnown[] = {0x01, 0x03, 0x04, 0x06, 0x07, 0x21, 0x23, 0x34, 0x37, 0x38, 0x39, 0x3A, 0x40, 0x41,
                     0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x4B, 0xB1, 0xB2, 0xB3, 0xB4, 0xB6, 0xB7,
                     0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBF, 0xC0, 0xE4, 0xE5, 0xE6, 0xED, 0xEF, 0xF0, 0xF2,
                     0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

TEST_F(Robustness, RandomListsEndAndStayInBounds) {
    // Random bytes in a stretch of console memory, so lists, vertices and matrices read from it.
    const u32 garbage = arena.alloc(0x10000);
    for (const u64 seed : {0x5EED1234ull, 0x1ull, 0x2ull, 0xC0FFEEull}) {
        std::mt19937_64 rng(seed);
        tst::GfxArena lists(0x70800000); // every seed's lists from the same place
        auto* g = static_cast<u8*>(arena.host(garbage));
        for (u32 i = 0; i < 0x10000; i++) {
            g[i] = static_cast<u8>(rng());
        }
        // Lists also run from these bytes at any offset: tile commands among them keep to
        // the formats textures are made of (a format no decoder has ends the process by design).
        for (u32 i = 0; i + 3 < 0x10000; i++) {
            if (g[i + 3] == 0xF5) {
                const u8* f = kFormats[g[i + 2] % std::size(kFormats)];
                g[i + 2] = static_cast<u8>(f[0] << 5 | f[1] << 3 | (g[i + 2] & 7));
            }
        }
        rec().enabled = false;
        g_rdp.color_image_address = 0x80200000;
        for (int list = 0; list < 40; list++) {
            tst::DlBuilder b;
            for (int i = 0; i < 400; i++) {
                // Mostly known opcodes, so lists run on; now and then anything.
                const u8 op = rng() % 128 != 0 ? kKnown[rng() % std::size(kKnown)] : static_cast<u8>(rng());
                u32 low = static_cast<u32>(rng()) & 0xFFFFFF;
                u64 w1 = static_cast<u32>(rng());
                switch (rng() % 4) {
                case 0:
                    w1 = garbage + (rng() % 0x10000);
                    break; // console memory
                case 1:
                    w1 = (rng() % 16) << 24 | (rng() & 0xFFFFFF);
                    break; // a segment
                default:
                    break; // anything
                }
                if (op == 0xF5) {
                    // Random tiles keep to the formats textures are made of, as above.
                    const u8* f = kFormats[rng() % std::size(kFormats)];
                    low =
                        (low & ~(0x1Fu << 19)) | static_cast<u32>(f[0]) << 21 | static_cast<u32>(f[1]) << 19;
                }
                b.raw(static_cast<u64>(op) << 24 | low, w1);
            }
            for (TextureTile& tile : g_rdp.texture_tile) {
                tile.fmt = 0, tile.siz = 2; // RGBA 16-bit until a random tile command sets another
            }
            // Random lists mostly end at their first unknown command: run each from every start.
            const u32 at = b.end().place(lists);
            for (u32 start = 0; start < 400; start += 7) {
                gfx_run_dl(at + start * sizeof(Gfx_le));
            }
            gfx_flush();
            ASSERT_LE(g_rsp.modelview_matrix_stack_size, GFX_MATRIX_STACK);
        }
    }
    rec().enabled = true;
    SUCCEED() << "no fault";
}

} // namespace
