// The six server singletons side by side: which interfaces let a later
// server take over and which refuse it (reporting through their own source
// file), and that deleting either server never leaves the pointer dangling.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/audio_server_double.h"
#include "tests/support/physics_2d_server_double.h"
#include "tests/support/physics_server_double.h"
#include "tests/support/report_capture.h"
#include "tests/support/spatial_sound_server_double.h"
#include "tests/support/visual_server_double.h"

namespace {

template <class T>
Object *make() {
	return memnew(T);
}

struct SingletonRow {
	const char *server;
	std::function<Object *()> make;
	std::function<Object *()> get;
	bool replaces; // false: a second server is refused and reported
	const char *source; // where the refusal is reported
};

std::vector<SingletonRow> singleton_rows() {
	return {
		{ "VisualServer", make<VisualServerDouble>, [] { return (Object *)VisualServer::get_singleton(); }, true, nullptr },
		{ "AudioServer", make<AudioServerDouble>, [] { return (Object *)AudioServer::get_singleton(); }, true, nullptr },
		{ "PhysicsServer", make<PhysicsServerDouble>, [] { return (Object *)PhysicsServer::get_singleton(); }, false, "servers/physics_server.cpp" },
		{ "Physics2DServer", make<Physics2DServerDouble>, [] { return (Object *)Physics2DServer::get_singleton(); }, true, nullptr },
		{ "SpatialSoundServer", make<SpatialSoundServerDouble>, [] { return (Object *)SpatialSoundServer::get_singleton(); }, false, "servers/spatial_sound_server.cpp" },
		{ "SpatialSound2DServer", make<SpatialSound2DServerDouble>, [] { return (Object *)SpatialSound2DServer::get_singleton(); }, false, "servers/spatial_sound_2d_server.cpp" },
	};
}

} // namespace

TEST(ServerSingletons, SecondServerAndDestructionByInterface) {
	for (const SingletonRow &row : singleton_rows()) {
		SCOPED_TRACE(row.server);
		ASSERT_EQ(row.get(), nullptr);

		// Deleting the second server first, then the first.
		{
			ReportCapture reports;
			Object *first = row.make();
			EXPECT_EQ(row.get(), first);
			EXPECT_TRUE(reports.empty());
			Object *second = row.make();
			EXPECT_EQ(row.get(), row.replaces ? second : first);
			if (row.replaces) {
				EXPECT_TRUE(reports.empty());
			} else {
				ASSERT_EQ(reports.count(), 1u);
				EXPECT_EQ(reports.last().error, "Condition ' singleton!=__null ' is true.");
				EXPECT_EQ(reports.last().file, row.source);
			}
			memdelete(second);
			// The first stays the singleton only when it still was one.
			EXPECT_EQ(row.get(), row.replaces ? nullptr : first);
			memdelete(first);
			EXPECT_EQ(row.get(), nullptr);
		}

		// Deleting the first server first, then the second.
		{
			ReportCapture reports;
			Object *first = row.make();
			Object *second = row.make();
			memdelete(first);
			EXPECT_EQ(row.get(), row.replaces ? second : nullptr);
			memdelete(second);
			EXPECT_EQ(row.get(), nullptr);
		}
	}
}
