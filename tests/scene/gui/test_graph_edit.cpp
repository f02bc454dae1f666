// GraphEdit: the connection list and its port-type rules, zoom, scrolling
// and snapping of graph-node children, connections to removed nodes dropped
// at the next draw, the grid and curves as recorded canvas commands (the
// curves against the Python reference baking in graph_curve_reference.py),
// and the gestures through the viewport's own dispatch: connection drags,
// pulling connections off, node drags with snapping, the rubber band with
// each modifier, the keys, and handlers that free nodes mid-gesture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/os/keyboard.h"
#include "scene/gui/spin_box.h"
#include "tests/scene/gui/graph_fixture.h"
#include "tests/support/model_ops.h"
#include "tests/support/peer_process.h"

namespace {

std::string source_file(const char *p_name) {
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string dir = env && *env ? env : ".";
	return dir + "/tests/scene/gui/" + p_name;
}

// Two nodes of one 20-high row each, 100 x 60: A at (20, 40) with an output
// of type 1, B at (220, 140) with an input of type 1 and an output of type 2.
const char *const two_nodes =
        "[kx_scene load_steps=1 format=1]\n\n"
        "[node name=\"Graph\" type=\"GraphEdit\"]\n\n"
        "margin/right = 400.0\nmargin/bottom = 300.0\n\n"
        "[node name=\"A\" type=\"GraphNode\" parent=\".\"]\n\n"
        "margin/right = 100.0\nmargin/bottom = 60.0\ntitle = \"A\"\n"
        "slot/0/right_enabled = true\nslot/0/right_type = 1\nslot/0/right_color = Color( 1, 0, 0, 1 )\n\n"
        "[node name=\"Row\" type=\"Control\" parent=\"A\"]\n\nrect/min_size = Vector2( 60, 20 )\n\n"
        "[node name=\"B\" type=\"GraphNode\" parent=\".\"]\n\n"
        "margin/right = 100.0\nmargin/bottom = 60.0\ntitle = \"B\"\n"
        "slot/0/left_enabled = true\nslot/0/left_type = 1\nslot/0/left_color = Color( 0, 0, 1, 1 )\n"
        "slot/0/right_enabled = true\nslot/0/right_type = 2\n\n"
        "[node name=\"Row\" type=\"Control\" parent=\"B\"]\n\nrect/min_size = Vector2( 60, 20 )\n";

/* Frees the selected graph nodes of its editor when a request arrives. */
class GraphNodeFreer : public Object {
	OBJ_TYPE(GraphNodeFreer, Object);

public:
	GraphEdit *edit = nullptr;
	int freed = 0;
	void _free_edit(const String &, int, const String &, int) {
		memdelete(edit);
		edit = nullptr;
	}
	void _free_selected() {
		for (int i = edit->get_child_count() - 1; i >= 0; i--) {
			GraphNode *gn = edit->get_child(i)->cast_to<GraphNode>();
			if (gn && gn->is_selected()) {
				memdelete(gn);
				freed++;
			}
		}
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_free_selected", &GraphNodeFreer::_free_selected);
		ObjectTypeDB::bind_method("_free_edit", &GraphNodeFreer::_free_edit);
	}
};

/* Draws the listed curves through the editor when it draws. */
class GraphCurveCanvas : public Control {
	OBJ_TYPE(GraphCurveCanvas, Control);

public:
	GraphEdit *edit = nullptr;
	std::vector<std::pair<Vector2, Vector2>> curves;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_DRAW)
			return;
		for (const auto &c : curves)
			edit->_draw_cos_line(this, c.first, c.second, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
	}
};

class GraphEditTest : public GraphTest {
protected:
	GraphEdit *edit = nullptr;
	GraphNode *a = nullptr;
	GraphNode *b = nullptr;

