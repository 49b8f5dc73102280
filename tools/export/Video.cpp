#include "tools/export/Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "tools/export/Options.h"

namespace exporter {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void Check(int code, const char* what) {
  if (code < 0) throw std::runtime_error(std::string(what) + ": " + AvError(code));
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const {
    if (f == nullptr) return;
    if (f->pb != nullptr && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The encoder, its stream and the muxer, shared by both formats.
class Encoded : public VideoWriter {
 public:
  Encoded(const std::string& path, const char* format, const AVCodec* codec, int width, int height, double fps,
          AVPixelFormat pixels, AVDictionary** options, int threads) {
    if (codec == nullptr) throw std::runtime_error(std::string("no encoder for ") + format);
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, format, path.c_str()), "output format");
    Format.reset(raw);
    Stream = avformat_new_stream(Format.get(), nullptr);
    if (Stream == nullptr) throw std::runtime_error("no stream");
    Codec.reset(avcodec_alloc_context3(codec));
    const AVRational rate = av_d2q(fps, 100000);
    Codec->width = width;
    Codec->height = height;
    Codec->pix_fmt = pixels;
    Codec->time_base = av_inv_q(rate);
    Codec->framerate = rate;
    Codec->thread_count = threads;
    if (Format->oformat->flags & AVFMT_GLOBALHEADER) Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(Codec.get(), codec, options), "encoder");
    Check(avcodec_parameters_from_context(Stream->codecpar, Codec.get()), "stream parameters");
    Stream->time_base = Codec->time_base;
    Stream->avg_frame_rate = rate;
    Check(avio_open(&Format->pb, path.c_str(), AVIO_FLAG_WRITE), "open output");
    AVDictionary* muxOptions = nullptr;
    if (std::strcmp(format, "mp4") == 0) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    const int written = avformat_write_header(Format.get(), &muxOptions);
    av_dict_free(&muxOptions);
    Check(written, "header");
    Frame.reset(av_frame_alloc());
    Frame->format = pixels;
    Frame->width = width;
    Frame->height = height;
    Check(av_frame_get_buffer(Frame.get(), 0), "frame");
    Packet.reset(av_packet_alloc());
  }

  void Finish() override {
    Send(nullptr);
    Check(av_write_trailer(Format.get()), "trailer");
    Check(avio_closep(&Format->pb), "close output");
  }

 protected:
  void SendFrame() {
    Frame->pts = Next++;
    Send(Frame.get());
  }
  std::unique_ptr<AVFrame, FrameCloser> Frame;

 private:
  void Send(AVFrame* frame) {
    Check(avcodec_send_frame(Codec.get(), frame), "encode");
    for (;;) {
      const int got = avcodec_receive_packet(Codec.get(), Packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "encode");
      av_packet_rescale_ts(Packet.get(), Codec->time_base, Stream->time_base);
      Packet->stream_index = Stream->index;
      Check(av_interleaved_write_frame(Format.get(), Packet.get()), "write");
    }
  }

