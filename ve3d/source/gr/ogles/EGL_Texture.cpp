/*
 * Owns a GL texture and, for render targets, the framebuffer and depth buffer that go with it.
 * allocate() creates the storage, blt() uploads pixels into it, and deallocate() releases
 * everything and can be called repeatedly. While shadowing is on, blt() also notes each upload, so
 * that restore() can allocate the texture again and replay the uploads in order. Binding goes
 * through EGL_State, whose record must match GL, and both allocate() and blt() leave unit 0 active
 * with no texture bound.
 */
#include <gr/ogles/EGL_Texture.h>

#include <gr/GraphicsException.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/GlFunctions.h>
#include <lang/Debug.h>
#include <lang/Format.h>

namespace gr {

namespace {

// For compressed formats the type is 0, because compressed uploads take none.
struct GlPixelFormat {
  GLenum format;  // 0: GL cannot hold the format
  GLenum type;
};

GlPixelFormat glPixelFormatOf(const SurfaceFormat& format) {
  switch (format.type()) {
    case SurfaceFormat::R8G8B8:
    case SurfaceFormat::B8G8R8:
      return {GL_RGB, GL_UNSIGNED_BYTE};
    case SurfaceFormat::A8R8G8B8:
    case SurfaceFormat::A8B8G8R8:
      return {GL_RGBA, GL_UNSIGNED_BYTE};
    case SurfaceFormat::R5G6B5:
      return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case SurfaceFormat::P8:
    case SurfaceFormat::L8:
      return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case SurfaceFormat::A8L8:
      return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case SurfaceFormat::R4G4B4A4:
      return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case SurfaceFormat::R5G5B5A1:
      return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case SurfaceFormat::RGB_PVRTC_GL_2BPP:
      return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0};
    case SurfaceFormat::RGBA_PVRTC_GL_2BPP:
      return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0};
    case SurfaceFormat::RGB_PVRTC_GL_4BPP:
      return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0};
    case SurfaceFormat::RGBA_PVRTC_GL_4BPP:
      return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0};
    case SurfaceFormat::ETC1_RGB_4BPP:
      return {GL_ETC1_RGB8_OES, 0};
    default:
      lang::Debug::printf("Trying to create texture with undefined color format: %s\n", format.toString());
      return {0, 0};
  }
}

// How many times the larger side halves before it reaches 1: the last level of a full chain.
int fullChainLastLevel(int width, int height) {
  int levels = 0;
  // 256 x 64 gives 8, since 256 halves eight times; 100 gives 6 (50, 25, 12, 6, 3, 1).
  for (int side = width > height ? width : height; side > 1; side /= 2) ++levels;
  return levels;
}

int levelSide(int side, int level) {
  // The shorter side reaches 1 first and stays there: 64 at level 8 shifts to 0 and becomes 1.
  side >>= level;
  return side > 0 ? side : 1;
}

}  // namespace

EGL_Texture::EGL_Texture(EGL_Context* context, int width, int height, int mipLevels, SurfaceFormat format,
                         EGL_Palette* palette, int usage)
    : m_textureObject(0),
      m_framebuffer(0),
      m_renderbuffer(0),
      m_width(width),
      m_height(height),
      m_format(format),
      m_context(context),
      m_allocation{width, height, mipLevels, format, usage},
      m_restoring(false) {
  // m_allocation has to be filled before this call, as createRenderTarget() takes its size from
  // it.
  allocate(context, width, height, mipLevels, format, palette, usage);
}

EGL_Texture::~EGL_Texture() {
  // The context is still used here, so it must outlive its textures.
  m_context->removeTexture(this);
  deallocate();
}

void EGL_Texture::allocate(EGL_Context*, int width, int height, int mipLevels, SurfaceFormat format,
                           EGL_Palette*, int usage) {
  // Releases what an earlier allocation left, which matters when restore() comes through here.
  deallocate();
  GLint maxSize = 0;
  gl().getIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Checked before any GL object is created, so throwing from the constructor, where no destructor
  // would run, leaks no texture name.
  if (maxSize < width || maxSize < height)
    lang::throwError(GraphicsException(lang::Format(
        "Texture is too large: {0}x{1}, maximum supported size: {2}x{3}", width, height, maxSize, maxSize)));

  EGL_State& state = EGL_State::sm_current;
  gl().genTextures(1, &m_textureObject);
  state.setActiveTexture(GL_TEXTURE0);
  state.bindTexture(m_textureObject);
  // Mipmapped filtering only with the whole chain down to 1 x 1, else the texture is incomplete.
  bool fullChain = mipLevels == fullChainLastLevel(width, height);
  // mipLevels is the index of the last level, not a count: 0 means the base level alone, and 256 x
  // 256 needs 8 for a full chain.
  gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, fullChain ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Compressed levels get their storage as they are uploaded.
  GlPixelFormat pixelFormat = glPixelFormatOf(format);
  if (pixelFormat.format != 0 && !format.isCompressed()) {
    // The null data only reserves storage; the contents are undefined until blt() fills them.
    for (int level = 0; level <= mipLevels; ++level)
      gl().texImage2D(GL_TEXTURE_2D, level, pixelFormat.format, levelSide(width, level),
                      levelSide(height, level), 0, pixelFormat.format, pixelFormat.type, nullptr);
  }
  // Has to run while the texture is still bound, because the wrap modes set in there apply to the
  // bound texture.
  if (usage & Context::USAGE_RENDER_TARGET) createRenderTarget();
  state.bindTexture(0);
  // Drawing into a render target, or sampling lower levels, would go past the record.
  const bool recorded = mipLevels == 0 && !(usage & Context::USAGE_RENDER_TARGET);
  m_coverage.reset(recorded ? new TexelCoverage(width, height, format) : nullptr);
}

