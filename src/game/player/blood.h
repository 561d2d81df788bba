#pragma once
// The blood running down the screen at death and in the title's gun-barrel sequence: mask
// frames run-length coded in the region's data, decoded into a translucent dark-red texture
// drawn over the view, and the screen fills around it. Game thread, while the current player's
// display list is built.
#include <array>

#include "PR/gbi_types.h"
#include "types.h"

constexpr u32 kBloodImageBytes = 2524; // room for the mask frames
constexpr s32 kBloodMaskWidth = 80;    // a decoded mask, before it is turned on its side
constexpr s32 kBloodMaskHeight = 96;
constexpr s32 kBloodTexWidth = kBloodMaskHeight; // the texture: 96 × 80 texels
constexpr s32 kBloodTexHeight = kBloodMaskWidth;
constexpr s32 kBloodImageBlock = kBloodMaskWidth * kBloodMaskHeight; // 7,680 bytes

// The mask frames, one after another, from the region's data library; only the first
// g_BloodImageLength bytes hold frames (0: none, and the animation ends at once with an empty
// mask).
extern const std::array<u8, kBloodImageBytes> die_blood_image_1;
extern const u32 g_BloodImageLength;

// One step of the animation for the current player: mode 0 starts over, mode 1 moves to the
// next frame unless the last decode reached the end, any other mode decodes the same frame
// again. Returns 1 once the last decode reached the end of the frames (or no memory was left
// this frame), else 0.
s32 die_blood_image_routine(s32 mode);

// Decodes one frame of `height` rows of `width` bytes from [src, end) into dst and stores its
// base length in *base; returns the position after the frame. Rows and runs are cut at the
// width, items past the height write nothing, and a frame cut short by `end` leaves the rest 0.
const u8* decrypt_bleeding_animation_data(const u8* src, const u8* end, u8 width, u8 height, u8* dst,
                                          u8* base);

// dst[col × srcheight + row] = src[row × srcwidth + col].
void bloodImgTranspose(const u8* src, s32 srcwidth, s32 srcheight, u8* dst);
// The two 2 × 2 smoothing filters over a 96-wide image of `rows` rows, in place (dst == src):
// the first averages each pixel with its right, lower and lower-right neighbours, the second
// with its left, upper and upper-left ones; the border rows and columns stay.
void sub_GAME_7F01D02C(u8* src, s32 rows, u8* dst);
void sub_GAME_7F01CEEC(u8* src, s32 rows, u8* dst);
// Packs `count` bytes into count / 2 bytes of 4-bit texels: the high nibbles of each pair.
void sub_GAME_7F01CC94(const u8* src, u16 count, u8* dst);
// The rounded mean of every pixel's square of `radius` around it, clipped to the image; dst
// must not overlap src. Returns 0.
s32 sub_GAME_7F01CCEC(const u8* src, u8 width, u8 height, u8* dst, u8 radius);

// The death-screen overlay over the current view; nothing when no texture was decoded.
Gfx_le* gameplayBloodOverlayDL(Gfx_le* gdl);
// The gun-barrel overlay over the whole frame buffer; nothing when no texture was decoded.
Gfx_le* gunbarrelBloodOverlayDL(Gfx_le* gdl);
// Fills the whole frame buffer with black.
Gfx_le* clear_framebuffer_black(Gfx_le* gdl);
// The gun-barrel sequence's matrices and modes that its overlays start with.
Gfx_le* sub_GAME_7F01C1A4(Gfx_le* gdl);
// The full-screen dark-red tint of the gun-barrel sequence.
Gfx_le* sub_GAME_7F01CA18(Gfx_le* gdl);

// The gun-barrel sequence's projection and current model-view matrices for the prefix above;
// set by that sequence (null, as before it runs: the prefix loads no matrix).
void bloodSetGunbarrelMatrices(const Mtx* projection, const Mtx* modelview);

// Test seam: the frames the steps read instead of the region's; null restores them.
void bloodUseFramesForTest(const u8* frames, u32 length);
