/* The navigation polygon's lists, their stored form and the partition of the
 * outlines into convex polygons. Outlines with a non-finite point take no part
 * in the partition: NaN and infinity break its orientation tests. */
#include "scene/2d/navigation_polygon.h"

#include <map>

#include "core/math/geometry.h"
#include "core/math/triangulator.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "scene/2d/navigation2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// True when every index names an existing vertex: with 4 vertices, 0 to 3 pass. An empty list
// passes as well.
bool NavigationPolygon::_indices_in_range(const DVector<int> &p_polygon) const {
	int count = vertices.size();
	DVector<int>::Read r = p_polygon.read();
	for (int i = 0; i < p_polygon.size(); i++) {
		if (r[i] < 0 || r[i] >= count)
			return false;
	}
	return true;
}

void NavigationPolygon::set_vertices(const DVector<Vector2> &p_vertices) {
	// Polygons already stored are not tested against the new list, so code that reads both has to
	// check the indices again.
	vertices = p_vertices;
}

void NavigationPolygon::add_polygon(const DVector<int> &p_polygon) {
	// Refuses the polygon as a whole, so the vertices have to be set before the polygons that
	// index them.
	ERR_FAIL_COND_TEXT(!_indices_in_range(p_polygon), "an index of p_polygon is outside the vertices");
	Polygon polygon;
	polygon.indices.resize(p_polygon.size());
	DVector<int>::Read r = p_polygon.read();
	for (int i = 0; i < p_polygon.size(); i++)
		polygon.indices[i] = r[i];
	polygons.push_back(polygon);
}

DVector<int> NavigationPolygon::get_polygon(int p_idx) const {
	// An index out of range is reported and gives an empty list.
	ERR_FAIL_INDEX_V(p_idx, polygons.size(), DVector<int>());
	const Vector<int> &indices = polygons[p_idx].indices;
	DVector<int> out;
	out.resize(indices.size());
	DVector<int>::Write w = out.write();
	for (int i = 0; i < indices.size(); i++)
		w[i] = indices[i];
	return out;
}

void NavigationPolygon::clear_polygons() {
	polygons.clear();
}

// Outlines are source material only. Vertices and polygons stay as they are until
// make_polygons_from_outlines() runs.
void NavigationPolygon::add_outline(const DVector<Vector2> &p_outline) {
	outlines.push_back(p_outline);
}

void NavigationPolygon::add_outline_at_index(const DVector<Vector2> &p_outline, int p_index) {
	outlines.insert(p_index, p_outline);
}

void NavigationPolygon::set_outline(int p_idx, const DVector<Vector2> &p_outline) {
	ERR_FAIL_INDEX(p_idx, outlines.size());
	outlines[p_idx] = p_outline;
}

DVector<Vector2> NavigationPolygon::get_outline(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, outlines.size(), DVector<Vector2>());
	return outlines[p_idx];
}

void NavigationPolygon::remove_outline(int p_idx) {
	ERR_FAIL_INDEX(p_idx, outlines.size());
	// Outlines behind the removed one move down by one index.
	outlines.remove(p_idx);
}

void NavigationPolygon::clear_outlines() {
	outlines.clear();
}

void NavigationPolygon::_set_polygons(const Array &p_array) {
	// The stored list replaces the current one. A refused entry leaves no gap: if the second of
	// three is bad, the third becomes polygon 1.
	polygons.clear();
	for (int i = 0; i < p_array.size(); i++) {
		add_polygon(p_array[i]); // refuses, with its report, what indexes past the vertices
	}
}

Array NavigationPolygon::_get_polygons() const {
	Array out;
	out.resize(polygons.size());
	for (int i = 0; i < polygons.size(); i++) {
		DVector<int> indices;
		indices.resize(polygons[i].indices.size());
		DVector<int>::Write w = indices.write();
		for (int j = 0; j < polygons[i].indices.size(); j++)
			w[j] = polygons[i].indices[j];
		// Ends the write access before the list is copied into the Array.
		w = DVector<int>::Write();
		out[i] = indices;
	}
	return out;
}

void NavigationPolygon::_set_outlines(const Array &p_array) {
	// Takes the outlines as they come. Short or non-finite ones are sorted out only when the
	// partition is made.
	outlines.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++)
		outlines[i] = p_array[i];
}

Array NavigationPolygon::_get_outlines() const {
	Array out;
	out.resize(outlines.size());
	for (int i = 0; i < outlines.size(); i++)
		out[i] = outlines[i];
	return out;
}

