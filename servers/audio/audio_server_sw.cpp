/* The software audio server: samples forwarded to the store, voices that
 * reach their mixer channel through the command ring, streams mixed or
 * advanced by the mixing step, the stream thread that refreshes streams
 * every 5 ms, and the mixing step itself (driver_process), which runs on the
 * driver's thread under the driver lock and allocates nothing. */
#include "servers/audio/audio_server_sw.h"

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "servers/audio/audio_driver_sw.h"

typedef AudioServer AS;

// Const because the locked getters use it too. With no driver there is no driver thread to
// exclude, so both helpers do nothing; the singleton must stay the same between a lock and its
// unlock, since each looks it up afresh.
void AudioServerSW::_lock_driver() const {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->lock();
}

void AudioServerSW::_unlock_driver() const {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->unlock();
}

// Reads the settings but builds no mixer: interpolation and use_effects wait here until init
// passes them to the AudioMixerSW constructor.
AudioServerSW::AudioServerSW(SampleManagerSW *p_sample_manager)
    : sample_manager(p_sample_manager) {
	const String interp = GLOBAL_DEF("audio/mixer_interp", "linear");
	if (Globals::get_singleton())
		Globals::get_singleton()->set_custom_property_info("audio/mixer_interp", PropertyInfo(Variant::STRING, "audio/mixer_interp", PROPERTY_HINT_ENUM, "raw,linear,cubic"));
	// Any text other than "raw" or "cubic", a misspelt setting included, ends up as linear.
	if (interp == "raw")
		interpolation = AudioMixerSW::INTERPOLATION_RAW;
	else if (interp == "cubic")
		interpolation = AudioMixerSW::INTERPOLATION_CUBIC;
	else
		interpolation = AudioMixerSW::INTERPOLATION_LINEAR;
	use_effects = GLOBAL_DEF("audio/use_chorus_reverb", true);
	stream_global_volume_scale = (float)GLOBAL_DEF("audio/stream_volume_scale", 1.0);
	fx_global_volume_scale = (float)GLOBAL_DEF("audio/fx_volume_scale", 1.0);
	event_voice_global_volume_scale = (float)GLOBAL_DEF("audio/event_voice_volume_scale", 0.5);
	output_peak = 0;
}

/* The records themselves are the owners' to free; what is still listed is
 * reported by the playing list as it goes. */
AudioServerSW::~AudioServerSW() {
}

// Takes effect at the next init; a mixer that already exists keeps the parameters it was
// constructed with.
void AudioServerSW::set_mixer_params(AudioMixerSW::InterpolationType p_interp, bool p_use_effects) {
	interpolation = p_interp;
	use_effects = p_use_effects;
}

// Null before init and after finish, so callers have to test it.
AudioMixer *AudioServerSW::get_mixer() {
	return mixer;
}

void AudioServerSW::audio_mixer_chunk_callback(int) {}

// Samples: forwarded to the store, the table changes under the driver lock.

RID AudioServerSW::sample_create(SampleFormat p_format, bool p_stereo, int p_frames) {
	_lock_driver();
	RID sample = sample_manager->sample_create(p_format, p_stereo, p_frames);
	_unlock_driver();
	return sample;
}

#define LOCKED_SET(m_name, m_type)                             \
	void AudioServerSW::m_name(RID p_sample, m_type p_value) { \
		_lock_driver();                                        \
		sample_manager->m_name(p_sample, p_value);             \
		_unlock_driver();                                      \
	}
// The value is fetched into a local while the lock is held and returned after the unlock, so the
// driver's thread is not kept waiting for the caller.
#define LOCKED_GET(m_name, m_type)                       \
	m_type AudioServerSW::m_name(RID p_sample) const {   \
		_lock_driver();                                  \
		m_type value = sample_manager->m_name(p_sample); \
		_unlock_driver();                                \
		return value;                                    \
	}

