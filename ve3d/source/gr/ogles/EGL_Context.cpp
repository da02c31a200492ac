/*
 * Implements the OpenGL ES graphics context: it turns screen rectangles, matrices and 2D items
 * into GL state and batched draws, and creates textures, images, shaders and primitives. 2D calls
 * compute device positions on the CPU and hand them to m_batcher, so changes of viewport, target
 * or winding flush it first. Clears wait in two pending parts, colour apart from depth and
 * stencil, until something has to be drawn over them. Picture files go through PictureFile,
 * readLevel and uploadLevels in a format that convertToCompatibleSurfaceFormat picks for the
 * driver. The GL state is tracked in the shared EGL_State::sm_current.
 */
#include <gr/ogles/EGL_Context.h>

#include <gr/GraphicsException.h>
#include <gr/PVRTCDecoder.h>
#include <gr/ogles/EGL_Image.h>
#include <gr/ogles/EGL_Palette.h>
#include <gr/ogles/EGL_Primitive.h>
#include <gr/ogles/EGL_Shader.h>
#include <gr/ogles/EGL_Shader_Default.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/EGL_Texture.h>
#include <gr/ogles/GlFunctions.h>
#include <img/ImageReader.h>
#include <io/FileFormat.h>
#include <io/FileInputStream.h>
#include <io/PathName.h>
#include <lang/Debug.h>
#include <lang/Format.h>
#include <lang/Math.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>

unsigned int EAGLBackbufferFrameBuffer = 0;

