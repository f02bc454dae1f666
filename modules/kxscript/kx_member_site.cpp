/* The named get and set sites' caches and the direct member access they
 * allow. An instance of a KX script answers a member name of its script
 * before the object's own properties, _get and _set or anything else, so a
 * plain member's slot is the general answer; the cache keeps only a script
 * and a version, never a receiver, so it holds across frees and reloads. */
#include "modules/kxscript/kx_member_site.h"

#include "core/object.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"

void KXMemberSites::build(const int32_t *p_code, int p_size) {
	if (entries) {
		memdelete_arr(entries);
		entries = nullptr;
	}
	uint32_t count = 0;
	for (int pass = 0; pass < 2; pass++) {
		for (int ip = 0; ip < p_size;) {
			const int size = KXFunction::get_instruction_size(p_code + ip, p_size - ip);
			if (size < 1)
				break;
			if (p_code[ip] == KXFunction::OPCODE_GET_NAMED || p_code[ip] == KXFunction::OPCODE_SET_NAMED) {
				if (pass == 0) {
					count++;
				} else {
					uint32_t slot = (uint32_t(ip) * 0x9E3779B1u) >> shift;
					while (entries[slot].ip >= 0)
						slot = (slot + 1) & mask;
					entries[slot].ip = ip;
				}
			}
			ip += size;
		}
		if (pass == 0) {
			if (!count)
				return;
			// At most half full, so a probe ends at a free entry.
			uint32_t bits = 1;
			while ((1u << bits) < count * 2)
				bits++;
			entries = memnew_arr(KXMemberSiteCache, size_t(1) << bits);
			ERR_FAIL_NULL(entries);
			mask = (1u << bits) - 1;
			shift = 32 - bits;
		}
	}
}

KXMemberSites::~KXMemberSites() {
	if (entries)
		memdelete_arr(entries);
}

namespace {

/* The KX instance p_base carries; null for any other value, a freed object
 * or an object without one or with another language's. */
KXInstance *kx_instance_of(const Variant &p_base) {
	if (p_base.get_type() != Variant::OBJECT)
		return nullptr;
	const Object *object = p_base; // null once freed
	ScriptInstance *si = object ? object->get_script_instance() : nullptr;
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (!si || !language || si->get_language() != language)
		return nullptr;
	return static_cast<KXInstance *>(si);
}

/* The member index the instance's own get (p_write false) or set finds for
 * p_name without calling anything; -1 where that get or set does more. */
int32_t kx_member_index(KXMemberSiteCache *p_site, const KXInstance *p_instance, const StringName &p_name, bool p_write) {
	const KXScript *script = p_instance->get_script_ptr();
	if (!script)
		return -1;
	// Read before the lookup: a change during it leaves the entry stale.
	const uint64_t version = KXScript::method_version.load(std::memory_order_acquire);
	int32_t index;
	if (likely(p_site->lookup(script, version, index)))
		return index;
	const Map<StringName, KXScript::MemberInfo>::Element *E = script->debug_get_member_indices().find(p_name);
	const bool accessor = E && (p_write ? E->get().setter : E->get().getter) != StringName();
	index = E && !accessor ? E->get().index : -1;
	p_site->store(script, version, index);
	return index;
}

} // namespace

bool kx_member_site_get(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, Variant &r_value) {
	const KXInstance *instance = p_site ? kx_instance_of(p_base) : nullptr;
	// Outside an old instance's array: the general path reports it.
	const Variant *slot = instance ? instance->get_member_slot(kx_member_index(p_site, instance, p_name, false)) : nullptr;
	if (!slot)
		return false;
	// Copied first, as the general read is: r_value may hold the receiver.
	Variant got = *slot;
	r_value = std::move(got);
	return true;
}

bool kx_member_site_set(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, const Variant &p_value) {
	KXInstance *instance = p_site ? kx_instance_of(p_base) : nullptr;
	Variant *slot = instance ? instance->get_member_slot(kx_member_index(p_site, instance, p_name, true)) : nullptr;
	if (!slot)
		return false;
	*slot = p_value;
	return true;
}
