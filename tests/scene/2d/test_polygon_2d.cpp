// Polygon2D: the triangle-array command of each redraw as exact tables (the
// working points, colours, texture coordinates and indices, invert mode with
// both windings), the mend for a texture without area, the item rectangle
// cache, and triangulations of concave outlines checked with shapely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/math/math_funcs.h"
#include "scene/2d/polygon_2d.h"
#include "scene/resources/texture.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace {

DVector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> out;
	for (const Vector2 &p : p_points)
		out.push_back(p);
	return out;
}

template <class T>
std::vector<T> std_of(const Vector<T> &p_vector) {
	// The range constructor copies by pointer and size, so a Vector of size 0 becomes an empty
	// std::vector.
	return std::vector<T>(p_vector.ptr(), p_vector.ptr() + p_vector.size());
}

// Holds arguments 1 to 6 of one recorded call; argument 0, the canvas item, is checked in redraw()
// and not kept.
struct Command {
	std::vector<int> indices;
	std::vector<Vector2> points;
	std::vector<Color> colors;
	std::vector<Vector2> uvs;
	RID texture;
	int count = 0;
};

class Polygon2DTest : public CanvasFixture {
protected:
	Polygon2D *poly = nullptr;

	void SetUp() override {
		CanvasFixture::SetUp();
		// The base fixture goes up first because root() is needed to attach the node. TearDown
		// runs the other way round, so the polygon is gone before the fixture is.
		poly = memnew(Polygon2D);
		root()->add_child(poly);
	}
	void TearDown() override {
		memdelete(poly);
		CanvasFixture::TearDown();
	}
	/* Redraws and returns the triangle-array commands sent. */
	std::vector<Command> redraw() {
		// Calls left from setup or an earlier redraw would be counted as commands of this one, so
		// they go first. update() then asks for a redraw and frame() carries it out.
		s->clear_calls();
		poly->update();
		frame();
		std::vector<Command> out;
		for (const std::vector<Variant> &args : calls_of("canvas_item_add_triangle_array")) {
			EXPECT_EQ(RID(args[0]), poly->get_canvas_item());
			Command c;
			c.indices = std_of(Vector<int>(args[1]));
			c.points = std_of(Vector<Vector2>(args[2]));
			c.colors = std_of(Vector<Color>(args[3]));
			c.uvs = std_of(Vector<Vector2>(args[4]));
			c.texture = args[5];
			c.count = args[6];
			out.push_back(c);
		}
		return out;
	}
	Command one_command() {
		// A wrong number of commands is a non-fatal failure: the test goes on with the first
		// command, or with an empty one if nothing was sent. Tests that index into the result
		// therefore assert its size first.
		std::vector<Command> sent = redraw();
		EXPECT_EQ(sent.size(), 1u);
		return sent.empty() ? Command() : sent[0];
	}
	Ref<ImageTexture> texture(int p_w, int p_h) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(p_w, p_h, Image::FORMAT_RGBA);
		return t;
	}
};

} // namespace

TEST_F(Polygon2DTest, FreshNodeDrawsNothing) {
	EXPECT_TRUE(redraw().empty());
	// With no points the bounds are an empty rectangle at the origin, grown by 20 on each side.
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 40, 40));
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(1, 0) }));
	EXPECT_TRUE(redraw().empty()); // two points: nothing
	EXPECT_EQ(poly->get_color(), Color(1, 1, 1, 1));
	EXPECT_EQ(poly->get_texture_scale(), Vector2(1, 1));
	EXPECT_EQ(poly->get_invert_border(), 100.0f);
	EXPECT_FALSE(poly->get_invert());
}

TEST_F(Polygon2DTest, TriangleWithOffsetAndNoTexture) {
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	poly->set_offset(Vector2(5, 5));
	Command c = one_command();
	// The offset is already added to the points sent, so (10, 0) arrives as (15, 5).
	EXPECT_EQ(c.points, std::vector<Vector2>({ Vector2(5, 5), Vector2(15, 5), Vector2(5, 15) }));
	EXPECT_EQ(c.colors, std::vector<Color>(3, Color(1, 1, 1, 1)));
	EXPECT_TRUE(c.uvs.empty());
	EXPECT_EQ(c.texture, RID());
	EXPECT_EQ(c.count, -1);
	ASSERT_EQ(c.indices.size(), 3u);
	// Which corner the triangulation starts from is left open; only the use of each point exactly
	// once is fixed.
	std::vector<int> sorted = c.indices;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(sorted, std::vector<int>({ 0, 1, 2 }));
	// The offset points span 5 to 15 on both axes; grown by 20 that is -15 with size 10 + 40 = 50.
	EXPECT_EQ(poly->get_item_rect(), Rect2(-15, -15, 50, 50));
}

