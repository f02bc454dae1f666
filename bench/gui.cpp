// Control layout and theme lookup, each beside a plain loop doing the same
// work without the engine's structures:
// - resizing the root of 11,111 anchored controls nested five deep (fan-out
//   10, ratio anchors across, inset margins down), with the full cascade,
//   beside a recursive loop computing the same floored rectangles over a
//   std::vector tree;
// - theme lookups, half own overrides and half falling through two owner
//   themes to the default theme, beside a two-level
//   std::unordered_map<std::string, ...> walk of the same keys;
// - a layout pass over 11,110 controls in nested H and V boxes (fan-out 10,
//   mixed expand flags and ratios), all dirty in one frame, through the
//   message-queue flush, beside the same box algorithm over std::vector
//   nodes writing rectangles;
// - one leaf's minimum-size change bubbling up ten nested boxes, beside the
//   same minimum sums recomputed up a plain chain;
// - a label of 100,000 characters re-wrapped at 50 widths, beside a greedy
//   word wrap over the same per-character advances in a std::vector<int>;
// - one mouse press and release through the root viewport onto one of 1,000
//   buttons in a box, its "button_down" and "pressed" reaching a C++
//   receiver, beside a scan of the same rectangles in a std::vector and two
//   direct callback calls;
// - 10^5 ShortCut::is_shortcut tests beside a plain key-and-modifier
//   comparison of the same events.
// - a 100 x 100 GridContainer of 10,000 controls laid out in one pass,
//   beside the same column and row algorithm over a std::vector writing
//   rectangles;
// - 10^6 set_val calls on a range shared by four, each in the tree with a
//   "value_changed" receiver, beside a clamp-and-round loop updating four
//   doubles and calling one callback each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <samplerate.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/control.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/range.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/shortcut.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/texture_progress.h"
#include "scene/gui/tree.h"
#include "scene/gui/video_player.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "servers/visual_server.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/temp_folder.h"

namespace {

/* The scene layer up and a scene tree started on it. */
SceneTree *start_tree() {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	return tree;
}

/* Frees p_node, then finishes and frees p_tree, and runs what they queued. */
void close_tree(SceneTree *p_tree, Node *p_node) {
	memdelete(p_node);
	p_tree->finish();
	memdelete(p_tree);
	MessageQueue::get_singleton()->flush();
}

const int FANOUT = 10;
const int DEPTH = 4; // below the root: five levels
const int LOOKUPS = 1000; // per iteration

/* Child i of n takes the i-th n-th of its parent's width, less 1 up and down. */
void anchor_child(Control *p_child, int p_index, int p_count) {
	p_child->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_RATIO, float(p_index) / p_count);
	p_child->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_RATIO, float(p_index + 1) / p_count);
	p_child->set_anchor_and_margin(MARGIN_TOP, Control::ANCHOR_BEGIN, 1);
	p_child->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, 1);
}

int build_controls(Control *p_parent, int p_depth) {
	if (p_depth == 0)
		return 0;
	int made = 0;
	for (int i = 0; i < FANOUT; i++) {
		Control *c = memnew(Control);
		p_parent->add_child(c);
		anchor_child(c, i, FANOUT);
		MessageQueue::get_singleton()->flush(); // the first draws, which a full queue would lose
		made += 1 + build_controls(c, p_depth - 1);
	}
	return made;
}

void BM_ResizeAnchoredTree_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	tree->get_root()->set_rect(Rect2(0, 0, 4000, 3000));
	Control *root = memnew(Control);
	tree->get_root()->add_child(root);
	root->set_size(Size2(3000, 2000));
	int count = 1 + build_controls(root, DEPTH);
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		root->set_size(wide ? Size2(3001, 2001) : Size2(3000, 2000));
		// The redraws the resize asked for run at the frame's flush, not here.
		state.PauseTiming();
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
	memdelete(root);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_ResizeAnchoredTree_Engine)->Unit(benchmark::kMicrosecond);

/* The same tree as plain structs, recomputed recursively. */
struct PlainNode {
	int anchor[4];
	float margin[4];
	float pos[2] = { 0, 0 }, size[2] = { 0, 0 };
	std::vector<int> children;
};

void plain_build(std::vector<PlainNode> &r_nodes, int p_parent, int p_depth) {
	if (p_depth == 0)
		return;
	for (int i = 0; i < FANOUT; i++) {
		PlainNode n;
		n.anchor[0] = Control::ANCHOR_RATIO;
		n.anchor[2] = Control::ANCHOR_RATIO;
		n.anchor[1] = Control::ANCHOR_BEGIN;
		n.anchor[3] = Control::ANCHOR_END;
		n.margin[0] = float(i) / FANOUT;
		n.margin[2] = float(i + 1) / FANOUT;
		n.margin[1] = 1;
		n.margin[3] = 1;
		r_nodes.push_back(n);
		int index = int(r_nodes.size()) - 1;
		r_nodes[p_parent].children.push_back(index);
		plain_build(r_nodes, index, p_depth - 1);
	}
}

int plain_layout(std::vector<PlainNode> &r_nodes, int p_index, float p_w, float p_h) {
	PlainNode &n = r_nodes[p_index];
	float edge[4];
	for (int i = 0; i < 4; i++) {
		float a = (i & 1) ? p_h : p_w;
		switch (n.anchor[i]) {
			case Control::ANCHOR_BEGIN: edge[i] = n.margin[i]; break;
			case Control::ANCHOR_END: edge[i] = a - n.margin[i]; break;
			case Control::ANCHOR_RATIO: edge[i] = a * n.margin[i]; break;
			default: edge[i] = a * 0.5f - n.margin[i]; break;
		}
	}
	float x = std::floor(edge[0]), y = std::floor(edge[1]);
	float w = std::max(std::floor(edge[2]) - x, 0.0f), h = std::max(std::floor(edge[3]) - y, 0.0f);
	int changed = (x != n.pos[0] || y != n.pos[1] || w != n.size[0] || h != n.size[1]);
	n.pos[0] = x;
	n.pos[1] = y;
	n.size[0] = w;
	n.size[1] = h;
	for (int c : n.children)
		changed += plain_layout(r_nodes, c, w, h);
	return changed;
}

void BM_ResizeAnchoredTree_PlainLoop(benchmark::State &state) {
	std::vector<PlainNode> nodes;
	PlainNode root;
	root.anchor[0] = root.anchor[1] = root.anchor[2] = root.anchor[3] = Control::ANCHOR_BEGIN;
	root.margin[0] = root.margin[1] = 0;
	root.margin[2] = 3000;
	root.margin[3] = 2000;
	nodes.push_back(root);
	plain_build(nodes, 0, DEPTH);
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		nodes[0].margin[2] = wide ? 3001 : 3000;
		nodes[0].margin[3] = wide ? 2001 : 2000;
		benchmark::DoNotOptimize(plain_layout(nodes, 0, 4000, 3000));
	}
	state.SetItemsProcessed(state.iterations() * nodes.size());
}
BENCHMARK(BM_ResizeAnchoredTree_PlainLoop)->Unit(benchmark::kMicrosecond);

/* Own colours "own0".."own7"; the owner themes hold nothing asked for and
 * the default theme holds "deep0".."deep7" under "Control". */
void BM_ThemeLookup_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	Ref<Theme> saved = Theme::get_default();
	Ref<Theme> fallback = memnew(Theme);
	Theme::set_default(fallback);
	Control *outer = memnew(Control);
	Control *inner = memnew(Control);
	Control *c = memnew(Control);
	tree->get_root()->add_child(outer);
	outer->add_child(inner);
	inner->add_child(c);
	Ref<Theme> outer_theme = memnew(Theme), inner_theme = memnew(Theme);
	outer_theme->set_color("other", "Control", Color(1, 1, 1));
	inner_theme->set_color("other", "Control", Color(1, 1, 1));
	outer->set_theme(outer_theme);
	inner->set_theme(inner_theme);
	StringName own[8], deep[8];
	for (int i = 0; i < 8; i++) {
		own[i] = StringName("own" + itos(i));
		deep[i] = StringName("deep" + itos(i));
		c->add_color_override(own[i], Color(i, 0, 0));
		fallback->set_color(deep[i], "Control", Color(0, i, 0));
	}
	for (auto _ : state) {
		float sum = 0;
		for (int i = 0; i < LOOKUPS / 2; i++) {
			sum += c->get_color(own[i & 7]).r;
			sum += c->get_color(deep[i & 7]).g;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * LOOKUPS);
	memdelete(outer);
	Theme::set_default(saved);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_ThemeLookup_Engine)->Unit(benchmark::kMicrosecond);

struct PlainColor {
	float r, g, b, a;
};
typedef std::unordered_map<std::string, std::unordered_map<std::string, PlainColor>> PlainTheme;

void BM_ThemeLookup_UnorderedMap(benchmark::State &state) {
	std::unordered_map<std::string, PlainColor> own_map;
	PlainTheme outer, inner, fallback;
	outer["Control"]["other"] = { 1, 1, 1, 1 };
	inner["Control"]["other"] = { 1, 1, 1, 1 };
	std::string own[8], deep[8];
	for (int i = 0; i < 8; i++) {
		own[i] = "own" + std::to_string(i);
		deep[i] = "deep" + std::to_string(i);
		own_map[own[i]] = { float(i), 0, 0, 1 };
		fallback["Control"][deep[i]] = { 0, float(i), 0, 1 };
	}
	const PlainTheme *owners[2] = { &inner, &outer };
	const std::string type = "Control";
	auto lookup = [&](const std::string &p_name) -> PlainColor {
		auto o = own_map.find(p_name);
		if (o != own_map.end())
			return o->second;
		for (const PlainTheme *t : owners) {
			auto ty = t->find(type);
			if (ty == t->end())
				continue;
			auto it = ty->second.find(p_name);
			if (it != ty->second.end())
				return it->second;
		}
		auto ty = fallback.find(type);
		if (ty != fallback.end()) {
			auto it = ty->second.find(p_name);
			if (it != ty->second.end())
				return it->second;
		}
		return { 0, 0, 0, 1 };
	};
	for (auto _ : state) {
		float sum = 0;
		for (int i = 0; i < LOOKUPS / 2; i++) {
			sum += lookup(own[i & 7]).r;
			sum += lookup(deep[i & 7]).g;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * LOOKUPS);
}
BENCHMARK(BM_ThemeLookup_UnorderedMap)->Unit(benchmark::kMicrosecond);

/* Boxes: child i of a box expands when i % 3 != 0, with ratio 1 + i % 4;
 * leaves have a minimum of 4 x 3. Levels alternate H and V. */
int build_boxes(Control *p_parent, int p_depth, bool p_vertical) {
	int made = 0;
	for (int i = 0; i < FANOUT; i++) {
		Control *c = p_depth > 1 ? (p_vertical ? (Control *)memnew(HBoxContainer) : (Control *)memnew(VBoxContainer)) : memnew(Control);
		if (i % 3 != 0) {
			c->set_h_size_flags(Control::SIZE_EXPAND_FILL);
			c->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		}
		c->set_stretch_ratio(1 + i % 4);
		if (p_depth == 1)
			c->set_custom_minimum_size(Size2(4, 3));
		p_parent->add_child(c);
		made++;
		if (p_depth > 1)
			made += build_boxes(c, p_depth - 1, !p_vertical);
	}
	return made;
}

void BM_BoxLayout_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	tree->get_root()->set_rect(Rect2(0, 0, 8000, 8000));
	HBoxContainer *root = memnew(HBoxContainer);
	root->add_constant_override("separation", 2);
	tree->get_root()->add_child(root);
	int count = build_boxes(root, DEPTH, false);
	root->set_size(Size2(6000, 4000));
	MessageQueue::get_singleton()->flush();
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		// Every box is resized by the pass above it, so each sorts once.
		root->set_size(wide ? Size2(6001, 4001) : Size2(6000, 4000));
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * count);
	memdelete(root);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_BoxLayout_Engine)->Unit(benchmark::kMicrosecond);

/* The same boxes as plain records: minimum sizes summed bottom-up once,
 * then the box algorithm placing each child's rectangle top-down. */
struct PlainBox {
	bool vertical = false;
	int h_flags = 2, v_flags = 2;
	float ratio = 1;
	float min[2] = { 0, 0 };
	float rect[4] = { 0, 0, 0, 0 };
	std::vector<int> children;
};

int build_plain_boxes(std::vector<PlainBox> &r_nodes, int p_parent, int p_depth, bool p_vertical) {
	int made = 0;
	for (int i = 0; i < FANOUT; i++) {
		int at = int(r_nodes.size());
		r_nodes.emplace_back();
		PlainBox &n = r_nodes.back();
		n.vertical = !p_vertical;
		if (i % 3 != 0)
			n.h_flags = n.v_flags = 3;
		n.ratio = 1 + i % 4;
		if (p_depth == 1) {
			n.min[0] = 4;
			n.min[1] = 3;
		}
		r_nodes[p_parent].children.push_back(at);
		made++;
		if (p_depth > 1)
			made += build_plain_boxes(r_nodes, at, p_depth - 1, !p_vertical);
	}
	return made;
}

