/* SamplePlayer's voice table, its play and id test, and its stored form. The
 * per-voice operations reach their entry by the id's slot in constant time;
 * play makes three lookups by name and seven audio-server calls. */
#include "scene/audio/sample_player.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

// May return null; each use here tests for that, so the node keeps its own bookkeeping even when
// there is no server to play on.
static AudioServer *audio() {
	return AudioServer::get_singleton();
}

/* Voice */

SamplePlayer::Voice::Voice() {
	// An entry built while there is no server keeps an invalid RID, and nothing creates a server
	// voice for it later. The move assignment and the destructor test the RID for this reason.
	if (audio())
		server_voice = audio()->voice_create();
}

// The member initialisers have already left server_voice invalid, so the assignment finds nothing
// to free and simply takes over the source's voice. The vector needs this to relocate entries when
// it grows, since copying is deleted.
SamplePlayer::Voice::Voice(Voice &&p_from) {
	*this = std::move(p_from);
}

SamplePlayer::Voice &SamplePlayer::Voice::operator=(Voice &&p_from) {
	// Without this test a self-move would free the very voice it is meant to keep.
	if (this == &p_from)
		return *this;
	// The voice being replaced is freed while its old sample is still held; that reference is only
	// overwritten further down.
	if (server_voice.is_valid() && audio())
		audio()->free(server_voice);
	server_voice = p_from.server_voice;
	// The source must give up the RID, or its destructor would free the voice this entry now owns.
	p_from.server_voice = RID();
	stamp = p_from.stamp;
	active = p_from.active;
	base_mix_rate = p_from.base_mix_rate;
	mix_rate = p_from.mix_rate;
	volume = p_from.volume;
	pan = p_from.pan;
	pan_depth = p_from.pan_depth;
	pan_height = p_from.pan_height;
	filter_type = p_from.filter_type;
	filter_cutoff = p_from.filter_cutoff;
	filter_resonance = p_from.filter_resonance;
	filter_gain = p_from.filter_gain;
	chorus_send = p_from.chorus_send;
	reverb_room = p_from.reverb_room;
	reverb_send = p_from.reverb_send;
	sample = p_from.sample;
	p_from.sample = Ref<Sample>();
	return *this;
}

SamplePlayer::Voice::~Voice() {
	// The server voice goes first: it no longer reads the sample held below.
	if (server_voice.is_valid() && audio())
		audio()->free(server_voice);
}

// Returns the entry to an idle state but keeps server_voice, which the next play in this slot
// reuses. A zero stamp makes ids from earlier numbered plays mismatch, so they fail without a
// report.
void SamplePlayer::Voice::clear() {
	stamp = 0;
	active = false;
	mix_rate = 44100;
	volume = 1.0;
	pan = 0;
	pan_depth = 0;
	pan_height = 0;
	filter_type = FILTER_NONE;
	filter_cutoff = 0;
	filter_resonance = 0;
	chorus_send = 0;
	reverb_room = REVERB_HALL;
	reverb_send = 0;
	sample = Ref<Sample>();
}

/* Whole node */

void SamplePlayer::set_sample_library(const Ref<SampleLibrary> &p_library) {
	// Setting the same library again does nothing. A different one leaves sounding voices alone,
	// because each entry holds its own reference to its sample.
	if (library == p_library)
		return;
	library = p_library;
}

void SamplePlayer::set_polyphony(int p_voice_count) {
	// At least one voice is needed because play takes a remainder by the table size. The upper
	// limit makes 0xFFFD the highest slot, so the slot part of INVALID_VOICE_ID, 0xFFFF, lies
	// beyond every possible table.
	ERR_FAIL_COND(p_voice_count <1 || p_voice_count >0xFFFE);
	// Shrinking destroys the entries at the end and frees their server voices, sounding or not;
	// ids for those slots then fail the range test. Growing keeps the existing entries with their
	// stamps, so their ids remain usable.
	voices.resize(p_voice_count);
}