	void SetUp() override {
		GraphTest::SetUp();
		ObjectTypeDB::register_type<GraphNodeFreer>();
		ObjectTypeDB::register_type<GraphCurveCanvas>();
	}
	void load_two() {
		Node *scene = load_scene(two_nodes);
		ASSERT_NE(scene, nullptr);
		edit = scene->cast_to<GraphEdit>();
		ASSERT_NE(edit, nullptr);
		a = edit->get_node(NodePath("A"))->cast_to<GraphNode>();
		b = edit->get_node(NodePath("B"))->cast_to<GraphNode>();
		a->set_offset(Vector2(20, 40));
		b->set_offset(Vector2(220, 140));
		edit->set_scroll_ofs(Vector2(0, 0));
		settle();
		edit->grab_focus();
	}
	void TearDown() override {
		if (edit)
			memdelete(edit);
		GraphTest::TearDown();
	}
	// Port places in editor pixels.
	Vector2 a_out() { return a->get_pos() + a->get_connection_output_pos(0); }
	Vector2 b_in() { return b->get_pos() + b->get_connection_input_pos(0); }
	void press(const Vector2 &p, int p_button = BUTTON_LEFT, bool p_control = false, bool p_shift = false) {
		send(with_mods(probe_button(p.x, p.y, p_button, true), p_control, p_shift));
	}
	void release(const Vector2 &p, int p_button = BUTTON_LEFT) { send(probe_button(p.x, p.y, p_button, false)); }
	void move(const Vector2 &p, const Vector2 &p_rel = Vector2(), int p_mask = 1) { send(probe_motion(p.x, p.y, p_rel.x, p_rel.y, p_mask)); }
	void listen_all() {
		for (const char *sig : { "connection_request", "disconnection_request", "popup_request", "duplicate_nodes_request", "connection_to_empty", "delete_nodes_request", "_begin_node_move", "_end_node_move" })
			glog->listen(edit, sig);
		glog->listen(a, "dragged");
		glog->listen(b, "dragged");
	}
	/* Reference segments for one curve. */
	std::vector<std::vector<float>> reference(const std::vector<std::vector<float>> &p_rows) {
		std::string text;
		for (const auto &r : p_rows) {
			char buf[256];
			snprintf(buf, sizeof(buf), "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
			text += buf;
		}
		tmp->write("curves.txt", text);
		std::vector<std::vector<float>> out;
		for (const std::string &line : run_peer_merged({ "/usr/bin/python3", source_file("graph_curve_reference.py"), tmp->at("curves.txt") }).lines()) {
			std::istringstream in(line);
			std::vector<float> v;
			std::string w;
			while (in >> w)
				v.push_back(strtof(w.c_str(), nullptr));
			out.push_back(v);
		}
		return out;
	}
};

/* The top layer is raised above the children a frame adds by the flush that
 * follows, once however many came, and again in each later frame that adds
 * or removes one; an editor freed with its raise queued leaves nothing for
 * the flush. */
TEST_F(GraphEditTest, TheTopLayerRisesAboveEachFramesChildren) {
	ReportCapture reports;
	edit = memnew(GraphEdit);
	holder->add_child(edit);
	settle();
	auto top_is_last = [this] { return edit->get_child(edit->get_child_count() - 1) == edit->get_top_layer(); };
	ASSERT_TRUE(top_is_last());
	const struct {
		int add;
		bool remove_first_added;
	} frames[] = { { 1, false }, { 5, false }, { 0, true }, { 3, true } };
	std::vector<Control *> added;
	for (const auto &f : frames) {
		SCOPED_TRACE(f.add);
		for (int i = 0; i < f.add; i++) {
			Control *c = i % 2 ? memnew(Control) : memnew(GraphNode);
			edit->add_child(c);
			added.push_back(c);
		}
		if (f.remove_first_added) {
			memdelete(added.front());
			added.erase(added.begin());
			edit->move_child(edit->get_top_layer(), 0);
		}
		flush();
		EXPECT_TRUE(top_is_last());
	}
	edit->add_child(memnew(Control));
	memdelete(edit);
	edit = nullptr;
	flush();
	EXPECT_EQ(reports.texts(), std::vector<std::string>());
}

} // namespace

TEST_F(GraphEditTest, ConnectionListAndPortTypeRules) {
	edit = memnew(GraphEdit);
	holder->add_child(edit);
	EXPECT_EQ(edit->connect_node("A", 0, "B", 1), OK);
	EXPECT_EQ(edit->connect_node("C", 2, "A", 0), OK);
	EXPECT_EQ(edit->connect_node("A", 0, "B", 1), OK);
	EXPECT_TRUE(edit->is_node_connected("A", 0, "B", 1));
	EXPECT_FALSE(edit->is_node_connected("A", 0, "B", 0));
	Array list = edit->call("get_connection_list");
	ASSERT_EQ(list.size(), 2);
	Dictionary first = list[0], second = list[1];
	EXPECT_EQ(String(first["from"]), "A");
	EXPECT_EQ(int(first["from_port"]), 0);
	EXPECT_EQ(String(first["to"]), "B");
	EXPECT_EQ(int(first["to_port"]), 1);
	EXPECT_EQ(first["from"].get_type(), Variant::STRING);
	EXPECT_EQ(String(second["from"]), "C");
	edit->disconnect_node("A", 0, "B", 7); // no such connection: nothing
	edit->disconnect_node("A", 0, "B", 1);
	List<GraphEdit::Connection> conns;
	edit->get_connection_list(&conns);
	ASSERT_EQ(conns.size(), 1);
	EXPECT_EQ(String(conns.front()->get().from), "C");
	edit->clear_connections();
	edit->get_connection_list(&conns);
	EXPECT_EQ(conns.size(), 0);

	// Pairs are directional.
	edit->add_valid_connection_type(1, 2);
	EXPECT_TRUE(edit->is_valid_connection_type(1, 2));
	EXPECT_FALSE(edit->is_valid_connection_type(2, 1));
	edit->remove_valid_connection_type(1, 2);
	EXPECT_FALSE(edit->is_valid_connection_type(1, 2));
}

