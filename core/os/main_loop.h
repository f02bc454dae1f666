/* MainLoop: what the OS drives once per run: told when the run starts and
 * ends, called once per fixed step and once per idle frame, and handed the
 * input. The base forwards every call to a script attached to it, so that a
 * script can be the whole main loop; without a script instance each call does
 * nothing and the two with a result answer false. */
#ifndef MAIN_LOOP_H
#define MAIN_LOOP_H

#include "core/object.h"
#include "core/os/input_event.h"
#include "core/reference.h"
#include "core/script_language.h"

class MainLoop : public Object {
	OBJ_TYPE(MainLoop, Object);

	Ref<Script> init_script;
	// The script callbacks running (they nest: a callback may step the loop
	// again), and the instances a script let go of meanwhile, whose
	// functions may still run: deleted once the outermost returns.
	int script_calls = 0;
	Vector<ScriptInstance *> released_instances;

	Variant _call_script(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant());

protected:
	static void _bind_methods();
	/* From its init on, the loop the OS runs refuses a script's free(): the
	 * OS goes on running it. Another loop (a second tree a script steps
	 * itself) is freed as any object is. */
	void _own_when_running();

	/* finish in its steps, for a loop with more to end between them: the
	 * script's "_finalize"; the wait for the threads scripts started, which
	 * may still use the loop and its script (Thread::await_at_exit); the
	 * script's removal. */
	void _finalize_script();
	void _await_script_threads();
	void _remove_script();
	bool _keep_released_instance(ScriptInstance *p_instance) override;

public:
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 3,
		NOTIFICATION_WM_MOUSE_EXIT = 4,
		NOTIFICATION_WM_FOCUS_IN = 5,
		NOTIFICATION_WM_FOCUS_OUT = 6,
		NOTIFICATION_WM_QUIT_REQUEST = 7,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 8,
		NOTIFICATION_OS_MEMORY_WARNING = 9,
	};

	virtual void input_event(const InputEvent &p_event);
	virtual void input_text(const String &p_text);
	/* Attaches the init script, then runs its "_initialize". */
	virtual void init();
	/* True ends the run after this frame. */
	virtual bool iteration(float p_time);
	virtual bool idle(float p_time);
	/* The pause between two frames, p_usec long. A loop with work that
	 * need not wait for the next frame does it meanwhile, returning when the
	 * time is up; the default sleeps. */
	virtual void delay_usec(uint32_t p_usec);
	/* Runs the script's "_finalize", waits for the threads scripts started,
	 * then removes the script. */
	virtual void finish();
	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);

	/* Takes effect at init. */
	void set_init_script(const Ref<Script> &p_init_script);

	MainLoop();
	virtual ~MainLoop();
};

#endif // MAIN_LOOP_H
