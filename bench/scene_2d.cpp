// 2D canvas nodes beside plain loops doing the same work: a 10,000-node
// Node2D tree (fan-out 10) whose root and 1,000 leaves move every frame, run
// through the scene tree's transform pass and get_global_transform of every
// node, beside an array of parent indices recomputing every global matrix
// top-down; and 10,000 canvas items each asking update() ten times a frame
// and drawing a rect and a line in their one redraw, beside a loop clearing
// and issuing the same commands on the visual server directly; 10,000
// AnimatedSprites each stepping one frame in one idle pass (and redrawn),
// beside a struct array doing the same timeout arithmetic and setting one
// flag per sprite; 10,000 region Sprites redrawn, beside the same region
// commands issued directly; N visibility notifiers in one world (N/10 of
// them moving every frame) through the world updates and the screen hooks,
// beside a brute-force test of every notifier's cells against the viewport's
// cells making the same number of callbacks.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

namespace {

const int NODES = 10000;
const int FAN_OUT = 10;
const int MOVED_LEAVES = 1000;
const int UPDATES = 10;

int parent_of(int p_index) {
	return (p_index - 1) / FAN_OUT;
}

/* The transform pass */

void BM_Node2DTransformPass(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	std::vector<Node2D *> nodes(NODES);
	for (int i = 0; i < NODES; i++) {
		nodes[i] = memnew(Node2D);
		nodes[i]->set_pos(Vector2(i % 7, i % 5));
		if (i)
			nodes[parent_of(i)]->add_child(nodes[i]);
	}
	tree->get_root()->add_child(nodes[0]);
	tree->iteration(0);
	float t = 0;
	for (auto _ : state) {
		t += 0.001f;
		nodes[0]->set_pos(Vector2(t, 0));
		for (int i = NODES - MOVED_LEAVES; i < NODES; i++)
			nodes[i]->set_rot(t);
		tree->iteration(0);
		float sum = 0;
		for (Node2D *n : nodes)
			sum += n->get_global_transform().elements[2].x;
		benchmark::DoNotOptimize(sum);
	}
	tree->get_root()->remove_child(nodes[0]);
	memdelete(nodes[0]);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(BM_Node2DTransformPass)->Unit(benchmark::kMicrosecond);

void BM_PlainParentIndexMatrices(benchmark::State &state) {
	std::vector<int> parent(NODES);
	std::vector<Matrix32> local(NODES), global(NODES);
	for (int i = 0; i < NODES; i++) {
		parent[i] = i ? parent_of(i) : -1;
		local[i] = Matrix32(0, Vector2(i % 7, i % 5));
	}
	float t = 0;
	for (auto _ : state) {
		t += 0.001f;
		local[0] = Matrix32(0, Vector2(t, 0));
		for (int i = NODES - MOVED_LEAVES; i < NODES; i++)
			local[i] = Matrix32(t, local[i].elements[2]);
		global[0] = local[0];
		for (int i = 1; i < NODES; i++)
			global[i] = global[parent[i]] * local[i];
		float sum = 0;
		for (const Matrix32 &m : global)
			sum += m.elements[2].x;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(BM_PlainParentIndexMatrices)->Unit(benchmark::kMicrosecond);

/* The redraw */

class BenchDrawItem : public CanvasItem {
	OBJ_TYPE(BenchDrawItem, CanvasItem);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draw_rect(Rect2(0, 0, 4, 4), Color(1, 0, 0));
			draw_line(Point2(0, 0), Point2(4, 4), Color(0, 1, 0));
		}
	}

public:
	Rect2 get_item_rect() const override { return Rect2(0, 0, 4, 4); }
	Matrix32 get_transform() const override { return Matrix32(); }
};

void BM_CanvasItemUpdates(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchDrawItem>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Node *holder = memnew(Node);
	std::vector<BenchDrawItem *> items(NODES);
	for (int i = 0; i < NODES; i++) {
		items[i] = memnew(BenchDrawItem);
		holder->add_child(items[i]);
	}
	tree->get_root()->add_child(holder);
	tree->iteration(0);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (BenchDrawItem *item : items) {
			for (int k = 0; k < UPDATES; k++)
				item->update();
		}
		MessageQueue::get_singleton()->flush();
	}
	tree->get_root()->remove_child(holder);
	memdelete(holder);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(BM_CanvasItemUpdates)->Unit(benchmark::kMicrosecond);

void BM_PlainServerDrawLoop(benchmark::State &state) {
	bench_scene_setup();
	VisualServer *vs = VisualServer::get_singleton();
	std::vector<RID> items(NODES);
	for (RID &item : items)
		item = vs->canvas_item_create();
	for (auto _ : state) {
		for (const RID &item : items) {
			vs->canvas_item_clear(item);
			vs->canvas_item_add_rect(item, Rect2(0, 0, 4, 4), Color(1, 0, 0));
			vs->canvas_item_add_line(item, Point2(0, 0), Point2(4, 4), Color(0, 1, 0));
		}
	}
	for (const RID &item : items)
		vs->free(item);
	state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(BM_PlainServerDrawLoop)->Unit(benchmark::kMicrosecond);

/* The sprites */

const int SPRITES = 10000;
const float STEP = 0.1f; // one frame at 10 per second: each idle pass advances one

Ref<ImageTexture> bench_texture() {
	Ref<ImageTexture> texture = memnew(ImageTexture);
	texture->create(64, 64, Image::FORMAT_RGBA);
	return texture;
}

void BM_AnimatedSpriteIdleStep(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	Ref<ImageTexture> texture = bench_texture();
	for (int i = 0; i < 4; i++)
		frames->add_frame("default", texture);
	frames->set_animation_speed("default", 1 / STEP);
	Node *holder = memnew(Node);
	for (int i = 0; i < SPRITES; i++) {
		AnimatedSprite *sprite = memnew(AnimatedSprite);
		sprite->set_sprite_frames(frames);
		holder->add_child(sprite);
		sprite->play();
	}
	tree->get_root()->add_child(holder);
	tree->idle(STEP);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		tree->idle(STEP);
		MessageQueue::get_singleton()->flush();
	}
	tree->get_root()->remove_child(holder);
	memdelete(holder);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * SPRITES);
}
BENCHMARK(BM_AnimatedSpriteIdleStep)->Unit(benchmark::kMicrosecond);

struct PlainAnimation {
	float timeout;
	int frame;
	bool redraw_pending;
};

void BM_PlainAnimationStructs(benchmark::State &state) {
	const int count = 4;
	const float speed = 1 / STEP;
	std::vector<PlainAnimation> sprites(SPRITES, PlainAnimation{ 1 / speed, 0, false });
	int drawn = 0;
	for (auto _ : state) {
		for (PlainAnimation &a : sprites) {
			float remaining = STEP;
			while (remaining != 0) {
				if (a.timeout <= 0) {
					a.timeout = 1 / speed;
					a.frame = a.frame >= count - 1 ? 0 : a.frame + 1;
					a.redraw_pending = true;
				}
				float step = MIN(a.timeout, remaining);
				a.timeout -= step;
				remaining -= step;
			}
		}
		for (PlainAnimation &a : sprites) {
			if (a.redraw_pending) {
				a.redraw_pending = false;
				drawn += a.frame;
			}
		}
		benchmark::DoNotOptimize(drawn);
	}
	state.SetItemsProcessed(state.iterations() * SPRITES);
}
BENCHMARK(BM_PlainAnimationStructs)->Unit(benchmark::kMicrosecond);

const Rect2 REGION(16, 16, 32, 32);

void BM_SpriteRegionRedraws(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Ref<ImageTexture> texture = bench_texture();
	Node *holder = memnew(Node);
	std::vector<Sprite *> sprites(SPRITES);
	for (Sprite *&sprite : sprites) {
		sprite = memnew(Sprite);
		sprite->set_texture(texture);
		sprite->set_region(true);
		sprite->set_region_rect(REGION);
		holder->add_child(sprite);
	}
	tree->get_root()->add_child(holder);
	tree->iteration(0);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (Sprite *sprite : sprites)
			sprite->update();
		MessageQueue::get_singleton()->flush();
	}
	tree->get_root()->remove_child(holder);
	memdelete(holder);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * SPRITES);
}
BENCHMARK(BM_SpriteRegionRedraws)->Unit(benchmark::kMicrosecond);

