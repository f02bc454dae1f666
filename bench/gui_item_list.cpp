// ItemList beside plain loops doing the same work without the engine's
// structures:
// - a relayout and draw of 10,000 icon-and-text entries in as many columns
//   as fit (all of them visible), through the canvas item's redraw, beside a
//   loop that measures each text with the same font, places rectangles in
//   rows and records one command per entry into a std::vector, and beside
//   the same loop drawing each icon and text through a canvas item;
// - 10^4 exact hit tests at points spread over the same list, beside a
//   linear scan of the same rectangles in a std::vector<Rect2>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/gui/item_list.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

namespace {

const int ENTRIES = 10000;
const int HIT_TESTS = 10000;
const Size2 LIST_SIZE(2000, 8000);

String entry_text(int p_i) {
	return "entry " + itos(p_i);
}

Ref<ImageTexture> entry_icon() {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(16, 16, Image::FORMAT_RGBA);
	return t;
}

/* A running tree holding one list of ENTRIES icon-and-text entries. */
struct ListScene {
	SceneTree *tree = nullptr;
	ItemList *list = nullptr;

	ListScene() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_rect(Rect2(Point2(), LIST_SIZE));
		list = memnew(ItemList);
		list->set_max_columns(0);
		list->set_size(LIST_SIZE);
		tree->get_root()->add_child(list);
		const Ref<Texture> icon = entry_icon();
		for (int i = 0; i < ENTRIES; i++)
			list->add_item(entry_text(i), icon);
		MessageQueue::get_singleton()->flush();
	}
	~ListScene() {
		memdelete(list);
		tree->finish();
		memdelete(tree);
	}
};

void BM_ItemListRelayoutDraw_Engine(benchmark::State &state) {
	ListScene scene;
	for (auto _ : state) {
		scene.list->notification(Control::NOTIFICATION_RESIZED); // marks the layout dirty, asks for a redraw
		MessageQueue::get_singleton()->flush();
	}
	if (scene.list->get_column_count() < 2)
		state.SkipWithError("the list did not lay out in columns");
	state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_ItemListRelayoutDraw_Engine)->Unit(benchmark::kMillisecond);

struct PlainCommand {
	Rect2 rect;
	int entry;
};

void BM_ItemListRelayoutDraw_PlainLoop(benchmark::State &state) {
	bench_scene_setup();
	const Ref<Font> font = Theme::get_default_font();
	std::vector<String> texts;
	for (int i = 0; i < ENTRIES; i++)
		texts.push_back(entry_text(i));
	const float fit = LIST_SIZE.x - 30;
	std::vector<Rect2> rects(ENTRIES);
	std::vector<PlainCommand> commands;
	for (auto _ : state) {
		commands.clear();
		float max_w = 0;
		for (int i = 0; i < ENTRIES; i++) {
			const Size2 s = font->get_string_size(texts[i]);
			rects[i].size = Size2(16 + 4 + s.x, std::max(16.0f, s.y));
			max_w = std::max(max_w, rects[i].size.x);
		}
		Vector2 ofs;
		float row_h = 0;
		for (int i = 0; i < ENTRIES; i++) {
			if (ofs.x + rects[i].size.x > fit) {
				ofs = Vector2(0, ofs.y + row_h + 2);
				row_h = 0;
			}
			rects[i].pos = ofs;
			row_h = std::max(row_h, rects[i].size.y);
			ofs.x += rects[i].size.x + 4;
		}
		for (int i = 0; i < ENTRIES; i++)
			commands.push_back({ rects[i], i });
		benchmark::DoNotOptimize(commands.data());
	}
	state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_ItemListRelayoutDraw_PlainLoop)->Unit(benchmark::kMillisecond);

/* The plain loop again, drawing each entry's icon and text through the
 * canvas item as the list does: what the glyph commands cost by themselves. */
