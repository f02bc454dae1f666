/* A 2D and a 3D positional sample player loaded from scene text with a
 * library holding a WAV sample, played by a KX script that moves their
 * parents each idle frame, over the software audio server mixed by a driver
 * the test steps: each voice sounds, each source follows its node, and the
 * voices end after the sample's length. The scene lives in
 * tests/scene/audio/players_scene. */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene/2d/sample_player_2d.h"
#include "scene/3d/spatial_sample_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/report_capture.h"
#include "tests/support/software_audio.h"

namespace {

const int SAMPLE_FRAMES = 1000;

/* The software audio server over a driver the test steps. It comes up before
 * the scene servers (the positional servers make their voices and stream on
 * it) and goes down after them. */
class SteppedAudio {
protected:
	AudioDriverSW *previous_driver = AudioDriverSW::get_singleton();
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *audio = nullptr;

	SteppedAudio() {
		driver.set_singleton();
		audio = memnew(AudioServerSW(&samples));
		audio->init();
	}
	~SteppedAudio() {
		audio->finish();
		memdelete(audio);
		if (previous_driver)
			previous_driver->set_singleton();
	}
};

/* The positional players' sources, which only their classes read. */
struct SourceOf2D : SoundPlayer2D {
	static RID of(const SoundPlayer2D *p_player) { return (p_player->*(&SourceOf2D::get_source_rid))(); }
};
struct SourceOf3D : SpatialPlayer {
	static RID of(const SpatialPlayer *p_player) { return (p_player->*(&SourceOf3D::get_source_rid))(); }
};

/* A mono 16-bit PCM WAV file of p_frames frames at 44100 Hz, every value
 * p_value. */
std::string wav_mono16(int p_frames, int16_t p_value) {
	std::string out;
	auto u32 = [&](uint32_t v) {
		for (int i = 0; i < 4; i++)
			out.push_back(char((v >> (8 * i)) & 0xFF));
	};
	auto u16 = [&](uint16_t v) {
		out.push_back(char(v & 0xFF));
		out.push_back(char(v >> 8));
	};
	const uint32_t data_size = uint32_t(p_frames) * 2;
	out += "RIFF";
	u32(36 + data_size);
	out += "WAVEfmt ";
	u32(16);
	u16(1); // PCM
	u16(1); // mono
	u32(44100);
	u32(44100 * 2);
	u16(2);
	u16(16);
	out += "data";
	u32(data_size);
	for (int i = 0; i < p_frames; i++)
		u16(uint16_t(p_value));
	return out;
}

class KXSamplePlayersSceneTest : public SteppedAudio, public KXTreeSceneTest {
protected:
	std::vector<int32_t> out = std::vector<int32_t>(4096 * 2);

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/audio/players_scene", { "players_scene.tscn", "players.kx" });
		tmp.write("project/tone.wav", wav_mono16(SAMPLE_FRAMES, 12000));
		start_tree(true, Size2(400, 300));
		add_main("res://players_scene.tscn");
	}
	/* One frame: the tree's idle pass, the positional servers' update, and
	 * p_frames of mixing; answers how many of the mixed frames hold sound. */
	int frame(int p_frames, float p_delta = 1.0f / 60) {
		tree->idle(p_delta);
		SpatialSoundServer::get_singleton()->update(p_delta);
		SpatialSound2DServer::get_singleton()->update(p_delta);
		std::fill(out.begin(), out.end(), 0);
		driver.request(p_frames, out.data());
		int sounding_frames = 0;
		for (int i = 0; i < p_frames; i++)
			sounding_frames += out[i * 2] != 0 || out[i * 2 + 1] != 0;
		return sounding_frames;
	}
	/* What the script answers for its two voices. */
	std::vector<bool> sounding() {
		Array a = main->call("sounding");
		std::vector<bool> r;
		for (int i = 0; i < a.size(); i++)
			r.push_back(bool(a[i]));
		return r;
	}
};

} // namespace

TEST_F(KXSamplePlayersSceneTest, VoicesSoundFollowTheirNodesAndEndAfterTheSample) {
	ReportCapture reports;
	SamplePlayer2D *p2 = node<SamplePlayer2D>("Mover2D/Player2D");
	SpatialSamplePlayer *p3 = node<SpatialSamplePlayer>("Mover3D/Player3D");
	ASSERT_NE(p2, nullptr);
	ASSERT_NE(p3, nullptr);
	ASSERT_TRUE(p2->get_sample_library().is_valid());
	Ref<Sample> tone = p2->get_sample_library()->get_sample("tone");
	ASSERT_TRUE(tone.is_valid());
	EXPECT_EQ(tone->get_length(), SAMPLE_FRAMES);
	EXPECT_EQ(tone->get_format(), Sample::FORMAT_PCM16);
	ASSERT_TRUE(SourceOf2D::of(p2).is_valid());
	ASSERT_TRUE(SourceOf3D::of(p3).is_valid());
	int voice_2d = main->get("voice_2d");
	int voice_3d = main->get("voice_3d");
	EXPECT_EQ(voice_2d, 1); // the sources' next voice after voice 0
	EXPECT_EQ(voice_3d, 1);
	EXPECT_EQ(sounding(), (std::vector<bool>{ true, true })) << "played, not yet mixed";

	// Both parents move each idle frame; the sources follow at the flush.
	int sounded = frame(300);
	sounded += frame(300);
	EXPECT_EQ(sounded, 600);
	EXPECT_EQ(sounding(), (std::vector<bool>{ true, true }));
	EXPECT_TRUE(p2->is_voice_active(voice_2d));
	EXPECT_TRUE(p3->is_voice_active(voice_3d));
	const Matrix32 at_2d = SpatialSound2DServer::get_singleton()->source_get_transform(SourceOf2D::of(p2));
	EXPECT_EQ(at_2d.get_origin(), p2->get_global_transform().get_origin());
	EXPECT_NEAR(at_2d.get_origin().x, 102, 1e-3); // two frames at 60 pixels a second
	EXPECT_NEAR(at_2d.get_origin().y, 51, 1e-3);
	const Transform at_3d = SpatialSoundServer::get_singleton()->source_get_transform(SourceOf3D::of(p3));
	EXPECT_EQ(at_3d.origin, p3->get_global_transform().origin);
	EXPECT_NEAR(at_3d.origin.x, 0.2, 1e-5);
	EXPECT_NEAR(at_3d.origin.z, -3, 1e-5);

	// The sound stops after the sample's 1,000 frames (the last one shared
	// with the interpolation's tail), and both voices are done.
	for (int i = 0; i < 20; i++)
		sounded += frame(100);
	EXPECT_NEAR(sounded, SAMPLE_FRAMES, 1);
	EXPECT_EQ(sounding(), (std::vector<bool>{ false, false }));
	EXPECT_FALSE(p2->is_voice_active(voice_2d));
	EXPECT_FALSE(p3->is_voice_active(voice_3d));
	const Matrix32 moved_2d = SpatialSound2DServer::get_singleton()->source_get_transform(SourceOf2D::of(p2));
	EXPECT_NEAR(moved_2d.get_origin().x, 100 + 22, 1e-3) << "the source kept following after the voices ended";
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
