/* The optional modules' registration. Start-up calls every module's entry
 * point in the module order, and clean-up every exit point in the same order
 * (not reversed). The order is the table of get_module_entries. */
#ifndef REGISTER_MODULE_TYPES_H
#define REGISTER_MODULE_TYPES_H

struct ModuleEntry {
	const char *name;
	void (*register_types)();
	void (*unregister_types)();
};

/* The modules in their order, ending with an entry whose name is null. */
const ModuleEntry *get_module_entries();

void register_module_types();
void unregister_module_types();

#endif // REGISTER_MODULE_TYPES_H
