// The XM, S3M and MOD loaders: make_modules.py writes an XM song with an
// extended-instrument file, an S3M song and a MOD song under every channel
// tag, with a JSON of what each must load to (cells in the model's terms,
// orders, note maps, envelopes, sample PCM). The files are read through the
// engine's file reader and compared with the JSON, with libxmp's and with
// libopenmpt's reading of the same files; a table of damaged files per
// format checks that each ends with a result code, bounded and in time.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/variant.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_instrument.h"
#include "modules/zarle/zt_loader_mod.h"
#include "modules/zarle/zt_loader_s3m.h"
#include "modules/zarle/zt_loader_xm.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/work_clock.h"
#include "tests/support/zt_doubles.h"

namespace {

// A file that cannot be opened comes back as an empty string, not as an error, so the failure
// shows up in whatever uses the bytes, such as the JSON parse in SetUp.
std::string file_bytes(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::vector<int> int_list(const Variant &p_array) {
	const Array a = p_array;
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++)
		out.push_back((int)a[i]);
	return out;
}

// Low byte first: 300 (0x012C) is stored as 2C 01. It overwrites in place and never grows the
// string, so p_at and p_at + 1 must already lie inside it.
void put16le(std::string &r_bytes, size_t p_at, uint16_t p_value) {
	r_bytes[p_at] = char(p_value & 0xFF);
	r_bytes[p_at + 1] = char(p_value >> 8);
}

// Writes the low half first through put16le, so 0x80000000 becomes 00 00 00 80. Four bytes must
// already exist from p_at on.
void put32le(std::string &r_bytes, size_t p_at, uint32_t p_value) {
	put16le(r_bytes, p_at, uint16_t(p_value & 0xFFFF));
	put16le(r_bytes, p_at + 2, uint16_t(p_value >> 16));
}

enum Format {
	XM,
	S3M,
	MOD,
};

// Each test gets its own folder, store and song. The song's samples are only IDs, and their PCM is
// looked up in store, so a check on sample data needs both. TearDown drops the song while the
// store, the file reader and the folder still exist.
class ZTTrackerLoaders : public testing::Test {
protected:
	TempFolder folder{ "zt-trackers" };
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };
	ZTFileAccessWrapperImpl file;
	Dictionary expected;

	// The script runs again for each test, into that test's own folder, so a test may add or
	// overwrite files there without touching another one. A failed ASSERT here keeps the test body
	// from running on missing files.
	void SetUp() override {
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "trackers", folder.path }));
		ASSERT_EQ(expected.parse_json(String::utf8(file_bytes(folder.at("trackers.json")).c_str())), OK);
	}
	void TearDown() override { song.reset(); }

	// Reads a file of the test's folder into the shared song with a loader that lives for this one
	// call. Tests call it repeatedly on the same song, so every load also has to cope with what
	// the previous one left behind.
	ZTLoader::Error load(Format p_format, const std::string &p_name) {
		const std::string path = folder.at(p_name);
		ZTLoader::Error err;
		if (p_format == XM) {
			ZTLoader_XM loader(&file);
			err = loader.load_song(path.c_str(), song.get(), false);
		} else if (p_format == S3M) {
			ZTLoader_S3M loader(&file);
			err = loader.load_song(path.c_str(), song.get(), false);
		} else {
			ZTLoader_MOD loader(&file);
			err = loader.load_song(path.c_str(), song.get(), false);
		}
		// The reader is shared by all loads of a test, so it is closed after failed loads as well
		// as good ones, before the next load opens another file.
		file.close();
		return err;
	}

	// Returns a copy of one channel's frames in the sample's own scale: 8-bit data stays within
	// -128 to 127 and is not widened. An ID for which the store has no data gives an empty vector,
	// so a comparison fails instead of dereferencing null.
	std::vector<int16_t> pcm(ZTSample_ID p_id, int p_channel = 0) {
		MemorySampleManager::Data *d = store.get(p_id);
		return d == nullptr ? std::vector<int16_t>() : d->frames[p_channel];
	}

	// Every expected cell is there and no other cell is.
	void check_cells(const Array &p_cells, int p_patterns) {
		// Counts the expected cells of each pattern. Comparing these with the pattern's event
		// count is what catches surplus cells, so the JSON must list a cell only once, and its
		// pattern numbers must be below p_patterns.
		std::vector<uint32_t> per_pattern(p_patterns, 0);
		for (int i = 0; i < p_cells.size(); i++) {
			const std::vector<int> c = int_list(p_cells[i]);
			SCOPED_TRACE("pattern " + std::to_string(c[0]) + " row " + std::to_string(c[1]) + " channel " + std::to_string(c[2]));
			// The JSON lists pattern, row, channel, then the five fields, while get_note takes the
			// channel before the row; hence c[2] ahead of c[1].
			const ZTNote n = song->get_pattern(c[0])->get_note(c[2], c[1]);
			EXPECT_EQ(n.note, c[3]);
			EXPECT_EQ(n.instrument, c[4]);
			EXPECT_EQ(n.volume, c[5]);
			EXPECT_EQ(n.command, c[6]);
			EXPECT_EQ(n.parameter, c[7]);
			per_pattern[c[0]]++;
		}
		for (int p = 0; p < p_patterns; p++)
			EXPECT_EQ(song->get_pattern(p)->get_event_count(), per_pattern[p]) << "pattern " << p;
	}
};

