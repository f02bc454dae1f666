/* The Musepack playback: libmpcdec's demuxer reads through a reader record
 * whose context is this playback, decodes one block of floats at a time into
 * decode_buffer, and each read converts one block whole into the caller's
 * buffer; the loops and the mix loop are the shared file playback's.
 * Invariant: playing implies an open file and demuxer of 1 or 2 channels. */
#include "modules/mpc/audio_stream_mpc.h"

#include "core/object_type_db.h"
#include "core/os/memory.h"

// Plays a Musepack file by bridging libmpcdec's C callbacks to member methods and turning its
// float output into 16-bit samples. Assigning a path opens the file briefly to learn its channel
// count and sample rate, then closes it again. Starting playback opens it anew and keeps the
// demuxer attached until stop(). While playing, mix() passes its room requirement to the shared
// pass loop, and decoded blocks come from _decoder_read(). The file handle, stream_length, demux
// and stream_info are shared by these steps, so the file must be open before a demuxer is
// attached.
mpc_int32_t AudioStreamPlaybackMPC::_mpc_read(mpc_reader *p_reader, void *p_dst, mpc_int32_t p_bytes) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->_read_file(p_dst, p_bytes);
}

mpc_bool_t AudioStreamPlaybackMPC::_mpc_seek(mpc_reader *p_reader, mpc_int32_t p_offset) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->_seek_file(p_offset);
}

mpc_int32_t AudioStreamPlaybackMPC::_mpc_tell(mpc_reader *p_reader) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->_tell_file();
}

mpc_int32_t AudioStreamPlaybackMPC::_mpc_get_size(mpc_reader *p_reader) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->_sizeof_file();
}

mpc_bool_t AudioStreamPlaybackMPC::_mpc_canseek(mpc_reader *p_reader) {
	return ((AudioStreamPlaybackMPC *)p_reader->data)->_canseek_file();
}

int AudioStreamPlaybackMPC::_read_file(void *p_dst, int p_bytes) {
	if (!file_access || p_bytes <= 0)
		return 0;
	return file_access->get_buffer((uint8_t *)p_dst, p_bytes);
}

// Accepts offsets from 0 up to and including stream_length, so seeking to the exact end succeeds.
// A refused offset leaves the file position unchanged.
bool AudioStreamPlaybackMPC::_seek_file(int p_pos) {
	if (!file_access || p_pos < 0 || p_pos > stream_length)
		return false;
	file_access->seek(p_pos);
	return true;
}

int AudioStreamPlaybackMPC::_tell_file() const {
	return file_access ? (int)file_access->get_pos() : 0;
}

int AudioStreamPlaybackMPC::_sizeof_file() const {
	return stream_length;
}

bool AudioStreamPlaybackMPC::_canseek_file() const {
	return true;
}

Error AudioStreamPlaybackMPC::_open_stream_file() {
	// Closing first drops any earlier handle and zeroes stream_length, so a failed open leaves no
	// stale length behind.
	_close_stream_file();
	Error err;
	file_access = FileAccess::open(file, FileAccess::READ, &err);
	if (!file_access) {
		// A null handle with an OK code must still become an error, or the caller would take the
		// open as successful.
		if (err == OK)
			err = ERR_CANT_OPEN;
		ERR_FAIL_V(err);
	}
	const uint64_t len = file_access->get_len();
	/* The reader's offsets are 32-bit: a longer file is as unusable as an empty one. */
	if (len == 0 || len > 0x7FFFFFFF) {
		_close_stream_file();
		ERR_FAIL_V(ERR_INVALID_DATA);
	}
	stream_length = (int32_t)len;
	return OK;
}

void AudioStreamPlaybackMPC::_close_stream_file() {
	_close_file();
	stream_length = 0;
}

int AudioStreamPlaybackMPC::_decoder_attach() {
	demux = mpc_demux_init(&reader);
	if (!demux)
		return -1;
	mpc_demux_get_info(demux, &stream_info);
	return 0;
}

