// The clip probe: draws clipped inside the viewport, counted and sampled for the log.
#include "gfx/clip_probe.h"

#include <cstdlib>

#include "base/system.h"
#include "gfx/rectangles.h"
#include "gfx/textures.h"
#include "weak_refs.h"
#include "video/video.h"

// Counts draws whose scissor clips inside the viewport and logs a sample of them with their render
// state. gfx_qol_note_clip groups these draws by the low 16 bits of the other-mode word and may
// take a snapshot, which the next gfx_qol_note_flush logs with its triangle count. The set-up call
// therefore has to come before the flush of its batch. gfx_qol_report_hist prints the group counts
// and lets sampling start again, while the totals in g_clip_probe keep growing.
GfxClipProbeStats g_clip_probe;

namespace {

struct ClipRecord {
    u32 frame, oml;
    u8 first_tile, max_lod;
    u16 tmem0, tmem1;
    u8 fmt, siz;
    u16 width, height;
    u64 addr;
    u32 bytes;
    u32 texid;
    XYWidthHeight raw, chosen, viewport;
};

// One slot per key. Slots fill from the front and are not released, so the first unused one marks
// the end of the table.
struct ClipMode {
    bool used;
    u16 key;
    u32 count;
    u32 records;
};

// -1 until the environment has been read, then 0 or 1.
int s_grate = -1;
ClipMode s_clipmode[12];
ClipRecord s_pending, s_rec;
bool s_havePending = false, s_haveRec = false;

u32 frameNumber() {
    return videoGetFrameCount();
}

ClipRecord record(const XYWidthHeight& chosen, const XYWidthHeight& raw) {
    ClipRecord r{};
    const u8 first = g_rdp.first_tile_index & 7;
    const TextureTile& t = g_rdp.texture_tile[first];
    const LoadedTexture& lt = g_rdp.loaded_texture[t.tmem];
    r.frame = frameNumber();
    r.oml = g_rdp.other_mode_l;
    r.first_tile = first;
    r.max_lod = g_rdp.tex_max_lod;
    r.tmem0 = t.tmem;
    // Tile 7 has no successor, so its own tmem is repeated instead of reading index 8.
    r.tmem1 = first == 7 ? t.tmem : g_rdp.texture_tile[first + 1].tmem;
    r.fmt = t.fmt;
    r.siz = t.siz;
    r.width = t.width;
    r.height = t.height;
    r.addr = lt.addr;
    r.bytes = lt.size_bytes;
    r.texid = gfx_texture_bound(0)->texture_id;
    r.raw = raw;
    r.chosen = chosen;
    r.viewport = g_rdp.viewport;
    return r;
}

} // namespace

bool gfx_qol_grate(void) {
    if (s_grate < 0) {
        const char* e = getenv("QF_QOLGRATE");
        s_grate = (e != nullptr && e[0] != '\0') ? 1 : 0;
    }
    return s_grate == 1;
}

void gfx_qol_note_scissor(const XYWidthHeight& raw_scissor, const XYWidthHeight& raw_viewport) {
    if (gfx_qol_grate() && gfx_qol_portal_clip_raw(raw_scissor, raw_viewport)) {
        g_clip_probe.portal_scissors++;
    }
}

void gfx_qol_note_clip(const XYWidthHeight& chosen, const XYWidthHeight& raw) {
    if (gfx_qol_portal_clip_raw(chosen, g_rdp.viewport)) {
        g_clip_probe.clipdraws++;
        const u16 k = static_cast<u16>(g_rdp.other_mode_l);
        // Runs before the loop that creates slots, so the draw that introduces a key is not
        // sampled but the second and third are. At two records the key stays quiet until
        // gfx_qol_report_hist zeroes it.
        for (ClipMode& m : s_clipmode) {
            if (m.used && m.key == k && m.records <= 1) {
                m.records++;
                s_pending = record(chosen, raw);
                s_havePending = true;
                break;
            }
        }
        // Takes the matching slot or the first free one. With all 12 in use, a draw with a new key
        // adds only to clipdraws.
        for (ClipMode& m : s_clipmode) {
            if (!m.used) {
                m = {true, k, 1, 0};
                if (g_clip_probe.clipbox_logged < 240) {
                    g_clip_probe.clipbox_logged++;
                    const XYWidthHeight& v = g_rdp.viewport;
                    sysLogPrintf(LOG_NOTE,
                                 "D1122QOL f=%u clipbox om_l=0x%08x clip=(%d,%d %ux%u) view=(%d,%d %ux%u) "
                                 "raw=(%d,%d %ux%u)",
                                 frameNumber(), g_rdp.other_mode_l, chosen.x, chosen.y, chosen.width,
                                 chosen.height, v.x, v.y, v.width, v.height, raw.x, raw.y, raw.width,
                                 raw.height);
                }
                break;
            }
            if (m.key == k) {
                m.count++;
                break;
            }
        }
    }
    // The scissor is applied: the draw it was taken for (if any) is now the current one.
    s_haveRec = s_havePending;
    s_rec = s_pending;
    s_havePending = false;
}

void gfx_qol_note_flush(size_t tris) {
    if (!s_haveRec) {
        return;
    }
    // Cleared here so that a snapshot is logged once even when several flushes follow it.
    s_haveRec = false;
    g_clip_probe.clip_logged++;
    g_clip_probe.clip_tris += static_cast<u32>(tris);
    const ClipRecord& r = s_rec;
    sysLogPrintf(
        LOG_INFO,
        "D1122QOL f=%u clipdraw om_l=0x%08x tris=%u tiles=%u..%u tmem=(0x%03x,0x%03x) fmt=%u siz=%u "
        "tile=%ux%u src=%p+%u texid=%u game_raw=(%d,%d %ux%u) game_px=(%d,%d %ux%u) view_px=(%d,%d %ux%u)",
        r.frame, r.oml, static_cast<u32>(tris), r.first_tile, r.max_lod, r.tmem0, r.tmem1, r.fmt, r.siz,
        r.width, r.height, reinterpret_cast<void*>(static_cast<uintptr_t>(r.addr)), r.bytes, r.texid, r.raw.x,
        r.raw.y, r.raw.width, r.raw.height, r.chosen.x, r.chosen.y, r.chosen.width, r.chosen.height,
        r.viewport.x, r.viewport.y, r.viewport.width, r.viewport.height);
}

void gfx_qol_report_hist(u32 frame) {
    for (ClipMode& m : s_clipmode) {
        if (m.count == 0) {
            break;
        }
        sysLogPrintf(LOG_NOTE, "D1122QOL f=%u clipmode 0x%04x n=%u", frame, static_cast<unsigned>(m.key),
                     m.count);
        // used and key stay, so the slot keeps its place and its box line is not logged again.
        m.count = 0;
        m.records = 0;
    }
}
