// HD pictures: the texel fixes on small images, the steps of making a picture, its registration
// behind a proxy, the reflection bake and the placeholder decision over a draw list.
#include "kelm/kelmpics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "caff_builder.h"
#include "process.h"
#include "texpack/texpack.h"

namespace {

using Img = std::vector<u8>;

// A texture record over an RGBA8 image in the console's 8888 layout.
struct Tex {
    // Declared before t so that it is built first: the constructor body stores its address and
    // size in t.
    std::string bytes;
    KlTex t{};
    Tex(const Img& rgba, int w, int h) : bytes(tst::tile(tst::encode8888(rgba), w, h, 4)) {
        t.fmt = KLTEX_8888;
        t.w = w;
        t.h = h;
        t.mips = 1;
        t.gpu = reinterpret_cast<const u8*>(bytes.data());
        t.gpulen = bytes.size();
    }
    // The record with its texel pointer refreshed (the object may have moved).
    KlTex* p() {
        // Moving or copying a std::string can change its data() address, so a pointer taken in the
        // constructor may be stale. The length survives a move or copy, so gpulen needs no
        // refresh.
        t.gpu = reinterpret_cast<const u8*>(bytes.data());
        return &t;
    }
};

// Texel i starts at byte 4 * i and its alpha is byte 4 * i + 3. The tests index images by this
// rule, with i = y * w + x.
Img fill(int w, int h, u8 r, u8 g, u8 b, u8 a) {
    Img px;
    for (int i = 0; i < w * h; i++) {
        px.insert(px.end(), {r, g, b, a});
    }
    return px;
}

// The registered image behind a picture's proxy; the test frees every image at its end.
class KelmPics : public ::testing::Test {
  protected:
    void TearDown() override {
        // Walks up from the first host number until a lookup fails, so it relies on the numbers
        // being handed out without gaps; an image behind a gap would leak.
        for (int n = TEXPACK_HOST_BASE; texpackLookup(n, nullptr); n++) {
            int w, h, o;
            u32 tag;
            std::free(const_cast<u8*>(texpackReplacement(n, &w, &h, &o, &tag)));
        }
        // Has to follow the loop, which finds the images through the table that this call resets.
        texpackHostReset();
    }
    // Follows the same path as a draw: proxy address to texture number, number to replacement
    // texels. The result is a copy, so it stays valid after the image is freed, and it is empty
    // when nothing is registered.
    static Img registered(const KelmPic& p, int* w = nullptr, int* h = nullptr) {
        const int num = texpackTexNumFor(p.stand);
        int iw = 0, ih = 0, o = 0;
        u32 tag = 0;
        const u8* px = texpackReplacement(num, &iw, &ih, &o, &tag);
        if (w)
            *w = iw;
        if (h)
            *h = ih;
        return px ? Img(px, px + size_t(iw) * size_t(ih) * 4) : Img();
    }
};

TEST_F(KelmPics, PictureRegisteredBehindItsProxy) {
    Img px = fill(4, 2, 10, 20, 30, 255);
    // The red byte of texel 5, which is column 1 of row 1. One odd texel off the diagonal of a 4 x
    // 2 image makes swapped rows, columns or a wrong tiling show up in the comparison.
    px[4 * 5] = 99;
    Tex t(px, 4, 2);
    KelmPic p;
    // The second argument allows the key stencil and the third flips the rows; both are off here,
    // so the texels must come through unchanged.
    ASSERT_EQ(kelmPicFromTex(t.p(), 0, 0, &p), 1);
    ASSERT_NE(p.stand, nullptr);
    const u8* stand = static_cast<const u8*>(p.stand);
    for (int i = 0; i < KELMPIC_PROXY_BYTES; i++) {
        ASSERT_EQ(stand[i], 0xFF) << i;
    }
    EXPECT_GE(texpackTexNumFor(p.stand), TEXPACK_HOST_BASE);
    int w = 0, h = 0;
    EXPECT_EQ(registered(p, &w, &h), px);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(p.cls, 0);
    EXPECT_EQ(p.keyed, 0);
    EXPECT_EQ(p.edgeFirst, 255);
    // Nothing to decode.
    KlTex none{};
    none.fmt = KLTEX_8888;
    none.w = none.h = 4;
    // A stale value in a record that also still holds the first picture's proxy. The checks after
    // the two failing calls then prove that a failure clears the record instead of leaving the old
    // picture in it.
    p.cls = 7;
    EXPECT_EQ(kelmPicFromTex(&none, 0, 0, &p), 0);
    // Larger than the decoder takes.
    Tex wide(fill(4, 4, 1, 1, 1, 255), 4, 4);
    // Just the width in the record grows; the texel data stay those of a 4 x 4 image. The call
    // therefore has to refuse by size, since reading that many texels would run past the buffer.
    wide.t.w = KLTEX_MAX_SIDE + 1;
    EXPECT_EQ(kelmPicFromTex(wide.p(), 0, 0, &p), 0);
    EXPECT_EQ(p.stand, nullptr);
    EXPECT_EQ(p.cls, 0);
}

TEST_F(KelmPics, ClassesEdgesFlipPaintAndSubstitute) {
    // 10 x 10: the first row clear, one texel of the last row at 200, the rest opaque.
    Img px = fill(10, 10, 1, 2, 3, 255);
    for (int x = 0; x < 10; x++) {
        px[4 * size_t(x) + 3] = 0;
    }
    // Texel 95 is column 5 of row 9. With it and the clear row, 89 of 100 texels lie above 239:
    // too few for class 0, enough for class 1.
    px[4 * 95 + 3] = 200;
    Tex t(px, 10, 10);
    KelmPic p;
    ASSERT_EQ(kelmPicFromTex(t.p(), 0, 0, &p), 1);
    EXPECT_EQ(p.cls, 1);
    EXPECT_EQ(p.edgeFirst, 0);
    // An edge value is the mean alpha of its row in integer division: (2295 + 200) / 10 gives 249,
    // not 249.5.
    EXPECT_EQ(p.edgeLast, (9 * 255 + 200) / 10);
    ASSERT_EQ(kelmPicFromTex(t.p(), 0, 1, &p), 1);
    // The edges are those of the flipped picture, so the two values change places with the rows.
    EXPECT_EQ(p.edgeFirst, (9 * 255 + 200) / 10);
    EXPECT_EQ(p.edgeLast, 0);
    EXPECT_EQ(registered(p)[3], 255); // the old last row is first
    EXPECT_EQ(registered(p)[4 * 95 + 3], 0);
    // Fewer than 1 % above 239: class 2.
    Img faint = fill(11, 10, 5, 5, 5, 100);
    faint[3] = 255;
    Tex f(faint, 11, 10);
    ASSERT_EQ(kelmPicFromTex(f.p(), 0, 0, &p), 1);
    EXPECT_EQ(p.cls, 2);
    // Exactly 1 %: class 1.
    Img one = fill(10, 10, 5, 5, 5, 100);
    one[3] = 255;
    Tex o(one, 10, 10);
    ASSERT_EQ(kelmPicFromTex(o.p(), 0, 0, &p), 1);
    EXPECT_EQ(p.cls, 1);
    // Paint keeps alpha; the substitute gives the texels.
    Tex other(fill(2, 2, 50, 60, 70, 128), 2, 2);
    // The paint is 0xRRGGBB and replaces the colour of each texel, while the alpha of 128 comes
    // from the substitute and not from the 10 x 10 original.
    ASSERT_EQ(kelmPicFromTexEx(t.p(), other.p(), 0x123456, 0, 0, 0, &p), 1);
    // The size follows the substitute too: 2 wide, not 10.
    EXPECT_EQ(p.w, 2);
    EXPECT_EQ(registered(p), fill(2, 2, 0x12, 0x34, 0x56, 128));
}

// Glass alpha: the variable is read once per process, so each value runs in a child.
TEST_F(KelmPics, GlassAlphaFromTheEnvironment) {
    struct Case {
        const char* what;
        const char* value; // null: unset
        int alpha;
    };
    // An empty value counts as unset, but a value that starts with a non-digit reads as 0. Digits
    // are read up to the first other character and cut to 8 bits: 300 - 256 = 44.
    const std::vector<Case> cases = {
        {"unset", nullptr, 119},      {"empty", "", 119},
        {"digits", "77", 77},         {"leading digits in 8 bits", "300x", 44},
        {"non-digit first", "x5", 0},
    };
    for (const Case& c : cases) {
        // The child hands back either the alpha or one of the codes 253 to 255 for a failed step.
        // None of the expected alphas (0, 44, 77, 119) equals a code, so the two can't be
        // confused.
        const int got = tst::runForked([&] {
            if (c.value) {
                setenv("QF_KLGLASSA", c.value, 1);
            } else {
                unsetenv("QF_KLGLASSA");
            }
            // Fully opaque, so that an alpha below 255 in the result can come from nothing but the
            // glass step.
            Tex t(fill(4, 4, 9, 9, 9, 255), 4, 4);
            KelmPic p;
            // No substitute, -1 for no paint, and the last flag asks for glass.
            if (!kelmPicFromTexEx(t.p(), nullptr, -1, 0, 0, 1, &p)) {
                return 255;
            }
            const Img img = registered(p);
            for (size_t i = 3; i < img.size(); i += 4) {
                if (img[i] != img[3]) {
                    return 254;
                }
            }
            // The class must fit the alpha after the glass step: with 119 no texel is above 239,
            // hence class 2, although the source alone would be class 0.
            return p.cls == (img[3] > 239 ? 0 : 2) ? int(img[3]) : 253;
        });
        EXPECT_EQ(got, c.alpha) << c.what;
    }
    // A picture with its own alpha keeps it.
    const int kept = tst::runForked([] {
        unsetenv("QF_KLGLASSA");
        Img px = fill(4, 4, 9, 9, 9, 255);
        // A single clear texel is enough to count as own alpha. The result is read at byte 7, the
        // alpha of texel 1, which would be 119 if glass had been applied.
        px[3] = 0;
        Tex t(px, 4, 4);
        KelmPic p;
        return kelmPicFromTexEx(t.p(), nullptr, -1, 0, 0, 1, &p) ? int(registered(p)[7]) : -2;
    });
    EXPECT_EQ(kept, 255);
    // The glass line.
    const int logged = tst::runForked([] {
        unsetenv("QF_KLGLASSA");
        setenv("QF_KLPROPLOG", "1", 1);
        Tex t(fill(4, 4, 9, 9, 9, 255), 4, 4);
        KelmPic p;
        // Captured inside the child, because that is the process which prints the line.
        testing::internal::CaptureStderr();
        kelmPicFromTexEx(t.p(), nullptr, -1, 0, 0, 1, &p);
        const std::string err = testing::internal::GetCapturedStderr();
        // The count is taken after the alpha was replaced: the source has 16 of 16 texels at 255,
        // the glass pane has none at 0xF0 or more.
        return err.find("kelmpics: glass pane 4x4: 0 of 16 texels >= 0xF0, mean alpha 119\n") !=
                       std::string::npos
                   ? 1
                   : 0;
    });
    EXPECT_EQ(logged, 1);
}

// Images as strings of texels: 'R' red, 'B' blue, 'G' green opaque, '.' clear black.
Img cutout(const std::string& s) {
    Img px;
    for (char ch : s) {
        switch (ch) {
        case 'R':
            px.insert(px.end(), {255, 0, 0, 255});
            break;
        case 'B':
            px.insert(px.end(), {0, 0, 255, 255});
            break;
        case 'G':
            px.insert(px.end(), {0, 255, 0, 255});
            break;
        // Green at alpha 128, for the case where partial alpha must stop the bleed.
        case 'h':
            px.insert(px.end(), {0, 255, 0, 128});
            break;
        default:
            px.insert(px.end(), {0, 0, 0, 0});
            break;
        }
    }
    return px;
}
// The colours of the texels as letters (alpha ignored), '.' for black.
std::string colours(const Img& px) {
    std::string s;
    for (size_t i = 0; i < px.size(); i += 4) {
        s += px[i] == 255 ? 'R' : px[i + 2] == 255 ? 'B' : px[i + 1] == 255 ? 'G' : '.';
    }
    return s;
}

TEST(KelmTexelFix, BleedCutout) {
    struct Case {
        const char* what;
        std::string in;
        int w, h;
        std::string out;
    };
    // The filled texels queue in index order and each spreads right, left, below, above with
    // wrap-around. In "B.R.." B fills 1 and, around the end, 4; then R fills 3, giving "BBRRB".
    const std::vector<Case> cases = {
        {"red's right neighbour first, then blue's left", "R..B", 4, 1, "RRBB"},
        {"wrap-around at the row's end", "B.R..", 5, 1, "BBRRB"},
        {"half alpha: left alone", "R.h", 3, 1, "R.G"},
        {"nothing clear", "RB", 2, 1, "RB"},
        {"one texel", ".", 1, 1, "."},
    };
    for (const Case& c : cases) {
        Img px = cutout(c.in);
        kltfBleedCutout(px.data(), c.w, c.h);
        EXPECT_EQ(colours(px), c.out) << c.what;
        // The bleed may change colour but not alpha: a filled texel stays clear. Alpha is compared
        // with a freshly built input because px was changed in place.
        for (size_t i = 3; i < px.size(); i += 4) {
            EXPECT_EQ(px[i], cutout(c.in)[i]) << c.what << ": alpha kept";
        }
    }
}

TEST(KelmTexelFix, BleedWrapsOverRows) {
    // 2 x 3, column 0: R, clear, clear; column 1: clear, B, clear. Queue R (0), B (3).
    // R: right is 1 -> R, left is 1 (filled), below 2 -> R, above (wrapped) 4 -> R.
    // B: right 2 (filled), left 2, below 5 -> B, above 1 (filled).
    Img px = cutout("R..B..");
    kltfBleedCutout(px.data(), 2, 3);
    EXPECT_EQ(colours(px), "RRRBRB");
}

// Key-stencil images: rows of letters, 'K' black, 'k' dark grey (30), 'W' white, 'O' orange
// (255, 200, 0), 'M' mid grey (100), 'P' pale (saturation 30), 'x' black with alpha 239.
Img keyImage(const std::vector<std::string>& rows) {
    Img px;
    for (const std::string& r : rows) {
        for (char ch : r) {
            switch (ch) {
            case 'W':
                px.insert(px.end(), {255, 255, 255, 255});
                break;
            case 'O':
                px.insert(px.end(), {255, 200, 0, 255});
                break;
            case 'M':
                px.insert(px.end(), {100, 100, 100, 255});
                break;
            case 'k':
                px.insert(px.end(), {30, 30, 30, 255});
                break;
            case 'x':
                px.insert(px.end(), {0, 0, 0, 239});
                break;
            case 'P':
                px.insert(px.end(), {200, 185, 170, 255});
                break; // saturation 30
            default:
                px.insert(px.end(), {0, 0, 0, 255});
                break;
            }
        }
    }
    return px;
}

// A ring of bright texels enclosing one dark texel at (6, 6), and a diagonal.
std::vector<std::string> ringRows(char bright, char pocket = 'K') {
    std::vector<std::string> rows(10, std::string(10, 'K'));
    rows[1][1] = rows[2][2] = rows[3][3] = bright;
    for (int i = 5; i <= 7; i++) {
        rows[5][size_t(i)] = rows[7][size_t(i)] = bright;
    }
    rows[6][5] = rows[6][7] = bright;
    rows[6][6] = pocket;
    rows[0][9] = 'k';
    return rows;
}

TEST(KelmTexelFix, KeyStencil) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int keyed;
        int pocketAlpha; // alpha of (6, 6) after
    };
    // 8 x 8 is accepted, while the same height at 7 wide is refused, which fixes the smallest
    // width.
    std::vector<std::string> eightDiag(8, std::string(8, 'K'));
    for (int i = 1; i <= 6; i++) {
        eightDiag[size_t(i)][size_t(i)] = 'W';
    }
    std::vector<std::string> stripes(10, "KWKKWKKWKK");
    // Two rows of 8 mid-grey texels make 16 of 100, above the 10 % limit, without touching the
    // ring that ends in row 7.
    std::vector<std::string> midRows = ringRows('W');
    midRows[8] = "KMMMMMMMMK";
    midRows[9] = "KMMMMMMMMK";
    std::vector<std::string> alpha239 = ringRows('W');
    alpha239[9][9] = 'x';
    // Orange takes the saturated path, which clears inwards from the border; a left side that is
    // bright from top to bottom is expected to make it refuse the image.
    std::vector<std::string> openBorder = ringRows('O');
    for (int y = 0; y < 10; y++) {
        openBorder[size_t(y)][0] = 'O';
    }
    const std::vector<Case> cases = {
        {"grey text: every dark texel", ringRows('W'), 1, 0},
        {"saturated: only dark texels reached from the border", ringRows('O'), 1, 255},
        {"8 x 8 diagonal", eightDiag, 1, 0},
        {"7 wide", std::vector<std::string>(8, "KKKKWKK"), 0, 255},
        {"alpha 239 somewhere", alpha239, 0, 255},
        {"all dark", std::vector<std::string>(10, std::string(10, 'K')), 0, 255},
        {"rows all alike", stripes, 0, 255},
        {"mid texels 10 % and more", midRows, 0, 255},
        {"saturated with a bright border side", openBorder, 0, 255},
        {"saturation between 23 and 40", ringRows('P'), 0, 255},
    };
    for (const Case& c : cases) {
        const int w = int(c.rows[0].size()), h = int(c.rows.size());
        Img px = keyImage(c.rows);
        const Img before = px;
        EXPECT_EQ(kltfKeyStencil(px.data(), w, h), c.keyed) << c.what;
        if (!c.keyed) {
            // A refused image must be left byte for byte as it was, so the caller can go on using
            // it as an ordinary picture.
            EXPECT_EQ(px, before) << c.what;
            continue;
        }
        EXPECT_EQ(px[3], 0) << c.what << ": black clears";
        // These indices belong to the ring layout. The 8 x 8 image has just 64 texels, so index 66
        // would lie outside it; its pocketAlpha is not used.
        if (h == 10) {
            // Dark levels clear in proportion instead of all at once: level 30 gives 30 * 255 / 48
            // = 159, level 0 gives 0.
            EXPECT_EQ(px[4 * 9 + 3], 30 * 255 / 48) << c.what << ": dark grey partly";
            EXPECT_EQ(px[4 * 11 + 3], 255) << c.what << ": bright stays";
            // White text clears dark texels wherever they are, so the pocket becomes 0; for orange
            // it keeps 255 because the ring shuts it off.
            EXPECT_EQ(px[4 * 66 + 3], c.pocketAlpha) << c.what;
        }
    }
    EXPECT_EQ(kltfKeyStencil(nullptr, 8, 8), 0);
}