TEST_F(Polygon2DTest, TextureCoordinatesThroughTheTextureTransform) {
	// Each coordinate is the point put through scale, rotation and offset, then divided by the
	// texture size. In the offset row (32, 16) + (32, 0) = (64, 16), and over 64 x 32 that gives
	// (1, 0.5). In the rotated row (10, 0) turned by 90 degrees is (0, -10), so (0, -1).
	const struct {
		const char *what;
		int w, h;
		Vector2 point;
		float rotation_degrees;
		Vector2 scale, offset;
		Vector2 uv;
	} rows[] = {
		{ "default", 64, 32, Vector2(32, 16), 0, Vector2(1, 1), Vector2(), Vector2(0.5, 0.5) },
		{ "scaled", 64, 32, Vector2(32, 16), 0, Vector2(2, 2), Vector2(), Vector2(1, 1) },
		{ "offset", 64, 32, Vector2(32, 16), 0, Vector2(1, 1), Vector2(32, 0), Vector2(1, 0.5) },
		{ "rotated", 10, 10, Vector2(10, 0), 90, Vector2(1, 1), Vector2(), Vector2(0, -1) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<ImageTexture> tex = texture(row.w, row.h);
		poly->set_texture(tex);
		poly->set("texture/rotation", row.rotation_degrees);
		poly->set_texture_scale(row.scale);
		poly->set_texture_offset(row.offset);
		// The other two points only complete a triangle that can be drawn; the row describes the
		// first one.
		poly->set_polygon(points_of({ row.point, row.point + Vector2(1, 0), row.point + Vector2(0, 1) }));
		Command c = one_command();
		ASSERT_EQ(c.uvs.size(), 3u);
		// A quarter turn in floating point does not give an exact zero, hence the tolerance.
		EXPECT_NEAR(c.uvs[0].x, row.uv.x, 1e-6);
		EXPECT_NEAR(c.uvs[0].y, row.uv.y, 1e-6);
		EXPECT_EQ(c.texture, tex->get_rid());
	}
	// The last row's 90 degrees are still set: the method answers in radians, the property in
	// degrees.
	EXPECT_NEAR(poly->get_texture_rotation(), Math_PI / 2, 1e-6);
	EXPECT_NEAR((float)poly->get("texture/rotation"), 90, 1e-4);

	// A uv list of the point count is used through the same transform, one of
	// another length is ignored.
	poly->set_texture(texture(10, 10));
	// The rotated row's settings would carry over, so the transform goes back to identity and each
	// coordinate is simply the value over 10.
	poly->set("texture/rotation", 0);
	poly->set_texture_scale(Vector2(1, 1));
	poly->set_texture_offset(Vector2());
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	poly->set_uv(points_of({ Vector2(5, 5), Vector2(10, 5), Vector2(5, 10) }));
	EXPECT_EQ(one_command().uvs, std::vector<Vector2>({ Vector2(0.5, 0.5), Vector2(1, 0.5), Vector2(0.5, 1) }));
	poly->set_uv(points_of({ Vector2(5, 5) }));
	// One entry for three points does not match, so the positions serve instead: (10, 0) / 10 =
	// (1, 0).
	EXPECT_EQ(one_command().uvs, std::vector<Vector2>({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }));
}

// The mend: a texture with no width or height has no coordinate space; the
// polygon is sent without coordinates rather than with non-finite ones.
TEST_F(Polygon2DTest, TextureWithoutAreaSendsNoCoordinates) {
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	// Zero width, zero height and both, since either one alone would already mean a division by
	// zero.
	const int sizes[][2] = { { 0, 32 }, { 64, 0 }, { 0, 0 } };
	for (const auto &size : sizes) {
		SCOPED_TRACE(size[0]);
		Ref<ImageTexture> tex = texture(size[0], size[1]);
		poly->set_texture(tex);
		Command c = one_command();
		EXPECT_TRUE(c.uvs.empty());
		// Only the coordinates are dropped; the texture and the triangle still go out.
		EXPECT_EQ(c.texture, tex->get_rid());
		EXPECT_EQ(c.indices.size(), 3u);
	}
}

TEST_F(Polygon2DTest, VertexColoursThenTheUniformColour) {
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }));
	poly->set_color(Color(0, 0, 1, 1));
	DVector<Color> two;
	two.push_back(Color(1, 0, 0, 1));
	two.push_back(Color(0, 1, 0, 1));
	poly->set_vertex_colors(two);
	// Points 0 and 1 take their own colours, and points 2 and 3, which have none, fall back to the
	// uniform blue.
	EXPECT_EQ(one_command().colors, std::vector<Color>({ Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1), Color(0, 0, 1, 1) }));
	DVector<Color> six;
	for (int i = 0; i < 6; i++)
		six.push_back(Color(i * 0.1, 0, 0, 1));
	poly->set_vertex_colors(six); // surplus ignored
	EXPECT_EQ(one_command().colors.size(), 4u);
}

