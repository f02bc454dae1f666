// The 3D camera: its current-camera protocol with the viewport and the
// World's indexer, its server mirror, and its projection queries checked
// against GLM's perspective, ortho, project and unProject and its frustum
// planes, and against numpy; the zero-size viewport answers; the interpolated
// camera's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "scene/3d/camera.h"
#include "scene/3d/interpolated_camera.h"
#include "tests/scene/3d/scene_3d_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* Logs the notifications 50 and 51 it receives. */
class ProbeCamera : public Camera {
	OBJ_TYPE(ProbeCamera, Camera);

public:
	// Borrowed pointer to the fixture's log. While it is null the camera records nothing, so it
	// must be set before the camera enters the tree for its first notification to show up.
	std::vector<std::string> *log = nullptr;
	std::string name;
	void _notification(int p_what) {
		// An event is the camera's name plus a sign, so "a-" followed by "b+" reads as a hand-over
		// from a to b, and the order of the entries is part of what the tests compare.
		if (log && p_what == NOTIFICATION_BECAME_CURRENT)
			log->push_back(name + "+");
		if (log && p_what == NOTIFICATION_LOST_CURRENT)
			log->push_back(name + "-");
	}
};

// GLM indexes a matrix by column first and the engine's basis by row first, hence the swapped
// indices. The origin goes into column 3, and the bottom row keeps the 0, 0, 0, 1 of the identity
// it started from.
glm::dmat4 to_glm(const Transform &p_t) {
	glm::dmat4 m(1.0);
	for (int c = 0; c < 3; c++)
		for (int r = 0; r < 3; r++)
			m[c][r] = p_t.basis[r][c];
	for (int r = 0; r < 3; r++)
		m[3][r] = p_t.origin[r];
	return m;
}

/* Within a relative error of the magnitude of the value's whole vector. */
void expect_near_rel(double p_actual, double p_expected, double p_scale, const std::string &p_what, double p_relative = 1e-5) {
	// The floor of 1 keeps the tolerance from shrinking to nothing near zero. With the default
	// factor a scale of 640 allows 0.0064, and a scale of 0.3 still allows 1e-5.
	EXPECT_NEAR(p_actual, p_expected, p_relative * std::max(1.0, p_scale)) << p_what;
}

// Owns the log that the probe cameras write to. It is a member, so it is still there when a camera
// reports its loss while being deleted inside a test.
class CameraTest : public Scene3DTest {
protected:
	std::vector<std::string> log;
	void SetUp() override {
		Scene3DTest::SetUp();
		ObjectTypeDB::register_type<ProbeCamera>();
		// Fixes the viewport at 640 by 360, an aspect of 16 to 9 with its centre at (320, 180).
		// The projection tests repeat these numbers as literals, so a change here has to be
		// carried over to them.
		root()->set_rect(Rect2(0, 0, 640, 360));
	}
	// Returns a camera outside the tree with its log already connected. The test adds it to the
	// root and deletes it, or leaves it there for the tree to free.
	ProbeCamera *probe(const std::string &p_name) {
		ProbeCamera *c = memnew(ProbeCamera);
		c->log = &log;
		c->name = p_name;
		c->set_name(p_name.c_str());
		return c;
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		// Swapping empties the log, so each comparison sees just the events since the previous
		// call.
		out.swap(log);
		return out;
	}
};

using Lines = std::vector<std::string>;

