// The display-list interpreter: command decoding and the state each command changes.
#include "gfx/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/menu/frontend.h"
#include "game/stage/lv.h"
#include "gfx/addr.h"
#include "gfx/clip_probe.h"
#include "gfx/combiner.h"
#include "gfx/diag.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/lifecycle.h"
#include "gfx/matrix.h"
#include "gfx/rectangles.h"
#include "gfx/shader_list.h"
#include "gfx/state.h"
#include "gfx/textures.h"
#include "gfx/triangles.h"
#include "kernel/port_addr.h"
#include "options/diagnostics.h"
#include "options/options_overlay.h"
#include "weak_refs.h"
#include "video/video.h"

// The handlers below write these two structs, and the triangle and rectangle code draws from them.
// Values carry over from one list to the next: gfx_run resets just the matrix stack depth and the
// light count, so a mode or tile set by the game's list is still in force when the overlay's list
// starts. gfx_state_reset restores the starting values.
RSP g_rsp;
RDP g_rdp;
GfxPerfStats g_gfx_perf;

namespace {

constexpr u64 k4GiB = 0x100000000ull;
constexpr u32 kTagXhEnter = 0x51465848; // "QFXH"
constexpr u32 kTagXhLeave = 0x51465845; // "QFXE"
constexpr int kUnknownLogged = 20;

u32 s_num_dls = 0;
u32 s_unknown = 0;
// Lists currently open, 0 between top-level lists. gfx_run_dl takes 0 as the sign of a new
// top-level list and then restarts the command, work and fill budgets, so an increment without its
// decrement would let those budgets run on into the next list.
int s_depth = 0;
u32 s_commands = 0;   // run by the current top-level list
int s_drawTarget = 0; // the framebuffer lists draw into (0: the game's picture), for a depth clear's fill
// The piece of console memory the lists run in, read without a look-up per command: shared by
// the lists a top-level list calls, which mostly lie in the same piece.
struct Piece {
    // The host pointer for console address `at`; `bytes` are readable from there. A null host
    // means no piece is known yet and forces a look-up.
    const u8* host;
    u64 at, bytes;
};
Piece s_piece = {nullptr, 0, 0};

// Crosshair bracket.
bool s_xh_in = false;
// Rectangles met inside the crosshair bracket in the current pass. Only the first one is recorded
// and moved, so this must return to 0 before each image is drawn.
u32 s_xh_pass_n = 0;
bool s_xh_new_tick = false, s_xh_have = false, s_xh_drawn = false;
bool s_xh_prev_ok = false;    // the previous tick drew it: its position may be blended toward
bool s_xh_drawn_last = false; // drawn in the tick that ended last
s32 s_xh_cur[2] = {0, 0}, s_xh_prev[2] = {0, 0};

// Translucent-room bracket.
u32 s_interp_seg14 = 0;
// Cache of the last room looked up and its translucent list (0: it has none), so a room with many
// list calls costs one look-up. gfx_frame_body forgets the room at the start of an image.
u32 s_qol_sec_seg14 = 0, s_qol_sec_dl = 0;
u32 s_qol_cnt_lookups = 0, s_qol_cnt_found = 0, s_qol_cnt_dls = 0;

// Viewport and scissor as the list gave them, before the aspect and window adjustment changes the
// copies in g_rdp.
XYWidthHeight s_raw_viewport, s_raw_scissor;
// The stage whose first frame cleared the side bars; kNoStage outside a stage.
constexpr s32 kNoStage = -0x7FFFFFFF;
s32 s_barsStage = kNoStage;
u64 s_vtx_color_table = 0;
u32 s_last_report_period = 0;

// Switches read once: -1 not read yet.
int s_noFog = -1, s_combineTrace = -1, s_perfStat = -1;
// Start time of the last measured frame that was drawn. 0 means there is none yet, so the first
// frame adds no interval to the statistics.
u64 s_prevFrameStart = 0;

bool perfStat() {
    if (s_perfStat < 0) {
        const char* e = getenv("QF_PERFSTAT");
        s_perfStat = (e != nullptr && e[0] != '\0') ? 1 : 0;
    }
    return s_perfStat == 1;
}
u32 s_combineSeen[64][2];
u32 s_combineSeenN = 0;

bool noFog() {
    if (s_noFog < 0) {
        const char* e = getenv("QF_NOFOG");
        s_noFog = (e != nullptr && e[0] == '1') ? 1 : 0;
    }
    return s_noFog == 1;
}

// Must run after each write of the fog factors. With QF_NOFOG=1 it puts both back to zero, which
// undoes what the command has just stored.
void afterFog() {
    if (noFog()) {
        g_rsp.fog_mul = 0.0f;
        g_rsp.fog_offset = 0.0f;
    }
}

// Takes n bits of w starting at bit lo. n must stay below 32, because the mask is built with a
// 32-bit shift.
inline u32 bits(u64 w, int lo, int n) {
    return static_cast<u32>(w >> lo) & ((1u << n) - 1);
}
// Reads the low 24 bits as a signed number. The cast and the shift push out the opcode byte, and
// the arithmetic shift back copies bit 23 downwards: 0x00FFFFFE becomes -2. The wide rectangle
// commands need this for corners left of or above the screen.
inline s32 sext24(u64 w) {
    return static_cast<s32>(static_cast<u32>(w) << 8) >> 8;
}
inline s16 s16At(u64 w, int lo) {
    return static_cast<s16>(static_cast<u16>(w >> lo));
}
RGBA rgbaOf(u64 w1) {
    return {static_cast<u8>(w1 >> 24), static_cast<u8>(w1 >> 16), static_cast<u8>(w1 >> 8),
            static_cast<u8>(w1)};
}

// The 32-bit FNV-1a hash. loadPalette uses it to give the palette's contents one comparable
// number.
u32 fnv1a(const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    u32 h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) {
        h = (h ^ b[i]) * 0x01000193u;
    }
    return h;
}

// With QF_D172 set, logs each distinct pair of combine words once, with the cycle type in force
// when it was first met. The table holds 64 pairs; once it is full, nothing more is logged.
void combineTrace(u64 w0, u64 w1) {
    if (s_combineTrace < 0) {
        const char* e = getenv("QF_D172");
        s_combineTrace = (e != nullptr && e[0] != '\0') ? 1 : 0;
    }
    if (s_combineTrace != 1 || s_combineSeenN >= 64) {
        return;
    }
    const u32 a = static_cast<u32>(w0), b = static_cast<u32>(w1);
    for (u32 i = 0; i < s_combineSeenN; i++) {
        if (s_combineSeen[i][0] == a && s_combineSeen[i][1] == b) {
            return;
        }
    }
    s_combineSeen[s_combineSeenN][0] = a;
    s_combineSeen[s_combineSeenN][1] = b;
    s_combineSeenN++;
    static const char* const kNames[4] = {"1CYC", "2CYC", "COPY", "FILL"};
    const u32 ct = gfx_cycle_type();
    sysLogPrintf(LOG_NOTE, "D172: SETCOMBINE w0=%08x w1=%08x  cycletype=%u (%s)", a, b, ct, kNames[ct]);
}

// Gathers the combiner inputs, which the command scatters over both words, into one 56-bit key. A
// colour stage takes 16 bits (4, 4, 5 and 3) and an alpha stage 12 (four times 3), so cycle 1
// fills bits 0-15 and 16-27 and cycle 2 fills bits 28-43 and 44-55. Code that unpacks combine_mode
// depends on this layout.
void setCombine(u64 w0, u64 w1) {
    auto colorComb = [](u32 a, u32 b, u32 c, u32 d) -> u64 { return a | b << 4 | c << 8 | d << 13; };
    auto alphaComb = [](u32 a, u32 b, u32 c, u32 d) -> u64 { return a | b << 3 | c << 6 | d << 9; };
    const u64 c1 = colorComb(bits(w0, 20, 4), bits(w1, 28, 4), bits(w0, 15, 5), bits(w1, 15, 3));
    const u64 a1 = alphaComb(bits(w0, 12, 3), bits(w1, 12, 3), bits(w0, 9, 3), bits(w1, 9, 3));
    const u64 c2 = colorComb(bits(w0, 5, 4), bits(w1, 24, 4), bits(w0, 0, 5), bits(w1, 6, 3));
    const u64 a2 = alphaComb(bits(w1, 21, 3), bits(w1, 3, 3), bits(w1, 18, 3), bits(w1, 0, 3));
    g_rdp.combine_mode = c1 | a1 << 16 | c2 << 28 | a2 << 44;
    combineTrace(w0, w1);
}