namespace gr {

// placeOnScreen reads this for viewport and scissor boxes and setProjection for the turn, so after
// a change both the viewport and the projection have to be set again.
ScreenPlacement EAGLBackbufferPlacement;

namespace {

math::float4x4 turnAboutViewAxis(float halfTurns) {
  return math::float4x4(math::float3x3(math::float3(0.f, 0.f, 1.f), lang::Math::PI * halfTurns),
                        math::float3(0.f, 0.f, 0.f));
}

// The turns from the portrait framebuffer to the screen of each orientation.
const math::float4x4 rot90 = turnAboutViewAxis(-0.5f);
const math::float4x4 rot180 = turnAboutViewAxis(1.f);
const math::float4x4 rot270 = turnAboutViewAxis(0.5f);

// The placement's turn in clip space: a quarter turn clockwise takes (x, y) to (y, -x).
math::float4x4 placementTurn(int quarterTurns) {
  static const float cosines[4] = {1, 0, -1, 0};
  // The sine is the cosine of one quarter turn less: for 1 turn, c = cosines[1] = 0 and s =
  // cosines[0] = 1. Masking with 3 also takes counts outside 0 to 3, so -1 acts as 3.
  const float c = cosines[quarterTurns & 3], s = cosines[(quarterTurns + 3) & 3];
  math::float4x4 turn(1.f);
  turn(0, 0) = c;
  turn(0, 1) = s;
  turn(1, 0) = -s;
  turn(1, 1) = c;
  return turn;
}

// A point of the portrait picture (0 to 1 from its top left) on the picture turned clockwise.
math::float2 turnedPoint(float u, float v, int quarterTurns) {
  // Here y runs down, so one quarter turn takes the top left (0, 0) to the top right (1, 0).
  switch (quarterTurns & 3) {
    case 1:
      return math::float2(1 - v, u);
    case 2:
      return math::float2(1 - u, 1 - v);
    case 3:
      return math::float2(v, 1 - u);
    default:
      return math::float2(u, v);
  }
}

// Indexed by SharedShader in getSharedShader, so the order has to match that enum.
const char* const SHARED_SHADER_NAMES[] = {"sprite-plain", "sprite-alphaplain", "sprite", "sprite-alpha"};

bool g_softwareETC1Forced = false;

// Whether the driver's extension list holds name as a whole word.
bool hasExtension(const char* name) {
  const char* extensions = reinterpret_cast<const char*>(gl().getString(GL_EXTENSIONS));
  if (!extensions) return false;
  size_t length = std::strlen(name);
  // Goes on after a partial hit, since a longer name containing this one may come first in the
  // list.
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    bool startsWord = at == extensions || at[-1] == ' ';
    bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool isTwoBitsPerPixel(const SurfaceFormat& format) {
  return format.type() == SurfaceFormat::RGB_PVRTC_GL_2BPP ||
         format.type() == SurfaceFormat::RGBA_PVRTC_GL_2BPP;
}

// The uncompressed formats GL takes as they are, fewest bytes first.
const SurfaceFormat::SurfaceFormatType HELD_FORMATS[] = {
    SurfaceFormat::L8,       SurfaceFormat::A8L8,   SurfaceFormat::R5G6B5,  SurfaceFormat::R4G4B4A4,
    SurfaceFormat::R5G5B5A1, SurfaceFormat::B8G8R8, SurfaceFormat::A8B8G8R8};

// Bits of red, green, blue and alpha.
struct ChannelBits {
  explicit ChannelBits(const SurfaceFormatDesc& desc)
      : bits{std::bitset<32>(desc.redMask).count(), std::bitset<32>(desc.greenMask).count(),
             std::bitset<32>(desc.blueMask).count(), std::bitset<32>(desc.alphaMask).count()},
        grey(desc.redMask == desc.greenMask && desc.greenMask == desc.blueMask) {}

  bool any() const { return bits[0] + bits[1] + bits[2] + bits[3] > 0; }
  // Whether pixels of other convert into this layout without losing a bit of any channel.
  bool keepsAllOf(const ChannelBits& other) const {
    if (grey && !other.grey) return false;
    for (int i = 0; i < 4; ++i)
      if (bits[i] < other.bits[i]) return false;
    return true;
  }

  size_t bits[4];
  bool grey;  // one grey level for red, green and blue (or no colour at all)
};

bool isHeld(const SurfaceFormat& format) {
  return std::find(std::begin(HELD_FORMATS), std::end(HELD_FORMATS), format.type()) != std::end(HELD_FORMATS);
}

// The format GL holds pixels of format in: the format itself when GL takes it, else the smallest one that
// keeps every channel bit. Indices, floats and DXT blocks decode to 8 bits a channel. Formats without colours
// (depth, UNKNOWN) have none and stay as they are.
SurfaceFormat heldFormatFor(const SurfaceFormat& format) {
  if (isHeld(format)) return format;
  if (format.isPaletted() || format.isFloat() || format.isCompressed())
    return SurfaceFormat(SurfaceFormat::A8B8G8R8);
  const ChannelBits source(FORMATDESC[format.type()]);
  if (!source.any()) return format;
  // The first fit is the smallest. A source with 4 bits in each of four separate channels passes
  // over L8 and A8L8 (grey) and R5G6B5 (no alpha) and stops at R4G4B4A4.
  for (SurfaceFormat::SurfaceFormatType held : HELD_FORMATS)
    if (ChannelBits(FORMATDESC[held]).keepsAllOf(source)) return SurfaceFormat(held);
  return SurfaceFormat(SurfaceFormat::A8B8G8R8);
}

int roundUpTo32(int n) {
  return (n + 31) / 32 * 32;
}

// Reads the reader's next level into bits in format; PVRTC, which the reader hands out only as it is stored,
// is decoded here for a driver without it.
void readLevel(img::ImageReader& reader, unsigned char* bits, int pitch, int width, int height,
               const SurfaceFormat& format) {
  SurfaceFormat stored = reader.format();
  if (!stored.isPVRTC() || format == stored) {
    reader.readSurface(bits, pitch, width, height, format, nullptr, SurfaceFormat());
    return;
  }
  lang::Array<unsigned char> packed;
  packed.resize(stored.getMemoryUsage(width, height));
  reader.readSurface(packed.data(), stored.getMemoryUsage(width, 1), width, height, stored, nullptr,
                     SurfaceFormat());
  // The decoder gets no pitch, so bits must have room for tightly packed rows of 4 bytes a pixel;
  // convertToCompatibleSurfaceFormat picks A8B8G8R8 for this case.
  if (!decodePVRTCToA8B8G8R8(packed.data(), width, height, isTwoBitsPerPixel(stored), bits))
    lang::throwError(GraphicsException(lang::Format("Cannot decode PVRTC image of {0}x{1}", width, height)));
}

// A picture file open for loading, with the size, level count and stored format of its top level, and the
// format its colours are stored in: the colour map's for indices.
struct PictureFile {
  explicit PictureFile(const lang::String& name)
      : in(name),
        reader(new img::ImageReader(&in, io::guessFileFormat(name))),
        width(reader->surfaceWidth()),
        height(reader->surfaceHeight()),
        lastMipLevel(reader->mipLevels() - 1),
        stored(reader->format()),
        colors(stored.isPaletted() ? reader->colorMapFormat() : stored) {
    // The compressed formats left as they are here are those the driver decodes.
    const SurfaceFormat held = convertToCompatibleSurfaceFormat(colors);
    // heldFormatFor passes formats without colours through unchanged, so they arrive here neither
    // held nor compressed. Throwing now ends the load before a texture is made.
    if (!isHeld(held) && !held.isCompressed())
      lang::throwError(GraphicsException(
          lang::Format("Cannot draw {0}: its pixels ({1}) have no colours", name, colors.toString())));
  }

  // Has to stay declared before reader, which is given its address: members are built in this
  // order and destroyed in reverse.
  io::FileInputStream in;
  lang::Ptr<img::ImageReader> reader;
  const int width;
  const int height;
  // Number of levels below the top one: a file with 4 levels gives 3, which createTexture and
  // createImage receive as mipLevels.
  const int lastMipLevel;
  const SurfaceFormat stored;
  const SurfaceFormat colors;
};

}  // namespace

void setSoftwareETC1Forced(bool forced) {
  g_softwareETC1Forced = forced;
}

// Looks up the driver's extensions for ETC1 and PVRTC, so it needs a current GL context. Forced
// software ETC1 skips the lookup and yields R5G6B5.
SurfaceFormat convertToCompatibleSurfaceFormat(const SurfaceFormat& format) {
  switch (format.type()) {
    case SurfaceFormat::ETC1_RGB_4BPP:
      return !g_softwareETC1Forced && hasExtension("GL_OES_compressed_ETC1_RGB8_texture")
                 ? format
                 : SurfaceFormat(SurfaceFormat::R5G6B5);
    case SurfaceFormat::RGB_PVRTC_GL_2BPP:
    case SurfaceFormat::RGBA_PVRTC_GL_2BPP:
    case SurfaceFormat::RGB_PVRTC_GL_4BPP:
    case SurfaceFormat::RGBA_PVRTC_GL_4BPP:
      return hasExtension("GL_IMG_texture_compression_pvrtc") ? format
                                                              : SurfaceFormat(SurfaceFormat::A8B8G8R8);
    default:
      return heldFormatFor(format);
  }
}

Context* EGL_createContext(int width, int height, Context::OrientationType orientation, void (*present)()) {
  // Owned here until the shaders exist, so that a throw from createShaders frees the context;
  // after that the caller owns it.
  std::unique_ptr<EGL_Context> context(new EGL_Context(width, height, orientation, present));
  createShaders(context.get());
  return context.release();
}

// Construction, state and frame

EGL_Context::EGL_Context(int width, int height, OrientationType orientation, void (*present)())
    : m_batcher(this),
      m_worldTm(1.f),
      m_viewTm(1.f),
      m_projTm(1.f),
      m_worldViewTm(1.f),
      m_customModelTm(1.f),
      m_viewport(-32000, -32000, 32000, 32000),
      m_width(0),
      m_height(0),
      m_nativeWidth(width),
      m_nativeHeight(height),
      m_frontFace(GL_CW),
      m_customModelTmEnabled(false),
      m_worldViewDirty(false),
      m_orientation(ORIENTATION_0),
      m_renderTarget(nullptr),
      m_time(0.f),
      m_fovScaleBias(1.f, 0.f),
      m_presentFunc(present),
      m_boneMatrices(nullptr),
      m_boneMatrixCount(0),
      m_pixelSaving(true) {
  EGL_State& state = EGL_State::sm_current;
  state.setFrontFace(GL_CW);
  state.setEnabled(GL_DEPTH_TEST, true);
  // m_width and m_height are still 0, so a nonzero size passes the early return and sets the first
  // viewport; setOrientation sets it again only for a turned screen.
  EGL_Context::reset(width, height);
  EGL_Context::setOrientation(orientation);
}

EGL_Context::~EGL_Context() {
  // The batch goes first, as it may still refer to the shaders and primitives released below.
  m_batcher.reset();
  for (lang::Ptr<Shader>& shader : m_sharedShaders) shader = nullptr;
  m_dynamicPrimitives.clear();
  m_shaderTemplates.clear();
  // A later context finds no capability recorded and enables what it needs again.
  EGL_State::sm_current.forgetCapabilities();
  EGL_State::sm_defaults.forgetCapabilities();
}

// m_width and m_height describe the portrait framebuffer: at 320 by 480, a screen turned by a
// quarter is 480 wide and 320 high.
int EGL_Context::width() const {
  return m_orientation == ORIENTATION_90 || m_orientation == ORIENTATION_270 ? m_height : m_width;
}

int EGL_Context::height() const {
  return m_orientation == ORIENTATION_90 || m_orientation == ORIENTATION_270 ? m_width : m_height;
}

void EGL_Context::setNativeSize(int width, int height) {
  m_nativeWidth = width;
  m_nativeHeight = height;
}

void EGL_Context::reset(int width, int height) {
  if (width == m_width && height == m_height) return;
  drawPendingClear(true);  // made for the old screen
  m_width = width;
  m_height = height;
  setWholeViewport();
}

void EGL_Context::setOrientation(OrientationType orientation) {
  if (orientation == m_orientation) return;
  drawPendingClear(true);  // made for the old screen
  m_orientation = orientation;
  setWholeViewport();
}

void EGL_Context::setWholeViewport() {
  setViewport(Rect(0, 0, width(), height()));
}

// Maps a rectangle of the turned screen onto the portrait framebuffer, with y still running down.
// With a 320 by 480 framebuffer and ORIENTATION_90, h is 320 and (0, 0, 100, 50) becomes (270, 0,
// 320, 100): the screen's top left lies at the portrait top right.
Rect EGL_Context::toPortrait(const Rect& r) const {
  const int w = width();
  const int h = height();
  switch (m_orientation) {
    case ORIENTATION_90:
      return Rect(h - r.bottom, r.left, h - r.top, r.right);
    case ORIENTATION_180:
      return Rect(w - r.right, h - r.bottom, w - r.left, h - r.top);
    case ORIENTATION_270:
      return Rect(r.top, w - r.right, r.bottom, w - r.left);
    default:
      return r;
  }
}

EGL_Context::GlBox EGL_Context::toGlBox(const Rect& r) const {
  if (m_renderTarget)
    return {r.left, m_renderTarget->height() - r.bottom, r.right - r.left, r.bottom - r.top};
  Rect p = toPortrait(r);
  // GL counts y from the bottom: in a framebuffer 480 high, a portrait rectangle from 0 to 100
  // starts at 380.
  return placeOnScreen({p.left, m_height - p.bottom, p.right - p.left, p.bottom - p.top});
}

// Moves a box of the portrait framebuffer to where the window shows it. With a 320 by 480
// framebuffer placed at (0, 0) as 480 by 320 and one quarter turn, the box {0, 380, 100, 100} gets
// the corners a = (1, 0) and b = (0.79, 0.31) and comes out as {380, 220, 100, 100}.
EGL_Context::GlBox EGL_Context::placeOnScreen(const GlBox& portrait) const {
  const ScreenPlacement& place = EAGLBackbufferPlacement;
  if (place.width <= 0 || place.height <= 0 || m_width <= 0 || m_height <= 0) return portrait;
  // The box's corners from the picture's top left, turned, then scaled into the placement's box.
  const float w = float(m_width), h = float(m_height);
  const math::float2 a =
      turnedPoint(portrait.x / w, 1 - (portrait.y + portrait.height) / h, place.quarterTurns);
  const math::float2 b =
      turnedPoint((portrait.x + portrait.width) / w, 1 - portrait.y / h, place.quarterTurns);
  // Edges are rounded rather than sizes, so boxes that touch before scaling still touch after it;
  // min and max sort corners that the turn has swapped.
  const int left = place.x + int(std::lround(std::min(a.x, b.x) * place.width));
  const int right = place.x + int(std::lround(std::max(a.x, b.x) * place.width));
  const int bottom = place.y + int(std::lround((1 - std::max(a.y, b.y)) * place.height));
  const int top = place.y + int(std::lround((1 - std::min(a.y, b.y)) * place.height));
  return {left, bottom, right - left, top - bottom};
}

void EGL_Context::beginScene() {
  // Sends the stored viewport through toGlBox again, so that a placement changed since the last
  // frame takes effect.
  if (!m_renderTarget) setViewport(m_viewport);
}

void EGL_Context::setViewport(const Rect& rect) {
  m_batcher.flush();
  m_viewport = rect;
  GlBox box = toGlBox(rect);
  EGL_State::sm_current.setViewport(box.x, box.y, box.width, box.height);
}

void EGL_Context::setClipRect(const Rect& rect) {
  EGL_State& state = EGL_State::sm_current;
  state.setEnabled(GL_SCISSOR_TEST, true);
  GlBox box = toGlBox(rect);
  state.setScissor(box.x, box.y, box.width, box.height);
}

void EGL_Context::setRenderTarget(Texture* target) {
  // The batch and both pending clears belong to the surface still bound. They must be drawn before
  // m_renderTarget changes, because toGlBox takes the height and the turn from it.
  m_batcher.flush();
  drawPendingClear(true);
  m_renderTarget = target;
  unsigned int framebuffer =
      target ? static_cast<EGL_Texture*>(target)->framebufferObject() : EAGLBackbufferFrameBuffer;
  gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  setViewport(target ? Rect(0, 0, target->width(), target->height()) : Rect(0, 0, width(), height()));
}

// The turn goes into the matrix at the time of the call, so the projection has to be set again
// after the orientation, the placement or the render target changes.
void EGL_Context::setProjection(const math::float4x4& projection) {
  EGL_State& state = EGL_State::sm_current;
  state.selectMatrixMode(GL_PROJECTION);
  // The screen is turned after the projection, in clip space; a render target is never turned.
  m_projTm = projection;
  if (!m_renderTarget) {
    if (m_orientation == ORIENTATION_90)
      m_projTm = rot90 * projection;
    else if (m_orientation == ORIENTATION_180)
      m_projTm = rot180 * projection;
    else if (m_orientation == ORIENTATION_270)
      m_projTm = rot270 * projection;
    // Then as the window shows the screen.
    if (EAGLBackbufferPlacement.quarterTurns & 3)
      m_projTm = placementTurn(EAGLBackbufferPlacement.quarterTurns) * m_projTm;
  }
  state.loadMatrix(m_projTm);
}

void EGL_Context::setOrthographicProjection() {
  // The identity is enough because 2D positions are already computed in device coordinates;
  // setProjection still adds the screen's turn.
  setProjection(math::float4x4(1.f));
}

void EGL_Context::setPerspectiveProjection(float horizontalFov, float front, float back, float aspect) {
  math::float4x4 projection;
  projection.setPerspectiveProjection(horizontalFov, front, back, aspect);
  setProjection(projection);
}

// Only marks the product as stale; GL gets the new matrix at the next applyModelViewMatrix.
void EGL_Context::setWorldMatrix(const math::float4x4& m) {
  m_worldTm = m;
  m_worldViewDirty = true;
}

void EGL_Context::setViewMatrix(const math::float4x4& m) {
  m_viewTm = m;
  m_worldViewDirty = true;
}

void EGL_Context::applyViewMatrix() {
  EGL_State& state = EGL_State::sm_current;
  state.selectMatrixMode(GL_MODELVIEW);
  state.loadMatrix(m_viewTm);
}

// Folds a scale (x) and an offset (y, z, w) into the matrix, so a vertex p is drawn as world-view
// * (scale * p + offset): with scale 2 and offset 1, a stored 3 stands for 7. The product is
// computed again only after one of its two matrices was set.
void EGL_Context::applyModelViewMatrix(const math::float4& scaleBias) {
  if (m_worldViewDirty) {
    m_worldViewTm = m_viewTm * m_worldTm;
    m_worldViewDirty = false;
  }
  const math::float4x4& w = m_worldViewTm;
  math::float4x4 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = scaleBias.x * w(i, j);
    m(i, 3) = w(i, 0) * scaleBias.y + w(i, 1) * scaleBias.z + w(i, 2) * scaleBias.w + w(i, 3);
  }
  EGL_State& state = EGL_State::sm_current;
  state.selectMatrixMode(GL_MODELVIEW);
  state.loadMatrix(m);
}

void EGL_Context::flipWindingOrder() {
  // Triangles batched so far were wound for the old front face, so they are drawn before it
  // changes.
  m_batcher.flush();
  m_frontFace = m_frontFace == GL_CCW ? GL_CW : GL_CCW;
  EGL_State::sm_current.setFrontFace(m_frontFace);
}

namespace {

// Rectangles that do not overlap give edges that meet or cross over, which isEmpty counts as
// empty.
Rect intersection(const Rect& a, const Rect& b) {
  return Rect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom));
}

