// The OpenGL drawing backend: programs by combiner key, texture names and uploads, sampler,
// depth and blend state, one streamed vertex buffer, offscreen framebuffers with MSAA,
// interpolation slots and screen capture.
#include "gfx/gl/gfx_opengl.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/pngwrite.h"
#include "base/system.h"
#include "boot/main.h"
#include "gfx/combiner.h"
#include "gfx/gl/gl_funcs.h"
#include "gfx/gl/shader_gen.h"
#include "gfx/lifecycle.h"
#include "gfx/triangles.h"
#include "texpack/texpack.h"
#include "weak_refs.h"

// Carries out the renderer's drawing table through the OpenGL entry points held in gl.
// gfx_opengl_init comes first, with a context current: it loads the entry points, picks the
// shading language and features, creates the buffers and registers framebuffer 0, the window. From
// then on programs are found or built by key, textures are selected before they are uploaded or
// given sampler state, and draws stream their vertices into one buffer. Framebuffer work shares
// current_framebuffer, which whole-target copies bind again when done. Copies into the window also
// leave a record from which screen capture can read.
GlFuncs gl;

// A linked program and the layout of its interleaved float vertices. A location is -1 where the
// linked program does not use the name; gfx_opengl_load_shader skips those.
struct ShaderProgram {
    u32 opengl_program_id;
    u8 num_inputs;
    bool used_textures[2];
    u8 num_floats;
    s32 attrib_locations[GLSL_MAX_ATTRIBS];
    u8 attrib_sizes[GLSL_MAX_ATTRIBS];
    u8 num_attribs;
    s32 frame_count_location;
    s32 noise_scale_location;
    s32 three_point_filter_locations[2];
};

// At -1 an upload fills level 0 and may generate the smaller levels. From 0 up it fills just that
// level, and g_gfx_upload_maxlevel becomes the last level sampled.
int g_gfx_upload_level = -1;
int g_gfx_upload_maxlevel = 0;

namespace {

// Colour goes either to the texture clrbuf (one sample) or to the renderbuffer clrbuf_msaa
// (several); only one of them is attached at a time. rbo holds depth and stencil. The window is
// the entry whose fbo is 0.
struct Framebuffer {
    u32 width, height;
    bool has_depth_buffer;
    u32 msaa_level;
    bool invert_y;
    GLuint fbo, clrbuf, clrbuf_msaa, rbo;
};

// A std::map keeps its elements in place, so a ShaderProgram pointer given out stays valid while
// other programs are added, until the pool is cleared.
std::map<std::pair<u64, u32>, ShaderProgram> shader_program_pool;
// The index is the framebuffer id callers hold, so entries are appended and never taken out of the
// middle.
std::vector<Framebuffer> framebuffers;
size_t current_framebuffer = 0;
// Passed to programs that have the frame_count uniform, each time one is loaded.
u32 frame_count = 0;
// The reciprocal of the scale given to gfx_opengl_start_draw_to_framebuffer.
float current_noise_scale = 1.0f;
// Per texture unit, remembered for the three-point uniforms. Those are written when a program is
// loaded, so a change made after that shows at the next load.
bool current_textures_linear_filter[2] = {false, false};
// What drawing last asked for, so that a depth clear, which must force the mask on, can put it
// back.
bool current_depth_mask = true;
GLuint opengl_vbo = 0, opengl_ibo = 0, opengl_vao = 0;
bool gl_core_profile = false, gl_es = false;
char gl_glsl_version_str[16] = "130";
int gl_glsl_version = 130;
GLint gl_mirror_clamp = GL_MIRROR_CLAMP_TO_EDGE;
bool gl_depth_clamp = false;
int gl_major = 0, gl_minor = 0;
FilteringMode current_filter_mode = FILTER_LINEAR;
MipmapFilteringMode current_mipmap_filter_mode = MIPMAP_LINEAR;
int current_anisotropy_level = 4;
char gl_renderer_str[256] = "";
std::vector<GLuint> s_name_pool;
bool s_name_pool_filled_once = false;
bool s_zero_name_warned = false;
// Until a single level has been uploaded no texture can have had its last level lowered here, and
// plain uploads skip the call that raises it.
bool s_levelled_upload_seen = false;
// Negative until GL_MAX_SAMPLES has been asked for.
GLint s_max_samples = -1;

GLuint s_islot_fbo[8], s_islot_tex[8];
// A width of 0 marks a slot whose texture has never been sized; gfx_opengl_interp_show refuses it.
u32 s_islot_tw[8], s_islot_th[8];
// Size of the latest stored picture, which is also the size at which slots are shown.
u32 s_islot_w = 0, s_islot_h = 0;
bool s_islots_made = false;

// The framebuffer last copied into the window, kept so that capture can read the same picture at
// its source.
GLuint s_comp_fbo = 0;
u32 s_comp_w = 0, s_comp_h = 0;
int s_comp_msaa = 0;
// Also true for a flipped copy: the source then does not match the window byte for byte.
bool s_comp_scaled = false;
bool s_comp_valid = false;

float s_region_clear_rgb[3] = {0.0f, 0.0f, 0.0f};

u32 s_gl_shN = 0;
u64 s_gl_shNs = 0;
// The upload count is never zeroed, as gfx_gl_upload_serial hands it out as a serial; the reported
// value remembers where the last tick ended.
u32 s_gl_upN = 0, s_gl_upN_reported = 0;
u64 s_gl_upNs = 0;
u32 s_gl_upW = 0, s_gl_upH = 0;

// GPU timer (QF_PERFSTAT): two queries in flight, each read two frames after it began. The
// report counts the timer's own frames: the interpolation passes rewind frame_count.
bool s_timer_decided = false, s_timer_on = false;
GLuint s_timer_q[2] = {0, 0};
bool s_timer_valid[2] = {false, false};
u64 s_timer_began_ns[2] = {0, 0};
int s_timer_cur = 0;
double s_timer_ms = 0.0;
int s_timer_n = 0;
u32 s_timer_frames = 0;

// Texture dumps (QF_TEXDUMP).
int s_dump_fire = 0, s_dump_count = 0, s_dump_numbered = 0;

GLuint s_cap_fbo = 0, s_cap_tex = 0;
u32 s_cap_w = 0, s_cap_h = 0;

// A steady clock: intervals stay right when the system time is changed.
u64 nowNs() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}
// Looks at the first character only: "1" and "10" switch on, "0", "01" and "yes" do not.
bool envStartsWith1(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] == '1';
}

bool uvDebug() {
    // Read once; changing the variable during the run has no effect.
    static const bool v = envStartsWith1("QF_UVDEBUG");
    return v;
}
bool fogSnap() {
    static const bool v = envStartsWith1("QF_FOGSNAP");
    return v;
}

bool fbFunctionsPresent() {
    return gl.GenFramebuffers != nullptr && gl.BindFramebuffer != nullptr &&
           gl.FramebufferTexture2D != nullptr && gl.FramebufferRenderbuffer != nullptr &&
           gl.GenRenderbuffers != nullptr && gl.BindRenderbuffer != nullptr &&
           gl.RenderbufferStorage != nullptr && gl.RenderbufferStorageMultisample != nullptr &&
           gl.BlitFramebuffer != nullptr;
}

// GL calls this itself, so it has to keep APIENTRY, the calling convention GL expects.
void APIENTRY gl_debug(GLenum, GLenum, GLuint id, GLenum, GLsizei, const GLchar* message, const void*) {
    sysLogPrintf(LOG_WARNING, "GL: (%05x) %s", id, message != nullptr ? message : "");
}

// Null both when the entry point is absent and when GL has no such string; callers handle null.
const char* glStr(GLenum e) {
    const GLubyte* s = gl.GetString != nullptr ? gl.GetString(e) : nullptr;
    return s != nullptr ? reinterpret_cast<const char*>(s) : nullptr;
}

// Re-enables the scissor after a whole-target operation and points drawing back at the
// current framebuffer.
void restoreBindings() {
    // Needs at least one registered framebuffer; capture, which checks for that, is the caller to
    // copy.
    const Framebuffer& cur = framebuffers[current_framebuffer];
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, cur.fbo);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, cur.fbo);
    // The read buffer is remembered per framebuffer. A capture or copy may have left the window on
    // another buffer, so it is set back here.
    if (cur.fbo == 0) {
        gl.ReadBuffer(GL_BACK);
    }
    gl.Enable(GL_SCISSOR_TEST);
}

void recordComposited(const Framebuffer& src, u32 w, u32 h, bool scaled) {
    s_comp_fbo = src.fbo;
    s_comp_w = w;
    s_comp_h = h;
    s_comp_msaa = static_cast<int>(src.msaa_level);
    s_comp_scaled = scaled;
    s_comp_valid = true;
}

void setPolygonOffset(float factor, float units) {
    // Both at zero means no offset, and the feature is switched off as well.
    if (factor == 0.0f && units == 0.0f) {
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(0.0f, 0.0f);
    } else {
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(factor, units);
    }
}

void clearWithMask(bool clear_color, bool clear_depth) {
    GLbitfield bits = 0;
    if (clear_color) {
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clear_depth) {
        // glClear leaves depth alone while the depth mask is off, so the mask is forced on and
        // then returned to what drawing had set.
        gl.DepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits != 0) {
        gl.Clear(bits);
    }
    if (clear_depth) {
        gl.DepthMask(current_depth_mask ? GL_TRUE : GL_FALSE);
    }
}