// Normalises the tile's format and wrap modes before comparing them with what is stored. Comparing
// after the normalising matters: a repeated command then matches and returns early, without
// marking both textures as changed.
void setTile(u64 w0, u64 w1) {
    u8 fmt = bits(w0, 21, 3), siz = bits(w0, 19, 2);
    if (fmt == 0 && siz <= 1) {
        fmt = 2; // 4- and 8-bit RGBA is colour-indexed data
    } else if (fmt == 3 && siz == 3) {
        // A 32-bit intensity-alpha tile has no meaning on the console, so it is treated as 8-bit
        // intensity.
        fmt = 4, siz = 1;
    }
    const u8 masks = bits(w1, 4, 4), maskt = bits(w1, 14, 4);
    u8 cms = bits(w1, 8, 2), cmt = bits(w1, 18, 2);
    // A mask of 0 means the coordinate has no power of two to wrap at, so plain wrapping becomes
    // clamping (2). The same goes for t below.
    if (cms == 0 && masks == 0) {
        cms = 2;
    }
    if (cmt == 0 && maskt == 0) {
        cmt = 2;
    }
    // The line length is given in 64-bit words of texture memory, hence the factor 8: a field of 8
    // is 64 bytes, one row of 32 texels at 16 bits.
    const u32 line = bits(w0, 9, 9) * 8;
    const u16 tmem = bits(w0, 0, 9);
    const u8 palette = bits(w1, 20, 4);
    const u8 shifts = bits(w1, 0, 4), shiftt = bits(w1, 10, 4);
    TextureTile& t = g_rdp.texture_tile[bits(w1, 24, 3)];
    if (t.fmt == fmt && t.siz == siz && t.cms == cms && t.cmt == cmt && t.masks == masks &&
        t.maskt == maskt && t.shifts == shifts && t.shiftt == shiftt && t.line_size_bytes == line &&
        t.tmem == tmem && t.palette == palette) {
        return;
    }
    t.fmt = fmt, t.siz = siz, t.cms = cms, t.cmt = cmt, t.masks = masks, t.maskt = maskt;
    t.shifts = shifts, t.shiftt = shiftt, t.line_size_bytes = line, t.tmem = tmem, t.palette = palette;
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
}

// Sets the part of the texture a tile shows. The corners are in quarter texels and inclusive,
// which is why 4 is added before dividing: uls 0 and lrs 124 give (124 - 0 + 4) / 4 = 32 texels.
// An unchanged size returns early and leaves the textures unmarked.
void tileSize(u64 w0, u64 w1) {
    const u16 uls = bits(w0, 12, 12), ult = bits(w0, 0, 12), lrs = bits(w1, 12, 12), lrt = bits(w1, 0, 12);
    TextureTile& t = g_rdp.texture_tile[bits(w1, 24, 3)];
    if (t.uls == uls && t.ult == ult && t.lrs == lrs && t.lrt == lrt) {
        return;
    }
    t.uls = uls, t.ult = ult, t.lrs = lrs, t.lrt = lrt;
    t.width = static_cast<u16>((static_cast<s32>(lrs) - uls + 4) / 4);
    t.height = static_cast<u16>((static_cast<s32>(lrt) - ult + 4) / 4);
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
}

// Records where a load's texels come from and how they are laid out; no texel is copied here. size
// and line describe the part loaded, fullSize and fullLine the rows of the source image it was cut
// from. They differ only for loadTile, whose rectangle may be narrower than its image.
void fillLoaded(LoadedTexture& lt, u64 addr, u32 size, u32 fullSize, u32 fullLine, u32 line, bool dxt0) {
    lt.addr = addr;
    lt.orig_size_bytes = lt.size_bytes = size;
    lt.full_size_bytes = fullSize;
    lt.full_image_line_size_bytes = fullLine;
    lt.line_size_bytes = line;
    lt.tex_flags = g_rdp.texture_to_load.tex_flags;
    lt.raw_tex_metadata = g_rdp.texture_to_load.raw_tex_metadata;
    lt.src_fmt = g_rdp.texture_to_load.fmt;
    lt.dxt0 = dxt0;
}

// Loads a rectangle cut out of a larger image. A texel takes 4 bits shifted left by siz, so bytes
// are texels << siz >> 1: 32 texels make 16 bytes at siz 0 and 64 bytes at siz 2. The start
// address skips the whole image rows above the rectangle, then the texels to its left.
void loadTile(u64 w0, u64 w1) {
    const u32 uls = bits(w0, 12, 12), ult = bits(w0, 0, 12), lrs = bits(w1, 12, 12), lrt = bits(w1, 0, 12);
    TextureTile& t = g_rdp.texture_tile[bits(w1, 24, 3)];
    const u32 siz = g_rdp.texture_to_load.siz;
    const s32 ds = (static_cast<s32>(lrs) - static_cast<s32>(uls)) >> 2;
    const s32 dt = (static_cast<s32>(lrt) - static_cast<s32>(ult)) >> 2;
    const u32 lineBytes = static_cast<u32>(ds + 1) << siz >> 1;
    const u32 lines = static_cast<u32>(dt + 1);
    // The image command stores the width less one, so 1 is added back. The palette load does the
    // same.
    const u32 imageLine = (g_rdp.texture_to_load.width + 1) << siz >> 1;
    const u32 start = (ult >> 2) * imageLine + ((uls >> 2) << siz >> 1);
    t.uls = uls, t.ult = ult, t.lrs = lrs, t.lrt = lrt;
    t.width = static_cast<u16>(ds + 1);
    t.height = static_cast<u16>(lines);
    fillLoaded(g_rdp.loaded_texture[t.tmem], g_rdp.texture_to_load.addr + start, lines * lineBytes,
               lines * imageLine, imageLine, lineBytes, false);
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
}

// Loads one unbroken run of texels, so the whole block counts as a single line. The field holds
// the last texel's index: 1023 at siz 2 gives 1024 << 2 >> 1 = 2048 bytes. The last argument notes
// a dxt of zero, meaning the command gave no row step.
void loadBlock(u64 w1) {
    const TextureTile& t = g_rdp.texture_tile[bits(w1, 24, 3)];
    const u32 bytes = (bits(w1, 12, 12) + 1) << g_rdp.texture_to_load.siz >> 1;
    fillLoaded(g_rdp.loaded_texture[t.tmem], g_rdp.texture_to_load.addr, bytes, bytes, bytes, bytes,
               bits(w1, 0, 12) == 0);
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
}

// Copies palette entries into g_rdp.palette and keeps their source addresses. A range that leaves
// entries 0-255 is reported as refused, yet the part that fits is still copied: 32 entries
// starting at entry 240 are clipped to the first 16. If the source cannot be read, the old entries
// stay.
void loadPalette(u64 w0, u64 w1) {
    TextureTile& t = g_rdp.texture_tile[bits(w1, 24, 3)];
    const u32 sl = bits(w0, 14, 10), tl = bits(w0, 2, 10), sh = bits(w1, 14, 10), th = bits(w1, 2, 10);
    t.uls = static_cast<u16>(sl), t.ult = static_cast<u16>(tl), t.lrs = static_cast<u16>(sh);
    t.lrt = static_cast<u16>(th);
    const s32 count =
        (static_cast<s32>(sh) + 1 - static_cast<s32>(sl)) * (static_cast<s32>(th) + 1 - static_cast<s32>(tl));
    const u64 source = g_rdp.texture_to_load.addr + 2ull * (tl * (g_rdp.texture_to_load.width + 1) + sl);
    if (t.tmem == 0x100) {
        g_rdp.palette_addrs[0] = source;
        if (count > 255) {
            // 256 bytes are 128 entries of two bytes, so the second address points at the upper
            // half of a full palette.
            g_rdp.palette_addrs[1] = source + 256;
        }
    } else {
        g_rdp.palette_addrs[1] = source;
    }
    // The palette is the upper half of texture memory: entries outside 0-255 have no place.
    const s32 first = static_cast<s32>(t.tmem) - 0x100;
    if (count <= 0 || first < 0 || first + count > 256) {
        gfx_refuse(GFX_REFUSE_PALETTE, "first entry, count",
                   (static_cast<u64>(first & 0xFFFF) << 32) | u32(count));
    }
    s32 from = first < 0 ? -first : 0;                  // entries skipped below 0
    s32 to = first + count > 256 ? 256 - first : count; // entries up to 255
    if (count > 0 && to > from) {
        const auto* src = static_cast<const u8*>(gfx_mem(source + 2ull * from, 2ull * (to - from)));
        if (src != nullptr) {
            for (s32 i = from; i < to; i++) {
                const u8* p = src + 2 * (i - from);
                // Palette entries lie in console memory with the high byte first, whatever the
                // host's byte order.
                g_rdp.palette[first + i] = static_cast<u16>(p[0] << 8 | p[1]);
            }
        }
    }
    // Hashed over the whole palette, not just the loaded part, so a partial load gives the same
    // hash as a full one that ends with the same entries.
    g_rdp.palette_hash = fnv1a(g_rdp.palette, sizeof(g_rdp.palette));
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
}

