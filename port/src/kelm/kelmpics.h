#pragma once
// HD pictures of CAFF texture records: decoded, fixed (bleeding, black keyed out, glass alpha,
// paint), classified, handed to the texture-pack registry and shown through a proxy buffer the
// display lists load. Also the reflection bake and the placeholder decision.
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmtex.h"
#include "types.h"

// The proxy's size: a 32 x 32 16-bit texture.
constexpr int KELMPIC_PROXY_BYTES = 2048;

struct KelmPic {
    void* stand; // the registered proxy (arena, 0xFF bytes), null when the picture failed
    int cls;     // 0 all alpha > 239; 2 fewer than 1 % above 239; 1 otherwise
    int w, h;
    int keyed;
    int edgeFirst; // mean alpha of the first row (after any flip)
    int edgeLast;
};

// Per texture ordinal during one placeholder decision.
struct PicFacts {
    int done, ph, clear, ok;
    u64 sum[3];
    u64 cnt;
};

int kelmPicFromTexEx(const KlTex* t, const KlTex* sub, int paint, int blendedOnly, int flip, int glass,
                     KelmPic* out);
int kelmPicFromTex(const KlTex* t, int blendedOnly, int flip, KelmPic* out);
// The picture of texture ordinal ord of the container; 0 when it has fewer records.
int kelmPicLoad(const KlCaff* c, int ord, int blendedOnly, int flip, KelmPic* out);
// A 256 x 256 reflection baked from a spot map and a landscape.
int kelmPicReflection(const KlTex* spot, const KlTex* land, KelmPic* out);
// 1 when texture ord is a magenta placeholder; *sub the ordinal to draw instead (-1: none) and
// *paint the flat colour to paint it with when there is none (0 when not a placeholder).
int kelmPicPlaceholder(const KlDraw* draws, int ndraws, const KlTex* texs, int ntex, int ord, int* sub,
                       int* paint);
// Colour of the nearest opaque texel into the clear texels of a 1-bit cut-out.
void kltfBleedCutout(u8* rgba, int w, int h);
// A black background turned transparent; 1 when keyed.
int kltfKeyStencil(u8* rgba, int w, int h);
// The glass alpha: QF_KLGLASSA's leading digits in 8 bits, 119 when unset or empty.
int kelmPicGlassAlpha(void);
// The facts of texture ord, computed once into facts[ord].
void picFacts(const KlTex* texs, int ntex, int ord, PicFacts* facts);
// Registers an image the registry then keeps and fills out->stand; 0 (image freed when the
// registry refused it) on failure.
int picRegister(u8* img, int w, int h, KelmPic* out);