// Settings as they are at this moment. A program already in the pool keeps the ones it was
// generated with, so a change to them needs the programs cleared and built again.
GlslTarget currentTarget() {
    return {gl_glsl_version_str,
            gl_glsl_version,
            gl_es,
            gl_depth_clamp,
            current_filter_mode == FILTER_THREE_POINT,
            gfx_rdp_affine,
            gfx_fog_vertex,
            uvDebug(),
            fogSnap()};
}

// ---- Table operations ----

const char* gfx_opengl_get_name(void) {
    return "OpenGL";
}

int gfx_opengl_get_max_texture_size(void) {
    GLint v = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    return v;
}

GfxClipParameters gfx_opengl_get_clip_parameters(void) {
    return {false, framebuffers.empty() ? false : framebuffers[current_framebuffer].invert_y};
}

// Arrays left enabled would still be fetched by the next program's draws, even if it has fewer
// attributes.
void gfx_opengl_unload_shader(ShaderProgram* old_prg) {
    if (old_prg == nullptr) {
        return;
    }
    for (int i = 0; i < old_prg->num_attribs; i++) {
        if (old_prg->attrib_locations[i] >= 0) {
            gl.DisableVertexAttribArray(static_cast<GLuint>(old_prg->attrib_locations[i]));
        }
    }
}

// Attribute pointers refer to the buffer bound to GL_ARRAY_BUFFER, so the stream buffer bound at
// init must stay bound. With sizes 4, 2 and 4 a vertex has 10 floats: the stride is 40 bytes and
// the offsets are 0, 16 and 24.
void gfx_opengl_load_shader(ShaderProgram* prg) {
    gl.UseProgram(prg->opengl_program_id);
    size_t pos = 0;
    for (int i = 0; i < prg->num_attribs; i++) {
        if (prg->attrib_locations[i] >= 0) {
            const GLuint loc = static_cast<GLuint>(prg->attrib_locations[i]);
            gl.EnableVertexAttribArray(loc);
            gl.VertexAttribPointer(loc, prg->attrib_sizes[i], GL_FLOAT, GL_FALSE,
                                   static_cast<GLsizei>(prg->num_floats * sizeof(float)),
                                   reinterpret_cast<const void*>(pos * sizeof(float)));
        }
        // Advances for an attribute without a location too, since its floats are still in the
        // vertex.
        pos += prg->attrib_sizes[i];
    }
    if (prg->frame_count_location >= 0) {
        gl.Uniform1i(prg->frame_count_location, static_cast<GLint>(frame_count));
    }
    if (prg->noise_scale_location >= 0) {
        gl.Uniform1f(prg->noise_scale_location, current_noise_scale);
    }
    for (int i = 0; i < 2; i++) {
        if (prg->three_point_filter_locations[i] >= 0) {
            gl.Uniform1i(prg->three_point_filter_locations[i], current_textures_linear_filter[i] ? 1 : 0);
        }
    }
}

// Builds, stores and loads the program of a key. A program that does not build ends the
// process when `fatal`, else it is answered with null and nothing is kept or logged.
ShaderProgram* buildShader(u64 shader_id0, u32 shader_id1, bool fatal) {
    // The time covers generation, compiling, linking and the first load; it is counted only for a
    // program that was built.
    const u64 t0 = nowNs();
    CCFeatures cc;
    gfx_cc_get_features(shader_id0, shader_id1, &cc);
    std::string vs, fs;
    GlslAttribs attribs{};
    gfx_glsl_generate(cc, currentTarget(), &vs, &fs, &attribs);
    const char* stage = nullptr;
    std::string log;
    const GLuint prog = gfx_opengl_build_program(vs.c_str(), fs.c_str(), &stage, &log);
    const unsigned long long id0 = shader_id0;
    if (prog == 0) {
        // Leaves before the pool is touched, so a later lookup of this key still finds nothing.
        if (!fatal) {
            return nullptr;
        }
        if (std::strcmp(stage, "vertex") == 0) {
            sysLogPrintf(LOG_ERROR, "Failed to compile this vertex shader (ID %llx, %x):\n%s", id0,
                         shader_id1, vs.c_str());
            sysFatalError("Vertex shader compilation failed:\n%s", log.c_str());
        }
        if (std::strcmp(stage, "fragment") == 0) {
            sysLogPrintf(LOG_ERROR, "Failed to compile this fragment shader (ID %llx, %x):\n%s", id0,
                         shader_id1, fs.c_str());
            sysFatalError("Fragment shader compilation failed:\n%s", log.c_str());
        }
        // A program that does not link would draw nothing or garbage; never keep it.
        sysLogPrintf(LOG_ERROR, "Failed to link this shader program (ID %llx, %x):\n%s\n%s", id0, shader_id1,
                     vs.c_str(), fs.c_str());
        sysFatalError("Shader program link failed:\n%s", log.c_str());
    }

    // Creates the record or finds the one already under this key; a fresh one has program id 0.
    ShaderProgram& p = shader_program_pool[{shader_id0, shader_id1}];
    if (p.opengl_program_id != 0) {
        gl.DeleteProgram(p.opengl_program_id); // rebuilt under the same key: the record is reused
    }
    // Overwrites the record in place, so pointers to it stay good and simply see the new program.
    p = ShaderProgram{};
    p.opengl_program_id = prog;
    p.num_inputs = static_cast<u8>(cc.num_inputs);
    p.used_textures[0] = cc.used_textures[0];
    p.used_textures[1] = cc.used_textures[1];
    p.num_floats = static_cast<u8>(attribs.num_floats);
    p.num_attribs = static_cast<u8>(attribs.count);
    for (int i = 0; i < attribs.count; i++) {
        p.attrib_locations[i] = gl.GetAttribLocation(prog, attribs.names[i]);
        p.attrib_sizes[i] = attribs.sizes[i];
    }
    // glUniform writes to the program in use, so this has to come before the sampler units are
    // set. They stay with the program and need no repeat at later loads.
    gl.UseProgram(prog);
    if (cc.used_textures[0]) {
        gl.Uniform1i(gl.GetUniformLocation(prog, "uTex0"), 0);
    }
    if (cc.used_textures[1]) {
        gl.Uniform1i(gl.GetUniformLocation(prog, "uTex1"), 1);
    }
    p.frame_count_location = gl.GetUniformLocation(prog, "frame_count");
    p.noise_scale_location = gl.GetUniformLocation(prog, "noise_scale");
    p.three_point_filter_locations[0] = gl.GetUniformLocation(prog, "three_point_filter0");
    p.three_point_filter_locations[1] = gl.GetUniformLocation(prog, "three_point_filter1");
    // Called last, when locations and sizes are filled in; the new program is left ready to draw.
    gfx_opengl_load_shader(&p);
    s_gl_shN++;
    s_gl_shNs += nowNs() - t0;
    return &p;
}

ShaderProgram* gfx_opengl_create_and_load_new_shader(u64 shader_id0, u32 shader_id1) {
    return buildShader(shader_id0, shader_id1, true);
}

ShaderProgram* gfx_opengl_try_create_and_load_new_shader(u64 shader_id0, u32 shader_id1) {
    return buildShader(shader_id0, shader_id1, false);
}

// Never builds: null tells the caller that the key has no program yet.
ShaderProgram* gfx_opengl_lookup_shader(u64 shader_id0, u32 shader_id1) {
    auto it = shader_program_pool.find({shader_id0, shader_id1});
    return it == shader_program_pool.end() ? nullptr : &it->second;
}

void gfx_opengl_shader_get_info(ShaderProgram* prg, u8* num_inputs, bool used_textures[2]) {
    *num_inputs = prg->num_inputs;
    used_textures[0] = prg->used_textures[0];
    used_textures[1] = prg->used_textures[1];
}

void gfx_opengl_clear_shaders(void) {
    // GL puts off deleting a program that is in use, so it is released first.
    gl.UseProgram(0);
    for (auto& kv : shader_program_pool) {
        gl.DeleteProgram(kv.second.opengl_program_id);
    }
    // All ShaderProgram pointers given out earlier end here.
    shader_program_pool.clear();
}

u32 gfx_opengl_new_texture(void) {
    // Names are generated in bulk, 1280 the first time and 256 on each refill, and handed out one
    // by one, so most calls need no GL call.
    if (s_name_pool.empty()) {
        const u64 t0 = nowNs();
        const bool first = !s_name_pool_filled_once;
        const int n = first ? 1280 : 256;
        s_name_pool.assign(static_cast<size_t>(n), 0);
        gl.GenTextures(n, s_name_pool.data());
        int zeros = 0;
        for (GLuint& name : s_name_pool) {
            if (name == 0) {
                zeros++;
                // Zero is no usable name: binding it selects the default texture. Each zero in the
                // batch is asked for again on its own.
                gl.GenTextures(1, &name);
            }
        }
        if (zeros > 0 && !s_zero_name_warned) {
            s_zero_name_warned = true;
            sysLogPrintf(
                LOG_WARNING,
                "D958: bulk glGenTextures returned %d zero names (GL error 0x%x); regenerated singly", zeros,
                gl.GetError());
        }
        const u64 dt = nowNs() - t0;
        // The first batch is always logged, later ones only from 2001 microseconds up.
        if (first || dt > 2000999) {
            sysLogPrintf(LOG_NOTE, "D958: generated %d texture names in %lld us", n,
                         static_cast<long long>(dt / 1000));
        }
        s_name_pool_filled_once = true;
        // Names are taken from the back, so reversing hands them out in the order GL gave them.
        std::reverse(s_name_pool.begin(), s_name_pool.end());
    }
    const GLuint name = s_name_pool.back();
    s_name_pool.pop_back();
    return name;
}

