// The WAV loader: outside files of sox and Python's wave and struct against
// sox's own decoding of them, byte for byte; a table of hand-made files for
// the conversions, the chunk walk and the refusals; hostile sizes that must
// fail or end the walk without allocating beyond the file; and the loader's
// place in the registry (names, types, upper-case extensions).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "scene/io/resource_format_wav.h"
#include "scene/register_scene_types.h"
#include "scene/resources/sample.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_audio.h"
#include "tests/support/wav_fixtures.h"

namespace {

// Checks the loader by comparing the returned Sample, the error code and the captured reports with
// table rows, first for files made by outside tools and then for files assembled here. The byte
// helpers nest: le16() and le32() fill chunk(), fmt() and smpl() build particular chunks, and
// wav() puts the RIFF header in front. The tables keep two kinds of refusal apart: a bad header or
// missing audio bytes give no Sample and ERR_FILE_CORRUPT, while an unsupported format gives an
// empty Sample, OK and a report. Reports are compared as whole strings, so these constants must
// match the loader's path and messages exactly.
const char *const SOURCE = "scene/io/resource_format_wav.cpp";
const char *const FAILED_REPORT = "Method/Function Failed, returning: RES()";
const char *const NOT_PCM = "Format not supported for WAVE file (not PCM). Save WAVE files as uncompressed PCM instead.";

std::string le16(uint16_t p_v) {
	// Low byte first, whatever the host's byte order: 0x1234 becomes the bytes 34 12.
	return std::string{ char(p_v & 0xFF), char(p_v >> 8) };
}

std::string le32(uint32_t p_v) {
	return le16(uint16_t(p_v & 0xFFFF)) + le16(uint16_t(p_v >> 16));
}

/* A chunk whose header declares p_declared bytes (its body's size by default). */
std::string chunk(const char *p_id, const std::string &p_body, int64_t p_declared = -1) {
	// Exactly four characters of p_id are taken. The declared size is 64 bits wide so that
	// 0xFFFFFFFF can be passed as a positive number while a negative one still means the body's
	// real size. No pad byte follows an odd body.
	return std::string(p_id, 4) + le32(uint32_t(p_declared < 0 ? p_body.size() : p_declared)) + p_body;
}

std::string fmt(int p_code, int p_channels, int p_rate, int p_bits) {
	// Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400. With
	// 12 bits and one channel the division rounds down to 1.
	int block = p_channels * p_bits / 8;
	return chunk("fmt ", le16(uint16_t(p_code)) + le16(uint16_t(p_channels)) + le32(p_rate) + le32(p_rate * block) + le16(uint16_t(block)) + le16(uint16_t(p_bits)));
}

std::string smpl(uint32_t p_type, uint32_t p_begin, uint32_t p_end) {
	std::string body;
	// Nine header words, the eighth of which counts one loop, then the six words of that loop with
	// type, begin and end as its second to fourth. That makes 15 words, a body of 60 bytes.
	for (uint32_t v : { 0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u, 0u, p_type, p_begin, p_end, 0u, 0u })
		body += le32(v);
	return chunk("smpl", body);
}

std::string wav(const std::string &p_chunks) {
	// The RIFF size covers the word WAVE and the chunks but not the first eight bytes, so an empty
	// chunk list gives a 12-byte file that declares 4.
	return "RIFF" + le32(uint32_t(4 + p_chunks.size())) + "WAVE" + p_chunks;
}

std::string bytes_of(const DVector<uint8_t> &p_data) {
	DVector<uint8_t>::Read r = p_data.read();
	// The explicit length matters because audio bytes may be zero, and a plain C string would end
	// at the first one.
	return std::string((const char *)r.ptr(), p_data.size());
}

class WavLoaderTest : public testing::Test {
protected:
	// Shared by the whole suite and built once, before the first test; the tests only read from
	// it.
	static TempFolder *fixtures;
	// The samples' RIDs belong to this server. As a member it outlives the Sample references local
	// to a test body, which release theirs first.
	SoftwareAudio audio;
	TempFolder tmp{ "wav-loader" };
	ResourceFormatLoaderWAV loader;

