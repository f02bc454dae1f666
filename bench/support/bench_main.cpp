/* Benchmark entry: the core is up while the benchmarks run. */
#include <benchmark/benchmark.h>

#include "bench/support/scene_setup.h"
#include "tests/support/core_setup.h"
#include "tests/support/test_os.h"

namespace {
class OS_Bench : public OS_Test {}; // the headless answers of the test OS
} // namespace

int main(int argc, char **argv) {
	OS_Bench os;
	core_setup(&os);

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	bench_scene_teardown();
	core_teardown(&os);
	return 0;
}
