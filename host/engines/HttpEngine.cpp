#include "HttpEngine.h"
#include "EngineModules.h"

#include <host/Clock.h>
#include <host/Reachability.h>
#include <host/Text.h>

#include <io/FileVersion.h>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace host {

namespace {

using ConnectionId = HttpClient::ConnectionId;

std::string tooLarge(size_t maxBodyBytes) {
  return "answer larger than " + std::to_string(maxBodyBytes) + " bytes";
}

void initialiseCurlOnce() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw std::runtime_error("libcurl does not initialise");
}

// The CAs a client's connections trust: the system's (libcurl's built-in CA file and directory)
// and the extra CA file, checked as libcurl checks against a store of its own. Loading the system
// file costs more than a TLS handshake, so the store is built once and shared by the SSL contexts
// of new connections (OpenSSL counts their references); it is built anew when the extra CA setting
// changes or a file it was loaded from is rewritten. A connection keeps the store it began with.
class TrustStore {
 public:
  TrustStore() {
    CURL* easy = curl_easy_init();
    if (!easy) throw std::runtime_error("libcurl handles cannot be made");
    m_systemFile = defaultLocation(easy, CURLINFO_CAINFO);
    m_systemDirectory = defaultLocation(easy, CURLINFO_CAPATH);
    curl_easy_cleanup(easy);
  }
  ~TrustStore() { X509_STORE_free(m_store); }
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // The store for a new connection; null when a CA file cannot be read.
  X509_STORE* current(const std::string& extraCaFile) {
    std::vector<Source> sources;
    for (const std::string* path : {&std::as_const(m_systemFile), &extraCaFile})
      if (!path->empty()) sources.emplace_back(*path, io::fileVersion(*path));
    if (m_store && sources == m_loadedFrom) return m_store;
    X509_STORE_free(m_store);
    m_store = load(extraCaFile);
    m_loadedFrom = std::move(sources);
    return m_store;
  }

 private:
  // Each CA file by name, with what it was when the store was loaded: a rewrite changes its version.
  using Source = std::pair<std::string, std::optional<io::FileVersion>>;

  static std::string defaultLocation(CURL* easy, CURLINFO what) {
    char* path = nullptr;
    return curl_easy_getinfo(easy, what, &path) == CURLE_OK && path ? path : "";
  }

  // Trusted-first chain building and partial chains, as libcurl sets them on the stores it fills.
  X509_STORE* load(const std::string& extraCaFile) const {
    X509_STORE* store = X509_STORE_new();
    const bool loaded =
        store && X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) == 1 &&
        (m_systemFile.empty() || X509_STORE_load_file(store, m_systemFile.c_str()) == 1) &&
        (m_systemDirectory.empty() || X509_STORE_load_path(store, m_systemDirectory.c_str()) == 1) &&
        (extraCaFile.empty() || X509_STORE_load_file(store, extraCaFile.c_str()) == 1);
    if (loaded) return store;
    X509_STORE_free(store);
    ERR_clear_error();  // the connection fails on its own account, not on this load's leftovers
    return nullptr;
  }

  std::string m_systemFile;
  std::string m_systemDirectory;
  std::vector<Source> m_loadedFrom;
  X509_STORE* m_store = nullptr;
};

struct UrlParts {
  std::string origin;  // scheme://host:port, the port always written
  std::string host;
  std::string scheme;  // in lower case
};
// Shared by the connections whose URLs have them, rather than copied into each.
using SharedUrlParts = std::shared_ptr<const UrlParts>;

// The parts of URLs. libcurl's parse of a whole URL costs as much as the rest of a request's set-up,
// and a client's URLs mostly share their origin: the parts of the last origin parsed are kept and
// reused for a URL that begins with the same "scheme://authority" text, whose rest libcurl would
// only have scanned for bytes it refuses.
class UrlSplitter {
 public:
  // Null when text is not an absolute URL.
  SharedUrlParts split(const std::string& text) {
    if (startsWithLastOrigin(text) && isPlain(text, m_lastStart.size())) return m_lastParts;
    const size_t authorityEnd = endOfAuthority(text);
    SharedUrlParts parsed = parse(text);
    if (parsed && authorityEnd != std::string::npos) {
      m_lastStart.assign(text, 0, authorityEnd);
      m_lastParts = parsed;
    }
    return parsed;
  }

 private:
  // Longer URLs go to libcurl's parse, which refuses the longest.
  static constexpr size_t MAX_REUSED_URL_BYTES = 64 * 1024;

  static bool endsAuthority(char c) { return c == '/' || c == '?' || c == '#'; }

  // Whether text begins with the last origin's "scheme://authority" and its authority ends there,
  // as endOfAuthority would find without a scan of the text: the kept authority is not empty.
  bool startsWithLastOrigin(const std::string& text) const {
    const size_t end = m_lastStart.size();
    return m_lastParts && text.compare(0, end, m_lastStart) == 0 &&
           (text.size() == end || endsAuthority(text[end]));
  }

