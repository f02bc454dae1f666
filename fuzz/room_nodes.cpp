/* Property names and values from the input set the way a scene file sets
 * them (Object::set) on a room holding a portal, a mesh instance, a sampler
 * with a geometry child and the three light kinds, and on a baked light
 * instance and a world environment beside it, all inside a running tree;
 * then the room computes its bounds from its subtree and every listed
 * property is read back. The input is a run of property records (a name
 * length byte, the name, a two-byte value length, the value in the binary
 * encoding); a value that does not decode stands for a box mesh, so that
 * the mesh keys reach a real mesh. The portal's stored shape must read back
 * as two reals per point of the server's polygon with one face per point,
 * and the sampler's resolution must stay within 4 to 32. */
#include <cstdint>
#include <cstdlib>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "fuzz/support/property_records.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room.h"
#include "scene/3d/world_environment.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "tests/support/box_faces.h"

namespace {

SceneTree *tree = nullptr;
Ref<Mesh> *box = nullptr;
MessageQueue *queue = nullptr;

// Registered after the scene level's own exit handler, so it runs first.
void tear_down() {
	delete box;
	tree->finish();
	memdelete(tree);
	if (queue) {
		queue->flush();
		memdelete(queue);
	}
}

void set_up() {
	fuzz_scene_up();
	if (!MessageQueue::get_singleton())
		queue = memnew(MessageQueue);
	tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_world(Ref<World>(memnew(World)));
	box = new Ref<Mesh>(memnew(Mesh));
	(*box)->add_surface(Mesh::PRIMITIVE_TRIANGLES, vertex_slot_arrays(box_triangles(Vector3(-1, -1, -1), Vector3(1, 1, 1))));
	atexit(tear_down);
}

void read_back(Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		bool valid = false;
		p_object->get(E->get().name, &valid);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (set_up(), _print_line_enabled = false, true);
	(void)ready;
	if (p_size > 20000)
		return 0;

	Spatial *top = memnew(Spatial);
	Room *room = memnew(Room);
	Portal *portal = memnew(Portal);
	MeshInstance *mesh = memnew(MeshInstance);
	BakedLightSampler *sampler = memnew(BakedLightSampler);
	MeshInstance *sampled = memnew(MeshInstance);
	BakedLightInstance *baked = memnew(BakedLightInstance);
	WorldEnvironment *environment = memnew(WorldEnvironment);
	Object *nodes[] = { room, portal, mesh, sampler, sampled, memnew(OmniLight), memnew(SpotLight), memnew(DirectionalLight), baked, environment };
	top->add_child(room);
	top->add_child(baked);
	top->add_child(environment);
	for (Object *o : nodes) {
		Node *n = o->cast_to<Node>();
		if (!n->get_parent())
			(n == sampled ? static_cast<Node *>(sampler) : static_cast<Node *>(room))->add_child(n);
	}
	mesh->set_mesh(*box);
	tree->get_root()->add_child(top);

	for_each_property_record(p_data, p_size, *box, [&](const String &p_name, const Variant &p_value) {
		for (Object *o : nodes)
			o->set(p_name, p_value);
	});
	tree->iteration(1.0f / 60);
	room->compute_room_from_subtree();

	for (Object *o : nodes)
		read_back(o);
	Vector<Vector2> shape = portal->get_shape();
	DVector<real_t> stored = portal->get("shape");
	fuzz_check(stored.size() == shape.size() * 2);
	fuzz_check(portal->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS).size() == shape.size());
	fuzz_check(sampler->get_resolution() >= 4 && sampler->get_resolution() <= 32);
	room->get_aabb();

	tree->get_root()->remove_child(top);
	memdelete(top);
	MessageQueue::get_singleton()->flush();
	return 0;
}
