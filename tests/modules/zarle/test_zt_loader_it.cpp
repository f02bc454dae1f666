// The IT loader: make_modules.py writes IT songs (both packings), an
// instrument file and a sample file, with a JSON of what each must load to.
// The songs are read through the engine's file reader and compared with the
// JSON and with libxmp's reading of the same files; a table of damaged files
// checks that every one ends with a result code and nothing read past the
// data (the sanitizer builds run the same table).
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/variant.h"
#include "modules/zarle/event_stream_zarle.h"
#include "modules/zarle/zt_loader_it.h"
#include "modules/zarle/zt_song.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zt_doubles.h"

namespace {

// Binary mode keeps every byte as stored, which the offsets patched into these strings rely on. A
// file that can't be opened gives an empty string, not an error, so a caller sees it only through
// its own checks.
std::string read_bytes(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Turns a JSON array of numbers into plain ints. An empty array gives an empty vector, so callers
// that index the result, such as at(), need an entry to be there.
std::vector<int> ints(const Variant &p_array) {
	const Array a = p_array;
	std::vector<int> out;
	for (int i = 0; i < a.size(); i++)
		out.push_back((int)a[i]);
	return out;
}

// Copies one channel's frames out of the store: channel 0 is the left or only one, 1 the right. An
// id the store doesn't know gives an empty vector, so a comparison fails without a null pointer
// being followed. As it is a copy, callers may resize the result without touching the sample.
std::vector<int16_t> frames(MemorySampleManager &p_store, ZTSample_ID p_id, int p_channel = 0) {
	std::vector<int16_t> out;
	MemorySampleManager::Data *d = p_store.get(p_id);
	if (d != nullptr)
		out = d->frames[p_channel];
	return out;
}

// Narrows the JSON's ints to the frame type, since EXPECT_EQ needs vectors of the same element
// type on both sides. Values are expected to lie in -32768..32767 already.
std::vector<int16_t> as16(const std::vector<int> &p_values) {
	return std::vector<int16_t>(p_values.begin(), p_values.end());
}

// Each test gets a new folder of generated files, the parsed JSON of what they must load to, and
// an empty song. Tests load through load() or a loader of their own, then compare the song and the
// store with that JSON or with another library's reading.
class ZTLoaderIT : public testing::Test {
protected:
	TempFolder folder{ "zt-it" };
	// Declared before the song, so it is destroyed after it. The loader isn't handed the store,
	// yet the ids it puts in the song are looked up here, so the store has to exist before any
	// load and for as long as the song holds samples.
	MemorySampleManager store;
	// Held by pointer so that TearDown can destroy it while the store and the file reader still
	// exist.
	std::unique_ptr<ZTSong> song{ new ZTSong };
	// Shared by the loaders made in a test, so that the test can ask afterwards whether a load
	// left the file open and close it before the next one.
	ZTFileAccessWrapperImpl file;
	Dictionary expected;

	// A failed ASSERT in SetUp makes googletest skip the test body, so no test runs against
	// missing fixtures or an unparsed JSON.
	void SetUp() override {
		ASSERT_TRUE(run_fixture_script("modules/zarle/make_modules.py", { "it", folder.path }));
		ASSERT_EQ(expected.parse_json(String::utf8(read_bytes(folder.at("it.json")).c_str())), OK);
	}
	void TearDown() override { song.reset(); }

	// Makes a new loader for each call but fills the same song, so a second load in one test
	// writes over what the first one left there.
	ZTLoader::Error load(const std::string &p_name, bool p_samples_only = false) {
		ZTLoader_IT loader(&file);
		return loader.load_song(folder.at(p_name).c_str(), song.get(), p_samples_only);
	}

	// Compares a fully loaded song with its JSON entry: first the header values, then channels,
	// patterns, samples and instrument. Values written out here are the same for both songs; those
	// that come from p_exp are looked up per song.
	void check_song(const Dictionary &p_exp) {
		EXPECT_STREQ(song->get_name(), "zt it song");
		EXPECT_EQ(song->get_row_highlight_minor(), 4); // 0 in the file
		EXPECT_EQ(song->get_row_highlight_major(), 8);
		EXPECT_TRUE(song->is_stereo());
		EXPECT_EQ(song->get_speed(), 5);
		EXPECT_EQ(song->get_tempo(), 140);
		EXPECT_EQ(song->get_global_volume(), 100);
		const std::vector<int> orders = ints(p_exp["orders"]);
		for (size_t o = 0; o < orders.size(); o++)
			EXPECT_EQ(song->get_order((int)o), orders[o]) << "order " << o;
		// The slot after the last order listed must read as the end of the song, which shows that
		// the loader fills no further than the file's list.
		EXPECT_EQ(song->get_order((int)orders.size()), ZTSong::ORDER_NONE);

		// Pans: 100 is surround, 128 and more mute, both with pan 32.
		EXPECT_TRUE(song->is_channel_surround(1));
		EXPECT_EQ(song->get_channel_pan(1), 32);
		EXPECT_TRUE(song->is_channel_mute(2));
		EXPECT_EQ(song->get_channel_pan(2), 32);
		EXPECT_EQ(song->get_channel_pan(3), 0);
		EXPECT_FALSE(song->is_channel_mute(3));
		EXPECT_EQ(song->get_channel_volume(63), 20);
		// The extra effects block.
		EXPECT_EQ(song->get_reverb_mode(), ZTSong::REVERB_MODE_3);
		EXPECT_EQ(song->get_chorus_speed_hz10(), 15);
		EXPECT_EQ(song->get_chorus_separation_ms(), 40);
		EXPECT_EQ(song->get_channel_reverb(10), 10);
		EXPECT_EQ(song->get_channel_chorus(10), 54);

		const std::vector<int> rows = ints(p_exp["pattern_rows"]);
		for (size_t p = 0; p < rows.size(); p++)
			EXPECT_EQ(song->get_pattern((int)p)->get_length(), rows[p]);
		EXPECT_EQ(song->get_pattern(1)->get_event_count(), 0u); // offset 0: empty

		const Array cells = p_exp["cells"];
		for (int i = 0; i < cells.size(); i++) {
			// A cell is listed as row, channel, note, instrument, volume, command, parameter.
			// get_note() takes the channel first, hence c[1] before c[0] below.
			const std::vector<int> c = ints(cells[i]);
			SCOPED_TRACE("cell row " + std::to_string(c[0]) + " channel " + std::to_string(c[1]));
			const ZTNote n = song->get_pattern(0)->get_note(c[1], c[0]);
			EXPECT_EQ(n.note, c[2]);
			EXPECT_EQ(n.instrument, c[3]);
			EXPECT_EQ(n.volume, c[4]);
			EXPECT_EQ(n.command, c[5]);
			EXPECT_EQ(n.parameter, c[6]);
		}
		// The JSON also lists the cell that holds nothing but note 120. It loads as an empty cell
		// and so isn't counted as an event: with 12 cells listed, 11 events are expected.
		EXPECT_EQ(song->get_pattern(0)->get_event_count(), (uint32_t)cells.size() - 1); // note 120 alone is empty
		// Mask bits 0 and 4 together: the remembered note wins over the one read.
		EXPECT_EQ(song->get_pattern(2)->get_note(0, 1).note, 50);
		EXPECT_STREQ(song->get_message(), "first line\nsecond line");
		check_samples(p_exp);
		check_instrument(p_exp);
	}

	// Compares each sample the JSON lists with the one in the same slot of the song, going through
	// its id into the store. Also used after a samples-only load, so it must not depend on orders,
	// patterns or the song's name.
	void check_samples(const Dictionary &p_exp) {
		const Array samples = p_exp["samples"];
		for (int i = 0; i < samples.size(); i++) {
			const Dictionary s = samples[i];
			SCOPED_TRACE("sample " + std::to_string(i));
			ZTSample_ID id = song->get_sample(i)->get_sample_data();
			// The lines below need a valid id. A failed ASSERT returns from this helper only:
			// check_song() still goes on to check_instrument().
			ASSERT_NE(id, nullptr);
			EXPECT_EQ(store.get_size(id), (int)s["length"]);
			EXPECT_EQ(store.get_c5_freq(id), (int)s["c5"]);
			EXPECT_EQ(store.is_16bits(id), (bool)s["is16"]);
			EXPECT_EQ(store.is_stereo(id), (bool)s["stereo"]);
			EXPECT_EQ((int)store.get_loop_type(id), (int)s["loop_type"]);
			EXPECT_EQ(store.get_loop_begin(id), ints(s["loop"])[0]);
			EXPECT_EQ(frames(store, id), as16(ints(s["left"])));
			if ((bool)s["stereo"]) {
				EXPECT_EQ(frames(store, id, 1), as16(ints(s["right"])));
			}
		}
		EXPECT_EQ(song->get_sample(0)->get_pan(), 0x20);
		EXPECT_TRUE(song->get_sample(0)->is_pan_enabled());
		EXPECT_EQ(song->get_sample(0)->get_vibrato_type(), ZTSample::VIBRATO_RAMP_DOWN);
		EXPECT_EQ(song->get_sample(0)->get_vibrato_rate(), 5);
	}

	// Checks the instrument in slot 1, the second of the file, whose values are chosen to reach
	// the loader's limits: a fadeout above the maximum, a negative pan separation, and an envelope
	// with no nodes.
	void check_instrument(const Dictionary &p_exp) {
		const ZTInstrument *ins = song->get_instrument(1);
		EXPECT_STREQ(ins->get_name(), "inst 1");
		EXPECT_EQ(ins->get_NNA_type(), ZTInstrument::NNA_OFF);
		EXPECT_EQ(ins->get_DC_type(), ZTInstrument::DCT_NOTE);
		EXPECT_EQ(ins->get_DC_action(), ZTInstrument::DCA_FADE);
		// The fadeout is capped at 256, so the file's 300 must not come through unchanged.
		EXPECT_EQ(ins->get_volume_fadeout(), 256); // 300 in the file
		EXPECT_EQ(ins->get_pan_pitch_separation(), -8);
		EXPECT_EQ(ins->get_pan_default_amount(), 0x20);
		EXPECT_TRUE(ins->is_pan_default_enabled());
		EXPECT_EQ(ins->get_filter_default_cutoff(), 90);
		const Array keymap = p_exp["keymap"];
		for (int n = 0; n < keymap.size(); n++) {
			// Each entry is a note and the sample it plays. Notes map to themselves, so note 60
			// must give 60; an index of 120 or more is expected to give 0.
			const std::vector<int> k = ints(keymap[n]);
			EXPECT_EQ(ins->get_sample_number(k[0]), k[1]) << "note " << n;
			EXPECT_EQ(ins->get_note_number(k[0]), k[0] < 120 ? k[0] : 0);
		}
		const ZTEnvelope *vol = ins->get_volume_envelope();
		EXPECT_EQ(vol->get_node_count(), 4);
		EXPECT_TRUE(vol->is_enabled());
		EXPECT_TRUE(vol->is_loop_enabled());
		EXPECT_TRUE(vol->is_sustain_loop_enabled());
		EXPECT_EQ(vol->get_loop_begin(), 1);
		EXPECT_EQ(vol->get_loop_end(), 2);
		EXPECT_EQ(vol->get_node(2)->tick_offset, 20);
		EXPECT_EQ(vol->get_node(2)->value, 48);
		// Pan envelope values are signed around the centre. Reading the byte as unsigned would
		// give 236 here.
		EXPECT_EQ(ins->get_pan_envelope()->get_node(0)->value, -20);
		// Node count 0: padded to two nodes at ticks 0 and 30.
		const ZTEnvelope *pitch = ins->get_pitch_filter_envelope();
		// ASSERT, as the next lines follow the pointers of nodes 0 and 1.
		ASSERT_EQ(pitch->get_node_count(), 2);
		EXPECT_EQ(pitch->get_node(0)->tick_offset, 0);
		EXPECT_EQ(pitch->get_node(1)->tick_offset, 30);
		EXPECT_TRUE(ins->is_pitch_use_as_filter());
	}
};

// Both songs go into the same ZTSong in turn, so the second pass also shows anything of the first
// that a load fails to replace where the two differ.
TEST_F(ZTLoaderIT, LoadsBothPackingsAsWritten) {
	for (const char *name : { "song_214", "song_215" }) {
		SCOPED_TRACE(name);
		ASSERT_EQ(load(std::string(name) + ".it"), ZTLoader::FILE_OK);
		check_song(expected[name]);
		// A full load closes the file itself; a samples-only load leaves it open, as
		// SamplesOnlyKeepsTheRestOfTheSong checks.
		EXPECT_FALSE(file.is_open());
	}
	// The first three deltas are 1, 1, 1: summed once, then twice.
	ASSERT_EQ(load("song_214.it"), ZTLoader::FILE_OK);
	// The loop ended with song_215 in the song, so song_214 is loaded again before its frames are
	// read. Sample 2 is packed in both files.
	std::vector<int16_t> pcm = frames(store, song->get_sample(2)->get_sample_data());
	pcm.resize(3);
	EXPECT_EQ(pcm, (std::vector<int16_t>{ 1, 2, 3 }));
	ASSERT_EQ(load("song_215.it"), ZTLoader::FILE_OK);
	pcm = frames(store, song->get_sample(2)->get_sample_data());
	pcm.resize(3);
	EXPECT_EQ(pcm, (std::vector<int16_t>{ 1, 3, 6 }));
}

// Checks the loader against an independent reader, so that a mistake shared by the script's JSON
// and the loader still shows. Only what both sides hold in comparable form is compared: title,
// notes, instruments and mono PCM.
TEST_F(ZTLoaderIT, AgreesWithLibxmp) {
	for (const char *name : { "song_214", "song_215" }) {
		SCOPED_TRACE(name);
		const std::string path = folder.at(std::string(name) + ".it");
		ASSERT_EQ(load(std::string(name) + ".it"), ZTLoader::FILE_OK);
		xmp_context ctx = xmp_create_context();
		ASSERT_EQ(xmp_load_module(ctx, (char *)path.c_str()), 0);
		xmp_module_info info;
		xmp_get_module_info(ctx, &info);
		const xmp_module *mod = info.mod;
		EXPECT_STREQ(mod->name, song->get_name());
		// Cells of pattern 0: libxmp counts notes and instruments from 1.
		const ZTPattern *pattern = song->get_pattern(0);
		ASSERT_EQ(mod->xxp[0]->rows, pattern->get_length());
		int compared = 0;
		for (int c = 0; c < mod->chn && c < ZTPattern::WIDTH; c++) {
			// A libxmp pattern holds no cells itself: for each channel it gives the number of a
			// track, and the cells are in that track.
			const xmp_track *track = mod->xxt[mod->xxp[0]->index[c]];
			for (int r = 0; r < track->rows; r++) {
				const xmp_event &e = track->event[r];
				const ZTNote n = pattern->get_note(c, r);
				// Values from 1 to XMP_MAX_KEYS are real notes: our note 60 is 61 there. Higher
				// values are special codes such as key off; they match neither branch, so only
				// their instrument is compared.
				if (e.note > 0 && e.note <= XMP_MAX_KEYS) {
					EXPECT_EQ(n.note + 1, e.note) << "row " << r << " channel " << c;
					compared++;
				} else if (e.note == 0) {
					EXPECT_EQ(n.note, ZTNote::EMPTY) << "row " << r << " channel " << c;
				}
				EXPECT_EQ(n.instrument == ZTNote::EMPTY ? 0 : n.instrument + 1, e.ins) << "row " << r << " channel " << c;
			}
		}
		// Without this, a pattern read as empty by both sides would pass with nothing compared.
		EXPECT_GT(compared, 10);
		// Mono sample PCM, plain and packed, as libxmp decodes it.
		for (int s : { 0, 2, 3 }) {
			SCOPED_TRACE("sample " + std::to_string(s));
			ASSERT_LT(s, mod->smp);
			const xmp_sample &x = mod->xxs[s];
			const std::vector<int16_t> mine = frames(store, song->get_sample(s)->get_sample_data());
			// Both lengths count frames, not bytes. ASSERT, because the loop below indexes mine up
			// to libxmp's length.
			ASSERT_EQ((int)mine.size(), x.len);
			// libxmp copies the loop's start past a loop's end for its
			// interpolation: frames there are compared with the JSON only.
			const int last = (x.flg & XMP_SAMPLE_LOOP) ? x.lpe : x.len;
			for (int i = 0; i < last; i++) {
				// 8-bit samples are compared as they are, without scaling: the store keeps them in
				// -128..127, so a frame of 100 is 100 on both sides and not 25600.
				const int theirs = (x.flg & XMP_SAMPLE_16BIT) ? ((const int16_t *)x.data)[i] : ((const int8_t *)x.data)[i];
				EXPECT_EQ(mine[i], theirs) << "frame " << i;
			}
		}
		xmp_release_module(ctx);
		xmp_free_context(ctx);
	}
}

// A second independent reader, which also gives the orders, the sample and instrument names, and
// the effects that the libxmp test leaves out.
TEST_F(ZTLoaderIT, AgreesWithLibopenmpt) {
	for (const char *name : { "song_214", "song_215" }) {
		SCOPED_TRACE(name);
		ASSERT_EQ(load(std::string(name) + ".it"), ZTLoader::FILE_OK);
		const std::string bytes = read_bytes(folder.at(std::string(name) + ".it"));
		openmpt_module *mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
		ASSERT_NE(mod, nullptr);
		// Strings returned by libopenmpt belong to the caller and go back through
		// openmpt_free_string(), here and for the names below.
		const char *title = openmpt_module_get_metadata(mod, "title");
		EXPECT_STREQ(title, song->get_name());
		openmpt_free_string(title);

		// Orders up to the first end marker (200 and above read as an end
		// here); libopenmpt writes a skip as 65534.
		const int orders = openmpt_module_get_num_orders(mod);
		for (int o = 0; o < orders && o < 3; o++) {
			const int theirs = openmpt_module_get_order_pattern(mod, o);
			EXPECT_EQ(theirs == 65534 ? ZTSong::ORDER_SKIP : theirs, song->get_order(o)) << "order " << o;
		}

		for (int s = 0; s < openmpt_module_get_num_samples(mod); s++) {
			const char *smp = openmpt_module_get_sample_name(mod, s);
			EXPECT_STREQ(smp, song->get_sample(s)->get_name()) << "sample " << s;
			openmpt_free_string(smp);
		}
		for (int i = 0; i < openmpt_module_get_num_instruments(mod); i++) {
			const char *ins = openmpt_module_get_instrument_name(mod, i);
			EXPECT_STREQ(ins, song->get_instrument(i)->get_name()) << "instrument " << i;
			openmpt_free_string(ins);
		}

		// Cells: libopenmpt counts notes from 1 and writes note cut 254 and
		// note off 255; its effect numbers are its own, so an effect is
		// compared by presence and parameter.
		const ZTPattern *pattern = song->get_pattern(0);
		ASSERT_EQ(openmpt_module_get_pattern_num_rows(mod, 0), pattern->get_length());
		int compared = 0;
		const int channels = openmpt_module_get_num_channels(mod);
		for (int r = 0; r < pattern->get_length(); r++) {
			for (int c = 0; c < channels && c < ZTPattern::WIDTH; c++) {
				SCOPED_TRACE("row " + std::to_string(r) + " channel " + std::to_string(c));
				const ZTNote n = pattern->get_note(c, r);
				const int note = openmpt_module_get_pattern_row_channel_command(mod, 0, r, c, OPENMPT_MODULE_COMMAND_NOTE);
				const int ins = openmpt_module_get_pattern_row_channel_command(mod, 0, r, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
				const int effect = openmpt_module_get_pattern_row_channel_command(mod, 0, r, c, OPENMPT_MODULE_COMMAND_EFFECT);
				const int parameter = openmpt_module_get_pattern_row_channel_command(mod, 0, r, c, OPENMPT_MODULE_COMMAND_PARAMETER);
				// Notes 120..253 are a note fade there, an empty note here.
				int expected_note = note == 253 ? 253 : 0;
				if (n.note < ZTNote::NOTES)
					expected_note = n.note + 1;
				else if (n.note == ZTNote::CUT)
					expected_note = 254;
				else if (n.note == ZTNote::OFF)
					expected_note = 255;
				EXPECT_EQ(note, expected_note);
				EXPECT_EQ(ins, n.instrument == ZTNote::EMPTY ? 0 : n.instrument + 1);
				// An effect known to only one side fails here. The parameter is compared only
				// where our cell has a command.
				EXPECT_EQ(effect != 0, n.command != ZTNote::EMPTY);
				if (n.command != ZTNote::EMPTY) {
					EXPECT_EQ(parameter, n.parameter);
				}
				compared += note != 0;
			}
		}
		// Guards against a pass in which hardly any cell held a note.
		EXPECT_GT(compared, 10);
		openmpt_module_destroy(mod);
	}
}

// Gives the song a name, a pattern length and an order that must survive, then loads with the
// samples-only flag. Samples and instruments must still come from the file, so those two checks
// run without the rest of check_song().
TEST_F(ZTLoaderIT, SamplesOnlyKeepsTheRestOfTheSong) {
	song->set_name("kept");
	song->get_pattern(0)->set_length(12);
	song->set_order(0, 7);
	ZTLoader_IT loader(&file);
	ASSERT_EQ(loader.load_song(folder.at("song_214.it").c_str(), song.get(), true), ZTLoader::FILE_OK);
	EXPECT_TRUE(file.is_open()); // the wrapper's owner closes it
	file.close();
	EXPECT_STREQ(song->get_name(), "kept");
	EXPECT_EQ(song->get_pattern(0)->get_length(), 12);
	EXPECT_EQ(song->get_order(0), 7);
	check_samples(expected["song_214"]);
	check_instrument(expected["song_214"]);
}

// Loads a single instrument and a single sample, then gives each loader function a wrong slot, a
// missing file or a file of another kind.
TEST_F(ZTLoaderIT, InstrumentAndSampleFiles) {
	ZTLoader_IT loader(&file);
	// Slot 0 is taken: the file's samples go to the first free slots.
	song->get_sample(0)->set_sample_data(store.create(false, false, 4));
	ASSERT_EQ(loader.load_instrument(folder.at("inst.iti").c_str(), song.get(), 3), ZTLoader::FILE_OK);
	EXPECT_FALSE(file.is_open());
	const ZTInstrument *ins = song->get_instrument(3);
	EXPECT_STREQ(ins->get_name(), "file inst");
	const Dictionary inst = expected["inst"];
	const std::vector<int> keymap = ints(inst["keymap"]);
	for (int n = 0; n < ZTNote::NOTES; n++)
		EXPECT_EQ(ins->get_sample_number(n), keymap[n] + 1) << "note " << n;
	const Array pcm = inst["pcm"];
	EXPECT_EQ(frames(store, song->get_sample(1)->get_sample_data()), as16(ints(pcm[0])));
	EXPECT_EQ(frames(store, song->get_sample(2)->get_sample_data()), as16(ints(pcm[1])));

	// A sample can be loaded without any song. It is a local, so it goes before the fixture's
	// store does.
	ZTSample sample;
	ASSERT_EQ(loader.load_sample(folder.at("smp.its").c_str(), &sample), ZTLoader::FILE_OK);
	EXPECT_EQ(frames(store, sample.get_sample_data()), as16(ints(expected["smp"])));
	EXPECT_EQ(store.get_loop_begin(sample.get_sample_data()), 4);
	EXPECT_EQ(store.get_c5_freq(sample.get_sample_data()), 44100);

	ReportCapture reports;
	// Slot 99 is refused with the same result as a missing file, although this file exists.
	EXPECT_EQ(loader.load_instrument(folder.at("inst.iti").c_str(), song.get(), 99), ZTLoader::FILE_OPEN_FAILED);
	EXPECT_EQ(loader.load_instrument(folder.at("missing.iti").c_str(), song.get(), 0), ZTLoader::FILE_OPEN_FAILED);
	EXPECT_EQ(loader.load_sample(folder.at("song_214.it").c_str(), &sample), ZTLoader::FILE_WRONG_FORMAT);
	EXPECT_EQ(loader.load_instrument(folder.at("smp.its").c_str(), song.get(), 0), ZTLoader::FILE_WRONG_FORMAT);
	EXPECT_EQ(load("smp.its"), ZTLoader::FILE_WRONG_FORMAT);
	// Starts the missing-file case from a closed reader, whatever the refused load before it left
	// open.
	file.close();
	EXPECT_EQ(load("missing.it"), ZTLoader::FILE_OPEN_FAILED);
}

/* One damaged copy of song_214.it: what is done to the bytes, the result the
 * load must give, and a check of what the song holds afterwards. */
struct Damage {
	const char *name;
	// Changes the bytes in place and may shorten them. The dictionary gives the file offsets of
	// the parts to damage.
	std::function<void(std::string &, const Dictionary &)> apply;
	ZTLoader::Error result;
	// Runs after failed loads too, so it may only ask for what the song holds at that point.
	std::function<void(ZTSong &, MemorySampleManager &)> check;
};

// Writes a word low byte first, as IT files store it: 1025 (0x0401) becomes 01 04. Both bytes must
// already exist, as the string isn't extended.
void put16(std::string &r_bytes, size_t p_at, uint16_t p_value) {
	r_bytes[p_at] = char(p_value & 0xFF);
	r_bytes[p_at + 1] = char(p_value >> 8);
}

// Low half first, to match put16(): 600 (0x258) becomes 58 02 00 00.
void put32(std::string &r_bytes, size_t p_at, uint32_t p_value) {
	put16(r_bytes, p_at, uint16_t(p_value & 0xFFFF));
	put16(r_bytes, p_at + 2, uint16_t(p_value >> 16));
}

// Looks up one offset from the layout. Every key is read as an array, which is why the test wraps
// the single message_length in one.
int at(const Dictionary &p_layout, const char *p_key, int p_index) {
	return ints(p_layout[p_key])[p_index];
}

// Applies one kind of damage at a time to a good song and expects a definite result. Damage to a
// sample's length or packed data costs only that sample and the load still gives FILE_OK; damage
// to a pattern's row count or a header identifier ends the load with an error, apart from a row
// count of 0.
TEST_F(ZTLoaderIT, HostileFiles) {
	const std::string good = read_bytes(folder.at("song_214.it"));
	// The song is reused from row to row, so this also requires that a sample which can't be read
	// doesn't leave an earlier load's data in its slot.
	auto no_data = [](int p_sample) {
		return [p_sample](ZTSong &p_song, MemorySampleManager &) { EXPECT_EQ(p_song.get_sample(p_sample)->get_sample_data(), nullptr); };
	};
	// Used for loads that fail part way: a bad identifier in the second sample header still leaves
	// sample 0 loaded, and a bad instrument identifier leaves sample 3 loaded.
	auto has_data = [](int p_sample) {
		return [p_sample](ZTSong &p_song, MemorySampleManager &) { EXPECT_NE(p_song.get_sample(p_sample)->get_sample_data(), nullptr); };
	};
	auto nothing = [](ZTSong &, MemorySampleManager &) {};
	const int pattern0 = 0; // index into pattern_offsets
	std::vector<Damage> table = {
		{ "rows 1025", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "pattern_offsets", pattern0) + 2, 1025); }, ZTLoader::FILE_CORRUPTED, nothing },
		{ "rows 65535", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "pattern_offsets", pattern0) + 2, 65535); }, ZTLoader::FILE_CORRUPTED, nothing },
		{ "rows past the pattern's data", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "pattern_offsets", 2) + 2, 1000); }, ZTLoader::FILE_CORRUPTED, nothing },
		{ "row count 0 at end of file", [&](std::string &b, const Dictionary &l) {
		     const int p = at(l, "pattern_offsets", 2);
		     // The row count is the word at offset 2 of the 8-byte pattern header. A count of 0
		     // still reads one row, so the reader gets to the shortened data and meets the end of
		     // the file inside that row.
		     put16(b, p + 2, 0);
		     b.resize(p + 8 + 3); // two bytes of a cell, no end of row
		 },
		        ZTLoader::FILE_CORRUPTED, nothing },
		{ "row count 0 reads one row", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "pattern_offsets", 2) + 2, 0); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) { EXPECT_EQ(s.get_pattern(2)->get_event_count(), 0u); } },
		{ "SmpNum and InsNum 500", [&](std::string &b, const Dictionary &) {
		     // In the IT header the word at 0x22 counts instruments and the one at 0x24 counts
		     // samples.
		     put16(b, 0x22, 500);
		     put16(b, 0x24, 500);
		 },
		        ZTLoader::FILE_WRONG_FORMAT, nothing },
		{ "sample length 2^32-1", [&](std::string &b, const Dictionary &l) { put32(b, at(l, "sample_headers", 0) + 0x30, 0xFFFFFFFFu); }, ZTLoader::FILE_OK, no_data(0) },
		{ "packed length 2^32-1", [&](std::string &b, const Dictionary &l) { put32(b, at(l, "sample_headers", 2) + 0x30, 0xFFFFFFFFu); }, ZTLoader::FILE_OK, no_data(2) },
		{ "packed block cut short", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "sample_data", 2), 3); }, ZTLoader::FILE_OK, no_data(2) },
		{ "packed block count 0xFFFF", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "sample_data", 3), 0xFFFF); }, ZTLoader::FILE_OK, no_data(3) },
		{ "packed frames past the block", [&](std::string &b, const Dictionary &l) { put32(b, at(l, "sample_headers", 3) + 0x30, 600); }, ZTLoader::FILE_OK, no_data(3) },
		{ "packed stereo", [&](std::string &b, const Dictionary &l) { b[at(l, "sample_headers", 2) + 0x12] |= 4; }, ZTLoader::FILE_OK, no_data(2) },
		{ "width 10 in an 8-bit stream", [&](std::string &b, const Dictionary &l) {
		     // The first code at width 9: change to (0x109 + 1) & 0xFF = 10.
		     const int d = at(l, "sample_data", 2) + 2;
		     // Codes are read from the low bits up, so the first byte holds the low 8 bits of the
		     // 9-bit code and the second byte's lowest bit is its ninth. 0x09 with that bit set
		     // gives 0x109, a width change to 10, while an 8-bit stream goes no wider than 9. The
		     // 2 added above skips the block's length word.
		     b[d] = char(0x09);
		     // Sets only the ninth bit of the first code; the other seven bits belong to the next
		     // code and stay.
		     b[d + 1] = char(b[d + 1] | 1);
		 },
		        ZTLoader::FILE_OK, no_data(2) },
		{ "C5 speeds 0 and 1", [&](std::string &b, const Dictionary &l) {
			 // The C5 speed is the double word at 0x3C of a sample header.
			 put32(b, at(l, "sample_headers", 0) + 0x3C, 0);
			 put32(b, at(l, "sample_headers", 1) + 0x3C, 1); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &m) {
					// Stored as the file gave them; the player treats them as 2.
					EXPECT_EQ(m.get_c5_freq(s.get_sample(0)->get_sample_data()), 0);
					EXPECT_EQ(m.get_c5_freq(s.get_sample(1)->get_sample_data()), 1); } },
		{ "message length 65535", [&](std::string &b, const Dictionary &l) { put16(b, at(l, "message_length", 0), 65535); }, ZTLoader::FILE_OK, [](ZTSong &s, MemorySampleManager &) { EXPECT_STREQ(s.get_message(), "first line\nsecond line"); } },
		{ "sample header identifier", [&](std::string &b, const Dictionary &l) { b[at(l, "sample_headers", 1)] = 'X'; }, ZTLoader::FILE_WRONG_FORMAT, has_data(0) },
		{ "instrument identifier", [&](std::string &b, const Dictionary &l) { b[at(l, "instrument_offsets", 1)] = 'X'; }, ZTLoader::FILE_WRONG_FORMAT, has_data(3) },
	};
	// Truncation at every header field and every 7th byte past the header.
	for (size_t cut : std::vector<size_t>{ 0, 4, 0x1E, 0x20, 0x22, 0x24, 0x26, 0x2C, 0x30, 0x36, 0x38, 0x3C, 0x40, 0x80, 0xBF })
		table.push_back({ "cut in the header", [cut](std::string &b, const Dictionary &) { b.resize(cut); }, cut < 4 ? ZTLoader::FILE_WRONG_FORMAT : ZTLoader::FILE_CORRUPTED, nothing });

	const Dictionary exp = expected["song_214"];
	const Dictionary layout = exp["layout"];
	// The message offset and length entries are single numbers.
	Dictionary fields = layout;
	// Wraps the number in an array of one, so that at() can read it as index 0 like the other
	// offsets.
	Array one;
	one.push_back(layout["message_length"]);
	fields["message_length"] = one;
	ReportCapture reports;
	int index = 0;
	for (const Damage &d : table) {
		// The number tells apart the rows that share a name, as the header cuts do, and matches
		// the damaged file's name.
		SCOPED_TRACE(std::string(d.name) + " #" + std::to_string(index));
		// Each row starts from an undamaged copy, so the damage never adds up.
		std::string bytes = good;
		d.apply(bytes, fields);
		const std::string name = "damaged" + std::to_string(index++) + ".it";
		folder.write(name, bytes);
		EXPECT_EQ(load(name), d.result);
		d.check(*song, store);
		// Failed loads may leave the reader open, so each row closes it and the next one starts
		// from the same state.
		file.close();
	}
	// Starts where the 0xC0-byte header ends. A step of 7 shares no factor with 2 or 4, so the
	// cuts fall at every position within words and double words.
	for (size_t cut = 0xC0; cut < good.size(); cut += 7) {
		SCOPED_TRACE("cut at " + std::to_string(cut));
		folder.write("cut.it", good.substr(0, cut));
		// The exact result depends on where the cut falls, so any of three is accepted.
		// FILE_OPEN_FAILED isn't one of them, since the file is there.
		const ZTLoader::Error err = load("cut.it");
		// A cut table reads offset 0, which points at the song's own header.
		EXPECT_TRUE(err == ZTLoader::FILE_OK || err == ZTLoader::FILE_CORRUPTED || err == ZTLoader::FILE_WRONG_FORMAT) << err;
		file.close();
	}
}

