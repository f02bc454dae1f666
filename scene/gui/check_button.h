/* CheckButton: a toggle Button with left-aligned text and an on/off switch
 * icon at its right edge. */
#ifndef CHECK_BUTTON_H
#define CHECK_BUTTON_H

#include "scene/gui/button.h"

class CheckButton : public Button {
	OBJ_TYPE(CheckButton, Button);

protected:
	void _notification(int p_what);

public:
	CheckButton();
};

#endif // CHECK_BUTTON_H
