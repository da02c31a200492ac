#ifndef LMABSTRACTSERVERDATA_H
#define LMABSTRACTSERVERDATA_H

#include <host/HttpClient.h>
#include <host/Value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised for server text that does not decode; name() is "LMAbstractServerData noinit".
class LMServerDataException : public std::runtime_error {
 public:
  explicit LMServerDataException(const std::string& reason) : std::runtime_error(reason) {}
  static const char* name() { return "LMAbstractServerData noinit"; }
  std::string reason() const { return what(); }
};

class LMAbstractServerData;

// How a transfer of server data ended, told to the queue that started it.
class LMServerDataHTTPDelegate {
 public:
  virtual ~LMServerDataHTTPDelegate() = default;
  // status: one of LMAbstractServerData::NetworkOpStatus.
  virtual void serverDataFinishedNetworkOpWithStatus(LMAbstractServerData& data, int32_t status) = 0;
};

// What the transport needs of the session and of the fetch manager: the client's, which its
// session installs in the client's links; until then requests go without the client's headers.
// Whoever starts a transfer hands them over; they outlive the transfers started with them.
struct LMServerDataHTTPHooks {
  std::function<void(host::HttpRequest& request)> addHeadersToURLRequest;
  std::function<bool()> is2dotXOSVersion;
  std::function<void(const std::string& urlPrefix)> clearUrlFromCache;
  host::HttpClient* client = nullptr;  // the shared client when null

  // The client transfers go through: the hooks' one, else the shared one.
  host::HttpClient& httpClient() const { return client ? *client : host::HttpClient::shared(); }
};

// Turns image bytes into the screens' image (an object reference of the UI's image type): the
// client's, which its screens install in the client's links. Without a decoder, or when it answers
// null, no bytes are an image. Any thread may decode.
class LMImageDecoding {
 public:
  using Decoder = std::function<host::Value(const host::Data& bytes)>;

  void install(Decoder decoder);
  host::Value decode(const host::Data& bytes) const;

 private:
  mutable std::mutex m_mutex;
  Decoder m_decoder;
};