// The scale holds half the size and the translation the centre, both in quarter pixels. A scale of
// 640 and 480 with the same translation gives 320 by 240, x = 160 - 160 = 0 and y = 120 + 120 =
// 240. y is therefore the lower edge, counted downwards from the top of the screen.
void setViewport(const Vp& vp) {
    const float width = 2.0f * vp.vp.vscale[0] / 4.0f;
    const float height = 2.0f * vp.vp.vscale[1] / 4.0f;
    const float x = vp.vp.vtrans[0] / 4.0f - width / 2.0f;
    const float y = vp.vp.vtrans[1] / 4.0f + height / 2.0f;
    // Within 16 bits by construction; a negative scale gives an empty viewport.
    g_rdp.viewport = {static_cast<s16>(x), static_cast<s16>(y), static_cast<u32>(width > 0.0f ? width : 0.0f),
                      static_cast<u32>(height > 0.0f ? height : 0.0f)};
    s_raw_viewport = g_rdp.viewport;
    const float nh = static_cast<float>(gfx_current_native_viewport.height);
    // A view of at least 0.9 of the native height sets the safe area directly. A smaller one, such
    // as a split-screen part, sets it only while none is known: 220/240 of the native height
    // around the view's centre. With a native height of 240, a 120-high view at y 120 gives height
    // 220 and y 120 - 60 + 110 = 170.
    if (height >= 0.9f * nh) {
        g_gpSafeTop = y;
        g_gpSafeHeight = height;
    } else if (height > 1.0f && g_gpSafeHeight <= 0.0f) {
        const float h = nh * 220.0f / 240.0f;
        g_gpSafeTop = y - height / 2.0f + h / 2.0f;
        g_gpSafeHeight = h;
    }
    gfx_adjust_viewport_or_scissor(&g_rdp.viewport, false, false);
    g_rdp.viewport_or_scissor_changed = true;
}

// Handles the viewport and the even indexes 0x82 to 0x8A; others are ignored. Each structure is
// copied from list memory only after gfx_mem has returned a pointer for its full size, so an
// unreadable address leaves the old value in place.
void moveMem(u64 w0, u64 w1) {
    const u32 index = bits(w0, 16, 8);
    const u64 addr = seg_addr(w1);
    if (index == GFX_MV_VIEWPORT) {
        const void* p = gfx_mem(addr, sizeof(Vp));
        if (p != nullptr) {
            Vp vp;
            std::memcpy(&vp, p, sizeof(vp));
            setViewport(vp);
        }
        return;
    }
    if (index < 0x82 || index > 0x8A || (index & 1) != 0) {
        return;
    }
    const void* p = gfx_mem(addr, sizeof(Light_t));
    if (p == nullptr) {
        return;
    }
    if (index == GFX_MV_LOOKAT_Y) {
        std::memcpy(&g_rsp.lookat[1], p, sizeof(Light_t));
        g_rsp.lookat_enabled = g_rsp.lookat[1].dir[0] != 0 || g_rsp.lookat[1].dir[1] != 0;
        g_rsp.lights_changed = true;
    } else if (index == GFX_MV_LOOKAT_X) {
        std::memcpy(&g_rsp.lookat[0], p, sizeof(Light_t));
        g_rsp.lookat_enabled = true;
        g_rsp.lights_changed = true;
    } else {
        // Lights start at index 0x86: 134 / 2 - 67 = 0, and 0x8A gives slot 2. Lower indexes would
        // come out negative and must be taken by the look-at branches above.
        std::memcpy(&g_rsp.current_lights[index / 2 - 67], p, sizeof(Light_t));
    }
}

// Stores a segment's base in the form seg_addr works with. A value up to 0xFFFFFF is a physical
// address and moves to 0x80000000 and up, so 0x123456 becomes 0x80123456. One inside the image
// window becomes a host address when image-relative addressing is on. Other values are kept as
// given. Segments 14 and 15 also drive the room and gun tracking.
void setSegment(u32 seg, u64 value) {
    if (seg > 15) {
        gfx_refuse(GFX_REFUSE_SEGMENT, "segment", seg);
        return;
    }
    u64 stored = value;
    if (value < k4GiB) {
        const u32 v = static_cast<u32>(value);
        if (v <= 0xFFFFFF) {
            stored = 0x80000000ull + v;
        } else if (g_portUseImageRel && v >= PORT_ADDR_IMAGE_WINDOW && v < PORT_ADDR_IMAGE_WINDOW_END) {
            stored = g_portImageBase + (v - PORT_ADDR_IMAGE_WINDOW);
        }
    }
    segmentPointers[seg] = stored;
    if (seg == 14) {
        // The room key is the one the frame snapshot gives the room: its block's physical
        // address, whichever view of console memory the list named.
        s_interp_seg14 = interpRoomKey(value);
        if (s_interp_mode != 0) {
            gfx_interp_room_drawn(s_interp_seg14);
        }
    }
    if (seg == 15) {
        // The room pass begins (the background data): the props drawn in it follow the blended
        // room camera, and the gun's part comes after it, at the gun's perspective value. A
        // second room pass (another player's view) ends the gun's part before it.
        if (s_interp_mode == 2) {
            gfx_pcam_arm();
        }
        if (s_interp_mode != 0) {
            s_gun_world = true;
            s_gun_sec = false;
        }
    }
}

// Its place in the list is what counts here: it marks where the room camera's part ends and the
// gun's part begins. The first value seen in the gun's part is kept for the tick, and a different
// one later on raises s_gun_pn_changed.
void perspNormalize(u32 value) {
    if (s_interp_mode == 0) {
        return; // the value itself plays no part in the transform
    }
    if (gfx_pcam_end(g_rsp.P_matrix)) {
        const int n = g_rsp.modelview_matrix_stack_size > 0 ? g_rsp.modelview_matrix_stack_size : 1;
        // MP_matrix holds the product of the top modelview matrix and the projection, so it has to
        // be rebuilt once gfx_pcam_end reports true for P_matrix. A stack size of 0 is read as 1
        // to keep the index in range.
        gfx_matrix_mul(g_rsp.MP_matrix, g_rsp.modelview_matrix_stack[n - 1], g_rsp.P_matrix);
    }
    if (s_gun_world) {
        s_gun_sec = true; // the first-person gun's part of the list begins
    }
    if (s_gun_sec) {
        if (!s_gun_have_pn) {
            s_gun_pn = value;
            s_gun_have_pn = true;
        } else if (value != s_gun_pn) {
            s_gun_pn_changed = true;
        }
    }
}

void moveWord(u64 w0, u64 w1) {
    const u32 index = bits(w0, 0, 8);
    const u32 offset = bits(w0, 8, 16);
    switch (index) {
    case GFX_MW_NUM_LIGHTS:
        // The count arrives as 0x80000000 plus 32 for each light, the ambient one included:
        // 0x80000040 gives 2, one directional light and the ambient one.
        g_rsp.current_num_lights = static_cast<u8>((static_cast<u32>(w1) - 0x80000000u) / 32);
        g_rsp.lights_changed = true;
        break;
    case GFX_MW_SEGMENT:
        setSegment(offset / 4, w1);
        break;
    case GFX_MW_FOG:
        g_rsp.fog_mul = s16At(w1, 16);
        g_rsp.fog_offset = s16At(w1, 0);
        g_rsp.fog_linear = false;
        afterFog();
        break;
    case GFX_MW_PERSPNORM:
        perspNormalize(static_cast<u32>(w1));
        break;
    default:
        break;
    }
}

void scissor(u64 w0, u64 w1) {
    g_rdp.scissor = gfx_scissor_raw(bits(w0, 12, 12), bits(w0, 0, 12), bits(w1, 12, 12), bits(w1, 0, 12));
    s_raw_scissor = g_rdp.scissor;
    gfx_qol_note_scissor(s_raw_scissor, s_raw_viewport);
    gfx_adjust_viewport_or_scissor(&g_rdp.scissor, g_rsp.aspect_mode != 0, false);
    g_rdp.viewport_or_scissor_changed = true;
}

