/* The operating-system services shared by every POSIX platform: factories,
 * memory pools, standard streams and the coloured error report, clocks and
 * dates, environment, child processes, the executable path and the user-data
 * folder. Still abstract: the server platform completes it. */
#ifndef OS_UNIX_H
#define OS_UNIX_H

#include "core/os/os.h"

class MemoryPoolStaticMalloc;
class MemoryPoolDynamicStatic;

class OS_Unix : public OS {
	uint64_t ticks_start = 0;

	MemoryPoolStaticMalloc *mempool_static = nullptr;
	MemoryPoolDynamicStatic *mempool_dynamic = nullptr;

protected:
	String get_global_settings_path() const { return ""; }

public:
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual void initialize_core() override;
	virtual void finalize_core() override;

	/* Two lines on standard output, coloured when it is a terminal. */
	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
	        const char *p_rationale, ErrorType p_type = ERROR_TYPE_ERROR) override;
	virtual void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override __attribute__((format(printf, 2, 0)));
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	virtual String get_stdin_string(bool p_block = true) override;

	virtual String get_installed_templates_path() const override;
	virtual String get_executable_path() const override;

	/* How long a program that a quit request ended has after its SIGTERM
	 * before SIGKILL. */
	static const int64_t EXECUTE_QUIT_GRACE_USEC = 500000;

	/* Never through a shell. With p_blocking and r_pipe the child's standard output is
	 * read into r_pipe (its standard error discarded) and r_exitcode gets the raw wait
	 * status; otherwise r_exitcode gets the exit status (128 plus the signal for a child
	 * ended by one), or r_child_id the child's id when not blocking. A quit request
	 * ends a blocking run: its program gets SIGTERM, SIGKILL after
	 * EXECUTE_QUIT_GRACE_USEC, is collected, and the call gives ERR_UNAVAILABLE (what
	 * it read kept, the status given); after the request a blocking run starts no
	 * program and gives ERR_UNAVAILABLE at once. The program of a blocking run dies
	 * with the engine. */
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking,
	        ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) override;
	virtual Error kill(const ProcessID &p_pid) override;
	virtual int get_process_ID() const override;

	virtual Error set_cwd(const String &p_cwd) override;

	virtual bool has_environment(const String &p_var) const override;
	virtual String get_environment(const String &p_var) const override;

	virtual String get_name() override;

	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;
	virtual TimeZoneInfo get_time_zone_info() const override;
	virtual uint64_t get_unix_time() const override;
	virtual uint64_t get_system_time_secs() const override;

	virtual void delay_usec(uint32_t p_usec) const override;
	virtual bool delay_usec_until_quit(uint32_t p_usec) const override;
	/* Microseconds since initialize_core, on a clock that never goes back. */
	virtual uint64_t get_ticks_usec() const override;
	/* The process's QuitWakeup. */
	virtual bool is_quit_requested() const override;

	virtual String get_locale() const override;
	virtual String get_data_dir() const override;
	virtual String get_data_dir_origin() const override;
	virtual bool is_foreign_file_in_shared_dir(const String &p_path) const override;

	virtual void debug_break() override;
	virtual int get_processor_count() const override;

	virtual Error unix_initialize_audio(int p_audio_driver);
};

#endif // OS_UNIX_H
