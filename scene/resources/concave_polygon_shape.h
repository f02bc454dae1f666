/* ConcavePolygonShape: a triangle soup for static geometry. The faces live
 * only in the server shape: every read asks the server, and the stored form
 * is the one key "data" passed straight through. */
#ifndef CONCAVE_POLYGON_SHAPE_H
#define CONCAVE_POLYGON_SHAPE_H

#include "core/set.h"
#include "scene/resources/shape.h"

class ConcavePolygonShape : public Shape {
	OBJ_TYPE(ConcavePolygonShape, Shape);

	/* An undirected edge of the outline: a is never less than b. */
	struct DrawEdge {
		Vector3 a;
		Vector3 b;
		bool operator<(const DrawEdge &p_edge) const {
			if (a == p_edge.a)
				return b < p_edge.b;
			return a < p_edge.a;
		}

		DrawEdge(const Vector3 &p_a = Vector3(), const Vector3 &p_b = Vector3())
		    : a(p_a), b(p_b) {
			if (a < b)
				SWAP(a, b);
		}
	};

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();
	virtual void _update_shape() {} // nothing is kept here to send

public:
	/* Each distinct triangle edge once, in ascending edge order. */
	virtual Vector<Vector3> _gen_debug_mesh_lines() override;

	void set_faces(const DVector<Vector3> &p_faces);
	DVector<Vector3> get_faces() const;

	ConcavePolygonShape();
};

#endif // CONCAVE_POLYGON_SHAPE_H