	static void SetUpTestSuite() {
		fixtures = new TempFolder("wav-fixtures");
		ASSERT_TRUE(make_wav_fixtures(fixtures->path));
	}
	static void TearDownTestSuite() {
		delete fixtures;
		fixtures = nullptr;
	}
	void SetUp() override { register_scene_types(); }

	Ref<Sample> load_bytes(const std::string &p_bytes, Error &r_error) {
		// The same file name is rewritten for each row. That works because the loader is called
		// directly and not through ResourceLoader with its cache.
		tmp.write("f.wav", p_bytes);
		return loader.load(tmp.str("f.wav"), "", &r_error);
	}
};

TempFolder *WavLoaderTest::fixtures = nullptr;

} // namespace

TEST_F(WavLoaderTest, OutsideFilesMatchSoxByteForByte) {
	struct Row {
		const char *name;
		Sample::Format format;
		bool stereo;
		int mix_rate;
		Sample::LoopFormat loop;
		int loop_begin, loop_end;
		const char *report; // null: none
	} rows[] = {
		{ "sox_pcm8_mono", Sample::FORMAT_PCM8, false, 11025, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "sox_pcm8_stereo", Sample::FORMAT_PCM8, true, 8000, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "sox_pcm16_mono", Sample::FORMAT_PCM16, false, 44100, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "sox_pcm16_stereo", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "py_pcm24_mono", Sample::FORMAT_PCM16, false, 48000, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "py_pcm24_stereo", Sample::FORMAT_PCM16, true, 48000, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "py_pcm32_mono", Sample::FORMAT_PCM16, false, 48000, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "py_pcm32_stereo", Sample::FORMAT_PCM16, true, 48000, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "smpl_forward_before_data", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_FORWARD, 10, 200, nullptr },
		{ "smpl_pingpong_after_data", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_PING_PONG, 3, 150, nullptr },
		{ "smpl_later_overrides", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_PING_PONG, 4, 5, nullptr },
		{ "list_odd_before_data", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "second_fmt_and_data_skipped", Sample::FORMAT_PCM16, true, 22050, Sample::LOOP_NONE, 0, 0, nullptr },
		{ "sox_extensible", Sample::FORMAT_PCM8, false, 44100, Sample::LOOP_NONE, 0, 0, NOT_PCM },
		{ "sox_float", Sample::FORMAT_PCM8, false, 44100, Sample::LOOP_NONE, 0, 0, NOT_PCM },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		// The .raw file holds the expected decoding, from which length and bytes are both checked.
		const std::string raw = fixtures->read(std::string(row.name) + ".raw");
		ReportCapture reports;
		// Starts as a failure, so the OK expected below must have been written by the loader.
		Error err = FAILED;
		Ref<Sample> s = loader.load(fixtures->str(std::string(row.name) + ".wav"), "", &err);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(s->get_format(), row.format);
		EXPECT_EQ(s->is_stereo(), row.stereo);
		// 16-bit stereo takes 2 * 2 = 4 bytes a frame. The 24-bit and 32-bit sources also count as
		// 2 bytes a channel, because they are reduced to 16 bits on loading.
		const int frame_bytes = (row.format == Sample::FORMAT_PCM8 ? 1 : 2) * (row.stereo ? 2 : 1);
		EXPECT_EQ(s->get_length(), int(raw.size()) / frame_bytes);
		EXPECT_EQ(s->get_mix_rate(), row.mix_rate);
		EXPECT_EQ(s->get_loop_format(), row.loop);
		EXPECT_EQ(s->get_loop_begin(), row.loop_begin);
		EXPECT_EQ(s->get_loop_end(), row.loop_end);
		// A Sample without audio has no RID, so the server is asked about it only when there are
		// bytes.
		EXPECT_EQ(s->get_rid().is_valid(), !raw.empty());
		EXPECT_TRUE(bytes_of(s->get_data()) == raw);
		if (!raw.empty()) {
			EXPECT_EQ(audio.server->sample_get_mix_rate(s->get_rid()), row.mix_rate);
			EXPECT_EQ(int(audio.server->sample_get_loop_format(s->get_rid())), int(row.loop));
		}
		if (row.report) {
			// Asserted and not merely expected, since last() below needs a report to return.
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
			EXPECT_EQ(reports.last().function, "load");
			EXPECT_EQ(reports.last().file, SOURCE);
		} else {
			EXPECT_TRUE(reports.empty()) << reports.last().error;
		}
	}
}

