// A project plays each WebM fixture with a VideoPlayer in a scene: the idle
// frame stepped at a fixed delta, the player's ring drained by the stepped
// audio server, its texture after each step is the reference picture of the
// frame the playback took last (none before the first, and none for a layout
// the conversion does not take), and the player stops by itself at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/webm/register_types.h"
#include "tests/modules/video_scene.h"

namespace {

/* The picture of the frame at p_position; -1 when no frame has that time
 * (none taken yet). */
int due_by_position(const References &p_refs, float p_position) {
	for (size_t i = 0; i < p_refs.times.size(); i++)
		if (std::fabs(p_refs.times[i] - p_position) < 1e-6)
			return (int)i;
	return -1;
}

int nothing_due(const References &, float) {
	return -1;
}

class WebMSceneTest : public VideoSceneTest<register_webm_types, unregister_webm_types> {};

} // namespace

TEST_F(WebMSceneTest, AVideoPlayerShowsEachPictureWhenItIsDue) {
	const MediaFixtures &media = video_media("webm");
	ASSERT_TRUE(media.made);
	for (const std::string &name : media.files) {
		SCOPED_TRACE(name);
		const bool shown = name != "vp9_440.webm"; // 4:4:0: counted as shown, the texture stays as it was
		const ScenePlay run = shown ? play_scene(media, name, "video.webm", 17300, due_by_position) : play_scene(media, name, "video.webm", 17300, nothing_due);
		ASSERT_TRUE(run.loaded);
		EXPECT_TRUE(run.ended);
		EXPECT_TRUE(run.wrong.empty()) << "first wrong step " << (run.wrong.empty() ? -1 : run.wrong[0]);
		if (shown) {
			EXPECT_EQ(run.pictures, (int)References(media, name).pictures.size());
		}
	}
}