bool isEmpty(const Rect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// An empty inner rectangle lies in any outer one, so a clear of no area counts as covered.
bool contains(const Rect& outer, const Rect& inner) {
  return isEmpty(inner) || (outer.left <= inner.left && outer.top <= inner.top &&
                            outer.right >= inner.right && outer.bottom >= inner.bottom);
}

// Whether a quad of device corners (top-left, top-right, bottom-left, bottom-right) is upright and covers
// the centre of every pixel of a viewport width x height pixels large. Its edges may fall a quarter pixel
// inside the viewport's, so that rounding in the device positions of an exact fit does not count.
bool coversViewport(const math::float3* quad, int width, int height) {
  const math::float3 &topLeft = quad[0], &topRight = quad[1], &bottomLeft = quad[2], &bottomRight = quad[3];
  const bool upright = topLeft.x == bottomLeft.x && topRight.x == bottomRight.x && topLeft.y == topRight.y &&
                       bottomLeft.y == bottomRight.y;
  // A pixel is 2 / width wide in device units, so a quarter of it is 0.5 / width. At width 320 the
  // limit is 0.9984, still outside the last pixel centre at 0.9969; min and max below let mirrored
  // quads pass too.
  const float edgeX = 1.f - 0.5f / float(width), edgeY = 1.f - 0.5f / float(height);
  return upright && std::min(topLeft.x, topRight.x) <= -edgeX && std::max(topLeft.x, topRight.x) >= edgeX &&
         std::min(topLeft.y, bottomLeft.y) <= -edgeY && std::max(topLeft.y, bottomLeft.y) >= edgeY;
}

}  // namespace

