/* ToolButton: a Button drawn flat, with its own theme type. */
#ifndef TOOL_BUTTON_H
#define TOOL_BUTTON_H

#include "scene/gui/button.h"

class ToolButton : public Button {
	OBJ_TYPE(ToolButton, Button);

public:
	ToolButton();
};

#endif // TOOL_BUTTON_H
