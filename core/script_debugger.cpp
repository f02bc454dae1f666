/* The breakpoint table of the script debuggers: a line keeps an entry only
 * while some source has a breakpoint on it, so is_breakpoint_line, asked on
 * every executed line, is one lookup. */
#include "core/script_debugger.h"

ScriptDebugger *ScriptDebugger::singleton = nullptr;

void ScriptDebugger::insert_breakpoint(int p_line, const StringName &p_source) {
	breakpoints[p_line].insert(p_source);
}

void ScriptDebugger::remove_breakpoint(int p_line, const StringName &p_source) {
	Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	if (!E)
		return;
	E->get().erase(p_source);
	if (E->get().size() == 0)
		breakpoints.erase(E);
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
	const Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
	return E && E->get().has(p_source);
}

bool ScriptDebugger::is_breakpoint_line(int p_line) const {
	return breakpoints.has(p_line);
}

void ScriptDebugger::clear_breakpoints() {
	breakpoints.clear();
}

ScriptDebugger::ScriptDebugger() {
	singleton = this;
}

ScriptDebugger::~ScriptDebugger() {
	// A debugger replaced by a newer one leaves the newer one in place.
	if (singleton == this)
		singleton = nullptr;
}
