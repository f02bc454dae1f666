#include "fuzz/support/fuzz_core.h"

#include <cstdlib>

#include "core/error_macros.h"
#include "tests/support/core_setup.h"
#include "tests/support/test_os.h"

namespace {
class OS_Fuzz : public OS_Test {}; // the headless answers of the test OS
OS_Fuzz *os = nullptr;

// Before the static maps go: what the core still holds is freed, not lost.
void fuzz_core_down() {
	core_teardown(os);
}
} // namespace

void fuzz_core_up() {
	if (os)
		return;
	os = new OS_Fuzz; // lives for the whole run
	core_setup(os);
	atexit(fuzz_core_down);
	_print_error_enabled = false;
}
