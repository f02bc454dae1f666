/* MainLoop's forwarding to its script and its script-facing methods. The
 * arguments of a forwarded call end at the first empty value. */
#include "core/os/main_loop.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/os/thread.h"

void MainLoop::_bind_methods() {
	ObjectTypeDB::bind_method("input_event", &MainLoop::input_event);
	ObjectTypeDB::bind_method("input_text", &MainLoop::input_text);
	ObjectTypeDB::bind_method("init", &MainLoop::init);
	ObjectTypeDB::bind_method("iteration", &MainLoop::iteration);
	ObjectTypeDB::bind_method("idle", &MainLoop::idle);
	ObjectTypeDB::bind_method("finish", &MainLoop::finish);

	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_ENTER);
	BIND_CONSTANT(NOTIFICATION_WM_MOUSE_EXIT);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_IN);
	BIND_CONSTANT(NOTIFICATION_WM_FOCUS_OUT);
	BIND_CONSTANT(NOTIFICATION_WM_QUIT_REQUEST);
	BIND_CONSTANT(NOTIFICATION_WM_UNFOCUS_REQUEST);
	BIND_CONSTANT(NOTIFICATION_OS_MEMORY_WARNING);
}

/* The script's callbacks run outside any busy frame, so a script that
 * replaces its own script in one (set_script from _initialize) would delete
 * the instance under its running function: the loop keeps it until the
 * outermost callback returns. */
Variant MainLoop::_call_script(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2) {
	ScriptInstance *instance = get_script_instance();
	if (!instance)
		return Variant();
	script_calls++;
	Variant ret = instance->call(p_method, p_arg1, p_arg2);
	if (--script_calls == 0) {
		while (released_instances.size()) {
			// A deletion may run script code that lets go of another.
			ScriptInstance *released = released_instances[released_instances.size() - 1];
			released_instances.resize(released_instances.size() - 1);
			memdelete(released);
		}
	}
	return ret;
}

bool MainLoop::_keep_released_instance(ScriptInstance *p_instance) {
	if (script_calls == 0)
		return false;
	released_instances.push_back(p_instance);
	return true;
}

void MainLoop::set_init_script(const Ref<Script> &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const InputEvent &p_event) {
	_call_script("_input_event", p_event);
}

void MainLoop::input_text(const String &p_text) {
	_call_script("_input_text", p_text);
}

void MainLoop::_own_when_running() {
	OS *os = OS::get_singleton();
	if (os && os->get_main_loop() == this)
		_set_engine_owned(true);
}

void MainLoop::init() {
	_own_when_running();
	if (init_script.is_valid())
		set_script(init_script.get_ref_ptr());
	_call_script("_initialize");
}

bool MainLoop::iteration(float p_time) {
	return get_script_instance() ? bool(_call_script("_iteration", p_time)) : false;
}

bool MainLoop::idle(float p_time) {
	return get_script_instance() ? bool(_call_script("_idle", p_time)) : false;
}

void MainLoop::delay_usec(uint32_t p_usec) {
	OS::get_singleton()->delay_usec(p_usec);
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	_call_script("_drop_files", p_files, p_from_screen);
}

void MainLoop::_finalize_script() {
	_call_script("_finalize");
}

void MainLoop::_await_script_threads() {
	OS *os = OS::get_singleton();
	Thread::await_at_exit(os ? os->get_exit_code() : 0);
}

void MainLoop::_remove_script() {
	if (get_script_instance())
		set_script(RefPtr()); // removes the script and its instance
}

void MainLoop::finish() {
	_finalize_script();
	_await_script_threads();
	_remove_script();
}

MainLoop::MainLoop() {
}

MainLoop::~MainLoop() {
	for (int i = 0; i < released_instances.size(); i++)
		memdelete(released_instances[i]);
}
