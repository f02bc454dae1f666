/* AudioMixerSW: the software mixer behind the audio server. A fixed table of
 * 64 channels, each playing one sample of the sample manager at its own rate,
 * gain, pan, filter and reverb send, mixed in power-of-two chunks into 32-bit
 * sums at 24-bit scale. Positions and increments carry 13 fractional bits,
 * gains 4096 as unity. Nothing is allocated after construction; the caller
 * serialises every call with mix. */
#ifndef AUDIO_MIXER_SW_H
#define AUDIO_MIXER_SW_H

#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/reverb_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

class AudioMixerSW : public AudioMixer {
public:
	enum InterpolationType : int {
		INTERPOLATION_RAW,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC
	};

	enum MixChannels : int {
		MIX_CHANNELS_2 = 2,
		MIX_CHANNELS_4 = 4
	};

	typedef void (*MixChunkProcessCallback)(void *p_userdata);

	enum {
		MAX_CHANNELS = 64,
		MAX_REVERBS = 4,
		/* An id is check << CHANNEL_BITS | index; the check keeps the id's
		 * upper 26 bits. */
		CHANNEL_BITS = 6,
		CHECK_MASK = (1 << (32 - CHANNEL_BITS)) - 1
	};

	struct ImaAdpcmState {
		int16_t step_index = 0;
		int32_t predictor = 0;
		int16_t loop_step_index = 0;
		int32_t loop_predictor = 0;
		int32_t last_nibble = -1;
		int32_t loop_pos = 0x7FFFFFFF;
		int32_t window_ofs = 0;
		const uint8_t *sample_data = nullptr;
	};

	/* What the kernel gets for one segment of a channel: its ramps and
	 * coefficients carry from one segment to the next within a chunk. */
	struct ResamplerState {
		int amount = 0;
		int32_t pos = 0;
		int32_t increment = 0;
		int32_t ramp_vol[4] = {};
		int32_t ramp_vol_step[4] = {};
		int32_t ramp_reverb[4] = {};
		int32_t ramp_reverb_step[4] = {};
		float coefs[5] = {}; // a1, a2, b0, b1, b2
		float coef_step[5] = {};
		float *filter_l = nullptr; // y1, y2, x1, x2
		float *filter_r = nullptr;
		ImaAdpcmState *ima_adpcm = nullptr; // two states, left then right
		int32_t *dest = nullptr;
		int32_t *reverb_dest = nullptr;
	};

private:
	struct Channel {
		RID sample;
		int64_t offset = 0;
		int32_t increment = 1;
		int32_t out_vol[4] = {}, out_reverb[4] = {}, out_chorus[4] = {};
		int32_t prev_out_vol[4] = {}, prev_out_reverb[4] = {}, prev_out_chorus[4] = {};
		float filter_l[4] = {}, filter_r[4] = {};
		ImaAdpcmState ima_adpcm[2];
		float vol = 1.0f, pan = 0.0f, depth = 0.0f, height = 0.0f;
		float chorus_send = 0.0f;
		ReverbRoomType reverb_room = REVERB_HALL;
		float reverb_send = 0.0f;
		int speed = 0;
		int32_t check = -1;
		bool positional = false;
		bool had_prev_reverb = false;
		FilterType filter_type = FILTER_NONE;
		float filter_cutoff = 8000.0f, filter_resonance = 0.0f, filter_gain = 0.0f;
		float filter_coefs[5] = {}, filter_old_coefs[5] = {};
		bool first_mix = false;
		bool active = false;
	};

	struct ReverbState {
		bool used_in_chunk = false;
		bool enabled = false;
		ReverbSW *reverbs = nullptr;
		int32_t *send_buffer = nullptr;
	};

	SampleManagerSW *sample_manager = nullptr;
	Channel channels[MAX_CHANNELS];
	int mix_rate = 44100;
	bool fx_enabled = false;
	InterpolationType interpolation_type = INTERPOLATION_LINEAR;
	int mix_chunk_bits = 0;
	int mix_chunk_size = 1;
	int32_t *mix_buffer = nullptr;
	int32_t *zero_buffer = nullptr;
	MixChannels mix_channels = MIX_CHANNELS_2;
	int mix_chunk_left = 0;
	float mixer_volume = 1.0f;
	bool inside_mix = false;
	MixChunkProcessCallback mix_chunk_process_callback = nullptr;
	void *mix_chunk_process_userdata = nullptr;
	ReverbState reverb_rooms[MAX_REVERBS];

	void mix_chunk();
	void mix_channel(Channel &p_channel);

protected:
	/* The next check value; a test sets it to reach the wrap without 2^26
	 * allocations. */
	int32_t channel_id_count = 1;

private:
	/* The channel an id names, or null for an id that is stale, never
	 * handed out or of a channel that is not playing. */
	Channel *_get_channel(ChannelID p_id);
	const Channel *_get_channel(ChannelID p_id) const;

public:
	/* The kernel for one segment, chosen once per segment (null for a
	 * format the mixer does not know). */
	typedef void (*ResampleFunc)(const void *p_src, ResamplerState *p_state);
	static ResampleFunc get_resample_func(AudioServer::SampleFormat p_format, bool p_stereo, bool p_use_filter, bool p_use_fx, InterpolationType p_interp, MixChannels p_mix_channels);

	ChannelID channel_alloc(RID p_sample) override;

	void channel_set_volume(ChannelID p_channel, float p_gain) override;
	void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) override;
	void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override;
	void channel_set_chorus(ChannelID p_channel, float p_chorus) override;
	void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) override;
	void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) override;
	void channel_set_positional(ChannelID p_channel, bool p_positional) override;

	float channel_get_volume(ChannelID p_channel) const override;
	float channel_get_pan(ChannelID p_channel) const override;
	float channel_get_pan_depth(ChannelID p_channel) const override;
	float channel_get_pan_height(ChannelID p_channel) const override;
	FilterType channel_get_filter_type(ChannelID p_channel) const override;
	float channel_get_filter_cutoff(ChannelID p_channel) const override;
	float channel_get_filter_resonance(ChannelID p_channel) const override;
	float channel_get_filter_gain(ChannelID p_channel) const override;
	float channel_get_chorus(ChannelID p_channel) const override;
	ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const override;
	float channel_get_reverb(ChannelID p_channel) const override;
	int channel_get_mix_rate(ChannelID p_channel) const override;
	bool channel_is_positional(ChannelID p_channel) const override;
	bool channel_is_valid(ChannelID p_channel) const override;
	void channel_free(ChannelID p_channel) override;

	void set_mixer_volume(float p_volume) override;

	/* Writes p_frames stereo frames into p_buffer, mixing chunks as they run
	 * out; answers how many chunks were mixed. */
	int mix(int32_t *p_buffer, int p_frames);
	uint64_t get_step_usecs() const;
	int get_chunk_size() const { return mix_chunk_size; }

	AudioMixerSW(SampleManagerSW *p_sample_manager, int p_latency_ms, int p_mix_rate, MixChannels p_mix_channels, bool p_use_fx = true, InterpolationType p_interp = INTERPOLATION_LINEAR, MixChunkProcessCallback p_callback = nullptr, void *p_userdata = nullptr);
	~AudioMixerSW();
	AudioMixerSW(const AudioMixerSW &) = delete;
	void operator=(const AudioMixerSW &) = delete;
};

#endif // AUDIO_MIXER_SW_H
