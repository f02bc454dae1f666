// The song model: every checked setter and getter at and past its limits with
// its report, the defaults, reset's flags, the maintenance operations and the
// sample copy through the store, and envelope editing as tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/zarle/zt_song.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"
#include "tests/support/zt_doubles.h"

namespace {

// act and read both run while one capture is open, so report covers the pair: a row passes only if
// the two together produce exactly the one expected report, or none when it is nullptr.
struct LimitRow {
	const char *what;
	std::function<void(ZTSong &)> act;
	std::function<int(ZTSong &)> read;
	int expected; // the value after the act
	const char *report; // nullptr: accepted silently
};

// A refused setter must leave the old value alone. Each row starts from a fresh song, so the value
// read after a refusal is the default: speed 6, tempo 125, pan 32, channel volume 64, chorus and
// reverb 0.
TEST(ZTSongLimits, SettersAndGettersAtAndPastTheirLimits) {
	// Rows whose setter gets a bad channel or order read back a constant 0, because calling the
	// getter with the same index would add a second report. "pan channel 64" passes a bad channel
	// and a bad pan of 65 at once and expects only the channel report, so the channel is checked
	// first and the setter stops there. Rows with an empty act test the getter's own check and its
	// fallback: -1 for pan and volume, 255 for an order.
	const std::vector<LimitRow> rows = {
		{ "speed 1", [](ZTSong &s) { s.set_speed(1); }, [](ZTSong &s) { return s.get_speed(); }, 1, nullptr },
		{ "speed 0", [](ZTSong &s) { s.set_speed(0); }, [](ZTSong &s) { return s.get_speed(); }, 6, "Condition ' p_speed<MIN_SPEED ' is true." },
		{ "speed 255", [](ZTSong &s) { s.set_speed(255); }, [](ZTSong &s) { return s.get_speed(); }, 255, nullptr },
		{ "speed 256", [](ZTSong &s) { s.set_speed(256); }, [](ZTSong &s) { return s.get_speed(); }, 6, "Condition ' p_speed>MAX_SPEED ' is true." },
		{ "tempo 31", [](ZTSong &s) { s.set_tempo(31); }, [](ZTSong &s) { return s.get_tempo(); }, 31, nullptr },
		{ "tempo 30", [](ZTSong &s) { s.set_tempo(30); }, [](ZTSong &s) { return s.get_tempo(); }, 125, "Condition ' p_tempo<MIN_TEMPO ' is true." },
		{ "tempo 256", [](ZTSong &s) { s.set_tempo(256); }, [](ZTSong &s) { return s.get_tempo(); }, 125, "Condition ' p_tempo>MAX_TEMPO ' is true." },
		{ "pan 64", [](ZTSong &s) { s.set_channel_pan(63, 64); }, [](ZTSong &s) { return s.get_channel_pan(63); }, 64, nullptr },
		{ "pan 65", [](ZTSong &s) { s.set_channel_pan(3, 65); }, [](ZTSong &s) { return s.get_channel_pan(3); }, 32, "Index p_pan out of size (CHANNEL_MAX_PAN+1)." },
		{ "pan channel 64", [](ZTSong &s) { s.set_channel_pan(64, 65); }, [](ZTSong &) { return 0; }, 0, "Index p_channel out of size (ZTPattern::WIDTH)." },
		{ "pan -1", [](ZTSong &s) { s.set_channel_pan(0, -1); }, [](ZTSong &s) { return s.get_channel_pan(0); }, 32, "Index p_pan out of size (CHANNEL_MAX_PAN+1)." },
		{ "volume 65", [](ZTSong &s) { s.set_channel_volume(1, 65); }, [](ZTSong &s) { return s.get_channel_volume(1); }, 64, "Index p_volume out of size (CHANNEL_MAX_VOLUME+1)." },
		{ "volume 0", [](ZTSong &s) { s.set_channel_volume(1, 0); }, [](ZTSong &s) { return s.get_channel_volume(1); }, 0, nullptr },
		{ "chorus 65", [](ZTSong &s) { s.set_channel_chorus(1, 65); }, [](ZTSong &s) { return s.get_channel_chorus(1); }, 0, "Index p_chorus out of size (CHANNEL_MAX_CHORUS+1)." },
		{ "reverb 65", [](ZTSong &s) { s.set_channel_reverb(1, 65); }, [](ZTSong &s) { return s.get_channel_reverb(1); }, 0, "Index p_reverb out of size (CHANNEL_MAX_REVERB+1)." },
		{ "reverb 64", [](ZTSong &s) { s.set_channel_reverb(1, 64); }, [](ZTSong &s) { return s.get_channel_reverb(1); }, 64, nullptr },
		{ "get pan -1", [](ZTSong &) {}, [](ZTSong &s) { return s.get_channel_pan(-1); }, -1, "Index p_channel out of size (ZTPattern::WIDTH)." },
		{ "get volume 64", [](ZTSong &) {}, [](ZTSong &s) { return s.get_channel_volume(64); }, -1, "Index p_channel out of size (ZTPattern::WIDTH)." },
		{ "surround 64", [](ZTSong &) {}, [](ZTSong &s) { return (int)s.is_channel_surround(64); }, 0, "Index p_channel out of size (ZTPattern::WIDTH)." },
		{ "mute 64", [](ZTSong &s) { s.set_channel_mute(64, true); }, [](ZTSong &) { return 0; }, 0, "Index p_channel out of size (ZTPattern::WIDTH)." },
		{ "order 199", [](ZTSong &s) { s.set_order(199, 3); }, [](ZTSong &s) { return s.get_order(199); }, 3, nullptr },
		{ "order 200 set", [](ZTSong &s) { s.set_order(200, 3); }, [](ZTSong &) { return 0; }, 0, "Index p_order out of size (MAX_ORDERS)." },
		{ "order 200 get", [](ZTSong &) {}, [](ZTSong &s) { return s.get_order(200); }, 255, "Index p_order out of size (MAX_ORDERS)." },
		{ "pattern 200", [](ZTSong &) {}, [](ZTSong &s) { return (int)(s.get_pattern(200) == nullptr); }, 1, "Index p_pattern out of size (MAX_PATTERNS)." },
		{ "pattern 199", [](ZTSong &) {}, [](ZTSong &s) { return (int)(s.get_pattern(199) == nullptr); }, 0, nullptr },
		{ "sample 99", [](ZTSong &) {}, [](ZTSong &s) { return (int)(s.get_sample(99) == nullptr); }, 1, "Index p_sample out of size (MAX_SAMPLES)." },
		{ "instrument -1", [](ZTSong &) {}, [](ZTSong &s) { return (int)(s.get_instrument(-1) == nullptr); }, 1, "Index p_instrument out of size (MAX_INSTRUMENTS)." },
	};
	for (const LimitRow &row : rows) {
		SCOPED_TRACE(row.what);
		// A new song for each row keeps an accepted value, such as speed 255, from showing up as
		// the "default" of a later row.
		std::unique_ptr<ZTSong> song(new ZTSong);
		// Opened after the song is built, so reports are counted from act onwards only.
		ReportCapture capture;
		row.act(*song);
		// The capture has to be still open here: for the "get" rows the report comes from read,
		// not from act.
		EXPECT_EQ(row.read(*song), row.expected);
		if (row.report == nullptr) {
			EXPECT_TRUE(capture.empty());
		} else {
			// The count is asserted before last() is used. ASSERT leaves the whole test, so after
			// a wrong count the remaining rows are not run; a wrong text or value only marks the
			// row and goes on.
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().error, row.report);
		}
	}
}

