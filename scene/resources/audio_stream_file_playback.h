/* What the streams decoded from a file on demand (Ogg Vorbis, Opus, Musepack)
 * share: the file they read through FileAccess, the loop state and the
 * position, the end of a pass through the file with its restart, and the mix
 * loop. A codec opens, reads, seeks and closes its decoder through the hooks.
 *
 * Not a registered type: each codec's playback declares AudioStreamPlayback
 * as its parent, so scripts and the class database see no extra level. */
#ifndef AUDIO_STREAM_FILE_PLAYBACK_H
#define AUDIO_STREAM_FILE_PLAYBACK_H

#include "core/os/file_access.h"
#include "scene/resources/audio_stream.h"

class AudioStreamFilePlayback : public AudioStreamPlayback {
protected:
	/* How a codec's pass ends, where the codecs differ. */
	struct PassRules {
		/* The fewest frames of room a read needs: mix writes nothing into
		 * less, and returns once less is left. */
		int min_room = 1;
		/* The next pass's decoder is opened before the loop setting is
		 * looked at: a file that cannot be reopened stops the playback
		 * with the loop count as it was, looping or not. */
		bool reopen_before_loop_check = false;
	};

	String file;
	FileAccess *file_access = nullptr;
	bool stream_valid = false; // the last probe succeeded
	bool decoder_open = false;
	bool playing = false;
	bool paused = true;
	bool loop = false;
	int loop_count = 0;
	float loop_restart_time = 0.0f;
	int channels = 0;
	float length = 0.0f;
	/* Frames from the start of the decoded data. */
	int64_t position_frames = 0;
	/* Frames decoded since the decoder was last (re)opened: a pass that
	 * yields none must not reopen the file again in the same call. */
	int64_t pass_frames = 0;

	/* FileAccess as the decoders' callbacks read it: nothing once the end
	 * was reached; a seek answers -1 when it lands at or past the end. */
	static int _callback_read(FileAccess *p_file, uint8_t *p_dst, int p_bytes);
	static int _callback_seek(FileAccess *p_file, int64_t p_offset, int p_whence);
	static void _callback_close(FileAccess *p_file);
	void _close_file();

	/* The codec. The decoder reads file_access, which the playback alone
	 * deletes; every hook but the read reports nothing itself unless it says so. */
	/* Opens the decoder on file_access: 0, or the library's failure code. */
	virtual int _decoder_attach() = 0;
	/* Reports a failure code of _decoder_attach and answers its error. */
	virtual Error _decoder_refused(int p_code) = 0;
	/* Takes the probe's layout and length from the open decoder. */
	virtual void _decoder_probe() = 0;
	/* Closes the decoder (not the file); harmless on a closed one. */
	virtual void _decoder_close() = 0;
	/* Decodes at most p_frames frames of `channels` samples each into
	 * p_write: the frames written, 0 at the end of the pass (also where the
	 * data changes layout, with a warning), below 0 on an error, reported. */
	virtual int _decoder_read(int16_t *p_write, int p_frames) = 0;
	/* Places the next pass at loop_restart_time (not 0); r_position is the
	 * frame it starts at, also when the decoder refused (false). */
	virtual bool _decoder_restart(int64_t &r_position) = 0;
	/* The end of a pass, before anything else: the decoder and the file
	 * close (the next pass opens them again). */
	virtual void _pass_ended();
	/* Opens the next pass after the end of one, quietly: true when it can
	 * be read. */
	virtual bool _decoder_rewind();
	/* The position a pass read from its start begins at. */
	virtual int64_t _start_frame() const { return 0; }
	/* Stops after an end or an error inside mix. */
	virtual void _halt() { playing = false; }
	/* Called when the stream is cleared, after the decoder and file closed. */
	virtual void _cleared() {}

	/* Opens the file and the decoder, mapping a refusal to its error. */
	Error _open_decoder();
	/* Probes p_file once (after stopping what plays): the layout and length
	 * stay for every later pass. */
	Error _probe_file(const String &p_file);
	Error _load_stream();
	void _clear_stream();
	/* The mix loop: reads passes one after the other into p_buffer, looping
	 * or stopping at each end as the rules and the loop setting say. */
	int _mix_passes(int16_t *p_buffer, int p_frames, const PassRules &p_rules);

public:
	virtual void play(float p_from = 0) override;
	virtual void stop() override;
	virtual bool is_playing() const override { return playing; }

	virtual void set_loop(bool p_enable) override { loop = p_enable; }
	virtual bool has_loop() const override { return loop; }
	virtual void set_loop_restart_time(float p_time) override { loop_restart_time = p_time; }
	virtual int get_loop_count() const override { return loop_count; }

	/* The probed length; opens the decoder when none is open, 0 if it fails. */
	virtual float get_length() const override;
	virtual String get_stream_name() const override { return ""; }
	virtual int get_channels() const override { return channels; }

	virtual void set_paused(bool p_paused) { paused = p_paused; }
	virtual bool is_paused() const { return paused; }

	/* A codec's destructor clears its own stream (its hooks are gone here). */
	~AudioStreamFilePlayback();
};

#endif // AUDIO_STREAM_FILE_PLAYBACK_H
