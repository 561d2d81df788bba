// Identity matrices and conversion between float and 16.16 fixed-point matrices.
#include "PR/gu.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trunc.h"

namespace {

// Truncates toward zero. The console's conversion is undefined beyond the 16.16 range (and
// the host's gives 0x80000000 for both signs); saturating keeps a large element's sign.
s32 toFixed(f32 f) {
    return truncToS32(f * 65536.0f);
}

} // namespace

void guMtxIdentF(f32 mf[4][4]) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            mf[i][j] = (i == j) ? 1.0f : 0.0f;
        }
    }
}

void guMtxIdent(Mtx* m) {
    f32 mf[4][4];
    guMtxIdentF(mf);
    guMtxF2L(mf, m);
}

void guMtxF2L(f32 mf[4][4], Mtx* m) {
#if defined(__SSE2__)
    // Four elements a conversion: the products and truncations are the scalar ones. The vector
    // conversion answers 0x80000000 for NaN and for anything out of range, so a matrix with
    // that value anywhere (-32768.0 gives it too, rightly) is converted element by element.
    const __m128 scale = _mm_set1_ps(65536.0f);
    const __m128i bad = _mm_set1_epi32(static_cast<s32>(0x80000000u));
    __m128i v[4];
    __m128i any = _mm_setzero_si128();
    for (int r = 0; r < 4; r++) {
        v[r] = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(mf[r]), scale));
        any = _mm_or_si128(any, _mm_cmpeq_epi32(v[r], bad));
    }
    if (_mm_movemask_epi8(any) == 0) {
        // Two rows give a word row of each half: the even elements' halves high, the odd ones' low.
        const __m128i high = _mm_set1_epi32(static_cast<s32>(0xFFFF0000u));
        for (int h = 0; h < 2; h++) {
            const __m128 a = _mm_castsi128_ps(v[2 * h]), b = _mm_castsi128_ps(v[2 * h + 1]);
            const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i ints = _mm_or_si128(_mm_and_si128(even, high), _mm_srli_epi32(odd, 16));
            const __m128i fracs =
                _mm_or_si128(_mm_slli_epi32(even, 16), _mm_srli_epi32(_mm_slli_epi32(odd, 16), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m->m[h]), ints);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m->m[2 + h]), fracs);
        }
        return;
    }
#endif
    u32 e[16];
    for (int i = 0; i < 16; i++) {
        e[i] = static_cast<u32>(toFixed(mf[i / 4][i % 4]));
    }
    for (int k = 0; k < 8; k++) {
        const u32 e0 = e[2 * k], e1 = e[2 * k + 1];
        m->m[k / 4][k % 4] = static_cast<s32>((e0 & 0xFFFF0000u) | ((e1 >> 16) & 0xFFFFu));
        m->m[2 + k / 4][k % 4] = static_cast<s32>((e0 << 16) | (e1 & 0xFFFFu));
    }
}

void guMtxL2F(f32 mf[4][4], Mtx* m) {
    for (int k = 0; k < 8; k++) {
        u32 ip = static_cast<u32>(m->m[k / 4][k % 4]);
        u32 fp = static_cast<u32>(m->m[2 + k / 4][k % 4]);
        s32 e0 = static_cast<s32>((ip & 0xFFFF0000u) | (fp >> 16));
        s32 e1 = static_cast<s32>((ip << 16) | (fp & 0xFFFFu));
        mf[k / 2][(k % 2) * 2] = static_cast<f32>(e0) / 65536.0f;
        mf[k / 2][(k % 2) * 2 + 1] = static_cast<f32>(e1) / 65536.0f;
    }
}
