/* CollisionObject: the base of the 3D nodes that live in a physics space
 * (bodies and areas). It owns one object of the physics server, made by the
 * derived class and handed over at construction, and keeps it in step with
 * the node: the shape list (re-sent whole on every change), the global
 * transform, the world's space and whether picking rays may hit it. The
 * viewport's picking reaches it through the input and mouse-over hooks, each
 * telling the attached script and then emitting its signal. */
#ifndef COLLISION_OBJECT_H
#define COLLISION_OBJECT_H

#include "core/keyed_list.h"
#include "core/os/input_event.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject : public Spatial {
	OBJ_TYPE(CollisionObject, Spatial);

public:
	/* The most entries a stored "shape_count" may ask for. */
	enum {
		MAX_STORED_SHAPES = 65536
	};

	struct ShapeData {
		Transform xform;
		Ref<Shape> shape;
		bool trigger = false;
	};

private:
	bool area;
	RID rid;
	bool capture_input_on_drag = false;
	bool ray_pickable = true;
	bool rebuilding = false; // children are adding their shapes
	// Taking one off either end costs what adding one does.
	KeyedList<ShapeData> shapes;
	// How many entries hold no shape: while none does, an entry's server
	// index is its own.
	int empty_entries = 0;

	void _update_shapes();
	void _update_pickable();
	void _send_transform();

protected:
	CollisionObject(RID p_rid, bool p_area);

	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	/* Script "_input_event"(camera, event, position, normal, shape), then
	 * "input_event" with the same values. p_shape is a list index. */
	virtual void _input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	void add_shape(const Ref<Shape> &p_shape, const Transform &p_transform = Transform());
	int get_shape_count() const { return shapes.size(); }
	void set_shape(int p_shape_idx, const Ref<Shape> &p_shape);
	void set_shape_transform(int p_shape_idx, const Transform &p_transform);
	/* Stored on both kinds; only a body's server object takes the flag. */
	void set_shape_as_trigger(int p_shape_idx, bool p_trigger);
	bool is_shape_set_as_trigger(int p_shape_idx) const;
	/* The shape at p_shape_idx; a bad index is reported and gives none. */
	Ref<Shape> get_shape(int p_shape_idx) const;
	Transform get_shape_transform(int p_shape_idx) const;
	void remove_shape(int p_shape_idx);
	void clear_shapes();

	/* Entries without a shape are not sent, so the server numbers only the
	 * entries that hold one. These map between the two numberings; -1 for
	 * an entry that is not on the server or an index beyond it. */
	int get_server_shape_index(int p_shape_idx) const;
	int get_list_shape_index(int p_server_idx) const;
	/* p_object's list index of a server shape index when it is a collision
	 * object that has that shape; any other index passes unchanged. */
	static int list_shape_index_of(Object *p_object, int p_server_idx);

	/* Drops the list and lets each child ("_add_to_collision_object") add its
	 * shapes again; shapes added directly are gone afterwards. */
	void _update_shapes_from_children();

	void set_ray_pickable(bool p_ray_pickable);
	bool is_ray_pickable() const { return ray_pickable; }

	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	RID get_rid() const { return rid; }
	bool is_area() const { return area; }

	~CollisionObject();
};

#endif // COLLISION_OBJECT_H
