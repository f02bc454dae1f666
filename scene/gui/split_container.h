/* SplitContainer: its first two eligible child controls side by side
 * (HSplitContainer) or stacked (VSplitContainer), a draggable separator
 * between them. The separator sits at a signed offset from a base that
 * depends on which children expand; each layout clamps the offset so that
 * neither child falls below its minimum and stores it back. Further
 * children are neither measured nor placed. */
#ifndef SPLIT_CONTAINER_H
#define SPLIT_CONTAINER_H

#include "scene/gui/container.h"

class SplitContainer : public Container {
	OBJ_TYPE(SplitContainer, Container);

public:
	enum DraggerVisibility {
		DRAGGER_VISIBLE,
		DRAGGER_HIDDEN,
		DRAGGER_HIDDEN_COLLAPSED,
	};

private:
	bool vertical;
	int split_offset = 0;
	bool collapsed = false;
	DraggerVisibility dragger_visibility = DRAGGER_VISIBLE;
	int separator_pos = 0;
	bool dragging = false;
	int drag_from = 0;
	int drag_start_offset = 0;
	bool mouse_inside = false;

	Control *_getch(int p_idx) const;
	int _sep_layout() const;
	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void set_split_offset(int p_offset);
	int get_split_offset() const { return split_offset; }
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void set_dragger_visibility(int p_visibility);
	int get_dragger_visibility() const { return dragger_visibility; }

	int get_separator_pos() const { return separator_pos; }
	bool is_dragging() const { return dragging; }

	Size2 get_minimum_size() const override;
	CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;

	SplitContainer(bool p_vertical = false);
};

class HSplitContainer : public SplitContainer {
	OBJ_TYPE(HSplitContainer, SplitContainer);

public:
	HSplitContainer()
	    : SplitContainer(false) { set_default_cursor_shape(CURSOR_HSPLIT); }
};

class VSplitContainer : public SplitContainer {
	OBJ_TYPE(VSplitContainer, SplitContainer);

public:
	VSplitContainer()
	    : SplitContainer(true) { set_default_cursor_shape(CURSOR_VSPLIT); }
};

#endif // SPLIT_CONTAINER_H
