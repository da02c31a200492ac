#ifndef HOST_HTTPCLIENT_H
#define HOST_HTTPCLIENT_H

// Stands in for the platform's URL connections: asynchronous HTTP(S) requests on libcurl's multi
// socket interface, driven by a run loop (no thread per request), with one cookie store shared by
// every connection of the client. Certificates and host names are always verified, against the
// system's trusted CAs plus one extra CA file given as a setting; nothing can switch that off.
// Redirects are followed here rather than by libcurl, so that headers bound to the request's
// origin never reach another host a redirect names; a 301/302/303 turns a POST into a GET, as
// browsers do, and a redirect from https to plain http is refused. Every request has limits: its
// answer's body (counted as delivered, after content decoding) and the whole connection's time,
// redirects included; a connection that goes past either fails. A connection that ends is
// reported to Reachability (host unreachable after a failure to resolve or connect, reachable
// after any answer).
// libcurl and its libraries are a module loaded on a client's first request (see the engines in
// docs/architecture.md): until then its cookie store is empty; without the module, requests answer
// 0 (the loader's reason logged once).
// What it cannot do: no authentication challenges other than server trust, no caching, no
// persistent cookie file, no proxies of the platform's settings, no upload progress.

#include <host/RunLoop.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// What one connection may take before it fails: bytes of each answer's body as delivered (after
// content decoding; a redirect's skipped body counts too), and seconds (by Clock::now()) from its
// start to its end.
struct HttpLimits {
  size_t maxBodyBytes;
  int deadlineSeconds;
};

// For requests that name no limits of their own.
constexpr HttpLimits DEFAULT_HTTP_LIMITS{size_t(16) << 20, 120};

struct HttpRequest {
  enum Scope { ANY_HOST, ORIGIN_ONLY };
  struct Header {
    std::string name;
    std::string value;
    Scope scope;
  };
  // Headers that many requests send alike (a client's own set, made once), shared by them rather
  // than copied into each. A block is never changed once shared: a change makes a new block, so that
  // the engine knows a block it has written before by its address.
  using HeaderBlock = std::vector<Header>;

  // A request's headers in the order they are sent: its own, and among them at most one shared
  // block, where it was added. Read as one list; setHeader of a name in the block first copies the
  // block into the request's own headers.
  class Headers {
   public:
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const { return m_own.size() + sharedCount(); }
    bool empty() const { return size() == 0; }
    const Header& operator[](size_t index) const;

    // Appends header after all the others, whatever its name.
    void push_back(Header header) { m_own.push_back(std::move(header)); }
    // Appends the block's headers after all the others, whatever their names, sharing the block.
    void share(std::shared_ptr<const HeaderBlock> block);
    // Removes every header; the own headers' room stays for the next ones.
    void clear() {
      m_own.clear();
      m_shared.reset();
      m_sharedAt = 0;
    }
    // The first header named name (compared without case); null when there is none.
    const Header* find(std::string_view name) const;
    // As above, for a change: a header of the shared block is copied into the own ones first.
    Header* find(std::string_view name);

    // The request's own headers, the shared block (or null) and how many own ones come before it.
    const std::vector<Header>& own() const { return m_own; }
    const std::shared_ptr<const HeaderBlock>& shared() const { return m_shared; }
    size_t sharedAt() const { return m_sharedAt; }

   private:
    std::vector<Header> m_own;
    std::shared_ptr<const HeaderBlock> m_shared;
    size_t m_sharedAt = 0;  // 0 without a block

    size_t sharedCount() const { return m_shared ? m_shared->size() : 0; }
    // The index of the first header named name, or size().
    size_t indexOf(std::string_view name) const;
    // Where the header at index of the whole list is in the own headers, the block taken out.
    size_t ownIndex(size_t index) const { return index < m_sharedAt ? index : index - sharedCount(); }
    // Copies the shared block into the own headers, in its place.
    void unshare();
  };

  std::string method = "GET";
  std::string url;
  std::string body;
  Headers headers;  // in the order they were first set
  HttpLimits limits = DEFAULT_HTTP_LIMITS;