/* Connections made, unmade (several at once too) and cleared at random
 * among six names and four ports, some names graph nodes that come and go,
 * against a plain vector:
 * the list keeps its order, a look-up finds exactly what is listed, and a
 * draw drops the connections of names that are no graph node. */
TEST_F(GraphEditTest, ConnectionsMatchAPlainModel) {
	edit = memnew(GraphEdit);
	holder->add_child(edit);
	struct Link {
		std::string from, to;
		int from_port, to_port;
		bool operator==(const Link &p_o) const { return from == p_o.from && to == p_o.to && from_port == p_o.from_port && to_port == p_o.to_port; }
	};
	const char *names[] = { "A", "B", "C", "D", "E", "F" };
	// Held for the whole test: a name nothing else holds would be interned
	// afresh after its last connection went, which no stale entry matches.
	std::vector<StringName> held(std::begin(names), std::end(names));
	std::vector<Link> model;
	std::set<std::string> nodes;
	std::mt19937 rng(41);
	auto any_link = [&] {
		return Link{ names[rng() % 6], names[rng() % 6], int(rng() % 4), int(rng() % 4) };
	};
	auto connect = [&] {
		const Link l = any_link();
		EXPECT_EQ(edit->connect_node(l.from.c_str(), l.from_port, l.to.c_str(), l.to_port), OK);
		if (std::find(model.begin(), model.end(), l) == model.end())
			model.push_back(l);
	};
	auto disconnect = [&] {
		const Link l = model.empty() || rng() % 4 == 0 ? any_link() : model[rng() % model.size()];
		edit->disconnect_node(l.from.c_str(), l.from_port, l.to.c_str(), l.to_port);
		auto at = std::find(model.begin(), model.end(), l);
		if (at != model.end())
			model.erase(at);
	};
	const std::vector<ModelOp> ops = {
		{ "connect", 8, connect },
		{ "disconnect", 4, disconnect },
		// Several before the list is read again, which also makes again
		// connections just unmade.
		{ "a burst", 2, [&] {
		     for (int i = 0; i < 12; i++) {
			     const int what = int(rng() % 3);
			     if (what == 0) {
				     connect();
			     } else if (what == 1) {
				     disconnect();
			     } else if (!model.empty()) {
				     // Unmade and made again: it moves to the end.
				     const Link l = model[rng() % model.size()];
				     edit->disconnect_node(l.from.c_str(), l.from_port, l.to.c_str(), l.to_port);
				     edit->connect_node(l.from.c_str(), l.from_port, l.to.c_str(), l.to_port);
				     model.erase(std::find(model.begin(), model.end(), l));
				     model.push_back(l);
			     }
		     }
		 } },
		{ "clear", 1, [&] {
		     if (rng() % 4)
			     return;
		     edit->clear_connections();
		     model.clear();
		 } },
		{ "node comes or goes", 2, [&] {
		     const std::string name = names[rng() % 6];
		     if (nodes.count(name)) {
			     memdelete(edit->get_node(NodePath(name.c_str())));
			     nodes.erase(name);
		     } else {
			     GraphNode *gn = memnew(GraphNode);
			     gn->set_name(name.c_str());
			     edit->add_child(gn);
			     nodes.insert(name);
		     }
		 } },
		{ "draw", 2, [&] {
		     edit->get_connections_layer()->update();
		     flush();
		     std::vector<Link> kept;
		     for (const Link &l : model)
			     if (nodes.count(l.from) && nodes.count(l.to))
				     kept.push_back(l);
		     model.swap(kept);
		 } },
	};
	run_model_ops(rng, ops, 500, [&] {
		List<GraphEdit::Connection> listed;
		edit->get_connection_list(&listed);
		std::vector<Link> got;
		for (const List<GraphEdit::Connection>::Element *e = listed.front(); e; e = e->next()) {
			const GraphEdit::Connection &c = e->get();
			got.push_back({ String(c.from).utf8().get_data(), String(c.to).utf8().get_data(), c.from_port, c.to_port });
		}
		ASSERT_TRUE(got == model);
		for (const char *from : names)
			for (const char *to : names)
				for (int fp = 0; fp < 4; fp++)
					for (int tp = 0; tp < 4; tp++) {
						const bool listed_here = std::find(model.begin(), model.end(), Link{ from, to, fp, tp }) != model.end();
						ASSERT_EQ(edit->is_node_connected(from, fp, to, tp), listed_here) << from << fp << to << tp;
					}
	});
}

