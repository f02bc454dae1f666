/* The loaders' file reader over FileAccess. Every read and query guards the
 * closed state itself, so a loader's mistake reads zeros instead of touching
 * a null file. */
#include "modules/zarle/event_stream_zarle.h"

#include <cmath>
#include <cstring>

#include "core/error_macros.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/ustring.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_loader_mod.h"
#include "modules/zarle/zt_loader_s3m.h"
#include "modules/zarle/zt_loader_xm.h"

ZTFileAccessWrapper::Error ZTFileAccessWrapperImpl::open(const char *p_filename, int p_mode_flags) {
	// Tested before close(), so a refused write request leaves a file that is already open
	// untouched.
	ERR_FAIL_COND_SQUEEZED_V(p_mode_flags & WRITE, ERROR_WRITING_FILE);
	close();
	f = FileAccess::open(String::utf8(p_filename), p_mode_flags);
	return f == nullptr ? ERROR_FILE_CANT_OPEN : ERROR_NONE;
}

// Nulling f makes a second close harmless, which open() and the destructor rely on, since both
// call this whatever the state.
void ZTFileAccessWrapperImpl::close() {
	if (f != nullptr)
		memdelete(f);
	f = nullptr;
}

void ZTFileAccessWrapperImpl::seek(uint32_t p_position) {
	if (f != nullptr)
		f->seek(p_position);
}

void ZTFileAccessWrapperImpl::seek_end() {
	if (f != nullptr)
		f->seek_end(0);
}

uint32_t ZTFileAccessWrapperImpl::get_pos() {
	return f != nullptr ? (uint32_t)f->get_pos() : 0;
}

bool ZTFileAccessWrapperImpl::eof_reached() {
	// A closed file counts as ended, so a loop that reads until the end stops instead of spinning
	// on zeros.
	return f != nullptr ? f->eof_reached() : true;
}

uint8_t ZTFileAccessWrapperImpl::get_byte() {
	return f != nullptr ? f->get_8() : 0;
}

void ZTFileAccessWrapperImpl::get_byte_array(uint8_t *p_dest, int p_elements) {
	if (f != nullptr && p_elements > 0)
		f->get_buffer(p_dest, p_elements);
}

void ZTFileAccessWrapperImpl::get_word_array(uint16_t *p_dest, int p_elements) {
	// Goes word by word through get_word, so set_endian_conversion applies to each element and a
	// closed file fills the array with zeros.
	for (int i = 0; i < p_elements; i++)
		p_dest[i] = get_word();
}

uint16_t ZTFileAccessWrapperImpl::get_word() {
	return f != nullptr ? f->get_16() : 0;
}

uint32_t ZTFileAccessWrapperImpl::get_dword() {
	return f != nullptr ? f->get_32() : 0;
}

void ZTFileAccessWrapperImpl::set_endian_conversion(bool p_swap) {
	if (f != nullptr)
		f->set_endian_swap(p_swap);
}

bool ZTFileAccessWrapperImpl::is_open() {
	return f != nullptr;
}

ZTFileAccessWrapper::Error ZTFileAccessWrapperImpl::get_error() {
	if (f == nullptr)
		return ERROR_FILE_READ_FAILED;
	return f->get_error() != OK ? ERROR_FILE_READ_FAILED : ERROR_NONE;
}

ZTFileAccessWrapperImpl::~ZTFileAccessWrapperImpl() {
	close();
}

// The player's mixer over audio-mixer channels.

#define ZT_CHECK_CHANNEL(m_voice)       \
	ERR_FAIL_COND(_bad_voice(m_voice)); \
	ERR_FAIL_COND_TEXT(voices[m_voice].channel == AudioMixer::INVALID_CHANNEL, "v.channel==AudioMixer::INVALID_CHANNEL")

// Microseconds between callbacks at tempo scale 1. It must be set before process_usecs, which
// refuses to run while it is 0.
void ZTMixerImpl::set_callback_interval(int p_usec) {
	callback_interval = p_usec;
}

void ZTMixerImpl::set_callback(void (*p_callback)(void *), void *p_userdata) {
	callback = p_callback;
	callback_userdata = p_userdata;
}

