// The GLSL text of combiner feature sets, and that every text compiles and links on a real
// context (SDL's offscreen driver over Mesa).
#include "gfx/gl/shader_gen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_context.h"

namespace {

// Builds combiner feature sets and targets by hand, passes them to gfx_glsl_generate, and compares
// the returned vertex text, fragment text and attribute list with what is expected. plain() and
// desktop() give a baseline, and the entries of cases() change that baseline through their setup
// function. The same table feeds two tests: one looks for lines in the texts and needs no context,
// the other builds the texts into programs after openRealBackend(). The remaining tests cover
// attribute order, the ES dialect, the text of single combiner items, build failures and the
// backend's lookup of stored programs.
GlslTarget desktop() {
    return {"130", 130, false, true, false, 1, 1, false, false};
}

// Colour = one, the plainest formula.
CCFeatures plain() {
    // Indices of c are cycle, half (0 colour, 1 alpha) and slot a, b, c, d of (a - b) * c + d.
    // With do_single set only slot 3, the d term, reaches the text, so the zeroed slots don't
    // matter. The helpers and cases below rely on both do_single flags being set here.
    CCFeatures cc{};
    cc.c[0][0][3] = SHADER_1;
    cc.c[0][1][3] = SHADER_1;
    cc.do_single[0][0] = cc.do_single[0][1] = true;
    cc.color_alpha_same[0] = true;
    return cc;
}

// Pins both texts to the last character, so a change to any shared line of the generator shows up
// here first. The table-driven cases only look for fragments and would not notice an extra or
// reordered line.
TEST(ShaderGen, PlainCombinerTextsInFull) {
    std::string vs, fs;
    GlslAttribs a{};
    gfx_glsl_generate(plain(), desktop(), &vs, &fs, &a);
    EXPECT_EQ(vs, "#version 130\n"
                  "#define INPUT in\n"
                  "#define OUTPUT out\n"
                  "INPUT vec4 aVtxPos;\n"
                  "void main() {\n"
                  "    gl_Position = aVtxPos;\n"
                  "}\n");
    EXPECT_EQ(fs, "#version 130\n"
                  "#define INPUT in\n"
                  "#define OUTPUT_COLOR outColor\n"
                  "#define SAMPLE_TEX(tex, uv) texture(tex, uv)\n"
                  "#define WRAP(x, low, high) mod((x)-(low), (high)-(low)) + (low)\n"
                  "#define TEX_OFFSET(tex, uv, texSize, off) SAMPLE_TEX(tex, uv - (off)/texSize)\n"
                  "uniform int frame_count;\n"
                  "uniform float noise_scale;\n"
                  "float random(in vec3 value) {\n"
                  "    float random = dot(sin(value), vec3(12.9898, 78.233, 37.719));\n"
                  "    return fract(sin(random) * 143758.5453);\n"
                  "}\n"
                  "vec4 hookTexture2D(in sampler2D tex, in vec2 uv, in vec2 texSize) {\n"
                  "    return SAMPLE_TEX(tex, uv);\n"
                  "}\n"
                  "out vec4 outColor;\n"
                  "void main() {\n"
                  "    vec3 texel;\n"
                  "    texel = vec3(1.0, 1.0, 1.0);\n"
                  "    texel = WRAP(texel, -1.01, 1.01);\n"
                  "    texel = WRAP(texel, -0.51, 1.51);\n"
                  "    texel = clamp(texel, 0.0, 1.0);\n"
                  "    OUTPUT_COLOR = vec4(texel, 1.0);\n"
                  "}\n");
    // Asserted rather than expected, because the next line reads names[0], which has meaning only
    // if an attribute was recorded.
    ASSERT_EQ(a.count, 1);
    EXPECT_STREQ(a.names[0], "aVtxPos");
    EXPECT_EQ(a.num_floats, 4);
}

// One feature set as a change to the baseline, with the strings its texts must and must not hold.
// Each string is searched for on its own, so order between separate strings goes unchecked; lines
// that must be adjacent have to share one string.
struct Case {
    const char* name;
    // Receives a fresh plain() and desktop() and edits them in place, so no case sees the changes
    // of another.
    std::function<void(CCFeatures&, GlslTarget&)> setup;
    std::vector<std::string> inVs, inFs, notInFs;
    // Expected floats per vertex, the sum of the attribute widths: position 4, texture coordinate
    // 2, each clamp limit 1, fog 4, grayscale 4, and each input 3, or 4 with opt_alpha.
    int floats;
};

// A shade input with alpha, in colour and alpha halves.
void oneInputWithAlpha(CCFeatures& cc) {
    // Widens the input to a vec4, so the vertex is 4 + 4 = 8 floats. Cases that add only alpha
    // tests or noise to this helper stay at 8, since those options need no attribute.
    cc.opt_alpha = true;
    cc.num_inputs = 1;
    cc.c[0][0][0] = SHADER_INPUT_1;
    cc.c[0][0][2] = SHADER_1;
    // Colour moves from the single form to a * c, read from slots 0 and 2. Alpha keeps do_single
    // from plain() and reads slot 3. The halves now differ, so color_alpha_same must be cleared
    // for the text to join them as vec4(colour, alpha).
    cc.do_single[0][0] = false;
    cc.do_multiply[0][0] = true;
    cc.c[0][1][3] = SHADER_INPUT_1;
    cc.color_alpha_same[0] = false;
}

void texture0(CCFeatures& cc) {
    // Marks the texture as used, which brings in the sampler and the 2-float coordinate; the item
    // in slot 3 only names the sampled value. Both halves get the same item, which keeps
    // color_alpha_same from plain() true.
    cc.used_textures[0] = true;
    cc.c[0][0][3] = SHADER_TEXEL0;
    cc.c[0][1][3] = SHADER_TEXEL0;
}

// Built once and returned by reference. A new entry is checked for its lines and also compiled on
// the real context, with and without three-point filtering.
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        {"separate colour and alpha",
         [](CCFeatures& cc, GlslTarget&) { oneInputWithAlpha(cc); },
         {"INPUT vec4 aInput1;\nOUTPUT vec4 vInput1;\n", "    vInput1 = aInput1 * aVtxPos.w;\n"},
         {"INPUT vec4 vInput1;\n", "    vec4 cInput1 = clamp(vInput1 * gl_FragCoord.w, 0.0, 1.0);\n",
          "    vec4 texel;\n", "    texel = vec4(cInput1.rgb * vec3(1.0, 1.0, 1.0), cInput1.a);\n",
          "    OUTPUT_COLOR = texel;\n"},
         {"noperspective"},
         8},
        {"texture edge with noise",
         [](CCFeatures& cc, GlslTarget&) {
             // With both options the cut-off itself is random: random() lies in [0, 1), so (r + 1)
             // / 2 lies in [0.5, 1). For r = 0.5, alpha below 0.75 is discarded. This replaces the
             // fixed 0.5 test and the noise multiply, hence the two forbidden strings.
             oneInputWithAlpha(cc);
             cc.opt_texture_edge = cc.opt_noise = true;
         },
         {},
         {"    if (texel.a < ((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) "
          "/ "
          "2.0)) discard;\n"},
         {"texel.a *= floor", "if (texel.a < 0.5) discard;"},
         8},
        {"noise alone",
         [](CCFeatures& cc, GlslTarget&) {
             // The factor is floor(clamp(r + alpha, 0, 1)), which is 1 once r + alpha reaches 1
             // and otherwise 0. With alpha 0.25, r = 0.8 keeps the alpha and r = 0.5 zeroes it.
             // The pixel is not discarded, only its alpha changes.
             oneInputWithAlpha(cc);
             cc.opt_noise = true;
         },
         {},
         {"    texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) "
          "+ "
          "texel.a, 0.0, 1.0));\n"},
         {"discard"},
         8},
        {"texture edge with the alpha threshold",
         [](CCFeatures& cc, GlslTarget&) {
             // The fixed 0.5 cut-off must give way to the two low ones. An alpha of 0.1 survives
             // both, while 0.02 passes 1/256 (about 0.004) but fails 8/256 (about 0.031).
             oneInputWithAlpha(cc);
             cc.opt_texture_edge = cc.opt_alpha_threshold = true;
         },
         {},
         {"    if (texel.a < 1.0 / 256.0) discard;\n", "    if (texel.a < 8.0 / 256.0) discard;\n"},
         {"if (texel.a < 0.5) discard;"},
         8},
        {"depth-updating texture edge",
         [](CCFeatures& cc, GlslTarget&) {
             // Pixels that survive the discard are made fully opaque. The two lines share one
             // string because the test must read the alpha before it is overwritten with 1.0.
             oneInputWithAlpha(cc);
             cc.opt_texture_edge = cc.opt_zupd_edge = true;
         },
         {},
         {"    if (texel.a < 0.5) discard;\n    texel.a = 1.0;\n"},
         {},
         8},
        {"solid and fringe passes, invisible",
         [](CCFeatures& cc, GlslTarget&) {
             // The two tests are complements around 0.95, so together they would drop every pixel.
             // They are combined here just to see both lines in one text. The zeroed alpha must
             // come directly before the output is written, so that nothing replaces it.
             oneInputWithAlpha(cc);
             cc.opt_qol_solid = cc.opt_qol_fringe = cc.opt_invisible = true;
         },
         {},
         {"    if (texel.a < 0.95) discard;\n    if (texel.a >= 0.95) discard;\n",
          "    texel.a = 0.0;\n    OUTPUT_COLOR = texel;\n"},
         {},
         8},
        {"texture clamped in T only",
         [](CCFeatures& cc, GlslTarget&) {
             // The second index of clamp is the axis, 0 for S and 1 for T. One clamped axis adds
             // one float, 4 + 2 + 1 = 7. The lower limit is half a texel, the centre of the first
             // one: 0.5 / 32 = 0.015625 for a height of 32.
             texture0(cc);
             cc.clamp[0][1] = true;
         },
         {"INPUT vec2 aTexCoord0;\nOUTPUT vec2 vTexCoord0;\nINPUT float aTexClampT0;\nOUTPUT float "
          "vTexClampT0;\n"},
         {"uniform sampler2D uTex0;\n", "    vec2 texSize0 = vec2(textureSize(uTex0, 0));\n",
          "    vec2 vTexCoordAdj0 = vec2(vTexCoord0.s, clamp(vTexCoord0.t, 0.5 / texSize0.t, "
          "vTexClampT0));\n",
          "    vec4 texVal0 = hookTexture2D(uTex0, vTexCoordAdj0, texSize0);\n",
          "    texel = texVal0.rgb;\n"},
         {"vTexClampS0"},
         7},
        {"texture clamped in S and T",
         [](CCFeatures& cc, GlslTarget&) {
             // Clamping both axes uses a single vec2 clamp instead of one scalar clamp for each
             // axis, and costs two limits: 4 + 2 + 1 + 1 = 8.
             texture0(cc);
             cc.clamp[0][0] = cc.clamp[0][1] = true;
         },
         {},
         {"    vec2 vTexCoordAdj0 = clamp(vTexCoord0, 0.5 / texSize0, vec2(vTexClampS0, vTexClampT0));\n"},
         {},
         8},
        {"two textures, second clamped in S",
         [](CCFeatures& cc, GlslTarget&) {
             // Texture 0 stays marked as used although the colour now reads texture 1, so its
             // coordinate is still sent and counted. Alpha still names texture 0, which has no
             // effect on the text without opt_alpha.
             texture0(cc);
             cc.used_textures[1] = true;
             cc.clamp[1][0] = true;
             cc.c[0][0][3] = SHADER_TEXEL1;
         },
         {"INPUT float aTexClampS1;\n"},
         {"    vec2 vTexCoordAdj1 = vec2(clamp(vTexCoord1.s, 0.5 / texSize1.s, vTexClampS1), "
          "vTexCoord1.t);\n",
          "    vec2 vTexCoordAdj0 = vTexCoord0;\n", "uniform sampler2D uTex1;\n"},
         {},
         4 + 2 + 2 + 1},
        {"three-point filtering with blur",
         [](CCFeatures& cc, GlslTarget& t) {
             texture0(cc);
             cc.opt_blur = true;
             // A property of the target, not of the combiner. It adds the uniform, the
             // filter3point function and a fourth parameter to hookTexture2D, so the definition
             // and the call must change together.
             t.three_point = true;
         },
         {},
         {"uniform int three_point_filter0;\n",
          "vec4 filter3point(in sampler2D tex, in vec2 texCoord, in vec2 texSize) {\n",
          "lowp vec4 hookTexture2D(in sampler2D t, in vec2 uv, in vec2 texSize, in int three_point_filter) "
          "{\n",
          "        lowp vec4 tex = mix(SAMPLE_TEX(t, scaled_uv), filter3point(t, scaled_uv, texSize), "
          "three_point_filter);\n",
          "    return vec4(cw.rgb / cw.a, 1.0);\n",
          "    vec4 texVal0 = hookTexture2D(uTex0, vTexCoordAdj0, texSize0, three_point_filter0);\n"},
         {},
         6},
        {"blur alone",
         [](CCFeatures& cc, GlslTarget&) {
             // Without three-point filtering, hookTexture2D keeps three parameters and the blur
             // loop samples directly.
             texture0(cc);
             cc.opt_blur = true;
         },
         {},
         {"lowp vec4 hookTexture2D(in sampler2D t, in vec2 uv, in vec2 texSize) {\n",
          "        lowp vec4 tex = SAMPLE_TEX(t, scaled_uv);\n"},
         {"filter3point"},
         6},
        {"fog fade",
         [](CCFeatures& cc, GlslTarget&) {
             // Fade scales the colour towards black by 1 - fogA, so 0.25 leaves 0.75 of it. The
             // fog colour is not read, hence vFog.rgb is forbidden. The vertex multiplies by w and
             // the fragment by gl_FragCoord.w, which is 1/w, and this cancels perspective
             // correction, leaving a value linear on the screen.
             oneInputWithAlpha(cc);
             cc.opt_fog = cc.opt_fog_fade = true;
         },
         {"INPUT vec4 aFog;\nOUTPUT vec4 vFog;\n", "    vFog = aFog * aVtxPos.w;\n"},
         {"    vec4 fogV = vFog * gl_FragCoord.w;\n", "    float fogA = clamp(fogV.a, 0.0, 1.0);\n",
          "    texel = vec4(texel.rgb * (1.0 - fogA), texel.a);\n"},
         {"vFog.rgb", "noperspective"},
         12},
        {"fog per pixel with snap, no alpha",
         [](CCFeatures& cc, GlslTarget& t) {
             cc.opt_fog = true;
             t.fog_vertex = 0;
             // Fog of at least 247/255, about 0.969, becomes exactly 1, so nearly full fog hides
             // the surface completely. With no opt_alpha the texel is a vec3 and mix needs no vec4
             // around it.
             t.fog_snap = true;
         },
         {"INPUT vec4 aFog;\nOUTPUT vec4 vFog;\n"},
         {"INPUT vec4 vFog;\n", "    float fogA = clamp(vFog.a * gl_FragCoord.w, 0.0, 1.0);\n",
          "    if (fogA >= 247.0 / 255.0) fogA = 1.0;\n", "    texel = mix(texel, vFog.rgb, fogA);\n"},
         {"noperspective INPUT vec4 vFog"},
         8},
        {"linear fog is never perspective-free",
         [](CCFeatures& cc, GlslTarget&) {
             oneInputWithAlpha(cc);
             // Linear fog is used as interpolated, without the gl_FragCoord.w factor, even though
             // desktop() asks for the vertex form of fog.
             cc.opt_fog = cc.opt_fog_linear = true;
         },
         {"INPUT vec4 aFog;\nOUTPUT vec4 vFog;\n"},
         {"    float fogA = clamp(vFog.a, 0.0, 1.0);\n",
          "    texel = vec4(mix(texel.rgb, vFog.rgb, fogA), texel.a);\n"},
         {},
         12},
        {"grayscale without alpha",
         [](CCFeatures& cc, GlslTarget&) { cc.opt_grayscale = true; },
         {"INPUT vec4 aGrayscaleColor;\nOUTPUT vec4 vGrayscaleColor;\n"},
         {"    float intensity = (texel.r + texel.g + texel.b) / 3.0;\n"
          "    vec3 new_texel = vGrayscaleColor.rgb * intensity;\n"
          "    texel.rgb = mix(texel.rgb, new_texel, vGrayscaleColor.a);\n"
          "    OUTPUT_COLOR = vec4(texel, 1.0);\n"},
         {},
         8},
        {"two cycles: the first result feeds the second",
         [](CCFeatures& cc, GlslTarget&) {
             texture0(cc);
             cc.num_inputs = 1;
             // Turns on the second cycle. The first result is wrapped to -1.01..1.01 before it is
             // used again, and the last one to -0.51..1.51.
             cc.opt_2cyc = true;
             // SHADER_COMBINED reads the texel variable, which still holds the first cycle's
             // result. None of the do_ flags is set for cycle 1, so the full (a - b) * c + d is
             // written and all four slots count. The alpha item in slot c appears as a plain
             // scalar factor.
             cc.c[1][0][0] = SHADER_COMBINED;
             cc.c[1][0][1] = SHADER_0;
             cc.c[1][0][2] = SHADER_TEXEL0A;
             cc.c[1][0][3] = SHADER_INPUT_1;
             cc.color_alpha_same[1] = true;
         },
         {},
         {"    texel = texVal0.rgb;\n    texel = WRAP(texel, -1.01, 1.01);\n"
          "    texel = (texel.rgb - vec3(0.0, 0.0, 0.0)) * texVal0.a + cInput1;\n"
          "    texel = WRAP(texel, -0.51, 1.51);\n"},
         {},
         4 + 2 + 3},
        {"mix formula and noise colour",
         [](CCFeatures& cc, GlslTarget&) {
             cc.num_inputs = 2;
             cc.c[0][0][0] = SHADER_INPUT_1;
             // Input items are numbered consecutively, so + 1 is the second input. Slot b becomes
             // the first argument of mix and slot a the second, since (a - b) * c + b equals
             // mix(b, a, c).
             cc.c[0][0][1] = SHADER_INPUT_1 + 1;
             cc.c[0][0][2] = SHADER_NOISE;
             // plain() set do_single for this half; it is cleared so that mix is the one formula
             // chosen. Slot 3 still holds SHADER_1 but does not appear.
             cc.do_single[0][0] = false;
             cc.do_mix[0][0] = true;
         },
         {},
         {"    texel = mix(cInput2, cInput1, vec3(((random(vec3(floor(gl_FragCoord.xy * noise_scale), "
          "float(frame_count))) + 1.0) / 2.0), "},
         {},
         4 + 3 + 3},
        {"no depth clamp, perspective shading",
         [](CCFeatures& cc, GlslTarget& t) {
             cc.num_inputs = 1;
             // Without depth clamping, z is scaled after the position is set, so that less is
             // clipped: z = 2w would lie outside -w..w, but 0.6w lies inside.
             t.depth_clamp = false;
             // Drops the w factors from both stages, leaving the input to ordinary
             // perspective-correct interpolation. The input is a vec3 here, so 4 + 3 = 7 floats.
             t.rdp_affine = 0;
         },
         {"INPUT vec3 aInput1;\nOUTPUT vec3 vInput1;\n", "    vInput1 = aInput1;\n",
          "    gl_Position = aVtxPos;\n    gl_Position.z *= 0.3f;\n"},
         {"INPUT vec3 vInput1;\n", "    vec3 cInput1 = clamp(vInput1, 0.0, 1.0);\n"},
         {"noperspective"},
         7},
        {"uv debug",
         [](CCFeatures& cc, GlslTarget& t) {
             texture0(cc);
             // The sampled colour is overwritten with the fractional coordinates in red and green
             // and a constant blue. Alpha is kept, so tests on alpha still act on the real
             // texture.
             t.uv_debug = true;
         },
         {},
         {"    vec4 texVal0 = hookTexture2D(uTex0, vTexCoordAdj0, texSize0);\n"
          "    texVal0 = vec4(fract(vTexCoordAdj0), 0.35, texVal0.a);\n"},
         {},
         6},
    };
    return k;
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

