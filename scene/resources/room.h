/* RoomBounds: the volume of a room for the visual server's room-and-portal
 * visibility. The BSP bounds live only in the server's room (get_bounds asks
 * it each time); the resource keeps the faces they can be rebuilt from, the
 * geometry hint, which only set_geometry_hint and the cubic regeneration
 * change. */
#ifndef ROOM_H
#define ROOM_H

#include "core/math/bsp_tree.h"
#include "core/resource.h"

class RoomBounds : public Resource {
	OBJ_TYPE(RoomBounds, Resource);

	RID area;
	DVector<Face3> geometry_hint;

	void _set_bounds_dict(const Dictionary &p_bounds);
	Dictionary _get_bounds_dict() const;
	void _set_geometry_hint_points(const DVector<Vector3> &p_points);
	DVector<Vector3> _get_geometry_hint_points() const;

protected:
	static void _bind_methods();

public:
	static void register_custom_data_to_otdb();

	RID get_rid() const override { return area; }
	String get_base_extension() const override { return "room"; }

	void set_bounds(const BSP_Tree &p_bounds);
	BSP_Tree get_bounds() const;

	void set_geometry_hint(const DVector<Face3> &p_geometry_hint);
	DVector<Face3> get_geometry_hint() const;

	/* Both do nothing for an empty hint. The exact tree has error radius 0;
	 * the cubic one first replaces the hint by its voxel wrap and takes one
	 * cell's diagonal as the radius. */
	void _regenerate_bsp();
	void _regenerate_bsp_cubic();

	RoomBounds();
	~RoomBounds();
};

#endif // ROOM_H