void EGL_Texture::createRenderTarget() {
  const GlFunctions& f = gl();
  f.genFramebuffersOES(1, &m_framebuffer);
  f.bindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
  f.framebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_textureObject, 0);
  f.genRenderbuffersOES(1, &m_renderbuffer);
  f.bindRenderbufferOES(GL_RENDERBUFFER_OES, m_renderbuffer);
  // The depth buffer must have the same size as the colour texture, or the framebuffer is
  // incomplete in OpenGL ES 1.x.
  f.renderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_allocation.width,
                           m_allocation.height);
  f.framebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                               m_renderbuffer);
  f.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  EGL_State& state = EGL_State::sm_current;
  const float magenta[4] = {1.f, 0.f, 1.f, 1.f};
  // A clear leaves the depth buffer untouched while the depth mask is off.
  state.setDepthMask(true);
  state.setClearColor(magenta);
  f.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  state.setDepthMask(false);
  f.bindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
  // Returns to the screen's framebuffer, so that later draws do not land in this texture.
  f.bindFramebufferOES(GL_FRAMEBUFFER_OES, EAGLBackbufferFrameBuffer);
}

void EGL_Texture::deallocate() {
  EGL_State& state = EGL_State::sm_current;
  const GlFunctions& f = gl();
  if (m_textureObject) {
    state.bindTexture(0);
    f.deleteTextures(1, &m_textureObject);
    // GL drops a deleted texture from every unit it was bound to; the record must too, or a new texture given
    // the same name would never be bound there.
    for (unsigned int& bound : state.m_boundTexture)
      if (bound == m_textureObject) bound = 0;
    // Cleared only after the loop, which still compares against the old name. A zero name makes
    // another deallocate() skip this part.
    m_textureObject = 0;
  }
  if (m_renderbuffer) {
    f.deleteRenderbuffersOES(1, &m_renderbuffer);
    m_renderbuffer = 0;
  }
  if (m_framebuffer) {
    f.deleteFramebuffersOES(1, &m_framebuffer);
    m_framebuffer = 0;
  }
}

void EGL_Texture::blt(int x, int y, const void* data, int pitch, int level, int width, int height,
                      const SurfaceFormat& format, const void*, const SurfaceFormat& paletteFormat) {
  // During a replay nothing is noted, since that would append to the very list restore() is
  // walking through.
  if (m_context->isTextureShadowingEnabled() && !m_restoring)
    m_shadowCopies.add(
        new ShadowingSurfaceData(x, y, data, pitch, level, width, height, format, paletteFormat));
  EGL_State& state = EGL_State::sm_current;
  state.setActiveTexture(GL_TEXTURE0);
  state.bindTexture(m_textureObject);
  GlPixelFormat pixelFormat = glPixelFormatOf(format);
  if (format.isCompressed()) {
    // Defines the whole level at once, so x and y play no part for compressed data.
    gl().compressedTexImage2D(GL_TEXTURE_2D, level, pixelFormat.format, width, height, 0,
                              format.getMemoryUsage(width, height), data);
  } else {
    // Rows are read without padding: a row of 3 RGB pixels takes 9 bytes, where GL's default
    // alignment of 4 would step 12. The pitch is not passed to GL, so the rows must be packed.
    gl().pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().texSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, pixelFormat.format, pixelFormat.type, data);
  }
  state.bindTexture(0);
  // The record covers the base level only.
  if (m_coverage && level == 0) m_coverage->record(x, y, data, format, width, height);
}

void EGL_Texture::restore() {
  allocate(m_context, m_allocation.width, m_allocation.height, m_allocation.mipLevels, m_allocation.format,
           nullptr, m_allocation.usage);
  // The order matters where uploads overlap, as the later one must end on top. Uploads made while
  // shadowing was off are not in the list.
  for (const lang::Ptr<ShadowingSurfaceData>& copy : m_shadowCopies) {
    m_restoring = true;
    blt(copy->x, copy->y, copy->data.data(), copy->pitch, copy->level, copy->width, copy->height,
        copy->format, nullptr, copy->paletteFormat);
    m_restoring = false;
  }
}

}  // namespace gr
