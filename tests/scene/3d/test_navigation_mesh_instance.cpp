// NavigationMeshInstance over the recording visual server: finding the
// navigation node through Spatial parents only, registering while in the
// tree, enabled and holding a mesh, following its transform relative to that
// node, new ids after leaving and re-entering, and the debug child with its
// material, also after a script has freed it.
#include <gtest/gtest.h>

#include <vector>

#include "scene/3d/mesh_instance.h"
#include "tests/scene/3d/navigation_fixture.h"
#include "tests/scene/letter_chain.h"
#include "tests/support/print_capture.h"
#include "tests/support/report_capture.h"

namespace {

class NavigationMeshInstanceTest : public NavigationFixture {
protected:
	Navigation *nav = nullptr;
	void SetUp() override {
		NavigationFixture::SetUp();
		nav = memnew(Navigation);
		nav->set_translation(Vector3(100, 50, 0)); // its own place enters nothing
		root()->add_child(nav);
	}
	void TearDown() override {
		memdelete(nav);
		tree->set_debug_navigation_hint(false);
		NavigationFixture::TearDown();
	}
	NavigationMeshInstance *instance(Node *p_parent, const Vector3 &p_pos, const Ref<NavigationMesh> &p_mesh) {
		NavigationMeshInstance *nmi = memnew(NavigationMeshInstance);
		nmi->set_translation(p_pos);
		nmi->set_navigation_mesh(p_mesh);
		p_parent->add_child(nmi);
		return nmi;
	}
	Object *owner_at(const Vector3 &p_point) { return nav->get_closest_point_owner(p_point); }
	/* Whether id is registered, for a registration at the navigation node's
	 * origin: an unchanged transform does nothing, an unknown id reports. */
	bool registered(int p_id) {
		ReportCapture reports;
		nav->navmesh_set_transform(p_id, Transform());
		return reports.empty();
	}
	void frame() { tree->iteration(1.0 / 60); }
	MeshInstance *debug_child(Node *p_node) {
		for (int i = 0; i < p_node->get_child_count(); i++) {
			if (MeshInstance *mi = p_node->get_child(i)->cast_to<MeshInstance>())
				return mi;
		}
		return nullptr;
	}
};

} // namespace

TEST_F(NavigationMeshInstanceTest, RegistersThroughSpatialParentsOnly) {
	Ref<NavigationMesh> quad = nav_quad(0, 0, 1, 1);
	PrintCapture lines;
	NavigationMeshInstance *direct = instance(nav, Vector3(0, 0, 0), quad);
	EXPECT_EQ(lines.lines, std::vector<std::string>{ "LINK" });
	EXPECT_EQ(owner_at(Vector3(0.5, 0, 0.5)), direct);

	Spatial *mid = memnew(Spatial);
	mid->set_translation(Vector3(5, 0, 0));
	nav->add_child(mid);
	NavigationMeshInstance *deep = instance(mid, Vector3(0, 2, 0), quad);
	EXPECT_EQ(owner_at(Vector3(5.5, 2, 0.5)), deep);
	EXPECT_LT(nav->get_closest_point(Vector3(5.5, 3, 0.5)).distance_to(Vector3(5.5, 2, 0.5)), 1e-5);

	Node *plain = memnew(Node);
	nav->add_child(plain);
	Spatial *below_plain = memnew(Spatial);
	plain->add_child(below_plain);
	instance(below_plain, Vector3(20, 0, 0), quad);
	EXPECT_EQ(owner_at(Vector3(20.5, 0, 0.5)), deep); // not registered: the nearest is deep

	// Without a mesh, or outside every Navigation, nothing registers.
	lines.lines.clear();
	instance(nav, Vector3(30, 0, 0), Ref<NavigationMesh>());
	instance(root(), Vector3(40, 0, 0), quad);
	EXPECT_TRUE(lines.lines.empty());

	// Moving the instance follows; moving the navigation node changes nothing.
	direct->set_translation(Vector3(0, 0, -3));
	frame();
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "UNLINK", "LINK" }));
	EXPECT_EQ(owner_at(Vector3(0.5, 0, -2.5)), direct);
	lines.lines.clear();
	nav->set_translation(Vector3(-7, 0, 0));
	frame();
	EXPECT_TRUE(lines.lines.empty());
	EXPECT_EQ(owner_at(Vector3(0.5, 0, -2.5)), direct);
}

