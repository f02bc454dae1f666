/* CheckBox: a toggle Button with left-aligned text and a check mark over
 * it, a radio mark when some ancestor is a ButtonGroup. */
#ifndef CHECK_BOX_H
#define CHECK_BOX_H

#include "scene/gui/button.h"

class CheckBox : public Button {
	OBJ_TYPE(CheckBox, Button);

	// Inside the tree: whether a ButtonGroup is above, found as it entered.
	bool radio_in_tree = false;

protected:
	void _notification(int p_what);

public:
	bool is_radio() const;

	CheckBox(const String &p_text = String());
};

#endif // CHECK_BOX_H
