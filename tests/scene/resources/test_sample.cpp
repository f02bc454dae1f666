// The Sample resource over the software audio server (and the recording
// double where the order of server calls is the point): a new Sample, the
// refused lengths, create's reset and its freeing of the old server sample,
// the setters storing what they were given, the "data" dictionary refused
// whole before the server is asked for anything, its round trip through the
// binary (".smp"), XML and text formats in each sample format, and the class
// record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/sample.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_audio.h"

namespace {

// Puts a Sample through its methods and its property interface, and checks both what it reports
// back and what its audio server received. SoftwareAudio holds real samples that can be read back,
// while AudioServerDouble records calls in server.rec, so order and arguments can be compared.
// Each test declares its server before the Sample that uses it, so the Sample is destroyed first
// and can still free its server sample. The refusal tests take a SampleState before the attempt
// and compare it with a second one afterwards. The dictionaries they write come mostly from
// stored, and bytes and text convert between string literals and byte arrays.
const char *const SOURCE = "scene/resources/sample.cpp";
// The report text of refusals that name no condition; a missing key is reported with its condition
// quoted instead.
const char *const FAILED_REPORT = "Method/Function Failed.";

// The length comes from the std::string, so zero bytes in the middle are copied like the others.
// The array is resized before write() is taken, because indexing the accessor does not grow it.
DVector<uint8_t> bytes(const std::string &p_text) {
	DVector<uint8_t> out;
	out.resize(int(p_text.size()));
	DVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_text.size(); i++)
		w[int(i)] = uint8_t(p_text[i]);
	return out;
}

// The size is passed explicitly since sample data may hold zero bytes: 00 80 7F FF 01 comes back
// as five characters, where a C string would end at the first.
std::string text(const DVector<uint8_t> &p_data) {
	DVector<uint8_t>::Read r = p_data.read();
	return std::string((const char *)r.ptr(), p_data.size());
}

/* Everything a Sample shows, its server sample's bytes included. */
struct SampleState {
	// Plain copies taken when the state is constructed, so a later change to the Sample does not
	// reach an earlier snapshot.
	int format, length, mix_rate, loop_format, loop_begin, loop_end;
	bool stereo;
	// Comparing the RID catches a server sample that was freed and made again, even if the new one
	// has the same contents.
	RID rid;
	std::string data;

	// Must be given a valid Ref, since it calls the getters without a check. A getter added to
	// Sample needs a field here and a term in operator==, or the refusal tests will not notice it
	// changing.
	explicit SampleState(const Ref<Sample> &p_s)
	    : format(p_s->get_format()), length(p_s->get_length()), mix_rate(p_s->get_mix_rate()), loop_format(p_s->get_loop_format()), loop_begin(p_s->get_loop_begin()), loop_end(p_s->get_loop_end()), stereo(p_s->is_stereo()), rid(p_s->get_rid()), data(text(p_s->get_data())) {}
	// The tests wrap this in EXPECT_TRUE, so a failure says that some field differs but not which
	// one.
	bool operator==(const SampleState &p_o) const {
		return format == p_o.format && length == p_o.length && mix_rate == p_o.mix_rate && loop_format == p_o.loop_format && loop_begin == p_o.loop_begin && loop_end == p_o.loop_end && stereo == p_o.stereo && rid == p_o.rid && data == p_o.data;
	}
};

// Builds a dictionary with all five keys and checks nothing, so a row can pair a length with the
// wrong number of bytes. p_data is a Variant so that a row can also store something other than a
// byte array.
Dictionary stored(const char *p_format, bool p_stereo, int p_length, const Variant &p_data) {
	Dictionary d;
	d["packing"] = "raw";
	d["format"] = p_format;
	d["stereo"] = p_stereo;
	d["length"] = p_length;
	d["data"] = p_data;
	return d;
}

// SetUp runs before each test, so when several run in one process the types are registered
// repeatedly. The folder is used by the round trip test.
class SampleTest : public testing::Test {
protected:
	TempFolder tmp{ "sample" };
	void SetUp() override { register_scene_types(); }
};

} // namespace

