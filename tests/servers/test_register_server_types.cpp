// The servers' registration as start-up runs it: the six servers under their
// long and short script names in order, the query and state classes in the
// class tree, creatable by name only where scripts may make them, and the
// debugger's video memory hook over the visual server's texture list.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "servers/register_server_types.h"
#include "tests/servers/binding_check.h"
#include "tests/support/audio_server_double.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/report_capture.h"
#include "tests/support/spatial_sound_server_double.h"
#include "tests/support/visual_server_double.h"

TEST(RegisterServerTypes, PublishesTheServersUnderBothNames) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	// Made in the platform layer's order.
	VisualServerDouble *visual = memnew(VisualServerDouble);
	AudioServerDouble *audio = memnew(AudioServerDouble);
	SpatialSoundServerDouble *spatial_sound = memnew(SpatialSoundServerDouble);
	SpatialSound2DServerDouble *spatial_sound_2d = memnew(SpatialSound2DServerDouble);
	PhysicsServerDouble *physics = memnew(PhysicsServerDouble);
	Physics2DServerDouble *physics_2d = memnew(Physics2DServerDouble);

	register_server_types();
	const struct {
		const char *name;
		Object *server;
	} golden[] = {
		{ "VisualServer", visual },
		{ "VS", visual },
		{ "AudioServer", audio },
		{ "AS", audio },
		{ "PhysicsServer", physics },
		{ "PS", physics },
		{ "Physics2DServer", physics_2d },
		{ "PS2D", physics_2d },
		{ "SpatialSoundServer", spatial_sound },
		{ "SS", spatial_sound },
		{ "SpatialSound2DServer", spatial_sound_2d },
		{ "SS2D", spatial_sound_2d },
	};
	List<Globals::Singleton> published;
	globals.get_singletons(&published);
	ASSERT_EQ(published.size(), 12);
	const List<Globals::Singleton>::Element *E = published.front();
	for (const auto &row : golden) {
		SCOPED_TRACE(row.name);
		EXPECT_EQ(globals.get_singleton_object(row.name), row.server);
		EXPECT_EQ(String(E->get().name), String(row.name)); // in this order
		EXPECT_EQ(E->get().ptr, row.server);
		E = E->next();
	}
	unregister_server_types();
	EXPECT_EQ(globals.get_singleton_object("VS"), visual); // nothing is undone

	memdelete(physics_2d);
	memdelete(physics);
	memdelete(spatial_sound_2d);
	memdelete(spatial_sound);
	memdelete(audio);
	memdelete(visual);
}

TEST(RegisterServerTypes, PublishesWhateverTheSingletonsAre) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	Globals globals;
	register_server_types();
	List<Globals::Singleton> published;
	globals.get_singletons(&published);
	EXPECT_EQ(published.size(), 12);
	for (const char *name : { "VisualServer", "VS", "AudioServer", "AS", "PhysicsServer", "PS", "Physics2DServer", "PS2D", "SpatialSoundServer", "SS", "SpatialSound2DServer", "SS2D" }) {
		EXPECT_FALSE(globals.has_singleton(name)) << name; // published, but with no object behind it
		EXPECT_EQ(globals.get_singleton_object(name), nullptr) << name;
	}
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

TEST(RegisterServerTypes, InstallsTheResourceUsageHook) {
	ScriptDebuggerRemote::ResourceUsageFunc saved = ScriptDebuggerRemote::resource_usage_func;
	ScriptDebuggerRemote::resource_usage_func = nullptr;
	register_server_types();
	EXPECT_EQ(ScriptDebuggerRemote::resource_usage_func, &_debugger_get_resource_usage);
	ScriptDebuggerRemote::resource_usage_func = saved;
}

TEST(RegisterServerTypes, ResourceUsageListsTheTextures) {
	VisualServerDouble *visual = memnew(VisualServerDouble);
	TestRIDs rids;
	RID a = rids.make(), b = rids.make(), c = rids.make();
	VisualServer::TextureInfo info;
	info.texture = a;
	info.size = Vector2(256, 128);
	info.format = Image::FORMAT_RGBA;
	info.bytes = 131072;
	info.path = "res://icon.png";
	visual->textures.push_back(info);
	info.texture = b;
	info.size = Vector2(64.9, 0.5); // cut, not rounded
	info.format = Image::FORMAT_BC3;
	info.bytes = 64;
	info.path = "";
	visual->textures.push_back(info);

	List<ScriptDebuggerRemote::ResourceUsage> usage;
	ScriptDebuggerRemote::ResourceUsage earlier;
	earlier.path = "res://kept.tres";
	earlier.id = c;
	usage.push_back(earlier);
	_debugger_get_resource_usage(&usage);

	const struct {
		const char *path, *type, *format;
		RID id;
		int vram;
	} rows[] = {
		{ "res://kept.tres", "", "", c, 0 }, // what was there stays first
		{ "res://icon.png", "Texture", "256x128 RGBA", a, 131072 },
		{ "", "Texture", "64x0 BC3", b, 64 },
	};
	ASSERT_EQ(usage.size(), 3);
	const List<ScriptDebuggerRemote::ResourceUsage>::Element *E = usage.front();
	for (const auto &row : rows) {
		SCOPED_TRACE(row.path);
		EXPECT_EQ(E->get().path, String(row.path));
		EXPECT_EQ(E->get().type, String(row.type));
		EXPECT_EQ(E->get().format, String(row.format));
		EXPECT_EQ(E->get().id, row.id);
		EXPECT_EQ(E->get().vram, row.vram);
		E = E->next();
	}
	EXPECT_EQ(visual->rec.names(), std::vector<std::string>({ "texture_debug_usage" }));

	// No textures: the list is left as it was.
	visual->textures.clear();
	_debugger_get_resource_usage(&usage);
	EXPECT_EQ(usage.size(), 3);
	memdelete(visual);

	// Without a visual server there is nothing to ask: reported, left alone.
	ReportCapture reports;
	_debugger_get_resource_usage(&usage);
	EXPECT_EQ(usage.size(), 3);
	EXPECT_EQ(reports.count(), 1u);
}
