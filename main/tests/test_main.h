/* The built-in tests "-test" can name. This build has none. */
#ifndef MAIN_TESTS_TEST_MAIN_H
#define MAIN_TESTS_TEST_MAIN_H

#include "core/list.h"
#include "core/ustring.h"

class MainLoop;

/* The names, ending with a null entry; only the null entry in this build. */
const char **tests_get_names();
/* The main loop of a named test; null in this build. */
MainLoop *test_main(String p_test, const List<String> &p_args);

#endif // MAIN_TESTS_TEST_MAIN_H