// Moves the crosshair's first rectangle for an in-between image. The tick's true place is recorded
// from the first pass that draws it, before any shift is applied, so blended positions do not feed
// into the next tick. Later passes of the same tick find s_xh_new_tick cleared and reuse the
// stored pair.
void crosshairAdjust(s32* ulx, s32* uly, s32* lrx, s32* lry) {
    if (s_xh_pass_n++ != 0) {
        return;
    }
    if (s_xh_new_tick) {
        s_xh_prev[0] = s_xh_cur[0], s_xh_prev[1] = s_xh_cur[1];
        s_xh_cur[0] = *ulx, s_xh_cur[1] = *uly;
        s_xh_have = true;
        s_xh_new_tick = false;
    }
    s_xh_drawn = true;
    static const bool off = [] {
        const char* e = getenv("QF_INTERPXHAIR_OFF");
        return e != nullptr && e[0] != '\0';
    }();
    const float a = s_interp_alpha;
    if (off || !s_xh_prev_ok || s_interp_mode != 2 || (a >= 0.9999f && a <= 1.0001f)) {
        return;
    }
    // An in-between image shows the crosshair between its two ticks' places; a jump (a new
    // weapon's, a menu's) is not blended.
    const s32 dx = s_xh_prev[0] - s_xh_cur[0], dy = s_xh_prev[1] - s_xh_cur[1];
    // Rectangle corners are in quarter pixels, so 240 is a move of 60 native pixels.
    if (dx < -240 || dx > 240 || dy < -240 || dy > 240) {
        return;
    }
    // The shift leads back from the current place towards the previous one. With the previous x at
    // 400, the current at 440 and a = 0.25, dx is -40, sx is -30 and the crosshair is drawn at
    // 410. Both corners take the same shift, so its size is unchanged.
    const s32 sx = static_cast<s32>(std::lroundf(dx * (1.0f - a)));
    const s32 sy = static_cast<s32>(std::lroundf(dy * (1.0f - a)));
    *ulx += sx, *lrx += sx;
    *uly += sy, *lry += sy;
    if (portCamTraceOn()) {
        portCamTrace('X', "%.3f %d %d %d %d", a, *ulx, *uly, *lrx, *lry);
    }
}

// Draws a whole loaded texture as a rectangle. It rewrites the tile's size, wrap, shift and line
// fields to describe the full image and does not restore them, so a list has to set the tile again
// before using it otherwise. The first tile index and the combine mode are put back.
void imageRect(const Gfx_le* c) {
    const u64 w0 = c[0].w0, w1 = c[0].w1;
    const u8 tile = bits(w0, 0, 3);
    const u32 width = bits(w1, 16, 16), height = bits(w1, 0, 16);
    const s32 ulx = s16At(c[1].w0, 16), uly = s16At(c[1].w0, 0);
    const s32 s0 = s16At(c[1].w1, 16), t0 = s16At(c[1].w1, 0);
    const s32 lrx = s16At(c[2].w0, 16), lry = s16At(c[2].w0, 0);
    const s32 s1 = s16At(c[2].w1, 16), t1 = s16At(c[2].w1, 0);
    TextureTile& t = g_rdp.texture_tile[tile];
    t.width = static_cast<u16>(width);
    t.height = static_cast<u16>(height);
    t.cms = t.cmt = 0;
    t.shifts = t.shiftt = 0;
    t.line_size_bytes = width << t.siz >> 1;
    LoadedTexture& lt = g_rdp.loaded_texture[t.tmem];
    lt.orig_size_bytes = lt.full_size_bytes = lt.size_bytes = height * t.line_size_bytes;
    lt.full_image_line_size_bytes = lt.line_size_bytes = t.line_size_bytes;
    LoadedVertex* v = &g_rsp.loaded_vertices[GFX_RECT_SLOT];
    // Texture coordinates are in 1/32 texel, hence the factor. The corners run (s0,t0), (s0,t1),
    // (s1,t1), (s1,t0), and they must be in their slots before gfx_draw_rectangle is called.
    v[0].u = 32.0f * s0, v[0].v = 32.0f * t0;
    v[1].u = 32.0f * s0, v[1].v = 32.0f * t1;
    v[2].u = 32.0f * s1, v[2].v = 32.0f * t1;
    v[3].u = 32.0f * s1, v[3].v = 32.0f * t0;
    const u64 savedCombine = g_rdp.combine_mode;
    const u8 savedTile = g_rdp.first_tile_index;
    if (tile != savedTile) {
        g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
    }
    g_rdp.first_tile_index = tile;
    s_in_texrect = true;
    gfx_draw_rectangle(ulx, uly, lrx, lry);
    s_in_texrect = false;
    // Marked again after the draw: the tile index returns to the saved one, so the next triangle
    // has to bind its own textures.
    g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
    g_rdp.first_tile_index = savedTile;
    g_rdp.combine_mode = savedCombine;
}

// Display-list call inside the translucent-room bracket (translucency sorting on).
void callList(u64 w1raw, u64 target);

// Size in bytes of a command of opcode op (multi-record ones read their followers).
inline u32 commandBytes(u8 op) {
    switch (op) {
    case GFX_OP_TEXRECT:
    case GFX_OP_TEXRECT_FLIP:
    case GFX_OP_WIDE_TEXRECT:
    case GFX_OP_IMAGE_RECT:
        return 48;
    case GFX_OP_WIDE_FILL_RECT:
        return 32;
    default:
        return 16;
    }
}

// `size` bytes of list at `at`, as gfx_mem gives them: from the piece of console memory the
// lists run in without a look-up, else through gfx_mem (which then finds the piece).
const void* listBytesLookedUp(u64 at, u64 size) {
    const void* q = gfx_mem(at, size);
    if (q != nullptr) {
        u64 bytes = 0;
        const u8* host = gfx_mem_run(at, &bytes);
        if (host != nullptr) {
            s_piece = {host, at, bytes};
        }
    }
    return q;
}
inline __attribute__((always_inline)) const void* listBytes(u64 at, u64 size) {
    const Piece& pc = s_piece;
    // Written as subtractions so that at + size cannot overflow for an address near the top of the
    // 64-bit range. The range must hold all `size` bytes, otherwise the read goes through the
    // look-up.
    if (pc.host != nullptr && at >= pc.at && at - pc.at <= pc.bytes && pc.bytes - (at - pc.at) >= size) {
        return pc.host + (at - pc.at);
    }
    return listBytesLookedUp(at, size);
}

// The geometry a matrix command transforms, the key of its matrix replay: the address of the
// first vertex load, list call or float-vertex command among the next 24 commands; 0 when an
// end of list or another matrix comes first, or none is found.
u64 nextGeometry(u64 pc) {
    for (int i = 0; i < 24; i++) {
        const void* p = listBytes(pc, sizeof(Gfx_le));
        if (p == nullptr) {
            return 0;
        }
        Gfx_le c;
        std::memcpy(&c, p, sizeof(c));
        const u8 op = static_cast<u8>(c.w0 >> 24);
        if (op == GFX_OP_VERTEX || op == GFX_OP_DL || op == GFX_OP_FLOAT_VERTEX) {
            return seg_addr(c.w1);
        }
        if (op == GFX_OP_END || op == GFX_OP_MATRIX) {
            return 0;
        }
        pc += commandBytes(op);
    }
    return 0;
}

void unknownCommand(u64 pc, const Gfx_le& c) {
    // The counter keeps rising after the first 20 log lines, so gfx_unknown_opcodes still reports
    // the full number since the last reset.
    if (s_unknown++ < kUnknownLogged) {
        sysLogPrintf(LOG_ERROR, "D146: unknown GBI opcode 0x%02x at %p (w0=%llx w1=%llx) - ending DL",
                     static_cast<unsigned>((c.w0 >> 24) & 0xFF),
                     reinterpret_cast<void*>(static_cast<uintptr_t>(pc)),
                     static_cast<unsigned long long>(c.w0), static_cast<unsigned long long>(c.w1));
    }
}

} // namespace

// Treats the two mode words as one 64-bit value, the high word in bits 32-63, and replaces
// num_bits bits from shift on. A shift of 3 with 29 bits replaces bits 3-31 and keeps bits 0-2.
// mode must already sit at its final position. The palette format and the two texture flags are
// then taken afresh from the high word.
void gfx_sp_set_other_mode(u32 shift, u32 num_bits, u64 mode) {
    // Shifting a 64-bit value by 64 is undefined, so a full-width mask is a case of its own.
    const u64 mask = (num_bits >= 64 ? ~0ull : ((1ull << num_bits) - 1)) << (shift & 63);
    u64 om = static_cast<u64>(g_rdp.other_mode_h) << 32 | g_rdp.other_mode_l;
    om = (om & ~mask) | (mode & mask);
    g_rdp.other_mode_l = static_cast<u32>(om);
    g_rdp.other_mode_h = static_cast<u32>(om >> 32);
    g_rdp.palette_fmt = g_rdp.other_mode_h & 0xC000;
    g_rdp.tex_lod = (g_rdp.other_mode_h >> 16) & 1;
    g_rdp.tex_detail = (g_rdp.other_mode_h >> 18) & 1;
}