// Binds a voice to a fresh mixer channel. A channel the voice still holds is freed first, or it
// would play on with no voice left to stop it.
void ZTMixerImpl::setup_voice(int p_voice, ZTSample_ID p_sample, int32_t) {
	ERR_FAIL_COND(_bad_voice(p_voice));
	Voice &v = voices[p_voice];
	if (v.channel != AudioMixer::INVALID_CHANNEL)
		mixer->channel_free(v.channel);
	v.channel = mixer->channel_alloc(ZTSampleManagerImpl::get_rid(p_sample));
	ZTSampleManager *store = ZTSampleManager::get_singleton();
	int c5 = (store != nullptr && p_sample != nullptr) ? store->get_c5_freq(p_sample) : 44100;
	// Precomputes the sample's part of the rate formula in set_voice_frequency: a c5 of 44100
	// gives about 168.56.
	v.freq_mult = c5 * 0.00382225643297141f;
	v.sample = p_sample;
}

void ZTMixerImpl::stop_voice(int p_voice) {
	ERR_FAIL_COND(_bad_voice(p_voice));
	Voice &v = voices[p_voice];
	if (v.channel == AudioMixer::INVALID_CHANNEL)
		return;
	mixer->channel_free(v.channel);
	v.channel = AudioMixer::INVALID_CHANNEL;
}

void ZTMixerImpl::set_voice_frequency(int p_voice, int32_t p_freq) {
	ZT_CHECK_CHANNEL(p_voice);
	const Voice &v = voices[p_voice];
	// p_freq is fixed point with 8 fractional bits. With freq_mult 168.56 and pitch scale 1, a
	// p_freq of 25600 is 100.0 and sets a rate of 16856. A new pitch_scale reaches a voice only
	// when its frequency is set again.
	mixer->channel_set_mix_rate(v.channel, (int)(pitch_scale * v.freq_mult * (float)(p_freq / 256.0)));
}

/* A song pans from 0 (left) through 128 (centre) to 255 (right); the mixer
 * from -1 through 0 to 1, so a voice's share of the right side is pan / 256
 * as in the players the songs come from. Surround has no mixer counterpart:
 * it plays centred. */
static const int ZT_PAN_CENTER = 128;
// Lies outside the 0 to 255 range, so it cannot be mistaken for a real position.
static const int ZT_PAN_SURROUND = 512;

void ZTMixerImpl::set_voice_panning(int p_voice, int p_pan) {
	ZT_CHECK_CHANNEL(p_voice);
	// For example, 192 gives 64 / 128 = 0.5, and 255 gives 127 / 128, just short of full right.
	float pan = p_pan == ZT_PAN_SURROUND ? 0.0f : (float)(p_pan - ZT_PAN_CENTER) / ZT_PAN_CENTER;
	mixer->channel_set_pan(voices[p_voice].channel, pan, 0, 0);
}

void ZTMixerImpl::set_voice_volume(int p_voice, int p_vol) {
	ZT_CHECK_CHANNEL(p_voice);
	const Voice &v = voices[p_voice];
	// A p_vol of 512 is full volume before scaling. voice_scale is the one stored by the latest
	// process_usecs, so a volume set inside its callback already uses the current scale.
	float vol = (float)(p_vol / 512.0) * voice_scale;
	mixer->channel_set_volume(v.channel, vol);
	// The send is multiplied by the volume so that the reverb fades with the voice. Both
	// reverb_type and reverb_send reach the channel only here.
	mixer->channel_set_reverb(v.channel, (AudioMixer::ReverbRoomType)reverb_type, v.reverb_send * vol);
}

void ZTMixerImpl::set_voice_filter(int p_voice, bool, uint8_t, uint8_t) {
	ZT_CHECK_CHANNEL(p_voice);
}

// Only stores the send: it is heard from the next set_voice_volume on, unlike the chorus send,
// which goes to the channel at once.
void ZTMixerImpl::set_voice_reverb_send(int p_voice, int p_reverb) {
	ZT_CHECK_CHANNEL(p_voice);
	voices[p_voice].reverb_send = (float)(p_reverb / 255.0);
}