void EGL_Context::clear(unsigned int color, bool target, bool depth, bool stencil) {
  m_batcher.flush();
  // A clear covers only the clip.
  setClipRect(m_renderState2D.clip);
  EGL_State& state = EGL_State::sm_current;
  const Rect& clip = m_renderState2D.clip;
  if (target) {
    // Comes before the new colour is stored, since it may have to draw the older clear, which
    // still reads m_pendingClearColor.
    replacePendingClear(m_pendingColorClear, {GL_COLOR_BUFFER_BIT, clip});
    getColorF(color, m_pendingClearColor);
  }
  if (depth || stencil) {
    replacePendingClear(m_pendingDepthClear,
                        {(depth ? GL_DEPTH_BUFFER_BIT : 0u) | (stencil ? GL_STENCIL_BUFFER_BIT : 0u), clip});
    // As the clear leaves depth writes: shaders that write depth switch them on in their pass set-up.
    if (depth) state.setDepthMask(false);
  }
  if (!m_pixelSaving) drawPendingClear(true);
}

// The older clear may be dropped only if the new one takes in all its buffers and all its area. A
// stencil-only clear after a depth clear does not, so the depth clear is drawn first.
void EGL_Context::replacePendingClear(PendingClear& pending, const PendingClear& replacement) {
  const bool covered = (replacement.buffers & pending.buffers) == pending.buffers &&
                       contains(clearedArea(replacement.clip), clearedArea(pending.clip));
  if (!covered) drawClear(pending);
  pending = replacement;
}

