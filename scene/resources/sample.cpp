/* The sample resource over the audio server's sample. The stored "data"
 * dictionary is checked whole before anything changes: a refused dictionary
 * leaves the Sample, and its server sample, as they were. */
#include "scene/resources/sample.h"

#include "core/object_type_db.h"

namespace {

/* The "format" texts of the stored form, by format value. */
const char *const FORMAT_TEXTS[] = { "pcm8", "pcm16", "ima_adpcm" };
// Taken from the array, so an added text extends both the lookup in _set_data and the range check
// in _get_data. A text's position is cast to Format, so the order must follow the enum's values.
const int FORMAT_TEXT_COUNT = sizeof(FORMAT_TEXTS) / sizeof(FORMAT_TEXTS[0]);

// Can be null, which is why each use is tested first; without a server the resource still keeps
// its descriptive values.
AudioServer *audio_server() {
	return AudioServer::get_singleton();
}

} // namespace

void Sample::_free_server_sample() {
	if (!sample_rid.is_valid())
		return;
	if (audio_server())
		audio_server()->free(sample_rid);
	// Cleared even when no server was there to free it, so a second call returns at the first test
	// and can't free the same sample twice.
	sample_rid = RID();
}

void Sample::create(Format p_format, bool p_stereo, int p_length) {
	if (p_length < 1)
		return;
	// Must come before the new sample is stored, because sample_rid is the only handle to the old
	// one.
	_free_server_sample();
	format = p_format;
	stereo = p_stereo;
	length = p_length;
	// Rate and loop go back to the defaults of a new server sample, so values set before create
	// are lost and have to be set again.
	mix_rate = 44100;
	loop_format = LOOP_NONE;
	loop_begin = 0;
	loop_end = 0;
	// Without a server sample_rid stays invalid, and the setters below then only record their
	// values.
	if (audio_server())
		sample_rid = audio_server()->sample_create(AudioServer::SampleFormat(p_format), p_stereo, p_length);
}

// Leaves length, format and stereo alone: they come from create, and are not derived from the
// buffer.
void Sample::set_data(const DVector<uint8_t> &p_buffer) {
	if (sample_rid.is_valid() && audio_server())
		audio_server()->sample_set_data(sample_rid, p_buffer);
}

DVector<uint8_t> Sample::get_data() const {
	if (sample_rid.is_valid() && audio_server())
		return audio_server()->sample_get_data(sample_rid);
	return DVector<uint8_t>();
}

void Sample::set_mix_rate(int p_rate) {
	mix_rate = p_rate;
	// Forwarded only when there is a sample to receive it; the field above is set either way, so
	// get_mix_rate returns the requested rate.
	if (sample_rid.is_valid() && audio_server())
		audio_server()->sample_set_mix_rate(sample_rid, p_rate);
}

void Sample::set_loop_format(LoopFormat p_format) {
	if (sample_rid.is_valid() && audio_server())
		audio_server()->sample_set_loop_format(sample_rid, AudioServer::SampleLoopFormat(p_format));
	loop_format = p_format;
}

void Sample::set_loop_begin(int p_pos) {
	if (sample_rid.is_valid() && audio_server())
		audio_server()->sample_set_loop_begin(sample_rid, p_pos);
	loop_begin = p_pos;
}

void Sample::set_loop_end(int p_pos) {
	if (sample_rid.is_valid() && audio_server())
		audio_server()->sample_set_loop_end(sample_rid, p_pos);
	loop_end = p_pos;
}

void Sample::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("packing"));
	String packing = p_data["packing"];
	// The only packing accepted, and the only one _get_data writes.
	if (packing != "raw")
		ERR_FAIL();
	ERR_FAIL_COND(!p_data.has("stereo"));
	ERR_FAIL_COND(!p_data.has("format"));
	ERR_FAIL_COND(!p_data.has("length"));
	bool new_stereo = p_data["stereo"];
	int new_length = p_data["length"];
	String format_text = p_data["format"];

	// Stays -1 when no text matches, which refuses the dictionary below; "pcm16" matches at
	// position 1 and gives 1.
	int new_format = -1;
	for (int i = 0; i < FORMAT_TEXT_COUNT; i++) {
		if (format_text == FORMAT_TEXTS[i])
			new_format = i;
	}
	if (new_format < 0)
		ERR_FAIL();
	ERR_FAIL_COND(!p_data.has("data"));

	// The bytes must be those the header implies before the server is asked
	// for a sample of that size: a stored length alone never sizes memory.
	// A header of no audio (length below 1) goes with no bytes.
	DVector<uint8_t> bytes = p_data["data"];
	// Computed in 64 bits and compared with the real byte count. A length of 0 implies 0 bytes, so
	// it passes only with an empty array.
	int64_t implied = new_length < 1 ? 0 : AudioServer::get_sample_length_bytes(AudioServer::SampleFormat(new_format), new_stereo, new_length);
	if (implied != bytes.size())
		ERR_FAIL();

	// For a length of 1 or more this replaces the server sample, so the bytes must follow:
	// set_data writes to whichever sample sample_rid names at that moment.
	create(Format(new_format), new_stereo, new_length);
	set_data(bytes);
}