TEST(ShaderGen, FeatureSetsGiveTheirLines) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CCFeatures cc = plain();
        GlslTarget t = desktop();
        // Must run after both baselines are made, since it edits them, and before the generator
        // reads them.
        c.setup(cc, t);
        std::string vs, fs;
        GlslAttribs a{};
        gfx_glsl_generate(cc, t, &vs, &fs, &a);
        for (const std::string& p : c.inVs) {
            EXPECT_TRUE(contains(vs, p)) << "missing in the vertex text: " << p << "\n" << vs;
        }
        for (const std::string& p : c.inFs) {
            EXPECT_TRUE(contains(fs, p)) << "missing in the fragment text: " << p << "\n" << fs;
        }
        for (const std::string& p : c.notInFs) {
            EXPECT_FALSE(contains(fs, p)) << "unexpected in the fragment text: " << p;
        }
        // A wrong total here means the vertex stride no longer agrees with the attributes the text
        // declares.
        EXPECT_EQ(a.num_floats, c.floats);
    }
}

// The order of the names is the order of the floats in a vertex, so it is checked entry by entry:
// position, then each texture's coordinate followed by its clamp limits, fog, grayscale, and the
// inputs last.
TEST(ShaderGen, AttributesFollowTheVertexRecord) {
    CCFeatures cc = plain();
    texture0(cc);
    cc.used_textures[1] = true;
    // A different axis for each texture, so that a mix-up of texture and axis would give a wrong
    // name.
    cc.clamp[0][0] = cc.clamp[1][1] = true;
    cc.opt_fog = cc.opt_grayscale = cc.opt_alpha = true;
    cc.num_inputs = 2;
    std::string vs, fs;
    GlslAttribs a{};
    gfx_glsl_generate(cc, desktop(), &vs, &fs, &a);
    const std::vector<std::pair<std::string, int>> expected = {
        {"aVtxPos", 4}, {"aTexCoord0", 2},      {"aTexClampS0", 1}, {"aTexCoord1", 2}, {"aTexClampT1", 1},
        {"aFog", 4},    {"aGrayscaleColor", 4}, {"aInput1", 4},     {"aInput2", 4},
    };
    // Stops the test on a mismatch, because the loop runs to a.count and indexes expected with it.
    ASSERT_EQ(a.count, static_cast<int>(expected.size()));
    for (int i = 0; i < a.count; i++) {
        EXPECT_EQ(a.names[i], expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(a.sizes[i], expected[static_cast<size_t>(i)].second);
    }
    // 4 + (2 + 1) + (2 + 1) + 4 + 4 + 4 + 4 = 26; the inputs are 4 wide because opt_alpha is set.
    EXPECT_EQ(a.num_floats, 26);
}

TEST(ShaderGen, EsTextsDeclarePrecisionAndConvertTheFilterFlag) {
    CCFeatures cc = plain();
    texture0(cc);
    // Filled by position, so the values must follow the order of the fields in GlslTarget.
    // Three-point filtering has to be on here, as the last check looks for the converted filter
    // flag.
    GlslTarget t = {"300 es", 300, true, false, true, 0, 1, false, false};
    std::string vs, fs;
    // The attribute list is optional: null is passed when only the texts matter.
    gfx_glsl_generate(cc, t, &vs, &fs, nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test: the version
    // line must be first, with the precision directly after it.
    EXPECT_EQ(vs.rfind("#version 300 es\nprecision mediump float;\n#define INPUT in\n", 0), 0u);
    EXPECT_EQ(fs.rfind("#version 300 es\nprecision mediump float;\n", 0), 0u);
    // GLSL ES converts no int to float by itself.
    EXPECT_TRUE(contains(fs, "filter3point(tex, uv, texSize), float(three_point_filter));"));
}

// Checks the expression for one combiner item in isolation. The same item yields a scalar, a vec3
// or a vec4 depending on the flags, and a wrong width would make the surrounding formula invalid
// GLSL.
TEST(ShaderGen, ItemTextsOfTheColourAndAlphaHalves) {
    struct Row {
        u32 item;
        // onlyAlpha asks for a scalar and withAlpha for a vec4, otherwise the result is a vec3.
        // inputsAlpha says the inputs are vec4, so a vec3 use needs .rgb. hint permits a lone
        // scalar where the value would otherwise be repeated for each component.
        bool withAlpha, onlyAlpha, inputsAlpha, hint;
        const char* text;
    };
    const Row rows[] = {
        {SHADER_0, false, true, true, false, "0.0"},
        {SHADER_INPUT_1 + 2, false, true, true, false, "cInput3.a"},
        {SHADER_TEXEL0A, false, true, false, false, "texVal0.a"},
        {SHADER_TEXEL1, false, true, false, false, "texVal1.a"},
        {SHADER_COMBINED, false, true, false, false, "texel.a"},
        {SHADER_0, true, false, true, false, "vec4(0.0, 0.0, 0.0, 0.0)"},
        {SHADER_INPUT_1, false, false, false, false, "cInput1"},
        {SHADER_INPUT_1, false, false, true, false, "cInput1.rgb"},
        {SHADER_INPUT_1 + 3, true, false, true, false, "cInput4"},
        {SHADER_TEXEL0A, true, false, true, true, "texVal0.a"},
        {SHADER_TEXEL0A, true, false, true, false, "vec4(texVal0.a, texVal0.a, texVal0.a, texVal0.a)"},
        {SHADER_TEXEL1A, false, false, false, false, "vec3(texVal1.a, texVal1.a, texVal1.a)"},
        {SHADER_1, true, false, true, false, "vec4(1.0, 1.0, 1.0, 1.0)"},
        {SHADER_COMBINED, false, false, false, false, "texel.rgb"},
        {5, false, false, false, false, ""},
        {7, false, true, false, false, ""},
    };
    // The rows for items 5 and 7 expect an empty string. EXPECT_STREQ tells that apart from null,
    // so the function has to return a real string even for items it has no text for.
    for (const Row& r : rows) {
        EXPECT_STREQ(shader_item_to_str(r.item, r.withAlpha, r.onlyAlpha, r.inputsAlpha, r.hint), r.text)
            << "item " << r.item;
    }
}

TEST(ShaderGenGl, EveryFeatureSetCompilesAndLinks) {
    gltest::openRealBackend();
    // Runs the table twice, so that each feature set is also built with three-point filtering, not
    // just the case that asks for it.
    for (const bool threePoint : {false, true}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (threePoint ? " (three-point)" : ""));
            CCFeatures cc = plain();
            GlslTarget t = desktop();
            // The context decides which GLSL version it accepts, so its own string replaces the
            // fixed one of desktop().
            t.version_str = gfx_opengl_glsl_version();
            c.setup(cc, t);
            // Or-ed after setup, so a case that turns the filter on itself keeps it in the first
            // round too.
            t.three_point = t.three_point || threePoint;
            std::string vs, fs;
            gfx_glsl_generate(cc, t, &vs, &fs, nullptr);
            const char* stage = nullptr;
            std::string log;
            // Returns 0 on failure and then fills stage and log. Both are printed with the two
            // texts, since the driver's message refers to lines of the generated source.
            const u32 prog = gfx_opengl_build_program(vs.c_str(), fs.c_str(), &stage, &log);
            EXPECT_NE(prog, 0u) << (stage ? stage : "") << ": " << log << "\n" << vs << fs;
        }
    }
}