// The same scheme as LimitRow, acting on a ZTInstrument that belongs to no song.
struct InstrumentRow {
	const char *what;
	std::function<void(ZTInstrument &)> act;
	std::function<int(ZTInstrument &)> read;
	int expected;
	const char *report;
};

// Refused values again leave the default in place: global volume 128, pan 32, pitch center 48, and
// 0 for fadeout, the variations, cutoff and resonance.
TEST(ZTSongLimits, InstrumentFieldsAtAndPastTheirLimits) {
	// The note table starts as the identity, so after the refused 120 note 7 still reads 7; the
	// sample table starts at 255. For samples 255 is accepted although 100 is not, because the
	// check lets ZTNote::EMPTY through. A getter that refuses its index reports the value it hands
	// back, hence the "returned: 0" ending that the setters' reports lack.
	const std::vector<InstrumentRow> rows = {
		{ "sample 99", [](ZTInstrument &i) { i.set_sample_number(5, 99); }, [](ZTInstrument &i) { return i.get_sample_number(5); }, 99, nullptr },
		{ "sample 255", [](ZTInstrument &i) { i.set_sample_number(5, 255); }, [](ZTInstrument &i) { return i.get_sample_number(5); }, 255, nullptr },
		{ "sample 100", [](ZTInstrument &i) { i.set_sample_number(5, 100); }, [](ZTInstrument &i) { return i.get_sample_number(5); }, 255, "Condition ' p_sample_id>ZTSong::MAX_SAMPLES && p_sample_id!=ZTNote::EMPTY ' is true." },
		{ "sample note 120", [](ZTInstrument &i) { i.set_sample_number(120, 1); }, [](ZTInstrument &) { return 0; }, 0, "Condition ' p_note>=ZTNote::NOTES ' is true." },
		{ "get sample note 120", [](ZTInstrument &) {}, [](ZTInstrument &i) { return i.get_sample_number(120); }, 0, "Condition ' p_note>=ZTNote::NOTES ' is true. returned: 0" },
		{ "note 119", [](ZTInstrument &i) { i.set_note_number(7, 119); }, [](ZTInstrument &i) { return i.get_note_number(7); }, 119, nullptr },
		{ "note 120", [](ZTInstrument &i) { i.set_note_number(7, 120); }, [](ZTInstrument &i) { return i.get_note_number(7); }, 7, "Condition ' p_note_id>=ZTNote::NOTES && p_note_id!=ZTNote::EMPTY ' is true." },
		{ "get note 200", [](ZTInstrument &) {}, [](ZTInstrument &i) { return i.get_note_number(200); }, 0, "Condition ' p_note>=ZTNote::NOTES ' is true. returned: 0" },
		{ "global 128", [](ZTInstrument &i) { i.set_volume_global_amount(100); }, [](ZTInstrument &i) { return i.get_volume_global_amount(); }, 100, nullptr },
		{ "global 129", [](ZTInstrument &i) { i.set_volume_global_amount(129); }, [](ZTInstrument &i) { return i.get_volume_global_amount(); }, 128, "Condition ' p_amount>MAX_VOLUME ' is true." },
		{ "fadeout 256", [](ZTInstrument &i) { i.set_volume_fadeout(256); }, [](ZTInstrument &i) { return i.get_volume_fadeout(); }, 256, nullptr },
		{ "fadeout 257", [](ZTInstrument &i) { i.set_volume_fadeout(257); }, [](ZTInstrument &i) { return i.get_volume_fadeout(); }, 0, "Condition ' p_amount>MAX_FADEOUT ' is true." },
		{ "random 101", [](ZTInstrument &i) { i.set_volume_random_variation(101); }, [](ZTInstrument &i) { return i.get_volume_random_variation(); }, 0, "Condition ' p_amount>MAX_VOLUME_RANDOM ' is true." },
		{ "pan 129", [](ZTInstrument &i) { i.set_pan_default_amount(129); }, [](ZTInstrument &i) { return i.get_pan_default_amount(); }, 32, "Condition ' p_amount>MAX_PAN ' is true." },
		{ "separation -33", [](ZTInstrument &i) { i.set_pan_pitch_separation(-33); }, [](ZTInstrument &i) { return i.get_pan_pitch_separation(); }, 0, "Condition ' p_amount<-32 ' is true." },
		{ "separation 33", [](ZTInstrument &i) { i.set_pan_pitch_separation(33); }, [](ZTInstrument &i) { return i.get_pan_pitch_separation(); }, 0, "Condition ' p_amount>32 ' is true." },
		{ "separation -32", [](ZTInstrument &i) { i.set_pan_pitch_separation(-32); }, [](ZTInstrument &i) { return i.get_pan_pitch_separation(); }, -32, nullptr },
		{ "center 120", [](ZTInstrument &i) { i.set_pan_pitch_center(120); }, [](ZTInstrument &i) { return i.get_pan_pitch_center(); }, 48, "Condition ' p_amount>=ZTNote::NOTES ' is true." },
		{ "pan random 65", [](ZTInstrument &i) { i.set_pan_random_variation(65); }, [](ZTInstrument &i) { return i.get_pan_random_variation(); }, 0, "Condition ' p_amount>MAX_PAN_RANDOM ' is true." },
		{ "cutoff 128", [](ZTInstrument &i) { i.set_filter_default_cutoff(128); }, [](ZTInstrument &i) { return i.get_filter_default_cutoff(); }, 0, "Condition ' p_amount>MAX_FILTER_CUTOFF ' is true." },
		{ "resonance 128", [](ZTInstrument &i) { i.set_filter_default_resonance(128); }, [](ZTInstrument &i) { return i.get_filter_default_resonance(); }, 0, "Condition ' p_amount>MAX_FILTER_RESONANCE ' is true." },
		{ "resonance 127", [](ZTInstrument &i) { i.set_filter_default_resonance(127); }, [](ZTInstrument &i) { return i.get_filter_default_resonance(); }, 127, nullptr },
	};
	for (const InstrumentRow &row : rows) {
		SCOPED_TRACE(row.what);
		// Built anew for each row for the same reason as the songs above: the value after a
		// refusal must be the untouched default.
		ZTInstrument instrument;
		ReportCapture capture;
		row.act(instrument);
		EXPECT_EQ(row.read(instrument), row.expected);
		if (row.report == nullptr) {
			EXPECT_TRUE(capture.empty());
		} else {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().error, row.report);
		}
	}
}