// Cuts the clip to the surface, so a clip reaching past the edges compares the same as one ending
// at them.
Rect EGL_Context::clearedArea(const Rect& clip) const {
  const Rect surface =
      m_renderTarget ? Rect(m_renderTarget->width(), m_renderTarget->height()) : Rect(width(), height());
  return intersection(clip, surface);
}

void EGL_Context::setPixelSavingEnabled(bool enabled) {
  m_batcher.flush();
  drawPendingClear(true);
  m_pixelSaving = enabled;
}

// Takes the colour clear out of the pending state and draws it, with the depth and stencil part if
// testsDepth is set. Otherwise that part stays pending for a later draw that needs it.
void EGL_Context::drawPendingClear(bool testsDepth) {
  PendingClear clear = m_pendingColorClear;
  m_pendingColorClear = PendingClear();
  if (testsDepth) {
    // One call where both parts have the same clip.
    if (m_pendingDepthClear.clip == clear.clip || !clear.buffers) {
      // With no colour clear pending this leaves the depth part alone, clip included; with neither
      // pending the buffers stay 0 and drawClear does nothing.
      clear = {clear.buffers | m_pendingDepthClear.buffers, m_pendingDepthClear.clip};
    } else {
      drawClear(m_pendingDepthClear);
    }
    m_pendingDepthClear = PendingClear();
  }
  drawClear(clear);
}

