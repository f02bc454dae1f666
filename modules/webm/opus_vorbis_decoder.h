/* OpusVorbisDecoder: the audio track's decoder, libvorbis (the three
 * Xiph-laced headers of the track's codec data) or libopus (its OpusHead; the
 * multistream decoder, which also serves one and two channels), giving
 * interleaved signed 16-bit frames at the demuxer's channel count and rate.
 * A track whose headers disagree with the container's channel count or rate
 * does not open. Opus's pre-skip is dropped from the first frames. */
#ifndef OPUS_VORBIS_DECODER_H
#define OPUS_VORBIS_DECODER_H

#include <opus/opus_multistream.h>
#include <vorbis/codec.h>

#include "modules/webm/webm_demuxer.h"
#include "modules/webm/webm_frame.h"

class OpusVorbisDecoder {
	enum {
		OPUS_MAX_FRAMES = 5760, // 120 ms at 48 kHz, the longest Opus packet
	};

	// Vorbis
	vorbis_info vi;
	vorbis_comment vc;
	vorbis_dsp_state vd;
	vorbis_block vb;
	bool vorbis_info_set = false, vorbis_synthesis_set = false;
	int64_t packet_number = 3;
	// Opus
	OpusMSDecoder *opus = nullptr;
	int pre_skip = 0; // frames still to drop

	int channels = 0;
	int max_frames = 0;
	bool open = false;

	bool open_vorbis(const std::vector<uint8_t> &p_private, double p_rate);
	bool open_opus(const std::vector<uint8_t> &p_private);
	bool decode_vorbis(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames);
	bool decode_opus(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames);

public:
	explicit OpusVorbisDecoder(const WebMDemuxer &p_demuxer);
	~OpusVorbisDecoder();
	OpusVorbisDecoder(const OpusVorbisDecoder &) = delete;
	OpusVorbisDecoder &operator=(const OpusVorbisDecoder &) = delete;

	bool isOpen() const { return open; }
	/* The most frames one packet decodes into. */
	int getBufferSamples() const { return max_frames; }
	/* Decodes p_frame into p_buffer (room for getBufferSamples() frames) and
	 * sets r_frames; false when the packet does not decode. */
	bool getPCMS16(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames);
};

#endif // OPUS_VORBIS_DECODER_H
