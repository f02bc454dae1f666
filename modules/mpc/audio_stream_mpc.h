/* Musepack files ("mpc") as streamed sound: the resource names a file, each
 * playback probes it and decodes it through libmpcdec's demuxer over
 * FileAccess, converting the decoder's floats to 16-bit samples. It keeps no
 * position; only mono and stereo streams are played, so a block always fits. */
#ifndef AUDIO_STREAM_MPC_H
#define AUDIO_STREAM_MPC_H

#include <mpc/mpcdec.h>

#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "scene/resources/audio_stream_file_playback.h"

class AudioStreamPlaybackMPC : public AudioStreamFilePlayback {
	OBJ_TYPE(AudioStreamPlaybackMPC, AudioStreamPlayback);

	enum {
		DECODE_BUFFER_SAMPLES = 4608
	};

	int32_t stream_length = 0;
	mpc_reader reader;
	mpc_demux *demux = nullptr;
	mpc_streaminfo stream_info;
	float decode_buffer[DECODE_BUFFER_SAMPLES];
	int minimum_buffer_size = 0;
	int mix_rate = 0;

	static mpc_int32_t _mpc_read(mpc_reader *p_reader, void *p_dst, mpc_int32_t p_bytes);
	static mpc_bool_t _mpc_seek(mpc_reader *p_reader, mpc_int32_t p_offset);
	static mpc_int32_t _mpc_tell(mpc_reader *p_reader);
	static mpc_int32_t _mpc_get_size(mpc_reader *p_reader);
	static mpc_bool_t _mpc_canseek(mpc_reader *p_reader);

	/* Opens the file, refusing an empty one or one past 32-bit offsets. */
	Error _open_stream_file();
	void _close_stream_file();
	Error _reload();

protected:
	static void _bind_methods();

	/* Makes the demuxer on the open file and reads its stream info. */
	virtual int _decoder_attach() override;
	/* Reports that no demuxer could be made. */
	virtual Error _decoder_refused(int p_code) override;
	/* Takes the layout from the stream info; only mono and stereo play. */
	virtual void _decoder_probe() override;
	virtual void _decoder_close() override;
	virtual int _decoder_read(int16_t *p_write, int p_frames) override;
	/* Musepack keeps no position: a pass always restarts at the start. */
	virtual bool _decoder_restart(int64_t &r_position) override;
	/* The file stays open across the end of a pass ... */
	virtual void _pass_ended() override {}
	/* ... and the next pass is a new demuxer from its first byte. */
	virtual bool _decoder_rewind() override;
	virtual void _halt() override { stop(); }

public:
	int _read_file(void *p_dst, int p_bytes);
	bool _seek_file(int p_pos);
	int _tell_file() const;
	int _sizeof_file() const;
	bool _canseek_file() const;

	/* What the converter makes of one decoded sample: scaled to 16 bits,
	 * rounded half away from zero, clamped (0 for a NaN). */
	static int16_t float_to_sample(float p_value);

	void set_file(const String &p_file);
	String get_file() const { return file; }

	virtual void play(float p_from = 0) override;
	virtual void stop() override;

	virtual void set_loop_restart_time(float p_time) override { (void)p_time; }
	virtual int get_loop_count() const override { return 0; }

	virtual float get_pos() const override { return 0.0f; }
	virtual void seek_pos(float p_time) override { (void)p_time; }

	virtual int mix(int16_t *p_buffer, int p_frames) override;

	virtual float get_length() const override { return 0.0f; }

	virtual int get_mix_rate() const override { return mix_rate; }
	virtual int get_minimum_buffer_size() const override { return minimum_buffer_size; }

	AudioStreamPlaybackMPC();
	~AudioStreamPlaybackMPC();
};

class AudioStreamMPC : public AudioStream {
	OBJ_TYPE(AudioStreamMPC, AudioStream);

	String file;

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }

	virtual Ref<AudioStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderAudioStreamMPC : public ResourceFormatLoader {
public:
	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;
};

#endif // AUDIO_STREAM_MPC_H
