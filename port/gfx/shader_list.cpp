// The shader list: known combiner keys kept in "$S/tamro.shaders" and compiled ahead.
#include "gfx/shader_list.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/combiner.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"

namespace {

constexpr const char* kHeader = "tamro-shaders v2";
constexpr size_t kMaxKnown = 1024;

struct SeedKey {
    u64 id0;
    u32 id1;
};

// Common combiner states compiled ahead on every start.
const SeedKey s_shader_seed[] = {
    {0x0000000001080108ull, 0x00000000},
    {0x020d020d818a818aull, 0x00000013},
    {0xd000020d210c818aull, 0x00000012},
    {0x1000020d0000818aull, 0x00000011},
};

// Option bits the triangle set-up can put into a key's second id.
constexpr u32 kKeyOptionBits = 0xFFu | 0xFu << SHADER_OPT_CLAMP_SHIFT | SHADER_OPT_BLUR |
                               SHADER_OPT_ZUPD_EDGE | SHADER_OPT_QOL_SOLID | SHADER_OPT_FOG_FADE |
                               SHADER_OPT_FOG_LINEAR | SHADER_OPT_QOL_FRINGE;

int s_shader_list_state = 0;
std::string s_shader_list_path;
std::set<std::pair<u64, u32>> s_shader_list_known;
bool s_shader_warm_pending = true;

// One hexadecimal number after optional blanks, moving `s` past it; false when there is none
// or its value needs more than `bits` bits (a cut line run into the next one).
bool readHex(const char*& s, int bits, u64* out) {
    while (*s == ' ' || *s == '\t') {
        s++;
    }
    u64 v = 0;
    int digits = 0;
    for (;; s++, digits++) {
        const char c = *s;
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) {
            break;
        }
        if ((v >> (bits - 4)) != 0) {
            return false;
        }
        v = v << 4 | static_cast<u64>(d);
    }
    *out = v;
    return digits > 0;
}

// Whether the combiner can produce a key: colour items are codes 0-14, alpha items never
// the alpha-of-texel codes or noise, the second cycle is empty unless the key has two, and
// the options hold only bits the set-up sets. Anything else is a damaged line.
bool combinerCanProduce(u64 id0, u32 id1) {
    if ((id1 & ~kKeyOptionBits) != 0) {
        return false;
    }
    if ((id1 & SHADER_OPT_2CYC) == 0 && (id0 >> 32) != 0) {
        return false;
    }
    for (int nibble = 0; nibble < 16; nibble++) {
        const u8 item = static_cast<u8>((id0 >> (4 * nibble)) & 0xF);
        const bool alpha = (nibble & 4) != 0;
        if (item == 15 ||
            (alpha && (item == SHADER_TEXEL0A || item == SHADER_TEXEL1A || item == SHADER_NOISE))) {
            return false;
        }
    }
    return true;
}

// A list line's key: two hexadecimal numbers that fit their ids and name a combiner state.
bool parseKey(const char* line, std::pair<u64, u32>* key) {
    u64 a = 0;
    u64 b = 0;
    if (!readHex(line, 64, &a) || !readHex(line, 32, &b) || !combinerCanProduce(a, static_cast<u32>(b))) {
        return false;
    }
    *key = {a, static_cast<u32>(b)};
    return true;
}

// Whether the file's last byte is a newline (an empty file counts as ended).
bool endsWithNewline(FILE* f) {
    if (std::fseek(f, -1, SEEK_END) != 0) {
        return true;
    }
    return std::fgetc(f) == '\n';
}

// Rewrites the list without the lines of `dropped` (every other line stays as it was),
// through a file renamed over it so that a failed write leaves the old list.
void rewriteWithout(const std::set<std::pair<u64, u32>>& dropped) {
    sysLogDrain(1); // appends queued before reach the file first
    std::string text;
    if (FILE* f = std::fopen(s_shader_list_path.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
            text.append(buf, n);
        }
        std::fclose(f);
    }
    std::string kept;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::pair<u64, u32> key;
        if (parseKey(line.c_str(), &key) && dropped.count(key) != 0) {
            continue;
        }
        kept += line;
        kept += '\n';
    }
    const std::string tmp = s_shader_list_path + ".tmp";
    bool ok = false;
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        ok = std::fwrite(kept.data(), 1, kept.size(), f) == kept.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || std::rename(tmp.c_str(), s_shader_list_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        sysLogPrintf(LOG_WARNING, "SHADERWARM: could not rewrite %s; the next start drops the same keys",
                     s_shader_list_path.c_str());
    }
}

} // namespace