void gfx_opengl_select_texture(int tile, u32 texture_id, bool linear_filter) {
    // Leaves this unit active: uploads and texture parameters that follow act on the texture bound
    // here.
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(tile));
    gl.BindTexture(GL_TEXTURE_2D, texture_id);
    current_textures_linear_filter[tile & 1] = linear_filter;
}

bool texDumpOn() {
    static const bool v = envSet("QF_TEXDUMP");
    return v;
}

void writeDumpFile(const char* path, const char* header, const u8* rgba, u32 w, u32 h, bool rgbOnly) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return; // the folder is not made for the dumps
    }
    if (header != nullptr) {
        std::fputs(header, f);
    }
    const size_t n = static_cast<size_t>(w) * h;
    if (rgbOnly) {
        for (size_t i = 0; i < n; i++) {
            // Drops the fourth byte of each pixel; a PPM pixel has three.
            std::fwrite(rgba + i * 4, 1, 3, f);
        }
    } else {
        std::fwrite(rgba, 4, n, f);
    }
    std::fclose(f);
}

void dumpTexture(const u8* rgba, u32 w, u32 h) {
    if (rgba == nullptr) {
        return;
    }
    const int level = g_gfx_upload_level < 0 ? 0 : g_gfx_upload_level;
    char base[64];
    // This one size has its own names and counter and is not held to the 400 textures below.
    if (w == 16 && h == 14) {
        std::snprintf(base, sizeof(base), "texdump/fire%03d_%ux%u_mip%d", s_dump_fire++, w, h, level);
    } else {
        if (s_dump_numbered >= 400 || w < 1 || h < 1 || w > 4095 || h > 4095) {
            return;
        }
        // Counted before the name is chosen, so numbered and unnumbered textures share the limit
        // of 400.
        s_dump_numbered++;
        const int num = texpackCurrentTexNum();
        // A texture with a known number also gets a .rgba file with a size header. The number is
        // the whole name, so a later upload of the same texture replaces its files.
        if (num >= 0) {
            std::snprintf(base, sizeof(base), "texdump/%04d", num);
            char path[80], hdr[48];
            std::snprintf(path, sizeof(path), "%s.rgba", base);
            std::snprintf(hdr, sizeof(hdr), "QF1\n%u %u\n", w, h);
            writeDumpFile(path, hdr, rgba, w, h, false);
        } else {
            std::snprintf(base, sizeof(base), "texdump/t%03d_%ux%u_mip%d", s_dump_count++, w, h, level);
        }
    }
    // Both kinds of name end here with two files: colour alone as PPM, and all four channels
    // without a header.
    char path[80], hdr[48];
    std::snprintf(path, sizeof(path), "%s.ppm", base);
    std::snprintf(hdr, sizeof(hdr), "P6\n%u %u\n255\n", w, h);
    writeDumpFile(path, hdr, rgba, w, h, true);
    std::snprintf(path, sizeof(path), "%s.rgba32", base);
    writeDumpFile(path, nullptr, rgba, w, h, false);
}

// Acts on the texture bound to the active unit, so gfx_opengl_select_texture must come first.
void gfx_opengl_upload_texture(const u8* rgba32_buf, u32 width, u32 height, bool gen_mipmaps) {
    const u64 t0 = nowNs();
    s_gl_upW = width;
    s_gl_upH = height;
    if (texDumpOn()) {
        dumpTexture(rgba32_buf, width, height);
    }
    if (g_gfx_upload_level < 0) {
        if (s_levelled_upload_seen) {
            // 1000 is GL's default. A texture that once took single levels may have a lower limit,
            // which would cut off levels generated now.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
        }
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                      0, GL_RGBA, GL_UNSIGNED_BYTE, rgba32_buf);
        // Same filter modes as in gfx_opengl_set_sampler_parameters: those may choose a mipmapped
        // filter whatever the flag says, and a texture lacking levels would then be incomplete.
        if (gen_mipmaps || current_filter_mode == FILTER_THREE_POINT ||
            current_filter_mode == FILTER_TRILINEAR) {
            gl.GenerateMipmap(GL_TEXTURE_2D);
        }
    } else {
        s_levelled_upload_seen = true;
        gl.TexImage2D(GL_TEXTURE_2D, g_gfx_upload_level, GL_RGBA8, static_cast<GLsizei>(width),
                      static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba32_buf);
        // Without this limit GL would expect levels down to 1x1 before it treats a mipmapped
        // texture as complete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, g_gfx_upload_maxlevel);
    }
    s_gl_upN++;
    s_gl_upNs += nowNs() - t0;
}

GLint wrapMode(u32 cm) {
    // Only the two low bits count: bit 0 mirrors, bit 1 clamps, and 3 does both, if the context
    // can. A value of 6 clamps.
    switch (cm & 3) {
    case 0:
        return GL_REPEAT;
    case 1:
        return GL_MIRRORED_REPEAT;
    case 2:
        return GL_CLAMP_TO_EDGE;
    default:
        return gl_mirror_clamp;
    }
}

void gfx_opengl_set_sampler_parameters(int tile, bool linear_filter, u32 cms, u32 cmt, bool mipmaps) {
    // Minifying filters: the row is the texture filter mode, the column the mipmap mode, and
    // column 0 the filter without mipmaps.
    static const GLint kMin[4][3] = {
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
        {GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    const bool useMips =
        (mipmaps || current_filter_mode == FILTER_THREE_POINT || current_filter_mode == FILTER_TRILINEAR) &&
        current_mipmap_filter_mode != MIPMAP_DISABLED;
    GLint minF = GL_NEAREST, magF = GL_NEAREST;
    if (linear_filter) {
        // Column 0 whenever mipmaps are not in use, so a texture that has only its base level
        // stays complete.
        minF = kMin[current_filter_mode & 3][useMips ? current_mipmap_filter_mode : 0];
        // Three-point mode magnifies with nearest, as its generated shaders do the filtering
        // themselves.
        magF = (current_filter_mode == FILTER_LINEAR || current_filter_mode == FILTER_TRILINEAR) ? GL_LINEAR
                                                                                                 : GL_NEAREST;
    }
    // The parameters belong to the texture bound on this unit rather than to the unit, so they
    // must be set after the texture is selected.
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(tile));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
    // A value of 1 means no anisotropic filtering.
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY,
                     useMips ? static_cast<float>(current_anisotropy_level) : 1.0f);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(cms));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(cmt));
}

void gfx_opengl_set_depth_mode(bool depth_test, bool depth_update, bool depth_compare, bool depth_source_prim,
                               u16 zmode, s16 depth_bias) {
    // With the test disabled GL neither compares nor writes depth, so mask, function and offset
    // can stay as they are.
    if (!depth_test) {
        gl.Disable(GL_DEPTH_TEST);
        return;
    }
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(depth_update ? GL_TRUE : GL_FALSE);
    current_depth_mask = depth_update;
    // The test stays enabled with GL_ALWAYS, because disabling it would stop depth writes as well.
    if (!depth_compare) {
        gl.DepthFunc(GL_ALWAYS);
        setPolygonOffset(0.0f, 0.0f);
        return;
    }
    switch (zmode) {
    case 0x000:
    case 0x800:
        // Equal depth passes only when the depth comes from the primitive.
        gl.DepthFunc(depth_source_prim ? GL_LEQUAL : GL_LESS);
        setPolygonOffset(0.0f, depth_bias);
        break;
    case 0x400:
        gl.DepthFunc(GL_LEQUAL);
        setPolygonOffset(0.0f, depth_bias);
        break;
    // Pulled towards the viewer so it wins over the surface it lies on: slope factor -2 and two
    // units below the given bias, so a bias of -4 becomes -6.
    case 0xC00:
        gl.DepthFunc(GL_LEQUAL);
        setPolygonOffset(-2.0f, static_cast<float>(depth_bias) - 2.0f);
        break;
    // Any other value keeps the function and offset of the call before.
    default:
        break;
    }
}

void gfx_opengl_set_depth_range(float znear, float zfar) {
    // The float version is not in every context; the double version stands in for it.
    if (gl.DepthRangef != nullptr) {
        gl.DepthRangef(znear, zfar);
    } else {
        gl.DepthRange(znear, zfar);
    }
}

void gfx_opengl_set_viewport(int x, int y, int width, int height) {
    gl.Viewport(x, y, width, height);
}

void gfx_opengl_set_scissor(int x, int y, int width, int height) {
    gl.Scissor(x, y, width, height);
}

void gfx_opengl_set_use_alpha(bool use_alpha, bool modulate, bool additive) {
    // The blend function below is set even with blending off, so it never depends on an earlier
    // call.
    if (use_alpha) {
        gl.Enable(GL_BLEND);
    } else {
        gl.Disable(GL_BLEND);
    }
    // Modulate wins over additive. It multiplies what is in the target by the source colour and
    // ignores source alpha.
    if (modulate) {
        gl.BlendFunc(GL_DST_COLOR, GL_ZERO);
    } else if (additive) {
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void gfx_opengl_draw_triangles(float buf_vbo[], size_t buf_vbo_len, size_t buf_vbo_num_tris) {
    // Giving the buffer new storage on each draw lets GL keep the old contents for draws still
    // pending. The attribute pointers stay valid because they refer to the buffer object.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * buf_vbo_len), buf_vbo,
                  GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(3 * buf_vbo_num_tris));
}

// Indices are 16 bits wide, so one call can address vertices 0 to 65535 at most.
void gfx_opengl_draw_indexed_triangles(float buf_vbo[], size_t buf_vbo_len, const u16 indices[],
                                       size_t num_tris) {
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(float) * buf_vbo_len), buf_vbo,
                  GL_STREAM_DRAW);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(u16) * 3 * num_tris), indices,
                  GL_STREAM_DRAW);
    // With an element buffer bound the last argument is an offset into it; null means its start.
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * num_tris), GL_UNSIGNED_SHORT, nullptr);
}

