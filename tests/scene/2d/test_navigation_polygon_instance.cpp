// NavigationPolygonInstance: finding the navigation node through Node2D
// parents only, registering while in the tree, enabled and with a polygon,
// following the node's transform, keeping the registered shape until it
// registers again, the "changed" connection, and the debug drawing with its
// index report.
#include <gtest/gtest.h>

#include <vector>

#include "scene/2d/navigation2d.h"
#include "scene/2d/navigation_polygon.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/scene/letter_chain.h"
#include "tests/support/report_capture.h"

namespace {

Ref<NavigationPolygon> square(float p_size) {
	Ref<NavigationPolygon> nav = memnew(NavigationPolygon);
	DVector<Vector2> v;
	v.push_back(Vector2(0, 0));
	v.push_back(Vector2(p_size, 0));
	v.push_back(Vector2(p_size, p_size));
	v.push_back(Vector2(0, p_size));
	nav->set_vertices(v);
	DVector<int> indices;
	for (int i = 0; i < 4; i++)
		indices.push_back(i);
	nav->add_polygon(indices);
	return nav;
}

class NavigationPolygonInstanceTest : public CanvasFixture {
protected:
	Navigation2D *nav = nullptr;
	void SetUp() override {
		CanvasFixture::SetUp();
		nav = memnew(Navigation2D);
		root()->add_child(nav);
	}
	void TearDown() override {
		memdelete(nav);
		CanvasFixture::TearDown();
	}
	NavigationPolygonInstance *instance(Node *p_parent, const Vector2 &p_pos, const Ref<NavigationPolygon> &p_poly) {
		NavigationPolygonInstance *npi = memnew(NavigationPolygonInstance);
		npi->set_pos(p_pos);
		npi->set_navigation_polygon(p_poly);
		p_parent->add_child(npi);
		return npi;
	}
	Object *owner_at(const Vector2 &p_point) { return nav->get_closest_point_owner(p_point); }
};

} // namespace

TEST_F(NavigationPolygonInstanceTest, RegistersThroughNode2DParentsOnly) {
	Node2D *mid = memnew(Node2D);
	mid->set_pos(Vector2(100, 0));
	nav->add_child(mid);
	Node *plain = memnew(Node);
	nav->add_child(plain);
	Node2D *below_plain = memnew(Node2D);
	plain->add_child(below_plain);

	NavigationPolygonInstance *found = instance(mid, Vector2(5, 0), square(10));
	NavigationPolygonInstance *lost = instance(below_plain, Vector2(300, 0), square(10));
	EXPECT_EQ(owner_at(Vector2(110, 5)), found); // placed relative to the navigation node
	EXPECT_EQ(owner_at(Vector2(305, 5)), found); // the other one never registered
	EXPECT_TRUE(found->get_configuration_warning().empty());

	// Moving the parent reaches the registration through the transform pass.
	mid->set_pos(Vector2(200, 0));
	frame();
	EXPECT_EQ(nav->get_closest_point(Vector2(210, 5)), Vector2(210, 5));
	EXPECT_EQ(nav->get_closest_point(Vector2(110, 5)), Vector2(205, 5));

	// Leaving the tree removes the registration (the first one had id 1).
	nav->remove_child(mid);
	EXPECT_EQ(owner_at(Vector2(210, 5)), nullptr);
	{
		ReportCapture reports;
		nav->navpoly_remove(1);
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' !navpoly_map.has(p_id) ' is true." });
	}
	nav->add_child(mid);
	EXPECT_EQ(owner_at(Vector2(210, 5)), found);
	(void)lost;
}

TEST_F(NavigationPolygonInstanceTest, EnabledFlagAndPolygonDecideTheRegistration) {
	Ref<NavigationPolygon> poly = square(10);
	NavigationPolygonInstance *npi = instance(nav, Vector2(), poly);
	EXPECT_TRUE(bool(npi->get("enabled")));
	EXPECT_EQ(owner_at(Vector2(5, 5)), npi);

	npi->set("enabled", false);
	EXPECT_EQ(owner_at(Vector2(5, 5)), nullptr);
	npi->set_enabled(true);
	EXPECT_EQ(owner_at(Vector2(5, 5)), npi);
	{
		ReportCapture reports; // re-enabled under a new id: 1 is gone
		nav->navpoly_remove(1);
		EXPECT_EQ(reports.count(), 1u);
	}
	nav->navpoly_set_transform(2, Matrix32(1, 0, 0, 1, 50, 0)); // the live one
	EXPECT_EQ(nav->get_closest_point(Vector2(5, 5)), Vector2(50, 5));

	// Changing the resource is not seen until the instance registers again.
	npi->set_enabled(false);
	npi->set_enabled(true);
	DVector<Vector2> bigger;
	bigger.push_back(Vector2(0, 0));
	bigger.push_back(Vector2(40, 0));
	bigger.push_back(Vector2(40, 40));
	bigger.push_back(Vector2(0, 40));
	poly->set_vertices(bigger);
	EXPECT_EQ(nav->get_closest_point(Vector2(30, 5)), Vector2(10, 5));
	npi->set_enabled(false);
	npi->set_enabled(true);
	EXPECT_EQ(nav->get_closest_point(Vector2(30, 5)), Vector2(30, 5));

	// A new polygon replaces the registration; none leaves it unregistered.
	EXPECT_TRUE(poly->is_connected("changed", npi, "_navpoly_changed"));
	Ref<NavigationPolygon> other = square(2);
	npi->set("navpoly", other);
	EXPECT_FALSE(poly->is_connected("changed", npi, "_navpoly_changed"));
	EXPECT_TRUE(other->is_connected("changed", npi, "_navpoly_changed"));
	EXPECT_EQ(nav->get_closest_point(Vector2(30, 5)), Vector2(2, 2));
	npi->set_navigation_polygon(Ref<NavigationPolygon>());
	EXPECT_FALSE(other->is_connected("changed", npi, "_navpoly_changed"));
	EXPECT_EQ(owner_at(Vector2(1, 1)), nullptr);
	npi->set_enabled(false);
	npi->set_navigation_polygon(other); // disabled: stays unregistered
	EXPECT_EQ(owner_at(Vector2(1, 1)), nullptr);
}