// Runs one list until its end command, an unreadable address, an unknown command or an exhausted
// budget. List calls come back here through callList, one level deeper. The loop is left by break,
// so that s_depth-- at the bottom is reached on each of these ways out.
void gfx_run_dl(u64 cmd) {
    // Refused before s_depth is raised, so this return needs no matching decrement. The calling
    // list goes on with its next command.
    if (s_depth >= GFX_MAX_DL_DEPTH) {
        gfx_refuse(GFX_REFUSE_NESTING, "list", cmd);
        return;
    }
    if (s_depth == 0) {
        s_commands = 0;
        gfx_dl_work = 0;
        gfx_dl_fill = 0;
        // Screens of the output, counted as the native screen at least (a minimised window).
        const u64 out = u64{gfx_current_dimensions.width} * gfx_current_dimensions.height;
        const u64 native = u64{gfx_current_native_viewport.width} * gfx_current_native_viewport.height;
        gfx_dl_fill_bound = GFX_MAX_DL_FILL_SCREENS * std::max(out, native);
        s_piece = {nullptr, 0, 0};
        gfx_tri_state_touch();
        gfx_tri_fill_list_start();
    }
    s_depth++;
    s_num_dls++;
    u64 pc = cmd;
    const auto read = [](u64 at, u64 size) { return listBytes(at, size); };
    for (;;) {
        // The budgets cover a top-level list together with all lists it calls. The refusal is
        // reported once: s_commands is then set to the limit plus 2, so the callers' next
        // increment exceeds the limit again but matches none of the three reports.
        if (++s_commands > GFX_MAX_DL_COMMANDS || gfx_work_over_bound()) {
            if (s_commands == GFX_MAX_DL_COMMANDS + 1) {
                gfx_refuse(GFX_REFUSE_RUNAWAY, "commands", s_commands - 1);
            } else if (s_commands <= GFX_MAX_DL_COMMANDS && gfx_dl_work > GFX_MAX_DL_WORK) {
                gfx_refuse(GFX_REFUSE_WORK, "bytes", gfx_dl_work);
            } else if (s_commands <= GFX_MAX_DL_COMMANDS) {
                gfx_refuse(GFX_REFUSE_FILL, "pixels", gfx_dl_fill);
            }
            s_commands = GFX_MAX_DL_COMMANDS + 2; // every level stops at its next command
            break;
        }
        // Copied out: a list need not be aligned.
        Gfx_le c[3];
        const void* p = read(pc, sizeof(Gfx_le));
        if (p == nullptr) {
            break;
        }
        std::memcpy(&c[0], p, sizeof(Gfx_le));
        const u64 w0 = c[0].w0, w1 = c[0].w1;
        // A command sits in the low 32 bits of w0. Anything above them means pc is not looking at
        // a command, so the list ends here.
        if (w0 >> 32) {
            unknownCommand(pc, c[0]);
            break;
        }
        const u8 op = static_cast<u8>(w0 >> 24);
        const u32 size = commandBytes(op);
        if (size > 16) {
            // Read again at the full size, because the first look covered one record and the
            // operands might run past the end of readable memory.
            p = read(pc, size);
            if (p == nullptr) {
                break;
            }
            std::memcpy(c, p, size);
        }
        bool end = false;
        // Tells the triangle code how much of what it derived is out of date. Triangle commands
        // touch neither mark, so a run of them can reuse it. A new command that changes drawing
        // state must end up in gfx_tri_state_touch, as happens by default.
        if (op == GFX_OP_MATRIX || op == GFX_OP_VERTEX || op == GFX_OP_POP_MATRIX || op == GFX_OP_DL ||
            op == GFX_OP_END) {
            gfx_tri_slots_touch(); // these change no state a triangle derives
        } else if (op != GFX_OP_TRI4 && op != GFX_OP_TRI1) {
            gfx_tri_state_touch();
        }
        switch (op) {
        case GFX_OP_MATRIX:
            if (s_interp_mode != 0) {
                // Looked up before gfx_sp_matrix runs, starting at the command after this one, so
                // the key belongs to the matrix about to be loaded.
                s_interp_next_geo = nextGeometry(pc + size);
            }
            gfx_sp_matrix(bits(w0, 16, 8), seg_addr(w1));
            if (s_interp_mode != 0 && (bits(w0, 16, 8) & GFX_MTX_PROJECTION) != 0) {
                gfx_pcam_after_projection((bits(w0, 16, 8) & GFX_MTX_LOAD) != 0, g_rsp.P_matrix);
            }
            break;
        case GFX_OP_MOVE_MEM:
            moveMem(w0, w1);
            break;
        case GFX_OP_VERTEX:
            gfx_sp_vertex(bits(w0, 4, 12), bits(w0, 16, 4), seg_addr(w1));
            if (gfx_tri_dbg()) {
                d75d_note_vtx(gfx_diag_frame(), bits(w0, 4, 12), bits(w0, 16, 4));
            }
            break;
        case GFX_OP_DL:
            if (bits(w0, 16, 1)) {
                // A branch does not return and opens no new level, so chains of branches do not
                // use up the nesting depth. It skips the step at the bottom of the loop, but it is
                // still counted, so a list that branches to itself ends at the command limit.
                pc = seg_addr(w1); // a branch replaces this list
                continue;
            }
            callList(w1, seg_addr(w1));
            break;
        case GFX_OP_TRI4:
        case GFX_OP_TRI1: {
            // The triangle commands of this kind that follow in the same piece of memory are
            // drawn in one call; the commands' count goes on as if each had come round the loop.
            size_t row = 1;
            const Piece& at = s_piece;
            // The row is used only if p really points into the remembered piece, since the row
            // functions read on from p directly. The second bound keeps the command budget exact:
            // with s_commands at the limit, row is 1, just the command already counted.
            if (at.host != nullptr && pc >= at.at && pc - at.at < at.bytes && p == at.host + (pc - at.at)) {
                row = std::min<u64>((at.bytes - (pc - at.at)) / sizeof(Gfx_le),
                                    u64{GFX_MAX_DL_COMMANDS} + 1 - s_commands);
            }
            size_t ran = 1;
            const auto* cmds = static_cast<const u8*>(p);
            if (op == GFX_OP_TRI4) {
                if (row > 1) {
                    ran = gfx_sp_tri4_listed_row(cmds, row);
                } else {
                    gfx_sp_tri4_listed(w0, w1);
                }
            } else if (row > 1) {
                ran = gfx_sp_tri1_listed_row(cmds, row);
            } else {
                // The command stores vertex numbers multiplied by 10, so 30 stands for vertex 3.
                gfx_sp_tri1_listed(bits(w1, 16, 8) / 10, bits(w1, 8, 8) / 10, bits(w1, 0, 8) / 10);
            }
            // This command has been counted and the bottom of the loop still steps over one
            // record, hence ran - 1: for ten triangles drawn in one call, nine are added here.
            s_commands += static_cast<u32>(ran - 1);
            pc += sizeof(Gfx_le) * (ran - 1);
            break;
        }
        case GFX_OP_HALF_1:
        case GFX_OP_HALF_2:
        case GFX_OP_HALF_3:
            break;
        case GFX_OP_CLEAR_GEOMETRY:
            g_rsp.geometry_mode &= ~static_cast<u32>(w1);
            break;
        case GFX_OP_SET_GEOMETRY:
            g_rsp.geometry_mode |= static_cast<u32>(w1);
            break;
        case GFX_OP_END:
            end = true;
            break;
        case GFX_OP_OTHER_MODE_L:
            gfx_sp_set_other_mode(bits(w0, 8, 8), bits(w0, 0, 8), static_cast<u32>(w1));
            break;
        case GFX_OP_OTHER_MODE_H:
            // The high word's bits lie 32 places up in the combined value, so the shift and the
            // mode are both moved by 32.
            gfx_sp_set_other_mode(bits(w0, 8, 8) + 32, bits(w0, 0, 8),
                                  static_cast<u64>(static_cast<u32>(w1)) << 32);
            break;
        case GFX_OP_TEXTURE: {
            g_rsp.texture_scaling_factor.s = static_cast<u16>(w1 >> 16);
            g_rsp.texture_scaling_factor.t = static_cast<u16>(w1);
            g_rdp.tex_max_lod = bits(w0, 11, 3);
            const u8 tile = bits(w0, 8, 3);
            if (tile != g_rdp.first_tile_index) {
                g_rdp.first_tile_index = tile;
                g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = true;
            }
            break;
        }
        case GFX_OP_MOVE_WORD:
            moveWord(w0, w1);
            break;
        case GFX_OP_POP_MATRIX:
            gfx_sp_pop_matrix();
            break;
        case GFX_OP_NOOP:
            if (static_cast<u32>(w1) == kTagXhEnter) {
                s_xh_in = true;
            } else if (static_cast<u32>(w1) == kTagXhLeave) {
                s_xh_in = false;
            }
            break;
        case GFX_OP_TEXRECT:
        case GFX_OP_TEXRECT_FLIP: {
            // The lower right corner comes in the first word and the upper left in the second. The
            // texture start and steps are in the two records that follow, which is why the command
            // is 48 bytes long.
            s32 lrx = bits(w0, 12, 12), lry = bits(w0, 0, 12), ulx = bits(w1, 12, 12), uly = bits(w1, 0, 12);
            if (s_xh_in) {
                crosshairAdjust(&ulx, &uly, &lrx, &lry);
            }
            gfx_dp_texture_rectangle(ulx, uly, lrx, lry, bits(w1, 24, 3), s16At(c[1].w1, 16),
                                     s16At(c[1].w1, 0), s16At(c[2].w1, 16), s16At(c[2].w1, 0),
                                     op == GFX_OP_TEXRECT_FLIP);
            break;
        }
        case GFX_OP_SCISSOR:
            scissor(w0, w1);
            break;
        case GFX_OP_OTHER_MODE:
            g_rdp.other_mode_h = bits(w0, 0, 24);
            g_rdp.other_mode_l = static_cast<u32>(w1);
            break;
        case GFX_OP_LOAD_PALETTE:
            loadPalette(w0, w1);
            break;
        case GFX_OP_TILE_SIZE:
            tileSize(w0, w1);
            break;
        case GFX_OP_LOAD_BLOCK:
            loadBlock(w1);
            break;
        case GFX_OP_LOAD_TILE:
            loadTile(w0, w1);
            break;
        case GFX_OP_SET_TILE:
            setTile(w0, w1);
            break;
        case GFX_OP_FILL_RECT:
            gfx_dp_fill_rectangle(bits(w1, 12, 12), bits(w1, 0, 12), bits(w0, 12, 12), bits(w0, 0, 12));
            break;
        case GFX_OP_FILL_COLOR: {
            // Only the low 16 bits count: five bits each of red, green and blue and one of alpha.
            // Five bits are scaled so that 31 becomes 255; 16 becomes 16 * 255 / 31 = 131.
            const u32 p = static_cast<u32>(w1) & 0xFFFF;
            g_rdp.fill_color = {
                static_cast<u8>(((p >> 11) & 31) * 255 / 31), static_cast<u8>(((p >> 6) & 31) * 255 / 31),
                static_cast<u8>(((p >> 1) & 31) * 255 / 31), static_cast<u8>((p & 1) ? 255 : 0)};
            break;
        }
        case GFX_OP_FOG_COLOR:
            g_rdp.fog_color = rgbaOf(w1);
            break;
        case GFX_OP_PRIM_COLOR:
            g_rdp.prim_lod_fraction = bits(w0, 0, 8);
            g_rdp.tex_min_lod = bits(w0, 8, 8);
            g_rdp.prim_color = g_rdp.fill_color = rgbaOf(w1);
            break;
        case GFX_OP_ENV_COLOR:
            g_rdp.env_color = rgbaOf(w1);
            break;
        case GFX_OP_COMBINE:
            setCombine(w0, w1);
            break;
        case GFX_OP_TEXTURE_IMAGE:
            g_rdp.texture_to_load.addr = seg_addr(w1);
            g_rdp.texture_to_load.fmt = bits(w0, 21, 3);
            g_rdp.texture_to_load.siz = bits(w0, 19, 2);
            // Kept as the command gives it, the width less one; the load functions add the 1.
            g_rdp.texture_to_load.width = bits(w0, 0, 10);
            g_rdp.texture_to_load.tex_flags = 0;
            break;
        case GFX_OP_DEPTH_IMAGE:
            g_rdp.z_buf_address = seg_addr(w1);
            break;
        case GFX_OP_COLOR_IMAGE:
            g_rdp.color_image_address = seg_addr(w1);
            break;

        case GFX_OP_VTX_COLOR_TABLE: {
            const u64 a = seg_addr(w1);
            if (gfx_ptr_ok(a)) {
                s_vtx_color_table = a; // recorded; nothing reads it
            }
            break;
        }
        case GFX_OP_DRAW_TARGET:
            // Geometry collected so far belongs to the old target, so it is flushed before the
            // target changes. Target 0 goes back to the game's picture. Any other number is
            // remembered in s_drawTarget, so that a later depth clear is charged for the right
            // number of pixels.
            gfx_flush();
            if (w1 == 0) {
                gfx_reset_framebuffer();
                fbActive = false;
                s_drawTarget = 0;
                gfx_charge_work(GFX_BIND_WORK);
            } else {
                gfx_set_framebuffer(static_cast<int>(w1), 1.0f);
                fbActive = true;
                s_drawTarget = static_cast<int>(w1);
                gfx_charge_work(GFX_DRAW_WORK);
                gfx_charge_fill(gfx_framebuffer_pixels(s_drawTarget) >> GFX_CLEAR_FILL_SHIFT); // cleared
            }
            break;
        case GFX_OP_TEXTURE_FROM_FB:
            gfx_flush();
            gfx_rapi->select_texture_fb(static_cast<int>(static_cast<u32>(w1)));
            // Cleared rather than set: the framebuffer texture has just been bound, and a set mark
            // would make the next draw load the tile's own texture over it.
            g_rdp.textures_changed[0] = g_rdp.textures_changed[1] = false;
            gfx_charge_work(GFX_BIND_WORK);
            break;
        case GFX_OP_FORGET_TEXTURES:
            gfx_charge_work(GFX_BIND_WORK);
            if (w1 == 0) {
                gfx_texture_cache_clear();
            } else {
                gfx_texture_cache_delete(seg_addr(w1));
            }
            break;
        case GFX_OP_WIDE_TEXRECT:
            // Corners are signed 24-bit values, upper left in the second record and lower right in
            // the first. The spare high byte of w1 carries the tile number in bits 24-26 and the
            // flipped flag in bit 27.
            gfx_dp_texture_rectangle(sext24(c[1].w0), sext24(c[1].w1), sext24(w0), sext24(w1),
                                     bits(w1, 24, 3), s16At(c[2].w0, 16), s16At(c[2].w0, 0),
                                     s16At(c[2].w1, 16), s16At(c[2].w1, 0), bits(w1, 27, 1) != 0);
            break;
        case GFX_OP_WIDE_FILL_RECT:
            gfx_dp_fill_rectangle(sext24(c[1].w0), sext24(c[1].w1), sext24(w0), sext24(w1));
            break;
        case GFX_OP_GRAYSCALE:
            g_rdp.grayscale = w1 != 0;
            break;
        case GFX_OP_EXTRA_GEOMETRY:
            // w0 holds the bits to keep and w1 the bits to add, so one command can clear and set.
            // The aspect mode is taken out of the result and has to be refreshed along with it.
            g_rsp.extra_geometry_mode = (g_rsp.extra_geometry_mode & bits(w0, 0, 24)) | static_cast<u32>(w1);
            g_rsp.aspect_mode = g_rsp.extra_geometry_mode & 0x70;
            gfx_update_aspect_mode();
            break;
        case GFX_OP_GRAYSCALE_COLOR:
            g_rdp.grayscale_color = rgbaOf(w1);
            break;
        case GFX_OP_COPY_FB:
            gfx_copy_framebuffer(bits(w0, 0, 11), bits(w0, 11, 11), s16At(w1, 16), s16At(w1, 0),
                                 bits(w0, 22, 1));
            gfx_charge_work(GFX_DRAW_WORK);
            gfx_charge_fill(gfx_framebuffer_pixels(static_cast<int>(bits(w0, 0, 11))) >> GFX_COPY_FILL_SHIFT);
            break;
        case GFX_OP_IMAGE_RECT:
            imageRect(c);
            break;
        case GFX_OP_FLUSH:
            gfx_flush();
            break;
        case GFX_OP_CLEAR_DEPTH:
            gfx_flush();
            gfx_rapi->clear_framebuffer(false, true);
            gfx_charge_work(GFX_DRAW_WORK);
            gfx_charge_fill(gfx_framebuffer_pixels(s_drawTarget) >> GFX_CLEAR_FILL_SHIFT);
            break;
        case GFX_OP_SUBPIXEL:
            g_rdp.subpixel_ofs_x = s16At(w0, 0);
            g_rdp.subpixel_ofs_y = s16At(w1, 0);
            break;
        case GFX_OP_HUD_SCALE:
            gfx_set_hud_scale(static_cast<u16>(w0), s16At(w1, 16), s16At(w1, 0));
            break;
        case GFX_OP_FLOAT_VERTEX:
            gfx_sp_vertex_float(bits(w0, 0, 16), bits(w0, 16, 8), seg_addr(w1));
            if (gfx_tri_dbg()) {
                d75d_note_vtx(gfx_diag_frame(), bits(w0, 0, 16), bits(w0, 16, 8));
            }
            break;
        case GFX_OP_DEPTH_BIAS:
            g_rdp.depth_bias = s16At(w1, 0);
            break;
        case GFX_OP_FOG_FACTORS: {
            float f;
            const u32 b = static_cast<u32>(w1);
            std::memcpy(&f, &b, sizeof(f));
            // Bit 0 of w0 picks which of the two factors the float replaces, so setting both takes
            // two commands. Bit 1 sets linear fog for both, and the later command decides.
            if (w0 & 1) {
                g_rsp.fog_offset = f;
            } else {
                g_rsp.fog_mul = f;
            }
            g_rsp.fog_linear = (w0 & 2) != 0;
            afterFog();
            break;
        }
        default:
            // Sync commands order the console's hardware units. Here commands run one after
            // another, so there is nothing to wait for.
            if (op >= GFX_OP_SYNC_FIRST && op <= GFX_OP_SYNC_LAST) {
                break;
            }
            unknownCommand(pc, c[0]);
            end = true;
            break;
        }
        if (end) {
            break;
        }
        pc += size;
    }
    s_depth--;
}

