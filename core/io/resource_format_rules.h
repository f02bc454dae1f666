/* Small rules every resource format applies the same way: how a path is made
 * local, which paths name no file of their own, which properties a file keeps
 * and the order the text forms write them in; how deep a value may nest;
 * what each form gives back of a dictionary's keys; how a stored text and a
 * stored number read; the cycles a file's built-in resources make by
 * referring ahead. */
#ifndef RESOURCE_FORMAT_RULES_H
#define RESOURCE_FORMAT_RULES_H

#include <cstring>

#include "core/globals.h"
#include "core/map.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/variant.h"

class Resource;

namespace resource_format {

/* What could make a save write a file that does not hold what was saved in
 * place of the old one: a value its getter could not make (no room left for
 * the arrays it makes, a script's getter stopped by an error), which the
 * getter hands out empty or null, and a text or a buffer that found no room
 * to grow, which reports and stays short. One lives for a save, watching
 * from begin() on. */
class WriteWatch {
	ErrorHandlerList handler;
	uint64_t begun = 0;

public:
	/* p_object's property p_name; false, with a report naming it, when its
	 * value could not be made (core/unmade_values.h). What the getter
	 * reports while it runs does not count, here nor in clean(). */
	bool read(const Object *p_object, const StringName &p_name, Variant &r_value);

	void begin();
	/* Whether no error was reported since begin(), outside the reads; if
	 * one was, reports that the save of p_path is given up. */
	bool clean(const String &p_path) const;

	/* While one lives, the errors reported on the thread do not count: a
	 * call whose refusal the saver meets itself (an image packer that
	 * refuses a picture leaves it to the raw form) reports, and the file
	 * still holds what was saved. */
	class Excused {
		uint64_t before;

	public:
		Excused();
		~Excused();
		Excused(const Excused &) = delete;
		Excused &operator=(const Excused &) = delete;
	};

