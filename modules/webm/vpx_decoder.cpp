/* One decoder context per playback; a frame larger than libvpx's unsigned
 * size, or one it rejects, is refused without a picture. A frame's size is
 * read by libvpx's header parser alone, before any decode sizes a thing. */
#include "modules/webm/vpx_decoder.h"

#include <vpx/vp8dx.h>

#include <climits>
#include <cstring>

VPXDecoder::VPXDecoder(const WebMDemuxer &p_demuxer, unsigned p_threads) {
	memset(&ctx, 0, sizeof(ctx));
	switch (p_demuxer.getVideoCodec()) {
		case WebMDemuxer::VIDEO_VP8: iface = vpx_codec_vp8_dx(); break;
		case WebMDemuxer::VIDEO_VP9: iface = vpx_codec_vp9_dx(); break;
		default: return;
	}
	vpx_codec_dec_cfg_t cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.threads = p_threads;
	open = vpx_codec_dec_init(&ctx, iface, &cfg, 0) == VPX_CODEC_OK;
}

VPXDecoder::~VPXDecoder() {
	if (open)
		vpx_codec_destroy(&ctx);
}

bool VPXDecoder::peekFrameSize(const WebMFrame &p_frame, int &r_width, int &r_height) const {
	if (!open || !p_frame.isValid() || p_frame.bufferSize > (int64_t)UINT_MAX)
		return false;
	vpx_codec_stream_info_t info;
	memset(&info, 0, sizeof(info));
	info.sz = sizeof(info);
	// A frame that keeps the size leaves it at 0 (VP9) or is not parsed (VP8).
	if (vpx_codec_peek_stream_info(iface, p_frame.buffer, (unsigned int)p_frame.bufferSize, &info) != VPX_CODEC_OK || !info.w || !info.h)
		return false;
	r_width = (int)info.w;
	r_height = (int)info.h;
	return true;
}

bool VPXDecoder::decode(const WebMFrame &p_frame) {
	iter = nullptr;
	if (!open || !p_frame.isValid() || p_frame.bufferSize > (int64_t)UINT_MAX)
		return false;
	return vpx_codec_decode(&ctx, p_frame.buffer, (unsigned int)p_frame.bufferSize, nullptr, 0) == VPX_CODEC_OK;
}

VPXDecoder::IMAGE_ERROR VPXDecoder::getImage(Picture &r_picture) {
	if (!open)
		return NO_FRAME;
	const vpx_image_t *image = vpx_codec_get_frame(&ctx, &iter);
	if (!image)
		return NO_FRAME;
	return picture_of(image, r_picture);
}

VPXDecoder::IMAGE_ERROR VPXDecoder::picture_of(const vpx_image_t *p_image, Picture &r_picture) {
	switch (p_image->fmt) {
		case VPX_IMG_FMT_I420:
		case VPX_IMG_FMT_I422:
		case VPX_IMG_FMT_I444:
		case VPX_IMG_FMT_I440:
			break;
		default:
			return UNSUPPORTED_FRAME; // high bit depth, and every other layout
	}
	if (p_image->bit_depth != 8)
		return UNSUPPORTED_FRAME;
	r_picture.w = (int)p_image->d_w;
	r_picture.h = (int)p_image->d_h;
	r_picture.chromaShiftW = (int)p_image->x_chroma_shift;
	r_picture.chromaShiftH = (int)p_image->y_chroma_shift;
	for (int i = 0; i < 3; i++) {
		r_picture.planes[i] = p_image->planes[i];
		r_picture.linesize[i] = p_image->stride[i];
	}
	return NO_ERROR;
}
