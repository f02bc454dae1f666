#include "fuzz/support/fuzz_core.h"

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "drivers/unix/os_unix.h"

namespace {
class OS_Fuzz : public OS_Unix {};
OS_Fuzz *os = nullptr;
} // namespace

void fuzz_core_up() {
	if (os)
		return;
	os = new OS_Fuzz; // lives for the whole run
	os->initialize_core();
	_global_mutex = Mutex::create(true);
	_print_error_enabled = false;
}