  // Where the authority of "scheme://authority" ends: at the first '/', '?' or '#', as libcurl ends
  // it. npos when text does not begin so, with exactly two slashes (libcurl skips up to three) and
  // an authority that is not empty.
  static size_t endOfAuthority(const std::string& text) {
    const auto isSchemeChar = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
             c == '-' || c == '.';
    };
    const size_t schemeEnd = std::find_if_not(text.begin(), text.end(), isSchemeChar) - text.begin();
    const size_t authority = schemeEnd + 3;
    if (schemeEnd == 0 || text.compare(schemeEnd, 3, "://") != 0 || authority >= text.size() ||
        endsAuthority(text[authority]))
      return std::string::npos;
    return std::find_if(text.begin() + authority, text.end(), endsAuthority) - text.begin();
  }

  // Whether the rest of text, from start, is printable ASCII only, kept by libcurl as it is.
  static bool isPlain(const std::string& text, size_t start) {
    return text.size() <= MAX_REUSED_URL_BYTES &&
           std::all_of(text.begin() + start, text.end(), [](char c) { return c > ' ' && c < 0x7f; });
  }

  static SharedUrlParts parse(const std::string& text) {
    CURLU* url = curl_url();
    if (!url) return nullptr;
    SharedUrlParts parts;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      parts = std::make_shared<const UrlParts>(
          UrlParts{std::string(scheme) + "://" + host + ":" + port, host, scheme});
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return parts;
  }

  std::string m_lastStart;  // the last origin's "scheme://authority", as written in its URL
  SharedUrlParts m_lastParts;
};

// What a connection heard from libcurl, handed to its delegate once libcurl has returned.
struct HttpClientEvent {
  enum Kind { REDIRECT, RESPONSE, DATA, FINISH, FAIL } kind;
  long status = 0;
  std::string text;  // the URL, the bytes or the error message
};

// Header lines as libcurl reads them (a list of curl_slist nodes), built in two allocations rather
// than two per line as curl_slist_append makes them: the nodes point into one buffer of the lines.
// A client sends mostly the same headers request after request: lines equal to the last ones are
// kept as they are (checking them costs less than writing them again), and the lines of a shared
// block written last time are known by the block's address, with none of them compared.
class HeaderLines {
 public:
  // Makes the list the lines of the headers that go to a hop of the request's origin (sameOrigin) or
  // to another; answers whether the list changed.
  bool assign(const HttpRequest::Headers& headers, bool sameOrigin) {
    if (holds(headers, sameOrigin)) return false;
    m_text.clear();
    m_starts.clear();
    size_t bytes = 0;
    for (const HttpRequest::Header& header : headers) bytes += lineSize(header);
    m_text.reserve(bytes);
    const std::vector<HttpRequest::Header>& own = headers.own();
    const auto blockPlace = own.begin() + std::ptrdiff_t(headers.sharedAt());
    appendLines(own.begin(), blockPlace, sameOrigin);
    const size_t blockStart = m_text.size();
    m_block = Block{headers.shared(), sameOrigin, m_starts.size()};
    if (m_block.headers) appendLines(m_block.headers->begin(), m_block.headers->end(), sameOrigin);
    m_block.lines = m_starts.size() - m_block.firstLine;
    m_block.bytes = m_text.size() - blockStart;
    appendLines(blockPlace, own.end(), sameOrigin);
    m_nodes.resize(m_starts.size());
    for (size_t i = 0; i < m_nodes.size(); ++i)
      m_nodes[i] = curl_slist{&m_text[m_starts[i]], i + 1 < m_nodes.size() ? &m_nodes[i + 1] : nullptr};
    return true;
  }
  // Valid until the list changes.
  curl_slist* list() { return m_nodes.empty() ? nullptr : m_nodes.data(); }

 private:
  using HeaderIterator = std::vector<HttpRequest::Header>::const_iterator;

  // The shared block whose lines the list holds, held so that its address stays its own.
  struct Block {
    std::shared_ptr<const HttpRequest::HeaderBlock> headers;
    bool sameOrigin = false;
    size_t firstLine = 0;
    size_t lines = 0;
    size_t bytes = 0;
  };
  // Where a check of the list has come to: its next line, and where that line starts.
  struct Cursor {
    size_t line = 0;
    size_t start = 0;
  };

  static bool goesTo(const HttpRequest::Header& header, bool sameOrigin) {
    return sameOrigin || header.scope != HttpRequest::ORIGIN_ONLY;
  }
  static size_t lineSize(const HttpRequest::Header& header) {
    return header.name.size() + header.value.size() + 3;
  }

  void appendLines(HeaderIterator first, HeaderIterator last, bool sameOrigin) {
    for (; first != last; ++first) {
      if (!goesTo(*first, sameOrigin)) continue;
      m_starts.push_back(m_text.size());
      m_text.append(first->name).append(": ").append(first->value).push_back('\0');
    }
  }

  // Whether the list is the lines of headers already.
  bool holds(const HttpRequest::Headers& headers, bool sameOrigin) const {
    if (headers.shared() != m_block.headers) return false;
    const std::vector<HttpRequest::Header>& own = headers.own();
    const auto blockPlace = own.begin() + std::ptrdiff_t(headers.sharedAt());
    Cursor cursor;
    return holdsLines(own.begin(), blockPlace, sameOrigin, cursor) && holdsBlock(sameOrigin, cursor) &&
           holdsLines(blockPlace, own.end(), sameOrigin, cursor) && cursor.line == m_starts.size();
  }