namespace {

// Runs a called list, first checking whether it is the current room's translucent one. The check
// compares the raw command word, before segment resolution, with the value from
// qolRoomSecondaryDl. Overlay lists are left out of it.
void callList(u64 w1raw, u64 target) {
    const bool xluSort = portQoLXluSort != 0;
    if (xluSort && s_interp_seg14 != 0 && !g_overlay_window_space) {
        if (s_interp_seg14 != s_qol_sec_seg14) {
            s_qol_sec_seg14 = s_interp_seg14;
            s_qol_sec_dl = qolRoomSecondaryDl(s_interp_seg14);
            s_qol_cnt_lookups++;
            if (s_qol_sec_dl != 0) {
                s_qol_cnt_found++;
            }
        }
        if (s_qol_sec_dl != 0 && static_cast<u32>(w1raw) == s_qol_sec_dl) {
            s_qol_cnt_dls++;
            s_qol_dl_seq++;
            // The flushes before and after keep the room's translucent triangles in batches of
            // their own, apart from what was drawn earlier and what follows. s_qol_room_xlu_depth
            // is above 0 for exactly that stretch.
            gfx_flush();
            s_qol_room_xlu_depth++;
            gfx_run_dl(target);
            s_qol_room_xlu_depth--;
            gfx_flush();
            return;
        }
    }
    gfx_run_dl(target);
}

using gbi::hostAddr;

void clearSideBars() {
    const float native = portNativeAspect();
    // Just above 4:3, so a native aspect of 4:3 counts as having no side bars despite float
    // rounding.
    if (native <= 1.34333f) {
        return;
    }
    const s32 w = static_cast<s32>(gfx_current_dimensions.width),
              h = static_cast<s32>(gfx_current_dimensions.height);
    // What is left beside a centred 4:3 picture: at 1920 by 1080 it is 1920 - 1440 = 480, cleared
    // as 240 on the left and 240 on the right.
    const s32 bars = w - static_cast<s32>(std::lroundf(h * 4.0f / 3.0f));
    if (bars <= 1) {
        return;
    }
    // Inside a stage the bars are cleared only on its first frame, to the sky's colour when
    // there is one; outside a stage (front-end screens) on every frame, to black.
    const s32 menu = current_menu.load(std::memory_order_relaxed);
    if (menu == MENU_RUN_STAGE || menu == MENU_INVALID) {
        const s32 stage = g_CurrentStageToLoad;
        if (s_barsStage == stage) {
            return;
        }
        s_barsStage = stage;
        u8 sky[3];
        if (portSkyRGB(sky) != 0) {
            gfx_opengl_set_region_clear_color(sky[0] / 255.0f, sky[1] / 255.0f, sky[2] / 255.0f);
        }
    } else {
        s_barsStage = kNoStage;
    }
    // The bars lie in the game area's place in the window (the origin is the bottom-left
    // corner), at every multisample count: the game's framebuffer has the window's size.
    const XYWidthHeight& ga = gfx_current_game_window_viewport;
    const s32 x = ga.x,
              y = static_cast<s32>(gfx_current_window_dimensions.height) - ga.y - static_cast<s32>(ga.height);
    gfx_rapi->clear_region(true, false, x, y, bars / 2, h);
    gfx_rapi->clear_region(true, false, x + w - bars / 2, y, bars / 2, h);
    // Back to black, so that other region clears, such as the window borders at the start of the
    // next image, do not come out in the sky's colour.
    gfx_opengl_set_region_clear_color(0.0f, 0.0f, 0.0f);
}

} // namespace

