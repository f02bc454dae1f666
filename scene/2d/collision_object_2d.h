/* CollisionObject2D: the base of the 2D nodes that live in a physics space
 * (bodies and areas). It owns one object of the 2D physics server, made by
 * the derived class and handed over at construction, keeps the node's ordered
 * shape list equal to that object's, and keeps the object's transform, space
 * and pickability in step with the node's place in the tree. The viewport's
 * picking reaches it through the input and mouse-over hooks, each telling the
 * attached script and then emitting its signal. */
#ifndef COLLISION_OBJECT_2D_H
#define COLLISION_OBJECT_2D_H

#include "core/keyed_list.h"
#include "core/os/input_event.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionObject2D : public Node2D {
	OBJ_TYPE(CollisionObject2D, Node2D);

	struct ShapeData {
		Matrix32 xform;
		Ref<Shape2D> shape;
		bool trigger = false;
	};

	bool area;
	RID rid;
	bool pickable = true;
	bool rebuilding = false; // children are adding their shapes
	// Taking one off either end costs what adding one does.
	KeyedList<ShapeData> shapes;

	void _update_shapes();
	void _update_pickable();
	void _send_transform();

protected:
	CollisionObject2D(RID p_rid, bool p_area);

	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	void add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform = Matrix32());
	int get_shape_count() const { return shapes.size(); }
	void set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape);
	void set_shape_transform(int p_shape_idx, const Matrix32 &p_transform);
	/* Kept on both kinds; only a body's server object takes the flag. */
	void set_shape_as_trigger(int p_shape_idx, bool p_trigger);
	Ref<Shape2D> get_shape(int p_shape_idx) const;
	Matrix32 get_shape_transform(int p_shape_idx) const;
	bool is_shape_set_as_trigger(int p_shape_idx) const;
	/* Both resend the whole list, as the indices after the change moved. */
	void remove_shape(int p_shape_idx);
	void clear_shapes();

	/* Drops the list and lets each child ("_add_to_collision_object") add its
	 * shapes again; shapes added directly are gone afterwards. */
	void _update_shapes_from_children();

	RID get_rid() const { return rid; }
	bool is_area() const { return area; }

	/* A hidden object is never picked, whatever this says. */
	void set_pickable(bool p_enabled);
	bool is_pickable() const { return pickable; }

	/* Script "_input_event"(viewport, event, shape), then "input_event". */
	void _input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape);
	/* Script "_mouse_enter" or "_mouse_exit", then the signal of that name
	 * without the underscore. */
	void _mouse_enter();
	void _mouse_exit();

	~CollisionObject2D();
};

#endif // COLLISION_OBJECT_2D_H
