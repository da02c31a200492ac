#ifndef HOST_TEXTMESSAGES_H
#define HOST_TEXTMESSAGES_H

// Text messages go through the desktop's program for sms: URIs (RFC 5724), the one GIO names for
// the scheme (a desktop entry for x-scheme-handler/sms, the user's mimeapps.list choosing among
// several). That program is handed the recipients and the body and sends the message itself: what
// becomes of it after the hand-over is not known here.

#include <string>
#include <vector>

namespace host {

class TextMessages {
 public:
  // Whether the desktop has a program for sms: URIs.
  static bool canSend();

  // "sms:" with the recipients, separated by commas, and "?body=" with the body (none when empty),
  // each percent-encoded as RFC 3986 asks ("+" and the brackets of a phone number stay).
  static std::string uri(const std::vector<std::string>& recipients, const std::string& body);

  // Starts the program for sms: URIs with the message's URI (GIO starts it without a shell).
  // Answers whether it started; when not (no program, or it cannot be started), a line in the log
  // says why.
  static bool send(const std::vector<std::string>& recipients, const std::string& body);
};

}  // namespace host

#endif