TEST_F(SampleTest, ANewSampleAndItsOwnDictionary) {
	SoftwareAudio audio;
	Ref<Sample> s = memnew(Sample);
	EXPECT_FALSE(s->get_rid().is_valid());
	EXPECT_EQ(s->get_data().size(), 0);
	EXPECT_EQ(s->get_mix_rate(), 44100);
	EXPECT_EQ(s->get_base_extension(), "smp");

	Dictionary d = s->get("data");
	// With the five keys read below, this count also rules out any extra key.
	EXPECT_EQ(d.size(), 5);
	EXPECT_EQ(String(d["format"]), "pcm8");
	EXPECT_EQ(bool(d["stereo"]), false);
	EXPECT_EQ(int(d["length"]), 0);
	EXPECT_EQ(String(d["packing"]), "raw");
	EXPECT_EQ(d["data"].get_type(), Variant::RAW_ARRAY);
	EXPECT_EQ(DVector<uint8_t>(d["data"]).size(), 0);

	ReportCapture reports;
	// Length 0 with no bytes is accepted here without a report, and no server sample is made for
	// it, so a Sample that was never created can be saved and loaded.
	s->set("data", d);
	EXPECT_TRUE(reports.empty());
	EXPECT_FALSE(s->get_rid().is_valid());
}

TEST_F(SampleTest, CreateRefusesLengthsBelowOneSilently) {
	SoftwareAudio audio;
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM8, false, 3);
	s->set_data(bytes("abc"));
	// Taken after the data is set, so the bytes held by the server are part of what must survive.
	const SampleState before(s);
	for (int length : { 0, -5 }) {
		SCOPED_TRACE(length);
		ReportCapture reports;
		// Format and stereo differ from the existing sample's, so a refusal that came after
		// storing either of them would show in the comparison.
		s->create(Sample::FORMAT_PCM16, true, length);
		EXPECT_TRUE(SampleState(s) == before);
		EXPECT_TRUE(reports.empty());
	}
}

// Each accepted create frees the old server sample before making the new
// one, and resets the rate and the loop the setters stored.
TEST_F(SampleTest, CreateFreesTheOldServerSampleAndResets) {
	AudioServerDouble server;
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM16, true, 10);
	// Copied now because the next create replaces the RID that the Sample holds.
	RID first = s->get_rid();
	ASSERT_TRUE(first.is_valid());
	// These four values all differ from the defaults checked below; otherwise the reset could not
	// be seen.
	s->set_mix_rate(22050);
	s->set_loop_format(Sample::LOOP_FORWARD);
	s->set_loop_begin(2);
	s->set_loop_end(8);
	// Drops the calls made so far, so the list compared below belongs to the second create alone.
	server.rec.calls.clear();

	s->create(Sample::FORMAT_PCM8, false, 5);
	// The exact list also shows that the reset of rate and loop sends no setter calls to the
	// server.
	EXPECT_EQ(server.rec.names(), (std::vector<std::string>{ "free", "sample_create" }));
	EXPECT_EQ(RID(server.rec.calls[0].args[0]), first);
	EXPECT_EQ(server.rec.calls[1].args, (std::vector<Variant>{ int(AudioServer::SAMPLE_FORMAT_PCM8), false, 5 }));
	EXPECT_NE(s->get_rid(), first);
	EXPECT_EQ(s->get_mix_rate(), 44100);
	EXPECT_EQ(s->get_loop_format(), Sample::LOOP_NONE);
	EXPECT_EQ(s->get_loop_begin(), 0);
	EXPECT_EQ(s->get_loop_end(), 0);

	server.rec.calls.clear();
	// This was the last reference, so the Sample is destroyed here and frees its one server
	// sample.
	s.unref();
	EXPECT_EQ(server.rec.names(), (std::vector<std::string>{ "free" }));
}

