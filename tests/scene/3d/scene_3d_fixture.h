/* The fixture of the 3D visual-instance suites over the recording servers: a
 * scene tree whose root has a World, the scene types and TestGeometry
 * registered, and the recorded calls of one server filtered by name prefix
 * (with "free") for comparing against a table of expected calls. */
#ifndef SCENE_3D_FIXTURE_H
#define SCENE_3D_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/scene_servers.h"

typedef std::vector<std::pair<std::string, std::vector<Variant>>> Calls;

class Scene3DTest : public testing::Test {
public:
	/* The recorded calls whose names start with one of the prefixes, in
	 * order; "free" always counts. */
	static Calls filtered(const CallRecord &p_rec, std::initializer_list<const char *> p_prefixes) {
		Calls out;
		for (const RecordedCall &c : p_rec.calls) {
			bool take = c.name == "free";
			for (const char *prefix : p_prefixes)
				take = take || c.name.compare(0, strlen(prefix), prefix) == 0;
			if (take)
				out.push_back({ c.name, c.args });
		}
		return out;
	}

protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;
	std::map<std::string, Variant> saved_visual_answers; // restored after the test

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<TestGeometry>();
		s = scene_servers();
		saved_visual_answers = s->visual.rec.answers;
		tree = memnew(SceneTree);
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
		s->visual.rec.answers = saved_visual_answers;
	}
	Viewport *root() { return tree->get_root(); }
	Ref<World> world() { return root()->find_world(); }

	Calls visual_calls(std::initializer_list<const char *> p_prefixes) const { return filtered(s->visual.rec, p_prefixes); }
	Calls sound_calls() const { return filtered(s->sound.rec, { "room_" }); }
};

#endif // SCENE_3D_FIXTURE_H
