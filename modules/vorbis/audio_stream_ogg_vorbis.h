/* Ogg Vorbis files ("ogg") as streamed sound: the resource names a file, each
 * playback probes it once and decodes it on demand through libvorbisfile,
 * reading only through FileAccess (so packs work). The output layout is the
 * probe's channel count and rate; a chained link that differs ends the stream. */
#ifndef AUDIO_STREAM_OGG_VORBIS_H
#define AUDIO_STREAM_OGG_VORBIS_H

#include <vorbis/vorbisfile.h>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/resources/audio_stream.h"

class AudioStreamPlaybackOGGVorbis : public AudioStreamPlayback {
	OBJ_TYPE(AudioStreamPlaybackOGGVorbis, AudioStreamPlayback);

	enum {
		MIN_MIX = 1024
	};

	FileAccess *file_access = nullptr;
	ov_callbacks callbacks;
	float length = 0.0f;
	String file;
	int64_t position_frames = 0;
	bool decoder_open = false;
	bool playing = false;
	OggVorbis_File vorbis_file;
	int channels = 0;
	int mix_rate = 0;
	int current_link = 0;
	bool paused = true;
	bool loop = false;
	int loop_count = 0;
	bool stream_valid = false;
	float loop_restart_time = 0.0f;
	/* Frames decoded since the decoder was last (re)opened: a pass that
	 * yields none must not reopen the file again in the same call. */
	int64_t pass_frames = 0;

	static size_t _ov_read_func(void *p_dst, size_t p_size, size_t p_count, void *p_data);
	static int _ov_seek_func(void *p_data, ogg_int64_t p_offset, int p_whence);
	static int _ov_close_func(void *p_data);
	static long _ov_tell_func(void *p_data);

	/* Opens file_access and the decoder on it; on a library failure the file
	 * is deleted and the code mapped (and reported) as the failure table says. */
	Error _open_decoder();
	Error _load_stream();
	void _clear_stream();
	void _close_file();
	/* True when the link last read has the probe's channel count and rate. */
	bool _link_matches_probe();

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
	virtual int get_mix_rate() const override { return mix_rate; }
	virtual int get_minimum_buffer_size() const override { return 0; }

	virtual void set_paused(bool p_paused) { paused = p_paused; }
	virtual bool is_paused() const { return paused; }

	AudioStreamPlaybackOGGVorbis();
	~AudioStreamPlaybackOGGVorbis();
};

class AudioStreamOGGVorbis : public AudioStream {
	OBJ_TYPE(AudioStreamOGGVorbis, AudioStream);

	String file;

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderAudioStreamOGGVorbis : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // AUDIO_STREAM_OGG_VORBIS_H