// Combines the library's settings for the sample with the node's defaults, stores the result in
// the next slot, then sends it to the server. The slot is taken even if its voice is still
// sounding, so with a polyphony of 4 a fifth play replaces the first.
SamplePlayer::VoiceID SamplePlayer::play(const String &p_name, bool p_unique) {
	// A missing library is a quiet failure, while an unknown sample name in the next test is
	// reported.
	if (library.is_null())
		return INVALID_VOICE_ID;
	// One interning of the name serves the lookups below.
	const StringName name = p_name;
	ERR_FAIL_COND_TEXT_V(!library->has_sample(name), "!library->has_sample(p_name)", INVALID_VOICE_ID);

	Ref<Sample> sample = library->get_sample(name);
	float lib_db = library->sample_get_volume_db(name);
	float lib_pitch = library->sample_get_pitch_scale(name);

	// Counting before use gives the first play stamp 1, which differs from the 0 of a cleared
	// entry.
	play_counter++;
	// The remainder also brings last_slot back into range after the table shrinks: from slot 7
	// with 4 voices left, (7 + 1) % 4 gives slot 0. On a fresh table of 4 the first play lands in
	// slot 1.
	last_slot = (last_slot + 1) % int(voices.size());
	Voice &v = voices[last_slot];
	v.clear();

	// Pitch factors multiply while decibels add. A 22050 Hz sample with library pitch 2 and
	// default pitch 1 is mixed at 44100; -6 dB in the library and a default of -3 dB give -9 dB, a
	// linear volume of about 0.355.
	float pitch = lib_pitch * defaults.pitch_scale;
	float db = lib_db + defaults.volume_db;
	v.mix_rate = int(float(sample->get_mix_rate()) * pitch);
	// The sample's own rate is kept unscaled, as the reference for set_pitch_scale and
	// get_pitch_scale.
	v.base_mix_rate = sample->get_mix_rate();
	v.stamp = play_counter;
	v.volume = float(Math::db2linear(db));
	v.pan = defaults.pan;
	v.pan_depth = defaults.depth;
	v.pan_height = defaults.height;
	v.filter_type = defaults.filter_type;
	v.filter_cutoff = defaults.filter_cutoff;
	v.filter_resonance = defaults.filter_resonance;
	v.filter_gain = defaults.filter_gain;
	v.chorus_send = defaults.chorus_send;
	v.reverb_room = defaults.reverb_room;
	v.reverb_send = defaults.reverb_send;
	v.sample = sample;

	// Without a server the entry is still filled in and marked active, and a normal id is
	// returned; is_voice_active then answers false.
	AudioServer *as = audio();
	if (as) {
		as->voice_play(v.server_voice, sample->get_rid());
		as->voice_set_mix_rate(v.server_voice, v.mix_rate);
		as->voice_set_volume(v.server_voice, v.volume);
		as->voice_set_pan(v.server_voice, v.pan, v.pan_depth, v.pan_height);
		// The cast carries over the plain number, so FilterType must keep the same values as the
		// server's enumeration; the same holds for the reverb rooms below.
		as->voice_set_filter(v.server_voice, AudioServer::FilterType(v.filter_type), v.filter_cutoff, v.filter_resonance, v.filter_gain);
		as->voice_set_chorus(v.server_voice, v.chorus_send);
		as->voice_set_reverb(v.server_voice, AudioServer::ReverbRoomType(v.reverb_room), v.reverb_send);
	}
	v.active = true;

	// The other voices are stopped only after the new one has started. The new slot is skipped,
	// since it is already marked active and would otherwise be stopped too.
	if (p_unique) {
		for (int i = 0; i < int(voices.size()); i++) {
			if (i != last_slot && voices[i].active)
				_stop_entry(voices[i]);
		}
	}
	// Play number 3 in slot 2 gives 0x00030002. The id test splits it again with the 0xFFFF mask
	// and a shift by 16.
	return (VoiceID(play_counter) << 16) | VoiceID(last_slot);
}

// Stops the server voice before clear drops the sample reference, so the sample is not released
// while the voice may still read it. Unlike stop, it also zeroes the stamp, so old ids fail
// silently.
void SamplePlayer::_stop_entry(Voice &p_voice) {
	if (audio())
		audio()->voice_stop(p_voice.server_voice);
	p_voice.clear();
}

void SamplePlayer::stop_all() {
	for (Voice &v : voices) {
		if (v.active)
			_stop_entry(v);
	}
}

// An entry's active flag means played and not yet stopped; it stays set when a sample runs out by
// itself. The server is therefore asked as well.
bool SamplePlayer::is_active() const {
	if (!audio())
		return false;
	for (const Voice &v : voices) {
		if (v.active && audio()->voice_is_active(v.server_voice))
			return true;
	}
	return false;
}

