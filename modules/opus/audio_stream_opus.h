/* Ogg Opus files ("opus") as streamed sound at 48 kHz: the resource names a
 * file, each playback probes it once and decodes it on demand through opusfile
 * over FileAccess. The output layout is the probe's channel count; a chained
 * link with another count ends the stream, so a read never outgrows the buffer. */
#ifndef AUDIO_STREAM_OPUS_H
#define AUDIO_STREAM_OPUS_H

#include <opus/opusfile.h>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/resources/audio_stream.h"

class AudioStreamPlaybackOpus : public AudioStreamPlayback {
	OBJ_TYPE(AudioStreamPlaybackOpus, AudioStreamPlayback);

	enum {
		MIN_MIX = 1024,
		OPUS_RATE = 48000
	};

	FileAccess *file_access = nullptr;
	OpusFileCallbacks callbacks;
	float length = 0.0f;
	String file;
	int64_t position_frames = 0;
	bool decoder_open = false;
	bool playing = false;
	OggOpusFile *opus_file = nullptr;
	int channels = 0;
	int current_link = 0;
	int pre_skip = 0;
	bool paused = true;
	bool loop = false;
	int loop_count = 0;
	bool stream_valid = false;
	float loop_restart_time = 0.0f;
	/* The probe's channel count: the layout of every frame mix writes. */
	int probe_channels = 0;
	/* Frames decoded since the decoder was last (re)opened. */
	int64_t pass_frames = 0;

	static int _op_read_func(void *p_stream, unsigned char *p_dst, int p_bytes);
	static int _op_seek_func(void *p_stream, opus_int64 p_offset, int p_whence);
	static opus_int64 _op_tell_func(void *p_stream);
	static int _op_close_func(void *p_stream);

	Error _open_decoder();
	Error _load_stream();
	void _clear_stream();
	void _close_file();

public:
	Error set_file(const String &p_file);

	virtual void play(float p_from = 0) override;
	virtual void stop() override;
	virtual bool is_playing() const override { return playing; }

	virtual void set_loop(bool p_enable) override { loop = p_enable; }
	virtual bool has_loop() const override { return loop; }
	virtual void set_loop_restart_time(float p_time) override { loop_restart_time = p_time; }
	virtual int get_loop_count() const override { return loop_count; }

	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;

	virtual int mix(int16_t *p_buffer, int p_frames) override;

	virtual float get_length() const override;
	virtual String get_stream_name() const override { return ""; }

	virtual int get_channels() const override { return channels; }
	virtual int get_mix_rate() const override { return OPUS_RATE; }
	virtual int get_minimum_buffer_size() const override { return MIN_MIX; }

	virtual void set_paused(bool p_paused) { paused = p_paused; }
	virtual bool is_paused() const { return paused; }

	AudioStreamPlaybackOpus();
	~AudioStreamPlaybackOpus();
};

class AudioStreamOpus : public AudioStream {
	OBJ_TYPE(AudioStreamOpus, AudioStream);

	String file;

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderAudioStreamOpus : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // AUDIO_STREAM_OPUS_H
