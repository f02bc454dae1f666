/* What both positional sound servers share: attenuation, the voice
 * settings cache, the stream mix kernel, and the voices, streams and
 * internal stream of PositionalSoundSW. */
#include "servers/spatial_sound/positional_sound_sw.h"

#include "servers/audio/audio_filter_sw.h"

// Inside the span the gain is 1 minus the covered fraction, raised to the exponent. With distance
// 25.75, min 1, max 100 and exponent 1, 24.75 / -99 + 1 gives 0.75.
float positional_distance_attenuation(float p_distance, float p_min, float p_max, float p_exp) {
	if (p_max <= 0.0f)
		return 1.0f;
	/* The curve divides by the span: with none, the source is heard fully up
	 * to its distance and not at all past it. */
	if (p_min == p_max)
		return p_distance <= p_min ? 1.0f : 0.0f;
	// Holding the distance between min and max keeps the base of the power within 0 to 1, so a
	// negative base cannot reach the power.
	const float beyond = p_distance >= p_min ? MIN(p_distance, p_max) - p_min : 0.0f;
	double exponent = p_exp;
	// The lower bound keeps a source at or past max silent: 0 to the power 0 would be 1, while 0
	// to the power 0.001 is 0.
	if (exponent < 0.001)
		exponent = 0.001;
	if (exponent > 16.0)
		exponent = 16.0;
	return (float)positional_pow(beyond / (p_min - p_max) + 1.0, exponent);
}

int32_t positional_round(double p_value) {
	double r = p_value > 0.0 ? p_value + 0.5 : p_value - 0.5;
	// The negated test also lets NaN in, as NaN fails every ordered comparison; r != r then tells
	// it apart and gives 0.
	if (!(r > -2147483648.0))
		return r != r ? 0 : INT32_MIN;
	if (r >= 2147483647.0)
		return INT32_MAX;
	return (int32_t)r;
}

/* A NaN on either side reads as unchanged, so a broken parameter does not
 * resend every frame. */
static inline bool _changed(float p_value, float p_last) {
	return p_value < p_last || p_value > p_last;
}

// _steer forces the send when it has just started a sample, since the cache describes the previous
// one. After that, a source that stands still costs comparisons and no calls.
void positional_send_voice(AudioServer *p_audio, RID p_voice, const PositionalVoiceSettings &p_settings, bool p_force, PositionalVoiceCache *r_cache) {
	const PositionalVoiceSettings &s = p_settings;
	PositionalVoiceCache &c = *r_cache;
	if (p_force || _changed(s.volume, c.volume))
		p_audio->voice_set_volume(p_voice, s.volume);
	if (p_force || s.mix_rate != c.mix_rate)
		p_audio->voice_set_mix_rate(p_voice, s.mix_rate);
	// One call carries both filter values, so a change in either sends the pair; pan and reverb
	// work the same way.
	if (p_force || _changed(s.filter_gain, c.filter_gain) || _changed(s.filter_cutoff, c.filter_cutoff))
		p_audio->voice_set_filter(p_voice, AudioServer::FILTER_HIGH_SHELF, s.filter_cutoff, 1.0f, s.filter_gain);
	if (p_force || _changed(s.pan[0], c.pan[0]) || _changed(s.pan[1], c.pan[1]) || _changed(s.pan[2], c.pan[2]))
		p_audio->voice_set_pan(p_voice, s.pan[0], s.pan[1], s.pan[2]);
	if (p_force || s.reverb_room != c.reverb_room || _changed(s.reverb_send, c.reverb_send))
		p_audio->voice_set_reverb(p_voice, s.reverb_room, s.reverb_send);

	c.mix_rate = s.mix_rate;
	c.volume = s.volume;
	c.filter_gain = s.filter_gain;
	c.filter_cutoff = s.filter_cutoff;
	for (int i = 0; i < 3; i++)
		c.pan[i] = s.pan[i];
	c.reverb_room = s.reverb_room;
	c.reverb_send = s.reverb_send;
}

// set_audio_stream calls this when it attaches a stream; otherwise the last samples of the
// previous stream would ring into the first ones of the new.
void PositionalStreamData::clear_filter_state() {
	for (FilterState &f : filter_state)
		f = FilterState();
}

