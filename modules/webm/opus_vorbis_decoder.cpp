/* The codec data is read through one bounds-checked cursor: every size it
 * names (Xiph lace sizes, the OpusHead channel mapping) is checked against
 * the bytes there before it is used. */
#include "modules/webm/opus_vorbis_decoder.h"

#include <cstring>

#include "modules/theora/pcm_to_s16.h"

namespace {

// A read past the end returns 0, moves nothing and sets failed, which is never cleared; callers
// can therefore read several fields and test failed once. at must not pass size, or left() would
// wrap.
struct Cursor {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	bool failed = false;

	size_t left() const { return size - at; }
	uint8_t u8() {
		if (left() < 1) {
			failed = true;
			return 0;
		}
		return data[at++];
	}
	// Least significant byte first: the bytes 0x38, 0x01 give 0x0138 = 312.
	uint32_t le(int p_bytes) {
		uint32_t v = 0;
		for (int i = 0; i < p_bytes; i++)
			v |= (uint32_t)u8() << (8 * i);
		return v;
	}
	/* A Xiph lace: a run of 255s and the byte that ends it, summed. */
	size_t xiph_size() {
		// The bytes 255, 255, 10 make 520. Running out of data ends the loop too, leaving failed
		// set, so the sum counts only once failed has been tested.
		size_t v = 0;
		uint8_t b;
		do {
			b = u8();
			v += b;
		} while (b == 255 && !failed);
		return v;
	}
};

const int OPUS_RATE = 48000;

} // namespace

OpusVorbisDecoder::OpusVorbisDecoder(const WebMDemuxer &p_demuxer) {
	memset(&vi, 0, sizeof(vi));
	memset(&vc, 0, sizeof(vc));
	memset(&vd, 0, sizeof(vd));
	memset(&vb, 0, sizeof(vb));
	channels = p_demuxer.getChannels();
	if (channels < 1)
		return;
	// Any other codec leaves open false, and getPCMS16 then refuses every frame.
	switch (p_demuxer.getAudioCodec()) {
		case WebMDemuxer::AUDIO_VORBIS: open = open_vorbis(p_demuxer.getCodecPrivate(), p_demuxer.getSampleRate()); break;
		case WebMDemuxer::AUDIO_OPUS: open = open_opus(p_demuxer.getCodecPrivate()); break;
		default: break;
	}
}

// The two flags let this undo an open that stopped halfway. The block and DSP state go first,
// since the DSP state refers to vi.
OpusVorbisDecoder::~OpusVorbisDecoder() {
	if (vorbis_synthesis_set) {
		vorbis_block_clear(&vb);
		vorbis_dsp_clear(&vd);
	}
	if (vorbis_info_set) {
		vorbis_comment_clear(&vc);
		vorbis_info_clear(&vi);
	}
	if (opus)
		opus_multistream_decoder_destroy(opus);
}

bool OpusVorbisDecoder::open_vorbis(const std::vector<uint8_t> &p_private, double p_rate) {
	Cursor c{ p_private.data(), p_private.size() };
	if (c.u8() != 2 || c.failed)
		return false; // three packets, stored as their count less one
	size_t sizes[3];
	sizes[0] = c.xiph_size();
	sizes[1] = c.xiph_size();
	// Comparing with what is left after the first size avoids adding two sizes that could
	// overflow. The third header has no lace and takes the rest: 100 bytes left with sizes 30 and
	// 40 leave it 30.
	if (c.failed || sizes[0] > c.left() || sizes[1] > c.left() - sizes[0])
		return false;
	sizes[2] = c.left() - sizes[0] - sizes[1];

	vorbis_info_init(&vi);
	vorbis_comment_init(&vc);
	// Set before the headers are parsed, so that the destructor also frees what a rejected header
	// left behind.
	vorbis_info_set = true;
	size_t at = c.at;
	for (int i = 0; i < 3; i++) {
		ogg_packet packet;
		memset(&packet, 0, sizeof(packet));
		packet.packet = const_cast<uint8_t *>(p_private.data() + at);
		packet.bytes = (long)sizes[i];
		// libvorbis accepts the identification header only from a packet marked as the beginning
		// of the stream.
		packet.b_o_s = i == 0;
		packet.packetno = i;
		packet.granulepos = -1;
		if (vorbis_synthesis_headerin(&vi, &vc, &packet) != 0)
			return false;
		at += sizes[i];
	}
	if (vi.channels != channels || (double)vi.rate != p_rate)
		return false;
	if (vorbis_synthesis_init(&vd, &vi) != 0)
		return false;
	vorbis_block_init(&vd, &vb);
	vorbis_synthesis_set = true;
	// Index 1 is the long block size. Overlapping windows yield at most half of it per packet, so
	// the buffer has room to spare.
	max_frames = (int)vorbis_info_blocksize(&vi, 1);
	return max_frames > 0;
}