// Each shader is valid by itself; vX is a vec3 on one side and a vec4 on the other, so the
// mismatch can only be found when the stages are joined. This separates a link failure from a
// compile failure.
TEST(ShaderGenGl, ALinkFailureIsReportedNotKept) {
    gltest::openRealBackend();
    const char* vs = "#version 130\nout vec3 vX;\nvoid main() { vX = vec3(1.0); gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 130\nin vec4 vX;\nout vec4 o;\nvoid main() { o = vX; }\n";
    const char* stage = nullptr;
    std::string log;
    EXPECT_EQ(gfx_opengl_build_program(vs, fs, &stage, &log), 0u);
    // stage starts as null and must have been set before it is compared as a string.
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage, "link");
    EXPECT_FALSE(log.empty());
}

TEST(ShaderGenGl, CompileFailureNamesItsStage) {
    gltest::openRealBackend();
    const char* vs = "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Only the fragment shader is broken, by an undeclared name, so the reported stage has to be
    // that one and not the vertex stage.
    const char* fs = "#version 130\nout vec4 o;\nvoid main() { o = undefined_name; }\n";
    const char* stage = nullptr;
    std::string log;
    EXPECT_EQ(gfx_opengl_build_program(vs, fs, &stage, &log), 0u);
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage, "fragment");
    EXPECT_FALSE(log.empty());
}

