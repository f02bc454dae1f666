/* The kept answers of the outermost walk on the thread: made when it first
 * keeps one, deleted when it returns. */
#include "core/container_walk.h"

#include "core/hash_map.h"

namespace {

// The pair is ordered: an answer kept for (a, b) is not found when asked for as (b, a).
struct ContainerPair {
	const void *a;
	const void *b;
	bool operator==(const ContainerPair &p_other) const { return a == p_other.a && b == p_other.b; }
};

struct ContainerHasher {
	static _FORCE_INLINE_ uint32_t hash(const void *p_container) { return hash_fold_64((uint64_t)(uintptr_t)p_container * 0x9E3779B97F4A7C15ull); }
	// Only a is multiplied: a plain xor would give every (a, a) the same hash, and (a, b) the same
	// as (b, a).
	static _FORCE_INLINE_ uint32_t hash(const ContainerPair &p_pair) { return hash_fold_64(((uint64_t)(uintptr_t)p_pair.a * 0x9E3779B97F4A7C15ull) ^ (uint64_t)(uintptr_t)p_pair.b); }
};

struct Kept {
	HashMap<ContainerPair, bool, ContainerHasher> equal;
	HashMap<const void *, uint32_t, ContainerHasher> hashes;
};

thread_local Kept *kept = nullptr;

Kept *kept_now() {
	if (!kept)
		kept = memnew(Kept);
	return kept;
}

} // namespace

const bool *ContainerWalk::known_equal(const void *p_a, const void *p_b) const {
	return kept ? kept->equal.getptr(ContainerPair{ p_a, p_b }) : nullptr;
}

void ContainerWalk::keep_equal(const void *p_a, const void *p_b, bool p_equal) {
	// Makes the outermost walk's destructor call _forget. Without it the kept addresses would
	// outlive the walk, and a container stored later at the same address could be given an old
	// answer.
	state.keeping = true;
	if (Kept *k = kept_now())
		k->equal.set(ContainerPair{ p_a, p_b }, p_equal);
}

const uint32_t *ContainerWalk::known_hash(const void *p_container) const {
	return kept ? kept->hashes.getptr(p_container) : nullptr;
}

void ContainerWalk::keep_hash(const void *p_container, uint32_t p_hash) {
	state.keeping = true;
	if (Kept *k = kept_now())
		k->hashes.set(p_container, p_hash);
}

// What known_equal and known_hash returned points into the maps deleted here, so it must not be
// read afterwards.
void ContainerWalk::_forget() {
	state.keeping = false;
	if (kept) {
		memdelete(kept);
		kept = nullptr;
	}
}