  // Whether the lines from the cursor on are those of the request's block, which is the one the list
  // was written with (or no block, as then).
  bool holdsBlock(bool sameOrigin, Cursor& cursor) const {
    if (!m_block.headers) return true;
    if (sameOrigin != m_block.sameOrigin || cursor.line != m_block.firstLine) return false;
    cursor.line += m_block.lines;
    cursor.start += m_block.bytes;
    return true;
  }

  bool holdsLines(HeaderIterator first, HeaderIterator last, bool sameOrigin, Cursor& cursor) const {
    for (; first != last; ++first) {
      const HttpRequest::Header& header = *first;
      if (!goesTo(header, sameOrigin)) continue;
      const size_t size = lineSize(header);
      const size_t start = cursor.start;
      if (cursor.line == m_starts.size() || m_starts[cursor.line++] != start || m_text.size() - start < size)
        return false;
      const char* held = m_text.data() + start;
      const size_t colon = header.name.size();
      if (std::memcmp(held, header.name.data(), colon) != 0 || held[colon] != ':' || held[colon + 1] != ' ' ||
          std::memcmp(held + colon + 2, header.value.data(), header.value.size()) != 0 ||
          held[size - 1] != '\0')
        return false;
      cursor.start += size;
    }
    return true;
  }

  std::string m_text;  // the lines, each ended by a zero byte
  std::vector<size_t> m_starts;
  std::vector<curl_slist> m_nodes;
  Block m_block;
};

// One client's connections on libcurl's multi socket interface, driven by the client's run loop's
// watched descriptors and timers.
class CurlSession final : public engines::HttpSession {
 public:
  explicit CurlSession(RunLoop& loop);
  ~CurlSession() override;
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  void setExtraCaFile(const std::string& path) override { m_extraCaFile = path; }
  ConnectionId start(HttpRequest&& request, HttpConnectionDelegate* delegate) override;
  void cancel(ConnectionId id) override;
  bool isRunning(ConnectionId id) const override;
  std::vector<std::string> cookies() override;
  void clearCookies() override;
  void deleteCookies(const std::string& host) override;

 private:
  struct Connection;
  // Finished connections kept for the next ones, at most.
  static constexpr size_t MAX_SPARE_CONNECTIONS = 16;
  // Open connections kept for later requests, at most.
  static constexpr long MAX_KEPT_CONNECTIONS = 16;
  // The deadline of a connection that has failed for its deadline, while the failure is delivered.
  static constexpr int64_t EXPIRED = std::numeric_limits<int64_t>::max();
  // Spare event texts kept, at most: two for each connection kept.
  static constexpr size_t MAX_SPARE_TEXTS = 2 * MAX_SPARE_CONNECTIONS;
  // The room of a larger text (a large answer's body) is not kept.
  static constexpr size_t MAX_SPARE_TEXT_BYTES = 64 * 1024;

  RunLoop& m_loop;
  CURLM* m_multi;
  CURLSH* m_share;
  std::string m_extraCaFile;
  TrustStore m_trust;
  UrlSplitter m_urls;
  // The running connections in the order of their ids, which are given in increasing order: few run
  // at once, and a sorted list finds one as fast as a tree does, with no node to allocate for it.
  std::vector<std::unique_ptr<Connection>> m_connections;
  std::vector<ConnectionId> m_withEvents;  // connections with events to deliver
  std::vector<ConnectionId> m_spareIds;    // empty; its room takes the next delivery's list
  // The room of delivered events' texts (URLs and bodies), for the next events' texts: every answer
  // has a URL and a body, which would otherwise be allocated and freed by the page. Kept only up to
  // MAX_SPARE_TEXT_BYTES each, MAX_SPARE_TEXTS in all.
  std::vector<std::string> m_spareTexts;
  // Finished connections, at most MAX_SPARE_CONNECTIONS: their easy handles, and the room of their
  // lines and events, are used again.
  std::vector<std::unique_ptr<Connection>> m_spareConnections;
  // A socket's watch on the loop. libcurl stops watching a kept connection's socket at the end of
  // each request and watches it again for the next: the watch is kept then, asking for no event
  // (idle), rather than cancelled and made again. An idle watch that reports an error (its socket
  // closed, or its number now another descriptor's) is cancelled; it never reaches libcurl.
  struct SocketWatch {
    int fd;
    RunLoop::WatchId watch;
    bool idle;
  };
  // In descriptor order. Few are open: a sorted list holds them with no allocation per request.
  std::vector<SocketWatch> m_sockets;
  RunLoop::TimerId m_timer = 0;
  // One timer for every running connection's deadline, set for the earliest one (or earlier: it is
  // not moved when that connection ends), rather than a timer made and cancelled per connection.
  RunLoop::TimerId m_deadlineTimer = 0;
  int64_t m_deadlineTimerAt = 0;  // by Clock::now(); the timer fires at it or later
  ConnectionId m_nextId = 1;
  std::exception_ptr m_callbackError;  // caught inside a libcurl callback, rethrown after it