// Drops the pending colour clear when the first quad overwrites all of it: the quad does not
// blend, covers the viewport, and viewport and clip together take in the cleared area. An opaque
// quad under a smaller clip still needs the clear around it. firstQuad is read as four corners,
// and only if blends is false.
void EGL_Context::drawPendingClearUnder(const math::float3* firstQuad, const Rect& clip, bool blends) {
  if (!blends &&
      coversViewport(firstQuad, m_viewport.right - m_viewport.left, m_viewport.bottom - m_viewport.top) &&
      contains(intersection(m_viewport, clearedArea(clip)), clearedArea(m_pendingColorClear.clip)))
    m_pendingColorClear = PendingClear();
  drawPendingClear(false);
}

void EGL_Context::drawClear(const PendingClear& clear) {
  if (!clear.buffers) return;
  // The scissor stays at this clip, so a draw that follows has to set its own clip after the
  // clear.
  setClipRect(clear.clip);
  EGL_State& state = EGL_State::sm_current;
  if (clear.buffers & GL_COLOR_BUFFER_BIT) state.setClearColor(m_pendingClearColor);
  const bool depth = (clear.buffers & GL_DEPTH_BUFFER_BIT) != 0;
  // GL clears depth only while depth writes are on; they go off again to match the state clear()
  // left.
  if (depth) state.setDepthMask(true);
  gl().clear(clear.buffers);
  if (depth) state.setDepthMask(false);
}

void EGL_Context::present() {
  m_batcher.flush();
  // A depth clear still waiting does not change the picture shown, so it is kept for the next draw
  // that tests depth.
  drawPendingClear(false);
  if (m_presentFunc) m_presentFunc();
}

void EGL_Context::getColorF(uint32_t color, float rgba[4]) {
  SurfaceFormat(SurfaceFormat::A32B32G32R32F)
      .copyPixels(rgba, SurfaceFormat(), nullptr, SurfaceFormat(SurfaceFormat::A8R8G8B8), &color,
                  SurfaceFormat(), nullptr, 1);
}

// 2D drawing

math::float2 EGL_Context::placeCorner(float x, float y, float u, float v) const {
  const RenderState2D& rs = m_renderState2D;
  // The corner turns about the pivot and is then moved. With x, y and translation 0, pivot (10,
  // 10) and rotation {0, 1, -1, 0}, the corner (20, 0) has du = 10 and dv = -10 and lands at (20,
  // 20).
  float du = u - rs.pivot[0];
  float dv = v - rs.pivot[1];
  return math::float2(x + rs.translation[0] + rs.pivot[0] + rs.rotation[0] * du + rs.rotation[2] * dv,
                      y + rs.translation[1] + rs.pivot[1] + rs.rotation[1] * du + rs.rotation[3] * dv);
}

EGL_Context::ScreenToDevice EGL_Context::screenToDevice() const {
  // Device coordinates span 2 units across the screen, so 480 pixels at scale 1 give 2 / 480 a
  // pixel; y is negated since it runs down on the screen and up in GL.
  return {2.f * m_renderState2D.scale[0] / float(width()), -2.f * m_renderState2D.scale[1] / float(height())};
}

