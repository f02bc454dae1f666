// Byte-driven sequences of Vector, Map and List operations, each checked
// against its std peer after every step. Any difference, crash or sanitizer
// report is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "core/list.h"
#include "core/map.h"
#include "core/vector.h"
#include "fuzz/support/fuzz_core.h"

namespace {

// The do/while (0) makes this a single statement, so it can stand as an unbraced branch or loop
// body; unlike assert, it stays active when NDEBUG is defined.
#define CHECK(m_cond)         \
	do {                      \
		if (!(m_cond))        \
			__builtin_trap(); \
	} while (0)

void check_vector(const Vector<int> &p_v, const std::vector<int> &p_model) {
	CHECK(p_v.size() == (int)p_model.size());
	for (int i = 0; i < p_v.size(); i++)
		CHECK(p_v[i] == p_model[i]);
}

// Relies on both maps iterating in ascending key order, so one lockstep walk compares them. The
// trailing element ends up as the last one, or null for an empty map, which back() must match.
void check_map(const Map<int, int> &p_m, const std::map<int, int> &p_model) {
	CHECK(p_m.size() == (int)p_model.size());
	auto it = p_model.begin();
	const Map<int, int>::Element *prev = nullptr;
	for (const Map<int, int>::Element *e = p_m.front(); e; e = e->next(), ++it) {
		CHECK(it != p_model.end());
		CHECK(e->key() == it->first && e->get() == it->second);
		CHECK(e->prev() == prev);
		prev = e;
	}
	CHECK(it == p_model.end());
	CHECK(p_m.back() == prev);
}

void check_list(const List<int> &p_l, const std::list<int> &p_model) {
	CHECK(p_l.size() == (int)p_model.size());
	auto it = p_model.begin();
	for (const List<int>::Element *e = p_l.front(); e; e = e->next(), ++it) {
		CHECK(it != p_model.end() && e->get() == *it);
	}
	CHECK(it == p_model.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();

	Vector<int> v;
	std::vector<int> vm;
	Map<int, int> m;
	std::map<int, int> mm;
	List<int> l;
	std::list<int> lm;
	Vector<int> snapshot;
	std::vector<int> snapshot_model;

	// Three bytes make one step: the operation, an unsigned operand 0..255 and a signed one
	// -128..127. One or two leftover bytes are ignored.
	for (size_t i = 0; i + 2 < p_size; i += 3) {
		const int op = p_data[i];
		const int a = p_data[i + 1];
		const int b = (int8_t)p_data[i + 2];
		const int n = (int)vm.size();
		switch (op % 16) {
			case 0:
				v.push_back(b);
				vm.push_back(b);
				break;
			case 1: {
				// Positions run one past either end, to exercise the refusals.
				int pos = n ? a % (n + 2) - 1 : a % 3 - 1;
				// The model follows only an accepted insert. Position n is valid and appends, so a
				// refusal is right only outside 0..n.
				if (v.insert(pos, b) == OK)
					vm.insert(vm.begin() + pos, b);
				else
					CHECK(pos < 0 || pos > n);
			} break;
			case 2: {
				// With n = 3 and a = 4 this gives 3, one past the last element: the vector must
				// then stay unchanged, like the model.
				int pos = n ? a % (n + 2) - 1 : -1;
				v.remove(pos);
				if (pos >= 0 && pos < n)
					vm.erase(vm.begin() + pos);
			} break;
			case 3: {
				int size = a % 64;
				v.resize(size);
				vm.resize(size, 0);
				// Writes zeros over the grown part to match the model's fill; shrinking skips the
				// loop.
				for (int k = n; k < size; k++)
					v.set(k, 0);
			} break;
			case 4:
				v.invert();
				std::reverse(vm.begin(), vm.end());
				break;
			// The snapshot is compared after every later step too, so a write to v that showed
			// through shared storage would be caught.
			case 5:
				snapshot = v;
				snapshot_model = vm;
				break;
			case 6:
				v.sort();
				std::sort(vm.begin(), vm.end());
				break;
			case 7: {
				int pos = n ? a % n : 0;
				v.set(pos, b);
				if (n)
					vm[pos] = b;
			} break;
			case 8:
				m.insert(a % 32, b);
				mm[a % 32] = b;
				break;
			case 9: CHECK(m.erase(a % 32) == (mm.erase(a % 32) == 1)); break;
			// A missing key must start at 0 for the sums to agree.
			case 10:
				m[a % 32] += b;
				mm[a % 32] += b;
				break;
			case 11: {
				Map<int, int>::Element *e = m.find(a % 32);
				CHECK((e != nullptr) == (mm.count(a % 32) == 1));
				if (e) {
					m.erase(e);
					mm.erase(a % 32);
				}
			} break;
			// The copy dies with this block, so m must not depend on its elements afterwards.
			case 12: {
				Map<int, int> copy = m;
				m = copy;
			} break;
			case 13:
				if (a & 1) {
					l.push_back(b);
					lm.push_back(b);
				} else {
					l.push_front(b);
					lm.push_front(b);
				}
				break;
			case 14:
				// An empty list would make the modulo below divide by zero.
				if (!lm.empty()) {
					int pos = a % (int)lm.size();
					List<int>::Element *e = l.front();
					for (int k = 0; k < pos; k++)
						e = e->next();
					if (b & 1) {
						l.move_to_back(e);
						auto it = std::next(lm.begin(), pos);
						lm.splice(lm.end(), lm, it);
					} else {
						l.erase(e);
						lm.erase(std::next(lm.begin(), pos));
					}
				}
				break;
			case 15:
				l.sort();
				lm.sort();
				break;
		}
		check_vector(v, vm);
		check_vector(snapshot, snapshot_model);
		check_map(m, mm);
		check_list(l, lm);
	}
	return 0;
}