TEST_F(ZTTrackerLoaders, XMSongAsWritten) {
	ASSERT_EQ(load(XM, "song.xm"), ZTLoader::FILE_OK);
	const Dictionary exp = expected["xm"];
	EXPECT_STREQ(song->get_name(), "zt xm song");
	EXPECT_TRUE(song->has_instruments());
	EXPECT_TRUE(song->has_linear_slides());
	EXPECT_EQ(song->get_speed(), 6);
	EXPECT_EQ(song->get_tempo(), 125);
	const std::vector<int> orders = int_list(exp["orders"]);
	for (size_t o = 0; o < orders.size(); o++)
		EXPECT_EQ(song->get_order((int)o), orders[o]) << "order " << o;
	EXPECT_EQ(song->get_pattern(0)->get_length(), 16); // packed size 0: rows, no cells
	EXPECT_EQ(song->get_pattern(1)->get_length(), 8);
	EXPECT_EQ(song->get_pattern(2)->get_length(), 64);
	check_cells(exp["cells"], 3);

	const ZTInstrument *lead = song->get_instrument(0);
	EXPECT_STREQ(lead->get_name(), "zt lead");
	EXPECT_STREQ(song->get_instrument(1)->get_name(), "zt empty");
	// The expected fadeout is a sixteenth of 0x180: 384 / 16 = 24.
	EXPECT_EQ(lead->get_volume_fadeout(), 0x180 >> 4);
	const std::vector<int> map = int_list(exp["note_map"]);
	// The 96 map entries belong to notes 12 to 107, because XM note 1 becomes 12, just as XM note
	// 49 becomes 60 in XMCellConversions. Entry 0 is therefore checked against note 12.
	for (int n = 12; n < 108; n++)
		EXPECT_EQ(lead->get_sample_number(n), map[n - 12]) << "note " << n;

	// XM has a single sustain point where the model has a sustain loop, so sustain_point is
	// expected as both the begin and the end of that loop.
	struct EnvCase {
		const ZTEnvelope *envelope;
		const char *key;
		bool sustain, loop;
		int loop_end, sustain_point;
	};
	const EnvCase envs[] = {
		{ lead->get_volume_envelope(), "volume_envelope", true, true, 2, 1 },
		{ lead->get_pan_envelope(), "pan_envelope", false, false, 1, 0 },
	};
	for (const EnvCase &e : envs) {
		SCOPED_TRACE(e.key);
		const Array points = exp[e.key];
		// This has to be an ASSERT: the loop below fetches nodes by the JSON's count, and a
		// shorter envelope would be indexed past its last node.
		ASSERT_EQ(e.envelope->get_node_count(), points.size());
		EXPECT_TRUE(e.envelope->is_enabled());
		EXPECT_EQ(e.envelope->is_sustain_loop_enabled(), e.sustain);
		EXPECT_EQ(e.envelope->is_loop_enabled(), e.loop);
		EXPECT_EQ(e.envelope->get_loop_begin(), 0);
		EXPECT_EQ(e.envelope->get_loop_end(), e.loop_end);
		EXPECT_EQ(e.envelope->get_sustain_loop_begin(), e.sustain_point);
		EXPECT_EQ(e.envelope->get_sustain_loop_end(), e.sustain_point);
		for (int k = 0; k < points.size(); k++) {
			const std::vector<int> p = int_list(points[k]);
			EXPECT_EQ(e.envelope->get_node(k)->tick_offset, p[0]) << k;
			EXPECT_EQ(e.envelope->get_node(k)->value, p[1]) << k;
		}
	}

	const Array samples = exp["samples"];
	// Indexed by the JSON's loop number: 0 is none, 1 is forward, 2 is ping-pong.
	const ZTSample_Loop_Type loops[] = { LOOP_NONE, LOOP_FORWARD, LOOP_PING_PONG };
	for (int s = 0; s < samples.size(); s++) {
		SCOPED_TRACE("sample " + std::to_string(s));
		const Dictionary d = samples[s];
		const ZTSample *sample = song->get_sample(s);
		EXPECT_STREQ(sample->get_name(), String(d["name"]).utf8().get_data());
		EXPECT_EQ(sample->get_default_volume(), (int)d["volume"]);
		EXPECT_TRUE(sample->is_pan_enabled());
		EXPECT_EQ(sample->get_pan(), (int)d["pan"]);
		ZTSample_ID id = sample->get_sample_data();
		// Stops here if the sample has no data, because the store queries that follow all need a
		// real ID.
		ASSERT_NE(id, nullptr);
		EXPECT_EQ(store.is_16bits(id), (bool)d["is16"]);
		EXPECT_EQ(store.get_loop_type(id), loops[(int)d["loop"]]);
		EXPECT_EQ(store.get_loop_begin(id), (int)d["loop_begin"]);
		EXPECT_EQ(store.get_loop_end(id), (int)d["loop_end"]);
		const std::vector<int> want = int_list(d["pcm"]);
		EXPECT_EQ(pcm(id), std::vector<int16_t>(want.begin(), want.end()));
	}
	// 8-bit bytes 10, 246, 0 un-delta-code to 10, 0, 0.
	const std::vector<int16_t> plain = pcm(song->get_sample(2)->get_sample_data());
	// Each byte is a difference added to a running 8-bit sum: 0 + 10 = 10, then 10 + 246 = 256,
	// which wraps to 0, then 0 + 0 = 0.
	EXPECT_EQ(std::vector<int16_t>(plain.begin(), plain.begin() + 3), (std::vector<int16_t>{ 10, 0, 0 }));
	// Samples fill slots 0 to 2, so the next slot must stay without data.
	EXPECT_EQ(song->get_sample(3)->get_sample_data(), nullptr);
}

// Covers loading a single instrument into a chosen slot of a song that is not replaced. The loader
// refuses single samples, even when handed this valid instrument file, and says so through
// can_load_sample as well.
TEST_F(ZTTrackerLoaders, XMExtendedInstrumentFile) {
	ZTLoader_XM loader(&file);
	EXPECT_FALSE(loader.can_load_sample());
	EXPECT_TRUE(loader.can_load_instrument());
	ZTSample sample;
	EXPECT_EQ(loader.load_sample(folder.at("inst.xi").c_str(), &sample), ZTLoader::FILE_WRONG_FORMAT);
	ASSERT_EQ(loader.load_instrument(folder.at("inst.xi").c_str(), song.get(), 5), ZTLoader::FILE_OK);
	const ZTInstrument *ins = song->get_instrument(5);
	EXPECT_STREQ(ins->get_name(), "zt xi");
	// The instrument file is held against the song's own expectations: note map and samples are
	// the same as those of the lead instrument in song.xm.
	const Dictionary exp = expected["xm"];
	const std::vector<int> map = int_list(exp["note_map"]);
	for (int n = 12; n < 108; n++)
		EXPECT_EQ(ins->get_sample_number(n), map[n - 12]) << "note " << n;
	const Array samples = exp["samples"];
	for (int s = 0; s < samples.size(); s++) {
		const std::vector<int> want = int_list(Dictionary(samples[s])["pcm"]);
		EXPECT_EQ(pcm(song->get_sample(s)->get_sample_data()), std::vector<int16_t>(want.begin(), want.end())) << s;
	}
	// A second load takes the next free slots.
	ASSERT_EQ(loader.load_instrument(folder.at("inst.xi").c_str(), song.get(), 6), ZTLoader::FILE_OK);
	// The first load took sample slots 0 to 2, so the file's sample 0 now sits in slot 3, and the
	// note map has to be shifted by the same amount. Without the shift this instrument would play
	// the first one's samples.
	EXPECT_EQ(song->get_instrument(6)->get_sample_number(12), 3);
	EXPECT_EQ(loader.load_instrument(folder.at("song.s3m").c_str(), song.get(), 7), ZTLoader::FILE_WRONG_FORMAT);
	// Created only now, so that the count below covers the out-of-range slot and none of the
	// earlier calls.
	ReportCapture reports;
	EXPECT_EQ(loader.load_instrument(folder.at("inst.xi").c_str(), song.get(), 99), ZTLoader::FILE_OPEN_FAILED);
	EXPECT_EQ(reports.count(), 1u);
}