TEST_F(GraphEditTest, ZoomScrollRangesSnapAndChildPlacement) {
	ReportCapture reports;
	edit = memnew(GraphEdit);
	edit->set_size(Size2(400, 300));
	holder->add_child(edit);
	settle();
	// No nodes: the ranges are the editor's size on each side.
	EXPECT_EQ(edit->get_h_scroll()->get_min(), -400);
	EXPECT_EQ(edit->get_h_scroll()->get_max(), 400);
	EXPECT_EQ(edit->get_h_scroll()->get_page(), 400);
	EXPECT_EQ(edit->get_v_scroll()->get_min(), -300);
	EXPECT_EQ(edit->get_v_scroll()->get_max(), 300);
	EXPECT_TRUE(edit->get_h_scroll()->is_visible());
	EXPECT_TRUE(edit->get_v_scroll()->is_visible());

	const struct {
		float set;
		float want;
		bool minus_disabled, plus_disabled;
	} zooms[] = {
		{ 10, 1.728f, false, true },
		{ 0, float(1.0 / 1.728), true, false },
		{ 1.1f, 1.1f, false, false },
	};
	for (const auto &z : zooms) {
		SCOPED_TRACE(z.set);
		edit->set_zoom(z.set);
		EXPECT_FLOAT_EQ(edit->get_zoom(), z.want);
		EXPECT_EQ(edit->get_zoom_minus_button()->is_disabled(), z.minus_disabled);
		EXPECT_EQ(edit->get_zoom_plus_button()->is_disabled(), z.plus_disabled);
	}
	edit->set_zoom(1);
	for (int i = 0; i < 4; i++)
		edit->_zoom_plus();
	EXPECT_FLOAT_EQ(edit->get_zoom(), 1.728f);
	edit->_zoom_reset();
	EXPECT_EQ(edit->get_zoom(), 1);

	// Children: placed at offset x zoom - scroll, scaled by the zoom, once.
	GraphNode *gn = memnew(GraphNode);
	edit->add_child(gn);
	gn->set_offset(Vector2(100, 50));
	settle(); // the ranges follow the node at the next top-layer draw
	edit->set_scroll_ofs(Vector2(30, 20));
	settle();
	EXPECT_EQ(gn->get_pos(), Vector2(70, 30));
	EXPECT_EQ(edit->get_connections_layer()->get_pos(), Vector2(-30, -20));
	// Zooming keeps the graph point under the view centre.
	const Vector2 centre = (edit->get_scroll_ofs() + Vector2(200, 150)) / 1;
	edit->set_zoom(1.2f);
	settle();
	EXPECT_EQ(gn->get_scale(), Vector2(1.2f, 1.2f));
	Vector2 now = (edit->get_scroll_ofs() + Vector2(200, 150)) / 1.2f;
	EXPECT_NEAR(now.x, centre.x, 1e-3);
	EXPECT_NEAR(now.y, centre.y, 1e-3);
	EXPECT_NEAR(gn->get_pos().x, 100 * 1.2f - edit->get_scroll_ofs().x, 1e-3);

	// Scrolling by code emits nothing; moving a bar does.
	glog->listen(edit, "scroll_offset_changed");
	edit->set_scroll_ofs(Vector2(10, 10));
	EXPECT_TRUE(glog->entries.empty());
	edit->get_h_scroll()->set_val(25);
	ASSERT_EQ(glog->names(), std::vector<std::string>{ "scroll_offset_changed" });
	EXPECT_EQ(Vector2(glog->entries[0].args[0]), Vector2(25, 10));

	// Snapping.
	EXPECT_TRUE(edit->is_using_snap());
	EXPECT_EQ(edit->get_snap(), 20);
	edit->set_snap(3);
	EXPECT_EQ(edit->get_snap(), 20);
	EXPECT_EQ(count_reports(reports, "p_snap<5"), 1);
	edit->set_snap(500);
	EXPECT_EQ(edit->get_snap(), 100);
	// The snap distance is a spin box, the zoom bar's last child: its text
	// follows the snap and a typed number sets it.
	Node *zoom_bar = edit->get_zoom_minus_button()->get_parent();
	SpinBox *snap_box = zoom_bar->get_child(zoom_bar->get_child_count() - 1)->cast_to<SpinBox>();
	ASSERT_NE(snap_box, nullptr);
	EXPECT_EQ(snap_box->get_line_edit()->get_text(), String("100"));
	edit->set_snap(20);
	EXPECT_EQ(snap_box->get_line_edit()->get_text(), String("20"));
	snap_box->get_line_edit()->set_text("35");
	snap_box->_text_entered(snap_box->get_line_edit()->get_text());
	EXPECT_EQ(edit->get_snap(), 35);
	snap_box->_text_entered("2");
	EXPECT_EQ(edit->get_snap(), 5);
	EXPECT_EQ(snap_box->get_line_edit()->get_text(), String("5"));
	edit->set_use_snap(false);
	EXPECT_FALSE(edit->is_using_snap());

	// A removed node no longer redraws the editor on its moves.
	edit->remove_child(gn);
	EXPECT_FALSE(gn->is_connected("offset_changed", edit, "_graph_node_moved"));
	EXPECT_TRUE(gn->is_connected("item_rect_changed", edit->get_connections_layer(), "update"));
	memdelete(gn);
}

