/* Report delivery: the OS prints first, outside any lock, then every registered
 * handler runs under the global lock, newest first. Nothing here allocates
 * except the String form, which converts its text to UTF-8 first, and the
 * collapsing of script errors below. A thread's report gate, when set, is
 * asked first. */
#include "core/error_macros.h"

#include "core/io/peer_report_limiter.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/ustring.h"
#include "core/vector.h"

std::atomic<bool> _err_error_exists{ false };
bool _print_error_enabled = true;

static ErrorHandlerList *error_handler_list = nullptr;

void _err_set_last_error(const char *p_error) {
	if (OS::get_singleton())
		OS::get_singleton()->set_last_error(p_error);
}

void _err_clear_last_error() {
	if (OS::get_singleton())
		OS::get_singleton()->clear_last_error();
}

void add_error_handler(ErrorHandlerList *p_handler) {
	MutexLock guard(_global_mutex);
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
}

void remove_error_handler(ErrorHandlerList *p_handler) {
	MutexLock guard(_global_mutex);
	ErrorHandlerList *prev = nullptr;
	ErrorHandlerList *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev)
				prev->next = l->next;
			else
				error_handler_list = l->next;
			break;
		}
		prev = l;
		l = l->next;
	}
}

static const char *_err_explanation() {
	if (!_err_error_exists.load(std::memory_order_relaxed))
		return "";
	OS *os = OS::get_singleton();
	return os ? os->get_last_error() : "";
}

static void _err_deliver(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
	if (OS *os = OS::get_singleton())
		os->print_error(p_function, p_file, p_line, p_error, _err_explanation(), OS::ErrorType(p_type));

	{
		MutexLock guard(_global_mutex);
		for (ErrorHandlerList *l = error_handler_list; l; l = l->next)
			l->errfunc(l->userdata, p_function, p_file, p_line, p_error, _err_explanation(), p_type);
	}

	if (_err_error_exists.load(std::memory_order_relaxed)) {
		_err_clear_last_error();
		_err_error_exists.store(false, std::memory_order_relaxed);
	}
}

/* Repeated script errors: a script that fails every frame would otherwise
 * fill the log with one report per frame. The same report (function, file,
 * line and text) passes once a second; what it held back is then one report
 * more, with the count. Guarded by the global lock; engine memory, made by
 * start-up and freed by its clean-up (until then every report passes). */
namespace {

struct ScriptErrorSite {
	String function;
	String file;
	int line = 0;
	String text;

	bool operator<(const ScriptErrorSite &p_other) const {
		if (line != p_other.line)
			return line < p_other.line;
		if (file != p_other.file)
			return file < p_other.file;
		if (text != p_other.text)
			return text < p_other.text;
		return function < p_other.function;
	}
};

/* A site the limiter held back, with how many of its reports it held. */
struct HeldScriptError {
	ScriptErrorSite site;
	int count = 0;
};

struct RepeatedScriptErrors {
	ReportLimiter<ScriptErrorSite> limiter;
	Vector<HeldScriptError> held; // to report once the lock is released
	uint64_t last_prune = 0;

	static void _suppressed(void *p_self, const ScriptErrorSite &p_site, int p_count) {
		RepeatedScriptErrors *self = static_cast<RepeatedScriptErrors *>(p_self);
		self->held.push_back(HeldScriptError{ p_site, p_count });
	}

	RepeatedScriptErrors()
	    : limiter(1, _suppressed, this) {}
};

RepeatedScriptErrors *repeated_script_errors = nullptr;

/* Reports the counts the limiter handed over; called without the lock. */
void _report_held(const Vector<HeldScriptError> &p_held) {
	for (int i = 0; i < p_held.size(); i++) {
		const ScriptErrorSite &site = p_held[i].site;
		const String text = site.text + " ... " + itos(p_held[i].count) + " more times in the last second.";
		_err_deliver(site.function.utf8().get_data(), site.file.utf8().get_data(), site.line, text.utf8().get_data(), ERR_HANDLER_SCRIPT);
	}
}

/* Takes the counts waiting to be reported out of the shared state. */
void _take_held(Vector<HeldScriptError> &r_held) {
	if (!repeated_script_errors)
		return;
	r_held = repeated_script_errors->held;
	repeated_script_errors->held.clear();
}

} // namespace

static thread_local ReportGate *report_gate = nullptr;

ReportGate *_err_swap_report_gate(ReportGate *p_gate) {
	ReportGate *replaced = report_gate;
	report_gate = p_gate;
	return replaced;
}

bool _err_report_gate_passes() {
	ReportGate *gate = report_gate;
	if (likely(!gate))
		return true;
	report_gate = nullptr; // what the gate reports itself passes
	const bool passes = gate->allow(gate->userdata);
	report_gate = gate;
	return passes;
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
	if (!_err_report_gate_passes()) {
		// A held-back report takes its explanation with it.
		if (_err_error_exists.load(std::memory_order_relaxed)) {
			_err_clear_last_error();
			_err_error_exists.store(false, std::memory_order_relaxed);
		}
		return;
	}
	OS *os = OS::get_singleton();
	bool allowed = true;
	Vector<HeldScriptError> held;
	if (p_type == ERR_HANDLER_SCRIPT && os) {
		MutexLock guard(_global_mutex);
		if (repeated_script_errors) {
			ScriptErrorSite site;
			site.function = String::utf8(p_function ? p_function : "");
			site.file = String::utf8(p_file ? p_file : "");
			site.line = p_line;
			site.text = String::utf8(p_error ? p_error : "");
			allowed = repeated_script_errors->limiter.allow(site, os->get_ticks_usec());
			_take_held(held);
		}
	}
	_report_held(held);
	if (allowed)
		_err_deliver(p_function, p_file, p_line, p_error, p_type);
}

void _err_start_repeated_script_errors() {
	MutexLock guard(_global_mutex);
	if (!repeated_script_errors)
		repeated_script_errors = memnew(RepeatedScriptErrors);
}

void _err_flush_repeated_script_errors() {
	OS *os = OS::get_singleton();
	if (!os)
		return;
	Vector<HeldScriptError> held;
	{
		MutexLock guard(_global_mutex);
		if (!repeated_script_errors)
			return;
		const uint64_t now = os->get_ticks_usec();
		// Once a second every window that is over is reported and forgotten.
		if (now - repeated_script_errors->last_prune < uint64_t(ReportLimiter<ScriptErrorSite>::WINDOW_USEC))
			return;
		repeated_script_errors->last_prune = now;
		repeated_script_errors->limiter.prune(now);
		_take_held(held);
	}
	_report_held(held);
}

void _err_finish_repeated_script_errors() {
	Vector<HeldScriptError> held;
	{
		MutexLock guard(_global_mutex);
		if (!repeated_script_errors)
			return;
		repeated_script_errors->limiter.clear();
		_take_held(held);
		memdelete(repeated_script_errors);
		repeated_script_errors = nullptr;
	}
	_report_held(held);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	_err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_type);
}