/* Per voice */

/* The id test that opens every per-voice operation: a slot beyond the table
 * and a stopped voice are reported, an id whose slot a newer play took (or a
 * stop-all cleared) fails silently. It leaves the entry in `v`. */
#define VOICE_TEST(m_fail)                           \
	uint32_t voice = p_voice & 0xFFFF;               \
	ERR_FAIL_COND(voice >= (uint32_t)voices.size()); \
	auto &v = voices[voice];                         \
	if (v.stamp != (p_voice >> 16))                  \
		return;                                      \
	ERR_FAIL_COND(!v.active);

// The same test for getters. Since m_fail is returned in all three failing cases, a result of 0
// can mean either a real value or an unusable id. In the const getters `v` is a const reference.
#define VOICE_TEST_V(m_fail)                                   \
	uint32_t voice = p_voice & 0xFFFF;                         \
	ERR_FAIL_COND_V(voice >= (uint32_t)voices.size(), m_fail); \
	auto &v = voices[voice];                                   \
	if (v.stamp != (p_voice >> 16))                            \
		return m_fail;                                         \
	ERR_FAIL_COND_V(!v.active, m_fail);

void SamplePlayer::stop(VoiceID p_voice) {
	VOICE_TEST();
	if (audio())
		audio()->voice_stop(v.server_voice);
	// The stamp is left in place, so using this id again before the slot is retaken is reported as
	// a stopped voice instead of failing silently.
	v.active = false;
	v.sample = Ref<Sample>();
}

void SamplePlayer::set_mix_rate(VoiceID p_voice, int p_mix_rate) {
	VOICE_TEST();
	// Sets an absolute rate and leaves base_mix_rate alone, so get_pitch_scale follows: 33075 on a
	// 22050 Hz sample reads back as 1.5.
	v.mix_rate = p_mix_rate;
	if (audio())
		audio()->voice_set_mix_rate(v.server_voice, v.mix_rate);
}

void SamplePlayer::set_pitch_scale(VoiceID p_voice, float p_pitch_scale) {
	VOICE_TEST();
	// Scales from the sample's own rate, not the current one, so repeated calls do not build up.
	// It also replaces the library and default pitch that play multiplied in: a scale of 1 returns
	// a 22050 Hz sample to 22050. Fractions of a hertz are cut off.
	v.mix_rate = int(float(v.base_mix_rate) * p_pitch_scale);
	if (audio())
		audio()->voice_set_mix_rate(v.server_voice, v.mix_rate);
}

void SamplePlayer::set_volume(VoiceID p_voice, float p_volume) {
	VOICE_TEST();
	v.volume = p_volume;
	if (audio())
		audio()->voice_set_volume(v.server_voice, v.volume);
}

void SamplePlayer::set_volume_db(VoiceID p_voice, float p_db) {
	VOICE_TEST();
	// The entry stores only linear volume; decibels are converted on the way in here and on the
	// way out in get_volume_db.
	v.volume = float(Math::db2linear(p_db));
	if (audio())
		audio()->voice_set_volume(v.server_voice, v.volume);
}

void SamplePlayer::set_pan(VoiceID p_voice, float p_pan, float p_pan_depth, float p_pan_height) {
	VOICE_TEST();
	// All three values are replaced together. A call giving only the pan resets depth and height
	// to their default argument of 0.
	v.pan = p_pan;
	v.pan_depth = p_pan_depth;
	v.pan_height = p_pan_height;
	if (audio())
		audio()->voice_set_pan(v.server_voice, v.pan, v.pan_depth, v.pan_height);
}

void SamplePlayer::set_filter(VoiceID p_voice, FilterType p_filter, float p_cutoff, float p_resonance, float p_gain) {
	VOICE_TEST();
	v.filter_type = p_filter;
	v.filter_cutoff = p_cutoff;
	v.filter_resonance = p_resonance;
	// Leaving out the gain argument stores 0, not the voice's previous gain.
	v.filter_gain = p_gain;
	if (audio())
		audio()->voice_set_filter(v.server_voice, AudioServer::FilterType(p_filter), p_cutoff, p_resonance, p_gain);
}