// Compares the bounds of the points with the device square, so a turned item near a corner may
// pass though none of it shows. A count of 0 returns true.
bool EGL_Context::isOffScreen(const math::float3* positions, int count) {
  float minX = 3.4028235e38f, maxX = -3.4028235e38f, minY = 3.4028235e38f, maxY = -3.4028235e38f;
  for (int i = 0; i < count; ++i) {
    const math::float3& p = positions[i];
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  return maxX < -1.f || maxY < -1.f || minX >= 1.f || minY >= 1.f;
}

// Corners go top left, top right, bottom left, bottom right, the order coversViewport reads. Both
// arrays are filled even when the result is false.
bool EGL_Context::placeRect(int x, int y, int w, int h, math::float2 screen[4],
                            math::float3 device[4]) const {
  const float corners[4][2] = {{0.f, 0.f}, {float(w), 0.f}, {0.f, float(h)}, {float(w), float(h)}};
  const ScreenToDevice toDevice = screenToDevice();
  for (int i = 0; i < 4; ++i) {
    screen[i] = placeCorner(float(x), float(y), corners[i][0], corners[i][1]);
    device[i] = toDevice(screen[i].x, screen[i].y);
  }
  return !isOffScreen(device, 4);
}

Shader* EGL_Context::coloredItemShader(uint32_t color, math::float4& rgba255) {
  float rgba[4];
  getColorF(color, rgba);
  rgba255 = math::float4(rgba[0] * 255.f, rgba[1] * 255.f, rgba[2] * 255.f, rgba[3] * 255.f);
  // Both the colour's alpha and alphaFactor must be exactly 1 for the plain shader; an alpha byte
  // of 0xFE already picks the other one.
  bool opaque = rgba[3] == 1.f && m_renderState2D.alphaFactor == 1.f;
  return getSharedShader(opaque ? SHADER_SPRITE_PLAIN : SHADER_SPRITE_ALPHAPLAIN);
}

void EGL_Context::fillRect2D(unsigned int color, int x, int y, int width, int height) {
  math::float2 screen[4];
  math::float3 positions[4];
  if (!placeRect(x, y, width, height, screen, positions)) return;
  math::float4 rgba;
  Shader* shader = coloredItemShader(color, rgba);
  const math::float4 colors[4] = {rgba, rgba, rgba, rgba};
  m_batcher.render(EGL_RenderBatcher::COLORED_QUADS, shader, positions, nullptr, colors, nullptr, 1);
}

void EGL_Context::drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int width) {
  const float dx = float(x1 - x0);
  const float dy = float(y1 - y0);
  // A line without length has no direction, and the divisions by length below would divide by
  // zero.
  if (dx == 0.f && dy == 0.f) return;
  math::float3 positions[2];
  const ScreenToDevice toDevice = screenToDevice();
  for (int i = 0; i < 2; ++i) {
    math::float2 screen = placeCorner(float(x0), float(y0), i * dx, i * dy);
    positions[i] = toDevice(screen.x, screen.y);
  }
  if (isOffScreen(positions, 2)) return;
  math::float4 rgba;
  Shader* shader = coloredItemShader(color, rgba);
  const math::float4 colors[2] = {rgba, rgba};
  // Scaled across the line's direction: a horizontal line by the vertical scale and vice versa.
  const float length = std::sqrt(dx * dx + dy * dy);
  const float nx = dx / length;
  const float ny = dy / length;
  // The squared direction weights the two scales: width 3 with scale[0] = 2 and scale[1] = 1 gives
  // 3 for a horizontal line, 6 for a vertical one and 4 for a diagonal.
  int lineWidth =
      int(float(width) * (nx * nx * m_renderState2D.scale[1] + ny * ny * m_renderState2D.scale[0]));
  if (lineWidth < 1) lineWidth = 1;
  m_batcher.render(EGL_RenderBatcher::LINES, shader, positions, nullptr, colors, nullptr, lineWidth);
}

void EGL_Context::texturizeRect2D(Image* image, const math::float4& uv, int x, int y, int width, int height) {
  math::float2 screen[4];
  math::float3 positions[4];
  if (!placeRect(x, y, width, height, screen, positions)) return;
  // The pattern is anchored to the screen: coordinates come from screen positions.
  Texture* texture = image->getTexture();
  // The share of the texture the image fills: 100 of 128 texels is 0.78. Coordinates grow by 1
  // every usedX * uv.x screen pixels, shifted by uv.z, so neighbouring rectangles continue one
  // pattern; uv.x and uv.y must not be 0.
  const float usedX = float(image->width()) / float(texture->width());
  const float usedY = float(image->height()) / float(texture->height());
  math::float2 textureCoordinates[4];
  for (int i = 0; i < 4; ++i)
    textureCoordinates[i] =
        math::float2((screen[i].x + uv.z) / (usedX * uv.x), (screen[i].y + uv.w) / (usedY * uv.y));
  m_batcher.render(EGL_RenderBatcher::TEXTURED_QUADS, image->getShader(), positions, textureCoordinates,
                   nullptr, image, 1);
}

Shader* EGL_Context::getSharedShader(SharedShader which) {
  lang::Ptr<Shader>& shader = m_sharedShaders[which];
  if (!shader) shader = createShader(io::PathName(m_shaderPath, SHARED_SHADER_NAMES[which]).path(), 0);
  return shader;
}

// Resources

Shader* EGL_Context::createShader(const lang::String& name, int) {
  // Only the last part of the name counts, so a template is found under any path. Each call hands
  // out a clone, not the template itself; an unknown name throws.
  lang::String baseName(io::PathName(name).basename());
  for (const lang::Ptr<EGL_Shader>& shader : m_shaderTemplates)
    if (shader->name() == baseName) return shader->clone();
  lang::throwError(GraphicsException(lang::Format("Shader template {0} not found", name)));
}

void EGL_Context::addShaderTemplate(Shader* shader) {
  // The cast does not check, so shader must be an EGL_Shader. Of two templates with one name,
  // createShader finds the one added first.
  m_shaderTemplates.add(static_cast<EGL_Shader*>(shader));
}

Palette* EGL_Context::createPalette(int entries) {
  return new EGL_Palette(entries);
}

Texture* EGL_Context::createTexture(int width, int height, int mipLevels, const SurfaceFormat& format,
                                    Palette* palette, int usage) {
  std::unique_ptr<EGL_Texture> texture(new EGL_Texture(this, width, height, mipLevels,
                                                       convertToCompatibleSurfaceFormat(format),
                                                       static_cast<EGL_Palette*>(palette), usage));
  statistics.allocatedTextures += 1;
  // Counts the top level only; uploadLevels adds the smaller ones when the texture is loaded from
  // a file.
  statistics.allocatedTextureMemory += texture->format().getMemoryUsage(width, height);
  // Kept as a plain pointer for hibernateContext and resumeContext to walk, so removeTexture has
  // to be called before the texture is destroyed.
  m_textures.add(texture.get());
  return texture.release();
}

