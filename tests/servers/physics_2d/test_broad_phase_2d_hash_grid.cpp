// The 2D hash-grid broad phase against brute force: random scenes of
// creates, moves, static changes and removals (touching boxes, boxes on cell
// lines, large and long boxes, several shapes per owner) compared pair set by
// pair set after every operation, with the callbacks of each operation exactly
// the pairs it opened and closed; box and segment culls against testing every
// box; the settings, the edge rows and the reports; the guarded inputs (cell
// size 0, NaN and infinite boxes, a 100,000-cell box, a ray of length 1e12).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "tests/servers/physics_2d/broad_phase_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

typedef BroadPhase2DSW::ID ID;

struct Scene {
	BroadPhase2DHashGrid grid;
	PairRecorder recorder;
	std::map<ID, MirrorBox> boxes;

	Scene() { recorder.attach(grid); }

	ID add(int p_owner, int p_subindex, const Rect2 &p_box, bool p_static = false) {
		ID id = grid.create(test_owner(p_owner), p_subindex);
		MirrorBox &m = boxes[id];
		m.owner = p_owner;
		m.subindex = p_subindex;
		if (p_static) {
			grid.set_static(id, true);
			m.is_static = true;
		}
		move(id, p_box);
		return id;
	}
	void move(ID p_id, const Rect2 &p_box) {
		grid.move(p_id, p_box);
		boxes[p_id].aabb = p_box;
	}
	void set_static(ID p_id, bool p_static) {
		grid.set_static(p_id, p_static);
		boxes[p_id].is_static = p_static;
	}
	void remove(ID p_id) {
		grid.remove(p_id);
		boxes.erase(p_id);
	}
};

std::string describe(const std::set<PairKey> &p_set) {
	std::string s;
	for (const PairKey &k : p_set)
		s += "(" + std::to_string(k.first.first) + "." + std::to_string(k.first.second) + " " + std::to_string(k.second.first) + "." + std::to_string(k.second.second) + ") ";
	return s;
}

struct SceneRow {
	const char *name;
	uint32_t seed;
	int owners;
	int shapes_per_owner;
	float world_cells; // the scene's extent, in cells
	float static_share;
	float large_share;
	bool snapped; // positions and sizes on half cells: touching boxes, edges on cell lines
	int operations;
};

const SceneRow SCENE_ROWS[] = {
	{ "sparse", 1, 40, 1, 20, 0.2f, 0.0f, false, 400 },
	{ "dense", 2, 60, 1, 4, 0.3f, 0.0f, false, 400 },
	{ "snapped", 3, 50, 1, 6, 0.3f, 0.0f, true, 500 },
	{ "large boxes", 4, 40, 1, 40, 0.4f, 0.15f, false, 400 },
	{ "large snapped", 5, 40, 1, 40, 0.4f, 0.15f, true, 400 },
	{ "several shapes per owner", 6, 15, 3, 5, 0.2f, 0.05f, true, 500 },
	{ "all static", 7, 30, 1, 5, 1.0f, 0.1f, true, 200 },
};

Rect2 random_box(std::mt19937 &p_rng, const SceneRow &p_row, int p_cell) {
	std::uniform_real_distribution<float> unit(0, 1);
	bool large = unit(p_rng) < p_row.large_share;
	float extent = p_row.world_cells * p_cell;
	if (large && unit(p_rng) < 0.3f) {
		// Long and thin: passes the area test, spans thousands of cells.
		float len = float(p_cell) * (4100 + 900 * unit(p_rng));
		return unit(p_rng) < 0.5f ? Rect2(-len / 2, unit(p_rng) * extent, len, 10) : Rect2(unit(p_rng) * extent, -len / 2, 10, len);
	}
	float max_size = large ? 30.0f * p_cell : 1.5f * p_cell;
	if (p_row.snapped) {
		float half = p_cell / 2.0f;
		int steps = int(extent / half);
		std::uniform_int_distribution<int> pos(-2, steps), size(1, int(max_size / half));
		return Rect2(pos(p_rng) * half, pos(p_rng) * half, size(p_rng) * half, size(p_rng) * half);
	}
	return Rect2(unit(p_rng) * extent - p_cell, unit(p_rng) * extent - p_cell, 1 + unit(p_rng) * max_size, 1 + unit(p_rng) * max_size);
}

