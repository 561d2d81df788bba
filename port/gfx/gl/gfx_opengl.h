#pragma once
// The OpenGL drawing backend: the rendering table over GL 2.1 and newer (compatibility or
// core) and GLES 3.0, plus the interpolation slots, the screen-capture writer and cost
// counters. Every call, the plain functions included, runs on the thread that holds the
// context (the main thread during start-up, the render worker afterwards).
#include <string>

#include "gfx/rendering_api.h"
#include "types.h"

extern const GfxRenderingAPI gfx_opengl_api;

// Shared with texture import: a level of 0 or more makes the next upload fill that mip level
// (and set the texture's top level to g_gfx_upload_maxlevel).
extern int g_gfx_upload_level;
extern int g_gfx_upload_maxlevel;

// Copies the window's back buffer (0, 0, width, height) into interpolation slot 0-7.
void gfx_opengl_interp_store(int slot, u32 width, u32 height);
// Draws a stored slot onto the window, scaled to the size last stored.
void gfx_opengl_interp_show(int slot);
// Waits for the GL to finish.
void gfx_opengl_interp_sync(void);
// Reads the finished frame back and writes it to `path` (PNG when it ends in ".png", else
// binary PPM). False when nothing was written.
bool gfx_opengl_dump_bound_fbo(u32 width, u32 height, const char* path);
// Shaders built and microseconds spent on them, uploads since the previous call and their
// microseconds; the sums and the shader count restart.
void gfx_gl_tick_counts(u32* shN, u64* shUs, u32* upN, u64* upUs);
// Uploads since start and the size of the last one.
u32 gfx_gl_upload_serial(u32* w, u32* h);
// GL_RENDERER as read at init ("" before).
const char* gfx_opengl_renderer_string(void);
// Takes back one frame count (an interpolated pass drew without a new frame).
void gfx_opengl_frame_count_rewind(void);
// Colour of clear_region (0-1 each).
void gfx_opengl_set_region_clear_color(float r, float g, float b);
void gfx_opengl_region_clear_color(float rgb[3]);
// Whether QF_PCDUMP is set (read once).
bool gfx_opengl_pcdump_enabled(void);

// Writes rows of RGB bytes (bottom row first, as GL reads them) as a PNG when the path is
// longer than 4 characters and ends in ".png", else as a binary PPM; rows go top first.
// False when the file could not be written completely. Any thread.
bool gfx_write_rgb_image(const char* path, u32 width, u32 height, const u8* rgb_bottom_up);

// Compiles and links one program from its two texts. Returns the GL program, or 0 with the
// failing stage ("vertex", "fragment" or "link") and the GL's log.
u32 gfx_opengl_build_program(const char* vs, const char* fs, const char** stage, std::string* log);

// The size, sample count and depth buffer stored for framebuffer fb_id; false when there is
// no such framebuffer.
bool gfx_opengl_framebuffer_info(int fb_id, u32* width, u32* height, u32* msaa_level, bool* has_depth);

// Whether a GL_RENDERER string names a renderer that draws on the processor: its elapsed-time
// queries do not measure drawing, so the QF_PERFSTAT GPU timer stays off for it.
bool gfx_gl_renderer_draws_on_cpu(const char* renderer);
// Whether a GPU timer result can be a frame's drawing time: no longer than the wall time from
// the query's begin to its reading.
bool gfx_gl_timer_result_plausible(u64 gpuNs, u64 sinceBeginNs);

// The GLSL version string chosen at init ("130" before).
const char* gfx_opengl_glsl_version(void);