// Draws one complete image: window borders and side bars, the game's list, the overlay, then the
// copy to the window. It leaves the swap to its caller. With emit_overlay the overlay's list is
// built and handed out through overlay_io; without it, the list found there is drawn again.
void gfx_frame_body(const Gfx_le* commands, bool emit_overlay, const Gfx_le** overlay_io, u64 perf_t0,
                    u64* perf_tpre, u64* perf_t1) {
    (void)perf_t0;
    const u32 ww = gfx_current_window_dimensions.width, wh = gfx_current_window_dimensions.height;
    gfx_rapi->update_framebuffer_parameters(0, ww, wh, 1, false, true, true, !game_renders_to_framebuffer);
    gfx_rapi->start_frame();
    gfx_rapi->start_draw_to_framebuffer(game_renders_to_framebuffer ? game_framebuffer : 0,
                                        static_cast<float>(gfx_current_dimensions.height) /
                                            gfx_current_native_viewport.height);
    const XYWidthHeight& ga = gfx_current_game_window_viewport;
    // Clears the window around the game area in four pieces: full-height strips at the left and
    // right, then the parts below and above between them. When the game has its own framebuffer
    // this is skipped.
    if (!game_renders_to_framebuffer && (ga.width < ww || ga.height < wh)) {
        const s32 gx = ga.x, gy = static_cast<s32>(wh) - ga.y - static_cast<s32>(ga.height);
        const s32 gw = static_cast<s32>(ga.width), gh = static_cast<s32>(ga.height);
        gfx_rapi->clear_region(true, false, 0, 0, gx, static_cast<s32>(wh));
        gfx_rapi->clear_region(true, false, gx + gw, 0, static_cast<s32>(ww) - gx - gw, static_cast<s32>(wh));
        gfx_rapi->clear_region(true, false, gx, 0, gw, gy);
        gfx_rapi->clear_region(true, false, gx, gy + gh, gw, static_cast<s32>(wh) - gy - gh);
    }
    clearSideBars();
    g_rdp.depth_bias = 0;
    g_rdp.viewport_or_scissor_changed = true;
    s_drawTarget = 0;
    gfx_render_state_pass_reset();
    // The room key, its cached list and the crosshair count belong to one image. Left over from
    // the previous image, they could make a list call before the first room count as that room's.
    s_interp_seg14 = 0;
    s_qol_sec_seg14 = 0;
    s_qol_room_xlu_depth = 0;
    g_qol_stats.near_w = 0.0f;
    s_xh_pass_n = 0;

    // One report for each 600 frames of the video counter. The counters are cleared once printed,
    // so the numbers cover the time since the last report.
    const u32 period = videoGetFrameCount() / 600;
    if (period != s_last_report_period) {
        s_last_report_period = period;
        if (portQoLXluSort != 0) {
            sysLogPrintf(
                LOG_INFO,
                "D1202 QoLXluSort: %u lookups, %u with xlu geometry, %u room xlu DLs, %u batches sorted "
                "(%u tris, %u moved); D1205 left misordered: %u batches after a nearer one in the same "
                "room, %u in another room; D1209 drawn in two passes: %u",
                s_qol_cnt_lookups, s_qol_cnt_found, s_qol_cnt_dls, g_qol_stats.batches, g_qol_stats.tris,
                g_qol_stats.moved, g_qol_stats.inv_batch, g_qol_stats.inv_room, g_qol_stats.split);
            s_qol_cnt_lookups = s_qol_cnt_found = s_qol_cnt_dls = 0;
            g_qol_stats = GfxQolStats{};
        }
        u32 fp[6];
        gfx_texfp_counts_take(fp);
        if (fp[0] != 0 || fp[4] != 0) {
            sysLogPrintf(LOG_INFO,
                         "D1203 texpack fingerprint: %u lookups, %u pack hits (I8, the font's format: %u, %u "
                         "hits); CI: %u lookups, %u hits",
                         fp[0], fp[1], fp[2], fp[3], fp[4], fp[5]);
        }
    }

    if (perf_tpre != nullptr) {
        *perf_tpre = sysGetMicroseconds();
    }
    gfx_run_dl(hostAddr(commands));
    if (perf_t1 != nullptr) {
        *perf_t1 = sysGetMicroseconds();
    }

    const Gfx_le* overlay = nullptr;
    static float s_overlay_scale_seen = 1.0f;
    if (emit_overlay) {
        overlay = optionsOverlayEmit();
        s_overlay_scale_seen = s_overlay_scale;
        if (overlay_io != nullptr) {
            *overlay_io = overlay;
        }
    } else if (overlay_io != nullptr) {
        overlay = *overlay_io;
        // The scale goes back to 1 after the overlay is drawn, so an image that reuses the list
        // must first restore the scale it was built with.
        s_overlay_scale = s_overlay_scale_seen;
    }
    if (overlay != nullptr) {
        g_overlay_window_space = true;
        gfx_run_dl(hostAddr(overlay));
        g_overlay_window_space = false;
        s_overlay_scale = 1.0f;
    }
    // Remaining triangles must be drawn before the game's framebuffer is copied to the window, or
    // they would be absent from this image.
    gfx_flush();
    gfx_present_game_framebuffer();
    gfx_rapi->end_frame();
}