void ZTMixerImpl::set_voice_chorus_send(int p_voice, int p_chorus) {
	ZT_CHECK_CHANNEL(p_voice);
	mixer->channel_set_chorus(voices[p_voice].channel, (float)(p_chorus / 255.0));
}

// Only stores the room type, which each voice takes up at its next set_voice_volume. Any mode not
// listed falls back to the small room.
void ZTMixerImpl::set_reverb_mode(ReverbMode p_mode) {
	switch (p_mode) {
		case REVERB_MODE_2:
			reverb_type = AudioMixer::REVERB_MEDIUM;
			break;
		case REVERB_MODE_3:
			reverb_type = AudioMixer::REVERB_LARGE;
			break;
		case REVERB_MODE_4:
			reverb_type = AudioMixer::REVERB_HALL;
			break;
		default:
			reverb_type = AudioMixer::REVERB_SMALL;
	}
}

uint32_t ZTMixerImpl::get_voice_sample_pos_index(int p_voice) {
	ERR_FAIL_COND_V(_bad_voice(p_voice), 0);
	ERR_FAIL_COND_TEXT_V(voices[p_voice].channel == AudioMixer::INVALID_CHANNEL, "v.channel==AudioMixer::INVALID_CHANNEL", 0);
	return 0;
}

int ZTMixerImpl::get_voice_panning(int p_voice) {
	ERR_FAIL_COND_TEXT_V(!is_voice_active(p_voice), "!is_voice_active(p_voice_index)", 0);
	// Undoes the mapping of set_voice_panning: 0.5 becomes 64 + 128 = 192. A pan of 1.0 would give
	// 256, hence the clamp to 255. A surround voice reads back as 128, the centre.
	int pan = (int)(mixer->channel_get_pan(voices[p_voice].channel) * ZT_PAN_CENTER) + ZT_PAN_CENTER;
	return CLAMP(pan, 0, 255);
}

int ZTMixerImpl::get_voice_volume(int p_voice) {
	ERR_FAIL_COND_TEXT_V(!is_voice_active(p_voice), "!is_voice_active(p_voice_index)", 0);
	return (int)mixer->channel_get_volume(voices[p_voice].channel);
}

ZTSample_ID ZTMixerImpl::get_voice_sample_id(int p_voice) {
	ERR_FAIL_COND_V(_bad_voice(p_voice), nullptr);
	ERR_FAIL_COND_TEXT_RETURNED_V(voices[p_voice].channel == AudioMixer::INVALID_CHANNEL, "v.channel==AudioMixer::INVALID_CHANNEL", "ZTSample_ID()", nullptr);
	return voices[p_voice].sample;
}

// Also tidies up: when the mixer no longer recognises the channel, the voice forgets it here, so
// later calls see an idle voice rather than a stale channel.
bool ZTMixerImpl::is_voice_active(int p_voice) {
	if (_bad_voice(p_voice))
		return false;
	Voice &v = voices[p_voice];
	if (v.channel == AudioMixer::INVALID_CHANNEL)
		return false;
	if (!mixer->channel_is_valid(v.channel)) {
		v.channel = AudioMixer::INVALID_CHANNEL;
		return false;
	}
	return true;
}

