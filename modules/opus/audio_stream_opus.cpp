/* The Opus playback: opusfile decodes straight into the caller's buffer
 * through callbacks over the playback's own FileAccess. Positions count
 * 48 kHz frames from the start of the decoded data, pre-skip included.
 * Invariant: playing implies decoder_open and an open opus_file. */
#include "modules/opus/audio_stream_opus.h"

#include "core/os/memory.h"

int AudioStreamPlaybackOpus::_op_read_func(void *p_stream, unsigned char *p_dst, int p_bytes) {
	FileAccess *fa = (FileAccess *)p_stream;
	if (fa->eof_reached())
		return 0;
	const int read = fa->get_buffer(p_dst, p_bytes);
	return read > 0 ? read : 0;
}

int AudioStreamPlaybackOpus::_op_seek_func(void *p_stream, opus_int64 p_offset, int p_whence) {
	FileAccess *fa = (FileAccess *)p_stream;
	switch (p_whence) {
		case SEEK_SET:
			fa->seek(p_offset);
			break;
		case SEEK_CUR:
			fa->seek(fa->get_pos() + p_offset);
			break;
		case SEEK_END:
			fa->seek_end(p_offset);
			break;
		default:
			ERR_PRINT("BUG, wtf was whence set to?\n");
	}
	return fa->eof_reached() ? -1 : 0;
}

opus_int64 AudioStreamPlaybackOpus::_op_tell_func(void *p_stream) {
	FileAccess *fa = (FileAccess *)p_stream;
	return (opus_int64)fa->get_pos();
}

int AudioStreamPlaybackOpus::_op_close_func(void *p_stream) {
	FileAccess *fa = (FileAccess *)p_stream;
	if (fa && fa->is_open())
		fa->close();
	return 0;
}

void AudioStreamPlaybackOpus::_close_file() {
	if (file_access) {
		memdelete(file_access);
		file_access = nullptr;
	}
}

