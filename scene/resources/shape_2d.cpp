/* The 2D shape base: the owned server shape, the solver bias and the four
 * direct queries. The contact queries hand the server room for 16 contacts,
 * two points each (on this shape, then on the other). */
#include "scene/resources/shape_2d.h"

#include "core/math/finite.h"
#include "core/object_type_db.h"
#include "servers/physics_2d_server.h"

// Forwards shape queries to the 2D physics server, with this shape's RID first. The plain queries
// ask only for a yes or no, while the contact queries meet in _contacts(), which collects points
// in a fixed buffer and returns them as an Array. This constant sizes that buffer and is also the
// limit passed to the server, so the two cannot drift apart.
static const int MAX_CONTACTS = 16;

Shape2D::Shape2D(const RID &p_rid)
    : shape(p_rid) {
}

Shape2D::~Shape2D() {
	Physics2DServer::get_singleton()->free(shape);
}

void Shape2D::set_custom_solver_bias(real_t p_bias) {
	// Rejected before anything is stored, so a bad value changes neither the field nor the server.
	ERR_FAIL_NOT_FINITE(p_bias);
	custom_bias = p_bias;
	Physics2DServer::get_singleton()->shape_set_custom_solver_bias(get_rid(), custom_bias);
}

bool Shape2D::collide(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform) {
	ERR_FAIL_COND_V(p_shape.is_null(), false);
	int count = 0;
	// With a null buffer and room for 0 contacts only the returned bool is used; count merely
	// fills the output argument. The zero vectors mean that neither shape moves.
	return Physics2DServer::get_singleton()->shape_collide(get_rid(), p_local_xform, Vector2(), p_shape->get_rid(), p_shape_xform, Vector2(), nullptr, 0, count);
}

bool Shape2D::collide_with_motion(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	ERR_FAIL_COND_V(p_shape.is_null(), false);
	int count = 0;
	return Physics2DServer::get_singleton()->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform, p_shape_motion, nullptr, 0, count);
}

// Callers must have checked p_shape, which is dereferenced here without a test.
Variant Shape2D::_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	Vector2 results[MAX_CONTACTS * 2];
	int count = 0;
	// A miss returns a null Variant rather than an empty Array, so scripts can tell it by testing
	// for null.
	if (!Physics2DServer::get_singleton()->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform, p_shape_motion, results, MAX_CONTACTS, count))
		return Variant();
	// The server never reports more than it was given room for; a count out
	// of that range would read past the buffer.
	count = CLAMP(count, 0, MAX_CONTACTS);
	Array contacts;
	// Two entries per contact: 3 contacts give 6 entries, with contact i at 2i and 2i + 1.
	contacts.resize(count * 2);
	for (int i = 0; i < count * 2; i++)
		contacts[i] = results[i];
	return contacts;
}

Variant Shape2D::collide_and_get_contacts(const Matrix32 &p_local_xform, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform) {
	ERR_FAIL_COND_V(p_shape.is_null(), Variant());
	return _contacts(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2());
}

Variant Shape2D::collide_with_motion_and_get_contacts(const Matrix32 &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape, const Matrix32 &p_shape_xform, const Vector2 &p_shape_motion) {
	ERR_FAIL_COND_V(p_shape.is_null(), Variant());
	return _contacts(p_local_xform, p_local_motion, p_shape, p_shape_xform, p_shape_motion);
}

void Shape2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_custom_solver_bias", &Shape2D::set_custom_solver_bias);
	ObjectTypeDB::bind_method("get_custom_solver_bias", &Shape2D::get_custom_solver_bias);
	ObjectTypeDB::bind_method("collide", &Shape2D::collide);
	ObjectTypeDB::bind_method("collide_with_motion", &Shape2D::collide_with_motion);
	ObjectTypeDB::bind_method("collide_and_get_contacts:Variant", &Shape2D::collide_and_get_contacts);
	ObjectTypeDB::bind_method("collide_with_motion_and_get_contacts:Variant", &Shape2D::collide_with_motion_and_get_contacts);

	// The range is a hint for the editor; the setter itself checks only that the number is finite,
	// so code can store values outside 0 to 1.
	ObjectTypeDB::add_property("Shape2D", PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"), "set_custom_solver_bias", "get_custom_solver_bias");
}