void BM_PlainRegionCommands(benchmark::State &state) {
	bench_scene_setup();
	VisualServer *vs = VisualServer::get_singleton();
	Ref<ImageTexture> texture = bench_texture();
	RID rid = texture->get_rid();
	std::vector<RID> items(SPRITES);
	for (RID &item : items)
		item = vs->canvas_item_create();
	const Rect2 dest(-16, -16, 32, 32);
	for (auto _ : state) {
		for (const RID &item : items) {
			vs->canvas_item_clear(item);
			vs->canvas_item_add_texture_rect_region(item, dest, rid, REGION, Color(1, 1, 1, 1), false);
		}
	}
	for (const RID &item : items)
		vs->free(item);
	state.SetItemsProcessed(state.iterations() * SPRITES);
}
BENCHMARK(BM_PlainRegionCommands)->Unit(benchmark::kMicrosecond);

/* Visibility notifiers */

const float WORLD_SIZE = 4000;
const float VIS_CELL = 100; // the indexer's cell size
const Rect2 SCREEN(0, 0, 1024, 768);

/* A notifier that counts its screen hooks: the callbacks the peer makes too. */
class BenchNotifier : public VisibilityNotifier2D {
	OBJ_TYPE(BenchNotifier, VisibilityNotifier2D);

public:
	static int64_t callbacks;

protected:
	void _screen_enter() override { callbacks++; }
	void _screen_exit() override { callbacks++; }
};
int64_t BenchNotifier::callbacks = 0;

