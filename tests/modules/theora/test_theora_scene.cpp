// A project plays each Theora fixture with a VideoPlayer in a scene: the idle
// frame stepped at a fixed delta, the player's ring drained by the stepped
// audio server, its texture after each step is the reference picture whose
// time the playback's clock (behind by the output delay and the 300 ms
// compensation) has reached, and the player stops by itself at the end.
#include <gtest/gtest.h>

#include "modules/theora/register_types.h"
#include "tests/modules/video_scene.h"

namespace {

/* The last picture whose time the clock has reached; -1 before the first. */
int due_by_clock(const References &p_refs, float p_clock) {
	int due = -1;
	while (due + 1 < (int)p_refs.times.size() && p_refs.times[due + 1] <= p_clock)
		due++;
	return due;
}

class TheoraSceneTest : public VideoSceneTest<register_theora_types, unregister_theora_types> {};

} // namespace

TEST_F(TheoraSceneTest, AVideoPlayerShowsEachPictureWhenItIsDue) {
	const MediaFixtures &media = video_media("theora");
	ASSERT_TRUE(media.made);
	std::vector<std::pair<std::string, std::string>> plays;
	for (const std::string &name : media.files)
		plays.push_back({ name, "video.ogv" });
	plays.push_back({ "th_sound.ogv", "video.ogv" });
	plays.push_back({ "th_two_tracks.ogv", "video.ogm" });
	for (const auto &play : plays) {
		SCOPED_TRACE(play.first);
		StdStreams streams;
		const ScenePlay run = play_scene(media, play.first, play.second, 17300, due_by_clock);
		ASSERT_TRUE(run.loaded);
		EXPECT_TRUE(run.ended);
		EXPECT_TRUE(run.wrong.empty()) << "first wrong step " << (run.wrong.empty() ? -1 : run.wrong[0]);
		EXPECT_EQ(run.pictures, (int)References(media, play.first).pictures.size());
	}
}