Error AudioStreamPlaybackOpus::_open_decoder() {
	Error err;
	file_access = FileAccess::open(file, FileAccess::READ, &err);
	if (!file_access && err == OK)
		err = ERR_CANT_OPEN;
	ERR_FAIL_COND_V(err, err);

	int code = 0;
	opus_file = op_open_callbacks(file_access, &callbacks, nullptr, 0, &code);
	if (opus_file)
		return OK;
	/* No handle: the library closed nothing, the file is ours to delete. */
	_close_file();
	switch (code) {
		case OP_EREAD:
			ERR_FAIL_V(ERR_FILE_CANT_READ);
		case OP_EIMPL:
		case OP_ENOTFORMAT:
		case OP_EVERSION:
			ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
		case OP_EFAULT:
			ERR_FAIL_V(ERR_BUG);
		default: // OP_EBADHEADER, OP_EBADLINK, OP_EBADTIMESTAMP and any other
			ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
}

Error AudioStreamPlaybackOpus::set_file(const String &p_file) {
	/* A second probe must not leak or reuse a running decoder. */
	stop();
	file = p_file;
	stream_valid = false;
	const Error err = _open_decoder();
	if (err != OK)
		return err;
	const OpusHead *head = op_head(opus_file, -1);
	channels = head->channel_count;
	probe_channels = channels;
	pre_skip = (int)head->pre_skip;
	position_frames = pre_skip;
	const ogg_int64_t total = op_pcm_total(opus_file, -1);
	length = total < 0 ? 0.0f : (float)total * (1.0f / OPUS_RATE);
	op_free(opus_file);
	opus_file = nullptr;
	_close_file();
	stream_valid = true;
	return OK;
}

Error AudioStreamPlaybackOpus::_load_stream() {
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

void AudioStreamPlaybackOpus::_clear_stream() {
	if (!decoder_open)
		return;
	if (opus_file) {
		op_free(opus_file);
		opus_file = nullptr;
	}
	_close_file();
	decoder_open = false;
	channels = 1;
	playing = false;
}

void AudioStreamPlaybackOpus::play(float p_from) {
	if (playing)
		stop();
	if (_load_stream() != OK)
		return;
	position_frames = pre_skip;
	playing = true;
	if (p_from > 0)
		seek_pos(p_from);
}

void AudioStreamPlaybackOpus::stop() {
	_clear_stream();
	playing = false;
}

float AudioStreamPlaybackOpus::get_pos() const {
	int32_t frames = (int32_t)(uint32_t)(uint64_t)position_frames;
	if (frames < 0)
		frames = 0;
	return (float)((double)frames * (1.0 / OPUS_RATE));
}

void AudioStreamPlaybackOpus::seek_pos(float p_time) {
	if (!playing)
		return;
	const int64_t target = (int64_t)(p_time * (float)OPUS_RATE);
	if (op_pcm_seek(opus_file, target) != 0) {
		ERR_PRINT("Seek time over stream size.");
		return;
	}
	position_frames = target;
}

float AudioStreamPlaybackOpus::get_length() const {
	if (!decoder_open) {
		AudioStreamPlaybackOpus *self = const_cast<AudioStreamPlaybackOpus *>(this);
		if (self->_load_stream() != OK)
			return 0.0f;
	}
	return length;
}

int AudioStreamPlaybackOpus::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || p_frames < MIN_MIX)
		return 0;

	/* The caller's buffer holds p_frames frames of the probe's layout. */
	const int layout = probe_channels;
	int left = p_frames;
	int16_t *write = p_buffer;
	while (true) {
		const int ret = op_read(opus_file, write, left * layout, &current_link);
		if (ret < 0) {
			playing = false;
			ERR_PRINT_COND_TEXT("ret<0", ERR_TAIL_BREAKING);
			return p_frames - left;
		}
		bool at_end = ret == 0;
		if (!at_end) {
			const OpusHead *head = op_head(opus_file, current_link);
			if (!head || head->channel_count != layout) {
				/* The frames just written are in another layout: not
				 * counted, and the stream ends at this link. */
				WARN_PRINT("Chained link with another channel count: the stream ends there.");
				at_end = true;
			}
		}
		if (!at_end) {
			left -= ret;
			channels = layout;
			position_frames += ret;
			pass_frames += ret;
			write += ret * layout;
			if (left < MIN_MIX)
				return p_frames - left;
			continue;
		}

		op_free(opus_file);
		opus_file = nullptr;
		_close_file();
		file_access = FileAccess::open(file, FileAccess::READ);
		if (!file_access) {
			playing = false;
			return p_frames - left;
		}
		int code = 0;
		opus_file = op_open_callbacks(file_access, &callbacks, nullptr, 0, &code);
		if (!opus_file) {
			_close_file();
			playing = false;
			return p_frames - left;
		}
		if (!has_loop()) {
			playing = false;
			loop_count = 1;
			return p_frames - left;
		}
		if (pass_frames == 0) {
			playing = false;
			ERR_PRINT("Stream yields no audio, stopping.");
			return p_frames - left;
		}
		pass_frames = 0;
		if (loop_restart_time != 0.0f) {
			const int64_t target = (int64_t)(loop_restart_time * (float)OPUS_RATE + (float)pre_skip);
			if (op_pcm_seek(opus_file, target) != 0) {
				playing = false;
				ERR_PRINT("loop restart time rejected");
			}
			position_frames = target;
		} else {
			position_frames = pre_skip;
		}
		loop_count++;
	}
}

AudioStreamPlaybackOpus::AudioStreamPlaybackOpus() {
	callbacks.read = _op_read_func;
	callbacks.seek = _op_seek_func;
	callbacks.tell = _op_tell_func;
	callbacks.close = _op_close_func;
}

AudioStreamPlaybackOpus::~AudioStreamPlaybackOpus() {
	_clear_stream();
	if (opus_file)
		op_free(opus_file);
	_close_file();
}

Ref<AudioStreamPlayback> AudioStreamOpus::instance_playback() {
	Ref<AudioStreamPlaybackOpus> pb = memnew(AudioStreamPlaybackOpus);
	pb->set_file(file);
	return pb;
}

RES ResourceFormatLoaderAudioStreamOpus::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = OK;
	AudioStreamOpus *stream = memnew(AudioStreamOpus);
	stream->set_file(p_path);
	return Ref<AudioStreamOpus>(stream);
}

void ResourceFormatLoaderAudioStreamOpus::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("opus");
}

bool ResourceFormatLoaderAudioStreamOpus::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == "AudioStreamOpus";
}

String ResourceFormatLoaderAudioStreamOpus::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "opus")
		return "AudioStreamOpus";
	return "";
}
