/* The shared part of the file-decoded playbacks. Invariant: playing implies
 * decoder_open; channels and length describe the last successful probe. */
#include "scene/resources/audio_stream_file_playback.h"

#include <cstdio>

#include "core/os/memory.h"

// Turns a file into 16-bit frames through the hooks of a codec. A successful _probe_file has to
// come first: it opens the decoder once for the layout and length and closes it again, and
// _load_stream refuses to work without it. play then loads the stream afresh, and _mix_passes
// reads from it until the buffer is full, reopening decoder and file at the end of a pass when
// looping. Stopping and reloading both go through _clear_stream, which does nothing while
// decoder_open is false.
int AudioStreamFilePlayback::_callback_read(FileAccess *p_file, uint8_t *p_dst, int p_bytes) {
	if (p_file->eof_reached())
		return 0;
	const int read = p_file->get_buffer(p_dst, p_bytes);
	return read > 0 ? read : 0;
}

int AudioStreamFilePlayback::_callback_seek(FileAccess *p_file, int64_t p_offset, int p_whence) {
	switch (p_whence) {
		case SEEK_SET:
			p_file->seek(p_offset);
			break;
		case SEEK_CUR:
			p_file->seek(p_file->get_pos() + p_offset);
			break;
		case SEEK_END:
			p_file->seek_end(p_offset);
			break;
		default:
			ERR_PRINT("BUG, wtf was whence set to?\n");
	}
	return p_file->eof_reached() ? -1 : 0;
}

void AudioStreamFilePlayback::_callback_close(FileAccess *p_file) {
	if (p_file && p_file->is_open())
		p_file->close();
}

void AudioStreamFilePlayback::_close_file() {
	if (file_access) {
		memdelete(file_access);
		file_access = nullptr;
	}
}

Error AudioStreamFilePlayback::_open_decoder() {
	Error err;
	file_access = FileAccess::open(file, FileAccess::READ, &err);
	// A missing file object must never count as success: with err left at OK the check below would
	// let a null file_access reach the decoder.
	if (!file_access && err == OK)
		err = ERR_CANT_OPEN;
	ERR_FAIL_COND_V(err, err);

	const int code = _decoder_attach();
	if (code == 0)
		return OK;
	/* The library made no handle and closed nothing: the file is ours. */
	_close_file();
	return _decoder_refused(code);
}

Error AudioStreamFilePlayback::_probe_file(const String &p_file) {
	/* A second probe must not leak or reuse a running decoder. */
	stop();
	file = p_file;
	stream_valid = false;
	const Error err = _open_decoder();
	if (err != OK)
		return err;
	_decoder_probe();
	_decoder_close();
	_close_file();
	stream_valid = true;
	return OK;
}

Error AudioStreamFilePlayback::_load_stream() {
	ERR_FAIL_COND_V(!stream_valid, ERR_UNCONFIGURED);
	_clear_stream();
	const Error err = _open_decoder();
	if (err != OK)
		return err;
	loop_count = 0;
	pass_frames = 0;
	decoder_open = true;
	return OK;
}

void AudioStreamFilePlayback::_clear_stream() {
	if (!decoder_open)
		return;
	// The decoder goes first because it reads through file_access, which _close_file deletes.
	_decoder_close();
	_close_file();
	decoder_open = false;
	playing = false;
	_cleared();
}

void AudioStreamFilePlayback::_pass_ended() {
	/* decoder_open stays true: a later _clear_stream closes the closed
	 * decoder once more, which every codec allows. */
	_decoder_close();
	_close_file();
}

bool AudioStreamFilePlayback::_decoder_rewind() {
	file_access = FileAccess::open(file, FileAccess::READ);
	if (!file_access)
		return false;
	if (_decoder_attach() != 0) {
		_close_file();
		return false;
	}
	return true;
}

void AudioStreamFilePlayback::play(float p_from) {
	if (playing)
		stop();
	if (_load_stream() != OK)
		return;
	position_frames = _start_frame();
	playing = true;
	// The seek comes last, as it needs the decoder that _load_stream opened and replaces the start
	// position set above.
	if (p_from > 0)
		seek_pos(p_from);
}

void AudioStreamFilePlayback::stop() {
	_clear_stream();
	playing = false;
}

float AudioStreamFilePlayback::get_length() const {
	if (!decoder_open) {
		// This const call can change state: loading resets loop_count and pass_frames, and the
		// decoder stays open afterwards although nothing plays.
		AudioStreamFilePlayback *self = const_cast<AudioStreamFilePlayback *>(this);
		if (self->_load_stream() != OK)
			return 0.0f;
	}
	return length;
}

int AudioStreamFilePlayback::_mix_passes(int16_t *p_buffer, int p_frames, const PassRules &p_rules) {
	if (!playing || p_frames < p_rules.min_room)
		return 0;

	int left = p_frames;
	int16_t *write = p_buffer;
	while (left >= p_rules.min_room) {
		// One call can span passes: with room for 1024 frames and 1000 left in the file, the first
		// reads bring 1000, a later one answers 0, and when looping the last 24 come from the next
		// pass.
		const int n = _decoder_read(write, left);
		if (n < 0) {
			_halt();
			return p_frames - left;
		}
		if (n > 0) {
			position_frames += n;
			pass_frames += n;
			left -= n;
			// Counts are in frames but the pointer moves in samples: 1000 stereo frames advance it
			// by 2000.
			write += n * channels;
			continue;
		}

		// The end of a pass.
		_pass_ended();
		if (p_rules.reopen_before_loop_check && !_decoder_rewind()) {
			_halt();
			return p_frames - left;
		}
		if (!loop) {
			_halt();
			loop_count = 1;
			return p_frames - left;
		}
		// Without this check a looping file that decodes to nothing would be reopened forever,
		// since left would never shrink.
		if (pass_frames == 0) {
			_halt();
			ERR_PRINT("Stream yields no audio, stopping.");
			return p_frames - left;
		}
		if (!p_rules.reopen_before_loop_check && !_decoder_rewind()) {
			_halt();
			return p_frames - left;
		}
		pass_frames = 0;
		if (loop_restart_time != 0.0f) {
			int64_t position = 0;
			if (!_decoder_restart(position)) {
				playing = false;
				ERR_PRINT("loop restart time rejected");
			}
			position_frames = position;
		} else {
			position_frames = _start_frame();
		}
		loop_count++;
	}
	return p_frames - left;
}

AudioStreamFilePlayback::~AudioStreamFilePlayback() {
	_close_file();
}
