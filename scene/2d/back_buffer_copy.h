/* BackBufferCopy: attaches to its canvas item a request to copy a rectangle
 * of the screen, or the whole viewport, into the back buffer. The request is
 * sent from construction on and resent on every change, in or out of the
 * tree; a mode outside the enumeration is kept and sends nothing. */
#ifndef BACK_BUFFER_COPY_H
#define BACK_BUFFER_COPY_H

#include "scene/2d/node_2d.h"

class BackBufferCopy : public Node2D {
	OBJ_TYPE(BackBufferCopy, Node2D);

public:
	enum CopyMode : int {
		COPY_MODE_DISABLED,
		COPY_MODE_RECT,
		COPY_MODE_VIEWPORT,
	};

private:
	Rect2 rect = Rect2(-100, -100, 200, 200);
	CopyMode copy_mode = COPY_MODE_RECT;

	void _update_copy_mode();

protected:
	static void _bind_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	void set_copy_mode(CopyMode p_mode);
	CopyMode get_copy_mode() const { return copy_mode; }

	Rect2 get_item_rect() const override { return rect; }

	BackBufferCopy();
};

#endif // BACK_BUFFER_COPY_H
