/*
 * Gives the backend a typed table of function pointers, so that GL is called through the global
 * gl, as in gl.DrawArrays(...), and not through functions linked into the program. One macro list
 * holds the return type, name and parameters of each entry point, and the struct is generated from
 * that list, so a name and its signature are written down once. The order of use is strict: a
 * context must exist and gl_load_all must have run before a call goes through gl, because until
 * then the pointers are null. A true result covers just the entries that every context has; the
 * others still need a null test. The constants at the top fill in names that the GL headers in use
 * may lack.
 */
#pragma once
// The GL entry points the backend uses, loaded at init through SDL's procedure lookup (with
// ARB and EXT suffix fallbacks). A missing entry is null. Only port/gfx/gl includes this.
#include <SDL_opengl.h>

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
// Name for asking the driver for its largest anisotropy, a float that GetFloatv can read. The
// guard keeps a definition that the GL header already brings. Defining the name does not make the
// feature present: without GL 4.6 or the anisotropic filter extension the query raises
// GL_INVALID_ENUM and leaves the output variable as it was, so give that variable a value first.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY
// Texture parameter for the anisotropy itself, set through TexParameterf. GL takes values from
// 1.0, which means plain filtering, and rejects anything lower with GL_INVALID_VALUE. It depends
// on the same extension as the maximum above.
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif
#ifndef GL_MIRROR_CLAMP_TO_EDGE
// Wrap mode for TexParameteri that mirrors the texture once around zero and then holds the edge: a
// coordinate of -0.25 samples at 0.25, while 1.5 and -1.5 both stay at the edge near 1.0. Plain
// mirrored repeat would instead turn 1.5 back to 0.5. It is core from GL 4.4 and an extension
// before that and on GLES, so check for support before setting it.
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#endif
#ifndef GL_DEPTH_CLAMP
// Capability for Enable and Disable. While it is on, geometry is not clipped at the near and far
// planes; its depth is clamped to the depth range instead. Core from GL 3.2, otherwise an
// extension, and enabling it where it is unknown raises GL_INVALID_ENUM.
#define GL_DEPTH_CLAMP 0x864F
#endif

