// QuickHull::build of 10^4 random points beside Debian's qhull (reentrant C
// library) on the same points: uniform in a cube (few corners) and on a
// sphere shell (hundreds of corners).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "core/math/quick_hull.h"

namespace {

const int POINTS = 10000;

// The fixed seed gives both benchmarks identical points on every run.
Vector<Vector3> cloud(bool p_shell) {
	std::mt19937 rng(61);
	std::uniform_real_distribution<float> d(-1, 1);
	Vector<Vector3> pts;
	for (int i = 0; i < POINTS; i++) {
		Vector3 p(d(rng), d(rng), d(rng));
		// The direction is kept and the radius redrawn between 0.95 and 1.05, so the shell is
		// slightly rough.
		if (p_shell)
			p = p.normalized() * (1.0f + 0.05f * d(rng));
		pts.push_back(p);
	}
	return pts;
}

void BM_QuickHull10k_Engine(benchmark::State &state) {
	Vector<Vector3> pts = cloud(state.range(0));
	for (auto _ : state) {
		// A fresh mesh per iteration puts its destruction inside the timing, as the frees are for
		// qhull.
		Geometry::MeshData mesh;
		Error err = QuickHull::build(pts, mesh);
		if (err != OK)
			state.SkipWithError("build failed");
		benchmark::DoNotOptimize(mesh.faces.size());
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}

void BM_QuickHull10k_Qhull(benchmark::State &state) {
	Vector<Vector3> pts = cloud(state.range(0));
	// Filled before the timed loop, so repacking is not measured; point 2 lands at indices 6, 7
	// and 8.
	std::vector<coordT> coords(POINTS * 3);
	for (int i = 0; i < POINTS; i++) {
		coords[i * 3] = pts[i].x;
		coords[i * 3 + 1] = pts[i].y;
		coords[i * 3 + 2] = pts[i].z;
	}
	char flags[] = "qhull";
	for (auto _ : state) {
		qhT qh_qh;
		qhT *qh = &qh_qh;
		// The stack struct starts uninitialised and must be cleared before qhull's first call on
		// it.
		qh_zero(qh, stderr);
		// False tells qhull it does not own the coordinates, so the vector survives for the next
		// iteration.
		int exitcode = qh_new_qhull(qh, 3, POINTS, coords.data(), False, flags, nullptr, stderr);
		if (exitcode)
			state.SkipWithError("qhull failed");
		benchmark::DoNotOptimize(qh->num_facets);
		int curlong, totlong;
		// Long blocks go first, then the short-memory pools; both are needed to avoid leaking
		// every iteration.
		qh_freeqhull(qh, !qh_ALL);
		qh_memfreeshort(qh, &curlong, &totlong);
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}

} // namespace

BENCHMARK(BM_QuickHull10k_Engine)->Arg(0)->Arg(1)->ArgName("shell")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickHull10k_Qhull)->Arg(0)->Arg(1)->ArgName("shell")->Unit(benchmark::kMillisecond);