  std::unique_ptr<AVFormatContext, FormatCloser> Format;
  std::unique_ptr<AVCodecContext, CodecCloser> Codec;
  std::unique_ptr<AVPacket, PacketCloser> Packet;
  AVStream* Stream = nullptr;
  std::int64_t Next = 0;
};

AVDictionary* X264Options() {
  AVDictionary* options = nullptr;
  // Flat colours and thin text: a fast preset at a low CRF keeps the text
  // crisp and encodes 1080p faster than real time on one core.
  av_dict_set(&options, "preset", "veryfast", 0);
  av_dict_set(&options, "crf", "18", 0);
  return options;
}

// Threads for the colour conversion's slices: enough that converting a
// 1080p picture takes less than the encoder's share of a frame, few enough
// that their wake-ups cost little on a loaded machine.
int ConversionThreads(int encoderThreads) {
  if (encoderThreads > 0) return std::min(encoderThreads, 4);
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
}

// The caller's pictures go through a few slots to a thread of their own,
// which converts each to yuv420p (in slices on swscale's threads) and
// hands it to the encoder: the caller draws the next picture meanwhile
// instead of waiting for conversion and encoding in turn. The pictures
// reach the encoder whole and in order, so the file is the one a single
// thread would write.
class Mp4 : public Encoded {
 public:
  Mp4(const std::string& path, int width, int height, double fps, int threads, AVDictionary** options,
      std::uint32_t padColor)
      : Encoded(path, "mp4", Encoder(), (width + 1) & ~1, (height + 1) & ~1, fps, AV_PIX_FMT_YUV420P, options, threads),
        Width(width),
        Height(height) {
    const int padded = (width + 1) & ~1, paddedHeight = (height + 1) & ~1;
    const auto pad = static_cast<std::uint32_t>(0xFF000000u | ((padColor & 0xFF) << 16) | (padColor & 0xFF00) |
                                                ((padColor >> 16) & 0xFF));
    for (auto& slot : Slots) {
      slot.reset(av_frame_alloc());
      if (!slot) throw std::runtime_error("no frame");
      slot->format = AV_PIX_FMT_BGRA;
      slot->width = padded;
      slot->height = paddedHeight;
      Check(av_frame_get_buffer(slot.get(), 0), "frame");
      // The padding column and row keep this colour; the pictures fill the rest.
      for (int y = 0; y < paddedHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(slot->data[0] + static_cast<std::ptrdiff_t>(y) * slot->linesize[0]);
        std::fill(row, row + padded, pad);
      }
    }
    Scaler.reset(sws_alloc_context());
    if (!Scaler) throw std::runtime_error("no colour conversion");
    SwsContext* scaler = Scaler.get();
    const bool set =
        av_opt_set_int(scaler, "srcw", padded, 0) >= 0 && av_opt_set_int(scaler, "srch", paddedHeight, 0) >= 0 &&
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
        av_opt_set_int(scaler, "dstw", padded, 0) >= 0 && av_opt_set_int(scaler, "dsth", paddedHeight, 0) >= 0 &&
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0 &&
        av_opt_set_int(scaler, "sws_flags", SWS_POINT | SWS_ACCURATE_RND, 0) >= 0 &&
        av_opt_set_int(scaler, "threads", ConversionThreads(threads), 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) throw std::runtime_error("no colour conversion");
    Worker = std::thread([this] { Convert(); });
  }

  ~Mp4() override { Stop(true); }

  void Write(TBitmap& picture) override {
    std::size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      Changed.wait(lock, [this] { return Failure || Queued < Slots.size(); });
      if (Failure) std::rethrow_exception(Failure);
      slot = (First + Queued) % Slots.size();
    }
    AVFrame& into = *Slots[slot];
    for (int y = 0; y < Height; ++y)
      std::memcpy(into.data[0] + static_cast<std::ptrdiff_t>(y) * into.linesize[0], picture.PixelRow(y),
                  sizeof(std::uint32_t) * Width);
    std::lock_guard<std::mutex> lock(Mutex);
    ++Queued;
    Changed.notify_all();
  }

  void Finish() override {
    Stop(false);
    if (Failure) std::rethrow_exception(Failure);
    Encoded::Finish();
  }

