#include "WebEngine.h"

#include "ChildProcesses.h"
#include "EngineModules.h"
#include "GLibEvents.h"
#include "SessionBus.h"
#include "WebsiteData.h"

#include <host/HttpClient.h>
#include <host/LifeToken.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <host/PercentEncoding.h>
#include <host/RunLoop.h>
#include <io/RegularFile.h>

#include <gio/gunixinputstream.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <signal.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace host::web {

namespace {

const char BACKEND_LIBRARY[] = "libWPEBackend-fdo-1.0.so.1";
const char PAGE_PROGRAM[] = "WPEWebProcess";
const char* const HELPER_PROGRAMS[] = {PAGE_PROGRAM, "WPENetworkProcess"};
// A page script that gives no answer in this time gives none at all.
const unsigned EVALUATION_MILLIS = 5000;
const uint32_t LEFT_BUTTON = 1;
// The bundle's pages are served under this scheme rather than as file: pages: a page of a scheme
// other than file: cannot load file: URLs (the engine keeps those to local pages), and the scheme
// answers only files inside the bundle, so that neither a bundle page nor what it loads leaves it.
const char BUNDLE_SCHEME[] = "bundle";
const char FILE_SCHEME[] = "file";
// How often a page process measures its memory, and how often its memory is checked from here: a
// page that allocates without end grows by most of a gigabyte a second.
const double MEMORY_POLL_SECONDS = 0.5;

std::string& helperFolder() {
  static std::string folder = WEB_ENGINE_HELPERS;
  return folder;
}

// A page process holding more than this many megabytes of its own is ended. The game's page holds
// about 40 MB of its own (160 MB resident with the engine's libraries), a heavy page of twenty
// 1024-pixel canvases and 20,000 rows about 200 MB (330 MB resident): five times that leaves room
// for any page the game or the client shows, however busy the machine (memory does not grow with
// the load), while a page that allocates without end stops within a second or two.
unsigned& pageMemoryLimit() {
  static unsigned megabytes = 1024;
  return megabytes;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// url as the engine's URL parser writes it; a URL it cannot read unchanged.
std::string parsedUrl(const std::string& url) {
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  const char* normal = webkit_uri_request_get_uri(request);
  std::string result = normal ? normal : url;
  g_object_unref(request);
  return result;
}

// A file: URL of a bundle page as the engine loads it.
std::string engineUrl(const std::string& url) {
  const std::string normal = parsedUrl(url);
  if (!isBundleFileUrl(normal)) return normal;
  return BUNDLE_SCHEME + normal.substr(std::char_traits<char>::length(FILE_SCHEME));
}

// An engine URL as the owner knows it.
std::string ownerUrl(const std::string& url) {
  if (!startsWith(url, std::string(BUNDLE_SCHEME) + ":")) return url;
  return FILE_SCHEME + url.substr(std::char_traits<char>::length(BUNDLE_SCHEME));
}

// Ends the page processes that hold more than limitBytes resident, every MEMORY_POLL_SECONDS on a
// thread of its own while it lives. A page process measures itself only between the page's script
// runs, so one that allocates inside a script that never ends is ended from here; and from a thread,
// so that it is ended whatever the program's main thread does meanwhile (waiting for a page's answer
// to a script, a long frame). The limit is half as large again as the page's own (which counts only
// what the page process holds of its own). The kernel offers nothing sounder: the engine reserves
// far more address space than it uses, so an address-space limit ends healthy pages, the
// resident-set limit is not enforced, and a memory cgroup of our own is not granted everywhere.
class MemoryWatch {
 public:
  explicit MemoryWatch(uint64_t limitBytes) : m_thread([this, limitBytes] { watch(limitBytes); }) {}
  ~MemoryWatch() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;  // under m_mutex
  std::thread m_thread;     // last: it starts once the rest is made

  void watch(uint64_t limitBytes) {
    const auto interval = std::chrono::duration<double>(MEMORY_POLL_SECONDS);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, interval, [this] { return m_stopping; })) {
      lock.unlock();
      endOversizedPageProcesses(limitBytes);
      lock.lock();
    }
  }

