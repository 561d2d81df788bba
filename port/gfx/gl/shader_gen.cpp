// GLSL text of the combiner programs: the console's two-cycle combiner, fog, alpha compare,
// dithered alpha and texture edges, plus the port's filtering and translucency options.
#include "gfx/gl/shader_gen.h"

#include <cstdarg>
#include <cstdio>

namespace {

// This text only compiles in a fragment shader that already declares random(), noise_scale and
// frame_count. The floor() gives neighbouring pixels one value: with noise_scale 0.5, each 2x2
// block shares it. frame_count changes the pattern from frame to frame.
constexpr const char* kNoise =
    "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)";

// Appends formatted text; the pieces are short, the buffer grows as needed.
void add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The format is GLSL text, so a literal percent sign in it would have to be doubled. A formatting
// error appends nothing.
void add(std::string& s, const char* fmt, ...) {
    char tmp[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(tmp, sizeof(tmp), fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length without the terminator, so 511 characters fit in tmp and 512
    // already need the larger buffer.
    if (static_cast<size_t>(n) < sizeof(tmp)) {
        s.append(tmp, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass. The extra byte in big holds the terminator and is cut off afterwards.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    s += big;
}

// A statement line inside a function body.
void line(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Unlike add(), this cuts a statement at 511 characters, so it is for short fixed text. Combiner
// formulas can be longer, as one vec4 of noise alone takes over 300 characters, and are appended
// to the string directly.
void line(std::string& s, const char* fmt, ...) {
    char tmp[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(tmp, sizeof(tmp), fmt, ap);
    va_end(ap);
    s += "    ";
    s += tmp;
    s += '\n';
}

// The order of the calls is the order of the floats in a batch record, and num_floats grows into
// the record's length. With both textures, all four clamps, fog, grayscale and four inputs with
// alpha, that makes 13 attributes and 36 floats. A call on a full table changes nothing.
void addAttrib(GlslAttribs* a, const char* name, int size) {
    if (a->count >= GLSL_MAX_ATTRIBS) {
        return;
    }
    std::snprintf(a->names[a->count], sizeof(a->names[0]), "%s", name);
    a->sizes[a->count] = static_cast<u8>(size);
    a->count++;
    a->num_floats += size;
}

// Indexed like the second index of cc.clamp: 0 is S, 1 is T.
const char* kST[2] = {"S", "T"};

} // namespace

// Returns literals or function-local static strings, so the caller never frees the result and may
// keep it. An unknown item gives an empty string. The flags pick the GLSL type: a float with
// only_alpha, a vec4 with with_alpha, otherwise a vec3.
const char* shader_item_to_str(u32 item, bool with_alpha, bool only_alpha, bool inputs_have_alpha,
                               bool hint_single_element) {
    if (only_alpha) {
        switch (item) {
        case SHADER_0:
            return "0.0";
        case SHADER_INPUT_1:
            return "cInput1.a";
        case SHADER_INPUT_1 + 1:
            return "cInput2.a";
        case SHADER_INPUT_1 + 2:
            return "cInput3.a";
        case SHADER_INPUT_1 + 3:
            return "cInput4.a";
        // In the alpha half a texel and its alpha are the same scalar, so both items share one
        // text.
        case SHADER_TEXEL0:
        case SHADER_TEXEL0A:
            return "texVal0.a";
        case SHADER_TEXEL1:
        case SHADER_TEXEL1A:
            return "texVal1.a";
        case SHADER_1:
            return "1.0";
        case SHADER_COMBINED:
            return "texel.a";
        case SHADER_NOISE:
            return kNoise;
        default:
            return "";
        }
    }
    // Without alpha the inputs are declared vec3 and the bare name already has the right type. The
    // .rgb is needed only to take a vec3 out of a vec4 input.
    const bool full = !inputs_have_alpha || with_alpha;
    switch (item) {
    case SHADER_0:
        return with_alpha ? "vec4(0.0, 0.0, 0.0, 0.0)" : "vec3(0.0, 0.0, 0.0)";
    case SHADER_INPUT_1:
        return full ? "cInput1" : "cInput1.rgb";
    case SHADER_INPUT_1 + 1:
        return full ? "cInput2" : "cInput2.rgb";
    case SHADER_INPUT_1 + 2:
        return full ? "cInput3" : "cInput3.rgb";
    case SHADER_INPUT_1 + 3:
        return full ? "cInput4" : "cInput4.rgb";
    case SHADER_TEXEL0:
        return with_alpha ? "texVal0" : "texVal0.rgb";
    case SHADER_TEXEL0A:
        // As the factor of a product or the third argument of mix(), a float works with either
        // vector width, so the hint avoids building a vector of equal components.
        return hint_single_element ? "texVal0.a"
               : with_alpha        ? "vec4(texVal0.a, texVal0.a, texVal0.a, texVal0.a)"
                                   : "vec3(texVal0.a, texVal0.a, texVal0.a)";
    case SHADER_TEXEL1:
        return with_alpha ? "texVal1" : "texVal1.rgb";
    case SHADER_TEXEL1A:
        return hint_single_element ? "texVal1.a"
               : with_alpha        ? "vec4(texVal1.a, texVal1.a, texVal1.a, texVal1.a)"
                                   : "vec3(texVal1.a, texVal1.a, texVal1.a)";
    case SHADER_1:
        return with_alpha ? "vec4(1.0, 1.0, 1.0, 1.0)" : "vec3(1.0, 1.0, 1.0)";
    case SHADER_COMBINED:
        return with_alpha ? "texel" : "texel.rgb";
    case SHADER_NOISE: {
        // Built once on first use and kept, since the caller receives a bare pointer into the
        // string. The same expression in every component gives the same number, so the noise is
        // grey.
        static const std::string v4 =
            std::string("vec4(") + kNoise + ", " + kNoise + ", " + kNoise + ", " + kNoise + ")";
        static const std::string v3 = std::string("vec3(") + kNoise + ", " + kNoise + ", " + kNoise + ")";
        return with_alpha ? v4.c_str() : v3.c_str();
    }
    default:
        return "";
    }
}

// Writes (a - b) * c + d from the items 0 to 3 of one half, or a shorter form when a flag says
// that terms drop out. Items TEXEL0 and INPUT_1 at 0 and 2 with do_multiply give "texVal0 *
// cInput1" with with_alpha, and "texVal0.a * cInput1.a" with only_alpha. The flags are trusted as
// given and tested in the order single, multiply, mix.
void append_formula(std::string& buf, const u8 c[2][4], bool do_single, bool do_multiply, bool do_mix,
                    bool with_alpha, bool only_alpha, bool opt_alpha) {
    const u8* it = c[only_alpha ? 1 : 0];
    auto item = [&](int i, bool hint) {
        return shader_item_to_str(it[i], with_alpha, only_alpha, opt_alpha, hint);
    };
    if (do_single) {
        buf += item(3, false);
    } else if (do_multiply) {
        buf += item(0, false);
        buf += " * ";
        buf += item(2, true);
    } else if (do_mix) {
        // mix(b, a, c) equals (a - b) * c + b and item 3 is not written, so do_mix holds only
        // where d is the same item as b.
        buf += "mix(";
        buf += item(1, false);
        buf += ", ";
        buf += item(0, false);
        buf += ", ";
        buf += item(2, true);
        buf += ")";
    } else {
        // The sum has no outer brackets. That is enough while callers use it as a whole right-hand
        // side or as a constructor argument.
        buf += "(";
        buf += item(0, false);
        buf += " - ";
        buf += item(1, false);
        buf += ") * ";
        buf += item(2, true);
        buf += " + ";
        buf += item(3, false);
    }
}

// Both strings must exist and are overwritten; attribs may be null. Declarations, copies in the
// vertex main and reads in the fragment main repeat the same feature tests, so a change to one
// varying has to be made in all three places.
void gfx_glsl_generate(const CCFeatures& cc, const GlslTarget& t, std::string* vertex, std::string* fragment,
                       GlslAttribs* attribs) {
    // Affine (screen-linear) shade and per-vertex fog travel as value x w and are multiplied by
    // the per-pixel 1/w, not as noperspective varyings: some drivers' clippers divide by zero on
    // those where a triangle crosses two sides of the view, and that corner turns black.
    const bool affineShade = t.rdp_affine == 1;
    // Linear fog is left out and travels as a plain varying even when the shade is affine.
    const bool affineFog = affineShade && t.fog_vertex == 1 && !cc.opt_fog_linear;
    // fogV is a local of the fragment main, declared there just before its first use.
    const char* fogSrc = affineFog ? "fogV" : "vFog";
    const bool modern = t.version >= 130;
    const int inW = cc.opt_alpha ? 4 : 3;
    GlslAttribs local{};
    GlslAttribs* a = attribs != nullptr ? attribs : &local;
    *a = GlslAttribs{};

    // Vertex shader.
    std::string& vs = *vertex;
    vs.clear();
    add(vs, "#version %s\n", t.version_str);
    if (t.es) {
        vs += "precision mediump float;\n";
    }
    vs += modern ? "#define INPUT in\n#define OUTPUT out\n"
                 : "#define INPUT attribute\n#define OUTPUT varying\n";
    vs += "INPUT vec4 aVtxPos;\n";
    addAttrib(a, "aVtxPos", 4);
    // From here the attributes follow texture by texture, each coordinate with its own clamps
    // behind it. Texture 0 clamped in S, plus fog, gives position at float 0, aTexCoord0 at 4,
    // aTexClampS0 at 6 and aFog at 7, 11 floats in all. Code that fills the batch has to use the
    // same order.
    for (int i = 0; i < 2; i++) {
        if (!cc.used_textures[i]) {
            continue;
        }
        add(vs, "INPUT vec2 aTexCoord%d;\nOUTPUT vec2 vTexCoord%d;\n", i, i);
        char name[20];
        std::snprintf(name, sizeof(name), "aTexCoord%d", i);
        addAttrib(a, name, 2);
        for (int j = 0; j < 2; j++) {
            if (cc.clamp[i][j]) {
                add(vs, "INPUT float aTexClamp%s%d;\nOUTPUT float vTexClamp%s%d;\n", kST[j], i, kST[j], i);
                std::snprintf(name, sizeof(name), "aTexClamp%s%d", kST[j], i);
                addAttrib(a, name, 1);
            }
        }
    }
    if (cc.opt_fog) {
        vs += "INPUT vec4 aFog;\nOUTPUT vec4 vFog;\n";
        addAttrib(a, "aFog", 4);
    }
    if (cc.opt_grayscale) {
        vs += "INPUT vec4 aGrayscaleColor;\nOUTPUT vec4 vGrayscaleColor;\n";
        addAttrib(a, "aGrayscaleColor", 4);
    }
    for (int n = 1; n <= cc.num_inputs; n++) {
        add(vs, "INPUT vec%d aInput%d;\nOUTPUT vec%d vInput%d;\n", inW, n, inW, n);
        char name[20];
        std::snprintf(name, sizeof(name), "aInput%d", n);
        addAttrib(a, name, inW);
    }
    vs += "void main() {\n";
    for (int i = 0; i < 2; i++) {
        if (!cc.used_textures[i]) {
            continue;
        }
        line(vs, "vTexCoord%d = aTexCoord%d;", i, i);
        for (int j = 0; j < 2; j++) {
            if (cc.clamp[i][j]) {
                line(vs, "vTexClamp%s%d = aTexClamp%s%d;", kST[j], i, kST[j], i);
            }
        }
    }
    if (cc.opt_fog) {
        line(vs, affineFog ? "vFog = aFog * aVtxPos.w;" : "vFog = aFog;");
    }
    if (cc.opt_grayscale) {
        line(vs, "vGrayscaleColor = aGrayscaleColor;");
    }
    for (int n = 1; n <= cc.num_inputs; n++) {
        // Example: halfway on screen between w = 1 with value 0 and w = 4 with value 1, the
        // products 0 and 4 interpolate to 0.8 and 1/w is 0.625, so the pixel gets 0.5. Without the
        // factor, perspective would give 0.2.
        line(vs, affineShade ? "vInput%d = aInput%d * aVtxPos.w;" : "vInput%d = aInput%d;", n, n);
    }
    line(vs, "gl_Position = aVtxPos;");
    // Without depth clamping, z beyond w would be clipped. Scaling keeps such vertices: z = 2w
    // becomes 0.6w. The factor is the same for every vertex, so depth order is unchanged.
    if (!t.depth_clamp) {
        line(vs, "gl_Position.z *= 0.3f;");
    }
    vs += "}\n";

    // Fragment shader.
    std::string& fs = *fragment;
    fs.clear();
    add(fs, "#version %s\n", t.version_str);
    if (t.es) {
        fs += "precision mediump float;\n";
    }
    if (modern) {
        fs +=
            "#define INPUT in\n#define OUTPUT_COLOR outColor\n#define SAMPLE_TEX(tex, uv) texture(tex, uv)\n";
    } else {
        fs += "#define INPUT varying\n#define OUTPUT_COLOR gl_FragColor\n"
              "#define SAMPLE_TEX(tex, uv) texture2D(tex, uv)\n";
    }
    // The expansion is not bracketed as a whole, so it is fit only for a complete right-hand side,
    // as main() uses it. The brackets around low matter because the bounds passed are negative.
    fs += "#define WRAP(x, low, high) mod((x)-(low), (high)-(low)) + (low)\n";
    // The offset is in texels and is subtracted from the coordinate.
    fs += "#define TEX_OFFSET(tex, uv, texSize, off) SAMPLE_TEX(tex, uv - (off)/texSize)\n";
    for (int i = 0; i < 2; i++) {
        if (!cc.used_textures[i]) {
            continue;
        }
        add(fs, "INPUT vec2 vTexCoord%d;\n", i);
        for (int j = 0; j < 2; j++) {
            if (cc.clamp[i][j]) {
                add(fs, "INPUT float vTexClamp%s%d;\n", kST[j], i);
            }
        }
    }
    if (cc.opt_fog) {
        fs += "INPUT vec4 vFog;\n";
    }
    if (cc.opt_grayscale) {
        fs += "INPUT vec4 vGrayscaleColor;\n";
    }
    for (int n = 1; n <= cc.num_inputs; n++) {
        add(fs, "INPUT vec%d vInput%d;\n", inW, n);
    }
    for (int i = 0; i < 2; i++) {
        if (cc.used_textures[i]) {
            add(fs, "uniform sampler2D uTex%d;\n", i);
            if (t.three_point) {
                add(fs, "uniform int three_point_filter%d;\n", i);
            }
        }
    }
    fs += "uniform int frame_count;\n";
    fs += "uniform float noise_scale;\n";
    fs += "float random(in vec3 value) {\n";
    line(fs, "float random = dot(sin(value), vec3(12.9898, 78.233, 37.719));");
    // fract() keeps the result in [0, 1), and equal inputs give equal values.
    line(fs, "return fract(sin(random) * 143758.5453);");
    fs += "}\n";
    // GLSL ES has no implicit int-to-float conversion; the desktop text keeps the bare int.
    const char* tpf = t.es ? "float(three_point_filter)" : "three_point_filter";
    if (t.three_point) {
        // Blends the three corners of the texel triangle that holds the sample. Fractions (0.25,
        // 0.5) add up to less than 1, so c0 is the lower corner and the weights are 0.25, 0.25 and
        // 0.5. With (0.75, 0.5) the step makes them (-0.25, -0.5), which moves c0 to the opposite
        // corner and mirrors its two neighbours.
        fs += "vec4 filter3point(in sampler2D tex, in vec2 texCoord, in vec2 texSize) {\n";
        line(fs, "vec2 offset = fract(texCoord*texSize - vec2(0.5));");
        line(fs, "offset -= step(1.0, offset.x + offset.y);");
        line(fs, "vec4 c0 = TEX_OFFSET(tex, texCoord, texSize, offset);");
        line(fs, "vec4 c1 = TEX_OFFSET(tex, texCoord, texSize, vec2(offset.x - sign(offset.x), offset.y));");
        line(fs, "vec4 c2 = TEX_OFFSET(tex, texCoord, texSize, vec2(offset.x, offset.y - sign(offset.y)));");
        line(fs, "return c0 + abs(offset.x)*(c1-c0) + abs(offset.y)*(c2-c0);");
        fs += "}\n";
    }
    // Each variant defines hookTexture2D, so main() samples the same way with or without blur;
    // only three_point changes the parameter list and must match the calls below.
    if (!cc.opt_blur) {
        if (!t.three_point) {
            fs += "vec4 hookTexture2D(in sampler2D tex, in vec2 uv, in vec2 texSize) {\n";
            line(fs, "return SAMPLE_TEX(tex, uv);");
        } else {
            fs += "vec4 hookTexture2D(in sampler2D tex, in vec2 uv, in vec2 texSize, in int "
                  "three_point_filter) {\n";
            // The uniform is the blend factor: 0 gives the plain sample, 1 the three-point one.
            line(fs, "return mix(SAMPLE_TEX(tex, uv), filter3point(tex, uv, texSize), %s);", tpf);
        }
        fs += "}\n";
    } else {
        fs += t.three_point ? "lowp vec4 hookTexture2D(in sampler2D t, in vec2 uv, in vec2 texSize, in int "
                              "three_point_filter) {\n"
                            : "lowp vec4 hookTexture2D(in sampler2D t, in vec2 uv, in vec2 texSize) {\n";
        line(fs, "lowp vec4 cw = vec4(0.0);");
        line(fs, "for (int i = 0; i < 16; ++i) {");
        const char* in8 = "        ";
        // Tap i covers a 4x4 grid centred on uv: i = 6 gives xy (2, 1), an offset of (0.5, -0.5)
        // texels.
        add(fs, "%svec2 xy = vec2(float(i & 3), float(i >> 2));\n", in8);
        add(fs, "%slowp float w = 0.009947 - length(xy) * 0.001;\n", in8);
        add(fs, "%svec2 scaled_uv = uv + (vec2(-1.5) + xy) / texSize;\n", in8);
        if (t.three_point) {
            add(fs,
                "%slowp vec4 tex = mix(SAMPLE_TEX(t, scaled_uv), filter3point(t, scaled_uv, texSize), %s);\n",
                in8, tpf);
        } else {
            add(fs, "%slowp vec4 tex = SAMPLE_TEX(t, scaled_uv);\n", in8);
        }
        add(fs, "%scw += vec4(tex.rgb * w, w);\n", in8);
        line(fs, "}");
        // cw.a holds the sum of the weights, each of them above 0.005, so the division is sound.
        // The result is opaque: the texture's own alpha does not survive blurring.
        line(fs, "return vec4(cw.rgb / cw.a, 1.0);");
        fs += "}\n";
    }
    if (modern) {
        fs += "out vec4 outColor;\n";
    }
    fs += "void main() {\n";
    for (int n = 1; n <= cc.num_inputs; n++) {
        // In the affine case gl_FragCoord.w, which is 1/w, takes back the factor w from the vertex
        // shader. This must come before the clamp, which would otherwise cut the scaled value.
        line(fs,
             affineShade ? "vec%d cInput%d = clamp(vInput%d * gl_FragCoord.w, 0.0, 1.0);"
                         : "vec%d cInput%d = clamp(vInput%d, 0.0, 1.0);",
             inW, n, n);
    }
    for (int i = 0; i < 2; i++) {
        if (!cc.used_textures[i]) {
            continue;
        }
        line(fs, "vec2 texSize%d = vec2(textureSize(uTex%d, 0));", i, i);
        const bool s = cc.clamp[i][0], tt = cc.clamp[i][1];
        // The lower bound is the centre of the first texel, 0.5 / 32 = 0.015625 for 32 texels, and
        // the upper one comes from the vertices. Each branch declares vTexCoordAdj, as the
        // sampling below relies on it.
        if (s && tt) {
            line(fs,
                 "vec2 vTexCoordAdj%d = clamp(vTexCoord%d, 0.5 / texSize%d, vec2(vTexClampS%d, "
                 "vTexClampT%d));",
                 i, i, i, i, i);
        } else if (s) {
            line(fs,
                 "vec2 vTexCoordAdj%d = vec2(clamp(vTexCoord%d.s, 0.5 / texSize%d.s, vTexClampS%d), "
                 "vTexCoord%d.t);",
                 i, i, i, i, i);
        } else if (tt) {
            line(fs,
                 "vec2 vTexCoordAdj%d = vec2(vTexCoord%d.s, clamp(vTexCoord%d.t, 0.5 / texSize%d.t, "
                 "vTexClampT%d));",
                 i, i, i, i, i);
        } else {
            line(fs, "vec2 vTexCoordAdj%d = vTexCoord%d;", i, i);
        }
        if (t.three_point) {
            line(fs,
                 "vec4 texVal%d = hookTexture2D(uTex%d, vTexCoordAdj%d, texSize%d, three_point_filter%d);", i,
                 i, i, i, i);
        } else {
            line(fs, "vec4 texVal%d = hookTexture2D(uTex%d, vTexCoordAdj%d, texSize%d);", i, i, i, i);
        }
        // Shows the coordinates as red and green but keeps the alpha, so the later alpha tests
        // still cut the same shape.
        if (i == 0 && t.uv_debug) {
            line(fs, "texVal0 = vec4(fract(vTexCoordAdj0), 0.35, texVal0.a);");
        }
    }
    line(fs, cc.opt_alpha ? "vec4 texel;" : "vec3 texel;");
    const int cycles = cc.opt_2cyc ? 2 : 1;
    for (int c = 0; c < cycles; c++) {
        std::string expr;
        // Colour and alpha have different formulas here, so a vec3 and a float are joined, as in
        // "vec4(texVal0.rgb * cInput1.rgb, cInput1.a)". If they are the same, one formula on whole
        // vec4 values does both.
        if (cc.opt_alpha && !cc.color_alpha_same[c]) {
            expr += "vec4(";
            append_formula(expr, cc.c[c], cc.do_single[c][0], cc.do_multiply[c][0], cc.do_mix[c][0], false,
                           false, cc.opt_alpha);
            expr += ", ";
            append_formula(expr, cc.c[c], cc.do_single[c][1], cc.do_multiply[c][1], cc.do_mix[c][1], true,
                           true, cc.opt_alpha);
            expr += ")";
        } else {
            append_formula(expr, cc.c[c], cc.do_single[c][0], cc.do_multiply[c][0], cc.do_mix[c][0],
                           cc.opt_alpha, false, cc.opt_alpha);
        }
        // The right-hand side is evaluated before the assignment, so a SHADER_COMBINED item in the
        // second cycle reads the first cycle's result.
        fs += "    texel = ";
        fs += expr;
        fs += ";\n";
        if (c == 0) {
            line(fs, "texel = WRAP(texel, -1.01, 1.01);");
        }
    }
    // Values that overflowed wrap round before the clamp: 1.6 becomes -0.42 and ends as 0, while
    // 1.5 stays and ends as 1. Both wraps span 2.02, so the one after the first cycle does not
    // alter this result in a one-cycle program.
    line(fs, "texel = WRAP(texel, -0.51, 1.51);");
    line(fs, "texel = clamp(texel, 0.0, 1.0);");
    if (cc.opt_fog) {
        if (affineFog) {
            line(fs, "vec4 fogV = vFog * gl_FragCoord.w;");
        }
        // In the other case the fog alpha still has to be divided by w, which is done per pixel.
        // The fog colour is used undivided there.
        if (t.fog_vertex == 1 || cc.opt_fog_linear) {
            line(fs, "float fogA = clamp(%s.a, 0.0, 1.0);", fogSrc);
        } else {
            line(fs, "float fogA = clamp(vFog.a * gl_FragCoord.w, 0.0, 1.0);");
        }
        if (t.fog_snap) {
            line(fs, "if (fogA >= 247.0 / 255.0) fogA = 1.0;");
        }
        // Fades towards black and ignores the fog colour. It assigns a vec4, so this feature needs
        // opt_alpha.
        if (cc.opt_fog_fade) {
            line(fs, "texel = vec4(texel.rgb * (1.0 - fogA), texel.a);");
        } else if (cc.opt_alpha) {
            line(fs, "texel = vec4(mix(texel.rgb, %s.rgb, fogA), texel.a);", fogSrc);
        } else {
            line(fs, "texel = mix(texel, %s.rgb, fogA);", fogSrc);
        }
    }
    // The alpha of the grayscale colour is the strength of the effect: 0 leaves the pixel, 1
    // replaces it with the tinted average. Using .rgb lets the text work for a vec3 and a vec4
    // texel.
    auto grayscale = [&] {
        line(fs, "float intensity = (texel.r + texel.g + texel.b) / 3.0;");
        line(fs, "vec3 new_texel = vGrayscaleColor.rgb * intensity;");
        line(fs, "texel.rgb = mix(texel.rgb, new_texel, vGrayscaleColor.a);");
    };
    if (cc.opt_alpha) {
        if (cc.opt_texture_edge) {
            if (cc.opt_noise) {
                line(fs, "if (texel.a < %s) discard;", kNoise);
            } else if (cc.opt_zupd_edge) {
                // The cut comes first, then the survivors become opaque; in the other order
                // nothing would be discarded.
                line(fs, "if (texel.a < 0.5) discard;");
                line(fs, "texel.a = 1.0;");
            } else if (cc.opt_alpha_threshold) {
                line(fs, "if (texel.a < 1.0 / 256.0) discard;");
            } else {
                line(fs, "if (texel.a < 0.5) discard;");
            }
        }
        // This test and the fringe one split the pixels at 0.95 without overlap, so a solid and a
        // fringe program together draw each pixel once. With both set, nothing would remain.
        if (cc.opt_qol_solid) {
            line(fs, "if (texel.a < 0.95) discard;");
        }
        if (cc.opt_qol_fringe) {
            line(fs, "if (texel.a >= 0.95) discard;");
        }
        if (cc.opt_noise && !cc.opt_texture_edge) {
            // The floor gives 1 only where noise plus alpha reaches 1, otherwise 0. Alpha 0.25
            // survives a random value of 0.8 and drops to 0 at 0.7.
            line(fs, "texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * noise_scale), "
                     "float(frame_count))) + "
                     "texel.a, 0.0, 1.0));");
        }
        if (cc.opt_grayscale) {
            grayscale();
        }
        // Comes after the dither, so pixels it set to 0 are discarded here too.
        if (cc.opt_alpha_threshold) {
            line(fs, "if (texel.a < 8.0 / 256.0) discard;");
        }
        // Has to stay behind the discards: the pixels that remain are those of the visible
        // version, only with alpha 0.
        if (cc.opt_invisible) {
            line(fs, "texel.a = 0.0;");
        }
        line(fs, "OUTPUT_COLOR = texel;");
    } else {
        if (cc.opt_grayscale) {
            grayscale();
        }
        // Here texel is a vec3. No alpha test applies and the output is opaque.
        line(fs, "OUTPUT_COLOR = vec4(texel, 1.0);");
    }
    fs += "}\n";
}
