/* Line printing: the UTF-8 bytes and a newline to the OS, then the String to
 * every print handler. While _print_line_enabled is clear nobody sees it. */
#include "core/print_string.h"

#include "core/os/mutex.h"
#include "core/os/os.h"

bool _print_line_enabled = true;

static PrintHandlerList *print_handler_list = nullptr;

void add_print_handler(PrintHandlerList *p_handler) {
	_global_lock();
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
	_global_unlock();
}

void remove_print_handler(PrintHandlerList *p_handler) {
	_global_lock();
	PrintHandlerList *prev = nullptr;
	PrintHandlerList *l = print_handler_list;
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
	_global_unlock(); // before the report: no path may leave the lock held
	ERR_FAIL_COND(l==NULL);
}

void print_line(String p_string) {
	if (!_print_line_enabled)
		return;

	if (OS *os = OS::get_singleton())
		os->print("%s\n", p_string.utf8().get_data());

	_global_lock();
	for (PrintHandlerList *l = print_handler_list; l; l = l->next)
		l->printfunc(l->userdata, p_string);
	_global_unlock();
}
