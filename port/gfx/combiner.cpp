// Colour combiners: canonical shader ids and input lists from combine modes.
#include "gfx/combiner.h"

#include <cstring>
#include <map>

#include "base/system.h"
#include "gfx/triangles.h"

namespace {

// Turns a combine mode into a compact shader id and a list of vertex inputs, and decodes such ids
// again. Lookup tries the last combiner, then the map, and on a miss flushes the pending batch
// before fill builds a new entry. fill reduces terms that cannot matter, so that different modes
// with the same effect get the same id, then writes one nibble per operand. gfx_cc_get_features
// works from the id and option word alone and needs no pool entry.
constexpr u8 ZERO = 31; // "no input", distinct from input 0 (combined)
constexpr u8 AZERO = 7;

// Map nodes do not move on insertion, so s_prev and the returned pointers hold until
// gfx_cc_pool_clear.
std::map<ColorCombinerKey, ColorCombiner> s_pool;
std::pair<const ColorCombinerKey, ColorCombiner>* s_prev = nullptr;

// Gives each distinct source a number from 1 in order of first use and writes it into the
// combiner's own mapping row. Colour and alpha use separate instances, so input 1 may have a
// different source in each.
struct Numbering {
    u8 count = 0;
    u8* row;
    u8 take(u8 source) {
        for (u8 k = 0; k < count; k++) {
            if (row[k] == source) {
                return static_cast<u8>(k + 1);
            }
        }
        // The row has seven places. A further source gets 0, which reads as SHADER_0.
        if (count >= 7) {
            return 0;
        }
        row[count] = source;
        return ++count;
    }
};

// Example: mode 0x9FFE4F1 in one cycle has colour a=1, b=15, c=4, d=7, which becomes texel 0 times
// input 1 (source 4), nibbles 8,0,1,0. Its alpha fields 7,7,7,4 leave only d, nibbles 0,0,0,1.
// Lowest nibble first, that makes shader_id0 0x10000108.
void fill(const ColorCombinerKey& key, ColorCombiner* comb) {
    const u64 cm = key.combine_mode;
    const bool two = (key.options & SHADER_OPT_2CYC) != 0;
    u8 col[2][4];
    u8 alp[2][4];
    for (int cy = 0; cy < 2; cy++) {
        if (cy == 1 && !two) {
            for (int i = 0; i < 4; i++) {
                col[1][i] = ZERO;
                alp[1][i] = AZERO;
            }
            continue;
        }
        // Colour takes 16 bits from bit 0 or 28, split 4, 4, 5 and 3 for a to d. Alpha takes 12
        // bits from bit 16 or 44, three per operand.
        const u32 c16 = static_cast<u32>(cm >> (cy ? 28 : 0)) & 0xFFFF;
        u8 a = c16 & 0xF, b = (c16 >> 4) & 0xF, c = (c16 >> 8) & 0x1F, d = (c16 >> 13) & 7;
        if (a & 8) {
            a = ZERO;
        }
        if (b & 8) {
            b = ZERO;
        }
        if (d == 7) {
            d = ZERO;
        }
        if (c & 16) {
            a = b = c = ZERO;
        }
        // A cycle computes (a - b) * c + d, so equal a and b cancel the product whatever c is.
        if (a == b) {
            a = b = c = ZERO;
        }
        col[cy][0] = a, col[cy][1] = b, col[cy][2] = c, col[cy][3] = d;

        const u32 a12 = static_cast<u32>(cm >> (cy ? 44 : 16)) & 0xFFF;
        u8 aa = a12 & 7, ab = (a12 >> 3) & 7, ac = (a12 >> 6) & 7, ad = (a12 >> 9) & 7;
        if (aa == ab || ac == 7) {
            aa = ab = ac = AZERO;
        }
        alp[cy][0] = aa, alp[cy][1] = ab, alp[cy][2] = ac, alp[cy][3] = ad;
    }
    if (two) {
        // A first cycle whose result the second never reads costs nothing.
        if (col[1][0] != 0 && col[1][1] != 0 && col[1][2] != 0 && col[1][3] != 0) {
            for (u8& v : col[0]) {
                v = ZERO;
            }
        }
        // Alpha c is not tested because code 0 there means the LOD fraction, not the combined
        // value. A colour c code of 7 in the second cycle also keeps the first alpha cycle.
        if (col[1][2] != 7 && alp[1][0] != 0 && alp[1][1] != 0 && alp[1][3] != 0) {
            for (u8& v : alp[0]) {
                v = AZERO;
            }
        }
    }

    // Must come before the numbering below, which writes into the mapping rows. It also nulls the
    // program pointers.
    std::memset(comb, 0, sizeof(*comb));
    Numbering colourInputs{0, comb->shader_input_mapping[0]};
    Numbering alphaInputs{0, comb->shader_input_mapping[1]};
    u64 id = 0;
    const int cycles = two ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        for (int i = 0; i < 4; i++) {
            const u8 v = col[cy][i];
            u8 n = 0;
            switch (v) {
            case 0:
                n = SHADER_COMBINED;
                break;
            case 1:
                n = SHADER_TEXEL0, comb->used_textures[0] = true;
                break;
            case 2:
                n = SHADER_TEXEL1, comb->used_textures[1] = true;
                break;
            case 8:
                n = SHADER_TEXEL0A, comb->used_textures[0] = true;
                break;
            case 9:
                n = SHADER_TEXEL1A, comb->used_textures[1] = true;
                break;
            case 6:
                n = SHADER_1;
                break;
            case 7:
                n = SHADER_NOISE;
                break;
            case 3:
            case 4:
            case 5:
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
                n = colourInputs.take(v);
                break;
            case ZERO:
                n = SHADER_0;
                break;
            default:
                // Only code 15 in the colour c slot gets here; the reductions above remove the
                // other unlisted values.
                sysLogPrintf(LOG_WARNING, "Unsupported ccmux: %d", v);
                n = SHADER_0;
                break;
            }
            id |= static_cast<u64>(n) << (4 * (cy * 8 + i));
        }
    }
    for (int cy = 0; cy < cycles; cy++) {
        for (int i = 0; i < 4; i++) {
            const u8 v = alp[cy][i];
            u8 n = 0;
            if (v == 0) {
                // Codes 0 and 6 change meaning in the c slot: LOD fractions there, the combined
                // value and one elsewhere.
                n = i == 2 ? alphaInputs.take(CC_SRC_LOD_FRAC) : u8{SHADER_COMBINED};
            } else if (v == 6) {
                n = i == 2 ? alphaInputs.take(CC_SRC_PRIM_LOD_FRAC_ALPHA) : u8{SHADER_1};
            } else if (v == 1) {
                n = SHADER_TEXEL0, comb->used_textures[0] = true;
            } else if (v == 2) {
                n = SHADER_TEXEL1, comb->used_textures[1] = true;
            } else if (v >= 3 && v <= 5) {
                n = alphaInputs.take(v);
            } else {
                n = SHADER_0;
            }
            // Each cycle owns eight nibbles, colour in the lower four and alpha in the upper four.
            // Alpha d of the second cycle is nibble 15.
            id |= static_cast<u64>(n) << (4 * (cy * 8 + 4 + i));
        }
    }
    comb->shader_id0 = id;
    comb->shader_id1 = static_cast<u32>(key.options);
}

} // namespace