void gfx_opengl_init(void) {
    // Everything below calls through gl, so loading comes first, and it needs a current context.
    if (!gl_load_all()) {
        sysFatalError("Could not load OpenGL.\nReported SDL error: %s", SDL_GetError());
    }
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    gl_core_profile = (profile & SDL_GL_CONTEXT_PROFILE_CORE) != 0;
    gl_es = (profile & SDL_GL_CONTEXT_PROFILE_ES) != 0;

    const char* version = glStr(GL_VERSION);
    gl_major = gl_minor = 0;
    if (version != nullptr) {
        // ES reports "OpenGL ES 3.0 ..."; skip to the first digit.
        const char* v = version;
        while (*v != '\0' && (*v < '0' || *v > '9')) {
            v++;
        }
        std::sscanf(v, "%d.%d", &gl_major, &gl_minor);
    }

    // Depth clamping is part of desktop GL from 3.2 on; older contexts and ES need an extension.
    gl_depth_clamp = gl_has_extension("GL_ARB_depth_clamp") || gl_has_extension("GL_EXT_depth_clamp") ||
                     gl_has_extension("GL_NV_depth_clamp") ||
                     (!gl_es && (gl_major >= 4 || (gl_major == 3 && gl_minor >= 2)));
    const bool mirrorClamp = gl_has_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                             gl_has_extension("GL_EXT_texture_mirror_clamp_to_edge");

    const char* renderer = glStr(GL_RENDERER);
    // Copied, because capture and the GPU timer go on using the name later.
    std::snprintf(gl_renderer_str, sizeof(gl_renderer_str), "%s", renderer != nullptr ? renderer : "");

    if (sysArgCheck("--debug-gl")) {
        if (gl_has_extension("GL_KHR_debug")) {
            gl.Enable(GL_DEBUG_OUTPUT);
        }
        if (gl.DebugMessageControl != nullptr) {
            // Turns on every message first, then silences two ids; in the other order the general
            // call would undo the exception.
            gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
            const GLuint ids[2] = {131169, 131185};
            gl.DebugMessageControl(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 2, ids, GL_FALSE);
        }
        if (gl.DebugMessageCallback != nullptr) {
            gl.DebugMessageCallback(gl_debug, nullptr);
        }
        auto orUnknown = [](const char* s) { return s != nullptr ? s : "unknown"; };
        sysLogPrintf(LOG_NOTE, "GL: version: %s", orUnknown(version));
        sysLogPrintf(LOG_NOTE, "GL: vendor: %s", orUnknown(glStr(GL_VENDOR)));
        sysLogPrintf(LOG_NOTE, "GL: renderer: %s", orUnknown(renderer));
        sysLogPrintf(LOG_NOTE, "GL: GLSL version: %s", orUnknown(glStr(GL_SHADING_LANGUAGE_VERSION)));
        sysLogPrintf(LOG_NOTE, "GL: ARB_framebuffer_object: %s",
                     gl_has_extension("GL_ARB_framebuffer_object") ? "yes" : "no");
        sysLogPrintf(LOG_NOTE, "GL: ARB_depth_clamp: %s",
                     gl_has_extension("GL_ARB_depth_clamp") ? "yes" : "no");
        sysLogPrintf(LOG_NOTE, "GL: ARB_texture_mirror_clamp_to_edge: %s",
                     gl_has_extension("GL_ARB_texture_mirror_clamp_to_edge") ? "yes" : "no");
    }

    // A version that could not be read counts as 0.0 and ends here too.
    if (gl_major < 2 || (gl_major == 2 && gl_minor == 0)) {
        sysFatalError("Could not load OpenGL 2.1.\nReported version: %d.%d (%s)", gl_major, gl_minor,
                      version != nullptr ? version : "unknown");
    }
    if (gl_major == 2) {
        const char* sl = glStr(GL_SHADING_LANGUAGE_VERSION);
        int sMaj = 0, sMin = 0;
        // "1.20" gives 120 and counts as low, "1.30" gives 130 and does not; an unreadable version
        // counts as low.
        const bool low =
            sl == nullptr || std::sscanf(sl, "%d.%d", &sMaj, &sMin) != 2 || sMaj * 100 + sMin <= 120;
        if (low && !gl_has_extension("GL_EXT_gpu_shader4")) {
            sysLogPrintf(LOG_WARNING, "GL: GLSL 1.30 may be unsupported");
        }
    }

    if (!gfx_framebuffers_enabled) {
        sysLogPrintf(LOG_WARNING, "GL: framebuffer effects disabled by user");
    } else {
        bool can;
        // From 3.0 framebuffer objects are part of GL and the entry point is proof enough; a 2.x
        // context has to name the extensions.
        if (gl_major >= 3) {
            can = gl.FramebufferRenderbuffer != nullptr;
        } else {
            can =
                gl_has_extension("GL_ARB_framebuffer_object") ||
                (gl_has_extension("GL_EXT_framebuffer_object") &&
                 gl_has_extension("GL_EXT_framebuffer_blit") &&
                 gl_has_extension("GL_EXT_framebuffer_multisample") && gl.FramebufferRenderbuffer != nullptr);
        }
        can = can && gl.BlitFramebuffer != nullptr && gl.RenderbufferStorageMultisample != nullptr &&
              fbFunctionsPresent();
        if (!can) {
            sysLogPrintf(LOG_WARNING,
                         "GL: GL_ARB_framebuffer_object unsupported, framebuffer effects disabled");
            // Every framebuffer operation tests this flag and turns into a no-op or a plain record
            // of sizes, so the rest of the backend runs without the entry points.
            gfx_framebuffers_enabled = false;
        }
    }

    if (gl_es) {
        std::snprintf(gl_glsl_version_str, sizeof(gl_glsl_version_str), "%d es", 300);
        gl_glsl_version = 300;
    } else if (gl_core_profile) {
        // GL 3.2 pairs with shading language 1.50; from 3.3 on the numbers match, so 3.3 gives 330
        // and 4.6 gives 460.
        gl_glsl_version = (gl_major == 3 && gl_minor == 2) ? 150 : gl_major * 100 + gl_minor * 10;
        std::snprintf(gl_glsl_version_str, sizeof(gl_glsl_version_str), "%d core", gl_glsl_version);
    } else {
        std::snprintf(gl_glsl_version_str, sizeof(gl_glsl_version_str), "130");
        gl_glsl_version = 130;
    }
    const bool gl44 = gl_major > 4 || (gl_major == 4 && gl_minor >= 4);
    // Mirror-clamp is part of GL from 4.4. Without it or an extension, wrap mode 3 repeats
    // mirrored instead of clamping.
    gl_mirror_clamp = (!gl44 && !mirrorClamp) ? GL_MIRRORED_REPEAT : GL_MIRROR_CLAMP_TO_EDGE;
    sysLogPrintf(LOG_NOTE, "GL: using GLSL version %s", gl_glsl_version_str);

    // Must be settled before the first program is generated, since currentTarget passes both
    // choices into the shader source.
    gfx_rdp_affine = (gl_es || gl_glsl_version < 130 || envStartsWith1("QF_SHADEPERSP")) ? 0 : 1;
    gfx_fog_vertex = envStartsWith1("QF_FOGPIXEL") ? 0 : 1;
    sysLogPrintf(LOG_NOTE, "GL: shade %s, fog %s", gfx_rdp_affine ? "affine (RDP)" : "perspective",
                 gfx_fog_vertex ? "per-vertex" : "per-pixel");

    gl.GenBuffers(1, &opengl_vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
    // Core profiles and ES 3 setups keep attribute state in a vertex array object; one is bound
    // for the whole run.
    if (gl_core_profile || gl_es) {
        sysLogPrintf(LOG_WARNING, "GL: using core profile or ES, watch out for errors");
        gl.GenVertexArrays(1, &opengl_vao);
        gl.BindVertexArray(opengl_vao);
    }
    // The index buffer's binding is part of the vertex array where there is one: bound after it.
    gl.GenBuffers(1, &opengl_ibo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, opengl_ibo);
    if (gl_depth_clamp) {
        gl.Enable(GL_DEPTH_CLAMP);
    }
    gl.DepthFunc(GL_LEQUAL);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Entry 0 is all zeros: fbo 0 is the window, and its size arrives with the first parameter
    // update.
    framebuffers.assign(1, Framebuffer{});
    current_framebuffer = 0;
}

void gfx_opengl_on_resize(void) {}

// Must be paired with gfx_opengl_end_frame: the timer query begun here is ended there, and GL
// allows only one elapsed-time query to be active.
void gfx_opengl_start_frame(void) {
    frame_count++;
    // Decided at the first frame rather than at init, and only once.
    if (!s_timer_decided) {
        s_timer_decided = true;
        const bool want = envSet("QF_PERFSTAT");
        s_timer_on = want && gl.GenQueries != nullptr && gl.GetQueryObjectui64v != nullptr &&
                     gl.BeginQuery != nullptr && gl.EndQuery != nullptr && gl.GetQueryObjectiv != nullptr;
        if (s_timer_on && gfx_gl_renderer_draws_on_cpu(gl_renderer_str)) {
            // Its elapsed-time queries measure when the processor got round to them (the frame
            // interval, or seconds at first), not drawing: no figure beats a wrong one.
            s_timer_on = false;
            std::fprintf(stderr, "PERFSTAT gpu timer off: %s draws on the processor (its time is in run=)\n",
                         gl_renderer_str);
        }
        if (s_timer_on) {
            gl.GenQueries(2, s_timer_q);
            const char* version = glStr(GL_VERSION);
            std::fprintf(stderr, "PERFSTAT gpu timer on: %s | %s\n", gl_renderer_str,
                         version != nullptr ? version : "");
        }
    }
    if (!s_timer_on) {
        return;
    }
    // The query begun two frames ago is the one about to be reused.
    if (s_timer_valid[s_timer_cur]) {
        GLint ready = 0;
        gl.GetQueryObjectiv(s_timer_q[s_timer_cur], GL_QUERY_RESULT_AVAILABLE, &ready);
        // A result that is not ready is given up rather than waited for, as waiting would stall
        // the frame being measured.
        if (ready) {
            GLuint64 ns = 0;
            gl.GetQueryObjectui64v(s_timer_q[s_timer_cur], GL_QUERY_RESULT, &ns);
            if (gfx_gl_timer_result_plausible(ns, nowNs() - s_timer_began_ns[s_timer_cur])) {
                s_timer_ms += static_cast<double>(ns) / 1e6;
                s_timer_n++;
            }
        }
        // Cleared whether or not a result was taken; the query object is about to be begun again.
        s_timer_valid[s_timer_cur] = false;
    }
    s_timer_began_ns[s_timer_cur] = nowNs();
    gl.BeginQuery(GL_TIME_ELAPSED, s_timer_q[s_timer_cur]);
}

void gfx_opengl_end_frame(void) {
    // Sends off the queued commands without waiting for them to finish.
    gl.Flush();
    if (!s_timer_on) {
        return;
    }
    gl.EndQuery(GL_TIME_ELAPSED);
    s_timer_valid[s_timer_cur] = true;
    // The two queries alternate, so the one ended now is read at the start of the frame after
    // next.
    s_timer_cur ^= 1;
    // The frame count goes up on every timed frame, but the average divides by accepted results
    // only: 290 results adding up to 1450 ms print as 5.00 ms.
    if (++s_timer_frames % 300 == 0 && s_timer_n > 0) {
        std::fprintf(stderr, "PERFSTAT gpu=%.2fms/frame (avg over %d frames)\n", s_timer_ms / s_timer_n,
                     s_timer_n);
        s_timer_ms = 0.0;
        s_timer_n = 0;
    }
}

void gfx_opengl_finish_render(void) {}

// Makes the objects with 1x1 storage and a recorded size of 0x0, so the first
// gfx_opengl_update_framebuffer_parameters always sees a change and does the real sizing and
// attaching.
int gfx_opengl_create_framebuffer(void) {
    Framebuffer fb{};
    gl.GenTextures(1, &fb.clrbuf);
    gl.BindTexture(GL_TEXTURE_2D, fb.clrbuf);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter wants mipmaps, without which this single-level texture would be
    // incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (gfx_framebuffers_enabled) {
        gl.GenRenderbuffers(1, &fb.clrbuf_msaa);
        gl.GenRenderbuffers(1, &fb.rbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, fb.rbo);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.GenFramebuffers(1, &fb.fbo);
    }
    framebuffers.push_back(fb);
    // The new entry's index is the id that the other framebuffer operations take.
    return static_cast<int>(framebuffers.size() - 1);
}