// Text that is too long is cut, not refused: 40 characters leave the first 25 of the name, and
// 9000 leave 7999 of the message.
TEST(ZTSongModel, NamesAreTruncatedToTheirFields) {
	std::unique_ptr<ZTSong> song(new ZTSong);
	const std::string long_name(40, 'n');
	song->set_name(long_name.c_str());
	EXPECT_EQ(std::string(song->get_name()), std::string(25, 'n'));
	const std::string long_message(9000, 'm');
	song->set_message(long_message.c_str());
	EXPECT_EQ(std::string(song->get_message()).size(), 7999u);
}

// Each reset call below turns on a different choice of flags, and the checks after it show which
// state that choice clears and which it must spare. The calls build on each other, so their order
// matters.
TEST(ZTSongModel, ResetKeepsInstrumentModeUnlessInstrumentsAreCleared) {
	std::unique_ptr<ZTSong> song(new ZTSong);
	song->set_instruments(true);
	song->set_speed(3);
	song->set_order(0, 1);
	// With only the fourth flag set, speed goes from 3 back to 6 while order 0 keeps its 1.
	// Instrument mode survives too, although it is a song-wide setting like speed.
	song->reset(false, false, false, true);
	EXPECT_TRUE(song->has_instruments());
	EXPECT_EQ(song->get_speed(), 6);
	EXPECT_EQ(song->get_order(0), 1);
	// Adding the third flag, which clears the instruments, is what switches instrument mode off.
	song->reset(false, false, true, true);
	EXPECT_FALSE(song->has_instruments());
	// The first flag alone empties the order list, so order 0 changes from 1 to 255, the value of
	// an unused order.
	song->reset(true, false, false, false);
	EXPECT_EQ(song->get_order(0), 255);
}