ColorCombiner* gfx_lookup_or_create_color_combiner(const ColorCombinerKey& key) {
    if (s_prev != nullptr && s_prev->first == key) {
        return &s_prev->second;
    }
    auto it = s_pool.find(key);
    if (it == s_pool.end()) {
        // The pending batch is drawn before the pool changes.
        gfx_flush();
        it = s_pool.emplace(key, ColorCombiner{}).first;
        fill(key, &it->second);
    }
    s_prev = &*it;
    return &it->second;
}

void gfx_cc_pool_clear(void) {
    // Flushed while the combiners still exist. s_prev has to be dropped with the map, or the next
    // lookup would compare against a freed node.
    gfx_flush();
    gfx_tri_state_invalidate();
    s_prev = nullptr;
    s_pool.clear();
}

size_t gfx_cc_pool_size(void) {
    return s_pool.size();
}

void gfx_cc_get_features(u64 shader_id0, u32 shader_id1, CCFeatures* out) {
    // The loops below only raise num_inputs and only set texture flags, so they rely on this
    // zeroing.
    std::memset(out, 0, sizeof(*out));
    for (int cy = 0; cy < 2; cy++) {
        for (int al = 0; al < 2; al++) {
            for (int i = 0; i < 4; i++) {
                out->c[cy][al][i] = (shader_id0 >> (4 * (cy * 8 + al * 4 + i))) & 0xF;
            }
        }
    }
    out->opt_alpha = (shader_id1 & SHADER_OPT_ALPHA) != 0;
    out->opt_fog = (shader_id1 & SHADER_OPT_FOG) != 0;
    out->opt_texture_edge = (shader_id1 & SHADER_OPT_TEXTURE_EDGE) != 0;
    out->opt_noise = (shader_id1 & SHADER_OPT_NOISE) != 0;
    out->opt_2cyc = (shader_id1 & SHADER_OPT_2CYC) != 0;
    out->opt_alpha_threshold = (shader_id1 & SHADER_OPT_ALPHA_THRESHOLD) != 0;
    out->opt_invisible = (shader_id1 & SHADER_OPT_INVISIBLE) != 0;
    out->opt_grayscale = (shader_id1 & SHADER_OPT_GRAYSCALE) != 0;
    out->opt_blur = (shader_id1 & SHADER_OPT_BLUR) != 0;
    out->opt_zupd_edge = (shader_id1 & SHADER_OPT_ZUPD_EDGE) != 0;
    out->opt_qol_solid = (shader_id1 & SHADER_OPT_QOL_SOLID) != 0;
    out->opt_fog_fade = (shader_id1 & SHADER_OPT_FOG_FADE) != 0;
    out->opt_fog_linear = (shader_id1 & SHADER_OPT_FOG_LINEAR) != 0;
    out->opt_qol_fringe = (shader_id1 & SHADER_OPT_QOL_FRINGE) != 0;
    for (int t = 0; t < 2; t++) {
        for (int st = 0; st < 2; st++) {
            out->clamp[t][st] = (shader_id1 >> (SHADER_OPT_CLAMP_SHIFT + 2 * t + st)) & 1;
        }
    }
    for (int cy = 0; cy < 2; cy++) {
        for (int al = 0; al < 2; al++) {
            const u8* n = out->c[cy][al];
            for (int i = 0; i < 4; i++) {
                if (n[i] >= 1 && n[i] <= 7 && n[i] > out->num_inputs) {
                    out->num_inputs = n[i];
                }
                if (n[i] == SHADER_TEXEL0 || n[i] == SHADER_TEXEL0A) {
                    out->used_textures[0] = true;
                }
                if (n[i] == SHADER_TEXEL1 || n[i] == SHADER_TEXEL1A) {
                    out->used_textures[1] = true;
                }
            }
            // The shortcuts for (a - b) * c + d: with c zero only d remains, with b and d zero it
            // is a * c, and with b equal to d it is a blend from b to a. More than one can hold:
            // nibbles 8,0,1,0 set both do_multiply and do_mix.
            out->do_single[cy][al] = n[2] == 0;
            out->do_multiply[cy][al] = n[1] == 0 && n[3] == 0;
            out->do_mix[cy][al] = n[1] == n[3];
        }
        out->color_alpha_same[cy] =
            ((shader_id0 >> (32 * cy)) & 0xFFFF) == ((shader_id0 >> (32 * cy + 16)) & 0xFFFF);
    }
}