  struct ById;
  // The running connection of id, or m_connections.end().
  std::vector<std::unique_ptr<Connection>>::iterator findConnection(ConnectionId id);
  CURL* newHandle(Connection& connection);
  std::unique_ptr<Connection> takeConnection();
  void releaseConnection(std::unique_ptr<Connection> connection);
  // Ends the running connection at it without a word to its delegate.
  void endConnection(std::vector<std::unique_ptr<Connection>>::iterator it);
  bool addHop(Connection& connection, SharedUrlParts parts);
  // Sets the handle's method options for the current request, unless they are set for it already.
  static void setMethod(Connection& connection);
  // Sets the deadline timer to fire by at, unless it fires by then already.
  void armDeadlineTimer(int64_t at, int64_t now);
  // Fails the connections whose deadline came, then sets the timer for the next deadline.
  void expireDue();
  // Fails the connection at once: its deadline came.
  void expire(Connection& connection);
  void removeHop(Connection& connection);
  void socketAction(int fd, int events);
  // Where the watch of fd is in m_sockets, or would be.
  std::vector<SocketWatch>::iterator socketPosition(int fd);
  // A watched descriptor is ready (RunLoop events).
  void onReady(int fd, unsigned events);
  // Keeps an event of the connection for deliverEvents, its text in the room of a spare one.
  void queueEvent(Connection& connection, HttpClientEvent::Kind kind, long status, std::string_view text);
  // Hands the kept events to the delegates, connection by connection in the order of their ids.
  void deliverEvents();
  // Hands the connection's events to its delegate in order, until they or the connection end.
  void deliverEventsOf(ConnectionId id);
  // Keeps the room of a delivered event's text for a later event.
  void keepSpareText(std::string&& text);
  void finishHop(Connection& connection, int curlResult);
  static std::string failureText(const Connection& connection, int curlResult);
  // Starts the hop to a redirect's location; answers why it cannot, or null when the hop runs.
  const char* followRedirect(Connection& connection, long status, const std::string& location);

  static int onSocket(CURL* easy, curl_socket_t fd, int what, void* client, void* socketData);
  static int onTimer(CURLM* multi, long timeoutMillis, void* client);
  static size_t onHeader(char* bytes, size_t size, size_t count, void* connection);
  // Notes what a header line of an answer tells before its end.
  static void noteHeaderLine(Connection& connection, std::string_view line);
  static size_t onBody(char* bytes, size_t size, size_t count, void* connection);
  static CURLcode onSslContext(CURL* easy, void* sslContext, void* client);
};

struct CurlSession::Connection {
  CurlSession* client;
  ConnectionId id;
  HttpConnectionDelegate* delegate;
  HttpRequest request;      // of the current hop
  SharedUrlParts first;     // of the first URL, whose origin ORIGIN_ONLY headers go to
  SharedUrlParts hop;       // of the current hop's URL
  CURL* easy = nullptr;     // made for this connection and kept with it, pointing at it
  bool hopRunning = false;  // easy is in the multi handle
  HeaderLines headerLines;  // of the current hop, set on easy
  // The options of easy that stay from one hop to the next, as the last hop set them, so that a hop
  // sets only those that differ: its method options when it was a GET or a HEAD (a POST's body and
  // another method's name are set at every hop), and its size limit.
  enum class HandleMethod { NOT_SET, GET, HEAD } handleMethod = HandleMethod::NOT_SET;
  std::optional<curl_off_t> handleMaxBodyBytes;
  int redirects = 0;
  int64_t deadline = 0;      // by Clock::now(); EXPIRED once its failure is queued
  bool sawLocation = false;  // the current answer has a Location header
  bool redirecting = false;  // the current hop's answer is a redirect, its body is skipped
  bool inBody = false;       // the current hop's header has ended
  size_t bodyBytes = 0;      // of the current hop's answer, as delivered
  std::string overLimit;     // why onBody stopped the transfer
  char errorText[CURL_ERROR_SIZE] = {};
  std::vector<HttpClientEvent> events;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (easy) curl_easy_cleanup(easy);
  }
};

struct CurlSession::ById {
  bool operator()(const std::unique_ptr<Connection>& connection, ConnectionId id) const {
    return connection->id < id;
  }
  bool operator()(ConnectionId id, const std::unique_ptr<Connection>& connection) const {
    return id < connection->id;
  }
};

CurlSession::CurlSession(RunLoop& loop) : m_loop(loop) {
  m_multi = curl_multi_init();
  m_share = curl_share_init();
  if (!m_multi || !m_share) throw std::runtime_error("libcurl handles cannot be made");
  // libcurl's default keeps four idle connections per transfer running at the moment: as the last
  // transfers of a burst end it closes connections that the next burst opens again, each with a
  // new TLS handshake.
  curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, MAX_KEPT_CONNECTIONS);
  curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::onSocket);
  curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::onTimer);
  curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlSession::~CurlSession() {
  while (!m_connections.empty()) cancel(m_connections.front()->id);
  m_spareConnections.clear();  // their handles go before the multi and share handles they used
  for (const SocketWatch& socket : m_sockets) m_loop.cancelWatch(socket.watch);
  if (m_timer) m_loop.cancelTimer(m_timer);
  if (m_deadlineTimer) m_loop.cancelTimer(m_deadlineTimer);
  curl_multi_cleanup(m_multi);
  curl_share_cleanup(m_share);
}

