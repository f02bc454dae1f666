/* Tracker samples and the two abstract services the tracker plays through: the
 * sample store (ZTSampleManager, one global instance holding the frames behind
 * ZTSample_ID handles) and the mixer (ZTMixer, voices the player drives once
 * per tick). A ZTSample owns its handle: resetting or destroying the sample
 * destroys the data through the store, copying it copies the frames. */
#ifndef ZT_SAMPLE_MANAGER_H
#define ZT_SAMPLE_MANAGER_H

#include <cstdint>

/* An opaque handle into the sample store; null means no data. */
typedef void *ZTSample_ID;

/* The loop type loaders give sample data. */
enum ZTSample_Loop_Type {
	LOOP_NONE = 0,
	LOOP_FORWARD = 1,
	LOOP_PING_PONG = 2,
};

class ZTSampleManager {
	static ZTSampleManager *singleton;

public:
	static ZTSampleManager *get_singleton() { return singleton; }

	virtual void copy_to(ZTSample_ID p_from, ZTSample_ID &r_to);
	virtual ZTSample_ID create(bool p_16bits, bool p_stereo, int p_len) = 0;
	virtual void recreate(ZTSample_ID p_id, bool p_16bits, bool p_stereo, int p_len) = 0;
	virtual void destroy(ZTSample_ID p_id) = 0;
	virtual bool check(ZTSample_ID p_id) = 0;
	virtual void set_c5_freq(ZTSample_ID p_id, int p_freq) = 0;
	virtual void set_loop_begin(ZTSample_ID p_id, int p_begin) = 0;
	virtual void set_loop_end(ZTSample_ID p_id, int p_end) = 0;
	virtual void set_loop_type(ZTSample_ID p_id, ZTSample_Loop_Type p_type) = 0;
	virtual void set_chunk(ZTSample_ID p_id, int p_index, void *p_buffer, int p_count) = 0;
	virtual int get_loop_begin(ZTSample_ID p_id) = 0;
	virtual int get_loop_end(ZTSample_ID p_id) = 0;
	virtual ZTSample_Loop_Type get_loop_type(ZTSample_ID p_id) = 0;
	virtual int get_c5_freq(ZTSample_ID p_id) = 0;
	virtual int get_size(ZTSample_ID p_id) = 0;
	virtual bool is_16bits(ZTSample_ID p_id) = 0;
	virtual bool is_stereo(ZTSample_ID p_id) = 0;
	virtual void lock_data(ZTSample_ID p_id) = 0;
	virtual void *get_data(ZTSample_ID p_id) = 0;
	virtual int16_t get_data(ZTSample_ID p_id, int p_index, int p_channel = 0) = 0;
	virtual void set_data(ZTSample_ID p_id, int p_index, int16_t p_value, int p_channel = 0) = 0;
	virtual void unlock_data(ZTSample_ID p_id) = 0;
	virtual void get_chunk(ZTSample_ID p_id, int p_index, void *p_buffer, int p_count) = 0;

	ZTSampleManager();
	virtual ~ZTSampleManager();
};

class ZTSample {
public:
	enum VibratoType {
		VIBRATO_SINE = 0,
		VIBRATO_RAMP_DOWN = 1,
		VIBRATO_SQUARE = 2,
		VIBRATO_RAMP_UP = 3,
	};

