// The fixed-step drawing of collision-debug contacts: a viewport whose 2D and
// 3D spaces report 10^4 contacts each, beside a loop handing the same rects
// and transforms to the same visual server. The headless physics servers are
// wrapped to report a fixed contact list, as a busy space would.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// Compares a viewport handling its fixed-process notification with a hand-written loop that makes
// the drawing calls itself. Both benchmarks share one Setup, built on first use and kept for the
// process, which holds the servers, the scene tree and a viewport under the root. The contact
// lists are filled once and not changed afterwards, so each iteration draws the same data.
const int CONTACTS = 10000;

// The RID is ignored, so the direct loop can ask with an empty one and still get the list the
// viewport gets.
class Contacts2D : public Physics2DServerSW {
public:
	Vector<Vector2> contacts;
	Vector<Vector2> space_get_contacts(RID) const override { return contacts; }
	int space_get_contact_count(RID) const override { return contacts.size(); }
};

class Contacts3D : public PhysicsServerSW {
public:
	Vector<Vector3> contacts;
	Vector<Vector3> space_get_contacts(RID) const override { return contacts; }
	int space_get_contact_count(RID) const override { return contacts.size(); }
};

struct Setup {
	Contacts2D *physics_2d = nullptr;
	Contacts3D *physics = nullptr;
	SceneTree *tree = nullptr;
	Viewport *viewport = nullptr;

	Setup() {
		VisualServerRaster *visual = memnew(VisualServerRaster(memnew(RasterizerDummy)));
		visual->init();
		memnew(SpatialSoundServerSW)->init();
		memnew(SpatialSound2DServerSW)->init();
		physics = memnew(Contacts3D);
		physics->init();
		physics_2d = memnew(Contacts2D);
		physics_2d->init();
		// Points on a 100 x 100 grid, with z cycling through 0 to 6: i = 250 gives (50, 2) and
		// (50, 2, 5).
		for (int i = 0; i < CONTACTS; i++) {
			physics_2d->contacts.push_back(Vector2(i % 100, i / 100));
			physics->contacts.push_back(Vector3(i % 100, i / 100, i % 7));
		}
		register_scene_types();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		tree = memnew(SceneTree);
		// Switched on before the viewport is added, so it is already set when the viewport enters
		// the tree.
		tree->set_debug_collisions_hint(true);
		tree->init();
		tree->get_root()->set_world(Ref<World>(memnew(World)));
		viewport = memnew(Viewport);
		tree->get_root()->add_child(viewport);
	}
};

Setup &setup() {
	static Setup *s = new Setup; // live for the process
	return *s;
}

void BM_ContactsFixedProcess(benchmark::State &state) {
	Viewport *v = setup().viewport;
	for (auto _ : state)
		v->notification(Node::NOTIFICATION_FIXED_PROCESS);
	// Times 2 for the 2D and the 3D contacts: 20000 items per iteration.
	state.SetItemsProcessed(state.iterations() * CONTACTS * 2);
}
BENCHMARK(BM_ContactsFixedProcess)->Unit(benchmark::kMicrosecond);

void BM_ContactsDirect(benchmark::State &state) {
	Setup &s = setup();
	VisualServer *vs = VisualServer::get_singleton();
	RID item = vs->canvas_item_create();
	vs->canvas_item_set_parent(item, s.viewport->get_world_2d()->get_canvas());
	RID mm = vs->multimesh_create();
	vs->multimesh_set_instance_count(mm, CONTACTS);
	Color color(1.0, 0.2, 0.1, 0.8);
	for (auto _ : state) {
		// Without the clear, each iteration would leave another 10000 rects on the item.
		vs->canvas_item_clear(item);
		vs->canvas_item_raise(item);
		// Each contact becomes a 5 x 5 rect around it: (50, 2) gives one starting at (48, 0).
		Vector<Vector2> p2 = s.physics_2d->space_get_contacts(RID());
		for (int i = 0; i < p2.size(); i++)
			vs->canvas_item_add_rect(item, Rect2(p2[i] - Vector2(2, 2), Size2(5, 5)), color);
		Vector<Vector3> p3 = s.physics->space_get_contacts(RID());
		vs->multimesh_set_visible_instances(mm, p3.size());
		// Starts as a point at the first contact, so the list must not be empty, and grows to
		// cover the others.
		AABB aabb(p3[0], Vector3());
		for (int i = 0; i < p3.size(); i++) {
			Transform t;
			t.origin = p3[i];
			vs->multimesh_instance_set_transform(mm, i, t);
			aabb.expand_to(p3[i]);
		}
		// The box spans 99 x 99 x 6, so the margin is 0.99.
		aabb.grow_by(aabb.get_longest_axis_size() * 0.01);
		vs->multimesh_set_aabb(mm, aabb);
	}
	state.SetItemsProcessed(state.iterations() * CONTACTS * 2);
	vs->free(mm);
	vs->free(item);
}
BENCHMARK(BM_ContactsDirect)->Unit(benchmark::kMicrosecond);

} // namespace