void gfx_opengl_update_framebuffer_parameters(int fb_id, u32 width, u32 height, u32 msaa_level,
                                              bool opengl_invert_y, bool, bool has_depth_buffer, bool) {
    if (fb_id < 0 || static_cast<size_t>(fb_id) >= framebuffers.size()) {
        return;
    }
    // An empty size, such as a minimised window may report, becomes 1x1, so storage can still be
    // made.
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    if (msaa_level > 1) {
        if (s_max_samples < 0) {
            GLint m = 0;
            gl.GetIntegerv(GL_MAX_SAMPLES, &m);
            s_max_samples = m <= 0 ? 1 : m;
        }
        // Held to what the context offers: 16 samples asked of a limit of 8 give 8.
        msaa_level = std::min(msaa_level, static_cast<u32>(s_max_samples));
    }
    msaa_level = msaa_level == 0 ? 1 : msaa_level;
    Framebuffer& fb = framebuffers[static_cast<size_t>(fb_id)];
    // Without framebuffer objects just the numbers are kept, and depth is reported as missing.
    if (!gfx_framebuffers_enabled) {
        fb.width = width;
        fb.height = height;
        fb.has_depth_buffer = false;
        fb.msaa_level = msaa_level;
        fb.invert_y = opengl_invert_y;
        return;
    }
    if (fb_id == 0) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        // Binds without touching current_framebuffer, so gfx_opengl_start_draw_to_framebuffer has
        // to be called before drawing goes on.
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
        // Compared while fb still has its old values; they are overwritten at the end.
        const bool changed = width != fb.width || height != fb.height || msaa_level != fb.msaa_level;
        if (changed) {
            if (msaa_level <= 1) {
                gl.BindTexture(GL_TEXTURE_2D, fb.clrbuf);
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height), 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
                // The former kind of colour attachment is taken off before the other is put on,
                // for when the sample count crosses one.
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.clrbuf, 0);
            } else {
                gl.BindRenderbuffer(GL_RENDERBUFFER, fb.clrbuf_msaa);
                gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(msaa_level), GL_RGB8,
                                                  static_cast<GLsizei>(width), static_cast<GLsizei>(height));
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           fb.clrbuf_msaa);
            }
        }
        bool depthAdded = false;
        // Depth has to follow every change of size or samples, because a framebuffer whose
        // attachments differ in sample count is incomplete.
        if (has_depth_buffer && (changed || !fb.has_depth_buffer)) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, fb.rbo);
            if (msaa_level <= 1) {
                gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                                       static_cast<GLsizei>(height));
            } else {
                gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(msaa_level),
                                                  GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                                                  static_cast<GLsizei>(height));
            }
            // An attached renderbuffer stays attached when its storage is replaced, so this is
            // needed only when depth was off before.
            if (!fb.has_depth_buffer) {
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           fb.rbo);
                depthAdded = true;
            }
        } else if (!has_depth_buffer && fb.has_depth_buffer) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        // New storage has undefined contents, so it is cleared. The scissor is off meanwhile, or
        // only part of the target would be reached.
        if (changed || depthAdded) {
            gl.Disable(GL_SCISSOR_TEST);
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            clearWithMask(true, has_depth_buffer);
            gl.Enable(GL_SCISSOR_TEST);
        }
    }
    fb.width = width;
    fb.height = height;
    fb.has_depth_buffer = has_depth_buffer;
    fb.msaa_level = msaa_level;
    fb.invert_y = opengl_invert_y;
}

// False means that nothing was bound and drawing still goes where it went before.
bool gfx_opengl_start_draw_to_framebuffer(int fb_id, float noise_scale) {
    if (!gfx_framebuffers_enabled || fb_id < 0 || static_cast<size_t>(fb_id) >= framebuffers.size()) {
        return false;
    }
    // Zero keeps the previous scale and avoids dividing by it; 2 is stored as 0.5. Programs get
    // the value at their next load.
    if (noise_scale != 0.0f) {
        current_noise_scale = 1.0f / noise_scale;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[static_cast<size_t>(fb_id)].fbo);
    current_framebuffer = static_cast<size_t>(fb_id);
    return true;
}

void gfx_opengl_copy_framebuffer(int fb_dst, int fb_src, int left, int top, bool flip_y, bool use_back) {
    const int n = static_cast<int>(framebuffers.size());
    if (!gfx_framebuffers_enabled || fb_dst < 0 || fb_src < 0 || fb_dst >= n || fb_src >= n) {
        return;
    }
    const Framebuffer& src = framebuffers[static_cast<size_t>(fb_src)];
    const Framebuffer& dst = framebuffers[static_cast<size_t>(fb_dst)];
    int x0 = 0, y0 = 0, x1 = static_cast<int>(src.width), y1 = static_cast<int>(src.height);
    // With a corner given, a piece as large as the target is taken unscaled: a 320x240 target at
    // 10,20 reads x 10 to 330 and y 20 to 260. Otherwise the whole source is stretched to fit.
    if (left >= 0 && top >= 0) {
        x0 = left;
        y0 = top;
        x1 = left + static_cast<int>(dst.width);
        y1 = top + static_cast<int>(dst.height);
    }
    // The scissor also cuts blits, so it must be off until restoreBindings turns it on again.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    if (src.fbo != 0) {
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        // ES can read only the window's back buffer, whatever was asked.
        gl.ReadBuffer((use_back || gl_es) ? GL_BACK : GL_FRONT);
    }
    const int dw = static_cast<int>(dst.width), dh = static_cast<int>(dst.height);
    // Swapping the two target rows turns the picture upside down.
    gl.BlitFramebuffer(x0, y0, x1, y1, 0, flip_y ? dh : 0, dw, flip_y ? 0 : dh, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    if (fb_dst == 0) {
        recordComposited(src, src.width, src.height,
                         flip_y || src.width != dst.width || src.height != dst.height);
    }
    restoreBindings();
}

