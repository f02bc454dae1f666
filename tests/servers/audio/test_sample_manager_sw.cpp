// The sample store: sizes per format, refused creations, data and padding,
// loop points, unknown RIDs and the leak report.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>

#include "core/os/memory.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/support/report_capture.h"

namespace {

// Drives the sample manager through its public calls and compares what it stores, returns and
// reports with hand-worked values. Most tests walk a table of rows: a row becomes a sample or a
// call on one manager, and the checks read the result back by RID. Where a refusal is expected, a
// ReportCapture is opened just before the call, so its texts belong to that step alone. Samples
// are freed as a test goes, because a manager reports those still present when it is destroyed.
typedef AudioServer AS;

// Values wrap at 256: from 1, index 254 holds 255 and index 255 holds 0. A size of 0 gives an
// empty buffer, which the data test uses as a refused input.
DVector<uint8_t> bytes_counting(int p_size, int p_from) {
	DVector<uint8_t> bytes;
	bytes.resize(p_size);
	DVector<uint8_t>::Write w = bytes.write();
	for (int i = 0; i < p_size; i++)
		w[i] = (uint8_t)(p_from + i);
	return bytes;
}

} // namespace

TEST(SampleManagerSW, SizeRulePerFormat) {
	// PCM takes length × channels × bytes per value, so 100 stereo frames of PCM16 need 100 × 2 ×
	// 2 = 400. IMA-ADPCM packs two frames into a byte, rounds up and adds 4 bytes per channel:
	// length 3 gives (3 + 1) / 2 + 4 = 6, and 1001 in stereo gives (501 + 4) × 2 = 1010.
	struct Row {
		AS::SampleFormat format;
		bool stereo;
		int length;
		int bytes;
	} rows[] = {
		{ AS::SAMPLE_FORMAT_PCM8, false, 100, 100 },
		{ AS::SAMPLE_FORMAT_PCM8, true, 100, 200 },
		{ AS::SAMPLE_FORMAT_PCM16, false, 100, 200 },
		{ AS::SAMPLE_FORMAT_PCM16, true, 100, 400 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, false, 1, 5 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, false, 2, 5 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, false, 3, 6 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, true, 1001, 1010 },
		{ AS::SAMPLE_FORMAT_PCM16, false, 0, 0 },
	};
	SampleManagerMallocSW samples;
	for (const Row &row : rows) {
		RID s = samples.sample_create(row.format, row.stereo, row.length);
		ASSERT_TRUE(samples.is_sample(s));
		// The reported size covers the data alone; the padding can be seen only through the raw
		// pointer.
		EXPECT_EQ(samples.sample_get_data(s).size(), row.bytes) << row.format << " " << row.length;
		EXPECT_EQ(samples.sample_get_format(s), row.format);
		EXPECT_EQ(samples.sample_is_stereo(s), row.stereo);
		EXPECT_EQ(samples.sample_get_length(s), row.length);
		EXPECT_EQ(samples.sample_get_mix_rate(s), 44100);
		EXPECT_EQ(samples.sample_get_loop_format(s), AS::SAMPLE_LOOP_NONE);
		EXPECT_EQ(samples.sample_get_loop_begin(s), 0);
		EXPECT_EQ(samples.sample_get_loop_end(s), 0);
		EXPECT_EQ(samples.sample_get_description(s), String());
		// The whole block, data and padding, starts out zero.
		const uint8_t *data = (const uint8_t *)samples.sample_get_data_ptr(s);
		// Runs past the reported size on purpose. For the row of length 0 it still reads the
		// padding, so even an empty sample must have a block behind it.
		for (int i = 0; i < row.bytes + SampleManagerMallocSW::PADDING_BYTES; i++)
			ASSERT_EQ(data[i], 0) << i;
		samples.free(s);
	}
}

