/*
 * Builds a desktop OpenGL compatibility context on Mesa's surfaceless EGL platform, draws into a
 * framebuffer object instead of a window, and reads the result back as a top-row-first RGBA image
 * with opaque alpha. The framebuffer-object functions are looked up through eglGetProcAddress into
 * a FramebufferApi. Each Framebuffer holds a reference to that table, so the table must outlive
 * every Framebuffer, and the context must be current whenever one is created or destroyed. When
 * more than one sample is wanted and offered, drawing goes into a multisampled framebuffer that
 * readPixels resolves into a single-sampled one before reading. renderOffscreen runs the viewer's
 * sequence against this context, then releases the renderer while the context still exists.
 */
#include "render/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <memory>

#include "render/scene_renderer.h"

namespace flowmap {

namespace {

// The framebuffer-object entry points are not part of OpenGL 1.1; they come from EGL.
struct FramebufferApi {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  template <typename F>
  static bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    return f != nullptr;
  }
  bool load() {
    // The && chain stops at the first name that cannot be found, leaving later pointers null, so
    // nothing may call through the table unless load() returned true.
    return load(genFramebuffers, "glGenFramebuffers") &&
           load(bindFramebuffer, "glBindFramebuffer") &&
           load(deleteFramebuffers, "glDeleteFramebuffers") &&
           load(genRenderbuffers, "glGenRenderbuffers") &&
           load(bindRenderbuffer, "glBindRenderbuffer") &&
           load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
           load(renderbufferStorage, "glRenderbufferStorage") &&
           load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
           load(renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           load(blitFramebuffer, "glBlitFramebuffer");
  }
};

// A compatibility-profile OpenGL context on Mesa's surfaceless platform: no display server
// and no window surface; the picture goes to a framebuffer object.
class HeadlessContext {
 public:
  HeadlessContext() = default;
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;
  // Acts only when a display was initialised. It detaches the context before destroying it, then
  // terminates the display, which frees anything EGL still holds for it.
  ~HeadlessContext() {
    if (display_ == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }

  bool create(std::string& error) {
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
      error = "EGL has no eglGetPlatformDisplayEXT";
      return false;
    }
    // On the surfaceless platform there is no native display, so EGL_DEFAULT_DISPLAY is passed.
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
      // Reset so the destructor does not terminate a display that never initialised.
      display_ = EGL_NO_DISPLAY;
      error = "cannot open the surfaceless EGL display";
      return false;
    }
    // Must precede eglCreateContext, because the API bound at creation decides what kind of
    // context is made.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      error = "EGL has no desktop OpenGL";
      return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count == 0) {
      config = nullptr;  // EGL_KHR_no_config_context: a context with no config
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT) {
      error = "cannot create an OpenGL compatibility context";
      return false;
    }
    // With no surface there is no default framebuffer, so anything drawn is lost unless a
    // framebuffer object is bound.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      error = "cannot make the OpenGL context current without a surface";
      return false;
    }
    return true;
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

class Framebuffer {
 public:
  explicit Framebuffer(const FramebufferApi& api) : api_(api) {}
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;
  // Unbinds first so the names are not deleted while bound. renderbuffers_[0] is nonzero only once
  // genRenderbuffers has run, and both renderbuffers are deleted together.
  ~Framebuffer() {
    api_.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (renderbuffers_[0] != 0) api_.deleteRenderbuffers(2, renderbuffers_);
    if (framebuffer_ != 0) api_.deleteFramebuffers(1, &framebuffer_);
  }

  // samples 0 makes an ordinary framebuffer. Leaves it bound.
  bool create(int width, int height, int samples) {
    // Makes a colour renderbuffer (RGBA8) and a 24-bit depth renderbuffer of the same size and
    // sample count. Earlier calls do not stop the sequence on failure; only the final completeness
    // check decides the result, and the destructor frees whatever names were made.
    api_.genFramebuffers(1, &framebuffer_);
    api_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    api_.genRenderbuffers(2, renderbuffers_);
    const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    for (int i = 0; i < 2; ++i) {
      api_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
      api_.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
      api_.framebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER,
                                   renderbuffers_[i]);
    }
    return api_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  GLuint name() const { return framebuffer_; }

 private:
  // Refers to the table in Impl, which outlives both framebuffers.
  const FramebufferApi& api_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffers_[2] = {0, 0};
};

// Largest size accepted, so a typo in a size cannot ask for gigabytes.
constexpr int kMaxSide = 16384;

}  // namespace

struct OffscreenContext::Impl {
  HeadlessContext context;
  FramebufferApi api;
  std::unique_ptr<Framebuffer> framebuffer;  // drawn into
  std::unique_ptr<Framebuffer> resolved;     // single-sampled copy, when drawing multisampled
  int width = 0;
  int height = 0;
};

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OffscreenContext::~OffscreenContext() {
  // Needs the context still current.
  impl_->resolved.reset();
  impl_->framebuffer.reset();
}

