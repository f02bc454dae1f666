/* print_line: the one way a line of text reaches the user. The OS prints it
 * first, outside any lock, then every registered handler runs under the global
 * lock, newest first. The handler list only links its callers' entries. */
#ifndef PRINT_STRING_H
#define PRINT_STRING_H

#include "core/ustring.h"

extern bool _print_line_enabled;

typedef void (*PrintHandlerFunc)(void *p_userdata, const String &p_string);

struct PrintHandlerList {
	PrintHandlerFunc printfunc = nullptr;
	void *userdata = nullptr;
	PrintHandlerList *next = nullptr;
};

void add_print_handler(PrintHandlerList *p_handler);
void remove_print_handler(PrintHandlerList *p_handler);

void print_line(String p_string);

#endif // PRINT_STRING_H