 private:
  static const AVCodec* Encoder() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    return codec != nullptr ? codec : avcodec_find_encoder(AV_CODEC_ID_H264);
  }

  // The worker: each queued picture converted, its slot given back, and the
  // converted frame encoded, until the queue ends or a step fails.
  void Convert() {
    for (;;) {
      std::size_t slot = 0;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Changed.wait(lock, [this] { return Queued > 0 || Ending; });
        if (Queued == 0 || Abandoned) return;
        slot = First;
      }
      try {
        Check(av_frame_make_writable(Frame.get()), "frame");
        Check(sws_scale_frame(Scaler.get(), Frame.get(), Slots[slot].get()), "colour conversion");
        {
          std::lock_guard<std::mutex> lock(Mutex);
          First = (First + 1) % Slots.size();
          --Queued;
          Changed.notify_all();
        }
        SendFrame();
      } catch (...) {
        std::lock_guard<std::mutex> lock(Mutex);
        Failure = std::current_exception();
        Changed.notify_all();
        return;
      }
    }
  }

  // Ends the worker once the queued pictures are encoded, or at once when
  // abandoned (the file will not be finished).
  void Stop(bool abandon) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Ending = true;
      Abandoned = abandon;
      Changed.notify_all();
    }
    if (Worker.joinable()) Worker.join();
  }

  int Width, Height;
  std::array<std::unique_ptr<AVFrame, FrameCloser>, 3> Slots;
  std::unique_ptr<SwsContext, SwsCloser> Scaler;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::size_t First = 0, Queued = 0;  // the queued slots, from First on
  bool Ending = false, Abandoned = false;
  std::exception_ptr Failure;
  std::thread Worker;  // last: it starts once everything above is in place
};

unsigned Distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  return static_cast<unsigned>(dr * dr + dg * dg + db * db);
}

class Gif : public Encoded {
 public:
  Gif(const std::string& path, int width, int height, double fps, const std::vector<std::uint32_t>& palette)
      : Encoded(path, "gif", avcodec_find_encoder(AV_CODEC_ID_GIF), width, height, fps, AV_PIX_FMT_PAL8, nullptr, 1),
        Width(width),
        Height(height),
        Palette(palette) {
    if (Palette.empty() || Palette.size() > 256) throw std::runtime_error("a GIF palette holds 1 to 256 colours");
  }

  void Write(TBitmap& picture) override {
    Check(av_frame_make_writable(Frame.get()), "frame");
    auto* colours = reinterpret_cast<std::uint32_t*>(Frame->data[1]);
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t c = i < Palette.size() ? Palette[i] : Palette[0];
      colours[i] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);  // ARGB
    }
    for (int y = 0; y < Height; ++y) {
      const std::uint32_t* in = picture.PixelRow(y);
      std::uint8_t* out = Frame->data[0] + static_cast<std::ptrdiff_t>(y) * Frame->linesize[0];
      std::uint32_t last = ~0u;
      std::uint8_t index = 0;
      for (int x = 0; x < Width; ++x) {
        const std::uint32_t pixel = in[x] & 0xFFFFFF;  // 0x00RRGGBB
        if (pixel != last) {
          index = Nearest(pixel);
          last = pixel;
        }
        out[x] = index;
      }
    }
    SendFrame();
  }

 private:
  std::uint8_t Nearest(std::uint32_t rrggbb) {
    const auto found = Cache.find(rrggbb);
    if (found != Cache.end()) return found->second;
    const std::uint32_t bgr = ((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF);
    std::size_t best = 0;
    unsigned bestDistance = ~0u;
    for (std::size_t i = 0; i < Palette.size(); ++i) {
      const unsigned d = Distance(bgr, Palette[i]);
      if (d < bestDistance) bestDistance = d, best = i;
    }
    if (Cache.size() > (1u << 20)) Cache.clear();
    return Cache[rrggbb] = static_cast<std::uint8_t>(best);
  }

  int Width, Height;
  std::vector<std::uint32_t> Palette;
  std::unordered_map<std::uint32_t, std::uint8_t> Cache;
};

// What each output takes in device pixels, and about what it holds per
// device pixel while writing: the back buffer and the picture (4 bytes
// each), and the encoder's own frames. x264 at the preset used keeps some
// thirty frames of 1.5 bytes a pixel in flight, plus the BGRA staging copy;
// the GIF encoder a frame of palette indices and its previous frame.
struct PictureLimits {
  const char* Name;
  int MaxSide;
  unsigned BytesPerPixel;
};

