// MeshInstance, MultiMeshInstance and TestCube over the recording visual
// server: the base, the morph and material properties with what they send,
// the overrides following the mesh's surfaces, the skeleton given to the
// instance, the faces per usage flag, the trimesh and convex collision
// children, and the boxes of the multimesh and the test cube.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/test_cube.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

class MeshInstanceTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		s = scene_servers();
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
		// The answers given to the mesh's read-backs go with the test.
		s->visual.rec.answers.erase("mesh_get_surface_arrays");
		s->visual.rec.answers.erase("mesh_surface_get_primitive_type");
	}
	Viewport *root() { return tree->get_root(); }

	/* The calls of one name, with their arguments. */
	std::vector<std::vector<Variant>> calls(const char *p_name) const {
		std::vector<std::vector<Variant>> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name == p_name)
				out.push_back(c.args);
		}
		return out;
	}
	/* A mesh of n one-triangle surfaces, whose arrays the server answers. */
	Ref<Mesh> triangles(int p_surfaces, std::initializer_list<const char *> p_morphs = {}) {
		Ref<Mesh> mesh = memnew(Mesh);
		for (const char *name : p_morphs)
			mesh->add_morph_target(name);
		Array arrays = vertex_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) });
		for (int i = 0; i < p_surfaces; i++)
			mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		s->visual.rec.answers["mesh_get_surface_arrays"] = arrays;
		s->visual.rec.answers["mesh_surface_get_primitive_type"] = int(Mesh::PRIMITIVE_TRIANGLES);
		return mesh;
	}
};

std::vector<std::string> dynamic_properties(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> out;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		String name = E->get().name;
		if (name.begins_with("morph/") || name.begins_with("material/"))
			out.push_back(name.utf8().get_data());
	}
	return out;
}

} // namespace

TEST_F(MeshInstanceTest, MorphWeightsAndSurfaceMaterials) {
	MeshInstance *mi = memnew(MeshInstance);
	Ref<Mesh> mesh = triangles(2, { "smile", "blink" });
	s->clear_calls();
	mi->set_mesh(mesh);
	EXPECT_EQ(calls("instance_set_base"), (std::vector<std::vector<Variant>>{ { mi->get_instance(), mesh->get_rid() } }));
	EXPECT_EQ(dynamic_properties(mi), (std::vector<std::string>{ "morph/blink", "morph/smile", "material/0", "material/1" }));
	EXPECT_EQ(float(mi->get("morph/smile")), 0.0f);

	// Weights are stored and sent unclamped; materials by their RID.
	s->clear_calls();
	mi->set("morph/smile", 2.5);
	EXPECT_EQ(calls("instance_set_morph_target_weight"), (std::vector<std::vector<Variant>>{ { mi->get_instance(), 0, 2.5 } }));
	EXPECT_EQ(float(mi->get("morph/smile")), 2.5f);
	Ref<FixedMaterial> red = memnew(FixedMaterial);
	mi->set("material/1", red);
	EXPECT_EQ(calls("instance_set_surface_material").back(), (std::vector<Variant>{ mi->get_instance(), 1, red->get_rid() }));
	EXPECT_EQ(Ref<Material>(mi->get("material/1")), Ref<Material>(red));
	mi->set("material/0", Variant());
	EXPECT_EQ(calls("instance_set_surface_material").back(), (std::vector<Variant>{ mi->get_instance(), 0, RID() }));

	// Keys it does not know are left to the generic handling, which refuses them.
	bool valid = true;
	mi->set("material/2", red, &valid);
	EXPECT_FALSE(valid);
	mi->set("morph/frown", 1, &valid);
	EXPECT_FALSE(valid);
	{
		ReportCapture reports;
		mi->set_surface_material(2, red);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index p_surface out of size (materials.size())." });
		EXPECT_TRUE(mi->get_surface_material(-1).is_null());
	}

	// A new surface grows the overrides and keeps the old ones.
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	EXPECT_EQ(dynamic_properties(mi).size(), 5u);
	EXPECT_EQ(mi->get_surface_material(1), Ref<Material>(red));
	EXPECT_TRUE(mi->get_surface_material(2).is_null());

	// The same mesh again keeps everything; another drops it all.
	mi->set_mesh(mesh);
	EXPECT_EQ(mi->get_surface_material(1), Ref<Material>(red));
	EXPECT_EQ(float(mi->get("morph/smile")), 2.5f);
	Ref<Mesh> other = triangles(3, { "smile" });
	mi->set_mesh(other);
	EXPECT_TRUE(mi->get_surface_material(1).is_null());
	EXPECT_EQ(float(mi->get("morph/smile")), 0.0f);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	EXPECT_EQ(dynamic_properties(mi).size(), 4u); // the old mesh is no longer heard

	s->clear_calls();
	mi->set_mesh(Ref<Mesh>());
	EXPECT_EQ(calls("instance_set_base"), (std::vector<std::vector<Variant>>{ { mi->get_instance(), RID() } }));
	EXPECT_EQ(mi->get_aabb(), AABB());
	memdelete(mi);
}