/* Where notifier p_index stands at time p_t: a fixed grid of spots, the
 * moving ones swaying 300 units across it so that they cross the screen edge. */
Vector2 notifier_pos(int p_index, int p_count, bool p_moving, float p_t) {
	int side = int(Math::sqrt(double(p_count))) + 1;
	Vector2 base((p_index % side) * (WORLD_SIZE / side), (p_index / side) * (WORLD_SIZE / side));
	if (p_moving)
		base.x += 300 * Math::sin(p_t + p_index);
	return base;
}

void BM_VisibilityNotifierWorldUpdate(benchmark::State &state) {
	const int count = int(state.range(0));
	const int moving = count / 10;
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchNotifier>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	tree->get_root()->set_rect(SCREEN);
	Node *holder = memnew(Node);
	std::vector<BenchNotifier *> notifiers(count);
	for (int i = 0; i < count; i++) {
		notifiers[i] = memnew(BenchNotifier);
		notifiers[i]->set_pos(notifier_pos(i, count, false, 0));
		holder->add_child(notifiers[i]);
	}
	tree->get_root()->add_child(holder);
	tree->iteration(0);
	BenchNotifier::callbacks = 0;
	float t = 0;
	for (auto _ : state) {
		t += 0.05f;
		for (int i = 0; i < moving; i++)
			notifiers[i]->set_pos(notifier_pos(i, count, true, t));
		tree->iteration(0);
	}
	state.counters["callbacks"] = benchmark::Counter(double(BenchNotifier::callbacks), benchmark::Counter::kAvgIterations);
	tree->get_root()->remove_child(holder);
	memdelete(holder);
	tree->finish();
	memdelete(tree);
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VisibilityNotifierWorldUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/* The peer: every notifier's cell range against the screen's, every frame,
 * with one call per change of state. */
struct CellBox {
	int x0, y0, x1, y1;
};

CellBox cells_of(const Rect2 &p_rect) {
	return { int(Math::floor(p_rect.pos.x / VIS_CELL)), int(Math::floor(p_rect.pos.y / VIS_CELL)),
		int(Math::floor((p_rect.pos.x + p_rect.size.x) / VIS_CELL)), int(Math::floor((p_rect.pos.y + p_rect.size.y) / VIS_CELL)) };
}

struct BruteNotifier {
	Vector2 pos;
	bool seen = false;
};

int64_t brute_callbacks = 0;
__attribute__((noinline)) void brute_callback(BruteNotifier *) {
	brute_callbacks++;
}

void BM_PlainBruteForceVisibility(benchmark::State &state) {
	const int count = int(state.range(0));
	const int moving = count / 10;
	const Rect2 local(-10, -10, 20, 20);
	const CellBox screen = cells_of(SCREEN);
	std::vector<BruteNotifier> notifiers(count);
	auto test_all = [&]() {
		for (BruteNotifier &n : notifiers) {
			CellBox c = cells_of(Rect2(n.pos + local.pos, local.size));
			bool seen = c.x0 <= screen.x1 && c.x1 >= screen.x0 && c.y0 <= screen.y1 && c.y1 >= screen.y0;
			if (seen != n.seen) {
				n.seen = seen;
				brute_callback(&n);
			}
		}
	};
	for (int i = 0; i < count; i++)
		notifiers[i].pos = notifier_pos(i, count, false, 0);
	test_all();
	brute_callbacks = 0;
	float t = 0;
	for (auto _ : state) {
		t += 0.05f;
		for (int i = 0; i < moving; i++)
			notifiers[i].pos = notifier_pos(i, count, true, t);
		test_all();
	}
	state.counters["callbacks"] = benchmark::Counter(double(brute_callbacks), benchmark::Counter::kAvgIterations);
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainBruteForceVisibility)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
