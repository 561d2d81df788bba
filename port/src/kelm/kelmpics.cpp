// HD pictures. The decoded image is handed to the registry, which keeps it for the rest of the
// process; only the small proxy comes from the arena.
#include "kelm/kelmpics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "kelm/kelm.h"
#include "texpack/texpack.h"

namespace {

// Remembers the getenv result in statics owned by the caller. The separate read flag lets a null
// result be remembered too, so a change to the environment after the first call goes unseen.
const char* envOnce(const char* name, const char** cache, bool* read) {
    if (!*read) {
        *cache = std::getenv(name);
        *read = true;
    }
    return *cache;
}

// Any non-empty value turns the log on, "0" included.
bool propLogOn() {
    static const char* v;
    static bool read;
    const char* s = envOnce("QF_KLPROPLOG", &v, &read);
    return s != nullptr && *s != '\0';
}

// Gives null when there is no data to decode; otherwise the caller owns the RGBA buffer and must
// release it with std::free or hand it to picRegister.
u8* decode(const KlTex* t) {
    if (t == nullptr || t->gpu == nullptr || t->gpulen == 0) {
        return nullptr;
    }
    return kltexDecode(t->gpu, t->gpulen, t->fmt, t->w, t->h, t->swap, t->mips);
}

// The sum of the three channels, 0 to 765, not an average: the threshold 144 used below is a mean
// of 48, and 360 a mean of 120.
int lum(const u8* p) {
    return p[0] + p[1] + p[2];
}

// Bilinear sample of channel ch at (s, t), texel centres at (i + 0.5) / size, clamped.
float sample(const u8* img, int w, int h, float s, float t, int ch) {
    // With s = 0.5 and w = 256, x is 127.5, so texels 127 and 128 weigh half each.
    const float x = s * float(w) - 0.5f;
    const float y = t * float(h) - 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float ax = x - fx0, ay = y - fy0;
    auto at = [&](int cx, int cy) {
        // At s = 0 the left texel index is -1; clamping makes both sides texel 0, so the edge
        // colour continues instead of wrapping.
        cx = cx < 0 ? 0 : cx >= w ? w - 1 : cx;
        cy = cy < 0 ? 0 : cy >= h ? h - 1 : cy;
        return float(img[(size_t(cy) * size_t(w) + size_t(cx)) * 4 + size_t(ch)]);
    };
    const int x0 = int(fx0), y0 = int(fy0);
    const float top = at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax;
    const float bot = at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax;
    return top * (1 - ay) + bot * ay;
}

// The range test must come before facts is indexed. The facts are worked out on first need, so
// textures no search touches are never decoded here. Placeholders and the texture itself are
// refused.
bool usable(const KlTex* texs, int ntex, int ord, int self, PicFacts* facts) {
    if (ord < 0 || ord >= ntex || ord == self) {
        return false;
    }
    picFacts(texs, ntex, ord, facts);
    return facts[ord].ok && !facts[ord].ph;
}

// One placeholder query's shared state. facts and ownSub need ntex entries each and act as caches:
// the searches write through them although they take the Search as const.
struct Search {
    const KlDraw* draws;
    int ndraws;
    const KlTex* texs;
    int ntex;
    PicFacts* facts;
    int* ownSub; // per ordinal: the substitute searched without borrowing, -2 until known
};

// The nearest alpha-tested cut-out beside the draws of t: (distance, ordinal), or -1.
int cutoutNear(const Search& s, int t) {
    int best = -1, bestDist = 0;
    for (int i = 0; i < s.ndraws; i++) {
        if (s.draws[i].tex != t) {
            continue;
        }
        for (int dir : {-1, 1}) {
            // The walk covers only the unbroken run of draws with the same vs as draw i; the first
            // different value ends it.
            for (int j = i + dir; j >= 0 && j < s.ndraws && s.draws[j].vs == s.draws[i].vs; j += dir) {
                const int o = s.draws[j].tex;
                if (s.draws[j].atest == 0 || !usable(s.texs, s.ntex, o, t, s.facts) || !s.facts[o].clear) {
                    continue;
                }
                const int d = std::abs(j - i);
                // The strict comparison keeps the first find on a tie, so for one draw the earlier
                // neighbour wins over the later one.
                if (best < 0 || d < bestDist) {
                    best = o;
                    bestDist = d;
                }
                // Going further in this direction can only raise the distance.
                break;
            }
        }
    }
    return best;
}

// Looks at how all draws of t are made, then picks one of two searches. Blended draws with at
// least one untested borrow the substitute of a nearby alpha-tested placeholder; draws that are
// all alpha-tested take a neighbouring cut-out through cutoutNear. Other mixtures give -1. borrow
// is false on the inner call, which limits the recursion to one level, so two placeholders cannot
// keep asking each other.
int substitute(const Search& s, int t, bool borrow) {
    bool allBlended = true, allTest = true, someUntested = false;
    for (int i = 0; i < s.ndraws; i++) {
        if (s.draws[i].tex != t) {
            continue;
        }
        allBlended = allBlended && s.draws[i].blend;
        allTest = allTest && s.draws[i].atest != 0;
        someUntested = someUntested || s.draws[i].atest == 0;
    }
    if (allBlended && someUntested && borrow) {
        int best = -1, bestDist = 0;
        for (int i = 0; i < s.ndraws; i++) {
            if (s.draws[i].tex != t) {
                continue;
            }
            for (int j = 0; j < s.ndraws; j++) {
                const int u = s.draws[j].tex;
                if (u == t || u < 0 || u >= s.ntex || s.draws[j].atest == 0) {
                    continue;
                }
                picFacts(s.texs, s.ntex, u, s.facts);
                if (!s.facts[u].ph) {
                    continue;
                }
                const int d = std::abs(j - i);
                // Distance is checked before the inner search to save work. best moves only when a
                // substitute is found, so a near placeholder without one does not hide a farther
                // one that has it.
                if (best >= 0 && d >= bestDist) {
                    continue;
                }
                // -2 means not searched yet, while -1 is a remembered failure. Only results found
                // without borrowing are stored, so an entry does not depend on which texture asked
                // first.
                if (s.ownSub[u] == -2) {
                    s.ownSub[u] = substitute(s, u, false);
                }
                const int su = s.ownSub[u];
                if (su >= 0) {
                    best = su;
                    bestDist = d;
                }
            }
        }
        return best;
    }
    if (allTest) {
        return cutoutNear(s, t);
    }
    return -1;
}

// Averages the opaque colour of the usable textures drawn next to t within the same vs run. Totals
// are summed over texels, so a large neighbour weighs more than a small one.
int paintFor(const Search& s, int t) {
    std::vector<char> counted(size_t(s.ntex), 0);
    u64 sum[3] = {0, 0, 0}, cnt = 0;
    for (int i = 0; i < s.ndraws; i++) {
        if (s.draws[i].tex != t) {
            continue;
        }
        int found = -1;
        for (int dir : {-1, 1}) {
            // found is tested in the condition so that the later draws are tried only when the
            // earlier ones gave nothing: one neighbour per draw at most.
            for (int j = i + dir; found < 0 && j >= 0 && j < s.ndraws && s.draws[j].vs == s.draws[i].vs;
                 j += dir) {
                if (usable(s.texs, s.ntex, s.draws[j].tex, t, s.facts)) {
                    found = s.draws[j].tex;
                }
            }
        }
        // A texture beside several draws of t is added once only.
        if (found >= 0 && !counted[size_t(found)]) {
            counted[size_t(found)] = 1;
            for (int c = 0; c < 3; c++) {
                sum[c] += s.facts[found].sum[c];
            }
            cnt += s.facts[found].cnt;
        }
    }
    // Reached when no neighbour was usable or none had a texel of alpha 128 or more; mid grey
    // stands in, and the division below never meets zero.
    if (cnt == 0) {
        return 0x808080;
    }
    // Packed as 0xRRGGBB, the order kelmPicFromTexEx unpacks: means 16, 32, 48 give 0x102030. The
    // result is never negative, so it always counts there as a paint.
    return int((sum[0] / cnt) << 16 | (sum[1] / cnt) << 8 | (sum[2] / cnt));
}

} // namespace