	static constexpr int NAME_SIZE = 26;

private:
	char name[NAME_SIZE];
	uint8_t default_volume;
	uint8_t global_volume;
	bool pan_enabled;
	uint8_t pan;
	VibratoType vibrato_type;
	uint8_t vibrato_speed;
	uint8_t vibrato_depth;
	uint8_t vibrato_rate;
	ZTSample_ID sample_data;

public:
	const char *get_name() const { return name; }
	void set_name(const char *p_name);
	uint8_t get_default_volume() const { return default_volume; }
	void set_default_volume(uint8_t p_volume) { default_volume = p_volume; }
	uint8_t get_global_volume() const { return global_volume; }
	void set_global_volume(uint8_t p_volume) { global_volume = p_volume; }
	bool is_pan_enabled() const { return pan_enabled; }
	void set_pan_enabled(bool p_enabled) { pan_enabled = p_enabled; }
	uint8_t get_pan() const { return pan; }
	void set_pan(uint8_t p_pan) { pan = p_pan; }
	VibratoType get_vibrato_type() const { return vibrato_type; }
	void set_vibrato_type(VibratoType p_type) { vibrato_type = p_type; }
	uint8_t get_vibrato_speed() const { return vibrato_speed; }
	void set_vibrato_speed(uint8_t p_speed) { vibrato_speed = p_speed; }
	uint8_t get_vibrato_depth() const { return vibrato_depth; }
	void set_vibrato_depth(uint8_t p_depth) { vibrato_depth = p_depth; }
	uint8_t get_vibrato_rate() const { return vibrato_rate; }
	void set_vibrato_rate(uint8_t p_rate) { vibrato_rate = p_rate; }
	ZTSample_ID get_sample_data() const { return sample_data; }
	/* Takes ownership of a handle made by the store's create. */
	void set_sample_data(ZTSample_ID p_data) { sample_data = p_data; }

	void reset();
	void copy_from(const ZTSample &p_other);
	void operator=(const ZTSample &p_other) { copy_from(p_other); }

	ZTSample();
	ZTSample(const ZTSample &p_other);
	~ZTSample();
};

/* The mixer the player drives: one callback per tick, voices started, stopped
 * and steered by frequency (256 units per Hz), pan (0..255, 512 surround),
 * volume (0..512), filter and effect sends. */
class ZTMixer {
public:
	enum ReverbMode {
		REVERB_MODE_0,
		REVERB_MODE_1,
		REVERB_MODE_2,
		REVERB_MODE_3,
		REVERB_MODE_4,
		REVERB_MODE_5,
		REVERB_MODE_6,
		REVERB_MODE_7,
		REVERB_MODE_8,
	};

	virtual void set_callback_interval(int p_usec) = 0;
	virtual void set_callback(void (*p_callback)(void *), void *p_userdata) = 0;
	virtual void setup_voice(int p_voice, ZTSample_ID p_sample, int32_t p_start_index) = 0;
	virtual void stop_voice(int p_voice) = 0;
	virtual void set_voice_frequency(int p_voice, int32_t p_freq) = 0;
	virtual void set_voice_panning(int p_voice, int p_pan) = 0;
	virtual void set_voice_volume(int p_voice, int p_vol) = 0;
	virtual void set_voice_filter(int p_voice, bool p_enabled, uint8_t p_cutoff, uint8_t p_resonance) = 0;
	virtual void set_voice_reverb_send(int p_voice, int p_reverb) = 0;
	virtual void set_voice_chorus_send(int p_voice, int p_chorus) = 0;
	virtual void set_reverb_mode(ReverbMode p_mode) = 0;
	virtual void set_chorus_params(unsigned int p_delay_ms, unsigned int p_separation_ms, unsigned int p_depth_ms10, unsigned int p_speed_hz10) = 0;
	virtual uint32_t get_voice_sample_pos_index(int p_voice) = 0;
	virtual int get_voice_panning(int p_voice) = 0;
	virtual int get_voice_volume(int p_voice) = 0;
	virtual ZTSample_ID get_voice_sample_id(int p_voice) = 0;
	virtual bool is_voice_active(int p_voice) = 0;
	virtual int get_active_voice_count() = 0;
	virtual int get_total_voice_count() = 0;
	virtual uint32_t get_mix_frequency() = 0;
	virtual bool process(uint32_t p_frames) = 0;
	virtual int32_t *get_mixdown_buffer_ptr() = 0;
	virtual void set_mix_frequency(int32_t p_mix_frequency) = 0;

	virtual ~ZTMixer() {}
};

#endif // ZT_SAMPLE_MANAGER_H