/* One chunk of one source: the input of each output channel, filtered with
 * that channel's history, scaled in 16.16 and added. */
template <int IN, int OUT>
static void _mix_chunk(const int32_t *p_in, int32_t *p_out, int p_frames, const AudioFilterSW::Coeffs &p_c, const int32_t *p_gains, PositionalStreamData::FilterState *p_state) {
	// The history is worked on in a local copy and written back after the loop, so the next chunk
	// continues the filter without a break.
	PositionalStreamData::FilterState st[OUT];
	for (int k = 0; k < OUT; k++)
		st[k] = p_state[k];
	for (int i = 0; i < p_frames; i++) {
		const int32_t *frame = p_in + i * IN;
		// The sums are made through an unsigned view because signed overflow is undefined, while
		// unsigned addition wraps.
		uint32_t *out = (uint32_t *)(p_out + i * OUT);
		for (int k = 0; k < OUT; k++) {
			int32_t v;
			// Mono feeds all outputs. Stereo repeats, so outputs 0 and 2 take channel 0, and 1 and
			// 3 take channel 1. Four channels into two average k with k + 2. IN and OUT are
			// template constants, so the choice is fixed for each instance.
			if (IN == 1)
				v = frame[0];
			else if (IN == 2)
				v = frame[k & 1];
			else if (OUT == 4)
				v = frame[k];
			else
				v = (int32_t)((uint32_t)frame[k] + (uint32_t)frame[k + 2]) >> 1;
			const float x = (float)v;
			PositionalStreamData::FilterState &f = st[k];
			// A second-order filter step: the b terms weigh the current and two past inputs, the a
			// terms two past outputs. The feedback is added, so a1 and a2 must arrive with their
			// sign already applied.
			const float y = p_c.b0 * x + p_c.b1 * f.x1 + p_c.b2 * f.x2 + p_c.a1 * f.y1 + p_c.a2 * f.y2;
			// The older values have to be shifted before the newer ones are overwritten, or both
			// slots would hold the same sample.
			f.y2 = f.y1;
			f.x2 = f.x1;
			f.x1 = x;
			f.y1 = y;
			// Dropping the low 16 bits first makes room for the 16.16 gain. A sample of 1073741824
			// becomes 16384; times 32768 (gain 0.5) that is 536870912, half the input at the
			// original scale.
			out[k] += (uint32_t)p_gains[k] * (uint32_t)(positional_round(y) >> 16);
		}
	}
	for (int k = 0; k < OUT; k++)
		p_state[k] = st[k];
}

// Turns the runtime output width into a template argument. Whatever is not 2 is mixed as 4, which
// relies on the width check in positional_mix_stream.
template <int IN>
static void _mix_chunk_to(int p_output_channels, const int32_t *p_in, int32_t *p_out, int p_frames, const AudioFilterSW::Coeffs &p_c, const int32_t *p_gains, PositionalStreamData::FilterState *p_state) {
	if (p_output_channels == 2)
		_mix_chunk<IN, 2>(p_in, p_out, p_frames, p_c, p_gains, p_state);
	else
		_mix_chunk<IN, 4>(p_in, p_out, p_frames, p_c, p_gains, p_state);
}