// Rebuilds the instrument file to claim 200 samples, each with a valid header, and expects every
// sample slot of an empty song to be filled.
TEST_F(ZTLoaderIT, InstrumentFileWithTwoHundredSamples) {
	std::string bytes = read_bytes(folder.at("inst.iti"));
	// The byte at 0x1E is the sample count. 200 is above 127, so it comes back negative if it is
	// read as a signed byte.
	bytes[0x1E] = char(200);
	// Enough copies of its first sample header for every free slot.
	const std::string header = bytes.substr(ZTLoader_IT::INSTRUMENT_FILE_HEADER_SIZE, ZTLoader_IT::SAMPLE_HEADER_SIZE);
	std::string samples;
	for (int k = 0; k < 200; k++)
		samples += header;
	// The original file has two sample headers, so the sample data starts after both.
	const std::string data = bytes.substr(ZTLoader_IT::INSTRUMENT_FILE_HEADER_SIZE + 2 * ZTLoader_IT::SAMPLE_HEADER_SIZE);
	// The new order is the instrument header, 200 sample headers, then the old data. Moving the
	// data makes the copied pointers stale, so the loop below rewrites the double word at 0x48 in
	// each header.
	bytes = bytes.substr(0, ZTLoader_IT::INSTRUMENT_FILE_HEADER_SIZE) + samples + data;
	// Every copy points at the data, now after 200 headers.
	for (int k = 0; k < 200; k++)
		put32(bytes, ZTLoader_IT::INSTRUMENT_FILE_HEADER_SIZE + ZTLoader_IT::SAMPLE_HEADER_SIZE * k + 0x48, ZTLoader_IT::INSTRUMENT_FILE_HEADER_SIZE + ZTLoader_IT::SAMPLE_HEADER_SIZE * 200);
	folder.write("many.iti", bytes);
	ZTLoader_IT loader(&file);
	ReportCapture reports;
	ASSERT_EQ(loader.load_instrument(folder.at("many.iti").c_str(), song.get(), 0), ZTLoader::FILE_OK);
	// The song was empty, so each sample found here came from this load.
	for (int s = 0; s < ZTSong::MAX_SAMPLES; s++)
		EXPECT_NE(song->get_sample(s)->get_sample_data(), nullptr) << s;
}

} // namespace
