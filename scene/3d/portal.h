/* Portal: a visual instance whose base is a visual-server portal, a flat
 * polygon in the node's XY plane that opens one room into another. The
 * polygon lives only in the server (get_shape reads it back); the other
 * settings are kept on the node as well. Scenes store the polygon as the
 * flat real array "shape" (x0, y0, x1, y1, ...). For room bounds the portal
 * answers a triangle fan of its polygon. */
#ifndef PORTAL_H
#define PORTAL_H

#include "core/vector.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

class Portal : public VisualInstance {
	OBJ_TYPE(Portal, VisualInstance);

	RID portal;
	bool enabled = true;
	float disable_distance = 50;
	Color disabled_color = Color(0, 0, 0, 1);
	float connect_range = 0.8;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	/* Sent as given: no count, order or crossing is checked. */
	void set_shape(const Vector<Vector2> &p_shape);
	Vector<Vector2> get_shape() const;

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_disable_distance(float p_distance);
	float get_disable_distance() const { return disable_distance; }

	void set_disabled_color(const Color &p_disabled_color);
	Color get_disabled_color() const { return disabled_color; }

	void set_connect_range(float p_range);
	float get_connect_range() const { return connect_range; }

	AABB get_aabb() const override { return AABB(); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	/* The editor's line mesh of the outline and the facing direction. */
	virtual Ref<Mesh> _get_gizmo_geometry() const;

	Portal();
	~Portal();
};

#endif // PORTAL_H
