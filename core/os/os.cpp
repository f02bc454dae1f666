/* Platform-independent services of the OS layer: the plain error report and the
 * last-error text. */
#include "core/os/os.h"

#include <cstring>

#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"

OS *OS::singleton = nullptr;

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
        const char *p_rationale, ErrorType p_type) {
	const char *label;
	switch (p_type) {
		case ERROR_TYPE_ERROR: label = "**ERROR**"; break;
		case ERROR_TYPE_SCRIPT: label = "**SCRIPT ERROR**"; break;
		default: label = "**WARNING**"; break;
	}
	if (p_rationale && *p_rationale)
		print("%s: %s\n ", label, p_rationale);
	print("%s: At: %s:%i:%s() - %s\n", label, p_file, p_line, p_function, p_code);
}

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, true);
	va_end(argp);
}

void OS::set_last_error(const char *p_error) {
	_global_lock();
	if (!p_error)
		p_error = "Unknown Error";
	if (last_error)
		Memory::free_static(last_error);
	size_t len = strlen(p_error);
	last_error = (char *)Memory::alloc_static(len + 1);
	if (last_error)
		memcpy(last_error, p_error, len + 1);
	_global_unlock();
}

const char *OS::get_last_error() const {
	_global_lock();
	const char *le = last_error ? last_error : "";
	_global_unlock();
	return le;
}

void OS::clear_last_error() {
	_global_lock();
	if (last_error)
		Memory::free_static(last_error);
	last_error = nullptr;
	_global_unlock();
}

OS::OS() {
	singleton = this;
	Math::seed(1234567);
}

OS::~OS() {
	singleton = nullptr;
}
