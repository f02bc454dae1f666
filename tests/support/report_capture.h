/* Records every report made while it lives, through a registered error handler.
 * By default it also silences the OS's printing of them, to keep logs readable. */
#ifndef REPORT_CAPTURE_H
#define REPORT_CAPTURE_H

#include <string>
#include <vector>

#include "core/error_macros.h"

struct Report {
	std::string function;
	std::string file;
	int line = 0;
	std::string error;
	std::string explanation;
	ErrorHandlerType type = ERR_HANDLER_ERROR;
};

class ReportCapture {
	ErrorHandlerList handler;
	bool saved_print_enabled;

	static void _record(void *p_self, const char *p_function, const char *p_file, int p_line,
	        const char *p_error, const char *p_explanation, ErrorHandlerType p_type);

public:
	std::vector<Report> reports;

	size_t count() const { return reports.size(); }
	bool empty() const { return reports.empty(); }
	const Report &last() const { return reports.back(); }
	/* The error texts in order, for comparing with a table row. */
	std::vector<std::string> texts() const;
	/* The error texts of one kind of report (script errors, warnings...). */
	std::vector<std::string> texts(ErrorHandlerType p_type) const;
	void clear() { reports.clear(); }

	explicit ReportCapture(bool p_silence = true);
	~ReportCapture();
};

#endif // REPORT_CAPTURE_H
