// The BSP_Tree face builder on the two shapes rooms have: a sphere of
// latitude bands (convex: every face's plane has all the others under it, so
// the tree is a chain of one node a face) and a hall of blocks (walls cut
// into many coplanar triangles, which a split takes out together). Sizes of
// 1,000, 10,000 and 100,000 faces; beside them the builder as it was, kept
// in the test support, where it finishes (1,000 faces). A 100,000-face sphere
// needs more nodes than a tree holds: its chain ends at the limit.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/math/bsp_tree.h"
#include "tests/support/bsp_tree_fixtures.h"
#include "tests/support/report_capture.h"

namespace {

/* A sphere of about p_faces faces, cells twice as wide as high. */
DVector<Face3> sphere_of(int p_faces) {
	int lats = 2;
	while (2 * (2 * lats) * (lats - 1) < p_faces)
		lats++;
	return bsp_solids::sphere(lats, 2 * lats, 20);
}

/* A hall of 6 x 6 blocks whose sides are cut to give about p_faces faces
 * (37 boxes of 6 sides, 2 triangles a square). */
DVector<Face3> hall_of(int p_faces) {
	const int cuts = MAX(1, (int)std::lround(std::sqrt(p_faces / (37.0 * 6 * 2))));
	return bsp_solids::hall(6, cuts);
}

template <DVector<Face3> (*SHAPE)(int), bool REFERENCE>
void BSPBuild(benchmark::State &state) {
	const DVector<Face3> faces = SHAPE((int)state.range(0));
	ReportCapture quiet; // the node limit's report on the largest sphere
	int nodes = 0;
	for (auto _ : state) {
		BSP_Tree tree = REFERENCE ? bsp_reference::build(faces) : BSP_Tree(faces);
		nodes = tree.get_nodes().size();
		benchmark::DoNotOptimize(nodes);
	}
	state.counters["faces"] = faces.size();
	state.counters["nodes"] = nodes;
	state.SetItemsProcessed(state.iterations() * faces.size());
}

} // namespace

BENCHMARK_TEMPLATE(BSPBuild, sphere_of, false)->Name("BSPBuild_Sphere")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BSPBuild, sphere_of, true)->Name("BSPBuild_Sphere_Before")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BSPBuild, hall_of, false)->Name("BSPBuild_Hall")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BSPBuild, hall_of, true)->Name("BSPBuild_Hall_Before")->Arg(1000)->Unit(benchmark::kMillisecond);