static bool is_finite_outline(const DVector<Vector2> &p_outline) {
	DVector<Vector2>::Read r = p_outline.read();
	for (int i = 0; i < p_outline.size(); i++) {
		if (!std::isfinite(r[i].x) || !std::isfinite(r[i].y))
			return false;
	}
	return true;
}

// Orders points by x and then by y, so (1, 2) comes before (1, 5) and that before (2, 0). The map
// below needs a strict ordering, which NaN would break; only finite outlines get that far.
struct PointLess {
	bool operator()(const Vector2 &p_a, const Vector2 &p_b) const {
		return p_a.x == p_b.x ? p_a.y < p_b.y : p_a.x < p_b.x;
	}
};

// Rebuilds vertices and polygons from the outlines in three steps: tell solid outlines from holes,
// cut the area into convex pieces, and merge the corners the pieces share into one vertex list.
// The outlines themselves are not changed.
void NavigationPolygon::make_polygons_from_outlines() {
	// The outlines that take part: more than two points, all finite.
	Vector<DVector<Vector2>> parts;
	for (int i = 0; i < outlines.size(); i++) {
		// Fewer than three points enclose no area, so such an outline is passed over without a
		// report, unlike a non-finite one.
		if (outlines[i].size() < 3)
			continue;
		ERR_CONTINUE_TEXT(!is_finite_outline(outlines[i]), "outline has a point that is not finite");
		parts.push_back(outlines[i]);
	}

	// A point outside every outline, off any grid the outlines may lie on.
	Vector2 outside(-1e10, -1e10);
	for (int i = 0; i < parts.size(); i++) {
		DVector<Vector2>::Read r = parts[i].read();
		for (int j = 0; j < parts[i].size(); j++) {
			outside.x = MAX(r[j].x, outside.x);
			outside.y = MAX(r[j].y, outside.y);
		}
	}
	// The largest x and y of all outlines, moved a little further out. Outlines reaching up to
	// (10, 10) give about (10.724, 10.819). The uneven offsets make it unlikely that a test
	// segment runs exactly through a corner, which could be counted twice.
	outside += Vector2(0.7239784, 0.819238);

	List<TriangulatorPoly> in_polys;
	for (int i = 0; i < parts.size(); i++) {
		DVector<Vector2>::Read r = parts[i].read();
		int count = parts[i].size();
		// An outline inside an odd number of others is a hole.
		int crossings = 0;
		// Counts how often the segment from this outline's first point to the outside point
		// crosses the other outlines. One point stands for the whole outline, which presumes that
		// outlines do not cross each other.
		for (int j = 0; j < parts.size(); j++) {
			if (j == i)
				continue;
			DVector<Vector2>::Read o = parts[j].read();
			int other = parts[j].size();
			for (int k = 0; k < other; k++) {
				if (Geometry::segment_intersects_segment_2d(r[0], outside, o[k], o[(k + 1) % other], nullptr))
					crossings++;
			}
		}
		// A square inside a larger one crosses it once and is a hole. A third square inside that
		// hole crosses two outlines and is solid again.
		bool hole = crossings & 1;

		TriangulatorPoly poly;
		if (!poly.Init(count))
			continue;
		for (int k = 0; k < count; k++)
			poly[k] = r[k];
		// The partition tells solids and holes apart by winding, counter-clockwise for solids and
		// clockwise for holes. Setting it here lets outlines be drawn in either direction.
		poly.SetOrientation(hole ? -1 : 1);
		poly.SetHole(hole);
		in_polys.push_back(poly);
	}

	List<TriangulatorPoly> out_polys;
	// Triangulates the area and then removes diagonals as long as the pieces stay convex. On
	// failure the method returns before anything is cleared, so the earlier vertices and polygons
	// remain and no changed signal is sent.
	if (!TriangulatorPartition::ConvexPartition_HM(&in_polys, &out_polys)) {
		print_line("convex partition failed!");
		return;
	}

	polygons.clear();
	Vector<Vector2> new_vertices;
	// Maps each point to its index in new_vertices, so a corner shared by several pieces is stored
	// once. A square cut into two triangles gives 4 vertices, not 6.
	std::map<Vector2, int, PointLess> seen;
	for (List<TriangulatorPoly>::Element *E = out_polys.front(); E; E = E->next()) {
		const TriangulatorPoly &tp = E->get();
		Polygon polygon;
		for (int64_t i = 0; i < tp.GetNumPoints(); i++) {
			auto found = seen.find(tp[i]);
			int index;
			if (found == seen.end()) {
				// The size before the push is the index the new point is about to get.
				index = new_vertices.size();
				seen[tp[i]] = index;
				new_vertices.push_back(tp[i]);
			} else {
				index = found->second;
			}
			polygon.indices.push_back(index);
		}
		polygons.push_back(polygon);
	}
	vertices.resize(new_vertices.size());
	DVector<Vector2>::Write w = vertices.write();
	for (int i = 0; i < new_vertices.size(); i++)
		w[i] = new_vertices[i];
	// Ends the write access before the signal below, whose receivers may read the vertices.
	w = DVector<Vector2>::Write();

	// Sent once, when vertices and polygons fit each other again.
	emit_changed();
}

