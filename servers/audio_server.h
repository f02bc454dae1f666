/* AudioServer: the abstract audio server. Sound resources and players never
 * mix audio: they create samples (PCM or ADPCM data), voices (playing
 * instances of a sample) and streams (objects that produce frames or drive
 * mixer channels on demand), get RIDs for them and steer them through the
 * operations below; the implementation mixes on its own threads. Beside it
 * the two callback interfaces a stream implements and AudioMixer, the
 * channel mixer event streams drive. Every operation is pure but
 * sample_set_signed_data. The virtual slots keep their order and the
 * enumeration values are part of the contract with scripts and files. */
#ifndef AUDIO_SERVER_H
#define AUDIO_SERVER_H

#include "core/dvector.h"
#include "core/object.h"
#include "core/rid.h"

/* The channel mixer: channels play samples and are steered directly, from
 * an event stream's update. */
class AudioMixer {
public:
	typedef uint32_t ChannelID;

	enum {
		INVALID_CHANNEL = 0xFFFFFFFF // no channel
	};

	/* The same values and meanings as the audio server's. */
	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL
	};

	/* INVALID_CHANNEL when no channel is free or the sample does not exist. */
	virtual ChannelID channel_alloc(RID p_sample) = 0;

	virtual void channel_set_volume(ChannelID p_channel, float p_gain) = 0;
	virtual void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) = 0;
	virtual void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) = 0;
	virtual void channel_set_chorus(ChannelID p_channel, float p_chorus) = 0;
	virtual void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) = 0;
	virtual void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) = 0;
	virtual void channel_set_positional(ChannelID p_channel, bool p_positional) = 0;

	virtual float channel_get_volume(ChannelID p_channel) const = 0;

	virtual float channel_get_pan(ChannelID p_channel) const = 0;
	virtual float channel_get_pan_depth(ChannelID p_channel) const = 0;
	virtual float channel_get_pan_height(ChannelID p_channel) const = 0;
	virtual FilterType channel_get_filter_type(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_cutoff(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_resonance(ChannelID p_channel) const = 0;
	virtual float channel_get_filter_gain(ChannelID p_channel) const = 0;

	virtual float channel_get_chorus(ChannelID p_channel) const = 0;
	virtual ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const = 0;
	virtual float channel_get_reverb(ChannelID p_channel) const = 0;

	virtual int channel_get_mix_rate(ChannelID p_channel) const = 0;
	virtual bool channel_is_positional(ChannelID p_channel) const = 0;

	virtual bool channel_is_valid(ChannelID p_channel) const = 0;

	virtual void channel_free(ChannelID p_channel) = 0;

	virtual void set_mixer_volume(float p_volume) = 0;

	/* A mixer implementation calls it once per mixed chunk: it reaches the
	 * audio server's audio_mixer_chunk_callback. */
	void audio_mixer_chunk_call(int p_frames);

	virtual ~AudioMixer() {}
};

class AudioServer : public Object {
	OBJ_TYPE(AudioServer, Object);

	static AudioServer *singleton;

protected:
	static void _bind_methods();

public:
	static AudioServer *get_singleton() { return singleton; }

	enum SampleFormat : int {
		SAMPLE_FORMAT_PCM8, // signed 8-bit
		SAMPLE_FORMAT_PCM16, // signed 16-bit, little-endian
		SAMPLE_FORMAT_IMA_ADPCM
	};

	enum SampleLoopFormat : int {
		SAMPLE_LOOP_NONE,
		SAMPLE_LOOP_FORWARD,
		SAMPLE_LOOP_PING_PONG
	};

	enum FilterType : int {
		FILTER_NONE,
		FILTER_LOWPASS,
		FILTER_BANDPASS,
		FILTER_HIPASS,
		FILTER_NOTCH,
		FILTER_PEAK,
		FILTER_BANDLIMIT,
		FILTER_LOW_SHELF,
		FILTER_HIGH_SHELF
	};

	enum ReverbRoomType : int {
		REVERB_SMALL,
		REVERB_MEDIUM,
		REVERB_LARGE,
		REVERB_HALL
	};

	/* A stream that produces frames. The caller owns it and keeps it alive
	 * while the server holds its RID. mix runs on the mixing thread under the
	 * driver lock, update on the stream thread or the main thread under the
	 * server's own mutex: the stream keeps the two safe against each other
	 * (a single-producer ring, for one), the server adds no lock between them. */
	class AudioStream {
	public:
		/* Interleaved channels per frame: 1, 2 or 4 are mixed; 0 is not asked
		 * to mix; any other count is asked and adds nothing. */
		virtual int get_channel_count() const = 0;
		/* The driver's rate, once, when the stream is registered. */
		virtual void set_mix_rate(int p_rate) = 0;
		/* Fills p_frames frames (at most 4096) of interleaved signed 32-bit
		 * samples, get_channel_count() per frame; false when it wrote nothing. */
		virtual bool mix(int32_t *p_buffer, int p_frames) = 0;
		/* Periodic work away from the mixing thread: decoding, refilling. */
		virtual void update() = 0;
		/* True: update runs on the server's stream thread every 5 ms; false:
		 * on the main thread, from AudioServer::update. */
		virtual bool can_update_mt() const { return true; }
		virtual ~AudioStream() {}
	};

	/* A stream that drives mixer channels itself. The caller owns it and
	 * keeps it alive while the server holds its RID. */
	class EventStream {
	public:
		/* Advances the stream by p_usec of audio time: on the mixing thread,
		 * under the driver lock, before each mixer chunk while active. */
		virtual void update(uint64_t p_usec) = 0;
		/* The mixer of the audio server; null while there is none. */
		AudioMixer *get_mixer() const;
		virtual ~EventStream() {}
	};

	virtual AudioMixer *get_mixer() = 0;
	/* Called through the mixer once per mixed chunk. */
	virtual void audio_mixer_chunk_callback(int p_frames) = 0;

	/* Samples. */
	/* The bytes sample_set_data takes for a sample of p_frames frames: one or
	 * two a value for PCM, (frames rounded up to even) / 2 + 4 a channel for
	 * IMA-ADPCM; -1 for a negative length or an unknown format. */
	static int64_t get_sample_length_bytes(SampleFormat p_format, bool p_stereo, int64_t p_frames);
	virtual RID sample_create(SampleFormat p_format, bool p_stereo, int p_frames) = 0;

	virtual void sample_set_description(RID p_sample, const String &p_description) = 0;
	virtual String sample_get_description(RID p_sample) const = 0;

	virtual SampleFormat sample_get_format(RID p_sample) const = 0;
	virtual bool sample_is_stereo(RID p_sample) const = 0;
	virtual int sample_get_length(RID p_sample) const = 0;
	virtual const void *sample_get_data_ptr(RID p_sample) const = 0;

	/* Converts floats (all channels interleaved) to the sample's own format
	 * and stores them with sample_set_data; refuses ADPCM samples and empty
	 * data. */
	virtual void sample_set_signed_data(RID p_sample, const DVector<float> &p_buffer);
	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) = 0;
	virtual DVector<uint8_t> sample_get_data(RID p_sample) const = 0;

	virtual void sample_set_mix_rate(RID p_sample, int p_rate) = 0;
	virtual int sample_get_mix_rate(RID p_sample) const = 0;

	virtual void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) = 0;
	virtual SampleLoopFormat sample_get_loop_format(RID p_sample) const = 0;

	virtual void sample_set_loop_begin(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_begin(RID p_sample) const = 0;

	virtual void sample_set_loop_end(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_end(RID p_sample) const = 0;

	/* Voices. */
	virtual RID voice_create() = 0;

	virtual void voice_play(RID p_voice, RID p_sample) = 0;

	virtual void voice_set_volume(RID p_voice, float p_volume) = 0;
	virtual void voice_set_pan(RID p_voice, float p_pan, float p_depth = 0, float p_height = 0) = 0;
	virtual void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 0) = 0;
	virtual void voice_set_chorus(RID p_voice, float p_chorus) = 0;
	virtual void voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) = 0;
	virtual void voice_set_mix_rate(RID p_voice, int p_mix_rate) = 0;
	virtual void voice_set_positional(RID p_voice, bool p_positional) = 0;

	virtual float voice_get_volume(RID p_voice) const = 0;
	virtual float voice_get_pan(RID p_voice) const = 0;
	virtual float voice_get_pan_depth(RID p_voice) const = 0;
	virtual float voice_get_pan_height(RID p_voice) const = 0;
	virtual FilterType voice_get_filter_type(RID p_voice) const = 0;
	virtual float voice_get_filter_cutoff(RID p_voice) const = 0;
	virtual float voice_get_filter_resonance(RID p_voice) const = 0;
	virtual float voice_get_chorus(RID p_voice) const = 0;
	virtual ReverbRoomType voice_get_reverb_type(RID p_voice) const = 0;
	virtual float voice_get_reverb(RID p_voice) const = 0;

	virtual int voice_get_mix_rate(RID p_voice) const = 0;
	virtual bool voice_is_positional(RID p_voice) const = 0;

	virtual void voice_stop(RID p_voice) = 0;
	virtual bool voice_is_active(RID p_voice) const = 0;

	/* Streams. */
	virtual RID audio_stream_create(AudioStream *p_stream) = 0;
	virtual RID event_stream_create(EventStream *p_stream) = 0;

	virtual void stream_set_active(RID p_stream, bool p_active) = 0;
	virtual bool stream_is_active(RID p_stream) const = 0;

	virtual void stream_set_volume_scale(RID p_stream, float p_scale) = 0;
	/* The stream's volume scale: the setter's name, told apart by its
	 * arguments and constness. */
	virtual float stream_set_volume_scale(RID p_stream) const = 0;

	/* Frees a sample, a voice or a stream. */
	virtual void free(RID p_id) = 0;

	/* Life cycle: init once, update once per idle frame on the main thread,
	 * finish once before deletion. lock and unlock take the lock the mixing
	 * threads guard the server's state with. */
	virtual void init() = 0;
	virtual void finish() = 0;
	virtual void update() = 0;

	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual int get_default_channel_count() const = 0;
	virtual int get_default_mix_rate() const = 0;

	virtual void set_stream_global_volume_scale(float p_volume) = 0;
	virtual void set_fx_global_volume_scale(float p_volume) = 0;
	virtual void set_event_voice_global_volume_scale(float p_volume) = 0;

	virtual float get_stream_global_volume_scale() const = 0;
	virtual float get_fx_global_volume_scale() const = 0;
	virtual float get_event_voice_global_volume_scale() const = 0;

	/* The peak since the previous read. */
	virtual int read_output_peak() const = 0;

	/* Seconds. */
	virtual double get_mix_time() const = 0;
	virtual double get_output_delay() const = 0;

	AudioServer();
	virtual ~AudioServer();
};

typedef AudioServer AS;

#endif // AUDIO_SERVER_H