ConnectionId CurlSession::start(HttpRequest&& request, HttpConnectionDelegate* delegate) {
  SharedUrlParts parts = m_urls.split(request.url);
  if (!parts) return 0;
  const int64_t now = Clock::now();
  const int64_t deadline = now + int64_t(request.limits.deadlineSeconds) * 1000000;
  std::unique_ptr<Connection> connection = takeConnection();
  connection->client = this;
  connection->id = m_nextId++;
  connection->delegate = delegate;
  connection->request = std::move(request);
  connection->first = parts;
  if (!addHop(*connection, std::move(parts))) {
    releaseConnection(std::move(connection));
    return 0;
  }
  const ConnectionId id = connection->id;
  connection->deadline = deadline;
  m_connections.push_back(std::move(connection));
  armDeadlineTimer(deadline, now);
  return id;
}

bool CurlSession::isRunning(ConnectionId id) const {
  return std::binary_search(m_connections.begin(), m_connections.end(), id, ById());
}

std::vector<std::unique_ptr<CurlSession::Connection>>::iterator CurlSession::findConnection(ConnectionId id) {
  const auto it = std::lower_bound(m_connections.begin(), m_connections.end(), id, ById());
  return it != m_connections.end() && (*it)->id == id ? it : m_connections.end();
}

void CurlSession::armDeadlineTimer(int64_t at, int64_t now) {
  if (m_deadlineTimer && m_deadlineTimerAt <= at) return;
  const int64_t micros = std::max<int64_t>(at - now, 0);
  if (!m_deadlineTimer || !m_loop.restartTimer(m_deadlineTimer, micros))
    m_deadlineTimer = m_loop.addTimer(micros, false, [this] { expireDue(); });
  m_deadlineTimerAt = at;
}

void CurlSession::expireDue() {
  m_deadlineTimer = 0;  // it has fired
  const int64_t now = Clock::now();
  // One at a time, the earliest first, looked for again after each: a delegate may start and end
  // connections.
  for (;;) {
    const auto earliest =
        std::min_element(m_connections.begin(), m_connections.end(),
                         [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
    if (earliest == m_connections.end() || (*earliest)->deadline == EXPIRED) return;
    if ((*earliest)->deadline > now) return armDeadlineTimer((*earliest)->deadline, now);
    expire(**earliest);
  }
}

void CurlSession::expire(Connection& connection) {
  connection.deadline = EXPIRED;
  removeHop(connection);
  queueEvent(
      connection, HttpClientEvent::FAIL, 0,
      "no whole answer within " + std::to_string(connection.request.limits.deadlineSeconds) + " seconds");
  deliverEvents();
}

// An easy handle with the client's fixed options, for the connection's hops, pointing at it. Making
// and freeing a handle per request costs more than the request's own work on a kept connection,
// and so does setting every option again: a finished connection is kept with its handle.
CURL* CurlSession::newHandle(Connection& connection) {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
  // The cookie engine, on the shared store. Set once: libcurl keeps the handle's list of cookie
  // files and reads every entry again at each transfer.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Trust comes from the client's store alone (onSslContext): libcurl loads no CA itself, and
  // keeps no store of its own that it would put back in place of a rebuilt one.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CurlSession::onSslContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, HttpClient::TIMEOUT_SECONDS);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, HttpClient::TIMEOUT_SECONDS);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlSession::onHeader);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlSession::onBody);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection.errorText);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &connection);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &connection);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &connection);
  return easy;
}

std::unique_ptr<CurlSession::Connection> CurlSession::takeConnection() {
  if (m_spareConnections.empty()) return std::make_unique<Connection>();
  std::unique_ptr<Connection> connection = std::move(m_spareConnections.back());
  m_spareConnections.pop_back();
  return connection;
}

// A kept connection holds nothing of its request or its answer, and is as a new one would be for
// what start and addHop do not set. start sets the whole request: only what it held is emptied here
// (its URL, headers and body may carry credentials), rather than a new request made and moved in.
void CurlSession::releaseConnection(std::unique_ptr<Connection> connection) {
  if (m_spareConnections.size() >= MAX_SPARE_CONNECTIONS) return;
  HttpRequest& request = connection->request;
  request.url.clear();
  request.headers.clear();
  request.body.clear();
  connection->events.clear();
  connection->redirects = 0;
  connection->sawLocation = false;
  m_spareConnections.push_back(std::move(connection));
}

// Sets up and adds the connection's easy handle for its current request, whose URL is parts. Every
// option that a hop may change is set here for every hop, unless the handle's last hop set it the
// same way (its header lines, a GET's or a HEAD's method options, the size limit): nothing else of
// the last hop stays.
bool CurlSession::addHop(Connection& connection, SharedUrlParts parts) {
  const HttpRequest& request = connection.request;
  connection.hop = std::move(parts);
  // Mostly the parts of the first URL themselves: their origin is not compared then.
  const bool sameOrigin =
      connection.hop == connection.first || connection.hop->origin == connection.first->origin;
  const bool freshHandle = !connection.easy;
  if (freshHandle && !(connection.easy = newHandle(connection))) return false;
  CURL* easy = connection.easy;
  if (connection.headerLines.assign(request.headers, sameOrigin) || freshHandle)
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headerLines.list());

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  setMethod(connection);
  // A declared length over the limit fails before the body comes; onBody counts what does come.
  const auto maxBodyBytes = curl_off_t(request.limits.maxBodyBytes);
  if (connection.handleMaxBodyBytes != maxBodyBytes) {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, maxBodyBytes);
    connection.handleMaxBodyBytes = maxBodyBytes;
  }
  connection.redirecting = false;
  connection.inBody = false;
  connection.bodyBytes = 0;
  connection.overLimit.clear();
  connection.errorText[0] = '\0';
  connection.hopRunning = curl_multi_add_handle(m_multi, easy) == CURLM_OK;
  return connection.hopRunning;
}

