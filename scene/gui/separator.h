/* Separators: passive controls drawing the theme's "separator" style box as
 * a line across (HSeparator) or down (VSeparator) their rect. Their size
 * and drawing come from the theme; they take no input. */
#ifndef SEPARATOR_H
#define SEPARATOR_H

#include "scene/gui/control.h"

class Separator : public Control {
	OBJ_TYPE(Separator, Control);

protected:
	Orientation orientation = HORIZONTAL;

	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;

	Separator() {}
};

class HSeparator : public Separator {
	OBJ_TYPE(HSeparator, Separator);

public:
	HSeparator() { orientation = HORIZONTAL; }
};

class VSeparator : public Separator {
	OBJ_TYPE(VSeparator, Separator);

public:
	VSeparator() { orientation = VERTICAL; }
};

#endif // SEPARATOR_H
