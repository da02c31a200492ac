#ifndef HOST_URLOPENER_H
#define HOST_URLOPENER_H

#include <functional>
#include <string>

namespace host {

// Opens a URL with the desktop's handler: xdg-open is started directly (no shell), with the URL
// as its one argument and /dev/null as its standard streams (what it and the programs it tries
// write never reaches the terminal). Only well-formed http, https and mailto URLs are opened;
// without a display the URL is only logged. A link that was not opened (no opener, or it ended with
// another status than 0) is one line on the log saying why. Answers whether the URL was handed on
// (or logged).
bool openURL(const std::string& url);

// As openURL, and answers on a later turn of the main run loop whether the URL was opened: the
// opener ended with status 0 (xdg-open ends with another when no program takes the URL, or the one
// that does fails), or the URL was only logged. The main run loop learns of the opener's end from
// a descriptor of the process, so nothing waits for it meanwhile; where the system gives none, the
// URL counts as opened once the opener started.
void openURL(const std::string& url, std::function<void(bool opened)> answer);

// Whether url is one that openURL hands on: an http, https or mailto scheme (any case) and
// nothing but the characters a URL may hold.
bool isOpenableURL(const std::string& url);

}  // namespace host

#endif
