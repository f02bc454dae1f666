/* The named get and set sites' caches and the direct member access they
 * allow. An instance of a KX script answers a member name of its script
 * before the object's own properties, _get and _set or anything else, so a
 * plain member's slot is the general answer; the cache keeps only a script
 * and a version, never a receiver, so it holds across frees and reloads. */
#include "modules/kxscript/kx_member_site.h"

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

int32_t kx_member_site_learn(KXMemberSiteCache *p_site, const KXScript *p_script, uint64_t p_version, const StringName &p_name, bool p_write) {
	const Map<StringName, KXScript::MemberInfo>::Element *E = p_script->debug_get_member_indices().find(p_name);
	const bool accessor = E && (p_write ? E->get().setter : E->get().getter) != StringName();
	const int32_t index = E && !accessor ? E->get().index : -1;
	p_site->store(p_script, p_version, index);
	return index;
}