void EGL_Context::removeTexture(Texture* texture) {
  for (int i = m_textures.size() - 1; i >= 0; --i)
    if (m_textures[i] == texture) m_textures.remove(i);
}

Image* EGL_Context::createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                                Palette* palette) {
  EGL_Image* image =
      new EGL_Image(this, width, height, mipLevels, convertToCompatibleSurfaceFormat(format), palette);
  statistics.allocatedImages += 1;
  statistics.allocatedImageMemory += image->format().getMemoryUsage(width, height);
  return image;
}

template <class Resource>
void EGL_Context::uploadLevels(img::ImageReader& reader, Resource& resource, const SurfaceFormat& format,
                               int32_t& memoryCounter) {
  lang::Array<unsigned char> buffer;
  for (int level = 0; level < reader.mipLevels(); ++level) {
    // The reader gives the size of its current level and readLevel moves it on to the next, so
    // both sizes must be taken before the read.
    const int width = reader.surfaceWidth();
    const int height = reader.surfaceHeight();
    const int bytes = format.getMemoryUsage(width, height);
    buffer.resize(0);
    buffer.resize(bytes > 32 ? bytes : 32);
    const int pitch = format.getMemoryUsage(width, 1);
    readLevel(reader, buffer.data(), pitch, width, height, format);
    resource.blt(0, 0, buffer.data(), pitch, level, width, height, format, nullptr, SurfaceFormat());
    if (level > 0) memoryCounter += bytes;
  }
}

Texture* EGL_Context::createTexture(const lang::String& name) {
  PictureFile file(name);
  // Paletted pictures are made in their colour map's format, hence no palette here. The unique_ptr
  // frees the texture if a level fails to load.
  std::unique_ptr<Texture> texture(
      createTexture(file.width, file.height, file.lastMipLevel, file.colors, nullptr, USAGE_STATIC));
  texture->setName(name);
  const SurfaceFormat format = texture->format();
  lang::Debug::printf("Loading texture %s: %dx%d %s (as %s) mips: %d\n", name.c_str(), file.width,
                      file.height, file.stored.toString(), format.toString(), file.lastMipLevel);
  uploadLevels(*file.reader, *texture, format, statistics.allocatedTextureMemory);
  return texture.release();
}

Image* EGL_Context::createImage(const lang::String& name) {
  PictureFile file(name);
  std::unique_ptr<Image> image(createImage(file.width, file.height, file.lastMipLevel, file.colors, nullptr));
  Texture* texture = image->getTexture();
  texture->setName(name);
  const SurfaceFormat format = image->format();
  lang::Debug::printf("Loading image %s: %dx%d %s (as %dx%d %s) mips: %d\n", name.c_str(), file.width,
                      file.height, file.stored.toString(), texture->width(), texture->height(),
                      format.toString(), file.lastMipLevel);
  uploadLevels(*file.reader, *image, format, statistics.allocatedImageMemory);
  return image.release();
}

CubeTexture* EGL_Context::createCubeTexture(const lang::String&) {
  lang::throwError(GraphicsException(lang::Format("Cube textures not supported")));
}

Primitive* EGL_Context::createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                        int indices, UsageFlags usage) {
  return new EGL_Primitive(this, type, format, vertices, indices, usage);
}

// Finds a kept primitive of the same format and type with enough room, or adds a new one. A later
// call may return the same one again, so it should be filled and drawn before the next request.
// One made for 40 vertices has 64 and later serves 60.
Primitive* EGL_Context::getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format,
                                            int vertices, int indices) {
  // The 2D batch in progress keeps its vertices in its primitive until it is drawn.
  for (const lang::Ptr<EGL_Primitive>& primitive : m_dynamicPrimitives)
    if (primitive->vertexFormat() == format && primitive->type() == type &&
        primitive->vertices() >= vertices && primitive->indices() >= indices &&
        primitive != m_batcher.pendingPrimitive())
      return primitive;
  // Room in steps of 32, so per-frame drawing soon finds a primitive to reuse.
  lang::Ptr<EGL_Primitive> primitive =
      new EGL_Primitive(this, type, format, roundUpTo32(vertices), roundUpTo32(indices), USAGE_DYNAMIC);
  m_dynamicPrimitives.add(primitive);
  return primitive;
}

void EGL_Context::hibernateContext() {
  lang::Debug::printf("Before release:\n");
  // resumeContext tests the same switch before it restores the textures, so the setting must not
  // change between the two calls.
  if (isTextureShadowingEnabled()) {
    EGL_State& state = EGL_State::sm_current;
    for (int unit = 0; unit < EGL_State::TEXTURE_UNITS; ++unit) {
      // Unbinds each unit first, so neither GL nor the state kept in EGL_State refers to a texture
      // about to be released.
      state.setActiveTexture(GL_TEXTURE0 + unit);
      state.bindTexture(0);
    }
    state.setActiveTexture(GL_TEXTURE0);
    for (EGL_Texture* texture : m_textures) texture->deallocate();
    gl().finish();
  }
  lang::Debug::printf("After release:\n");
}

void EGL_Context::resumeContext() {
  lang::Debug::printf("resumeContext\n");
  if (!isTextureShadowingEnabled()) return;
  for (EGL_Texture* texture : m_textures) texture->restore();
  gl().finish();
}

}  // namespace gr