TEST_F(ZTTrackerLoaders, XMCellConversions) {
	// has and in both run in the order note, instrument, volume, effect, parameter. Bytes left out
	// of an initialiser are zero. In out, 255 marks an empty field, except that an empty parameter
	// is 0.
	struct Case {
		const char *name;
		bool has[5];
		uint8_t in[5];
		ZTNote out;
	};
	auto cell = [](uint8_t n, uint8_t i, uint8_t v, uint8_t c, uint8_t p) {
		ZTNote z;
		z.note = n, z.instrument = i, z.volume = v, z.command = c, z.parameter = p;
		return z;
	};
	// Notes are shifted by 11 in 8 bits: 250 + 11 = 261 wraps to 5. Volume bytes from 0x10 are
	// plain volumes, so 0x50 - 0x10 = 64, and 0x55 fits no range and is dropped. Effect numbers
	// count letters from A = 0: effect 15 becomes A (0) for 0x1F but T (19) from 0x20 on, and 14
	// with 0xA3, a fine volume slide up by 3, becomes D (3) with 0x3F.
	const Case table[] = {
		{ "note 97 is off", { 1, 0, 0, 0, 0 }, { 97 }, cell(ZTNote::OFF, 255, 255, 255, 0) },
		{ "note 250 wraps", { 1, 0, 0, 0, 0 }, { 250 }, cell(5, 255, 255, 255, 0) },
		{ "instrument 100 gives none", { 0, 1, 0, 0, 0 }, { 0, 100 }, cell(255, 255, 255, 255, 0) },
		{ "volume 0x50", { 0, 0, 1, 0, 0 }, { 0, 0, 0x50 }, cell(255, 255, 64, 255, 0) },
		{ "volume 0x55", { 0, 0, 1, 0, 0 }, { 0, 0, 0x55 }, cell(255, 255, 255, 255, 0) },
		{ "volume 0xCF", { 0, 0, 1, 0, 0 }, { 0, 0, 0xCF }, cell(255, 255, 192, 255, 0) },
		{ "volume 0xF5", { 0, 0, 1, 0, 0 }, { 0, 0, 0xF5 }, cell(255, 255, 196, 255, 0) },
		{ "speed 0x1F", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 15, 0x1F }, cell(255, 255, 255, 0, 0x1F) },
		{ "tempo 0x20", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 15, 0x20 }, cell(255, 255, 255, 19, 0x20) },
		{ "key off on no note", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 20, 3 }, cell(ZTNote::OFF, 255, 255, 255, 3) },
		{ "key off keeps a note", { 1, 0, 0, 1, 0 }, { 49, 0, 0, 20 }, cell(60, 255, 255, 255, 0) },
		{ "EA3 is D3F", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 14, 0xA3 }, cell(255, 255, 255, 3, 0x3F) },
		{ "E63 stays S63", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 14, 0x63 }, cell(255, 255, 255, 18, 0x63) },
		{ "E10 is nothing", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 14, 0x10 }, cell(255, 255, 255, 255, 0) },
		{ "arpeggio 0 is nothing", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 0, 0 }, cell(255, 255, 255, 255, 0) },
		{ "effect 33 is nothing", { 0, 0, 0, 1, 1 }, { 0, 0, 0, 33, 8 }, cell(255, 255, 255, 255, 8) },
	};
	for (const Case &c : table) {
		SCOPED_TRACE(c.name);
		// The has flags are passed beside the values because a packed XM cell may leave any field
		// out, and a field that is absent is not the same as one that is present with the value 0.
		const ZTNote n = ZTLoader_XM::convert_cell(c.has[0], c.in[0], c.has[1], c.in[1], c.has[2], c.in[2], c.has[3], c.in[3], c.has[4], c.in[4]);
		EXPECT_EQ(n.note, c.out.note);
		EXPECT_EQ(n.instrument, c.out.instrument);
		EXPECT_EQ(n.volume, c.out.volume);
		EXPECT_EQ(n.command, c.out.command);
		EXPECT_EQ(n.parameter, c.out.parameter);
	}
}

// Besides the cells, this checks how header fields reach the song and that sample PCM arrives
// signed, with the left and right channels kept apart.
TEST_F(ZTTrackerLoaders, S3MSongAsWritten) {
	ReportCapture reports;
	ASSERT_EQ(load(S3M, "song.s3m"), ZTLoader::FILE_OK);
	const Dictionary exp = expected["s3m"];
	EXPECT_STREQ(song->get_name(), "zt s3m song");
	EXPECT_FALSE(song->has_instruments());
	EXPECT_FALSE(song->has_linear_slides());
	EXPECT_TRUE(song->has_old_effects()); // flags bit 6 clear
	EXPECT_TRUE(song->has_compatible_gxx());
	EXPECT_EQ(song->get_mixing_volume(), 48);
	EXPECT_EQ(song->get_global_volume(), 0xB0);
	EXPECT_EQ(song->get_speed(), 5);
	EXPECT_EQ(song->get_tempo(), 140);
	EXPECT_EQ(song->get_row_highlight_major(), 16);
	const std::vector<int> orders = int_list(exp["orders"]);
	for (size_t o = 0; o < orders.size(); o++)
		EXPECT_EQ(song->get_order((int)o), orders[o]) << "order " << o;
	check_cells(exp["cells"], 2);

	const Array samples = exp["samples"];
	for (int s = 0; s < samples.size(); s++) {
		SCOPED_TRACE("sample " + std::to_string(s));
		const Dictionary d = samples[s];
		ZTSample_ID id = song->get_sample(s)->get_sample_data();
		// Every sample in the JSON list must have data; the one without any is checked separately
		// at the end of the test.
		ASSERT_NE(id, nullptr);
		EXPECT_STREQ(song->get_sample(s)->get_name(), String(d["name"]).utf8().get_data());
		EXPECT_EQ(song->get_sample(s)->get_default_volume(), (int)d["volume"]);
		EXPECT_EQ(store.is_16bits(id), (bool)d["is16"]);
		EXPECT_EQ(store.is_stereo(id), (bool)d["stereo"]);
		EXPECT_EQ(store.get_c5_freq(id), (int)d["c5"]);
		EXPECT_EQ(store.get_loop_type(id), (bool)d["loop"] ? LOOP_FORWARD : LOOP_NONE);
		std::vector<int> left = int_list(d["left"]);
		if ((bool)d["loop"]) // the loop's first frame repeated at its end
			left[(int)d["loop_end"]] = left[(int)d["loop_begin"]];
		EXPECT_EQ(pcm(id, 0), std::vector<int16_t>(left.begin(), left.end()));
		if ((bool)d["stereo"]) {
			const std::vector<int> right = int_list(d["right"]);
			// The right channel is compared exactly as the JSON gives it; the loop patch above
			// touches only the left.
			EXPECT_EQ(pcm(id, 1), std::vector<int16_t>(right.begin(), right.end()));
		}
	}
	// 8-bit bytes 128, 0, 255 load as 0, -128, 127.
	const std::vector<int16_t> first = pcm(song->get_sample(0)->get_sample_data());
	// S3M stores 8-bit data unsigned, so 128 is taken off each byte: 128 - 128 = 0, 0 - 128 =
	// -128, 255 - 128 = 127.
	EXPECT_EQ(std::vector<int16_t>(first.begin(), first.begin() + 3), (std::vector<int16_t>{ 0, -128, 127 }));
	// Type 0: name and volume, no data.
	EXPECT_STREQ(song->get_sample(2)->get_name(), "empty one");
	EXPECT_EQ(song->get_sample(2)->get_default_volume(), 33);
	EXPECT_EQ(song->get_sample(2)->get_sample_data(), nullptr);
}