/* Each operation's callbacks are exactly the pairs it opens and closes, and
 * after it the open pairs are those brute force finds. */
TEST(BroadPhase2DHashGrid, RandomScenesAgainstBruteForce) {
	ReportCapture reports;
	for (const SceneRow &row : SCENE_ROWS) {
		SCOPED_TRACE(row.name);
		Scene scene;
		const int cell = scene.grid.get_cell_size();
		std::mt19937 rng(row.seed);
		std::uniform_real_distribution<float> unit(0, 1);
		std::vector<ID> ids;
		for (int o = 0; o < row.owners; o++) {
			for (int s = 0; s < row.shapes_per_owner; s++)
				ids.push_back(scene.add(o, s, random_box(rng, row, cell), unit(rng) < row.static_share));
		}
		ASSERT_EQ(scene.recorder.keys(), brute_force_pairs(scene.boxes));

		int next_owner = row.owners;
		for (int op = 0; op < row.operations; op++) {
			std::set<PairKey> before = scene.recorder.keys();
			int pairs = scene.recorder.pairs, unpairs = scene.recorder.unpairs;
			std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
			ID id = ids.empty() ? 0 : ids[pick(rng)];
			float r = unit(rng);
			std::string what;
			if (ids.empty() || r < 0.1f) {
				what = "create";
				ids.push_back(scene.add(next_owner++, 0, random_box(rng, row, cell), unit(rng) < row.static_share));
			} else if (r < 0.45f) {
				what = "move";
				scene.move(id, random_box(rng, row, cell));
			} else if (r < 0.7f) {
				what = "nudge";
				Rect2 b = scene.boxes[id].aabb;
				if (b == Rect2())
					b = random_box(rng, row, cell);
				float d = row.snapped ? cell / 2.0f : cell * 0.1f * unit(rng);
				b.pos += Vector2(unit(rng) < 0.5f ? -d : d, unit(rng) < 0.5f ? -d : d);
				scene.move(id, b);
			} else if (r < 0.82f) {
				what = "set_static";
				scene.set_static(id, row.static_share >= 1.0f || !scene.boxes[id].is_static);
			} else if (r < 0.9f) {
				what = "empty box";
				scene.move(id, Rect2());
			} else {
				what = "remove";
				scene.remove(id);
				ids.erase(std::find(ids.begin(), ids.end(), id));
			}
			std::set<PairKey> after = brute_force_pairs(scene.boxes);
			ASSERT_EQ(scene.recorder.keys(), after) << what << " of " << id << " at operation " << op << "\nmissing or extra among: " << describe(after);
			std::vector<PairKey> opened, closed;
			std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(opened));
			std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(closed));
			if (what == "set_static") {
				// A static change leaves the grid and enters it again: an
				// overlap that persists is closed and opened once more.
				ASSERT_EQ((scene.recorder.pairs - pairs) - (scene.recorder.unpairs - unpairs), int(opened.size()) - int(closed.size())) << op;
			} else {
				ASSERT_EQ(scene.recorder.pairs - pairs, int(opened.size())) << what << " at operation " << op;
				ASSERT_EQ(scene.recorder.unpairs - unpairs, int(closed.size())) << what << " at operation " << op;
			}
		}
		for (ID id : ids)
			scene.remove(id);
		EXPECT_TRUE(scene.recorder.live.empty());
		EXPECT_EQ(scene.grid.get_bin_count(), 0);
		EXPECT_EQ(scene.recorder.faults, 0);
	}
	// Static pairs are never attempted, so nothing is reported either.
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

/* Culls report each shape whose box overlaps the box (or meets the segment)
 * once, whatever cells and large lists it sits in; max bounds the count. */
