/* Report delivery: the OS prints first, outside any lock, then every registered
 * handler runs under the global lock, newest first. Nothing here allocates
 * except the String form, which converts its text to UTF-8 first. */
#include "core/error_macros.h"

#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/ustring.h"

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

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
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

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	_err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_type);
}