// Calls X once for each entry with the return type, the name without its gl prefix, and the
// parameter types. The parameter types stay in their own parentheses so that their commas do not
// split them into further macro arguments. Write each signature exactly as GL defines it: lookup
// goes by name and yields an untyped pointer, so a wrong type here is not noticed at load time.
// Some entries are absent from certain contexts: DepthRange takes doubles and belongs to desktop
// GL, while GLES has DepthRangef, and the debug message calls are core only from GL 4.3. Every
// line but the last needs its trailing backslash.
#define TAMRO_GL_FUNCS(X)                                                                                    \
    X(const GLubyte*, GetString, (GLenum))                                                                   \
    X(const GLubyte*, GetStringi, (GLenum, GLuint))                                                          \
    X(void, GetIntegerv, (GLenum, GLint*))                                                                   \
    X(void, GetFloatv, (GLenum, GLfloat*))                                                                   \
    X(GLenum, GetError, (void))                                                                              \
    X(void, Enable, (GLenum))                                                                                \
    X(GLboolean, IsEnabled, (GLenum))                                                                        \
    X(void, GetTexParameteriv, (GLenum, GLenum, GLint*))                                                     \
    X(void, Disable, (GLenum))                                                                               \
    X(void, DepthFunc, (GLenum))                                                                             \
    X(void, DepthMask, (GLboolean))                                                                          \
    X(void, DepthRange, (GLdouble, GLdouble))                                                                \
    X(void, DepthRangef, (GLfloat, GLfloat))                                                                 \
    X(void, BlendFunc, (GLenum, GLenum))                                                                     \
    X(void, PolygonOffset, (GLfloat, GLfloat))                                                               \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                                      \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                                       \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                                \
    X(void, Clear, (GLbitfield))                                                                             \
    X(void, Flush, (void))                                                                                   \
    X(void, Finish, (void))                                                                                  \
    X(void, GenTextures, (GLsizei, GLuint*))                                                                 \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                                        \
    X(void, BindTexture, (GLenum, GLuint))                                                                   \
    X(void, ActiveTexture, (GLenum))                                                                         \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))        \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                          \
    X(void, TexParameterf, (GLenum, GLenum, GLfloat))                                                        \
    X(void, GenerateMipmap, (GLenum))                                                                        \
    X(void, PixelStorei, (GLenum, GLint))                                                                    \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                             \
    X(void, ReadBuffer, (GLenum))                                                                            \
    X(GLuint, CreateShader, (GLenum))                                                                        \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                             \
    X(void, CompileShader, (GLuint))                                                                         \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                           \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                          \
    X(GLuint, CreateProgram, (void))                                                                         \
    X(void, AttachShader, (GLuint, GLuint))                                                                  \
    X(void, DetachShader, (GLuint, GLuint))                                                                  \
    X(void, DeleteShader, (GLuint))                                                                          \
    X(void, LinkProgram, (GLuint))                                                                           \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                                             \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                          \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                         \
    X(void, DeleteProgram, (GLuint))                                                                         \
    X(void, UseProgram, (GLuint))                                                                            \
    X(GLint, GetAttribLocation, (GLuint, const GLchar*))                                                     \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                                    \
    X(void, Uniform1i, (GLint, GLint))                                                                       \
    X(void, Uniform1f, (GLint, GLfloat))                                                                     \
    X(void, EnableVertexAttribArray, (GLuint))                                                               \
    X(void, DisableVertexAttribArray, (GLuint))                                                              \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                   \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                                  \
    X(void, BindBuffer, (GLenum, GLuint))                                                                    \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                           \
    X(void, GenVertexArrays, (GLsizei, GLuint*))                                                             \
    X(void, BindVertexArray, (GLuint))                                                                       \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                            \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                            \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                             \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                                    \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                               \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                                   \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                       \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                              \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                            \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                                   \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                              \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                         \
    X(void, RenderbufferStorageMultisample, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))                     \
    X(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))   \
    X(void, GenQueries, (GLsizei, GLuint*))                                                                  \
    X(void, BeginQuery, (GLenum, GLuint))                                                                    \
    X(void, EndQuery, (GLenum))                                                                              \
    X(void, GetQueryObjectiv, (GLuint, GLenum, GLint*))                                                      \
    X(void, GetQueryObjectui64v, (GLuint, GLenum, GLuint64*))                                                \
    X(void, DebugMessageControl, (GLenum, GLenum, GLenum, GLsizei, const GLuint*, GLboolean))                \
    X(void, DebugMessageCallback, (GLDEBUGPROC, const void*))

// The members have no initial values. The global gl starts out null because it has static storage,
// but a GlFuncs made as a local variable would hold garbage until filled. On Windows, looked-up
// pointers belong to the context that was current at the time, so a new context calls for loading
// again.
struct GlFuncs {
// Turns one entry into a pointer member: X(void, DepthMask, (GLboolean)) becomes void(APIENTRY*
// DepthMask)(GLboolean);. APIENTRY carries the calling convention, which is stdcall on 32-bit
// Windows; without it, calls there would unbalance the stack. The semicolon sits in the macro
// because the list puts nothing between its entries.
#define TAMRO_GL_MEMBER(ret, name, args) ret(APIENTRY* name) args;
    // Members come out in list order, so adding a line to the list is all it takes to add a member
    // here. The helper macro is dropped right after, while the list stays defined and can be
    // expanded again with a different X.
    TAMRO_GL_FUNCS(TAMRO_GL_MEMBER)
#undef TAMRO_GL_MEMBER
};

// The loaded entry points (all null before init).
extern GlFuncs gl;

// Looks a function up by name, then with "ARB" and "EXT" appended; logs a miss.
void* gl_load_proc(const char* name);
// Loads every entry point of GlFuncs; false when one that every context has is missing.
bool gl_load_all(void);
// Whether the context names the extension.
bool gl_has_extension(const char* name);