// The getters' enum return type is written AudioServer::SampleLoopFormat because a return type
// stands before the class scope is entered; the setters' parameter comes after AudioServerSW:: and
// needs no prefix.
LOCKED_SET(sample_set_description, const String &)
LOCKED_GET(sample_get_description, String)
LOCKED_SET(sample_set_data, const DVector<uint8_t> &)
LOCKED_GET(sample_get_data, DVector<uint8_t>)
LOCKED_SET(sample_set_mix_rate, int)
LOCKED_GET(sample_get_mix_rate, int)
LOCKED_SET(sample_set_loop_format, SampleLoopFormat)
LOCKED_GET(sample_get_loop_format, AudioServer::SampleLoopFormat)
LOCKED_SET(sample_set_loop_begin, int)
LOCKED_GET(sample_get_loop_begin, int)
LOCKED_SET(sample_set_loop_end, int)
LOCKED_GET(sample_get_loop_end, int)

#undef LOCKED_SET
#undef LOCKED_GET

AudioServer::SampleFormat AudioServerSW::sample_get_format(RID p_sample) const {
	return sample_manager->sample_get_format(p_sample);
}
bool AudioServerSW::sample_is_stereo(RID p_sample) const {
	return sample_manager->sample_is_stereo(p_sample);
}
int AudioServerSW::sample_get_length(RID p_sample) const {
	return sample_manager->sample_get_length(p_sample);
}
const void *AudioServerSW::sample_get_data_ptr(RID p_sample) const {
	return sample_manager->sample_get_data_ptr(p_sample);
}

// Voices: changes travel to the mixing thread through the ring.

RID AudioServerSW::voice_create() {
	// Allocated before the lock is taken, so the mixing thread can be held up by the table
	// insertion but not by the allocator. The table itself needs the lock because _apply_command
	// looks voices up in it.
	Voice *v = memnew(Voice);
	_lock_driver();
	RID rid = voices.make_rid(v);
	_unlock_driver();
	return rid;
}

void AudioServerSW::voice_play(RID p_voice, RID p_sample) {
	Voice *v = voices.get(p_voice);
	ERR_FAIL_COND(!v);
	// Set at once so that voice_is_active answers true before the command has been applied. The
	// mixing thread has the last word: it clears the flag again if the sample is gone or no
	// channel is free.
	v->active = true;
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::COMMAND_PLAY;
	cmd.voice = p_voice;
	cmd.sample = p_sample;
	voice_ring.push_command(cmd);
}

// Starts a command for one voice. The setters below do not check the id; _apply_command drops a
// command whose voice is unknown by the time it is applied.
static VoiceRBSW::Command _voice_command(int p_type, RID p_voice) {
	VoiceRBSW::Command cmd;
	cmd.type = p_type;
	cmd.voice = p_voice;
	return cmd;
}

void AudioServerSW::voice_set_volume(RID p_voice, float p_volume) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_VOLUME, p_voice);
	cmd.volume.volume = p_volume;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_pan(RID p_voice, float p_pan, float p_depth, float p_height) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_PAN, p_voice);
	cmd.pan.pan = p_pan;
	cmd.pan.depth = p_depth;
	cmd.pan.height = p_height;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_filter(RID p_voice, FilterType p_type, float p_cutoff, float p_resonance, float p_gain) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_FILTER, p_voice);
	cmd.filter.filter_type = p_type;
	cmd.filter.cutoff = p_cutoff;
	cmd.filter.resonance = p_resonance;
	cmd.filter.gain = p_gain;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_chorus(RID p_voice, float p_chorus) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_CHORUS, p_voice);
	cmd.chorus.send = p_chorus;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_reverb(RID p_voice, ReverbRoomType p_room_type, float p_reverb) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_REVERB, p_voice);
	cmd.reverb.room = p_room_type;
	cmd.reverb.send = p_reverb;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_mix_rate(RID p_voice, int p_mix_rate) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_MIX_RATE, p_voice);
	cmd.mix_rate.mix_rate = p_mix_rate;
	voice_ring.push_command(cmd);
}
void AudioServerSW::voice_set_positional(RID p_voice, bool p_positional) {
	VoiceRBSW::Command cmd = _voice_command(VoiceRBSW::Command::COMMAND_SET_POSITIONAL, p_voice);
	cmd.positional.positional = p_positional;
	voice_ring.push_command(cmd);
}