int kelmPicGlassAlpha(void) {
    static const char* v;
    static bool read;
    const char* s = envOnce("QF_KLGLASSA", &v, &read);
    if (s == nullptr || *s == '\0') {
        return 119;
    }
    u8 a = 0;
    // Reading stops at the first non-digit, so text that starts with another character gives 0.
    // The value is cut to 8 bits after each digit.
    for (; *s >= '0' && *s <= '9'; s++) {
        a = u8(a * 10 + (*s - '0'));
    }
    return a;
}

// Spreads the colours of opaque texels into the fully clear ones, in place, so that bilinear
// filtering along a cut-out's edge does not mix in unrelated colour. Alpha is left alone. It acts
// only on pictures whose alpha is strictly 0 or 255 with some 0, which lets callers run it on
// anything.
void kltfBleedCutout(u8* rgba, int w, int h) {
    if (rgba == nullptr || w <= 0 || h <= 0 || (w == 1 && h == 1)) {
        return;
    }
    const size_t n = size_t(w) * size_t(h);
    bool clear = false;
    for (size_t i = 0; i < n; i++) {
        const u8 a = rgba[4 * i + 3];
        if (a != 0 && a != 255) {
            return;
        }
        clear = clear || a == 0;
    }
    if (!clear) {
        return;
    }
    // A breadth-first fill started from every opaque texel at once, so each clear texel takes the
    // colour of one of its nearest opaque texels in grid steps. A texel is queued once at most, so
    // n entries suffice; with no opaque texel the queue is empty and nothing changes.
    std::vector<u32> queue;
    std::vector<char> filled(n, 0);
    queue.reserve(n);
    for (size_t i = 0; i < n; i++) {
        if (rgba[4 * i + 3] == 255) {
            queue.push_back(u32(i));
            filled[i] = 1;
        }
    }
    for (size_t q = 0; q < queue.size(); q++) {
        const u32 i = queue[q];
        const int c = int(i % u32(w)), r = int(i / u32(w));
        // Neighbours wrap round the edges, as for a tiling texture: with w = 4, the left neighbour
        // of column 0 is column 3.
        const int nb[4][2] = {{(c + 1) % w, r}, {(c + w - 1) % w, r}, {c, (r + 1) % h}, {c, (r + h - 1) % h}};
        for (const auto& p : nb) {
            const size_t j = size_t(p[1]) * size_t(w) + size_t(p[0]);
            if (!filled[j]) {
                // Three bytes only: the fourth is alpha and must stay 0.
                std::memcpy(rgba + 4 * j, rgba + 4 * size_t(i), 3);
                filled[j] = 1;
                queue.push_back(u32(j));
            }
        }
    }
}

