// Rooms and lights in a running tree over the software servers. A room over
// 1,000 mesh instances of 100 triangles each (100,000 faces) computes its
// bounds from its subtree, beside the same faces gathered from the same
// meshes and moved with Eigen 3.4's Affine3f, then wrapped and built into the
// same BSP_Tree. And 1,000 lights moved each frame (the transforms go to the
// visual server at the tree's flush) beside 1,000 bare visual instances
// moved the same way, and beside bare instances whose base is a server light.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "bench/support/scene_setup.h"
#include "core/math/geometry.h"
#include "core/message_queue.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/room.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"

namespace {

const int MESHES = 1000;
const int MOVERS = 1000;

/* A 10 by 5 grid of quads with a ridge: 100 triangles. */
Ref<Mesh> grid_mesh() {
	DVector<Vector3> v;
	const auto at = [](int x, int z) { return Vector3(x * 0.2f, ((x + z) % 3) * 0.1f, z * 0.2f); };
	for (int z = 0; z < 5; z++) {
		for (int x = 0; x < 10; x++) {
			for (const Vector3 &p : { at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1) })
				v.push_back(p);
		}
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = v;
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

Transform random_place(std::mt19937 &r_rng, int p_index) {
	std::uniform_real_distribution<float> angle(-1.5f, 1.5f);
	Transform t;
	t.basis.set_euler(Vector3(angle(r_rng), angle(r_rng), angle(r_rng)));
	t.origin = Vector3(p_index % 10, (p_index / 10) % 10, p_index / 100) * 3.0f;
	return t;
}

struct Tree {
	SceneTree *tree = nullptr;

	Tree() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
	}
	~Tree() {
		tree->finish();
		memdelete(tree);
	}
	Node *root() { return tree->get_root(); }
};

struct RoomScene : Tree {
	Room *room = nullptr;
	Ref<Mesh> mesh = grid_mesh();
	std::vector<MeshInstance *> instances;

	RoomScene() {
		room = memnew(Room);
		root()->add_child(room);
		std::mt19937 rng(110);
		for (int i = 0; i < MESHES; i++) {
			MeshInstance *mi = memnew(MeshInstance);
			mi->set_mesh(mesh);
			mi->set_transform(random_place(rng, i));
			room->add_child(mi);
			instances.push_back(mi);
		}
		MessageQueue::get_singleton()->flush();
	}
	~RoomScene() { memdelete(room); }
};

void BM_RoomBoundsFrom100kFaces_Room(benchmark::State &state) {
	RoomScene scene;
	for (auto _ : state)
		scene.room->compute_room_from_subtree();
	benchmark::DoNotOptimize(scene.room->get_room().ptr());
	state.SetItemsProcessed(state.iterations() * MESHES * 100);
}

Eigen::Affine3f to_eigen(const Transform &p_t) {
	Eigen::Affine3f a = Eigen::Affine3f::Identity();
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			a.matrix()(r, c) = p_t.basis[r][c];
		a.matrix()(r, 3) = p_t.origin[r];
	}
	return a;
}

/* The same faces asked of the same meshes, each instance's moved by its
 * Affine3f into one buffer, then the same wrap and tree. */
void BM_RoomBoundsFrom100kFaces_EigenAffine(benchmark::State &state) {
	RoomScene scene;
	std::vector<Eigen::Affine3f> places;
	for (MeshInstance *mi : scene.instances)
		places.push_back(to_eigen(mi->get_transform()));
	std::vector<Eigen::Vector3f> moved;
	for (auto _ : state) {
		moved.clear();
		for (int i = 0; i < MESHES; i++) {
			DVector<Face3> faces = scene.instances[i]->get_mesh()->get_faces();
			DVector<Face3>::Read r = faces.read();
			const Eigen::Affine3f &place = places[i];
			for (int f = 0; f < faces.size(); f++) {
				for (int k = 0; k < 3; k++)
					moved.push_back(place * Eigen::Map<const Eigen::Vector3f>(&r[f].vertex[k].x));
			}
		}
		DVector<Face3> gathered;
		gathered.resize_for_overwrite(int(moved.size() / 3));
		memcpy((void *)gathered.write().ptr(), moved.data(), moved.size() * sizeof(Eigen::Vector3f));
		real_t error = 0;
		DVector<Face3> wrapped = Geometry::wrap_geometry(gathered, &error);
		BSP_Tree tree(wrapped, error);
		benchmark::DoNotOptimize(tree.get_aabb());
	}
	state.SetItemsProcessed(state.iterations() * MESHES * 100);
}

/* A visual instance with nothing of its own: only the base's transform work. */
class BareInstance : public VisualInstance {
	OBJ_TYPE(BareInstance, VisualInstance);

public:
	AABB get_aabb() const override { return AABB(); }
	DVector<Face3> get_faces(uint32_t) const override { return DVector<Face3>(); }
};

/* The same with a server light of its own as its base, so that the server
 * does what it does for a light: the node's part alone differs. */
class LitBareInstance : public BareInstance {
	RID light;

public:
	LitBareInstance() {
		light = VisualServer::get_singleton()->light_create(VisualServer::LIGHT_OMNI);
		set_base(light);
	}
	~LitBareInstance() { VisualServer::get_singleton()->free(light); }
};

template <class T>
void move_each_frame(benchmark::State &state) {
	Tree scene;
	std::vector<T *> movers;
	for (int i = 0; i < MOVERS; i++) {
		T *node = memnew(T);
		scene.root()->add_child(node);
		movers.push_back(node);
	}
	scene.tree->iteration(0);
	int frame = 0;
	for (auto _ : state) {
		for (int i = 0; i < MOVERS; i++)
			movers[i]->set_translation(Vector3(i, frame & 7, 0));
		scene.tree->iteration(1.0f / 60);
		frame++;
	}
	for (T *node : movers)
		memdelete(node);
	state.SetItemsProcessed(state.iterations() * MOVERS);
}

void BM_Move1000_OmniLights(benchmark::State &state) {
	move_each_frame<OmniLight>(state);
}

void BM_Move1000_BareVisualInstances(benchmark::State &state) {
	move_each_frame<BareInstance>(state);
}

void BM_Move1000_BareVisualInstancesOnLights(benchmark::State &state) {
	move_each_frame<LitBareInstance>(state);
}

} // namespace

BENCHMARK(BM_RoomBoundsFrom100kFaces_Room)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomBoundsFrom100kFaces_EigenAffine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move1000_OmniLights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move1000_BareVisualInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move1000_BareVisualInstancesOnLights)->Unit(benchmark::kMicrosecond);