TEST_F(GraphEditTest, GridAndConnectionCurvesAsRecordedCommands) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	edit->connect_node("A", 0, "B", 0);
	edit->connect_node("A", 0, "Gone", 0);
	redraw(edit);
	redraw(edit->get_connections_layer());

	// The removed target's connection went at the draw, silently.
	List<GraphEdit::Connection> conns;
	edit->get_connection_list(&conns);
	EXPECT_EQ(conns.size(), 1);

	// Grid: at scroll 0, snap 20 and zoom 1, 21 vertical lines at x = 0..400 and
	// 16 horizontal at y = 0..300; every tenth one major.
	edit->update();
	settle();
	std::vector<GraphLine> grid = lines_of(edit->get_canvas_item());
	ASSERT_EQ(grid.size(), 21u + 16u);
	const Color minor = edit->get_color("grid_minor"), major = edit->get_color("grid_major");
	for (int i = 0; i < 21; i++) {
		EXPECT_EQ(grid[i].from, Vector2(i * 20, 0));
		EXPECT_EQ(grid[i].to, Vector2(i * 20, 300));
		EXPECT_EQ(grid[i].color, i % 10 == 0 ? major : minor) << i;
		EXPECT_EQ(grid[i].width, 1);
		EXPECT_FALSE(grid[i].antialiased);
	}
	EXPECT_EQ(grid[21 + 15].from, Vector2(0, 300));
	// Scrolled by 30: the first line is at graph 20, only lines inside the view.
	edit->set_scroll_ofs(Vector2(30, 0));
	redraw(edit);
	grid = lines_of(edit->get_canvas_item());
	ASSERT_EQ(grid.size(), 21u + 16u);
	EXPECT_EQ(grid[0].from, Vector2(-10, 0));
	EXPECT_EQ(grid[20].from, Vector2(390, 0));
	edit->set_scroll_ofs(Vector2(0, 0));
	settle();

	// The connection from A's output to B's input, as the reference bakes it.
	redraw(edit->get_connections_layer());
	std::vector<GraphLine> curve = lines_of(edit->get_connections_layer()->get_canvas_item());
	const Vector2 from = a->get_connection_output_pos(0) + Vector2(20, 40);
	const Vector2 to = b->get_connection_input_pos(0) + Vector2(220, 140);
	std::vector<std::vector<float>> ref = reference({ { from.x, from.y, to.x, to.y, 1, 80, 160 } });
	ASSERT_EQ(ref.size(), 1u);
	ASSERT_EQ(int(ref[0][0]), int(curve.size()));
	for (size_t k = 0; k < curve.size(); k++) {
		EXPECT_EQ(curve[k].from, Vector2(ref[0][1 + 4 * k], ref[0][2 + 4 * k])) << k;
		EXPECT_EQ(curve[k].to, Vector2(ref[0][3 + 4 * k], ref[0][4 + 4 * k])) << k;
		EXPECT_EQ(curve[k].width, 2);
		EXPECT_TRUE(curve[k].antialiased);
	}
	ASSERT_FALSE(curve.empty());
	EXPECT_EQ(curve.front().from, from);
	EXPECT_EQ(curve.back().to, to);
	// Fading from the output's red to the input's blue.
	EXPECT_GT(curve.front().color.r, 0.9f);
	EXPECT_GT(curve.back().color.b, 0.9f);

	// The nodes draw their frames and ports; the editor its background and clip.
	bool clip = false;
	for (const auto &c : s->visual.rec.calls)
		clip |= c.name == "canvas_item_set_clip" && RID(c.args[0]) == edit->get_canvas_item() && bool(c.args[1]);
	redraw(edit);
	for (const auto &c : s->visual.rec.calls)
		clip |= c.name == "canvas_item_set_clip" && RID(c.args[0]) == edit->get_canvas_item() && bool(c.args[1]);
	EXPECT_TRUE(clip);
}

