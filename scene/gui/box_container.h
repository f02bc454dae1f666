/* BoxContainer: its child controls in one row (HBoxContainer) or column
 * (VBoxContainer), in child order, "separation" apart. Each child gets at
 * least its minimum along the axis; what is left goes to the expanding
 * children by stretch ratio, a child whose share falls below its minimum
 * keeping the minimum instead; across the axis each child gets the box's
 * full extent. The last expanding child takes the rounding remainder. */
#ifndef BOX_CONTAINER_H
#define BOX_CONTAINER_H

#include <vector>

#include "scene/gui/container.h"

class MarginContainer;

class BoxContainer : public Container {
	OBJ_TYPE(BoxContainer, Container);

public:
	enum AlignMode : int {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END,
	};

private:
	bool vertical;
	AlignMode align = ALIGN_BEGIN;

	/* One laid-out child's share in a pass; kept between passes only so
	 * that a pass allocates nothing. */
	struct MinSizeCache {
		Control *child;
		uint32_t id; // a script answering a resize may free a later child
		float ratio; // usable: 0 for a negative or non-finite one
		int min_size;
		int final_size;
		bool will_stretch;
	};
	std::vector<MinSizeCache> min_size_cache;

	void _resort();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_spacer(bool p_begin = false);

	void set_alignment(AlignMode p_align);
	AlignMode get_alignment() const { return align; }

	Size2 get_minimum_size() const override;

	BoxContainer(bool p_vertical = false);
};

class HBoxContainer : public BoxContainer {
	OBJ_TYPE(HBoxContainer, BoxContainer);

public:
	HBoxContainer()
	    : BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
	OBJ_TYPE(VBoxContainer, BoxContainer);

public:
	/* A label with p_label over p_control, which goes inside a margin
	 * container; answers that container. */
	MarginContainer *add_margin_child(const String &p_label, Control *p_control, bool p_expand = false);

	VBoxContainer()
	    : BoxContainer(true) {}
};

#endif // BOX_CONTAINER_H