// The three counters give the highest index in use plus one, not the number of entries in use, so
// gaps are counted. A new song gives 0 for all of them.
TEST(ZTSongModel, CountersAndOrderCleanup) {
	std::unique_ptr<ZTSong> song(new ZTSong);
	EXPECT_EQ(song->get_order_in_use_count(), 0);
	EXPECT_EQ(song->get_pattern_in_use_count(), 0);
	EXPECT_EQ(song->get_channels_in_use(), 0);
	ZTNote n;
	// Setting the note alone is enough to make a cell, and so its pattern and channel, count as
	// used.
	n.note = 60;
	song->get_pattern(7)->set_note(12, 3, n);
	// The first argument is the channel and the second the row. Channel 40 is the highest one used
	// in any pattern, which gives the 41 expected below.
	song->get_pattern(2)->set_note(40, 0, n);
	song->set_order(0, 2);
	// Order 1 is skipped on purpose. Orders 0 and 2 are set, so the count is 3, and patterns 2 and
	// 7 give a count of 8.
	song->set_order(2, 7);
	EXPECT_EQ(song->get_order_in_use_count(), 3);
	EXPECT_EQ(song->get_pattern_in_use_count(), 8);
	EXPECT_EQ(song->get_channels_in_use(), 41);
	song->cleanup_unused_orders(); // order 1 is 255: order 2 goes
	EXPECT_EQ(song->get_order(2), 255);
	// Has to follow the order cleanup: order 2 was the one entry that named pattern 7. With it
	// gone only order 0 remains, so pattern 2 keeps its note and pattern 7 is emptied.
	song->cleanup_unused_patterns();
	EXPECT_TRUE(song->get_pattern(7)->is_empty());
	EXPECT_FALSE(song->get_pattern(2)->is_empty());
}