TEST_F(Polygon2DTest, InvertWalksAroundTheBorderForBothWindings) {
	// Points are compared exactly, so the small shift is worked out in double and rounded to float
	// just once, giving the nearest floats to 9.99999 and -0.00001.
	const float e = (double)10 - 1e-5, ne = 0 - 1e-5;
	// The bounds 0 to 10 grow by the default border of 100 to -100 to 110. From a corner with the
	// largest y the outline runs up to y = 110, around the rectangle against the polygon's own
	// winding, and back down. The corner thus appears twice, with one copy 1e-5 further left so
	// that the two sides of the cut do not coincide. Four corners and seven added points make 11.
	const struct {
		const char *what;
		DVector<Vector2> polygon;
		std::vector<Vector2> points;
	} rows[] = {
		{ "negative winding", points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }),
		        { Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(10, 110), Vector2(110, 110), Vector2(110, -100),
		                Vector2(-100, -100), Vector2(-100, 110), Vector2(e, 110), Vector2(e, 10), Vector2(0, 10) } },
		{ "positive winding", points_of({ Vector2(0, 10), Vector2(10, 10), Vector2(10, 0), Vector2(0, 0) }),
		        { Vector2(ne, 10), Vector2(ne, 110), Vector2(-100, 110), Vector2(-100, -100), Vector2(110, -100), Vector2(110, 110),
		                Vector2(0, 110), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0), Vector2(0, 0) } },
	};
	poly->set_invert(true);
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		poly->set_polygon(row.polygon);
		Command c = one_command();
		EXPECT_EQ(c.points, row.points);
		EXPECT_EQ(c.indices.size(), 27u); // 11 points, 9 triangles
		EXPECT_EQ(c.colors.size(), 11u);
	}
	// A uv list of the polygon's own length no longer matches: positions used.
	poly->set_texture(texture(10, 10));
	poly->set_uv(rows[0].polygon);
	poly->set_polygon(rows[0].polygon);
	Command c = one_command();
	ASSERT_EQ(c.uvs.size(), 11u);
	// Point 3 is (10, 110), the upper end of the cut; divided by the 10 x 10 texture it gives (1,
	// 11).
	EXPECT_EQ(c.uvs[3], Vector2(1, 11));
	// The border and the texture play no part in the item rectangle.
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 50, 50));
}

TEST_F(Polygon2DTest, RejectedTriangulationSendsNoIndices) {
	// A bow tie crosses itself; six collinear points have no ear.
	const struct {
		const char *what;
		DVector<Vector2> polygon;
	} rows[] = {
		{ "bow tie", points_of({ Vector2(0, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 10), Vector2(5, -5), Vector2(5, 20) }) },
		{ "collinear", points_of({ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(3, 0), Vector2(4, 0), Vector2(5, 0) }) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		poly->set_polygon(row.polygon);
		Command c = one_command();
		// The command itself is still sent with its six points; only the index list is empty.
		EXPECT_TRUE(c.indices.empty());
		EXPECT_EQ(c.points.size(), 6u);
	}
}

TEST_F(Polygon2DTest, ItemRectCacheFollowsPolygonAndOffsetOnly) {
	poly->set_polygon(points_of({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 50, 50));
	poly->set_invert(true);
	poly->set_invert_border(500);
	poly->set_texture(texture(64, 64));
	poly->set_color(Color(1, 0, 0, 1));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-20, -20, 50, 50));
	poly->set_offset(Vector2(-5, 0));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-25, -20, 50, 50));
	// The pivot takes the place of the offset and is not added to it: the earlier -5 is gone and
	// the rectangle starts at -20 + 1 = -19.
	poly->edit_set_pivot(Vector2(1, 1));
	EXPECT_EQ(poly->edit_get_pivot(), Vector2(1, 1));
	EXPECT_EQ(poly->get_item_rect(), Rect2(-19, -19, 50, 50));
}

