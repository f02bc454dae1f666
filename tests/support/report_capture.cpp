/*
 * A static callback finds its capture through the userdata pointer and appends each report, which
 * the texts() overloads later read in arrival order.
 */
#include "tests/support/report_capture.h"

void ReportCapture::_record(void *p_self, const char *p_function, const char *p_file, int p_line,
        const char *p_error, const char *p_explanation, ErrorHandlerType p_type) {
	ReportCapture *self = static_cast<ReportCapture *>(p_self);
	Report r;
	// Assigning to std::string copies the text, so it outlives the caller's buffers; none of the
	// four pointers may be null.
	r.function = p_function;
	r.file = p_file;
	r.line = p_line;
	r.error = p_error;
	r.explanation = p_explanation;
	r.type = p_type;
	self->reports.push_back(r);
}

std::vector<std::string> ReportCapture::texts() const {
	std::vector<std::string> out;
	for (const Report &r : reports)
		out.push_back(r.error);
	return out;
}

std::vector<std::string> ReportCapture::texts(ErrorHandlerType p_type) const {
	std::vector<std::string> out;
	for (const Report &r : reports) {
		if (r.type == p_type)
			out.push_back(r.error);
	}
	return out;
}

ReportCapture::ReportCapture(bool p_silence) {
	// Saved even without silencing, because the destructor always restores it; nested captures
	// must therefore end in reverse order.
	saved_print_enabled = _print_error_enabled;
	if (p_silence)
		_print_error_enabled = false;
	handler.errfunc = _record;
	handler.userdata = this;
	add_error_handler(&handler);
}

ReportCapture::~ReportCapture() {
	remove_error_handler(&handler);
	_print_error_enabled = saved_print_enabled;
}