void SamplePlayer::set_chorus(VoiceID p_voice, float p_send) {
	VOICE_TEST();
	v.chorus_send = p_send;
	if (audio())
		audio()->voice_set_chorus(v.server_voice, p_send);
}

void SamplePlayer::set_reverb(VoiceID p_voice, ReverbRoomType p_room, float p_send) {
	VOICE_TEST();
	v.reverb_room = p_room;
	v.reverb_send = p_send;
	if (audio())
		audio()->voice_set_reverb(v.server_voice, AudioServer::ReverbRoomType(p_room), p_send);
}

int SamplePlayer::get_mix_rate(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.mix_rate;
}

float SamplePlayer::get_pitch_scale(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	// The effective scale, with library and default pitch included: right after a play with
	// library pitch 1.5 and default pitch 2 it is about 3, up to the rounding of mix_rate.
	return float(v.mix_rate) / float(v.base_mix_rate);
}

float SamplePlayer::get_volume(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.volume;
}

float SamplePlayer::get_volume_db(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return float(Math::linear2db(v.volume));
}

float SamplePlayer::get_pan(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.pan;
}

float SamplePlayer::get_pan_depth(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.pan_depth;
}

float SamplePlayer::get_pan_height(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.pan_height;
}

SamplePlayer::FilterType SamplePlayer::get_filter_type(VoiceID p_voice) const {
	VOICE_TEST_V(FILTER_NONE);
	return v.filter_type;
}

float SamplePlayer::get_filter_cutoff(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.filter_cutoff;
}

float SamplePlayer::get_filter_resonance(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.filter_resonance;
}

float SamplePlayer::get_filter_gain(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.filter_gain;
}

float SamplePlayer::get_chorus(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.chorus_send;
}

SamplePlayer::ReverbRoomType SamplePlayer::get_reverb_room(VoiceID p_voice) const {
	// The failure value is itself a real room type, so it does not show that the id was bad.
	VOICE_TEST_V(REVERB_SMALL);
	return v.reverb_room;
}

float SamplePlayer::get_reverb(VoiceID p_voice) const {
	VOICE_TEST_V(0);
	return v.reverb_send;
}

bool SamplePlayer::is_voice_active(VoiceID p_voice) const {
	// Asks the server, so it turns false when the sample runs out. Asking about a voice ended by
	// stop also gives false, but reports an error.
	VOICE_TEST_V(false);
	return audio() && audio()->voice_is_active(v.server_voice);
}

/* Defaults */

void SamplePlayer::set_default_volume(float p_volume) {
	// The default is kept in decibels so that play can add it to the library's value; a linear 0.5
	// is stored as about -6.02. As with the other defaults, voices already playing are not
	// changed, because play copies the values.
	defaults.volume_db = float(Math::linear2db(p_volume));
}

float SamplePlayer::get_default_volume() const {
	return float(Math::db2linear(defaults.volume_db));
}

void SamplePlayer::set_default_pan(float p_pan, float p_pan_depth, float p_pan_height) {
	defaults.pan = p_pan;
	defaults.depth = p_pan_depth;
	defaults.height = p_pan_height;
}

void SamplePlayer::set_default_filter(FilterType p_filter, float p_cutoff, float p_resonance, float p_gain) {
	defaults.filter_type = p_filter;
	defaults.filter_cutoff = p_cutoff;
	defaults.filter_resonance = p_resonance;
	// Omitting the gain sets the default to 0, replacing the initial 1.0.
	defaults.filter_gain = p_gain;
}

void SamplePlayer::set_default_reverb(ReverbRoomType p_room, float p_send) {
	defaults.reverb_room = p_room;
	defaults.reverb_send = p_send;
}

/* Stored form */

/* The defaults under "default/", in the stored form's order; the two
 * enumerations are ints, the rest floats. */
struct DefaultKey {
	// The part of the property name after "default/", matched exactly by _set and _get.
	const char *key;
	bool is_int;
	// For a float, the minimum, maximum and step; for an enumeration, the choice names, whose
	// position is the stored number. It only describes the property: _set stores values without
	// clamping them.
	const char *hint;
};

