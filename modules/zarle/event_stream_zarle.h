/* The tracker module's meeting point with the engine: the file reader the
 * loaders get, over the engine's FileAccess, so that songs inside packs load
 * like local files (read-only; with no file open every read gives 0 and the
 * error says the read failed); the song as an event-stream resource and its
 * playback, which ticks a ZTPlayer from the audio server's mixing thread; the
 * player's mixer over the audio server's AudioMixer channels; the sample store
 * over audio-server samples; and the resource loader for the four formats. */
#ifndef EVENT_STREAM_ZARLE_H
#define EVENT_STREAM_ZARLE_H

#include <atomic>

#include "core/io/resource_loader.h"
#include "modules/zarle/zt_loader.h"
#include "modules/zarle/zt_player_data.h"
#include "modules/zarle/zt_song.h"
#include "scene/resources/event_stream.h"

class FileAccess;

class ZTFileAccessWrapperImpl : public ZTFileAccessWrapper {
	FileAccess *f = nullptr;

public:
	Error open(const char *p_filename, int p_mode_flags) override;
	void close() override;
	void seek(uint32_t p_position) override;
	void seek_end() override;
	uint32_t get_pos() override;
	bool eof_reached() override;
	uint8_t get_byte() override;
	void get_byte_array(uint8_t *p_dest, int p_elements) override;
	void get_word_array(uint16_t *p_dest, int p_elements) override;
	uint16_t get_word() override;
	uint32_t get_dword() override;
	void set_endian_conversion(bool p_swap) override;
	bool is_open() override;
	Error get_error() override;
	void store_byte(uint8_t) override {}
	void store_byte_array(const uint8_t *, int) override {}
	void store_word(uint16_t) override {}
	void store_dword(uint32_t) override {}

	ZTFileAccessWrapperImpl() {}
	~ZTFileAccessWrapperImpl() override;
	ZTFileAccessWrapperImpl(const ZTFileAccessWrapperImpl &) = delete;
	ZTFileAccessWrapperImpl &operator=(const ZTFileAccessWrapperImpl &) = delete;
};

/* The player's 64 voices on audio-mixer channels. Runs on the mixing thread
 * (the player ticks from process_usecs). */
class ZTMixerImpl : public ZTMixer {
public:
	static constexpr int VOICE_COUNT = 64;

	struct Voice {
		AudioMixer::ChannelID channel = AudioMixer::INVALID_CHANNEL;
		ZTSample_ID sample = nullptr;
		float freq_mult = 1.0f;
		float reverb_send = 0.0f;
	};

private:
	Voice voices[VOICE_COUNT];
	int callback_interval = 1;
	int tick_countdown = 0;
	void (*callback)(void *) = nullptr;
	void *callback_userdata = nullptr;
	float voice_scale = 1.0f;
	float tempo_scale = 1.0f;
	float pitch_scale = 1.0f;
	int reverb_type = 0;
	AudioMixer *mixer = nullptr;

	bool _bad_voice(int p_voice) const { return p_voice < 0 || p_voice >= VOICE_COUNT; }

public:
	void set_callback_interval(int p_usec) override;
	void set_callback(void (*p_callback)(void *), void *p_userdata) override;
	void setup_voice(int p_voice, ZTSample_ID p_sample, int32_t p_start_index) override;
	void stop_voice(int p_voice) override;
	void set_voice_frequency(int p_voice, int32_t p_freq) override;
	void set_voice_panning(int p_voice, int p_pan) override;
	void set_voice_volume(int p_voice, int p_vol) override;
	void set_voice_filter(int p_voice, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) override;
	void set_voice_reverb_send(int p_voice, int p_reverb) override;
	void set_voice_chorus_send(int p_voice, int p_chorus) override;
	void set_reverb_mode(ReverbMode p_mode) override;
	void set_chorus_params(unsigned int, unsigned int, unsigned int, unsigned int) override {}
	uint32_t get_voice_sample_pos_index(int p_voice) override;
	int get_voice_panning(int p_voice) override;
	int get_voice_volume(int p_voice) override;
	ZTSample_ID get_voice_sample_id(int p_voice) override;
	bool is_voice_active(int p_voice) override;
	int get_active_voice_count() override { return 0; }
	int get_total_voice_count() override { return VOICE_COUNT; }
	uint32_t get_mix_frequency() override { return 0; }
	bool process(uint32_t) override { return false; }
	int32_t *get_mixdown_buffer_ptr() override { return nullptr; }
	void set_mix_frequency(int32_t) override {}

	/* Runs the player ticks that fall within p_usec. The tempo scale is
	 * used clamped to 0.01..100 (NaN as 1) and the spacing is at least 1 µs,
	 * so no scale makes the loop endless. */
	void process_usecs(int p_usec, float p_volume, float p_pitch_scale, float p_tempo_scale);

	/* Views for tools and tests. */
	const Voice &get_voice_slot(int p_voice) const { return voices[p_voice]; }
	int get_callback_interval() const { return callback_interval; }
	int get_tick_countdown() const { return tick_countdown; }
	int get_reverb_type() const { return reverb_type; }

	explicit ZTMixerImpl(AudioMixer *p_mixer)
	    : mixer(p_mixer) {}
	ZTMixerImpl(const ZTMixerImpl &) = delete;
	ZTMixerImpl &operator=(const ZTMixerImpl &) = delete;
};

