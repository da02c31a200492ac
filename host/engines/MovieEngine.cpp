#include "MovieEngine.h"
#include "EngineModules.h"

#include <io/RegularFile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace host {

namespace {

const int IO_BUFFER_SIZE = 32 * 1024;
// Decoding threads per movie, each on a slice of the picture: enough for a full-screen picture,
// few enough for a shared machine. (Threads on whole frames add a frame of delay per thread, and
// FFmpeg 5.1 aborts on some streams cut short with them.)
const int MAX_DECODING_THREADS = 4;
const AVRational MICROSECONDS = {1, 1000000};
// What one movie may make the libraries hold. Containers size blocks from their headers (a few
// hundred bytes can claim gigabytes of codec data or index), so no one block may be larger than the
// largest plane of a picture needs (RGBA at MAX_PICTURE_PIXELS, with room for the decoders'
// padding); a movie has few streams, each of which gets a decoder while the streams are probed;
// the probe reads a bounded part of the file; and decoders refuse larger pictures, which bounds
// what their reference frames take.
const size_t MAX_ALLOCATION = size_t(MovieDecoder::MAX_PICTURE_PIXELS) * 4 + (1 << 20);
const int MAX_STREAMS = 8;
const int64_t PROBE_BYTES = 2 << 20;

// FFmpeg's own diagnostics are not printed; the last error of each thread becomes part of the
// reason a movie fails with.
thread_local char t_lastLibraryError[256];

void keepLibraryError(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  vsnprintf(t_lastLibraryError, sizeof t_lastLibraryError, format, args);
  const size_t length = strlen(t_lastLibraryError);
  if (length > 0 && t_lastLibraryError[length - 1] == '\n') t_lastLibraryError[length - 1] = 0;
}

// The log and the largest block are the libraries' global settings; this program has no other
// user of them.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_callback(keepLibraryError);
    av_max_alloc(MAX_ALLOCATION);
  });
}

std::string describe(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  std::string reason = text;
  if (t_lastLibraryError[0]) reason += std::string(" (") + t_lastLibraryError + ")";
  t_lastLibraryError[0] = 0;
  return reason;
}

// Where the bytes come from: a file, or memory. The callbacks are C code's: they never throw.
class Input {
 public:
  virtual ~Input() = default;
  virtual int read(uint8_t* buffer, int size) = 0;
  virtual int64_t seek(int64_t offset, int whence) = 0;

  static int readPacket(void* opaque, uint8_t* buffer, int size) {
    const int n = static_cast<Input*>(opaque)->read(buffer, size);
    return n > 0 ? n : n == 0 ? AVERROR_EOF : AVERROR(EIO);
  }
  static int64_t seekTo(void* opaque, int64_t offset, int whence) {
    return static_cast<Input*>(opaque)->seek(offset, whence & ~AVSEEK_FORCE);
  }
};

class FileInput : public Input {
 public:
  // Only a regular file: a FIFO would block the open, a device never end.
  explicit FileInput(const std::string& path) {
    std::string whyNot;
    m_file = io::openRegularFile(path, &whyNot);
    if (!m_file) throw MovieError("cannot open: " + whyNot);
  }
  ~FileInput() override { fclose(m_file); }

  int read(uint8_t* buffer, int size) override {
    const size_t n = fread(buffer, 1, size_t(size), m_file);
    return n > 0 || !ferror(m_file) ? int(n) : -1;
  }
  int64_t seek(int64_t offset, int whence) override {
    if (whence == AVSEEK_SIZE) {
      const off_t here = ftello(m_file);
      if (fseeko(m_file, 0, SEEK_END) != 0) return AVERROR(EIO);
      const off_t size = ftello(m_file);
      fseeko(m_file, here, SEEK_SET);
      return size;
    }
    return fseeko(m_file, offset, whence) == 0 ? int64_t(ftello(m_file)) : AVERROR(EIO);
  }

 private:
  FILE* m_file;
};

