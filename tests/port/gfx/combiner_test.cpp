// Colour combiners: combine modes reduced to shader ids and input lists, and the features
// decoded from an id.
#include <gtest/gtest.h>

#include <string>

#include "gfx/combiner.h"
#include "gfx_test_common.h"

namespace {

// Selectors of one combiner row, which computes (a - b) x c + d.
struct Sel {
    u32 a, b, c, d;
};

// The packed mode: colour a 0-3, b 4-7, c 8-12, d 13-15; alpha 3 bits each; cycle 2 at 28.
u64 packed(Sel c1, Sel a1, Sel c2 = {15, 15, 31, 7}, Sel a2 = {7, 7, 7, 7}) {
    // Fields are not masked, so a selector too wide for its place would spill into the next one.
    // Texel 0 x shade, {1, 15, 4, 7}, packs to 0x1 | 0xF0 | 0x400 | 0xE000 = 0xE4F1. The result is
    // widened to 64 bits because the caller shifts it by up to 44.
    auto col = [](Sel s) -> u64 { return s.a | s.b << 4 | s.c << 8 | s.d << 13; };
    auto alp = [](Sel s) -> u64 { return s.a | s.b << 3 | s.c << 6 | s.d << 9; };
    return col(c1) | alp(a1) << 16 | col(c2) << 28 | alp(a2) << 44;
}

// One mode with its options and what the combiner must hold for it. Source lists are shorter than
// three where fewer inputs are used; the rest are zero and are compared too.
struct CombinerCase {
    const char* name;
    u64 mode;
    u32 options;
    u64 id0;
    u8 colourSources[3];
    u8 alphaSources[3];
    bool tex0, tex1;
};

class Combiner : public gfxtest::GfxTest {};

// An id holds four hex digits per row, a lowest, then b, c and d. In 0x2321 the colour inputs are
// numbered by first use: 3 becomes input 1, 5 becomes 2, 4 becomes 3, and the second 5 is 2 again.
// The alpha row numbers its own inputs from 1, so its 0x0201 means sources 4 and 3.
TEST_F(Combiner, KeysOfATableOfModes) {
    const CombinerCase cases[] = {
        {"texel 0 x shade, one cycle",
         packed({1, 15, 4, 7}, {1, 7, 4, 7}),
         0,
         0x01080108,
         {4},
         {4},
         true,
         false},
        {"a equal to b leaves d alone",
         packed({3, 3, 5, 4}, {6, 6, 6, 4}),
         0,
         0x10001000,
         {4},
         {4},
         false,
         false},
        {"second cycle ignores the first",
         packed({1, 15, 4, 7}, {1, 7, 4, 7}, {3, 15, 5, 7}, {7, 7, 7, 7}),
         SHADER_OPT_2CYC,
         0x0000020100000000ull,
         {3, 5},
         {},
         false,
         false},
        {"second cycle reads the combined colour",
         packed({1, 15, 4, 7}, {1, 7, 4, 7}, {0, 15, 5, 7}, {0, 7, 5, 7}),
         SHADER_OPT_2CYC,
         0x020D020D01080108ull,
         {4, 5},
         {4, 5},
         true,
         false},
        {"one input in both rows at different places",
         packed({3, 5, 4, 5}, {4, 7, 3, 7}),
         0,
         0x02012321,
         {3, 5, 4},
         {4, 3},
         false,
         false},
        {"alpha LOD fraction and texel 1",
         packed({2, 15, 13, 7}, {2, 7, 0, 7}),
         0,
         0x010A010A,
         {13},
         {13},
         false,
         true},
        {"alpha primitive LOD fraction, colour one and noise",
         packed({7, 15, 6, 6}, {1, 7, 6, 6}),
         0,
         0xC108CC0E,
         {},
         {6},
         true,
         false},
        {"texel alphas as colour c", packed({1, 15, 8, 7}, {7, 7, 7, 7}), 0, 0x0908, {}, {}, true, false},
    };
    for (const CombinerCase& c : cases) {
        const ColorCombiner* comb = gfx_lookup_or_create_color_combiner({c.mode, c.options});
        EXPECT_EQ(comb->shader_id0, c.id0) << c.name << std::hex << " got 0x" << comb->shader_id0;
        // The options are carried over unchanged as the second half of the id.
        EXPECT_EQ(comb->shader_id1, c.options) << c.name;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(comb->shader_input_mapping[0][k], c.colourSources[k])
                << c.name << " colour input " << k + 1;
            EXPECT_EQ(comb->shader_input_mapping[1][k], c.alphaSources[k])
                << c.name << " alpha input " << k + 1;
        }
        EXPECT_EQ(comb->used_textures[0], c.tex0) << c.name;
        EXPECT_EQ(comb->used_textures[1], c.tex1) << c.name;
    }
}