// Clears the whole of whatever framebuffer is bound, to opaque black, ignoring the drawing
// scissor.
void gfx_opengl_clear_framebuffer(bool clear_color, bool clear_depth) {
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    clearWithMask(clear_color, clear_depth);
    gl.Enable(GL_SCISSOR_TEST);
}

void gfx_opengl_clear_region(bool clear_color, bool clear_depth, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) {
        return;
    }
    gl.ClearColor(s_region_clear_rgb[0], s_region_clear_rgb[1], s_region_clear_rgb[2], 1.0f);
    // The clear is limited by the scissor, which is left on this rectangle; the next draw needs
    // its own scissor set again.
    gl.Scissor(x, y, w, h);
    gl.Enable(GL_SCISSOR_TEST);
    clearWithMask(clear_color, clear_depth);
}

void gfx_opengl_resolve_msaa_color_buffer(int fb_id_target, int fb_id_source) {
    const int n = static_cast<int>(framebuffers.size());
    if (!gfx_framebuffers_enabled || fb_id_target < 0 || fb_id_source < 0 || fb_id_target >= n ||
        fb_id_source >= n) {
        return;
    }
    const Framebuffer& src = framebuffers[static_cast<size_t>(fb_id_source)];
    const Framebuffer& dst = framebuffers[static_cast<size_t>(fb_id_target)];
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    if (src.fbo != 0) {
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    // The blit merges the samples of a multisampled source. GL accepts that only when both
    // rectangles have the same size.
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(src.width), static_cast<GLint>(src.height), 0, 0,
                       static_cast<GLint>(dst.width), static_cast<GLint>(dst.height), GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    if (fb_id_target == 0) {
        recordComposited(src, src.width, src.height, src.width != dst.width || src.height != dst.height);
    }
    restoreBindings();
}

// Id 0 is also what the window reports, as it has no texture. A multisampled framebuffer draws
// into its renderbuffer, so its picture must be resolved into a single-sample one whose texture is
// then used.
uintptr_t gfx_opengl_get_framebuffer_texture_id(int fb_id) {
    if (fb_id < 0 || static_cast<size_t>(fb_id) >= framebuffers.size()) {
        return 0;
    }
    return static_cast<uintptr_t>(framebuffers[static_cast<size_t>(fb_id)].clrbuf);
}

void gfx_opengl_select_texture_fb(int fb_id) {
    if (fb_id < 0 || static_cast<size_t>(fb_id) >= framebuffers.size()) {
        return;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, framebuffers[static_cast<size_t>(fb_id)].clrbuf);
    // Recorded as linear, matching the filters the colour texture was created with.
    current_textures_linear_filter[0] = true;
}

void gfx_opengl_delete_texture(u32 texture_id) {
    // The name goes back to GL, not into the pool of names.
    gl.DeleteTextures(1, &texture_id);
}

// Only stored: uploads, sampler calls and programs generated later take it into account.
void gfx_opengl_set_texture_filter(FilteringMode mode) {
    current_filter_mode = mode;
}
FilteringMode gfx_opengl_get_texture_filter(void) {
    return current_filter_mode;
}
void gfx_opengl_set_mipmap_filter(MipmapFilteringMode mode) {
    current_mipmap_filter_mode = mode;
}
void gfx_opengl_set_anisotropy_level(int level) {
    current_anisotropy_level = level;
}
int gfx_opengl_get_max_anisotropy_level(void) {
    // Stays 0 if the context does not know this query.
    GLfloat v = 0.0f;
    gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &v);
    return static_cast<int>(v);
}

// ---- Capture ----

enum class ReadSrc { Back, Front, None };

int s_read_failures = 0;

// A failed read-back, with the read state for the first few of the run.
void logReadFailure(const char* label, GLenum err, u32 w, u32 h) {
    sysLogPrintf(LOG_WARNING, "dump_bound_fbo: %s err 0x%x (%ux%u)", label, err, w, h);
    // Every failure gets its one line; the long state line comes with the first five only.
    if (++s_read_failures > 5) {
        return;
    }
    GLint readFbo = 0, samples = 0, vp[4] = {};
    GLint dbl = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    gl.GetIntegerv(GL_SAMPLES, &samples);
    gl.GetIntegerv(GL_VIEWPORT, vp);
    gl.GetIntegerv(GL_DOUBLEBUFFER, &dbl);
    // Without the status entry point 0 is printed, which is also what GL returns for an error.
    const GLenum status =
        gl.CheckFramebufferStatus != nullptr ? gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) : 0;
    sysLogPrintf(
        LOG_WARNING,
        "dump_bound_fbo: state readFbo=%u status=0x%x samples=%d double=%d viewport=%dx%d+%d+%d wanted=%ux%u "
        "compFbo=%u(%ux%u, %d samples%s) gl=%d.%d \"%s\"",
        static_cast<unsigned>(readFbo), status, samples, dbl ? 1 : 0, vp[2], vp[3], vp[0], vp[1], w, h,
        s_comp_fbo, s_comp_w, s_comp_h, s_comp_msaa, s_comp_scaled ? ", scaled" : "", gl_major, gl_minor,
        gl_renderer_str);
}

bool readDefault(GLenum buf, const char* label, u32 w, u32 h, u8* out) {
    // Errors left by earlier calls are used up first, so the check after the read speaks for the
    // read alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(buf);
    // Rows are packed without padding. At a width of 101 a row has 303 bytes; the default
    // alignment of 4 would step by 304 and run past the end of out.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGB, GL_UNSIGNED_BYTE, out);
    const GLenum err = gl.GetError();
    if (err != GL_NO_ERROR) {
        logReadFailure(label, err, w, h);
        return false;
    }
    return true;
}

// Storage is remade only when the size changes. It leaves other objects bound, so callers bind
// what they need afterwards.
void ensureCaptureFbo(u32 w, u32 h) {
    if (s_cap_fbo == 0) {
        gl.GenFramebuffers(1, &s_cap_fbo);
        gl.GenTextures(1, &s_cap_tex);
    }
    if (s_cap_w != w || s_cap_h != h) {
        gl.BindTexture(GL_TEXTURE_2D, s_cap_tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGB,
                      GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, s_cap_fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_cap_tex, 0);
        s_cap_w = w;
        s_cap_h = h;
    }
}

bool readFbo(GLuint fbo, const char* label, u32 w, u32 h, u8* out) {
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Works for single-sample framebuffers only, as GL refuses to read pixels straight from a
    // multisampled one.
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGB, GL_UNSIGNED_BYTE, out);
    const GLenum err = gl.GetError();
    if (err != GL_NO_ERROR) {
        logReadFailure(label, err, w, h);
        return false;
    }
    return true;
}

bool readViaWindowCopy(u32 w, u32 h, u8* out) {
    if (!gfx_framebuffers_enabled) {
        return false;
    }
    // Called before the read and draw framebuffers are chosen, since it may bind its own.
    ensureCaptureFbo(w, h);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_cap_fbo);
    // Copying first lets the pixels be read from a plain texture, which also works where reading
    // the window directly fails.
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(w), static_cast<GLint>(h), 0, 0, static_cast<GLint>(w),
                       static_cast<GLint>(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const GLenum err = gl.GetError();
    if (err != GL_NO_ERROR) {
        sysLogPrintf(LOG_WARNING, "dump_bound_fbo: window->capture-FBO blit err 0x%x (%ux%u)", err, w, h);
        return false;
    }
    return readFbo(s_cap_fbo, "read capture FBO (window copy)", w, h, out);
}

bool readComposited(u32 w, u32 h, u8* out) {
    // Serves only an exact match of the window's picture: same size, neither scaled nor flipped.
    // Otherwise the caller has to use another source.
    if (!gfx_framebuffers_enabled || !s_comp_valid || s_comp_w != w || s_comp_h != h || s_comp_scaled) {
        return false;
    }
    if (s_comp_msaa <= 1) {
        return readFbo(s_comp_fbo, "read composited source", w, h, out);
    }
    // A multisampled source is resolved into the capture texture first and read from there.
    ensureCaptureFbo(w, h);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_comp_fbo);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_cap_fbo);
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(w), static_cast<GLint>(h), 0, 0, static_cast<GLint>(w),
                       static_cast<GLint>(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const GLenum err = gl.GetError();
    if (err != GL_NO_ERROR) {
        sysLogPrintf(
            LOG_WARNING,
            "dump_bound_fbo: MSAA resolve to the capture FBO err 0x%x (%ux%u, src fbo %u, %d samples)", err,
            w, h, s_comp_fbo, s_comp_msaa);
        return false;
    }
    return readFbo(s_cap_fbo, "read capture-resolve FBO (game MSAA)", w, h, out);
}

} // namespace

// Takes rows bottom first, as glReadPixels delivers them, and writes them top first. A path ending
// in exactly ".png" gives a PNG, any other a binary PPM.
bool gfx_write_rgb_image(const char* path, u32 width, u32 height, const u8* rgb_bottom_up) {
    if (path == nullptr || rgb_bottom_up == nullptr) {
        return false;
    }
    const size_t plen = std::strlen(path);
    const bool png = plen > 4 && std::strcmp(path + plen - 4, ".png") == 0;
    const size_t row = static_cast<size_t>(width) * 3;
    if (png) {
        // Rows top first for the shared writer.
        std::vector<u8> rows(row * height);
        for (u32 y = 0; y < height; y++) {
            // With three rows, output row 0 takes input row 2 and output row 2 takes input row 0.
            std::memcpy(rows.data() + row * y, rgb_bottom_up + row * (height - 1 - y), row);
        }
        return pngWriteImage(path, rows.data(), width, height, 2) != 0;
    }
    std::vector<u8> file;
    {
        char hdr[64];
        const int n = std::snprintf(hdr, sizeof(hdr), "P6\n%u %u\n255\n", width, height);
        file.insert(file.end(), hdr, hdr + n);
        for (u32 y = 0; y < height; y++) {
            const u8* r = rgb_bottom_up + row * (height - 1 - y);
            file.insert(file.end(), r, r + row);
        }
    }
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first, so the file is closed even after a short write, and a failure in either
    // step gives false.
    return std::fclose(f) == 0 && ok;
}