// Advances the song clock by p_usec and runs the callback for each tick that falls due.
// tick_countdown carries the time left to the next tick from one call to the next, so ticks need
// not line up with the mixer's blocks.
void ZTMixerImpl::process_usecs(int p_usec, float p_volume, float p_pitch_scale, float p_tempo_scale) {
	ERR_FAIL_COND_SQUEEZED(callback_interval == 0);
	// The scales are stored before any callback runs, because voice settings made inside the
	// callback read them. They are updated even when p_usec is 0.
	pitch_scale = p_pitch_scale;
	tempo_scale = p_tempo_scale;
	AudioServer *server = AudioServer::get_singleton();
	voice_scale = (server ? server->get_event_voice_global_volume_scale() : 1.0f) * p_volume;
	if (p_usec <= 0)
		return;

	// The scale as used: NaN plays at the song's own tempo, and the clamp
	// keeps the spacing finite and positive.
	float tempo = p_tempo_scale;
	// NaN fails every ordered comparison, so it is replaced before the clamp instead of relying on
	// the clamp to catch it.
	if (std::isnan(tempo))
		tempo = 1.0f;
	tempo = CLAMP(tempo, 0.01f, 100.0f);
	const double inverse = 1.0 / (double)tempo;

	int usec = p_usec;
	// With 3000 on the countdown, 10000 to spend, an interval of 20000 and tempo 4, the spacing is
	// 5000: ticks fall at 3000 and 8000, and the 2000 left over leave the countdown at 3000.
	while (usec >= tick_countdown) {
		usec -= tick_countdown;
		if (callback)
			callback(callback_userdata);
		// Read after the callback, so an interval changed by the callback already spaces the next
		// tick.
		double spacing = callback_interval * inverse;
		// At least 1, or the loop would never use up usec; at most INT32_MAX, since converting a
		// larger double to int is undefined.
		tick_countdown = spacing >= 1.0 ? (spacing < (double)INT32_MAX ? (int)spacing : INT32_MAX) : 1;
		if (usec == 0)
			return;
	}
	// The loop ended with usec below the countdown, so the result stays above 0.
	tick_countdown -= usec;
}

// The sample store over audio-server samples.

#define ZT_SD(m_id) ((ZTSampleManagerImpl::SampleData *)(m_id))

// Without an audio server the RID stays empty. The sample record is still made, and the manager's
// own fields go on answering queries.
static RID zt_create_server_sample(bool p_16bits, bool p_stereo, int p_len) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_COND_V(!server, RID());
	return server->sample_create(p_16bits ? AudioServer::SAMPLE_FORMAT_PCM16 : AudioServer::SAMPLE_FORMAT_PCM8, p_stereo, p_len);
}

ZTSample_ID ZTSampleManagerImpl::create(bool p_16bits, bool p_stereo, int p_len) {
	SampleData *sd = memnew(SampleData);
	sd->rid = zt_create_server_sample(p_16bits, p_stereo, p_len);
	sd->is16 = p_16bits;
	sd->stereo = p_stereo;
	sd->len = p_len;
	return sd;
}

// Replaces the server sample behind the same ID, so instruments holding that ID stay valid. Rate
// and loop go back to defaults and must be set again afterwards.
void ZTSampleManagerImpl::recreate(ZTSample_ID p_id, bool p_16bits, bool p_stereo, int p_len) {
	ERR_FAIL_COND(!p_id);
	SampleData *sd = ZT_SD(p_id);
	if (AudioServer::get_singleton() && sd->rid.is_valid())
		AudioServer::get_singleton()->free(sd->rid);
	sd->rid = zt_create_server_sample(p_16bits, p_stereo, p_len);
	sd->is16 = p_16bits;
	sd->stereo = p_stereo;
	sd->len = p_len;
	sd->c5_freq = 44100;
	sd->loop_begin = 0;
	sd->loop_end = 0;
	sd->loop_type = LOOP_NONE;
}

void ZTSampleManagerImpl::destroy(ZTSample_ID p_id) {
	ERR_FAIL_COND(!p_id);
	SampleData *sd = ZT_SD(p_id);
	if (AudioServer::get_singleton() && sd->rid.is_valid())
		AudioServer::get_singleton()->free(sd->rid);
	// The write access is dropped before the array it points into. Data still locked at this point
	// is discarded, not sent to the server.
	sd->lock_write = DVector<uint8_t>::Write();
	sd->lock_data = DVector<uint8_t>();
	memdelete(sd);
}

// The value is kept here as well as sent to the server, as with the loop setters below; the
// getters answer from this copy and so work without a server.
void ZTSampleManagerImpl::set_c5_freq(ZTSample_ID p_id, int p_freq) {
	ERR_FAIL_COND(!p_id);
	ZT_SD(p_id)->c5_freq = p_freq;
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->sample_set_mix_rate(ZT_SD(p_id)->rid, p_freq);
}

