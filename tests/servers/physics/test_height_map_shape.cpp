// The height map: the dictionary it checks, key by key and value by value
// (the side product in 64 bits, so sides whose int product wraps are
// refused), the bounds of its grid, the box-based queries, and that it makes
// no contacts or ray hits and cannot be read back.
#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/servers/physics/shape_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Each height equals its index, so the tallest is p_count - 1 (six heights reach 5) and a value
// read back tells which entry it came from.
DVector<real_t> heights_of(int p_count) {
	DVector<real_t> heights;
	heights.resize(p_count);
	DVector<real_t>::Write w = heights.write();
	for (int i = 0; i < p_count; i++)
		w[i] = i;
	return heights;
}

// A NIL argument leaves its key out, which is how the rows below build a dictionary with a key
// missing. The parameters are Variants so that a row can also pass a wrong type, such as a string
// for the heights.
Dictionary grid(const Variant &p_width, const Variant &p_depth, const Variant &p_cell_size, const Variant &p_heights) {
	Dictionary d;
	if (p_width.get_type() != Variant::NIL)
		d["width"] = p_width;
	if (p_depth.get_type() != Variant::NIL)
		d["depth"] = p_depth;
	if (p_cell_size.get_type() != Variant::NIL)
		d["cell_size"] = p_cell_size;
	if (p_heights.get_type() != Variant::NIL)
		d["heights"] = p_heights;
	return d;
}

/* The 2 x 3 grid of heights 0 to 5, cell size 1. */
Dictionary small_grid() {
	return grid(2, 3, 1.0, heights_of(6));
}