PictureLimits LimitsFor(OutputKind kind) {
  switch (kind) {
    case OutputKind::Mp4:
      return {".mp4 (H.264)", 16384, 8 + 4 + 48};
    case OutputKind::Gif:
      return {".gif", 65535, 8 + 8};
    case OutputKind::PngFolder:
    case OutputKind::Html:
      break;
  }
  return {"PNG", 65535, 8 + 4};
}

}  // namespace

bool CheckPictureSize(const Options& o, std::uint64_t memory, std::string& error) {
  // The page draws in the browser, at the browser's own resolution.
  if (o.Kind == OutputKind::Html) return true;
  const PictureLimits limits = LimitsFor(o.Kind);
  const std::int64_t width = DevicePixels(o.Width, o.Ratio), height = DevicePixels(o.Height, o.Ratio);
  const std::string picture = "the picture would be " + std::to_string(width) + "x" + std::to_string(height) +
                              " device pixels (--size times --ratio)";
  // A bitmap is addressed with int strides, and FFmpeg refuses a BGRA
  // picture whose rows, with its margin of 128 rows and 1024 bytes a row,
  // pass INT_MAX bytes (its own check logs a line of its own).
  const bool planesFit = (4 * width + 1024) * (height + 128) < INT_MAX;
  if (width > limits.MaxSide || height > limits.MaxSide || !planesFit) {
    error = picture + ", more than " + limits.Name + " takes (at most " + std::to_string(limits.MaxSide) +
            " a side, and 4 bytes a pixel within 2 GB)";
    return false;
  }
  const std::uint64_t need =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * limits.BytesPerPixel;
  if (memory != 0 && need > memory) {
    error = picture + " and need about " + std::to_string(need >> 20) + " MB, more than the " +
            std::to_string(memory >> 20) + " MB of memory available";
    return false;
  }
  return true;
}

std::unique_ptr<VideoWriter> OpenMp4(const std::string& path, int width, int height, double fps, int threads,
                                     std::uint32_t padColor) {
  av_log_set_level(AV_LOG_ERROR);
  AVDictionary* options = X264Options();
  try {
    auto writer = std::make_unique<Mp4>(path, width, height, fps, threads, &options, padColor);
    av_dict_free(&options);
    return writer;
  } catch (...) {
    av_dict_free(&options);
    throw;
  }
}

std::unique_ptr<VideoWriter> OpenGif(const std::string& path, int width, int height, double fps,
                                     const std::vector<std::uint32_t>& palette) {
  av_log_set_level(AV_LOG_ERROR);
  return std::make_unique<Gif>(path, width, height, fps, palette);
}

std::vector<std::uint32_t> ChartPalette(const std::vector<std::uint32_t>& flat,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& inkOnBox) {
  std::vector<std::uint32_t> palette;
  auto add = [&palette](std::uint32_t c) {
    c &= 0xFFFFFF;
    if (palette.size() < 256 && std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  };
  for (std::uint32_t c : flat) add(c);
  // Text is coverage blended between ink and box: 15 steps per pair.
  for (const auto& [ink, box] : inkOnBox)
    for (unsigned a = 17; a < 255; a += 17) {
      std::uint32_t c = 0;
      for (unsigned shift = 0; shift < 24; shift += 8) {
        const unsigned i = (ink >> shift) & 0xFF, b = (box >> shift) & 0xFF;
        c |= ((i * a + b * (255 - a) + 127) / 255) << shift;
      }
      add(c);
    }
  // What is left, a cube for icons and anything else.
  const unsigned room = 256 - static_cast<unsigned>(palette.size());
  unsigned side = 2;
  while ((side + 1) * (side + 1) * (side + 1) <= room) ++side;
  for (unsigned r = 0; r < side; ++r)
    for (unsigned g = 0; g < side; ++g)
      for (unsigned b = 0; b < side; ++b)
        add((r * 255 / (side - 1)) | ((g * 255 / (side - 1)) << 8) | ((b * 255 / (side - 1)) << 16));
  return palette;
}

}  // namespace exporter
