// Portal over the recording visual server: what the constructor sends, each
// setter sending every time, the flat "shape" property both ways with the
// odd-length refusal that leaves the server's polygon, the fan of faces for
// room bounds only, the zero box and the outline mesh.
#include <algorithm>

#include "scene/3d/portal.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Each test drives a Portal and then looks at the record of calls in s->visual.rec. Traffic is
// checked in two directions: what the node sends is read from the recorded calls, while the
// polygon it reads back is planted beforehand with server_holds. Clearing the record before a step
// limits the next check to the calls of that step. The helpers turn engine arrays into std::vector
// so that whole polygons can be compared at once. Point order matters throughout, because both the
// flat property and the faces follow it.
class PortalTest : public Scene3DTest {
protected:
	// The values run x, y, x, y, so { 0, 0, 2, 0, 2, 2 } stands for three points. An odd number of
	// values is possible here on purpose, for the refused row.
	static DVector<real_t> reals(std::initializer_list<real_t> p_values) {
		DVector<real_t> out;
		for (real_t v : p_values)
			out.push_back(v);
		return out;
	}
	/* The polygons sent to the server, in order. */
	std::vector<std::vector<Vector2>> shapes_sent() const {
		std::vector<std::vector<Vector2>> out;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name != "portal_set_shape")
				continue;
			// Argument 0 is the portal's RID and argument 1 the polygon.
			Vector<Vector2> shape = c.args[1];
			// An empty polygon still adds an entry, an empty one, which keeps "sent an empty
			// shape" apart from "sent nothing".
			out.push_back(std::vector<Vector2>(shape.ptr(), shape.ptr() + shape.size()));
		}
		return out;
	}
	/* The server holds what it was last given. */
	void server_holds(const Vector<Vector2> &p_shape) { s->visual.rec.answers["portal_get_shape"] = p_shape; }
};

std::vector<float> flat(const Variant &p_value) {
	DVector<real_t> values = p_value;
	std::vector<float> out;
	for (int i = 0; i < values.size(); i++)
		out.push_back(values[i]);
	return out;
}

// The corners run clockwise with x to the right and y up, starting at the upper left. The flat
// list and the faces are compared in this order.
const Vector<Vector2> square_points() {
	Vector<Vector2> out;
	for (const Vector2 &p : { Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1) })
		out.push_back(p);
	return out;
}

} // namespace

TEST_F(PortalTest, ConstructionSendsTheSquareAndTheSettings) {
	s->clear_calls();
	Portal *portal = memnew(Portal);
	RID i = portal->get_instance();
	// The portal is the last resource created during construction, so its RID must be taken before
	// anything else creates one.
	RID p = s->visual.rec.created().back();
	EXPECT_EQ(visual_calls({ "portal_", "instance_set_base" }), Calls({ { "portal_create", {} }, { "portal_set_shape", { p, square_points() } }, { "portal_set_connect_range", { p, 0.8f } }, { "portal_set_disable_distance", { p, 50.0f } }, { "portal_set_enabled", { p, true } }, { "instance_set_base", { i, p } } }));
	// The expected construction calls hold no portal_set_disabled_color, so this default is
	// visible only through the getter.
	EXPECT_EQ(portal->get_disabled_color(), Color(0, 0, 0, 1));
	EXPECT_EQ(portal->get_aabb(), AABB());

	// The stored form of the square: eight reals read back from the server.
	server_holds(square_points());
	EXPECT_EQ(portal->get("shape").get_type(), Variant::REAL_ARRAY);
	EXPECT_EQ(flat(portal->get("shape")), std::vector<float>({ -1, 1, 1, 1, 1, -1, -1, -1 }));

	// Each setter sends every time, also an unchanged value.
	s->clear_calls();
	portal->set_enabled(false);
	portal->set_enabled(false);
	// An integer goes in through the property, and the call is expected to carry the real 20.0f.
	portal->set("disable_distance", 20);
	portal->set("disabled_color", Color(1, 0, 0, 1));
	portal->set("connect_range", 2);
	EXPECT_EQ(visual_calls({ "portal_" }), Calls({ { "portal_set_enabled", { p, false } }, { "portal_set_enabled", { p, false } }, { "portal_set_disable_distance", { p, 20.0f } }, { "portal_set_disabled_color", { p, Color(1, 0, 0, 1) } }, { "portal_set_connect_range", { p, 2.0f } } }));
	EXPECT_EQ(portal->get("enabled"), Variant(false));
	EXPECT_EQ(float(portal->get("disable_distance")), 20.0f);
	EXPECT_EQ(Color(portal->get("disabled_color")), Color(1, 0, 0, 1));
	EXPECT_EQ(float(portal->get("connect_range")), 2.0f);

	std::vector<std::string> listed;
	List<PropertyInfo> list;
	portal->get_property_list(&list);
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		listed.push_back(String(E->get().name).utf8().get_data());
	// Properties listed before "shape" are skipped, so only the portal's own run of five names is
	// compared, in order and without gaps.
	auto at = std::find(listed.begin(), listed.end(), "shape");
	ASSERT_LE(at + 5, listed.end());
	EXPECT_EQ(std::vector<std::string>(at, at + 5), std::vector<std::string>({ "shape", "enabled", "disable_distance", "disabled_color", "connect_range" }));

	s->clear_calls();
	memdelete(portal);
	// The portal is freed before the instance that has it as its base.
	EXPECT_EQ(visual_calls({}), Calls({ { "free", { p } }, { "free", { i } } }));
}

