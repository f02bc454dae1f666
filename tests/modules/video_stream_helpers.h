/* What the Theora and WebM stream tests share: the software servers (so that
 * textures hold their data), a recording mix callback that takes as much as
 * it is told to, the process's standard streams captured into files, the
 * project setting of the delay compensation held for a scope, and the
 * reference pictures and times media_fixtures.py writes beside each file. */
#ifndef VIDEO_STREAM_HELPERS_H
#define VIDEO_STREAM_HELPERS_H

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "scene/resources/video_stream.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/software_servers.h"
#include "tests/support/temp_folder.h"

/* The fixtures of p_codec, made once per process for every test file. */
inline const MediaFixtures &video_media(const std::string &p_codec) {
	static std::map<std::string, std::unique_ptr<MediaFixtures>> made;
	std::unique_ptr<MediaFixtures> &slot = made[p_codec];
	if (!slot)
		slot.reset(new MediaFixtures(p_codec));
	return *slot;
}

/* Takes at most `limit` frames a call (all when negative) and keeps them. */
struct MixRecorder {
	int channels = 0;
	int limit = -1;
	int calls = 0;
	std::vector<int16_t> samples;
	std::vector<int> offered;

	static int take(void *p_udata, const int16_t *p_data, int p_frames) {
		MixRecorder *self = (MixRecorder *)p_udata;
		self->calls++;
		self->offered.push_back(p_frames);
		const int taken = self->limit < 0 ? p_frames : (p_frames < self->limit ? p_frames : self->limit);
		self->samples.insert(self->samples.end(), p_data, p_data + (size_t)taken * self->channels);
		return taken;
	}
	void attach(VideoStreamPlayback *p_playback) {
		channels = p_playback->get_channels();
		p_playback->set_mix_callback(take, this);
	}
	size_t frames() const { return channels ? samples.size() / channels : 0; }
};

/* File descriptors 1 and 2 go to files while it lives; what they caught
 * (a failure's report among it) is passed on to the real ones at the end. */
class StdStreams {
	TempFolder tmp{ "tarvo-streams" };
	int saved[2] = { -1, -1 };

public:
	StdStreams() {
		fflush(stdout);
		fflush(stderr);
		for (int fd = 1; fd <= 2; fd++) {
			saved[fd - 1] = dup(fd);
			const int to = open(tmp.at(fd == 1 ? "out" : "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(to, fd);
			close(to);
		}
	}
	/* What was written so far. */
	std::string out() {
		fflush(stdout);
		return tmp.read("out");
	}
	std::string err() {
		fflush(stderr);
		return tmp.read("err");
	}
	~StdStreams() {
		fflush(stdout);
		fflush(stderr);
		for (int fd = 1; fd <= 2; fd++) {
			dup2(saved[fd - 1], fd);
			close(saved[fd - 1]);
			const std::string caught = tmp.read(fd == 1 ? "out" : "err");
			if (write(fd, caught.data(), caught.size()) < 0)
				break;
		}
	}
};

/* "audio/video_delay_compensation_ms" at p_ms while it lives, in project
 * settings of its own when there are none. */
class DelayCompensation {
	const char *key = "audio/video_delay_compensation_ms";
	bool had = false;
	Variant old;
	std::unique_ptr<TestGlobals> own;

public:
	explicit DelayCompensation(int p_ms) {
		if (!Globals::get_singleton())
			own.reset(new TestGlobals(""));
		Globals *g = Globals::get_singleton();
		had = g->has(key);
		if (had)
			old = g->get(key);
		g->set(key, p_ms);
	}
	~DelayCompensation() {
		Globals *g = Globals::get_singleton();
		if (had)
			g->set(key, old);
		else
			g->clear(key);
	}
};

/* The visual server up (textures keep what they are given). */
class VideoStreamTest : public testing::Test {
protected:
	SoftwareServers *servers = nullptr;
	void SetUp() override { servers = memnew(SoftwareServers); }
	void TearDown() override { memdelete(servers); }
};

/* The texture's bytes; empty when it has no data. */
inline std::string texture_bytes(const Ref<Texture> &p_texture) {
	Ref<ImageTexture> tex = p_texture;
	if (tex.is_null())
		return "";
	const DVector<uint8_t> data = tex->get_data().get_data();
	DVector<uint8_t>::Read r = data.read();
	return std::string((const char *)r.ptr(), (size_t)data.size());
}

/* The reference pictures of p_name: NAME.rgba cut by NAME.size. */
struct References {
	int width = 0, height = 0;
	std::vector<std::string> pictures;
	std::vector<double> times; // presentation times, one a picture

	References(const MediaFixtures &p_media, const std::string &p_name) {
		std::istringstream size(p_media.folder.read(p_name + ".size"));
		size >> width >> height;
		const std::string all = p_media.folder.read(p_name + ".rgba");
		const size_t each = (size_t)width * height * 4;
		for (size_t at = 0; each && at + each <= all.size(); at += each)
			pictures.push_back(all.substr(at, each));
		std::istringstream t(p_media.folder.read(p_name + ".times"));
		double v;
		while (t >> v)
			times.push_back(v);
	}
	/* The index of the picture p_bytes is, or -1. */
	int find(const std::string &p_bytes, int p_from = 0) const {
		for (size_t i = (size_t)p_from; i < pictures.size(); i++)
			if (pictures[i] == p_bytes)
				return (int)i;
		return -1;
	}
};

inline std::vector<int16_t> raw_samples(const MediaFixtures &p_media, const std::string &p_name) {
	const std::string bytes = p_media.folder.read(p_name);
	std::vector<int16_t> out(bytes.size() / 2);
	if (!out.empty())
		memcpy(out.data(), bytes.data(), out.size() * 2);
	return out;
}

/* The largest difference between p_mine and the start of p_reference (or
 * the other way round, over the shorter), -1 when either is empty. */
inline int largest_difference(const std::vector<int16_t> &p_mine, const std::vector<int16_t> &p_reference) {
	const size_t n = p_mine.size() < p_reference.size() ? p_mine.size() : p_reference.size();
	if (n == 0)
		return -1;
	int worst = 0;
	for (size_t i = 0; i < n; i++) {
		const int d = p_mine[i] > p_reference[i] ? p_mine[i] - p_reference[i] : p_reference[i] - p_mine[i];
		worst = d > worst ? d : worst;
	}
	return worst;
}

#endif // VIDEO_STREAM_HELPERS_H