void ZTSampleManagerImpl::set_loop_begin(ZTSample_ID p_id, int p_begin) {
	ERR_FAIL_COND(!p_id);
	ZT_SD(p_id)->loop_begin = p_begin;
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->sample_set_loop_begin(ZT_SD(p_id)->rid, p_begin);
}

void ZTSampleManagerImpl::set_loop_end(ZTSample_ID p_id, int p_end) {
	ERR_FAIL_COND(!p_id);
	ZT_SD(p_id)->loop_end = p_end;
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->sample_set_loop_end(ZT_SD(p_id)->rid, p_end);
}

void ZTSampleManagerImpl::set_loop_type(ZTSample_ID p_id, ZTSample_Loop_Type p_type) {
	ERR_FAIL_COND(!p_id);
	ZT_SD(p_id)->loop_type = p_type;
	// The cast needs ZTSample_Loop_Type and the server's SampleLoopFormat to number their values
	// alike; change them together.
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->sample_set_loop_format(ZT_SD(p_id)->rid, (AudioServer::SampleLoopFormat)p_type);
}

void ZTSampleManagerImpl::set_chunk(ZTSample_ID, int, void *, int) {
	ERR_FAIL();
}

int ZTSampleManagerImpl::get_loop_begin(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, 0);
	return ZT_SD(p_id)->loop_begin;
}

int ZTSampleManagerImpl::get_loop_end(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, 0);
	return ZT_SD(p_id)->loop_end;
}

ZTSample_Loop_Type ZTSampleManagerImpl::get_loop_type(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, LOOP_NONE);
	return ZT_SD(p_id)->loop_type;
}

int ZTSampleManagerImpl::get_c5_freq(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, 0);
	return ZT_SD(p_id)->c5_freq;
}

int ZTSampleManagerImpl::get_size(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, 0);
	return ZT_SD(p_id)->len;
}

bool ZTSampleManagerImpl::is_16bits(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, false);
	return ZT_SD(p_id)->is16;
}

bool ZTSampleManagerImpl::is_stereo(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, false);
	return ZT_SD(p_id)->stereo;
}

// Locks nest: only the first fetches the data, and only the matching last unlock_data writes it
// back. Inner calls share the same buffer.
void ZTSampleManagerImpl::lock_data(ZTSample_ID p_id) {
	ERR_FAIL_COND(!p_id);
	SampleData *sd = ZT_SD(p_id);
	sd->locks++;
	if (sd->locks > 1)
		return;
	AudioServer *server = AudioServer::get_singleton();
	sd->lock_data = server ? server->sample_get_data(sd->rid) : DVector<uint8_t>();
	// A sample whose data the server cannot give (none made) still gets a
	// zeroed buffer of the right size, so a loader writing frames stays in it.
	int64_t want = AudioServer::get_sample_length_bytes(sd->is16 ? AudioServer::SAMPLE_FORMAT_PCM16 : AudioServer::SAMPLE_FORMAT_PCM8, sd->stereo, sd->len);
	if (want > 0 && sd->lock_data.size() != want) {
		sd->lock_data.resize(want);
		DVector<uint8_t>::Write w = sd->lock_data.write();
		memset(w.ptr(), 0, (size_t)want);
	}
	// Held in the record for the whole lock, because lock_ptr is valid only while this write
	// access lives.
	sd->lock_write = sd->lock_data.write();
	sd->lock_ptr = sd->lock_write.ptr();
}

void *ZTSampleManagerImpl::get_data(ZTSample_ID p_id) {
	ERR_FAIL_COND_V(!p_id, nullptr);
	SampleData *sd = ZT_SD(p_id);
	// The pointer exists only between lock_data and unlock_data, so callers must not keep it past
	// the unlock.
	ERR_FAIL_COND_TEXT_RETURNED_V(sd->locks == 0, "sd->locks==0", "0", nullptr);
	return sd->lock_ptr;
}

int16_t ZTSampleManagerImpl::get_data(ZTSample_ID, int, int) {
	ERR_FAIL_V(0);
}

void ZTSampleManagerImpl::set_data(ZTSample_ID, int, int16_t, int) {
	ERR_FAIL();
}