class BenchPlainEntries : public Control {
	OBJ_TYPE(BenchPlainEntries, Control);

public:
	std::vector<String> texts;
	Ref<Texture> icon;
	Ref<Font> font;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_DRAW)
			return;
		const float fit = LIST_SIZE.x - 30;
		const float ascent = font->get_ascent();
		Vector2 ofs;
		float row_h = 0;
		for (const String &text : texts) {
			const Size2 s = font->get_string_size(text);
			const Size2 size(16 + 4 + s.x, std::max(16.0f, s.y));
			if (ofs.x + size.x > fit) {
				ofs = Vector2(0, ofs.y + row_h + 2);
				row_h = 0;
			}
			draw_texture_rect(icon, Rect2(ofs, Size2(16, 16)), false);
			draw_string(font, ofs + Vector2(20, ascent), text, Color(1, 1, 1), int(s.x) + 1);
			row_h = std::max(row_h, size.y);
			ofs.x += size.x + 4;
		}
	}
};

void BM_ItemListRelayoutDraw_PlainCanvas(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchPlainEntries>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	BenchPlainEntries *plain = memnew(BenchPlainEntries);
	plain->font = Theme::get_default_font();
	plain->icon = entry_icon();
	for (int i = 0; i < ENTRIES; i++)
		plain->texts.push_back(entry_text(i));
	tree->get_root()->add_child(plain);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		plain->update();
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * ENTRIES);
	memdelete(plain);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_ItemListRelayoutDraw_PlainCanvas)->Unit(benchmark::kMillisecond);

/* Points spread over the content, some in the gaps between entries. */
std::vector<Point2> hit_points(const Size2 &p_extent) {
	std::vector<Point2> points;
	uint32_t seed = 12345;
	for (int i = 0; i < HIT_TESTS; i++) {
		seed = seed * 1664525u + 1013904223u;
		const float x = float(seed >> 8 & 0xffff) / 65536.0f * p_extent.x;
		seed = seed * 1664525u + 1013904223u;
		const float y = float(seed >> 8 & 0xffff) / 65536.0f * p_extent.y;
		points.push_back(Point2(x, y));
	}
	return points;
}

Size2 laid_out_extent(ItemList *p_list) {
	Size2 extent;
	for (int i = 0; i < p_list->get_item_count(); i++) {
		const Rect2 r = p_list->get_item_layout_rect(i);
		extent.x = std::max(extent.x, r.pos.x + r.size.x);
		extent.y = std::max(extent.y, r.pos.y + r.size.y);
	}
	return extent;
}

void BM_ItemListHitTest_Engine(benchmark::State &state) {
	ListScene scene;
	const std::vector<Point2> points = hit_points(laid_out_extent(scene.list));
	int hits = 0;
	for (auto _ : state) {
		for (const Point2 &p : points)
			hits += scene.list->get_item_at_pos(p, true) >= 0;
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations() * HIT_TESTS);
}
BENCHMARK(BM_ItemListHitTest_Engine)->Unit(benchmark::kMillisecond);

void BM_ItemListHitTest_LinearScan(benchmark::State &state) {
	ListScene scene;
	const Vector2 offset = scene.list->get_stylebox("bg")->get_offset();
	const std::vector<Point2> points = hit_points(laid_out_extent(scene.list));
	// The same rectangles, the last column's already reaching the right edge.
	std::vector<Rect2> rects;
	const int columns = scene.list->get_column_count();
	for (int i = 0; i < ENTRIES; i++) {
		Rect2 r = scene.list->get_item_layout_rect(i);
		if (i % columns == columns - 1)
			r.size.x = LIST_SIZE.x;
		rects.push_back(r);
	}
	int hits = 0;
	for (auto _ : state) {
		for (const Point2 &point : points) {
			const Point2 p = point - offset;
			int found = -1;
			for (size_t i = 0; i < rects.size(); i++) {
				const Rect2 &r = rects[i];
				if (r.pos.x <= p.x && p.x < r.pos.x + r.size.x && r.pos.y <= p.y && p.y < r.pos.y + r.size.y) {
					found = int(i);
					break;
				}
			}
			hits += found >= 0;
		}
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations() * HIT_TESTS);
}
BENCHMARK(BM_ItemListHitTest_LinearScan)->Unit(benchmark::kMillisecond);

} // namespace