// All the files go into the same song one after another. The event counts in check_cells therefore
// also prove that no cell of a previous, perhaps wider, module survives the next load.
TEST_F(ZTTrackerLoaders, MODSongsUnderEveryTag) {
	const Dictionary mods = expected["mod"];
	const Array names = mods.keys();
	ASSERT_EQ(names.size(), 9);
	for (int k = 0; k < names.size(); k++) {
		// The JSON keys double as file names without their extension, so each entry leads to its
		// own file.
		const std::string name = String(names[k]).utf8().get_data();
		SCOPED_TRACE(name);
		const Dictionary exp = mods[names[k]];
		ASSERT_EQ(load(MOD, name + ".mod"), ZTLoader::FILE_OK);
		EXPECT_STREQ(song->get_name(), "zt mod song");
		EXPECT_FALSE(song->has_instruments());
		EXPECT_TRUE(song->has_old_effects());
		const String tag = exp["tag"];
		EXPECT_EQ(ZTLoader_MOD::channels_for_tag(tag.utf8().get_data()), (int)exp["channels"]);
		check_cells(exp["cells"], 2);
		EXPECT_EQ(song->get_order(0), 0);
		EXPECT_EQ(song->get_order(1), 1);
		EXPECT_EQ(song->get_order(3), 255); // past the song's length
		// The panning 64, 0, 0, 64 repeats every four channels; the fifth entry checks that the
		// repeat starts over with 64. Tags with fewer channels check only those they have.
		const int pans[] = { 64, 0, 0, 64, 64 };
		for (int c = 0; c < (int)exp["channels"] && c < 5; c++)
			EXPECT_EQ(song->get_channel_pan(c), pans[c]) << "channel " << c;
		const Array samples = exp["samples"];
		for (int s = 0; s < samples.size(); s++) {
			const Dictionary d = samples[s];
			ZTSample_ID id = song->get_sample(s)->get_sample_data();
			ASSERT_NE(id, nullptr);
			EXPECT_EQ(store.get_c5_freq(id), (int)d["c5"]);
			EXPECT_EQ(song->get_sample(s)->get_default_volume(), (int)d["volume"]);
			EXPECT_EQ(store.get_loop_type(id), (bool)d["loop"] ? LOOP_FORWARD : LOOP_NONE);
			// Loop points are compared only for samples that loop, as they carry no meaning in the
			// others.
			if ((bool)d["loop"]) {
				EXPECT_EQ(store.get_loop_begin(id), (int)d["loop_begin"]);
				EXPECT_EQ(store.get_loop_end(id), (int)d["loop_end"]);
			}
			const std::vector<int> want = int_list(d["pcm"]);
			EXPECT_EQ(pcm(id), std::vector<int16_t>(want.begin(), want.end())) << "sample " << s;
		}
		EXPECT_EQ(song->get_sample(2)->get_sample_data(), nullptr);
	}
}

// Tests the static helpers alone, without a file. A channel count of 0 means that the tag is not
// recognised, which is how 33CH, 00CH and a tag with a blank in the last place must end.
TEST_F(ZTTrackerLoaders, MODTagsAndPeriods) {
	const struct {
		const char *tag;
		int channels;
	} tags[] = {
		{ "M.K.", 4 },
		{ "M!K!", 4 },
		{ "FLT4", 4 },
		{ "FLT8", 2 },
		{ "CD81", 2 },
		{ "TDZ4", 4 },
		{ "TDZ1", 1 },
		{ "8CHN", 8 },
		{ "08CH", 8 },
		{ "32CH", 32 },
		{ "33CH", 0 },
		{ "00CH", 0 },
		{ "M.K ", 0 },
		{ "TDZ0", 0 },
	};
	for (const auto &t : tags)
		EXPECT_EQ(ZTLoader_MOD::channels_for_tag(t.tag), t.channels) << t.tag;
	// A period goes to the nearest note: 418 is closer to 428 (note 60) than to 404 (note 61),
	// while 416 is exactly midway and goes up to 61. The range is clamped, so 4000 gives 36 just
	// as 1712 does, and 27 gives 107 just as 28 does. Only 0 and 4095 mean no note.
	const struct {
		int period;
		int note;
	} periods[] = { { 428, 60 }, { 1712, 36 }, { 27, 107 }, { 0, 255 }, { 4095, 255 }, { 418, 60 }, { 416, 61 }, { 4000, 36 }, { 28, 107 } };
	for (const auto &p : periods)
		EXPECT_EQ(ZTLoader_MOD::period_to_note(p.period), p.note) << p.period;
	// Instrument nibbles 0x1 and 0xF give 30; effect C with 0x50 gives
	// volume 64 and nothing else; E with 0x10 gives F with 0xF0.
	const ZTNote a = ZTLoader_MOD::convert_cell(0x10000000u | 0xF000u | 0xC50u);
	// The high nibble sits at the top of the 32-bit cell and the low one in bits 12 to 15.
	// Together they make 0x1F = 31, and as files count instruments from 1, the model's number is
	// 30.
	EXPECT_EQ(a.instrument, 30);
	// 0x50 is 80, above the highest volume, so it is clamped to 64.
	EXPECT_EQ(a.volume, 64);
	EXPECT_EQ(a.command, 255);
	EXPECT_EQ(a.parameter, 0);
	const ZTNote b = ZTLoader_MOD::convert_cell(0xE10u);
	// Command 5 is F, counting from A = 0. The XM conversion turns the same E10 into nothing, so
	// the two loaders must not share this rule.
	EXPECT_EQ(b.command, 5);
	EXPECT_EQ(b.parameter, 0xF0);
	// The break row is written in decimal digits: 0x12 means 1 * 10 + 2 = 12, not 18.
	const ZTNote c = ZTLoader_MOD::convert_cell(0xD12u);
	EXPECT_EQ(c.command, 2);
	EXPECT_EQ(c.parameter, 12);
	EXPECT_EQ(ZTLoader_MOD::convert_cell(0xE00u).command, 255);
}