// The setters forward while there is a server sample and keep what they were
// given whatever the server kept; a format outside the three is passed on.
TEST_F(SampleTest, SettersStoreWhatTheyWereGiven) {
	{
		// The inner scope ends the software server and its Sample before the recording double is
		// constructed, so one audio server exists at a time.
		SoftwareAudio audio;
		Ref<Sample> s = memnew(Sample);
		s->set_mix_rate(8000); // no server sample: only stored
		EXPECT_EQ(s->get_mix_rate(), 8000);
		s->create(Sample::FORMAT_PCM8, false, 100);
		ReportCapture reports;
		// Frame 1000 lies outside the 100 frames. The server reports it, yet the Sample still
		// stores 1000 and returns it.
		s->set_loop_begin(1000);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Index p_pos out of size (s->length)." }));
		EXPECT_EQ(s->get_loop_begin(), 1000);
		s->set_mix_rate(0);
		EXPECT_EQ(s->get_mix_rate(), 0);
		// The two now disagree: the Sample says 0 while the server stays at the 44100 it had from
		// create. Getters on the Sample therefore do not prove what the server uses.
		EXPECT_EQ(audio.server->sample_get_mix_rate(s->get_rid()), 44100);
		s->set_loop_end(500);
		EXPECT_EQ(s->get_loop_end(), 500);
		// The server limits the end to the length, 100, while the Sample keeps the 500 it was
		// given.
		EXPECT_EQ(audio.server->sample_get_loop_end(s->get_rid()), 100);
	}
	AudioServerDouble server;
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::Format(7), false, 4);
	EXPECT_EQ(server.rec.last().args, (std::vector<Variant>{ 7, false, 4 }));
	// Format 7 has no text form, so the dictionary is produced without the "format" key, and
	// writing it back is refused for that missing key.
	Dictionary d = s->get("data");
	EXPECT_FALSE(d.has("format"));
	const SampleState before(s);
	ReportCapture reports;
	s->set("data", d);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' !p_data.has(\"format\") ' is true." }));
	EXPECT_TRUE(SampleState(s) == before);
}