/* The getters read the mixer's channel, so a setting shows once the mixing
 * thread has applied it. */
#define VOICE_GET(m_name, m_type, m_mixer_get, m_default)                          \
	m_type AudioServerSW::m_name(RID p_voice) const {                              \
		_lock_driver();                                                            \
		Voice *v = voices.get(p_voice);                                            \
		if (unlikely(!v)) {                                                        \
			_unlock_driver();                                                      \
			ERR_FAIL_COND_V(!v, m_default);                                        \
		}                                                                          \
		m_type value = mixer ? (m_type)mixer->m_mixer_get(v->channel) : m_default; \
		_unlock_driver();                                                          \
		return value;                                                              \
	}

VOICE_GET(voice_get_volume, float, channel_get_volume, 0)
VOICE_GET(voice_get_pan, float, channel_get_pan, 0)
VOICE_GET(voice_get_pan_depth, float, channel_get_pan_depth, 0)
VOICE_GET(voice_get_pan_height, float, channel_get_pan_height, 0)
VOICE_GET(voice_get_filter_cutoff, float, channel_get_filter_cutoff, 0)
VOICE_GET(voice_get_filter_resonance, float, channel_get_filter_resonance, 0)
VOICE_GET(voice_get_chorus, float, channel_get_chorus, 0)
VOICE_GET(voice_get_reverb, float, channel_get_reverb, 0)
VOICE_GET(voice_get_mix_rate, int, channel_get_mix_rate, 0)
VOICE_GET(voice_is_positional, bool, channel_is_positional, 0)

#undef VOICE_GET

AudioServer::FilterType AudioServerSW::voice_get_filter_type(RID p_voice) const {
	_lock_driver();
	Voice *v = voices.get(p_voice);
	if (unlikely(!v)) {
		// ERR_FAIL_COND_V returns from the function, so the lock has to be released before it;
		// otherwise the driver's thread would stay blocked.
		_unlock_driver();
		ERR_FAIL_COND_V(!v, AS::FILTER_NONE);
	}
	FilterType value = mixer ? (FilterType)mixer->channel_get_filter_type(v->channel) : FILTER_NONE;
	_unlock_driver();
	return value;
}

AudioServer::ReverbRoomType AudioServerSW::voice_get_reverb_type(RID p_voice) const {
	_lock_driver();
	Voice *v = voices.get(p_voice);
	if (unlikely(!v)) {
		_unlock_driver();
		ERR_FAIL_COND_V(!v, REVERB_SMALL);
	}
	ReverbRoomType value = mixer ? (ReverbRoomType)mixer->channel_get_reverb_type(v->channel) : REVERB_SMALL;
	_unlock_driver();
	return value;
}

// Travels through the ring like a play, so a play followed by a stop is applied in that order. The
// voice still counts as active until the mixing thread gets to the command.
void AudioServerSW::voice_stop(RID p_voice) {
	voice_ring.push_command(_voice_command(VoiceRBSW::Command::COMMAND_STOP, p_voice));
}

// True from voice_play until the mixing thread applies a stop, fails to start the sample or finds
// the channel finished.
bool AudioServerSW::voice_is_active(RID p_voice) const {
	Voice *v = voices.get(p_voice);
	ERR_FAIL_COND_V(!v, false);
	return v->active;
}

// Streams.

RID AudioServerSW::audio_stream_create(AudioStream *p_stream) {
	// The record refers to the caller's AudioStream without owning it: free deletes the record and
	// leaves the stream object alone. Which of the two pointers is set decides the path: audio
	// streams are mixed by _add_stream, event streams are advanced by _mixer_callback.
	Stream *s = memnew(Stream);
	s->audio_stream = p_stream;
	_lock_driver();
	// The stream learns the output rate before it gets an id, hence before it can be activated and
	// mixed.
	p_stream->set_mix_rate(AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_mix_rate() : 44100);
	RID rid = streams.make_rid(s);
	_unlock_driver();
	return rid;
}

