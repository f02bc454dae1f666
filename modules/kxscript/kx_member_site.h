/* Named member reads and writes on a KX instance through their site's cache:
 * the slot of a plain member read or written in place, with the answer the
 * general path (the value's get_named and set_named) would give. A false
 * return means nothing was done and the caller takes that general path.
 * Inlined at the VM's steps; only a site's miss leaves the line. */
#ifndef KX_MEMBER_SITE_H
#define KX_MEMBER_SITE_H

#include "core/object.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"

/* The index the instance's own get (p_write false) or set finds for p_name
 * in p_script's members without calling anything, -1 where that get or set
 * does more, entered in p_site under p_version. */
int32_t kx_member_site_learn(KXMemberSiteCache *p_site, const KXScript *p_script, uint64_t p_version, const StringName &p_name, bool p_write);

/* The KX instance p_base carries; null for any other value, a freed object
 * or an object without one or with another language's. */
_FORCE_INLINE_ KXInstance *kx_member_site_instance(const Variant &p_base) {
	if (p_base.get_type() != Variant::OBJECT)
		return nullptr;
	const Object *object = p_base; // null once freed
	ScriptInstance *si = object ? object->get_script_instance() : nullptr;
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!si || !language || si->get_language() != language)
		return nullptr;
	return static_cast<KXInstance *>(si);
}

_FORCE_INLINE_ int32_t kx_member_site_index(KXMemberSiteCache *p_site, const KXInstance *p_instance, const StringName &p_name, bool p_write) {
	const KXScript *script = p_instance->get_script_ptr();
	if (unlikely(!script))
		return -1;
	// Read before the lookup: a change during it leaves the entry stale.
	const uint64_t version = KXScript::method_version.load(std::memory_order_acquire);
	int32_t index;
	if (likely(p_site->lookup(script, version, index)))
		return index;
	return kx_member_site_learn(p_site, script, version, p_name, p_write);
}

/* p_base's member p_name into r_value when p_base is an instance of a KX
 * script whose member of that name has no getter. */
_FORCE_INLINE_ bool kx_member_site_get(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, Variant &r_value) {
	const KXInstance *instance = p_site ? kx_member_site_instance(p_base) : nullptr;
	// Outside an old instance's array: the general path reports it.
	const Variant *slot = instance ? instance->get_member_slot(kx_member_site_index(p_site, instance, p_name, false)) : nullptr;
	if (!slot)
		return false;
	// Copied first, as the general read is: r_value may hold the receiver.
	Variant got = *slot;
	r_value = std::move(got);
	return true;
}

/* p_value into p_base's member p_name when p_base is an instance of a KX
 * script whose member of that name has no setter. */
_FORCE_INLINE_ bool kx_member_site_set(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, const Variant &p_value) {
	KXInstance *instance = p_site ? kx_member_site_instance(p_base) : nullptr;
	Variant *slot = instance ? instance->get_member_slot(kx_member_site_index(p_site, instance, p_name, true)) : nullptr;
	if (!slot)
		return false;
	*slot = p_value;
	return true;
}

#endif // KX_MEMBER_SITE_H
