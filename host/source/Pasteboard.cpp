#include <host/Log.h>
#include <host/Pasteboard.h>
#include <host/Video.h>

#include <SDL.h>

namespace host {

namespace {

// Until the video starts there is no desktop's clipboard to reach.
std::string& ownText() {
  static std::string text;
  return text;
}

}  // namespace

std::string Pasteboard::string() {
  if (!video::isStarted()) return ownText();
  char* text = SDL_GetClipboardText();
  const std::string copied = text ? text : "";
  SDL_free(text);
  return copied;
}

void Pasteboard::setString(const std::string& text) {
  if (!video::isStarted()) {
    ownText() = text;
    return;
  }
  if (SDL_SetClipboardText(text.c_str()) != 0)
    log("the desktop's clipboard did not take the copied text: %s", SDL_GetError());
}

}  // namespace host
