/* The direct member access the named get and set sites' caches allow. An
 * instance of a KX script answers a member name of its script
 * before the object's own properties, _get and _set or anything else, so a
 * plain member's slot is the general answer; the cache keeps only a script
 * and a version, never a receiver, so it holds across frees and reloads. */
#include "modules/kxscript/kx_member_site.h"

int32_t kx_member_site_learn(KXMemberSiteCache *p_site, const KXScript *p_script, uint64_t p_version, const StringName &p_name, bool p_write) {
	const Map<StringName, KXScript::MemberInfo>::Element *E = p_script->debug_get_member_indices().find(p_name);
	const bool accessor = E && (p_write ? E->get().setter : E->get().getter) != StringName();
	const int32_t index = E && !accessor ? E->get().index : -1;
	p_site->store(p_script, p_version, index);
	return index;
}