// Everything the client exchanges with the service: identity (the URL), kind (the data type), the
// payload (the main data dictionary) and the bookkeeping of the fetch and post queues and caches.
// Converts itself to and from the JSON envelope:
//   {"meta": {"type": name, "timestamp": whole seconds since 1970},
//    "data": the main data dictionary (when set),
//    "internal": {"url", "pri", "nocache"} (archive form only, when there is a URL)}
//
// Each object also moves itself over HTTP (GET or POST of its URL) and tells its delegate how the
// transfer ended; releasing the object cancels its transfer without a word to the delegate.
class LMAbstractServerData : public std::enable_shared_from_this<LMAbstractServerData>,
                             private host::HttpConnectionDelegate {
 public:
  enum DataType : int32_t {
    ANALYTIC = 1,
    UI_DESCRIPTION = 2,
    IMAGE = 3,
    DEVICE_TOKEN = 4,
    NULL_POST = 5,
    LEADERBOARD = 6,
    GAME_CENTER_LEADERBOARD = 7,
    GAME_CENTER_ACHIEVEMENT = 8,
    PLAYER_DATA = 9,
    ACHIEVEMENT = 10,
    AFFILIATE = 11,
  };
  // How a transfer ended.
  enum NetworkOpStatus : int32_t {
    NETWORK_OP_SUCCEEDED = 0,             // finished with no HTTP status, or with 200, 201 or 202
    NETWORK_OP_NO_ANSWER = 2,             // no connection, or failed but not after a 404
    NETWORK_OP_REFUSED = 3,               // finished with any other status (400 on systems after 2.x)
    NETWORK_OP_NOT_FOUND = 4,             // failed after a 404 had begun
    NETWORK_OP_GONE = 5,                  // finished with 410
    NETWORK_OP_REDIRECTED_NULL_POST = 6,  // a null post answered from another URL
    NETWORK_OP_BAD_REQUEST_ON_2X = 7,     // 400 on a 2.x system
  };
  // Page kinds of _uiViewType.
  enum ViewType : int32_t { PLAIN_OBJECT = 0, MAIN_SCREENS_PAGE = 1, OVERLAY_PAGE = 2 };

  // Longer texts, or deeper ones than the JSON reader takes, do not decode.
  static constexpr size_t MAX_JSON_SIZE = size_t(16) << 20;
  // What one transfer may take: an image's bytes, or the text of any other answer (a page, a
  // reader's data, a post's reply), and the seconds of the whole transfer.
  static constexpr host::HttpLimits IMAGE_LIMITS{size_t(8) << 20, 60};
  static constexpr host::HttpLimits DATA_LIMITS{size_t(4) << 20, 30};
  // Archive keys.
  static constexpr const char* ARCHIVE_KEY = "LMAbstractServerData";
  static constexpr const char* ARCHIVE_IMAGE_KEY = "LMAbstractServerData_image";

  // -1 for a name that is not in the table; "unknown" for a number that is not.
  static int32_t dataTypeFromString(std::string_view name);
  static std::string stringFromDataType(int32_t type);

  // Time stamp now, view type plain, no URL and no data.
  LMAbstractServerData();
  ~LMAbstractServerData() override;

  // Start a GET or a POST of _url on the calling (main) thread's run loop, shaped and classified by
  // the client's hooks; delegate is not owned. A connection that cannot be made reports
  // NETWORK_OP_NO_ANSWER before the call returns.
  void initiateGetWithDelegate(LMServerDataHTTPDelegate* delegate, const LMServerDataHTTPHooks& hooks);
  void initiatePostWithDelegate(LMServerDataHTTPDelegate* delegate, const LMServerDataHTTPHooks& hooks);
  // "application/x-www-form-urlencoded" for the service's login form, else "application/json".
  void addContentTypeToHeaders(host::HttpRequest& request) const;
  // Cancels the running transfer and forgets the delegate.
  void clearDelegate();
  // Lets go of the received bytes; bytes still arriving then cancel the transfer silently.
  void dropReceivedData();

  std::string JSONRepresentation() const { return JSONRepresentationWithInternal(false); }
  // "" when the data dictionary holds what JSON cannot (dates, bytes).
  std::string JSONRepresentationWithInternal(bool internal) const;

  // Keyed-archive form: the envelope with its internal part, and the received bytes of a decoded
  // image (LMServerDataDecoder::initWithCoder reads it).
  host::Dictionary encodeWithCoder() const;

  // Orders by fetch priority, ascending, comparing the priorities as unsigned 32-bit numbers.
  int fetchComparator(const LMAbstractServerData& other) const {
    const uint32_t mine = uint32_t(m_fetchPriority), theirs = uint32_t(other.m_fetchPriority);
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
  }
  // Equal main data dictionaries; an object without one equals nothing.
  bool isEqual(const LMAbstractServerData& other) const;

  bool updatedDataAvailable() const { return !m_receivedData.empty() && !m_networkOpInProgress; }
  bool dataAvailable() const { return m_mainDataDictionary.has_value(); }
  bool doNotCache() const { return m_doNotCacheOverride; }

  int32_t _dataType() const { return m_dataType; }
  void set_dataType(int32_t type) { m_dataType = type; }
  const host::Data& _receivedData() const { return m_receivedData; }
  void set_receivedData(host::Data bytes) { m_receivedData = std::move(bytes); }
  // A reference to the decoded image; null when there is none.
  const host::Value& _image() const { return m_image; }
  void set_image(host::Value image) { m_image = std::move(image); }
  bool _doNotCacheOverride() const { return m_doNotCacheOverride; }
  void set_doNotCacheOverride(bool doNotCache) { m_doNotCacheOverride = doNotCache; }
  int32_t _fetchPriority() const { return m_fetchPriority; }
  void set_fetchPriority(int32_t priority) { m_fetchPriority = priority; }
  bool _freshThisSession() const { return m_freshThisSession; }
  void set_freshThisSession(bool fresh) { m_freshThisSession = fresh; }
  bool _placeInPermanentCache() const { return m_placeInPermanentCache; }
  void set_placeInPermanentCache(bool place) { m_placeInPermanentCache = place; }
  // The envelope's "data"; none when unset.
  const std::optional<host::Dictionary>& _mainDataDictionary() const { return m_mainDataDictionary; }
  void set_mainDataDictionary(std::optional<host::Dictionary> data) {
    m_mainDataDictionary = std::move(data);
    mainDataDictionaryChanged();
  }
  // A raw POST body sent instead of the envelope; none when unset.
  const std::optional<host::Data>& _postData() const { return m_postData; }
  void set_postData(std::optional<host::Data> body) { m_postData = std::move(body); }
  host::Date _timeStamp() const { return m_timeStamp; }
  void set_timeStamp(host::Date stamp) { m_timeStamp = stamp; }
  // The absolute URL text; empty when there is none.
  const std::string& _url() const { return m_url; }
  void set_url(std::string url);
  // How many times an object held by an LMServerDataList took another URL.
  static uint64_t listedRenames();
  const std::string& _sourceUrl() const { return m_sourceUrl; }
  void set_sourceUrl(std::string url) { m_sourceUrl = std::move(url); }
  int32_t _networkOpAttemptCount() const { return m_networkOpAttemptCount; }
  void set_networkOpAttemptCount(int32_t count) { m_networkOpAttemptCount = count; }
  bool _networkOpInProgress() const { return m_networkOpInProgress; }
  void set_networkOpInProgress(bool inProgress) { m_networkOpInProgress = inProgress; }
  int32_t _uiViewType() const { return m_uiViewType; }
  void set_uiViewType(int32_t type) { m_uiViewType = type; }

 protected:
  // For an object decoded from an envelope, whose time stamp the envelope gives: the clock is not
  // read for it.
  explicit LMAbstractServerData(host::Date timeStamp) : m_timeStamp(timeStamp) {}
  // A value of the main data dictionary; null when absent or when there is no dictionary.
  const host::Value& dataValue(std::string_view key) const;
  // The main data dictionary, installed empty when there is none. What is changed through it is
  // the caller's own business: mainDataDictionaryChanged is not called.
  host::Dictionary& ensureMainDataDictionary();
  // Called whenever the main data dictionary is set, for a kind that notes what it says.
  virtual void mainDataDictionaryChanged() {}

 private:
  int32_t m_dataType = 0;
  host::Data m_receivedData;
  host::Value m_image;
  bool m_doNotCacheOverride = false;

 protected:
  // What a kind notes of its data dictionary whenever it is set (see mainDataDictionaryChanged),
  // kept in room the object has to spare rather than in a larger object.
  uint8_t m_dataNotes = 0;

 private:
  int32_t m_fetchPriority = 0;
  bool m_freshThisSession = false;
  bool m_placeInPermanentCache = false;
  std::optional<host::Dictionary> m_mainDataDictionary;
  std::optional<host::Data> m_postData;
  host::Date m_timeStamp;
  std::string m_url;
  std::string m_sourceUrl;
  int32_t m_networkOpAttemptCount = 0;
  bool m_networkOpInProgress = false;
  int32_t m_uiViewType = PLAIN_OBJECT;

  // The LMServerDataLists holding this object; a copy is held by none.
  friend class LMServerDataList;
  struct Listings {
    int count = 0;

    Listings() = default;
    Listings(const Listings&) {}
    Listings& operator=(const Listings&) { return *this; }
  };
  Listings m_listings;

  // The running transfer: a copy of the object starts without one, and an assigned object keeps
  // its own.
  struct Transfer {
    struct Response {
      long status;
      // The URL that answered, kept only while it differs from the object's: most answers come
      // from the URL asked for, which then is not copied (set_url keeps it here before a rename).
      std::optional<std::string> otherUrl;
    };
    LMServerDataHTTPDelegate* delegate = nullptr;
    const LMServerDataHTTPHooks* hooks = nullptr;
    host::HttpClient::ConnectionId connection = 0;
    host::HttpClient* client = nullptr;
    std::optional<Response> response;
    bool receiving = false;  // a received buffer is installed

    Transfer() = default;
    Transfer(const Transfer&) {}
    Transfer& operator=(const Transfer&) { return *this; }
  };
  Transfer m_transfer;

  host::HttpRequest requestFor(const char* method) const;
  // Takes the request over: it is handed on to the client, not copied.
  void startConnection(host::HttpRequest&& request, const LMServerDataHTTPHooks& hooks);
  void dropConnection();
  void notifyDelegate(int32_t status);
  int32_t statusForCode(long code, const LMServerDataHTTPHooks& hooks) const;
  void didReceiveResponse(long status, const std::string& url) override;
  void didReceiveData(const char* bytes, size_t size) override;
  void didFinishLoading() override;
  void didFailWithError(const std::string& message) override;
};

using LMServerDataPtr = std::shared_ptr<LMAbstractServerData>;

#endif