namespace {

// QF_PCDUMP_AB: the captured image against the other read-back paths.
void compareWithAlternates(const char* used, u32 w, u32 h, const u8* image) {
    struct Alt {
        const char* name;
        const char* source;
        bool (*read)(u32, u32, u8*);
    };
    static const Alt kAlts[] = {
        {"window->FBO copy", "windowfbo", readViaWindowCopy},
        {"game-FB source", "gamefb", readComposited},
    };
    const size_t n = static_cast<size_t>(w) * h * 3;
    for (const Alt& a : kAlts) {
        // The path that produced the image is not compared with itself.
        if (std::strcmp(a.source, used) == 0) {
            continue;
        }
        // Running out of memory is reported and ends the comparison; the capture itself is already
        // in hand.
        std::unique_ptr<u8[]> other(new (std::nothrow) u8[n]);
        if (!other) {
            sysLogPrintf(LOG_NOTE, "capture AB: out of memory, skipped");
            return;
        }
        const bool ok = a.read(w, h, other.get());
        // The readers leave their own framebuffers bound, whether they succeeded or not.
        if (!framebuffers.empty()) {
            restoreBindings();
        }
        if (!ok) {
            sysLogPrintf(LOG_NOTE, "capture AB: %s vs %s -> alternate source unavailable", used, a.name);
            continue;
        }
        size_t differ = 0;
        unsigned maxchan = 0;
        for (size_t i = 0; i < n; i++) {
            const unsigned d =
                static_cast<unsigned>(std::abs(static_cast<int>(image[i]) - static_cast<int>(other[i])));
            // Counts bytes, not pixels: 10 against 13 adds one to the count and raises maxchan to
            // at least 3.
            differ += d != 0 ? 1 : 0;
            maxchan = std::max(maxchan, d);
        }
        sysLogPrintf(LOG_NOTE, "capture AB: %s vs %s at %ux%u -> %s (%zu/%zu bytes differ, maxchan=%u)", used,
                     a.name, w, h, differ == 0 ? "identical" : "DIFFERENT", differ, n, maxchan);
    }
}

} // namespace

// Captures the window, or a source holding the same picture, whichever framebuffer is bound at the
// time, and binds the current one again before it returns an image.
bool gfx_opengl_dump_bound_fbo(u32 width, u32 height, const char* path) {
    if (width == 0 || height == 0) {
        return false;
    }
    std::unique_ptr<u8[]> buf(new (std::nothrow) u8[static_cast<size_t>(width) * height * 3]);
    if (!buf) {
        return false;
    }
    gl.Finish();
    // Read at the first capture and kept for the run; unset or empty means the back buffer.
    static const std::string src = [] {
        const char* v = std::getenv("QF_PCDUMP_SRC");
        return std::string(v != nullptr && v[0] != '\0' ? v : "back");
    }();
    bool ok = false;
    const char* used = "back";
    // Asked for by name, this source has no substitute: if it does not match, no file is written.
    if (src == "gamefb") {
        ok = readComposited(width, height, buf.get());
        used = "gamefb";
        if (!ok) {
            sysLogPrintf(LOG_WARNING, "dump_bound_fbo: QF_PCDUMP_SRC=gamefb unavailable (no matching "
                                      "composited source); no capture written");
            restoreBindings();
            return false;
        }
    } else if (src == "windowfbo") {
        ok = readViaWindowCopy(width, height, buf.get());
        used = "windowfbo";
    } else {
        GLenum first = GL_BACK;
        const char* label = "read default GL_BACK";
        if (src == "none") {
            // Reading from GL_NONE is an error in GL, so this choice always goes on to the
            // fallbacks.
            first = GL_NONE;
            label = "read default GL_NONE";
            used = "none";
        } else if (src == "front") {
            first = GL_FRONT_LEFT;
            label = "read default GL_FRONT_LEFT";
            used = "front";
        }
        ok = readDefault(first, label, width, height, buf.get());
        // Fallback order: the chosen buffer, the back buffer, the front, a copy of the window, and
        // last the composited source. A buffer that was tried first is not tried again.
        if (!ok && first != GL_BACK) {
            ok = readDefault(GL_BACK, "fallback GL_BACK", width, height, buf.get());
            used = "back";
        }
        if (!ok && first != GL_FRONT_LEFT) {
            ok = readDefault(GL_FRONT_LEFT, "fallback GL_FRONT_LEFT", width, height, buf.get());
            used = "front";
        }
        if (!ok) {
            ok = readViaWindowCopy(width, height, buf.get());
            used = "windowfbo";
        }
        if (!ok) {
            ok = readComposited(width, height, buf.get());
            used = "gamefb";
        }
    }
    // Done before the failure return too, so a failed capture does not leave drawing on the wrong
    // framebuffer.
    if (!framebuffers.empty()) {
        restoreBindings();
    }
    if (!ok) {
        return false;
    }
    if (std::strcmp(used, "back") != 0) {
        sysLogPrintf(LOG_NOTE, "capture: readback source = %s (window back buffer not used)", used);
    }
    static const bool ab = envSet("QF_PCDUMP_AB");
    if (ab) {
        compareWithAlternates(used, width, height, buf.get());
    }
    return gfx_write_rgb_image(path, width, height, buf.get());
}

// ---- Interpolation slots ----

void gfx_opengl_interp_store(int slot, u32 width, u32 height) {
    if (width == 0 || height == 0 || slot < 0 || slot > 7 || !gfx_framebuffers_enabled) {
        return;
    }
    if (!s_islots_made) {
        gl.GenFramebuffers(8, s_islot_fbo);
        gl.GenTextures(8, s_islot_tex);
        s_islots_made = true;
    }
    if (s_islot_tw[slot] != width || s_islot_th[slot] != height) {
        // The slots' textures are bound on the active unit to be sized: the renderer's texture
        // there is bound again after, or its draws would sample a slot from then on.
        GLint rendererTex = 0;
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &rendererTex);
        // Slots 0 to 3 are sized as a group, slots 4 to 7 singly: storing slot 2 at a new size
        // remakes 0 to 3, storing slot 6 remakes only 6.
        const int lo = slot < 4 ? 0 : slot, hi = slot < 4 ? 3 : slot;
        for (int s = lo; s <= hi; s++) {
            gl.BindTexture(GL_TEXTURE_2D, s_islot_tex[s]);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, s_islot_fbo[s]);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_islot_tex[s], 0);
            s_islot_tw[s] = width;
            s_islot_th[s] = height;
            // The other slots of the group have lost their pictures and turn black until stored
            // again. The wanted slot is about to be overwritten and needs no clear.
            if (s != slot) {
                gl.Disable(GL_SCISSOR_TEST);
                gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                gl.Clear(GL_COLOR_BUFFER_BIT);
            }
        }
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(rendererTex));
    }
    s_islot_w = width;
    s_islot_h = height;
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The picture comes from the window's back buffer, so it must be stored before the buffers are
    // swapped.
    gl.ReadBuffer(GL_BACK);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s_islot_fbo[slot]);
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, 0,
                       static_cast<GLint>(width), static_cast<GLint>(height), GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    restoreBindings();
}

// Puts a stored picture into the window's back buffer; a slot that was never sized is ignored and
// the window stays as it is.
void gfx_opengl_interp_show(int slot) {
    if (slot < 0 || slot > 7 || !s_islots_made || s_islot_tw[slot] == 0) {
        return;
    }
    const u32 sw = s_islot_tw[slot], sh = s_islot_th[slot];
    // The target is the size stored last: a slot kept from before a resize is stretched to the
    // present size.
    const u32 dw = s_islot_w != 0 ? s_islot_w : sw, dh = s_islot_h != 0 ? s_islot_h : sh;
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_islot_fbo[slot]);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, static_cast<GLint>(sw), static_cast<GLint>(sh), 0, 0, static_cast<GLint>(dw),
                       static_cast<GLint>(dh), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The slot now counts as the composited source, so a capture of this presentation reads the
    // slot and not the last game framebuffer.
    s_comp_fbo = s_islot_fbo[slot];
    s_comp_w = sw;
    s_comp_h = sh;
    s_comp_msaa = 1;
    s_comp_scaled = sw != dw || sh != dh;
    s_comp_valid = true;
    restoreBindings();
}

void gfx_opengl_interp_sync(void) {
    // Blocks until GL has finished everything issued so far.
    gl.Finish();
}

// ---- Counters and small exports ----

void gfx_gl_tick_counts(u32* shN, u64* shUs, u32* upN, u64* upUs) {
    *shN = s_gl_shN;
    *shUs = s_gl_shNs / 1000;
    *upN = s_gl_upN - s_gl_upN_reported;
    *upUs = s_gl_upNs / 1000;
    // Moves the mark instead of zeroing the count: with 100 reported and 120 reached, the tick
    // gets 20 and the serial goes on from 120.
    s_gl_upN_reported = s_gl_upN;
    s_gl_shN = 0;
    s_gl_shNs = 0;
    s_gl_upNs = 0;
}