TEST_F(NavigationMeshInstanceTest, EnableMeshChangeAndReentry) {
	Ref<NavigationMesh> quad = nav_quad(0, 0, 1, 1);
	NavigationMeshInstance *nmi = instance(nav, Vector3(), quad); // id 1
	PrintCapture lines;
	nmi->set_enabled(false);
	EXPECT_EQ(owner_at(Vector3(0.5, 0, 0.5)), nullptr);
	EXPECT_FALSE(registered(1));
	nmi->set_enabled(true); // id 2
	EXPECT_TRUE(registered(2));
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "UNLINK", "LINK" }));

	lines.lines.clear();
	nmi->set_navigation_mesh(quad);
	EXPECT_TRUE(lines.lines.empty());
	nmi->set_navigation_mesh(nav_quad(0, 0, 2, 2)); // id 3
	EXPECT_EQ(lines.lines, (std::vector<std::string>{ "UNLINK", "LINK" }));
	EXPECT_TRUE(registered(3));
	EXPECT_EQ(owner_at(Vector3(1.5, 0, 1.5)), nmi);
	nmi->set_navigation_mesh(Ref<NavigationMesh>());
	EXPECT_FALSE(registered(3));
	nmi->set_navigation_mesh(quad); // id 4

	// Out of the tree only the flag changes; entering registers by it.
	nav->remove_child(nmi);
	EXPECT_FALSE(registered(4));
	nmi->set_enabled(false);
	nav->add_child(nmi);
	EXPECT_EQ(owner_at(Vector3(0.5, 0, 0.5)), nullptr);
	nav->remove_child(nmi);
	nmi->set_enabled(true);
	nav->add_child(nmi); // id 5
	EXPECT_TRUE(registered(5));
	EXPECT_EQ(owner_at(Vector3(0.5, 0, 0.5)), nmi);
	EXPECT_EQ(nmi->get_configuration_warning(), String());
}

TEST_F(NavigationMeshInstanceTest, DebugChildFollowsTheHintAndSurvivesBeingFreed) {
	Ref<NavigationMesh> quad = nav_quad(0, 0, 1, 1);
	NavigationMeshInstance *plain = instance(nav, Vector3(), quad);
	EXPECT_EQ(debug_child(plain), nullptr);

	tree->set_debug_navigation_hint(true);
	NavigationMeshInstance *nmi = instance(nav, Vector3(3, 0, 0), quad);
	MeshInstance *view = debug_child(nmi);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->get_mesh(), quad->get_debug_mesh());
	EXPECT_EQ(view->get_material_override(), tree->get_debug_navigation_material());
	nmi->set_enabled(false);
	EXPECT_EQ(view->get_material_override(), tree->get_debug_navigation_disabled_material());
	nmi->set_enabled(true);
	EXPECT_EQ(view->get_material_override(), tree->get_debug_navigation_material());

	// Leaving the tree queues the child's deletion.
	uint32_t id = view->get_instance_ID();
	nav->remove_child(nmi);
	frame();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	nav->add_child(nmi);
	view = debug_child(nmi);
	ASSERT_NE(view, nullptr);

	// A script frees the child; the instance goes on without it.
	memdelete(view);
	nmi->set_enabled(false);
	nmi->set_enabled(true);
	nav->remove_child(nmi);
	memdelete(nmi);
}

/* The navigation an instance finds past another instance above it: the
 * chain from below the root, N a Navigation, x an instance with a mesh, o
 * one without, S a Spatial, P a plain node; the instance at its end
 * registers with the Navigation of that place among them, the highest
 * first, or with none (-1). */
TEST_F(NavigationMeshInstanceTest, AnInstanceBelowAnotherFindsTheNearestNavigationOfItsOwnChain) {
	const struct {
		const char *chain;
		int registers_with;
	} cases[] = {
		{ "Nx", 0 },
		{ "NxN", 1 }, // a nearer Navigation between the two instances
		{ "NoS", 0 },
		{ "x", -1 },
		{ "NxPS", -1 }, // a plain node breaks the chain below the instance
		{ "NPx", -1 },
		{ "NSoNo", 1 },
		{ "NNxx", 1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.chain);
		std::vector<Navigation *> navs;
		const std::vector<Node *> chain = letter_chain(c.chain, [&](char p_letter) -> Node * {
			switch (p_letter) {
				case 'N': {
					navs.push_back(memnew(Navigation));
					return navs.back();
				}
				case 'x':
				case 'o': {
					NavigationMeshInstance *nmi = memnew(NavigationMeshInstance);
					if (p_letter == 'x')
						nmi->set_navigation_mesh(nav_quad(0, 0, 1, 1));
					return nmi;
				}
				case 'S': return memnew(Spatial);
				default: return memnew(Node);
			}
		});
		root()->add_child(chain.front());
		NavigationMeshInstance *last = instance(chain.back(), Vector3(), nav_quad(10, 10, 11, 11));
		EXPECT_EQ(the_one_that(navs, [&](Navigation *p_nav) { return p_nav->get_closest_point_owner(Vector3(10.5, 0, 10.5)) == last; }), c.registers_with);
		memdelete(chain.front());
	}
}