// libxmp and libopenmpt read the same files: notes agree up to each
// library's own numbering (one offset per format, the same for every note),
// instruments and sample PCM agree outright.
struct PeerFile {
	Format format;
	const char *name;
	int pattern;
	int xmp_note_offset; // theirs = ours + offset
	int openmpt_note_offset;
	int min_notes; // on the channels both read
};
// The offsets follow from each side's numbering: in XM and MOD our 60 is the libraries' 61, in S3M
// our 60 is their 73. A wrong octave in a loader would shift every note and fail against both
// libraries.
const PeerFile peer_files[] = {
	{ XM, "song.xm", 1, 1, 1, 20 },
	{ XM, "song.xm", 2, 1, 1, 60 },
	{ S3M, "song.s3m", 0, 13, 13, 2 },
	{ MOD, "tag_M_K_.mod", 0, 1, 1, 40 },
	{ MOD, "tag_8CHN.mod", 1, 1, 1, 80 },
	{ MOD, "tag_32CH.mod", 1, 1, 1, 300 },
	{ MOD, "tag_TDZ4.mod", 0, 1, 1, 40 },
};

// Compares one pattern and up to three samples per file with libxmp's reading. Effects are left
// out, since each side has its own way of numbering them.
TEST_F(ZTTrackerLoaders, AgreesWithLibxmp) {
	for (const PeerFile &pf : peer_files) {
		SCOPED_TRACE(pf.name);
		ASSERT_EQ(load(pf.format, pf.name), ZTLoader::FILE_OK);
		xmp_context ctx = xmp_create_context();
		const std::string path = folder.at(pf.name);
		ASSERT_EQ(xmp_load_module(ctx, (char *)path.c_str()), 0);
		xmp_module_info info;
		xmp_get_module_info(ctx, &info);
		const xmp_module *mod = info.mod;
		const ZTPattern *pattern = song->get_pattern(pf.pattern);
		int compared = 0;
		for (int c = 0; c < mod->chn && c < ZTPattern::WIDTH; c++) {
			// libxmp keeps the channels of a pattern as separate tracks: the pattern's index gives
			// the track number for channel c, and xxt holds the track itself.
			const xmp_track *track = mod->xxt[mod->xxp[pf.pattern]->index[c]];
			for (int r = 0; r < track->rows && r < pattern->get_length(); r++) {
				const xmp_event &e = track->event[r];
				const ZTNote n = pattern->get_note(c, r);
				SCOPED_TRACE("row " + std::to_string(r) + " channel " + std::to_string(c));
				// Values above XMP_MAX_KEYS are libxmp's special events, such as key off, and not
				// pitches, so neither branch compares them.
				if (e.note > 0 && e.note <= XMP_MAX_KEYS) {
					EXPECT_EQ(n.note + pf.xmp_note_offset, e.note);
					compared++;
				} else if (e.note == 0) {
					// Our note may be OFF where libxmp has none: the XM conversion turns the
					// key-off effect into an OFF note, while libxmp leaves it in the effect
					// column.
					EXPECT_TRUE(n.note == ZTNote::EMPTY || n.note == ZTNote::OFF) << int(n.note);
				}
				// libxmp counts instruments from 1 with 0 for none, hence the + 1 on ours. Numbers
				// above 99 are skipped because our loader drops them, as "instrument 100 gives
				// none" shows.
				if (e.ins <= 99) {
					EXPECT_EQ(n.instrument == ZTNote::EMPTY ? 0 : n.instrument + 1, e.ins);
				}
			}
		}
		EXPECT_GE(compared, pf.min_notes);
		for (int s = 0; s < mod->smp && s < 3; s++) {
			const xmp_sample &x = mod->xxs[s];
			if (x.len == 0)
				continue;
			SCOPED_TRACE("sample " + std::to_string(s));
			const std::vector<int16_t> mine = pcm(song->get_sample(s)->get_sample_data());
			// Both lengths are in frames. They must agree before the loop below indexes both
			// buffers by the same i.
			ASSERT_EQ((int)mine.size(), x.len);
			// Frames from the loop's end on are each library's own business.
			const int last = (x.flg & XMP_SAMPLE_LOOP) ? x.lpe : x.len;
			for (int i = 0; i < last; i++) {
				// The raw data is read as 16-bit or 8-bit according to the flag. No scaling is
				// needed, because pcm also keeps 8-bit samples in their own range.
				const int theirs = (x.flg & XMP_SAMPLE_16BIT) ? ((const int16_t *)x.data)[i] : ((const int8_t *)x.data)[i];
				ASSERT_EQ(mine[i], theirs) << "frame " << i;
			}
		}
		// The module is released before its context is freed, as libxmp expects.
		xmp_release_module(ctx);
		xmp_free_context(ctx);
	}
}

