// Graph editor drawing and connection drags, each beside a plain loop:
// - drawing a graph of 200 nodes and 500 connections (every node laid out
//   again so its port cache is rebuilt, every curve baked adaptively, the
//   grid) through the message-queue flush, beside a loop that bakes the same
//   500 cubic curves by uniform subdivision into 512 segments each and
//   records the segments in a std::vector;
// - a connection drag of 100 motion events over that graph through the root
//   viewport, beside a linear scan of the same port positions in a
//   std::vector for each motion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/gui/graph_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"

namespace {

const int NODES = 200;
const int CONNECTIONS = 500;
const int MOTIONS = 100;
const int COLUMNS = 20;

// Scene shared by the four benchmarks; each builds its own copy before its timed loop, so setup is
// never measured. The pointers in nodes are borrowed: edit is their parent and frees them.
struct Graph {
	SceneTree *tree = nullptr;
	GraphEdit *edit = nullptr;
	std::vector<GraphNode *> nodes;
	std::vector<std::pair<int, int>> links; // (from node, to node), port 0 each

	Graph() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
		tree->get_root()->set_rect(Rect2(0, 0, 1600, 1200));
		edit = memnew(GraphEdit);
		edit->set_size(Size2(1600, 1200));
		Ref<Theme> theme = memnew(Theme);
		Ref<ImageTexture> port = memnew(ImageTexture);
		port->create(10, 10, Image::FORMAT_RGBA);
		theme->set_icon("port", "GraphNode", port);
		edit->set_theme(theme);
		tree->get_root()->add_child(edit);
		for (int i = 0; i < NODES; i++) {
			GraphNode *gn = memnew(GraphNode);
			gn->set_name("N" + itos(i));
			for (int r = 0; r < 2; r++) {
				Control *row = memnew(Control);
				row->set_custom_minimum_size(Size2(40, 16));
				gn->add_child(row);
			}
			// Both slots take input but only the first gives output, so a node has two input ports
			// and one output port, all of type 0. That is why connections always leave port 0 and
			// may enter port 0 or 1.
			gn->set_slot(0, true, 0, Color(1, 0, 0, 1), true, 0, Color(0, 1, 0, 1));
			gn->set_slot(1, true, 0, Color(1, 1, 0, 1), false, 0, Color(1, 1, 1, 1));
			edit->add_child(gn);
			gn->set_size(Size2(60, 50));
			// 200 nodes in 20 columns make 10 rows. The last node starts at (1520, 990), so the
			// whole grid fits the 1600 by 1200 editor without scrolling.
			gn->set_offset(Vector2((i % COLUMNS) * 80, (i / COLUMNS) * 110));
			nodes.push_back(gn);
		}
		// Distinct links spread over the graph: no two the same.
		for (int c = 0; c < CONNECTIONS; c++) {
			int from = c % NODES;
			// The c / NODES term keeps repeats of a source apart: c = 0, 200 and 400 all leave
			// node 0 but go to nodes 3, 4 and 5.
			int to = (c * 7 + c / NODES + 3) % NODES;
			edit->connect_node("N" + itos(from), 0, "N" + itos(to), c % 2);
			links.push_back({ from, to });
		}
		edit->set_scroll_ofs(Vector2());
		// Runs the deferred work queued by setup, so port positions are settled before a benchmark
		// reads them or starts its clock.
		for (int i = 0; i < 4; i++)
			MessageQueue::get_singleton()->flush();
	}
	~Graph() {
		// The editor goes first, taking its nodes with it while the tree still exists; only then
		// is the tree finished and freed.
		memdelete(edit);
		tree->finish();
		memdelete(tree);
	}
};

void BM_GraphDraw_Engine(benchmark::State &state) {
	Graph g;
	for (auto _ : state) {
		for (GraphNode *gn : g.nodes)
			gn->queue_sort();
		g.edit->update();
		g.edit->get_connections_layer()->update();
		g.edit->get_top_layer()->update();
		// The calls above only request work. The flush carries it out, so it has to stay inside
		// the timed loop.
		MessageQueue::get_singleton()->flush();
	}
	List<GraphEdit::Connection> conns;
	g.edit->get_connection_list(&conns);
	// A refused or dropped connection would make the per-connection rate below wrong, so the run
	// is reported as an error instead.
	if (conns.size() != CONNECTIONS)
		state.SkipWithError("connections were lost");
	state.SetItemsProcessed(state.iterations() * CONNECTIONS);
}
BENCHMARK(BM_GraphDraw_Engine)->Unit(benchmark::kMillisecond);

struct PlainLine {
	Vector2 from, to;
	Color color;
};