TEST_F(CameraTest, CurrentCameraProtocol) {
	ProbeCamera *a = probe("a");
	ProbeCamera *b = probe("b");
	root()->add_child(a);
	root()->add_child(b);
	// The first to enter takes over without its flag; the second does not.
	EXPECT_EQ(take(), Lines({ "a+" }));
	// The viewport answers for a although a's own flag was never requested; b entered second and
	// has to wait for make_current or for a to give way.
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());

	// One action with the notifications it must cause, in order, and the camera the viewport must
	// hold afterwards. The loser is told before the winner, as in "a-", "b+".
	struct Row {
		const char *what;
		std::function<void()> act;
		Lines events;
		Camera *current;
	};
	// The rows build on each other: each starts from the state the row above left behind, so they
	// can't be reordered. After the last one a is current and b is back in the tree without having
	// taken over.
	const Row rows[] = {
		{ "b made current", [&] { b->make_current(); }, { "a-", "b+" }, b },
		{ "clear on a non-current camera only clears its flag", [&] { a->clear_current(); }, {}, b },
		{ "clearing hands on to the next camera", [&] { b->clear_current(); }, { "b-", "a+" }, a },
		{ "the current one leaving hands over", [&] { root()->remove_child(a); }, { "a-", "b+" }, b },
		{ "and takes over again on re-entry", [&] { root()->add_child(a); }, { "b-", "a+" }, a },
		{ "a non-current one leaving and coming back stays out", [&] { root()->remove_child(b); root()->add_child(b); }, {}, a },
	};
	for (const Row &row : rows) {
		row.act();
		EXPECT_EQ(take(), row.events) << row.what;
		EXPECT_EQ(root()->get_camera(), row.current) << row.what;
	}
	// Only the current camera is in the indexer: removing a is seen as its loss.
	memdelete(a);
	// Deleting the current camera while it is in the tree gives the same hand-over as removing it,
	// and b is the one left to take over.
	EXPECT_EQ(take(), Lines({ "a-", "b+" }));
	EXPECT_TRUE(b->is_current());
}

TEST_F(CameraTest, ViewportWithoutWorldSendsNoCurrentNotifications) {
	root()->set_world(Ref<World>());
	// Checks the premise first: if a world were still found, the empty logs expected below would
	// test nothing.
	ASSERT_TRUE(root()->find_world().is_null());
	ProbeCamera *a = probe("a");
	root()->add_child(a);
	// Being current is decided by the viewport, but the notifications come by way of the world's
	// indexer, so here a is current without having been told so, and its deletion is silent too.
	EXPECT_TRUE(a->is_current());
	EXPECT_EQ(take(), Lines());
	memdelete(a);
	EXPECT_EQ(take(), Lines());
}

TEST_F(CameraTest, ServerMirrorAndPropertyHooks) {
	// Drops whatever the fixture's setup recorded, so that the three calls below come from the
	// constructor alone.
	s->clear_calls();
	Camera *c = memnew(Camera);
	Calls made = visual_calls({ "camera_" });
	// Stops the test if the count is off, because the next lines index the calls directly.
	ASSERT_EQ(made.size(), 3u);
	EXPECT_EQ(made[0].first, "camera_create");
	// The camera's RID is taken from the recorded call itself, so what this line really compares
	// is the lens: 60 degrees, near 0.1, far 100.
	EXPECT_EQ(made[1], Calls::value_type("camera_set_perspective", std::vector<Variant>({ made[1].second[0], 60.0f, 0.1f, 100.0f })));
	EXPECT_EQ(made[2].first, "camera_set_visible_layers");
	// Twenty set bits: a new camera sees layers 0 to 19.
	EXPECT_EQ(int64_t(made[2].second[1]), 0xFFFFF);

	s->clear_calls();
	c->set_perspective(60.0, 0.1, 100.0); // unchanged: no server call
	EXPECT_TRUE(visual_calls({ "camera_" }).empty());
	// Writing a property by name sends one lens call with the new near value, not one for each
	// part of the lens.
	c->set("near", 0.5);
	EXPECT_EQ(visual_calls({ "camera_" }).size(), 1u);
	s->clear_calls();
	// These are the values the camera holds since the write of near, so a repeated call has
	// nothing to send.
	c->set_perspective(60.0, 0.5, 100.0); // after a write the force flag is clear again
	EXPECT_TRUE(visual_calls({ "camera_" }).empty());

	c->set("projection", 7); // ignored
	EXPECT_EQ(c->get_projection(), Camera::PROJECTION_PERSPECTIVE);
	c->set("projection", 1);
	EXPECT_EQ(c->get_projection(), Camera::PROJECTION_ORTHOGONAL);

	// Asks for the property list anew on each call, since the list depends on the projection and
	// on the kept axis at that moment.
	auto names = [&]() {
		List<PropertyInfo> props;
		c->get_property_list(&props);
		std::vector<std::string> out;
		for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
			out.push_back(E->get().name.utf8().get_data());
		return out;
	};
	auto has = [](const std::vector<std::string> &p_list, const char *p_name) { return std::find(p_list.begin(), p_list.end(), p_name) != p_list.end(); };
	EXPECT_TRUE(has(names(), "sizey"));
	// The size is listed under the name of the kept axis: sizey while the height is kept, sizex
	// while the width is. The angle is not listed at all in orthogonal mode.
	c->set("keep_aspect", Camera::KEEP_WIDTH);
	EXPECT_TRUE(has(names(), "sizex"));
	EXPECT_FALSE(has(names(), "sizey"));
	EXPECT_FALSE(has(names(), "fov"));
	bool valid = false;
	c->get("vaspect", &valid);
	EXPECT_FALSE(valid);
	memdelete(c);
}