// Draws a tick as a single image, then starts the swap. Pending texture cache and shader work is
// done first, after the frame has been accepted and before anything is drawn with them.
void gfx_run(const Gfx_le* commands) {
    gfx_set_hud_scale(0x100, 0, 0);
    const bool perf = perfStat();
    const u64 t0 = perf ? sysGetMicroseconds() : 0;
    g_rsp.modelview_matrix_stack_size = 1;
    g_rsp.current_num_lights = 2;
    g_rsp.lights_changed = true;
    const bool accepted = gfx_wapi == nullptr || gfx_wapi->start_frame == nullptr || gfx_wapi->start_frame();
    // While g_aspect_settle is above 0 a frame is dropped and the count falls by one, so a value
    // of 3 drops three frames. dropped_frame tells the rest of the program that nothing was drawn.
    if (!accepted || g_aspect_settle > 0) {
        if (g_aspect_settle > 0) {
            g_aspect_settle--;
        }
        dropped_frame = true;
        return;
    }
    dropped_frame = false;
    gfx_texture_cache_apply_pending(); // a stage load asked for it on the game thread
    if (gfx_shader_prewarm_pending()) {
        gfx_shader_prewarm();
    }
    const Gfx_le* overlay = nullptr;
    u64 tpre = t0, t1 = t0;
    gfx_frame_body(commands, true, &overlay, t0, perf ? &tpre : nullptr, perf ? &t1 : nullptr);
    const u64 tswap = perf ? sysGetMicroseconds() : 0;
    if (gfx_wapi != nullptr && gfx_wapi->swap_buffers_begin != nullptr) {
        gfx_wapi->swap_buffers_begin();
    }
    if (perf) {
        const u64 tend = sysGetMicroseconds();
        GfxPerfStats& p = g_gfx_perf;
        const double list = (t1 - tpre) / 1000.0, run = (tend - t0) / 1000.0;
        p.frames++;
        // The frame is split at the time marks: pre up to the start of the game's list, list for
        // that list alone, post for the overlay, flush and copy to the window, and swap for the
        // call that starts the swap.
        p.pre_ms += (tpre - t0) / 1000.0;
        p.list_ms += list;
        p.post_ms += (tswap - t1) / 1000.0;
        p.swap_ms += (tend - tswap) / 1000.0;
        p.run_ms += run;
        // Intervals run from one drawn frame's start to the next. A dropped frame returns before
        // this point, so the time it took falls into the interval of the next frame drawn.
        if (s_prevFrameStart != 0) {
            const double interval = (t0 - s_prevFrameStart) / 1000.0;
            p.interval_ms += interval;
            if (interval > p.interval_max_ms) {
                p.interval_max_ms = interval;
                p.max_interval_list_ms = list;
                p.max_interval_run_ms = run;
            }
            p.over20 += interval > 20.0 ? 1 : 0;
            p.over33 += interval > 33.4 ? 1 : 0;
        }
        s_prevFrameStart = t0;
    }
}

// Zeroes both state structs, then sets the fields for which zero is not a usable start: identity
// matrices, a stack holding one matrix, and texture scales of 1, since a scale of 0 would shrink
// coordinates to nothing. 0xFF matches none of the 3-bit format codes, so an empty texture slot
// cannot pass for a loaded one.
void gfx_state_reset(void) {
    std::memset(&g_rsp, 0, sizeof(g_rsp));
    std::memset(&g_rdp, 0, sizeof(g_rdp));
    for (int i = 0; i < 4; i++) {
        g_rsp.modelview_matrix_stack[0][i][i] = 1.0f;
        g_rsp.P_matrix[i][i] = 1.0f;
        g_rsp.MP_matrix[i][i] = 1.0f;
    }
    g_rsp.modelview_matrix_stack_size = 1;
    g_rsp.current_num_lights = 2;
    g_rsp.lights_changed = true;
    g_rsp.aspect_scale = gfx_current_dimensions.aspect_ratio;
    for (LoadedTexture& lt : g_rdp.loaded_texture) {
        lt.src_fmt = 0xFF;
        lt.raw_tex_metadata.h_byte_scale = lt.raw_tex_metadata.v_pixel_scale = 1.0f;
    }
    g_rdp.texture_to_load.raw_tex_metadata.h_byte_scale = 1.0f;
    g_rdp.texture_to_load.raw_tex_metadata.v_pixel_scale = 1.0f;
}

// Starts the interpreter afresh for a new renderer. Besides the drawing state it forgets the
// segments, the safe area, the open crosshair bracket and the remembered piece of memory. It also
// sets s_depth to 0, so it must not be called while a list is running.
void gfx_interpreter_reset(void) {
    gfx_state_reset();
    s_barsStage = kNoStage;
    std::memset(segmentPointers, 0, sizeof(segmentPointers));
    gfx_render_state_reset();
    gfx_set_hud_scale(0x100, 0, 0);
    g_gpSafeTop = g_gpSafeHeight = 0.0f;
    g_overlay_window_space = false;
    s_xh_in = false;
    s_interp_seg14 = 0;
    s_depth = 0;
    s_piece = {nullptr, 0, 0};
    s_unknown = 0; // the first unknown commands of a renderer's life are logged
}

// Counts nested lists as well as top-level ones, but not branches, which carry on inside the same
// list.
u32 gfx_num_dls(void) {
    return s_num_dls;
}
u32 gfx_unknown_opcodes(void) {
    return s_unknown;
}
bool gfx_xh_in(void) {
    return s_xh_in;
}
const XYWidthHeight& gfx_raw_scissor(void) {
    return s_raw_scissor;
}
const XYWidthHeight& gfx_raw_viewport(void) {
    return s_raw_viewport;
}
u32 gfx_room_key(void) {
    return s_interp_seg14;
}

// Call once before a tick's first pass. It turns "drawn in the last tick" into permission to blend
// and asks the next crosshair rectangle to record a new position.
void gfx_interp_flags_tick_begin(void) {
    s_xh_prev_ok = s_xh_drawn_last;
    s_xh_new_tick = true;
    s_xh_drawn = false;
}

// Call before each pass of a tick, so that its first crosshair rectangle is shifted as in the
// passes before it.
void gfx_interp_flags_pass_begin(void) {
    s_xh_pass_n = 0;
    gfx_sky_set_state(0);
}

// Call after the tick's last pass. It keeps whether the crosshair was drawn for the next
// tick_begin and clears the gun's part, so that the next tick takes its perspective value anew.
void gfx_interp_flags_tick_end(void) {
    s_xh_drawn_last = s_xh_drawn;
    s_xh_drawn = false;
    s_xh_new_tick = false;
    s_xh_pass_n = 0;
    s_gun_sec = false;
    s_gun_world = false;
    s_gun_pn = 0;
    s_gun_have_pn = false;
    s_gun_pn_changed = false;
    gfx_sky_set_state(-1);
}

void gfx_interp_flags_reset(void) {
    // This must come first: it copies s_xh_drawn into s_xh_drawn_last, which is then cleared. In
    // the other order an old crosshair position could still be blended after the reset.
    gfx_interp_flags_tick_end();
    s_xh_drawn_last = false;
    s_xh_prev_ok = false;
}

bool gfx_xh_prev_ok(void) {
    return s_xh_prev_ok;
}
