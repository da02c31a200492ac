#ifndef HOST_ENGINES_FFMPEGSTREAMS_H
#define HOST_ENGINES_FFMPEGSTREAMS_H

// FFmpeg's demultiplexing, decoding and conversion of one input's streams, shared by the engine
// modules that read pictures through it (the movie decoders, the camera), each of which has its
// own copy. Failures are thrown as MovieError, never across the modules' edge.

#include <host/MovieDecoder.h>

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
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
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
// The most a conversion to RGBA writes past its last row: the rest of a block of 32 pixels.
const size_t SCALE_OVERRUN = 32 * 4;

// The last error FFmpeg reported on each thread, where a module's library log keeps it (the movie
// decoders' does): part of the reason an input fails with.
thread_local char t_lastLibraryError[256];

// Sets the libraries up before the module's first input; each module defines it.
void setUpLibraries();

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
  std::chrono::steady_clock::time_point captureDeadline;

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
    allocateFormat();
    format->pb = io;
    format->io_open = refuseNestedInput;
    int result = avformat_open_input(&format, nullptr, nullptr, nullptr);
    if (result < 0) throw MovieError("not a movie file: " + describe(result));
    openStreams();
  }

  // A capture input (a camera, say) that the library opens itself, named by its input format;
  // reads that would wait answer at once (EAGAIN), and nothing waits past deadline.
  void openCapture(const std::string& inputName, const std::string& url,
                   std::chrono::steady_clock::time_point deadline) {
    setUpLibraries();
    const AVInputFormat* inputFormat = av_find_input_format(inputName.c_str());
    if (!inputFormat) throw MovieError("no input " + inputName);
    captureDeadline = deadline;
    allocateFormat();
    format->flags |= AVFMT_FLAG_NONBLOCK;
    format->interrupt_callback = {pastDeadline, this};
    int result = avformat_open_input(&format, url.c_str(), inputFormat, nullptr);
    if (result < 0) throw MovieError("cannot open " + url + ": " + describe(result));
    openStreams();
  }

  static int pastDeadline(void* opaque) {
    return std::chrono::steady_clock::now() > static_cast<Streams*>(opaque)->captureDeadline;
  }

  void allocateFormat() {
    format = avformat_alloc_context();
    if (!format) throw MovieError("out of memory");
    format->max_streams = MAX_STREAMS;
    format->probesize = PROBE_BYTES;
  }

  void openStreams() {
    int result = findStreamInfo();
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
    // A capture input has nothing yet.
    if (result == AVERROR(EAGAIN)) return true;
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
    // The converters write whole blocks of pixels: the last row may run past the picture's end
    // when its width is not a multiple of a block.
    const size_t size = size_t(frame->width) * frame->height * 4;
    picture.rgba.resize(size + SCALE_OVERRUN);
    uint8_t* planes[4] = {picture.rgba.data()};
    const int strides[4] = {frame->width * 4};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    picture.rgba.resize(size);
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

}  // namespace

}  // namespace host

#endif