TEST_F(WavLoaderTest, HandMadeFiles) {
	const std::string pcm16_mono = fmt(1, 1, 8000, 16);
	// Paired with a declared size of 200 in the last row: 100 whole frames are promised and only
	// half of their bytes exist. A declared 5 over 4 bytes passes, because 5 / 2 rounds down to 2
	// frames and those are complete.
	const std::string hundred(100, '\x11');
	// Byte strings with a zero inside are given an explicit length, or they would be cut at it.
	// The 8-bit row shows the shift to signed values: 80, 00, FF become 00, 80, 7F. The 24-bit row
	// drops the lowest byte: 56 34 12 becomes 34 12.
	struct Row {
		const char *what;
		std::string file;
		Error error;
		std::vector<std::string> reports;
		bool sample; // false: an empty reference
		// The defaults from here on describe a Sample that received no audio. Rows that stop
		// before that expect PCM8 and mono even when their fmt chunk says 16 bits, as in the row
		// without a data chunk.
		Sample::Format format = Sample::FORMAT_PCM8;
		bool stereo = false;
		int length = 0;
		std::string bytes = "";
		Sample::LoopFormat loop = Sample::LOOP_NONE;
		int loop_begin = 0, loop_end = 0;
	} rows[] = {
		{ "8-bit values minus 128", wav(fmt(1, 1, 8000, 8) + chunk("data", std::string("\x80\x00\xFF", 3))), OK, {}, true, Sample::FORMAT_PCM8, false, 3, std::string("\x00\x80\x7F", 3) },
		{ "24-bit values keep their top 16 bits", wav(fmt(1, 1, 8000, 24) + chunk("data", std::string("\x56\x34\x12\x00\x00\x80\xFF\xFF\xFF", 9))), OK, {}, true, Sample::FORMAT_PCM16, false, 3, std::string("\x34\x12\x00\x80\xFF\xFF", 6) },
		{ "32-bit values keep their top 16 bits", wav(fmt(1, 2, 8000, 32) + chunk("data", std::string("\x78\x56\x34\x12\xFF\xFF\x00\x80", 8))), OK, {}, true, Sample::FORMAT_PCM16, true, 1, std::string("\x34\x12\x00\x80", 4) },
		{ "a partial last frame is not read", wav(pcm16_mono + chunk("data", "abcdefg")), OK, {}, true, Sample::FORMAT_PCM16, false, 3, "abcdef" },
		{ "16-bit stereo, 1000 bytes: 250 frames", wav(fmt(1, 2, 44100, 16) + chunk("data", std::string(1000, '\x05'))), OK, {}, true, Sample::FORMAT_PCM16, true, 250, std::string(1000, '\x05') },
		{ "loop type 2 is ping-pong, taken unchanged", wav(pcm16_mono + chunk("data", "abcdefgh") + smpl(2, 1, 99)), OK, {}, true, Sample::FORMAT_PCM16, false, 4, "abcdefgh", Sample::LOOP_PING_PONG, 1, 99 },
		{ "an odd chunk size has no pad byte", wav(pcm16_mono + chunk("LIST", "INFOx") + chunk("data", "ab")), OK, {}, true, Sample::FORMAT_PCM16, false, 1, "ab" },
		{ "a declared size one byte beyond a whole frame", wav(pcm16_mono + chunk("data", "abcd", 5)), OK, {}, true, Sample::FORMAT_PCM16, false, 2, "abcd" },
		{ "data before fmt", wav(chunk("data", "abcd") + pcm16_mono), OK, { "'data' chunk before 'format' chunk found." }, true },
		{ "three channels", wav(fmt(1, 3, 8000, 16) + chunk("data", "abcdef")), OK, { "Format not supported for WAVE file (not stereo or mono)" }, true },
		{ "12 bits", wav(fmt(1, 1, 8000, 12) + chunk("data", "abcd")), OK, { "Strange number of bits in sample (not 8,16,24,32)" }, true },
		{ "float", wav(fmt(3, 1, 8000, 32) + chunk("data", "abcd")), OK, { NOT_PCM }, true },
		{ "no data chunk", wav(pcm16_mono + chunk("LIST", "INFO")), OK, {}, true },
		{ "a data chunk too small for a frame", wav(fmt(1, 2, 8000, 16) + chunk("data", "abc")), OK, {}, true },
		{ "a file of only RIFF....WAVE", wav(""), OK, {}, true },
		{ "a cut-short smpl reads as zeros", wav(pcm16_mono + chunk("data", "ab") + chunk("smpl", "12345678")), OK, {}, true, Sample::FORMAT_PCM16, false, 1, "ab", Sample::LOOP_FORWARD, 0, 0 },
		{ "big-endian RIFX", "RIFX" + wav("").substr(4), ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
		{ "64-bit RF64", "RF64" + wav("").substr(4), ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
		{ "not WAVE", "RIFF" + le32(4) + "AVI ", ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
		{ "ends within 12 bytes", "RIFF" + le32(4) + "WA", ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
		{ "an empty file", "", ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
		{ "a data chunk cut short", wav(pcm16_mono + chunk("data", hundred, 200)), ERR_FILE_CORRUPT, { FAILED_REPORT }, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		Error err = FAILED;
		Ref<Sample> s = load_bytes(row.file, err);
		EXPECT_EQ(err, row.error);
		// The full list is compared, so an additional or missing report fails the row as well.
		EXPECT_EQ(reports.texts(), row.reports);
		for (const Report &r : reports.reports) {
			EXPECT_EQ(r.function, "load");
			EXPECT_EQ(r.file, SOURCE);
		}
		ASSERT_EQ(s.is_valid(), row.sample);
		// Rows that expect an empty reference end here, since the checks below would go through a
		// null Sample.
		if (!row.sample)
			continue;
		EXPECT_EQ(s->get_format(), row.format);
		EXPECT_EQ(s->is_stereo(), row.stereo);
		EXPECT_EQ(s->get_length(), row.length);
		EXPECT_EQ(s->get_rid().is_valid(), row.length > 0);
		EXPECT_TRUE(bytes_of(s->get_data()) == row.bytes);
		EXPECT_EQ(s->get_loop_format(), row.loop);
		EXPECT_EQ(s->get_loop_begin(), row.loop_begin);
		EXPECT_EQ(s->get_loop_end(), row.loop_end);
	}
}

// Sizes from the file never size memory beyond what the file holds, and a
// walk over any sizes ends: each row fails cleanly or ends the walk, and no
// request of the engine's allocator is larger than a few times the file.
TEST_F(WavLoaderTest, HostileSizesAllocateNothingBeyondTheFile) {
	const std::string pcm16 = fmt(1, 2, 44100, 16);
	// 2000 chunks of 8 header bytes each, 16000 bytes in which a walk advances by nothing but
	// headers.
	std::string zero_chunks;
	for (int i = 0; i < 2000; i++)
		zero_chunks += chunk("zero", "");
	struct Row {
		const char *what;
		std::string file;
		Error error;
		// Tells whether audio was reached. OK with false means the walk ended early: after a chunk
		// that claims more than the file holds, the fmt and data chunks behind it are not found.
		// The wrapping row starts its body at offset 20, and 20 + 0xFFFFFFF8 is 12 in 32 bits, the
		// chunk's own header, so a 32-bit walk would circle for ever.
		bool audio;
	} rows[] = {
		{ "data size 0xFFFFFFFF", wav(pcm16 + chunk("data", "abcdabcd", 0xFFFFFFFFll)), ERR_FILE_CORRUPT, false },
		{ "data size 0x80000000", wav(pcm16 + chunk("data", "abcdabcd", 0x80000000ll)), ERR_FILE_CORRUPT, false },
		{ "data size 0x7FFFFFFC", wav(pcm16 + chunk("data", "abcdabcd", 0x7FFFFFFCll)), ERR_FILE_CORRUPT, false },
		{ "data larger than the file", wav(pcm16 + chunk("data", "abcdabcd", 4096)), ERR_FILE_CORRUPT, false },
		{ "a chunk size that wraps back before its start in 32 bits", wav(chunk("junk", "", 0xFFFFFFF8ll) + pcm16 + chunk("data", "abcd")), OK, false },
		{ "an unknown chunk larger than the file", wav(chunk("junk", "", 1 << 20) + pcm16 + chunk("data", "abcd")), OK, false },
		{ "zero-length chunks to the end", wav(zero_chunks), OK, false },
		{ "zero-length chunks, then the audio", wav(pcm16 + zero_chunks + chunk("data", "abcd")), OK, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		Error err = FAILED;
		Ref<Sample> s;
		size_t largest = 0;
		{
			// The session lasts for this block, so allocations made by the checks below are not
			// counted. The Sample is declared outside to survive it.
			PoolProbe::Session session;
			s = load_bytes(row.file, err);
			for (size_t bytes : session->alloc_sizes)
				largest = std::max(largest, bytes);
			// A buffer may also grow through reallocation, so both lists count towards the largest
			// single request.
			for (size_t bytes : session->realloc_sizes)
				largest = std::max(largest, bytes);
		}
		EXPECT_EQ(err, row.error);
		// For the 52-byte file with one 8-byte data chunk the limit is 4 * 52 + 65536 = 65744, far
		// below the sizes near 2 and 4 GB that such rows declare. The row declaring 4096 stays
		// under the limit either way and rests on its error code.
		EXPECT_LT(largest, 4 * row.file.size() + 65536);
		EXPECT_EQ(s.is_valid(), row.error == OK);
		if (s.is_valid()) {
			EXPECT_EQ(s->get_rid().is_valid(), row.audio);
		}
	}
}

TEST_F(WavLoaderTest, CannotOpen) {
	ReportCapture reports;
	// Starts as OK here, the opposite of the other tests, so that the error must have been set by
	// the loader.
	Error err = OK;
	RES r = loader.load(tmp.str("missing.wav"), "", &err);
	EXPECT_TRUE(r.is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	ASSERT_FALSE(reports.empty());
	// The quoted condition is the source text of the check inside the loader, spacing included;
	// rewording that check changes this string. Only the last report is examined, so earlier ones
	// may precede it.
	EXPECT_EQ(reports.last().error, "Condition ' err!=OK ' is true. returned: RES()");
	EXPECT_EQ(reports.last().function, "load");
	EXPECT_EQ(reports.last().file, SOURCE);
}

TEST_F(WavLoaderTest, NamesAndTypes) {
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "wav");
	EXPECT_TRUE(loader.handles_type("Sample"));
	// Type names are compared with case, unlike the extensions below.
	EXPECT_FALSE(loader.handles_type("sample"));
	EXPECT_FALSE(loader.handles_type("Resource"));
	EXPECT_EQ(loader.get_resource_type("res://a.wav"), "Sample");
	EXPECT_EQ(loader.get_resource_type("res://a.WAV"), "Sample");
	// The whole extension has to match, so a longer one beginning with wav is refused, and so is a
	// file merely named wav without a dot.
	EXPECT_EQ(loader.get_resource_type("res://a.wave"), "");
	EXPECT_EQ(loader.get_resource_type("res://wav"), "");
}

// Through the registry, from the project: the path is set by the registry,
// and the upper-case extension is the loader's too.
TEST_F(WavLoaderTest, LoadsFromTheProjectThroughTheRegistry) {
	TestGlobals globals(tmp.str());
	const std::string boom = wav(fmt(1, 1, 22050, 8) + chunk("data", "\x80\x81\x7F") + smpl(0, 1, 2));
	tmp.write("boom.wav", boom);
	// Both names get the same bytes, so the expectations hold even on a file system that ignores
	// case.
	tmp.write("BOOM.WAV", boom);
	for (const char *path : { "res://boom.wav", "res://BOOM.WAV" }) {
		SCOPED_TRACE(path);
		ReportCapture reports;
		Error err = FAILED;
		Ref<Sample> s = ResourceLoader::load(path, "Sample", false, &err);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(s->get_path(), path);
		EXPECT_EQ(s->get_length(), 3);
		EXPECT_EQ(s->get_mix_rate(), 22050);
		EXPECT_EQ(s->get_loop_format(), Sample::LOOP_FORWARD);
		EXPECT_EQ(s->get_loop_end(), 2);
		// 80, 81, 7F minus 128 each give 00, 01, FF.
		EXPECT_TRUE(bytes_of(s->get_data()) == std::string("\x00\x01\xFF", 3));
		EXPECT_TRUE(reports.empty());
	}
}

// End to end: the server plays the loaded bytes, and the loop of "smpl"
// keeps the voice sounding past the sample's end.
TEST(WavLoaderPlayback, LoadedSamplesPlayThroughTheServer) {
	// A plain TEST without the fixture, because this one builds its own driver, sample manager and
	// server instead of using SoftwareAudio.
	register_scene_types();
	// Remembered because the step driver below takes over the singleton and lives only as long as
	// the inner block.
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	{
		StepDriver driver;
		driver.set_singleton();
		SampleManagerMallocSW samples;
		AudioServerSW *server = memnew(AudioServerSW(&samples));
		server->init();
		TempFolder tmp("wav-playback");
		std::string frames;
		// A constant level makes the checks simple: any frame inside the sample is non-zero, and
		// silence can only mean that the voice has ended.
		for (int i = 0; i < 1000; i++)
			frames += le16(8000);
		tmp.write("once.wav", wav(fmt(1, 1, 44100, 16) + chunk("data", frames)));
		tmp.write("loop.wav", wav(fmt(1, 1, 44100, 16) + chunk("data", frames) + smpl(0, 0, 1000)));
		ResourceFormatLoaderWAV loader;
		for (const char *name : { "once.wav", "loop.wav" }) {
			SCOPED_TRACE(name);
			const bool loops = std::string(name) == "loop.wav";
			Ref<Sample> s = loader.load(tmp.str(name));
			ASSERT_TRUE(s.is_valid());
			RID voice = server->voice_create();
			server->voice_play(voice, s->get_rid());
			std::vector<int32_t> out(512 * 2);
			// 512 frames of two interleaved channels, so out[1000] and out[1001] are the left and
			// right values of frame 500.
			driver.request(512, out.data());
			EXPECT_NE(out[1000], 0);
			EXPECT_EQ(out[1000], out[1001]); // centred
			for (int i = 0; i < 8; i++)
				driver.request(512, out.data());
			EXPECT_EQ(server->voice_is_active(voice), loops);
			EXPECT_EQ(out[1000] != 0, loops);
			// The voice goes before the Sample it plays, whose reference is dropped at the end of
			// this pass, while the server still exists.
			server->free(voice);
		}
		server->finish();
		memdelete(server);
	}
	// Put back after the block, once the server that used the step driver has been finished and
	// deleted.
	if (previous)
		previous->set_singleton();
}
