/* Ogg Opus files ("opus") as streamed sound at 48 kHz: the resource names a
 * file, each playback probes it once and decodes it on demand through opusfile
 * over FileAccess. The output layout is the probe's channel count; a chained
 * link with another count ends the stream, so a read never outgrows the buffer. */
#ifndef AUDIO_STREAM_OPUS_H
#define AUDIO_STREAM_OPUS_H

#include <opus/opusfile.h>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/resources/audio_stream_file_playback.h"

class AudioStreamPlaybackOpus : public AudioStreamFilePlayback {
	OBJ_TYPE(AudioStreamPlaybackOpus, AudioStreamPlayback);

	enum {
		MIN_MIX = 1024,
		OPUS_RATE = 48000
	};

	OpusFileCallbacks callbacks;
	OggOpusFile *opus_file = nullptr;
	int current_link = 0;
	int pre_skip = 0;
	/* The probe's channel count: the layout of every frame mix writes.
	 * `channels` reads 1 from a stop until the next frame is decoded. */
	int probe_channels = 0;

	static int _op_read_func(void *p_stream, unsigned char *p_dst, int p_bytes);
	static int _op_seek_func(void *p_stream, opus_int64 p_offset, int p_whence);
	static opus_int64 _op_tell_func(void *p_stream);
	static int _op_close_func(void *p_stream);

protected:
	virtual int _decoder_attach() override;
	virtual Error _decoder_refused(int p_code) override;
	virtual void _decoder_probe() override;
	virtual void _decoder_close() override;
	virtual int _decoder_read(int16_t *p_write, int p_frames) override;
	virtual bool _decoder_restart(int64_t &r_position) override;
	virtual int64_t _start_frame() const override { return pre_skip; }
	virtual void _cleared() override { channels = 1; }

public:
	Error set_file(const String &p_file) { return _probe_file(p_file); }

	virtual float get_pos() const override;
	virtual void seek_pos(float p_time) override;

	virtual int mix(int16_t *p_buffer, int p_frames) override;

	virtual int get_mix_rate() const override { return OPUS_RATE; }
	virtual int get_minimum_buffer_size() const override { return MIN_MIX; }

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