/* The sample store over audio-server samples: a handle is a SampleData
 * record. Frames are reached only through lock_data/get_data/unlock_data;
 * nested locks share one copy and only the last unlock writes it back. */
class ZTSampleManagerImpl : public ZTSampleManager {
public:
	struct SampleData {
		RID rid;
		bool stereo = false;
		bool is16 = false;
		int len = 0;
		int c5_freq = 44100;
		int loop_begin = 0;
		int loop_end = 0;
		ZTSample_Loop_Type loop_type = LOOP_NONE;
		int locks = 0;
		DVector<uint8_t> lock_data;
		DVector<uint8_t>::Write lock_write;
		uint8_t *lock_ptr = nullptr;
	};

	ZTSample_ID create(bool p_16bits, bool p_stereo, int p_len) override;
	void recreate(ZTSample_ID p_id, bool p_16bits, bool p_stereo, int p_len) override;
	void destroy(ZTSample_ID p_id) override;
	bool check(ZTSample_ID p_id) override { return p_id != nullptr; }
	void set_c5_freq(ZTSample_ID p_id, int p_freq) override;
	void set_loop_begin(ZTSample_ID p_id, int p_begin) override;
	void set_loop_end(ZTSample_ID p_id, int p_end) override;
	void set_loop_type(ZTSample_ID p_id, ZTSample_Loop_Type p_type) override;
	void set_chunk(ZTSample_ID p_id, int p_index, void *p_buffer, int p_count) override;
	int get_loop_begin(ZTSample_ID p_id) override;
	int get_loop_end(ZTSample_ID p_id) override;
	ZTSample_Loop_Type get_loop_type(ZTSample_ID p_id) override;
	int get_c5_freq(ZTSample_ID p_id) override;
	int get_size(ZTSample_ID p_id) override;
	bool is_16bits(ZTSample_ID p_id) override;
	bool is_stereo(ZTSample_ID p_id) override;
	void lock_data(ZTSample_ID p_id) override;
	void *get_data(ZTSample_ID p_id) override;
	int16_t get_data(ZTSample_ID p_id, int p_index, int p_channel = 0) override;
	void set_data(ZTSample_ID p_id, int p_index, int16_t p_value, int p_channel = 0) override;
	void unlock_data(ZTSample_ID p_id) override;
	void get_chunk(ZTSample_ID p_id, int p_index, void *p_buffer, int p_count) override;

	/* The audio-server sample behind a handle (for tests and tools). */
	static RID get_rid(ZTSample_ID p_id) { return p_id ? ((SampleData *)p_id)->rid : RID(); }
};

class EventStreamZarle : public EventStream {
	OBJ_TYPE(EventStreamZarle, EventStream);

	friend class ResourceFormatLoaderZarle;
	friend class EventStreamPlaybackZarle;
	ZTSong song;

public:
	ZTSong *get_song() { return &song; }

	Ref<EventStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override { return 1.0f; }
	int get_channel_count() const override { return 64; }
};

class EventStreamPlaybackZarle : public EventStreamPlayback {
	OBJ_TYPE(EventStreamPlaybackZarle, EventStreamPlayback);

	ZTMixerImpl mixer;
	Ref<EventStreamZarle> stream;
	ZTPlayer *player = nullptr;
	std::atomic<bool> loop{ false };
	std::atomic<int> loop_count{ 0 };
	int last_order = 0;
	std::atomic<uint64_t> total_usec{ 0 };
	std::atomic<float> volume{ 1.0f };
	std::atomic<float> pitch_scale{ 1.0f };
	std::atomic<float> tempo_scale{ 1.0f };
	/* Set on the mixing thread when the song ended without loop: from then on
	 * _update does nothing, and the stream is switched off by the next play
	 * or stop on the caller's thread (switching it off from inside the
	 * server's walk would remove the element being visited). */
	std::atomic<bool> ended{ false };

protected:
	Error _play() override;
	void _update(AudioMixer *p_mixer, uint64_t p_usec) override;
	void _stop() override;

public:
	bool is_playing() const override;
	bool has_ended() const { return ended.load(); }

	void set_paused(bool) override {}
	bool is_paused() const override { return false; }
	void set_loop(bool p_loop) override { loop = p_loop; }
	bool is_loop_enabled() const override { return loop; }
	int get_loop_count() const override { return loop_count; }
	float get_pos() const override;
	void seek_pos(float p_time) override;
	void set_volume(float p_volume) override { volume = p_volume; }
	float get_volume() const override { return volume; }
	void set_pitch_scale(float p_pitch_scale) override { pitch_scale = p_pitch_scale; }
	float get_pitch_scale() const override { return pitch_scale; }
	void set_tempo_scale(float p_tempo_scale) override { tempo_scale = p_tempo_scale; }
	float get_tempo_scale() const override { return tempo_scale; }
	void set_channel_volume(int p_channel, float p_volume) override;
	float get_channel_volume(int p_channel) const override;
	float get_last_note_time(int p_channel) const override;

	ZTMixerImpl *get_zt_mixer() { return &mixer; }
	ZTPlayer *get_player() { return player; }

	explicit EventStreamPlaybackZarle(const Ref<EventStreamZarle> &p_stream);
	~EventStreamPlaybackZarle();
};

class ResourceFormatLoaderZarle : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

void initialize_zarle();
void finalize_zarle();

#endif // EVENT_STREAM_ZARLE_H