// The same comparison against a second, independent reader, with title, orders and pattern length
// added, and without sample PCM. A mistake shared with one library is still caught by the other.
TEST_F(ZTTrackerLoaders, AgreesWithLibopenmpt) {
	for (const PeerFile &pf : peer_files) {
		SCOPED_TRACE(pf.name);
		ASSERT_EQ(load(pf.format, pf.name), ZTLoader::FILE_OK);
		const std::string bytes = file_bytes(folder.at(pf.name));
		openmpt_module *mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
		ASSERT_NE(mod, nullptr);
		const char *title = openmpt_module_get_metadata(mod, "title");
		EXPECT_STREQ(title, song->get_name());
		// The string returned by libopenmpt belongs to the caller and must go back through its own
		// free function, after the last use of title.
		openmpt_free_string(title);
		for (int o = 0; o < openmpt_module_get_num_orders(mod); o++)
			EXPECT_EQ(openmpt_module_get_order_pattern(mod, o), song->get_order(o)) << "order " << o;
		const ZTPattern *pattern = song->get_pattern(pf.pattern);
		EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod, pf.pattern), pattern->get_length());
		int compared = 0;
		const int channels = openmpt_module_get_num_channels(mod);
		for (int r = 0; r < pattern->get_length(); r++) {
			for (int c = 0; c < channels && c < ZTPattern::WIDTH; c++) {
				SCOPED_TRACE("row " + std::to_string(r) + " channel " + std::to_string(c));
				const ZTNote n = pattern->get_note(c, r);
				const int note = openmpt_module_get_pattern_row_channel_command(mod, pf.pattern, r, c, OPENMPT_MODULE_COMMAND_NOTE);
				const int ins = openmpt_module_get_pattern_row_channel_command(mod, pf.pattern, r, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
				// In libopenmpt 1 to 120 are pitches, 0 is an empty cell, and higher values are
				// special notes such as note off, which are not compared.
				if (note >= 1 && note <= 120) {
					EXPECT_EQ(n.note + pf.openmpt_note_offset, note);
					compared++;
				} else if (note == 0) {
					EXPECT_TRUE(n.note == ZTNote::EMPTY || n.note == ZTNote::OFF) << int(n.note);
				}
				if (ins <= 99) {
					EXPECT_EQ(n.instrument == ZTNote::EMPTY ? 0 : n.instrument + 1, ins);
				}
			}
		}
		EXPECT_GE(compared, pf.min_notes);
		openmpt_module_destroy(mod);
	}
}

// Damaged files: a result code, no crash, nothing sized from an unchecked
// count, and each load done in bounded time.
struct Damage {
	// One row of a damage table. apply edits a copy of the good file using the byte offsets in the
	// layout, result is the code the load must return, and check may be left null when the code
	// alone is enough.
	const char *name;
	std::function<void(std::string &, const Dictionary &)> apply;
	ZTLoader::Error result;
	std::function<void(ZTSong &, MemorySampleManager &)> check;
};

class ZTTrackerHostile : public ZTTrackerLoaders {
protected:
	// Runs each row of a table against a damaged copy of p_good, then loads cut versions of the
	// good file. All loads share one song and one store, so a check sees the state right after its
	// own row's load.
	void run(Format p_format, const char *p_good, const Dictionary &p_layout, const std::vector<Damage> &p_table, const char *p_ext) {
		const std::string good = file_bytes(folder.at(p_good));
		ReportCapture reports;
		int index = 0;
		for (const Damage &d : p_table) {
			SCOPED_TRACE(std::string(d.name) + " #" + std::to_string(index));
			// Each row starts again from the good bytes, so damages never add up.
			std::string bytes = good;
			d.apply(bytes, p_layout);
			const std::string name = "damaged" + std::to_string(index++) + p_ext;
			folder.write(name, bytes);
			// Started after the file is written, so only the load is timed. The limit is wide, but
			// a loop driven by a count of several billion from the file would exceed it.
			const WorkClock work;
			EXPECT_EQ(load(p_format, name), d.result);
			EXPECT_LT(work.seconds(), 5.0);
			if (d.check)
				d.check(*song, store);
		}
		// Truncation at every byte of the header and every 5th byte after.
		for (size_t cut = 0; cut < good.size(); cut += cut < 400 ? 1 : 5) {
			SCOPED_TRACE("cut at " + std::to_string(cut));
			folder.write(std::string("cut") + p_ext, good.substr(0, cut));
			const ZTLoader::Error err = load(p_format, std::string("cut") + p_ext);
			// OK is allowed too, because a cut that falls inside sample data leaves a song that
			// loads with the frames that are there. What may not come back is any other code, such
			// as FILE_OPEN_FAILED, not even for the empty file at cut 0.
			EXPECT_TRUE(err == ZTLoader::FILE_OK || err == ZTLoader::FILE_CORRUPTED || err == ZTLoader::FILE_WRONG_FORMAT) << err;
		}
	}
};

// Looks up one byte offset in the layout, which holds a list of them per key; p_index picks the
// sample, instrument or pattern.
int layout_at(const Dictionary &p_layout, const char *p_key, int p_index) {
	return int_list(p_layout[p_key])[p_index];
}

