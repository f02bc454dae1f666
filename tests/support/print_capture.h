/* Records every line printed while it lives, and switches the test OS's
 * verbose output on for a scope. */
#ifndef PRINT_CAPTURE_H
#define PRINT_CAPTURE_H

#include <string>
#include <vector>

#include "core/print_string.h"
#include "tests/support/test_os.h"

struct PrintCapture {
	PrintHandlerList entry;
	std::vector<std::string> lines;

	static void take(void *p_self, const String &p_line) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_line.utf8().get_data());
	}
	PrintCapture() {
		entry.printfunc = take;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
};

struct VerboseOutput {
	explicit VerboseOutput(bool p_verbose) { test_os()->set_verbose(p_verbose); }
	~VerboseOutput() { test_os()->set_verbose(false); }
};

#endif // PRINT_CAPTURE_H
