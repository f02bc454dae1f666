/* What the 2D shape tests share: an owner that counts its notices, value
 * builders for the array data forms and a factory by shape type. */
#ifndef SHAPE_2D_TEST_HELPERS_H
#define SHAPE_2D_TEST_HELPERS_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "servers/physics_2d/shape_2d_sw.h"

/* Records every _shape_changed, into a shared log when given one so that the
 * order across owners shows. */
struct CountingOwner : public ShapeOwner2DSW {
	int changed = 0;
	int removed = 0;
	std::vector<const CountingOwner *> *log = nullptr;

	void _shape_changed() override {
		changed++;
		if (log)
			log->push_back(this);
	}
	void remove_shape(Shape2DSW *) override { removed++; }
};

inline DVector<Vector2> v2_array(std::initializer_list<Vector2> p_points) {
	DVector<Vector2> arr;
	for (const Vector2 &p : p_points)
		arr.push_back(p);
	return arr;
}

inline DVector<real_t> real_array(std::initializer_list<real_t> p_values) {
	DVector<real_t> arr;
	for (real_t v : p_values)
		arr.push_back(v);
	return arr;
}

inline Array variant_array(std::initializer_list<Variant> p_values) {
	Array arr;
	for (const Variant &v : p_values)
		arr.push_back(v);
	return arr;
}

inline std::unique_ptr<Shape2DSW> make_shape_2d(Physics2DServer::ShapeType p_type) {
	switch (p_type) {
		case Physics2DServer::SHAPE_LINE:
			return std::make_unique<LineShape2DSW>();
		case Physics2DServer::SHAPE_RAY:
			return std::make_unique<RayShape2DSW>();
		case Physics2DServer::SHAPE_SEGMENT:
			return std::make_unique<SegmentShape2DSW>();
		case Physics2DServer::SHAPE_CIRCLE:
			return std::make_unique<CircleShape2DSW>();
		case Physics2DServer::SHAPE_RECTANGLE:
			return std::make_unique<RectangleShape2DSW>();
		case Physics2DServer::SHAPE_CAPSULE:
			return std::make_unique<CapsuleShape2DSW>();
		case Physics2DServer::SHAPE_CONVEX_POLYGON:
			return std::make_unique<ConvexPolygonShape2DSW>();
		case Physics2DServer::SHAPE_CONCAVE_POLYGON:
			return std::make_unique<ConcavePolygonShape2DSW>();
		default:
			return nullptr;
	}
}

#endif // SHAPE_2D_TEST_HELPERS_H