TEST(HeightMapShapeSW, ChecksItsData) {
	struct Row {
		const char *name;
		Variant data;
		const char *report; // null: accepted
		// Read only for accepted rows; refused ones leave it empty.
		AABB aabb;
	};
	// An accepted grid spans (width - 1) * cell_size by its tallest height by (depth - 1) *
	// cell_size: 3 x 1 at 0.5 gives 2 * 0.5 = 1, then 2, then 0. Report texts are compared whole,
	// so their odd spacing matters.
	const Row rows[] = {
		{ "2 x 3", small_grid(), nullptr, AABB(Vector3(), Vector3(1, 5, 2)) },
		{ "width 2.7 is 2", grid(2.7, 3, 1.0, heights_of(6)), nullptr, AABB(Vector3(), Vector3(1, 5, 2)) },
		{ "heights as a generic array", grid(3, 1, 0.5, Array(Variant(heights_of(3)))), nullptr, AABB(Vector3(), Vector3(1, 2, 0)) },
		{ "cell size 0.00002", grid(2, 1, 0.00002, heights_of(2)), nullptr, AABB(Vector3(), Vector3(0.00002f, 1, 0)) },
		{ "an array", Array(), "Condition ' p_data.get_type()!=Variant::DICTIONARY ' is true.", {} },
		{ "no width", grid(Variant(), 3, 1.0, heights_of(6)), "Condition ' !d.has(\"width\") ' is true.", {} },
		{ "no depth nor heights: only depth", grid(2, Variant(), 1.0, Variant()), "Condition ' !d.has(\"depth\") ' is true.", {} },
		{ "no cell size", grid(2, 3, Variant(), heights_of(6)), "Condition ' !d.has(\"cell_size\") ' is true.", {} },
		{ "no heights", grid(2, 3, 1.0, Variant()), "Condition ' !d.has(\"heights\") ' is true.", {} },
		{ "0 x 3", grid(0, 3, 1.0, DVector<real_t>()), "Condition ' width<= 0 ' is true.", {} },
		{ "2 x -1", grid(2, -1, 1.0, heights_of(6)), "Condition ' depth<= 0 ' is true.", {} },
		{ "cell size 0.00001", grid(2, 3, 0.00001, heights_of(6)), "Condition ' cell_size<= 0.00001 ' is true.", {} },
		{ "five heights", grid(2, 3, 1.0, heights_of(5)), "Condition ' heights.size() != (width*depth) ' is true.", {} },
		{ "heights of another type", grid(2, 3, 1.0, "tall"), "Condition ' heights.size() != (width*depth) ' is true.", {} },
		// 65536 x 65537 wraps to 65536 in 32 bits.
		{ "sides whose int product wraps", grid(65536, 65537, 1.0, heights_of(65536)), "Condition ' heights.size() != (width*depth) ' is true.", {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		HeightMapShapeSW shape;
		// A valid 1 x 1 grid goes in before the owner is attached, so the log holds only what the
		// row's own data causes, and a refused row has earlier values to keep.
		shape.set_data(grid(1, 1, 3.0, heights_of(1)));
		std::vector<int> log;
		RecordingOwner owner;
		owner.log = &log;
		shape.add_owner(&owner);

		ReportCapture reports;
		shape.set_data(row.data);
		if (row.report) {
			ASSERT_EQ(reports.count(), 1u);
			EXPECT_EQ(reports.last().error, row.report);
			// A refusal must neither notify the owner nor change any part of the earlier grid.
			EXPECT_TRUE(log.empty());
			EXPECT_EQ(shape.get_width(), 1);
			EXPECT_EQ(shape.get_depth(), 1);
			EXPECT_EQ(shape.get_cell_size(), 3);
			EXPECT_EQ(shape.get_heights().size(), 1);
		} else {
			EXPECT_TRUE(reports.empty());
			EXPECT_EQ(log.size(), 1u);
			EXPECT_TRUE(near_v3(shape.get_aabb().pos, row.aabb.pos));
			// The tolerance has to be far below 0.00002, or the smallest cell size would pass even
			// with a width of 0.
			EXPECT_TRUE(near_v3(shape.get_aabb().size, row.aabb.size, 1e-7));
		}
		// The owner is declared after the shape and so is destroyed first; it is detached while
		// both still exist.
		shape.remove_owner(&owner);
	}
}

TEST(HeightMapShapeSW, QueriesComeFromItsBox) {
	HeightMapShapeSW shape;
	shape.set_data(small_grid());
	EXPECT_EQ(shape.get_width(), 2);
	EXPECT_EQ(shape.get_depth(), 3);
	EXPECT_EQ(shape.get_cell_size(), 1);
	ASSERT_EQ(shape.get_heights().size(), 6);
	EXPECT_EQ(shape.get_heights()[5], 5);

	// The support is a corner of the box, not a point of the surface: a zero component takes the
	// upper end (z = 2 here), and the next line gets height 5 at x = 0, z = 0, where the grid's
	// own height is 0.
	EXPECT_EQ(shape.get_support(Vector3(1, -1, 0).normalized()), Vector3(1, 0, 2));
	EXPECT_EQ(shape.get_support(Vector3(-1, 1, -1).normalized()), Vector3(0, 5, 0));
	EXPECT_TRUE(supports_of(shape, Vector3(0, 1, 0)).empty());

	// The box (0..1, 0..5, 0..2) turned a quarter about y and moved.
	Transform turned(Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0), Vector3(10, 0, 0));
	real_t min, max;
	// The turn sends z to x and x to -z, so the depth 0..2 plus the offset 10 gives 10..12.
	shape.project_range(Vector3(1, 0, 0), turned, min, max);
	EXPECT_NEAR(min, 10, 1e-5);
	EXPECT_NEAR(max, 12, 1e-5);
	// Along this axis a corner projects to 0.6 * y - 0.8 * x: lowest at x = 1, y = 0 (-0.8),
	// highest at x = 0, y = 5 (3).
	shape.project_range(Vector3(0, 0.6f, 0.8f), turned, min, max);
	EXPECT_NEAR(min, -0.8f, 1e-5);
	EXPECT_NEAR(max, 3, 1e-5);

	// A solid box's inertia is mass / 3 times sums of squared half extents. Mass 3 makes the
	// factor 1, leaving the squares of 0.5, 2.5 and 1.
	EXPECT_TRUE(near_v3(shape.get_moment_of_inertia(3), Vector3(6.25f + 1, 0.25f + 1, 0.25f + 6.25f)));

	// No triangles: no cull callback, no ray hit, even straight through.
	int calls = 0;
	shape.cull(
	        AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), [](void *p_calls, ShapeSW *) { (*static_cast<int *>(p_calls))++; }, &calls);
	EXPECT_EQ(calls, 0);
	// The sevens are markers: a miss must leave both outputs as they were.
	Vector3 point(7, 7, 7), normal(7, 7, 7);
	EXPECT_FALSE(shape.intersect_segment(Vector3(0.5f, 10, 0.5f), Vector3(0.5f, -10, 0.5f), point, normal));
	EXPECT_EQ(point, Vector3(7, 7, 7));
	EXPECT_EQ(normal, Vector3(7, 7, 7));

	ReportCapture reports;
	EXPECT_EQ(shape.get_data().get_type(), Variant::NIL);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Method/Function Failed, returning: Variant()");
}

} // namespace