  static void endOversizedPageProcesses(uint64_t limitBytes) {
    for (int pid : descendantProcesses(PAGE_PROGRAM)) {
      const uint64_t resident = residentBytes(pid);
      if (resident <= limitBytes) continue;
      log("web view: a page process holds %u MB, past its limit, and is ended", unsigned(resident >> 20));
      kill(pid, SIGKILL);
    }
  }
};

template <typename Body>
void guarded(const char* where, Body body) {
  glib::guarded("web view", where, body);
}

// The one web context of the process.
class Engine {
 public:
  // Null when the engine cannot run here (failure() says why).
  static Engine* get() {
    static Engine engine;
    return engine.m_context ? &engine : nullptr;
  }
  static const std::string& failure() {
    get();
    return instanceFailure();
  }

  WebKitWebContext* context() const { return m_context; }

  // The engine's events are handed out while pages live.
  void pageAdded() {
    if (m_pages++ > 0) return;
    m_pump.emplace();
    m_memoryWatch.emplace(uint64_t(pageMemoryLimit()) * 3 / 2 << 20);
  }
  void pageRemoved() {
    if (--m_pages > 0) return;
    m_pump.reset();
    m_memoryWatch.reset();
  }

 private:
  WebKitWebContext* m_context = nullptr;
  int m_pages = 0;
  std::optional<glib::EventPump> m_pump;
  std::optional<MemoryWatch> m_memoryWatch;

  static std::string& instanceFailure() {
    static std::string failure;
    return failure;
  }

  Engine() {
    instanceFailure() = start();
    if (!instanceFailure().empty())
      log("web view: the browser engine cannot start: %s", instanceFailure().c_str());
  }

  // Ending the context ends its helper processes.
  ~Engine() {
    if (m_context) g_object_unref(m_context);
  }

