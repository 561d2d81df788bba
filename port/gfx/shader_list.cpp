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

int s_shader_list_state = 0;
std::string s_shader_list_path;
std::set<std::pair<u64, u32>> s_shader_list_known;
bool s_shader_warm_pending = true;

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
                unsigned long long a = 0;
                unsigned int b = 0;
                if (std::sscanf(line, "%llx %x", &a, &b) == 2) {
                    s_shader_list_known.insert({a, b});
                }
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
    for (const auto& [id0, id1] : s_shader_list_known) {
        if (gfx_rapi->lookup_shader(id0, id1) != nullptr) {
            continue;
        }
        ShaderProgram* p = gfx_rapi->create_and_load_new_shader(id0, id1);
        gfx_rapi->unload_shader(p);
        compiled++;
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
