#ifndef AUDIO_COMMON_AUDIOCLIPCURSOR_H
#define AUDIO_COMMON_AUDIOCLIPCURSOR_H

#include <lang/Object.h>

namespace audio {

// Read position of one play of a clip, in bytes of its decoded sample data. Shared by the copies
// of the play's instance record, so the position survives moves between the mixer's lists.
class AudioClipCursor : public lang::Object {
 public:
  AudioClipCursor() : m_position(0) {}

  int position() const { return m_position; }
  void setPosition(int position) { m_position = position; }
  void advance(int bytes) { m_position += bytes; }

 private:
  int m_position;
};

}  // namespace audio

#endif