TEST_F(KelmPics, BlendedOnlyPicturesAreKeyed) {
    Tex t(keyImage(ringRows('W')), 10, 10);
    KelmPic p;
    // The same texture is loaded with the blended-only argument on and then off, so the argument
    // alone decides whether the stencil runs.
    ASSERT_EQ(kelmPicFromTex(t.p(), 1, 0, &p), 1);
    EXPECT_EQ(p.keyed, 1);
    EXPECT_EQ(registered(p)[3], 0);
    ASSERT_EQ(kelmPicFromTex(t.p(), 0, 0, &p), 1);
    EXPECT_EQ(p.keyed, 0);
}

TEST_F(KelmPics, LoadByOrdinal) {
    tst::CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    const Img a = fill(2, 2, 1, 1, 1, 255), c = fill(4, 2, 7, 8, 9, 255);
    const std::string ta = tst::tile(tst::encode8888(a), 2, 2, 4),
                      tc = tst::tile(tst::encode8888(c), 4, 2, 4);
    // Both records share one pool in .gpu: the first texture's texels start at 0, the second's
    // directly behind them at ta.size(), in the order in which ta + tc is stored.
    b.file(b.name("first"), data, tst::textureRecord(KLTEX_8888, 2, 2, 0, 1, 0, u32(ta.size())));
    b.file(b.name("second"), data,
           tst::textureRecord(KLTEX_8888, 4, 2, 0, 1, u32(ta.size()), u32(ta.size() + tc.size())));
    b.file(b.name("pool"), gpu, ta + tc);
    const std::string bytes = b.build();
    KlCaff k{};
    ASSERT_EQ(klcaffOpenMem(&k, reinterpret_cast<const u8*>(bytes.data()), bytes.size()), 1);
    KelmPic p;
    // Ordinals count textures from 0, so 1 is "second". Ordinal 2 fails below although the archive
    // has a third entry, because the pool is not a texture.
    ASSERT_EQ(kelmPicLoad(&k, 1, 0, 0, &p), 1);
    EXPECT_EQ(p.w, 4);
    EXPECT_EQ(registered(p), c);
    EXPECT_EQ(kelmPicLoad(&k, 2, 0, 0, &p), 0);
    EXPECT_EQ(kelmPicLoad(&k, -1, 0, 0, &p), 0);
    klcaffFree(&k);
}

