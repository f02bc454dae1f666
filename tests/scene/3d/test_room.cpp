// Room over the recording visual and sound servers: the sound room made,
// moved, placed in the world's sound space with acoustics on and freed; the
// bounds as the instance's base inside and outside the tree, with the room
// notification through the subtree and the sound bounds; and the bounds
// computed from the subtree's faces, compared with the BSP_Tree built
// directly from the same faces, nested rooms, portals and a plain node
// breaking the transform chain included, and the report when the pool has no
// room for the gathered faces.
#include "core/math/geometry.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/box_faces.h"
#include "tests/support/full_pool.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts the room notifications it hears. */
class RoomWatcher : public Spatial {
	OBJ_TYPE(RoomWatcher, Spatial);

protected:
	void _notification(int p_what) {
		if (p_what == Room::NOTIFICATION_ROOM_CHANGED)
			heard++;
	}

public:
	int heard = 0;
};

/* A drawable node whose faces are an array it holds, handed out shared: they
 * take no new entry of the pool. */
class HeldFaces : public TestGeometry {
	OBJ_TYPE(HeldFaces, TestGeometry);

public:
	DVector<Face3> faces;
	DVector<Face3> get_faces(uint32_t) const override { return faces; }
};

class RoomTest : public Scene3DTest {
protected:
	/* A mesh whose arrays, like every mesh's over the double, are a box. */
	Ref<Mesh> box_mesh() {
		Array arrays = vertex_slot_arrays(box_triangles(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
		s->visual.rec.answers["mesh_get_surface_arrays"] = arrays;
		s->visual.rec.answers["mesh_surface_get_primitive_type"] = int(Mesh::PRIMITIVE_TRIANGLES);
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		return mesh;
	}
	MeshInstance *mesh_at(const Ref<Mesh> &p_mesh, const Vector3 &p_at) {
		MeshInstance *mi = memnew(MeshInstance);
		mi->set_mesh(p_mesh);
		mi->set_translation(p_at);
		return mi;
	}
	/* The trees the visual server was given for rooms, in order. */
	std::vector<BSP_Tree> visual_room_bounds() const {
		std::vector<BSP_Tree> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name == "room_set_bounds")
				out.push_back(BSP_Tree(c.args[1]));
		}
		return out;
	}
};

} // namespace

