/* The 3D collision shapes: the ShapeSW interface the narrow phase asks
 * (projection, support point and feature, segment hit, inertia), the owners
 * told of every geometry change, and each shape kind over its own data. All
 * geometry is in the shape's own space; queries are const, allocate nothing
 * and keep no state between calls. Shapes live on the physics thread only. */
#ifndef SHAPE_SW_H
#define SHAPE_SW_H

#include "core/dvector.h"
#include "core/map.h"
#include "core/math/geometry.h"
#include "core/rid.h"
#include "core/variant.h"
#include "servers/physics_server.h"

/* A face is the support feature when its outward normal's dot product with
 * the direction exceeds this; an edge when its unit direction's is below
 * EDGE_SUPPORT_THRESHOLD in magnitude. Both compare in double precision. */
constexpr double FACE_SUPPORT_THRESHOLD = 0.9998;
constexpr double EDGE_SUPPORT_THRESHOLD = 0.0002;

class ShapeSW;

/* What uses shapes (bodies and areas): told when a shape it holds changes,
 * and asked to drop every use of a shape about to be freed. */
class ShapeOwnerSW {
public:
	virtual void _shape_changed() = 0;
	virtual void remove_shape(ShapeSW *p_shape) = 0;

	virtual ~ShapeOwnerSW() {}
};

class ShapeSW {
	RID self;
	AABB aabb;
	bool configured = false;
	real_t custom_solver_bias = 0;

	// Each owner with its number of uses; in address order, which is the
	// order owners are told of changes.
	Map<ShapeOwnerSW *, int> owners;

protected:
	/* Stores the bounds, marks the shape configured and tells every owner. */
	void configure(const AABB &p_aabb);

public:
	/* The most points any get_supports writes regardless of its p_max: a
	 * caller's array holds at least this many and at least p_max. */
	enum {
		MAX_FIXED_SUPPORTS = 4
	};

	virtual PhysicsServer::ShapeType get_type() const = 0;
	virtual bool is_concave() const { return false; }

	/* The interval the shape placed by p_transform covers along the unit
	 * world direction p_normal. */
	virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const = 0;
	/* The point farthest along the unit direction p_normal (shape space). */
	virtual Vector3 get_support(const Vector3 &p_normal) const;
	/* The support feature along p_normal: 1 point (vertex), 2 (edge ends) or
	 * 3 and more (a face's corners in order); 0 when the shape offers none. */
	virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const = 0;
	/* The first hit of the segment, in shape space; the outputs are written
	 * only on a hit. */
	virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const = 0;
	/* The principal moments about the shape's own axes. */
	virtual Vector3 get_moment_of_inertia(float p_mass) const = 0;

	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ AABB get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }

	_FORCE_INLINE_ void set_custom_solver_bias(real_t p_bias) { custom_solver_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_solver_bias() const { return custom_solver_bias; }

	void add_owner(ShapeOwnerSW *p_owner);
	void remove_owner(ShapeOwnerSW *p_owner);
	bool is_owner(ShapeOwnerSW *p_owner) const;
	const Map<ShapeOwnerSW *, int> &get_owners() const { return owners; }

	ShapeSW() {}
	virtual ~ShapeSW();
};

/* A shape that is never tested whole: it hands out convex shapes inside a
 * box, one at a time, and offers no support feature. */
class ConcaveShapeSW : public ShapeSW {
public:
	/* A handed-out shape is only valid during the call that receives it. */
	typedef void (*Callback)(void *p_userdata, ShapeSW *p_convex);

	bool is_concave() const override { return true; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }

	/* Calls p_callback for every convex shape whose bounds overlap p_local_aabb
	 * (shape space; touching bounds do not overlap). */
	virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
};

/* An infinite plane; its bounds are a fixed box of 20000 per side. */
class PlaneShapeSW : public ShapeSW {
	Plane plane;