void ZTSampleManagerImpl::unlock_data(ZTSample_ID p_id) {
	ERR_FAIL_COND(!p_id);
	SampleData *sd = ZT_SD(p_id);
	// An unlock without a lock is refused, or the count would go negative and the next lock_data
	// would be miscounted.
	ERR_FAIL_COND_SQUEEZED(sd->locks == 0);
	sd->locks--;
	if (sd->locks > 0)
		return;
	// Write access ends before the array is handed to the server, so nothing is still writing
	// through lock_ptr when the server takes it.
	sd->lock_write = DVector<uint8_t>::Write();
	sd->lock_ptr = nullptr;
	if (AudioServer::get_singleton() && sd->lock_data.size() > 0)
		AudioServer::get_singleton()->sample_set_data(sd->rid, sd->lock_data);
	sd->lock_data = DVector<uint8_t>();
}

void ZTSampleManagerImpl::get_chunk(ZTSample_ID, int, void *, int) {
	ERR_FAIL();
}

// The song resource and its playback.

Ref<EventStreamPlayback> EventStreamZarle::instance_playback() {
	// The playback takes a reference to this stream, because its player works on the song stored
	// inside it.
	return Ref<EventStreamPlayback>(memnew(EventStreamPlaybackZarle(Ref<EventStreamZarle>(this))));
}

String EventStreamZarle::get_stream_name() const {
	return String::utf8(song.get_name());
}

Error EventStreamPlaybackZarle::_play() {
	// Starting from 0 keeps the first _update from seeing a drop in the order and taking it for
	// the song's end. Clearing ended lets a finished playback run again.
	last_order = 0;
	loop_count = 0;
	ended = false;
	player->play_start_song();
	total_usec = 0;
	return OK;
}

void EventStreamPlaybackZarle::_update(AudioMixer *, uint64_t p_usec) {
	if (ended.load(std::memory_order_relaxed))
		return;
	total_usec.fetch_add(p_usec, std::memory_order_relaxed);
	mixer.process_usecs((int)p_usec, volume.load(std::memory_order_relaxed), pitch_scale.load(std::memory_order_relaxed), tempo_scale.load(std::memory_order_relaxed));
	int order = player->get_current_order();
	// The order list normally moves forward, so a lower order than last time means the song has
	// wrapped: going from 7 to 2 counts as one loop, or as the end when looping is off. Any
	// backward jump in the song is treated the same way.
	if (order < last_order) {
		if (loop.load(std::memory_order_relaxed)) {
			loop_count.fetch_add(1, std::memory_order_relaxed);
		} else {
			// The song's end: the voices stop now, the stream is switched
			// off after the server's walk (see `ended`).
			player->play_stop();
			ended.store(true);
		}
	}
	last_order = order;
}

void EventStreamPlaybackZarle::_stop() {
	player->play_stop();
}

// Turns false as soon as _update marks the end, even while the base class still counts the stream
// as playing.
bool EventStreamPlaybackZarle::is_playing() const {
	return EventStreamPlayback::is_playing() && !ended.load();
}

float EventStreamPlaybackZarle::get_pos() const {
	// Time played since _play, not a place in the song: it keeps growing across loops and ignores
	// the tempo scale. 2500000 microseconds read as 2.5.
	return (float)(total_usec.load(std::memory_order_relaxed) * 0.000001);
}

void EventStreamPlaybackZarle::seek_pos(float) {
	WARN_PRINT("seek_pos unimplemented.");
}

void EventStreamPlaybackZarle::set_channel_volume(int p_channel, float p_volume) {
	if (p_channel >= 64)
		return;
	// The player counts 256 as full volume, so 0.5 is stored as 128; get_channel_volume divides by
	// the same 256.
	player->set_channel_global_volume(p_channel, (int)(p_volume * 256));
}

float EventStreamPlaybackZarle::get_channel_volume(int p_channel) const {
	return player->get_channel_global_volume(p_channel) / 256.0f;
}

float EventStreamPlaybackZarle::get_last_note_time(int p_channel) const {
	int64_t usec = player->get_channel_last_note_time_usec(p_channel);
	// A negative time from the player is a marker, not a duration, so it is returned as exactly -1
	// instead of being scaled towards 0.
	return usec < 0 ? -1.0f : (float)(usec * 0.000001);
}

