/* Test entry: the core comes up before the tests and goes down after them, in
 * start-up's order, so that shutdown reports and leaks are seen. */
#include <gtest/gtest.h>

#include "core/core_string_names.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/rid.h"
#include "tests/support/test_os.h"

static OS_Test *os_instance = nullptr;

OS_Test *test_os() {
	return os_instance;
}

static void core_up() {
	RID_OwnerBase::init_rid();
	os_instance->initialize_core();
	ObjectTypeDB::init();
	_global_mutex = Mutex::create(true);
	StringName::setup();
	CoreStringNames::singleton = memnew(CoreStringNames);
}

static void core_down() {
	ObjectDB::cleanup();
	ObjectTypeDB::cleanup();
	memdelete(CoreStringNames::singleton);
	CoreStringNames::singleton = nullptr;
	StringName::cleanup();
	memdelete(_global_mutex);
	_global_mutex = nullptr;
	os_instance->finalize_core();
}

int main(int argc, char **argv) {
	testing::InitGoogleTest(&argc, argv);

	OS_Test os;
	os_instance = &os;
	core_up();
	int result = RUN_ALL_TESTS();
	core_down();
	os_instance = nullptr;
	return result;
}