class MemoryInput : public Input {
 public:
  MemoryInput(const uint8_t* data, size_t size) : m_data(data), m_size(int64_t(size)) {}

  int read(uint8_t* buffer, int size) override {
    const int n = int(std::min<int64_t>(size, m_size - m_position));
    memcpy(buffer, m_data + m_position, size_t(n));
    m_position += n;
    return n;
  }
  int64_t seek(int64_t offset, int whence) override {
    if (whence == AVSEEK_SIZE) return m_size;
    const int64_t base = whence == SEEK_CUR ? m_position : whence == SEEK_END ? m_size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    if (base + offset < 0 || base + offset > m_size) return AVERROR(EINVAL);
    return m_position = base + offset;
  }

 private:
  const uint8_t* m_data;
  int64_t m_size;
  int64_t m_position = 0;
};

// A container may name other files or addresses (playlists, references): it may not open them.
int refuseNestedInput(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

void checkPictureSize(int width, int height) {
  const int most = MovieDecoder::MAX_PICTURE_SIDE;
  if (width <= 0 || height <= 0 || width > most || height > most ||
      int64_t(width) * height > MovieDecoder::MAX_PICTURE_PIXELS)
    throw MovieError("picture size " + std::to_string(width) + "x" + std::to_string(height) +
                     " is out of range (at most " + std::to_string(most) + " on a side, " +
                     std::to_string(MovieDecoder::MAX_PICTURE_PIXELS) + " pixels)");
}

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

// The open movie's streams, its decoders and converters; failures are thrown as MovieError.
struct Streams {
  using Sink = MovieDecoder::Sink;
  static const int MAX_PICTURE_PIXELS = MovieDecoder::MAX_PICTURE_PIXELS;
  static const int SOUND_CHANNELS = MovieDecoder::SOUND_CHANNELS;

  std::unique_ptr<Input> input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int videoIndex = -1;
  int soundIndex = -1;
  CodecContext video;
  CodecContext sound;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVChannelLayout resamplerInput = {};
  int resamplerInputRate = 0;
  int resamplerInputFormat = -1;
  int soundRate = 0;
  int64_t startMicros = 0;
  int64_t nextPictureMicros = 0;
  int64_t nextSoundMicros = 0;
  bool draining = false;
  bool ended = false;

  Streams(std::unique_ptr<Input> source, int rate) : input(std::move(source)), soundRate(rate) {
    if (!packet || !frame) throw MovieError("out of memory");
  }

  ~Streams() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerInput);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  void open() {
    setUpLibraries();
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    io = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, input.get(), Input::readPacket, nullptr,
                                     Input::seekTo)
                : nullptr;
    if (!io) {
      av_free(buffer);
      throw MovieError("out of memory");
    }
    format = avformat_alloc_context();
    if (!format) throw MovieError("out of memory");
    format->pb = io;
    format->io_open = refuseNestedInput;
    format->max_streams = MAX_STREAMS;
    format->probesize = PROBE_BYTES;
    int result = avformat_open_input(&format, nullptr, nullptr, nullptr);
    if (result < 0) throw MovieError("not a movie file: " + describe(result));
    result = findStreamInfo();
    if (result < 0) throw MovieError("cannot read its streams: " + describe(result));
    if (format->start_time != AV_NOPTS_VALUE)
      startMicros = av_rescale_q(format->start_time, AV_TIME_BASE_Q, MICROSECONDS);
    videoIndex = openStream(AVMEDIA_TYPE_VIDEO, video);
    if (videoIndex < 0) throw MovieError("has no video stream");
    checkPictureSize(video->width, video->height);
    if (soundRate > 0) soundIndex = openStream(AVMEDIA_TYPE_AUDIO, sound);
  }

  // The decoders that find the streams' parameters refuse large pictures as the movie's do.
  int findStreamInfo() {
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options)
      av_dict_set_int(&streamOptions, "max_pixels", MAX_PICTURE_PIXELS, 0);
    const int result = avformat_find_stream_info(format, options.data());
    for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
    return result;
  }

  // The index of the best stream of type with its decoder opened into context, or -1 when the
  // movie has none.
  int openStream(AVMediaType type, CodecContext& context) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) return -1;
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "sound";
    if (index < 0 || !decoder) {
      const AVCodecID id = index >= 0 ? format->streams[index]->codecpar->codec_id : AV_CODEC_ID_NONE;
      throw MovieError(std::string("no decoder for its ") + kind + " (" + avcodec_get_name(id) + ")");
    }
    context.reset(avcodec_alloc_context3(decoder));
    if (!context) throw MovieError("out of memory");
    int result = avcodec_parameters_to_context(context.get(), format->streams[index]->codecpar);
    if (result >= 0) {
      context->pkt_timebase = format->streams[index]->time_base;
      context->thread_count = MAX_DECODING_THREADS;
      context->thread_type = FF_THREAD_SLICE;
      // Corrupt data is an error, not a picture patched up from its neighbours.
      context->err_recognition |= AV_EF_EXPLODE;
      if (type == AVMEDIA_TYPE_VIDEO) av_opt_set_int(context.get(), "max_pixels", MAX_PICTURE_PIXELS, 0);
      result = avcodec_open2(context.get(), decoder, nullptr);
    }
    if (result < 0) throw MovieError(std::string("cannot decode its ") + kind + ": " + describe(result));
    return index;
  }

  bool decodeNext(Sink& sink) {
    if (ended) return false;
    if (draining) {
      if (video) send(video.get(), nullptr, sink);
      if (sound) send(sound.get(), nullptr, sink);
      ended = true;
      return true;
    }
    t_lastLibraryError[0] = 0;
    const int result = av_read_frame(format, packet);
    if (result == AVERROR_EOF) {
      if (io->error < 0) throw MovieError("cannot read: " + describe(io->error));
      // The demultiplexer found the file ending inside a packet.
      if (t_lastLibraryError[0]) throw MovieError(std::string("cut short: ") + t_lastLibraryError);
      draining = true;
      return true;
    }
    if (result < 0) throw MovieError("cannot read: " + describe(result));
    if (packet->stream_index == videoIndex)
      send(video.get(), packet, sink);
    else if (packet->stream_index == soundIndex)
      send(sound.get(), packet, sink);
    av_packet_unref(packet);
    return true;
  }

  // Decodes packet (null: the end of the stream) and delivers every frame that comes out.
  void send(AVCodecContext* decoder, const AVPacket* input, Sink& sink) {
    int result = avcodec_send_packet(decoder, input);
    if (result < 0 && result != AVERROR_EOF) throw corrupt(decoder, result);
    for (;;) {
      result = avcodec_receive_frame(decoder, frame);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      if (result < 0) throw corrupt(decoder, result);
      if (decoder == video.get())
        deliverPicture(sink);
      else
        deliverSound(sink);
      av_frame_unref(frame);
    }
  }

  MovieError corrupt(AVCodecContext* decoder, int error) const {
    return MovieError(std::string("corrupt ") + (decoder == video.get() ? "video" : "sound") +
                      " stream: " + describe(error));
  }

  int64_t frameMicros(int index, int64_t& next) const {
    const int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) return next;
    return av_rescale_q(timestamp, format->streams[index]->time_base, MICROSECONDS) - startMicros;
  }

  int64_t pictureDurationMicros() const {
    const AVRational rate = format->streams[videoIndex]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), MICROSECONDS) : 40000;
  }

  void deliverPicture(Sink& sink) {
    checkPictureSize(frame->width, frame->height);
    MoviePicture picture;
    picture.timeMicros = frameMicros(videoIndex, nextPictureMicros);
    nextPictureMicros = picture.timeMicros + pictureDurationMicros();
    picture.width = frame->width;
    picture.height = frame->height;
    scaler =
        sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                             frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) throw MovieError("cannot convert its pictures from " + pixelFormatName());
    picture.rgba.resize(size_t(frame->width) * frame->height * 4);
    uint8_t* planes[4] = {picture.rgba.data()};
    const int strides[4] = {frame->width * 4};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sink.picture(std::move(picture));
  }

  std::string pixelFormatName() const {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame->format));
    return name ? name : "an unknown pixel format";
  }

  void deliverSound(Sink& sink) {
    prepareResampler();
    MovieSound piece;
    piece.timeMicros = frameMicros(soundIndex, nextSoundMicros);
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room < 0) throw MovieError("cannot resample its sound: " + describe(room));
    piece.samples.resize(size_t(room) * SOUND_CHANNELS);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(piece.samples.data())};
    const int made = swr_convert(resampler, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    if (made < 0) throw MovieError("cannot resample its sound: " + describe(made));
    piece.samples.resize(size_t(made) * SOUND_CHANNELS);
    nextSoundMicros =
        piece.timeMicros + int64_t(frame->nb_samples) * 1000000 / std::max(1, frame->sample_rate);
    if (!piece.samples.empty()) sink.sound(std::move(piece));
  }

  // A resampler for the frame's layout, rate and format (which may change within a stream).
  void prepareResampler() {
    AVChannelLayout layout = {};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&frame->ch_layout))
      av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
      throw MovieError("out of memory");
    const bool same = resampler && !av_channel_layout_compare(&layout, &resamplerInput) &&
                      resamplerInputRate == frame->sample_rate && resamplerInputFormat == frame->format;
    if (same) {
      av_channel_layout_uninit(&layout);
      return;
    }
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerInput);
    resamplerInput = layout;
    resamplerInputRate = frame->sample_rate;
    resamplerInputFormat = frame->format;
    if (layout.nb_channels <= 0 || frame->sample_rate <= 0)
      throw MovieError("corrupt sound stream: no channels");
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int result = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, soundRate, &layout,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    if (result >= 0) result = swr_init(resampler);
    if (result < 0) throw MovieError("cannot resample its sound: " + describe(result));
  }
};

