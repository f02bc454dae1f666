/* The Opus playback: opusfile decodes straight into the caller's buffer
 * through callbacks over the playback's own FileAccess; the file, loops and
 * positions are the shared file playback's. Positions count 48 kHz frames
 * from the start of the decoded data, pre-skip included. Invariant: playing
 * implies decoder_open and an open opus_file. */
#include "modules/opus/audio_stream_opus.h"

#include "core/os/memory.h"

int AudioStreamPlaybackOpus::_op_read_func(void *p_stream, unsigned char *p_dst, int p_bytes) {
	return _callback_read((FileAccess *)p_stream, p_dst, p_bytes);
}

int AudioStreamPlaybackOpus::_op_seek_func(void *p_stream, opus_int64 p_offset, int p_whence) {
	return _callback_seek((FileAccess *)p_stream, p_offset, p_whence);
}

opus_int64 AudioStreamPlaybackOpus::_op_tell_func(void *p_stream) {
	FileAccess *fa = (FileAccess *)p_stream;
	return (opus_int64)fa->get_pos();
}

int AudioStreamPlaybackOpus::_op_close_func(void *p_stream) {
	_callback_close((FileAccess *)p_stream);
	return 0;
}

int AudioStreamPlaybackOpus::_decoder_attach() {
	int code = 0;
	opus_file = op_open_callbacks(file_access, &callbacks, nullptr, 0, &code);
	return opus_file ? 0 : (code != 0 ? code : OP_EBADHEADER);
}

Error AudioStreamPlaybackOpus::_decoder_refused(int p_code) {
	switch (p_code) {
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

void AudioStreamPlaybackOpus::_decoder_probe() {
	const OpusHead *head = op_head(opus_file, -1);
	channels = head->channel_count;
	probe_channels = channels;
	pre_skip = (int)head->pre_skip;
	position_frames = pre_skip;
	const ogg_int64_t total = op_pcm_total(opus_file, -1);
	length = total < 0 ? 0.0f : (float)total * (1.0f / OPUS_RATE);
}

void AudioStreamPlaybackOpus::_decoder_close() {
	if (opus_file) {
		op_free(opus_file);
		opus_file = nullptr;
	}
}

bool AudioStreamPlaybackOpus::_decoder_restart(int64_t &r_position) {
	r_position = (int64_t)(loop_restart_time * (float)OPUS_RATE + (float)pre_skip);
	return op_pcm_seek(opus_file, r_position) == 0;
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

int AudioStreamPlaybackOpus::_decoder_read(int16_t *p_write, int p_frames) {
	/* The caller's buffer holds p_frames frames of the probe's layout. */
	const int layout = probe_channels;
	const int ret = op_read(opus_file, p_write, p_frames * layout, &current_link);
	if (ret < 0) {
		ERR_PRINT_COND_TEXT("ret<0", ERR_TAIL_BREAKING);
		return -1;
	}
	if (ret == 0)
		return 0;
	const OpusHead *head = op_head(opus_file, current_link);
	if (!head || head->channel_count != layout) {
		/* The frames just written are in another layout: not counted, and
		 * the stream ends at this link. */
		WARN_PRINT("Chained link with another channel count: the stream ends there.");
		return 0;
	}
	channels = layout;
	return ret;
}

int AudioStreamPlaybackOpus::mix(int16_t *p_buffer, int p_frames) {
	PassRules rules;
	rules.min_room = MIN_MIX;
	rules.reopen_before_loop_check = true;
	return _mix_passes(p_buffer, p_frames, rules);
}

AudioStreamPlaybackOpus::AudioStreamPlaybackOpus() {
	callbacks.read = _op_read_func;
	callbacks.seek = _op_seek_func;
	callbacks.tell = _op_tell_func;
	callbacks.close = _op_close_func;
}

AudioStreamPlaybackOpus::~AudioStreamPlaybackOpus() {
	_clear_stream();
	_decoder_close();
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