std::unique_ptr<OffscreenContext> OffscreenContext::create(int width, int height,
                                                           std::string& error, int samples) {
  // Example: 20000 x 100 is rejected before any EGL call is made.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "picture size out of range";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The context must be current before the glGetIntegerv and framebuffer calls below.
  if (!impl->context.create(error)) return nullptr;
  if (!impl->api.load()) {
    error = "OpenGL has no framebuffer objects";
    return nullptr;
  }
  // Mesa's software rasteriser ignores polygon smoothing, so strokes thinner than a pixel
  // would break up into dots; multisampling gives them their coverage back.
  GLint maxSamples = 0;
  // If the query fails, maxSamples stays 0, so samples becomes at most 0 and the single-sampled
  // path is taken. Example: asking for 4 with a maximum of 16 keeps 4; with a maximum of 0 it
  // gives 0.
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples = std::min(samples, static_cast<int>(maxSamples));
  if (samples > 1) {
    impl->resolved = std::make_unique<Framebuffer>(impl->api);
    impl->framebuffer = std::make_unique<Framebuffer>(impl->api);
    // The multisampled framebuffer is created last because create() leaves its framebuffer bound,
    // so drawing lands in it. If either framebuffer fails, both are dropped and a plain
    // framebuffer is tried instead.
    if (!impl->resolved->create(width, height, 0) ||
        !impl->framebuffer->create(width, height, samples)) {
      impl->framebuffer.reset();
      impl->resolved.reset();
    }
  }
  if (!impl->framebuffer) {
    impl->framebuffer = std::make_unique<Framebuffer>(impl->api);
    if (!impl->framebuffer->create(width, height, 0)) {
      error = "cannot create a framebuffer of that size";
      return nullptr;
    }
  }
  impl->width = width;
  impl->height = height;
  // GL can hold several error flags at once. Draining them here means the first glGetError in
  // renderOffscreen reports only errors raised after this point, not those from the sample query
  // or a failed multisample attempt.
  while (glGetError() != GL_NO_ERROR) {
  }
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

int OffscreenContext::width() const {
  return impl_->width;
}
int OffscreenContext::height() const {
  return impl_->height;
}

void OffscreenContext::setProjection(const ViewBox& box) {
  const ViewBox projection = projectionBox(box);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(projection.left, projection.right, projection.bottom, projection.top, -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, impl_->width, impl_->height);
}

Image OffscreenContext::readPixels() const {
  Image image;
  image.width = impl_->width;
  image.height = impl_->height;
  // Bytes per row for RGBA8. Example: a width of 800 gives 3200 bytes per row.
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  image.rgba.resize(stride * static_cast<std::size_t>(image.height));
  // Multisampled pixels cannot be read directly, so the blit resolves them into the single-sampled
  // framebuffer, and reading then comes from that one.
  if (impl_->resolved) {
    const Impl& impl = *impl_;
    impl.api.bindFramebuffer(GL_READ_FRAMEBUFFER, impl.framebuffer->name());
    impl.api.bindFramebuffer(GL_DRAW_FRAMEBUFFER, impl.resolved->name());
    impl.api.blitFramebuffer(0, 0, image.width, image.height, 0, 0, image.width, image.height,
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
    impl.api.bindFramebuffer(GL_READ_FRAMEBUFFER, impl.resolved->name());
  }
  glFinish();
  // Pushing the client pixel-store state keeps the renderer's unpack and pack settings intact.
  // Alignment 1 and row length 0 make GL write rows back to back at exactly stride bytes, matching
  // the buffer.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPopClientAttrib();
  // Binds the drawn framebuffer for both reading and drawing again, so anything drawn after a read
  // goes to the right place.
  impl_->api.bindFramebuffer(GL_FRAMEBUFFER, impl_->framebuffer->name());
  // GL reads rows from the bottom; pictures are stored from the top.
  for (int row = 0; row < image.height / 2; ++row) {
    const auto top = image.rgba.begin() + static_cast<std::ptrdiff_t>(row * stride);
    const auto bottom =
        image.rgba.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - row) * stride);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(stride), bottom);
  }
  // A window shows the colour alone; the alpha that blending leaves in the framebuffer would
  // make strokes and text see-through in a picture file.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

std::optional<Image> renderOffscreen(const Scene& scene, const ViewBox& box, int width, int height,
                                     std::string& error, RenderReport* report,
                                     const Overlays& overlays, const BasemapLayer* basemap) {
  // Uses the default of 4 samples.
  const auto context = OffscreenContext::create(width, height, error);
  if (!context) return std::nullopt;

  // The viewer's steps: GL state and font, projection, one compiled list, clear and replay.
  SceneRenderer renderer;
  renderer.initialize();
  context->setProjection(box);
  if (basemap != nullptr) renderer.compileBasemap(*basemap);
  renderer.compile(scene, !overlays.drawsLabels());
  renderer.compileOverlays(scene, overlays, PixelMap(box, width, height));
  // Because create() drained the error flags, this is the first error raised by renderer
  // initialisation and compilation.
  const GLenum compileError = glGetError();

  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Resets the model-view matrix before replay, as the viewer does before each paint.
  glLoadIdentity();
  renderer.replay();
  const GLenum replayError = glGetError();
  Image image = context->readPixels();
  if (report != nullptr) {
    report->compileError = compileError;
    report->replayError = replayError;
    report->labelsDrawn = renderer.hasFont();
  }
  // The renderer's GL objects must be released while the context still exists; the context is
  // destroyed when this function returns.
  renderer.release();
  return image;
}

}  // namespace flowmap