// The handler of the mesh's "changed" is bound, so a script may call it
// with no mesh set: it does nothing (it read the missing mesh before). With
// a mesh it follows the mesh's surfaces.
TEST_F(MeshInstanceTest, TheMeshChangeHandlerWithoutAMeshDoesNothing) {
	MeshInstance *mi = memnew(MeshInstance);
	mi->call("_mesh_changed");
	EXPECT_EQ(dynamic_properties(mi), std::vector<std::string>());
	Ref<Mesh> mesh = triangles(1);
	mi->set_mesh(mesh);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	mi->call("_mesh_changed");
	EXPECT_EQ(dynamic_properties(mi), (std::vector<std::string>{ "material/0", "material/1" }));
	mi->set_mesh(Ref<Mesh>());
	mi->call("_mesh_changed");
	EXPECT_EQ(dynamic_properties(mi), std::vector<std::string>());
	memdelete(mi);
}

TEST_F(MeshInstanceTest, TheSkeletonIsGivenToTheInstance) {
	Skeleton *sk = memnew(Skeleton);
	MeshInstance *under = memnew(MeshInstance), *empty_path = memnew(MeshInstance), *elsewhere = memnew(MeshInstance);
	empty_path->set_skeleton_path(NodePath());
	sk->add_child(under);
	sk->add_child(empty_path);
	root()->add_child(elsewhere);
	s->clear_calls();
	root()->add_child(sk);
	EXPECT_EQ(calls("instance_attach_skeleton"), (std::vector<std::vector<Variant>>{ { under->get_instance(), sk->get_skeleton() } }));

	// A path set inside the tree resolves at once; a non-skeleton does nothing.
	s->clear_calls();
	elsewhere->set_skeleton_path(elsewhere->get_path_to(sk));
	EXPECT_EQ(calls("instance_attach_skeleton"), (std::vector<std::vector<Variant>>{ { elsewhere->get_instance(), sk->get_skeleton() } }));
	s->clear_calls();
	elsewhere->set_skeleton_path(NodePath(".."));
	EXPECT_TRUE(calls("instance_attach_skeleton").empty());
	EXPECT_EQ(elsewhere->get_skeleton_path(), NodePath(".."));
	memdelete(sk);
	memdelete(elsewhere);
}

TEST_F(MeshInstanceTest, FacesForEitherUsageBitOnly) {
	MeshInstance *mi = memnew(MeshInstance);
	EXPECT_EQ(mi->get_faces(VisualInstance::FACE_USAGE_GEOMETRY).size(), 0);
	mi->set_mesh(triangles(2));
	const struct Row {
		uint32_t flags;
		int faces;
	} rows[] = { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 0 }, { 0, 0 } };
	for (const Row &row : rows)
		EXPECT_EQ(mi->get_faces(row.flags).size(), row.faces) << row.flags;
	memdelete(mi);
}