TEST_F(GraphEditTest, CurvesMatchThePythonReferenceBaking) {
	edit = memnew(GraphEdit);
	holder->add_child(edit);
	GraphCurveCanvas *canvas = memnew(GraphCurveCanvas);
	canvas->edit = edit;
	holder->add_child(canvas);
	const struct Row {
		const char *what;
		Vector2 from, to;
		float zoom;
	} rows[] = {
		{ "straight, dx > 0", Vector2(10, 50), Vector2(300, 50), 1 },
		{ "bent forwards", Vector2(10, 20), Vector2(200, 250), 1 },
		{ "backwards", Vector2(300, 20), Vector2(40, 200), 1 },
		{ "straight above", Vector2(100, 20), Vector2(100, 200), 1 },
		{ "zoomed", Vector2(12.5f, 33.25f), Vector2(180.75f, 90.5f), 1.728f },
		{ "zero length", Vector2(50, 50), Vector2(50, 50), 1 },
		{ "tiny step", Vector2(50, 50), Vector2(50.001f, 50), 1 },
	};
	std::vector<std::vector<float>> input;
	for (const Row &r : rows)
		input.push_back({ r.from.x, r.from.y, r.to.x, r.to.y, r.zoom, 80, 160 });
	std::vector<std::vector<float>> ref = reference(input);
	ASSERT_EQ(ref.size(), sizeof(rows) / sizeof(rows[0])) << (ref.empty() ? std::vector<float>() : ref[0]).size();
	for (size_t i = 0; i < ref.size(); i++) {
		const Row &r = rows[i];
		SCOPED_TRACE(r.what);
		edit->set_zoom(r.zoom);
		canvas->curves = { { r.from, r.to } };
		redraw(canvas);
		std::vector<GraphLine> got = lines_of(canvas->get_canvas_item());
		ASSERT_EQ(int(ref[i][0]), int(got.size()));
		EXPECT_GE(got.size(), 8u);
		EXPECT_LE(got.size(), 512u);
		if (i == 0) {
			EXPECT_EQ(got.size(), 8u);
		}
		for (size_t k = 0; k < got.size(); k++) {
			EXPECT_EQ(got[k].from, Vector2(ref[i][1 + 4 * k], ref[i][2 + 4 * k])) << k;
			EXPECT_EQ(got[k].to, Vector2(ref[i][3 + 4 * k], ref[i][4 + 4 * k])) << k;
		}
	}
	memdelete(canvas);
}

TEST_F(GraphEditTest, ConnectionDragsThroughTheViewport) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	listen_all();
	const Vector2 away(300, 20);

	// Output to input, then input to output: the same request.
	for (bool from_output : { true, false }) {
		SCOPED_TRACE(from_output ? "from the output" : "from the input");
		glog->entries.clear();
		press(from_output ? a_out() : b_in());
		EXPECT_TRUE(edit->is_connection_dragging());
		move(from_output ? b_in() + Vector2(3, 2) : a_out() + Vector2(-2, 3));
		// The curve's end snaps to the target and brightens.
		redraw(edit->get_top_layer());
		std::vector<GraphLine> drawn = lines_of(edit->get_top_layer()->get_canvas_item());
		ASSERT_FALSE(drawn.empty());
		EXPECT_EQ(drawn.front().from, a_out());
		EXPECT_EQ(drawn.back().to, b_in());
		const Color base = from_output ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1);
		EXPECT_FLOAT_EQ(drawn.front().color.r, base.r + 0.4f);
		EXPECT_FLOAT_EQ(drawn.front().color.b, base.b + 0.4f);
		EXPECT_FLOAT_EQ(drawn.front().color.a, 1);
		release(from_output ? b_in() : a_out());
		EXPECT_FALSE(edit->is_connection_dragging());
		ASSERT_EQ(glog->names(), std::vector<std::string>{ "connection_request" });
		const auto &args = glog->entries[0].args;
		EXPECT_EQ(String(args[0]), "A");
		EXPECT_EQ(int(args[1]), 0);
		EXPECT_EQ(String(args[2]), "B");
		EXPECT_EQ(int(args[3]), 0);
	}

	// Dropped away from any port: only a drag from an output reports it.
	glog->entries.clear();
	press(a_out());
	move(away);
	release(away);
	ASSERT_EQ(glog->names(), std::vector<std::string>{ "connection_to_empty" });
	EXPECT_EQ(String(glog->entries[0].args[0]), "A");
	EXPECT_EQ(Vector2(glog->entries[0].args[2]), away);
	glog->entries.clear();
	press(b_in());
	move(away);
	release(away);
	EXPECT_TRUE(glog->entries.empty());

	// B's type-2 output does not take A's type-1 output side either way, but a
	// valid pair lets a type-1 input take a drag from a type-2 output.
	const Vector2 b_out = b->get_pos() + b->get_connection_output_pos(0);
	press(b_out);
	move(b_in());
	release(b_in());
	EXPECT_EQ(glog->names(), std::vector<std::string>{ "connection_to_empty" }) << "a node's own input of another type";
	glog->entries.clear();
	edit->add_valid_connection_type(1, 2);
	press(b_out);
	move(b_in());
	release(b_in());
	ASSERT_EQ(glog->names(), std::vector<std::string>{ "connection_request" });
	EXPECT_EQ(String(glog->entries[0].args[0]), "B");
	EXPECT_EQ(String(glog->entries[0].args[2]), "B");

	// A right press ends the drag; the release then says nothing.
	glog->entries.clear();
	press(a_out());
	move(b_in());
	press(b_in(), BUTTON_RIGHT);
	EXPECT_FALSE(edit->is_connection_dragging());
	release(b_in(), BUTTON_RIGHT);
	release(b_in());
	EXPECT_TRUE(glog->entries.empty());

	// The grab radius is the port icon's width, strictly.
	const struct {
		float dx;
		bool drags;
	} radius[] = { { 9, true }, { 10, false } };
	for (const auto &r : radius) {
		SCOPED_TRACE(r.dx);
		EXPECT_EQ(edit->_filter_input(a_out() + Vector2(r.dx, 0)), r.drags);
	}
}