void NavigationPolygon::_bind_methods() {
	ObjectTypeDB::bind_method("set_vertices", &NavigationPolygon::set_vertices);
	ObjectTypeDB::bind_method("get_vertices", &NavigationPolygon::get_vertices);
	ObjectTypeDB::bind_method("add_polygon", &NavigationPolygon::add_polygon);
	ObjectTypeDB::bind_method("get_polygon_count", &NavigationPolygon::get_polygon_count);
	ObjectTypeDB::bind_method("get_polygon", &NavigationPolygon::get_polygon);
	ObjectTypeDB::bind_method("clear_polygons", &NavigationPolygon::clear_polygons);
	ObjectTypeDB::bind_method("add_outline", &NavigationPolygon::add_outline);
	ObjectTypeDB::bind_method("add_outline_at_index", &NavigationPolygon::add_outline_at_index);
	ObjectTypeDB::bind_method("get_outline_count", &NavigationPolygon::get_outline_count);
	ObjectTypeDB::bind_method("set_outline", &NavigationPolygon::set_outline);
	ObjectTypeDB::bind_method("get_outline", &NavigationPolygon::get_outline);
	ObjectTypeDB::bind_method("remove_outline", &NavigationPolygon::remove_outline);
	ObjectTypeDB::bind_method("clear_outlines", &NavigationPolygon::clear_outlines);
	ObjectTypeDB::bind_method("make_polygons_from_outlines", &NavigationPolygon::make_polygons_from_outlines);
	ObjectTypeDB::bind_method("_set_polygons", &NavigationPolygon::_set_polygons);
	ObjectTypeDB::bind_method("_get_polygons", &NavigationPolygon::_get_polygons);
	ObjectTypeDB::bind_method("_set_outlines", &NavigationPolygon::_set_outlines);
	ObjectTypeDB::bind_method("_get_outlines", &NavigationPolygon::_get_outlines);

	// The three lists are stored but kept out of the inspector. Vertices have to be restored
	// before polygons, because _set_polygons() goes through add_polygon(), which refuses indices
	// past the current vertices.
	ObjectTypeDB::add_property("NavigationPolygon", PropertyInfo(Variant::VECTOR2_ARRAY, "vertices", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "set_vertices", "get_vertices");
	ObjectTypeDB::add_property("NavigationPolygon", PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_polygons", "_get_polygons");
	ObjectTypeDB::add_property("NavigationPolygon", PropertyInfo(Variant::ARRAY, "outlines", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_outlines", "_get_outlines");
}

/* NavigationPolygonInstance */

bool NavigationPolygonInstance::_debug_drawing() const {
	// The tree test comes first because the other two read the tree.
	return is_inside_tree() && (get_tree()->is_editor_hint() || get_tree()->is_debugging_navigation_hint());
}

void NavigationPolygonInstance::_register() {
	// Needs a Navigation2D, a resource and no live registration, since the old id is overwritten.
	// The transform is relative to the Navigation2D, whose polygons are kept in its local space.
	registration_id = navigation_node->navpoly_create(navpoly, get_relative_transform_to_parent(navigation_node), this);
}

void NavigationPolygonInstance::_unregister() {
	navigation_node->navpoly_remove(registration_id);
	// -1 marks the instance as not registered. Valid ids start at 1, so the two cannot be
	// confused.
	registration_id = -1;
}

void NavigationPolygonInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A Navigation2D above a node that is not a Node2D is not found;
			// past the nearest instance above, in the tree before this one,
			// what it found.
			navigation_node = nullptr;
			for (Node *c = get_parent(); c && c->cast_to<Node2D>(); c = c->get_parent()) {
				navigation_node = c->cast_to<Navigation2D>();
				if (navigation_node)
					break;
				// The instance above has already searched the rest of the chain, so its answer is
				// taken over even when it is null.
				if (NavigationPolygonInstance *above = c->cast_to<NavigationPolygonInstance>()) {
					navigation_node = above->navigation_node;
					break;
				}
			}
			// If the instance is disabled or has no resource yet, set_enabled() or
			// set_navigation_polygon() registers it later, using the navigation_node found here.
			if (navigation_node && enabled && navpoly.is_valid())
				_register();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Runs while navigation_node is still set, as _unregister() calls through it. Clearing
			// the pointer afterwards keeps set_navigation_polygon() from registering outside the
			// tree.
			if (navigation_node && registration_id != -1)
				_unregister();
			navigation_node = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// Without a registration there is nothing to move, and _register() reads the transform
			// current at that time.
			if (navigation_node && registration_id != -1)
				navigation_node->navpoly_set_transform(registration_id, get_relative_transform_to_parent(navigation_node));
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
	}
}

void NavigationPolygonInstance::_draw() {
	if (!_debug_drawing() || navpoly.is_null())
		return;
	DVector<Vector2> verts = navpoly->get_vertices();
	int vsize = verts.size();
	if (vsize < 3)
		return;

	Color color = enabled ? get_tree()->get_debug_navigation_color() : get_tree()->get_debug_navigation_disabled_color();
	Vector<Vector2> points;
	Vector<Color> colors;
	// The colours are given per vertex, so each vertex gets an entry although all are equal.
	points.resize(vsize);
	colors.resize(vsize);
	DVector<Vector2>::Read vr = verts.read();
	for (int i = 0; i < vsize; i++) {
		points[i] = vr[i];
		colors[i] = color;
	}

	Vector<int> indices;
	for (int i = 0; i < navpoly->get_polygon_count(); i++) {
		DVector<int> polygon = navpoly->get_polygon(i);
		DVector<int>::Read pr = polygon.read();
		// Cuts each polygon into a fan around its first index: 0, 1, 2, 3 becomes the triangles 0,
		// 1, 2 and 0, 2, 3. Polygons with fewer than three indices add nothing.
		for (int j = 2; j < polygon.size(); j++) {
			int fan[3] = { pr[0], pr[j - 1], pr[j] };
			for (int idx : fan) {
				// Leaves the whole method, so a single bad index means nothing is drawn. Such an
				// index can occur when the vertices were replaced after the polygons were added.
				ERR_FAIL_INDEX(idx, vsize);
				indices.push_back(idx);
			}
		}
	}
	VisualServer::get_singleton()->canvas_item_add_triangle_array(get_canvas_item(), indices, points, colors, Vector<Vector2>(), RID(), -1);
}

void NavigationPolygonInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled)
		return;
	// Stored before the tree test, so a change made outside the tree is acted on when the node
	// enters it.
	enabled = p_enabled;
	if (!is_inside_tree())
		return;
	if (enabled) {
		if (navigation_node && navpoly.is_valid())
			_register();
	} else if (registration_id != -1) {
		_unregister();
	}
	// The preview colour depends on the enabled flag, so the node has to be drawn again.
	if (_debug_drawing())
		update();
}

