/* What the Theora and WebM scene tests share: a VideoPlayer in a scene tree
 * plays "res://NAME" from a temporary project through ResourceLoader; the
 * idle frame is stepped at a fixed delta on the test clock while the software
 * audio server's threads, stepped by hand, drain the player's ring. After
 * each step the player's texture must be the reference picture the stream's
 * timing rule says is due at the playback's position. */
#ifndef VIDEO_SCENE_H
#define VIDEO_SCENE_H

#include <string>
#include <vector>

#include "scene/gui/video_player.h"
#include "tests/modules/stream_module_scene.h"
#include "tests/modules/video_stream_helpers.h"
#include "tests/support/test_os.h"

struct ScenePlay {
	bool loaded = false;
	bool ended = false; // the player stopped by itself
	std::vector<int> wrong; // steps whose texture was not the picture due
	int pictures = 0; // distinct pictures seen, in order
	int steps = 0;
};

template <void (*REGISTER)(), void (*UNREGISTER)()>
class VideoSceneTest : public StreamModuleTypesTest<REGISTER, UNREGISTER> {
protected:
	void TearDown() override {
		test_os()->reset_ticks_usec();
		StreamModuleTypesTest<REGISTER, UNREGISTER>::TearDown();
	}

	/* p_due(position) answers the index of the picture due, -1 for none. */
	template <class DUE>
	ScenePlay play_scene(const MediaFixtures &p_media, const std::string &p_file, const std::string &p_res_name, int p_step_usec, DUE p_due) {
		ScenePlay result;
		file_layers::PackScope scope;
		DelayCompensation delay(300);
		scope.tmp.write(p_res_name, p_media.folder.read(p_file));
		Ref<VideoStream> stream = ResourceLoader::load(String::utf8(("res://" + p_res_name).c_str()), "", true);
		if (stream.is_null())
			return result;
		const References refs(p_media, p_file);
		result.loaded = true;
		VideoPlayer *player = memnew(VideoPlayer);
		this->tree->get_root()->add_child(player);
		player->set_stream(stream);
		uint64_t now = 1000000;
		test_os()->set_ticks_usec(now);
		player->play();
		const float delta = p_step_usec * 1e-6f;
		this->tree->idle(delta); // the first step only starts the player's clock
		this->flush();
		int last = -1;
		for (; result.steps < 2000 && player->is_playing(); result.steps++) {
			now += p_step_usec;
			test_os()->set_ticks_usec(now);
			this->tree->idle(delta);
			this->flush();
			this->run(p_step_usec * 441 / 10000 + 1, 64); // the ring drains as the sound is heard
			if (!player->is_playing()) {
				// The step that takes the last frame may also end the
				// stream: the picture stays in the texture.
				result.ended = true;
				const int final_picture = (int)refs.pictures.size() - 1;
				if (last != final_picture && final_picture >= 0 && texture_bytes(player->get_video_texture()) == refs.pictures[final_picture])
					result.pictures++;
				break;
			}
			const int due = p_due(refs, player->get_stream_pos());
			const std::string bytes = texture_bytes(player->get_video_texture());
			if (due < 0 ? !bytes.empty() : bytes != refs.pictures[due])
				result.wrong.push_back(result.steps);
			if (due != last && due >= 0)
				result.pictures++;
			last = due;
		}
		memdelete(player);
		return result;
	}
};

#endif // VIDEO_SCENE_H