// Samples give their data back through the store, so the store must outlive the song. It is
// declared first, which makes it the last of the two to be destroyed.
class ZTSongStoreTest : public testing::Test {
protected:
	MemorySampleManager store;
	std::unique_ptr<ZTSong> song{ new ZTSong };

	// Makes sample data whose values differ from frame to frame, so a copy with shifted frames
	// would not compare equal. The loop runs from 2 to p_len - 1, so p_len should be at least 3 to
	// keep the begin from passing the end. The caller hands the returned handle to a sample.
	ZTSample_ID make_data(int p_len, bool p_stereo) {
		ZTSample_ID id = store.create(true, p_stereo, p_len);
		for (int i = 0; i < p_len; i++) {
			// For a length of 10 the first channel runs -7, -4, -1 up to 20, and the second, if
			// there is one, 0 down to -9, so swapped channels would show as well.
			store.set_data(id, i, (int16_t)(i * 3 - 7), 0);
			if (p_stereo)
				store.set_data(id, i, (int16_t)(-i), 1);
		}
		store.set_loop_type(id, LOOP_PING_PONG);
		store.set_loop_begin(id, 2);
		store.set_loop_end(id, p_len - 1);
		store.set_c5_freq(id, 22050);
		return id;
	}
	// This is unique_ptr's reset, which deletes the song, not ZTSong::reset. The samples are
	// destroyed here, while the store is still there to take their data back.
	void TearDown() override { song.reset(); }
};