TEST(BroadPhase2DHashGrid, CullsAgainstBruteForce) {
	const SceneRow row = { "culls", 11, 300, 1, 30, 0.4f, 0.05f, false, 0 };
	Scene scene;
	const int cell = scene.grid.get_cell_size();
	std::mt19937 rng(row.seed);
	std::uniform_real_distribution<float> unit(0, 1);
	for (int o = 0; o < row.owners; o++)
		scene.add(o, o % 3, random_box(rng, row, cell), unit(rng) < row.static_share);
	scene.add(row.owners, 0, Rect2()); // never in the grid

	CollisionObject2DSW *results[512];
	int subindices[512];
	auto collect = [&](int p_count) {
		std::multiset<ShapeKey> got;
		for (int i = 0; i < p_count; i++)
			got.insert(ShapeKey(test_owner_index(results[i]), subindices[i]));
		return got;
	};
	const float extent = row.world_cells * cell;
	for (int q = 0; q < 300; q++) {
		SCOPED_TRACE(q);
		Rect2 box(unit(rng) * extent, unit(rng) * extent, unit(rng) * cell * (q % 10 == 0 ? 12 : 2), unit(rng) * cell * 2);
		std::multiset<ShapeKey> expected;
		for (const auto &e : scene.boxes) {
			if (in_grid(e.second.aabb) && e.second.aabb.intersects(box))
				expected.insert(ShapeKey(e.second.owner, e.second.subindex));
		}
		ASSERT_EQ(collect(scene.grid.cull_aabb(box, results, 512, subindices)), expected);

		Vector2 from(unit(rng) * extent, unit(rng) * extent);
		Vector2 to = q % 7 == 0 ? Vector2(from.x, unit(rng) * extent) : q % 7 == 1 ? Vector2(unit(rng) * extent, from.y)
		                                                                           : Vector2(unit(rng) * extent, unit(rng) * extent);
		expected.clear();
		for (const auto &e : scene.boxes) {
			if (in_grid(e.second.aabb) && e.second.aabb.intersects_segment(from, to))
				expected.insert(ShapeKey(e.second.owner, e.second.subindex));
		}
		ASSERT_EQ(collect(scene.grid.cull_segment(from, to, results, 512, subindices)), expected) << "from " << from.x << "," << from.y << " to " << to.x << "," << to.y;

		// A bounded cull writes max results, all of them right.
		if (expected.size() > 2) {
			int n = scene.grid.cull_segment(from, to, results, 2, subindices);
			ASSERT_EQ(n, 2);
			for (const ShapeKey &k : collect(n))
				EXPECT_EQ(expected.count(k), 1u);
		}
	}
	EXPECT_EQ(scene.grid.cull_segment(Vector2(10, 10), Vector2(10, 10), results, 512, subindices), 0);
}

