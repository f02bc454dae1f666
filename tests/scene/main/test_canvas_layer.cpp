// The canvas layer: its transform parts derived from a set transform, the
// unclamped layer, the calls it makes only inside the tree, moving to and
// losing a custom viewport while attached, and the deprecation warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/report_capture.h"

namespace {

using Calls = std::vector<std::vector<Variant>>;
using Names = std::vector<std::string>;

class CanvasLayerTest : public testing::Test {
protected:
	SceneTree *tree = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneServers *s = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		s = scene_servers();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		if (own_queue)
			memdelete(own_queue);
	}
	Viewport *root() { return tree->get_root(); }
};

void expect_near(const Vector2 &p_got, const Vector2 &p_want, const char *p_what) {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-5) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, 1e-5) << p_what;
}

} // namespace

TEST_F(CanvasLayerTest, TransformRoundTripAndANewLayersValues) {
	CanvasLayer *layer = memnew(CanvasLayer);
	EXPECT_EQ(layer->get_offset(), Vector2());
	EXPECT_EQ(layer->get_rotation(), 0);
	EXPECT_EQ(layer->get_scale(), Vector2(1, 1));
	EXPECT_EQ(layer->get_layer(), 1);
	EXPECT_EQ(layer->get_transform(), Matrix32());

	struct Row {
		float degrees;
		Vector2 scale;
		Vector2 offset;
	} rows[] = {
		{ 30, Vector2(2, 3), Vector2(10, -20) },
		{ -135, Vector2(0.5, 0.25), Vector2(0, 0) },
		{ 90, Vector2(1, 1), Vector2(7, 7) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.degrees);
		// The matrix a rotation and scale make, built by hand.
		double r = Math::deg2rad(row.degrees);
		Matrix32 m;
		m.elements[0] = Vector2(std::cos(r) * row.scale.x, -std::sin(r) * row.scale.x);
		m.elements[1] = Vector2(std::sin(r) * row.scale.y, std::cos(r) * row.scale.y);
		m.elements[2] = row.offset;
		layer->set_transform(m);
		EXPECT_EQ(layer->get_transform(), m);
		EXPECT_NEAR(layer->get_rotationd(), row.degrees, 1e-4);
		expect_near(layer->get_scale(), row.scale, "scale");
		expect_near(layer->get_offset(), row.offset, "offset");

		// A new offset keeps the derived rotation and scale.
		layer->set_transform(m);
		layer->set_offset(Vector2(5, 6));
		Matrix32 t = layer->get_transform();
		expect_near(t.elements[0], m.elements[0], "x axis");
		expect_near(t.elements[1], m.elements[1], "y axis");
		EXPECT_EQ(t.elements[2], Vector2(5, 6));
	}
	memdelete(layer);
}

TEST_F(CanvasLayerTest, NoServerCallOutsideTheTreeAndTheLayerIsNotClamped) {
	CanvasLayer *layer = memnew(CanvasLayer);
	s->clear_calls();
	layer->set_layer(500);
	layer->set_offset(Vector2(1, 2));
	layer->set_rotation(1);
	layer->set_scale(Vector2(2, 2));
	layer->set_transform(Matrix32());
	EXPECT_TRUE(s->visual.rec.calls.empty());
	EXPECT_EQ(layer->get_layer(), 500);
	EXPECT_EQ(layer->get_viewport_size(), Size2(1, 1));
	EXPECT_EQ(layer->get_viewport(), RID());

	root()->set_rect(Rect2(0, 0, 320, 200));
	s->clear_calls();
	root()->add_child(layer);
	RID canvas = layer->get_world_2d()->get_canvas();
	RID vp = root()->get_viewport();
	EXPECT_EQ(s->visual.rec.names(), Names({ "viewport_attach_canvas", "viewport_set_canvas_layer", "viewport_set_canvas_transform" }));
	EXPECT_EQ(s->visual.rec.calls[1].args, std::vector<Variant>({ vp, canvas, 500 }));
	EXPECT_EQ(layer->get_viewport(), vp);
	EXPECT_EQ(layer->get_viewport_size(), Size2(320, 200));

	s->clear_calls();
	layer->set_layer(-7);
	layer->set_offset(Vector2(3, 4));
	EXPECT_EQ(s->visual.rec.names(), Names({ "viewport_set_canvas_layer", "viewport_set_canvas_transform" }));
	EXPECT_EQ(s->visual.rec.calls[0].args, std::vector<Variant>({ vp, canvas, -7 }));

	s->clear_calls();
	root()->remove_child(layer);
	EXPECT_EQ(s->visual.rec.names(), Names({ "viewport_remove_canvas" }));
	EXPECT_EQ(s->visual.rec.calls[0].args, std::vector<Variant>({ vp, canvas }));
	EXPECT_EQ(layer->get_viewport(), RID());
	memdelete(layer);
}