// A copied sample must own its data. If both shared one handle, destroying or resetting either
// would pull the frames from under the other.
TEST_F(ZTSongStoreTest, SampleCopyCopiesFramesAndLoopIntoANewHandle) {
	ZTSample *a = song->get_sample(0);
	a->set_name("kick drum");
	a->set_default_volume(40);
	a->set_sample_data(make_data(10, true));
	// The copy constructor is under test: it has to ask the store for a second handle and fill it,
	// besides copying the name and the default volume.
	ZTSample b(*a);
	// Asserted, because the handle is looked up and the result dereferenced below.
	ASSERT_NE(b.get_sample_data(), nullptr);
	EXPECT_NE(b.get_sample_data(), a->get_sample_data());
	EXPECT_EQ(std::string(b.get_name()), "kick drum");
	EXPECT_EQ(b.get_default_volume(), 40);
	MemorySampleManager::Data *copy = store.get(b.get_sample_data());
	MemorySampleManager::Data *orig = store.get(a->get_sample_data());
	EXPECT_EQ(copy->frames[0], orig->frames[0]);
	EXPECT_EQ(copy->frames[1], orig->frames[1]);
	EXPECT_EQ(copy->loop_type, LOOP_PING_PONG);
	EXPECT_EQ(copy->loop_begin, 2);
	// 9 is the p_len - 1 that make_data set for 10 frames.
	EXPECT_EQ(copy->loop_end, 9);
	EXPECT_EQ(copy->c5, 22050);

	// A dead source handle is refused with the store's report.
	ReportCapture capture;
	// Starts as null so that the check after the refused copy can tell whether copy_to wrote
	// anything to it.
	ZTSample_ID target = nullptr;
	// The address of the capture serves as a handle that no create() call returned; only its value
	// matters here.
	store.copy_to((ZTSample_ID)&capture, target);
	EXPECT_EQ(target, nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !check( p_from ) ' is true.");

	// Resetting destroys the data through the store.
	const int before = store.destroyed;
	a->reset();
	EXPECT_EQ(a->get_sample_data(), nullptr);
	EXPECT_EQ(store.destroyed, before + 1);
}

// An instrument that plays sample 3 below note 60 and sample 5 from there on is split into two
// instruments with one sample each, and pattern cells that used it are pointed at the one that
// holds their note's sample.
TEST_F(ZTSongStoreTest, SeparatingAMultiSampleInstrumentRemapsTheCells) {
	song->set_instruments(true);
	song->get_sample(3)->set_sample_data(make_data(4, false));
	song->get_sample(5)->set_sample_data(make_data(4, false));
	ZTInstrument *ins = song->get_instrument(0);
	// The split at 60 puts the cell with note 30 on sample 3 and the one with note 70 on sample 5.
	for (int n = 0; n < ZTNote::NOTES; n++)
		ins->set_sample_number((uint8_t)n, n < 60 ? 3 : 5);
	ZTNote low, high, other;
	low.note = 30;
	low.instrument = 0;
	high.note = 70;
	high.instrument = 0;
	other.note = 70;
	// Same note as high but another instrument, so it shows that cells are chosen by instrument
	// and not by note alone.
	other.instrument = 8;
	ZTPattern *p = song->get_pattern(0);
	p->set_note(0, 0, low);
	p->set_note(1, 0, high);
	p->set_note(2, 0, other);

	// Has to exist before the call, as the printed lines are part of what is checked.
	PrintCapture prints;
	song->separate_in_one_sample_instruments(0);
	// Guards the four indexed reads and back() below, which would be undefined on a shorter list.
	ASSERT_GE(prints.lines.size(), 4u);
	EXPECT_EQ(prints.lines[0], "sample 3");
	EXPECT_EQ(prints.lines[1], "isn't remapped");
	EXPECT_EQ(prints.lines[2], "map to 1");
	EXPECT_EQ(prints.lines[3], "sample 3");
	EXPECT_EQ(prints.lines.back(), "remapped 2");
	// Instrument 0 was not empty, so the new ones are 1 and 2; 0 is reset.
	EXPECT_TRUE(song->get_instrument(0)->is_empty());
	// Note 100 played sample 5 before the split. Reading 3 shows that a new instrument has its one
	// sample on every note, not just on the notes it took over; note 0 of instrument 2 shows the
	// same for sample 5.
	EXPECT_EQ(song->get_instrument(1)->get_sample_number(100), 3);
	EXPECT_EQ(song->get_instrument(2)->get_sample_number(0), 5);
	EXPECT_EQ(p->get_note(0, 0).instrument, 1);
	EXPECT_EQ(p->get_note(1, 0).instrument, 2);
	EXPECT_EQ(p->get_note(2, 0).instrument, 8);
}

// With sample 3 on all notes there is nothing to split, so the instrument has to keep its slot and
// the cell its number.
TEST_F(ZTSongStoreTest, SeparatingAOneSampleInstrumentChangesNothing) {
	song->set_instruments(true);
	song->get_sample(3)->set_sample_data(make_data(4, false));
	ZTInstrument *ins = song->get_instrument(4);
	for (int n = 0; n < ZTNote::NOTES; n++)
		ins->set_sample_number((uint8_t)n, 3);
	ZTNote cell;
	cell.note = 30;
	cell.instrument = 4;
	song->get_pattern(0)->set_note(0, 0, cell);
	song->separate_in_one_sample_instruments(4);
	// Slot 0 is the first free one, so a needless split would have put its new instrument there.
	EXPECT_TRUE(song->get_instrument(0)->is_empty());
	EXPECT_EQ(song->get_instrument(4)->get_sample_number(0), 3);
	EXPECT_EQ(song->get_pattern(0)->get_note(0, 0), cell);
	// Highest used index plus one again: instrument 4 alone gives 5.
	EXPECT_EQ(song->get_instrument_in_use_count(), 5);
}

// A new song is in sample mode, so the call must stop at its first check with a single report.
TEST_F(ZTSongStoreTest, SeparatingInSampleModeIsRefused) {
	ReportCapture capture;
	song->separate_in_one_sample_instruments(0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' !variables.use_instruments ' is true.");
}

// Envelope editing: each row starts from the default volume envelope with
// nodes (0, 64) and (30, 64), loops at node 1, and applies its operations.
struct EnvelopeRow {
	const char *what;
	std::function<int(ZTEnvelope &)> act; // returns a result to compare
	// Operations without a return value give 0 here just to fill the column; only the add rows
	// compare a real result, the new node's index or -1.
	int result;
	// Expected nodes as (tick_offset, value), in order.
	std::vector<std::pair<int, int>> nodes;
	int loop_begin, loop_end;
};

TEST(ZTEnvelopeEditing, OperationsKeepTheNodeRules) {
	// Values are clamped to the envelope's range (99 becomes 64, -3 becomes 0) and ticks to 9999.
	// A moved node stays strictly between its neighbours: tick 80 with the next node at 50 becomes
	// 49, and tick 0 behind a node at 0 becomes 1. Node 0 can be neither moved nor deleted, and
	// two nodes always remain. With true as third argument, an insert before the loop node shifts
	// the loop from 1 to 2; in "del middle" the delete shifts it back to 1.
	const std::vector<EnvelopeRow> rows = {
		{ "add between", [](ZTEnvelope &e) { return e.add_position(10, 20, true); }, 1, { { 0, 64 }, { 10, 20 }, { 30, 64 } }, 2, 2 },
		{ "add between, loops kept", [](ZTEnvelope &e) { return e.add_position(10, 20, false); }, 1, { { 0, 64 }, { 10, 20 }, { 30, 64 } }, 1, 1 },
		{ "add at end", [](ZTEnvelope &e) { return e.add_position(40, 99, true); }, 2, { { 0, 64 }, { 30, 64 }, { 40, 64 } }, 1, 1 },
		{ "add at existing tick", [](ZTEnvelope &e) { return e.add_position(30, 1, true); }, -1, { { 0, 64 }, { 30, 64 } }, 1, 1 },
		{ "add past 9999", [](ZTEnvelope &e) { return e.add_position(20000, -3, true); }, 2, { { 0, 64 }, { 30, 64 }, { 9999, 0 } }, 1, 1 },
		{ "del node 0", [](ZTEnvelope &e) { e.del_position(0); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 1, 1 },
		{ "del from two nodes", [](ZTEnvelope &e) { e.del_position(1); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 1, 1 },
		{ "del middle", [](ZTEnvelope &e) { e.add_position(10, 5, true); e.del_position(1); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 1, 1 },
		{ "move node 0", [](ZTEnvelope &e) { e.set_position(0, 12, 70); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 1, 1 },
		{ "move before previous", [](ZTEnvelope &e) { e.set_position(1, 0, 10); return 0; }, 0, {
		                                                            { 0, 64 },
		                                                            { 1, 10 },
		                                                    },
		        1, 1 },
		{ "move past next", [](ZTEnvelope &e) { e.add_position(50, 1, true); e.set_position(1, 80, 2); return 0; }, 0, { { 0, 64 }, { 49, 2 }, { 50, 1 } }, 1, 1 },
		{ "loop begin past end", [](ZTEnvelope &e) { e.set_loop_end(0); e.add_position(50, 1, false); e.set_loop_begin(2); return 0; }, 0, { { 0, 64 }, { 30, 64 }, { 50, 1 } }, 2, 2 },
		{ "loop end below begin", [](ZTEnvelope &e) { e.set_loop_end(0); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 0, 0 },
		{ "loop index out of range", [](ZTEnvelope &e) { e.set_loop_begin(2); e.set_loop_end(-1); return 0; }, 0, { { 0, 64 }, { 30, 64 } }, 1, 1 },
	};
	for (const EnvelopeRow &row : rows) {
		SCOPED_TRACE(row.what);
		ZTInstrument instrument;
		ZTEnvelope &e = *instrument.get_volume_envelope();
		// Puts both loop points on the last node, so that inserts before it and changes of either
		// point have a visible effect.
		e.set_loop_end(1);
		e.set_loop_begin(1);
		EXPECT_EQ(row.act(e), row.result);
		// Asserted before the nodes are read: get_node gives the last node for an index past the
		// end, so a missing node would otherwise be compared against the wrong one.
		ASSERT_EQ(e.get_node_count(), (int)row.nodes.size());
		for (size_t i = 0; i < row.nodes.size(); i++) {
			EXPECT_EQ(e.get_node((int)i)->tick_offset, row.nodes[i].first) << i;
			EXPECT_EQ(e.get_node((int)i)->value, row.nodes[i].second) << i;
		}
		// The begin never ends up after the end; the point set last wins and drags the other
		// along. Setting the end to 0 pulls the begin from 1 to 0, and a later begin of 2 pushes
		// the end to 2. Indices without a node, such as 2 of two nodes or -1, change nothing.
		EXPECT_EQ(e.get_loop_begin(), row.loop_begin);
		EXPECT_EQ(e.get_loop_end(), row.loop_end);
	}
}

TEST(ZTEnvelopeEditing, TwentySixthNodeIsRefused) {
	ZTEnvelope e;
	e.set_min(-100);
	e.set_max(100);
	// The ticks 0, 2, 4 and so on only rise, so each node is appended and its index equals i.
	for (int i = 0; i < ZTEnvelope::MAX_NODES; i++)
		EXPECT_EQ(e.add_position(i * 2, i), i);
	// Tick 100 is free and lies past the last node at 48, so only the full node list can be the
	// reason for the -1.
	EXPECT_EQ(e.add_position(100, 0), -1);
	EXPECT_EQ(e.get_node_count(), ZTEnvelope::MAX_NODES);
	EXPECT_EQ(e.get_node(99)->tick_offset, 48); // out of range: the last node
}

// -5000 is the answer when there is no height to give, as for an envelope without nodes. A single
// node at tick 0 gives its height from position 1 on.
TEST(ZTEnvelopeEditing, HeightAtPosition) {
	ZTEnvelope empty;
	EXPECT_EQ(empty.get_height_at_pos(0), -5000);
	ZTEnvelope one;
	one.add_position(0, 40);
	EXPECT_EQ(one.get_height_at_pos(0), -5000);
	EXPECT_EQ(one.get_height_at_pos(1), 40);

	ZTEnvelope e;
	// The range comes before the nodes because add_position clamps to it: -30 and 30 have to lie
	// inside to be stored unchanged.
	e.set_min(-32);
	e.set_max(32);
	e.add_position(0, -30);
	e.add_position(7, 30);
	e.add_position(10, 0);
	// Heights are interpolated and rounded down, not towards zero. Position 1 is -30 + 60 / 7 =
	// -21.43, giving -22, and position 3 is -30 + 180 / 7 = -4.29, giving -5. Past the last node
	// at tick 10 its height of 0 holds.
	const struct {
		int pos, height;
	} rows[] = { { 0, -30 }, { 1, -22 }, { 3, -5 }, { 7, 30 }, { 8, 20 }, { 9, 10 }, { 10, 0 }, { 11, 0 }, { 5000, 0 } };
	for (const auto &row : rows) {
		EXPECT_EQ(e.get_height_at_pos(row.pos), row.height) << row.pos;
		// The float version does not round, so it differs from the table at positions 1 and 3
		// only; at the others the exact height is a whole number.
		EXPECT_FLOAT_EQ(e.get_interp_height_at_pos((float)row.pos), row.pos == 1 ? -30 + 60.0f / 7 : (row.pos == 3 ? -30 + 180.0f / 7 : (float)row.height)) << row.pos;
	}
}

} // namespace
