/* The media fixtures of the stream module tests: tests/modules/media_fixtures.py
 * encodes sounds with Debian's tools into a folder of the test's own and makes
 * the outside decoders' references; numpy compares decodes with them. Also
 * the whole decode of a playback through mix, as a player would pull it, and
 * the refusals every file-backed playback shares. */
#ifndef TESTS_SUPPORT_MEDIA_FIXTURES_H
#define TESTS_SUPPORT_MEDIA_FIXTURES_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/resources/audio_stream.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

class MediaFixtures {
	static std::string _script() {
		const char *root = getenv("TARVO_SOURCE_DIR");
		return std::string(root ? root : ".") + "/tests/modules/media_fixtures.py";
	}

public:
	TempFolder folder{ "tarvo-media" };
	bool made = false;
	std::vector<std::string> files; // the clean encodes, every rate and layout
	std::vector<std::string> cuts; // truncated encodes
	std::map<std::string, std::string> values; // lengths and pre-skips by name

	explicit MediaFixtures(const std::string &p_codec) {
		PeerOptions options;
		options.limit_seconds = 120; // every rate and layout encoded
		const PeerResult run = run_peer({ "/usr/bin/python3", _script(), "make", folder.path, p_codec }, options);
		made = run.ok();
		if (!made)
			fprintf(stderr, "%s%s", run.out.c_str(), run.err.c_str());
		std::ifstream in(folder.at("manifest.txt"));
		std::string key, value;
		while (in >> key >> value) {
			if (key == "file")
				files.push_back(value);
			else if (key == "cut")
				cuts.push_back(value);
			else
				values[key] = value;
		}
	}

	String path(const std::string &p_name) const { return folder.str(p_name); }

	/* numpy's verdict on p_samples against the raw reference p_reference:
	 * empty when equal within p_tolerance, else what differs. */
	std::string compare(const std::vector<int16_t> &p_samples, const std::string &p_reference, int p_tolerance) const {
		const std::string mine = folder.at("decoded.raw");
		{
			std::ofstream out(mine, std::ios::binary);
			out.write((const char *)p_samples.data(), (std::streamsize)(p_samples.size() * 2));
		}
		const PeerResult run = run_peer({ "/usr/bin/python3", _script(), "compare", mine, folder.at(p_reference), std::to_string(p_tolerance) });
		if (!run.started)
			return "cannot run the comparison";
		if (run.ok())
			return "";
		return run.out.empty() ? "the comparison failed" : run.out;
	}
};

/* Everything a playing playback yields through mix calls of p_chunk frames,
 * until it stops or p_max_frames are reached. The channel count is read after
 * each call: an Opus playback answers 1 after a stop until it decodes again. */
inline std::vector<int16_t> decode_all(AudioStreamPlayback *p_playback, int p_chunk = 4096, int p_max_frames = 1 << 22) {
	std::vector<int16_t> out;
	std::vector<int16_t> buffer((size_t)p_chunk * 8);
	int total = 0;
	int idle = 0;
	while (p_playback->is_playing() && total < p_max_frames && idle < 16) {
		const int n = p_playback->mix(buffer.data(), p_chunk);
		const int channels = p_playback->get_channels();
		out.insert(out.end(), buffer.begin(), buffer.begin() + (size_t)n * channels);
		total += n;
		idle = n == 0 ? idle + 1 : 0;
	}
	return out;
}

/* A PLAYBACK never given a file has no length, refuses to play, reporting
 * both asks, and stays at position 0. */
template <class PLAYBACK>
void expect_unconfigured_playback_refuses() {
	ReportCapture reports;
	Ref<PLAYBACK> none = memnew(PLAYBACK);
	EXPECT_EQ(none->get_length(), 0.0f);
	none->play(0);
	EXPECT_FALSE(none->is_playing());
	EXPECT_EQ(none->get_pos(), 0.0f); // not NaN: no rate was ever probed
	EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Condition ' !stream_valid ' is true. returned: ERR_UNCONFIGURED"));
}

struct ProbeFailure {
	const char *name;
	Error error;
	const char *text; // the first report
};

/* Each row's file fails the PLAYBACK's probe with its code and text, then the
 * playback stays stopped at position 0; the media's cuts and p_flipped may probe, but play,
 * loop, seek and stop without fault. */
template <class PLAYBACK>
void expect_probe_failures_and_hostile_files(const MediaFixtures &p_media, const std::vector<ProbeFailure> &p_rows, const std::string &p_flipped) {
	for (const ProbeFailure &row : p_rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		Ref<PLAYBACK> pb = memnew(PLAYBACK);
		EXPECT_EQ(pb->set_file(p_media.path(row.name)), row.error);
		ASSERT_FALSE(reports.empty());
		EXPECT_EQ(reports.texts()[0], row.text);
		pb->play(0);
		EXPECT_FALSE(pb->is_playing());
		EXPECT_EQ(pb->get_pos(), 0.0f);
	}
	std::vector<std::string> hostile = p_media.cuts;
	hostile.push_back(p_flipped);
	for (const std::string &name : hostile) {
		SCOPED_TRACE(name);
		ReportCapture reports;
		for (bool loop : { false, true }) {
			Ref<PLAYBACK> pb = memnew(PLAYBACK);
			pb->set_file(p_media.path(name));
			pb->set_loop(loop);
			pb->play(0);
			decode_all(pb.ptr(), 4096, 200000);
			pb->seek_pos(0.2f);
			pb->stop();
		}
	}
}

#endif // TESTS_SUPPORT_MEDIA_FIXTURES_H
