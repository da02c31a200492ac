// The start-up benchmark's bare program: SDL opens an OpenGL ES 1.1 window as the game's does
// (960 x 960 pixels, headless on SDL's offscreen driver), clears it and presents; the first frame's
// time is printed as the game's --stats prints it, and 60 frames are shown in all, so that its
// resident memory compares with the game's after as many.

#include <GLES/gl.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>

namespace {

const int SIDE = 960;
const int FRAMES = 60;

long long steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int, char**) {
  const long long started = steadyMicros();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_Window* window = SDL_CreateWindow("bare-window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SIDE,
                                        SIDE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
    return 1;
  }
  long long firstFrame = 0;
  for (int frame = 0; frame < FRAMES; ++frame) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    if (frame == 0) firstFrame = steadyMicros();
  }
  std::printf("start-up (steady clock, us): options read at %lld, first frame presented at %lld\n", started,
              firstFrame);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
