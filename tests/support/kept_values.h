/* What each stored form keeps of a value: the rules of docs/projects.md's
 * table "What each form keeps", written once for the savers' table test and
 * the fuzz target that saves generated values through every form. A rule
 * gives what loads back, or that the form refuses the value and the old file
 * stays. The rules are the table's, not the savers' own code: a saver that
 * keeps less, or refuses what it could keep, disagrees with them. */
#ifndef TESTS_SUPPORT_KEPT_VALUES_H
#define TESTS_SUPPORT_KEPT_VALUES_H

#include <string>

#include "core/variant.h"

namespace kept_values {

enum Form {
	FORM_TRES,
	FORM_RES,
	FORM_XML,
	FORM_TSCN,
	FORM_SCN,
	FORM_XSCN,
	FORM_CFG, // ConfigFile.save and load
	FORM_VAR2STR, // var2str and str2var
	FORM_VAR2BYTES, // var2bytes and bytes2var
	FORM_STORE_VAR, // File.store_var and get_var
	FORM_PUT_VAR, // StreamPeerBuffer.put_var and get_var
	FORM_COUNT
};

const char *form_name(Form p_form);

/* The resource and scene files. */
inline bool is_file(Form p_form) {
	return p_form <= FORM_XSCN;
}
inline bool is_scene(Form p_form) {
	return p_form == FORM_TSCN || p_form == FORM_SCN || p_form == FORM_XSCN;
}
/* var2bytes, File.store_var, StreamPeer.put_var: the engine's binary value
 * encoding. */
inline bool is_value_form(Form p_form) {
	return p_form >= FORM_VAR2BYTES;
}

struct Outcome {
	bool refused = false; // the save answers an error and the old file stays (store_var, put_var: a null in its place)
	bool unreadable = false; // saved, and its reader refuses the whole text (str2var naming a resource)
	Variant value; // what loads back; a resource stored inside the file stands for a new one alike
	std::string why; // what refuses it
};

/* What p_form keeps of p_value, held by any holder (a property, a meta, a
 * node's property, a ConfigFile key, the value alone). */
Outcome kept(Form p_form, const Variant &p_value);

/* How deep p_value nests: the arrays and dictionaries on its longest path,
 * itself included, keys as values (an int 0, [[1]] 2); above p_cap (a
 * container that holds itself) it answers p_cap + 1. */
int nesting_depth(const Variant &p_value, int p_cap);

/* Whether p_loaded is what p_expected says: reals and components alike
 * when both are NaN or equal with one sign (0.0 is not -0.0), arrays, dictionaries (in any order), pool
 * arrays and images by content, an expected resource without a path by a
 * loaded one of its type whose stored values are alike, any other resource
 * as that very one, null as null (a null object included), input events by
 * kind, device and kept fields. r_where says where they differ. */
bool same(const Variant &p_loaded, const Variant &p_expected, std::string *r_where = nullptr);

/* A short text of a value for messages. */
std::string describe(const Variant &p_value);

} // namespace kept_values

#endif // TESTS_SUPPORT_KEPT_VALUES_H