/* The camera's pose and lens in one row, with GLM's view of the same. */
struct Lens {
	const char *what;
	bool ortho;
	int keep;
	// Degrees of the kept axis for a perspective lens, or the full extent along that axis for an
	// orthogonal one: 12 with the height kept reaches 6 up and 6 down.
	float fov_or_size;
	float near;
	float far;
};

// Both projections crossed with both kept axes, each with its own near and far, so a mixed-up axis
// or plane shows in at least one row.
const Lens LENSES[] = {
	{ "perspective, keep height", false, Camera::KEEP_HEIGHT, 70, 0.5, 80 },
	{ "perspective, keep width", false, Camera::KEEP_WIDTH, 90, 0.1, 200 },
	{ "orthogonal, keep height", true, Camera::KEEP_HEIGHT, 12, 1, 50 },
	{ "orthogonal, keep width", true, Camera::KEEP_WIDTH, 20, 0.25, 30 },
};

// Rebuilds the lens independently of the camera. GLM's functions take the vertical measure, so a
// kept width is first turned into a height through the aspect.
glm::dmat4 glm_projection(const Lens &p_lens, double p_w, double p_h) {
	double aspect = p_w / p_h;
	if (p_lens.ortho) {
		// At 640 by 360 a kept width of 20 gives a half height of 20 / 1.7778 / 2 = 5.625, and
		// multiplying back by the aspect gives the half width of 10.
		double hh = p_lens.keep == Camera::KEEP_HEIGHT ? p_lens.fov_or_size / 2.0 : p_lens.fov_or_size / aspect / 2.0;
		double hw = hh * aspect;
		return glm::ortho(-hw, hw, -hh, hh, double(p_lens.near), double(p_lens.far));
	}
	double fovy = glm::radians(double(p_lens.fov_or_size));
	// The tangent scales with the aspect, not the angle. A kept width of 90 degrees gives tan 45 =
	// 1, divided by 1.7778 is 0.5625, and twice its arctangent is about 58.7 degrees vertically.
	if (p_lens.keep == Camera::KEEP_WIDTH)
		fovy = 2.0 * std::atan(std::tan(fovy / 2.0) / aspect);
	return glm::perspective(fovy, aspect, double(p_lens.near), double(p_lens.far));
}

// Returns a camera outside the tree, owned by the caller, who must add it before asking for a
// projection.
Camera *posed(const Lens &p_lens) {
	Camera *c = memnew(Camera);
	if (p_lens.ortho)
		c->set_orthogonal(p_lens.fov_or_size, p_lens.near, p_lens.far);
	else
		c->set_perspective(p_lens.fov_or_size, p_lens.near, p_lens.far);
	c->set_keep_aspect_mode(p_lens.keep);
	Transform t;
	// A turn about a slanted axis together with an offset origin, so that a transposed basis or a
	// forgotten translation can't cancel out.
	t.basis = Matrix3(Vector3(0.3, 1, 0.2).normalized(), 0.7);
	t.origin = Vector3(3, -2, 5);
	c->set_transform(t);
	return c;
}