TEST(SampleManagerSW, RefusesWhatCannotBeSized) {
	// Each row has one reason to fail: a negative length, a format outside the enumeration with a
	// harmless length, or a size beyond the limit. PCM16 stereo at INT32_MAX / 4 + 1 = 536870912
	// frames needs exactly 2^31 bytes, one more than a 32-bit int holds.
	struct Row {
		AS::SampleFormat format;
		bool stereo;
		int length;
	} rows[] = {
		{ AS::SAMPLE_FORMAT_PCM16, false, -1 },
		{ AS::SAMPLE_FORMAT_PCM8, false, INT32_MIN },
		{ (AS::SampleFormat)3, false, 10 },
		{ (AS::SampleFormat)-1, false, 10 },
		{ AS::SAMPLE_FORMAT_PCM16, false, INT32_MAX / 2 }, // 2^31 - 2 bytes plus padding
		{ AS::SAMPLE_FORMAT_PCM16, true, INT32_MAX / 4 + 1 },
		{ AS::SAMPLE_FORMAT_PCM8, true, INT32_MAX / 2 + 1 },
		{ AS::SAMPLE_FORMAT_PCM8, false, INT32_MAX },
	};
	SampleManagerMallocSW samples;
	for (const Row &row : rows) {
		// Made anew for each row, so the count of 1 means one report per refusal and not a running
		// total.
		ReportCapture reports;
		EXPECT_FALSE(samples.sample_create(row.format, row.stereo, row.length).is_valid()) << row.length;
		EXPECT_EQ(reports.count(), 1u);
	}
	// The largest IMA-ADPCM length still fits: (2^31 - 1 + 1) / 2 + 4 bytes.
	EXPECT_EQ(SampleManagerMallocSW::get_length_bytes(AS::SAMPLE_FORMAT_IMA_ADPCM, false, INT32_MAX), (int64_t)1073741828);
	// These two calls pin the limit: data plus 16 bytes may reach INT32_MAX but not pass it, and
	// -1 marks a size that doesn't fit. The function is static and only calculates, so the edge is
	// tested without allocating 2 GB.
	EXPECT_EQ(SampleManagerMallocSW::get_length_bytes(AS::SAMPLE_FORMAT_PCM8, false, INT32_MAX - 16), (int64_t)INT32_MAX - 16);
	EXPECT_EQ(SampleManagerMallocSW::get_length_bytes(AS::SAMPLE_FORMAT_PCM8, false, INT32_MAX - 15), -1);
}

TEST(SampleManagerSW, DataRoundTripAndTheLastFrameInThePadding) {
	struct Row {
		AS::SampleFormat format;
		bool stereo;
		int frame_bytes; // copied behind the data
	} rows[] = {
		{ AS::SAMPLE_FORMAT_PCM8, false, 1 },
		{ AS::SAMPLE_FORMAT_PCM8, true, 2 },
		{ AS::SAMPLE_FORMAT_PCM16, false, 2 },
		{ AS::SAMPLE_FORMAT_PCM16, true, 4 },
		{ AS::SAMPLE_FORMAT_IMA_ADPCM, true, 0 },
	};
	SampleManagerMallocSW samples;
	for (const Row &row : rows) {
		RID s = samples.sample_create(row.format, row.stereo, 100);
		int bytes = samples.sample_get_data(s).size();
		// Counting from 1 leaves the final bytes non-zero in every row, so a copied frame can be
		// told from padding that was left at zero.
		DVector<uint8_t> data = bytes_counting(bytes, 1);
		samples.sample_set_data(s, data);

		DVector<uint8_t> back = samples.sample_get_data(s);
		ASSERT_EQ(back.size(), bytes);
		EXPECT_EQ(memcmp(back.read().ptr(), data.read().ptr(), bytes), 0);
		const uint8_t *block = (const uint8_t *)samples.sample_get_data_ptr(s);
		for (int i = 0; i < SampleManagerMallocSW::PADDING_BYTES; i++) {
			// The padding starts with a copy of the last PCM frame and is zero after it. PCM16
			// stereo has 400 data bytes, so bytes 396 to 399 (141, 142, 143, 144) appear again at
			// 400 to 403. IMA-ADPCM gets no copy.
			uint8_t expected = i < row.frame_bytes ? block[bytes - row.frame_bytes + i] : 0;
			EXPECT_EQ(block[bytes + i], expected) << row.format << " " << row.stereo << " padding " << i;
		}

		// A buffer of another size, or none, is refused and changes nothing.
		for (int size : { bytes - 1, bytes + 1, 0 }) {
			ReportCapture reports;
			// Starting at 77 makes the refused bytes differ from the stored ones, so a partial
			// copy would show in the comparison after the loop.
			samples.sample_set_data(s, bytes_counting(size, 77));
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ size == 0 ? "Condition ' buff_size==0 ' is true." : "Condition ' s->length_bytes!=buff_size ' is true." });
		}
		EXPECT_EQ(memcmp(samples.sample_get_data(s).read().ptr(), data.read().ptr(), bytes), 0);
		samples.free(s);
	}
}

