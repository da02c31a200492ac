#ifndef HOST_URLOPENER_H
#define HOST_URLOPENER_H

#include <string>

namespace host {

// Opens a URL with the desktop's handler: xdg-open is started directly (no shell), with the URL
// as its one argument. Only well-formed http, https and mailto URLs are opened; without a display
// the URL is only logged. Answers whether the URL was handed on (or logged).
bool openURL(const std::string& url);

// Whether url is one that openURL hands on: an http, https or mailto scheme (any case) and
// nothing but the characters a URL may hold.
bool isOpenableURL(const std::string& url);

}  // namespace host

#endif