TEST_F(MeshInstanceTest, CollisionChildrenFromTheMesh) {
	Node *scene_root = memnew(Node);
	MeshInstance *mi = memnew(MeshInstance);
	mi->set_name("Box");
	scene_root->add_child(mi);
	mi->set_owner(scene_root);
	mi->set_mesh(triangles(1));

	const struct Row {
		const char *what;
		void (MeshInstance::*build)();
		const char *shape_type;
		const char *child_name;
	} rows[] = {
		{ "trimesh", &MeshInstance::create_trimesh_collision, "ConcavePolygonShape", "Box_col" },
		{ "convex", &MeshInstance::create_convex_collision, "ConvexPolygonShape", nullptr }, // a clashing name is made unique
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		int before = mi->get_child_count();
		(mi->*row.build)();
		ASSERT_EQ(mi->get_child_count(), before + 1);
		StaticBody *body = mi->get_child(before)->cast_to<StaticBody>();
		ASSERT_NE(body, nullptr);
		if (row.child_name) {
			EXPECT_EQ(String(body->get_name()), row.child_name);
		}
		EXPECT_EQ(body->get_owner(), scene_root);
		ASSERT_TRUE(body->get_shape(0).is_valid());
		EXPECT_TRUE(body->get_shape(0)->is_type(row.shape_type));
		ReportCapture reports;
		EXPECT_TRUE(body->get_shape(1).is_null());
		EXPECT_EQ(reports.count(), 1u);
		ASSERT_EQ(body->get_child_count(), 1);
		CollisionShape *shape = body->get_child(0)->cast_to<CollisionShape>();
		ASSERT_NE(shape, nullptr);
		EXPECT_EQ(shape->get_shape(), body->get_shape(0));
		EXPECT_EQ(shape->get_owner(), scene_root);
	}
	// The builders' own form: a body owned by the caller, not added.
	StaticBody *loose = mi->create_convex_collision_node();
	ASSERT_NE(loose, nullptr);
	EXPECT_EQ(loose->get_parent(), nullptr);
	memdelete(loose);

	// Without a mesh, or without triangles, nothing is added.
	MeshInstance *bare = memnew(MeshInstance);
	const struct Failing {
		const char *what;
		Ref<Mesh> mesh;
		void (MeshInstance::*build)();
		int added;
	} failing[] = {
		{ "no mesh trimesh", Ref<Mesh>(), &MeshInstance::create_trimesh_collision, 0 },
		{ "no mesh convex", Ref<Mesh>(), &MeshInstance::create_convex_collision, 0 },
		{ "no surfaces trimesh", Ref<Mesh>(memnew(Mesh)), &MeshInstance::create_trimesh_collision, 0 },
		{ "no surfaces convex", Ref<Mesh>(memnew(Mesh)), &MeshInstance::create_convex_collision, 1 }, // a shape without points
	};
	for (const Failing &row : failing) {
		SCOPED_TRACE(row.what);
		bare->set_mesh(row.mesh);
		ReportCapture reports;
		int before = bare->get_child_count();
		(bare->*row.build)();
		EXPECT_EQ(bare->get_child_count(), before + row.added);
		if (row.added == 0) {
			EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !static_body ' is true." });
		}
	}
	memdelete(bare);
	memdelete(scene_root);
}

TEST_F(MeshInstanceTest, MultiMeshInstanceAndTestCubeBoxes) {
	MultiMeshInstance *mmi = memnew(MultiMeshInstance);
	Ref<MultiMesh> mm = memnew(MultiMesh);
	s->clear_calls();
	mmi->set_multimesh(mm);
	mmi->set("multimesh", mm); // the same again re-sends the base
	EXPECT_EQ(calls("instance_set_base"), (std::vector<std::vector<Variant>>{ { mmi->get_instance(), mm->get_rid() }, { mmi->get_instance(), mm->get_rid() } }));
	mm->set_aabb(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	EXPECT_EQ(mmi->get_aabb(), AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	EXPECT_EQ(mmi->get_faces(3).size(), 0);
	s->clear_calls();
	mmi->set("multimesh", Variant());
	EXPECT_EQ(calls("instance_set_base"), (std::vector<std::vector<Variant>>{ { mmi->get_instance(), RID() } }));
	EXPECT_EQ(mmi->get_aabb(), AABB());
	memdelete(mmi);

	RID cube = RID();
	s->clear_calls();
	TestCube *tc = memnew(TestCube);
	ASSERT_EQ(calls("get_test_cube").size(), 1u);
	ASSERT_EQ(calls("instance_set_base").size(), 1u);
	cube = calls("instance_set_base")[0][1];
	root()->add_child(tc);
	EXPECT_EQ(tc->get_transformed_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	tc->set_scale(Vector3(2, 2, 2));
	EXPECT_EQ(tc->get_transformed_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));
	EXPECT_EQ(tc->get_faces(3).size(), 0);
	s->clear_calls();
	memdelete(tc);
	for (const std::vector<Variant> &args : calls("free"))
		EXPECT_NE(args[0], Variant(cube)); // shared by the server, never freed here
}

TEST_F(MeshInstanceTest, ClassesAreRegisteredAtTheirKinds) {
	const struct Row {
		const char *name, *parent;
	} rows[] = {
		{ "Skeleton", "Spatial" },
		{ "BoneAttachment", "Spatial" },
		{ "MeshInstance", "GeometryInstance" },
		{ "MultiMeshInstance", "GeometryInstance" },
		{ "TestCube", "GeometryInstance" },
		{ "StaticBody", "PhysicsBody" },
		{ "CollisionShape", "Spatial" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		EXPECT_TRUE(ObjectTypeDB::can_instance(row.name));
		EXPECT_EQ(String(ObjectTypeDB::type_inherits_from(row.name)), row.parent);
	}
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Skeleton", "NOTIFICATION_UPDATE_SKELETON"), 50);
}