void plain_minimum(std::vector<PlainBox> &r_nodes, int p_at, int p_sep) {
	PlainBox &n = r_nodes[p_at];
	if (n.children.empty())
		return;
	int axis = n.vertical ? 1 : 0;
	float total[2] = { 0, 0 };
	for (size_t i = 0; i < n.children.size(); i++) {
		plain_minimum(r_nodes, n.children[i], p_sep);
		const PlainBox &c = r_nodes[n.children[i]];
		total[axis] += int(c.min[axis]) + (i ? p_sep : 0);
		total[1 - axis] = std::max(total[1 - axis], float(int(c.min[1 - axis])));
	}
	n.min[0] = total[0];
	n.min[1] = total[1];
}

void plain_layout(std::vector<PlainBox> &r_nodes, int p_at, int p_sep) {
	PlainBox &n = r_nodes[p_at];
	if (n.children.empty())
		return;
	int axis = n.vertical ? 1 : 0;
	int size[2] = { int(n.rect[2]), int(n.rect[3]) };
	int count = int(n.children.size());
	int stretch_min = 0, stretch_avail = 0;
	float ratio_total = 0;
	struct Share {
		int min, final_size;
		bool stretch;
	};
	Share shares[FANOUT];
	for (int i = 0; i < count; i++) {
		const PlainBox &c = r_nodes[n.children[i]];
		int m = int(c.min[axis]);
		bool stretch = ((axis ? c.v_flags : c.h_flags) & 1) != 0;
		stretch_min += m;
		if (stretch) {
			stretch_avail += m;
			ratio_total += c.ratio;
		}
		shares[i] = { m, m, stretch };
	}
	int stretch_diff = std::max(size[axis] - (count - 1) * p_sep - stretch_min, 0);
	stretch_avail += stretch_diff;
	while (ratio_total > 0) {
		float unit = stretch_avail / ratio_total;
		bool refit = false;
		for (int i = 0; i < count && !refit; i++) {
			if (!shares[i].stretch)
				continue;
			int s = int(r_nodes[n.children[i]].ratio * unit);
			if (s < shares[i].min) {
				shares[i].stretch = false;
				ratio_total -= r_nodes[n.children[i]].ratio;
				stretch_avail -= shares[i].min;
				shares[i].final_size = shares[i].min;
				refit = true;
			} else {
				shares[i].final_size = s;
			}
		}
		if (!refit)
			break;
	}
	int ofs = 0;
	for (int i = 0; i < count; i++) {
		if (i)
			ofs += p_sep;
		int to = ofs + shares[i].final_size;
		if (shares[i].stretch && i == count - 1)
			to = size[axis];
		PlainBox &c = r_nodes[n.children[i]];
		float cell[4] = { 0, 0, float(size[0]), float(size[1]) };
		cell[axis] = float(ofs);
		cell[2 + axis] = float(to - ofs);
		for (int k = 0; k < 2; k++) {
			int flags = k ? c.v_flags : c.h_flags;
			if (!(flags & 2)) {
				cell[k] += std::floor((cell[2 + k] - c.min[k]) * 0.5f);
				cell[2 + k] = c.min[k];
			}
			c.rect[k] = n.rect[k] + cell[k];
			c.rect[2 + k] = std::max(cell[2 + k], c.min[k]);
		}
		plain_layout(r_nodes, n.children[i], 0);
		ofs = to;
	}
}

void BM_BoxLayout_PlainVector(benchmark::State &state) {
	std::vector<PlainBox> nodes(1);
	int count = build_plain_boxes(nodes, 0, DEPTH, true);
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		nodes[0].rect[2] = wide ? 6001 : 6000;
		nodes[0].rect[3] = wide ? 4001 : 4000;
		plain_minimum(nodes, 0, 2);
		plain_layout(nodes, 0, 2);
		benchmark::DoNotOptimize(nodes[1].rect[2]);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BoxLayout_PlainVector)->Unit(benchmark::kMicrosecond);

const int CHAIN = 10;

/* A leaf under ten nested boxes grows and shrinks by one pixel: the
 * deferred updates carry it up, and each box re-sorts. */
void BM_MinimumSizeBubbling_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	Control *parent = nullptr;
	Control *top = nullptr;
	for (int i = 0; i < CHAIN; i++) {
		Control *box = i % 2 ? (Control *)memnew(HBoxContainer) : (Control *)memnew(VBoxContainer);
		if (parent)
			parent->add_child(box);
		else
			top = box;
		parent = box;
	}
	Control *leaf = memnew(Control);
	parent->add_child(leaf);
	tree->get_root()->add_child(top);
	MessageQueue::get_singleton()->flush();
	bool big = false;
	for (auto _ : state) {
		big = !big;
		leaf->set_custom_minimum_size(big ? Size2(11, 11) : Size2(10, 10));
		MessageQueue::get_singleton()->flush();
	}
	benchmark::DoNotOptimize(top->get_size());
	memdelete(top);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_MinimumSizeBubbling_Engine)->Unit(benchmark::kMicrosecond);

void BM_MinimumSizeBubbling_PlainVector(benchmark::State &state) {
	std::vector<PlainBox> nodes(CHAIN + 1);
	for (int i = 0; i < CHAIN; i++) {
		nodes[i].vertical = i % 2 == 0;
		nodes[i].children.push_back(i + 1);
	}
	bool big = false;
	for (auto _ : state) {
		big = !big;
		nodes[CHAIN].min[0] = nodes[CHAIN].min[1] = big ? 11 : 10;
		// Up the chain: each box sums its children again, then places them.
		for (int i = CHAIN - 1; i >= 0; i--) {
			PlainBox &n = nodes[i];
			const PlainBox &c = nodes[n.children[0]];
			n.min[0] = int(c.min[0]);
			n.min[1] = int(c.min[1]);
			n.rect[2] = std::max(n.rect[2], n.min[0]);
			n.rect[3] = std::max(n.rect[3], n.min[1]);
		}
		plain_layout(nodes, 0, 0);
		benchmark::DoNotOptimize(nodes[0].rect[2]);
	}
}
BENCHMARK(BM_MinimumSizeBubbling_PlainVector)->Unit(benchmark::kMicrosecond);

/* Words of 1 to 9 letters between single spaces, a newline now and then. */
String wrap_text() {
	String text;
	uint32_t seed = 12345;
	while (text.length() < 100000) {
		seed = seed * 1103515245u + 12345u;
		const int len = 1 + int((seed >> 16) % 9);
		for (int i = 0; i < len; i++)
			text += CharType('a' + int((seed >> (i + 3)) % 26));
		text += ((seed >> 24) % 40 == 0) ? "\n" : " ";
	}
	return text;
}

const int WRAP_WIDTHS = 50;

float wrap_width(int p_i) {
	return 100.0f + 37.0f * p_i;
}

void BM_LabelRewrap_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	Label *label = memnew(Label(wrap_text()));
	tree->get_root()->add_child(label);
	label->set_autowrap(true);
	int lines = 0;
	for (auto _ : state) {
		for (int i = 0; i < WRAP_WIDTHS; i++) {
			label->set_size(Size2(wrap_width(i), 100));
			label->regenerate_word_cache();
			lines += label->get_line_count();
		}
	}
	benchmark::DoNotOptimize(lines);
	state.SetItemsProcessed(state.iterations() * WRAP_WIDTHS);
	memdelete(label);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_LabelRewrap_Engine)->Unit(benchmark::kMillisecond);

struct PlainWord {
	int first, count, width, spaces; // first < 0: a break
};

void BM_LabelRewrap_GreedyVector(benchmark::State &state) {
	bench_scene_setup();
	const String text = wrap_text();
	Ref<Font> font = Theme::get_default_font();
	std::vector<int> advance(text.length());
	for (int i = 0; i < text.length(); i++)
		advance[i] = text[i] < 33 ? 0 : int(font->get_char_size(text[i], i + 1 < text.length() ? text[i + 1] : 0).x);
	const int space_w = int(font->get_char_size(' ').x);
	const std::vector<CharType> chars(text.c_str(), text.c_str() + text.length());
	std::vector<PlainWord> words;
	int lines = 0;
	for (auto _ : state) {
		for (int wi = 0; wi < WRAP_WIDTHS; wi++) {
			const int width = int(wrap_width(wi));
			words.clear();
			int word_px = 0, word_start = 0, line_px = 0, spaces = 0, line_count = 1;
			for (size_t i = 0; i <= chars.size(); i++) {
				const CharType c = i < chars.size() ? chars[i] : CharType(' ');
				if (c < 33) {
					if (word_px > 0) {
						words.push_back({ word_start, int(i) - word_start, word_px, spaces });
						word_px = spaces = 0;
					}
					if (c == ' ') {
						spaces++;
						line_px += space_w;
					}
				} else {
					if (word_px == 0)
						word_start = int(i);
					word_px += advance[i];
					line_px += advance[i];
				}
				if (c == '\n' || (line_px >= width && !words.empty() && words.back().first >= 0)) {
					words.push_back({ -1, 0, 0, 0 });
					line_px = word_px;
					spaces = 0;
					line_count++;
				}
			}
			lines += line_count;
		}
	}
	benchmark::DoNotOptimize(lines);
	state.SetItemsProcessed(state.iterations() * WRAP_WIDTHS);
}
BENCHMARK(BM_LabelRewrap_GreedyVector)->Unit(benchmark::kMillisecond);

const int BUTTONS = 1000;
const int SHORTCUT_TESTS = 100000;

/* Counts what a button reports. */
class BenchButtonReceiver : public Object {
	OBJ_TYPE(BenchButtonReceiver, Object);

public:
	int downs = 0;
	int clicks = 0;
	void _down() { downs++; }
	void _pressed() { clicks++; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_down", &BenchButtonReceiver::_down);
		ObjectTypeDB::bind_method("_pressed", &BenchButtonReceiver::_pressed);
	}
};

InputEvent left_button(const Point2 &p_at, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = ev.mouse_button.global_x = int(p_at.x);
	ev.mouse_button.y = ev.mouse_button.global_y = int(p_at.y);
	ev.mouse_button.button_index = 1;
	ev.mouse_button.pressed = p_pressed;
	return ev;
}

void BM_ButtonClick_Engine(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchButtonReceiver>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	VBoxContainer *box = memnew(VBoxContainer);
	tree->get_root()->add_child(box);
	for (int i = 0; i < BUTTONS; i++) {
		Button *b = memnew(Button);
		b->set_text("Button");
		box->add_child(b);
	}
	MessageQueue::get_singleton()->flush();
	tree->get_root()->set_rect(Rect2(0, 0, 400, box->get_size().y + 10));
	MessageQueue::get_singleton()->flush();
	BenchButtonReceiver *receiver = memnew(BenchButtonReceiver);
	Button *target = box->get_child(BUTTONS / 2)->cast_to<Button>();
	target->connect("button_down", receiver, "_down");
	target->connect("pressed", receiver, "_pressed");
	const Rect2 r = target->get_global_rect();
	const Point2 at = r.pos + r.size / 2;
	const InputEvent press = left_button(at, true);
	const InputEvent release = left_button(at, false);
	for (auto _ : state) {
		tree->input_event(press);
		tree->input_event(release);
		// The redraws the clicks asked for run at the frame's flush, not here.
		state.PauseTiming();
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	if (receiver->clicks != int(state.iterations()) || receiver->downs != int(state.iterations()))
		state.SkipWithError("the button missed clicks");
	state.SetItemsProcessed(state.iterations());
	memdelete(receiver);
	memdelete(box);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_ButtonClick_Engine)->Unit(benchmark::kMicrosecond);

struct PlainClickReceiver {
	int downs = 0;
	int clicks = 0;
};

void plain_down(PlainClickReceiver *p_r) {
	p_r->downs++;
}
void plain_pressed(PlainClickReceiver *p_r) {
	p_r->clicks++;
}

void BM_ButtonClick_PlainVector(benchmark::State &state) {
	// The same column of rectangles the box makes.
	std::vector<Rect2> rects;
	for (int i = 0; i < BUTTONS; i++)
		rects.push_back(Rect2(0, i * 22, 400, 22));
	PlainClickReceiver receiver;
	void (*volatile down)(PlainClickReceiver *) = plain_down;
	void (*volatile pressed)(PlainClickReceiver *) = plain_pressed;
	const Point2 at(200, (BUTTONS / 2) * 22 + 11);
	for (auto _ : state) {
		int found = -1;
		for (int i = int(rects.size()) - 1; i >= 0; i--) {
			if (rects[i].has_point(at)) {
				found = i;
				break;
			}
		}
		benchmark::DoNotOptimize(found);
		down(&receiver);
		pressed(&receiver);
	}
	benchmark::DoNotOptimize(receiver);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ButtonClick_PlainVector)->Unit(benchmark::kMicrosecond);

/* Ctrl+S against a cycle of 16 key events, one in four matching. */
std::vector<InputEvent> shortcut_probes() {
	std::vector<InputEvent> out;
	for (int i = 0; i < 16; i++) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.scancode = (i % 2) ? KEY_S : KEY_A + i;
		ev.key.mod.control = (i % 4) != 3;
		ev.key.pressed = true;
		out.push_back(ev);
	}
	return out;
}