// A row's index ties it to the same index in the FIELDS table of _default_real, so both must be
// reordered together. The choice names must follow the enumerators: "Highpass" is fourth and so
// stands for 3, FILTER_HIPASS.
static const DefaultKey DEFAULT_KEYS[] = {
	{ "volume_db", false, "-80,24,0.01" },
	{ "pitch_scale", false, "0.01,48,0.01" },
	{ "pan", false, "-1,1,0.01" },
	{ "depth", false, "-1,1,0.01" },
	{ "height", false, "-1,1,0.01" },
	{ "filter/type", true, "Disabled,Lowpass,Bandpass,Highpass,Notch,Peak,BandLimit,LowShelf,HighShelf" },
	{ "filter/cutoff", false, "20,16384.0,0.01" },
	{ "filter/resonance", false, "0,4,0.01" },
	{ "filter/gain", false, "0,2,0.01" },
	{ "reverb_room", true, "Small,Medium,Large,Hall" },
	{ "reverb_send", false, "0,1,0.01" },
	{ "chorus_send", false, "0,1,0.01" },
};

// The index of the "filter/type" row. It tells the two enumerations apart where _default_real
// gives null; the other one is "reverb_room".
static const int DEFAULT_FILTER_TYPE = 5;
// Catches a row added or removed without changing the count, but not a change of order.
static_assert(sizeof(DEFAULT_KEYS) / sizeof(DEFAULT_KEYS[0]) == SamplePlayer::DEFAULT_KEY_COUNT, "one row per default");

/* The float field of a default key by its index in DEFAULT_KEYS; null for
 * the two enumerations. */
float *SamplePlayer::_default_real(int p_index) {
	// Pointers to members, so one static table serves every node; index 6, for example, selects
	// filter_cutoff in this node's defaults. The index is not checked, and callers must keep it
	// below DEFAULT_KEY_COUNT.
	static float PlayDefaults::*const FIELDS[DEFAULT_KEY_COUNT] = {
		&PlayDefaults::volume_db,
		&PlayDefaults::pitch_scale,
		&PlayDefaults::pan,
		&PlayDefaults::depth,
		&PlayDefaults::height,
		nullptr,
		&PlayDefaults::filter_cutoff,
		&PlayDefaults::filter_resonance,
		&PlayDefaults::filter_gain,
		nullptr,
		&PlayDefaults::reverb_send,
		&PlayDefaults::chorus_send,
	};
	return FIELDS[p_index] ? &(defaults.*FIELDS[p_index]) : nullptr;
}

String SamplePlayer::play_property_hint(const Ref<SampleLibrary> &p_library) {
	String hint;
	if (p_library.is_null())
		return hint;
	List<StringName> names;
	p_library->get_sample_list(&names);
	// A comma goes before each name, so samples "hit" and "step" give ",hit,step", and the list
	// opens with the empty choice.
	for (const List<StringName>::Element *e = names.front(); e; e = e->next())
		hint += "," + String(e->get());
	return hint;
}

// Returns true when the property name belongs to this class, even if the value had no effect, and
// false for names it does not know.
bool SamplePlayer::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "play/play") {
		// With no library the trigger counts as handled, and last_played keeps its earlier value.
		if (library.is_null())
			return true;
		String what = p_value;
		if (what == "")
			stop_all();
		else
			play(what);
		// Records the requested name whether or not play found such a sample; _get hands it back
		// as the property's value.
		last_played = what;
		return true;
	}
	if (name == "config/samples") {
		Ref<SampleLibrary> lib = p_value;
		set_sample_library(lib);
		return true;
	}
	if (name == "config/polyphony") {
		set_polyphony(p_value);
		return true;
	}
	if (!name.begins_with("default/"))
		return false;
	// 8 is the length of "default/", so "default/filter/type" leaves "filter/type".
	String key = name.substr(8, name.length() - 8);
	for (int i = 0; i < DEFAULT_KEY_COUNT; i++) {
		if (key != DEFAULT_KEYS[i].key)
			continue;
		// A non-null pointer means a float default, written in place; null leaves the two
		// enumerations, told apart by index.
		if (float *real = _default_real(i))
			*real = p_value;
		else if (i == DEFAULT_FILTER_TYPE)
			defaults.filter_type = FilterType(int(p_value));
		else
			defaults.reverb_room = ReverbRoomType(int(p_value));
		return true;
	}
	return false;
}

