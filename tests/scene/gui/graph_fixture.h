/* What the graph control tests share: a project folder for scene text, the
 * graph loaded from it into the 400 x 300 root, an input whose control and
 * space keys the test holds, a signal log of (name, arguments) and the
 * recorded lines drawn on one canvas item. */
#ifndef GRAPH_FIXTURE_H
#define GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/theme.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

/* How many reports carry p_text. */
inline int count_reports(const ReportCapture &p_reports, const char *p_text) {
	int n = 0;
	for (const Report &r : p_reports.reports)
		n += (r.error + r.explanation).find(p_text) != std::string::npos;
	return n;
}

class GraphKeysInput : public ProbeInput {
public:
	std::set<int> held;
	bool is_key_pressed(int p_key) const override { return held.count(p_key) > 0; }
};

/* Records each connected signal with its arguments. */
class GraphSignalLog : public Object {
	OBJ_TYPE(GraphSignalLog, Object);

public:
	struct Entry {
		std::string name;
		std::vector<Variant> args;
	};
	std::vector<Entry> entries;

	Variant _on(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		Entry e;
		e.name = String(*p_args[p_argcount - 1]).utf8().get_data();
		for (int i = 0; i < p_argcount - 1; i++)
			e.args.push_back(*p_args[i]);
		entries.push_back(e);
		return Variant();
	}
	void listen(Object *p_from, const char *p_signal) {
		Vector<Variant> binds;
		binds.push_back(String(p_signal));
		p_from->connect(p_signal, this, "_on", binds);
	}
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const Entry &e : entries)
			out.push_back(e.name);
		return out;
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "_on";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_on", &GraphSignalLog::_on, mi);
	}
};

struct GraphLine {
	Vector2 from, to;
	Color color;
	float width;
	bool antialiased;
};

class GraphTest : public ControlTest {
protected:
	GraphKeysInput *keys = nullptr;
	std::unique_ptr<TempFolder> tmp;
	std::unique_ptr<TestGlobals> globals;
	GraphSignalLog *glog = nullptr;
	Control *holder = nullptr; // under the root, carries the sized icons

	static Ref<ImageTexture> texture(int p_w, int p_h) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(p_w, p_h, Image::FORMAT_RGBA);
		return t;
	}

	void SetUp() override {
		ControlTest::SetUp();
		memdelete(input);
		keys = memnew(GraphKeysInput);
		input = keys;
		ObjectTypeDB::register_type<GraphSignalLog>();
		glog = memnew(GraphSignalLog);
		tmp.reset(new TempFolder("tarvo-graph"));
		tmp->make_dir("project");
		globals.reset(new TestGlobals(tmp->str("project")));
		// Icons of known sizes: ports 10 wide (the grab radius), the close
		// icon 12, the resize handle 16.
		Ref<Theme> theme = memnew(Theme);
		theme->set_icon("port", "GraphNode", texture(10, 10));
		theme->set_icon("close", "GraphNode", texture(12, 12));
		theme->set_icon("resizer", "GraphNode", texture(16, 16));
		holder = plain(root(), Rect2(0, 0, 400, 300), "Holder");
		holder->set_ignore_mouse(true);
		holder->set_stop_mouse(false);
		holder->set_theme(theme);
	}
	void TearDown() override {
		memdelete(glog);
		globals.reset();
		tmp.reset();
		ControlTest::TearDown();
	}
	/* Loads scene text from the project and adds it to the root. */
	Node *load_scene(const std::string &p_text, const char *p_name = "graph.tscn") {
		tmp->write(std::string("project/") + p_name, p_text);
		Ref<PackedScene> packed = ResourceLoader::load(String("res://") + p_name, "", true);
		if (!packed.is_valid())
			return nullptr;
		Node *scene = packed->instance(false);
		if (scene)
			holder->add_child(scene);
		settle();
		return scene;
	}
	void settle() {
		for (int i = 0; i < 4; i++)
			flush();
	}
	/* The lines recorded on p_item since the last clear. */
	std::vector<GraphLine> lines_of(RID p_item) {
		std::vector<GraphLine> out;
		for (const auto &c : s->visual.rec.calls) {
			if (c.name != "canvas_item_add_line" || RID(c.args[0]) != p_item)
				continue;
			out.push_back({ c.args[1], c.args[2], c.args[3], c.args[4], c.args[5] });
		}
		return out;
	}
	/* Forgets what was drawn, marks p_item for redrawing and draws it again. */
	void redraw(CanvasItem *p_item) {
		settle();
		s->clear_calls();
		p_item->update();
		settle();
	}
	static InputEvent with_mods(InputEvent p_ev, bool p_control, bool p_shift) {
		p_ev.mouse_button.mod.control = p_control;
		p_ev.mouse_button.mod.shift = p_shift;
		return p_ev;
	}
};

#endif // GRAPH_FIXTURE_H