void BM_ShortCutTest_Engine(benchmark::State &state) {
	bench_scene_setup();
	Ref<ShortCut> sc = memnew(ShortCut);
	InputEvent ctrl_s;
	ctrl_s.type = InputEvent::KEY;
	ctrl_s.key.scancode = KEY_S;
	ctrl_s.key.mod.control = true;
	sc->set_shortcut(ctrl_s);
	const std::vector<InputEvent> probes = shortcut_probes();
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < SHORTCUT_TESTS; i++)
			hits += sc->is_shortcut(probes[i & 15]);
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * SHORTCUT_TESTS);
}
BENCHMARK(BM_ShortCutTest_Engine)->Unit(benchmark::kMicrosecond);

struct PlainKey {
	uint32_t code;
	bool shift, alt, ctrl, meta;
};

void BM_ShortCutTest_PlainCompare(benchmark::State &state) {
	const PlainKey want = { KEY_S, false, false, true, false };
	std::vector<PlainKey> probes;
	for (const InputEvent &ev : shortcut_probes())
		probes.push_back({ ev.key.scancode, ev.key.mod.shift, ev.key.mod.alt, ev.key.mod.control, ev.key.mod.meta });
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < SHORTCUT_TESTS; i++) {
			const PlainKey &k = probes[i & 15];
			hits += k.code == want.code && k.shift == want.shift && k.alt == want.alt && k.ctrl == want.ctrl && k.meta == want.meta;
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * SHORTCUT_TESTS);
}
BENCHMARK(BM_ShortCutTest_PlainCompare)->Unit(benchmark::kMicrosecond);
const int GRID_SIDE = 100;

void BM_GridLayout_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	tree->get_root()->set_rect(Rect2(0, 0, 8000, 8000));
	GridContainer *grid = memnew(GridContainer);
	grid->set_columns(GRID_SIDE);
	grid->add_constant_override("hseparation", 2);
	grid->add_constant_override("vseparation", 2);
	tree->get_root()->add_child(grid);
	for (int i = 0; i < GRID_SIDE * GRID_SIDE; i++) {
		Control *c = memnew(Control);
		c->set_custom_minimum_size(Size2(float(10 + i % 7), float(8 + i % 5)));
		if (i % 3 == 0)
			c->set_h_size_flags(Control::SIZE_EXPAND_FILL);
		if (i % 11 == 0)
			c->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		grid->add_child(c);
	}
	grid->set_size(Size2(3000, 2000));
	MessageQueue::get_singleton()->flush();
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		// The shares change with the size: every cell moves in the pass.
		grid->set_size(wide ? Size2(3200, 2100) : Size2(3000, 2000));
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * GRID_SIDE * GRID_SIDE);
	memdelete(grid);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_GridLayout_Engine)->Unit(benchmark::kMicrosecond);

/* The same cells as plain records: minima, flags and the rectangle out. */
struct PlainCell {
	int min_w, min_h;
	bool expand_w, expand_h;
	float x, y, w, h;
};

void plain_grid_layout(std::vector<PlainCell> &r_cells, int p_columns, float p_width, float p_height, int p_hsep, int p_vsep,
        std::vector<int> &r_cols, std::vector<int> &r_rows, std::vector<char> &r_col_expand, std::vector<char> &r_row_expand) {
	const int count = int(r_cells.size());
	const int rows = (count + p_columns - 1) / p_columns;
	r_cols.assign(std::min(count, p_columns), 0);
	r_rows.assign(rows, 0);
	r_col_expand.assign(r_cols.size(), 0);
	r_row_expand.assign(rows, 0);
	for (int i = 0; i < count; i++) {
		const PlainCell &c = r_cells[i];
		const int col = i % p_columns, row = i / p_columns;
		r_cols[col] = std::max(r_cols[col], c.min_w);
		r_rows[row] = std::max(r_rows[row], c.min_h);
		r_col_expand[col] |= c.expand_w;
		r_row_expand[row] |= c.expand_h;
	}
	float min_w = 0, min_h = 0;
	int expand_cols = 0, expand_rows = 0;
	for (size_t i = 0; i < r_cols.size(); i++) {
		min_w += float(r_cols[i]);
		expand_cols += r_col_expand[i];
	}
	for (size_t i = 0; i < r_rows.size(); i++) {
		min_h += float(r_rows[i]);
		expand_rows += r_row_expand[i];
	}
	min_w += float(p_hsep * (int(r_cols.size()) - 1));
	min_h += float(p_vsep * (rows - 1));
	const int col_share = expand_cols ? int((p_width - min_w) / float(expand_cols)) : 0;
	const int row_share = expand_rows ? int((p_height - min_h) / float(expand_rows)) : 0;
	int x = 0, y = 0;
	for (int i = 0; i < count; i++) {
		const int col = i % p_columns, row = i / p_columns;
		if (col == 0) {
			x = 0;
			if (row > 0)
				y += r_rows[row - 1] + p_vsep + (r_row_expand[row - 1] ? row_share : 0);
		}
		const int w = r_cols[col] + (r_col_expand[col] ? col_share : 0);
		const int h = r_rows[row] + (r_row_expand[row] ? row_share : 0);
		PlainCell &c = r_cells[i];
		c.x = float(x);
		c.y = float(y);
		c.w = float(w);
		c.h = float(h);
		x += w + p_hsep;
	}
}

void BM_GridLayout_PlainVector(benchmark::State &state) {
	std::vector<PlainCell> cells;
	for (int i = 0; i < GRID_SIDE * GRID_SIDE; i++)
		cells.push_back({ 10 + i % 7, 8 + i % 5, i % 3 == 0, i % 11 == 0, 0, 0, 0, 0 });
	std::vector<int> cols, rows;
	std::vector<char> col_expand, row_expand;
	bool wide = false;
	for (auto _ : state) {
		wide = !wide;
		plain_grid_layout(cells, GRID_SIDE, wide ? 3200 : 3000, wide ? 2100 : 2000, 2, 2, cols, rows, col_expand, row_expand);
		benchmark::DoNotOptimize(cells.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * GRID_SIDE * GRID_SIDE);
}
BENCHMARK(BM_GridLayout_PlainVector)->Unit(benchmark::kMicrosecond);

const int SET_VAL_CALLS = 1000000;

/* Counts "value_changed" deliveries. */
class RangeBenchReceiver : public Object {
	OBJ_TYPE(RangeBenchReceiver, Object);

public:
	double sum = 0;
	void _on(double p_value) { sum += p_value; }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &RangeBenchReceiver::_on); }
};

void BM_SharedRangeSetVal_Engine(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<RangeBenchReceiver>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	RangeBenchReceiver receiver;
	Range *ranges[4];
	for (Range *&r : ranges) {
		r = memnew(Range);
		r->set_rounded_values(true);
		tree->get_root()->add_child(r);
		ranges[0]->share(r);
		r->connect("value_changed", &receiver, "_on");
	}
	ranges[0]->set_max(1000);
	ranges[0]->set_page(10);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (int i = 0; i < SET_VAL_CALLS; i++)
			ranges[i & 3]->set_val(double(i % 1200) * 0.75);
		state.PauseTiming();
		MessageQueue::get_singleton()->flush(); // the redraws the changes asked for
		state.ResumeTiming();
	}
	benchmark::DoNotOptimize(receiver.sum);
	state.SetItemsProcessed(state.iterations() * SET_VAL_CALLS);
	for (Range *r : ranges)
		memdelete(r);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_SharedRangeSetVal_Engine)->Unit(benchmark::kMillisecond);