// The settings are loaded once per call, so filter and gains stay constant over all its chunks.
// The loads are relaxed and independent: one call may pair a new pan with a volume from the update
// before.
bool positional_mix_stream(AudioServer::AudioStream *p_stream, PositionalStreamData *p_data, int p_mix_rate, int32_t *p_scratch, int32_t *p_buffer, int p_frames, int p_output_channels) {
	const int channels = p_stream->get_channel_count();
	if (channels != 1 && channels != 2 && channels != 4)
		return false;
	if (p_output_channels != 2 && p_output_channels != 4)
		return false;

	// One set of coefficients serves all channels; the history in filter_state is what differs
	// between them.
	AudioFilterSW filter;
	filter.set_sampling_rate((float)p_mix_rate);
	filter.set_cutoff(p_data->filter_cutoff.load(std::memory_order_relaxed));
	filter.set_gain(p_data->filter_gain.load(std::memory_order_relaxed));
	filter.set_resonance(1.0f);
	filter.set_mode(AudioFilterSW::MODE_HIGHSHELF);
	filter.set_stages(1);
	AudioFilterSW::Coeffs coeffs;
	filter.prepare_coefficients(&coeffs);

	// 65536 is 1.0 in 16.16, so g is the overall gain before panning splits it.
	const double g = 65536.0 * p_data->volume.load(std::memory_order_relaxed);
	int32_t gains[4] = {};
	if (p_output_channels == 2) {
		// Maps pan from -1..1 to 0..1 and splits the gain linearly. A pan_x of 0.5 at volume 1
		// gives p = 0.75 and gains of 16384 and 49152, which add up to 65536.
		const double p = (p_data->pan_x.load(std::memory_order_relaxed) + 1.0) * 0.5;
		gains[0] = positional_round((1.0 - p) * g);
		gains[1] = positional_round(p * g);
	} else {
		// Four outputs split the gain along both axes: 0 and 1 share the low pan_y side, 2 and 3
		// the high one. Centred at volume 1, each gets 16384.
		const double px = (p_data->pan_x.load(std::memory_order_relaxed) + 1.0) * 0.5;
		const double py = (p_data->pan_y.load(std::memory_order_relaxed) + 1.0) * 0.5;
		gains[0] = positional_round((1.0 - py) * (1.0 - px) * g);
		gains[1] = positional_round(px * (1.0 - py) * g);
		gains[2] = positional_round(py * (1.0 - px) * g);
		gains[3] = positional_round(px * py * g);
	}

	int32_t *out = p_buffer;
	// The scratch holds one chunk, so longer requests are cut: 10000 frames are pulled as 4096,
	// 4096 and 1808.
	for (int remaining = p_frames; remaining > 0;) {
		const int n = MIN(remaining, (int)POSITIONAL_MIX_CHUNK_FRAMES);
		// A stream that wrote nothing (a paused player) adds nothing: the
		// scratch still holds what it wrote before.
		if (p_stream->mix(p_scratch, n)) {
			switch (channels) {
				case 1:
					_mix_chunk_to<1>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
					break;
				case 2:
					_mix_chunk_to<2>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
					break;
				default:
					_mix_chunk_to<4>(p_output_channels, p_scratch, out, n, coeffs, gains, p_data->filter_state);
					break;
			}
		}
		// The output advances even when the stream wrote nothing, so that later chunks still land
		// at their own place in time.
		out += n * p_output_channels;
		remaining -= n;
	}
	// True says that the channel counts were accepted, not that anything was heard.
	return true;
}

// Voices and sources.

PositionalVoice::PositionalVoice() {
	// Without an audio server the RID stays invalid, which the destructor checks before freeing.
	if (AudioServer::get_singleton())
		voice_rid = AudioServer::get_singleton()->voice_create();
}

PositionalVoice::~PositionalVoice() {
	if (AudioServer::get_singleton() && voice_rid.is_valid())
		AudioServer::get_singleton()->free(voice_rid);
}

PositionalSource::PositionalSource() {
	voices.push_back(memnew(PositionalVoice));
}

// Entries in active_voices point at the source and index its voices, so forget_source has to run
// before this. The stream is not deleted here; the source only borrows it.
PositionalSource::~PositionalSource() {
	for (int i = 0; i < voices.size(); i++)
		memdelete(voices[i]);
}

// The voices a server steers.

int PositionalSoundSW::clip_polyphony(int p_voice_count) {
	if (p_voice_count > MAX_POLYPHONY) {
		ERR_PRINT("Voices will be clipped to 32");
		return MAX_POLYPHONY;
	}
	return p_voice_count;
}

// Works in both directions: from 4 to 2 voices, 2 and 3 are unlisted and deleted; from 2 to 4, two
// new ones are made and the existing voices play on.
void PositionalSoundSW::set_polyphony(PositionalSource *p_source, int p_voice_count) {
	const int old_count = p_source->voices.size();
	for (int i = p_voice_count; i < old_count; i++) {
		// The entry must go before the voice does, since update looks voices up by the index
		// stored in the entry.
		active_voices.erase(ActiveVoice(p_source, i));
		memdelete(p_source->voices[i]);
	}
	p_source->voices.resize(p_voice_count);
	// Slots added by resize hold no voice yet and have to be filled before anything reads them.
	for (int i = old_count; i < p_voice_count; i++)
		p_source->voices.set(i, memnew(PositionalVoice));
}