TEST(SampleManagerSW, LoopPointsStayInsideTheSample) {
	SampleManagerMallocSW samples;
	RID s = samples.sample_create(AS::SAMPLE_FORMAT_PCM16, false, 1000);
	samples.sample_set_loop_format(s, AS::SAMPLE_LOOP_FORWARD);
	EXPECT_EQ(samples.sample_get_loop_format(s), AS::SAMPLE_LOOP_FORWARD);
	// An empty loop plays as no loop.
	EXPECT_EQ(samples.sample_get_playable_loop_format(s), AS::SAMPLE_LOOP_NONE);

	// The end is clamped to 0..length instead of being refused. It may equal the length, 1000
	// here.
	struct Row {
		int end_in, end_stored;
	} ends[] = { { 500, 500 }, { 1000, 1000 }, { 5000, 1000 }, { -5, 0 }, { INT32_MIN, 0 }, { 0, 0 } };
	for (const Row &row : ends) {
		samples.sample_set_loop_end(s, row.end_in);
		EXPECT_EQ(samples.sample_get_loop_end(s), row.end_stored) << row.end_in;
	}

	// The last row left the end at 0, so this also shows that the begin isn't checked against the
	// end. Its range is 0..length - 1, and values outside it are refused, not clamped.
	samples.sample_set_loop_begin(s, 999);
	EXPECT_EQ(samples.sample_get_loop_begin(s), 999);
	for (int refused : { 1000, -1, 1001 }) {
		ReportCapture reports;
		samples.sample_set_loop_begin(s, refused);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index p_pos out of size (s->length)." });
	}
	EXPECT_EQ(samples.sample_get_loop_begin(s), 999);

	samples.sample_set_loop_begin(s, 100);
	samples.sample_set_loop_end(s, 100);
	EXPECT_EQ(samples.sample_get_playable_loop_format(s), AS::SAMPLE_LOOP_NONE);
	// One frame between begin and end is enough for the chosen loop format to take effect.
	samples.sample_set_loop_end(s, 101);
	EXPECT_EQ(samples.sample_get_playable_loop_format(s), AS::SAMPLE_LOOP_FORWARD);
	samples.sample_set_loop_format(s, AS::SAMPLE_LOOP_PING_PONG);
	EXPECT_EQ(samples.sample_get_playable_loop_format(s), AS::SAMPLE_LOOP_PING_PONG);

	samples.sample_set_mix_rate(s, 22050);
	EXPECT_EQ(samples.sample_get_mix_rate(s), 22050);
	samples.sample_set_description(s, "step");
	EXPECT_EQ(samples.sample_get_description(s), "step");
	{
		// A rate below 1 is refused before the RID is looked at.
		ReportCapture reports;
		samples.sample_set_mix_rate(s, 0);
		samples.sample_set_mix_rate(RID(), 0);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' p_rate<1 ' is true."));
	}
	EXPECT_EQ(samples.sample_get_mix_rate(s), 22050);
	samples.free(s);
}

