#pragma once
// The renderer's drawing backend: one table of operations. The interpreter and the texture
// and framebuffer code draw only through it. Every slot is called on the render worker
// only, except init (and the first framebuffer set-up), which runs on the main thread
// while the worker does not exist yet.
#include <cstddef>
#include <cstdint>

#include "types.h"

struct ShaderProgram; // owned by the backend's program pool

struct GfxClipParameters {
    bool z_is_from_0_to_1; // clip depth runs from 0 to 1 (else -1 to 1)
    bool invert_y;         // the current target's rows run top to bottom
};

enum FilteringMode { FILTER_NONE = 0, FILTER_LINEAR = 1, FILTER_THREE_POINT = 2, FILTER_TRILINEAR = 3 };
enum MipmapFilteringMode { MIPMAP_DISABLED = 0, MIPMAP_NEAREST = 1, MIPMAP_LINEAR = 2 };

struct GfxRenderingAPI {
    // The backend's name for logs; never null.
    const char* (*get_name)(void);
    // Largest texture side the backend accepts.
    int (*get_max_texture_size)(void);
    // Depth range and y direction of the target being drawn to; triangle set-up asks per batch.
    GfxClipParameters (*get_clip_parameters)(void);
    // Releases the vertex inputs of a program (null: nothing); before another is loaded.
    void (*unload_shader)(ShaderProgram* old_prg);
    // Makes a program current with its vertex inputs and per-frame uniforms.
    void (*load_shader)(ShaderProgram* new_prg);
    // Builds, stores and loads the program of a combiner key; a build failure ends the process.
    ShaderProgram* (*create_and_load_new_shader)(u64 shader_id0, u32 shader_id1);
    // The stored program of a key, or null when none was built.
    ShaderProgram* (*lookup_shader)(u64 shader_id0, u32 shader_id1);
    // A program's input count and sampled textures.
    void (*shader_get_info)(ShaderProgram* prg, u8* num_inputs, bool used_textures[2]);
    // Drops every stored program (the texture filter changed).
    void (*clear_shaders)(void);
    // A fresh texture name; never fails.
    u32 (*new_texture)(void);
    // Binds a texture name on unit `tile` and remembers its filtering.
    void (*select_texture)(int tile, u32 texture_id, bool linear_filter);
    // Uploads RGBA8 pixels into the bound texture.
    void (*upload_texture)(const u8* rgba32_buf, u32 width, u32 height, bool gen_mipmaps);
    // Filtering and wrap modes (console clamp/mirror codes) of the texture on unit `tile`.
    void (*set_sampler_parameters)(int tile, bool linear_filter, u32 cms, u32 cmt, bool mipmaps);
    // Depth test, write, compare function (zmode: other-mode bits 10-11) and polygon offset.
    void (*set_depth_mode)(bool depth_test, bool depth_update, bool depth_compare, bool depth_source_prim,
                           u16 zmode, s16 depth_bias);
    // Depth range of the window mapping.
    void (*set_depth_range)(float znear, float zfar);
    // Viewport in output pixels from the lower-left corner.
    void (*set_viewport)(int x, int y, int width, int height);
    // Scissor in output pixels from the lower-left corner.
    void (*set_scissor)(int x, int y, int width, int height);
    // Blending: off, alpha over memory, or the modulate / additive variants.
    void (*set_use_alpha)(bool use_alpha, bool modulate, bool additive);
    // Draws `buf_vbo_num_tris` triangles from `buf_vbo_len` floats laid out as the current
    // program expects.
    void (*draw_triangles)(float buf_vbo[], size_t buf_vbo_len, size_t buf_vbo_num_tris);
    // Loads the graphics library and creates the backend's objects; main thread, once.
    void (*init)(void);
    // The window changed size.
    void (*on_resize)(void);
    // Start and end of one drawn pass.
    void (*start_frame)(void);
    void (*end_frame)(void);
    // Called once the pass is complete, before the swap ends.
    void (*finish_render)(void);
    // A new offscreen target; returns its id (0 is the window).
    int (*create_framebuffer)(void);
    // (Re)sizes target `fb_id`; render_target and can_extract_depth are hints.
    void (*update_framebuffer_parameters)(int fb_id, u32 width, u32 height, u32 msaa_level,
                                          bool opengl_invert_y, bool render_target, bool has_depth_buffer,
                                          bool can_extract_depth);
    // Draws into target `fb_id` from now on; false when it cannot.
    bool (*start_draw_to_framebuffer)(int fb_id, float noise_scale);
    // Copies a target's picture into another.
    void (*copy_framebuffer)(int fb_dst, int fb_src, int left, int top, bool flip_y, bool use_back);
    // Clears the whole current target.
    void (*clear_framebuffer)(bool clear_color, bool clear_depth);
    // Clears a rectangle of the current target with the region clear colour.
    void (*clear_region)(bool clear_color, bool clear_depth, int x, int y, int w, int h);
    // Resolves a multisampled target into a single-sampled one.
    void (*resolve_msaa_color_buffer)(int fb_id_target, int fb_id_source);
    // The colour texture of a target as a handle for others.
    uintptr_t (*get_framebuffer_texture_id)(int fb_id);
    // Samples target `fb_id`'s picture on unit 0 from the next triangles on.
    void (*select_texture_fb)(int fb_id);
    // Deletes one texture name.
    void (*delete_texture)(u32 texture_id);
    // Texture filtering for later samplers, uploads and programs.
    void (*set_texture_filter)(FilteringMode mode);
    FilteringMode (*get_texture_filter)(void);
    void (*set_mipmap_filter)(MipmapFilteringMode mode);
    void (*set_anisotropy_level)(int level);
    int (*get_max_anisotropy_level)(void);
    // Draws `num_tris` triangles whose corners are the vertices `indices` names, three a
    // triangle, in order: `buf_vbo_len` floats hold each vertex once, laid out as the current
    // program expects. Optional: a backend without it (null) gets every corner written out
    // through draw_triangles, the same triangles in the same order.
    void (*draw_indexed_triangles)(float buf_vbo[], size_t buf_vbo_len, const u16 indices[], size_t num_tris);
    // As create_and_load_new_shader, but a program that does not build is answered with null,
    // logging nothing, and the process goes on (the prewarm's keys come from a file). Optional:
    // without it (null) the prewarm builds through create_and_load_new_shader.
    ShaderProgram* (*try_create_and_load_new_shader)(u64 shader_id0, u32 shader_id1);
};
