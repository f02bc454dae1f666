/* Benchmark entry: the core is up while the benchmarks run. */
#include <benchmark/benchmark.h>

#include "core/core_string_names.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/rid.h"
#include "tests/support/test_os.h"

namespace {
class OS_Bench : public OS_Test {}; // the headless answers of the test OS
} // namespace

int main(int argc, char **argv) {
	OS_Bench os;
	RID_OwnerBase::init_rid();
	os.initialize_core();
	ObjectTypeDB::init();
	_global_mutex = Mutex::create(true);
	StringName::setup();
	CoreStringNames::singleton = memnew(CoreStringNames);

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();
	memdelete(CoreStringNames::singleton);
	CoreStringNames::singleton = nullptr;
	StringName::cleanup();
	memdelete(_global_mutex);
	_global_mutex = nullptr;
	os.finalize_core();
	return 0;
}