TEST(BroadPhase2DHashGrid, EdgeRows) {
	ReportCapture reports;
	{
		SCOPED_TRACE("default table of 6151 buckets, cells of 128");
		BroadPhase2DHashGrid grid;
		EXPECT_EQ(grid.get_hash_table_size(), 6151u);
		EXPECT_EQ(grid.get_cell_size(), 128);
	}
	const struct {
		const char *name;
		Rect2 box;
		int bins; // 0: the box is large and in no cell
	} cell_rows[] = {
		{ "22 x 22 cells is not large", Rect2(1, 1, 22 * 128 - 2, 22 * 128 - 2), 22 * 22 },
		{ "23 x 23 cells is large", Rect2(1, 1, 23 * 128 - 2, 23 * 128 - 2), 0 },
		{ "a far edge on a cell line takes the next cell", Rect2(0, 0, 128, 64), 2 },
		{ "inside one cell", Rect2(1, 1, 100, 100), 1 },
		{ "negative cells", Rect2(-129, -1, 2, 1), 2 * 2 },
		{ "long and thin: 1 x 100,000 cells is large", Rect2(0, 0, 128, 128 * 100000.0f), 0 },
	};
	for (const auto &row : cell_rows) {
		SCOPED_TRACE(row.name);
		Scene scene;
		ID id = scene.add(0, 0, row.box);
		EXPECT_EQ(scene.grid.get_bin_count(), row.bins);
		// Every shape of another owner overlapping it pairs, large or not.
		ID other = scene.add(1, 0, Rect2(row.box.pos + Vector2(0.25, 0.25), Vector2(0.5, 0.5)));
		EXPECT_EQ(scene.recorder.live.size(), 1u);
		scene.remove(other);
		scene.remove(id);
		EXPECT_EQ(scene.grid.get_bin_count(), 0);
		EXPECT_TRUE(scene.recorder.live.empty());
	}
	{
		SCOPED_TRACE("shapes of one owner never pair; two statics never pair, one large");
		Scene scene;
		scene.add(0, 0, Rect2(0, 0, 50, 50));
		scene.add(0, 1, Rect2(10, 10, 50, 50));
		scene.add(1, 0, Rect2(0, 0, 5000, 5000), true);
		scene.add(2, 0, Rect2(200, 200, 5, 5), true);
		EXPECT_EQ(scene.recorder.keys(), brute_force_pairs(scene.boxes));
		EXPECT_EQ(scene.recorder.live.size(), 2u); // owner 0's two shapes with the large static
	}
	{
		SCOPED_TRACE("a move that keeps the overlap issues no callback; touching is apart");
		Scene scene;
		ID a = scene.add(0, 0, Rect2(0, 0, 100, 100));
		scene.add(1, 0, Rect2(50, 50, 100, 100));
		EXPECT_EQ(scene.recorder.pairs, 1);
		scene.move(a, Rect2(100, 60, 100, 100));
		scene.move(a, Rect2(140, 60, 100, 100));
		EXPECT_EQ(scene.recorder.pairs, 1);
		EXPECT_EQ(scene.recorder.unpairs, 0);
		scene.move(a, Rect2(150, 60, 100, 100)); // touches B's right edge
		EXPECT_EQ(scene.recorder.unpairs, 1);
		CollisionObject2DSW *results[4];
		EXPECT_EQ(scene.grid.cull_aabb(Rect2(250, 0, 10, 10), results, 4), 0);
		scene.move(a, Rect2());
		EXPECT_EQ(scene.grid.get_bin_count(), 4); // B's 2 x 2 cells
	}
	EXPECT_TRUE(reports.empty());
}

TEST(BroadPhase2DHashGrid, UnknownIdReports) {
	BroadPhase2DHashGrid grid;
	ReportCapture reports;
	grid.move(7, Rect2(0, 0, 1, 1));
	grid.set_static(7, true);
	grid.remove(7);
	EXPECT_EQ(grid.get_object(7), nullptr);
	EXPECT_FALSE(grid.is_static(7));
	EXPECT_EQ(grid.get_subindex(7), -1);
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{
	                                   "Condition ' !E ' is true.",
	                                   "Condition ' !E ' is true.",
	                                   "Condition ' !E ' is true.",
	                                   "Condition ' !E ' is true. returned: __null",
	                                   "Condition ' !E ' is true. returned: false",
	                                   "Condition ' !E ' is true. returned: -1",
	                           }));
	// Ids start at 1 and are never 0.
	EXPECT_EQ(grid.create(test_owner(0), 3), 1u);
	EXPECT_EQ(grid.get_subindex(1), 3);
	EXPECT_EQ(grid.get_object(1), test_owner(0));
}

/* The settings: the table size is the prime above the setting, and values
 * that would divide by zero are taken at their smallest with a warning. */
TEST(BroadPhase2DHashGrid, Settings) {
	ASSERT_EQ(Globals::get_singleton(), nullptr);
	const struct {
		int table;
		int cell;
		uint32_t buckets;
		int cell_size;
		size_t warnings;
	} rows[] = {
		{ 4096, 128, 6151, 128, 0 },
		{ 100, 64, Math::larger_prime(100), 64, 0 },
		{ 0, 0, Math::larger_prime(0), 1, 2 },
		{ -5, -3, Math::larger_prime(0), 1, 2 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.table);
		Globals globals;
		globals.set("physics_2d/bp_hash_table_size", row.table);
		globals.set("physics_2d/cell_size", row.cell);
		ReportCapture reports;
		Scene scene;
		EXPECT_EQ(scene.grid.get_hash_table_size(), row.buckets);
		EXPECT_EQ(scene.grid.get_cell_size(), row.cell_size);
		EXPECT_EQ(reports.count(), row.warnings);
		// The grid works at that size.
		scene.add(0, 0, Rect2(0, 0, 10, 10));
		scene.add(1, 0, Rect2(5, 5, 10, 10));
		EXPECT_EQ(scene.recorder.live.size(), 1u);
	}
	{
		Globals globals;
		globals.set("physics_2d/large_object_surface_treshold_in_cells", 3);
		Scene scene;
		scene.add(0, 0, Rect2(0, 0, 2 * 128, 2 * 128)); // 4.1 cells of area
		EXPECT_EQ(scene.grid.get_bin_count(), 0);
	}
}