RID AudioServerSW::event_stream_create(EventStream *p_stream) {
	Stream *s = memnew(Stream);
	s->event_stream = p_stream;
	_lock_driver();
	RID rid = streams.make_rid(s);
	_unlock_driver();
	return rid;
}

void AudioServerSW::stream_set_active(RID p_stream, bool p_active) {
	Stream *s = streams.get(p_stream);
	ERR_FAIL_COND(!s);
	// The active list changes under both locks, so holding either is enough to walk it:
	// _update_streams holds server_mutex, the mixing step the driver lock. server_mutex is taken
	// first; taking them the other way round elsewhere could deadlock.
	server_mutex.lock();
	// A repeated call must stop here: a second activation would list the stream twice and lose the
	// first list_element, and a second deactivation would erase a null element.
	if (s->active == p_active) {
		server_mutex.unlock();
		return;
	}
	_lock_driver();
	s->active = p_active;
	if (p_active) {
		s->list_element = active_streams.push_back(s);
	} else {
		active_streams.erase(s->list_element);
		s->list_element = nullptr;
	}
	_unlock_driver();
	server_mutex.unlock();
}

bool AudioServerSW::stream_is_active(RID p_stream) const {
	Stream *s = streams.get(p_stream);
	ERR_FAIL_COND_V(!s, false);
	return s->active;
}

void AudioServerSW::stream_set_volume_scale(RID p_stream, float p_scale) {
	Stream *s = streams.get(p_stream);
	ERR_FAIL_COND(!s);
	// Relaxed order is enough: the scale is a single value that no other data depends on, and
	// _add_stream loads it afresh for each chunk.
	s->volume_scale.store(p_scale, std::memory_order_relaxed);
}

// Despite its name this overload reads the scale back; an unknown id gives 0.
float AudioServerSW::stream_set_volume_scale(RID p_stream) const {
	Stream *s = streams.get(p_stream);
	ERR_FAIL_COND_V(!s, 0);
	return s->volume_scale.load(std::memory_order_relaxed);
}

// Tries the id as a voice, then a stream, then a sample; an id that is none of these is ignored.
void AudioServerSW::free(RID p_id) {
	if (voices.owns(p_id)) {
		// The whole removal is one step under the driver lock, so the mixing step sees the voice
		// either complete or gone. Commands still in the ring for it are dropped later by the
		// ownership test in _apply_command.
		_lock_driver();
		Voice *v = voices.get(p_id);
		if (mixer)
			mixer->channel_free(v->channel);
		voices.free(p_id);
		// The list node lives inside the voice, so it has to be unlinked before the voice is
		// deleted, or the playing list would point into freed memory.
		if (v->playing_item.in_list())
			playing_voices.remove(&v->playing_item);
		memdelete(v);
		_unlock_driver();
	} else if (streams.owns(p_id)) {
		Stream *s = streams.get(p_id);
		// Deactivating takes the stream out of active_streams under both locks, so neither the
		// stream thread nor the mixing step can reach the record once it is deleted.
		if (s->active)
			stream_set_active(p_id, false);
		memdelete(s);
		streams.free(p_id);
	} else if (sample_manager->is_sample(p_id)) {
		_lock_driver();
		sample_manager->free(p_id);
		_unlock_driver();
	}
}

// Lifetime.