// Judges by demux and ignores the code: a null demuxer is the one failure _decoder_attach()
// reports.
Error AudioStreamPlaybackMPC::_decoder_refused(int p_code) {
	(void)p_code;
	ERR_FAIL_COND_V(!demux, ERR_CANT_CREATE);
	return OK;
}

void AudioStreamPlaybackMPC::_decoder_probe() {
	const int probed = (int)stream_info.channels;
	if (probed != 1 && probed != 2) {
		ERR_PRINT("Unsupported channel count");
		return;
	}
	channels = probed;
	// The division keeps the product with the channel count constant: 9216 for mono, 4608 for
	// stereo.
	minimum_buffer_size = 9216 / channels;
	mix_rate = (int)stream_info.sample_freq;
}

void AudioStreamPlaybackMPC::_decoder_close() {
	if (demux) {
		mpc_demux_exit(demux);
		demux = nullptr;
	}
}

Error AudioStreamPlaybackMPC::_reload() {
	const Error err = _open_stream_file();
	ERR_FAIL_COND_SQUEEZED_V(err != OK, ERR_CANT_OPEN);
	const int code = _decoder_attach();
	if (code != 0)
		return _decoder_refused(code);
	pass_frames = 0;
	return OK;
}

void AudioStreamPlaybackMPC::set_file(const String &p_file) {
	/* A running demuxer reads the old file: it goes first. */
	stop();
	file = p_file;
	const Error err = _open_stream_file();
	ERR_FAIL_COND_SQUEEZED(err != OK);
	_decoder_attach();
	ERR_FAIL_COND(!demux);
	_decoder_close();
	_close_stream_file();
	// The probe reads the copy in stream_info, so it can run after the demuxer and the file are
	// closed.
	_decoder_probe();
}

// The start position is ignored; playback begins at the start of the file.
void AudioStreamPlaybackMPC::play(float p_from) {
	(void)p_from;
	if (playing)
		stop();
	playing = false;
	const Error err = _open_stream_file();
	ERR_FAIL_COND_SQUEEZED(err != OK);
	if (_reload() != OK) {
		// stop() returns early while playing is false, so each failure path here has to release
		// the demuxer and file itself.
		_decoder_close();
		_close_stream_file();
		return;
	}
	/* The caller's buffer is laid out for the probed count: a stream of
	 * another one (or one no block fits) is not played. */
	const int c = (int)stream_info.channels;
	if ((c != 1 && c != 2) || (channels != 0 && c != channels)) {
		_decoder_close();
		_close_stream_file();
		ERR_PRINT("Unsupported channel count");
		return;
	}
	playing = true;
}

void AudioStreamPlaybackMPC::stop() {
	if (!playing)
		return;
	_decoder_close();
	_close_stream_file();
	playing = false;
}

int16_t AudioStreamPlaybackMPC::float_to_sample(float p_value) {
	/* Selects only, so the conversion loop vectorizes; the NaN test keeps
	 * the final cast defined. */
	float v = p_value * 32767.0f;
	// Adding half a unit away from zero makes the truncating cast round to nearest: 0.5 gives
	// 16383.5, then 16384. An input of 1.0 gives 32767.5, which the next line clamps to 32767.
	v += v > 0 ? 0.5f : -0.5f;
	v = v > 32767.0f ? 32767.0f : v;
	v = v < -32768.0f ? -32768.0f : v;
	v = v == v ? v : 0.0f;
	return (int16_t)(int)v;
}

