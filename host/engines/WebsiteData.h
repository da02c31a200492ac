#ifndef HOST_SOURCE_WEBSITEDATA_H
#define HOST_SOURCE_WEBSITEDATA_H

// What the browser engine keeps of the pages, private to host/: their cookies stand for the
// platform's shared cookie store, kept across runs in the user data folder ("WebData/cookies.sqlite",
// the folder for the user alone, made when the engine starts), beside the engine's other website
// data and caches. A store that cannot be opened there, a damaged one (left as it is) or a link at
// either name (never followed, so that nothing outside the user data folder is changed) leaves the
// cookies to the run, with one log line. The engine still puts two folders of its own (device id
// salts, origin storage) under $XDG_DATA_HOME/wpe: its 2.38 interface cannot move them.

#include <wpe/webkit.h>

#include <string>
#include <vector>

namespace host::web {

// The website data of the engine's one web context, made at the first call (when the engine
// starts).
WebKitWebsiteDataManager* websiteData();

// See WebView::deleteCookies and WebView::cookies.
void deleteStoredCookies(const std::string& host);
std::vector<std::string> storedCookies(const std::string& url);

}  // namespace host::web

#endif
