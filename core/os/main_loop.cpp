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

void MainLoop::set_init_script(const Ref<Script> &p_init_script) {
	init_script = p_init_script;
}

void MainLoop::input_event(const InputEvent &p_event) {
	if (get_script_instance())
		get_script_instance()->call("_input_event", p_event);
}

void MainLoop::input_text(const String &p_text) {
	if (get_script_instance())
		get_script_instance()->call("_input_text", p_text);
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
	if (get_script_instance())
		get_script_instance()->call("_initialize");
}

bool MainLoop::iteration(float p_time) {
	if (get_script_instance())
		return get_script_instance()->call("_iteration", p_time);
	return false;
}

bool MainLoop::idle(float p_time) {
	if (get_script_instance())
		return get_script_instance()->call("_idle", p_time);
	return false;
}

void MainLoop::delay_usec(uint32_t p_usec) {
	OS::get_singleton()->delay_usec(p_usec);
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	if (get_script_instance())
		get_script_instance()->call("_drop_files", p_files, p_from_screen);
}

void MainLoop::_finalize_script() {
	if (get_script_instance())
		get_script_instance()->call("_finalize");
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
}