namespace {

/* Outlines whose ears are not all convex corners: a star, a comb, a spiral
 * arm and a star-shaped outline of random radii, in both windings. */
std::vector<std::vector<Vector2>> concave_outlines() {
	std::vector<std::vector<Vector2>> out;
	std::vector<Vector2> star;
	// Radii alternate between 100 and 40, so every second vertex is a reflex corner.
	for (int i = 0; i < 24; i++) {
		double a = Math_PI * 2 * i / 24, r = i % 2 ? 40 : 100;
		star.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	out.push_back(star);
	std::vector<Vector2> comb = { Vector2(0, 0), Vector2(100, 0), Vector2(100, 50) };
	// The top edge is walked from right to left and cut by ten slots 6 wide and 40 deep; t = 9
	// gives (98, 50), (98, 10), (92, 10), (92, 50).
	for (int t = 9; t >= 0; t--) {
		comb.push_back(Vector2(t * 10 + 8, 50));
		comb.push_back(Vector2(t * 10 + 8, 10));
		comb.push_back(Vector2(t * 10 + 2, 10));
		comb.push_back(Vector2(t * 10 + 2, 50));
	}
	comb.push_back(Vector2(0, 50));
	out.push_back(comb);
	std::vector<Vector2> spiral;
	// The arm goes out along its inner edge and returns along an edge 6 further out. It turns
	// through 60 * 0.15 = 9 radians, and one full turn adds about 63 to the radius, so the
	// windings stay clear of each other.
	for (int i = 0; i <= 60; i++) {
		double a = i * 0.15;
		spiral.push_back(Vector2((20 + 10 * a) * std::cos(a), (20 + 10 * a) * std::sin(a)));
	}
	for (int i = 60; i >= 0; i--) {
		double a = i * 0.15;
		spiral.push_back(Vector2((26 + 10 * a) * std::cos(a), (26 + 10 * a) * std::sin(a)));
	}
	out.push_back(spiral);
	// A fixed seed and wrapping unsigned arithmetic give the same outline on each run. Radii lie
	// between 50 and 149.9, and the angle only grows, so the outline cannot cross itself.
	uint32_t state = 12345;
	std::vector<Vector2> random;
	for (int i = 0; i < 300; i++) {
		state = state * 1664525u + 1013904223u;
		double r = 50 + (state >> 8) % 1000 * 0.1, a = Math_PI * 2 * i / 300;
		random.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	out.push_back(random);
	// The count is taken before the loop, which appends to the same vector; otherwise the reversed
	// copies would be reversed in turn without end.
	size_t n = out.size();
	for (size_t k = 0; k < n; k++)
		out.push_back(std::vector<Vector2>(out[k].rbegin(), out[k].rend()));
	return out;
}

void put_points(std::ostringstream &r_out, const std::vector<Vector2> &p_points) {
	for (const Vector2 &p : p_points)
		r_out << p.x << " " << p.y << " ";
}

} // namespace

TEST_F(Polygon2DTest, TrianglesCoverConcaveOutlinesCheckedWithShapely) {
	std::ostringstream cases;
	// Nine significant digits are enough to carry a float through text unchanged.
	cases.precision(9);
	// Writes one case per line as outline;hole;triangles. Indices are resolved to coordinates, six
	// numbers per triangle, so the checker needs no knowledge of the points added by invert.
	auto add_case = [&](const std::vector<Vector2> &p_outline, const std::vector<Vector2> &p_hole, const Command &p_command) {
		put_points(cases, p_outline);
		cases << ";";
		put_points(cases, p_hole);
		cases << ";";
		for (int index : p_command.indices)
			cases << p_command.points[index].x << " " << p_command.points[index].y << " ";
		cases << "\n";
	};
	for (const std::vector<Vector2> &outline : concave_outlines()) {
		DVector<Vector2> polygon;
		for (const Vector2 &p : outline)
			polygon.push_back(p);
		// The previous round left invert switched on.
		poly->set_invert(false);
		poly->set_polygon(polygon);
		Command c = one_command();
		ASSERT_EQ(c.indices.size(), (outline.size() - 2) * 3);
		add_case(outline, {}, c);

		// Inverted: the rectangle around it minus the polygon.
		poly->set_invert(true);
		poly->set_invert_border(30);
		c = one_command();
		// Invert adds seven points, so n + 7 points give n + 5 triangles; the 24-point star gives
		// 29 * 3 = 87 indices.
		ASSERT_EQ(c.indices.size(), (outline.size() + 5) * 3);
		// Starting from the first point rather than from a default rectangle keeps the origin from
		// being pulled into the bounds.
		Rect2 r = Rect2(outline[0], Size2());
		for (const Vector2 &p : outline)
			r.expand_to(p);
		r = r.grow(30);
		add_case({ r.pos, r.pos + Vector2(r.size.x, 0), r.pos + r.size, r.pos + Vector2(0, r.size.y) }, outline, c);
	}
	TempFolder tmp;
	tmp.write("cases.txt", cases.str());
	const char *root = getenv("TARVO_SOURCE_DIR");
	const std::string out = run_peer_merged({ "/usr/bin/python3", std::string(root ? root : ".") + "/tests/scene/2d/check_triangles.py", tmp.at("cases.txt") }).out;
	// Four shapes in two windings, each plain and inverted, make 16 cases. The output must match
	// exactly, so a checker that fails to run fails the test as well.
	EXPECT_EQ(out, "ok 16\n");
}