	void _setup(const Plane &p_plane);

public:
	Plane get_plane() const { return plane; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_PLANE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* The segment from the origin to (0, 0, length). */
class RayShapeSW : public ShapeSW {
	real_t length = 1;

	void _setup(real_t p_length);

public:
	real_t get_length() const { return length; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_RAY; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* A sphere centred on the origin. */
class SphereShapeSW : public ShapeSW {
	real_t radius = 0;

	void _setup(real_t p_radius);

public:
	real_t get_radius() const { return radius; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_SPHERE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* A box centred on the origin; the half extents are never negative. */
class BoxShapeSW : public ShapeSW {
	Vector3 half_extents;

	void _setup(const Vector3 &p_half_extents);

public:
	_FORCE_INLINE_ Vector3 get_half_extents() const { return half_extents; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_BOX; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* The segment from (0, 0, -height/2) to (0, 0, height/2) swept by a sphere. */
class CapsuleShapeSW : public ShapeSW {
	real_t height = 0;
	real_t radius = 0;

	void _setup(real_t p_height, real_t p_radius);

public:
	_FORCE_INLINE_ real_t get_height() const { return height; }
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CAPSULE; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* The convex hull of a point cloud, built once per set_data. A hull with no
 * vertices (never built, or from too few points) projects to an empty range
 * (r_min above r_max, so no overlap test passes) and offers no support
 * feature. */
class ConvexPolygonShapeSW : public ShapeSW {
public:
	/* An edge as the hull-against-hull test reads it: its first corner, the
	 * vector to its second, and the two faces that meet there (indices and
	 * outward normals) with the normals' cross product (second by first),
	 * the arc the edge draws on the sphere of directions. */
	struct HullEdge {
		Vector3 point;
		Vector3 vector;
		Vector3 normal_a;
		Vector3 normal_b;
		Vector3 arc;
		int face_a;
		int face_b;
	};

private:
	Geometry::MeshData mesh;
	// The mesh's corners by axis (every x, then every y, then every z), for a
	// support search the compiler can widen.
	Vector<real_t> axis_coords;
	// Every mesh edge in mesh order, each with its two faces; empty when some
	// edge does not join exactly two faces (no closed hull).
	Vector<HullEdge> hull_edges;
	// The mean of the corners: a point inside a closed hull.
	Vector3 centroid;
	// Each corner's neighbours along the edges, corner i's from
	// neighbour_starts[i] to neighbour_starts[i + 1]; empty with hull_edges.
	Vector<int> neighbour_starts;
	Vector<int> neighbours;

	void _setup(const Vector<Vector3> &p_vertices);
	void _setup_hull_edges();

public:
	const Geometry::MeshData &get_mesh() const { return mesh; }
	const Vector<HullEdge> &get_hull_edges() const { return hull_edges; }
	const Vector3 &get_centroid() const { return centroid; }
	/* The largest product of a corner with p_direction; minus the largest
	 * real for a hull with no corners. */
	real_t get_support_distance(const Vector3 &p_direction) const;
	/* The index of a corner farthest along p_direction, -1 for none. A closed
	 * hull of many corners climbs there along its edges from corner p_start
	 * (a linear function has no other local maximum on a convex hull);
	 * others scan every corner. */
	int get_support_index(const Vector3 &p_direction, int p_start) const;

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* One triangle of a concave shape, as cull hands it out: refilled for every
 * face of one call. It reports the concave polygon's kind but is convex.
 * Its bounds stay zero. */
class FaceShapeSW : public ShapeSW {
public:
	Vector3 normal;
	Vector3 vertex[3];

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }

	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	FaceShapeSW();
};

/* A triangle soup, three points per triangle, under a tree of boxes: one leaf
 * per triangle, balanced by count, stored in pre-order (a node's left child
 * follows it directly). */
class ConcavePolygonShapeSW : public ConcaveShapeSW {
public:
	struct Face {
		Vector3 normal;
		int indices[3];
	};

	struct BVH {
		AABB aabb;
		int left, right; // -1 for a leaf
		int face_index; // -1 for an inner node
	};

private:
	DVector<Face> faces;
	DVector<Vector3> vertices;
	DVector<BVH> bvh;

	void _setup(const DVector<Vector3> &p_faces);

public:
	DVector<Vector3> get_faces() const;

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONCAVE_POLYGON; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

/* A grid of heights (Y) over X and Z, kept and checked but offering no
 * triangles: it takes part in no contact and no ray hit, and answers the
 * bounding queries from its box. Its data cannot be read back. */
class HeightMapShapeSW : public ConcaveShapeSW {
	DVector<real_t> heights;
	int width = 0;
	int depth = 0;
	real_t cell_size = 0;

	void _setup(const DVector<real_t> &p_heights, int p_width, int p_depth, real_t p_cell_size);

public:
	DVector<real_t> get_heights() const { return heights; }
	int get_width() const { return width; }
	int get_depth() const { return depth; }
	real_t get_cell_size() const { return cell_size; }

	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_HEIGHTMAP; }
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float p_mass) const override;

	void cull(const AABB &, Callback, void *) const override {}

	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

#endif // SHAPE_SW_H
