/* The Ogg Vorbis playback: libvorbisfile decodes straight into the caller's
 * buffer through file callbacks over the playback's own FileAccess; the file,
 * loops and positions are the shared file playback's. mix_rate describes the
 * last successful probe. */
#include "modules/vorbis/audio_stream_ogg_vorbis.h"

#include <cstring>

#include "core/os/memory.h"

size_t AudioStreamPlaybackOGGVorbis::_ov_read_func(void *p_dst, size_t p_size, size_t p_count, void *p_data) {
	size_t bytes = p_size * p_count;
	if (bytes > (size_t)0x40000000)
		bytes = 0x40000000;
	return (size_t)_callback_read((FileAccess *)p_data, (uint8_t *)p_dst, (int)bytes);
}

int AudioStreamPlaybackOGGVorbis::_ov_seek_func(void *p_data, ogg_int64_t p_offset, int p_whence) {
	return _callback_seek((FileAccess *)p_data, p_offset, p_whence);
}

int AudioStreamPlaybackOGGVorbis::_ov_close_func(void *p_data) {
	_callback_close((FileAccess *)p_data);
	return 0;
}

long AudioStreamPlaybackOGGVorbis::_ov_tell_func(void *p_data) {
	FileAccess *fa = (FileAccess *)p_data;
	return (long)fa->get_pos();
}

int AudioStreamPlaybackOGGVorbis::_decoder_attach() {
	/* On a failure the library clears its handle without closing the data source. */
	return ov_open_callbacks(file_access, &vorbis_file, nullptr, 0, callbacks);
}

Error AudioStreamPlaybackOGGVorbis::_decoder_refused(int p_code) {
	switch (p_code) {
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

void AudioStreamPlaybackOGGVorbis::_decoder_probe() {
	const vorbis_info *info = ov_info(&vorbis_file, -1);
	channels = info->channels;
	mix_rate = (int)info->rate;
	length = (float)ov_time_total(&vorbis_file, -1);
}

void AudioStreamPlaybackOGGVorbis::_decoder_close() {
	/* The library allows clearing a cleared handle. */
	ov_clear(&vorbis_file);
}

bool AudioStreamPlaybackOGGVorbis::_decoder_restart(int64_t &r_position) {
	r_position = (int64_t)((float)mix_rate * loop_restart_time);
	return ov_time_seek(&vorbis_file, loop_restart_time) == 0;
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

bool AudioStreamPlaybackOGGVorbis::_link_matches_probe() {
	const vorbis_info *info = ov_info(&vorbis_file, current_link);
	return info && info->channels == channels && (int)info->rate == mix_rate;
}

int AudioStreamPlaybackOGGVorbis::_decoder_read(int16_t *p_write, int p_frames) {
	while (true) {
		const long ret = ov_read(&vorbis_file, (char *)p_write, p_frames * channels * 2, 0, 2, 1, &current_link);
		if (ret < 0) {
			ERR_PRINT_COND_TEXT("ret<0", ERR_TAIL_BREAKING);
			return -1;
		}
		if (ret == 0)
			return 0;
		if (!_link_matches_probe()) {
			/* The bytes just written are in another layout: they are not
			 * counted, and the stream ends at this link. */
			WARN_PRINT("Chained link with another channel count or rate: the stream ends there.");
			return 0;
		}
		const int n = (int)((ret / channels) / 2);
		if (n > 0)
			return n;
	}
}

int AudioStreamPlaybackOGGVorbis::mix(int16_t *p_buffer, int p_frames) {
	PassRules rules;
	rules.min_room = MIN_MIX;
	return _mix_passes(p_buffer, p_frames, rules);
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