TEST_F(Combiner, UnsupportedInputIsLoggedAndCountsAsZero) {
    testing::internal::CaptureStderr();
    const ColorCombiner* comb =
        gfx_lookup_or_create_color_combiner({packed({1, 15, 15, 7}, {7, 7, 7, 7}), 0});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unsupported ccmux: 15"), std::string::npos) << err;
    // The unsupported c becomes 0 while a keeps its digit 8, although the product is then zero.
    EXPECT_EQ(comb->shader_id0, 0x8u) << "a = texel 0, c = K5 as zero";
}

TEST_F(Combiner, SameKeyGivesTheSameCombiner) {
    // Measured as a difference, so other entries in the pool do not matter as long as neither key
    // below is there yet.
    const size_t before = gfx_cc_pool_size();
    const ColorCombinerKey k = {packed({1, 15, 4, 7}, {1, 7, 4, 7}), SHADER_OPT_ALPHA};
    const ColorCombiner* a = gfx_lookup_or_create_color_combiner(k);
    // Another key in between makes the last look-up find the first combiner again, not just the
    // latest one.
    gfx_lookup_or_create_color_combiner({k.combine_mode, 0});
    const ColorCombiner* b = gfx_lookup_or_create_color_combiner(k);
    EXPECT_EQ(a, b);
    EXPECT_EQ(gfx_cc_pool_size(), before + 2) << "options are part of the key";
}

TEST_F(Combiner, FeaturesOfAnId) {
    CCFeatures f;
    // Cycle 1 colour: (input 1 - texel 0) x input 3 + texel 0; alpha: (0 - 0) x 0 + input 2.
    // Cycle 2 colour and alpha both (combined - 0) x texel 1 alpha + 0.
    const u64 id0 = 0x1u | 0x8u << 4 | 0x3u << 8 | 0x8u << 12 | 0x2ull << 28 | 0xDull << 32 | 0xBull << 40 |
                    0xDull << 48 | 0xBull << 56;
    // 0x5 << 8 sets bits 8 and 10. The clamp bits run by cycle, then row, so colour is clamped in
    // both cycles and alpha in neither.
    gfx_cc_get_features(id0, SHADER_OPT_FOG | SHADER_OPT_2CYC | (0x5u << 8) | SHADER_OPT_QOL_FRINGE, &f);
    // Indexed by cycle, row (0 colour, 1 alpha) and place (a, b, c, d).
    EXPECT_EQ(f.c[0][0][0], 1);
    EXPECT_EQ(f.c[0][0][1], 8);
    EXPECT_EQ(f.c[0][0][2], 3);
    EXPECT_EQ(f.c[0][1][3], 2);
    EXPECT_EQ(f.c[1][0][0], 13);
    // Colour uses inputs 1 and 3 and alpha uses 2, so the number covers both rows.
    EXPECT_EQ(f.num_inputs, 3);
    EXPECT_TRUE(f.used_textures[0]);
    EXPECT_TRUE(f.used_textures[1]) << "texel 1 alpha in cycle 2";
    // With b equal to d, (a - b) x c + b is a blend from b to a by c.
    EXPECT_TRUE(f.do_mix[0][0]) << "b equals d";
    EXPECT_FALSE(f.do_single[0][0]);
    // With c zero the product vanishes and only d, input 2, is left.
    EXPECT_TRUE(f.do_single[0][1]);
    EXPECT_TRUE(f.do_multiply[1][0]);
    // Both halves of cycle 2 are 0x0B0D; in cycle 1 the colour and alpha digits differ.
    EXPECT_TRUE(f.color_alpha_same[1]);
    EXPECT_FALSE(f.color_alpha_same[0]);
    EXPECT_TRUE(f.opt_fog && f.opt_2cyc && f.opt_qol_fringe);
    EXPECT_FALSE(f.opt_alpha || f.opt_noise);
    EXPECT_TRUE(f.clamp[0][0]);
    EXPECT_FALSE(f.clamp[0][1]);
    EXPECT_TRUE(f.clamp[1][0]);
    EXPECT_FALSE(f.clamp[1][1]);
}

} // namespace
