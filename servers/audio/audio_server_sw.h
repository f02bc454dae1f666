/* AudioServerSW: the software audio server over a sample manager (not
 * owned, which must outlive it) and the current driver. It owns the mixer,
 * the voices and streams, the voice command ring and the stream thread.
 * Locks nest in one order: the server mutex, then the driver lock; the
 * driver's mixing thread holds only the driver lock. */
#ifndef AUDIO_SERVER_SW_H
#define AUDIO_SERVER_SW_H

#include <atomic>

#include "core/list.h"
#include "core/os/thread.h"
#include "core/os/thread_safe.h"
#include "core/rid.h"
#include "core/self_list.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/audio/voice_rb_sw.h"
#include "servers/audio_server.h"

// Callers hold only RIDs; two owner tables turn these into Voice and Stream records, and two lists
// pick out the voices and streams in play. Settings read across threads are atomics, while the
// rest relies on the locks. The driver enters through driver_process, and streams are refilled by
// passes of _update_streams, run by the stream thread or by a caller through step_stream_thread.
// Mixer parameters and the thread switch are stored first and take effect at init, so they must be
// set before it.
class AudioServerSW : public AudioServer {
	OBJ_TYPE(AudioServerSW, AudioServer);

public:
	enum {
		// An enumerator is a compile-time constant and takes no storage. At 44100 Hz, 4096 frames
		// last about 93 ms.
		CHUNK_FRAMES = 4096
	};

private:
	// The record behind a voice RID. Its atomic member and its self-pointing list node mean it
	// must stay at one address and cannot be copied.
	struct Voice {
		float volume = 1.0f;
		/* Read by voice_is_active on the main thread without a lock. */
		std::atomic<bool> active{ false };
		// Intrusive node for playing_voices: linking a voice allocates nothing, and the node can
		// sit in one list at a time. It stores the address of its own Voice, given by the
		// constructor.
		SelfList<Voice> playing_item;
		// INVALID_CHANNEL marks a voice that has no mixer channel, which is how each one starts.
		AudioMixer::ChannelID channel = AudioMixer::INVALID_CHANNEL;
		Voice()
		    : playing_item(this) {}
	};

	// The record behind a stream RID. Both source pointers start null, and the two create calls
	// each take a different kind of source, so test a pointer before using it.
	struct Stream {
		std::atomic<bool> active{ false };
		// Remembers the node in active_streams so that removal needs no search. Once that node is
		// erased this pointer dangles unless it is reset to null.
		List<Stream *>::Element *list_element = nullptr;
		AudioStream *audio_stream = nullptr;
		EventStream *event_stream = nullptr;
		std::atomic<float> volume_scale{ 1.0f };
	};

	// Outermost lock. Code on the mixing thread must not wait for it: that thread holds the driver
	// lock, which the owner of this mutex may be waiting for, and both would then stop.
	ThreadSafe server_mutex;
	SampleManagerSW *sample_manager = nullptr;
	AudioMixerSW *mixer = nullptr;
	// Mutable so that const getters such as voice_get_volume can call its non-const lookups.
	mutable RID_Owner<Voice> voices;
	SelfList<Voice>::List playing_voices;
	// Holds bare pointers to records that belong to the streams table. A Stream must leave this
	// list before it is freed, or the next walk follows a dead pointer.
	List<Stream *> active_streams;
	int32_t *chunk_buffer = nullptr;
	// Values per frame. With 2 channels, a chunk of 4096 frames takes 8192 values, or 32768 bytes
	// of int32_t.
	int buffer_channels = 2;
	int32_t *stream_scratch = nullptr;
	mutable RID_Owner<Stream> streams;
	float stream_base_gain = 0.3f;
	// Each of these three scales is atomic by itself, so a reader gets a whole value, but changes
	// to two of them may be seen one at a time.
	std::atomic<float> stream_global_volume_scale{ 1.0f };
	std::atomic<float> fx_global_volume_scale{ 1.0f };
	std::atomic<float> event_voice_global_volume_scale{ 0.5f };
	// Mutable because read_output_peak is const yet may need to change it.
	mutable int output_peak = 0;
	double output_delay = 0.0;
	VoiceRBSW voice_ring;
	std::atomic<bool> stream_thread_exit{ false };
	// Stays null when init was told not to start a thread, so test it before waiting on it.
	Thread *stream_thread = nullptr;
	AudioMixerSW::InterpolationType interpolation = AudioMixerSW::INTERPOLATION_LINEAR;
	bool use_effects = true;
	bool stream_thread_enabled = true;
	uint64_t mixer_step_usec = 0;

	// Const, like its partner below, so that const getters can take the driver lock too. Each call
	// needs a matching _unlock_driver on every return path.
	void _lock_driver() const;
	void _unlock_driver() const;
	void _apply_command(const VoiceRBSW::Command &p_command);
	void _add_stream(Stream *p_stream, int p_frames);
	void driver_process_chunk(int p_frames, int32_t *p_buffer);
	// step_stream_thread passes true to get the same pass as the stream thread; false is for a
	// pass made elsewhere.
	void _update_streams(bool p_thread);
	// Static because a thread entry is a plain function pointer; the server comes in through
	// p_self and has to be cast back.
	static void _thread_func(void *p_self);
	static void _mixer_callback(void *p_userdata);

public:
	SampleManagerSW *get_sample_manager() const { return sample_manager; }

	/* The mixing step: fills p_frames stereo frames of p_buffer, on the
	 * driver's mixing thread with the driver lock held. */
	void driver_process(int p_frames, int32_t *p_buffer);
	/* Interpolation and effects for the mixer of a later init. */
	void set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_effects);
	/* For callers that step the audio threads themselves: false, before
	 * init, keeps init from starting the stream thread, and
	 * step_stream_thread runs one of its passes on the calling thread. */
	void set_stream_thread_enabled(bool p_enabled) { stream_thread_enabled = p_enabled; }
	void step_stream_thread() { _update_streams(true); }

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
	// Default arguments follow the static type of the caller's pointer, so these must equal the
	// ones in AudioServer or the same call would mean two things.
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
	// The reading counterpart, despite its name: the overload with one argument is const and
	// returns the scale, the one with two arguments sets it.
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
