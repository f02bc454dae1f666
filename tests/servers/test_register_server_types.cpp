// The servers' registration as start-up runs it: the physics servers under
// their long and short script names, and the query and state classes in the
// class tree, creatable by name only where scripts may make them.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "servers/register_server_types.h"
#include "tests/servers/physics_2d_server_double.h"
#include "tests/servers/physics_server_double.h"
#include "tests/support/report_capture.h"

TEST(RegisterServerTypes, PublishesThePhysicsServersUnderBothNames) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	PhysicsServerDouble *physics = memnew(PhysicsServerDouble);
	Physics2DServerDouble *physics_2d = memnew(Physics2DServerDouble);

	register_server_types();
	const struct {
		const char *name;
		Object *server;
	} rows[] = {
		{ "PhysicsServer", physics },
		{ "PS", physics },
		{ "Physics2DServer", physics_2d },
		{ "PS2D", physics_2d },
	};
	for (const auto &row : rows)
		EXPECT_EQ(globals.get_singleton_object(row.name), row.server) << row.name;

	List<Globals::Singleton> published;
	globals.get_singletons(&published);
	std::vector<std::string> order;
	for (const List<Globals::Singleton>::Element *E = published.front(); E; E = E->next())
		order.push_back(String(E->get().name).utf8().get_data());
	EXPECT_EQ(order, std::vector<std::string>({ "PhysicsServer", "PS", "Physics2DServer", "PS2D" }));
	unregister_server_types();

	memdelete(physics_2d);
	memdelete(physics);
}

TEST(RegisterServerTypes, PublishesWhateverTheSingletonsAre) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	register_server_types();
	EXPECT_FALSE(globals.has_singleton("PS")); // published, but with no object behind it
	EXPECT_EQ(globals.get_singleton_object("PS"), nullptr);
	EXPECT_EQ(globals.get_singleton_object("PS2D"), nullptr);
}

TEST(RegisterServerTypes, RegistersTheQueryAndStateClasses) {
	register_server_types();
	const struct {
		const char *type;
		const char *parent;
		bool creatable;
	} rows[] = {
		{ "Physics2DDirectBodyState", "Object", false },
		{ "Physics2DDirectSpaceState", "Object", false },
		{ "Physics2DShapeQueryResult", "Reference", false },
		{ "Physics2DTestMotionResult", "Reference", true },
		{ "Physics2DShapeQueryParameters", "Reference", true },
		{ "PhysicsShapeQueryParameters", "Reference", true },
		{ "PhysicsDirectBodyState", "Object", false },
		{ "PhysicsDirectSpaceState", "Object", false },
		{ "PhysicsShapeQueryResult", "Reference", false },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.type);
		EXPECT_TRUE(ObjectTypeDB::type_exists(row.type));
		EXPECT_EQ(ObjectTypeDB::type_inherits_from(row.type), StringName(row.parent));
		EXPECT_EQ(ObjectTypeDB::can_instance(row.type), row.creatable);
		ReportCapture reports; // a class scripts cannot make says so
		Object *made = ObjectTypeDB::instance(row.type);
		EXPECT_EQ(made != nullptr, row.creatable);
		EXPECT_EQ(reports.empty(), row.creatable);
		if (made) {
			EXPECT_EQ(made->get_type(), row.type);
			// A fresh counted object nobody holds yet: a handle adopts and frees it.
			Ref<Reference> held = Ref<Reference>(made->cast_to<Reference>());
		}
	}
}