TEST_F(ZTTrackerHostile, XMFiles) {
	const Dictionary layout = Dictionary(expected["xm"])["layout"];
	// Builds a check that sample p_sample exists and has exactly p_frames frames. The values are
	// captured by copy, as the check runs long after this call has returned.
	auto sample_frames = [](int p_sample, int p_frames) {
		return [=](ZTSong &s, MemorySampleManager &m) {
			ZTSample_ID id = s.get_sample(p_sample)->get_sample_data();
			ASSERT_NE(id, nullptr);
			EXPECT_EQ(m.get_size(id), p_frames);
		};
	};
	// A bigger instrument: 20 samples of 4 bytes each; only 16 find slots,
	// the other 4 are read past and the next instrument still loads.
	auto twenty_samples = [](std::string &b, const Dictionary &l) {
		const int ins = layout_at(l, "instrument_headers", 0);
		const int first = layout_at(l, "sample_headers", 0);
		const int second_ins = layout_at(l, "instrument_headers", 1);
		std::string headers, data;
		for (int k = 0; k < 20; k++) {
			std::string h = b.substr(first, 40);
			put32le(h, 0, 4);
			put32le(h, 4, 0);
			put32le(h, 8, 0);
			h[14] = 0; // 8-bit, no loop
			headers += h;
			// Sample k is four bytes of k + 1. With delta coding its first frame is k + 1, which
			// the check uses to tell the samples apart.
			data += std::string(4, char(k + 1));
		}
		// XM puts all sample headers of an instrument before all of its data, so the pieces are
		// joined in that order and the file resumes at the second instrument. Skipping too few
		// headers or bytes would make that instrument load as garbage.
		std::string out = b.substr(0, first) + headers + data + b.substr(second_ins);
		// The sample count is at offset 27 of the instrument header. It lies before the first
		// sample header, so the offset taken from the old bytes still holds in the new ones.
		put16le(out, ins + 27, 20);
		b = out;
	};
	const std::vector<Damage> table = {
		{ "marker not 26", [](std::string &b, const Dictionary &) { b[37] = 25; }, ZTLoader::FILE_WRONG_FORMAT, nullptr },
		{ "identification text not checked", [](std::string &b, const Dictionary &) { b.replace(0, 17, "Anything at all!!"); }, ZTLoader::FILE_OK, nullptr },
		{ "song length 300 stores 200 orders", [](std::string &b, const Dictionary &) { put16le(b, 64, 300); }, ZTLoader::FILE_OK, nullptr },
		{ "65535 channels, 65535 rows, small packed size", [](std::string &b, const Dictionary &l) {
			 // The header now claims 65535 * 65535 cells with almost no data behind them. The row
			 // count is what gets the file rejected: the next rows show that 65535 channels alone
			 // still load, and that 1024 rows is the highest accepted.
			 put16le(b, 68, 65535);
			 put16le(b, layout_at(l, "pattern_headers", 1) + 5, 65535); }, ZTLoader::FILE_CORRUPTED, nullptr },
		{ "65535 channels with the packed sizes kept", [](std::string &b, const Dictionary &) { put16le(b, 68, 65535); }, ZTLoader::FILE_OK, nullptr },
		{ "rows 1025", [](std::string &b, const Dictionary &l) { put16le(b, layout_at(l, "pattern_headers", 1) + 5, 1025); }, ZTLoader::FILE_CORRUPTED, nullptr },
		{ "rows 1024", [](std::string &b, const Dictionary &l) { put16le(b, layout_at(l, "pattern_headers", 1) + 5, 1024); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) { EXPECT_EQ(s.get_pattern(1)->get_length(), 1024); } },
		{ "packed size ends after row 31", [](std::string &b, const Dictionary &l) {
			 const int p = layout_at(l, "pattern_headers", 2), half = layout_at(l, "pattern2_half", 0);
			 // The packed size is at offset 7 of the 9-byte pattern header. The cut-off half of
			 // the data is also removed, so the first instrument follows directly after the
			 // shortened pattern.
			 put16le(b, p + 7, half);
			 b = b.substr(0, p + 9 + half) + b.substr(layout_at(l, "instrument_headers", 0)); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) {
			 // Cells past the packed size stay empty; the instruments follow.
			 EXPECT_EQ(s.get_pattern(2)->get_note(0, 28).note, 24 + 28 + 11);
			 // Row 32 is the first row the shortened data no longer covers. The note at row 28 is
			 // still there: the file's 24 + 28 = 52 plus the XM shift of 11 gives 63.
			 EXPECT_EQ(s.get_pattern(2)->get_note(0, 32).note, ZTNote::EMPTY);
			 EXPECT_STREQ(s.get_instrument(1)->get_name(), "zt empty"); } },
		{ "packed size past the end", [](std::string &b, const Dictionary &l) { put16le(b, layout_at(l, "pattern_headers", 2) + 7, 65535); }, ZTLoader::FILE_CORRUPTED, nullptr },
		{ "sample length 2^31", [](std::string &b, const Dictionary &l) { put32le(b, layout_at(l, "sample_headers", 2), 0x80000000u); }, ZTLoader::FILE_OK, sample_frames(2, 48 + 29) }, // the frames the file has
		{ "16-bit sample length 2^32-1", [](std::string &b, const Dictionary &l) { put32le(b, layout_at(l, "sample_headers", 1), 0xFFFFFFFFu); }, ZTLoader::FILE_OK, sample_frames(1, (96 * 2 + 48 + 29) / 2) },
		{ "300 patterns", [](std::string &b, const Dictionary &) { put16le(b, 70, 300); }, ZTLoader::FILE_CORRUPTED, nullptr },
		{ "205 patterns in the file", [](std::string &b, const Dictionary &l) {
			 // 202 more patterns of one empty row after the three: the ones past
			 // the song's 200 are read past and the instruments still load.
			 std::string extra;
			 for (int p = 0; p < 202; p++) {
				 // The smallest pattern possible: a header of 9 bytes, one row, and one byte of
				 // packed data, 0x80, a cell with no field present.
				 std::string h(9, '\0');
				 h[0] = 9;
				 h[5] = 1;
				 put16le(h, 7, 1);
				 extra += h + char(0x80);
			 }
			 b.insert(layout_at(l, "instrument_headers", 0), extra);
			 put16le(b, 70, 205); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &m) {
			 // 199 is the last pattern the song can store. The instrument and sample checks then
			 // prove that patterns 200 to 204 were read past by their exact size.
			 EXPECT_EQ(s.get_pattern(199)->get_length(), 1);
			 EXPECT_STREQ(s.get_instrument(1)->get_name(), "zt empty");
			 EXPECT_EQ(m.get_size(s.get_sample(0)->get_sample_data()), 64); } },
		{ "150 instruments", [](std::string &b, const Dictionary &) { put16le(b, 72, 150); }, ZTLoader::FILE_OK, sample_frames(0, 64) },
		{ "20 samples in one instrument", twenty_samples, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &m) {
			 // Only the first 16 samples are kept, in file order, and each must start with its own
			 // k + 1.
			 for (int k = 0; k < 16; k++)
				 EXPECT_EQ(m.get(s.get_sample(k)->get_sample_data())->frames[0][0], k + 1) << k;
			 EXPECT_EQ(s.get_sample(16)->get_sample_data(), nullptr);
			 EXPECT_STREQ(s.get_instrument(1)->get_name(), "zt empty"); } },
		{ "13 and 255 envelope points", [](std::string &b, const Dictionary &l) {
			 // The point counts come after 33 bytes up to the note map, 96 map bytes and two
			 // envelopes of 48 bytes each: volume first, then pan. An envelope has room for 12
			 // points, so both 13 and 255 are too many.
			 const int env = layout_at(l, "instrument_headers", 0) + 33 + 96 + 96;
			 b[env] = 13;
			 b[env + 1] = char(255); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) {
			 EXPECT_LE(s.get_instrument(0)->get_volume_envelope()->get_node_count(), 12);
			 EXPECT_LE(s.get_instrument(0)->get_pan_envelope()->get_node_count(), 12); } },
		{ "one envelope point at tick 20", [](std::string &b, const Dictionary &l) {
			 // This offset is the first volume point itself, and its point count lies 96 bytes
			 // further on. A single point at tick 20 must load as two nodes, so the loader has to
			 // add one of its own.
			 const int env = layout_at(l, "instrument_headers", 0) + 33 + 96;
			 put16le(b, env, 20);
			 b[env + 96] = 1; }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) { EXPECT_EQ(s.get_instrument(0)->get_volume_envelope()->get_node_count(), 2); } },
		{ "sample count 65535", [](std::string &b, const Dictionary &l) { put16le(b, layout_at(l, "instrument_headers", 0) + 27, 65535); }, ZTLoader::FILE_CORRUPTED, nullptr },
		{ "instrument header size 2^32-1", [](std::string &b, const Dictionary &l) { put32le(b, layout_at(l, "instrument_headers", 0), 0xFFFFFFFFu); }, ZTLoader::FILE_CORRUPTED, nullptr },
	};
	run(XM, "song.xm", layout, table, ".xm");
}