class FfmpegMovie final : public engines::Movie {
 public:
  FfmpegMovie(std::unique_ptr<Input> input, int soundRate) : m_streams(std::move(input), soundRate) {
    m_streams.open();
  }

  bool hasSound() const override { return m_streams.soundIndex >= 0; }

  int soundRate() const override { return m_streams.soundRate; }

  int64_t durationMicros() const override {
    const int64_t duration = m_streams.format->duration;
    return duration == AV_NOPTS_VALUE || duration < 0 ? 0
                                                      : av_rescale_q(duration, AV_TIME_BASE_Q, MICROSECONDS);
  }

  bool decodeNext(MovieDecoder::Sink& sink, std::string& error) override {
    try {
      return m_streams.decodeNext(sink);
    } catch (const MovieError& e) {
      error = e.what();
      return false;
    }
  }

 private:
  Streams m_streams;
};

class FfmpegEngine final : public engines::MovieEngine {
 public:
  std::unique_ptr<engines::Movie> open(const std::string& path, int soundRate, std::string& error) override {
    return opened([&] { return std::make_unique<FileInput>(path); }, soundRate, error);
  }

  std::unique_ptr<engines::Movie> open(const uint8_t* data, size_t size, int soundRate,
                                       std::string& error) override {
    return opened([&] { return std::make_unique<MemoryInput>(data, size); }, soundRate, error);
  }

 private:
  template <typename MakeInput>
  static std::unique_ptr<engines::Movie> opened(MakeInput makeInput, int soundRate, std::string& error) {
    try {
      return std::make_unique<FfmpegMovie>(makeInput(), soundRate);
    } catch (const MovieError& e) {
      error = e.what();
      return nullptr;
    }
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_movie_engine_1() {
  static host::FfmpegEngine engine;
  return static_cast<host::engines::MovieEngine*>(&engine);
}
