/* Label: a control showing one text. For now the text itself, which the
 * viewport's tooltips set; drawing and layout come with the GUI controls. */
#ifndef LABEL_H
#define LABEL_H

#include "scene/gui/control.h"

class Label : public Control {
	OBJ_TYPE(Label, Control);

	String text;

protected:
	static void _bind_methods();

public:
	void set_text(const String &p_string) { text = p_string; }
	String get_text() const { return text; }
};

#endif // LABEL_H