TEST_F(KelmPics, ReflectionBake) {
    // Spot: 1 x 2, white above black, opaque. Landscape: one colour (200, 100, 50).
    Img spot = fill(1, 2, 255, 255, 255, 255);
    spot[4] = spot[5] = spot[6] = 0;
    // A landscape of one colour makes the place where it is sampled irrelevant, so each output
    // value shows just how bright the spot is at that texel.
    Tex s(spot, 1, 2), l(fill(2, 2, 200, 100, 50, 255), 2, 2);
    KelmPic p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(kelmPicReflection(s.p(), l.p(), &p), 1);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find(
            "kelmpics: reflection map baked (1x2 spot x 2x2 landscape): centre rgb 101 50 25, top rim 0 0 0, "
            "bottom rim 200 100 50 (D1018)\n"),
        std::string::npos);
    // The bake has its own size, 256 x 256, whatever the sizes of the two inputs.
    EXPECT_EQ(p.w, 256);
    EXPECT_EQ(p.cls, 0);
    const Img img = registered(p);
    ASSERT_EQ(img.size(), 256u * 256 * 4);
    // Reads column 128 of a row, next to the vertical middle line, as red, green, blue and alpha.
    auto rgb = [&](int row) {
        const size_t i = (size_t(row) * 256 + 128) * 4;
        return std::vector<int>{img[i], img[i + 1], img[i + 2], img[i + 3]};
    };
    // Centre: t = 0.498046875 samples the spot 0.49609375 of the way down: S = 255 x 129/256,
    // so each channel is L x 129/256 + 0.5.
    EXPECT_EQ(rgb(128), (std::vector<int>{101, 50, 25, 255}));
    // Row 8 samples near the bottom of the spot (black), row 247 near its top (white).
    EXPECT_EQ(rgb(8), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(rgb(247), (std::vector<int>{200, 100, 50, 255}));
    // A missing texture.
    EXPECT_EQ(kelmPicReflection(s.p(), nullptr, &p), 0);
}