TEST_F(RoomTest, TheSoundRoomFollowsTheNodeAndTheWorldsSoundSpace) {
	s->clear_calls();
	Room *room = memnew(Room);
	ASSERT_FALSE(s->sound.rec.created().empty());
	RID sound = s->sound.rec.created().back();
	EXPECT_EQ(sound_calls(), Calls({ { "room_create", {} } }));
	EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls()); // no base without bounds
	EXPECT_EQ(room->get_sound_room(), RID());
	EXPECT_EQ(room->get_aabb(), AABB());
	EXPECT_EQ(room->get_faces(VisualInstance::FACE_USAGE_GEOMETRY | VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);

	// Acoustics set outside the world wait for the entry; the transform
	// follows whether acoustics are on or not.
	room->set_simulate_acoustics(true);
	EXPECT_TRUE(room->is_simulating_acoustics());
	EXPECT_EQ(sound_calls(), Calls({ { "room_create", {} } }));
	Transform at(Matrix3(), Vector3(4, 0, 0));
	room->set_transform(at);
	s->clear_calls();
	root()->add_child(room);
	const RID space = world()->get_sound_space();
	EXPECT_EQ(sound_calls(), Calls({ { "room_set_space", { sound, space } } }));
	s->clear_calls();
	tree->iteration(0);
	EXPECT_EQ(sound_calls(), Calls({ { "room_set_transform", { sound, at } } }));

	const struct Row {
		const char *what;
		bool acoustics;
		Calls sent;
	} rows[] = {
		{ "again", true, {} },
		{ "off", false, { { "room_set_space", { sound, RID() } } } },
		{ "off again", false, {} },
		{ "on", true, { { "room_set_space", { sound, space } } } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		s->clear_calls();
		room->set("room/simulate_acoustics", row.acoustics);
		EXPECT_EQ(sound_calls(), row.sent);
	}

	s->clear_calls();
	root()->remove_child(room);
	EXPECT_EQ(sound_calls(), Calls({ { "room_set_space", { sound, RID() } } }));
	room->set_simulate_acoustics(false);
	root()->add_child(room);
	room->set_translation(Vector3(0, 2, 0)); // acoustics off: moved all the same
	s->clear_calls();
	tree->iteration(0);
	EXPECT_EQ(sound_calls(), Calls({ { "room_set_transform", { sound, Transform(Matrix3(), Vector3(0, 2, 0)) } } }));
	root()->remove_child(room);
	s->clear_calls();
	memdelete(room);
	EXPECT_EQ(sound_calls(), Calls({ { "free", { sound } } }));
}

TEST_F(RoomTest, BoundsBecomeTheBaseAndReachTheSoundRoomOnlyInsideTheTree) {
	Ref<RoomBounds> bounds = memnew(RoomBounds);
	BSP_Tree held;
	held.from_aabb(AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));
	s->visual.rec.answers["room_get_bounds"] = Variant(held);
	Room *room = memnew(Room);
	RoomWatcher *watcher = memnew(RoomWatcher);
	room->add_child(watcher);
	RID sound = s->sound.rec.created().back();
	RID i = room->get_instance();

	// Outside the tree, as when a scene is loaded: the base only.
	s->clear_calls();
	room->set("room/room", bounds);
	EXPECT_EQ(room->get_room(), bounds);
	EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { i, bounds->get_rid() } } }));
	EXPECT_EQ(sound_calls(), Calls());
	EXPECT_EQ(watcher->heard, 0);

	root()->add_child(room);
	for (int round = 1; round <= 2; round++) { // the same bounds again do it all again
		SCOPED_TRACE(round);
		s->clear_calls();
		room->set_room(bounds);
		EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { i, bounds->get_rid() } } }));
		ASSERT_EQ(sound_calls().size(), 1u);
		EXPECT_EQ(sound_calls()[0].first, "room_set_bounds");
		EXPECT_EQ(bsp_tree_difference(BSP_Tree(sound_calls()[0].second[1]), held), "");
		EXPECT_EQ(watcher->heard, round);
	}
	EXPECT_EQ(room->get_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));

	// No bounds: no base, and nothing for the sound room.
	s->clear_calls();
	room->set_room(Ref<RoomBounds>());
	EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { i, RID() } } }));
	EXPECT_EQ(sound_calls(), Calls());
	EXPECT_EQ(watcher->heard, 3);
	EXPECT_TRUE(room->_get_gizmo_geometry().is_null());
	(void)sound;
	memdelete(room);
}