void BM_SharedRangeSetVal_PlainLoop(benchmark::State &state) {
	double values[4] = { 1, 1, 1, 1 };
	double sum = 0;
	const std::function<void(double)> callbacks[4] = {
		[&sum](double v) { sum += v; }, [&sum](double v) { sum += v; }, [&sum](double v) { sum += v; }, [&sum](double v) { sum += v; }
	};
	const double min = 0, max = 1000, page = 10;
	for (auto _ : state) {
		for (int i = 0; i < SET_VAL_CALLS; i++) {
			double v = std::round(double(i % 1200) * 0.75);
			v = std::max(std::min(v, max - page), min);
			if (v == values[0])
				continue;
			for (int r = 0; r < 4; r++) {
				values[r] = v;
				callbacks[r](v);
			}
		}
		benchmark::DoNotOptimize(values);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * SET_VAL_CALLS);
}
BENCHMARK(BM_SharedRangeSetVal_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

// Rich text, beside peers doing the same work:
// - parsing 1 MB of chat-like markup ("b", "i", "color", "url", text) into
//   the label's items, beside Debian's Parse::BBCode (libparse-bbcode-perl)
//   parsing the same text to its tree in one perl process, each timed
//   around the parse alone;
// - 10^4 appends of one line each to a following label, each laid out
//   before the next, beside a plain loop measuring and wrapping only the
//   new line over the same font's advances into a std::vector of rows;
// - drawing and hit testing a long label (64 KB of the chat markup, 400 x 300)
//   scrolled through in steps, each step drawn and hit at 64 points, beside a
//   plain loop drawing the same font's glyphs of the rows in view from a
//   std::vector of placed glyphs and finding each point's glyph by its row.

namespace {

/* Deterministic chat lines until p_bytes: names, bold, italics, colours, links. */
std::string chat_markup(size_t p_bytes) {
	static const char *const names[] = { "Ann", "Bob", "Cleo", "Dmitri", "Eve" };
	static const char *const colors[] = { "red", "#30c060", "aqua", "yellow" };
	static const char *const words[] = { "hello", "anyone", "up", "for", "a", "raid", "tonight", "gg", "wp", "lag" };
	std::string out;
	unsigned seed = 12345;
	auto next = [&seed](unsigned p_mod) {
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % p_mod;
	};
	while (out.size() < p_bytes) {
		out += "[b]";
		out += names[next(5)];
		out += ":[/b] ";
		for (unsigned w = 0, n = 3 + next(6); w < n; w++) {
			const char *word = words[next(10)];
			switch (next(6)) {
				case 0: out += std::string("[i]") + word + "[/i] "; break;
				case 1: out += std::string("[color=") + colors[next(4)] + "]" + word + "[/color] "; break;
				case 2: out += std::string("[url=http://example.invalid/") + std::to_string(next(1000)) + "]" + word + "[/url] "; break;
				default: out += std::string(word) + " "; break;
			}
		}
		out += "\n";
	}
	return out;
}

const size_t CHAT_BYTES = 1 << 20;

void BM_RichTextParseChat_Engine(benchmark::State &state) {
	bench_scene_setup();
	const String markup = String::utf8(chat_markup(CHAT_BYTES).c_str());
	RichTextLabel *label = memnew(RichTextLabel);
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		label->parse_bbcode(markup);
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	benchmark::DoNotOptimize(label->get_line_count());
	state.SetBytesProcessed(state.iterations() * CHAT_BYTES);
	memdelete(label);
}
BENCHMARK(BM_RichTextParseChat_Engine)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RichTextParseChat_ParseBBCodePeer(benchmark::State &state) {
	TempFolder folder("tarvo-bench-bbcode");
	folder.write("chat.txt", chat_markup(CHAT_BYTES));
	folder.write("peer.pl",
	        "use strict; use warnings; use Parse::BBCode; use Time::HiRes qw(time);\n"
	        "open(my $f, '<:raw', $ARGV[0]) or die; local $/; my $text = <$f>; close($f);\n"
	        "my $p = Parse::BBCode->new();\n"
	        "my $t0 = time; my $tree = $p->parse($text); my $t1 = time;\n"
	        "die 'no tree' unless $tree; print $t1 - $t0, \"\\n\";\n");
	const std::string command = "perl " + folder.at("peer.pl") + " " + folder.at("chat.txt");
	for (auto _ : state) {
		double seconds = -1;
		if (FILE *p = popen(command.c_str(), "r")) {
			if (fscanf(p, "%lf", &seconds) != 1)
				seconds = -1;
			pclose(p);
		}
		if (seconds < 0) {
			state.SkipWithError("perl with Parse::BBCode did not run (tools/setup installs libparse-bbcode-perl)");
			break;
		}
		state.SetIterationTime(seconds);
	}
	state.SetBytesProcessed(state.iterations() * CHAT_BYTES);
}
BENCHMARK(BM_RichTextParseChat_ParseBBCodePeer)->UseManualTime()->Unit(benchmark::kMillisecond);

const int FOLLOW_APPENDS = 10000;

String follow_line(int p_i) {
	return "\nline " + itos(p_i) + " of the chat log, with a few more words to wrap";
}

void BM_RichTextFollowAppend_Engine(benchmark::State &state) {
	bench_scene_setup();
	std::vector<String> lines;
	for (int i = 0; i < FOLLOW_APPENDS; i++)
		lines.push_back(follow_line(i));
	for (auto _ : state) {
		state.PauseTiming();
		RichTextLabel *label = memnew(RichTextLabel);
		label->set_size(Size2(240, 300));
		label->set_scroll_follow(true);
		state.ResumeTiming();
		for (const String &line : lines) {
			label->add_text(line);
			label->scroll_to_line(label->get_line_count() - 1); // lays out what changed
		}
		state.PauseTiming();
		memdelete(label);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * FOLLOW_APPENDS);
}
BENCHMARK(BM_RichTextFollowAppend_Engine)->Unit(benchmark::kMillisecond);

void BM_RichTextFollowAppend_PlainLoop(benchmark::State &state) {
	bench_scene_setup();
	const Ref<Font> font = Theme::get_default()->get_font("normal_font", "RichTextLabel");
	std::vector<std::u32string> lines;
	for (int i = 0; i < FOLLOW_APPENDS; i++) {
		const String s = follow_line(i);
		lines.emplace_back(s.c_str() + 1, s.c_str() + s.length()); // without the break
	}
	struct Row {
		int first, width, height, y;
	};
	const int width = 240;
	const int height = int(font->get_height());
	for (auto _ : state) {
		std::vector<Row> rows;
		int y = 0;
		for (const std::u32string &line : lines) {
			int pen = 0, first = 0;
			const size_t n = line.size();
			for (size_t i = 0; i < n;) {
				size_t end = i;
				int w = 0;
				while (end < n && line[end] != ' ')
					w += int(font->get_char_size(line[end], end + 1 < n ? line[end + 1] : 0).width), end++;
				while (end < n && line[end] == ' ')
					w += int(font->get_char_size(' ', 0).width), end++;
				if (pen + w > width && pen > 0) {
					rows.push_back({ first, pen, height, y });
					y += height + 1;
					pen = 0;
					first = int(i);
				}
				pen += w;
				i = end;
			}
			rows.push_back({ first, pen, height, y });
			y += height + 1;
		}
		benchmark::DoNotOptimize(rows.data());
	}
	state.SetItemsProcessed(state.iterations() * FOLLOW_APPENDS);
}
BENCHMARK(BM_RichTextFollowAppend_PlainLoop)->Unit(benchmark::kMillisecond);

const size_t LONG_CHAT_BYTES = 1 << 16;
const int HIT_POINTS = 64;
const int SCROLL_STEP = 97;

Point2i hit_point(int p_i) {
	return Point2i((p_i * 37) % 400, (p_i * 53) % 300);
}

void BM_RichTextDrawAndHit_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	RichTextLabel *label = memnew(RichTextLabel);
	label->set_size(Size2(400, 300));
	tree->get_root()->add_child(label);
	label->parse_bbcode(String::utf8(chat_markup(LONG_CHAT_BYTES).c_str()));
	VisualServer *vs = VisualServer::get_singleton();
	label->notification(CanvasItem::NOTIFICATION_DRAW); // measures the whole text
	vs->canvas_item_clear(label->get_canvas_item());
	const int scroll_range = int(label->get_v_scroll()->get_max()) - 300;
	int offset = 0;
	for (auto _ : state) {
		label->set_offset(offset);
		label->notification(CanvasItem::NOTIFICATION_DRAW);
		for (int i = 0; i < HIT_POINTS; i++)
			benchmark::DoNotOptimize(label->find_click(hit_point(i)));
		vs->canvas_item_clear(label->get_canvas_item());
		offset = scroll_range > 0 ? (offset + SCROLL_STEP) % scroll_range : 0;
	}
	state.SetItemsProcessed(state.iterations());
	close_tree(tree, label);
}
BENCHMARK(BM_RichTextDrawAndHit_Engine)->Unit(benchmark::kMicrosecond);

void BM_RichTextDrawAndHit_PlainLoop(benchmark::State &state) {
	SceneTree *tree = start_tree();
	RichTextLabel *label = memnew(RichTextLabel); // only for the theme's font and a canvas item
	tree->get_root()->add_child(label);
	const Ref<Font> font = label->get_font("normal_font");
	const RID ci = label->get_canvas_item();
	// The markup's text without its tags, wrapped at word ends into rows of
	// placed glyphs.
	const std::string markup = chat_markup(LONG_CHAT_BYTES);
	std::u32string text;
	for (size_t i = 0; i < markup.size(); i++) {
		if (markup[i] == '[') {
			const size_t end = markup.find(']', i);
			i = end == std::string::npos ? markup.size() : end;
			continue;
		}
		text += char32_t(markup[i]);
	}
	struct Glyph {
		char32_t c;
		int x;
		int width;
	};
	struct Row {
		int y;
		std::vector<Glyph> glyphs;
	};
	const int height = int(font->get_height());
	const int ascent = int(font->get_ascent());
	std::vector<Row> rows(1);
	int pen = 0;
	for (size_t i = 0; i < text.size();) {
		size_t end = i;
		int w = 0;
		while (end < text.size() && text[end] != ' ' && text[end] != '\n')
			w += int(font->get_char_size(text[end], 0).width), end++;
		while (end < text.size() && text[end] == ' ')
			w += int(font->get_char_size(' ', 0).width), end++;
		if (pen + w > 400 && pen > 0) {
			rows.push_back({ rows.back().y + height + 1, {} });
			pen = 0;
		}
		for (size_t k = i; k < end; k++) {
			const int cw = int(font->get_char_size(text[k], 0).width);
			rows.back().glyphs.push_back({ text[k], pen, cw });
			pen += cw;
		}
		if (end < text.size() && text[end] == '\n') {
			rows.push_back({ rows.back().y + height + 1, {} });
			pen = 0;
			end++;
		}
		i = end;
	}
	VisualServer *vs = VisualServer::get_singleton();
	const int scroll_range = rows.back().y + height - 300;
	int offset = 0;
	for (auto _ : state) {
		auto first = std::lower_bound(rows.begin(), rows.end(), offset, [&](const Row &r, int v) { return r.y + height < v; });
		for (auto r = first; r != rows.end() && r->y - offset < 300; ++r)
			for (const Glyph &g : r->glyphs)
				font->draw_char(ci, Point2(g.x, r->y - offset + ascent), g.c, 0, Color(1, 1, 1));
		for (int i = 0; i < HIT_POINTS; i++) {
			const Point2i p = hit_point(i);
			auto row = std::lower_bound(first, rows.end(), p.y + offset, [&](const Row &r, int v) { return r.y + height < v; });
			const Glyph *hit = nullptr;
			if (row != rows.end())
				for (const Glyph &g : row->glyphs)
					if (p.x >= g.x && p.x < g.x + g.width)
						hit = &g;
			benchmark::DoNotOptimize(hit);
		}
		vs->canvas_item_clear(ci);
		offset = scroll_range > 0 ? (offset + SCROLL_STEP) % scroll_range : 0;
	}
	state.SetItemsProcessed(state.iterations());
	close_tree(tree, label);
}
BENCHMARK(BM_RichTextDrawAndHit_PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

// ---- Popup menus ----
// - activate_item_by_event on a menu of 1,000 rows with accelerators, its
//   last row opening a submenu of 100 rows whose last row opens another of
//   100, the matching accelerator on the deepest menu's last row, beside a
//   scan of a std::vector of (key, modifiers) pairs over the same 1,200 rows;
// - opening a menu of 1,000 rows: its minimum size and one draw into the
//   recording visual server, beside a loop measuring the same texts with
//   the same font.

namespace {

const int MENU_ROWS = 1000;
const int SUBMENU_ROWS = 100;
const int MENU_SEARCHES = 100; // per iteration

class MenuBenchReceiver : public Object {
	OBJ_TYPE(MenuBenchReceiver, Object);

public:
	int64_t sum = 0;
	void _on(int p_id) { sum += p_id; }

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &MenuBenchReceiver::_on); }
};

/* Row i's accelerator: distinct keys, every third with Ctrl held. */
uint32_t menu_bench_accel(int p_row) {
	return uint32_t(KEY_A + p_row % 26) | uint32_t((p_row / 26) << 8) | (p_row % 3 == 0 ? KEY_MASK_CTRL : 0);
}

void BM_MenuAcceleratorSearch_Engine(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<MenuBenchReceiver>();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	MenuBenchReceiver receiver;
	PopupMenu *menus[3];
	const int rows[3] = { MENU_ROWS, SUBMENU_ROWS, SUBMENU_ROWS };
	int row_base = 0;
	for (int level = 0; level < 3; level++) {
		PopupMenu *m = memnew(PopupMenu);
		m->set_name("Sub");
		(level == 0 ? static_cast<Node *>(tree->get_root()) : menus[level - 1])->add_child(m);
		for (int i = 0; i < rows[level] - 1; i++)
			m->add_item("Row", row_base + i, menu_bench_accel(row_base + i));
		if (level < 2)
			m->add_submenu_item("More", "Sub");
		else
			m->add_item("Last", row_base + rows[level] - 1, menu_bench_accel(row_base + rows[level] - 1));
		m->connect("item_pressed", &receiver, "_on");
		menus[level] = m;
		row_base += rows[level];
	}
	const uint32_t code = menu_bench_accel(row_base - 1);
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.pressed = true;
	ev.key.scancode = code & KEY_CODE_MASK;
	ev.key.mod.control = (code & KEY_MASK_CTRL) != 0;
	for (auto _ : state) {
		for (int i = 0; i < MENU_SEARCHES; i++)
			benchmark::DoNotOptimize(menus[0]->activate_item_by_event(ev));
	}
	benchmark::DoNotOptimize(receiver.sum);
	state.SetItemsProcessed(state.iterations() * MENU_SEARCHES);
	memdelete(menus[0]);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_MenuAcceleratorSearch_Engine)->Unit(benchmark::kMicrosecond);

void BM_MenuAcceleratorSearch_PlainScan(benchmark::State &state) {
	const int total = MENU_ROWS + 2 * SUBMENU_ROWS;
	std::vector<std::pair<uint32_t, uint32_t>> keys;
	for (int i = 0; i < total; i++) {
		const uint32_t code = menu_bench_accel(i);
		keys.push_back({ code & KEY_CODE_MASK, code & ~uint32_t(KEY_CODE_MASK) });
	}
	const uint32_t code = menu_bench_accel(total - 1);
	const uint32_t key = code & KEY_CODE_MASK, mods = code & ~uint32_t(KEY_CODE_MASK);
	int64_t sum = 0;
	const std::function<void(int)> pressed = [&sum](int p_id) { sum += p_id; };
	for (auto _ : state) {
		for (int i = 0; i < MENU_SEARCHES; i++) {
			for (int r = 0; r < total; r++) {
				if (keys[r].first == key && keys[r].second == mods) {
					pressed(r);
					break;
				}
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * MENU_SEARCHES);
}
BENCHMARK(BM_MenuAcceleratorSearch_PlainScan)->Unit(benchmark::kMicrosecond);

String menu_bench_text(int p_row) {
	return "Menu row " + itos(p_row) + (p_row % 2 ? " with a longer label" : "");
}

void BM_MenuOpen1000_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	PopupMenu *m = memnew(PopupMenu);
	tree->get_root()->add_child(m);
	for (int i = 0; i < MENU_ROWS; i++)
		m->add_item(menu_bench_text(i), i, i % 4 == 0 ? menu_bench_accel(i) : 0);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		m->set_size(m->get_minimum_size());
		m->notification(CanvasItem::NOTIFICATION_DRAW);
		state.PauseTiming();
		VisualServer::get_singleton()->canvas_item_clear(m->get_canvas_item());
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * MENU_ROWS);
	close_tree(tree, m);
}
BENCHMARK(BM_MenuOpen1000_Engine)->Unit(benchmark::kMicrosecond);

void BM_MenuMinimumSize1000_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	PopupMenu *m = memnew(PopupMenu);
	tree->get_root()->add_child(m);
	for (int i = 0; i < MENU_ROWS; i++)
		m->add_item(menu_bench_text(i), i, i % 4 == 0 ? menu_bench_accel(i) : 0);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state)
		benchmark::DoNotOptimize(m->get_minimum_size());
	state.SetItemsProcessed(state.iterations() * MENU_ROWS);
	close_tree(tree, m);
}
BENCHMARK(BM_MenuMinimumSize1000_Engine)->Unit(benchmark::kMicrosecond);

void BM_MenuOpen1000_PlainMeasure(benchmark::State &state) {
	SceneTree *tree = start_tree();
	PopupMenu *m = memnew(PopupMenu); // only for the same theme font
	tree->get_root()->add_child(m);
	const Ref<Font> font = m->get_font("font");
	std::vector<String> texts, accels;
	for (int i = 0; i < MENU_ROWS; i++) {
		texts.push_back(menu_bench_text(i));
		accels.push_back(i % 4 == 0 ? keycode_get_string(menu_bench_accel(i)) : String());
	}
	for (auto _ : state) {
		float widest = 0, accel = 0, height = 0;
		for (int i = 0; i < MENU_ROWS; i++) {
			widest = std::max(widest, font->get_string_size(texts[i]).width);
			if (!accels[i].empty())
				accel = std::max(accel, font->get_string_size(accels[i]).width);
			height += font->get_height();
		}
		benchmark::DoNotOptimize(widest + accel + height);
	}
	state.SetItemsProcessed(state.iterations() * MENU_ROWS);
	close_tree(tree, m);
}
BENCHMARK(BM_MenuOpen1000_PlainMeasure)->Unit(benchmark::kMicrosecond);

} // namespace