// Only records the request and lists the voice; the sample starts in _steer at the next update.
// Returns the voice chosen, or -1 on a bad index.
int PositionalSoundSW::play_sample(PositionalSource *p_source, RID p_sample, int p_mix_rate, int p_voice) {
	int to_play = p_voice;
	if (to_play == -2) { // SOURCE_NEXT_VOICE of both interfaces
		// Takes voices in turn after the last one used. The wrap also covers a polyphony lowered
		// since: last_voice 3 with 2 voices left gives 4, and so voice 0.
		to_play = p_source->last_voice + 1;
		if (to_play >= p_source->voices.size())
			to_play = 0;
	}
	// Checked after the turn is resolved, so it also catches other negative indices and a source
	// with no voices.
	ERR_FAIL_INDEX_TEXT_V(to_play, p_source->voices.size(), "to_play", "source->voices.size()", -1);
	PositionalVoice *v = p_source->voices[to_play];
	v->restart = true;
	v->sample_rid = p_sample;
	v->sample_mix_rate = p_mix_rate;
	// Both scales return to neutral with each sample, so a caller must set them after play_sample,
	// not before. The volume scale is in decibels, hence 0.
	v->pitch_scale = 1.0f;
	v->volume_scale = 0.0f;
	p_source->last_voice = to_play;
	active_voices.insert(ActiveVoice(p_source, to_play));
	return to_play;
}

// The new scale is heard from the next update, where _steer works out the mix rate again.
void PositionalSoundSW::set_voice_pitch_scale(PositionalSource *p_source, int p_voice, float p_pitch_scale) {
	ERR_FAIL_INDEX_TEXT(p_voice, p_source->voices.size(), "p_voice", "source->voices.size()");
	p_source->voices[p_voice]->pitch_scale = p_pitch_scale;
}

void PositionalSoundSW::set_voice_volume_scale_db(PositionalSource *p_source, int p_voice, float p_volume) {
	ERR_FAIL_INDEX_TEXT(p_voice, p_source->voices.size(), "p_voice", "source->voices.size()");
	p_source->voices[p_voice]->volume_scale = p_volume;
}

bool PositionalSoundSW::is_voice_active(const PositionalSource *p_source, int p_voice) const {
	ERR_FAIL_INDEX_TEXT_V(p_voice, p_source->voices.size(), "p_voice", "source->voices.size()", false);
	// A requested sample counts as active before the update has started it, so asking right after
	// play_sample gives true.
	return p_source->voices[p_voice]->active || p_source->voices[p_voice]->restart;
}

void PositionalSoundSW::stop_voice(PositionalSource *p_source, int p_voice) {
	ERR_FAIL_INDEX_TEXT(p_voice, p_source->voices.size(), "p_voice", "source->voices.size()");
	PositionalVoice *v = p_source->voices[p_voice];
	if (v->active && AudioServer::get_singleton())
		AudioServer::get_singleton()->voice_stop(v->voice_rid);
	v->active = false;
	v->restart = false;
	// The entry has to go along with the flags, because update reports a listed voice that has
	// neither of them set.
	active_voices.erase(ActiveVoice(p_source, p_voice));
}

/* The driver lock keeps the mixing thread out, the mutex the stream thread;
 * they are taken in the engine's lock order. A stream wider than the
 * internal buffer's four channels is refused before anything pulls it. */
void PositionalSoundSW::set_audio_stream(PositionalSource *p_source, AudioServer::AudioStream *p_stream) {
	// Tested before any lock is taken, as the macro returns at once. A null stream passes and
	// means detach.
	ERR_FAIL_COND(p_stream && p_stream->get_channel_count() > INTERNAL_BUFFER_MAX_CHANNELS);
	AudioServer *audio = AudioServer::get_singleton();
	if (audio)
		audio->lock();
	mutex.lock();
	// The pointer and the two sets change while both locks are held, so neither thread meets a
	// listed source whose stream is null.
	p_source->stream = p_stream;
	if (p_stream) {
		// These are sets, so replacing one stream with another leaves a single entry for the
		// source.
		streaming_sources.insert(p_source);
		active_voices.insert(ActiveVoice(p_source, VOICE_IS_STREAM));
		p_source->stream_data.clear_filter_state();
		p_stream->set_mix_rate(audio ? audio->get_default_mix_rate() : 44100);
	} else {
		streaming_sources.erase(p_source);
		active_voices.erase(ActiveVoice(p_source, VOICE_IS_STREAM));
	}
	if (audio)
		audio->unlock();
	mutex.unlock();
}