bool OpusVorbisDecoder::open_opus(const std::vector<uint8_t> &p_private) {
	Cursor c{ p_private.data(), p_private.size() };
	// 19 bytes cover every fixed field, 8 + 1 + 1 + 2 + 4 + 2 + 1, so the reads up to family
	// cannot fail.
	if (c.left() < 19 || memcmp(c.data, "OpusHead", 8) != 0)
		return false;
	c.at = 8;
	const uint8_t version = c.u8();
	const int count = c.u8();
	pre_skip = (int)c.le(2);
	c.le(4); // the rate of the encoder's input, not the decode rate
	// The cast restores the sign: 0xFF00 becomes -256, which is -1 dB in the 1/256 dB steps
	// OPUS_SET_GAIN takes.
	const int16_t gain = (int16_t)c.le(2);
	const uint8_t family = c.u8();
	if ((version >> 4) != 0 || count != channels)
		return false;
	// Family 0 carries no mapping table: it is one stream, coupled for two channels (coupled = 1)
	// and not for one (0), with the channels in order.
	int streams = 1, coupled = count - 1;
	unsigned char mapping[255] = { 0, 1 };
	if (family == 0) {
		if (count > 2)
			return false;
	} else {
		streams = c.u8();
		coupled = c.u8();
		// count came from one byte, so it also fits the 255 entries of mapping.
		if (c.failed || c.left() < (size_t)count)
			return false;
		for (int i = 0; i < count; i++)
			mapping[i] = c.u8();
	}
	if (c.failed)
		return false;
	int error = OPUS_OK;
	opus = opus_multistream_decoder_create(OPUS_RATE, count, streams, coupled, mapping, &error);
	if (!opus || error != OPUS_OK)
		return false;
	opus_multistream_decoder_ctl(opus, OPUS_SET_GAIN(gain));
	max_frames = OPUS_MAX_FRAMES;
	return true;
}

bool OpusVorbisDecoder::getPCMS16(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames) {
	r_frames = 0;
	if (!open || !p_frame.isValid())
		return false;
	// Once open is true, a null opus means the track is Vorbis.
	return opus ? decode_opus(p_frame, p_buffer, r_frames) : decode_vorbis(p_frame, p_buffer, r_frames);
}

bool OpusVorbisDecoder::decode_vorbis(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames) {
	ogg_packet packet;
	memset(&packet, 0, sizeof(packet));
	packet.packet = p_frame.buffer;
	packet.bytes = (long)p_frame.bufferSize;
	// Numbering goes on from the three header packets, 0 to 2.
	packet.packetno = packet_number++;
	packet.granulepos = -1;
	// The first audio packet only primes the overlap: it succeeds with r_frames at 0, so true does
	// not promise sound.
	if (vorbis_synthesis(&vb, &packet) != 0 || vorbis_synthesis_blockin(&vd, &vb) != 0)
		return false;
	float **pcm;
	int pending;
	while ((pending = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
		// When the buffer is full take is 0, yet the loop runs on until libvorbis has nothing
		// pending, so no old samples leak into the next packet.
		const int take = MIN(pending, max_frames - r_frames);
		interleave_pcm_to_s16(pcm, channels, 0, take, p_buffer + (ptrdiff_t)r_frames * channels);
		r_frames += take;
		vorbis_synthesis_read(&vd, pending); // what did not fit is dropped
	}
	return true;
}

bool OpusVorbisDecoder::decode_opus(const WebMFrame &p_frame, int16_t *p_buffer, int &r_frames) {
	if (p_frame.bufferSize > (int64_t)0x7FFFFFFF)
		return false;
	int frames = opus_multistream_decode(opus, p_frame.buffer, (opus_int32)p_frame.bufferSize, p_buffer, max_frames, 0);
	if (frames < 0)
		return false;
	// The skip can span packets: with 1000 to drop and packets of 960 frames, the first gives 0
	// frames and the second 920. The ranges may overlap, hence memmove.
	if (pre_skip > 0) {
		const int drop = MIN(pre_skip, frames);
		memmove(p_buffer, p_buffer + (ptrdiff_t)drop * channels, (size_t)(frames - drop) * channels * sizeof(int16_t));
		frames -= drop;
		pre_skip -= drop;
	}
	r_frames = frames;
	return true;
}