TEST_F(CameraTest, ProjectionRoundTripsAgreeWithGlm) {
	const double W = 640, H = 360;
	const Vector2 screen[] = { Vector2(0, 0), Vector2(320, 180), Vector2(600, 40), Vector2(13, 350) };
	for (const Lens &lens : LENSES) {
		Camera *c = posed(lens);
		root()->add_child(c);
		glm::dmat4 view = glm::inverse(to_glm(c->get_camera_transform()));
		glm::dmat4 proj = glm_projection(lens, W, H);
		glm::dvec4 vp(0, 0, W, H);
		for (const Vector2 &p : screen) {
			Vector3 near_point = c->project_position(p);
			// The engine's screen y grows downward and GLM's window y upward, hence H - p.y: pixel
			// (600, 40) becomes (600, 320). Depth 0 selects the near plane, where project_position
			// puts its point.
			glm::dvec3 expected = glm::unProject(glm::dvec3(p.x, H - p.y, 0.0), view, proj, vp);
			for (int i = 0; i < 3; i++)
				expect_near_rel(near_point[i], expected[i], glm::length(expected), std::string(lens.what) + " project_position");

			// A point ten units further along the ray must land on the same pixel, which tests the
			// ray's direction as well as its start.
			Vector3 far_point = near_point + c->project_ray_normal(p) * 10;
			if (lens.ortho)
				far_point = c->project_ray_origin(p) + c->project_ray_normal(p) * 10;
			// The pixel that comes back is checked twice: against GLM's projection of the same
			// point, and against the pixel the ray was cast from.
			glm::dvec3 win = glm::project(glm::dvec3(far_point.x, far_point.y, far_point.z), view, proj, vp);
			Vector2 back = c->unproject_position(far_point);
			expect_near_rel(back.x, win.x, W, std::string(lens.what) + " unproject x");
			expect_near_rel(back.y, H - win.y, W, std::string(lens.what) + " unproject y");
			expect_near_rel(back.x, p.x, W, std::string(lens.what) + " round trip x");
			expect_near_rel(back.y, p.y, W, std::string(lens.what) + " round trip y");
		}
		memdelete(c);
	}
}

