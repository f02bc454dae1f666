// The 2D drawing nodes beside peers doing the same work: concave polygons of
// 16 to 4,096 points triangulated through a Polygon2D redraw (ear clipping)
// beside CGAL 5.5's constrained Delaunay triangulation of the same outline
// with its inside faces marked; and 1,000 PathFollow2D nodes advanced along
// one baked curve per frame beside calling Curve2D::interpolate_baked for the
// same offsets (the follower's position and its look-ahead point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

/* A star-shaped outline of n points whose radius wanders between 60 and 100:
 * concave almost everywhere, the same for both sides. */
std::vector<Vector2> wavy_outline(int p_points) {
	std::vector<Vector2> out;
	uint32_t state = 2463534242u;
	for (int i = 0; i < p_points; i++) {
		state ^= state << 13;
		state ^= state >> 17;
		state ^= state << 5;
		double r = 60 + (state % 4000) * 0.01, a = 2 * Math_PI * i / p_points;
		out.push_back(Vector2(r * std::cos(a), r * std::sin(a)));
	}
	return out;
}

/* Polygon2D */

void BM_Polygon2DTriangulate(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Polygon2D *poly = memnew(Polygon2D);
	DVector<Vector2> points;
	for (const Vector2 &p : wavy_outline(state.range(0)))
		points.push_back(p);
	poly->set_polygon(points);
	tree->get_root()->add_child(poly);
	MessageQueue *queue = MessageQueue::get_singleton();
	queue->flush();
	Polygon2D::DrawData check;
	poly->build_draw_data(check);
	if (check.indices.size() != (state.range(0) - 2) * 3)
		state.SkipWithError("the outline did not triangulate");
	for (auto _ : state) {
		poly->update();
		queue->flush(); // one redraw: triangulation and the triangle-array command
	}
	memdelete(poly);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_Polygon2DTriangulate)->RangeMultiplier(4)->Range(16, 4096)->Unit(benchmark::kMicrosecond);

/* CGAL: a constrained Delaunay triangulation of the closed outline, then the
 * faces inside it marked by a walk from the infinite face, as CGAL's own
 * polygon examples do. */

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_2<Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, CGAL::Triangulation_face_base_with_info_2<int, Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

void mark_inside(CDT &r_cdt) {
	for (CDT::Face_handle f : r_cdt.all_face_handles())
		f->info() = -1;
	std::list<CDT::Edge> border;
	std::list<CDT::Face_handle> queue;
	auto flood = [&](CDT::Face_handle p_start, int p_level) {
		if (p_start->info() != -1)
			return;
		queue.push_back(p_start);
		while (!queue.empty()) {
			CDT::Face_handle f = queue.front();
			queue.pop_front();
			if (f->info() != -1)
				continue;
			f->info() = p_level;
			for (int i = 0; i < 3; i++) {
				CDT::Face_handle n = f->neighbor(i);
				if (n->info() != -1)
					continue;
				if (r_cdt.is_constrained(CDT::Edge(f, i)))
					border.push_back(CDT::Edge(f, i));
				else
					queue.push_back(n);
			}
		}
	};
	flood(r_cdt.infinite_face(), 0);
	while (!border.empty()) {
		CDT::Edge e = border.front();
		border.pop_front();
		CDT::Face_handle n = e.first->neighbor(e.second);
		if (n->info() == -1)
			flood(n, e.first->info() + 1);
	}
}

void BM_CGALConstrainedTriangulation(benchmark::State &state) {
	std::vector<Kernel::Point_2> points;
	for (const Vector2 &p : wavy_outline(state.range(0)))
		points.emplace_back(p.x, p.y);
	int inside = 0;
	for (auto _ : state) {
		CDT cdt;
		cdt.insert_constraint(points.begin(), points.end(), true);
		mark_inside(cdt);
		inside = 0;
		for (CDT::Face_handle f : cdt.finite_face_handles())
			inside += f->info() % 2 == 1;
		benchmark::DoNotOptimize(inside);
	}
	if (inside != state.range(0) - 2)
		state.SkipWithError("the outline did not triangulate");
}
BENCHMARK(BM_CGALConstrainedTriangulation)->RangeMultiplier(4)->Range(16, 4096)->Unit(benchmark::kMicrosecond);

/* Path followers */

const int FOLLOWERS = 1000;
const float STEP = 1.5f;

Ref<Curve2D> wavy_curve() {
	Ref<Curve2D> c = memnew(Curve2D);
	for (int i = 0; i < 8; i++)
		c->add_point(Vector2(i * 120, (i % 2) * 90), Vector2(-40, 30), Vector2(40, -30));
	return c;
}

void BM_PathFollow2DAdvance(benchmark::State &state) {
	bench_scene_setup();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Path2D *path = memnew(Path2D);
	path->set_curve(wavy_curve());
	std::vector<PathFollow2D *> followers;
	for (int i = 0; i < FOLLOWERS; i++) {
		PathFollow2D *f = memnew(PathFollow2D);
		f->set_offset(i * 0.9f);
		path->add_child(f);
		followers.push_back(f);
	}
	tree->get_root()->add_child(path);
	tree->iteration(0);
	for (auto _ : state) {
		for (PathFollow2D *f : followers)
			f->set_offset(f->get_offset() + STEP);
	}
	benchmark::DoNotOptimize(followers.back()->get_pos());
	memdelete(path);
	tree->finish();
	memdelete(tree);
}
BENCHMARK(BM_PathFollow2DAdvance)->Unit(benchmark::kMicrosecond);

void BM_Curve2DInterpolateBaked(benchmark::State &state) {
	Ref<Curve2D> curve = wavy_curve();
	std::vector<float> offsets;
	for (int i = 0; i < FOLLOWERS; i++)
		offsets.push_back(i * 0.9f);
	std::vector<Vector2> positions(FOLLOWERS), ahead(FOLLOWERS);
	for (auto _ : state) {
		float length = curve->get_baked_length();
		for (int i = 0; i < FOLLOWERS; i++) {
			offsets[i] += STEP;
			float o = Math::fposmod(offsets[i], length);
			positions[i] = curve->interpolate_baked(o, true);
			ahead[i] = curve->interpolate_baked(o + 4, true);
		}
		benchmark::DoNotOptimize(positions.data());
		benchmark::DoNotOptimize(ahead.data());
	}
}
BENCHMARK(BM_Curve2DInterpolateBaked)->Unit(benchmark::kMicrosecond);

} // namespace
