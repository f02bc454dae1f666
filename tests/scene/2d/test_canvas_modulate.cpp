// CanvasModulate over the recording visual server: the canvas's modulate
// colour and the "_canvas_modulate_<id>" group through entering, hiding,
// showing, recolouring and leaving, on the viewport's canvas and under a
// canvas layer.
#include <gtest/gtest.h>

#include "scene/2d/canvas_modulate.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/2d/canvas_probe.h"

using CanvasModulateTest = CanvasFixture;

// The steps act on one node in turn, and each starts from the state the step before left, so a row
// can't be moved or dropped without changing what later rows expect.
TEST_F(CanvasModulateTest, TintsItsCanvasWhileVisible) {
	CanvasModulate *m = memnew(CanvasModulate);
	EXPECT_EQ(m->get_color(), Color(1, 1, 1, 1));
	// Drops whatever making the node recorded, so the check below covers set_color alone.
	s->clear_calls();
	m->set_color(Color(0.5, 0, 0, 1)); // outside the tree: only stored
	EXPECT_TRUE(calls_of("canvas_set_modulate").empty());

	RID canvas = root()->find_world_2d()->get_canvas();
	StringName group = "_canvas_modulate_" + itos(canvas.get_id());
	const Color red(0.5, 0, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
	// An empty sent list means the step must make no modulate call at all. The colour is still
	// kept: "recolour hidden" stores red silently, and "show" then sends red, not the blue last
	// seen on the canvas.
	const struct {
		const char *what;
		std::function<void()> step;
		std::vector<Color> sent;
		bool member;
	} steps[] = {
		{ "enter", [&] { root()->add_child(m); }, { red }, true },
		{ "recolour", [&] { m->set_color(blue); }, { blue }, true },
		{ "hide", [&] { m->hide(); }, { white }, false },
		{ "recolour hidden", [&] { m->set_color(red); }, {}, false },
		{ "show", [&] { m->show(); }, { red }, true },
		{ "leave", [&] { root()->remove_child(m); }, { white }, false },
		{ "hide outside", [&] { m->hide(); }, {}, false },
		{ "enter hidden", [&] { root()->add_child(m); }, {}, false },
		{ "leave hidden", [&] { root()->remove_child(m); }, {}, false },
	};
	// The trailing underscore keeps the loop variable from hiding s, the recording server, which
	// the body also uses.
	for (const auto &s_ : steps) {
		SCOPED_TRACE(s_.what);
		s->clear_calls();
		s_.step();
		std::vector<std::vector<Variant>> sent = calls_of("canvas_set_modulate");
		// This must stop the test on a mismatch, since the loop below indexes both lists with the
		// same i.
		ASSERT_EQ(sent.size(), s_.sent.size());
		for (size_t i = 0; i < sent.size(); i++) {
			EXPECT_EQ(RID(sent[i][0]), canvas);
			EXPECT_EQ(Color(sent[i][1]), s_.sent[i]);
		}
		EXPECT_EQ(m->is_in_group(group), s_.member);
		EXPECT_EQ(m->get_configuration_warning(), String());
	}
	// The last step took m out of the tree, so no parent frees it.
	memdelete(m);
}

TEST_F(CanvasModulateTest, UnderACanvasLayerTintsTheLayersCanvas) {
	CanvasLayer *layer = memnew(CanvasLayer);
	CanvasModulate *m = memnew(CanvasModulate);
	m->set_color(Color(0, 1, 0, 1));
	layer->add_child(m);
	s->clear_calls();
	root()->add_child(layer);
	RID canvas = layer->get_world_2d()->get_canvas();
	// If both canvases were the same, the checks below would pass without showing that the layer
	// matters.
	ASSERT_NE(canvas, root()->find_world_2d()->get_canvas());
	std::vector<std::vector<Variant>> sent = calls_of("canvas_set_modulate");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(RID(sent[0][0]), canvas);
	EXPECT_EQ(Color(sent[0][1]), Color(0, 1, 0, 1));
	EXPECT_TRUE(m->is_in_group("_canvas_modulate_" + itos(canvas.get_id())));

	// A second one on the same canvas sends its own colour: the last wins.
	CanvasModulate *other = memnew(CanvasModulate);
	other->set_color(Color(0, 0, 0, 1));
	s->clear_calls();
	layer->add_child(other);
	sent = calls_of("canvas_set_modulate");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(Color(sent[0][1]), Color(0, 0, 0, 1));
	// Both nodes stay in the group, so the second colour wins by being sent last and not by
	// pushing the first node out.
	List<Node *> members;
	tree->get_nodes_in_group("_canvas_modulate_" + itos(canvas.get_id()), &members);
	EXPECT_EQ(members.size(), 2);
	// Frees m and other too, as they are children of the layer.
	memdelete(layer);
}
