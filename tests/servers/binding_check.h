/* What the physics tests share: the checks of a class's bindings and integer
 * constants against tables written from the interface's own lists, the
 * Variant comparisons and script calls they use, a receiver for server callbacks, and RIDs
 * made for a test and freed after it. */
#ifndef BINDING_CHECK_H
#define BINDING_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/resource.h"
#include "core/rid.h"

/* One bound method: its name, its argument types as the interface lists them
 * (comma-separated, empty for none) and the defaults of its last arguments. */
struct BoundMethod {
	const char *name;
	const char *args;
	std::vector<Variant> defaults;
};

inline std::vector<std::string> split_words(const std::string &p_text, char p_separator) {
	std::vector<std::string> out;
	std::stringstream in(p_text);
	std::string word;
	while (std::getline(in, word, p_separator)) {
		size_t a = word.find_first_not_of(" \n\t");
		size_t b = word.find_last_not_of(" \n\t");
		if (a != std::string::npos)
			out.push_back(word.substr(a, b - a + 1));
	}
	return out;
}

/* Equal type and value; containers by their contents. */
inline bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	if (p_a.get_type() == Variant::ARRAY) {
		Array a = p_a, b = p_b;
		if (a.size() != b.size())
			return false;
		for (int i = 0; i < a.size(); i++) {
			if (!same_value(a[i], b[i]))
				return false;
		}
		return true;
	}
	return p_a == p_b;
}

/* The call a script makes by name, with its arguments; the call must be valid. */
inline Variant script_call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> args;
	for (const Variant &arg : p_args)
		args.push_back(&arg);
	Variant::CallError ce;
	Variant ret = p_object->call(p_method, args.data(), (int)args.size(), ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << p_method;
	return ret;
}

inline bool same_values(const std::vector<Variant> &p_a, const std::vector<Variant> &p_b) {
	if (p_a.size() != p_b.size())
		return false;
	for (size_t i = 0; i < p_a.size(); i++) {
		if (!same_value(p_a[i], p_b[i]))
			return false;
	}
	return true;
}

inline std::vector<std::string> keys_of(const Dictionary &p_dict) {
	std::vector<std::string> out;
	List<Variant> keys;
	p_dict.get_key_list(&keys);
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	return out;
}

/* The key order a dictionary of that sharing gets from these insertions. */
inline std::vector<std::string> inserted_order(bool p_shared, const char *p_keys) {
	Dictionary d(p_shared);
	for (const std::string &key : split_words(p_keys, ' '))
		d[String(key.c_str())] = Variant();
	return keys_of(d);
}

inline std::vector<RID> rids_of(const Set<RID> &p_set) {
	std::vector<RID> out;
	for (const Set<RID>::Element *E = p_set.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

inline Array rid_list(std::initializer_list<RID> p_rids) {
	Array a;
	for (const RID &rid : p_rids)
		a.push_back(rid);
	return a;
}

/* The class binds exactly these methods, in this order, with these argument
 * counts and defaults. Bindings are numbered as they are registered. */
inline void expect_bound_methods(const char *p_class, const std::vector<BoundMethod> &p_rows) {
	List<MethodInfo> own;
	ObjectTypeDB::get_method_list(p_class, &own, true);
	EXPECT_EQ(own.size(), (int)p_rows.size()) << p_class;

	int previous_id = -1;
	for (const BoundMethod &row : p_rows) {
		SCOPED_TRACE(std::string(p_class) + "." + row.name);
		MethodBind *mb = ObjectTypeDB::get_method(p_class, row.name);
		ASSERT_NE(mb, nullptr);
		EXPECT_EQ(String(mb->get_name()), String(row.name));
		int argc = (int)split_words(row.args, ',').size();
		EXPECT_EQ(mb->get_argument_count(), argc);
		EXPECT_EQ(mb->get_default_argument_count(), (int)row.defaults.size());
		for (size_t k = 0; k < row.defaults.size(); k++) {
			int arg = argc - (int)row.defaults.size() + (int)k;
			EXPECT_TRUE(same_value(mb->get_default_argument(arg), row.defaults[k])) << "default of argument " << arg;
		}
		EXPECT_GT(mb->get_method_id(), previous_id) << "registered out of order";
		previous_id = mb->get_method_id();
	}
}

inline void expect_not_bound(const char *p_class, const char *p_names) {
	for (const std::string &name : split_words(p_names, ' '))
		EXPECT_FALSE(ObjectTypeDB::has_method(p_class, name.c_str(), true)) << p_class << "." << name;
}

/* An enumeration as the interface lists it: its names in value order from 0,
 * and whether scripts see them (then as integer constants of the class). */
struct EnumList {
	const char *names;
	bool bound;
};

/* Every bound name reads its position; every unbound one is absent; the
 * class has p_total constants of its own. */
inline void expect_enumerations(const char *p_class, const std::vector<EnumList> &p_enums, const char *p_unbound_exceptions, int p_total) {
	std::vector<std::string> exceptions = split_words(p_unbound_exceptions, ' ');
	for (const EnumList &e : p_enums) {
		std::vector<std::string> names = split_words(e.names, ' ');
		for (size_t value = 0; value < names.size(); value++) {
			bool bound = e.bound && std::find(exceptions.begin(), exceptions.end(), names[value]) == exceptions.end();
			bool found = false;
			int got = ObjectTypeDB::get_integer_constant(p_class, names[value].c_str(), &found);
			EXPECT_EQ(found, bound) << p_class << "." << names[value];
			if (bound) {
				EXPECT_EQ(got, (int)value) << p_class << "." << names[value];
			}
		}
	}
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list(p_class, &constants, true);
	EXPECT_EQ(constants.size(), p_total) << p_class;
}

/* A receiver of server callbacks: every call of "on_call" is kept with its
 * arguments. */
class CallbackReceiver : public Object {
	OBJ_TYPE(CallbackReceiver, Object);

	Variant _on_call(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::vector<Variant> args;
		for (int i = 0; i < p_argcount; i++)
			args.push_back(*p_args[i]);
		received.push_back(args);
		return Variant();
	}

protected:
	static void _bind_methods() {
		MethodInfo mi;
		mi.name = "on_call";
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "on_call", &CallbackReceiver::_on_call, mi);
	}

public:
	std::vector<std::vector<Variant>> received;
};

/* RIDs of a test's own owner, freed with it. */
class TestRIDs {
	RID_Owner<int> owner;
	int dummy = 0;
	std::vector<RID> made;

public:
	RID make() {
		made.push_back(owner.make_rid(&dummy));
		return made.back();
	}
	~TestRIDs() {
		for (const RID &rid : made)
			owner.free(rid);
	}
};

/* A resource standing for a shape: it owns the RID it reports. */
class ShapeStandIn : public Resource {
public:
	RID rid;
	RID get_rid() const override { return rid; }
};

#endif // BINDING_CHECK_H
