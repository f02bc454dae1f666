/* The BSP_Tree face builder over faces from the input, as a room's geometry
 * hint from a scene file gives them: the input is read as float triangles
 * (nine floats each, any bits, NaN and infinities included), and its first
 * byte asks for the triangles to be repeated, each copy moved, so that long
 * lists (the sampled, bounding-volume side of the builder) are reached from
 * short inputs. The tree must stay within the node limit, keep every child
 * below its parent, read back through its dictionary form unchanged and
 * answer point queries. */
#include <cstdint>
#include <cstring>

#include "core/math/bsp_tree.h"
#include "core/variant.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (p_size < 1 + 36 || p_size > 1 << 16)
		return 0;
	const int copies = 1 + p_data[0] % 64;
	const size_t triangles = (p_size - 1) / 36;
	DVector<Face3> faces;
	for (int c = 0; c < copies; c++) {
		const Vector3 offset(c * 0.37f, (c % 5) * 1.1f, (c % 3) * -0.6f);
		for (size_t t = 0; t < triangles; t++) {
			float v[9];
			memcpy(v, p_data + 1 + t * 36, 36);
			faces.push_back(Face3(Vector3(v[0], v[1], v[2]) + offset, Vector3(v[3], v[4], v[5]) + offset, Vector3(v[6], v[7], v[8]) + offset));
		}
	}
	BSP_Tree tree(faces);
	Vector<BSP_Tree::Node> nodes = tree.get_nodes();
	Vector<Plane> planes = tree.get_planes();
	if (nodes.size() > BSP_Tree::MAX_NODES)
		__builtin_trap();
	for (int i = 0; i < nodes.size(); i++) {
		const BSP_Tree::Node &n = nodes[i];
		if (n.plane >= planes.size())
			__builtin_trap();
		for (uint16_t child : { n.under, n.over }) {
			if (child != BSP_Tree::INSIDE_LEAF && child != BSP_Tree::OUTSIDE_LEAF && child >= i)
				__builtin_trap();
		}
	}
	BSP_Tree read((Variant(tree)));
	if (read.get_nodes().size() != nodes.size() || read.get_planes().size() != planes.size())
		__builtin_trap();
	Vector3 probe = faces.size() ? faces[0].get_median_point() : Vector3();
	(void)tree.point_is_inside(probe);
	(void)tree.point_is_inside(Vector3(0, 0, 0));
	return 0;
}