// Decides whether an opaque picture is a bright shape on a dark ground and, if so, turns the
// darkness into transparency. Every refusal comes before the first write, so a return of 0 leaves
// the pixels untouched.
int kltfKeyStencil(u8* rgba, int w, int h) {
    if (rgba == nullptr || w < 8 || h < 8) {
        return 0;
    }
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; i++) {
        // One texel below 240 means that the picture already carries its own alpha.
        if (rgba[4 * i + 3] < 240) {
            return 0;
        }
    }
    u64 dark = 0, mid = 0, bright = 0, sat = 0, border = 0, darkBorder = 0;
    std::vector<char> isDark(n, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const u8* p = rgba + 4 * i;
            const int l = lum(p);
            isDark[i] = l < 144;
            if (l < 144) {
                dark++;
            } else if (l < 360) {
                mid++;
            } else {
                bright++;
                const int mx = std::max(p[0], std::max(p[1], p[2]));
                const int mn = std::min(p[0], std::min(p[1], p[2]));
                // Saturation is gathered from bright texels only, as channel maximum minus
                // minimum; its mean chooses between the two ways of clearing below.
                sat += u64(mx - mn);
            }
            if (y == 0 || y == h - 1 || x == 0 || x == w - 1) {
                border++;
                darkBorder += isDark[i] ? 1 : 0;
            }
        }
    }
    // Dark must cover 25 to 95 percent and bright at least 5. For 8x8 that is 16 to 60 dark texels
    // and 4 or more bright ones. This also keeps bright above zero for the division that follows.
    if (dark * 4 < n || dark * 100 > n * 95 || bright * 100 < n * 5) {
        return 0;
    }
    // At least five different rows and five different columns of the dark mask.
    auto distinct = [&](int lines, int len, bool rows) {
        std::vector<int> seen = {0};
        auto same = [&](int a, int b) {
            for (int k = 0; k < len; k++) {
                const size_t ia =
                    rows ? size_t(a) * size_t(w) + size_t(k) : size_t(k) * size_t(w) + size_t(a);
                const size_t ib =
                    rows ? size_t(b) * size_t(w) + size_t(k) : size_t(k) * size_t(w) + size_t(b);
                if (isDark[ia] != isDark[ib]) {
                    return false;
                }
            }
            return true;
        };
        for (int a = 1; a < lines && seen.size() < 5; a++) {
            bool fresh = true;
            for (int b : seen) {
                fresh = fresh && !same(a, b);
            }
            if (fresh) {
                seen.push_back(a);
            }
        }
        return seen.size() >= 5;
    };
    if (!distinct(h, w, true) || !distinct(w, h, false)) {
        return 0;
    }
    const double meanSat = double(sat) / double(bright);
    std::vector<char> cleared(n, 0);
    // A coloured picture needs a border at least 90 percent dark and loses only the dark areas
    // joined to that border, so dark details enclosed by the shape stay. A mean between 23 and 40
    // is too unclear and is refused. A near-grey picture, in the other branch, needs few mid tones
    // and a border 30 percent dark, and loses every dark texel.
    if (meanSat > 23) {
        if (meanSat < 40 || darkBorder * 10 < border * 9) {
            return 0;
        }
        std::vector<u32> stack;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if ((y == 0 || y == h - 1 || x == 0 || x == w - 1) && isDark[i] && !cleared[i]) {
                    // Marked when pushed, not when popped, so no texel enters the stack twice.
                    cleared[i] = 1;
                    stack.push_back(u32(i));
                }
            }
        }
        while (!stack.empty()) {
            const u32 i = stack.back();
            stack.pop_back();
            const int x = int(i % u32(w)), y = int(i / u32(w));
            // Unlike the colour bleed, this fill stops at the picture's edges, and it does not
            // pass diagonally between texels.
            const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& p : nb) {
                if (p[0] < 0 || p[0] >= w || p[1] < 0 || p[1] >= h) {
                    continue;
                }
                const size_t j = size_t(p[1]) * size_t(w) + size_t(p[0]);
                if (isDark[j] && !cleared[j]) {
                    cleared[j] = 1;
                    stack.push_back(u32(j));
                }
            }
        }
    } else {
        if (mid * 10 >= n || darkBorder * 10 < border * 3) {
            return 0;
        }
        cleared = isDark;
    }
    for (size_t i = 0; i < n; i++) {
        if (cleared[i]) {
            u8* p = rgba + 4 * i;
            // A ramp rather than a hard cut: black gives 0, a sum of 72 gives 24 * 255 / 48 = 127,
            // and the highest dark sum, 143, gives 249. Colour is kept.
            p[3] = u8(lum(p) / 3 * 255 / 48);
        }
    }
    return 1;
}

