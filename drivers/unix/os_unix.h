/* The operating-system services shared by every POSIX platform: factories,
 * memory pools, standard streams and the coloured error report, clocks.
 * Still abstract: the server platform completes it. */
#ifndef OS_UNIX_H
#define OS_UNIX_H

#include "core/os/os.h"

class MemoryPoolStaticMalloc;
class MemoryPoolDynamicStatic;

class OS_Unix : public OS {
	uint64_t ticks_start = 0;

	MemoryPoolStaticMalloc *mempool_static = nullptr;
	MemoryPoolDynamicStatic *mempool_dynamic = nullptr;

public:
	virtual void initialize_core() override;
	virtual void finalize_core() override;

	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
	        const char *p_rationale, ErrorType p_type = ERROR_TYPE_ERROR) override;
	virtual void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;

	virtual Time get_time(bool p_utc = false) const override;
	virtual uint64_t get_ticks_usec() const override;
};

#endif // OS_UNIX_H
