/* The pool probe lives in the test-support library now; this include keeps
 * code written against its old place building. */
#include "tests/support/pool_probe.h"
