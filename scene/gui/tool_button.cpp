/* ToolButton: only its flat default differs from Button. */
#include "scene/gui/tool_button.h"

ToolButton::ToolButton() {
	set_flat(true);
}