void CurlSession::setMethod(Connection& connection) {
  const HttpRequest& request = connection.request;
  CURL* easy = connection.easy;
  const std::string_view method = request.method;
  using HandleMethod = Connection::HandleMethod;
  const HandleMethod named = method == "GET"    ? HandleMethod::GET
                             : method == "HEAD" ? HandleMethod::HEAD
                                                : HandleMethod::NOT_SET;
  if (named != HandleMethod::NOT_SET && named == connection.handleMethod) return;
  connection.handleMethod = named;
  // GET, POST and HEAD are named by the options below; only another method is named as it is given
  // (a name set is copied by libcurl, hop by hop).
  const bool namedByOptions = named != HandleMethod::NOT_SET || method == "POST";
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, namedByOptions ? nullptr : request.method.c_str());
  if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // also ends a last hop's POST or HEAD
    if (named == HandleMethod::HEAD) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  }
}

void CurlSession::removeHop(Connection& connection) {
  if (!connection.hopRunning) return;
  curl_multi_remove_handle(m_multi, connection.easy);
  connection.hopRunning = false;
}

void CurlSession::cancel(ConnectionId id) {
  const auto it = findConnection(id);
  if (it != m_connections.end()) endConnection(it);
}

void CurlSession::endConnection(std::vector<std::unique_ptr<Connection>>::iterator it) {
  removeHop(**it);
  releaseConnection(std::move(*it));
  m_connections.erase(it);
  // An idle client keeps no timer.
  if (m_connections.empty() && m_deadlineTimer) m_loop.cancelTimer(std::exchange(m_deadlineTimer, 0));
}

void CurlSession::socketAction(int fd, int events) {
  int running = 0;
  curl_multi_socket_action(m_multi, fd, events, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Connection* connection = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
    finishHop(*connection, message->data.result);
  }
  if (m_callbackError) std::rethrow_exception(std::exchange(m_callbackError, nullptr));
  deliverEvents();
}