// The single-line editor, each beside a plain loop doing the same work:
// - typing 10^5 characters, one key event each through `_input_event`,
//   into an empty LineEdit of the default theme, beside appending the same
//   characters to a std::u32string and summing their advances;
// - moving the cursor to the end of a 10^5-character text with
//   set_cursor_pos (the window of drawn characters scrolls back from the
//   end), beside a backwards sum of the advances until the field is full.
namespace {

const int LINE_CHARS = 100000;

CharType line_char(int p_i) {
	return CharType('a' + (p_i * 7) % 26);
}

/* Each character's advance without kerning, as the editor measures them. */
std::vector<float> line_advances(const Ref<Font> &p_font) {
	std::vector<float> advances(128, 0.0f);
	for (int c = 32; c < 127; c++)
		advances[c] = p_font->get_char_size(CharType(c)).width;
	return advances;
}

void BM_LineEditTyping_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	LineEdit *edit = memnew(LineEdit);
	tree->get_root()->add_child(edit);
	edit->set_size(Size2(300, 24));
	edit->grab_focus();
	std::vector<InputEvent> keys(LINE_CHARS);
	for (int i = 0; i < LINE_CHARS; i++) {
		keys[i].type = InputEvent::KEY;
		keys[i].key.pressed = true;
		keys[i].key.unicode = line_char(i);
		keys[i].key.scancode = KEY_A + (line_char(i) - 'a');
	}
	for (auto _ : state) {
		edit->set_text(String());
		for (const InputEvent &ev : keys)
			edit->_input_event(ev);
		benchmark::DoNotOptimize(edit->get_text_width());
		state.PauseTiming();
		MessageQueue::get_singleton()->flush(); // the redraw the typing asked for
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * LINE_CHARS);
	memdelete(edit);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_LineEditTyping_Engine)->Unit(benchmark::kMillisecond);

void BM_LineEditTyping_U32String(benchmark::State &state) {
	bench_scene_setup();
	const std::vector<float> advances = line_advances(Theme::get_default()->get_font("font", "LineEdit"));
	for (auto _ : state) {
		std::u32string text;
		int width = 0;
		for (int i = 0; i < LINE_CHARS; i++) {
			const char32_t c = char32_t(line_char(i));
			text += c;
			width = int(float(width) + advances[c]);
		}
		benchmark::DoNotOptimize(text.data());
		benchmark::DoNotOptimize(width);
	}
	state.SetItemsProcessed(state.iterations() * LINE_CHARS);
}
BENCHMARK(BM_LineEditTyping_U32String)->Unit(benchmark::kMillisecond);

void BM_LineEditCursorToEnd_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	LineEdit *edit = memnew(LineEdit);
	tree->get_root()->add_child(edit);
	edit->set_size(Size2(300, 24));
	String text;
	for (int i = 0; i < LINE_CHARS; i++)
		text += line_char(i);
	edit->set_text(text);
	int window = 0;
	for (auto _ : state) {
		edit->set_window_pos(0);
		edit->set_cursor_pos(LINE_CHARS);
		window += edit->get_window_pos();
	}
	benchmark::DoNotOptimize(window);
	close_tree(tree, edit);
}
BENCHMARK(BM_LineEditCursorToEnd_Engine)->Unit(benchmark::kMicrosecond);

void BM_LineEditCursorToEnd_BackwardsSum(benchmark::State &state) {
	bench_scene_setup();
	Ref<Theme> theme = Theme::get_default();
	const std::vector<float> advances = line_advances(theme->get_font("font", "LineEdit"));
	const int available = int(300 - theme->get_stylebox("normal", "LineEdit")->get_minimum_size().width);
	std::u32string text;
	for (int i = 0; i < LINE_CHARS; i++)
		text += char32_t(line_char(i));
	int window = 0;
	for (auto _ : state) {
		int acc = int(advances[' ']);
		int first = LINE_CHARS;
		for (int i = LINE_CHARS - 1; i >= 0; i--) {
			acc = int(float(acc) + advances[text[i]]);
			if (acc >= available)
				break;
			first = i;
		}
		window += first;
	}
	benchmark::DoNotOptimize(window);
}
BENCHMARK(BM_LineEditCursorToEnd_BackwardsSum)->Unit(benchmark::kMicrosecond);

} // namespace

// A tab strip of 200 tabs laid out and drawn into the software visual
// server each frame (TabContainer), beside a plain loop measuring the same
// titles with the same font and summing the widths.

namespace {

const int STRIP_TABS = 200;

String strip_title(int p_index) {
	return "Tab page " + itos(p_index);
}

void BM_TabStrip_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	TabContainer *tabs = memnew(TabContainer);
	tree->get_root()->add_child(tabs);
	for (int i = 0; i < STRIP_TABS; i++) {
		Control *page = memnew(Control);
		page->set_name("Page" + itos(i));
		tabs->add_child(page);
		tabs->set_tab_title(i, strip_title(i));
	}
	tabs->set_size(Size2(100000, 300)); // wide enough to lay every tab out
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		tabs->update();
		MessageQueue::get_singleton()->flush();
		benchmark::DoNotOptimize(tabs->get_last_tab());
	}
	if (tabs->get_last_tab() != STRIP_TABS - 1)
		state.SkipWithError("not every tab was laid out");
	state.SetItemsProcessed(state.iterations() * STRIP_TABS);
	close_tree(tree, tabs);
}
BENCHMARK(BM_TabStrip_Engine)->Unit(benchmark::kMicrosecond);

void BM_TabStrip_PlainMeasure(benchmark::State &state) {
	bench_scene_setup();
	// The font the container draws with.
	TabContainer *probe = memnew(TabContainer);
	const Ref<Font> font = probe->get_font("font");
	memdelete(probe);
	std::vector<String> titles;
	for (int i = 0; i < STRIP_TABS; i++)
		titles.push_back(strip_title(i));
	for (auto _ : state) {
		int sum = 0;
		for (const String &t : titles)
			sum += int(font->get_string_size(t).width);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * STRIP_TABS);
}
BENCHMARK(BM_TabStrip_PlainMeasure)->Unit(benchmark::kMicrosecond);

/* The same titles measured and drawn with the same font and tab style box
 * into one canvas item of the same server: what the container's own
 * bookkeeping adds to the drawing it cannot avoid. */
void BM_TabStrip_PlainMeasureAndDraw(benchmark::State &state) {
	bench_scene_setup();
	TabContainer *probe = memnew(TabContainer);
	const Ref<Font> font = probe->get_font("font");
	const Ref<StyleBox> style = probe->get_stylebox("tab_bg");
	memdelete(probe);
	VisualServer *vs = VisualServer::get_singleton();
	const RID item = vs->canvas_item_create();
	std::vector<String> titles;
	for (int i = 0; i < STRIP_TABS; i++)
		titles.push_back(strip_title(i));
	const float min_w = style->get_minimum_size().width;
	for (auto _ : state) {
		vs->canvas_item_clear(item);
		float x = 0;
		for (const String &t : titles) {
			const float w = std::floor(font->get_string_size(t).width) + min_w;
			style->draw(item, Rect2(x, 0, w, 20));
			font->draw(item, Point2(x + style->get_margin(MARGIN_LEFT), 14), t);
			x += w;
		}
		benchmark::DoNotOptimize(x);
	}
	vs->free(item);
	state.SetItemsProcessed(state.iterations() * STRIP_TABS);
}
BENCHMARK(BM_TabStrip_PlainMeasureAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace

// A radial TextureProgress drawn 10^4 times at changing values into the
// software visual server, beside a plain computation of the same fan points
// (centre, sweep ends and the corners inside, sorted, in texture pixels).

namespace {

const int RADIAL_DRAWS = 10000;

void BM_RadialProgress_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	TextureProgress *tp = memnew(TextureProgress);
	Ref<ImageTexture> disc = memnew(ImageTexture);
	disc->create(128, 128, Image::FORMAT_RGBA);
	tp->set_progress_texture(disc);
	tp->set_fill_mode(TextureProgress::FILL_CLOCKWISE);
	tp->set_radial_initial_angle(30);
	tp->set_step(0);
	tree->get_root()->add_child(tp);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (int i = 0; i < RADIAL_DRAWS; i++) {
			tp->set_val(double(i % 997) * (100.0 / 997));
			MessageQueue::get_singleton()->flush();
		}
	}
	state.SetItemsProcessed(state.iterations() * RADIAL_DRAWS);
	close_tree(tree, tp);
}
BENCHMARK(BM_RadialProgress_Engine)->Unit(benchmark::kMillisecond);

/* The border point of parameter t around centre (cx, cy), as the fill walks it. */
Vector2 plain_border_point(float t, float cx, float cy) {
	if (t < 0)
		t += 1;
	if (t > 1)
		t -= 1;
	if (t < 0.125f)
		return Vector2(cx + 8 * (1 - cx) * t, 0);
	if (t < 0.25f)
		return Vector2(1, 8 * cy * (t - 0.125f));
	if (t < 0.375f)
		return Vector2(1, cy + 8 * (1 - cy) * (t - 0.25f));
	if (t < 0.5f)
		return Vector2(1 + 8 * (1 - cx) * (0.375f - t), 1);
	if (t < 0.625f)
		return Vector2(cx * (1 + 8 * (0.5f - t)), 1);
	if (t < 0.75f)
		return Vector2(0, 1 + 8 * (1 - cy) * (0.625f - t));
	if (t < 0.875f)
		return Vector2(0, cy + 8 * cy * (0.75f - t));
	return Vector2(8 * cx * (t - 0.875f), 0);
}

void BM_RadialProgress_PlainPoints(benchmark::State &state) {
	static const float corners[] = { -0.125f, -0.375f, -0.625f, -0.875f, 0.125f, 0.375f, 0.625f, 0.875f, 1.125f, 1.375f, 1.625f, 1.875f };
	std::vector<float> params;
	std::vector<Vector2> points;
	const float size = 128, cx = 0.5f, cy = 0.5f;
	for (auto _ : state) {
		for (int i = 0; i < RADIAL_DRAWS; i++) {
			const float v = float(double(i % 997) / 997);
			const float start = 30 / 360.0f, end = start + v;
			params.clear();
			params.push_back(start);
			params.push_back(end);
			for (float c : corners)
				if (c > start && c < end)
					params.push_back(c);
			std::sort(params.begin(), params.end());
			points.clear();
			points.push_back(Vector2(cx * size, cy * size));
			for (float t : params)
				points.push_back(plain_border_point(t, cx, cy) * size);
			benchmark::DoNotOptimize(points.data());
		}
	}
	state.SetItemsProcessed(state.iterations() * RADIAL_DRAWS);
}
BENCHMARK(BM_RadialProgress_PlainPoints)->Unit(benchmark::kMillisecond);

} // namespace

// The code editor:
// - set_text of a 100,000-line text, then 10^4 recorded edits in its middle
//   (a line break inserted, then removed again), beside the same splits and
//   joins on a std::vector<std::u32string>;
// - 10^4 keystrokes merged into one undo step and undone, beside a plain
//   string with a log of (position, character) entries replayed backwards;
// - 10^6 lines removed in one recorded edit, by select-all and cut and by
//   the undo of their paste, beside reading and erasing the same lines of a
//   std::vector<std::u32string>.

