/* AudioServerSW: the software audio server over a sample manager (not
 * owned), which must outlive it. For now it mixes nothing: every create call
 * answers a fresh RID that free releases, every other operation does nothing
 * or answers a default. */
#ifndef AUDIO_SERVER_SW_H
#define AUDIO_SERVER_SW_H

#include "core/rid.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio_server.h"

class AudioServerSW : public AudioServer {
	OBJ_TYPE(AudioServerSW, AudioServer);

	/* Every object this server hands out is a bare handle: create gives a
	 * fresh one, free takes it back. */
	RID_Owner<char> rids;
	static char rid_tag;

	RID _make_rid() { return rids.make_rid(&rid_tag); }
	void _free_rid(RID p_rid) { rids.free(p_rid); }

	SampleManagerSW *sample_manager = nullptr;

public:
	SampleManagerSW *get_sample_manager() const { return sample_manager; }

	/* The mixing step: fills p_frames stereo frames of p_buffer, on the
	 * driver's mixing thread with the driver lock held. */
	void driver_process(int p_frames, int32_t *p_buffer);

	AudioMixer *get_mixer() override;
	void audio_mixer_chunk_callback(int p_frames) override;
	RID sample_create(SampleFormat p_format, bool p_stereo, int p_frames) override;
	void sample_set_description(RID p_sample, const String &p_description) override;
	String sample_get_description(RID p_sample) const override;
	SampleFormat sample_get_format(RID p_sample) const override;
	bool sample_is_stereo(RID p_sample) const override;
	int sample_get_length(RID p_sample) const override;
	const void *sample_get_data_ptr(RID p_sample) const override;
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override;
	DVector<uint8_t> sample_get_data(RID p_sample) const override;
	void sample_set_mix_rate(RID p_sample, int p_rate) override;
	int sample_get_mix_rate(RID p_sample) const override;
	void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override;
	SampleLoopFormat sample_get_loop_format(RID p_sample) const override;
	void sample_set_loop_begin(RID p_sample, int p_pos) override;
	int sample_get_loop_begin(RID p_sample) const override;
	void sample_set_loop_end(RID p_sample, int p_pos) override;
	int sample_get_loop_end(RID p_sample) const override;
	RID voice_create() override;
	void voice_play(RID p_voice, RID p_sample) override;
	void voice_set_volume(RID p_voice, float p_volume) override;
	void voice_set_pan(RID p_voice, float p_pan, float p_depth = 0, float p_height = 0) override;
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain = 0) override;
	void voice_set_chorus(RID p_voice, float p_chorus) override;
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) override;
	void voice_set_mix_rate(RID p_voice, int p_mix_rate) override;
	void voice_set_positional(RID p_voice, bool p_positional) override;
	float voice_get_volume(RID p_voice) const override;
	float voice_get_pan(RID p_voice) const override;
	float voice_get_pan_depth(RID p_voice) const override;
	float voice_get_pan_height(RID p_voice) const override;
	FilterType voice_get_filter_type(RID p_voice) const override;
	float voice_get_filter_cutoff(RID p_voice) const override;
	float voice_get_filter_resonance(RID p_voice) const override;
	float voice_get_chorus(RID p_voice) const override;
	ReverbRoomType voice_get_reverb_type(RID p_voice) const override;
	float voice_get_reverb(RID p_voice) const override;
	int voice_get_mix_rate(RID p_voice) const override;
	bool voice_is_positional(RID p_voice) const override;
	void voice_stop(RID p_voice) override;
	bool voice_is_active(RID p_voice) const override;
	RID audio_stream_create(AudioStream *p_stream) override;
	RID event_stream_create(EventStream *p_stream) override;
	void stream_set_active(RID p_stream, bool p_active) override;
	bool stream_is_active(RID p_stream) const override;
	void stream_set_volume_scale(RID p_stream, float p_scale) override;
	float stream_set_volume_scale(RID p_stream) const override;
	void free(RID p_id) override;
	void init() override;
	void finish() override;
	void update() override;
	void lock() override;
	void unlock() override;
	int get_default_channel_count() const override;
	int get_default_mix_rate() const override;
	void set_stream_global_volume_scale(float p_volume) override;
	void set_fx_global_volume_scale(float p_volume) override;
	void set_event_voice_global_volume_scale(float p_volume) override;
	float get_stream_global_volume_scale() const override;
	float get_fx_global_volume_scale() const override;
	float get_event_voice_global_volume_scale() const override;
	int read_output_peak() const override;
	double get_mix_time() const override;
	double get_output_delay() const override;

	AudioServerSW(SampleManagerSW *p_sample_manager);
	~AudioServerSW();
};

#endif // AUDIO_SERVER_SW_H