  // Sets a header, replacing one of the same name (compared without case). An ORIGIN_ONLY header
  // goes only to the scheme, host and port of url, never to a host a redirect leads to.
  void setHeader(std::string name, std::string value, Scope scope = ANY_HOST);
  // The header's value; empty when it is not set.
  std::string header(const std::string& name) const;
};

class HttpRequest::Headers::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Header;
  using difference_type = std::ptrdiff_t;
  using pointer = const Header*;
  using reference = const Header&;

  const_iterator(const Headers& headers, size_t index) : m_headers(&headers), m_index(index) {}
  reference operator*() const { return (*m_headers)[m_index]; }
  pointer operator->() const { return &**this; }
  const_iterator& operator++() {
    ++m_index;
    return *this;
  }
  const_iterator operator++(int) { return const_iterator(*m_headers, m_index++); }
  bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
  bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

 private:
  const Headers* m_headers;
  size_t m_index;
};

inline HttpRequest::Headers::const_iterator HttpRequest::Headers::begin() const {
  return const_iterator(*this, 0);
}

inline HttpRequest::Headers::const_iterator HttpRequest::Headers::end() const {
  return const_iterator(*this, size());
}

inline const HttpRequest::Header& HttpRequest::Headers::operator[](size_t index) const {
  if (index >= m_sharedAt && index - m_sharedAt < sharedCount()) return (*m_shared)[index - m_sharedAt];
  return m_own[ownIndex(index)];
}

// The callbacks of one connection, on the run loop's thread, outside libcurl. After
// didFinishLoading or didFailWithError the connection is over.
class HttpConnectionDelegate {
 public:
  virtual ~HttpConnectionDelegate() = default;
  // The connection is about to follow a redirect to url.
  virtual void willSendRequest(const std::string& /*url*/) {}
  // A final (not redirected) response began: its HTTP status and the URL that answered.
  virtual void didReceiveResponse(long status, const std::string& url) = 0;
  virtual void didReceiveData(const char* bytes, size_t size) = 0;
  virtual void didFinishLoading() = 0;
  // message describes the failure for the log; it never holds request headers or bodies. A
  // connection past its limits fails with "answer larger than N bytes" or "no whole answer within N
  // seconds"; a redirect from https to http with "redirect from https to plain http refused"; an
  // answer whose header is larger than libcurl takes with "answer header too large".
  virtual void didFailWithError(const std::string& message) = 0;
};

namespace engines {
class HttpSession;
}

class HttpClient {
 public:
  using ConnectionId = uint64_t;
  // Redirects followed before a connection fails.
  static constexpr int MAX_REDIRECTS = 10;
  // Seconds to connect, and seconds without a byte moving, before a connection fails.
  static constexpr long TIMEOUT_SECONDS = 60;

  explicit HttpClient(RunLoop& loop);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The client of the main run loop.
  static HttpClient& shared();

  // Adds the CA certificates of a PEM file to those trusted by connections opened from now on
  // (an open connection to the same host may still be reused); empty for the system's alone. The
  // file is read again when it is rewritten.
  void setExtraCaFile(std::string path);
  const std::string& extraCaFile() const { return m_extraCaFile; }

  // Starts the request; the delegate (not owned) hears of it from the loop's next turns. Answers 0
  // when no connection could be made (the delegate is not called then).
  ConnectionId start(const HttpRequest& request, HttpConnectionDelegate* delegate);
  // As above, taking the request over rather than a copy of it.
  ConnectionId start(HttpRequest&& request, HttpConnectionDelegate* delegate);
  // Ends the connection without a word to its delegate; an id that is over is ignored.
  void cancel(ConnectionId id);
  bool isRunning(ConnectionId id) const;

  // The shared cookie store in Netscape cookie-file lines ("domain\tflag\tpath\tsecure\texpiry\t
  // name\tvalue").
  std::vector<std::string> cookies();
  void clearCookies();
  // Deletes every cookie of the shared store whose domain is host (a port is ignored) or a domain
  // that host belongs to, as a browser would send it there.
  void deleteCookies(const std::string& host);

 private:
  RunLoop& m_loop;
  std::string m_extraCaFile;
  std::unique_ptr<engines::HttpSession> m_session;

  // The session, opened on first need; null when the engine cannot be loaded.
  engines::HttpSession* session();
};

}  // namespace host

#endif