void AudioServerSW::init() {
	int latency = GLOBAL_DEF("audio/mixer_latency", 10);
	/* A negative or huge setting would size a chunk from a wrapped product:
	 * the latency stays within a second. */
	if (latency < 1 || latency > 1000) {
		WARN_PRINT("\"audio/mixer_latency\" outside 1..1000 ms; clamped.");
		latency = latency < 1 ? 1 : 1000;
	}
	// The output is stereo whatever the mixer's channel mode: _add_stream folds or spreads each
	// stream it adds into two values per frame.
	buffer_channels = 2;
	chunk_buffer = memnew_arr(int32_t, (size_t)CHUNK_FRAMES * buffer_channels);
	stream_scratch = memnew_arr(int32_t, (size_t)CHUNK_FRAMES * 4);

	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	AudioMixerSW::MixChannels mix_channels = AudioMixerSW::MIX_CHANNELS_2;
	if (driver && (driver->get_output_format() == AudioDriverSW::FORMAT_QUAD || driver->get_output_format() == AudioDriverSW::FORMAT_SURROUND))
		mix_channels = AudioMixerSW::MIX_CHANNELS_4;
	// The 44100 fallback matches audio_stream_create and get_default_mix_rate; if they differed,
	// streams would be resampled for a rate the mixer does not run at.
	const int mix_rate = driver ? driver->get_mix_rate() : 44100;
	mixer = memnew(AudioMixerSW(sample_manager, latency, mix_rate, mix_channels, use_effects, interpolation, _mixer_callback, this));
	// Kept for _mixer_callback, which hands it to the event streams as the time one mixer chunk
	// covers.
	mixer_step_usec = mixer->get_step_usecs();
	output_delay = 0.0;
	// At scale 1, three full-scale streams add up to 0.9 of the output range; a fourth brings the
	// sum to 1.2, which driver_process_chunk clamps.
	stream_base_gain = 0.3f;

	// Started after the buffers, mixer and step length exist, because driver_process may run on
	// the driver's thread from here on.
	if (driver)
		driver->start();

	// Cleared before the thread is created, since its loop tests the flag first; after an earlier
	// finish it would still be true and the thread would end at once.
	stream_thread_exit = false;
	if (stream_thread_enabled)
		stream_thread = Thread::create(_thread_func, this);
}

// The order matters: the stream thread is joined first, the voices are freed while the mixer can
// still release their channels, the driver is stopped, and after that the buffers and mixer its
// thread uses are deleted.
void AudioServerSW::finish() {
	stream_thread_exit = true;
	if (stream_thread) {
		Thread::wait_to_finish(stream_thread);
		memdelete(stream_thread);
		stream_thread = nullptr;
	}
	// Voices a script made and never freed go with the server.
	List<RID> left;
	// The ids are copied into a list of their own because free removes entries from voices during
	// the walk.
	voices.get_owned_list(&left);
	for (List<RID>::Element *E = left.front(); E; E = E->next())
		free(E->get());
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->finish();
	if (chunk_buffer)
		memdelete_arr(chunk_buffer);
	if (stream_scratch)
		memdelete_arr(stream_scratch);
	chunk_buffer = nullptr;
	stream_scratch = nullptr;
	if (mixer)
		memdelete(mixer);
	// From here driver_process writes silence and the voice getters answer their defaults.
	mixer = nullptr;
}

void AudioServerSW::_thread_func(void *p_self) {
	AudioServerSW *self = (AudioServerSW *)p_self;
	Thread::set_name("AudioServerSW");
	// The sleep comes after the update and outside server_mutex, so the period is 5 ms plus the
	// time the updates take, and stream_set_active can get the mutex in between. finish may wait
	// that long for the join.
	while (!self->stream_thread_exit) {
		self->_update_streams(true);
		OS::get_singleton()->delay_usec(5000);
	}
}

void AudioServerSW::_update_streams(bool p_thread) {
	server_mutex.lock();
	for (List<Stream *>::Element *E = active_streams.front(); E;) {
		List<Stream *>::Element *next = E->next();
		Stream *s = E->get();
		// can_update_mt splits the audio streams between two callers: those answering true are
		// refreshed by the stream thread, the others by update on its caller's thread. Event
		// streams have no audio_stream and are passed over.
		if (s->audio_stream && s->audio_stream->can_update_mt() == p_thread)
			s->audio_stream->update();
		E = next;
	}
	server_mutex.unlock();
}

void AudioServerSW::update() {
	_update_streams(false);
}

void AudioServerSW::lock() {
	_lock_driver();
}

void AudioServerSW::unlock() {
	_unlock_driver();
}