// Returns the frames written, 0 at the end of the stream, or -1 on an error.
int AudioStreamPlaybackMPC::_decoder_read(int16_t *p_write, int p_frames) {
	(void)p_frames; // the loop leaves room for a whole block
	const int c = (int)stream_info.channels;
	// The buffer holds interleaved samples, so its capacity in frames is halved for stereo.
	const int limit = DECODE_BUFFER_SAMPLES / c;
	while (true) {
		mpc_frame_info frame;
		frame.buffer = decode_buffer;
		const mpc_status status = mpc_demux_decode(demux, &frame);
		// A bits value of -1 marks both the normal end and a failure; only the status tells them
		// apart.
		if (frame.bits == -1) {
			if (status != MPC_STATUS_OK) {
				ERR_PRINT("Error decoding MPC");
				return -1;
			}
			return 0;
		}
		const int n = (int)frame.samples;
		// The check comes before the conversion so that neither decode_buffer nor the caller's
		// room is overrun.
		if (n < 0 || n > limit) {
			ERR_PRINT("Error decoding MPC");
			return -1;
		}
		const int count = n * c;
		for (int i = 0; i < count; i++)
			p_write[i] = float_to_sample(decode_buffer[i]);
		// An empty block is not the end of the stream: returning 0 would say so, so the loop
		// decodes another.
		if (n > 0)
			return n;
	}
}

// A restart goes back to frame 0, as no other loop point is offered.
bool AudioStreamPlaybackMPC::_decoder_restart(int64_t &r_position) {
	r_position = 0;
	return true;
}

bool AudioStreamPlaybackMPC::_decoder_rewind() {
	_decoder_close();
	// The new demuxer reads its header through the reader, so the file must be at 0 before it is
	// created. stream_info keeps the values from the first attach.
	_seek_file(0);
	demux = mpc_demux_init(&reader);
	return demux != nullptr;
}

int AudioStreamPlaybackMPC::mix(int16_t *p_buffer, int p_frames) {
	// Besides skipping silent playback, this guard protects the division below, since playing
	// guarantees a channel count of 1 or 2.
	if (!playing)
		return 0;
	PassRules rules;
	// The extra frame makes the required room strictly larger than the biggest block
	// _decoder_read() accepts.
	rules.min_room = DECODE_BUFFER_SAMPLES / (int)stream_info.channels + 1;
	return _mix_passes(p_buffer, p_frames, rules);
}

void AudioStreamPlaybackMPC::_bind_methods() {
	ObjectTypeDB::bind_method("set_file", &AudioStreamPlaybackMPC::set_file);
	ObjectTypeDB::bind_method("get_file", &AudioStreamPlaybackMPC::get_file);
	// The property goes through set_file(), so assigning it stops running playback and probes the
	// new file.
	ObjectTypeDB::add_property("AudioStreamPlaybackMPC", PropertyInfo(Variant::STRING, "file", PROPERTY_HINT_FILE, "mpc", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_file", "get_file");
}

AudioStreamPlaybackMPC::AudioStreamPlaybackMPC() {
	reader.read = _mpc_read;
	reader.seek = _mpc_seek;
	reader.tell = _mpc_tell;
	reader.get_size = _mpc_get_size;
	reader.canseek = _mpc_canseek;
	// The static callbacks cast this pointer back to reach the playback, so it must stay valid
	// while a demuxer exists.
	reader.data = this;
}

AudioStreamPlaybackMPC::~AudioStreamPlaybackMPC() {
	if (playing)
		stop();
	// stop() does nothing when not playing, so the file is also closed here.
	_close_stream_file();
}

Ref<AudioStreamPlayback> AudioStreamMPC::instance_playback() {
	Ref<AudioStreamPlaybackMPC> pb = memnew(AudioStreamPlaybackMPC);
	pb->set_file(file);
	return pb;
}

RES ResourceFormatLoaderAudioStreamMPC::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = OK;
	AudioStreamMPC *stream = memnew(AudioStreamMPC);
	stream->set_file(p_path);
	return Ref<AudioStreamMPC>(stream);
}

void ResourceFormatLoaderAudioStreamMPC::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("mpc");
}

bool ResourceFormatLoaderAudioStreamMPC::handles_type(const String &p_type) const {
	return p_type == "AudioStream" || p_type == "AudioStreamMPC";
}

String ResourceFormatLoaderAudioStreamMPC::get_resource_type(const String &p_path) const {
	// Lowercasing the extension lets names such as "SONG.MPC" match.
	if (p_path.extension().to_lower() == "mpc")
		return "AudioStreamMPC";
	return "";
}