TEST(ShaderGenGl, ProgramsAreStoredByKeyAndDescribeTheirInputs) {
    gltest::openRealBackend();
    // Colour = shade (input 1), alpha = shade: one input; option bit 0 = use alpha.
    const u64 shade = 0x0000000001000100ull;
    ShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(shade, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gfx_opengl_api.lookup_shader(shade, 1), p);
    // The option word is part of the key: the same combiner with other options is a different
    // program, and a lookup that finds nothing returns null without building one.
    EXPECT_EQ(gfx_opengl_api.lookup_shader(shade, 0), nullptr);
    // Starting values that differ from the expected ones, so the checks below pass only if
    // shader_get_info really writes all three.
    u8 n = 9;
    bool used[2] = {true, true};
    gfx_opengl_api.shader_get_info(p, &n, used);
    CCFeatures cc;
    // Decodes the same key again and compares against that count, so the program's description and
    // the feature decoder must agree.
    gfx_cc_get_features(shade, 1, &cc);
    EXPECT_EQ(n, cc.num_inputs);
    EXPECT_FALSE(used[0]);
    EXPECT_FALSE(used[1]);
    gfx_opengl_api.clear_shaders();
    // Clearing must empty the lookup as well; p is not used again from here on.
    EXPECT_EQ(gfx_opengl_api.lookup_shader(shade, 1), nullptr);
}

} // namespace
