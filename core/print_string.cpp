/* Line printing: the UTF-8 bytes and a newline to the OS, then the String to
 * every print handler. While _print_line_enabled is clear nobody sees it, nor
 * while the thread's report gate (core/error_macros.h) holds it back. */
#include "core/print_string.h"

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

bool _print_line_enabled = true;

static PrintHandlerList *print_handler_list = nullptr;

void add_print_handler(PrintHandlerList *p_handler) {
	MutexLock<Mutex> guard(_global_mutex);
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
}

void remove_print_handler(PrintHandlerList *p_handler) {
	PrintHandlerList *l;
	{
		// Released before the report: a print handler may print.
		MutexLock<Mutex> guard(_global_mutex);
		PrintHandlerList *prev = nullptr;
		l = print_handler_list;
		while (l) {
			if (l == p_handler) {
				if (prev)
					prev->next = l->next;
				else
					print_handler_list = l->next;
				break;
			}
			prev = l;
			l = l->next;
		}
	}
	ERR_FAIL_COND(l==NULL);
}

void print_line(String p_string) {
	if (!_print_line_enabled || !_err_report_gate_passes())
		return;

	if (OS *os = OS::get_singleton())
		os->print("%s\n", p_string.utf8().get_data());

	MutexLock<Mutex> guard(_global_mutex);
	for (PrintHandlerList *l = print_handler_list; l; l = l->next)
		l->printfunc(l->userdata, p_string);
}