// Writes the keys _set_data requires. Rate and loop are left out, being stored as properties of
// their own. A Sample never created gives length 0 with no bytes, which passes the size check on
// loading.
Dictionary Sample::_get_data() const {
	Dictionary d;
	// create doesn't check its format, so a value outside the table is left out here instead of
	// being read past the end of the array.
	if (format >= 0 && format < FORMAT_TEXT_COUNT)
		d["format"] = FORMAT_TEXTS[format];
	d["stereo"] = stereo;
	d["length"] = length;
	d["packing"] = "raw";
	d["data"] = get_data();
	return d;
}

void Sample::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("smp", "Sample");
}

void Sample::_bind_methods() {
	ObjectTypeDB::bind_method("create", &Sample::create);
	ObjectTypeDB::bind_method("get_format", &Sample::get_format);
	ObjectTypeDB::bind_method("is_stereo", &Sample::is_stereo);
	ObjectTypeDB::bind_method("get_length", &Sample::get_length);
	ObjectTypeDB::bind_method("set_data", &Sample::set_data);
	ObjectTypeDB::bind_method("get_data", &Sample::get_data);
	ObjectTypeDB::bind_method("set_mix_rate", &Sample::set_mix_rate);
	ObjectTypeDB::bind_method("get_mix_rate", &Sample::get_mix_rate);
	ObjectTypeDB::bind_method("set_loop_format", &Sample::set_loop_format);
	ObjectTypeDB::bind_method("get_loop_format", &Sample::get_loop_format);
	ObjectTypeDB::bind_method("set_loop_begin", &Sample::set_loop_begin);
	ObjectTypeDB::bind_method("get_loop_begin", &Sample::get_loop_begin);
	ObjectTypeDB::bind_method("set_loop_end", &Sample::set_loop_end);
	ObjectTypeDB::bind_method("get_loop_end", &Sample::get_loop_end);
	ObjectTypeDB::bind_method("_set_data", &Sample::_set_data);
	ObjectTypeDB::bind_method("_get_data", &Sample::_get_data);

	// Gives "0,999999999,1", shared by both loop positions.
	const String frame_range = String("0,") + itos(999999999) + ",1";
	// Registered ahead of the rate and loop because its setter goes through create: a mix_rate of
	// 22050 applied earlier would be reset to 44100.
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
	// Stereo and length have no setter, since changing either needs a new server sample; they are
	// restored through "data".
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::BOOL, "stereo"), "", "is_stereo");
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::INT, "length", PROPERTY_HINT_RANGE, "0,999999999"), "", "get_length");
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::INT, "mix_rate", PROPERTY_HINT_RANGE, "1,192000,1"), "set_mix_rate", "get_mix_rate");
	// The names are matched to values by position, so their order must follow LoopFormat.
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::INT, "loop_format", PROPERTY_HINT_ENUM, "None,Forward,PingPong"), "set_loop_format", "get_loop_format");
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::INT, "loop_begin", PROPERTY_HINT_RANGE, frame_range), "set_loop_begin", "get_loop_begin");
	ObjectTypeDB::add_property("Sample", PropertyInfo(Variant::INT, "loop_end", PROPERTY_HINT_RANGE, frame_range), "set_loop_end", "get_loop_end");

	BIND_CONSTANT(FORMAT_PCM8);
	BIND_CONSTANT(FORMAT_PCM16);
	BIND_CONSTANT(FORMAT_IMA_ADPCM);
	BIND_CONSTANT(LOOP_NONE);
	BIND_CONSTANT(LOOP_FORWARD);
	BIND_CONSTANT(LOOP_PING_PONG);
}

Sample::~Sample() {
	_free_server_sample();
}
