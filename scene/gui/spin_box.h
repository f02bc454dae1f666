/* SpinBox: a Range edited as text. An inner LineEdit shows the value with an
 * optional prefix and suffix and takes typed numbers on Enter or when it
 * loses focus; the "updown" icon at the right edge steps the value by
 * clicks (repeating while the button is held, through an inner Timer), jumps
 * to the ends on a right click, follows the wheel, and changes the value
 * continuously while the pointer is dragged vertically from it. */
#ifndef SPIN_BOX_H
#define SPIN_BOX_H

#include "scene/gui/line_edit.h"
#include "scene/gui/range.h"
#include "scene/main/timer.h"

class SpinBox : public Range {
	OBJ_TYPE(SpinBox, Range);

	LineEdit *line_edit = nullptr;
	Timer *repeat_timer = nullptr;
	int updown_width = 0;
	String prefix;
	String suffix;

	bool drag_active = false;
	float drag_value = 0;
	Vector2 drag_last_pos;
	Vector2 drag_restore_pos;

	bool _upper_half(float p_y) const { return p_y < get_size().height * 0.5f; }

protected:
	void _value_changed(double p_value) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void _text_entered(const String &p_text);
	void _line_edit_focus_exit();
	void _line_edit_input(const InputEvent &p_event);
	void _range_click_timeout();

	void set_prefix(const String &p_prefix);
	String get_prefix() const { return prefix; }
	void set_suffix(const String &p_suffix);
	String get_suffix() const { return suffix; }
	void set_editable(bool p_editable);
	bool is_editable() const;

	LineEdit *get_line_edit() const { return line_edit; }
	Timer *get_repeat_timer() const { return repeat_timer; }
	bool is_dragging() const { return drag_active; }

	Size2 get_minimum_size() const override;

	SpinBox();
};

#endif // SPIN_BOX_H
