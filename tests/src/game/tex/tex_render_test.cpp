// Decoded, expanded and interpreted: each format's texture command, expanded into loads and
// tiles, reaches the renderer, which takes image 0's texels from the pool at the record's data
// and with the image's byte count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../../port/gfx/gfx_test_common.h"
#include "game/tex/texdecode.h"
#include "game/tex/texgdl.h"
#include "game/tex/texpool.h"
#include "gfx/textures.h"
#include "tex_encoder.h"

namespace {

// Takes one small texture per format through the whole path: encode, decode into a pool, expand a
// display list that names the texture by number, then run the list. The pool lives in the arena,
// so the decoder and the renderer see the same memory. The decoded bytes are checked before any
// drawing, which separates a decoding error from one in the expansion or the renderer.
class TexRender : public gfxtest::GfxTest {};

TEST_F(TexRender, EachFormatReachesTheRendererFromThePool) {
    for (int format = 0; format <= 12; format++) {
        SCOPED_TRACE(format);
        // The fixture is set up again for each format, because the count of drawn triangles below
        // must be exactly 1 in every round.
        SetUp();
        const bool four = format == tst::kTexIA4 || format == tst::kTexI4 || format == tst::kTexCI4Rgba ||
                          format == tst::kTexCI4Ia;
        // Sixteen 4-bit texels or eight 8-bit ones fill exactly 8 bytes, so no row needs padding.
        // Formats 0 to 8 are also encoded with the method of the same number, which covers methods
        // 0 to 8.
        const tst::TexImage img = tst::texPattern(format, four ? 16 : 8, 8);
        const std::string entry =
            format >= 9 ? tst::encodeZlibEntry(format, std::vector<uint16_t>(16, 0x1235), {img}, false, 1)
                        : tst::encodeOwnEntry({{img, format % 10, 0}}, false, 1);
        // The pool in console memory; the texture decoded as texLoad leaves it.
        const u32 poolAddr = arena.alloc(32 * 1024);
        texpool pool;
        texInitPool(&pool, static_cast<u8*>(arena.host(poolAddr)), 32 * 1024);
        const s16 num = static_cast<s16>(100 + format);
        memcpy(pool.leftpos, &num, 2);
        pool.leftpos += 8;
        pool.rightpos--;
        pool.rightpos->numword = static_cast<u16>(num);
        pool.rightpos->data = pool.leftpos;
        std::vector<u8> src(entry.begin(), entry.end());
        g_TexNumToLoad = num;
        texSetSourceEnd(src.data() + src.size());
        // The header byte is skipped, and its meaning is passed by hand: 0 for no stored levels
        // and 1 for a single image.
        const s32 bytes = format >= 9 ? texInflateZlib(src.data() + 1, pool.leftpos, 0, 1, &pool)
                                      : texInflateNonZlib(src.data() + 1, pool.leftpos, 0, 1, &pool);
        ASSERT_GT(bytes, 0);
        tex* t = pool.rightpos;
        // Moving the left end past the texels keeps later use of the pool from overwriting them.
        pool.leftpos += bytes;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(t->data), tst::texLayoutBytes(format, img.width, 8)),
                  tst::texLayout(img, format % 10));

        const u32 verts =
            floatVerts({gfxtest::fv(0, 0, 0, 1), gfxtest::fv(0.5f, 0, 0, 1), gfxtest::fv(0, 0.5f, 0, 1)});
        // Colour and alpha straight from texel 0.
        const tst::CombineSel texel = {15, 15, 31, 1, 7, 7, 7, 1};
        tst::DlBuilder b;
        b.combine(texel, gfxtest::kNone).otherMode(gfxtest::kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
        b.raw(0xC0000002, static_cast<u64>(num)).floatVertices(3, 0, verts).tri1(0, 1, 2).end();
        std::vector<Gfx_le> in = b.commands();
        std::vector<Gfx_le> out(128);
        texSetGdlRoom(out.data() + out.size());
        // Sizes are in bytes on both sides of the call, at 16 bytes a command, hence the division
        // by 16 below.
        const s32 n = texLoadFromGdl(in.data(), static_cast<s32>(in.size() * 16), out.data(), &pool);
        ASSERT_GT(n, 0);
        out.resize(static_cast<size_t>(n) / 16);
        const u32 list = arena.putBytes(out.data(), out.size() * sizeof(Gfx_le));
        // The count is taken before the run, so a rise proves that this list imported a texture.
        const u32 imports = gfx_texture_import_count();
        gfx_run_dl(list);
        EXPECT_EQ(drawnTris(), 1u);
        EXPECT_GT(gfx_texture_import_count(), imports);
        const TextureCacheValue* bound = gfx_texture_bound(0);
        EXPECT_EQ(bound->addr, reinterpret_cast<uintptr_t>(t->data));
        EXPECT_EQ(bound->size_bytes, tst::texLayoutBytes(format, img.width, 8));
    }
}

} // namespace
