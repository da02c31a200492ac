#include "WebsiteData.h"

#include "WebEngine.h"

#include <host/Log.h>
#include <host/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>

namespace host::web {

namespace {

const char FOLDER[] = "WebData";
const char COOKIE_FILE[] = "cookies.sqlite";
const char CACHE_FOLDER[] = "Caches";
// A question to the cookie store that the engine has not answered in this time is given up, and the
// log says so.
const unsigned STORE_MILLIS = 10000;

// Null until the engine starts.
WebKitWebsiteDataManager*& startedManager() {
  static WebKitWebsiteDataManager* manager = nullptr;
  return manager;
}

std::string storeFolder() {
  return Paths::userDataDirectory() + "/" + FOLDER;
}

std::string cookieFile(const std::string& folder) {
  return folder + "/" + COOKIE_FILE;
}

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the file open at fd is empty or an SQLite database, as the engine keeps its cookies.
bool holdsCookieStore(int fd) {
  static const char HEADER[] = "SQLite format 3";  // with its terminating zero
  char start[sizeof HEADER] = {};
  const ssize_t size = pread(fd, start, sizeof start, 0);
  return size == 0 || (size == ssize_t(sizeof start) && memcmp(start, HEADER, sizeof start) == 0);
}

// Why a name of the store cannot be opened (errno), naming a link as one: opened without
// following it, a link fails with ELOOP, or ENOTDIR where a folder is asked for.
std::string failureAt(const std::string& path) {
  const int error = errno;
  struct stat info;
  const bool link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  return path + ": " + (link ? "it is a symbolic link" : strerror(error));
}

// Makes the store's folder and cookie file when missing, both for the user alone; answers why it
// cannot be opened, or nothing. A damaged file is left as it is. Neither name is followed when it
// is a link, which could lead out of the user data folder: the store's rights and tables would
// land on whatever it names.
std::string openStore(const std::string& folder) {
  const std::string parent = folder.substr(0, folder.rfind('/'));
  if (!Paths::makeDirectories(parent) || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST))
    return failureAt(folder);
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0 || fchmod(folderFd, 0700) != 0) {
    const std::string failure = failureAt(folder);
    if (folderFd >= 0) close(folderFd);
    return failure;
  }
  // O_NONBLOCK: a FIFO at the name opens at once and is refused below.
  const int fd = openat(folderFd, COOKIE_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  close(folderFd);
  const std::string file = cookieFile(folder);
  std::string failure;
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    failure = failureAt(file);
  else if (!S_ISREG(info.st_mode))
    failure = file + ": not a regular file";
  else if (fchmod(fd, 0600) != 0)
    failure = failureAt(file);
  else if (!holdsCookieStore(fd))
    failure = file + ": it is damaged";
  if (fd >= 0) close(fd);
  return failure;
}

WebKitWebsiteDataManager* newManager() {
  const std::string folder = storeFolder();
  const std::string failure = openStore(folder);
  if (!failure.empty()) {
    log("web view: cookies are kept for this run only: cannot open %s", failure.c_str());
    return webkit_website_data_manager_new_ephemeral();
  }
  const std::string caches = folder + "/" + CACHE_FOLDER;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", caches.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookieFile(folder).c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

// One question to the engine's cookie store: the cookies a request to url carries, kept or deleted.
// Shared with the engine's callbacks, which may come after the wait gave up; they do nothing that
// throws.
struct CookieQuery {
  std::string url;
  bool deleteFound;
  GList* found = nullptr;  // of SoupCookie
  int pending = 1;         // the engine's operations not over: the query, then a deletion per cookie
  bool abandoned = false;

  ~CookieQuery() { g_list_free_full(found, GDestroyNotify(soup_cookie_free)); }

  const char* done() const { return deleteFound ? "deleted" : "read"; }

  void ended(const GError* error) {
    if (error) log("web view: the cookies for %s are not %s: %s", url.c_str(), done(), error->message);
    if (--pending == 0 && abandoned) delete this;
  }
};

void deleted(GObject* cookies, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(cookies), result, &error);
  static_cast<CookieQuery*>(data)->ended(error);
  g_clear_error(&error);
}

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* query = static_cast<CookieQuery*>(data);
  auto* cookies = WEBKIT_COOKIE_MANAGER(source);
  GError* error = nullptr;
  query->found = webkit_cookie_manager_get_cookies_finish(cookies, result, &error);
  for (GList* item = query->found; query->deleteFound && item; item = item->next) {
    ++query->pending;
    webkit_cookie_manager_delete_cookie(cookies, static_cast<SoupCookie*>(item->data), nullptr, deleted,
                                        query);
  }
  query->ended(error);
  g_clear_error(&error);
}

// Asks the pages' cookie store for the cookies a request to url carries, deleting them when told,
// and waits for the engine; answers them as "name=value".
std::vector<std::string> askStore(const std::string& url, bool deleteFound) {
  // Before the engine starts no page holds a cookie but those an earlier run kept.
  if (!startedManager() && !isFile(cookieFile(storeFolder()))) return {};
  std::unique_ptr<CookieQuery> query(new CookieQuery{url, deleteFound});
  const std::string failure = engineFailure();
  if (!failure.empty()) {
    log("web view: the cookies for %s are not %s: the browser engine cannot start: %s", url.c_str(),
        query->done(), failure.c_str());
    return {};
  }
  webkit_cookie_manager_get_cookies(webkit_website_data_manager_get_cookie_manager(startedManager()),
                                    url.c_str(), nullptr, answered, query.get());
  if (!runEventsUntil([&] { return query->pending == 0; }, STORE_MILLIS)) {
    log("web view: the cookies for %s are not %s yet: the browser engine gave no answer in %u ms",
        url.c_str(), query->done(), STORE_MILLIS);
    query.release()->abandoned = true;  // the engine's last callback ends it
    return {};
  }
  std::vector<std::string> cookies;
  for (GList* item = query->found; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    cookies.push_back(std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie));
  }
  return cookies;
}

}  // namespace

WebKitWebsiteDataManager* websiteData() {
  WebKitWebsiteDataManager*& manager = startedManager();
  if (!manager) manager = newManager();
  return manager;
}

void deleteStoredCookies(const std::string& host) {
  // The cookies a page at the host's root is sent: secure ones and those hidden from scripts too.
  askStore("https://" + host + "/", true);
}

std::vector<std::string> storedCookies(const std::string& url) {
  return askStore(url, false);
}

}  // namespace host::web
