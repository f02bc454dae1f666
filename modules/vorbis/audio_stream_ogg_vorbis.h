/* Ogg Vorbis files ("ogg") as streamed sound: the resource names a file, each
 * playback probes it once and decodes it on demand through libvorbisfile,
 * reading only through FileAccess (so packs work). The output layout is the
 * probe's channel count and rate; a chained link that differs ends the stream. */
#ifndef AUDIO_STREAM_OGG_VORBIS_H
#define AUDIO_STREAM_OGG_VORBIS_H

#include <vorbis/vorbisfile.h>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/resources/audio_stream_file_playback.h"

class AudioStreamPlaybackOGGVorbis : public AudioStreamFilePlayback {
	OBJ_TYPE(AudioStreamPlaybackOGGVorbis, AudioStreamPlayback);

	enum {
		MIN_MIX = 1024
	};

	ov_callbacks callbacks;
	OggVorbis_File vorbis_file;
	int mix_rate = 0;
	int current_link = 0;

	static size_t _ov_read_func(void *p_dst, size_t p_size, size_t p_count, void *p_data);
	static int _ov_seek_func(void *p_data, ogg_int64_t p_offset, int p_whence);
	static int _ov_close_func(void *p_data);
	static long _ov_tell_func(void *p_data);

	/* True when the link last read has the probe's channel count and rate. */
	bool _link_matches_probe();

protected:
	virtual int _decoder_attach() override;
	virtual Error _decoder_refused(int p_code) override;
	virtual void _decoder_probe() override;
	virtual void _decoder_close() override;
	virtual int _decoder_read(int16_t *p_write, int p_frames) override;
	virtual bool _decoder_restart(int64_t &r_position) override;

public:
	Error set_file(const String &p_file) { return _probe_file(p_file); }

	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;

	virtual int mix(int16_t *p_buffer, int p_frames) override;

	virtual int get_mix_rate() const override { return mix_rate; }
	virtual int get_minimum_buffer_size() const override { return 0; }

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