TEST_F(GraphEditTest, PullingConnectionsOffTheirPorts) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	listen_all();
	edit->connect_node("A", 0, "B", 0);
	settle();

	struct Row {
		const char *what;
		bool left_type, right_all;
		bool from_output;
	} rows[] = {
		{ "output of a left-disconnect type", true, false, true },
		{ "any input with right disconnects", false, true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		glog->entries.clear();
		if (row.left_type)
			edit->add_valid_left_disconnect_type(1);
		edit->set_right_disconnects(row.right_all);
		press(row.from_output ? a_out() : b_in());
		ASSERT_EQ(glog->names(), std::vector<std::string>{ "disconnection_request" });
		EXPECT_EQ(String(glog->entries[0].args[0]), "A");
		EXPECT_EQ(String(glog->entries[0].args[2]), "B");
		// The connection stays until the owner disconnects it; the drag holds the far end.
		EXPECT_TRUE(edit->is_node_connected("A", 0, "B", 0));
		EXPECT_TRUE(edit->is_connection_dragging());
		move(Vector2(300, 20));
		release(Vector2(300, 20));
		EXPECT_EQ(glog->names(), std::vector<std::string>{ "disconnection_request" }) << "no drop signal after a pull";
		edit->remove_valid_left_disconnect_type(1);
	}
	// Without a rule a press on the connected output starts a new drag.
	edit->set_right_disconnects(false);
	glog->entries.clear();
	press(a_out());
	EXPECT_TRUE(glog->entries.empty());
	release(a_out());
}

TEST_F(GraphEditTest, NodeDragsSnapSelectAndSignalInOrder) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	listen_all();
	glog->listen(edit, "node_selected");

	// A plain press selects A alone and raises it; a drag by (31, 9) snaps.
	const Vector2 in_a = a->get_pos() + Vector2(50, 45);
	b->set_selected(true);
	press(in_a);
	EXPECT_TRUE(a->is_selected());
	EXPECT_FALSE(b->is_selected());
	EXPECT_EQ(edit->get_child(edit->get_child_count() - 2), a) << "raised below the top layer";
	EXPECT_EQ(edit->get_child(edit->get_child_count() - 1), edit->get_top_layer());
	move(in_a + Vector2(31, 9));
	EXPECT_EQ(a->get_offset(), Vector2(60, 40));
	release(in_a + Vector2(31, 9));
	EXPECT_EQ(glog->names(), (std::vector<std::string>{ "node_selected", "_begin_node_move", "dragged", "_end_node_move" }));
	EXPECT_EQ(Vector2(glog->entries[2].args[0]), Vector2(20, 40));
	EXPECT_EQ(Vector2(glog->entries[2].args[1]), Vector2(60, 40));
	settle();

	// Two selected nodes move together: one "dragged" each.
	edit->set_use_snap(false);
	glog->entries.clear();
	const Vector2 in_b = b->get_pos() + Vector2(50, 45);
	keys->held.insert(KEY_CONTROL);
	press(in_b, BUTTON_LEFT, true);
	keys->held.clear();
	EXPECT_TRUE(a->is_selected() && b->is_selected());
	move(in_b + Vector2(5, 7));
	release(in_b + Vector2(5, 7));
	EXPECT_EQ(glog->names(), (std::vector<std::string>{ "node_selected", "_begin_node_move", "dragged", "dragged", "_end_node_move" }));
	EXPECT_EQ(a->get_offset(), Vector2(65, 47));
	EXPECT_EQ(b->get_offset(), Vector2(225, 147));
	settle();

	// A control-click without motion on a selected node unselects it, quietly.
	glog->entries.clear();
	keys->held.insert(KEY_CONTROL);
	const Vector2 in_b2 = b->get_pos() + Vector2(50, 45);
	press(in_b2, BUTTON_LEFT, true);
	release(in_b2);
	keys->held.clear();
	EXPECT_FALSE(b->is_selected());
	EXPECT_TRUE(a->is_selected());
	EXPECT_EQ(glog->names(), std::vector<std::string>{ "node_selected" });
}

