/* What the 3D sprite, quad and immediate-geometry tests share: a scene tree
 * with a world over the recording servers, the immediate-geometry commands a
 * node sent to its own immediate object read back as quads, and the frame
 * step (idle pass, then the message queue's flush with the redraws). */
#ifndef SPRITE_3D_FIXTURE_H
#define SPRITE_3D_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/visual_instance.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/2d/sprite_probe.h"
#include "tests/scene/scene_servers.h"

/* One vertex as the server received it, with the attributes current then. */
struct ImmediateVertex {
	Vector3 normal;
	Color color;
	Vector2 uv;
	Vector3 vertex;
};

/* The commands an immediate object received, in order: clears, the material,
 * and each begin ... end block with its vertices. */
struct ImmediateLog {
	std::vector<std::string> names; // without the "immediate_" prefix
	int clears = 0;
	RID material;
	RID texture;
	int primitive = -1;
	std::vector<ImmediateVertex> vertices;
};

class Sprite3DFixture : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<SizedTexture>();
		ObjectTypeDB::register_type<SignalLog>();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
		root()->set_world(Ref<World>(memnew(World)));
		flush();
		s->clear_calls();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
	static void flush() { MessageQueue::get_singleton()->flush(); }
	/* One idle frame of p_delta seconds and its redraws. */
	void idle(float p_delta) {
		tree->idle(p_delta);
		flush();
	}

	std::map<const VisualInstance *, RID> bases;

	/* A new node whose own base (the last RID its construction made) is
	 * remembered for base_of. */
	template <class T>
	T *make() {
		T *node = memnew(T);
		bases[node] = s->visual.rec.created().back();
		return node;
	}
	RID base_of(const VisualInstance *p_node) const {
		auto found = bases.find(p_node);
		return found == bases.end() ? RID() : found->second;
	}
	/* The immediate commands p_immediate received since the calls were last
	 * cleared; the record is cleared after reading. */
	ImmediateLog take_immediate(const RID &p_immediate) {
		ImmediateLog log;
		ImmediateVertex current;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name.compare(0, 10, "immediate_") != 0 || c.args.empty() || RID(c.args[0]) != p_immediate)
				continue;
			const std::string name = c.name.substr(10);
			log.names.push_back(name);
			if (name == "clear")
				log.clears++;
			else if (name == "set_material")
				log.material = c.args[1];
			else if (name == "begin") {
				log.primitive = c.args[1];
				log.texture = c.args[2];
			} else if (name == "normal")
				current.normal = c.args[1];
			else if (name == "color")
				current.color = c.args[1];
			else if (name == "uv")
				current.uv = c.args[1];
			else if (name == "vertex") {
				current.vertex = c.args[1];
				log.vertices.push_back(current);
			}
		}
		s->clear_calls();
		return log;
	}
	/* The calls of one name since the calls were last cleared. */
	int count_of(const char *p_name) const {
		int n = 0;
		for (const RecordedCall &c : s->visual.rec.calls)
			n += c.name == p_name;
		return n;
	}
};

/* The hint and hint text of p_name as the node lists it. */
inline std::pair<int, std::string> hint_of(Object *p_node, const char *p_name) {
	List<PropertyInfo> list;
	p_node->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return std::make_pair(int(E->get().hint), std::string(E->get().hint_string.utf8().get_data()));
	}
	return std::make_pair(-1, std::string());
}

inline ::testing::AssertionResult near3(const Vector3 &p_got, const Vector3 &p_want, float p_tolerance = 1e-5f) {
	if (std::abs(p_got.x - p_want.x) <= p_tolerance && std::abs(p_got.y - p_want.y) <= p_tolerance && std::abs(p_got.z - p_want.z) <= p_tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "got (" << p_got.x << ", " << p_got.y << ", " << p_got.z << "), want (" << p_want.x << ", " << p_want.y << ", " << p_want.z << ")";
}

inline ::testing::AssertionResult near2(const Vector2 &p_got, const Vector2 &p_want, float p_tolerance = 1e-5f) {
	if (std::abs(p_got.x - p_want.x) <= p_tolerance && std::abs(p_got.y - p_want.y) <= p_tolerance)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "got (" << p_got.x << ", " << p_got.y << "), want (" << p_want.x << ", " << p_want.y << ")";
}

#endif // SPRITE_3D_FIXTURE_H
