/* What the Vorbis, Opus and Musepack tests check through the engine: a scene
 * with a StreamPlayer loads "res://music.EXT" from a temporary project (as a
 * plain file and from a pack) through ResourceLoader and plays it on the
 * software audio server, both audio threads stepped by hand; and the same
 * player driven from the main thread while the real threads mix. */
#ifndef STREAM_MODULE_SCENE_H
#define STREAM_MODULE_SCENE_H

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/os/os.h"
#include "scene/audio/stream_player.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/scene/audio/stream_player_fixture.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/software_servers.h"

struct SceneRun {
	std::vector<double> out; // what the driver was given, stereo, full scale 1
	int finished = 0;
	bool loaded = false;
};

class StreamModuleSceneTest : public SteppedAudioTest {
protected:
	SoftwareServers *servers = nullptr; // the scene tree's viewport reaches them

	void SetUp() override {
		servers = memnew(SoftwareServers);
		SteppedAudioTest::SetUp();
	}
	void TearDown() override {
		SteppedAudioTest::TearDown();
		unregister_scene_types(); // the default theme goes with the servers it was made on
		memdelete(servers);
	}

	/* Plays res://p_res_name of a project that holds p_file (in a pack when
	 * p_packed) until the player has finished, p_frames at most. */
	SceneRun play_through(const MediaFixtures &p_media, const std::string &p_file, const std::string &p_res_name, bool p_packed, int p_frames) {
		SceneRun result;
		file_layers::PackScope scope;
		const std::string bytes = p_media.folder.read(p_file);
		if (p_packed) {
			if (file_layers::peer("pck " + scope.tmp.at("music.pck") + " " + file_layers::hex("res://" + p_res_name) + ":" + file_layers::hex(bytes)).status != 0)
				return result;
			if (scope.packs->add_pack(scope.tmp.str("music.pck")) != OK)
				return result;
		} else {
			scope.tmp.write(p_res_name, bytes);
		}
		Ref<AudioStream> stream = ResourceLoader::load(String::utf8(("res://" + p_res_name).c_str()), "", true);
		if (stream.is_null())
			return result;
		result.loaded = true;
		StreamPlayer *player = memnew(StreamPlayer);
		player->connect("finished", &finished, "on_finished");
		tree->get_root()->add_child(player);
		player->set_stream(stream);
		player->play();
		finished.count = 0;
		for (int done = 0; done < p_frames && finished.count == 0; done += 4096) {
			std::vector<double> part = run(4096, 512);
			result.out.insert(result.out.end(), part.begin(), part.end());
			flush();
		}
		result.finished = finished.count;
		run(8192, 512); // a finished player stays quiet and emits no more
		flush();
		result.finished = finished.count;
		memdelete(player);
		return result;
	}

	/* p_file of p_media decoded straight through p_direct (already set on the
	 * file), then played as res://p_res_name from disk and from a pack: both
	 * load, finish once, are heard and are the same; p_exact_ring also checks
	 * each ring frame against the decode (only where the file is at the
	 * server's own rate, as nothing is resampled then). */
	void check_plays_from_disk_and_pack(const MediaFixtures &p_media, AudioStreamPlayback *p_direct, const std::string &p_file, const std::string &p_res_name, bool p_exact_ring) {
		p_direct->play(0);
		const std::vector<int16_t> decoded = decode_all(p_direct, 9216);
		ASSERT_GT(decoded.size(), 40000u);

		SceneRun runs[2];
		for (int packed = 0; packed < 2; packed++) {
			SCOPED_TRACE(packed);
			runs[packed] = play_through(p_media, p_file, p_res_name, packed, 200000);
			ASSERT_TRUE(runs[packed].loaded);
			EXPECT_EQ(runs[packed].finished, 1);
			EXPECT_FALSE(silent(runs[packed].out));
			if (p_exact_ring) {
				EXPECT_EQ(ring_mismatches(runs[packed].out, decoded, 2), 0);
			}
		}
		EXPECT_TRUE(runs[0].out == runs[1].out);
	}

	/* At the server's own rate output frame k is ring frame k + 1: the frames
	 * that reached the ring, as heard, against p_decoded. Counts mismatches;
	 * the last 128 frames are left out, where the player fades the end. */
	static int ring_mismatches(const std::vector<double> &p_out, const std::vector<int16_t> &p_decoded, int p_channels) {
		const double g = (int)(0.3f * 4096.0f) / 4096.0 / 32768.0;
		const size_t frames = p_decoded.size() / p_channels;
		if (p_out.size() < frames * 2)
			return -1;
		int wrong = 0;
		for (size_t k = 0; k + 128 < frames && k * 2 + 1 < p_out.size(); k++) {
			const double l = p_decoded[(k + 1) * p_channels] * g;
			const double r = p_decoded[(k + 1) * p_channels + (p_channels - 1)] * g;
			if (std::fabs(p_out[k * 2] - l) > 1e-6 || std::fabs(p_out[k * 2 + 1] - r) > 1e-6) {
				wrong++;
			}
		}
		return wrong;
	}
};

/* The scene fixture with one module's types registered over it. */
template <void (*REGISTER)(), void (*UNREGISTER)()>
class StreamModuleTypesTest : public StreamModuleSceneTest {
protected:
	void SetUp() override {
		StreamModuleSceneTest::SetUp();
		REGISTER();
	}
	void TearDown() override {
		UNREGISTER();
		StreamModuleSceneTest::TearDown();
	}
};

/* The real threads mix while the main thread plays, stops and seeks. */
inline void drive_while_threads_mix(const Ref<AudioStream> &p_stream, SceneTree *p_tree) {
	LiveAudio audio;
	StreamPlayer *player = memnew(StreamPlayer);
	player->set_buffering_msec(50);
	player->set_loop(true);
	p_tree->get_root()->add_child(player);
	player->set_stream(p_stream);
	player->play();
	const uint64_t until = OS::get_singleton()->get_ticks_usec() + 400000;
	int i = 0;
	while (OS::get_singleton()->get_ticks_usec() < until) {
		switch (i % 4) {
			case 0:
				player->play((i % 3) * 0.1f);
				break;
			case 1:
				player->seek_pos(0.25f);
				break;
			case 2:
				player->stop();
				break;
			default:
				player->play();
		}
		(void)player->get_pos();
		OS::get_singleton()->delay_usec(2000);
		i++;
	}
	memdelete(player);
}

#endif // STREAM_MODULE_SCENE_H
