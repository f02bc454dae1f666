#include "drivers/unix/os_unix.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_dynamic_static.h"
#include "drivers/unix/memory_pool_static_malloc.h"
#include "drivers/unix/mutex_posix.h"

void OS_Unix::initialize_core() {
	MutexPosix::make_default();

	// The static pool cannot come from itself: it is made with the system allocator.
	mempool_static = new MemoryPoolStaticMalloc;
	mempool_dynamic = memnew(MemoryPoolDynamicStatic);

	ticks_start = 0;
	ticks_start = get_ticks_usec();
}

void OS_Unix::finalize_core() {
	if (mempool_dynamic)
		memdelete(mempool_dynamic);
	mempool_dynamic = nullptr;

	if (mempool_static)
		delete mempool_static;
	mempool_static = nullptr;
}

void OS_Unix::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
        const char *p_rationale, ErrorType p_type) {
	if (!_print_error_enabled)
		return;

	const char *err_details = (p_rationale && *p_rationale) ? p_rationale : p_code;

	switch (p_type) {
		case ERROR_TYPE_ERROR:
			print("\33[1;31mERROR: %s: \33[0m\33[1m%s\n", p_function, err_details);
			print("\33[0;31m   At: %s:%i.\33[0m\n", p_file, p_line);
			break;
		case ERROR_TYPE_WARNING:
			print("\33[1;33mWARNING: %s: \33[0m\33[1m%s\n", p_function, err_details);
			print("\33[0;33m   At: %s:%i.\33[0m\n", p_file, p_line);
			break;
		case ERROR_TYPE_SCRIPT:
			print("\33[1;35mSCRIPT ERROR: %s: \33[0m\33[1m%s\n", p_function, err_details);
			print("\33[0;35m   At: %s:%i.\33[0m\n", p_file, p_line);
			break;
	}
}

void OS_Unix::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vfprintf(stdout, p_format, argp); // not flushed, unlike vprint
	va_end(argp);
}

void OS_Unix::vprint(const char *p_format, va_list p_list, bool p_stderr) {
	FILE *stream = p_stderr ? stderr : stdout;
	vfprintf(stream, p_format, p_list);
	fflush(stream);
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc)
		gmtime_r(&t, &lt);
	else
		localtime_r(&t, &lt);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.min = lt.tm_min;
	ret.sec = lt.tm_sec;
	return ret;
}

uint64_t OS_Unix::get_ticks_usec() const {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	uint64_t longtime = (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
	return longtime - ticks_start;
}