namespace {

constexpr int EDITOR_LINES = 100000;
constexpr int EDITOR_EDITS = 10000;
constexpr int EDITOR_KEYS = 10000;

String editor_text() {
	String text;
	for (int i = 0; i < EDITOR_LINES; i++) {
		if (i > 0)
			text += "\n";
		text += "\tvalue_" + itos(i) + " = call(a, b) # note";
	}
	return text;
}

void BM_TextEditSetTextAndMiddleEdits_Engine(benchmark::State &state) {
	bench_scene_setup();
	const String text = editor_text();
	TextEdit *edit = memnew(TextEdit);
	int lines = 0;
	for (auto _ : state) {
		edit->set_text(text);
		const int middle = EDITOR_LINES / 2;
		for (int i = 0; i < EDITOR_EDITS; i += 2) {
			edit->_insert_text(middle, 4, "\n");
			edit->_remove_text(middle, 4, middle + 1, 0);
		}
		lines += edit->get_line_count();
	}
	benchmark::DoNotOptimize(lines);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditSetTextAndMiddleEdits_Engine)->Unit(benchmark::kMillisecond);

void BM_TextEditSetTextAndMiddleEdits_Vector(benchmark::State &state) {
	const String source = editor_text();
	const std::u32string text(reinterpret_cast<const char32_t *>(source.c_str()), source.length());
	int lines = 0;
	for (auto _ : state) {
		std::vector<std::u32string> buffer;
		size_t from = 0;
		for (;;) {
			const size_t nl = text.find(U'\n', from);
			buffer.emplace_back(text, from, nl == std::u32string::npos ? std::u32string::npos : nl - from);
			if (nl == std::u32string::npos)
				break;
			from = nl + 1;
		}
		const size_t middle = EDITOR_LINES / 2;
		for (int i = 0; i < EDITOR_EDITS; i += 2) {
			std::u32string tail = buffer[middle].substr(4);
			buffer[middle].resize(4);
			buffer.insert(buffer.begin() + middle + 1, std::move(tail));
			buffer[middle] += buffer[middle + 1];
			buffer.erase(buffer.begin() + middle + 1);
		}
		lines += int(buffer.size());
	}
	benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_TextEditSetTextAndMiddleEdits_Vector)->Unit(benchmark::kMillisecond);

void BM_TextEditTypingUndo_Engine(benchmark::State &state) {
	bench_scene_setup();
	TextEdit *edit = memnew(TextEdit);
	String keys[26];
	for (int i = 0; i < 26; i++)
		keys[i] = String::chr(CharType('a' + i));
	int length = 0;
	for (auto _ : state) {
		edit->set_text("");
		for (int i = 0; i < EDITOR_KEYS; i++)
			edit->insert_text_at_cursor(keys[i % 26]);
		length += edit->get_line(0).length();
		edit->undo();
		length += edit->get_line(0).length();
	}
	benchmark::DoNotOptimize(length);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditTypingUndo_Engine)->Unit(benchmark::kMicrosecond);

void BM_TextEditTypingUndo_EditLog(benchmark::State &state) {
	int length = 0;
	for (auto _ : state) {
		std::u32string line;
		std::vector<std::pair<int, char32_t>> log;
		int cursor = 0;
		for (int i = 0; i < EDITOR_KEYS; i++) {
			const char32_t c = char32_t('a' + i % 26);
			line.insert(line.begin() + cursor, c);
			log.emplace_back(cursor, c);
			cursor++;
		}
		length += int(line.size());
		for (auto it = log.rbegin(); it != log.rend(); ++it)
			line.erase(size_t(it->first), 1);
		length += int(line.size());
	}
	benchmark::DoNotOptimize(length);
}
BENCHMARK(BM_TextEditTypingUndo_EditLog)->Unit(benchmark::kMicrosecond);

// Removing 10^6 lines: a recorded removal from the start of the first line to
// the end of the last (what Backspace on a selection does: the removed text
// is read for the undo step, then the lines go), select-all with cut (which
// also copies the text to the clipboard), and the undo of a paste of them
// (the lines go, their text is already in the undo step), beside reading the
// same text out of a std::vector<std::u32string> and erasing the lines. The
// text is set or pasted again, untimed, before each removal.

constexpr int REMOVED_LINES = 1000000;

String million_lines() {
	String text;
	for (int i = 0; i < REMOVED_LINES; i++) {
		if (i > 0)
			text += "\n";
		text += "line " + itos(i);
	}
	return text;
}

void BM_TextEditRemoveMillionLines_Engine(benchmark::State &state) {
	bench_scene_setup();
	const String text = million_lines();
	TextEdit *edit = memnew(TextEdit);
	int lines = 0;
	for (auto _ : state) {
		state.PauseTiming();
		edit->set_text(text);
		const int last = edit->get_line_count() - 1;
		const int last_length = edit->get_line(last).length();
		state.ResumeTiming();
		edit->_remove_text(0, 0, last, last_length);
		lines += edit->get_line_count();
	}
	benchmark::DoNotOptimize(lines);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditRemoveMillionLines_Engine)->Unit(benchmark::kMillisecond);

void BM_TextEditCutMillionLines_Engine(benchmark::State &state) {
	bench_scene_setup();
	const String text = million_lines();
	TextEdit *edit = memnew(TextEdit);
	int lines = 0;
	for (auto _ : state) {
		state.PauseTiming();
		edit->set_text(text);
		state.ResumeTiming();
		edit->select_all();
		edit->cut();
		lines += edit->get_line_count();
	}
	benchmark::DoNotOptimize(lines);
	memdelete(edit);
	OS::get_singleton()->set_clipboard(String());
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditCutMillionLines_Engine)->Unit(benchmark::kMillisecond);

void BM_TextEditUndoPasteMillionLines_Engine(benchmark::State &state) {
	bench_scene_setup();
	const String text = million_lines();
	TextEdit *edit = memnew(TextEdit);
	int lines = 0;
	for (auto _ : state) {
		state.PauseTiming();
		edit->set_text("");
		edit->insert_text_at_cursor(text);
		state.ResumeTiming();
		edit->undo();
		lines += edit->get_line_count();
	}
	benchmark::DoNotOptimize(lines);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditUndoPasteMillionLines_Engine)->Unit(benchmark::kMillisecond);

void BM_TextEditRemoveMillionLines_Vector(benchmark::State &state) {
	const String source = million_lines();
	const std::u32string text(reinterpret_cast<const char32_t *>(source.c_str()), source.length());
	size_t lines = 0;
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<std::u32string> buffer;
		for (size_t from = 0;;) {
			const size_t nl = text.find(U'\n', from);
			buffer.emplace_back(text, from, nl == std::u32string::npos ? std::u32string::npos : nl - from);
			if (nl == std::u32string::npos)
				break;
			from = nl + 1;
		}
		state.ResumeTiming();
		std::u32string removed;
		for (size_t i = 0; i < buffer.size(); i++) {
			if (i > 0)
				removed += U'\n';
			removed += buffer[i];
		}
		buffer.erase(buffer.begin() + 1, buffer.end());
		buffer[0].clear();
		lines += buffer.size() + removed.size();
	}
	benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_TextEditRemoveMillionLines_Vector)->Unit(benchmark::kMillisecond);

} // namespace

/* ---- Tree: building and clearing a large model, and the single-mode
 * selection walk, against a plain first-child/next-sibling struct tree. ---- */

namespace {

const int TREE_FANOUT = 10;
const int TREE_DEPTH = 5; // 10 + 100 + ... + 10^5 = 111110 items below the root
const int TREE_WALK_ITEMS = 10000;

int fill_tree_items(Tree *p_tree, TreeItem *p_parent, int p_depth) {
	int made = 0;
	for (int i = 0; i < TREE_FANOUT; i++) {
		TreeItem *it = p_tree->create_item(p_parent);
		it->set_text(0, "name");
		it->set_text(1, "size");
		it->set_text(2, "kind");
		made++;
		if (p_depth > 1)
			made += fill_tree_items(p_tree, it, p_depth - 1);
	}
	return made;
}

void BM_TreeCreateClear_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *st = memnew(SceneTree);
	st->init();
	Tree *t = memnew(Tree);
	st->get_root()->add_child(t);
	t->set_columns(3);
	int made = 0;
	for (auto _ : state) {
		made = 1 + fill_tree_items(t, t->create_item(), TREE_DEPTH);
		t->clear();
	}
	state.counters["items"] = made;
	state.SetItemsProcessed(state.iterations() * made);
	memdelete(t);
	st->finish();
	memdelete(st);
}
BENCHMARK(BM_TreeCreateClear_Engine)->Unit(benchmark::kMillisecond);

struct PlainTreeNode {
	PlainTreeNode *first = nullptr;
	PlainTreeNode *next = nullptr;
	std::string cells[3];
};

int fill_plain_tree(PlainTreeNode *p_parent, int p_depth) {
	int made = 0;
	PlainTreeNode *tail = nullptr;
	for (int i = 0; i < TREE_FANOUT; i++) {
		PlainTreeNode *n = new PlainTreeNode;
		n->cells[0] = "name";
		n->cells[1] = "size";
		n->cells[2] = "kind";
		(tail ? tail->next : p_parent->first) = n;
		tail = n;
		made++;
		if (p_depth > 1)
			made += fill_plain_tree(n, p_depth - 1);
	}
	return made;
}

void free_plain_tree(PlainTreeNode *p_node) {
	for (PlainTreeNode *c = p_node->first; c;) {
		PlainTreeNode *n = c->next;
		free_plain_tree(c);
		c = n;
	}
	delete p_node;
}

void BM_TreeCreateClear_Plain(benchmark::State &state) {
	int made = 0;
	for (auto _ : state) {
		PlainTreeNode *root = new PlainTreeNode;
		made = 1 + fill_plain_tree(root, TREE_DEPTH);
		free_plain_tree(root);
	}
	state.counters["items"] = made;
	state.SetItemsProcessed(state.iterations() * made);
}
BENCHMARK(BM_TreeCreateClear_Plain)->Unit(benchmark::kMillisecond);

void BM_TreeSelectWalk_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *st = memnew(SceneTree);
	st->init();
	Tree *t = memnew(Tree);
	st->get_root()->add_child(t);
	TreeItem *root = t->create_item();
	std::vector<TreeItem *> items;
	for (int i = 0; i < TREE_WALK_ITEMS / 100; i++) {
		TreeItem *group = t->create_item(root);
		items.push_back(group);
		for (int j = 1; j < 100; j++)
			items.push_back(t->create_item(group));
	}
	size_t pick = 0;
	for (auto _ : state) {
		pick = (pick + 4099) % items.size();
		items[pick]->select(0);
	}
	state.SetItemsProcessed(state.iterations() * (items.size() + 1));
	memdelete(t);
	st->finish();
	memdelete(st);
}
BENCHMARK(BM_TreeSelectWalk_Engine)->Unit(benchmark::kMicrosecond);

struct PlainWalkNode {
	PlainWalkNode *first = nullptr;
	PlainWalkNode *next = nullptr;
	bool selected = false;
};

void BM_TreeSelectWalk_Plain(benchmark::State &state) {
	std::vector<PlainWalkNode> nodes(TREE_WALK_ITEMS + 1);
	PlainWalkNode *root = &nodes[0];
	size_t used = 1;
	PlainWalkNode *last_group = nullptr;
	for (int i = 0; i < TREE_WALK_ITEMS / 100; i++) {
		PlainWalkNode *group = &nodes[used++];
		(last_group ? last_group->next : root->first) = group;
		last_group = group;
		PlainWalkNode *tail = nullptr;
		for (int j = 1; j < 100; j++) {
			PlainWalkNode *n = &nodes[used++];
			(tail ? tail->next : group->first) = n;
			tail = n;
		}
	}
	size_t pick = 0;
	std::vector<PlainWalkNode *> stack;
	for (auto _ : state) {
		pick = 1 + (pick + 4099) % TREE_WALK_ITEMS;
		PlainWalkNode *picked = &nodes[pick];
		stack.clear();
		stack.push_back(root);
		while (!stack.empty()) {
			PlainWalkNode *n = stack.back();
			stack.pop_back();
			n->selected = n == picked;
			for (PlainWalkNode *c = n->first; c; c = c->next)
				stack.push_back(c);
		}
		benchmark::DoNotOptimize(nodes.data());
	}
	state.SetItemsProcessed(state.iterations() * (TREE_WALK_ITEMS + 1));
}
BENCHMARK(BM_TreeSelectWalk_Plain)->Unit(benchmark::kMicrosecond);

} // namespace

/* File dialog listing: a folder of 10,000 files, half of them matching the
 * filter, listed into the dialog's tree (directories first, both lists
 * sorted, one item with metadata per entry) beside a plain DirAccess walk
 * with the same matching into a std::vector. */
namespace {

const int FILE_DIALOG_FILES = 10000;

void fill_listing_folder(const TempFolder &p_tmp) {
	char name[32];
	for (int i = 0; i < FILE_DIALOG_FILES; i++) {
		snprintf(name, sizeof(name), "f%05d.%s", i, i % 2 ? "txt" : "png");
		p_tmp.write(name, "");
	}
}

void BM_FileDialogListing_Engine(benchmark::State &state) {
	bench_scene_setup();
	TempFolder tmp("tarvo-bench-file-dialog");
	fill_listing_folder(tmp);
	SceneTree *st = memnew(SceneTree);
	st->init();
	FileDialog *d = memnew(FileDialog);
	st->get_root()->add_child(d);
	d->set_access(FileDialog::ACCESS_FILESYSTEM);
	d->set_current_dir(tmp.str());
	d->add_filter("*.png ; Images");
	for (auto _ : state)
		d->update_file_list();
	state.SetItemsProcessed(state.iterations() * FILE_DIALOG_FILES);
	memdelete(d);
	st->finish();
	memdelete(st);
}
BENCHMARK(BM_FileDialogListing_Engine)->Unit(benchmark::kMillisecond);

void BM_FileDialogListing_DirWalk(benchmark::State &state) {
	bench_scene_setup();
	TempFolder tmp("tarvo-bench-file-dialog");
	fill_listing_folder(tmp);
	DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	da->change_dir(tmp.str());
	const String pattern = "*.png";
	std::vector<String> shown;
	for (auto _ : state) {
		shown.clear();
		da->list_dir_begin();
		bool is_dir = false;
		for (String name = da->get_next(&is_dir); name != ""; name = da->get_next(&is_dir)) {
			if (!is_dir && !da->current_is_hidden() && name.matchn(pattern))
				shown.push_back(name);
		}
		benchmark::DoNotOptimize(shown.data());
	}
	state.SetItemsProcessed(state.iterations() * FILE_DIALOG_FILES);
	memdelete(da);
}
BENCHMARK(BM_FileDialogListing_DirWalk)->Unit(benchmark::kMillisecond);

} // namespace

/* Tree layout, drawing and hit tests over 10,001 expanded items (a root,
 * 100 groups of 99), beside plain walks of the same shape:
 * - one draw of the tree scrolled to its middle (theme cache, both scroll
 *   bars with the total height, the walk past the rows above, the visible
 *   rows with their guide lines and text) vs a recursive walk summing row
 *   heights and pushing one rectangle and one string record per visible
 *   cell into a vector;
 * - 10^4 hit tests at random rows (get_item_at_pos on a tree tall enough to
 *   show every row) vs a walk that finds the row by summed heights. */
