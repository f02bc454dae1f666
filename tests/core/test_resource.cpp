// The Resource base as far as objects and scripts reach it: its path, name,
// server data and the slots its classes override.
#include <gtest/gtest.h>

#include "core/resource.h"

namespace {
class PathWatcher : public Resource {
	OBJ_TYPE(PathWatcher, Resource);

public:
	int path_changes = 0;
	void _resource_path_changed() override { path_changes++; }
};
} // namespace

TEST(Resource, APathChangeThatChangesNothingDoesNotReachTheHook) {
	Ref<PathWatcher> res;
	res.instance();
	EXPECT_EQ(res->get_path(), "");
	res->set_path("");
	EXPECT_EQ(res->path_changes, 0);

	res->set_path("res://a.tres");
	EXPECT_EQ(res->get_path(), "res://a.tres");
	EXPECT_EQ(res->path_changes, 1);
	res->set_path("res://a.tres");
	EXPECT_EQ(res->path_changes, 1);
	res->set_path("", false);
	EXPECT_EQ(res->get_path(), "");
	EXPECT_EQ(res->path_changes, 2);
}

TEST(Resource, BaseAnswers) {
	Ref<Resource> res;
	res.instance();
	EXPECT_EQ(res->get_rid(), RID());
	EXPECT_EQ(res->get_base_extension(), "res");
	EXPECT_TRUE(res->editor_can_reload_from_file());
	EXPECT_EQ(res->get_type(), "Resource");
	EXPECT_TRUE(res->is_type("Reference"));
	res->set_name("stone");
	EXPECT_EQ(res->get_name(), "stone");
	res->reload_from_file(); // nothing to reload from
	EXPECT_EQ(res->get_name(), "stone");

	ObjectTypeDB::register_type<Resource>();
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "res");
}