  std::string start() {
    for (const char* program : HELPER_PROGRAMS) {
      const std::string path = helperFolder() + "/" + program;
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(path, ignored))
        return "its helper program " + path + " is missing";
    }
    if (!wpe_loader_init(BACKEND_LIBRARY))
      return std::string("its backend ") + BACKEND_LIBRARY + " does not load";
    if (!wpe_fdo_initialize_shm()) return "its shared-memory renderer does not start";
    tellOfAbsentAccessibilityBus();
    WebKitMemoryPressureSettings* memory = pageMemorySettings();
    m_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                websiteData(), "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(m_context, BUNDLE_SCHEME, &serveBundleFile, nullptr, nullptr);
    // As file: pages were: only pages of the bundle show what it holds.
    webkit_security_manager_register_uri_scheme_as_display_isolated(
        webkit_web_context_get_security_manager(m_context), BUNDLE_SCHEME);
    if (sandboxWorks()) webkit_web_context_set_sandbox_enabled(m_context, TRUE);
    return "";
  }

  // A page process that passes its limit is ended and reported as ended for its memory.
  static WebKitMemoryPressureSettings* pageMemorySettings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, pageMemoryLimit());
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1);
    webkit_memory_pressure_settings_set_poll_interval(settings, MEMORY_POLL_SECONDS);
    return settings;
  }

  // Answers a request of the bundle scheme with the file of its path when that file lies inside the
  // bundle, else with why not.
  static void serveBundleFile(WebKitURISchemeRequest* request, gpointer) {
    bool answered = false;
    GError* error = nullptr;
    guarded("bundle page", [&] {
      const std::optional<std::string> path = percentDecodeUTF8(webkit_uri_scheme_request_get_path(request));
      if (path && Paths::isInBundle(*path)) {
        answered = answerWithFile(request, *path, &error);
      } else {
        log("web view: %s is outside the application's bundle and is not loaded",
            ownerUrl(webkit_uri_scheme_request_get_uri(request)).c_str());
        error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "outside the application's bundle");
      }
    });
    if (answered) return;
    if (!error)
      error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the bundle's file cannot be read");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  // Answers the request with the file at path, as a stream the engine reads on its own time; false,
  // with error set, when it cannot be opened. The bundle is the program's, but what stands in it is
  // opened without waiting on it: a FIFO there would hold up the main loop for good.
  static bool answerWithFile(WebKitURISchemeRequest* request, const std::string& path, GError** error) {
    std::string whyNot;
    const int fd = io::openRegularFileDescriptor(path, &whyNot);
    if (fd < 0) {
      const int failure = errno;
      if (failure != ENOENT)
        log("web view: the bundle's file %s cannot be read: %s", path.c_str(), whyNot.c_str());
      *error = g_error_new(G_IO_ERROR, g_io_error_from_errno(failure), "the bundle's file cannot be read: %s",
                           whyNot.c_str());
      return false;
    }
    struct stat info;
    const gint64 size = fstat(fd, &info) == 0 ? info.st_size : -1;  // -1: not known
    GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* mimeType = g_content_type_get_mime_type(type);
    webkit_uri_scheme_request_finish(request, stream, size, mimeType);
    g_free(mimeType);
    g_free(type);
    g_object_unref(stream);
    return true;
  }

  // The engine finds the accessibility bus through the session bus, says on the standard error
  // when there is no session bus to ask, and would otherwise have one started. Without one no
  // screen reader can reach the pages anyway: the engine is told that there is no accessibility bus
  // (unless the environment names one).
  static void tellOfAbsentAccessibilityBus() {
    if (getenv("WEBKIT_A11Y_BUS_ADDRESS") || getenv("AT_SPI_BUS_ADDRESS") || dbus::hasSessionBus()) return;
    setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
  }

  // The engine's sandbox needs namespaces that a container may not grant.
  static bool sandboxWorks() {
    gchar* argv[] = {const_cast<gchar*>("bwrap"),
                     const_cast<gchar*>("--ro-bind"),
                     const_cast<gchar*>("/"),
                     const_cast<gchar*>("/"),
                     const_cast<gchar*>("--unshare-all"),
                     const_cast<gchar*>("true"),
                     nullptr};
    gint status = -1;
    const bool ran = g_spawn_sync(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr, &status, nullptr);
    const bool works = ran && g_spawn_check_wait_status(status, nullptr);
    if (!works) log("web view: the browser engine runs without its sandbox (bubblewrap does not work here)");
    return works;
  }
};

URLError urlError(const GError* error) {
  const struct {
    GQuark domain;
    int code;
    int urlCode;
  } codes[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, URL_ERROR_CANCELLED},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, URL_ERROR_CANCELLED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, URL_ERROR_UNSUPPORTED_URL},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, URL_ERROR_UNSUPPORTED_URL},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, URL_ERROR_FILE_DOES_NOT_EXIST},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, URL_ERROR_FILE_DOES_NOT_EXIST},
  };
  URLError result(URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN, error ? error->message : "unknown failure");
  for (const auto& code : codes) {
    if (error && error->domain == code.domain && error->code == code.code) result.code = code.urlCode;
  }
  return result;
}

// The CA certificates of the HTTP client's extra CA file.
std::vector<GTlsCertificate*> extraAuthorities() {
  std::vector<GTlsCertificate*> authorities;
  const std::string& file = HttpClient::shared().extraCaFile();
  if (file.empty()) return authorities;
  GList* list = g_tls_certificate_list_new_from_file(file.c_str(), nullptr);
  for (GList* item = list; item; item = item->next) authorities.push_back(G_TLS_CERTIFICATE(item->data));
  g_list_free(list);
  return authorities;
}

// Whether certificate is valid for host under one of the client's extra CAs.
bool trustedByExtraCa(GTlsCertificate* certificate, const char* host) {
  GSocketConnectable* identity = g_network_address_new(host, 0);
  bool trusted = false;
  for (GTlsCertificate* authority : extraAuthorities()) {
    trusted = trusted || g_tls_certificate_verify(certificate, identity, authority) == 0;
    g_object_unref(authority);
  }
  g_object_unref(identity);
  return trusted;
}

