/* The visual server's canvas side beside plain loops doing the same work:
 * one frame of a screen viewport whose canvas holds 10,000 items on 64 z
 * layers under a y-sorted parent, against a std::stable_sort of the same
 * items by (layer, z, y) and a walk that culls and links them; and
 * rebuilding 10,000 items with one rectangle each plus their bounding
 * rectangles, against a loop filling the same rectangles. The server runs
 * over the dummy rasterizer, as in the headless build. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/globals.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/screen_viewport.h"

namespace {

enum {
	ITEMS = 10000,
	Z_LAYERS = 64,
	SIDE = 1000,
};

struct ItemAt {
	Point2 pos;
	int z;
};

std::vector<ItemAt> items_at() {
	std::mt19937 random(7);
	std::uniform_real_distribution<float> d(-10, SIDE);
	std::uniform_int_distribution<int> z(0, Z_LAYERS - 1);
	std::vector<ItemAt> out(ITEMS);
	for (ItemAt &item : out)
		item = { Point2(d(random), d(random)), z(random) - Z_LAYERS / 2 };
	return out;
}

/* A started server with a 1000 x 1000 screen viewport showing one canvas. */
struct Canvas2D {
	RasterizerDummy rasterizer;
	VisualServerRaster *vs;
	RID canvas, viewport, root;
	std::vector<RID> items;

	Canvas2D() {
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		canvas = vs->canvas_create();
		viewport = make_screen_viewport(vs, SIDE, SIDE);
		vs->viewport_attach_canvas(viewport, canvas);
		root = vs->canvas_item_create();
		vs->canvas_item_set_parent(root, canvas);
		vs->canvas_item_set_sort_children_by_y(root, true);
		for (const ItemAt &at : items_at()) {
			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, root);
			vs->canvas_item_set_transform(item, Matrix32(0, at.pos));
			vs->canvas_item_set_z(item, at.z);
			vs->canvas_item_add_rect(item, Rect2(0, 0, 8, 8), Color(1, 1, 1));
			items.push_back(item);
		}
	}
	~Canvas2D() {
		vs->finish();
		memdelete(vs);
	}
};

void BM_CanvasPass_Server(benchmark::State &state) {
	Canvas2D scene;
	scene.vs->draw(); // warm: the scratch arrays are grown
	for (auto _ : state) {
		scene.vs->draw();
		benchmark::DoNotOptimize(scene.vs->has_changed());
	}
}

/* The plain pass: the same items as plain records, sorted by (layer, z, y)
 * and walked once, each transformed, culled against the screen and linked
 * into a list. */
struct PlainItem {
	int layer;
	int z;
	Matrix32 transform;
	Rect2 rect;
	Rect2 global_rect;
	PlainItem *next;
};

void BM_CanvasPass_StableSort(benchmark::State &state) {
	std::vector<PlainItem> records;
	for (const ItemAt &at : items_at())
		records.push_back({ 0, at.z, Matrix32(0, at.pos), Rect2(0, 0, 8, 8), Rect2(), nullptr });
	std::vector<PlainItem *> order;
	const Rect2 screen(0, 0, SIDE, SIDE);
	for (auto _ : state) {
		order.clear();
		for (PlainItem &item : records)
			order.push_back(&item);
		std::stable_sort(order.begin(), order.end(), [](const PlainItem *a, const PlainItem *b) {
			if (a->layer != b->layer)
				return a->layer < b->layer;
			if (a->z != b->z)
				return a->z < b->z;
			return a->transform.elements[2].y < b->transform.elements[2].y;
		});
		PlainItem *head = nullptr, *tail = nullptr;
		for (PlainItem *item : order) {
			item->global_rect = item->transform.xform(item->rect);
			if (!screen.intersects(item->global_rect))
				continue;
			item->next = nullptr;
			(tail ? tail->next : head) = item;
			tail = item;
		}
		benchmark::DoNotOptimize(head);
	}
}

void BM_AddRect_Server(benchmark::State &state) {
	Canvas2D scene;
	const std::vector<ItemAt> at = items_at();
	std::vector<const Rasterizer::CanvasItem *> records;
	for (RID item : scene.items)
		records.push_back(scene.vs->get_canvas_item_record(item));
	for (auto _ : state) {
		for (int i = 0; i < ITEMS; i++) {
			RID item = scene.items[i];
			scene.vs->canvas_item_clear(item);
			scene.vs->canvas_item_add_rect(item, Rect2(at[i].pos, Size2(8, 8)), Color(1, 1, 1));
			benchmark::DoNotOptimize(records[i]->get_rect());
		}
	}
}

/* The plain rebuild: each item's list of rectangles emptied and filled again,
 * its bounding rectangle taken from it. */
void BM_AddRect_PlainLoop(benchmark::State &state) {
	const std::vector<ItemAt> at = items_at();
	struct Plain {
		std::vector<Rect2> rects;
		Rect2 bounds;
	};
	std::vector<Plain> plain(ITEMS);
	for (auto _ : state) {
		for (int i = 0; i < ITEMS; i++) {
			Plain &p = plain[i];
			p.rects.clear();
			p.rects.push_back(Rect2(at[i].pos, Size2(8, 8)));
			p.bounds = p.rects[0];
			for (size_t j = 1; j < p.rects.size(); j++)
				p.bounds = p.bounds.merge(p.rects[j]);
			benchmark::DoNotOptimize(p.bounds);
		}
	}
}

} // namespace

BENCHMARK(BM_CanvasPass_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasPass_StableSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRect_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRect_PlainLoop)->Unit(benchmark::kMicrosecond);