TEST_F(ZTTrackerHostile, S3MFiles) {
	const Dictionary layout = Dictionary(expected["s3m"])["layout"];
	const int smp0 = layout_at(layout, "sample_headers", 0);
	const std::vector<Damage> table = {
		{ "no SCRM", [](std::string &b, const Dictionary &) { b[0x2C] = 'X'; }, ZTLoader::FILE_WRONG_FORMAT, nullptr },
		{ "InsNum and PatNum 1000", [](std::string &b, const Dictionary &) {
			 // Both counts go far beyond what the file and the song hold, yet the load must still
			 // succeed.
			 put16le(b, 0x22, 1000);
			 put16le(b, 0x24, 1000); }, ZTLoader::FILE_OK, nullptr },
		{ "OrdNum 65535", [](std::string &b, const Dictionary &) { put16le(b, 0x20, 65535); }, ZTLoader::FILE_OK, nullptr },
		{ "sample length 2^31", [smp0](std::string &b, const Dictionary &) { put32le(b, smp0 + 0x10, 0x80000000u); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &m) {
			 ZTSample_ID id = s.get_sample(0)->get_sample_data();
			 ASSERT_NE(id, nullptr);
			 // The claimed 2^31 frames must be cut down to what the file can supply. The next
			 // sample must load regardless, so reading this one may not disturb the position of
			 // the others.
			 EXPECT_LT(m.get_size(id), 1000);
			 EXPECT_NE(s.get_sample(1)->get_sample_data(), nullptr); } },
		{ "stereo 16-bit length 2^32-1", [](std::string &b, const Dictionary &l) { put32le(b, layout_at(l, "sample_headers", 1) + 0x10, 0xFFFFFFFFu); }, ZTLoader::FILE_OK, nullptr },
		{ "sample type 2", [smp0](std::string &b, const Dictionary &) { b[smp0] = 2; }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) {
			 EXPECT_EQ(s.get_sample(0)->get_sample_data(), nullptr);
			 EXPECT_NE(s.get_sample(1)->get_sample_data(), nullptr); } },
		{ "data position past the end", [smp0](std::string &b, const Dictionary &) { b[smp0 + 0x0D] = char(0xFF); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) { EXPECT_EQ(s.get_sample(0)->get_sample_data(), nullptr); } },
		{ "loop end past the data", [smp0](std::string &b, const Dictionary &) { put32le(b, smp0 + 0x18, 5000); }, ZTLoader::FILE_OK, nullptr },
		{ "packed length 65535 with no row ends", [](std::string &b, const Dictionary &l) {
			 const int p = layout_at(l, "pattern_offsets", 1);
			 // The pattern starts with its 16-bit packed length, then the cells. 0x1F names
			 // channel 31 with no field following and is never the 0 that ends a row, so only the
			 // end of the data can stop the loader.
			 put16le(b, p, 65535);
			 for (size_t i = p + 2; i < b.size(); i++)
				 b[i] = char(0x1F); }, ZTLoader::FILE_OK, nullptr },
	};
	run(S3M, "song.s3m", layout, table, ".s3m");
}

TEST_F(ZTTrackerHostile, MODFiles) {
	// Left empty because a MOD has fixed offsets: 20 bytes of title and 31 sample headers of 30
	// bytes put the song length at 950, the orders at 952, the tag at 1080 and the patterns at
	// 1084.
	const Dictionary layout;
	const std::vector<Damage> table = {
		{ "unknown tag", [](std::string &b, const Dictionary &) { b[1083] = ' '; }, ZTLoader::FILE_WRONG_FORMAT, nullptr },
		{ "order 255", [](std::string &b, const Dictionary &) { b[952] = char(255); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) {
			 // The excess patterns are read past; the samples lie past the end.
			 EXPECT_EQ(s.get_order(0), 255);
			 EXPECT_NE(s.get_sample(0)->get_sample_data(), nullptr); } },
		{ "orders 200 and 201", [](std::string &b, const Dictionary &) {
			 // 200 is the first pattern number with no room in the song, whose last pattern is
			 // 199.
			 b[952] = char(200);
			 b[953] = char(201); }, ZTLoader::FILE_OK, nullptr },
		{ "song length 255", [](std::string &b, const Dictionary &) { b[950] = char(255); }, ZTLoader::FILE_OK, nullptr },
		{ "sample lengths 65535 words", [](std::string &b, const Dictionary &) {
			 for (int s = 0; s < 31; s++) {
				 // Lengths are big-endian 16-bit counts of words at offset 22 of each header, so
				 // every sample now claims 65535 * 2 = 131070 bytes.
				 b[20 + 30 * s + 22] = char(0xFF);
				 b[20 + 30 * s + 23] = char(0xFF);
			 } }, ZTLoader::FILE_OK, nullptr },
		{ "loop past the sample", [](std::string &b, const Dictionary &) {
			 // Sets the high bytes of the first sample's loop start and loop length, which puts
			 // both far past its data.
			 b[20 + 26] = char(0xFF);
			 b[20 + 28] = char(0xFF); }, ZTLoader::FILE_OK, nullptr },
	};
	run(MOD, "tag_M_K_.mod", layout, table, ".mod");
	// Orders of 200 and more: the pattern count is clamped for storing and
	// the samples are still found behind all the patterns the file holds.
	std::string bytes = file_bytes(folder.at("tag_M_K_.mod"));
	// A four-channel pattern takes 64 rows * 4 channels * 4 bytes = 1024 bytes, and the good file
	// has two of them between header and samples.
	const std::string head = bytes.substr(0, 1084), patterns = bytes.substr(1084, 2 * 1024), samples = bytes.substr(1084 + 2 * 1024);
	std::string big = head;
	big[950] = 1;
	// The highest order decides how many patterns the file holds: 203 means 204 patterns, numbered
	// from 0, which is how many are written below. The samples then begin at 1084 + 204 * 1024 =
	// 209980.
	big[952] = char(203);
	for (int p = 0; p < 204; p++)
		big += patterns.substr(0, 1024);
	big += samples;
	folder.write("many.mod", big);
	ASSERT_EQ(load(MOD, "many.mod"), ZTLoader::FILE_OK);
	const std::vector<int> want = int_list(Dictionary(Array(Dictionary(Dictionary(expected["mod"])["tag_M_K_"])["samples"])[0])["pcm"]);
	// The PCM matches only if the sample position was worked out from all 204 patterns. Using the
	// clamped 200 would start reading 4096 bytes too early, inside pattern data.
	EXPECT_EQ(pcm(song->get_sample(0)->get_sample_data()), std::vector<int16_t>(want.begin(), want.end()));
	// The last pattern the song can store must have been filled, so clamping drops only the
	// patterns after it.
	EXPECT_NE(song->get_pattern(199)->get_event_count(), 0u);
}

} // namespace