void PositionalSoundSW::forget_source(PositionalSource *p_source) {
	// Covers sample voices only; the stream entry is removed by set_audio_stream with null, which
	// must have come first.
	for (int i = 0; i < p_source->voices.size(); i++)
		active_voices.erase(ActiveVoice(p_source, i));
}

/* False when the entry is to leave the list. */
bool PositionalSoundSW::_steer(const ActiveVoice &p_entry, const PositionalHearing &p_hearing) {
	const PositionalHearing &h = p_hearing;
	PositionalSource *s = p_entry.source;
	// A stream has no audio-server voice: its settings are stored for positional_mix_stream to
	// read at its next call. Pitch and reverb are not applied to it.
	if (p_entry.voice == VOICE_IS_STREAM) {
		PositionalStreamData &d = s->stream_data;
		d.pan_x.store(h.pan[0], std::memory_order_relaxed);
		d.pan_y.store(h.pan[1], std::memory_order_relaxed);
		d.pan_z.store(h.pan[2], std::memory_order_relaxed);
		d.volume.store((float)(positional_db2linear(h.source_volume_db) * h.volume), std::memory_order_relaxed);
		d.filter_gain.store(h.filter_gain, std::memory_order_relaxed);
		d.filter_cutoff.store(h.filter_cutoff, std::memory_order_relaxed);
		return s->stream != nullptr;
	}

	PositionalVoice *v = s->voices[p_entry.voice];
	AudioServer *audio = AudioServer::get_singleton();
	// The sample is started before its settings are sent; restart stays set until then because it
	// also forces the full send below.
	if (v->restart)
		audio->voice_play(v->voice_rid, v->sample_rid);
	// Multiplying linear gains adds the decibels: -6 dB on the source and -6 dB on the voice give
	// about 0.25.
	const float kv = (float)(positional_db2linear(h.source_volume_db) * positional_db2linear(v->volume_scale));
	PositionalVoiceSettings settings;
	settings.volume = h.volume * kv;
	/* A NaN or a rate past int's range (from a wild pitch) has no int value:
	 * the first is refused below, the second is held at the top. */
	const float rate = ((h.room_pitch * v->pitch_scale) * (h.source_pitch_scale * (float)v->sample_mix_rate)) * h.listener_pitch;
	// 2147483520 is the largest float below 2^31; INT32_MAX itself would round up to 2^31 as a
	// float.
	settings.mix_rate = rate >= 2147483520.0f ? INT32_MAX : (rate > -2147483648.0f ? (int)rate : 0);
	// Rates between 0 and 1 truncate to 0 and are refused too. Returning false makes _retire clear
	// the flags and unlist the voice.
	if (settings.mix_rate < 1) {
		ERR_PRINT("Invalid mix rate for voice (0) check for invalid pitch_scale param.");
		if (stop_refused_voices && (v->restart || v->active))
			audio->voice_stop(v->voice_rid);
		return false;
	}
	settings.filter_gain = h.filter_gain;
	settings.filter_cutoff = h.filter_cutoff;
	for (int i = 0; i < 3; i++)
		settings.pan[i] = h.pan[i];
	settings.reverb_room = h.reverb_room;
	// The hearing's send is scaled by kv, so the reverb follows the source's and the voice's own
	// volume.
	settings.reverb_send = kv * h.reverb_send;
	positional_send_voice(audio, v->voice_rid, settings, v->restart, &v->last);
	v->restart = false;
	v->active = true;
	// Asked after sending, so a sample that has ended is retired in the same update.
	return audio->voice_is_active(v->voice_rid);
}