void BM_GraphDraw_UniformBake(benchmark::State &state) {
	Graph g;
	// The same end points and control distances as the editor's curves.
	struct Curve {
		// a and c are the end points; b and d are offsets from them, not absolute control points,
		// hence the sums a + b and c + d in the loop.
		Vector2 a, b, c, d;
	};
	std::vector<Curve> curves;
	List<GraphEdit::Connection> conns;
	g.edit->get_connection_list(&conns);
	for (const List<GraphEdit::Connection>::Element *e = conns.front(); e; e = e->next()) {
		GraphNode *from = g.edit->get_node(NodePath(String(e->get().from)))->cast_to<GraphNode>();
		GraphNode *to = g.edit->get_node(NodePath(String(e->get().to)))->cast_to<GraphNode>();
		Vector2 p0 = from->get_connection_output_pos(e->get().from_port) + from->get_offset();
		Vector2 p1 = to->get_connection_input_pos(e->get().to_port) + to->get_offset();
		float dx = p1.x - p0.x;
		// Control distance by horizontal gap: dx = 400 gives 200, dx = 100 gives the minimum 80,
		// dx = -40 gives 120, and dx = -400 gives 200. Both branches approach 80 at dx = 0, so the
		// shape does not jump there.
		float k = dx > 0 ? MAX(80.0f, dx * 0.5f) : MAX(MIN(80.0f - dx, 160.0f), -dx * 0.5f);
		curves.push_back({ p0, Vector2(k, 0), p1, Vector2(-k, 0) });
	}
	std::vector<PlainLine> recorded;
	// Room for all 256,000 segments. clear() keeps the capacity, so the timed loop never
	// reallocates.
	recorded.reserve(CONNECTIONS * 512);
	for (auto _ : state) {
		recorded.clear();
		for (const Curve &c : curves) {
			Vector2 prev = c.a;
			// Starts at 1 because prev already holds the point for t = 0. At s = 512, t is exactly
			// 1 and the curve ends on c.
			for (int s = 1; s <= 512; s++) {
				float t = s / 512.0f;
				float omt = 1.0f - t;
				Vector2 p = c.a * (omt * omt * omt) + (c.a + c.b) * (omt * omt * t * 3.0f) + (c.c + c.d) * (omt * t * t * 3.0f) + c.c * (t * t * t);
				recorded.push_back({ prev, p, Color(t, 0, 1 - t, 1) });
				prev = p;
			}
		}
		benchmark::DoNotOptimize(recorded.data());
	}
	state.SetItemsProcessed(state.iterations() * CONNECTIONS);
}
BENCHMARK(BM_GraphDraw_UniformBake)->Unit(benchmark::kMillisecond);

InputEvent mouse_button(const Vector2 &p_at, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.mouse_button.x = ev.mouse_button.global_x = p_at.x;
	ev.mouse_button.y = ev.mouse_button.global_y = p_at.y;
	ev.mouse_button.button_index = BUTTON_LEFT;
	ev.mouse_button.pressed = p_pressed;
	return ev;
}

InputEvent mouse_motion(const Vector2 &p_at) {
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	ev.mouse_motion.x = ev.mouse_motion.global_x = p_at.x;
	ev.mouse_motion.y = ev.mouse_motion.global_y = p_at.y;
	ev.mouse_motion.button_mask = 1;
	return ev;
}

/* The motion path: across the graph from the first node's output. */
std::vector<Vector2> drag_path(Graph &p_g, Vector2 &r_start) {
	GraphNode *first = p_g.nodes[0];
	// Also returned through r_start, since the press must land on this output port to begin a
	// connection drag.
	r_start = first->get_pos() + first->get_connection_output_pos(0);
	std::vector<Vector2> path;
	for (int m = 0; m < MOTIONS; m++)
		path.push_back(r_start + Vector2(m * 13.0f, m * 9.0f));
	return path;
}

void BM_ConnectionDrag_Engine(benchmark::State &state) {
	Graph g;
	Vector2 start;
	std::vector<Vector2> path = drag_path(g, start);
	const InputEvent press = mouse_button(start, true);
	const InputEvent release = mouse_button(path.back(), false);
	std::vector<InputEvent> motions;
	for (const Vector2 &p : path)
		motions.push_back(mouse_motion(p));
	for (auto _ : state) {
		g.tree->input_event(press);
		for (const InputEvent &ev : motions)
			g.tree->input_event(ev);
		g.tree->input_event(release);
		state.PauseTiming();
		if (g.edit->is_connection_dragging())
			state.SkipWithError("the drag did not end");
		// Deferred work queued by the drag runs with the clock stopped, so it is not measured and
		// does not pile up into later iterations.
		MessageQueue::get_singleton()->flush();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * MOTIONS);
}
BENCHMARK(BM_ConnectionDrag_Engine)->Unit(benchmark::kMicrosecond);

void BM_ConnectionDrag_LinearScan(benchmark::State &state) {
	Graph g;
	Vector2 start;
	std::vector<Vector2> path = drag_path(g, start);
	struct Port {
		Vector2 pos;
		int type;
		int node;
	};
	std::vector<Port> inputs;
	// Goes from last to first because later siblings are drawn on top, so the first match is the
	// frontmost node's port.
	for (int i = NODES - 1; i >= 0; i--) {
		GraphNode *gn = g.nodes[i];
		for (int j = 0; j < gn->get_connection_input_count(); j++)
			inputs.push_back({ gn->get_pos() + gn->get_connection_input_pos(j), gn->get_connection_input_type(j), i });
	}
	const float r = 10;
	int found = 0;
	for (auto _ : state) {
		for (const Vector2 &m : path) {
			for (const Port &p : inputs) {
				// Type 0 matches the dragged output. A hit ends the scan early, while a miss walks
				// all 400 inputs.
				if (p.type == 0 && p.pos.distance_to(m) < r) {
					found++;
					break;
				}
			}
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations() * MOTIONS);
}
BENCHMARK(BM_ConnectionDrag_LinearScan)->Unit(benchmark::kMicrosecond);

} // namespace