// The Unicode character at the start of text (advancing it), or 0 for a bad sequence.
uint32_t nextCodePoint(const char*& text) {
  const gunichar c = g_utf8_get_char_validated(text, -1);
  if (c == gunichar(-1) || c == gunichar(-2)) return 0;
  text = g_utf8_next_char(text);
  return c;
}

// The X keysym that types c.
uint32_t keysymOf(uint32_t c) {
  const bool latin1 = (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff);
  return latin1 ? c : 0x01000000 | c;
}

uint32_t eventTime() {
  return uint32_t(g_get_monotonic_time() / 1000);
}

// The type under which the editor copies and pastes plain text.
const char PASTEBOARD_TEXT[] = "text/plain;charset=utf-8";

// The engine's pasteboard holds text alone, or nothing when text is empty.
void writePasteboard(const std::string& text) {
  wpe_pasteboard_string_pair pair{};
  wpe_pasteboard_string_map map{&pair, text.empty() ? 0u : 1u};
  wpe_pasteboard_string_initialize(&pair.type, PASTEBOARD_TEXT, sizeof PASTEBOARD_TEXT - 1);
  wpe_pasteboard_string_initialize(&pair.string, text.data(), text.size());
  wpe_pasteboard_write(wpe_pasteboard_get_singleton(), &map);
  wpe_pasteboard_string_free(&pair.type);
  wpe_pasteboard_string_free(&pair.string);
}

}  // namespace