int AudioServerSW::get_default_channel_count() const {
	return buffer_channels;
}

int AudioServerSW::get_default_mix_rate() const {
	return AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_mix_rate() : 44100;
}

// Needs no command, unlike the effects scale: _add_stream reads the value for every chunk.
void AudioServerSW::set_stream_global_volume_scale(float p_volume) {
	stream_global_volume_scale.store(p_volume, std::memory_order_relaxed);
}

void AudioServerSW::set_fx_global_volume_scale(float p_volume) {
	// The stored value serves later plays and volume changes; the command makes voices already
	// playing take it up. It is stored first because _apply_command reads the scale from here, so
	// after two quick changes both refreshes apply the later one.
	fx_global_volume_scale.store(p_volume, std::memory_order_relaxed);
	VoiceRBSW::Command cmd;
	cmd.type = VoiceRBSW::Command::COMMAND_REFRESH_FX_VOLUMES;
	cmd.fx_volume.scale = p_volume;
	voice_ring.push_command(cmd);
}

void AudioServerSW::set_event_voice_global_volume_scale(float p_volume) {
	event_voice_global_volume_scale.store(p_volume, std::memory_order_relaxed);
}

float AudioServerSW::get_stream_global_volume_scale() const {
	return stream_global_volume_scale.load(std::memory_order_relaxed);
}

float AudioServerSW::get_fx_global_volume_scale() const {
	return fx_global_volume_scale.load(std::memory_order_relaxed);
}

float AudioServerSW::get_event_voice_global_volume_scale() const {
	return event_voice_global_volume_scale.load(std::memory_order_relaxed);
}

int AudioServerSW::read_output_peak() const {
	int peak = output_peak;
	output_peak = 0;
	return peak;
}

double AudioServerSW::get_mix_time() const {
	return AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_mix_time() : 0.0;
}

// In seconds: the length of the driver's last request plus the latency the driver reports. A
// request of 441 frames at 44100 Hz contributes 0.01.
double AudioServerSW::get_output_delay() const {
	return output_delay + (AudioDriverSW::get_singleton() ? AudioDriverSW::get_singleton()->get_latency() : 0.0);
}

// The mixing step, on the driver's thread under the driver lock.

void AudioServerSW::_mixer_callback(void *p_userdata) {
	AudioServerSW *self = (AudioServerSW *)p_userdata;
	for (List<Stream *>::Element *E = self->active_streams.front(); E; E = E->next()) {
		Stream *s = E->get();
		if (s->active && s->event_stream)
			s->event_stream->update(self->mixer_step_usec);
	}
}