TEST_F(GraphEditTest, RubberBandByModifierAndCancel) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	// The band from (130, 110) to (15, 50) overlaps A (20..120, 40..100) only;
	// the zoom bar holds the top-left corner.
	const Vector2 from(130, 110), to(15, 50);
	struct Row {
		const char *what;
		bool control, shift;
		bool a_before, b_before;
		bool a_after, b_after;
	} rows[] = {
		{ "neither: the band alone", false, false, false, true, true, false },
		{ "control: added to the selection", true, false, false, true, true, true },
		{ "shift: taken out of the selection", false, true, true, true, false, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		a->set_selected(row.a_before);
		b->set_selected(row.b_before);
		press(from, BUTTON_LEFT, row.control, row.shift);
		EXPECT_TRUE(edit->is_box_selecting());
		move(to);
		EXPECT_EQ(a->is_selected(), row.a_after);
		EXPECT_EQ(b->is_selected(), row.b_after);
		// Back out of the overlap: the state from before the band.
		move(Vector2(128, 108));
		EXPECT_EQ(a->is_selected(), row.control || row.shift ? row.a_before : false);
		move(to);
		release(to);
		EXPECT_FALSE(edit->is_box_selecting());
		EXPECT_EQ(a->is_selected(), row.a_after);
		EXPECT_EQ(b->is_selected(), row.b_after);
	}
	// Touching edges do not overlap: the band up to A's left edge misses it.
	a->set_selected(false);
	press(Vector2(5, 130));
	move(Vector2(20, 110));
	EXPECT_FALSE(a->is_selected());
	// A right press cancels the band and restores the selection.
	release(Vector2(20, 110));
	a->set_selected(false);
	b->set_selected(true);
	press(from, BUTTON_LEFT, true);
	move(to);
	EXPECT_TRUE(a->is_selected());
	listen_all();
	press(to, BUTTON_RIGHT);
	EXPECT_FALSE(edit->is_box_selecting());
	EXPECT_FALSE(a->is_selected());
	EXPECT_TRUE(b->is_selected());
	EXPECT_TRUE(glog->entries.empty()) << "a cancel is not a popup request";
	release(to, BUTTON_RIGHT);
	release(to);
	// With nothing to cancel, a right press asks for the popup at its global place.
	press(Vector2(333, 222), BUTTON_RIGHT);
	ASSERT_EQ(glog->names(), std::vector<std::string>{ "popup_request" });
	EXPECT_EQ(Vector2(glog->entries[0].args[0]), Vector2(333, 222));
	release(Vector2(333, 222), BUTTON_RIGHT);
}

TEST_F(GraphEditTest, KeysAndHandlersThatFreeNodesMidBand) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	listen_all();
	InputEvent dup = probe_key(KEY_D);
	dup.key.mod.control = true;
	send(dup);
	send(probe_key(KEY_D)); // without control: nothing
	send(probe_key(KEY_DELETE));
	EXPECT_EQ(glog->names(), (std::vector<std::string>{ "duplicate_nodes_request", "delete_nodes_request" }));

	// A delete handler frees the selected nodes while a band runs with both
	// in its prior selection; the next motion and the cancel find them gone.
	GraphNodeFreer *freer = memnew(GraphNodeFreer);
	freer->edit = edit;
	edit->connect("delete_nodes_request", freer, "_free_selected");
	a->set_selected(true);
	b->set_selected(true);
	press(Vector2(300, 20), BUTTON_LEFT, true);
	move(Vector2(310, 30));
	send(probe_key(KEY_DELETE));
	EXPECT_EQ(freer->freed, 2);
	move(Vector2(320, 40));
	press(Vector2(320, 40), BUTTON_RIGHT);
	EXPECT_FALSE(edit->is_box_selecting());
	release(Vector2(320, 40), BUTTON_RIGHT);
	release(Vector2(320, 40));
	memdelete(freer);
}

TEST_F(GraphEditTest, ConnectionRequestHandlerThatFreesTheEditor) {
	load_two();
	ASSERT_FALSE(HasFatalFailure());
	GraphNodeFreer *freer = memnew(GraphNodeFreer);
	freer->edit = edit;
	edit->connect("connection_request", freer, "_free_edit");
	press(a_out());
	move(b_in());
	release(b_in());
	EXPECT_EQ(freer->edit, nullptr);
	edit = nullptr; // freed by the handler
	settle();
	memdelete(freer);
}