TEST_F(PortalTest, TheFlatShapeIsPairedAndAnOddCountIsRefused) {
	Portal *portal = memnew(Portal);
	const struct Row {
		const char *what;
		DVector<real_t> stored;
		bool accepted;
		std::vector<Vector2> sent;
	} rows[] = {
		{ "triangle", reals({ 0, 0, 2, 0, 2, 2 }), true, { Vector2(0, 0), Vector2(2, 0), Vector2(2, 2) } },
		{ "five reals", reals({ 0, 0, 2, 0, 2 }), false, {} },
		{ "two points, as given", reals({ 1, 1, 3, 3 }), true, { Vector2(1, 1), Vector2(3, 3) } },
		{ "empty", reals({}), true, {} },
	};
	ReportCapture reports;
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// Without clearing the calls and the reports here, the polygon or message of an earlier
		// row would be counted for this one.
		s->clear_calls();
		reports.clear();
		// Starting from false means an accepted row passes only if set() writes true.
		bool valid = false;
		portal->set("shape", row.stored, &valid);
		EXPECT_EQ(valid, row.accepted);
		std::vector<std::vector<Vector2>> sent = shapes_sent();
		if (row.accepted) {
			// The empty row also needs exactly one call, carrying no points. The assertion guards
			// the sent[0] that follows.
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_EQ(sent[0], row.sent);
			EXPECT_TRUE(reports.empty());
		} else {
			EXPECT_TRUE(sent.empty()); // the server keeps its polygon
			// Five values leave a remainder of 1 when divided by 2. The text quotes the failed
			// condition, so renaming that variable in the portal changes the expected message.
			EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' src_coords_size%2 ' is true. returned: false" }));
		}
	}
	// Starts true, so the check shows that get() itself cleared it for an unknown name.
	bool valid = true;
	portal->get("no_such_thing", &valid);
	EXPECT_FALSE(valid);
	memdelete(portal);
}

TEST_F(PortalTest, FacesAreAFanForRoomBoundsOnly) {
	Portal *portal = memnew(Portal);
	// The faces are built from the polygon the server returns, so the answer must be in place
	// before get_faces is called.
	server_holds(square_points());
	const struct Row {
		uint32_t flags;
		int faces;
	} rows[] = { { 0, 0 }, { VisualInstance::FACE_USAGE_GEOMETRY, 0 }, { VisualInstance::FACE_USAGE_ROOM_BOUNDS, 4 }, { 3, 4 } };
	for (const Row &row : rows)
		EXPECT_EQ(portal->get_faces(row.flags).size(), row.faces) << row.flags;
	DVector<Face3> fan = portal->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS);
	const Vector<Vector2> sq = square_points();
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		// The square is centred on the origin, so the corner shared by the four faces lies there.
		EXPECT_EQ(fan[i].vertex[0], Vector3(0, 0, 0));
		EXPECT_EQ(fan[i].vertex[1], Vector3(sq[i].x, sq[i].y, 0));
		// The modulo closes the fan: face 3 runs from corner 3 at (-1, -1) back to corner 0 at
		// (-1, 1).
		EXPECT_EQ(fan[i].vertex[2], Vector3(sq[(i + 1) % 4].x, sq[(i + 1) % 4].y, 0));
	}
	Ref<Mesh> outline = portal->_get_gizmo_geometry();
	ASSERT_TRUE(outline.is_valid());
	EXPECT_EQ(outline->get_surface_count(), 1);

	// An empty polygon: no faces, and an outline with nothing in it.
	server_holds(Vector<Vector2>());
	// No setter ran since the answer changed, so a zero here also shows that the portal asks again
	// and keeps no old polygon.
	EXPECT_EQ(portal->get_faces(VisualInstance::FACE_USAGE_ROOM_BOUNDS).size(), 0);
	EXPECT_EQ(flat(portal->get("shape")), std::vector<float>());
	EXPECT_EQ(portal->get_aabb(), AABB());
	memdelete(portal);
}