u32 gfx_gl_upload_serial(u32* w, u32* h) {
    *w = s_gl_upW;
    *h = s_gl_upH;
    // Grows by one with each upload, so a caller can tell from two readings whether an upload took
    // place between them.
    return s_gl_upN;
}

const char* gfx_opengl_renderer_string(void) {
    return gl_renderer_str;
}

void gfx_opengl_frame_count_rewind(void) {
    // Takes back the step of one gfx_opengl_start_frame, so shaders using the count see the same
    // frame number again.
    frame_count--;
}

void gfx_opengl_set_region_clear_color(float r, float g, float b) {
    s_region_clear_rgb[0] = r;
    s_region_clear_rgb[1] = g;
    s_region_clear_rgb[2] = b;
}

void gfx_opengl_region_clear_color(float rgb[3]) {
    rgb[0] = s_region_clear_rgb[0];
    rgb[1] = s_region_clear_rgb[1];
    rgb[2] = s_region_clear_rgb[2];
}

bool gfx_opengl_pcdump_enabled(void) {
    static const bool v = envSet("QF_PCDUMP");
    return v;
}

// On false the outputs are left unwritten.
bool gfx_opengl_framebuffer_info(int fb_id, u32* width, u32* height, u32* msaa_level, bool* has_depth) {
    if (fb_id < 0 || static_cast<size_t>(fb_id) >= framebuffers.size()) {
        return false;
    }
    const Framebuffer& fb = framebuffers[static_cast<size_t>(fb_id)];
    *width = fb.width;
    *height = fb.height;
    *msaa_level = fb.msaa_level;
    *has_depth = fb.has_depth_buffer;
    return true;
}

const char* gfx_opengl_glsl_version(void) {
    return gl_glsl_version_str;
}

// Returns 0 on failure with the failed stage and GL's message. On success the stage is null and
// the log is not touched.
u32 gfx_opengl_build_program(const char* vs, const char* fs, const char** stage, std::string* log) {
    auto compile = [&](GLenum type, const char* src) -> GLuint {
        const GLuint sh = gl.CreateShader(type);
        gl.ShaderSource(sh, 1, &src, nullptr);
        gl.CompileShader(sh);
        GLint ok = 0;
        gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[1024];
            GLsizei n = 0;
            gl.GetShaderInfoLog(sh, sizeof(buf), &n, buf);
            // The message is cut at 1023 characters, and a negative length is treated as empty.
            log->assign(buf, static_cast<size_t>(std::max<GLsizei>(n, 0)));
            gl.DeleteShader(sh);
            return 0;
        }
        return sh;
    };
    const GLuint v = compile(GL_VERTEX_SHADER, vs);
    if (v == 0) {
        *stage = "vertex";
        return 0;
    }
    const GLuint f = compile(GL_FRAGMENT_SHADER, fs);
    if (f == 0) {
        // The vertex shader is already there when the fragment shader fails, so it is deleted
        // here.
        gl.DeleteShader(v);
        *stage = "fragment";
        return 0;
    }
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, v);
    gl.AttachShader(prog, f);
    // Compatibility contexts draw nothing unless attribute 0 is an enabled array: keep the
    // position there.
    gl.BindAttribLocation(prog, 0, "aVtxPos");
    // Attribute positions bound by name take effect only at linking, so the binding has to come
    // before this.
    gl.LinkProgram(prog);
    // The linked program no longer needs its shaders. Detaching lets GL free them now, whether or
    // not the link worked.
    gl.DetachShader(prog, v);
    gl.DetachShader(prog, f);
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    GLint linked = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
        char buf[1024];
        GLsizei n = 0;
        gl.GetProgramInfoLog(prog, sizeof(buf), &n, buf);
        log->assign(buf, static_cast<size_t>(std::max<GLsizei>(n, 0)));
        gl.DeleteProgram(prog);
        *stage = "link";
        return 0;
    }
    *stage = nullptr;
    return prog;
}

// ---- Loading ----

void* gl_load_proc(const char* name) {
    // The plain name is tried first, then the same name with ARB and with EXT, for contexts that
    // offer the function only as an extension.
    void* p = SDL_GL_GetProcAddress(name);
    char alt[96];
    if (p == nullptr) {
        std::snprintf(alt, sizeof(alt), "%sARB", name);
        p = SDL_GL_GetProcAddress(alt);
    }
    if (p == nullptr) {
        std::snprintf(alt, sizeof(alt), "%sEXT", name);
        p = SDL_GL_GetProcAddress(alt);
    }
    if (p == nullptr) {
        static const char* const kCompat[] = {"glVertexP", "glTexCoordP", "glMultiTexCoordP",
                                              "glNormalP", "glColorP",    "glSecondaryColorP"};
        bool compat = false;
        // Matched by prefix, so glVertexP2ui and its relatives are noted quietly instead of logged
        // as errors.
        for (const char* pre : kCompat) {
            compat = compat || std::strncmp(name, pre, std::strlen(pre)) == 0;
        }
        if (compat) {
            sysLogPrintf(LOG_NOTE, "GL: compatibility-profile function not exported (unused): %s", name);
        } else {
            sysLogPrintf(LOG_ERROR, "GL: could not find function: %s", name);
        }
    }
    return p;
}

// Fills every entry of gl from the list macro. Just two entry points are required for success;
// others may stay null, which is why optional ones are tested before use.
bool gl_load_all(void) {
#define TAMRO_GL_LOAD(ret, name, args)                                                                       \
    gl.name = reinterpret_cast<ret(APIENTRY*) args>(gl_load_proc("gl" #name));
    TAMRO_GL_FUNCS(TAMRO_GL_LOAD)
#undef TAMRO_GL_LOAD
    return gl.GetString != nullptr && gl.Enable != nullptr;
}

bool gl_has_extension(const char* name) {
    if (gl.GetStringi != nullptr && gl.GetIntegerv != nullptr) {
        while (gl.GetError != nullptr && gl.GetError() != GL_NO_ERROR) {
        }
        GLint n = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
        // Contexts before 3.0 do not know the count and leave it 0; the single extension string is
        // searched instead. Core profiles have only the indexed list.
        if (n > 0) {
            for (GLint i = 0; i < n; i++) {
                const GLubyte* e = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
                if (e != nullptr && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) {
                    return true;
                }
            }
            return false;
        }
    }
    const char* all = glStr(GL_EXTENSIONS);
    if (all == nullptr) {
        return false;
    }
    const size_t len = std::strlen(name);
    for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + 1, name)) {
        // Accepts whole names only: "GL_EXT_texture" must not be found inside "GL_EXT_texture3D",
        // so the match has to be bounded by spaces or the ends of the string.
        if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) {
            return true;
        }
    }
    return false;
}

// Filled by position, so the order has to follow the members of GfxRenderingAPI exactly; two
// neighbours of the same signature could be swapped without a compile error.
const GfxRenderingAPI gfx_opengl_api = {
    gfx_opengl_get_name,
    gfx_opengl_get_max_texture_size,
    gfx_opengl_get_clip_parameters,
    gfx_opengl_unload_shader,
    gfx_opengl_load_shader,
    gfx_opengl_create_and_load_new_shader,
    gfx_opengl_lookup_shader,
    gfx_opengl_shader_get_info,
    gfx_opengl_clear_shaders,
    gfx_opengl_new_texture,
    gfx_opengl_select_texture,
    gfx_opengl_upload_texture,
    gfx_opengl_set_sampler_parameters,
    gfx_opengl_set_depth_mode,
    gfx_opengl_set_depth_range,
    gfx_opengl_set_viewport,
    gfx_opengl_set_scissor,
    gfx_opengl_set_use_alpha,
    gfx_opengl_draw_triangles,
    gfx_opengl_init,
    gfx_opengl_on_resize,
    gfx_opengl_start_frame,
    gfx_opengl_end_frame,
    gfx_opengl_finish_render,
    gfx_opengl_create_framebuffer,
    gfx_opengl_update_framebuffer_parameters,
    gfx_opengl_start_draw_to_framebuffer,
    gfx_opengl_copy_framebuffer,
    gfx_opengl_clear_framebuffer,
    gfx_opengl_clear_region,
    gfx_opengl_resolve_msaa_color_buffer,
    gfx_opengl_get_framebuffer_texture_id,
    gfx_opengl_select_texture_fb,
    gfx_opengl_delete_texture,
    gfx_opengl_set_texture_filter,
    gfx_opengl_get_texture_filter,
    gfx_opengl_set_mipmap_filter,
    gfx_opengl_set_anisotropy_level,
    gfx_opengl_get_max_anisotropy_level,
    gfx_opengl_draw_indexed_triangles,
    gfx_opengl_try_create_and_load_new_shader,
};

// Looks for the known software renderers anywhere in the name, with case significant. A missing
// name counts as hardware.
bool gfx_gl_renderer_draws_on_cpu(const char* renderer) {
    if (renderer == nullptr) {
        return false;
    }
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};
    for (const char* name : kSoftware) {
        if (std::strstr(renderer, name) != nullptr) {
            return true;
        }
    }
    return false;
}

bool gfx_gl_timer_result_plausible(u64 gpuNs, u64 sinceBeginNs) {
    // Work cannot have taken longer than the time since its query began: 5 ms after 33 ms is
    // accepted, 40 ms after 33 ms is thrown away.
    return gpuNs <= sinceBeginNs;
}