namespace {

const int TREE_VIEW_GROUPS = 100;
const int TREE_VIEW_PER_GROUP = 99;
const int TREE_VIEW_HITS = 10000;

struct TreeViewBench {
	SceneTree *st = nullptr;
	Tree *t = nullptr;
	std::vector<TreeItem *> items;

	explicit TreeViewBench(const Size2 &p_size) {
		bench_scene_setup();
		st = memnew(SceneTree);
		st->init();
		st->get_root()->set_rect(Rect2(Point2(), p_size + Size2(10, 10)));
		t = memnew(Tree);
		t->set_size(p_size);
		st->get_root()->add_child(t);
		TreeItem *root = t->create_item();
		root->set_text(0, "root");
		items.push_back(root);
		for (int i = 0; i < TREE_VIEW_GROUPS; i++) {
			TreeItem *g = t->create_item(root);
			g->set_text(0, "group");
			items.push_back(g);
			for (int j = 0; j < TREE_VIEW_PER_GROUP; j++) {
				TreeItem *it = t->create_item(g);
				it->set_text(0, "item");
				items.push_back(it);
			}
		}
		MessageQueue::get_singleton()->flush();
	}
	~TreeViewBench() {
		memdelete(t);
		st->finish();
		memdelete(st);
	}
};

void BM_TreeDrawMiddle_Engine(benchmark::State &state) {
	TreeViewBench b(Size2(400, 300));
	b.t->get_v_scroll()->set_val(b.t->get_v_scroll()->get_max() / 2);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		b.t->update();
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * b.items.size());
}
BENCHMARK(BM_TreeDrawMiddle_Engine)->Unit(benchmark::kMicrosecond);

struct PlainViewNode {
	std::vector<PlainViewNode> children;
	std::string text;
};

struct PlainViewRecord {
	int kind; // 0 rectangle, 1 string
	float x, y, w, h;
	const std::string *text;
};

PlainViewNode plain_view_tree() {
	PlainViewNode root;
	root.text = "root";
	root.children.resize(TREE_VIEW_GROUPS);
	for (PlainViewNode &g : root.children) {
		g.text = "group";
		g.children.resize(TREE_VIEW_PER_GROUP);
		for (PlainViewNode &it : g.children)
			it.text = "item";
	}
	return root;
}

void plain_view_draw(const PlainViewNode &p_node, int p_x, int &r_y, int p_top, int p_bottom, int p_row_h, std::vector<PlainViewRecord> &r_out) {
	if (r_y + p_row_h > p_top && r_y < p_bottom) {
		r_out.push_back({ 0, float(p_x), float(r_y - p_top), 380.0f - p_x, float(p_row_h), nullptr });
		r_out.push_back({ 1, float(p_x), float(r_y - p_top), 0, 0, &p_node.text });
	}
	r_y += p_row_h;
	for (const PlainViewNode &c : p_node.children)
		plain_view_draw(c, p_x + 12, r_y, p_top, p_bottom, p_row_h, r_out);
}

void BM_TreeDrawMiddle_Plain(benchmark::State &state) {
	const PlainViewNode root = plain_view_tree();
	std::vector<PlainViewRecord> out;
	const int row_h = 22;
	const int total = (1 + TREE_VIEW_GROUPS * (1 + TREE_VIEW_PER_GROUP)) * row_h;
	for (auto _ : state) {
		out.clear();
		int y = 0;
		plain_view_draw(root, 0, y, total / 2, total / 2 + 300, row_h, out);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * (1 + TREE_VIEW_GROUPS * (1 + TREE_VIEW_PER_GROUP)));
}
BENCHMARK(BM_TreeDrawMiddle_Plain)->Unit(benchmark::kMicrosecond);

void BM_TreeHitRows_Engine(benchmark::State &state) {
	const int rows = 1 + TREE_VIEW_GROUPS * (1 + TREE_VIEW_PER_GROUP);
	TreeViewBench b(Size2(400, 30 * rows));
	b.t->update();
	MessageQueue::get_singleton()->flush();
	const int row_h = b.t->compute_item_height(b.items[0]) + b.t->get_constant("vseparation");
	const float top = b.t->get_stylebox("bg")->get_offset().y;
	uint32_t seed = 12345;
	int found = 0;
	for (auto _ : state) {
		for (int i = 0; i < TREE_VIEW_HITS; i++) {
			seed = seed * 1664525u + 1013904223u;
			const int row = int(seed % uint32_t(rows));
			found += b.t->get_item_at_pos(Point2(100, top + row * row_h + 1)) != nullptr;
		}
	}
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * TREE_VIEW_HITS);
}
BENCHMARK(BM_TreeHitRows_Engine)->Unit(benchmark::kMillisecond);

const PlainViewNode *plain_view_find(const PlainViewNode &p_node, int &r_y, int p_row_h) {
	if (r_y < p_row_h)
		return &p_node;
	r_y -= p_row_h;
	for (const PlainViewNode &c : p_node.children)
		if (const PlainViewNode *hit = plain_view_find(c, r_y, p_row_h))
			return hit;
	return nullptr;
}

void BM_TreeHitRows_Plain(benchmark::State &state) {
	const PlainViewNode root = plain_view_tree();
	const int rows = 1 + TREE_VIEW_GROUPS * (1 + TREE_VIEW_PER_GROUP);
	const int row_h = 22;
	uint32_t seed = 12345;
	int found = 0;
	for (auto _ : state) {
		for (int i = 0; i < TREE_VIEW_HITS; i++) {
			seed = seed * 1664525u + 1013904223u;
			int y = int(seed % uint32_t(rows)) * row_h + 1;
			found += plain_view_find(root, y, row_h) != nullptr;
		}
	}
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * TREE_VIEW_HITS);
}
BENCHMARK(BM_TreeHitRows_Plain)->Unit(benchmark::kMillisecond);

} // namespace

// The composite widgets' hot paths:
// - 10 seconds of 48,000 Hz stereo 16-bit audio fed through a VideoPlayer's
//   callback and ring in 1,024-frame chunks and mixed out at 44,100 Hz by
//   the software audio server (a driver stepped by hand), beside
//   libsamplerate's linear converter (src_process) on the same frames;
// - 10^4 ColorPicker::set_color calls in the tree with their full refresh,
//   beside setting the same values directly on the picker's child controls
//   and materials.

namespace {

const int VIDEO_SOURCE_RATE = 48000;
const int VIDEO_SECONDS = 10;
const int VIDEO_CHUNK = 1024;

std::vector<int16_t> video_sine_stereo(int p_frames) {
	std::vector<int16_t> v((size_t)p_frames * 2);
	for (int i = 0; i < p_frames; i++) {
		v[(size_t)i * 2] = (int16_t)std::lround(16000 * std::sin(2 * M_PI * 441 * (double)i / VIDEO_SOURCE_RATE));
		v[(size_t)i * 2 + 1] = (int16_t)std::lround(16000 * std::sin(2 * M_PI * 882 * (double)i / VIDEO_SOURCE_RATE));
	}
	return v;
}

/* Hands its callback to the benchmark, which feeds it. */
class BenchVideoPlayback : public VideoStreamPlayback {
	OBJ_TYPE(BenchVideoPlayback, VideoStreamPlayback);

public:
	AudioMixCallback callback = nullptr;
	void *userdata = nullptr;
	bool playing = false;
	void stop() override { playing = false; }
	void play() override { playing = true; }
	bool is_playing() const override { return playing; }
	void set_paused(bool) override {}
	bool is_paused(bool) const override { return false; }
	void set_loop(bool) override {}
	bool has_loop() const override { return false; }
	float get_length() const override { return VIDEO_SECONDS; }
	float get_pos() const override { return 0; }
	void seek_pos(float) override {}
	void set_audio_track(int) override {}
	Ref<Texture> get_texture() override { return Ref<Texture>(); }
	void update(float) override {}
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
		callback = p_callback;
		userdata = p_userdata;
	}
	int get_channels() const override { return 2; }
	int get_mix_rate() const override { return VIDEO_SOURCE_RATE; }
};

class BenchVideoStream : public VideoStream {
	OBJ_TYPE(BenchVideoStream, VideoStream);

public:
	Ref<BenchVideoPlayback> next;
	void set_audio_track(int) override {}
	Ref<VideoStreamPlayback> instance_playback() override { return next; }
};

void BM_VideoPlayerAudio_Engine(benchmark::State &state) {
	bench_scene_setup();
	ObjectTypeDB::register_type<BenchVideoPlayback>();
	ObjectTypeDB::register_type<BenchVideoStream>();
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	StepDriver driver;
	driver.set_singleton();
	SampleManagerMallocSW samples;
	AudioServerSW *server = memnew(AudioServerSW(&samples));
	server->set_stream_thread_enabled(false);
	server->init();
	{
		SceneTree tree;
		tree.init();
		VideoPlayer *player = memnew(VideoPlayer);
		tree.get_root()->add_child(player);
		Ref<BenchVideoStream> stream = memnew(BenchVideoStream);
		stream->next = Ref<BenchVideoPlayback>(memnew(BenchVideoPlayback));
		Ref<BenchVideoPlayback> playback = stream->next;
		player->set_stream(stream);
		player->play();
		const int in_frames = VIDEO_SOURCE_RATE * VIDEO_SECONDS;
		const std::vector<int16_t> input = video_sine_stereo(in_frames);
		std::vector<int32_t> out(4096 * 2);
		for (auto _ : state) {
			int fed = 0;
			while (fed < in_frames) {
				const int n = MIN(VIDEO_CHUNK, in_frames - fed);
				int taken = 0;
				while (taken < n) {
					const int got = playback->callback(playback->userdata, input.data() + (size_t)(fed + taken) * 2, n - taken);
					taken += got;
					if (got == 0) // full: mix some out
						driver.request(941, out.data());
				}
				fed += n;
				// The output frames that chunk makes at 44,100 Hz.
				server->step_stream_thread();
				driver.request(940, out.data());
			}
			benchmark::DoNotOptimize(out.data());
			player->stop();
			player->play();
		}
		state.SetItemsProcessed(state.iterations() * (int64_t)in_frames);
		tree.finish();
	}
	server->finish();
	memdelete(server);
	if (previous)
		previous->set_singleton();
}
BENCHMARK(BM_VideoPlayerAudio_Engine)->Unit(benchmark::kMillisecond);

void BM_VideoPlayerAudio_Libsamplerate(benchmark::State &state) {
	const int in_frames = VIDEO_SOURCE_RATE * VIDEO_SECONDS;
	const std::vector<int16_t> input16 = video_sine_stereo(in_frames);
	std::vector<float> input(input16.size());
	src_short_to_float_array(input16.data(), input.data(), (int)input16.size());
	const int out_frames = 44100 * VIDEO_SECONDS + 64;
	std::vector<float> out((size_t)out_frames * 2);
	int error = 0;
	SRC_STATE *src = src_new(SRC_LINEAR, 2, &error);
	for (auto _ : state) {
		src_reset(src);
		SRC_DATA data = {};
		data.data_in = input.data();
		data.input_frames = in_frames;
		data.data_out = out.data();
		data.output_frames = out_frames;
		data.src_ratio = 44100.0 / VIDEO_SOURCE_RATE;
		src_process(src, &data);
		benchmark::DoNotOptimize(out.data());
	}
	src_delete(src);
	state.SetItemsProcessed(state.iterations() * (int64_t)in_frames);
}
BENCHMARK(BM_VideoPlayerAudio_Libsamplerate)->Unit(benchmark::kMillisecond);

const int PICKER_ROUNDS = 10000;

Color picker_color(int p_i) {
	return Color((p_i % 256) / 255.0f, ((p_i * 7) % 256) / 255.0f, ((p_i * 13) % 256) / 255.0f, 1);
}

void BM_ColorPickerSetColor_Engine(benchmark::State &state) {
	bench_scene_setup();
	SceneTree tree;
	tree.init();
	ColorPicker *picker = memnew(ColorPicker);
	tree.get_root()->add_child(picker);
	MessageQueue::get_singleton()->flush();
	for (auto _ : state) {
		for (int i = 0; i < PICKER_ROUNDS; i++)
			picker->set_color(picker_color(i));
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * PICKER_ROUNDS);
	tree.finish();
}
BENCHMARK(BM_ColorPickerSetColor_Engine)->Unit(benchmark::kMillisecond);

/* The same writes straight onto the children: four slider values (their
 * receivers in the picker cut off), the text, the swatch redraw, seven
 * shader parameters on each material, the two marker redraws. */
