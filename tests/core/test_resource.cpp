// The Resource base as far as objects and scripts reach it: its path, name,
// server data and the slots its classes override.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
	// Once, whatever other classes claimed: registering again adds nothing.
	int claimed = 0;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		claimed += E->get() == "res" ? 1 : 0;
	EXPECT_EQ(claimed, 1);
}

TEST(Resource, PathAndNameAreScriptFacingProperties) {
	Ref<PathWatcher> res;
	res.instance();
	res->set("resource/name", "rock");
	EXPECT_EQ(res->get_name(), "rock");
	EXPECT_EQ(res->get("resource/name"), Variant("rock"));
	bool valid = false;
	res->set("resource/path", "res://rock.tres", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(res->get_path(), "res://rock.tres");
	EXPECT_EQ(res->path_changes, 1);
	res->call("take_over_path", "res://other.tres");
	EXPECT_EQ(res->call("get_path"), Variant("res://other.tres"));
	EXPECT_EQ(res->call("get_rid").get_type(), Variant::_RID);
	EXPECT_TRUE(ObjectTypeDB::has_signal("PathWatcher", "changed"));

	// The path is shown, never stored; the name is stored when it is not empty.
	List<PropertyInfo> list;
	res->get_property_list(&list);
	std::vector<std::pair<std::string, uint32_t>> entries;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		entries.push_back({ E->get().name.utf8().get_data(), E->get().usage });
	const std::vector<std::pair<std::string, uint32_t>> expected = {
		{ "Reference", PROPERTY_USAGE_CATEGORY },
		{ "Resource", PROPERTY_USAGE_CATEGORY },
		{ "resource/path", PROPERTY_USAGE_EDITOR },
		{ "resource/name", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO },
		{ "PathWatcher", PROPERTY_USAGE_CATEGORY },
		{ "script/script", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO },
	};
	EXPECT_EQ(entries, expected);
}
