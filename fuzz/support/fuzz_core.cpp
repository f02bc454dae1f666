#include "fuzz/support/fuzz_core.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "core/os/mutex.h"
#include "tests/support/test_os.h"

namespace {
class OS_Fuzz : public OS_Test {}; // the headless answers of the test OS
OS_Fuzz *os = nullptr;
} // namespace

void fuzz_core_up() {
	if (os)
		return;
	os = new OS_Fuzz; // lives for the whole run
	os->initialize_core();
	ObjectTypeDB::init();
	_global_mutex = Mutex::create(true);
	_print_error_enabled = false;
}
