// The baked light nodes over the recording visual server: the sampler's
// calls, defaults, checks and box; the instance's base and signal inside and
// outside the world; and where geometry and lights bind: to the nearest
// sampler or room up the Spatial chain, and to a BakedLightInstance found
// above a plain Node.
#include <functional>

#include "scene/3d/baked_light_instance.h"
#include "scene/3d/light.h"
#include "scene/3d/room.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class BakedLightInstanceTest : public Scene3DTest {};

/* Counts the emissions of "baked_light_changed". */
class ChangeCounter : public Object {
	OBJ_TYPE(ChangeCounter, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("changed", &ChangeCounter::changed); }

public:
	int count = 0;
	void changed() { count++; }
};

} // namespace

TEST_F(BakedLightInstanceTest, TheSamplerSendsOnlyWhatChanges) {
	s->clear_calls();
	BakedLightSampler *sampler = memnew(BakedLightSampler);
	RID i = sampler->get_instance();
	ASSERT_GE(s->visual.rec.created().size(), 2u);
	RID base = s->visual.rec.created().back();
	EXPECT_EQ(visual_calls({ "baked_light_sampler", "instance_set_base" }), Calls({ { "baked_light_sampler_create", {} }, { "instance_set_base", { i, base } } }));
	const float defaults[] = { 1.0f, 1.0f, 1.0f, 0.1f };
	for (int p = 0; p < BakedLightSampler::PARAM_MAX; p++)
		EXPECT_EQ(sampler->get_param(BakedLightSampler::Param(p)), defaults[p]);
	EXPECT_EQ(sampler->get_resolution(), 16);

	const struct Row {
		const char *what;
		std::function<void()> act;
		Calls sent;
	} rows[] = {
		{ "radius", [&] { sampler->set_param(BakedLightSampler::PARAM_RADIUS, 3); }, { { "baked_light_sampler_set_param", { base, 0, 3.0f } } } },
		{ "detail ratio", [&] { sampler->set_param(BakedLightSampler::PARAM_DETAIL_RATIO, 0.5); }, { { "baked_light_sampler_set_param", { base, 3, 0.5f } } } },
		{ "parameter out of range", [&] { sampler->set_param(BakedLightSampler::PARAM_MAX, 1); }, {} },
		{ "lowest resolution", [&] { sampler->set_resolution(4); }, { { "baked_light_sampler_set_resolution", { base, 4 } } } },
		{ "highest resolution", [&] { sampler->set_resolution(32); }, { { "baked_light_sampler_set_resolution", { base, 32 } } } },
		{ "below", [&] { sampler->set_resolution(3); }, {} },
		{ "above", [&] { sampler->set_resolution(33); }, {} },
	};
	// The same outside the tree and, a second time over, in the world.
	for (bool in_world : { false, true }) {
		SCOPED_TRACE(in_world ? "in the world" : "outside the tree");
		if (in_world)
			root()->add_child(sampler);
		ReportCapture reports;
		for (const Row &row : rows) {
			SCOPED_TRACE(row.what);
			s->clear_calls();
			row.act();
			EXPECT_EQ(visual_calls({ "baked_light_sampler" }), row.sent);
		}
		EXPECT_EQ(sampler->get_resolution(), 32);
		EXPECT_EQ(sampler->get_param(BakedLightSampler::Param(-1)), 0.0f);
		EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Index p_param out of size (PARAM_MAX).", "Condition ' p_resolution<4 || p_resolution>32 ' is true.", "Condition ' p_resolution<4 || p_resolution>32 ' is true.", "Index p_param out of size (PARAM_MAX)." }));
	}
	root()->remove_child(sampler);

	EXPECT_EQ(sampler->get_aabb(), AABB(Vector3(-3, -3, -3), Vector3(6, 6, 6)));
	sampler->set("params/radius", 1.0);
	sampler->set("params/resolution", 8.0); // declared REAL, kept as an int
	EXPECT_EQ(sampler->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(sampler->get_resolution(), 8);
	EXPECT_EQ(sampler->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);

	s->clear_calls();
	memdelete(sampler);
	EXPECT_EQ(visual_calls({}), Calls({ { "free", { base } }, { "free", { i } } }));
}

TEST_F(BakedLightInstanceTest, TheInstanceSetsItsBaseEachTimeAndSignalsInsideTheWorld) {
	ObjectTypeDB::register_type<ChangeCounter>();
	Ref<BakedLight> baked = memnew(BakedLight);
	BakedLightInstance *holder = memnew(BakedLightInstance);
	ChangeCounter counter;
	holder->connect("baked_light_changed", &counter, "changed");
	RID i = holder->get_instance();
	EXPECT_EQ(holder->get_baked_light_instance(), RID());
	EXPECT_EQ(holder->get_aabb(), AABB(Vector3(), Vector3(1, 1, 1)));
	EXPECT_EQ(holder->get_configuration_warning(), String());

	for (bool in_world : { false, true }) {
		SCOPED_TRACE(in_world ? "in the world" : "outside the tree");
		if (in_world)
			root()->add_child(holder);
		counter.count = 0;
		s->clear_calls();
		holder->set_baked_light(baked);
		holder->set_baked_light(baked);
		EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { i, baked->get_rid() } }, { "instance_set_base", { i, baked->get_rid() } } }));
		EXPECT_EQ(holder->get_baked_light_instance(), i);
		EXPECT_EQ(counter.count, in_world ? 2 : 0);
		s->clear_calls();
		holder->set("baked_light", Variant());
		EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { i, RID() } } }));
		EXPECT_EQ(holder->get_baked_light_instance(), RID());
		EXPECT_EQ(counter.count, in_world ? 3 : 0);
	}
	// It owns no server object but its instance.
	root()->remove_child(holder);
	s->clear_calls();
	memdelete(holder);
	EXPECT_EQ(visual_calls({}), Calls({ { "free", { i } } }));
}

