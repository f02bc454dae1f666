// WorldEnvironment over the recording visual server: the environment reaches
// the World (and its scenario) while the node is in it, a second node warns
// and wins, withdrawing clears only the node's own resource, set_environment
// inside and outside the world, and the group kept while applied.
#include "scene/3d/world_environment.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class WorldEnvironmentTest : public Scene3DTest {
protected:
	String group() { return "_world_environment_" + itos(world()->get_scenario().get_id()); }
	std::vector<std::string> warnings(const ReportCapture &p_reports) {
		std::vector<std::string> out;
		for (const Report &r : p_reports.reports)
			out.push_back(r.function + ": " + r.error + (r.type == ERR_HANDLER_WARNING ? " (warning)" : ""));
		return out;
	}
	const std::string overriding = "World already has an environment (Another WorldEnvironment?), overriding. (warning)";
};

} // namespace

TEST_F(WorldEnvironmentTest, TheLastToEnterWinsAndLeavingClearsOnlyItsOwn) {
	Ref<Environment> first_env = memnew(Environment);
	Ref<Environment> second_env = memnew(Environment);
	WorldEnvironment *first = memnew(WorldEnvironment);
	WorldEnvironment *second = memnew(WorldEnvironment);
	first->set_environment(first_env);
	second->set("environment", second_env);
	EXPECT_EQ(second->get_environment(), second_env);

	ReportCapture reports;
	s->clear_calls();
	root()->add_child(first);
	EXPECT_EQ(world()->get_environment(), first_env);
	EXPECT_EQ(visual_calls({ "scenario_set_environment" }), Calls({ { "scenario_set_environment", { world()->get_scenario(), first_env->get_rid() } } }));
	EXPECT_TRUE(first->is_in_group(group()));
	EXPECT_TRUE(reports.empty());

	root()->add_child(second);
	EXPECT_EQ(warnings(reports), std::vector<std::string>({ "_notification: " + overriding }));
	EXPECT_EQ(world()->get_environment(), second_env);
	EXPECT_TRUE(second->is_in_group(group()));

	// The second leaves: the world is left without one, not given the first's.
	root()->remove_child(second);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_FALSE(second->is_in_group(group()));
	root()->remove_child(first);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_EQ(first->get_configuration_warning(), String());

	// Two nodes sharing one resource: the first to leave clears it.
	second->set_environment(first_env);
	root()->add_child(first);
	root()->add_child(second);
	EXPECT_EQ(reports.count(), 2u);
	root()->remove_child(first);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_TRUE(second->is_inside_tree());
	root()->remove_child(second);
	memdelete(first);
	memdelete(second);
}

TEST_F(WorldEnvironmentTest, SetEnvironmentInsideAndOutsideTheWorld) {
	Ref<Environment> env = memnew(Environment);
	Ref<Environment> other_env = memnew(Environment);
	WorldEnvironment *node = memnew(WorldEnvironment);
	ReportCapture reports;

	// Without an environment nothing happens on entering or leaving.
	root()->add_child(node);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_FALSE(node->is_in_group(group()));

	node->set_environment(env);
	EXPECT_EQ(world()->get_environment(), env);
	EXPECT_TRUE(node->is_in_group(group()));
	// The same again is withdrawn and applied again, with no warning.
	node->set_environment(env);
	EXPECT_EQ(world()->get_environment(), env);
	EXPECT_TRUE(node->is_in_group(group()));
	EXPECT_TRUE(reports.empty());

	// Another environment set on the World meanwhile is not withdrawn, and
	// applying over it warns from set_environment.
	world()->set_environment(other_env);
	node->set_environment(env);
	EXPECT_EQ(warnings(reports), std::vector<std::string>({ "set_environment: " + overriding }));
	EXPECT_EQ(world()->get_environment(), env);

	node->set_environment(Ref<Environment>());
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_FALSE(node->is_in_group(group()));

	// Outside the world only the node changes; the next entry applies it.
	root()->remove_child(node);
	node->set_environment(other_env);
	EXPECT_TRUE(world()->get_environment().is_null());
	root()->add_child(node);
	EXPECT_EQ(world()->get_environment(), other_env);
	root()->remove_child(node);
	EXPECT_TRUE(world()->get_environment().is_null());
	EXPECT_EQ(reports.count(), 1u);
	memdelete(node);
}