// Takes over img whatever the outcome, so callers must finish reading it first. On failure out is
// zeroed.
int picRegister(u8* img, int w, int h, KelmPic* out) {
    const int num = texpackHostAdd(img, w, h);
    if (num < 0) {
        std::free(img);
        std::memset(out, 0, sizeof *out);
        return 0;
    }
    // The registry holds img from here on, so a failed arena allocation must not free it.
    void* proxy = kelmArenaAlloc(KELMPIC_PROXY_BYTES);
    if (proxy == nullptr) {
        std::memset(out, 0, sizeof *out);
        return 0;
    }
    std::memset(proxy, 0xFF, KELMPIC_PROXY_BYTES);
    texpackRegister(proxy, num);
    out->stand = proxy;
    return 1;
}

// The order of steps matters: glass alpha, bleed, paint, stencil key, flip, then the measurements,
// which must describe the final pixels. sub replaces t completely, size included, and a negative
// paint means none. out stays zeroed unless everything succeeds.
int kelmPicFromTexEx(const KlTex* t, const KlTex* sub, int paint, int blendedOnly, int flip, int glass,
                     KelmPic* out) {
    std::memset(out, 0, sizeof *out);
    const KlTex* src = sub != nullptr ? sub : t;
    u8* img = decode(src);
    if (img == nullptr) {
        return 0;
    }
    const int w = src->w, h = src->h;
    const size_t n = size_t(w) * size_t(h);
    if (glass) {
        // The glass alpha goes only on a picture that is opaque throughout; one with its own alpha
        // keeps it.
        bool opaque = true;
        for (size_t i = 0; i < n && opaque; i++) {
            opaque = img[4 * i + 3] == 255;
        }
        if (opaque) {
            const u8 a = u8(kelmPicGlassAlpha());
            for (size_t i = 0; i < n; i++) {
                img[4 * i + 3] = a;
            }
        }
    }
    kltfBleedCutout(img, w, h);
    // Only colour is overwritten, so the alpha shape survives under the flat paint.
    if (paint >= 0) {
        for (size_t i = 0; i < n; i++) {
            img[4 * i] = u8(paint >> 16);
            img[4 * i + 1] = u8(paint >> 8);
            img[4 * i + 2] = u8(paint);
        }
    }
    int keyed = 0;
    if (blendedOnly) {
        // A painted picture has a single colour, all dark or not dark at all, so the key refuses
        // it and keyed stays 0.
        keyed = kltfKeyStencil(img, w, h);
    }
    if (flip) {
        const size_t row = size_t(w) * 4;
        std::vector<u8> tmp(row);
        // Swaps rows from both ends; with an odd height the middle row stays in place.
        for (int y = 0; y < h / 2; y++) {
            u8* a = img + size_t(y) * row;
            u8* b = img + size_t(h - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }
    u64 high = 0, alphaSum = 0;
    for (size_t i = 0; i < n; i++) {
        high += img[4 * i + 3] > 239 ? 1 : 0;
        alphaSum += img[4 * i + 3];
    }
    // Class 0 is opaque throughout, 2 has under 1 percent of its texels above 239, and 1 is the
    // rest. For 64x64, 40 such texels give 2 and 41 give 1.
    const int cls = high == n ? 0 : high * 100 < n ? 2 : 1;
    if (glass && propLogOn()) {
        sysLogPrintf(LOG_NOTE, "kelmpics: glass pane %dx%d: %lu of %lu texels >= 0xF0, mean alpha %lu", w, h,
                     (unsigned long)high, (unsigned long)n, (unsigned long)(alphaSum / n));
    }
    // Mean alpha of the first and last rows, taken after the flip and so in the order of the
    // registered picture.
    u64 first = 0, last = 0;
    for (int x = 0; x < w; x++) {
        first += img[4 * size_t(x) + 3];
        last += img[4 * (size_t(h - 1) * size_t(w) + size_t(x)) + 3];
    }
    KelmPic p{};
    p.cls = cls;
    p.w = w;
    p.h = h;
    p.keyed = keyed;
    p.edgeFirst = int(first / u64(w));
    p.edgeLast = int(last / u64(w));
    if (!picRegister(img, w, h, &p)) {
        return 0;
    }
    *out = p;
    return 1;
}

int kelmPicFromTex(const KlTex* t, int blendedOnly, int flip, KelmPic* out) {
    return kelmPicFromTexEx(t, nullptr, -1, blendedOnly, flip, 0, out);
}

// Reaches texture ord by stepping through the container from the start, so the cost grows with
// ord. A negative ordinal, or one past the end, returns 0 with out zeroed.
int kelmPicLoad(const KlCaff* c, int ord, int blendedOnly, int flip, KelmPic* out) {
    std::memset(out, 0, sizeof *out);
    u32 cursor = 0;
    KlTex t;
    for (int i = 0; ord >= 0 && kltexNext(c, &cursor, &t); i++) {
        if (i == ord) {
            return kelmPicFromTex(&t, blendedOnly, flip, out);
        }
    }
    return 0;
}

// Bakes a 256x256 opaque map in which the spot picture tints the landscape inside a disc.
int kelmPicReflection(const KlTex* spot, const KlTex* land, KelmPic* out) {
    std::memset(out, 0, sizeof *out);
    u8* s = decode(spot);
    u8* l = decode(land);
    u8* img = static_cast<u8*>(std::malloc(256 * 256 * 4));
    if (s == nullptr || l == nullptr || img == nullptr) {
        std::free(s);
        std::free(l);
        std::free(img);
        return 0;
    }
    for (int j = 0; j < 256; j++) {
        for (int i = 0; i < 256; i++) {
            double c1 = (i + 0.5) / 256 * 2 - 1, c2 = (j + 0.5) / 256 * 2 - 1;
            const double r2 = c1 * c1 + c2 * c2;
            // Points outside the disc are pulled back to its rim, so the corners repeat rim
            // colours: the first pixel, near (-0.996, -0.996), is scaled by about 0.71 to (-0.707,
            // -0.707).
            if (r2 > 0.999) {
                const double k = std::sqrt(0.999 / r2);
                c1 *= k;
                c2 *= k;
            }
            // t runs against the row number, so the top row of the map samples the bottom of both
            // sources.
            const float ss = float(0.5 + c1 / 2), tt = float(0.5 - c2 / 2);
            const float a = sample(s, spot->w, spot->h, ss, tt, 3);
            u8* px = img + (size_t(j) * 256 + size_t(i)) * 4;
            for (int ch = 0; ch < 3; ch++) {
                const float sv = sample(s, spot->w, spot->h, ss, tt, ch);
                const float lv = sample(l, land->w, land->h, ss, tt, ch);
                // The spot is laid over white by its alpha and then multiplies the landscape. With
                // lv = 200, alpha 0 leaves 200, while alpha 255 and sv = 100 give 78. The added
                // 0.5 rounds to nearest.
                const float v = lv * (sv * a / 255 + (1 - a / 255) * 255) / 255 + 0.5f;
                px[ch] = u8(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            px[3] = 255;
        }
    }
    std::free(s);
    std::free(l);
    auto at = [&](int row, int ch) { return int(img[(size_t(row) * 256 + 128) * 4 + size_t(ch)]); };
    sysLogPrintf(
        LOG_NOTE,
        "kelmpics: reflection map baked (%dx%d spot x %dx%d landscape): centre rgb %d %d %d, top rim %d "
        "%d %d, bottom rim %d %d %d (D1018)",
        spot->w, spot->h, land->w, land->h, at(128, 0), at(128, 1), at(128, 2), at(8, 0), at(8, 1), at(8, 2),
        at(247, 0), at(247, 1), at(247, 2));
    // cls stays 0, which agrees with the alpha of 255 written everywhere.
    KelmPic p{};
    p.w = p.h = 256;
    if (!picRegister(img, 256, 256, &p)) {
        return 0;
    }
    *out = p;
    return 1;
}

// Fills one entry of facts, which must have ntex zeroed entries before first use. done is set
// before decoding, so a texture that fails is not tried again and keeps ok at 0.
void picFacts(const KlTex* texs, int ntex, int ord, PicFacts* facts) {
    if (ord < 0 || ord >= ntex || facts[ord].done) {
        return;
    }
    PicFacts& f = facts[ord];
    f = PicFacts{};
    f.done = 1;
    const KlTex& t = texs[ord];
    u8* img = decode(&t);
    if (img == nullptr) {
        return;
    }
    f.ok = 1;
    kltfBleedCutout(img, t.w, t.h);
    const size_t n = size_t(t.w) * size_t(t.h);
    u64 magenta = 0;
    for (size_t i = 0; i < n; i++) {
        const u8* p = img + 4 * i;
        // Only texels of alpha 128 or more enter the colour totals; a single one below that marks
        // the picture as having clear parts.
        if (p[3] < 128) {
            f.clear = 1;
        } else {
            for (int c = 0; c < 3; c++) {
                f.sum[c] += p[c];
            }
            f.cnt++;
        }
        const int lo = std::min(p[0], p[2]);
        // Red and blue must both exceed green by 64 and differ by less than 48: (255, 0, 255)
        // counts, (200, 100, 160) does not. Clear texels are tested too, with the colour the bleed
        // gave them.
        magenta += (lo >= p[1] + 64 && std::abs(p[0] - p[2]) < 48) ? 1 : 0;
    }
    f.ph = t.w >= 1 && t.w <= 16 && t.h >= 1 && t.h <= 16 && magenta * 10 >= n * 9;
    std::free(img);
}

// Returns 1 when ord is a placeholder. Then sub is the ordinal to show instead or, when it is -1,
// paint is the colour to use. Check sub first: paint is 0 when a substitute was found, and
// kelmPicFromTexEx would take 0 as black, not as no paint.
int kelmPicPlaceholder(const KlDraw* draws, int ndraws, const KlTex* texs, int ntex, int ord, int* sub,
                       int* paint) {
    *sub = -1;
    *paint = 0;
    // The same 16-texel limit as in picFacts, tested early to avoid a decode for larger pictures.
    if (ord < 0 || ord >= ntex || texs[ord].w > 16 || texs[ord].h > 16) {
        return 0;
    }
    std::vector<PicFacts> facts(size_t(ntex), PicFacts{});
    picFacts(texs, ntex, ord, facts.data());
    if (!facts[size_t(ord)].ph) {
        return 0;
    }
    std::vector<int> ownSub(size_t(ntex), -2);
    // A negative draw count is treated as none; the searches then find nothing and the paint is
    // mid grey.
    const Search s{draws, ndraws < 0 ? 0 : ndraws, texs, ntex, facts.data(), ownSub.data()};
    *sub = substitute(s, ord, true);
    if (*sub < 0) {
        *paint = paintFor(s, ord);
    }
    return 1;
}
