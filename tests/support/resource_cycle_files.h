/* Files whose built-in resources refer to themselves or to one another, for
 * the loaders' tests and the benchmark of loading such files. No saver writes
 * one: a file is saved without the cycle, and then the references to one
 * built-in resource are made references to another. */
#ifndef TESTS_SUPPORT_RESOURCE_CYCLE_FILES_H
#define TESTS_SUPPORT_RESOURCE_CYCLE_FILES_H

#include <cstdint>
#include <string>

namespace resource_cycle_files {

/* The forms as far as how they write a reference to a built-in resource. */
enum Family {
	TEXT, // .tres, .tscn: SubResource( id )
	BINARY, // .res, .scn: an object value, built in, of the id
	XML, // .xml, .xscn: a resource element of the type and "local://id"
};

inline Family family_of(const std::string &p_extension) {
	if (p_extension == "tres" || p_extension == "tscn")
		return TEXT;
	if (p_extension == "xml" || p_extension == "xscn")
		return XML;
	return BINARY;
}

/* How p_family writes a reference to the built-in resource p_id of the class p_type. */
inline std::string reference(Family p_family, int p_id, const std::string &p_type) {
	switch (p_family) {
		case TEXT:
			return "SubResource( " + std::to_string(p_id) + " )";
		case XML:
			return "resource_type=\"" + p_type + "\" path=\"local://" + std::to_string(p_id) + "\"";
		case BINARY:
			break;
	}
	// A value that is an object (24), built in (2), of that index: little-endian words.
	std::string bytes;
	for (uint32_t word : { 24u, 2u, (uint32_t)p_id }) {
		for (int i = 0; i < 4; i++)
			bytes += char((word >> (8 * i)) & 0xFF);
	}
	return bytes;
}

/* p_file with every reference to p_from made one to p_to; r_count, when
 * given, is how many there were. */
inline std::string turned(Family p_family, std::string p_file, int p_from, int p_to, const std::string &p_type, int *r_count = nullptr) {
	const std::string from = reference(p_family, p_from, p_type);
	const std::string to = reference(p_family, p_to, p_type);
	int count = 0;
	for (size_t at = p_file.find(from); at != std::string::npos; at = p_file.find(from, at + to.size())) {
		p_file.replace(at, from.size(), to);
		count++;
	}
	if (r_count)
		*r_count = count;
	return p_file;
}

} // namespace resource_cycle_files

#endif // TESTS_SUPPORT_RESOURCE_CYCLE_FILES_H