	WriteWatch();
	~WriteWatch();
	WriteWatch(const WriteWatch &) = delete;
	WriteWatch &operator=(const WriteWatch &) = delete;
};

/* The path as the project names it ("res://..."), or as given without settings. */
inline String localized(const String &p_path) {
	return Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
}

/* The resource a value holds, counted or not: an object value that takes no
 * reference (instance_from_id gives one) holds its resource as a counted one
 * does, so every form finds and writes it alike. A resource nobody counts
 * yet is not adopted, or the last release would free it. */
Ref<Resource> held_resource(const Variant &p_value);

/* An empty path or a sub-resource's "file::id": the resource lives inside
 * another file. */
inline bool is_builtin_path(const String &p_path) {
	return p_path == "" || p_path.find("::") != -1;
}

/* What one dependency path stored in the file p_file becomes when the paths
 * of p_map are renamed: a path with a scheme ("res://", "user://", any
 * "x://") is looked up as it is; any other is relative to the file's folder,
 * looked up as the full path and stored relative again; an empty path stays
 * empty. */
inline String renamed_dependency(const String &p_file, const String &p_path, const Map<String, String> &p_map) {
	if (p_path.empty())
		return p_path;
	if (p_path.find("://") != -1) {
		const Map<String, String>::Element *E = p_map.find(p_path);
		return E ? E->get() : p_path;
	}
	String full_path = p_file.get_base_dir().plus_file(p_path).simplify_path();
	const Map<String, String>::Element *E = p_map.find(full_path);
	if (E)
		full_path = E->get();
	return p_file.path_to_file(full_path); // from the file: relative to its folder
}

/* Whether a saver writes the property: stored, or bundled when bundling. */
inline bool is_saved_property(const PropertyInfo &p_info, bool p_bundle) {
	return (p_info.usage & PROPERTY_USAGE_STORAGE) || (p_bundle && (p_info.usage & PROPERTY_USAGE_BUNDLE));
}

struct PropertyNameOrder {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

/* How deep a value nests: the arrays and dictionaries on its longest path,
 * itself included, a key counting as a value does (an int is 0 deep, an Array
 * holding an Array holding an int 2). Every form stores a value up to
 * MAX_NESTING_DEPTH deep and refuses a deeper one, whatever holds it: a
 * resource's or node's property or meta, a connection's bind, a ConfigFile
 * key, or the value forms (var2bytes, File.store_var, StreamPeer.put_var).
 * Where a form keeps a holder's values inside containers of its own, those
 * are not the value's and neither its writer nor its reader counts them: */
enum {
	WRAPPING_META = 1, // an object's meta, one dictionary of values
	WRAPPING_BINDS = 1, // a connection's binds, one array in the text form
	WRAPPING_BUNDLE = 3, // a scene's bundle: its dictionary, its table of values and a node's meta
};

/* The containers a form may lay around the values stored under the property
 * (or text field) p_name; a reader counts the depth of what it reads from
 * minus that. */
inline int held_wrapping(const String &p_name) {
	if (p_name == "__meta__")
		return WRAPPING_META;
	if (p_name == "_bundled")
		return WRAPPING_BUNDLE;
	if (p_name == "binds")
		return WRAPPING_BINDS;
	return 0;
}

/* The forms as far as what they give back of a value goes. */
enum KeyForm {
	FORM_TEXT, // .tres, .tscn: resources by reference
	FORM_TEXT_VALUE, // ConfigFile, var2str: a resource by its path, or null
	FORM_BINARY, // .res, .scn
	FORM_XML, // .xml, .xscn
	FORM_VALUES, // var2bytes, File.store_var, StreamPeer.put_var
};

/* Whether the form gives every value of this type back as it was (so that no
 * two such keys come back as one): the quick test before a closer look. */
inline bool is_kept_as_is(Variant::Type p_type, KeyForm p_form) {
	switch (p_type) {
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::STRING:
		case Variant::NODE_PATH:
		case Variant::RAW_ARRAY:
		case Variant::INT_ARRAY:
		case Variant::STRING_ARRAY:
			return true;
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::MATRIX32:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::MATRIX3:
		case Variant::TRANSFORM:
		case Variant::COLOR:
		case Variant::REAL_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY:
			// 32-bit components, stored as they are in binary and in digits
			// that read back as they are in text; XML keeps six digits.
			return p_form != FORM_XML;
		case Variant::IMAGE:
			return p_form != FORM_BINARY;
		default:
			return false;
	}
}

/* What the form gives back of p_value: reals narrowed to 32 bits (XML to six
 * decimals or digits), the parts of an input
 * event it keeps, null for what it keeps nothing of, containers element by
 * element. Values the form refuses (nested too deep, a YUV image in binary
 * or XML) are not its business. */
Variant kept_value(const Variant &p_value, KeyForm p_form, int p_depth = 0);

/* Whether two keys of p_dict come back from the form as one, which would
 * lose an entry; r_first and r_second are two such keys. */
bool find_keys_stored_alike(const Dictionary &p_dict, KeyForm p_form, Variant &r_first, Variant &r_second);

/* The same, with the report that names the two keys. */
bool has_keys_stored_alike(const Dictionary &p_dict, KeyForm p_form);

/* A path's text as the text and XML forms store it: its text form, and a
 * ':' after the last subname of a path without a property, which the text
 * form leaves out ('a' with the subname 'b' prints as 'a:b', which reads as
 * the property 'b'; 'a:b:' reads as the subname). */
String node_path_text(const NodePath &p_path);

/* A resource's own extension (lower-cased) when a class claimed it, else
 * empty: the binary and XML loaders read files by the claimed extensions
 * and by no other, so a saver that offered an unclaimed one ("pbm" of the
 * bit masks, which the PBM reader reads as a picture) would save with OK a
 * file that no load reads back. */
String claimed_extension(const Resource *p_resource);

/* The text of p_len stored UTF-8 bytes, whole: a zero byte is the character
 * 0 and a byte order mark a character of the text (String::parse_utf8 ends
 * a text at a zero byte and drops a mark that starts it). Returns true when
 * the bytes are not UTF-8, as parse_utf8 does. */
bool parse_utf8_runs(String &r_text, const char *p_bytes, int p_len);
inline bool parse_utf8_whole(String &r_text, const char *p_bytes, int p_len) {
	// The decoder first: a text that comes back a character a byte was ASCII
	// all through, neither cut nor marked. Only another one is looked at again.
	bool failed = r_text.parse_utf8(p_bytes, p_len);
	if (likely(r_text.length() == p_len))
		return failed;
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_bytes);
	bool marked = p_len >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
	if (!marked && !memchr(p_bytes, 0, p_len))
		return failed;
	return parse_utf8_runs(r_text, p_bytes, p_len);
}

/* The number a form stores as decimal text where its size is fixed (an XML
 * file's ids and counts, the N of a binary file's "local://N"): an optional
 * '-' and digits, nothing else. False, with r_why (when given) saying why,
 * for any other text ("is not a whole number": 5.9, 1e30, 0x5, " 5") and
 * for a number that does not fit in 32 bits ("does not fit in 32 bits"),
 * which the readers refuse rather than read as another id. */
bool parse_stored_int(const String &p_text, int &r_value, const char **r_why = nullptr);

/* A real as the XML form stores it: decimal text, or the words its writer
 * writes for the infinities and a NaN ("inf", "-inf", "nan", "-nan"), blanks
 * around it allowed. String::to_double reads those words as 0. */
double parse_stored_real(const char *p_text);
double parse_stored_real(const String &p_text);

/* The paths of a chain of files in order, " -> " between them; a long one
 * (p_shortened) by its two ends: "a -> b -> ... -> y -> z". */
String chain_text(const Vector<String> &p_paths, bool p_shortened);

/* The references a file's built-in resources make to one another by id, in
 * the order the loader reads them. A reference to one not read yet is given
 * as null by the binary and XML forms, but with those after it the file may
 * still hold a cycle (1 refers ahead to 2, and 2 back to 1), which it is
 * refused for. Before the first such reference every reference points back
 * to a resource read earlier and none can be on a cycle: only those from
 * then on are kept, so a file the savers wrote keeps none. */
class FileReferences {
	Map<int, Set<int>> refs; // what each resource refers to, by id
	bool ahead = false;

public:
	/* p_from, being read, refers to p_to, read already (p_read) or not. A
	 * resource referring to itself is the value check's. */
	void refer(int p_from, int p_to, bool p_read);
	/* Empty when the references kept make no cycle; else the report naming
	 * its ids: "The sub-resource 1 refers to the sub-resource 2, which leads
	 * back to it: 1 -> 2 -> 1". */
	String find_cycle() const;
};

} // namespace resource_format

#endif // RESOURCE_FORMAT_RULES_H