TEST_F(RoomTest, ComputedBoundsAreTheWrapOfTheSubtreesFacesInTheRoomsSpace) {
	// Room (at x = 100, which the faces do not see)
	// ├─ A: box mesh at (0, 0, 0)
	// ├─ Inner (Room at (3, 0, 0)) ─ B: box mesh at (0, 1, 0), Door (Portal at (0, 0, 2))
	// ├─ Lamp (a light: no faces)
	// └─ Plain (Node) ─ C: box mesh at (0, 0, 5): the chain breaks at Plain
	Ref<Mesh> mesh = box_mesh();
	Vector<Vector2> square;
	for (const Vector2 &p : { Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1) })
		square.push_back(p);
	s->visual.rec.answers["portal_get_shape"] = square;

	Room *room = memnew(Room);
	room->set_translation(Vector3(100, 0, 0));
	room->add_child(mesh_at(mesh, Vector3(0, 0, 0)));
	Room *inner = memnew(Room);
	inner->set_translation(Vector3(3, 0, 0));
	room->add_child(inner);
	inner->add_child(mesh_at(mesh, Vector3(0, 1, 0)));
	Portal *door = memnew(Portal);
	door->set_translation(Vector3(0, 0, 2));
	inner->add_child(door);
	Node *plain = memnew(Node);
	room->add_child(plain);
	plain->add_child(mesh_at(mesh, Vector3(0, 0, 5)));
	root()->add_child(room);

	// The same faces gathered by hand; below the plain node only the part
	// of the chain under the break (here nothing) is applied.
	DVector<Face3> box = mesh->get_faces();
	ASSERT_EQ(box.size(), 12);
	DVector<Face3> faces;
	append_moved(faces, box, Transform());
	append_moved(faces, box, Transform(Matrix3(), Vector3(3, 1, 0)));
	append_moved(faces, door->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS), Transform(Matrix3(), Vector3(3, 0, 2)));
	append_moved(faces, box, Transform());
	real_t error = 0;
	DVector<Face3> wrapped = Geometry::wrap_geometry(faces, &error);
	ASSERT_GT(wrapped.size(), 0);
	BSP_Tree want(wrapped, error);
	s->visual.rec.answers["room_get_bounds"] = Variant(want); // what the server would read back

	ReportCapture reports;
	s->clear_calls();
	room->compute_room_from_subtree();
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !data.parent ' is true. returned: Transform()" }));
	Ref<RoomBounds> bounds = room->get_room();
	ASSERT_TRUE(bounds.is_valid());
	std::vector<BSP_Tree> sent = visual_room_bounds();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(bsp_tree_difference(sent[0], want), "");
	EXPECT_EQ(visual_calls({ "instance_set_base" }), Calls({ { "instance_set_base", { room->get_instance(), bounds->get_rid() } } }));
	EXPECT_EQ(sound_calls().size(), 1u); // in the tree: the sound bounds too

	// The hint is the wrapped list; the gizmo draws its edges.
	DVector<Face3> hint = bounds->get_geometry_hint();
	ASSERT_EQ(hint.size(), wrapped.size());
	for (int f = 0; f < hint.size(); f++) {
		for (int v = 0; v < 3; v++)
			ASSERT_EQ(hint[f].vertex[v], wrapped[f].vertex[v]) << f;
	}
	Ref<Mesh> gizmo = room->_get_gizmo_geometry();
	ASSERT_TRUE(gizmo.is_valid());
	EXPECT_EQ(gizmo->get_surface_count(), 1);

	// A subtree without faces leaves the bounds alone.
	s->clear_calls();
	inner->compute_room_from_subtree();
	Room *empty = memnew(Room);
	room->add_child(empty);
	empty->add_child(memnew(Spatial));
	empty->compute_room_from_subtree();
	EXPECT_TRUE(empty->get_room().is_null());
	EXPECT_TRUE(inner->get_room().is_valid()); // its own mesh and portal
	EXPECT_EQ(room->get_room(), bounds);
	memdelete(room);
}

TEST_F(RoomTest, ComputedBoundsReportAFullPool) {
	// With no room in the pool for the gathered faces the room reports and
	// keeps the bounds it has; with room again it computes them.
	Ref<Mesh> mesh = box_mesh();
	Room *room = memnew(Room);
	HeldFaces *held = memnew(HeldFaces);
	held->faces = mesh->get_faces();
	ASSERT_EQ(held->faces.size(), 12);
	room->add_child(held);
	root()->add_child(room);
	real_t error = 0;
	BSP_Tree want(Geometry::wrap_geometry(held->faces, &error), error);
	s->visual.rec.answers["room_get_bounds"] = Variant(want); // what the server would read back
	Ref<RoomBounds> kept = memnew(RoomBounds);
	room->set_room(kept);
	s->clear_calls();
	{
		FullPool full;
		ASSERT_GT(full.held.size(), 1000u);
		ReportCapture reports;
		room->compute_room_from_subtree();
		EXPECT_FALSE(reports.empty());
	}
	EXPECT_EQ(room->get_room(), kept);
	EXPECT_TRUE(visual_room_bounds().empty());

	ReportCapture reports;
	room->compute_room_from_subtree();
	EXPECT_TRUE(reports.empty());
	EXPECT_NE(room->get_room(), kept);
	std::vector<BSP_Tree> sent = visual_room_bounds();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(bsp_tree_difference(sent[0], want), "");
	memdelete(room);
}
