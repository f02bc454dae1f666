/* KXScriptLanguage: the KX language's one object. It owns the global names
 * that KX code sees without declaring them; a name's index into the values
 * never changes once given, since compiled code refers to globals by index. */
#ifndef KX_SCRIPT_H
#define KX_SCRIPT_H

#include "core/map.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "core/vector.h"

class KXScriptLanguage {
	static KXScriptLanguage *singleton;

	Vector<Variant> global_array;
	Map<StringName, int> globals;

public:
	_FORCE_INLINE_ static KXScriptLanguage *get_singleton() { return singleton; }

	/* A new name takes the next index; a known one has its value replaced. */
	void _add_global(const StringName &p_name, const Variant &p_value);

	const Map<StringName, int> &get_global_map() const { return globals; }
	const Vector<Variant> &get_global_array() const { return global_array; }

	KXScriptLanguage();
	KXScriptLanguage(const KXScriptLanguage &) = delete;
	KXScriptLanguage &operator=(const KXScriptLanguage &) = delete;
	~KXScriptLanguage();
};

#endif // KX_SCRIPT_H