void AudioServerSW::_apply_command(const VoiceRBSW::Command &p_command) {
	typedef VoiceRBSW::Command C;
	const float fx_scale = fx_global_volume_scale.load(std::memory_order_relaxed);
	// Comes before the ownership test because this command names no voice. v->volume holds the
	// unscaled volume, so refreshes do not compound: 0.5 at scale 0.8 gives 0.4, and 0.5 again
	// once the scale returns to 1.
	if (p_command.type == C::COMMAND_REFRESH_FX_VOLUMES) {
		for (SelfList<Voice> *E = playing_voices.first(); E; E = E->next()) {
			Voice *v = E->owner();
			if (v->channel != AudioMixer::INVALID_CHANNEL)
				mixer->channel_set_volume(v->channel, v->volume * fx_scale);
		}
		return;
	}
	// A command carries the id, not a pointer, so a voice freed between push and apply is detected
	// here and its command dropped.
	if (!voices.owns(p_command.voice))
		return;
	Voice *v = voices.get(p_command.voice);
	if (p_command.type == C::COMMAND_PLAY) {
		// A replayed voice gives up its old channel first, so it never holds two.
		if (v->channel != AudioMixer::INVALID_CHANNEL)
			mixer->channel_free(v->channel);
		// The sample may have been freed since voice_play. A voice that was playing stays listed
		// with its freed channel until the sweep at the end of the chunk removes it.
		if (!sample_manager->is_sample(p_command.sample)) {
			v->active = false;
			return;
		}
		v->channel = mixer->channel_alloc(p_command.sample);
		// Each play starts again at volume 1, so a volume meant for it has to be pushed after the
		// play command.
		v->volume = 1.0f;
		mixer->channel_set_volume(v->channel, fx_scale);
		if (v->channel == AudioMixer::INVALID_CHANNEL) {
			v->active = false;
		} else {
			v->active = true;
			// A voice replayed before the sweep is still in the list and must not be linked a
			// second time.
			if (!v->playing_item.in_list())
				playing_voices.add(&v->playing_item);
		}
		return;
	}
	// v->channel keeps the freed id. It no longer names a playing channel, because mixer ids carry
	// a check value beside the channel index.
	if (p_command.type == C::COMMAND_STOP) {
		if (v->channel != AudioMixer::INVALID_CHANNEL) {
			mixer->channel_free(v->channel);
			if (v->playing_item.in_list())
				playing_voices.remove(&v->playing_item);
		}
		v->active = false;
		return;
	}
	// Without a channel the setting is dropped, not remembered for a later play.
	if (v->channel == AudioMixer::INVALID_CHANNEL)
		return;
	switch (p_command.type) {
		case C::COMMAND_SET_VOLUME:
			v->volume = p_command.volume.volume;
			mixer->channel_set_volume(v->channel, v->volume * fx_scale);
			break;
		case C::COMMAND_SET_PAN:
			mixer->channel_set_pan(v->channel, p_command.pan.pan, p_command.pan.depth, p_command.pan.height);
			break;
		case C::COMMAND_SET_FILTER:
			mixer->channel_set_filter(v->channel, (AudioMixer::FilterType)p_command.filter.filter_type, p_command.filter.cutoff, p_command.filter.resonance, p_command.filter.gain);
			break;
		case C::COMMAND_SET_CHORUS:
			mixer->channel_set_chorus(v->channel, p_command.chorus.send);
			break;
		case C::COMMAND_SET_REVERB:
			mixer->channel_set_reverb(v->channel, (AudioMixer::ReverbRoomType)p_command.reverb.room, p_command.reverb.send);
			break;
		case C::COMMAND_SET_MIX_RATE:
			mixer->channel_set_mix_rate(v->channel, p_command.mix_rate.mix_rate);
			break;
		case C::COMMAND_SET_POSITIONAL:
			mixer->channel_set_positional(v->channel, p_command.positional.positional);
			break;
		default:
			break;
	}
}

/* Adds one stream at its gain: 12 fractional bits in the gain, the input
 * shifted down first, sums wrapping in 32 bits. */
void AudioServerSW::_add_stream(Stream *p_stream, int p_frames) {
	const int ch = p_stream->audio_stream->get_channel_count();
	// A stream that is not set up reports 0 channels. When mix answers false the scratch buffer
	// may still hold another stream's audio, so it must not be added.
	if (ch == 0)
		return;
	if (!p_stream->audio_stream->mix(stream_scratch, p_frames))
		return;
	// A scale a script or a stored setting made NaN or huge saturates (NaN
	// gives silence) instead of reaching an undefined conversion.
	const int vol = real_to_int32_saturate((stream_base_gain * stream_global_volume_scale.load(std::memory_order_relaxed)) * (4096.0f * p_stream->volume_scale.load(std::memory_order_relaxed)));
	const int32_t *in = stream_scratch;
	// Unsigned, because a wrapping sum is defined for uint32_t but not for int32_t.
	uint32_t *out = (uint32_t *)chunk_buffer;
	switch (ch) {
		case 1:
			for (int i = 0; i < p_frames; i++) {
				// A 16-bit sample 16384 arrives as 2^30; shifted down by 12 it is 262144, times a
				// gain of 4096 it is 2^30 again, and shifted by 8 it is 4194304, half of the
				// 24-bit range. At that gain the product of a full-scale sample just fills 32
				// bits.
				const uint32_t v = (uint32_t)((int32_t)((uint32_t)vol * (uint32_t)(in[i] >> 12)) >> 8);
				out[i * 2] += v;
				out[i * 2 + 1] += v;
			}
			break;
		case 2:
			for (int i = 0; i < p_frames * 2; i++)
				out[i] += (uint32_t)((int32_t)((uint32_t)vol * (uint32_t)(in[i] >> 12)) >> 8);
			break;
		case 4:
			for (int i = 0; i < p_frames; i++) {
				// Front and rear of one side are averaged: the extra bit in the shift, 13 instead
				// of 12, halves their sum.
				const int32_t l = (int32_t)((uint32_t)in[i * 4] + (uint32_t)in[i * 4 + 2]) >> 13;
				const int32_t r = (int32_t)((uint32_t)in[i * 4 + 1] + (uint32_t)in[i * 4 + 3]) >> 13;
				out[i * 2] += (uint32_t)((int32_t)((uint32_t)vol * (uint32_t)l) >> 8);
				out[i * 2 + 1] += (uint32_t)((int32_t)((uint32_t)vol * (uint32_t)r) >> 8);
			}
			break;
		default:
			break;
	}
}