// Every refused dictionary leaves the Sample and its server sample as they
// were, with one report from "_set_data"; the bytes must be exactly those the
// header implies before any server sample is made for it.
TEST_F(SampleTest, RefusedDictionariesChangeNothing) {
	// Eight bytes are exactly 4 mono frames of PCM16, 4 * 2, so each row built on good() has a
	// single thing wrong unless it says otherwise.
	const Variant eight = bytes("12345678");
	auto without = [](Dictionary p_d, const char *p_key) {
		p_d.erase(p_key);
		return p_d;
	};
	// Builds a new dictionary on each call, so erasing a key or changing the packing for one row
	// cannot affect another.
	auto good = [&eight]() { return stored("pcm16", false, 4, eight); };
	Dictionary packed = good();
	packed["packing"] = "zip";
	// The row without stereo and length fixes the order of the checks. The large lengths guard the
	// size calculation: 2^30 stereo PCM16 frames need 2^30 * 2 * 2 = 2^32 bytes, which does not
	// fit in 32 bits, so a wrapped result must not let the row through.
	struct Row {
		const char *what;
		Dictionary d;
		std::string report;
	} rows[] = {
		{ "no packing", without(good(), "packing"), "Condition ' !p_data.has(\"packing\") ' is true." },
		{ "another packing", packed, FAILED_REPORT },
		{ "no stereo", without(good(), "stereo"), "Condition ' !p_data.has(\"stereo\") ' is true." },
		{ "no format", without(good(), "format"), "Condition ' !p_data.has(\"format\") ' is true." },
		{ "no length", without(good(), "length"), "Condition ' !p_data.has(\"length\") ' is true." },
		{ "no stereo and no length: stereo first", without(without(good(), "stereo"), "length"), "Condition ' !p_data.has(\"stereo\") ' is true." },
		{ "the format in capitals", stored("PCM16", false, 4, eight), FAILED_REPORT },
		{ "an unknown format", stored("pcm24", false, 4, eight), FAILED_REPORT },
		{ "no data", without(good(), "data"), "Condition ' !p_data.has(\"data\") ' is true." },
		{ "10 bytes for 4 mono PCM16 frames", stored("pcm16", false, 4, bytes("1234567890")), FAILED_REPORT },
		{ "a length that disagrees with the bytes", stored("pcm16", false, 5, eight), FAILED_REPORT },
		{ "stereo, with the bytes of mono", stored("pcm16", true, 4, eight), FAILED_REPORT },
		{ "a huge length", stored("pcm8", false, 999999999, eight), FAILED_REPORT },
		{ "a length whose bytes pass 2^32", stored("pcm16", true, 1 << 30, eight), FAILED_REPORT },
		{ "the largest length", stored("ima_adpcm", true, 0x7FFFFFFF, eight), FAILED_REPORT },
		{ "a negative length with bytes", stored("pcm8", false, -8, eight), FAILED_REPORT },
		{ "IMA-ADPCM of 5 frames needs 7 bytes", stored("ima_adpcm", false, 5, bytes("12345")), FAILED_REPORT },
		{ "data that is not bytes", stored("pcm8", false, 8, 12345678), FAILED_REPORT },
	};
	// Each row runs twice: on a Sample that already has contents, to show that they survive, and
	// then on a new one over the recording double, to show that no call is made.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		{
			SoftwareAudio audio;
			Ref<Sample> s = memnew(Sample);
			// Three stereo PCM8 frames take the six bytes "abcdef". The rate and loop set below
			// are not the defaults, so a reset before the refusal would be noticed.
			s->create(Sample::FORMAT_PCM8, true, 3);
			s->set_data(bytes("abcdef"));
			s->set_mix_rate(22050);
			s->set_loop_format(Sample::LOOP_FORWARD);
			s->set_loop_begin(1);
			const SampleState before(s);
			ReportCapture reports;
			s->set("data", row.d);
			EXPECT_TRUE(SampleState(s) == before);
			// Stops the test if there is no report, since the lines below read the last one.
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
			EXPECT_EQ(reports.last().function, "_set_data");
			EXPECT_EQ(reports.last().file, SOURCE);
		}
		// The server is never asked for a sample of the refused size.
		AudioServerDouble server;
		// Has no server sample, so not even a "free" may be recorded. The calls are checked while
		// it is still alive.
		Ref<Sample> s = memnew(Sample);
		ReportCapture reports;
		s->set("data", row.d);
		EXPECT_TRUE(server.rec.calls.empty());
	}
}

TEST_F(SampleTest, AcceptedDictionaries) {
	SoftwareAudio audio;
	// Bytes are frames * channels * bytes per frame for PCM, so 2 stereo PCM16 frames take 8.
	// IMA-ADPCM takes, for each channel, 4 bytes plus half a byte per frame, rounded up: 5 mono
	// frames need 4 + 3 = 7, and 6 stereo frames need (4 + 3) * 2 = 14.
	struct Row {
		const char *format_text;
		Sample::Format format;
		bool stereo;
		int length;
		std::string data;
	} rows[] = {
		{ "pcm8", Sample::FORMAT_PCM8, false, 3, "abc" },
		{ "pcm8", Sample::FORMAT_PCM8, true, 3, "abcdef" },
		{ "pcm16", Sample::FORMAT_PCM16, false, 2, "abcd" },
		{ "pcm16", Sample::FORMAT_PCM16, true, 2, "abcdefgh" },
		{ "ima_adpcm", Sample::FORMAT_IMA_ADPCM, false, 5, "1234567" },
		{ "ima_adpcm", Sample::FORMAT_IMA_ADPCM, true, 6, "1234567890abcd" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.format_text) + (row.stereo ? " stereo" : " mono"));
		Ref<Sample> s = memnew(Sample);
		// Set beforehand to show that an accepted dictionary resets the rate to 44100, as create
		// does.
		s->set_mix_rate(8000);
		ReportCapture reports;
		s->set("data", stored(row.format_text, row.stereo, row.length, bytes(row.data)));
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(s->get_format(), row.format);
		EXPECT_EQ(s->is_stereo(), row.stereo);
		EXPECT_EQ(s->get_length(), row.length);
		EXPECT_EQ(s->get_mix_rate(), 44100);
		EXPECT_EQ(text(s->get_data()), row.data);
		Dictionary back = s->get("data");
		EXPECT_EQ(String(back["format"]), row.format_text);
	}
}

