/* No built-in test exists in this build. */
#include "main/tests/test_main.h"

const char **tests_get_names() {
	static const char *test_names[] = { nullptr };
	return test_names;
}

MainLoop *test_main(String, const List<String> &) {
	return nullptr;
}