// Expects at most CHUNK_FRAMES frames, the size of chunk_buffer; driver_process splits longer
// requests.
void AudioServerSW::driver_process_chunk(int p_frames, int32_t *p_buffer) {
	const int values = p_frames * buffer_channels;
	zeromem(chunk_buffer, (size_t)values * sizeof(int32_t));

	// All waiting commands are applied before anything is mixed, so changes take effect at chunk
	// boundaries and a play pushed in time is heard in this chunk.
	while (voice_ring.has_commands())
		_apply_command(voice_ring.pop_command());

	mixer->mix(chunk_buffer, p_frames);

	for (List<Stream *>::Element *E = active_streams.front(); E; E = E->next()) {
		Stream *s = E->get();
		ERR_CONTINUE_TEXT(!s->active, "!E->get()->active");
		if (s->audio_stream)
			_add_stream(s, p_frames);
	}

	// Sweeps out voices whose sample has played to its end or whose channel was freed; this is how
	// voice_is_active turns false without a stop. The next element is fetched first because remove
	// unlinks the current one.
	for (SelfList<Voice> *E = playing_voices.first(); E;) {
		SelfList<Voice> *next = E->next();
		Voice *v = E->owner();
		if (v->channel == AudioMixer::INVALID_CHANNEL || !mixer->channel_is_valid(v->channel)) {
			playing_voices.remove(E);
			v->active = false;
		}
		E = next;
	}

	for (int i = 0; i < values; i++) {
		const int32_t v = chunk_buffer[i];
		// The sums are at 24-bit scale with 8 spare bits above, so overlapping sounds are clipped
		// here once, after all have been added. A sum of 9000000 becomes 8388607 and leaves as
		// 2147483392.
		const int32_t clamped = v < -8388608 ? -8388608 : (v > 8388607 ? 8388607 : v);
		p_buffer[i] = (int32_t)((uint32_t)clamped << 8);
	}
}

// Runs with the driver lock held by the caller; the command, list and mixer accesses below take no
// lock of their own.
void AudioServerSW::driver_process(int p_frames, int32_t *p_buffer) {
	if (!mixer) {
		// Before init and after finish there is nothing to mix.
		if (p_frames > 0)
			zeromem(p_buffer, (size_t)p_frames * 2 * sizeof(int32_t));
		return;
	}
	AudioDriverSW *driver = AudioDriverSW::get_singleton();
	output_delay = driver ? (double)p_frames / (double)driver->get_mix_rate() : 0.0;
	while (p_frames > 0) {
		// A request of two and a half times CHUNK_FRAMES runs as two full chunks and a half one,
		// with the command ring drained before each.
		const int n = p_frames < CHUNK_FRAMES ? p_frames : CHUNK_FRAMES;
		driver_process_chunk(n, p_buffer);
		p_buffer += n * buffer_channels;
		p_frames -= n;
	}
}