bool gfx_shader_list_open(void) {
    if (s_shader_list_state != 0) {
        return s_shader_list_state == 1;
    }
    s_shader_list_state = -1;
    if (std::getenv("QF_NOSHADERWARM") != nullptr) {
        return false;
    }
    s_shader_list_path = sysResolvePath("$S/tamro.shaders");
    bool valid = false;
    if (FILE* f = std::fopen(s_shader_list_path.c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof(line), f) != nullptr && std::string(line).compare(0, 16, kHeader) == 0) {
            valid = true;
            // A header line longer than the buffer continues in the next read; skip it.
            while (line[0] != '\0' && std::string(line).back() != '\n' && std::fgets(line, sizeof(line), f)) {
            }
            while (s_shader_list_known.size() < kMaxKnown && std::fgets(line, sizeof(line), f) != nullptr) {
                std::pair<u64, u32> key;
                if (parseKey(line, &key)) {
                    s_shader_list_known.insert(key);
                }
            }
            // A last line cut short (a full disk, a kill) is ended, so the next key starts a
            // line of its own.
            if (!endsWithNewline(f)) {
                sysAppendFileAsync(s_shader_list_path.c_str(), "\n");
            }
        }
        std::fclose(f);
    }
    if (!valid) {
        FILE* f = std::fopen(s_shader_list_path.c_str(), "w");
        if (f == nullptr) {
            return false;
        }
        const bool ok = std::fprintf(f, "%s\n", kHeader) > 0;
        if (std::fclose(f) != 0 || !ok) {
            return false;
        }
    }
    for (const SeedKey& k : s_shader_seed) {
        s_shader_list_known.insert({k.id0, k.id1});
    }
    s_shader_list_state = 1;
    return true;
}

void gfx_shader_prewarm(void) {
    s_shader_warm_pending = false;
    if (!gfx_shader_list_open() || s_shader_list_known.empty()) {
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    gfx_rapi->unload_shader(rendering_state.shader_program);
    rendering_state.shader_program = nullptr;
    int compiled = 0;
    std::set<std::pair<u64, u32>> dropped;
    for (const auto& [id0, id1] : s_shader_list_known) {
        if (gfx_rapi->lookup_shader(id0, id1) != nullptr) {
            continue;
        }
        ShaderProgram* p = gfx_rapi->try_create_and_load_new_shader != nullptr
                               ? gfx_rapi->try_create_and_load_new_shader(id0, id1)
                               : gfx_rapi->create_and_load_new_shader(id0, id1);
        if (p == nullptr) {
            // A key from the file (a damaged line, a state an older build made): the list
            // only saves first-use stutter, so the key goes and the start goes on.
            sysLogPrintf(LOG_WARNING,
                         "SHADERWARM: dropped %016llx %08x from the list: its program does not build",
                         static_cast<unsigned long long>(id0), id1);
            dropped.insert({id0, id1});
            continue;
        }
        gfx_rapi->unload_shader(p);
        compiled++;
    }
    for (const auto& key : dropped) {
        s_shader_list_known.erase(key);
    }
    if (!dropped.empty()) {
        rewriteWithout(dropped);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    sysLogPrintf(LOG_NOTE, "SHADERWARM: compiled %d of %d in %.1f ms", compiled,
                 static_cast<int>(s_shader_list_known.size()), ms);
}

ShaderProgram* gfx_lookup_or_create_shader_program(u64 shader_id0, u32 shader_id1) {
    if (ShaderProgram* p = gfx_rapi->lookup_shader(shader_id0, shader_id1)) {
        return p;
    }
    gfx_rapi->unload_shader(rendering_state.shader_program);
    ShaderProgram* p = gfx_rapi->create_and_load_new_shader(shader_id0, shader_id1);
    rendering_state.shader_program = p;
    gfx_charge_work(GFX_PROGRAM_WORK);
    if (gfx_shader_list_open() && s_shader_list_known.size() < kMaxKnown &&
        s_shader_list_known.insert({shader_id0, shader_id1}).second) {
        char line[40];
        std::snprintf(line, sizeof(line), "%016llx %08x\n", static_cast<unsigned long long>(shader_id0),
                      shader_id1);
        sysAppendFileAsync(s_shader_list_path.c_str(), line);
    }
    return p;
}

bool gfx_shader_prewarm_pending(void) {
    return s_shader_warm_pending;
}

void gfx_shader_prewarm_request(void) {
    s_shader_warm_pending = true;
}

size_t gfx_shader_list_known_count(void) {
    return s_shader_list_known.size();
}

void gfx_shader_list_reset_for_tests(void) {
    s_shader_list_state = 0;
    s_shader_list_path.clear();
    s_shader_list_known.clear();
    s_shader_warm_pending = true;
}