/* A NaN or infinite box is out of the grid until it is finite again; a far
 * or endless query ends, with the results brute force finds. */
TEST(BroadPhase2DHashGrid, NonFiniteAndFarInputs) {
	ReportCapture reports;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const Rect2 bad[] = { Rect2(nan, 0, 10, 10), Rect2(0, 0, nan, 10), Rect2(inf, 0, 10, 10), Rect2(0, -inf, 10, inf), Rect2(0, 0, inf, inf) };
	for (const Rect2 &b : bad) {
		Scene scene;
		ID a = scene.add(0, 0, Rect2(0, 0, 10, 10));
		scene.add(1, 0, Rect2(0, 0, 1e6, 1e6)); // large
		scene.add(2, 0, Rect2(2, 2, 10, 10));
		EXPECT_EQ(scene.recorder.live.size(), 3u);
		scene.move(a, b);
		EXPECT_EQ(scene.recorder.keys(), brute_force_pairs(scene.boxes));
		EXPECT_EQ(scene.recorder.live.size(), 1u);
		ID late = scene.add(3, 0, b);
		scene.move(scene.add(4, 0, Rect2(1, 1, 3, 3)), Rect2(1, 1, 4, 4));
		CollisionObject2DSW *results[8];
		EXPECT_EQ(scene.grid.cull_aabb(Rect2(-1, -1, 20, 20), results, 8), 3);
		EXPECT_EQ(scene.grid.cull_segment(Vector2(-5, 5), Vector2(50, 5), results, 8), 3);
		EXPECT_EQ(scene.grid.cull_aabb(b, results, 8), 0);
		scene.move(a, Rect2(0, 0, 10, 10));
		scene.remove(late);
		EXPECT_EQ(scene.recorder.keys(), brute_force_pairs(scene.boxes));
		EXPECT_EQ(scene.recorder.live.size(), 6u);
		EXPECT_EQ(scene.recorder.faults, 0);
	}

	Scene scene;
	for (int i = 0; i < 50; i++)
		scene.add(i, 0, Rect2(i * 300.0f, i * 90.0f, 20, 20));
	scene.add(50, 0, Rect2(1e11, 3e10, 20, 20)); // cell coordinates past int
	CollisionObject2DSW *results[64];
	const struct {
		Vector2 from, to;
	} rays[] = {
		{ Vector2(0, 0), Vector2(1e12, 3e11) },
		{ Vector2(-1e12, -3e11), Vector2(1e12, 3e11) },
		{ Vector2(1e12, 3e11), Vector2(5, 5) },
		{ Vector2(0, 1e12), Vector2(0, -1e12) },
		// Both ends past the last cells on one axis, a few cells apart on the other.
		{ Vector2(1e20, 0), Vector2(1e20, 1000) },
		{ Vector2(-1e20, 5), Vector2(-1e20 + 1e6, -500) },
		{ Vector2(0, 1e20), Vector2(300, 1e20) },
		{ Vector2(1e20, 1e20), Vector2(1e20, 1e20 + 1e15) },
	};
	for (const auto &ray : rays) {
		int expected = 0;
		for (const auto &e : scene.boxes)
			expected += e.second.aabb.intersects_segment(ray.from, ray.to);
		EXPECT_EQ(scene.grid.cull_segment(ray.from, ray.to, results, 64), expected);
	}
	int expected = 0;
	Rect2 huge(-1e12, -1e12, 2e12, 2e12);
	for (const auto &e : scene.boxes)
		expected += e.second.aabb.intersects(huge);
	EXPECT_EQ(scene.grid.cull_aabb(huge, results, 64), expected);
	EXPECT_EQ(expected, 51);
	EXPECT_TRUE(reports.empty());
}

} // namespace