TEST_F(CanvasLayerTest, ACustomViewportMovedToAndFreedWhileAttached) {
	Viewport *other = memnew(Viewport);
	other->set_rect(Rect2(0, 0, 50, 40));
	root()->add_child(other);
	root()->set_rect(Rect2(0, 0, 320, 200));
	CanvasLayer *layer = memnew(CanvasLayer);
	layer->set_layer(3);
	root()->add_child(layer);
	RID canvas = layer->get_world_2d()->get_canvas();

	s->clear_calls();
	layer->set_custom_viewport(other);
	EXPECT_EQ(s->visual.rec.names(), Names({ "viewport_remove_canvas", "viewport_attach_canvas", "viewport_set_canvas_layer", "viewport_set_canvas_transform" }));
	EXPECT_EQ(s->visual.rec.calls[0].args, std::vector<Variant>({ root()->get_viewport(), canvas }));
	EXPECT_EQ(s->visual.rec.calls[2].args, std::vector<Variant>({ other->get_viewport(), canvas, 3 }));
	EXPECT_EQ(layer->get_custom_viewport(), other);
	EXPECT_EQ(layer->get_viewport_size(), Size2(50, 40));

	// Freed while the layer is attached to it: never read again.
	RID other_rid = other->get_viewport();
	root()->remove_child(other);
	memdelete(other);
	EXPECT_EQ(layer->get_custom_viewport(), nullptr);
	EXPECT_EQ(layer->get_viewport_size(), Size2(320, 200));
	s->clear_calls();
	root()->remove_child(layer); // detaches by the RID it attached to
	EXPECT_EQ(s->visual.rec.calls[0].args, std::vector<Variant>({ other_rid, canvas }));
	s->clear_calls();
	root()->add_child(layer); // the node's own viewport now
	EXPECT_EQ(s->visual.rec.calls[0].args, std::vector<Variant>({ root()->get_viewport(), canvas }));

	// Errors and a node that is no viewport.
	ReportCapture capture;
	s->clear_calls();
	layer->set_custom_viewport(nullptr);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Parameter ' p_viewport ' is null." }));
	EXPECT_TRUE(s->visual.rec.calls.empty());
	Node *plain = memnew(Node);
	capture.clear();
	layer->set_custom_viewport(plain);
	EXPECT_TRUE(capture.empty());
	EXPECT_EQ(layer->get_custom_viewport(), nullptr);
	EXPECT_EQ(layer->get_viewport(), root()->get_viewport());
	memdelete(plain);
	root()->remove_child(layer);
	memdelete(layer);
}

TEST_F(CanvasLayerTest, TheOldRotationNamesWarnAndForward) {
	CanvasLayer *layer = memnew(CanvasLayer);
	ReportCapture capture;
	layer->_set_rotationd(45);
	EXPECT_NEAR(layer->_get_rotationd(), 45, 1e-4);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].type, ERR_HANDLER_WARNING);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Deprecated method CanvasLayer._set_rotationd(): This method was renamed to set_rotationd. Please adapt your code accordingly, as the old method will be obsoleted.", "Deprecated method CanvasLayer._get_rotationd(): This method was renamed to get_rotationd. Please adapt your code accordingly, as the old method will be obsoleted." }));
	memdelete(layer);
}

/* A top-level item draws on the nearest layer above it, or on the viewport's
 * canvas with none, however the items and nodes between lie; and again so
 * once it stops being top-level and becomes it anew in the tree. */
TEST_F(CanvasLayerTest, ATopLevelItemTakesTheNearestLayerAbove) {
	// Each path from the root: L<n> a layer n, I an item, N a plain node;
	// the last is the top-level item, whose layer is expected.
	struct Row {
		const char *path;
		int layer; // 0: none, the viewport's canvas
	} rows[] = {
		{ "L3 I I", 3 },
		{ "L3 I N I", 3 },
		{ "L3 N I", 3 },
		{ "L3 I L5 I I I", 5 },
		{ "I I", 0 },
		{ "N I I", 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		const Vector<String> steps = String(row.path).split(" ");
		Node *at = root();
		Node *top = nullptr;
		CanvasLayer *expected = nullptr;
		for (int i = 0; i < steps.size(); i++) {
			Node *n;
			if (steps[i][0] == 'L') {
				expected = memnew(CanvasLayer);
				expected->set_layer(steps[i].substr(1, steps[i].length() - 1).to_int());
				n = expected;
			} else if (steps[i] == "I") {
				n = memnew(Node2D);
			} else {
				n = memnew(Node);
			}
			if (i == steps.size() - 1)
				n->cast_to<CanvasItem>()->set_as_toplevel(true);
			at->add_child(n);
			top = top ? top : n;
			at = n;
		}
		CanvasItem *item = at->cast_to<CanvasItem>();
		const RID canvas = expected ? expected->get_world_2d()->get_canvas() : root()->find_world_2d()->get_canvas();
		for (int pass = 0; pass < 3; pass++) {
			SCOPED_TRACE(pass);
			EXPECT_EQ(item->get_canvas_layer(), row.layer);
			EXPECT_EQ(item->get_canvas(), canvas);
			item->set_as_toplevel(pass != 0);
		}
		memdelete(top);
	}
}
