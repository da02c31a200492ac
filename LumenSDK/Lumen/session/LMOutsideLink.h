#ifndef LMOUTSIDELINK_H
#define LMOUTSIDELINK_H

#include <string>

// Opens a link that leaves the client with the desktop's handler, which takes only plain web and
// mail URLs and starts no shell. When no program opens it (none is there for it, or the one that
// is fails), an alert tells the player so; a URL the handler refuses is only logged.
void openOutsideLink(const std::string& url);

#endif
