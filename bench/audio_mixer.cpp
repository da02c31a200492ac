// The software mixer beside OpenAL Soft mixing the same eight looping clips on a loopback device,
// and MP3 streaming through audio::AudioReader beside a plain mpg123_read loop over the same file.

#include "RatioReporter.h"

#include <audio/AudioClip.h>
#include <audio/AudioReader.h>
#include <audio/common/AudioMixer.h>
#include <io/FileInputStream.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Times two engine routines against libraries doing the same jobs, and main registers each pair
// under one name. The mixing pair shares its constants, voiceSamples and timePerSample, so both
// sides get identical input and report the same unit. The MP3 pair shares one file, which mp3File
// makes on first use by launching sox and lame through run. Mixer and OpenAL setup stays outside
// the timed loops, while the MP3 sides open a fresh decoder in each iteration, so that cost is
// measured too.
extern char** environ;

namespace {

const int RATE = 44100;
const int VOICES = 8;
const int BUFFER_FRAMES = 2048;  // one streaming buffer of the output at 44.1 kHz 16-bit stereo
// Rounded up to whole buffers so the render loops end exactly on this count: 441000 frames need
// 216 buffers of 2048, giving 442368 frames, slightly over 10 s.
const int OUTPUT_FRAMES = (10 * RATE + BUFFER_FRAMES - 1) / BUFFER_FRAMES * BUFFER_FRAMES;  // 10 s
const audio::AudioConfiguration STEREO16{2, 16, RATE};

// One second of stereo noise per voice, each voice different.
std::vector<int16_t> voiceSamples(int voice) {
  // Seeding with the voice number gives both mixers the same noise for the same voice.
  std::mt19937 random(voice);
  std::uniform_int_distribution<int> sample(-8000, 8000);
  std::vector<int16_t> samples(2 * RATE);
  for (int16_t& s : samples) s = int16_t(sample(random));
  return samples;
}

// Time per output frame; the reporter prints it with its SI prefix (e.g. "9.4ns").
benchmark::Counter timePerSample() {
  // The invariant rate multiplies the frames by the iterations and divides by the time; the
  // inversion turns frames per second into seconds per frame.
  return benchmark::Counter(OUTPUT_FRAMES,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AudioMixer(benchmark::State& state) {
  audio::AudioMixer mixer;
  mixer.start();
  std::vector<lang::Ptr<audio::AudioClip>> clips;
  for (int voice = 0; voice < VOICES; ++voice) {
    const std::vector<int16_t> samples = voiceSamples(voice);
    clips.push_back(new audio::AudioClip(nullptr, samples.data(), int(samples.size() * 2), STEREO16));
    // The 0.8 has to stay equal to the AL_GAIN on the OpenAL side for the two mixes to match.
    mixer.playClip(clips.back(), 0.8f, true, voice);
  }
  std::vector<int16_t> out(2 * BUFFER_FRAMES);
  for (auto _ : state) {
    for (int frames = 0; frames < OUTPUT_FRAMES; frames += BUFFER_FRAMES) {
      // The size is in bytes: 4096 samples of 2 bytes make 8192, which is 2048 stereo frames.
      mixer.mixUnlimited16(STEREO16, out.data(), int(out.size() * 2));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["time_per_sample"] = timePerSample();
}

void BM_OpenALLoopback(benchmark::State& state) {
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  // A loopback context has no hardware to take a format from, so channels, sample type and rate
  // are all given here; the 0 ends the list.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               RATE,
                               0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context) {
    state.SkipWithError("no OpenAL loopback device");
    if (device) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  ALuint buffers[VOICES], sources[VOICES];
  alGenBuffers(VOICES, buffers);
  alGenSources(VOICES, sources);
  for (int voice = 0; voice < VOICES; ++voice) {
    const std::vector<int16_t> samples = voiceSamples(voice);
    // OpenAL copies the samples, so the vector may go at the end of this pass.
    alBufferData(buffers[voice], AL_FORMAT_STEREO16, samples.data(), ALsizei(samples.size() * 2), RATE);
    alSourcei(sources[voice], AL_BUFFER, ALint(buffers[voice]));
    alSourcei(sources[voice], AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(sources[voice], AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(sources[voice], AL_LOOPING, AL_TRUE);
    alSourcef(sources[voice], AL_GAIN, 0.8f);
  }
  alSourcePlayv(VOICES, sources);
  std::vector<int16_t> out(2 * BUFFER_FRAMES);
  for (auto _ : state) {
    for (int frames = 0; frames < OUTPUT_FRAMES; frames += BUFFER_FRAMES) {
      // Takes a count of frames, not bytes, and mixes them during the call.
      alcRenderSamplesSOFT(device, out.data(), BUFFER_FRAMES);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["time_per_sample"] = timePerSample();
  // Sources go first because a buffer still attached to a source cannot be deleted; the context is
  // then released before it is destroyed, and the device closes last.
  alDeleteSources(VOICES, sources);
  alDeleteBuffers(VOICES, buffers);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

// MP3 streaming ---------------------------------------------------------------------------------

bool run(std::vector<std::string> args) {
  // The pointers refer into args, which this function owns, so they stay valid through the spawn;
  // the list must end in a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Waiting here means the output file is complete before the caller goes on; death by a signal
  // counts as failure, as does a nonzero exit.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ten seconds of a stereo chord, encoded once per run with the encoder the tests use.
const std::string& mp3File() {
  static const std::string path = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ve-bench-audio";
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "chord.wav").string(), mp3 = (dir / "chord.mp3").string();
    // lame runs only if sox succeeded. A failure is kept as an empty path for the rest of the run,
    // and both MP3 benchmarks then skip themselves.
    const bool made = run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "10", "sine",
                           "440", "sine", "660"}) &&
                      run({"lame", "--quiet", "-b", "128", wav, mp3});
    return made ? mp3 : std::string();
  }();
  return path;
}

const int MP3_CHUNK = 8192;  // bytes asked per read, one streaming buffer

void BM_AudioReaderMp3(benchmark::State& state) {
  // This first call also does the encoding, which keeps it out of the timed loop.
  if (mp3File().empty()) return state.SkipWithError("sox or lame missing");
  std::vector<char> buffer(MP3_CHUNK);
  int64_t bytes = 0;
  for (auto _ : state) {
    io::FileInputStream in(mp3File().c_str());
    audio::AudioReader reader(&in, io::FILEFORMAT_MP3);
    int offset = 0;
    // The offset advances through the decoded stream while each read overwrites the same buffer; a
    // result of 0 or less ends the loop.
    for (int n; (n = reader.readData(buffer.data(), offset, MP3_CHUNK)) > 0;) offset += n;
    bytes += offset;
  }
  state.SetBytesProcessed(bytes);
}

void BM_Mpg123Read(benchmark::State& state) {
  if (mp3File().empty()) return state.SkipWithError("sox or lame missing");
  mpg123_init();
  std::vector<unsigned char> buffer(MP3_CHUNK);
  int64_t bytes = 0;
  for (auto _ : state) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_open(handle, mp3File().c_str());
    size_t done = 0;
    int result;
    do {
      result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
      bytes += int64_t(done);
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
    mpg123_close(handle);
    mpg123_delete(handle);
  }
  mpg123_exit();
  state.SetBytesProcessed(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("mix_8_voices", BM_AudioMixer, BM_OpenALLoopback);
  bench::RatioReporter::registerPair("mp3_stream", BM_AudioReaderMp3, BM_Mpg123Read);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