TEST_F(NavigationPolygonInstanceTest, DebugDrawingOnlyUnderTheHints) {
	Ref<NavigationPolygon> poly = square(10);
	NavigationPolygonInstance *npi = instance(nav, Vector2(), poly);
	const Color on(0.1, 0.2, 0.3), off(0.4, 0.5, 0.6);
	tree->set_debug_navigation_color(on);
	tree->set_debug_navigation_disabled_color(off);

	s->visual.rec.calls.clear();
	npi->update();
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_triangle_array").empty());

	tree->set_debug_navigation_hint(true);
	npi->update();
	frame();
	std::vector<std::vector<Variant>> calls = calls_of("canvas_item_add_triangle_array");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0][0], Variant(npi->get_canvas_item()));
	Vector<int> indices = calls[0][1];
	Vector<Vector2> points = calls[0][2];
	Vector<Color> colors = calls[0][3];
	EXPECT_EQ(indices.size(), 6);
	EXPECT_EQ(indices[3], 0);
	EXPECT_EQ(indices[4], 2);
	EXPECT_EQ(indices[5], 3);
	EXPECT_EQ(points.size(), 4);
	ASSERT_EQ(colors.size(), 4);
	EXPECT_EQ(colors[0], on);
	EXPECT_EQ(int(calls[0][6]), -1);

	// Disabling redraws in the disabled colour.
	s->visual.rec.calls.clear();
	npi->set_enabled(false);
	frame();
	calls = calls_of("canvas_item_add_triangle_array");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(Vector<Color>(calls[0][3])[0], off);

	// An index past the shrunk vertices stops the drawing with its report.
	DVector<Vector2> three;
	three.push_back(Vector2());
	three.push_back(Vector2(1, 0));
	three.push_back(Vector2(1, 1));
	poly->set_vertices(three);
	s->visual.rec.calls.clear();
	{
		ReportCapture reports;
		npi->update();
		frame();
		EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Index idx out of size (vsize)." });
	}
	EXPECT_TRUE(calls_of("canvas_item_add_triangle_array").empty());

	// Two vertices draw nothing.
	DVector<Vector2> two;
	two.push_back(Vector2());
	two.push_back(Vector2(1, 0));
	poly->set_vertices(two);
	npi->update();
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_triangle_array").empty());
	tree->set_debug_navigation_hint(false);
}

/* The navigation an instance finds past another instance above it: the
 * chain from below the root, N a Navigation2D, x an instance with a
 * polygon, o one without, D a Node2D, P a plain node; the instance at its
 * end registers with the Navigation2D of that place among them, the highest
 * first, or with none (-1). */
TEST_F(NavigationPolygonInstanceTest, AnInstanceBelowAnotherFindsTheNearestNavigationOfItsOwnChain) {
	const struct {
		const char *chain;
		int registers_with;
	} cases[] = {
		{ "Nx", 0 },
		{ "NxN", 1 }, // a nearer Navigation2D between the two instances
		{ "NoD", 0 },
		{ "x", -1 },
		{ "NxPD", -1 }, // a plain node breaks the chain below the instance
		{ "NPx", -1 },
		{ "NDoNo", 1 },
		{ "NNxx", 1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.chain);
		std::vector<Navigation2D *> navs;
		const std::vector<Node *> chain = letter_chain(c.chain, [&](char p_letter) -> Node * {
			switch (p_letter) {
				case 'N': {
					navs.push_back(memnew(Navigation2D));
					return navs.back();
				}
				case 'x':
				case 'o': {
					NavigationPolygonInstance *npi = memnew(NavigationPolygonInstance);
					if (p_letter == 'x')
						npi->set_navigation_polygon(square(10));
					return npi;
				}
				case 'D': return memnew(Node2D);
				default: return memnew(Node);
			}
		});
		root()->add_child(chain.front());
		NavigationPolygonInstance *last = instance(chain.back(), Vector2(500, 500), square(10));
		EXPECT_EQ(the_one_that(navs, [&](Navigation2D *p_nav) { return p_nav->get_closest_point_owner(Vector2(505, 505)) == last; }), c.registers_with);
		memdelete(chain.front());
	}
}