EventStreamPlaybackZarle::EventStreamPlaybackZarle(const Ref<EventStreamZarle> &p_stream)
    : mixer(_get_mixer()),
      stream(p_stream) {
	// The player gets plain pointers to the mixer member and to the song inside the stream, so
	// both must outlive it.
	player = memnew(ZTPlayer(&mixer, &stream->song));
}

EventStreamPlaybackZarle::~EventStreamPlaybackZarle() {
	// The mixing thread is done with this playback before the player goes.
	_release_stream();
	// Stopped while mixer and song are both still there; the reference to the stream goes last, as
	// it may be what keeps the song alive.
	player->play_stop();
	memdelete(player);
	stream.unref();
}

// The resource loader.

RES ResourceFormatLoaderZarle::load(const String &p_path, const String &, Error *r_error) {
	// Failure is assumed from the start, so each early return reports it; only a fully loaded song
	// changes it to OK.
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	String ext = p_path.extension().to_lower();
	// Declared before the loader, which keeps a pointer to it. Its destructor closes the file on
	// every way out.
	ZTFileAccessWrapperImpl file;
	ZTLoader *loader = nullptr;
	if (ext == "it")
		loader = memnew(ZTLoader_IT(&file));
	else if (ext == "xm")
		loader = memnew(ZTLoader_XM(&file));
	else if (ext == "s3m")
		loader = memnew(ZTLoader_S3M(&file));
	else if (ext == "mod")
		loader = memnew(ZTLoader_MOD(&file));
	else
		return RES();

	Ref<EventStreamZarle> stream = memnew(EventStreamZarle);
	// Owns the bytes that get_data points to, so it has to live until load_song returns.
	CharString path = p_path.utf8();
	ZTLoader::Error err = loader->load_song(path.get_data(), &stream->song, false);
	// Deleted before the result is checked, so a failed load does not leak it; the half-filled
	// stream is then released by its Ref.
	memdelete(loader);
	ERR_FAIL_COND_TEXT_RETURNED_V(err != ZTLoader::FILE_OK, "err!=ZTLoader::FILE_OK", "RES()", RES());
	if (r_error)
		*r_error = OK;
	return stream;
}

void ResourceFormatLoaderZarle::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("it");
	p_extensions->push_back("xm");
	p_extensions->push_back("s3m");
	p_extensions->push_back("mod");
}

bool ResourceFormatLoaderZarle::handles_type(const String &p_type) const {
	return p_type == "EventStreamZarle" || p_type == "EventStream";
}

// The extensions here, in get_recognized_extensions and in load must agree: a new format has to be
// added to all three.
String ResourceFormatLoaderZarle::get_resource_type(const String &p_path) const {
	String ext = p_path.extension().to_lower();
	if (ext == "it" || ext == "s3m" || ext == "xm" || ext == "mod")
		return "EventStreamZarle";
	return "";
}

// The module.

static ZTSampleManagerImpl *zarle_sample_manager = nullptr;
static ResourceFormatLoaderZarle *zarle_resource_loader = nullptr;

void initialize_zarle() {
	// Made before the resource loader is registered, so the sample store exists by the time a song
	// can be loaded.
	zarle_sample_manager = memnew(ZTSampleManagerImpl);
	zarle_resource_loader = memnew(ResourceFormatLoaderZarle);
	ObjectTypeDB::register_type<EventStreamZarle>();
	ResourceLoader::add_resource_format_loader(zarle_resource_loader);
}

// The null checks and resets make a repeated call, or one without initialize_zarle, do nothing.
void finalize_zarle() {
	if (zarle_sample_manager)
		memdelete(zarle_sample_manager);
	zarle_sample_manager = nullptr;
	if (zarle_resource_loader) {
		// Out of the registry first, so that nothing can reach it deleted.
		ResourceLoader::remove_resource_format_loader(zarle_resource_loader);
		memdelete(zarle_resource_loader);
	}
	zarle_resource_loader = nullptr;
}
