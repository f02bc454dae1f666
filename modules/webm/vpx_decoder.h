/* VPXDecoder: libvpx's VP8 or VP9 decoder for a demuxer's video track, fed
 * one demuxed frame at a time on the caller's thread (libvpx may run worker
 * threads of its own). Pictures are handed out as three 8-bit planes. */
#ifndef VPX_DECODER_H
#define VPX_DECODER_H

#include <vpx/vpx_decoder.h>

#include "modules/webm/webm_demuxer.h"
#include "modules/webm/webm_frame.h"

class VPXDecoder {
public:
	enum IMAGE_ERROR {
		UNSUPPORTED_FRAME = -1, // not 8-bit planar (high bit depth, for one)
		NO_ERROR = 0,
		NO_FRAME = 1,
	};
	struct Picture {
		int w = 0, h = 0;
		int chromaShiftW = 0, chromaShiftH = 0;
		const uint8_t *planes[3] = { nullptr, nullptr, nullptr }; // luma, Cb, Cr
		int linesize[3] = { 0, 0, 0 };
	};

private:
	vpx_codec_ctx_t ctx;
	vpx_codec_iface_t *iface = nullptr;
	vpx_codec_iter_t iter = nullptr;
	bool open = false;

	static IMAGE_ERROR picture_of(const vpx_image_t *p_image, Picture &r_picture);

public:
	VPXDecoder(const WebMDemuxer &p_demuxer, unsigned p_threads = 1);
	~VPXDecoder();
	VPXDecoder(const VPXDecoder &) = delete;
	VPXDecoder &operator=(const VPXDecoder &) = delete;

	bool isOpen() const { return open; }
	/* Frames by which the output lags the input: none, since libvpx hands
	 * out each frame's picture as soon as the frame is decoded. */
	int getFramesDelay() const { return 0; }

	/* The size p_frame sets, as libvpx reads it from the frame's header
	 * without decoding: true for a frame that states one (a key frame, a
	 * VP9 intra-only frame), false for one that keeps the size before it. */
	bool peekFrameSize(const WebMFrame &p_frame, int &r_width, int &r_height) const;
	/* True when the frame was accepted; its pictures are then taken with
	 * getImage until NO_FRAME. */
	bool decode(const WebMFrame &p_frame);
	IMAGE_ERROR getImage(Picture &r_picture);
};

#endif // VPX_DECODER_H
