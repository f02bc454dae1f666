/* The operating-system layer: the one process-wide object through which the
 * engine reaches the platform. Exactly one instance exists, of the platform's
 * concrete class; its constructor registers it as the singleton. */
#ifndef OS_H
#define OS_H

#include <cstdarg>

#include "core/typedefs.h"

class OS {
	static OS *singleton;

	char *last_error = nullptr;

protected:
	bool verbose_stdout = false;

public:
	enum ErrorType : int {
		ERROR_TYPE_ERROR = 0,
		ERROR_TYPE_WARNING = 1,
		ERROR_TYPE_SCRIPT = 2,
	};

	struct Time {
		int hour = 0;
		int min = 0;
		int sec = 0;
	};

	static OS *get_singleton() { return singleton; }

	virtual void initialize_core() = 0;
	virtual void finalize_core() = 0;

	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
	        const char *p_rationale, ErrorType p_type = ERROR_TYPE_ERROR);

	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) = 0;

	virtual void set_last_error(const char *p_error);
	virtual const char *get_last_error() const;
	virtual void clear_last_error();

	virtual Time get_time(bool p_utc = false) const = 0;
	virtual uint64_t get_ticks_usec() const = 0;
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }

	bool is_stdout_verbose() const { return verbose_stdout; }

	OS();
	virtual ~OS();
};

#endif // OS_H
