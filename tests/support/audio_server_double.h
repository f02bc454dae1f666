/* Test doubles of the audio interface: AudioMixerDouble and
 * AudioServerDouble record every pure operation (CallRecord) and answer from
 * the stored answers; the server's creating operations without a stored
 * answer hand out fresh valid RIDs, and get_mixer answers `mixer`. */
#ifndef AUDIO_SERVER_DOUBLE_H
#define AUDIO_SERVER_DOUBLE_H

#include "servers/audio_server.h"
#include "tests/support/call_record.h"

// Each override turns its own name and arguments into one call on the object's `rec`, and whatever
// that call returns converts to the method's return type. Void operations drop the result; const
// ones reach the same record through mut(). Neither class models audio state, so a value given to
// a setter does not come back from the matching getter: the getter's answer comes from the record.
// The two doubles share nothing by themselves. A test that wants the server to lead to a mixer
// points the server's `mixer` at one before the code under test asks for it.
class AudioMixerDouble : public AudioMixer {
public:
	// Public so that a test can reach it directly, both to prepare answers and to look at the
	// calls. The operation names passed to it are plain strings: `override` makes the compiler
	// check the method's signature, but nothing checks the string, so a renamed method needs its
	// string changed by hand.
	CallRecord rec;

	// Goes through record(), not create() as the server's creating operations do, so no fresh id
	// is made here; a test that needs a particular channel has to store it as the answer.
	ChannelID channel_alloc(RID p_sample) override { return rec.record("channel_alloc", { p_sample }); }
	void channel_set_volume(ChannelID p_channel, float p_gain) override { rec.record("channel_set_volume", { p_channel, p_gain }); }
	void channel_set_pan(ChannelID p_channel, float p_pan, float p_depth, float p_height) override { rec.record("channel_set_pan", { p_channel, p_pan, p_depth, p_height }); }
	// Arguments are listed in the order of the parameters, here channel, type, cutoff, resonance,
	// gain. Expectations in tests depend on that order, so keep it when editing.
	void channel_set_filter(ChannelID p_channel, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override { rec.record("channel_set_filter", { p_channel, p_type, p_cutoff, p_resonance, p_gain }); }
	void channel_set_chorus(ChannelID p_channel, float p_chorus) override { rec.record("channel_set_chorus", { p_channel, p_chorus }); }
	void channel_set_reverb(ChannelID p_channel, ReverbRoomType p_room_type, float p_reverb) override { rec.record("channel_set_reverb", { p_channel, p_room_type, p_reverb }); }
	void channel_set_mix_rate(ChannelID p_channel, int p_mix_rate) override { rec.record("channel_set_mix_rate", { p_channel, p_mix_rate }); }
	void channel_set_positional(ChannelID p_channel, bool p_positional) override { rec.record("channel_set_positional", { p_channel, p_positional }); }
	// The getters are const in the interface, which makes `rec` const inside them; mut() gives
	// back the writable record so that reads are logged just as writes are. After
	// channel_set_volume(c, 0.5) this still gives the record's answer, not 0.5.
	float channel_get_volume(ChannelID p_channel) const override { return mut().record("channel_get_volume", { p_channel }); }
	float channel_get_pan(ChannelID p_channel) const override { return mut().record("channel_get_pan", { p_channel }); }
	float channel_get_pan_depth(ChannelID p_channel) const override { return mut().record("channel_get_pan_depth", { p_channel }); }
	float channel_get_pan_height(ChannelID p_channel) const override { return mut().record("channel_get_pan_height", { p_channel }); }
	FilterType channel_get_filter_type(ChannelID p_channel) const override { return mut().record("channel_get_filter_type", { p_channel }); }
	float channel_get_filter_cutoff(ChannelID p_channel) const override { return mut().record("channel_get_filter_cutoff", { p_channel }); }
	float channel_get_filter_resonance(ChannelID p_channel) const override { return mut().record("channel_get_filter_resonance", { p_channel }); }
	float channel_get_filter_gain(ChannelID p_channel) const override { return mut().record("channel_get_filter_gain", { p_channel }); }
	float channel_get_chorus(ChannelID p_channel) const override { return mut().record("channel_get_chorus", { p_channel }); }
	ReverbRoomType channel_get_reverb_type(ChannelID p_channel) const override { return mut().record("channel_get_reverb_type", { p_channel }); }
	float channel_get_reverb(ChannelID p_channel) const override { return mut().record("channel_get_reverb", { p_channel }); }
	int channel_get_mix_rate(ChannelID p_channel) const override { return mut().record("channel_get_mix_rate", { p_channel }); }
	bool channel_is_positional(ChannelID p_channel) const override { return mut().record("channel_is_positional", { p_channel }); }
	// Not tied to channel_alloc() or channel_free(): a freed channel is reported valid or not
	// purely by the record's answer.
	bool channel_is_valid(ChannelID p_channel) const override { return mut().record("channel_is_valid", { p_channel }); }
	void channel_free(ChannelID p_channel) override { rec.record("channel_free", { p_channel }); }
	void set_mixer_volume(float p_volume) override { rec.record("set_mixer_volume", { p_volume }); }

	// Casts away the const that a const method puts on `rec`. This is well defined as long as the
	// double itself is not declared const; code under test may still hold it by const reference or
	// pointer.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

class AudioServerDouble : public AudioServer {
public:
	// Separate from the record of any AudioMixerDouble that `mixer` points at. Server calls land
	// here and mixer calls there, so neither record alone shows how the two were interleaved.
	CallRecord rec;
	// Borrowed: the class never deletes it, so the test keeps the mixer alive for as long as it
	// may be used. While it is unset, get_mixer() returns null.
	AudioMixer *mixer = nullptr;

	AudioMixer *get_mixer() override {
		// The result of record() is ignored here, so an answer stored for "get_mixer" has no
		// effect; assign `mixer` instead.
		rec.record("get_mixer");
		return mixer;
	}
	// Only logs the frame count. The call is not passed on to `mixer`, and nothing is mixed.
	void audio_mixer_chunk_callback(int p_frames) override { rec.record("audio_mixer_chunk_callback", { p_frames }); }
	// The arguments are not checked, so a zero or negative p_frames is logged like any other. The
	// later sample getters do not derive from them either: sample_get_length() after a creation
	// with 100 frames gives its own answer, not 100.
	RID sample_create(SampleFormat p_format, bool p_stereo, int p_frames) override { return rec.create("sample_create", { p_format, p_stereo, p_frames }); }
	void sample_set_description(RID p_sample, const String &p_description) override { rec.record("sample_set_description", { p_sample, p_description }); }
	String sample_get_description(RID p_sample) const override { return mut().record("sample_get_description", { p_sample }); }
	SampleFormat sample_get_format(RID p_sample) const override { return mut().record("sample_get_format", { p_sample }); }
	bool sample_is_stereo(RID p_sample) const override { return mut().record("sample_is_stereo", { p_sample }); }
	int sample_get_length(RID p_sample) const override { return mut().record("sample_get_length", { p_sample }); }
	// The only getter here that bypasses the record's answer: the call is logged, then null is
	// returned whatever was stored. Code that reads sample bytes through this pointer cannot be
	// driven with this double; sample_get_data() can supply a buffer.
	const void *sample_get_data_ptr(RID p_sample) const override {
		mut().record("sample_get_data_ptr", { p_sample });
		return nullptr;
	}
	// Hands over the whole buffer, so a test can compare contents. Its size is not held against
	// the format and frame count given to sample_create().
	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override { rec.record("sample_set_data", { p_sample, p_buffer }); }
	DVector<uint8_t> sample_get_data(RID p_sample) const override { return mut().record("sample_get_data", { p_sample }); }
	void sample_set_mix_rate(RID p_sample, int p_rate) override { rec.record("sample_set_mix_rate", { p_sample, p_rate }); }
	int sample_get_mix_rate(RID p_sample) const override { return mut().record("sample_get_mix_rate", { p_sample }); }
	void sample_set_loop_format(RID p_sample, SampleLoopFormat p_format) override { rec.record("sample_set_loop_format", { p_sample, p_format }); }
	SampleLoopFormat sample_get_loop_format(RID p_sample) const override { return mut().record("sample_get_loop_format", { p_sample }); }
	void sample_set_loop_begin(RID p_sample, int p_pos) override { rec.record("sample_set_loop_begin", { p_sample, p_pos }); }
	int sample_get_loop_begin(RID p_sample) const override { return mut().record("sample_get_loop_begin", { p_sample }); }
	void sample_set_loop_end(RID p_sample, int p_pos) override { rec.record("sample_set_loop_end", { p_sample, p_pos }); }
	int sample_get_loop_end(RID p_sample) const override { return mut().record("sample_get_loop_end", { p_sample }); }
	RID voice_create() override { return rec.create("voice_create"); }
	void voice_play(RID p_voice, RID p_sample) override { rec.record("voice_play", { p_voice, p_sample }); }
	void voice_set_volume(RID p_voice, float p_volume) override { rec.record("voice_set_volume", { p_voice, p_volume }); }
	void voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) override { rec.record("voice_set_pan", { p_voice, p_pan, p_depth, p_height }); }
	void voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) override { rec.record("voice_set_filter", { p_voice, p_type, p_cutoff, p_resonance, p_gain }); }
	void voice_set_chorus(RID p_voice, float p_chorus) override { rec.record("voice_set_chorus", { p_voice, p_chorus }); }
	void voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) override { rec.record("voice_set_reverb", { p_voice, p_room_type, p_reverb }); }
	void voice_set_mix_rate(RID p_voice, int p_mix_rate) override { rec.record("voice_set_mix_rate", { p_voice, p_mix_rate }); }
	void voice_set_positional(RID p_voice, bool p_positional) override { rec.record("voice_set_positional", { p_voice, p_positional }); }
	float voice_get_volume(RID p_voice) const override { return mut().record("voice_get_volume", { p_voice }); }
	float voice_get_pan(RID p_voice) const override { return mut().record("voice_get_pan", { p_voice }); }
	float voice_get_pan_depth(RID p_voice) const override { return mut().record("voice_get_pan_depth", { p_voice }); }
	float voice_get_pan_height(RID p_voice) const override { return mut().record("voice_get_pan_height", { p_voice }); }
	FilterType voice_get_filter_type(RID p_voice) const override { return mut().record("voice_get_filter_type", { p_voice }); }
	float voice_get_filter_cutoff(RID p_voice) const override { return mut().record("voice_get_filter_cutoff", { p_voice }); }
	float voice_get_filter_resonance(RID p_voice) const override { return mut().record("voice_get_filter_resonance", { p_voice }); }
	float voice_get_chorus(RID p_voice) const override { return mut().record("voice_get_chorus", { p_voice }); }
	ReverbRoomType voice_get_reverb_type(RID p_voice) const override { return mut().record("voice_get_reverb_type", { p_voice }); }
	float voice_get_reverb(RID p_voice) const override { return mut().record("voice_get_reverb", { p_voice }); }
	int voice_get_mix_rate(RID p_voice) const override { return mut().record("voice_get_mix_rate", { p_voice }); }
	bool voice_is_positional(RID p_voice) const override { return mut().record("voice_is_positional", { p_voice }); }
	void voice_stop(RID p_voice) override { rec.record("voice_stop", { p_voice }); }
	bool voice_is_active(RID p_voice) const override { return mut().record("voice_is_active", { p_voice }); }
	// Logs whether a stream was given, not which one: two different streams both give `true`, and
	// null gives `false`. The pointer is not kept, so the stream's methods are never called from
	// here.
	RID audio_stream_create(AudioStream *p_stream) override { return rec.create("audio_stream_create", { p_stream != nullptr }); }
	RID event_stream_create(EventStream *p_stream) override { return rec.create("event_stream_create", { p_stream != nullptr }); }
	void stream_set_active(RID p_stream, bool p_active) override { rec.record("stream_set_active", { p_stream, p_active }); }
	bool stream_is_active(RID p_stream) const override { return mut().record("stream_is_active", { p_stream }); }
	void stream_set_volume_scale(RID p_stream, float p_scale) override { rec.record("stream_set_volume_scale", { p_stream, p_scale }); }
	// Shares its name with the setter above, as an overload with one parameter that reads the
	// scale. Both log the same string, so a test tells them apart by the arguments: stream and
	// scale for the write, the stream alone for the read.
	float stream_set_volume_scale(RID p_stream) const override { return mut().record("stream_set_volume_scale", { p_stream }); }
	// Logs the id and releases nothing, whichever creating operation it came from.
	void free(RID p_id) override { rec.record("free", { p_id }); }
	void init() override { rec.record("init"); }
	void finish() override { rec.record("finish"); }
	void update() override { rec.record("update"); }
	// No mutex is taken, so nested or unpaired lock() and unlock() calls neither block nor fail; a
	// test that cares about pairing has to check the recorded calls.
	void lock() override { rec.record("lock"); }
	void unlock() override { rec.record("unlock"); }
	int get_default_channel_count() const override { return mut().record("get_default_channel_count"); }
	int get_default_mix_rate() const override { return mut().record("get_default_mix_rate"); }
	void set_stream_global_volume_scale(float p_volume) override { rec.record("set_stream_global_volume_scale", { p_volume }); }
	void set_fx_global_volume_scale(float p_volume) override { rec.record("set_fx_global_volume_scale", { p_volume }); }
	void set_event_voice_global_volume_scale(float p_volume) override { rec.record("set_event_voice_global_volume_scale", { p_volume }); }
	float get_stream_global_volume_scale() const override { return mut().record("get_stream_global_volume_scale"); }
	float get_fx_global_volume_scale() const override { return mut().record("get_fx_global_volume_scale"); }
	float get_event_voice_global_volume_scale() const override { return mut().record("get_event_voice_global_volume_scale"); }
	int read_output_peak() const override { return mut().record("read_output_peak"); }
	// No clock runs behind this: neither update() nor audio_mixer_chunk_callback() moves the time
	// forward.
	double get_mix_time() const override { return mut().record("get_mix_time"); }
	double get_output_delay() const override { return mut().record("get_output_delay"); }

	// Needed for the same reason as in the mixer double, and bound by the same condition on the
	// object not being const.
	CallRecord &mut() const { return const_cast<CallRecord &>(rec); }
};

#endif // AUDIO_SERVER_DOUBLE_H