// The same queries against numpy's float64 matrices (tests/scene/3d/camera_peer.py).
TEST_F(CameraTest, ProjectionRoundTripsAgreeWithNumpy) {
	const double W = 640, H = 360;
	const Vector2 screen[] = { Vector2(0, 0), Vector2(320, 180), Vector2(600, 40), Vector2(13, 350) };
	std::string input;
	char buf[512];
	int points = 0;
	for (const Lens &lens : LENSES) {
		Camera *c = posed(lens);
		root()->add_child(c);
		// Nine significant digits bring a float back exactly, so the peer computes with the very
		// values the camera used.
		snprintf(buf, sizeof(buf), "lens %d %d %.9g %.9g %.9g %g %g\n", int(lens.ortho), lens.keep, lens.fov_or_size, lens.near, lens.far, W, H);
		input += buf;
		const Transform t = c->get_camera_transform();
		// The basis is written row by row, followed by the origin, on one line of twelve numbers.
		input += "pose";
		for (int r = 0; r < 3; r++)
			for (int k = 0; k < 3; k++) {
				snprintf(buf, sizeof(buf), " %.9g", t.basis[r][k]);
				input += buf;
			}
		snprintf(buf, sizeof(buf), " %.9g %.9g %.9g\n", t.origin.x, t.origin.y, t.origin.z);
		input += buf;
		for (const Vector2 &p : screen) {
			const Vector3 n = c->project_position(p);
			const Vector3 f = (lens.ortho ? c->project_ray_origin(p) : n) + c->project_ray_normal(p) * 10;
			const Vector2 b = c->unproject_position(f);
			// Ten numbers a line: the pixel, the near point, the point down the ray and the pixel
			// it projects back to.
			snprintf(buf, sizeof(buf), "point %g %g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.x, p.y, n.x, n.y, n.z, f.x, f.y, f.z, b.x, b.y);
			input += buf;
			points++;
		}
		memdelete(c);
	}
	TempFolder folder("tarvo-camera-peer");
	folder.write("input", input);
	// Without the variable the script is looked up relative to the working directory, so the test
	// then has to run from the source root.
	const char *root_dir = getenv("TARVO_SOURCE_DIR");
	const PeerResult peer = run_peer_merged({ "/usr/bin/python3", std::string(root_dir ? root_dir : ".") + "/tests/scene/3d/camera_peer.py", folder.at("input") });
	const std::string &answer = peer.out;
	EXPECT_EQ(peer.exit_code, 0) << "the peer needs python3 with numpy: " << answer;
	// The peer must answer with the number of points it was given, so input that was cut short
	// can't pass: four lenses with four pixels each make 16.
	EXPECT_EQ(answer, "ok " + std::to_string(points) + "\n");
}

TEST_F(CameraTest, FrustumPlanesAgreeWithGlm) {
	for (const Lens &lens : LENSES) {
		Camera *c = posed(lens);
		root()->add_child(c);
		Vector<Plane> planes = c->get_frustum();
		ASSERT_EQ(planes.size(), 6) << lens.what;
		// Planes of the clip matrix, rows combined, normals turned outward.
		glm::dmat4 m = glm_projection(lens, 640, 360) * glm::inverse(to_glm(c->get_camera_transform()));
		// Collects row r across GLM's four columns.
		auto row = [&](int r) { return glm::dvec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
		// A point is inside when -w <= x, y, z <= w, so row 3 plus or minus another row gives an
		// inward plane and the minus sign turns it outward. The order is near, far, left, top,
		// right, bottom, and must match the order of get_frustum.
		const glm::dvec4 expected[6] = {
			-(row(3) + row(2)), -(row(3) - row(2)), -(row(3) + row(0)), -(row(3) - row(1)), -(row(3) - row(0)), -(row(3) + row(1))
		};
		for (int i = 0; i < 6; i++) {
			// Dividing by the length of the normal makes the fourth component a distance.
			glm::dvec4 e = expected[i] / glm::length(glm::dvec3(expected[i]));
			// The far plane of a float matrix loses digits to the far / near
			// ratio, so the planes are held to 1e-4 of their distance.
			expect_near_rel(planes[i].normal.x, e.x, 1, lens.what, 1e-4);
			expect_near_rel(planes[i].normal.y, e.y, 1, lens.what, 1e-4);
			expect_near_rel(planes[i].normal.z, e.z, 1, lens.what, 1e-4);
			// GLM's row means n.x + w = 0 while the engine's plane means n.x = d, so the sign of w
			// flips.
			expect_near_rel(planes[i].d, -e.w, std::fabs(e.w), lens.what, 1e-4);
		}
		memdelete(c);
	}
}

TEST_F(CameraTest, QueriesOutsideTheTreeAndOnAZeroSizeViewport) {
	ReportCapture reports;
	Camera *c = memnew(Camera);
	EXPECT_EQ(c->project_ray_normal(Vector2(1, 1)), Vector3());
	EXPECT_EQ(c->unproject_position(Vector3(1, 1, 1)), Vector2());
	EXPECT_EQ(c->get_frustum().size(), 0);
	// The ray's rotation reads the global transform, which reports too.
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' !is_inside_tree() ' is true. returned: Vector3()", "Condition ' !is_inside_tree() ' is true. returned: Transform()", "Condition ' !is_inside_tree() ' is true. returned: Vector2()", "Condition ' !is_inside_world() ' is true. returned: Vector<Plane>()" }));
	reports.clear();

	root()->add_child(c);
	// A zero in either direction must give the neutral answers, without a report and without a
	// division by zero.
	for (Size2 size : { Size2(0, 360), Size2(640, 0) }) {
		root()->set_rect(Rect2(Point2(), size));
		EXPECT_EQ(c->project_local_ray_normal(Vector2(5, 5)), Vector3());
		EXPECT_EQ(c->project_ray_normal(Vector2(5, 5)), Vector3());
		EXPECT_EQ(c->project_position(Vector2(5, 5)), Vector3());
		EXPECT_EQ(c->unproject_position(Vector3(0, 0, -5)), Vector2());
		EXPECT_EQ(c->get_frustum().size(), 0);
	}
	EXPECT_TRUE(reports.empty());
	// The viewport still has the loop's last size, 640 by 0. Unlike the queries above, the ray
	// origin does report a zero height.
	EXPECT_EQ(c->project_ray_origin(Vector2(5, 5)), Vector3());
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Condition ' viewport_size.y == 0 ' is true. returned: Vector3()" }));
	memdelete(c);
}

// An unmoved camera sits at the origin and looks down -Z, so a positive z is behind it.
TEST_F(CameraTest, PositionBehindAndMirroredUnprojection) {
	Camera *c = memnew(Camera);
	root()->add_child(c);
	EXPECT_TRUE(c->is_position_behind(Vector3(0, 0, 1)));
	EXPECT_TRUE(c->is_position_behind(Vector3(0, 0, -0.05))); // nearer than the near plane
	EXPECT_FALSE(c->is_position_behind(Vector3(0, 0, -1)));
	// With 60 degrees of vertical view the point lands near x = 398; the same point at z = 4 lands
	// about as far left of the centre, near 242.
	Vector2 front = c->unproject_position(Vector3(1, 0, -4));
	Vector2 back = c->unproject_position(Vector3(1, 0, 4));
	EXPECT_GT(front.x, 320);
	EXPECT_LT(back.x, 320); // mirrored by the negative divisor
	memdelete(c);
}

// The expected state after a single idle step. With the speed at 1 the delta itself is the blend
// weight.
struct Step {
	const char *what;
	float delta;
	bool target_camera;
	bool target_ortho;
	float x_after;
	float fov_after;
	float near_after;
	float far_after;
};

TEST_F(CameraTest, InterpolatedCameraSteps) {
	// The camera starts at x = 0 and the target stands at 10, so a weight of 0.25 gives 2.5 and
	// 1.5 gives 15: the weight is not clamped. Halfway to the lens of 90, 1, 50 from 60, 0.1, 100
	// is 75, 0.55, 75.
	const Step steps[] = {
		{ "a quarter of the way", 0.25, false, false, 2.5, 60, 0.1f, 100 },
		{ "lands in one step", 1.0, false, false, 10, 60, 0.1f, 100 },
		{ "overshoots above one", 1.5, false, false, 15, 60, 0.1f, 100 },
		{ "follows a perspective camera's lens", 0.5, true, false, 5, 75, 0.55f, 75 },
		{ "only the transform of an orthogonal one", 0.5, true, true, 5, 60, 0.1f, 100 },
	};
	for (const Step &step : steps) {
		Spatial *target = step.target_camera ? memnew(Camera) : memnew(Spatial);
		// Null for a plain Spatial, which then has no lens to follow and leaves the camera's own
		// at its defaults.
		if (Camera *tc = target->cast_to<Camera>()) {
			if (step.target_ortho)
				tc->set_orthogonal(5, 1, 50);
			else
				tc->set_perspective(90, 1, 50);
			tc->set_keep_aspect_mode(Camera::KEEP_HEIGHT);
		}
		target->set_translation(Vector3(10, 0, 0));
		InterpolatedCamera *ic = memnew(InterpolatedCamera);
		root()->add_child(target);
		root()->add_child(ic);
		// Both nodes must be in the tree by now, because the target is stored as a path relative
		// to the camera.
		ic->set_target(target);
		EXPECT_EQ(String(ic->get_target_path()), String("../") + target->get_name());
		ic->set_speed(1);
		ic->set_interpolation_enabled(true);
		EXPECT_TRUE(ic->is_processing());
		tree->idle(step.delta);
		EXPECT_NEAR(ic->get_global_transform().origin.x, step.x_after, 1e-5) << step.what;
		EXPECT_NEAR(ic->get_fov(), step.fov_after, 1e-4) << step.what;
		EXPECT_NEAR(ic->get_znear(), step.near_after, 1e-5) << step.what;
		EXPECT_NEAR(ic->get_zfar(), step.far_after, 1e-4) << step.what;
		ic->set_interpolation_enabled(false);
		EXPECT_FALSE(ic->is_processing());
		memdelete(ic);
		memdelete(target);
	}

	ReportCapture reports;
	InterpolatedCamera *ic = memnew(InterpolatedCamera);
	ic->set_target_path(NodePath("kept"));
	Object *plain = memnew(Object);
	// Called by name because a plain Object is no Spatial and would not compile as an argument.
	// The bound method receives null, reports it and leaves the stored path alone.
	ic->call("set_target", plain);
	EXPECT_EQ(String(ic->get_target_path()), String("kept"));
	EXPECT_EQ(reports.texts(), std::vector<std::string>({ "Parameter ' p_target ' is null." }));
	memdelete(plain);
	memdelete(ic);
}

} // namespace