// "data" comes first in the list, so a load recreates the server sample
// before the rate and the loop that follow put theirs back.
TEST_F(SampleTest, RoundTripsThroughEveryFormat) {
	SoftwareAudio audio;
	TestGlobals globals(tmp.str());
	List<PropertyInfo> list;
	ObjectTypeDB::get_property_list("Sample", &list, true);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next())
		names.push_back(String(e->get().name).utf8().get_data());
	EXPECT_EQ(names, (std::vector<std::string>{ "data", "stereo", "length", "mix_rate", "loop_format", "loop_begin", "loop_end" }));

	// The data sizes are given explicitly because the literals contain zero bytes. They match the
	// headers: 5 * 1 = 5, 3 * 2 * 2 = 12, and 4 + 4 = 8 for 7 IMA-ADPCM frames.
	struct Row {
		Sample::Format format;
		bool stereo;
		int length;
		std::string data;
	} rows[] = {
		{ Sample::FORMAT_PCM8, false, 5, std::string("\x00\x80\x7F\xFF\x01", 5) },
		{ Sample::FORMAT_PCM16, true, 3, std::string("\x00\x80\xFF\x7F\x01\x00\x00\x00\x34\x12\xCD\xAB", 12) },
		{ Sample::FORMAT_IMA_ADPCM, false, 7, std::string("\x10\x00\x05\x00\x12\x34\x56\x78", 8) },
	};
	for (const char *ext : { "smp", "xml", "tres" }) {
		for (const Row &row : rows) {
			SCOPED_TRACE(std::string(ext) + " format " + std::to_string(row.format));
			Ref<Sample> s = memnew(Sample);
			s->create(row.format, row.stereo, row.length);
			s->set_data(bytes(row.data));
			s->set_mix_rate(32000);
			s->set_loop_format(Sample::LOOP_PING_PONG);
			s->set_loop_begin(1);
			// The loop end is 3 because the shortest row has 3 frames; a larger one would exceed
			// that sample's length.
			s->set_loop_end(3);
			const String path = String("res://s.") + ext;
			ReportCapture reports;
			ASSERT_EQ(ResourceSaver::save(path, s), OK);
			// The last argument asks for a load that bypasses the resource cache. The rows of one
			// extension share a path, so a cached resource could hide what was really written.
			Ref<Sample> back = ResourceLoader::load(path, "", true);
			ASSERT_TRUE(back.is_valid());
			EXPECT_TRUE(reports.empty());
			EXPECT_EQ(back->get_format(), row.format);
			EXPECT_EQ(back->is_stereo(), row.stereo);
			EXPECT_EQ(back->get_length(), row.length);
			EXPECT_EQ(text(back->get_data()), row.data);
			EXPECT_EQ(back->get_mix_rate(), 32000);
			EXPECT_EQ(back->get_loop_format(), Sample::LOOP_PING_PONG);
			EXPECT_EQ(back->get_loop_begin(), 1);
			EXPECT_EQ(back->get_loop_end(), 3);
			// Asked of the server as well, because the Sample's getters return stored values
			// whether or not they reached the new server sample.
			EXPECT_EQ(audio.server->sample_get_mix_rate(back->get_rid()), 32000);
			EXPECT_EQ(int(audio.server->sample_get_loop_format(back->get_rid())), int(Sample::LOOP_PING_PONG));
			EXPECT_EQ(audio.server->sample_get_loop_end(back->get_rid()), 3);
		}
	}
}

