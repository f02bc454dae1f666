/* Surface arrays for the mesh tests: a nine-slot list from vertex positions
 * and optional slots, and values in their text form for deep comparison (an
 * Array compares by identity). */
#ifndef MESH_ARRAYS_H
#define MESH_ARRAYS_H

#include <initializer_list>
#include <string>

#include "core/variant_parser.h"
#include "scene/resources/mesh.h"

inline DVector<Vector3> vector3_array(std::initializer_list<Vector3> p_values) {
	DVector<Vector3> out;
	for (const Vector3 &v : p_values)
		out.push_back(v);
	return out;
}

/* A surface whose only slot is the vertex slot. */
inline Array vertex_arrays(std::initializer_list<Vector3> p_vertices) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vector3_array(p_vertices);
	return arrays;
}

/* The text form of a value: equal texts, equal contents. */
inline std::string text_of(const Variant &p_value) {
	String text;
	VariantWriter::write_to_string(p_value, text);
	CharString utf8 = text.utf8();
	return utf8.get_data();
}

#endif // MESH_ARRAYS_H
