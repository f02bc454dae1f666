/* The OS of the test executables: the Unix layer with nothing of a platform's
 * own, brought up in main as the program's start-up does. */
#ifndef TEST_OS_H
#define TEST_OS_H

#include "drivers/unix/os_unix.h"

class OS_Test : public OS_Unix {
public:
	void set_verbose(bool p_verbose) { verbose_stdout = p_verbose; }
};

OS_Test *test_os();

#endif // TEST_OS_H