// The engine's page.
class Impl final : public Page {
 public:
  Impl(PageClient& client, int width, int height, float scale)
      : m_client(client), m_width(width), m_height(height), m_scale(scale) {
    Engine* engine = Engine::get();
    if (!engine) return;
    static const wpe_view_backend_exportable_fdo_client exportClient = {nullptr, nullptr, &Impl::exportFrame,
                                                                        nullptr, nullptr};
    // Sized in points: the engine draws at the device scale factor set below.
    m_sink = new FrameSink{this, nullptr};
    m_sink->exportable =
        wpe_view_backend_exportable_fdo_create(&exportClient, m_sink, uint32_t(width), uint32_t(height));
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(m_sink->exportable);
    // The engine's view ends the backend and the sink when it goes, which may be after the page.
    auto endSink = +[](gpointer data) {
      auto* sink = static_cast<FrameSink*>(data);
      wpe_view_backend_exportable_fdo_destroy(sink->exportable);
      delete sink;
    };
    WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(backend, endSink, m_sink);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context",
                                          engine->context(), nullptr));
    wpe_view_backend_dispatch_set_device_scale_factor(backend, scale);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    const WebKitColor clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(m_view, const_cast<WebKitColor*>(&clear));
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Impl::decidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Impl::loadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&Impl::loadFailed), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(&Impl::tlsFailed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&Impl::processTerminated), this);
    engine->pageAdded();
  }

  ~Impl() override {
    // A page without the engine has reports posted all the same.
    RunLoop::main().cancelPerforms(this);
    if (!m_view) return;
    // A decision left open would be taken as "load" when it is released.
    for (WebKitPolicyDecision* decision : m_openDecisions) {
      webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_sink->page = nullptr;
    // The page's process goes with it: a page busy in a script would never take a request to close.
    webkit_web_view_terminate_web_process(m_view);
    webkit_web_view_try_close(m_view);
    g_object_unref(m_view);
    Engine::get()->pageRemoved();
  }

  void resize(int width, int height) override {
    if (!m_view || (width == m_width && height == m_height)) return;
    m_width = width;
    m_height = height;
    wpe_view_backend_dispatch_set_size(backend(), uint32_t(width), uint32_t(height));
  }

  void load(const std::string& url) override {
    if (failWithoutEngine()) return;
    const std::string target = engineUrl(url);
    ownLoadStarts(target);
    webkit_web_view_load_uri(m_view, target.c_str());
  }

  void loadHtml(const std::string& html, const std::string& baseUrl) override {
    if (failWithoutEngine()) return;
    const std::string base = engineUrl(baseUrl);
    ownLoadStarts(base);
    webkit_web_view_load_html(m_view, html.c_str(), base.c_str());
  }

  void reload() override {
    if (failWithoutEngine()) return;
    const char* uri = webkit_web_view_get_uri(m_view);
    ownLoadStarts(uri ? uri : "");
    webkit_web_view_reload(m_view);
  }

  bool isLoading() const override { return m_view && webkit_web_view_is_loading(m_view); }

  std::string url() const override {
    const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    return uri ? ownerUrl(uri) : "";
  }

  std::optional<std::string> evaluate(const std::string& script) override {
    if (!m_view) return std::nullopt;
    // Shared with the callback, which may come after the wait gave up.
    struct Evaluation {
      bool done = false;
      bool abandoned = false;
      std::optional<std::string> result;
    };
    auto* evaluation = new Evaluation;
    auto finished = +[](GObject* view, GAsyncResult* asyncResult, gpointer data) {
      auto* evaluation = static_cast<Evaluation*>(data);
      GError* error = nullptr;
      WebKitJavascriptResult* result =
          webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(view), asyncResult, &error);
      if (result) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
          gchar* text = jsc_value_to_string(value);
          guarded("script result", [&] { evaluation->result = std::string(text); });
          g_free(text);
        }
        webkit_javascript_result_unref(result);
      }
      g_clear_error(&error);
      evaluation->done = true;
      if (evaluation->abandoned) delete evaluation;
    };
    webkit_web_view_run_javascript(m_view, script.c_str(), nullptr, finished, evaluation);
    if (!runEventsUntil([&] { return evaluation->done; }, EVALUATION_MILLIS)) {
      log("web view: the page gave no answer to a script in %u ms", EVALUATION_MILLIS);
      evaluation->abandoned = true;
      return std::nullopt;
    }
    std::optional<std::string> result = std::move(evaluation->result);
    delete evaluation;
    if (m_inputsWaiting > 0) --m_inputsWaiting;
    return result;
  }

  const PagePicture* frame() const override { return m_frame ? &*m_frame : nullptr; }

  void pointer(PointerPhase phase, Point location) override {
    if (!m_view) return;
    wpe_input_pointer_event event{};
    event.type = phase == PointerPhase::MOVE ? wpe_input_pointer_event_type_motion
                                             : wpe_input_pointer_event_type_button;
    event.time = eventTime();
    event.x = int(location.x * m_scale);
    event.y = int(location.y * m_scale);
    event.button = phase == PointerPhase::MOVE ? 0 : LEFT_BUTTON;
    event.state = phase == PointerPhase::RELEASE ? 0 : 1;
    event.modifiers = phase == PointerPhase::RELEASE ? 0 : wpe_input_pointer_modifier_button1;
    wpe_view_backend_dispatch_pointer_event(backend(), &event);
  }

  void typeText(const std::string& text) override {
    for (const char* c = text.c_str(); *c;) {
      const uint32_t codePoint = nextCodePoint(c);
      if (!codePoint) return;
      pressKey(keysymOf(codePoint), {});
    }
  }

  void pressKey(unsigned keysym, EditingModifiers modifiers) override {
    if (!m_view) return;
    const uint32_t held = (modifiers.shift ? wpe_input_keyboard_modifier_shift : 0) |
                          (modifiers.control ? wpe_input_keyboard_modifier_control : 0);
    for (bool pressed : {true, false}) {
      wpe_input_keyboard_event event{eventTime(), keysym, 0, pressed, held};
      wpe_view_backend_dispatch_keyboard_event(backend(), &event);
      ++m_inputsWaiting;
    }
  }

  void selectAll() override { runEditingCommand(WEBKIT_EDITING_COMMAND_SELECT_ALL); }

  // The editor copies to the engine's pasteboard, one of this process that no other program sees:
  // it is emptied first, so that what it holds once the page has answered is this copy or nothing.
  std::optional<std::string> copy(bool cut) override {
    if (!runEditingCommand(cut ? WEBKIT_EDITING_COMMAND_CUT : WEBKIT_EDITING_COMMAND_COPY, ""))
      return std::nullopt;
    if (!takeWaitingInputs()) return std::nullopt;
    wpe_pasteboard_string copied{nullptr, 0};
    wpe_pasteboard_get_string(wpe_pasteboard_get_singleton(), PASTEBOARD_TEXT, &copied);
    std::optional<std::string> text;
    if (copied.length > 0) text = std::string(copied.data, copied.length);
    wpe_pasteboard_string_free(&copied);
    return text;
  }

  void paste(const std::string& text) override { runEditingCommand(WEBKIT_EDITING_COMMAND_PASTE, text); }

 private:
  PageClient& m_client;
  int m_width;
  int m_height;
  float m_scale;
  // Where the engine's frames go: outlives the page while the engine's view lives on.
  struct FrameSink {
    Impl* page;
    wpe_view_backend_exportable_fdo* exportable;
  };
  FrameSink* m_sink = nullptr;
  WebKitWebView* m_view = nullptr;
  std::optional<PagePicture> m_frame;
  bool m_frameReported = true;  // the owner heard of the frame last drawn
  // The engine URLs of the loads the owner started that the engine has not asked about yet, oldest
  // first: a newer load may replace one before the engine asks.
  std::vector<std::string> m_ownLoads;
  std::string m_requestedUrl;  // of the owner's load in progress, until it ends
  bool m_loadOpen = false;     // the owner awaits the end of the load in progress
  bool m_loadFailed = false;   // the load in progress failed and was reported
  // The ends the engine reports now are of a load the owner was told was cancelled.
  bool m_replacedLoadEnds = false;
  std::vector<WebKitPolicyDecision*> m_openDecisions;
  LifeToken m_lifeToken;
  // The keys and editor's commands sent that the page may not have handled yet: at most as many as
  // were sent since it last answered a script, less one per answer.
  unsigned m_inputsWaiting = 0;

  // The engine hands the page its keys one at a time, each once the page has handled the one
  // before, while a command or a script goes at once: the page's answer to a script shows that what
  // went before it has been handled but for the keys still held back, of which the next is on its
  // way. So the page has handled everything sent once it has answered as many scripts as wait.
  bool takeWaitingInputs() {
    while (m_inputsWaiting > 0) {
      if (!evaluate("0")) return false;
    }
    return true;
  }

  // The editor's own commands, which it runs whether the field can be edited or not (a read-only
  // field's text is selected and copied as the keys would not), once the page has handled what was
  // sent before (a paste its pasteboard); a pasteboard given is what the engine's holds from then on.
  bool runEditingCommand(const char* command, const std::optional<std::string>& pasteboard = std::nullopt) {
    if (!m_view || !takeWaitingInputs()) return false;
    if (pasteboard) writePasteboard(*pasteboard);
    webkit_web_view_execute_editing_command(m_view, command);
    ++m_inputsWaiting;
    return true;
  }

  wpe_view_backend* backend() const {
    return wpe_view_backend_exportable_fdo_get_view_backend(m_sink->exportable);
  }

  // Runs task on a later turn of the main run loop, unless the page is gone by then.
  void later(std::function<void()> task) {
    RunLoop::main().perform([task = std::move(task)] { task(); }, this);
  }

  // The owner hears of its load's end once: a load it has not heard the end of is cancelled now
  // (the engine reports nothing for one it never started), and what the engine still reports of
  // it, before the next load starts, is dropped.
  void ownLoadStarts(const std::string& engineUrl) {
    m_ownLoads.push_back(engineUrl);
    m_requestedUrl = engineUrl;
    if (m_loadOpen) {
      m_replacedLoadEnds = true;
      later([this] { m_client.loadFailed({URL_ERROR_DOMAIN, URL_ERROR_CANCELLED, "a newer load started"}); });
    }
    m_loadOpen = true;
  }

  // Whether the navigation to url is one of the owner's loads; that one and the older ones,
  // which the engine will not ask about any more, are done with.
  bool isOwnLoad(const std::string& url, NavigationType type) {
    const auto own = std::find(m_ownLoads.begin(), m_ownLoads.end(), url);
    if (own == m_ownLoads.end() || type == NavigationType::LINK_CLICKED) return false;
    m_ownLoads.erase(m_ownLoads.begin(), own + 1);
    return true;
  }

  // The load in progress ended: the owner hears of it on a later turn.
  void reportEnd(std::function<void()> report) {
    m_loadOpen = false;
    m_requestedUrl.clear();
    guarded("load", [&] { later(std::move(report)); });
  }

  void endWithFailure(const URLError& error) {
    m_loadFailed = true;
    if (!m_replacedLoadEnds) reportEnd([this, error] { m_client.loadFailed(error); });
  }

  // The engine shows an empty page in place of one it refuses to load at all (a blocked port),
  // without a failure of its own.
  bool refusedOutright() const {
    const char* shown = webkit_web_view_get_uri(m_view);
    return !m_requestedUrl.empty() && !startsWith(m_requestedUrl, "about:") && shown &&
           std::strcmp(shown, "about:blank") == 0;
  }

  bool failWithoutEngine() {
    if (m_view) return false;
    const std::string reason = "the browser engine cannot start: " + Engine::failure();
    later([this, reason] { m_client.loadFailed({URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN, reason}); });
    return true;
  }

  // Copies the frame the engine drew (the engine reports only changed frames) and hands the
  // buffer back at once.
  static void exportFrame(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* sink = static_cast<FrameSink*>(data);
    if (sink->page)
      guarded("frame", [&] { sink->page->copyFrame(wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer)); });
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable, buffer);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
  }

  void copyFrame(wl_shm_buffer* buffer) {
    const int width = wl_shm_buffer_get_width(buffer);
    const int height = wl_shm_buffer_get_height(buffer);
    const int stride = wl_shm_buffer_get_stride(buffer);
    if (wl_shm_buffer_get_format(buffer) != WL_SHM_FORMAT_ARGB8888) return;
    if (!m_frame || m_frame->width != width || m_frame->height != height)
      m_frame = PagePicture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    auto* target = reinterpret_cast<uint8_t*>(m_frame->pixels.data());
    const size_t targetStride = size_t(width) * 4;
    const size_t rowBytes = std::min(size_t(stride), targetStride);
    wl_shm_buffer_begin_access(buffer);
    const auto* source = static_cast<const uint8_t*>(wl_shm_buffer_get_data(buffer));
    for (int row = 0; row < height; ++row)
      std::memcpy(target + size_t(row) * targetStride, source + size_t(row) * size_t(stride), rowBytes);
    wl_shm_buffer_end_access(buffer);
    if (!m_frameReported) return;  // one report covers every frame drawn before it is read
    m_frameReported = false;
    later([this] {
      m_frameReported = true;
      m_client.frameChanged();
    });
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* self = static_cast<Impl*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto navigationType = NavigationType(webkit_navigation_action_get_navigation_type(action));
    if (self->isOwnLoad(url, navigationType)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The owner decides on a later turn; until then the engine waits.
    g_object_ref(decision);
    self->m_openDecisions.push_back(decision);
    guarded("navigation", [&] {
      // A page has no windows of its own: a link for a new one opens here. A bundle page named by
      // its file: URL opens under the bundle scheme.
      const bool loadAnew = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || engineUrl(url) != url;
      self->later([self, decision, url, navigationType, loadAnew] {
        self->m_openDecisions.erase(
            std::find(self->m_openDecisions.begin(), self->m_openDecisions.end(), decision));
        const LifeToken::Watch watch = self->m_lifeToken.watch();
        const bool allowed = self->m_client.decideNavigation(ownerUrl(url), navigationType);
        // The owner may have destroyed the page while it decided.
        if (!watch.alive() || !allowed || loadAnew) {
          webkit_policy_decision_ignore(decision);
          if (watch.alive() && allowed) self->load(url);
        } else {
          webkit_policy_decision_use(decision);
        }
        g_object_unref(decision);
      });
    });
    return TRUE;
  }

  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->m_loadFailed = false;
      self->m_loadOpen = true;
      // Until the engine has asked about the owner's newest load, what starts is a replaced one.
      if (self->m_ownLoads.empty()) self->m_replacedLoadEnds = false;
    }
    if (self->m_loadFailed || self->m_replacedLoadEnds) return;
    if (event == WEBKIT_LOAD_COMMITTED && self->refusedOutright()) {
      log("web view: %s did not load: the browser engine refused it", self->m_requestedUrl.c_str());
      self->endWithFailure({URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN, "the browser engine refused it"});
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->reportEnd([self] { self->m_client.loadFinished(); });
    }
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->m_loadFailed = true;
    // A navigation the owner refused is no failure of the page.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return TRUE;
    guarded("load failure", [&] {
      const URLError failure = urlError(error);
      if (failure.code != URL_ERROR_CANCELLED)
        log("web view: %s did not load: %s", ownerUrl(uri).c_str(), failure.reason.c_str());
      self->endWithFailure(failure);
    });
    return TRUE;  // no error page of the engine's own
  }

  // A certificate the system does not trust may still come from the client's own CA.
  static gboolean tlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                            GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    if (host && trustedByExtraCa(certificate, host)) {
      webkit_web_context_allow_tls_certificate_for_host(Engine::get()->context(), certificate, host);
      guarded("certificate", [&] { self->m_ownLoads.push_back(uri); });
      webkit_web_view_load_uri(view, uri);
    } else {
      guarded("certificate", [&] {
        log("web view: %s did not load: its certificate is not trusted", uri);
        self->endWithFailure(
            {URL_ERROR_DOMAIN, URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED, "untrusted certificate"});
      });
    }
    if (parsed) g_uri_unref(parsed);
    return TRUE;
  }

  // The engine starts a new page process on the next load; the loads it was asked for are gone.
  static void processTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
    log("web view: the page process %s", why);
    self->m_ownLoads.clear();
    self->m_replacedLoadEnds = false;
    if (!webkit_web_view_is_loading(view)) return;
    guarded("page process", [&] {
      self->endWithFailure({URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN, std::string("the page process ") + why});
    });
  }
};

// The entry points the module offers, on WebKit.
class WebKitModule final : public EngineModule {
 public:
  std::unique_ptr<Page> newPage(PageClient& client, int width, int height, float scale) override {
    return std::make_unique<Impl>(client, width, height, scale);
  }

  std::string failure() override { return Engine::failure(); }

  std::string normalizedUrl(const std::string& url) override { return parsedUrl(url); }

  void setPageMemoryLimit(unsigned megabytes) override { pageMemoryLimit() = megabytes; }

  void setHelperFolder(const std::string& folder) override { helperFolder() = folder; }

  void deleteCookies(const std::string& host) override { deleteStoredCookies(host); }

  std::vector<std::string> cookies(const std::string& url) override { return storedCookies(url); }
};

bool runEventsUntil(const std::function<bool()>& done, unsigned millis) {
  bool timedOut = false;
  const guint timeout = g_timeout_add(
      millis,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &timedOut);
  while (!done() && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timeout);
  return done();
}

}  // namespace host::web

VE_ENGINE_ENTRY void* ve_web_engine_2() {
  static host::web::WebKitModule module;
  return static_cast<host::web::EngineModule*>(&module);
}