bool SamplePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "play/play") {
		r_ret = last_played;
		return true;
	}
	if (name == "config/polyphony") {
		r_ret = get_polyphony();
		return true;
	}
	if (name == "config/samples") {
		r_ret = library;
		return true;
	}
	if (!name.begins_with("default/"))
		return false;
	String key = name.substr(8, name.length() - 8);
	for (int i = 0; i < DEFAULT_KEY_COUNT; i++) {
		if (key != DEFAULT_KEYS[i].key)
			continue;
		// _default_real is not const because it hands out a writable pointer. Here the pointer is
		// only read, so the node is not changed.
		if (const float *real = const_cast<SamplePlayer *>(this)->_default_real(i))
			r_ret = *real;
		else if (i == DEFAULT_FILTER_TYPE)
			r_ret = int(defaults.filter_type);
		else
			r_ret = int(defaults.reverb_room);
		return true;
	}
	return false;
}

void SamplePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	// The names listed here must match the ones _set and _get compare against. The choices are
	// built from the library held at the time of the call.
	p_list->push_back(PropertyInfo(Variant::STRING, "play/play", PROPERTY_HINT_ENUM, play_property_hint(library), PLAY_PROPERTY_USAGE));
	// The range is a hint for editors only; set_polyphony itself accepts up to 0xFFFE.
	p_list->push_back(PropertyInfo(Variant::INT, "config/polyphony", PROPERTY_HINT_RANGE, "1,256,1"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "config/samples", PROPERTY_HINT_RESOURCE_TYPE, "SampleLibrary"));
	for (const DefaultKey &k : DEFAULT_KEYS)
		p_list->push_back(PropertyInfo(k.is_int ? Variant::INT : Variant::REAL, String("default/") + k.key, k.is_int ? PROPERTY_HINT_ENUM : PROPERTY_HINT_RANGE, k.hint));
}

void SamplePlayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_sample_library", &SamplePlayer::set_sample_library);
	ObjectTypeDB::bind_method("get_sample_library:SampleLibrary", &SamplePlayer::get_sample_library);
	ObjectTypeDB::bind_method("set_polyphony", &SamplePlayer::set_polyphony);
	ObjectTypeDB::bind_method("get_polyphony", &SamplePlayer::get_polyphony);
	// Values after the method pointer are default arguments for the last parameters, here
	// p_unique. They repeat the defaults in the class declaration and must be changed along with
	// them.
	ObjectTypeDB::bind_method("play", &SamplePlayer::play, false);
	ObjectTypeDB::bind_method("stop", &SamplePlayer::stop);
	ObjectTypeDB::bind_method("stop_all", &SamplePlayer::stop_all);
	ObjectTypeDB::bind_method("set_mix_rate", &SamplePlayer::set_mix_rate);
	ObjectTypeDB::bind_method("set_pitch_scale", &SamplePlayer::set_pitch_scale);
	ObjectTypeDB::bind_method("set_volume", &SamplePlayer::set_volume);
	ObjectTypeDB::bind_method("set_volume_db", &SamplePlayer::set_volume_db);
	ObjectTypeDB::bind_method("set_pan", &SamplePlayer::set_pan, 0, 0);
	ObjectTypeDB::bind_method("set_filter", &SamplePlayer::set_filter, 0);
	ObjectTypeDB::bind_method("set_chorus", &SamplePlayer::set_chorus);
	ObjectTypeDB::bind_method("set_reverb", &SamplePlayer::set_reverb);
	ObjectTypeDB::bind_method("get_mix_rate", &SamplePlayer::get_mix_rate);
	ObjectTypeDB::bind_method("get_pitch_scale", &SamplePlayer::get_pitch_scale);
	ObjectTypeDB::bind_method("get_volume", &SamplePlayer::get_volume);
	ObjectTypeDB::bind_method("get_volume_db", &SamplePlayer::get_volume_db);
	ObjectTypeDB::bind_method("get_pan", &SamplePlayer::get_pan);
	ObjectTypeDB::bind_method("get_pan_depth", &SamplePlayer::get_pan_depth);
	ObjectTypeDB::bind_method("get_pan_height", &SamplePlayer::get_pan_height);
	ObjectTypeDB::bind_method("get_filter_type", &SamplePlayer::get_filter_type);
	ObjectTypeDB::bind_method("get_filter_cutoff", &SamplePlayer::get_filter_cutoff);
	ObjectTypeDB::bind_method("get_filter_resonance", &SamplePlayer::get_filter_resonance);
	ObjectTypeDB::bind_method("get_filter_gain", &SamplePlayer::get_filter_gain);
	ObjectTypeDB::bind_method("get_chorus", &SamplePlayer::get_chorus);
	ObjectTypeDB::bind_method("get_reverb_room", &SamplePlayer::get_reverb_room);
	ObjectTypeDB::bind_method("get_reverb", &SamplePlayer::get_reverb);
	ObjectTypeDB::bind_method("set_default_pitch_scale", &SamplePlayer::set_default_pitch_scale);
	ObjectTypeDB::bind_method("set_default_volume", &SamplePlayer::set_default_volume);
	ObjectTypeDB::bind_method("set_default_volume_db", &SamplePlayer::set_default_volume_db);
	ObjectTypeDB::bind_method("set_default_pan", &SamplePlayer::set_default_pan, 0, 0);
	ObjectTypeDB::bind_method("set_default_filter", &SamplePlayer::set_default_filter, 0);
	ObjectTypeDB::bind_method("set_default_chorus", &SamplePlayer::set_default_chorus);
	ObjectTypeDB::bind_method("set_default_reverb", &SamplePlayer::set_default_reverb);
	ObjectTypeDB::bind_method("get_default_pitch_scale", &SamplePlayer::get_default_pitch_scale);
	ObjectTypeDB::bind_method("get_default_volume", &SamplePlayer::get_default_volume);
	ObjectTypeDB::bind_method("get_default_volume_db", &SamplePlayer::get_default_volume_db);
	ObjectTypeDB::bind_method("get_default_pan", &SamplePlayer::get_default_pan);
	ObjectTypeDB::bind_method("get_default_pan_depth", &SamplePlayer::get_default_pan_depth);
	ObjectTypeDB::bind_method("get_default_pan_height", &SamplePlayer::get_default_pan_height);
	ObjectTypeDB::bind_method("get_default_filter_type", &SamplePlayer::get_default_filter_type);
	ObjectTypeDB::bind_method("get_default_filter_cutoff", &SamplePlayer::get_default_filter_cutoff);
	ObjectTypeDB::bind_method("get_default_filter_resonance", &SamplePlayer::get_default_filter_resonance);
	ObjectTypeDB::bind_method("get_default_filter_gain", &SamplePlayer::get_default_filter_gain);
	ObjectTypeDB::bind_method("get_default_chorus", &SamplePlayer::get_default_chorus);
	ObjectTypeDB::bind_method("get_default_reverb_room", &SamplePlayer::get_default_reverb_room);
	ObjectTypeDB::bind_method("get_default_reverb", &SamplePlayer::get_default_reverb);
	ObjectTypeDB::bind_method("is_active", &SamplePlayer::is_active);
	ObjectTypeDB::bind_method("is_voice_active", &SamplePlayer::is_voice_active);

	BIND_CONSTANT(FILTER_NONE);
	BIND_CONSTANT(FILTER_LOWPASS);
	BIND_CONSTANT(FILTER_BANDPASS);
	BIND_CONSTANT(FILTER_HIPASS);
	BIND_CONSTANT(FILTER_NOTCH);
	BIND_CONSTANT(FILTER_PEAK);
	BIND_CONSTANT(FILTER_BANDLIMIT);
	BIND_CONSTANT(FILTER_LOW_SHELF);
	BIND_CONSTANT(FILTER_HIGH_SHELF);
	BIND_CONSTANT(REVERB_SMALL);
	BIND_CONSTANT(REVERB_MEDIUM);
	BIND_CONSTANT(REVERB_LARGE);
	BIND_CONSTANT(REVERB_HALL);
	// Converted to the unsigned 32-bit VoiceID, -1 becomes 0xFFFFFFFF, so a script passing it to a
	// per-voice method fails the range test.
	ObjectTypeDB::bind_integer_constant(get_type_static(), "INVALID_VOICE_ID", -1);
}

SamplePlayer::SamplePlayer() {
	// The table starts with one voice and set_polyphony refuses less, so play always has a slot to
	// take.
	voices.resize(1);
}

SamplePlayer::~SamplePlayer() {
	// Destroying the entries frees their server voices while the node's other members still exist.
	voices.clear();
}
