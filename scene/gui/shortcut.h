/* ShortCut: a shareable resource holding one input event, answering whether
 * another event is the same shortcut (kind and that kind's identifying
 * fields; never the device, the pressed or the echo flag) and how to show
 * it. A new shortcut holds an event of kind NONE and is not valid. */
#ifndef SHORTCUT_H
#define SHORTCUT_H

#include "core/os/input_event.h"
#include "core/resource.h"

class ShortCut : public Resource {
	OBJ_TYPE(ShortCut, Resource);

	InputEvent shortcut;

protected:
	static void _bind_methods();

public:
	void set_shortcut(const InputEvent &p_shortcut);
	InputEvent get_shortcut() const { return shortcut; }
	bool is_valid() const { return shortcut.type != InputEvent::NONE; }
	bool is_shortcut(const InputEvent &p_event) const;
	String get_as_text() const;

	ShortCut() {}
};

#endif // SHORTCUT_H