TEST_F(SampleTest, ClassRecord) {
	EXPECT_TRUE(ObjectTypeDB::can_instance("Sample"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("Sample"), "Resource");
	const std::pair<const char *, int> constants[] = {
		{ "FORMAT_PCM8", 0 }, { "FORMAT_PCM16", 1 }, { "FORMAT_IMA_ADPCM", 2 }, { "LOOP_NONE", 0 }, { "LOOP_FORWARD", 1 }, { "LOOP_PING_PONG", 2 }
	};
	for (const auto &c : constants) {
		// Needed because 0 is a real value here, for FORMAT_PCM8 and LOOP_NONE, so the number
		// alone does not show that the constant exists.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("Sample", c.first, &found), c.second) << c.first;
		EXPECT_TRUE(found) << c.first;
	}
	const char *methods[] = { "create", "get_format", "is_stereo", "get_length", "set_data", "get_data", "set_mix_rate", "get_mix_rate",
		"set_loop_format", "get_loop_format", "set_loop_begin", "get_loop_begin", "set_loop_end", "get_loop_end", "_set_data", "_get_data" };
	List<MethodInfo> bound;
	ObjectTypeDB::get_method_list("Sample", &bound, true);
	// Equal counts together with the name checks below make the list exact: binding another method
	// on Sample fails here until it is added above.
	EXPECT_EQ(bound.size(), int(sizeof(methods) / sizeof(methods[0])));
	for (const char *m : methods)
		EXPECT_TRUE(ObjectTypeDB::has_method("Sample", m, true)) << m;

	struct Prop {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
		// An empty setter marks a property that can be read but not written, as with "stereo" and
		// "length".
		const char *setter;
	} props[] = {
		{ "data", Variant::DICTIONARY, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR, "_set_data" },
		{ "stereo", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "" },
		{ "length", Variant::INT, PROPERTY_HINT_RANGE, "0,999999999", PROPERTY_USAGE_DEFAULT, "" },
		{ "mix_rate", Variant::INT, PROPERTY_HINT_RANGE, "1,192000,1", PROPERTY_USAGE_DEFAULT, "set_mix_rate" },
		{ "loop_format", Variant::INT, PROPERTY_HINT_ENUM, "None,Forward,PingPong", PROPERTY_USAGE_DEFAULT, "set_loop_format" },
		{ "loop_begin", Variant::INT, PROPERTY_HINT_RANGE, "0,999999999,1", PROPERTY_USAGE_DEFAULT, "set_loop_begin" },
		{ "loop_end", Variant::INT, PROPERTY_HINT_RANGE, "0,999999999,1", PROPERTY_USAGE_DEFAULT, "set_loop_end" },
	};
	List<PropertyInfo> list;
	ObjectTypeDB::get_property_list("Sample", &list, true);
	// Must stop the test on a mismatch, since the loop uses the list position to index props. The
	// order of the rows is therefore checked too.
	ASSERT_EQ(list.size(), 7);
	int i = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next(), i++) {
		const Prop &p = props[i];
		SCOPED_TRACE(p.name);
		EXPECT_EQ(e->get().name, p.name);
		EXPECT_EQ(e->get().type, p.type);
		EXPECT_EQ(e->get().hint, p.hint);
		EXPECT_EQ(e->get().hint_string, p.hint_string);
		EXPECT_EQ(e->get().usage, p.usage);
		StringName owner, setter;
		EXPECT_TRUE(ObjectTypeDB::get_setter_and_type_for_property("Sample", p.name, owner, setter));
		EXPECT_EQ(setter, StringName(p.setter));
	}

	// Writing "stereo" or "length" through the property interface changes nothing.
	SoftwareAudio audio;
	Ref<Sample> s = memnew(Sample);
	s->create(Sample::FORMAT_PCM8, false, 4);
	s->set("stereo", true);
	s->set("length", 99);
	EXPECT_FALSE(s->is_stereo());
	EXPECT_EQ(s->get_length(), 4);
}
