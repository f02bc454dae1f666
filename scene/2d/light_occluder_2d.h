/* Light occluders of the canvas. OccluderPolygon2D is a shareable outline
 * (points, closed or open, a cull mode) that owns one occluder polygon of the
 * visual server and keeps it equal to its fields; LightOccluder2D places such
 * an outline in its canvas through a server light occluder of its own, kept
 * attached while the node is in a canvas. */
#ifndef LIGHT_OCCLUDER_2D_H
#define LIGHT_OCCLUDER_2D_H

#include "core/dvector.h"
#include "core/resource.h"
#include "scene/2d/node_2d.h"

class OccluderPolygon2D : public Resource {
	OBJ_TYPE(OccluderPolygon2D, Resource);

public:
	enum CullMode : int {
		CULL_DISABLED,
		CULL_CLOCKWISE,
		CULL_COUNTER_CLOCKWISE
	};

private:
	RID occ_polygon;
	DVector<Vector2> polygon;
	bool closed = true;
	CullMode cull = CULL_DISABLED;

protected:
	static void _bind_methods();

public:
	void set_closed(bool p_closed);
	bool is_closed() const { return closed; }
	void set_cull_mode(CullMode p_mode);
	CullMode get_cull_mode() const { return cull; }
	void set_polygon(const DVector<Vector2> &p_polygon);
	DVector<Vector2> get_polygon() const { return polygon; }

	RID get_rid() const override { return occ_polygon; }

	OccluderPolygon2D();
	~OccluderPolygon2D();
};

class LightOccluder2D : public Node2D {
	OBJ_TYPE(LightOccluder2D, Node2D);

	RID occluder;
	int mask = 1;
	Ref<OccluderPolygon2D> occluder_polygon;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon);
	Ref<OccluderPolygon2D> get_occluder_polygon() const { return occluder_polygon; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return mask; }

	String get_configuration_warning() const override { return String(); }

	LightOccluder2D();
	~LightOccluder2D();
};

#endif // LIGHT_OCCLUDER_2D_H