// Runs after update has finished its walk, since erasing an entry during it would remove the
// element being stepped from. Stream entries have no voice flags to clear.
void PositionalSoundSW::_retire(const List<ActiveVoice> &p_retire) {
	for (const List<ActiveVoice>::Element *E = p_retire.front(); E; E = E->next()) {
		const ActiveVoice &entry = E->get();
		if (entry.voice >= 0) {
			entry.source->voices[entry.voice]->active = false;
			entry.source->voices[entry.voice]->restart = false;
		}
		active_voices.erase(entry);
	}
}

// The internal stream.

void PositionalSoundSW::init() {
	// Room for one chunk at the widest layout, 4096 * 4 = 16384 values. Buffer, channel count and
	// owner are set before the stream is activated, as the mixing thread may call in from then on.
	internal_buffer = memnew_arr(int32_t, (size_t)INTERNAL_BUFFER_SIZE * INTERNAL_BUFFER_MAX_CHANNELS);
	AudioServer *audio = AudioServer::get_singleton();
	internal_buffer_channels = audio ? audio->get_default_channel_count() : 2;
	internal_audio_stream = memnew(InternalAudioStream);
	internal_audio_stream->owner = this;
	if (audio) {
		internal_audio_stream_rid = audio->audio_stream_create(internal_audio_stream);
		audio->stream_set_active(internal_audio_stream_rid, true);
	}
}

void PositionalSoundSW::finish_stream() {
	AudioServer *audio = AudioServer::get_singleton();
	// The audio server has to let go of the stream before the object is deleted. Clearing the RID
	// and the pointer makes a second call do nothing.
	if (audio && internal_audio_stream_rid.is_valid())
		audio->free(internal_audio_stream_rid);
	internal_audio_stream_rid = RID();
	if (internal_audio_stream)
		memdelete(internal_audio_stream);
	internal_audio_stream = nullptr;
}

void PositionalSoundSW::release_buffer() {
	if (internal_buffer)
		memdelete_arr(internal_buffer);
	internal_buffer = nullptr;
}

int PositionalSoundSW::InternalAudioStream::get_channel_count() const {
	return AudioServer::get_singleton()->get_default_channel_count();
}

// Nothing to store: internal_buffer_mix asks the audio server for the rate at each call.
void PositionalSoundSW::InternalAudioStream::set_mix_rate(int) {
}

bool PositionalSoundSW::InternalAudioStream::mix(int32_t *p_buffer, int p_frames) {
	return owner->internal_buffer_mix(p_buffer, p_frames);
}

void PositionalSoundSW::InternalAudioStream::update() {
	owner->update_sources();
}

/* The stream thread: under the mutex, which set_audio_stream also holds
 * while it changes the set. */
void PositionalSoundSW::update_sources() {
	mutex.lock();
	for (Set<PositionalSource *>::Element *E = streaming_sources.front(); E; E = E->next()) {
		PositionalSource *s = E->get();
		ERR_CONTINUE(!s->stream);
		s->stream->update();
	}
	mutex.unlock();
}

/* The mixing thread, under the driver lock. Every source adds into the same
 * window, cleared once, so all of them are heard. */
bool PositionalSoundSW::internal_buffer_mix(int32_t *p_buffer, int p_frames) {
	// False leaves p_buffer untouched; with sources listed the answer is true, even if they are
	// all paused and the window stays silent.
	if (streaming_sources.empty())
		return false;
	zeromem(p_buffer, (size_t)p_frames * internal_buffer_channels * sizeof(int32_t));
	const int mix_rate = AudioServer::get_singleton()->get_default_mix_rate();
	for (Set<PositionalSource *>::Element *E = streaming_sources.front(); E; E = E->next()) {
		PositionalSource *s = E->get();
		ERR_CONTINUE(!s->stream);
		ERR_CONTINUE(s->stream->get_channel_count() > INTERNAL_BUFFER_MAX_CHANNELS);
		// internal_buffer is scratch shared by all sources, which works because they are mixed one
		// after another. A stream refused for its channel count adds nothing and the loop goes on.
		positional_mix_stream(s->stream, &s->stream_data, mix_rate, internal_buffer, p_buffer, p_frames, internal_buffer_channels);
	}
	return true;
}
