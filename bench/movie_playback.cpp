// Movie playback: the whole of host::MoviePlayer (its decoding thread and queue, RGBA pictures and
// sound resampled to 16-bit stereo, the clock moved by the fixed frame step, each frame presented
// in an offscreen window) beside FFmpeg's own decode loop over the same clip (read, send, receive,
// sws_scale to RGBA, swr_convert to 16-bit stereo), for the sample's intro (480 x 320 H.264 and
// AAC, 3 s). A second pair leaves the window out, to tell decoding from presenting. Process CPU
// time: the player decodes on a thread of its own.
#include "RatioReporter.h"

#include <host/Application.h>
#include <host/MoviePlayer.h>
#include <host/RunLoop.h>
#include <host/Window.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const CLIP = VE_BUNDLE_DIR "/data_iphone/movies/intro.mp4";
const int SOUND_RATE = 44100;

struct EndObserver : host::MoviePlayerObserver {
  bool ended = false;
  void moviePlayerNotification(host::MoviePlayer&, host::MoviePlayerNotification) override { ended = true; }
};

// Plays the clip to its end with the fixed frame step; answers the frames presented.
int playToTheEnd() {
  host::MoviePlayer player(CLIP);
  EndObserver observer;
  player.addObserver(&observer, host::MoviePlayerNotification::PLAYBACK_DID_FINISH);
  player.present(nullptr);
  int frames = 0;
  for (; !observer.ended; ++frames) host::RunLoop::main().runPending();
  return frames;
}

void BM_MoviePlayer(benchmark::State& state, bool inWindow) {
  host::Options options;
  options.headless = true;
  options.fixedFrameStep = true;
  options.screenWidth = 320;
  options.screenHeight = 480;
  options.screenScale = 1;
  host::Application::shared().applyOptions(options);
  std::unique_ptr<host::Window> window(inWindow ? new host::Window({0, 0, 320, 480}) : nullptr);
  int frames = 0;
  for (auto _ : state) frames = playToTheEnd();
  state.counters["frames"] = frames;
}

void BM_MoviePlayerInWindow(benchmark::State& state) {
  BM_MoviePlayer(state, true);
}

void BM_MoviePlayerWithoutWindow(benchmark::State& state) {
  BM_MoviePlayer(state, false);
}

// The loop of FFmpeg's decoding examples, with the conversions every player needs.
void BM_FFmpegDecodeLoop(benchmark::State& state) {
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, CLIP, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("cannot open the clip");
      return;
    }
    AVCodecContext* decoders[2] = {};
    const int indices[2] = {av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    for (int i = 0; i < 2; ++i) {
      const AVCodecParameters* parameters = format->streams[indices[i]]->codecpar;
      decoders[i] = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
      avcodec_parameters_to_context(decoders[i], parameters);
      decoders[i]->thread_count = 4;
      decoders[i]->thread_type = FF_THREAD_SLICE;
      avcodec_open2(decoders[i], nullptr, nullptr);
    }
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    std::vector<uint8_t> rgba;
    std::vector<int16_t> samples;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&](int which) {
      while (avcodec_receive_frame(decoders[which], frame) == 0) {
        if (which == 0) {
          scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
          rgba.resize(size_t(frame->width) * frame->height * 4);
          uint8_t* planes[4] = {rgba.data()};
          const int strides[4] = {frame->width * 4};
          sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        } else {
          if (!resampler) {
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, SOUND_RATE, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            swr_init(resampler);
          }
          const int room = swr_get_out_samples(resampler, frame->nb_samples);
          samples.resize(size_t(room) * 2);
          uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
          swr_convert(resampler, out, room, const_cast<const uint8_t**>(frame->extended_data),
                      frame->nb_samples);
        }
        benchmark::ClobberMemory();
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      for (int i = 0; i < 2; ++i) {
        if (packet->stream_index != indices[i]) continue;
        avcodec_send_packet(decoders[i], packet);
        drain(i);
      }
      av_packet_unref(packet);
    }
    for (int i = 0; i < 2; ++i) {
      avcodec_send_packet(decoders[i], nullptr);
      drain(i);
      avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    swr_free(&resampler);
    avformat_close_input(&format);
  }
}

void registerSide(const char* name, const char* role, void (*side)(benchmark::State&)) {
  benchmark::RegisterBenchmark((std::string(name) + "/" + role).c_str(), side)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime();
}

}  // namespace

int main(int argc, char** argv) {
  registerSide("intro_decode_present", bench::RatioReporter::ENGINE, BM_MoviePlayerInWindow);
  registerSide("intro_decode_present", bench::RatioReporter::BASELINE, BM_FFmpegDecodeLoop);
  registerSide("intro_decode", bench::RatioReporter::ENGINE, BM_MoviePlayerWithoutWindow);
  registerSide("intro_decode", bench::RatioReporter::BASELINE, BM_FFmpegDecodeLoop);
  std::printf("clip: %s\n", CLIP);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
