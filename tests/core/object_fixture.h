/* A three-level class chain for the handler-chain tests: ChainBase and
 * ChainLeaf declare every handler, ChainMiddle declares none, so each handler
 * must run once, at its own level. Every handler logs to chain_log. */
#ifndef OBJECT_FIXTURE_H
#define OBJECT_FIXTURE_H

#include <string>
#include <vector>

#include "core/object.h"

// Nothing in this header clears the log or the bind counters, so entries add up from test to test;
// a test has to clear them or compare with an earlier reading. Being inline, each is one object
// shared by all the source files that include the header.
inline std::vector<std::string> chain_log;
inline int chain_base_binds = 0;
inline int chain_leaf_binds = 0;

class ChainBase : public Object {
	OBJ_TYPE(ChainBase, Object);

protected:
	// Logs before it decides, so a refused name leaves an entry too. The value is dropped: a later
	// _get still answers with its fixed text.
	bool _set(const StringName &p_name, const Variant &p_value) {
		(void)p_value;
		chain_log.push_back("ChainBase set");
		return p_name == "shared" || p_name == "base_only";
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		chain_log.push_back("ChainBase get");
		if (p_name == "shared" || p_name == "base_only") {
			r_ret = "from base";
			return true;
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::INT, "base_dynamic")); }
	void _notification(int p_what) { chain_log.push_back("ChainBase " + std::to_string(p_what)); }
	static void _bind_methods() { chain_base_binds++; }
};

// Plain name lookup of a handler in this class finds ChainBase's, so a chain that called it
// without checking for that would log ChainBase twice.
class ChainMiddle : public ChainBase {
	OBJ_TYPE(ChainMiddle, ChainBase);
};

// Both this class and ChainBase accept "shared", so the log order and the returned text show which
// level answered; "leaf_only" and "base_only" have one taker each.
class ChainLeaf : public ChainMiddle {
	OBJ_TYPE(ChainLeaf, ChainMiddle);

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		(void)p_value;
		chain_log.push_back("ChainLeaf set");
		return p_name == "shared" || p_name == "leaf_only";
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		chain_log.push_back("ChainLeaf get");
		if (p_name == "shared" || p_name == "leaf_only") {
			r_ret = "from leaf";
			return true;
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::STRING, "leaf_dynamic")); }
	void _notification(int p_what) { chain_log.push_back("ChainLeaf " + std::to_string(p_what)); }
	// An override, unlike the handlers above; the hint text marks each property that was passed
	// through it.
	void _validate_property(PropertyInfo &p_property) const override { p_property.hint_string = "validated by leaf"; }
	static void _bind_methods() { chain_leaf_binds++; }

public:
	// The chains are the class's own machinery; tests drive them from outside.
	bool chain_set(const StringName &p_name, const Variant &p_value) { return _setv(p_name, p_value); }
	bool chain_get(const StringName &p_name, Variant &r_ret) const { return _getv(p_name, r_ret); }
	void chain_property_list(List<PropertyInfo> *p_list, bool p_reversed) const { _get_property_listv(p_list, p_reversed); }
};

#endif // OBJECT_FIXTURE_H