void CurlSession::finishHop(Connection& connection, int curlResult) {
  const std::string& host = connection.hop->host;
  if (curlResult == CURLE_COULDNT_RESOLVE_HOST || curlResult == CURLE_COULDNT_CONNECT) {
    Reachability::noteConnectionFailed(host);
  } else if (curlResult == CURLE_OK || curlResult == CURLE_PARTIAL_FILE) {
    Reachability::noteConnectionSucceeded(host);
  }

  if (curlResult == CURLE_OK && connection.redirecting) {
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(connection.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(connection.easy, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    removeHop(connection);
    const char* failure = followRedirect(connection, status, next);
    if (!failure) return;
    queueEvent(connection, HttpClientEvent::FAIL, 0, failure);
    return;
  }
  if (curlResult == CURLE_OK) {
    queueEvent(connection, HttpClientEvent::FINISH, 0, {});
  } else {
    queueEvent(connection, HttpClientEvent::FAIL, 0, failureText(connection, curlResult));
  }
  removeHop(connection);
}

std::string CurlSession::failureText(const Connection& connection, int curlResult) {
  if (!connection.overLimit.empty()) return connection.overLimit;
  if (curlResult == CURLE_FILESIZE_EXCEEDED) return tooLarge(connection.request.limits.maxBodyBytes);
  // libcurl takes header lines into a buffer of bounded size and calls a longer one "out of memory".
  if (curlResult == CURLE_OUT_OF_MEMORY && !connection.inBody) return "answer header too large";
  std::string message = curl_easy_strerror(static_cast<CURLcode>(curlResult));
  if (connection.errorText[0]) message += std::string(": ") + connection.errorText;
  return message;
}

const char* CurlSession::followRedirect(Connection& connection, long status, const std::string& location) {
  if (location.empty()) return "redirect without a location";
  if (++connection.redirects > HttpClient::MAX_REDIRECTS) return "too many redirects";
  HttpRequest& request = connection.request;
  SharedUrlParts to = m_urls.split(location);
  if (!to) return "cannot follow the redirect";
  if (connection.hop->scheme == "https" && to->scheme == "http")
    return "redirect from https to plain http refused";
  request.url = location;
  queueEvent(connection, HttpClientEvent::REDIRECT, 0, location);
  if ((status == 301 || status == 302 || status == 303) && request.method == "POST") {
    request.method = "GET";
    request.body.clear();
  }
  return addHop(connection, std::move(to)) ? nullptr : "cannot follow the redirect";
}

void CurlSession::queueEvent(Connection& connection, HttpClientEvent::Kind kind, long status,
                             std::string_view text) {
  if (connection.events.empty()) m_withEvents.push_back(connection.id);
  std::string& room = connection.events.emplace_back(HttpClientEvent{kind, status, {}}).text;
  if (!m_spareTexts.empty()) {
    room = std::move(m_spareTexts.back());
    m_spareTexts.pop_back();
    room.clear();
  }
  room.append(text);
}

void CurlSession::keepSpareText(std::string&& text) {
  // Short texts have no room of their own to keep.
  if (text.capacity() <= std::string().capacity() || text.capacity() > MAX_SPARE_TEXT_BYTES ||
      m_spareTexts.size() >= MAX_SPARE_TEXTS)
    return;
  m_spareTexts.push_back(std::move(text));
}

void CurlSession::deliverEvents() {
  // Taken whole: a connection that gets events once its turn here is over (from a delegate, or a
  // loop a delegate runs) is listed again, for the next delivery.
  std::vector<ConnectionId> ids = std::exchange(m_spareIds, {});
  ids.swap(m_withEvents);
  std::sort(ids.begin(), ids.end());
  for (ConnectionId id : ids) deliverEventsOf(id);
  ids.clear();
  m_spareIds = std::move(ids);
}

// The connection is looked up again after each delegate call, which may end it or start others.
void CurlSession::deliverEventsOf(ConnectionId id) {
  for (size_t next = 0;; ++next) {
    const auto it = findConnection(id);
    if (it == m_connections.end()) return;  // cancelled
    Connection& connection = **it;
    if (next == connection.events.size()) return connection.events.clear();
    HttpClientEvent event = std::move(connection.events[next]);  // the connection may end below
    HttpConnectionDelegate* delegate = connection.delegate;
    switch (event.kind) {
      case HttpClientEvent::REDIRECT:
        delegate->willSendRequest(event.text);
        break;
      case HttpClientEvent::RESPONSE:
        delegate->didReceiveResponse(event.status, event.text);
        break;
      case HttpClientEvent::DATA:
        delegate->didReceiveData(event.text.data(), event.text.size());
        break;
      case HttpClientEvent::FINISH:
        endConnection(it);
        return delegate->didFinishLoading();
      case HttpClientEvent::FAIL:
        endConnection(it);
        return delegate->didFailWithError(event.text);
    }
    keepSpareText(std::move(event.text));
  }
}

std::vector<std::string> CurlSession::cookies() {
  std::vector<std::string> lines;
  CURL* easy = curl_easy_init();
  if (!easy) return lines;
  curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_slist* list = nullptr;
  curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
  for (curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return lines;
}

void CurlSession::clearCookies() {
  CURL* easy = curl_easy_init();
  if (!easy) return;
  curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = asciiLower(c);
  return text;
}

// Whether a cookie line's domain field (maybe "#HttpOnly_" and a leading dot before the name)
// covers host.
bool cookieDomainCovers(const std::string& line, const std::string& host) {
  std::string domain = line.substr(0, line.find('\t'));
  const std::string httpOnly = "#HttpOnly_";
  if (domain.compare(0, httpOnly.size(), httpOnly) == 0) domain.erase(0, httpOnly.size());
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  domain = lowerCase(domain);
  if (domain.empty()) return false;
  return host == domain || (host.size() > domain.size() &&
                            host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                            host[host.size() - domain.size() - 1] == '.');
}

void CurlSession::deleteCookies(const std::string& host) {
  const std::string name = lowerCase(host.substr(0, host.find(':')));
  const std::vector<std::string> kept = cookies();
  CURL* easy = curl_easy_init();
  if (!easy) return;
  curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  for (const std::string& line : kept) {
    if (!cookieDomainCovers(line, name)) curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
  }
  curl_easy_cleanup(easy);
}

// libcurl callbacks: nothing may throw through them. A failure is kept and rethrown by
// socketAction once libcurl has returned.

int CurlSession::onSocket(CURL*, curl_socket_t fd, int what, void* client, void*) {
  auto* self = static_cast<CurlSession*>(client);
  try {
    auto& sockets = self->m_sockets;
    const auto it = self->socketPosition(fd);
    const bool watched = it != sockets.end() && it->fd == fd;
    if (what == CURL_POLL_REMOVE) {
      if (watched && !it->idle) {
        self->m_loop.changeWatch(it->watch, 0);
        it->idle = true;
      }
      return 0;
    }
    const unsigned events = ((what & CURL_POLL_IN) ? unsigned(RunLoop::IO_READ) : 0u) |
                            ((what & CURL_POLL_OUT) ? unsigned(RunLoop::IO_WRITE) : 0u);
    if (watched) {
      self->m_loop.changeWatch(it->watch, events);
      it->idle = false;
      return 0;
    }
    const RunLoop::WatchId watch = self->m_loop.watchDescriptor(
        fd, events, [self](int readyFd, unsigned ready) { self->onReady(readyFd, ready); });
    sockets.insert(it, SocketWatch{fd, watch, false});
    return 0;
  } catch (...) {
    self->m_callbackError = std::current_exception();
    return -1;
  }
}

std::vector<CurlSession::SocketWatch>::iterator CurlSession::socketPosition(int fd) {
  return std::lower_bound(m_sockets.begin(), m_sockets.end(), fd,
                          [](const SocketWatch& socket, int descriptor) { return socket.fd < descriptor; });
}

void CurlSession::onReady(int fd, unsigned events) {
  const auto socket = socketPosition(fd);
  if (socket != m_sockets.end() && socket->fd == fd && socket->idle) {
    m_loop.cancelWatch(socket->watch);
    m_sockets.erase(socket);
    return;
  }
  const int curlEvents = ((events & RunLoop::IO_READ) ? CURL_CSELECT_IN : 0) |
                         ((events & RunLoop::IO_WRITE) ? CURL_CSELECT_OUT : 0) |
                         ((events & RunLoop::IO_ERROR) ? CURL_CSELECT_ERR : 0);
  socketAction(fd, curlEvents);
}

int CurlSession::onTimer(CURLM*, long timeoutMillis, void* client) {
  auto* self = static_cast<CurlSession*>(client);
  try {
    RunLoop& loop = self->m_loop;
    if (timeoutMillis < 0) {
      if (self->m_timer) loop.cancelTimer(std::exchange(self->m_timer, 0));
      return 0;
    }
    // libcurl moves its timeout several times per transfer: the loop's timer is moved with it
    // rather than made again.
    const int64_t micros = int64_t(timeoutMillis) * 1000;
    if (self->m_timer && loop.restartTimer(self->m_timer, micros)) return 0;
    self->m_timer = loop.addTimer(micros, false, [self] {
      self->m_timer = 0;
      self->socketAction(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  } catch (...) {
    self->m_callbackError = std::current_exception();
    return -1;
  }
}

// libcurl resolves the redirect's URL only once the answer is over; here it is enough to know that
// there is one. Only status lines and Location lines count: the others are passed over at their
// first character.
void CurlSession::noteHeaderLine(Connection& connection, std::string_view line) {
  constexpr std::string_view STATUS_LINE = "HTTP/";
  constexpr std::string_view LOCATION = "location:";
  switch (line.empty() ? '\0' : line[0]) {
    case 'H':
      if (line.substr(0, STATUS_LINE.size()) == STATUS_LINE) connection.sawLocation = false;
      break;
    case 'L':
    case 'l':
      if (equalsIgnoringCase(line.substr(0, LOCATION.size()), LOCATION)) connection.sawLocation = true;
      break;
    default:
      break;
  }
}

size_t CurlSession::onHeader(char* bytes, size_t size, size_t count, void* data) {
  auto* connection = static_cast<Connection*>(data);
  const size_t length = size * count;
  try {
    const std::string_view line(bytes, length);
    const bool endOfHeaders = line == "\r\n" || line == "\n";
    if (!endOfHeaders) {
      noteHeaderLine(*connection, line);
      return length;
    }
    long status = 0;
    char* url = nullptr;
    curl_easy_getinfo(connection->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
    connection->inBody = true;
    connection->redirecting = status >= 300 && status < 400 && connection->sawLocation;
    if (connection->redirecting) return length;
    curl_easy_getinfo(connection->easy, CURLINFO_EFFECTIVE_URL, &url);
    connection->client->queueEvent(*connection, HttpClientEvent::RESPONSE, status, url ? url : "");
    return length;
  } catch (...) {
    connection->client->m_callbackError = std::current_exception();
    return 0;
  }
}

size_t CurlSession::onBody(char* bytes, size_t size, size_t count, void* data) {
  auto* connection = static_cast<Connection*>(data);
  const size_t length = size * count;
  try {
    // Counted before anything is kept (what one read inflates to can be far larger than the read),
    // and for a redirect's skipped body too.
    const size_t maxBodyBytes = connection->request.limits.maxBodyBytes;
    if (length > maxBodyBytes - connection->bodyBytes) {
      connection->overLimit = tooLarge(maxBodyBytes);
      return 0;
    }
    connection->bodyBytes += length;
    if (connection->redirecting) return length;
    std::vector<HttpClientEvent>& events = connection->events;
    const std::string_view chunk(bytes, length);
    if (events.empty() || events.back().kind != HttpClientEvent::DATA)
      connection->client->queueEvent(*connection, HttpClientEvent::DATA, 0, chunk);
    else
      events.back().text.append(chunk);
    return length;
  } catch (...) {
    connection->client->m_callbackError = std::current_exception();
    return 0;
  }
}

CURLcode CurlSession::onSslContext(CURL*, void* sslContext, void* client) {
  auto* self = static_cast<CurlSession*>(client);
  try {
    X509_STORE* store = self->m_trust.current(self->m_extraCaFile);
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
  } catch (...) {
    self->m_callbackError = std::current_exception();
    return CURLE_SSL_CACERT_BADFILE;
  }
}

// libcurl's sessions, made once libcurl has initialised.
class CurlEngine final : public engines::HttpEngine {
 public:
  std::unique_ptr<engines::HttpSession> open(RunLoop& loop, std::string& error) override {
    try {
      initialiseCurlOnce();
      return std::make_unique<CurlSession>(loop);
    } catch (const std::exception& e) {
      error = e.what();
      return nullptr;
    }
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_http_engine_3() {
  static host::CurlEngine engine;
  return static_cast<host::engines::HttpEngine*>(&engine);
}
