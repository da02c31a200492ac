#ifndef HOST_OPENALTHREADCONTEXT_H
#define HOST_OPENALTHREADCONTEXT_H

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/alc.h>
#include <AL/alext.h>

namespace host {

// Binds an OpenAL context to the calling thread for a scope. Several outputs (the game's and a
// movie's) may play at once, each on its own context, while the process-wide current context is
// whichever was made current last.
class OpenALThreadContext {
 public:
  explicit OpenALThreadContext(ALCcontext* context) : m_previous(alcGetThreadContext()) {
    alcSetThreadContext(context);
  }
  ~OpenALThreadContext() { alcSetThreadContext(m_previous); }

  OpenALThreadContext(const OpenALThreadContext&) = delete;
  OpenALThreadContext& operator=(const OpenALThreadContext&) = delete;

 private:
  ALCcontext* m_previous;
};

}  // namespace host

#endif
