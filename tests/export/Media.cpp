/*
 * Decodes the video stream of a media file into RGB pictures held in memory. Read opens the file
 * and feeds its packets to the decoder, Drain collects the frames that are ready, and ToRgb
 * converts them. The libav objects live in one Reader, whose destructor frees them also when a
 * failed step throws.
 */
#include "tests/export/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>

namespace media {

namespace {

// libav calls report errors as negative codes; zero and above is success and may carry a value,
// such as the stream index in Read.
void Check(int code, const std::string& what) {
  if (code < 0) throw std::runtime_error(what + " failed");
}

struct Reader {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  AVFrame* Frame = av_frame_alloc();
  AVPacket* Packet = av_packet_alloc();
  SwsContext* Scaler = nullptr;
  ~Reader() {
    sws_freeContext(Scaler);
    av_packet_free(&Packet);
    av_frame_free(&Frame);
    avcodec_free_context(&Codec);
    avformat_close_input(&Format);
  }
};

Picture ToRgb(Reader& r, const AVFrame* frame) {
  Picture p;
  p.Width = frame->width;
  p.Height = frame->height;
  // Reuses the scaler while size and format stay the same, and otherwise frees it and makes a new
  // one. The result must go back into r.Scaler, since the old pointer may be gone.
  r.Scaler = sws_getCachedContext(r.Scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_RGB0, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                  nullptr, nullptr);
  if (r.Scaler == nullptr) throw std::runtime_error("no conversion to RGB");
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(p.Width) * p.Height * 4);
  std::uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {p.Width * 4};
  sws_scale(r.Scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  p.Pixels.resize(static_cast<std::size_t>(p.Width) * p.Height);
  // Red goes into the low byte and the fourth byte is dropped: bytes 0x10, 0x20, 0x30 become
  // 0x00302010.
  for (std::size_t i = 0; i < p.Pixels.size(); ++i)
    p.Pixels[i] = rgb[4 * i] | (static_cast<std::uint32_t>(rgb[4 * i + 1]) << 8) |
                  (static_cast<std::uint32_t>(rgb[4 * i + 2]) << 16);
  return p;
}

void Drain(Reader& r, File& file) {
  for (;;) {
    const int got = avcodec_receive_frame(r.Codec, r.Frame);
    // Neither is an error: EAGAIN means the decoder wants another packet, EOF that it is flushed.
    // One packet may yield no frame or several.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    Check(got, "decoding");
    file.Frames.push_back(ToRgb(r, r.Frame));
  }
}

}  // namespace

File Read(const std::string& path) {
  av_log_set_level(AV_LOG_ERROR);
  Reader r;
  Check(avformat_open_input(&r.Format, path.c_str(), nullptr, nullptr), "opening " + path);
  Check(avformat_find_stream_info(r.Format, nullptr), "stream info");
  const int stream = av_find_best_stream(r.Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  Check(stream, "finding the video stream");
  const AVCodecParameters* parameters = r.Format->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) throw std::runtime_error("no decoder");
  r.Codec = avcodec_alloc_context3(decoder);
  Check(avcodec_parameters_to_context(r.Codec, parameters), "parameters");
  Check(avcodec_open2(r.Codec, decoder, nullptr), "opening the decoder");
  File file;
  file.Codec = decoder->name;
  // Taken from the stream's parameters; the pictures carry the size of their own decoded frame.
  file.Width = parameters->width;
  file.Height = parameters->height;
  const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
  file.PixelFormat = format != nullptr ? format : "";
  while (av_read_frame(r.Format, r.Packet) >= 0) {
    if (r.Packet->stream_index == stream) {
      // Draining after each packet makes room in the decoder. Otherwise a later send could return
      // EAGAIN, which Check would turn into an exception.
      Check(avcodec_send_packet(r.Codec, r.Packet), "decoding");
      Drain(r, file);
    }
    av_packet_unref(r.Packet);
  }
  // A null packet starts the flush. Decoders hold frames back for reordering, and without this the
  // last ones would be missing from Frames.
  Check(avcodec_send_packet(r.Codec, nullptr), "flushing");
  Drain(r, file);
  return file;
}

}  // namespace media
