/* The occluder outline resource and the occluder node. Light occluders that
 * share an outline refer to its server polygon by RID, so a change of the
 * outline reaches all of them without a call of theirs. The node follows the
 * canvas (enter and exit canvas), not the tree. */
#include "scene/2d/light_occluder_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

// The server polygon is created with the resource and kept until the destructor, so get_rid()
// returns the same RID for the resource's whole life and light occluders can hold on to it across
// outline edits.
OccluderPolygon2D::OccluderPolygon2D() {
	occ_polygon = VisualServer::get_singleton()->canvas_occluder_polygon_create();
}

OccluderPolygon2D::~OccluderPolygon2D() {
	VisualServer::get_singleton()->free(occ_polygon);
}

// Stores the points and sends them together with the current closed flag, because the server call
// takes both at once. The changed signal goes out last, when field and server already agree.
void OccluderPolygon2D::set_polygon(const DVector<Vector2> &p_polygon) {
	polygon = p_polygon;
	VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	emit_changed();
}

void OccluderPolygon2D::set_closed(bool p_closed) {
	// An unchanged value returns here, which spares the server call and the changed signal.
	if (closed == p_closed)
		return;
	closed = p_closed;
	// With no points there is no shape to send. The new flag waits in the field and reaches the
	// server with the next set_polygon().
	if (polygon.size())
		VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
	emit_changed();
}

void OccluderPolygon2D::set_cull_mode(CullMode p_mode) {
	cull = p_mode;
	// The cast carries over the bare number, so CullMode has to keep the same numbering as the
	// server's enum.
	VisualServer::get_singleton()->canvas_occluder_polygon_set_cull_mode(occ_polygon, VisualServer::CanvasOccluderPolygonCullMode(int(p_mode)));
}

void OccluderPolygon2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_closed", &OccluderPolygon2D::set_closed);
	ObjectTypeDB::bind_method("is_closed", &OccluderPolygon2D::is_closed);
	ObjectTypeDB::bind_method("set_cull_mode", &OccluderPolygon2D::set_cull_mode);
	ObjectTypeDB::bind_method("get_cull_mode", &OccluderPolygon2D::get_cull_mode);
	ObjectTypeDB::bind_method("set_polygon", &OccluderPolygon2D::set_polygon);
	ObjectTypeDB::bind_method("get_polygon", &OccluderPolygon2D::get_polygon);

	ObjectTypeDB::add_property("OccluderPolygon2D", PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
	// The hint names stand in the order of the enum values: Disabled is 0, ClockWise 1 and
	// CounterClockWise 2. A change to CullMode needs the same change here.
	ObjectTypeDB::add_property("OccluderPolygon2D", PropertyInfo(Variant::INT, "cull_mode", PROPERTY_HINT_ENUM, "Disabled,ClockWise,CounterClockWise"), "set_cull_mode", "get_cull_mode");
	ObjectTypeDB::add_property("OccluderPolygon2D", PropertyInfo(Variant::VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");

	BIND_CONSTANT(CULL_DISABLED);
	BIND_CONSTANT(CULL_CLOCKWISE);
	BIND_CONSTANT(CULL_COUNTER_CLOCKWISE);
}

LightOccluder2D::LightOccluder2D() {
	occluder = VisualServer::get_singleton()->canvas_light_occluder_create();
}

LightOccluder2D::~LightOccluder2D() {
	VisualServer::get_singleton()->free(occluder);
}

void LightOccluder2D::_notification(int p_what) {
	VisualServer *vs = VisualServer::get_singleton();
	switch (p_what) {
		// Sends canvas, transform and visibility together, so the server occluder is complete on
		// entry whatever changed while the node was in no canvas.
		case NOTIFICATION_ENTER_CANVAS: {
			vs->canvas_light_occluder_attach_to_canvas(occluder, get_canvas());
			vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
			vs->canvas_light_occluder_set_enabled(occluder, is_visible());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			vs->canvas_light_occluder_set_transform(occluder, get_global_transform());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			vs->canvas_light_occluder_set_enabled(occluder, is_visible());
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			// An empty RID detaches the occluder from the canvas. The occluder itself stays alive
			// until the destructor, so entering a canvas again only has to attach it.
			vs->canvas_light_occluder_attach_to_canvas(occluder, RID());
		} break;
		case NOTIFICATION_DRAW: {
			// The outline preview is an editing aid: only under the editor hint.
			if (!get_tree() || !get_tree()->is_editor_hint() || occluder_polygon.is_null())
				break;
			DVector<Vector2> points = occluder_polygon->get_polygon();
			int count = points.size();
			if (count == 0)
				break;
			Color color(0, 0, 0, 0.6);
			DVector<Vector2>::Read r = points.read();
			// A closed outline is previewed as a filled area. The points are copied because
			// draw_polygon() is given a Vector, not a DVector, and the single colour serves the
			// whole area.
			if (occluder_polygon->is_closed()) {
				Vector<Vector2> poly;
				poly.resize(count);
				for (int i = 0; i < count; i++)
					poly[i] = r[i];
				Vector<Color> colors;
				colors.push_back(color);
				draw_polygon(poly, colors);
			} else {
				// An open outline has no segment from the last point back to the first: 4 points
				// give 3 lines, and a single point gives none.
				for (int i = 0; i + 1 < count; i++)
					draw_line(r[i], r[i + 1], color, 3);
			}
		} break;
	}
}

void LightOccluder2D::set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
	occluder_polygon = p_polygon;
	// The server gets only the RID, while the Ref in the field keeps the resource, and with it the
	// server polygon, alive as long as it is in use here. A null outline sends an empty RID.
	VisualServer::get_singleton()->canvas_light_occluder_set_polygon(occluder, occluder_polygon.is_valid() ? occluder_polygon->get_rid() : RID());
}

void LightOccluder2D::set_occluder_light_mask(int p_mask) {
	mask = p_mask;
	VisualServer::get_singleton()->canvas_light_occluder_set_light_mask(occluder, mask);
}

void LightOccluder2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_occluder_polygon", &LightOccluder2D::set_occluder_polygon);
	ObjectTypeDB::bind_method("get_occluder_polygon:OccluderPolygon2D", &LightOccluder2D::get_occluder_polygon);
	ObjectTypeDB::bind_method("set_occluder_light_mask", &LightOccluder2D::set_occluder_light_mask);
	ObjectTypeDB::bind_method("get_occluder_light_mask", &LightOccluder2D::get_occluder_light_mask);

	// The property called "occluder" carries the outline resource. The field of that name is the
	// server RID and is not exposed.
	ObjectTypeDB::add_property("LightOccluder2D", PropertyInfo(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"), "set_occluder_polygon", "get_occluder_polygon");
	ObjectTypeDB::add_property("LightOccluder2D", PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_ALL_FLAGS), "set_occluder_light_mask", "get_occluder_light_mask");
}
