/* The Ogg Vorbis playback: libvorbisfile decodes straight into the caller's
 * buffer through file callbacks over the playback's own FileAccess, which the
 * playback alone deletes. Invariant: playing implies decoder_open; channels,
 * mix_rate and length describe the last successful probe. */
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

#include <cstring>

#include "core/os/memory.h"

size_t AudioStreamPlaybackOGGVorbis::_ov_read_func(void *p_dst, size_t p_size, size_t p_count, void *p_data) {
	FileAccess *fa = (FileAccess *)p_data;
	if (fa->eof_reached())
		return 0;
	size_t bytes = p_size * p_count;
	if (bytes > (size_t)0x40000000)
		bytes = 0x40000000;
	const int read = fa->get_buffer((uint8_t *)p_dst, (int)bytes);
	return read > 0 ? (size_t)read : 0;
}

int AudioStreamPlaybackOGGVorbis::_ov_seek_func(void *p_data, ogg_int64_t p_offset, int p_whence) {
	FileAccess *fa = (FileAccess *)p_data;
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

int AudioStreamPlaybackOGGVorbis::_ov_close_func(void *p_data) {
	FileAccess *fa = (FileAccess *)p_data;
	if (fa && fa->is_open())
		fa->close();
	return 0;
}

long AudioStreamPlaybackOGGVorbis::_ov_tell_func(void *p_data) {
	FileAccess *fa = (FileAccess *)p_data;
	return (long)fa->get_pos();
}

void AudioStreamPlaybackOGGVorbis::_close_file() {
	if (file_access) {
		memdelete(file_access);
		file_access = nullptr;
	}
}

Error AudioStreamPlaybackOGGVorbis::_open_decoder() {
	Error err;
	file_access = FileAccess::open(file, FileAccess::READ, &err);
	if (!file_access && err == OK)
		err = ERR_CANT_OPEN;
	ERR_FAIL_COND_V(err, err);

	const int code = ov_open_callbacks(file_access, &vorbis_file, nullptr, 0, callbacks);
	if (code == 0)
		return OK;
	/* The library cleared its handle without closing the data source. */
	_close_file();
	switch (code) {
		case OV_EREAD:
			ERR_FAIL_V(ERR_FILE_CANT_READ);
		case OV_ENOTVORBIS:
		case OV_EVERSION:
			ERR_FAIL_V(ERR_FILE_UNRECOGNIZED);
		case OV_EFAULT:
			ERR_FAIL_V(ERR_BUG);
		default: // OV_EBADHEADER and every code the table does not name
			ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
}

Error AudioStreamPlaybackOGGVorbis::set_file(const String &p_file) {
	/* A second probe must not leak or reuse a running decoder. */
	stop();
	file = p_file;
	stream_valid = false;
	const Error err = _open_decoder();
	if (err != OK)
		return err;
	const vorbis_info *info = ov_info(&vorbis_file, -1);
	channels = info->channels;
	mix_rate = (int)info->rate;
	length = (float)ov_time_total(&vorbis_file, -1);
	ov_clear(&vorbis_file);
	_close_file();
	stream_valid = true;
	return OK;
}

Error AudioStreamPlaybackOGGVorbis::_load_stream() {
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

void AudioStreamPlaybackOGGVorbis::_clear_stream() {
	if (!decoder_open)
		return;
	ov_clear(&vorbis_file);
	_close_file();
	decoder_open = false;
	playing = false;
}

void AudioStreamPlaybackOGGVorbis::play(float p_from) {
	if (playing)
		stop();
	if (_load_stream() != OK)
		return;
	position_frames = 0;
	playing = true;
	if (p_from > 0)
		seek_pos(p_from);
}

void AudioStreamPlaybackOGGVorbis::stop() {
	_clear_stream();
	playing = false;
}

float AudioStreamPlaybackOGGVorbis::get_pos() const {
	int32_t frames = (int32_t)(uint32_t)(uint64_t)position_frames;
	// No probe has given a rate (the file is missing or not Vorbis): the
	// playback has not moved.
	if (frames < 0 || mix_rate <= 0)
		return 0.0f;
	return (float)((double)frames / (double)mix_rate);
}

void AudioStreamPlaybackOGGVorbis::seek_pos(float p_time) {
	if (!playing)
		return;
	const bool ok = ov_time_seek(&vorbis_file, p_time) == 0;
	ERR_FAIL_COND(!ok);
	position_frames = (int64_t)((float)mix_rate * p_time);
}

float AudioStreamPlaybackOGGVorbis::get_length() const {
	if (!decoder_open) {
		AudioStreamPlaybackOGGVorbis *self = const_cast<AudioStreamPlaybackOGGVorbis *>(this);
		if (self->_load_stream() != OK)
			return 0.0f;
	}
	return length;
}

bool AudioStreamPlaybackOGGVorbis::_link_matches_probe() {
	const vorbis_info *info = ov_info(&vorbis_file, current_link);
	return info && info->channels == channels && (int)info->rate == mix_rate;
}

int AudioStreamPlaybackOGGVorbis::mix(int16_t *p_buffer, int p_frames) {
	if (!playing || p_frames < MIN_MIX)
		return 0;

	int left = p_frames;
	int16_t *write = p_buffer;
	while (true) {
		const long ret = ov_read(&vorbis_file, (char *)write, left * channels * 2, 0, 2, 1, &current_link);
		if (ret < 0) {
			playing = false;
			ERR_PRINT_COND_TEXT("ret<0", ERR_TAIL_BREAKING);
			return p_frames - left;
		}
		bool at_end = ret == 0;
		if (!at_end && !_link_matches_probe()) {
			/* The bytes just written are in another layout: they are not
			 * counted, and the stream ends at this link. */
			WARN_PRINT("Chained link with another channel count or rate: the stream ends there.");
			at_end = true;
		}
		if (!at_end) {
			const int n = (int)((ret / channels) / 2);
			position_frames += n;
			pass_frames += n;
			left -= n;
			write += n * channels;
			if (left < MIN_MIX)
				return p_frames - left;
			continue;
		}

		/* End of stream. decoder_open stays true: a later _clear_stream
		 * clears the cleared handle once more, which the library allows. */
		ov_clear(&vorbis_file);
		_close_file();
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
		file_access = FileAccess::open(file, FileAccess::READ);
		if (!file_access) {
			playing = false;
			return p_frames - left;
		}
		if (ov_open_callbacks(file_access, &vorbis_file, nullptr, 0, callbacks) != 0) {
			/* The handle is cleared; a later ov_clear on it is harmless. */
			_close_file();
			playing = false;
			return p_frames - left;
		}
		pass_frames = 0;
		if (loop_restart_time != 0.0f) {
			if (ov_time_seek(&vorbis_file, loop_restart_time) != 0) {
				playing = false;
				ERR_PRINT("loop restart time rejected");
			}
			position_frames = (int64_t)((float)mix_rate * loop_restart_time);
		} else {
			position_frames = 0;
		}
		loop_count++;
	}
}

AudioStreamPlaybackOGGVorbis::AudioStreamPlaybackOGGVorbis() {
	callbacks.read_func = _ov_read_func;
	callbacks.seek_func = _ov_seek_func;
	callbacks.close_func = _ov_close_func;
	callbacks.tell_func = _ov_tell_func;
	memset(&vorbis_file, 0, sizeof(vorbis_file));
}

AudioStreamPlaybackOGGVorbis::~AudioStreamPlaybackOGGVorbis() {
	_clear_stream();
	_close_file();
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::instance_playback() {
	Ref<AudioStreamPlaybackOGGVorbis> pb = memnew(AudioStreamPlaybackOGGVorbis);
	pb->set_file(file);
	return pb;
}

RES ResourceFormatLoaderAudioStreamOGGVorbis::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = OK;
	AudioStreamOGGVorbis *stream = memnew(AudioStreamOGGVorbis);
	stream->set_file(p_path);
	return Ref<AudioStreamOGGVorbis>(stream);
}

void ResourceFormatLoaderAudioStreamOGGVorbis::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ogg");
}

bool ResourceFormatLoaderAudioStreamOGGVorbis::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == "AudioStreamOGG" || p_type == "AudioStreamOGGVorbis";
}

String ResourceFormatLoaderAudioStreamOGGVorbis::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "ogg")
		return "AudioStreamOGGVorbis";
	return "";
}