void NavigationPolygonInstance::set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly) {
	if (p_navpoly == navpoly)
		return;
	// The old shape leaves the navigation before the resource is exchanged; the new one is
	// registered only at the end, once its signal is connected.
	if (navigation_node && registration_id != -1)
		_unregister();
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	// Without this the replaced resource would go on calling _navpoly_changed() on this node.
	if (navpoly.is_valid())
		navpoly->disconnect(changed, this, "_navpoly_changed");
	navpoly = p_navpoly;
	if (navpoly.is_valid())
		navpoly->connect(changed, this, "_navpoly_changed");
	if (navigation_node && navpoly.is_valid() && enabled)
		_register();
}

// The registered shape stays as it was until the instance registers again.
void NavigationPolygonInstance::_navpoly_changed() {
	// Only the preview follows an edit at once. Turning the instance off and on again, or moving
	// it relative to its Navigation2D, makes the navigation read the new shape.
	if (_debug_drawing())
		update();
}

void NavigationPolygonInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_navigation_polygon", &NavigationPolygonInstance::set_navigation_polygon);
	ObjectTypeDB::bind_method("get_navigation_polygon:NavigationPolygon", &NavigationPolygonInstance::get_navigation_polygon);
	ObjectTypeDB::bind_method("set_enabled", &NavigationPolygonInstance::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &NavigationPolygonInstance::is_enabled);
	// Has to stay bound, because the changed signal reaches the method by this name.
	ObjectTypeDB::bind_method("_navpoly_changed", &NavigationPolygonInstance::_navpoly_changed);

	ObjectTypeDB::add_property("NavigationPolygonInstance", PropertyInfo(Variant::OBJECT, "navpoly", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"), "set_navigation_polygon", "get_navigation_polygon");
	ObjectTypeDB::add_property("NavigationPolygonInstance", PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