TEST(SampleManagerSW, UnknownRidReportsTwiceAndAnswersADefault) {
	SampleManagerMallocSW samples;
	RID gone = samples.sample_create(AS::SAMPLE_FORMAT_PCM8, false, 4);
	samples.free(gone);
	EXPECT_FALSE(samples.is_sample(gone));

	// The RID lookup reports first, then the method that found no sample. The NULL it returns is
	// already expanded to __null when the text is made.
	const std::string lookup = "Condition ' !elem ' is true. returned: __null";
	struct Row {
		// The lambdas capture the manager and the RID by reference and run only in the loop below.
		// Getter rows also check the fallback value: -1 for the numbers, but PCM8 for the format,
		// which a real sample can have too.
		std::function<void()> call;
		std::string text;
	} rows[] = {
		{ [&]() { samples.sample_set_description(gone, "x"); }, "Condition ' !s ' is true." },
		{ [&]() { samples.sample_set_data(gone, bytes_counting(4, 0)); }, "Condition ' !s ' is true." },
		{ [&]() { samples.sample_set_mix_rate(gone, 8000); }, "Condition ' !s ' is true." },
		{ [&]() { samples.sample_set_loop_format(gone, AS::SAMPLE_LOOP_FORWARD); }, "Condition ' !s ' is true." },
		{ [&]() { samples.sample_set_loop_begin(gone, 1); }, "Condition ' !s ' is true." },
		{ [&]() { samples.sample_set_loop_end(gone, 1); }, "Condition ' !s ' is true." },
		{ [&]() { samples.free(gone); }, "Condition ' !s ' is true." },
		{ [&]() { EXPECT_EQ(samples.sample_get_description(gone), String()); }, "Condition ' !s ' is true. returned: String()" },
		{ [&]() { EXPECT_EQ(samples.sample_get_format(gone), AS::SAMPLE_FORMAT_PCM8); }, "Condition ' !s ' is true. returned: AS::SAMPLE_FORMAT_PCM8" },
		{ [&]() { EXPECT_FALSE(samples.sample_is_stereo(gone)); }, "Condition ' !s ' is true. returned: false" },
		{ [&]() { EXPECT_EQ(samples.sample_get_length(gone), -1); }, "Condition ' !s ' is true. returned: -1" },
		{ [&]() { EXPECT_EQ(samples.sample_get_mix_rate(gone), -1); }, "Condition ' !s ' is true. returned: -1" },
		{ [&]() { EXPECT_EQ(samples.sample_get_loop_begin(gone), -1); }, "Condition ' !s ' is true. returned: -1" },
		{ [&]() { EXPECT_EQ(samples.sample_get_loop_end(gone), -1); }, "Condition ' !s ' is true. returned: -1" },
		{ [&]() { EXPECT_EQ(samples.sample_get_data(gone).size(), 0); }, "Condition ' !s ' is true. returned: DVector<uint8_t>()" },
		{ [&]() { EXPECT_EQ(samples.sample_get_data_ptr(gone), nullptr); }, "Condition ' !s ' is true. returned: __null" },
		{ [&]() { EXPECT_EQ(samples.sample_get_loop_format(gone), AS::SAMPLE_LOOP_NONE); }, "Condition ' !s ' is true. returned: AS::SAMPLE_LOOP_NONE" },
	};
	for (const Row &row : rows) {
		ReportCapture reports;
		row.call();
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ lookup, row.text }));
	}
}

TEST(SampleManagerSW, DeletionReportsAndFreesWhatIsLeft) {
	// Created on the heap so that the destructor runs at a chosen point, while the capture is
	// open.
	SampleManagerMallocSW *samples = memnew(SampleManagerMallocSW);
	RID a = samples->sample_create(AS::SAMPLE_FORMAT_PCM16, true, 10);
	samples->sample_set_description(a, "drum");
	// The RID is dropped, so only the manager can still release this sample. Its 6 bytes follow
	// from (3 + 1) / 2 + 4, and the 40 of the first sample from 10 × 2 × 2.
	samples->sample_create(AS::SAMPLE_FORMAT_IMA_ADPCM, false, 3);
	RID freed = samples->sample_create(AS::SAMPLE_FORMAT_PCM8, false, 3);
	samples->free(freed);

	ReportCapture reports;
	memdelete(samples);
	ASSERT_EQ(reports.count(), 2u);
	std::vector<std::string> texts = reports.texts();
	// Sorting keeps the check independent of the order in which the manager visits its samples. As
	// text, "40" comes before "6".
	std::sort(texts.begin(), texts.end());
	EXPECT_EQ(texts, (std::vector<std::string>{ "Leaked sample of size: 40 description: drum", "Leaked sample of size: 6 description: " }));
	EXPECT_EQ(reports.reports[0].function, "~SampleManagerMallocSW");
}