void BM_ColorPickerSetColor_Direct(benchmark::State &state) {
	bench_scene_setup();
	SceneTree tree;
	tree.init();
	ColorPicker *picker = memnew(ColorPicker);
	tree.get_root()->add_child(picker);
	MessageQueue::get_singleton()->flush();
	const Ref<CanvasItemMaterial> materials[2] = { picker->get_square_material(), picker->get_strip_material() };
	Control *overlays[2] = { picker->get_sv_square()->get_child(0)->cast_to<Control>(), picker->get_hue_strip()->get_child(0)->cast_to<Control>() };
	// The picker's own handler would turn each slider write into a user change.
	for (int k = 0; k < 4; k++)
		picker->get_slider(k)->disconnect("value_changed", picker, "_value_changed");
	for (auto _ : state) {
		for (int i = 0; i < PICKER_ROUNDS; i++) {
			const Color c = picker_color(i);
			const float h = c.get_h(), s = c.get_s(), v = c.get_v();
			for (const Ref<CanvasItemMaterial> &m : materials) {
				CanvasItemMaterial *mat = const_cast<CanvasItemMaterial *>(m.ptr());
				mat->set_shader_param("R", c.r);
				mat->set_shader_param("G", c.g);
				mat->set_shader_param("B", c.b);
				mat->set_shader_param("H", h);
				mat->set_shader_param("S", s);
				mat->set_shader_param("V", v);
				mat->set_shader_param("A", c.a);
			}
			overlays[0]->update();
			overlays[1]->update();
			for (int k = 0; k < 4; k++)
				picker->get_slider(k)->set_val(c[k] * 255);
			picker->get_text_field()->set_text(c.to_html(false));
			picker->get_sample_frame()->update();
		}
		MessageQueue::get_singleton()->flush();
	}
	state.SetItemsProcessed(state.iterations() * PICKER_ROUNDS);
	tree.finish();
}
BENCHMARK(BM_ColorPickerSetColor_Direct)->Unit(benchmark::kMillisecond);

} // namespace

// The code editor's drawing: a 10,000-line source text with colouring,
// scrolled through every page with one recorded draw each, beside a plain
// per-row loop over the same characters of the same rows that looks every
// word up in the same keyword set and sums the same advances.

namespace {

constexpr int COLORED_LINES = 10000;

const char *const colored_keywords[] = { "func", "var", "return", "if", "else", "for", "while", "in", "and", "or", "not", "pass", "class", "extends", "self", "true", "false", "null" };

String colored_source() {
	String text;
	for (int i = 0; i < COLORED_LINES; i++) {
		if (i > 0)
			text += "\n";
		switch (i % 4) {
			case 0: text += "func value_" + itos(i) + "(a, b):"; break;
			case 1: text += "\tvar x = a.size() + 0x1F # note " + itos(i); break;
			case 2: text += "\tif x > 1.5 and not self.done: print(\"text\", x)"; break;
			default: text += "\treturn null if x else b.get(" + itos(i) + ")"; break;
		}
	}
	return text;
}

TextEdit *colored_editor(SceneTree *p_tree) {
	TextEdit *edit = memnew(TextEdit);
	p_tree->get_root()->add_child(edit);
	edit->set_size(Size2(800, 600));
	edit->set_syntax_coloring(true);
	for (const char *k : colored_keywords)
		edit->add_keyword_color(k, Color(0.9, 0.5, 0.2));
	edit->add_color_region("#", "", Color(0.5, 0.5, 0.5), true);
	edit->add_color_region("\"", "\"", Color(0.9, 0.9, 0.4));
	edit->set_text(colored_source());
	MessageQueue::get_singleton()->flush();
	return edit;
}

void BM_TextEditScrollColored_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	TextEdit *edit = colored_editor(tree);
	const int rows = edit->get_visible_rows();
	for (auto _ : state) {
		for (int first = 0; first < COLORED_LINES; first += rows) {
			edit->set_v_scroll(first);
			edit->update();
			MessageQueue::get_singleton()->flush();
		}
		benchmark::DoNotOptimize(edit->get_cursor_pos());
	}
	if (edit->get_first_visible_line() < COLORED_LINES - rows)
		state.SkipWithError("the view did not reach the end");
	state.SetItemsProcessed(state.iterations() * COLORED_LINES);
	close_tree(tree, edit);
}
BENCHMARK(BM_TextEditScrollColored_Engine)->Unit(benchmark::kMillisecond);

bool plain_word_char(char32_t c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* The plain row loop over the same text and font: every page's rows
 * measured glyph by glyph with a keyword look-up at each word start and,
 * with p_draw, each glyph drawn into one canvas item of the same server as
 * well (what the editor adds to the recording it cannot avoid). */
void plain_rows_scroll(benchmark::State &state, bool p_draw) {
	SceneTree *tree = start_tree();
	TextEdit *probe = colored_editor(tree);
	const int rows = probe->get_visible_rows();
	const Ref<Font> font = probe->get_font("font");
	memdelete(probe);
	const String source = colored_source();
	std::vector<std::u32string> lines;
	std::u32string line;
	for (int i = 0; i <= source.length(); i++) {
		const char32_t c = i < source.length() ? char32_t(source[i]) : U'\n';
		if (c == U'\n') {
			lines.push_back(line);
			line.clear();
		} else {
			line += c;
		}
	}
	std::vector<std::u32string> keyword_text;
	for (const char *k : colored_keywords)
		keyword_text.emplace_back(k, k + strlen(k));
	std::unordered_set<std::u32string_view> keywords;
	for (const std::u32string &k : keyword_text)
		keywords.insert(k);
	const int tab_w = std::max(1, int(font->get_char_size(' ').width * 4));
	VisualServer *vs = VisualServer::get_singleton();
	const RID item = p_draw ? vs->canvas_item_create() : RID();
	for (auto _ : state) {
		long sum = 0;
		int hits = 0;
		for (int first = 0; first < COLORED_LINES; first += rows) {
			if (p_draw)
				vs->canvas_item_clear(item);
			for (int r = 0; r < rows && first + r < COLORED_LINES; r++) {
				const std::u32string &s = lines[first + r];
				int x = 0;
				for (size_t j = 0; j < s.size(); j++) {
					const char32_t c = s[j];
					if (plain_word_char(c) && (j == 0 || !plain_word_char(s[j - 1]))) {
						size_t e = j;
						while (e < s.size() && plain_word_char(s[e]))
							e++;
						hits += int(keywords.count(std::u32string_view(s.data() + j, e - j)));
					}
					const char32_t next = j + 1 < s.size() ? s[j + 1] : 0;
					if (p_draw && c >= 32)
						font->draw_char(item, Point2(x, r * 18), CharType(c), CharType(next));
					x += c == U'\t' ? tab_w - x % tab_w : int(font->get_char_size(CharType(c), CharType(next)).width);
				}
				sum += x;
			}
		}
		benchmark::DoNotOptimize(sum);
		benchmark::DoNotOptimize(hits);
	}
	if (p_draw)
		vs->free(item);
	state.SetItemsProcessed(state.iterations() * COLORED_LINES);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
}

void BM_TextEditScrollColored_PlainRows(benchmark::State &state) {
	plain_rows_scroll(state, false);
}
BENCHMARK(BM_TextEditScrollColored_PlainRows)->Unit(benchmark::kMillisecond);

void BM_TextEditScrollColored_PlainRowsAndGlyphs(benchmark::State &state) {
	plain_rows_scroll(state, true);
}
BENCHMARK(BM_TextEditScrollColored_PlainRowsAndGlyphs)->Unit(benchmark::kMillisecond);

} // namespace

// The code editor's key handler: the same 10^4 keystrokes as
// BM_TextEditTypingUndo_Engine, each a key event through `_input_event`
// (scancode, unicode, the typed-character rule), then one undo.

namespace {

void BM_TextEditTypedBurst_InputEvent(benchmark::State &state) {
	bench_scene_setup();
	TextEdit *edit = memnew(TextEdit);
	InputEvent keys[26];
	for (int i = 0; i < 26; i++) {
		keys[i].type = InputEvent::KEY;
		keys[i].key.pressed = true;
		keys[i].key.scancode = uint32_t(KEY_A + i);
		keys[i].key.unicode = uint32_t('a' + i);
	}
	int length = 0;
	for (auto _ : state) {
		edit->set_text("");
		for (int i = 0; i < EDITOR_KEYS; i++)
			edit->_input_event(keys[i % 26]);
		length += edit->get_line(0).length();
		edit->undo();
		length += edit->get_line(0).length();
	}
	benchmark::DoNotOptimize(length);
	state.SetItemsProcessed(state.iterations() * EDITOR_KEYS);
	memdelete(edit);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_TextEditTypedBurst_InputEvent)->Unit(benchmark::kMicrosecond);

} // namespace

// The code editor's completion: 10,000 candidates filtered and ranked
// again at every one of 20 keystrokes typed and erased before the caret,
// beside a plain loop over a std::vector<std::u32string> with the same
// case-blind subsequence test and score and std::sort.

namespace {

constexpr int COMPLETION_CANDIDATES = 10000;

/* What the caret's word reads after each keystroke: typing and erasing,
 * never down to nothing and never a whole candidate. */
const char *const completion_typed[] = { "s", "se", "set", "set_", "set_c", "set_co", "set_c", "set_", "set_p", "set_po", "set_p", "set_", "set", "se", "s", "sh", "sho", "show", "sho", "sh" };

Vector<String> completion_candidates() {
	const char *const heads[] = { "get_", "set_", "is_", "has_", "show_", "make_", "_on_", "Set_", "sh_", "to_" };
	const char *const syllables[] = { "po", "co", "lor", "si", "ze", "pa", "th", "no", "de", "ra", "me", "tex", "ture", "sha", "der", "pos" };
	Vector<String> out;
	uint32_t seed = 12345;
	for (int i = 0; i < COMPLETION_CANDIDATES; i++) {
		seed = seed * 1103515245u + 12345u;
		String c = heads[(seed >> 16) % 10];
		const int parts = 2 + int((seed >> 8) % 3);
		for (int p = 0; p < parts; p++) {
			seed = seed * 1103515245u + 12345u;
			c += syllables[(seed >> 16) % 16];
		}
		out.push_back(c);
	}
	return out;
}

void BM_TextEditCompletionFilter_Engine(benchmark::State &state) {
	SceneTree *tree = start_tree();
	TextEdit *edit = memnew(TextEdit);
	tree->get_root()->add_child(edit);
	edit->set_size(Size2(800, 600));
	const Vector<String> candidates = completion_candidates();
	long options = 0;
	bool closed = false;
	for (auto _ : state) {
		String typed;
		for (const char *next : completion_typed) {
			const int n = int(strlen(next));
			if (n > typed.length()) {
				edit->insert_text_at_cursor(String::chr(CharType(next[n - 1])));
			} else {
				edit->_remove_text(0, n, 0, n + 1);
				edit->cursor_set_column(n);
			}
			typed = next;
			if (edit->is_completion_active())
				edit->_update_completion_candidates();
			else
				edit->code_complete(candidates);
			closed = closed || !edit->is_completion_active();
			options += edit->get_completion_options().size();
		}
		edit->_cancel_completion();
		edit->set_text("");
		edit->clear_undo_history();
	}
	benchmark::DoNotOptimize(options);
	if (closed)
		state.SkipWithError("the list closed while typing");
	state.SetItemsProcessed(state.iterations() * 20 * COMPLETION_CANDIDATES);
	close_tree(tree, edit);
}
BENCHMARK(BM_TextEditCompletionFilter_Engine)->Unit(benchmark::kMillisecond);

char32_t plain_lower(char32_t c) {
	return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

/* The shared-letter-pair score of two lower-case texts. */
float plain_similarity(const std::u32string &a, const std::u32string &b) {
	if (a == b)
		return 1.0f;
	const int ap = int(a.size()) - 1, bp = int(b.size()) - 1;
	if (ap < 1 || bp < 1)
		return 0.0f;
	int shared = 0;
	for (int i = 0; i < ap; i++)
		for (int j = 0; j < bp; j++)
			if (a[size_t(i)] == b[size_t(j)] && a[size_t(i) + 1] == b[size_t(j) + 1]) {
				shared++;
				break;
			}
	return float(shared * 2) / float(ap + bp);
}

void BM_TextEditCompletionFilter_PlainLoop(benchmark::State &state) {
	bench_scene_setup();
	const Vector<String> source = completion_candidates();
	std::vector<std::u32string> candidates;
	for (int i = 0; i < source.size(); i++)
		candidates.emplace_back(source[i].c_str(), source[i].c_str() + source[i].length());
	struct Match {
		float score;
		const std::u32string *text;
	};
	std::vector<Match> matches;
	std::u32string lower;
	long options = 0;
	for (auto _ : state) {
		for (const char *next : completion_typed) {
			std::u32string typed;
			for (const char *c = next; *c; c++)
				typed += plain_lower(char32_t(*c));
			matches.clear();
			for (const std::u32string &c : candidates) {
				if (c == typed)
					break;
				size_t j = 0;
				for (size_t i = 0; i < c.size() && j < typed.size(); i++)
					j += plain_lower(c[i]) == typed[j];
				if (j < typed.size())
					continue;
				lower.resize(c.size());
				std::transform(c.begin(), c.end(), lower.begin(), plain_lower);
				const float score = lower.compare(0, typed.size(), typed) == 0 ? 1.1f : plain_similarity(typed, lower);
				matches.push_back({ score, &c });
			}
			std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) { return a.score > b.score; });
			options += long(matches.size());
		}
	}
	benchmark::DoNotOptimize(options);
	state.SetItemsProcessed(state.iterations() * 20 * COMPLETION_CANDIDATES);
}
BENCHMARK(BM_TextEditCompletionFilter_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
