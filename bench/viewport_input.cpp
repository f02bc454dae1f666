// Viewport input routing, hit testing and physics picking, each beside a
// plain loop doing the same work without the engine's structures:
// - one mouse motion through the root viewport with 1000 nodes in its input
//   group and 1000 controls in its GUI, beside the same "_input" calls over a
//   std::vector, a scan of the same rectangles and the one "_input_event";
// - the hit test over 10^4 controls beside a brute-force scan of their
//   rectangles;
// - a picking step of 16 events with 64 point results each from a fake 2D
//   space, beside the same calls made directly on the 64 collision objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/message_queue.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/gui/control.h"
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

const int NODES = 1000;
const int CONTROLS = 1000;
const int HIT_CONTROLS = 10000;
const int PICK_RESULTS = 64;
const int PICK_EVENTS = 16; // per picking step

/* A 2D space whose point query answers the same results every time. */
class FixedPointSpace : public Physics2DDirectSpaceState {
public:
	ShapeResult results[PICK_RESULTS];
	int count = 0;

	bool intersect_ray(const Vector2 &, const Vector2 &, RayResult &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	int intersect_point(const Vector2 &, ShapeResult *r_results, int p_result_max, const Set<RID> &, uint32_t, uint32_t, bool) override {
		int n = MIN(count, p_result_max);
		for (int i = 0; i < n; i++)
			r_results[i] = results[i];
		return n;
	}
	int intersect_shape(const RID &, const Matrix32 &, const Vector2 &, float, ShapeResult *, int, const Set<RID> &, uint32_t, uint32_t) override { return 0; }
	bool cast_motion(const RID &, const Matrix32 &, const Vector2 &, float, float &, float &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	bool collide_shape(RID, const Matrix32 &, const Vector2 &, float, Vector2 *, int, int &, const Set<RID> &, uint32_t, uint32_t) override { return false; }
	bool rest_info(RID, const Matrix32 &, const Vector2 &, float, ShapeRestInfo *, const Set<RID> &, uint32_t, uint32_t) override { return false; }
};

/* The software 2D server with the fixed space as every space's state. */
class PickingServer2D : public Physics2DServerSW {
public:
	FixedPointSpace space;
	Physics2DDirectSpaceState *space_get_direct_state(RID) override { return &space; }
};

struct Servers {
	RasterizerDummy *rasterizer = memnew(RasterizerDummy);
	VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
	SpatialSoundServerSW *sound = memnew(SpatialSoundServerSW);
	SpatialSound2DServerSW *sound_2d = memnew(SpatialSound2DServerSW);
	PhysicsServerSW *physics = memnew(PhysicsServerSW);
	PickingServer2D *physics_2d = memnew(PickingServer2D);
	Servers() {
		visual->init();
		sound->init();
		sound_2d->init();
		physics->init();
		physics_2d->init();
	}
};

Servers *servers() {
	static Servers *s = new Servers; // live for the process
	return s;
}

SceneTree *tree() {
	static SceneTree *t = nullptr;
	if (t)
		return t;
	servers();
	register_scene_types();
	if (!MessageQueue::get_singleton())
		memnew(MessageQueue);
	t = memnew(SceneTree);
	t->init();
	t->get_root()->set_world(Ref<World>(memnew(World)));
	t->get_root()->set_rect(Rect2(0, 0, 1000, 1000));
	return t;
}

/* A node taking raw input and a control taking GUI input, doing nothing. */
class BenchInputNode : public Node {
	OBJ_TYPE(BenchInputNode, Node);

public:
	int seen = 0;
	void _input(const InputEvent &) { seen++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_input", &BenchInputNode::_input); }
};

class BenchControl : public Control {
	OBJ_TYPE(BenchControl, Control);

public:
	int seen = 0;
	void _input_event(const InputEvent &) { seen++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_input_event", &BenchControl::_input_event); }
};

InputEvent motion(int p_x, int p_y) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	ev.mouse_motion.x = ev.mouse_motion.global_x = p_x;
	ev.mouse_motion.y = ev.mouse_motion.global_y = p_y;
	ev.mouse_motion.relative_x = 1;
	return ev;
}

/* Controls of 8 x 8 on a grid of 10, the first at the origin. */
Node *control_grid(int p_count, std::vector<Rect2> *r_rects) {
	ObjectTypeDB::register_type<BenchControl>();
	Node *holder = memnew(Node);
	int side = 100;
	for (int i = 0; i < p_count; i++) {
		BenchControl *c = memnew(BenchControl);
		Rect2 r(Point2((i % side) * 10, (i / side) * 10), Size2(8, 8));
		c->set_pos(r.pos);
		c->set_size(r.size);
		holder->add_child(c);
		if (r_rects)
			r_rects->push_back(r);
	}
	return holder;
}

void BM_MotionThroughTheRootViewport(benchmark::State &state) {
	SceneTree *t = tree();
	ObjectTypeDB::register_type<BenchInputNode>();
	Node *nodes = memnew(Node);
	for (int i = 0; i < NODES; i++)
		nodes->add_child(memnew(BenchInputNode));
	t->get_root()->add_child(nodes);
	for (int i = 0; i < NODES; i++)
		nodes->get_child(i)->set_process_input(true);
	Node *gui = control_grid(CONTROLS, nullptr);
	t->get_root()->add_child(gui);
	InputEvent ev = motion(3, 3); // over the first control: the scan's last
	for (auto _ : state)
		t->input_event(ev);
	state.SetItemsProcessed(state.iterations());
	memdelete(gui);
	memdelete(nodes);
}
BENCHMARK(BM_MotionThroughTheRootViewport)->Unit(benchmark::kMicrosecond);

void BM_MotionPlainLoop(benchmark::State &state) {
	tree();
	ObjectTypeDB::register_type<BenchInputNode>();
	std::vector<Node *> nodes;
	for (int i = 0; i < NODES; i++)
		nodes.push_back(memnew(BenchInputNode));
	std::vector<Rect2> rects;
	Node *gui = control_grid(CONTROLS, &rects);
	const StringName input = "_input";
	const StringName input_event = "_input_event";
	InputEvent ev = motion(3, 3);
	Point2 p(3, 3);
	for (auto _ : state) {
		Variant v = ev;
		const Variant *args[1] = { &v };
		for (int i = (int)nodes.size() - 1; i >= 0; i--)
			nodes[i]->call_multilevel(input, args, 1);
		int found = -1;
		for (int i = (int)rects.size() - 1; i >= 0; i--) {
			if (rects[i].has_point(p)) {
				found = i;
				break;
			}
		}
		gui->get_child(found)->call_multilevel(input_event, args, 1);
	}
	state.SetItemsProcessed(state.iterations());
	for (Node *n : nodes)
		memdelete(n);
	memdelete(gui);
}
BENCHMARK(BM_MotionPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State &state) {
	SceneTree *t = tree();
	Node *gui = control_grid(HIT_CONTROLS, nullptr);
	t->get_root()->add_child(gui);
	Viewport *root = t->get_root();
	Point2 p(3, 3);
	for (auto _ : state)
		benchmark::DoNotOptimize(root->_gui_find_control(p));
	state.SetItemsProcessed(state.iterations() * HIT_CONTROLS);
	memdelete(gui);
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_HitTestBruteForce(benchmark::State &state) {
	tree();
	std::vector<Rect2> rects;
	Node *gui = control_grid(HIT_CONTROLS, &rects);
	Point2 p(3, 3);
	for (auto _ : state) {
		int found = -1;
		for (int i = (int)rects.size() - 1; i >= 0; i--) {
			if (rects[i].has_point(p)) {
				found = i;
				break;
			}
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * HIT_CONTROLS);
	memdelete(gui);
}
BENCHMARK(BM_HitTestBruteForce)->Unit(benchmark::kMicrosecond);

std::vector<CollisionObject2D *> pick_objects(Node *p_holder) {
	std::vector<CollisionObject2D *> out;
	FixedPointSpace &space = servers()->physics_2d->space;
	space.count = PICK_RESULTS;
	for (int i = 0; i < PICK_RESULTS; i++) {
		CollisionObject2D *co = memnew(StaticBody2D);
		p_holder->add_child(co);
		space.results[i].collider_id = co->get_instance_ID();
		space.results[i].collider = co;
		space.results[i].shape = i % 3;
		out.push_back(co);
	}
	return out;
}

void BM_PickingStep(benchmark::State &state) {
	SceneTree *t = tree();
	Viewport *root = t->get_root();
	Node *holder = memnew(Node);
	root->add_child(holder);
	pick_objects(holder);
	InputEvent ev = motion(3, 3);
	for (auto _ : state) {
		// Queued through the tree (nothing here handles them), outside the
		// timing; several per step so that pausing the clock costs little.
		state.PauseTiming();
		for (int i = 0; i < PICK_EVENTS; i++)
			t->input_event(ev);
		state.ResumeTiming();
		root->_process_picking();
	}
	state.SetItemsProcessed(state.iterations() * PICK_RESULTS * PICK_EVENTS);
	memdelete(holder);
	servers()->physics_2d->space.count = 0;
}
BENCHMARK(BM_PickingStep)->Unit(benchmark::kMicrosecond);

void BM_PickingDirectCalls(benchmark::State &state) {
	SceneTree *t = tree();
	Viewport *root = t->get_root();
	Node *holder = memnew(Node);
	root->add_child(holder);
	std::vector<CollisionObject2D *> objects = pick_objects(holder);
	FixedPointSpace &space = servers()->physics_2d->space;
	InputEvent ev = motion(3, 3);
	for (auto _ : state) {
		Physics2DDirectSpaceState::ShapeResult res[PICK_RESULTS];
		for (int e = 0; e < PICK_EVENTS; e++) {
			int n = space.intersect_point(Vector2(3, 3), res, PICK_RESULTS, Set<RID>(), 0xFFFFFFFF, 0xFFFFFFFF, true);
			for (int i = 0; i < n; i++)
				objects[i]->_input_event(root, ev, res[i].shape);
		}
	}
	state.SetItemsProcessed(state.iterations() * PICK_RESULTS * PICK_EVENTS);
	memdelete(holder);
	space.count = 0;
}
BENCHMARK(BM_PickingDirectCalls)->Unit(benchmark::kMicrosecond);

} // namespace