TEST_F(BakedLightInstanceTest, GeometryBindsToTheNearestSamplerOrRoomAndFindsBakedLightPastAPlainNode) {
	// Room
	// ├─ Sampler ─ Lit (geometry), Lamp (light) ─ Below (geometry)
	// ├─ Direct (geometry)
	// └─ BakedLightInstance ─ Plain (Node) ─ Far (geometry, baked light on)
	Room *room = memnew(Room);
	BakedLightSampler *sampler = memnew(BakedLightSampler);
	TestGeometry *lit = memnew(TestGeometry);
	OmniLight *lamp = memnew(OmniLight);
	TestGeometry *below = memnew(TestGeometry);
	TestGeometry *direct = memnew(TestGeometry);
	BakedLightInstance *holder = memnew(BakedLightInstance);
	Node *plain = memnew(Node);
	TestGeometry *far = memnew(TestGeometry);
	room->add_child(sampler);
	sampler->add_child(lit);
	sampler->add_child(lamp);
	lamp->add_child(below);
	room->add_child(direct);
	room->add_child(holder);
	holder->add_child(plain);
	plain->add_child(far);
	far->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
	Ref<BakedLight> baked = memnew(BakedLight);
	holder->set_baked_light(baked);

	s->clear_calls();
	root()->add_child(room);
	const RID scenario = world()->get_scenario();
	const auto placed = [&](VisualInstance *p_node) {
		Calls out;
		for (const auto &c : visual_calls({ "instance_set_room", "instance_set_scenario", "instance_geometry_set_baked_light" })) {
			if (RID(c.second[0]) == p_node->get_instance())
				out.push_back(c);
		}
		return out;
	};
	RID r = room->get_instance();
	EXPECT_EQ(placed(lit), Calls({ { "instance_geometry_set_baked_light_sampler", { lit->get_instance(), sampler->get_instance() } }, { "instance_set_scenario", { lit->get_instance(), scenario } } }));
	EXPECT_EQ(placed(lamp), Calls({ { "instance_set_room", { lamp->get_instance(), r } }, { "instance_set_scenario", { lamp->get_instance(), scenario } } }));
	// Past a light, which binds to no sampler, the geometry below it does.
	EXPECT_EQ(placed(below), Calls({ { "instance_geometry_set_baked_light_sampler", { below->get_instance(), sampler->get_instance() } }, { "instance_set_scenario", { below->get_instance(), scenario } } }));
	EXPECT_EQ(placed(direct), Calls({ { "instance_set_room", { direct->get_instance(), r } }, { "instance_set_scenario", { direct->get_instance(), scenario } } }));
	EXPECT_EQ(placed(sampler), Calls({ { "instance_set_room", { sampler->get_instance(), r } }, { "instance_set_scenario", { sampler->get_instance(), scenario } } }));
	// The room walk ends at the plain node; the baked-light search does not.
	EXPECT_EQ(placed(far), Calls({ { "instance_set_scenario", { far->get_instance(), scenario } }, { "instance_geometry_set_baked_light", { far->get_instance(), holder->get_instance() } } }));

	// Setting the data again reaches the bound geometry; without data it
	// gets an empty baked light.
	s->clear_calls();
	holder->set_baked_light(Ref<BakedLight>());
	EXPECT_EQ(placed(far), Calls({ { "instance_geometry_set_baked_light", { far->get_instance(), RID() } } }));
	s->clear_calls();
	holder->set_baked_light(baked);
	EXPECT_EQ(placed(far), Calls({ { "instance_geometry_set_baked_light", { far->get_instance(), holder->get_instance() } } }));

	// Leaving drops the connection: no more refreshes.
	root()->remove_child(room);
	s->clear_calls();
	holder->set_baked_light(baked);
	EXPECT_EQ(placed(far), Calls());
	memdelete(room);
}