// Fields not set here stay zero. atest is 16 bits wide, which the value 300 used below needs; any
// non-zero value there stands for an alpha-tested draw.
KlDraw drawOf(int tex, u32 vs, int blend, int atest) {
    KlDraw d{};
    d.tex = tex;
    d.vs = vs;
    d.blend = u8(blend);
    d.atest = u16(atest);
    return d;
}

TEST(KelmPlaceholder, Decisions) {
    // 0, 4, 5 magenta placeholders; 1 a green cut-out; 2 opaque blue; 3 magenta but 17 wide;
    // 6 opaque red; 7 a red cut-out; 8 and 9 magenta but for one and two texels; 10 red and blue
    // too far apart.
    Img cut = fill(4, 4, 0, 255, 0, 255);
    for (int i = 0; i < 8; i++) {
        cut[4 * size_t(i) + 3] = 0;
    }
    // Same clear half as the green cut-out, so the two differ in colour alone and just their
    // distance in the draw list can decide between them.
    Img cutRed = cut;
    for (size_t i = 0; i < cutRed.size(); i += 4) {
        cutRed[i] = 255;
        cutRed[i + 1] = 0;
    }
    Img most = fill(4, 4, 255, 0, 255, 255);
    // Without its red, texel 0 turns blue, leaving 15 of 16 magenta; clearing byte 4 below does
    // the same to texel 1 and leaves 14.
    most[0] = 0;
    Img less = most;
    less[4] = 0;
    // The position in this list is the ordinal used by the draws and cases. Texture 4 sits inside
    // the limits, at 16 x 16 with red and blue 20 apart; 3 is one texel too wide, and 10 has 255 -
    // 207 = 48 between them.
    std::vector<Tex> texs = {Tex(fill(4, 4, 255, 0, 255, 255), 4, 4),
                             Tex(cut, 4, 4),
                             Tex(fill(4, 4, 0, 0, 255, 255), 4, 4),
                             Tex(fill(17, 16, 255, 0, 255, 255), 17, 16),
                             Tex(fill(16, 16, 250, 20, 230, 255), 16, 16),
                             Tex(fill(2, 2, 255, 0, 255, 255), 2, 2),
                             Tex(fill(2, 2, 255, 0, 0, 255), 2, 2),
                             Tex(cutRed, 4, 4),
                             Tex(most, 4, 4),
                             Tex(less, 4, 4),
                             Tex(fill(4, 4, 255, 0, 207, 255), 4, 4)};
    std::vector<KlTex> recs;
    for (Tex& t : texs) {
        // The initializer list copied each Tex, so p() is needed to point the record at the copy's
        // own bytes. The records borrow those bytes: texs must outlive recs and not be resized.
        recs.push_back(*t.p());
    }
    struct Case {
        const char* what;
        // The draws choose the substitute or the paint; whether a texture is a placeholder rests
        // on its size and texels, so it is decided with an empty list too.
        std::vector<KlDraw> draws;
        int ord;
        // sub is an ordinal or -1. paint is 0xRRGGBB, 0 when there is a substitute or no
        // placeholder, and grey 0x808080 when no neighbour gives a colour.
        int ph, sub, paint;
    };
    // In the paint case draw 1 takes texture 2 before it, and draw 3 takes texture 6. Draw 4 meets
    // its own texture first and then 6 again, which is not counted twice. That leaves 20 texels:
    // red 51 (0x33), blue 204 (0xCC).
    const std::vector<Case> cases = {
        {"17 x 16 is not considered", {}, 3, 0, -1, 0},
        {"not magenta", {}, 2, 0, -1, 0},
        {"ordinal past the list", {}, 9, 0, -1, 0},
        {"alpha-tested: the cut-out beside it", {drawOf(1, 5, 0, 300), drawOf(0, 5, 0, 300)}, 0, 1, 1, 0},
        {"the nearer cut-out wins",
         {drawOf(7, 5, 0, 300), drawOf(2, 5, 0, 300), drawOf(0, 5, 0, 300), drawOf(1, 5, 0, 300)},
         0,
         1,
         1,
         0},
        {"another shader value is not a neighbour",
         {drawOf(1, 6, 0, 300), drawOf(0, 5, 0, 300)},
         0,
         1,
         -1,
         0x808080},
        {"no clear texels: painted with its mean colour",
         {drawOf(2, 5, 0, 300), drawOf(0, 5, 0, 300)},
         0,
         1,
         -1,
         0x0000FF},
        {"paint: each draw's first neighbour, each texture once",
         {drawOf(2, 5, 0, 0), drawOf(4, 5, 0, 0), drawOf(6, 5, 0, 0), drawOf(4, 5, 0, 0), drawOf(4, 5, 0, 0)},
         4,
         1,
         -1,
         0x3300CC}, // 16 blue and 4 red texels: 255 x 4 / 20 red, 255 x 16 / 20 blue
        {"blended without alpha test borrows a placeholder's substitute",
         {drawOf(4, 7, 1, 0), drawOf(0, 5, 0, 300), drawOf(1, 5, 0, 300)},
         4,
         1,
         1,
         0},
        {"mixed draws: no substitute",
         {drawOf(4, 7, 1, 0), drawOf(4, 7, 0, 300), drawOf(1, 7, 0, 300)},
         4,
         1,
         -1,
         0x00FF00},
        {"no draws at all", {}, 5, 1, -1, 0x808080},
        {"not every draw blended: no borrowing",
         {drawOf(4, 7, 1, 0), drawOf(4, 7, 0, 0), drawOf(0, 5, 0, 300), drawOf(1, 5, 0, 300)},
         4,
         1,
         -1,
         0x808080},
        {"15 of 16 magenta", {}, 8, 1, -1, 0x808080},
        {"14 of 16 magenta", {}, 9, 0, -1, 0},
        {"red and blue 48 apart", {}, 10, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so an output left unwritten fails the case, also when the
        // function returns 0.
        int sub = 99, paint = 99;
        EXPECT_EQ(kelmPicPlaceholder(c.draws.data(), int(c.draws.size()), recs.data(), int(recs.size()),
                                     c.ord, &sub, &paint),
                  c.ph)
            << c.what;
        EXPECT_EQ(sub, c.sub) << c.what;
        EXPECT_EQ(paint, c.paint) << c.what;
    }
}

} // namespace
