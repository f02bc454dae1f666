/* The compiled function: its table reads with their range reports, the word
 * count of each instruction, the debugger's view of the locals in scope, the
 * virtual machine that runs an activation, and the suspended call a yield
 * hands back. An activation's values live in one frame (the thread's value
 * stack, or the state's own array when resumed); nesting is bounded per
 * thread and by the native stack left. */
#include "modules/kxscript/kx_function.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/sort.h"

/* The specialised forms of OPERATOR the VM may write into a function's
 * dispatch stream: one per operator and operand type (both operands of that
 * type), each also in a form that runs the assignment or the jump after it
 * when the compiled code fuses them. X(name, type, operator, result). */
#define KX_QUICK_ARITH_OPS(X)                                        \
	X(ADD_INT, INT, OP_ADD, int32_t(uint32_t(x) + uint32_t(y)))      \
	X(SUB_INT, INT, OP_SUBTRACT, int32_t(uint32_t(x) - uint32_t(y))) \
	X(MUL_INT, INT, OP_MULTIPLY, int32_t(uint32_t(x) * uint32_t(y))) \
	X(AND_INT, INT, OP_BIT_AND, x &y)                                \
	X(ADD_REAL, REAL, OP_ADD, x + y)                                 \
	X(SUB_REAL, REAL, OP_SUBTRACT, x - y)                            \
	X(MUL_REAL, REAL, OP_MULTIPLY, x *y)
#define KX_QUICK_COMPARE_OPS(X)                           \
	X(LESS_INT, INT, OP_LESS, x < y)                      \
	X(LESS_EQUAL_INT, INT, OP_LESS_EQUAL, x <= y)         \
	X(GREATER_INT, INT, OP_GREATER, x > y)                \
	X(GREATER_EQUAL_INT, INT, OP_GREATER_EQUAL, x >= y)   \
	X(EQUAL_INT, INT, OP_EQUAL, x == y)                   \
	X(NOT_EQUAL_INT, INT, OP_NOT_EQUAL, x != y)           \
	X(LESS_REAL, REAL, OP_LESS, x < y)                    \
	X(LESS_EQUAL_REAL, REAL, OP_LESS_EQUAL, x <= y)       \
	X(GREATER_REAL, REAL, OP_GREATER, x > y)              \
	X(GREATER_EQUAL_REAL, REAL, OP_GREATER_EQUAL, x >= y) \
	X(EQUAL_REAL, REAL, OP_EQUAL, x == y)                 \
	X(NOT_EQUAL_REAL, REAL, OP_NOT_EQUAL, x != y)

namespace {
// The dispatch stream's own opcodes, after the compiled ones.
enum KXQuickOpcode {
	// Not an instruction's start: the compiled word decides.
	QOP_REFERENCE = KXFunction::OPCODE_MAX,
#define KX_QUICK_ENUM_ARITH(m_name, m_type, m_op, m_expr) QOP_##m_name, QOP_##m_name##_ASSIGN,
#define KX_QUICK_ENUM_COMPARE(m_name, m_type, m_op, m_expr) QOP_##m_name, QOP_##m_name##_JUMP,
	KX_QUICK_ARITH_OPS(KX_QUICK_ENUM_ARITH)
	        KX_QUICK_COMPARE_OPS(KX_QUICK_ENUM_COMPARE)
#undef KX_QUICK_ENUM_ARITH
#undef KX_QUICK_ENUM_COMPARE
	// An assignment from one stack slot to another.
	QOP_ASSIGN_STACK,
	// The word past the code: a step that knows its next position is at
	// most the code's size dispatches without testing it, and ends here.
	QOP_CODE_END,
	QOP_MAX
};
static_assert(QOP_MAX <= 256, "a dispatch word keeps its opcode in the low byte");

enum : uint32_t {
	QUICK_AUX_SHIFT = 8,
	QUICK_OP_MASK = 0xff,
	// A specialised operator whose operands are stack slots (or, for its
	// second, a local constant) keeps their indices in its word, with this
	// flag; the second operand's top bit picks the constants. The first is
	// a slot whenever the compiler wrote a variable there, and one test the
	// fewer on every run of the form.
	QUICK_SLOT_BITS = 7,
	QUICK_SLOT_MASK = (1u << QUICK_SLOT_BITS) - 1,
	QUICK_SLOT_CONSTANT = 1u << (QUICK_SLOT_BITS - 1),
	QUICK_SLOT_INDEX_MASK = QUICK_SLOT_CONSTANT - 1,
	QUICK_SLOT_A_SHIFT = QUICK_AUX_SHIFT,
	QUICK_SLOT_B_SHIFT = QUICK_SLOT_A_SHIFT + QUICK_SLOT_BITS,
	QUICK_SLOT_DST_SHIFT = QUICK_SLOT_B_SHIFT + QUICK_SLOT_BITS,
	QUICK_SLOTS_DIRECT = 1u << (QUICK_SLOT_DST_SHIFT + QUICK_SLOT_BITS),
	// QOP_ASSIGN_STACK: the target's index, then the source's.
	QUICK_ASSIGN_BITS = 12,
	QUICK_ASSIGN_MASK = (1u << QUICK_ASSIGN_BITS) - 1,
	QUICK_ASSIGN_SRC_SHIFT = QUICK_AUX_SHIFT + QUICK_ASSIGN_BITS,
	// A call by name: its cache entry's slot plus one (0: none), then its
	// result's stack slot plus one (0: the general decode), and a flag for
	// arguments that are all stack slots of the frame.
	QUICK_CALL_SITE_BITS = 14,
	QUICK_CALL_DST_SHIFT = QUICK_AUX_SHIFT + QUICK_CALL_SITE_BITS,
	QUICK_CALL_DST_BITS = 7,
	QUICK_CALL_DST_MASK = (1u << QUICK_CALL_DST_BITS) - 1,
	QUICK_CALL_ARGS_IN_FRAME = 1u << (QUICK_CALL_DST_SHIFT + QUICK_CALL_DST_BITS),
	// The method's name is known not to be "free" (which never goes to a
	// script function): the step skips that test.
	QUICK_CALL_NOT_FREE = QUICK_CALL_ARGS_IN_FRAME << 1,
	// RETURN of a stack slot: the slot plus one.
	QUICK_RETURN_SLOT_BITS = 23,
};
static_assert(QUICK_SLOTS_DIRECT <= (1u << 30) && QUICK_ASSIGN_SRC_SHIFT + QUICK_ASSIGN_BITS == 32,
        "the slot fields fit a dispatch word");
static_assert(QUICK_CALL_NOT_FREE <= (1u << 30) && QUICK_AUX_SHIFT + QUICK_RETURN_SLOT_BITS == 31,
        "the call and return fields fit a dispatch word");

/* The stack slot an operand address names, or -1 where it names another
 * kind, or a slot outside the frame, or one past p_limit. */
int kx_quick_stack_slot(int32_t p_address, int p_stack_size, uint32_t p_limit) {
	const uint32_t type = uint32_t(p_address) >> KXFunction::ADDR_BITS;
	const int index = p_address & KXFunction::ADDR_MASK;
	if (type - KXFunction::ADDR_TYPE_STACK > 1u || index >= p_stack_size || uint32_t(index) > p_limit)
		return -1;
	return index;
}

/* The field of an operand the specialised form reads: a stack slot, or a
 * local constant with QUICK_SLOT_CONSTANT; -1 where it is neither. */
int kx_quick_read_slot(int32_t p_address, int p_stack_size, int p_constant_count) {
	const int slot = kx_quick_stack_slot(p_address, p_stack_size, QUICK_SLOT_INDEX_MASK);
	if (slot >= 0)
		return slot;
	const int index = p_address & KXFunction::ADDR_MASK;
	if (uint32_t(p_address) >> KXFunction::ADDR_BITS != KXFunction::ADDR_TYPE_LOCAL_CONSTANT || index >= p_constant_count ||
	        uint32_t(index) > QUICK_SLOT_INDEX_MASK)
		return -1;
	return int(QUICK_SLOT_CONSTANT | uint32_t(index));
}

/* The slot bits of the specialised OPERATOR at p_ip: its operands' fields
 * with QUICK_SLOTS_DIRECT, or 0 where one of them is neither kind (the form
 * then reads them through the general decode). */
uint32_t kx_quick_operand_slots(const int32_t *p_code, int p_ip, int p_stack_size, int p_constant_count) {
	const int a = kx_quick_stack_slot(p_code[p_ip + 2], p_stack_size, QUICK_SLOT_MASK);
	const int b = kx_quick_read_slot(p_code[p_ip + 3], p_stack_size, p_constant_count);
	const int dst = kx_quick_stack_slot(p_code[p_ip + 4], p_stack_size, QUICK_SLOT_MASK);
	if (a < 0 || b < 0 || dst < 0)
		return 0;
	return QUICK_SLOTS_DIRECT | (uint32_t(a) << QUICK_SLOT_A_SHIFT) | (uint32_t(b) << QUICK_SLOT_B_SHIFT) |
	        (uint32_t(dst) << QUICK_SLOT_DST_SHIFT);
}

/* The slot bits of the GET or SET at p_ip: its three operands' fields (each
 * a stack slot or a local constant, as the specialised operator's second
 * one) with QUICK_SLOTS_DIRECT, or 0 where one of them is neither kind. The
 * step then reads the same values the general decode would give. */
uint32_t kx_quick_index_slots(const int32_t *p_code, int p_ip, int p_stack_size, int p_constant_count) {
	const int a = kx_quick_read_slot(p_code[p_ip + 1], p_stack_size, p_constant_count);
	const int b = kx_quick_read_slot(p_code[p_ip + 2], p_stack_size, p_constant_count);
	const int c = kx_quick_read_slot(p_code[p_ip + 3], p_stack_size, p_constant_count);
	if (a < 0 || b < 0 || c < 0)
		return 0;
	return QUICK_SLOTS_DIRECT | (uint32_t(a) << QUICK_SLOT_A_SHIFT) | (uint32_t(b) << QUICK_SLOT_B_SHIFT) |
	        (uint32_t(c) << QUICK_SLOT_DST_SHIFT);
}

/* Whether p_name is known to be another name than "free" (false while the
 * engine's names are not there). Defined with the VM. */
bool kx_name_is_not_free(const StringName &p_name);

/* The operand fields of the CALL or CALL_RETURN at p_ip: the result's slot
 * plus one where it is a stack slot the field holds, and the flag when every
 * argument is a stack slot (and the count fits the call area). */
uint32_t kx_quick_call_operands(const int32_t *p_code, int p_ip, int p_stack_size, int p_call_size) {
	const int argc = p_code[p_ip + 1];
	if (argc < 0 || argc > p_call_size)
		return 0;
	uint32_t fields = QUICK_CALL_ARGS_IN_FRAME;
	for (int i = 0; i < argc; i++) {
		if (kx_quick_stack_slot(p_code[p_ip + 4 + i], p_stack_size, KXFunction::ADDR_MASK) < 0) {
			fields = 0;
			break;
		}
	}
	if (p_code[p_ip] == KXFunction::OPCODE_CALL_RETURN) {
		const int dst = kx_quick_stack_slot(p_code[p_ip + 4 + argc], p_stack_size, QUICK_CALL_DST_MASK - 1);
		if (dst >= 0)
			fields |= uint32_t(dst + 1) << QUICK_CALL_DST_SHIFT;
	}
	return fields;
}

constexpr int KX_OPERATOR_WORDS = KXFunction::get_opcode_words(KXFunction::OPCODE_OPERATOR);

/* Whether the OPERATOR at p_ip is followed by an ASSIGN that copies its
 * result, which its step then runs too. */
bool kx_quick_fuses_assign(const int32_t *p_code, int p_ip, int p_code_size) {
	return p_ip + KX_OPERATOR_WORDS + KXFunction::get_opcode_words(KXFunction::OPCODE_ASSIGN) <= p_code_size &&
	        p_code[p_ip + KX_OPERATOR_WORDS] == KXFunction::OPCODE_ASSIGN && p_code[p_ip + KX_OPERATOR_WORDS + 2] == p_code[p_ip + 4];
}

/* The dispatch word of the ASSIGN at p_ip as a copy from one stack slot to
 * another, or 0 where an operand is not a slot the word's fields hold. */
int32_t kx_quick_assign_word(const int32_t *p_code, int p_ip, int p_stack_size) {
	const int to = kx_quick_stack_slot(p_code[p_ip + 1], p_stack_size, QUICK_ASSIGN_MASK);
	const int from = kx_quick_stack_slot(p_code[p_ip + 2], p_stack_size, QUICK_ASSIGN_MASK);
	if (to < 0 || from < 0)
		return 0;
	return int32_t(QOP_ASSIGN_STACK | (uint32_t(to) << QUICK_AUX_SHIFT) | (uint32_t(from) << QUICK_ASSIGN_SRC_SHIFT));
}

/* The specialised form of the OPERATOR at p_ip for operator p_op on two
 * operands of type p_type, or 0 where there is none. Whether it fuses with
 * the next instruction is the compiled code's own test, made once here; a
 * fused jump is also one whose target is inside the code, which its form
 * then takes untested (another target leaves the jump to run, and fail, on
 * its own). */
int kx_quick_operator(int p_op, Variant::Type p_type, const int32_t *p_code, int p_ip, int p_code_size) {
	constexpr int OPERATOR_WORDS = KX_OPERATOR_WORDS;
	const bool fuse_assign = kx_quick_fuses_assign(p_code, p_ip, p_code_size);
	const bool fuse_jump = p_ip + OPERATOR_WORDS + KXFunction::get_opcode_words(KXFunction::OPCODE_JUMP_IF_NOT) <= p_code_size &&
	        p_code[p_ip + OPERATOR_WORDS] == KXFunction::OPCODE_JUMP_IF_NOT && p_code[p_ip + OPERATOR_WORDS + 1] == p_code[p_ip + 4] &&
	        uint32_t(p_code[p_ip + OPERATOR_WORDS + 2]) <= uint32_t(p_code_size);
#define KX_QUICK_PICK_ARITH(m_name, m_type, m_op, m_expr)   \
	if (p_type == Variant::m_type && p_op == Variant::m_op) \
		return fuse_assign ? QOP_##m_name##_ASSIGN : QOP_##m_name;
#define KX_QUICK_PICK_COMPARE(m_name, m_type, m_op, m_expr) \
	if (p_type == Variant::m_type && p_op == Variant::m_op) \
		return fuse_jump ? QOP_##m_name##_JUMP : QOP_##m_name;
	KX_QUICK_ARITH_OPS(KX_QUICK_PICK_ARITH)
	KX_QUICK_COMPARE_OPS(KX_QUICK_PICK_COMPARE)
#undef KX_QUICK_PICK_ARITH
#undef KX_QUICK_PICK_COMPARE
	return 0;
}

/* The element of the array p_container holds at the int p_index, or null
 * where p_container is no array, p_index no int or outside it. A store
 * writes through the non-const form as the array's own set does. */
template <typename V>
V *kx_array_element_at(V &p_container, const Variant &p_index) {
	if (p_container.get_type() != Variant::ARRAY || p_index.get_type() != Variant::INT)
		return nullptr;
	auto &array = p_container.get_array_payload();
	const int at = p_index.get_int_payload();
	return likely(uint32_t(at) < uint32_t(array.size())) ? &array[at] : nullptr;
}
} // namespace

int KXFunction::get_instruction_size(const int32_t *p_code, int p_available) {
	if (p_available < 1 || uint32_t(p_code[0]) >= uint32_t(OPCODE_MAX))
		return -1;
	const KXOpcodeInfo &info = OPCODE_INFO[p_code[0]];
	if (!info.count_at)
		return p_available >= info.fixed ? info.fixed : -1;
	if (p_available <= info.count_at)
		return -1;
	const int64_t count = p_code[info.count_at];
	if (count < 0)
		return -1;
	const int64_t size = info.fixed + count * info.per_item;
	return size <= p_available ? int(size) : -1;
}

Variant KXFunction::get_constant(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, constants.size(), "<errconst>");
	return constants[p_idx];
}

StringName KXFunction::get_global_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, global_names.size(), "<errgname>");
	return global_names[p_idx];
}

int KXFunction::get_default_argument_count() const {
	return default_arguments.size();
}

int KXFunction::get_default_argument_addr(int p_arg) const {
	ERR_FAIL_INDEX_V(p_arg, default_arguments.size(), -1);
	return default_arguments[p_arg];
}

namespace {
struct ScopeEntry {
	int order = 0;
	Vector<int> slots; // innermost declaration last
};

struct ScopeResult {
	StringName name;
	int order = 0;
	int slot = 0;
	bool operator<(const ScopeResult &p_other) const { return order < p_other.order; }
};
} // namespace

void KXFunction::debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const {
	ERR_FAIL_NULL(r_stackvars);
	Map<StringName, ScopeEntry> sdmap;
	int order = 0;
	for (const List<StackDebug>::Element *E = stack_debug.front(); E; E = E->next()) {
		const StackDebug &sd = E->get();
		if (sd.line > p_line)
			break;
		if (sd.added) {
			Map<StringName, ScopeEntry>::Element *found = sdmap.find(sd.identifier);
			if (found) {
				found->get().slots.push_back(sd.pos);
			} else {
				ScopeEntry entry;
				entry.order = order++;
				entry.slots.push_back(sd.pos);
				sdmap.insert(sd.identifier, entry);
			}
			continue;
		}
		ERR_CONTINUE(!sdmap.has(sd.identifier));
		Map<StringName, ScopeEntry>::Element *found = sdmap.find(sd.identifier);
		Vector<int> &slots = found->get().slots;
		slots.remove(slots.size() - 1);
		if (slots.empty())
			sdmap.erase(found);
	}

	Vector<ScopeResult> results;
	for (const Map<StringName, ScopeEntry>::Element *E = sdmap.front(); E; E = E->next()) {
		ScopeResult r;
		r.name = E->key();
		r.order = E->get().order;
		r.slot = E->get().slots[E->get().slots.size() - 1];
		results.push_back(r);
	}
	results.sort();
	for (int i = 0; i < results.size(); i++)
		r_stackvars->push_back(Pair<StringName, int>(results[i].name, results[i].slot));
}

void KXFunction::set_frame(int p_argument_count, int p_stack_size, int p_call_size) {
	_argument_count = p_argument_count;
	_stack_size = p_stack_size;
	_call_size = p_call_size;
	_frame_value_bytes = uint64_t(uint32_t(_stack_size)) * sizeof(Variant);
	_frame_bytes = _frame_value_bytes + uint64_t(uint32_t(_call_size)) * sizeof(Variant *);
}

template <class Entry>
void KXSiteTable<Entry>::build(const int32_t *p_code, int p_size, bool (*p_wanted)(int32_t p_opcode)) {
	if (entries) {
		memdelete_arr(entries);
		entries = nullptr;
	}
	// Counted, then entered.
	uint32_t count = 0;
	for (int pass = 0; pass < 2; pass++) {
		for (int ip = 0; ip < p_size;) {
			const int size = KXFunction::get_instruction_size(p_code + ip, p_size - ip);
			if (size < 1)
				break;
			if (p_wanted(p_code[ip])) {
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
			entries = memnew_arr(Entry, size_t(1) << bits);
			ERR_FAIL_NULL(entries);
			mask = (1u << bits) - 1;
			shift = 32 - bits;
		}
	}
}

void KXFunction::seal() {
	_constant_count = constants.size();
	_constants_ptr = _constant_count ? constants.ptr() : nullptr;
	_global_names_count = global_names.size();
	_global_names_ptr = _global_names_count ? global_names.ptr() : nullptr;
	_default_arg_count = default_arguments.size() ? default_arguments.size() - 1 : 0;
	_default_arg_ptr = default_arguments.size() ? default_arguments.ptr() : nullptr;
	_code_size = code.size();
	_code_ptr = _code_size ? code.ptr() : nullptr;
	_line_count = line_table.size() / 2;
	_line_ptr = _line_count ? line_table.ptr() : nullptr;

	_call_sites.build(_code_ptr, _code_size, [](int32_t p_op) { return p_op == OPCODE_CALL || p_op == OPCODE_CALL_RETURN || p_op == OPCODE_CALL_SELF_BASE; });
	_member_sites.build(_code_ptr, _code_size, [](int32_t p_op) { return p_op == OPCODE_GET_NAMED || p_op == OPCODE_SET_NAMED; });
	_make_quick();
}

void KXFunction::_make_quick() {
	if (_quick) {
		memdelete_arr(_quick);
		_quick = nullptr;
	}
	if (!_code_size)
		return;
	_quick = memnew_arr(std::atomic<int32_t>, size_t(_code_size) + 1);
	ERR_FAIL_NULL(_quick);
	for (int ip = 0; ip < _code_size; ip++)
		_quick[ip].store(QOP_REFERENCE, std::memory_order_relaxed);
	_quick[_code_size].store(QOP_CODE_END, std::memory_order_relaxed);
	// The instructions from the start, as far as they are well formed.
	for (int ip = 0; ip < _code_size;) {
		const int size = get_instruction_size(_code_ptr + ip, _code_size - ip);
		if (size < 1)
			break;
		const int32_t op = _code_ptr[ip];
		int32_t word = op;
		if (op == OPCODE_CALL || op == OPCODE_CALL_RETURN || op == OPCODE_CALL_SELF_BASE) {
			KXCallSiteCache *site = _call_sites.at(ip);
			const int64_t slot = site ? int64_t(site - _call_sites.entries) + 1 : 0;
			if (slot < (int64_t(1) << QUICK_CALL_SITE_BITS))
				word |= int32_t(slot) << QUICK_AUX_SHIFT;
			if (op != OPCODE_CALL_SELF_BASE) {
				word |= int32_t(kx_quick_call_operands(_code_ptr, ip, _stack_size, _call_size));
				const int nameg = _code_ptr[ip + 3];
				if (nameg >= 0 && nameg < _global_names_count && kx_name_is_not_free(_global_names_ptr[nameg]))
					word |= int32_t(QUICK_CALL_NOT_FREE);
			}
		} else if (op == OPCODE_RETURN) {
			const int slot = kx_quick_stack_slot(_code_ptr[ip + 1], _stack_size, (1u << QUICK_RETURN_SLOT_BITS) - 2);
			if (slot >= 0)
				word |= int32_t(uint32_t(slot + 1) << QUICK_AUX_SHIFT);
		} else if (op == OPCODE_GET || op == OPCODE_SET) {
			word |= int32_t(kx_quick_index_slots(_code_ptr, ip, _stack_size, _constant_count));
		}
		_quick[ip].store(word, std::memory_order_relaxed);
		ip += size;
	}
}

int KXFunction::_line_at(int p_ip, int p_current) const {
	if (!_line_count || p_ip < _line_ptr[0])
		return p_current;
	// The last entry at or before p_ip.
	int lo = 0;
	int hi = _line_count - 1;
	while (lo < hi) {
		const int mid = lo + (hi - lo + 1) / 2;
		if (_line_ptr[mid * 2] <= p_ip)
			lo = mid;
		else
			hi = mid - 1;
	}
	return _line_ptr[lo * 2 + 1];
}

KXFunction::KXFunction()
    : name("<anonymous>") {
}

KXFunction::~KXFunction() {
	if (_quick)
		memdelete_arr(_quick);
}

/* The virtual machine. */

#include "core/core_string_names.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "core/script_debugger.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_member_site.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"

KXFunction *KXFunction::_find_method_and_cache(KXCallSiteCache *p_site, const KXScript *p_script, const StringName &p_name, uint64_t p_version) {
	KXFunction *found = p_script->find_function(p_name);
	p_site->store(p_script, p_version, found);
	return found;
}

_FORCE_INLINE_ MethodBind *KXFunction::_bound_method(KXCallSiteCache *p_site, const Object *p_object, const StringName &p_name) {
	const ObjectTypeRecord *record = ObjectTypeDB::get_record_of(p_object);
	MethodBind *found = nullptr;
	if (p_site && record && p_site->bound.lookup(record, 1, found))
		return found;
	found = ObjectTypeDB::get_method_of(p_object, p_name);
	if (p_site && record)
		p_site->bound.store(record, 1, found);
	return found;
}

_FORCE_INLINE_ KXFunction *KXFunction::_find_method(KXCallSiteCache *p_site, const KXScript *p_script, const StringName &p_name) {
	if (unlikely(!p_site))
		return p_script->find_function(p_name);
	// Read before the lookup: a change during it leaves the entry stale.
	const uint64_t version = KXScript::method_version.load(std::memory_order_acquire);
	KXFunction *found;
	if (likely(p_site->lookup(p_script, version, found)))
		return found;
	return _find_method_and_cache(p_site, p_script, p_name, version);
}

// A missing row would read as zeros.
static_assert(KXFunction::OPCODE_INFO[KXFunction::OPCODE_MAX - 1].name != nullptr, "the opcode table has a row for every opcode");

namespace {
// Opcodes that share one step of the VM take the same words.
constexpr bool kx_same_shape(KXFunction::Opcode p_a, KXFunction::Opcode p_b) {
	return KXFunction::OPCODE_INFO[p_a].fixed == KXFunction::OPCODE_INFO[p_b].fixed &&
	        KXFunction::OPCODE_INFO[p_a].count_at == KXFunction::OPCODE_INFO[p_b].count_at &&
	        KXFunction::OPCODE_INFO[p_a].per_item == KXFunction::OPCODE_INFO[p_b].per_item;
}

// KX activations nested on this thread, debugger or not.
thread_local int kx_call_depth = 0;
// The depth of the activation that last stopped on an error on this thread,
// written on the error's way alone: the calls that end well pay nothing.
thread_local int kx_stopped_depth = -1;

/* The values of this thread's fresh activations, taken and given back in
 * call order. A frame never moves while it lives: one that does not fit the
 * rest of the newest block starts a block of its own after it, and the
 * block it leaves is found again when that frame is given back. Every byte
 * above the top is zero, which is a NIL value and a null call-area entry: a
 * frame is taken without writing its NILs, and given back zeroed. The
 * blocks come from calloc, as a thread may end after the memory pools; the
 * first block stays until the thread ends, and the newest other one given
 * back is kept for the next growth. */
struct alignas(16) KXValueBlock {
	KXValueBlock *prev;
	uint8_t *end;
	// The frames' bytes follow the header.
	uint8_t *data() { return reinterpret_cast<uint8_t *>(this + 1); }
};

// Plain data with no destructor: the VM's reads need no first-use test.
struct KXValueStack {
	uint8_t *top;
	uint8_t *limit; // the end of the newest block; both null before the first
	KXValueBlock *block;
	KXValueBlock *spare;
};
thread_local KXValueStack kx_value_stack = {};

constexpr size_t KX_VALUE_BLOCK_BYTES = 64 * 1024;
// A default Variant is its tag, its id and its payload, all zero.
static_assert(Variant::NIL == 0 && sizeof(Variant) == sizeof(Variant::Type) + sizeof(uint32_t) + 16,
        "zero bytes are a NIL value");

void kx_value_stack_free(KXValueStack &p_stack) {
	for (KXValueBlock *b = p_stack.block; b;) {
		KXValueBlock *prev = b->prev;
		free(b);
		b = prev;
	}
	free(p_stack.spare);
	p_stack = {};
}

// Frees the thread's blocks when it ends; armed by the first growth.
struct KXValueStackEnd {
	bool armed = false;
	~KXValueStackEnd() {
		if (armed)
			kx_value_stack_free(kx_value_stack);
	}
};
thread_local KXValueStackEnd kx_value_stack_end;

/* A frame of p_bytes (more than the newest block has left) at the start of
 * a new block; null when there is no memory for it. */
__attribute__((noinline, cold)) uint8_t *kx_value_stack_grow(uint64_t p_bytes) {
	KXValueStack &vs = kx_value_stack;
	if (p_bytes > uint64_t(SIZE_MAX / 2))
		return nullptr;
	const size_t room = p_bytes > KX_VALUE_BLOCK_BYTES ? size_t(p_bytes) : KX_VALUE_BLOCK_BYTES;
	KXValueBlock *b = vs.spare;
	if (b && size_t(b->end - b->data()) < room) {
		free(b);
		b = nullptr;
	}
	vs.spare = nullptr;
	if (!b) {
		b = static_cast<KXValueBlock *>(calloc(1, sizeof(KXValueBlock) + room));
		if (!b)
			return nullptr;
		b->end = b->data() + room;
	}
	kx_value_stack_end.armed = true;
	b->prev = vs.block;
	vs.block = b;
	vs.top = b->data() + p_bytes;
	vs.limit = b->end;
	return b->data();
}

/* Gives back the frame that started the newest block, p_top being the top
 * from before it: the block before becomes the newest again. */
__attribute__((noinline, cold)) void kx_value_stack_shrink(uint8_t *p_top) {
	KXValueStack &vs = kx_value_stack;
	KXValueBlock *b = vs.block;
	if (!b->prev) {
		// The thread's first block stays, empty, for the next activation:
		// each call from native code (a node's process, a signal) would
		// otherwise take it and give it back again.
		vs.top = b->data();
		return;
	}
	vs.block = b->prev;
	vs.top = p_top;
	vs.limit = vs.block ? vs.block->end : nullptr;
	free(vs.spare);
	vs.spare = b;
}

/* The frame of p_bytes (not 0) at the top of the thread's values; null when
 * there is no memory for it. r_top: the top to give back to. */
_FORCE_INLINE_ uint8_t *kx_value_stack_push(uint64_t p_bytes, uint8_t *&r_top) {
	KXValueStack &vs = kx_value_stack;
	uint8_t *const top = vs.top;
	r_top = top;
	if (likely(p_bytes <= uint64_t(vs.limit - top))) {
		vs.top = top + p_bytes;
		return top;
	}
	return kx_value_stack_grow(p_bytes);
}

/* Gives back the newest frame p_frame, taken when the top was p_top. */
_FORCE_INLINE_ void kx_value_stack_pop(uint8_t *p_frame, uint8_t *p_top) {
	if (likely(p_frame == p_top))
		kx_value_stack.top = p_top;
	else
		kx_value_stack_shrink(p_top);
}

#if defined(__GNUC__) || defined(__clang__)
// The lowest frame of a call on this thread at which the stack-room check
// found room (0: none yet). The thread's stack bounds never change, so a call
// whose frame is at or above it has at least that room: the check runs only
// for calls deeper than any that passed it, with the same answer.
thread_local uintptr_t kx_roomy_frame = 0;

// A local's address, not the frame's: asking for the frame address would
// make the VM keep a frame pointer. Address sanitizers may keep such a local
// off the native stack, so their builds ask for the frame.
#if defined(__SANITIZE_ADDRESS__)
#define KX_STACK_PROBE_FRAME
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_STACK_PROBE_FRAME
#endif
#endif

_FORCE_INLINE_ bool kx_stack_low() {
#ifdef KX_STACK_PROBE_FRAME
	const uintptr_t here = uintptr_t(__builtin_frame_address(0));
#else
	char probe;
	const uintptr_t here = uintptr_t(&probe);
#endif
	if (likely(kx_roomy_frame && here >= kx_roomy_frame))
		return false;
	if (KXNestingGuard::is_stack_low())
		return true;
	kx_roomy_frame = here;
	return false;
}
#else
_FORCE_INLINE_ bool kx_stack_low() {
	return KXNestingGuard::is_stack_low();
}
#endif

_FORCE_INLINE_ bool kx_on_main_thread() {
	return Thread::get_caller_ID() == Thread::get_main_ID();
}

_FORCE_INLINE_ bool kx_name_is_free(const StringName &p_name) {
	const CoreStringNames *core_names = CoreStringNames::get_singleton();
	return core_names && p_name == core_names->free;
}

/* A bound method called straight from a script, with its object busy as
 * Object::call marks it. */
_FORCE_INLINE_ Variant kx_call_bound(MethodBind *p_bound, Object *p_object, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	ObjectBusy busy(p_object);
	return p_bound->call_unchecked(p_object, p_args, p_argcount, r_error);
}

bool kx_name_is_not_free(const StringName &p_name) {
	const CoreStringNames *core_names = CoreStringNames::get_singleton();
	return core_names && p_name != core_names->free;
}

void kx_address_report(const char *p_text) {
	_err_print_error("_get_variant", __FILE__, __LINE__, p_text);
}

String kx_var_type(const Variant &p_value) {
	if (p_value.get_type() == Variant::OBJECT)
		return static_cast<Object *>(p_value) ? "Object" : "null instance";
	return Variant::get_type_name(p_value.get_type());
}

/* The text of a failed call. A call that writes its result even when it
 * fails gives that value as p_written and the type it held before the call:
 * an argument that shares its slot (a temporary) is named by that type. */
String kx_call_error_text(const Variant::CallError &p_err, const String &p_where, const Variant **p_args, int p_argcount,
        const Variant *p_written = nullptr, Variant::Type p_written_type = Variant::NIL) {
	switch (p_err.error) {
		case Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND:
			return "Invalid call. Nonexistent " + p_where + ".";
		case Variant::CallError::CALL_ERROR_BAD_ARGUMENT: {
			// An index outside the arguments (after the "call" shift) reads nothing.
			const int arg = p_err.argument;
			const Variant *value = arg >= 0 && arg < p_argcount ? p_args[arg] : nullptr;
			Variant::Type type = value ? value->get_type() : Variant::NIL;
			if (value && value == p_written)
				type = p_written_type;
			return "Invalid type in " + p_where + ". Cannot convert argument " + itos(int64_t(arg) + 1) + " from " + Variant::get_type_name(type) + " to " + Variant::get_type_name(p_err.expected) + ".";
		}
		case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			return "Invalid call to " + p_where + ". Expected " + itos(p_err.argument) + " arguments.";
		case Variant::CallError::CALL_ERROR_NULL_INSTANCE:
			return "Attempt to call " + p_where + " on a null instance.";
		default:
			return "Bug, call error: #" + itos(p_err.error);
	}
}

/* Whether p_given arguments fit a list of p_count whose last p_defaults have
 * defaults; otherwise r_err says what the call lacks or has too much of. */
_FORCE_INLINE_ bool kx_argument_count_fits(int p_given, int p_count, int p_defaults, Variant::CallError &r_err) {
	if (p_given > p_count) {
		r_err.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_err.argument = p_count;
		return false;
	}
	if (p_given < p_count - p_defaults) {
		r_err.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_err.argument = p_count - p_defaults;
		return false;
	}
	return true;
}

// Out of the VM loop: only a count other than the method's own gets here.
_NO_INLINE_ bool kx_bound_count_fits(const MethodBind *p_bound, int p_given, Variant::CallError &r_err) {
	return p_bound->is_vararg() || kx_argument_count_fits(p_given, p_bound->get_argument_count(), p_bound->get_default_argument_count(), r_err);
}

/* The bindings take any count (surplus arguments dropped, missing ones
 * filled), so a script's call of an engine method is checked here, as a
 * KX function checks its own; a method of variable arguments takes any. */
_FORCE_INLINE_ bool kx_bound_call_fits(const MethodBind *p_bound, int p_given, Variant::CallError &r_err) {
	return likely(p_given == p_bound->get_argument_count()) || kx_bound_count_fits(p_bound, p_given, r_err);
}

/* The report of an engine method called with a count it does not take. */
__attribute__((noinline, cold)) String kx_bound_count_text(const Variant::CallError &p_err, const StringName &p_method, const String &p_class) {
	return kx_call_error_text(p_err, "function '" + String(p_method) + "' in base '" + p_class + "'", nullptr, 0);
}

String kx_index_text(const Variant &p_index) {
	const String v = p_index;
	if (v != "")
		return "'" + v + "'";
	return "of type '" + kx_var_type(p_index) + "'";
}
} // namespace

_FORCE_INLINE_ bool KXFunction::_self_fits(bool p_counted, const KXInstance *p_target) {
	return p_counted == (p_target->owner_is_reference && static_cast<Reference *>(p_target->owner)->is_referenced());
}

namespace {

/* One emptied value array per thread, kept for the next suspended call of its
 * size: a loop of yields and resumes takes the array its last state gave up
 * instead of allocating one per yield. Freed when the thread ends. */
struct KXParkedStack {
	Variant *stack = nullptr;
	bool gone = false; // a state freed after the thread's own end keeps nothing
	~KXParkedStack() {
		if (stack)
			memdelete_arr(stack);
		stack = nullptr;
		gone = true;
	}
};

thread_local KXParkedStack kx_parked_stack;

} // namespace

bool KXFunction::is_call_running() {
	return kx_call_depth > 0;
}

KXFunction::StopWatch::StopWatch()
    : depth(kx_call_depth + 1) {
	kx_stopped_depth = -1;
}

bool KXFunction::StopWatch::stopped() const {
	return kx_stopped_depth == depth;
}

void KXFunction::release_parked_stack() {
	if (kx_parked_stack.stack) {
		memdelete_arr(kx_parked_stack.stack);
		kx_parked_stack.stack = nullptr;
	}
}

void KXFunction::CallState::clear_stack() {
	if (stack) {
		// The state lets go of its array before its values die, so a value
		// whose end reaches this state again finds it empty.
		Variant *values = stack;
		const size_t count = memarr_len(values);
		stack = nullptr;
		stack_size = 0;
		for (size_t i = 0; i < count; i++)
			values[i] = Variant();
		// Kept only while the language is up: its end frees the array of the
		// thread that ends it, before the memory pools go.
		if (!kx_parked_stack.stack && !kx_parked_stack.gone && KXScriptLanguage::get_singleton())
			kx_parked_stack.stack = values;
		else
			memdelete_arr(values);
	}
	stack_size = 0;
}

_FORCE_INLINE_ Variant *KXFunction::_get_variant(int p_address, KXInstance *p_instance, KXScript *p_class, Variant &r_self, Variant *p_stack, String &r_error) const {
	const int address = p_address & ADDR_MASK;
	switch (p_address >> ADDR_BITS) {
		case ADDR_TYPE_SELF:
			if (unlikely(!p_instance)) {
				r_error = "Cannot access self without instance.";
				return nullptr;
			}
			return &r_self;
		case ADDR_TYPE_CLASS:
			if (unlikely(!p_class)) {
				kx_address_report("Method/Function Failed, returning: __null");
				return nullptr;
			}
			return &p_class->static_ref;
		case ADDR_TYPE_MEMBER:
			if (unlikely(!p_instance)) {
				r_error = "Cannot access member without instance.";
				return nullptr;
			}
			if (unlikely(address >= p_instance->members.size())) {
				ERR_PRINT_COND_TEXT_IN("operator[]", "p_index<0 || p_index>=size()", ERR_TAIL_RETURNED("aux"));
				return nullptr;
			}
			return &p_instance->members.ptr()[address];
		case ADDR_TYPE_CLASS_CONSTANT: {
			if (unlikely(address >= _global_names_count)) {
				kx_address_report("Index address out of size (_global_names_count).");
				return nullptr;
			}
			const StringName &name = _global_names_ptr[address];
			for (KXScript *s = p_class; s; s = s->owner) {
				for (KXScript *b = s; b; b = b->base_ptr) {
					Map<StringName, Variant>::Element *E = b->constants.find(name);
					if (E)
						return &E->get();
				}
			}
			kx_address_report("Method/Function Failed, returning: __null");
			return nullptr;
		}
		case ADDR_TYPE_LOCAL_CONSTANT:
			if (unlikely(address >= _constant_count)) {
				kx_address_report("Index address out of size (_constant_count).");
				return nullptr;
			}
			return &_constants_ptr[address];
		case ADDR_TYPE_STACK:
		case ADDR_TYPE_STACK_VARIABLE:
			if (unlikely(address >= _stack_size)) {
				kx_address_report("Index address out of size (_stack_size).");
				return nullptr;
			}
			return &p_stack[address];
		case ADDR_TYPE_GLOBAL: {
			KXScriptLanguage *language = KXScriptLanguage::get_singleton();
			if (unlikely(!language || address >= language->get_global_array_size())) {
				kx_address_report("Index address out of size (KXScriptLanguage::get_singleton()->get_global_array_size()).");
				return nullptr;
			}
			return const_cast<Variant *>(&language->get_global_array_ptr()[address]);
		}
		case ADDR_TYPE_NIL:
			return const_cast<Variant *>(&nil);
		default:
			kx_address_report("Method/Function Failed, returning: __null");
			return nullptr;
	}
}

void KXFunction::_report_error(KXInstance *p_instance, KXScript *p_class, int p_line, const String &p_text) const {
	const KXScript *file_of = p_instance && p_instance->script.is_valid() ? p_instance->script.ptr() : p_class;
	String err_file = file_of ? file_of->path : String();
	if (err_file == "")
		err_file = "<built-in>";
	String err_func = name;
	if (p_instance && p_instance->script.is_valid() && p_instance->script->name != "")
		err_func = p_instance->script->name + "." + err_func;
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	if (language && language->debug_break(p_text, false))
		return;
	_err_print_error(err_func.utf8().get_data(), err_file.utf8().get_data(), p_line, p_text, ERR_HANDLER_SCRIPT);
}

Variant KXFunction::call(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state) {
	return _call(p_instance, p_args, p_argcount, r_err, p_state, nullptr, false);
}

_FORCE_INLINE_ void KXFunction::_call_fresh(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, Variant *p_self, bool p_borrow_self, Variant &r_ret) {
	if (!_code_ptr)
		return;
	r_err.error = Variant::CallError::CALL_OK;

	int defarg = 0;
	if (p_argcount != _argument_count) {
		if (!kx_argument_count_fits(p_argcount, _argument_count, _default_arg_count, r_err))
			return;
		defarg = _argument_count - p_argcount;
	}

	// Depth and native stack are checked before anything of the frame exists.
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	const int depth_limit = language ? language->get_call_depth_limit() : int(KXScriptLanguage::CALL_STACK_MIN);
	if (unlikely(kx_call_depth >= depth_limit || kx_stack_low())) {
		_report_error(p_instance, p_instance ? p_instance->script.ptr() : _script, _initial_line, "Stack overflow.");
		kx_stopped_depth = kx_call_depth + 1;
		return;
	}
	// The activation lays out its own frame: one native call per activation.
	_run(p_instance, p_args, p_argcount, nullptr, nullptr, defarg, nullptr, p_self, p_borrow_self, r_ret);
}

Variant KXFunction::_call(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state, Variant *p_self, bool p_borrow_self) {
	// Every path returns this one value, so it is built in the caller's
	// place and the activation writes its result straight there.
	Variant ret;
	if (!p_state)
		_call_fresh(p_instance, p_args, p_argcount, r_err, p_self, p_borrow_self, ret);
	else
		_call_resumed(p_instance, r_err, p_state, ret);
	return ret;
}

void KXFunction::_call_resumed(KXInstance *p_instance, Variant::CallError &r_err, CallState *p_state, Variant &r_ret) {
	if (!_code_ptr)
		return;
	r_err.error = Variant::CallError::CALL_OK;

	// Depth and native stack are checked before anything of the frame exists.
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	const int depth_limit = language ? language->get_call_depth_limit() : int(KXScriptLanguage::CALL_STACK_MIN);
	KXScript *error_class = p_state->_class;
	if (unlikely(kx_call_depth >= depth_limit || kx_stack_low())) {
		_report_error(p_instance, error_class, p_state->line, "Stack overflow.");
		return;
	}

	// The values are the state's own; only the call area is laid out here,
	// on the thread's value stack.
	const uint64_t call_bytes = uint64_t(uint32_t(_call_size)) * sizeof(Variant *);
	uint8_t *call_top = nullptr;
	uint8_t *call_block = nullptr;
	if (call_bytes) {
		call_block = kx_value_stack_push(call_bytes, call_top);
		if (!call_block) {
			_report_error(p_instance, error_class, p_state->line, "Stack overflow.");
			return;
		}
	}
	if (unlikely(p_state->stack_size != _stack_size || (_stack_size && !p_state->stack))) {
		if (call_block)
			kx_value_stack_pop(call_block, call_top);
		_report_error(p_instance, error_class, p_state->line, "Invalid Resume (bug?)");
		return;
	}
	// A resumed function is a call on its object like any other: the object
	// is busy until the function returns or yields again, so a free() or a
	// replaced script inside it waits for that. The state's instance is its
	// owner's own (checked before any resumption); a static function has
	// none, and its mark names no object.
	KXInstance *resumed_on = p_state->instance;
	ObjectBusy::begin(resumed_on ? resumed_on->owner : nullptr);
	_run(p_instance, nullptr, 0, p_state->stack, reinterpret_cast<const Variant **>(call_block), p_state->defarg, p_state, nullptr, false, r_ret);
	ObjectBusy::end(); // may delete the object
	if (call_block) {
		memset(call_block, 0, size_t(call_bytes));
		kx_value_stack_pop(call_block, call_top);
	}
}

#if defined(__GNUC__) && !defined(__clang__)
// Global common subexpressions hoist values out of the dispatch loop into
// registers they then cannot keep: GCC's advice for computed-goto loops.
#define KX_VM_LOOP_ATTRIBUTES __attribute__((optimize("no-gcse")))
#else
#define KX_VM_LOOP_ATTRIBUTES
#endif
KX_VM_LOOP_ATTRIBUTES void KXFunction::_run(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant *p_stack, const Variant **p_call_args, int p_defarg, CallState *p_state, Variant *p_self, bool p_borrow_self, Variant &r_result) {
	// A fresh activation's frame: its values, then the call area, from the
	// thread's value stack, before anything of the activation exists.
	Variant *stack = p_stack;
	const Variant **call_args = p_call_args;
	const int stack_size = _stack_size;
	uint8_t *frame_top = nullptr;
	if (!p_state) {
		const uint64_t frame_bytes = _frame_bytes;
		uint8_t *block = nullptr;
		if (frame_bytes) {
			block = kx_value_stack_push(frame_bytes, frame_top);
			if (unlikely(!block)) {
				_report_error(p_instance, p_instance ? p_instance->script.ptr() : _script, _initial_line, "Stack overflow.");
				kx_stopped_depth = kx_call_depth + 1;
				return;
			}
		}
		stack = reinterpret_cast<Variant *>(block);
		call_args = _call_size ? reinterpret_cast<const Variant **>(block + _frame_value_bytes) : nullptr;
		// The rest are NIL already (the stack's free bytes are zero).
		for (int slot = 0; slot < p_argcount; slot++)
			memnew_placement(&stack[slot], Variant(*p_args[slot]));
	}
	KXInstance *instance = p_instance;
	KXScript *_class;
	// The activation's self: its own value, or the caller's when the caller
	// holds one of the same kind (a call on self), borrowed for the call.
	Variant own_self;
	Variant *self = &own_self;
	int line;
	int ip;
	// A self holding a count keeps its object alive for the whole call.
	bool self_counted = false;
	if (p_state) {
		instance = p_state->instance;
		_class = p_state->_class;
		// The state outlives its resumed activation and drops its self after.
		self = &p_state->self;
		self_counted = self->is_ref();
		line = p_state->line;
		ip = p_state->ip;
	} else {
		line = _initial_line;
		ip = 0;
		if (instance) {
			// The kind of self made for the owner, which a given p_self is
			// too (the callers pass only one that fits).
			Object *owner = instance->owner;
			self_counted = instance->owner_is_reference && static_cast<Reference *>(owner)->is_referenced();
			if (p_self) {
				if (p_borrow_self)
					self = p_self;
				else
					own_self = *p_self;
			} else if (self_counted) {
				own_self = Variant(REF(static_cast<Reference *>(owner)));
			} else {
				own_self = Variant(owner);
			}
			_class = instance->script.ptr();
		} else {
			_class = _script;
		}
	}
	// The registry's removal count when self's object was last found live:
	// while it reads the same, calls on self skip the look-up.
	uint64_t self_seen = instance ? instance->owner_seen.load(std::memory_order_relaxed) : ~uint64_t(0);
	const int defarg = p_defarg;
	const int32_t *code = _code_ptr;
	const int code_size = _code_size;
	const Variant *constant_values = _constants_ptr;
	const int constant_count = _constant_count;

	Variant &result = r_result;
	String err_text;
	// The dispatch word of the instruction running: QOP_REFERENCE where the
	// compiled word was dispatched on (nothing is specialised then).
	int32_t qword = QOP_REFERENCE;
	std::atomic<int32_t> *const quick = _quick;

	// A fresh frame's end: the activation's own self goes first, then the
	// values, as when the frame outlived the activation's scope.
	auto release_frame = [&]() {
		if (p_state)
			return;
		if (own_self.get_type() != Variant::NIL) // NIL when self was borrowed
			own_self = Variant();
		for (Variant *value = stack, *const end = stack + stack_size; value != end; value++)
			value->~Variant();
		// Given back after the values die: an end that runs script code
		// takes its frames above this one.
		if (_frame_bytes) {
			memset(static_cast<void *>(stack), 0, size_t(_frame_bytes));
			kx_value_stack_pop(reinterpret_cast<uint8_t *>(stack), frame_top);
		}
	};

	// Entry: the debugger's depth and call stack, then the depth of this thread.
	// One test on the way in and out where neither is there.
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	KXScriptLanguage *language = KXScriptLanguage::get_singleton();
	const bool traced = debugger || (language && language->has_call_stack());
	if (unlikely(traced)) {
		const bool debug_main = debugger && kx_on_main_thread();
		if (debug_main && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0)
			debugger->set_depth(debugger->get_depth() + 1);
		if (language && language->has_call_stack() && !language->push_call_stack(instance, this, stack, &line)) {
			if (debug_main && debugger->get_lines_left() > 0 && debugger->get_depth() > 0)
				debugger->set_depth(debugger->get_depth() - 1);
			_report_error(instance, _class, line, "Stack overflow.");
			kx_stopped_depth = kx_call_depth + 1;
			release_frame();
			return;
		}
	}
	kx_call_depth++;

	// Operands: stack slots and local constants inline, every other kind
	// through the general lookup.
#define GET_VARIANT_PTR(m_v, m_at)                                                         \
	Variant *m_v;                                                                          \
	{                                                                                      \
		const int32_t addr_word = code[ip + (m_at)];                                       \
		const uint32_t addr_type = uint32_t(addr_word) >> ADDR_BITS;                       \
		const int addr_index = addr_word & ADDR_MASK;                                      \
		if (likely(addr_type - ADDR_TYPE_STACK <= 1u && addr_index < stack_size)) {        \
			m_v = &stack[addr_index];                                                      \
		} else if (addr_type == ADDR_TYPE_LOCAL_CONSTANT && addr_index < constant_count) { \
			m_v = const_cast<Variant *>(&constant_values[addr_index]);                     \
		} else {                                                                           \
			m_v = _get_variant(addr_word, instance, _class, *self, stack, err_text);       \
			if (unlikely(!m_v))                                                            \
				goto error;                                                                \
		}                                                                                  \
	}

	// The three operands of a GET or SET: from the fields of its dispatch
	// word where seal found them all to be slots or constants, else through
	// the general decode. The same values either way.
#define KX_SLOT_FIELD(m_shift)                                                                                        \
	(((uint32_t(qword) >> (m_shift)) & QUICK_SLOT_CONSTANT)                                                           \
	                ? const_cast<Variant *>(&constant_values[(uint32_t(qword) >> (m_shift)) & QUICK_SLOT_INDEX_MASK]) \
	                : &stack[(uint32_t(qword) >> (m_shift)) & QUICK_SLOT_INDEX_MASK])
#define GET_INDEX_OPERANDS(m_a, m_b, m_c)               \
	Variant *m_a, *m_b, *m_c;                           \
	if (likely(uint32_t(qword) & QUICK_SLOTS_DIRECT)) { \
		m_a = KX_SLOT_FIELD(QUICK_SLOT_A_SHIFT);        \
		m_b = KX_SLOT_FIELD(QUICK_SLOT_B_SHIFT);        \
		m_c = KX_SLOT_FIELD(QUICK_SLOT_DST_SHIFT);      \
	} else {                                            \
		GET_VARIANT_PTR(general_a, 1);                  \
		GET_VARIANT_PTR(general_b, 2);                  \
		GET_VARIANT_PTR(general_c, 3);                  \
		m_a = general_a;                                \
		m_b = general_b;                                \
		m_c = general_c;                                \
	}

	// The steps of the instructions that fuse with the next one.
	constexpr int OPERATOR_WORDS = get_opcode_words(OPCODE_OPERATOR);
	constexpr int ASSIGN_WORDS = get_opcode_words(OPCODE_ASSIGN);
	constexpr int JUMP_IF_NOT_WORDS = get_opcode_words(OPCODE_JUMP_IF_NOT);
	static_assert(OPCODE_INFO[OPCODE_OPERATOR].fuses_next, "the operator step runs the jump or assignment after it");
	static_assert(kx_same_shape(OPCODE_CALL, OPCODE_CALL_RETURN) && kx_same_shape(OPCODE_JUMP_IF, OPCODE_JUMP_IF_NOT) &&
	                kx_same_shape(OPCODE_ITERATE_BEGIN, OPCODE_ITERATE),
	        "the opcodes that share a step have one shape");

	// The jump or assignment that follows an operator and fuses with it, made
	// as that instruction would make it.
#define KX_FUSED_JUMP_IF_NOT(m_result)               \
	{                                                \
		ip += OPERATOR_WORDS;                        \
		if (!(m_result)) {                           \
			const int to = code[ip + 2];             \
			CHECK_JUMP(to, "to<0 || to>_code_size"); \
			ip = to;                                 \
		} else {                                     \
			ip += JUMP_IF_NOT_WORDS;                 \
		}                                            \
	}
#define KX_FUSED_ASSIGN()              \
	{                                  \
		ip += OPERATOR_WORDS;          \
		GET_VARIANT_PTR(assign_to, 1); \
		*assign_to = *dst;             \
		ip += ASSIGN_WORDS;            \
	}

	// A comparison whose result the next instruction tests: the jump is taken
	// here, as that instruction would take it, without a dispatch between.
#define KX_COMPARE_RESULT(m_value)                                                                                     \
	{                                                                                                                  \
		const bool r = (m_value);                                                                                      \
		*dst = r;                                                                                                      \
		if (ip + OPERATOR_WORDS + JUMP_IF_NOT_WORDS <= code_size && code[ip + OPERATOR_WORDS] == OPCODE_JUMP_IF_NOT && \
		        code[ip + OPERATOR_WORDS + 1] == code[ip + 4]) {                                                       \
			KX_FUSED_JUMP_IF_NOT(r);                                                                                   \
			DISPATCH();                                                                                                \
		}                                                                                                              \
		ip += OPERATOR_WORDS;                                                                                          \
		DISPATCH();                                                                                                    \
	}

	// An arithmetic result that the next instruction assigns on: the
	// assignment is made here, as that instruction would make it.
#define KX_ARITH_RESULT(m_value)                                                                             \
	{                                                                                                        \
		*dst = (m_value);                                                                                    \
		if (ip + OPERATOR_WORDS + ASSIGN_WORDS <= code_size && code[ip + OPERATOR_WORDS] == OPCODE_ASSIGN && \
		        code[ip + OPERATOR_WORDS + 2] == code[ip + 4]) {                                             \
			KX_FUSED_ASSIGN();                                                                               \
		} else {                                                                                             \
			ip += OPERATOR_WORDS;                                                                            \
		}                                                                                                    \
		DISPATCH();                                                                                          \
	}

	// A check of the bytecode: it reports from "call", showing m_text as the
	// condition, and ends the run in error.
#define KX_CHECK_TEXT(m_cond, m_text)                              \
	if (unlikely(m_cond)) {                                        \
		ERR_PRINT_COND_TEXT_IN("call", m_text, ERR_TAIL_BREAKING); \
		goto error;                                                \
	}
#define CHECK_JUMP(m_to, m_text) KX_CHECK_TEXT((m_to) < 0 || (m_to) > code_size, m_text)

	// Dispatch: a table of label addresses where the compiler has them (each
	// instruction ends in its own indirect jump), else a switch in a loop
	// (KX_VM_SWITCH_DISPATCH builds that form anywhere).
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KX_VM_SWITCH_DISPATCH)
#define KX_VM_QUICK
	static_assert(OPCODE_MAX == 31, "the dispatch table lists every opcode");
	static const void *const dispatch_table[QOP_MAX] = {
		&&op_OPCODE_OPERATOR,
		&&op_OPCODE_EXTENDS_TEST,
		&&op_OPCODE_SET,
		&&op_OPCODE_GET,
		&&op_OPCODE_SET_NAMED,
		&&op_OPCODE_GET_NAMED,
		&&op_OPCODE_ASSIGN,
		&&op_OPCODE_ASSIGN_TRUE,
		&&op_OPCODE_ASSIGN_FALSE,
		&&op_OPCODE_CONSTRUCT,
		&&op_OPCODE_CONSTRUCT_ARRAY,
		&&op_OPCODE_CONSTRUCT_DICTIONARY,
		&&op_OPCODE_CALL,
		&&op_OPCODE_CALL_RETURN,
		&&op_OPCODE_CALL_BUILT_IN,
		&&op_OPCODE_CALL_SELF,
		&&op_OPCODE_CALL_SELF_BASE,
		&&op_OPCODE_YIELD,
		&&op_OPCODE_YIELD_SIGNAL,
		&&op_OPCODE_YIELD_RESUME,
		&&op_OPCODE_JUMP,
		&&op_OPCODE_JUMP_IF,
		&&op_OPCODE_JUMP_IF_NOT,
		&&op_OPCODE_JUMP_TO_DEF_ARGUMENT,
		&&op_OPCODE_RETURN,
		&&op_OPCODE_ITERATE_BEGIN,
		&&op_OPCODE_ITERATE,
		&&op_OPCODE_ASSERT,
		&&op_OPCODE_BREAKPOINT,
		&&op_OPCODE_LINE,
		&&op_OPCODE_END,
		&&op_quick_reference,
#define KX_QUICK_LABEL_ARITH(m_name, m_type, m_op, m_expr) &&op_quick_##m_name, &&op_quick_##m_name##_ASSIGN,
#define KX_QUICK_LABEL_COMPARE(m_name, m_type, m_op, m_expr) &&op_quick_##m_name, &&op_quick_##m_name##_JUMP,
		KX_QUICK_ARITH_OPS(KX_QUICK_LABEL_ARITH)
		                KX_QUICK_COMPARE_OPS(KX_QUICK_LABEL_COMPARE)
#undef KX_QUICK_LABEL_ARITH
#undef KX_QUICK_LABEL_COMPARE
		        && op_quick_ASSIGN_STACK,
		&&op_quick_CODE_END,
	};
#define OPCODE(m_op) op_##m_op:
#define OPCODE_ILLEGAL \
	op_illegal:
	// The dispatch stream holds only words made for it (seal), so its
	// opcode byte always has a row; a position outside the code goes to
	// the compiled word, as it did before the stream.
#define DISPATCH()                                           \
	do {                                                     \
		if (unlikely(uint32_t(ip) >= uint32_t(code_size))) { \
			if (ip >= code_size)                             \
				goto done;                                   \
			goto op_quick_reference;                         \
		}                                                    \
		qword = quick[ip].load(std::memory_order_relaxed);   \
		goto *dispatch_table[qword & QUICK_OP_MASK];         \
	} while (0)
	// The next position of a specialised step, which is at most the code's
	// size: its word is the step's, or the one past the code.
#define DISPATCH_QUICK()                                   \
	do {                                                   \
		qword = quick[ip].load(std::memory_order_relaxed); \
		goto *dispatch_table[qword & QUICK_OP_MASK];       \
	} while (0)
#define OPCODES_BEGIN DISPATCH();
#define OPCODES_END
#else
#define OPCODE(m_op) case m_op:
#define OPCODE_ILLEGAL default:
#define DISPATCH() continue
#define DISPATCH_QUICK() continue
#define OPCODES_BEGIN        \
	while (ip < code_size) { \
		switch (code[ip]) {
#define OPCODES_END \
	}               \
	}               \
	goto done;
#endif
	OPCODES_BEGIN
	OPCODE(OPCODE_OPERATOR) {
		const int op = code[ip + 1];
		KX_CHECK_TEXT(op < 0 || op >= Variant::OP_MAX, "op>=Variant::OP_MAX");
		GET_VARIANT_PTR(a, 2);
		GET_VARIANT_PTR(b, 3);
		GET_VARIANT_PTR(dst, 4);
		const Variant::Type ta = a->get_type();
		const Variant::Type tb = b->get_type();
#ifdef KX_VM_QUICK
		// Two operands of one type: the site is specialised for them, and
		// goes back to this step when it sees others.
		if (ta == tb && (ta == Variant::INT || ta == Variant::REAL) && (qword & QUICK_OP_MASK) == OPCODE_OPERATOR) {
			const int specialised = kx_quick_operator(op, ta, code, ip, code_size);
			if (specialised) {
				quick[ip].store(int32_t(uint32_t(specialised) | kx_quick_operand_slots(code, ip, stack_size, constant_count)),
				        std::memory_order_relaxed);
				// The assignment the form runs takes its target from its
				// own word, made as that instruction would make it.
				const int32_t assign_word = kx_quick_fuses_assign(code, ip, code_size) ? kx_quick_assign_word(code, ip + OPERATOR_WORDS, stack_size) : 0;
				if (assign_word)
					quick[ip + OPERATOR_WORDS].store(assign_word, std::memory_order_relaxed);
			}
		}
#endif
		if (ta == Variant::INT && tb == Variant::INT) {
			// The int fast paths: exactly the operators' wrapping results.
			const int32_t x = a->get_int_payload();
			const int32_t y = b->get_int_payload();
			switch (op) {
				case Variant::OP_ADD:
					KX_ARITH_RESULT(int32_t(uint32_t(x) + uint32_t(y)));
				case Variant::OP_SUBTRACT:
					KX_ARITH_RESULT(int32_t(uint32_t(x) - uint32_t(y)));
				case Variant::OP_MULTIPLY:
					KX_ARITH_RESULT(int32_t(uint32_t(x) * uint32_t(y)));
				case Variant::OP_LESS:
					KX_COMPARE_RESULT(x < y);
				case Variant::OP_LESS_EQUAL:
					KX_COMPARE_RESULT(x <= y);
				case Variant::OP_GREATER:
					KX_COMPARE_RESULT(x > y);
				case Variant::OP_GREATER_EQUAL:
					KX_COMPARE_RESULT(x >= y);
				case Variant::OP_EQUAL:
					KX_COMPARE_RESULT(x == y);
				case Variant::OP_NOT_EQUAL:
					KX_COMPARE_RESULT(x != y);
				case Variant::OP_BIT_AND:
					KX_ARITH_RESULT(x & y);
				case Variant::OP_BIT_OR:
					KX_ARITH_RESULT(x | y);
				case Variant::OP_BIT_XOR:
					KX_ARITH_RESULT(x ^ y);
				case Variant::OP_SHIFT_LEFT:
					KX_ARITH_RESULT(int32_t(uint32_t(x) << (uint32_t(y) & 31)));
				case Variant::OP_SHIFT_RIGHT: {
					// Arithmetic: the sign bit is copied.
					const uint32_t count = uint32_t(y) & 31;
					KX_ARITH_RESULT(x < 0 ? ~int32_t(~uint32_t(x) >> count) : int32_t(uint32_t(x) >> count));
				}
				case Variant::OP_DIVIDE:
				case Variant::OP_MODULO:
					// Zero and INT_MIN / -1 take the operators' own path.
					if (y != 0 && !(y == -1 && x == INT32_MIN)) {
						KX_ARITH_RESULT(op == Variant::OP_DIVIDE ? x / y : x % y);
					}
					break;
				default:
					break;
			}
		} else if ((ta == Variant::REAL && (tb == Variant::REAL || tb == Variant::INT)) || (ta == Variant::INT && tb == Variant::REAL)) {
			// REAL with REAL or INT: the operators work in double.
			const double x = ta == Variant::INT ? double(a->get_int_payload()) : a->get_real_payload();
			const double y = tb == Variant::INT ? double(b->get_int_payload()) : b->get_real_payload();
			switch (op) {
				case Variant::OP_ADD:
					KX_ARITH_RESULT(x + y);
				case Variant::OP_SUBTRACT:
					KX_ARITH_RESULT(x - y);
				case Variant::OP_MULTIPLY:
					KX_ARITH_RESULT(x * y);
				case Variant::OP_DIVIDE:
					// Floating point: the divisor is not tested.
					KX_ARITH_RESULT(x / y);
				case Variant::OP_LESS:
					KX_COMPARE_RESULT(x < y);
				case Variant::OP_LESS_EQUAL:
					KX_COMPARE_RESULT(x <= y);
				case Variant::OP_GREATER:
					KX_COMPARE_RESULT(x > y);
				case Variant::OP_GREATER_EQUAL:
					KX_COMPARE_RESULT(x >= y);
				case Variant::OP_EQUAL:
					KX_COMPARE_RESULT(x == y);
				case Variant::OP_NOT_EQUAL:
					KX_COMPARE_RESULT(x != y);
				default:
					break;
			}
		} else if (ta == Variant::VECTOR2 && (tb == Variant::VECTOR2 || tb == Variant::REAL || tb == Variant::INT)) {
			// A vector with a vector, or scaled by a number: what the
			// operators compute, in real_t (the scale converted first).
			const Vector2 x = *a;
			if (tb == Variant::VECTOR2) {
				const Vector2 y = *b;
				switch (op) {
					case Variant::OP_ADD:
						KX_ARITH_RESULT(x + y);
					case Variant::OP_SUBTRACT:
						KX_ARITH_RESULT(x - y);
					case Variant::OP_MULTIPLY:
						KX_ARITH_RESULT(x * y);
					default:
						break;
				}
			} else if (op == Variant::OP_MULTIPLY) {
				KX_ARITH_RESULT(x * real_t(tb == Variant::INT ? double(b->get_int_payload()) : b->get_real_payload()));
			}
		} else if (ta == Variant::STRING && tb == Variant::STRING && op == Variant::OP_ADD && ip + OPERATOR_WORDS + ASSIGN_WORDS <= code_size &&
		        code[ip + OPERATOR_WORDS] == OPCODE_ASSIGN && code[ip + OPERATOR_WORDS + 1] == code[ip + 2] &&
		        code[ip + OPERATOR_WORDS + 2] == code[ip + 4]) {
			// A text appended to the variable it was read from (s += t):
			// the variable's buffer grows in place into spare room when it
			// holds the only reference, so a loop of appends stays linear;
			// a shared buffer is copied first, so other holders keep their
			// text. The temporary ends with the result, as the assignment
			// would leave it; an earlier text in it is dropped first, as it
			// may share the variable's buffer.
			if (dst != a && dst != b && dst->get_type() == Variant::STRING)
				dst->clear();
			a->get_string_payload() += b->get_string_payload();
			if (dst != a)
				*dst = *a;
			ip += OPERATOR_WORDS + ASSIGN_WORDS;
			DISPATCH();
		}
		bool valid;
		Variant::evaluate(Variant::Operator(op), *a, *b, *dst, valid);
		if (unlikely(!valid))
			goto error;
		ip += get_opcode_words(OPCODE_OPERATOR);
	}
	DISPATCH();
	OPCODE(OPCODE_EXTENDS_TEST) {
		GET_VARIANT_PTR(a, 1);
		GET_VARIANT_PTR(b, 2);
		GET_VARIANT_PTR(dst, 3);
		Object *obj_a = a->get_type() == Variant::OBJECT ? static_cast<Object *>(*a) : nullptr;
		Object *obj_b = b->get_type() == Variant::OBJECT ? static_cast<Object *>(*b) : nullptr;
		if (unlikely(!obj_a)) {
			err_text = "Left operand of 'extends' is not an object (type: '" + kx_var_type(*a) + "').";
			goto error;
		}
		if (unlikely(!obj_b)) {
			err_text = "Right operand of 'extends' is not an object (type: '" + kx_var_type(*b) + "').";
			goto error;
		}
		bool extends_ok = false;
		KXScript *scr_b = obj_b->cast_to<KXScript>();
		KXNativeClass *nc = scr_b ? nullptr : obj_b->cast_to<KXNativeClass>();
		if (scr_b) {
			ScriptInstance *si = obj_a->get_script_instance();
			if (si && language && si->get_language() == language) {
				for (KXScript *s = static_cast<KXInstance *>(si)->script.ptr(); s; s = s->base_ptr) {
					if (s == scr_b) {
						extends_ok = true;
						break;
					}
				}
			}
		} else if (nc) {
			extends_ok = ObjectTypeDB::is_type(obj_a->get_type_name(), nc->get_name());
		} else {
			err_text = "Right operand of 'extends' is not a class (type: '" + String(obj_b->get_type_name()) + "').";
			goto error;
		}
		*dst = extends_ok;
		ip += get_opcode_words(OPCODE_EXTENDS_TEST);
	}
	DISPATCH();
	OPCODE(OPCODE_SET) {
		GET_INDEX_OPERANDS(dst, index, value);
		// A dictionary, or an array at an int index inside it: the store
		// the value's own set makes, without its dispatch on the type.
		if (dst->get_type() == Variant::DICTIONARY) {
			{
				// Copied first: an insertion may move what value refers to.
				// Its own scope: a dispatch may not leave a live value's.
				const Variant copied = *value;
				dst->get_dictionary_payload()[*index] = copied;
			}
			ip += get_opcode_words(OPCODE_SET);
			DISPATCH();
		}
		if (Variant *element = kx_array_element_at(*dst, *index)) {
			*element = *value;
			ip += get_opcode_words(OPCODE_SET);
			DISPATCH();
		}
		bool valid;
		dst->set(*index, *value, &valid);
		if (unlikely(!valid)) {
			err_text = "Invalid set index " + kx_index_text(*index) + " (on base: '" + kx_var_type(*dst) + "').";
			goto error;
		}
		ip += get_opcode_words(OPCODE_SET);
	}
	DISPATCH();
	OPCODE(OPCODE_GET) {
		GET_INDEX_OPERANDS(src, index, dst);
		// A key the dictionary holds, or an int index inside an array: the
		// element copied, without the value's dispatch on the type. A missing
		// key or an index outside takes the general path and its error.
		const Variant &container = *src; // read only: a read never detaches or inserts
		const Variant *element = container.get_type() == Variant::DICTIONARY ? container.get_dictionary_payload().getptr(*index)
		                                                                     : kx_array_element_at(container, *index);
		if (likely(element)) {
			if (likely(dst != src)) {
				*dst = *element;
			} else {
				// The container goes with the old value of dst.
				Variant got = *element;
				*dst = std::move(got);
			}
			ip += get_opcode_words(OPCODE_GET);
			DISPATCH();
		}
		bool valid;
		Variant got = src->get(*index, &valid);
		// dst may be the slot of the base or of the index (a temporary):
		// the text names them before dst takes the value.
		if (unlikely(!valid)) {
			err_text = "Invalid get index " + kx_index_text(*index) + " (on base: '" + kx_var_type(*src) + "').";
			*dst = std::move(got);
			goto error;
		}
		*dst = std::move(got);
		ip += get_opcode_words(OPCODE_GET);
	}
	DISPATCH();
	OPCODE(OPCODE_SET_NAMED) {
		GET_VARIANT_PTR(dst, 1);
		GET_VARIANT_PTR(value, 3);
		const int indexname = code[ip + 2];
		KX_CHECK_TEXT(indexname < 0 || indexname >= _global_names_count, "indexname<0 || indexname>=_global_names_count");
		const StringName &index = _global_names_ptr[indexname];
		if (kx_member_site_set(_member_sites.at(ip), *dst, index, *value)) {
			ip += get_opcode_words(OPCODE_SET_NAMED);
			DISPATCH();
		}
		bool valid;
		dst->set_named(index, *value, &valid);
		if (unlikely(!valid)) {
			err_text = "Invalid set index '" + String(index) + "' (on base: '" + kx_var_type(*dst) + "').";
			goto error;
		}
		ip += get_opcode_words(OPCODE_SET_NAMED);
	}
	DISPATCH();
	OPCODE(OPCODE_GET_NAMED) {
		GET_VARIANT_PTR(src, 1);
		GET_VARIANT_PTR(dst, 3);
		const int indexname = code[ip + 2];
		KX_CHECK_TEXT(indexname < 0 || indexname >= _global_names_count, "indexname<0 || indexname>=_global_names_count");
		const StringName &index = _global_names_ptr[indexname];
		if (kx_member_site_get(_member_sites.at(ip), *src, index, *dst)) {
			ip += get_opcode_words(OPCODE_GET_NAMED);
			DISPATCH();
		}
		bool valid;
		Variant got = src->get_named(index, &valid);
		// As GET: the base is named before dst, which may be its slot, changes.
		if (unlikely(!valid)) {
			if (src->has_method(index))
				err_text = "Invalid get index '" + String(index) + "' (on base: '" + kx_var_type(*src) + "'). Did you mean '." + String(index) + "()' ?";
			else
				err_text = "Invalid get index '" + String(index) + "' (on base: '" + kx_var_type(*src) + "').";
			*dst = std::move(got);
			goto error;
		}
		*dst = std::move(got);
		ip += get_opcode_words(OPCODE_GET_NAMED);
	}
	DISPATCH();
	OPCODE(OPCODE_ASSIGN) {
		GET_VARIANT_PTR(dst, 1);
		GET_VARIANT_PTR(src, 2);
#ifdef KX_VM_QUICK
		// Both stack slots: the site copies between them from then on.
		if ((qword & QUICK_OP_MASK) == OPCODE_ASSIGN) {
			const int32_t assign_word = kx_quick_assign_word(code, ip, stack_size);
			if (assign_word)
				quick[ip].store(assign_word, std::memory_order_relaxed);
		}
#endif
		*dst = *src;
		ip += get_opcode_words(OPCODE_ASSIGN);
	}
	DISPATCH();
	OPCODE(OPCODE_ASSIGN_TRUE) {
		GET_VARIANT_PTR(dst, 1);
		*dst = true;
		ip += get_opcode_words(OPCODE_ASSIGN_TRUE);
	}
	DISPATCH();
	OPCODE(OPCODE_ASSIGN_FALSE) {
		GET_VARIANT_PTR(dst, 1);
		*dst = false;
		ip += get_opcode_words(OPCODE_ASSIGN_FALSE);
	}
	DISPATCH();
	OPCODE(OPCODE_CONSTRUCT) {
		const int t = code[ip + 1];
		const int argc = code[ip + 2];
		if (unlikely(t < 0 || t >= Variant::VARIANT_MAX || argc < 0 || argc > _call_size))
			goto error;
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 3 + i);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, 3 + argc);
		Variant::CallError err;
		Variant made = Variant::construct(Variant::Type(t), call_args, argc, err);
		// The text reads the arguments before dst, which may share a slot with one, changes.
		if (unlikely(err.error != Variant::CallError::CALL_OK))
			err_text = kx_call_error_text(err, "'" + Variant::get_type_name(Variant::Type(t)) + "' constructor", call_args, argc);
		*dst = std::move(made);
		if (unlikely(err.error != Variant::CallError::CALL_OK))
			goto error;
		ip += get_opcode_words(OPCODE_CONSTRUCT, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_CONSTRUCT_ARRAY) {
		const int argc = code[ip + 1];
		if (unlikely(argc < 0))
			goto error;
		Array array(true);
		array.resize(argc);
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 2 + i);
			array[i] = *v;
		}
		GET_VARIANT_PTR(dst, 2 + argc);
		*dst = array;
		ip += get_opcode_words(OPCODE_CONSTRUCT_ARRAY, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_CONSTRUCT_DICTIONARY) {
		const int argc = code[ip + 1];
		if (unlikely(argc < 0))
			goto error;
		Dictionary dict(true);
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(k, 2 + i * 2);
			GET_VARIANT_PTR(v, 3 + i * 2);
			dict[*k] = *v;
		}
		GET_VARIANT_PTR(dst, 2 + argc * 2);
		*dst = dict;
		ip += get_opcode_words(OPCODE_CONSTRUCT_DICTIONARY, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_CALL_RETURN)
	OPCODE(OPCODE_CALL) {
		const bool call_ret = code[ip] == OPCODE_CALL_RETURN;
		const int argc = code[ip + 1];
		GET_VARIANT_PTR(base, 2);
		const int nameg = code[ip + 3];
		// Both flags of the word were set only for a name index and a count
		// that pass these checks.
		if ((uint32_t(qword) & (QUICK_CALL_NOT_FREE | QUICK_CALL_ARGS_IN_FRAME)) != (QUICK_CALL_NOT_FREE | QUICK_CALL_ARGS_IN_FRAME)) {
			KX_CHECK_TEXT(nameg < 0 || nameg >= _global_names_count, "nameg<0 || nameg>=_global_names_count");
			KX_CHECK_TEXT(argc < 0 || argc > _call_size, "argc<0 || argc>_call_size");
		}
		const StringName &methodname = _global_names_ptr[nameg];
		// Operands seal found in the frame are taken from it straight away.
		if (uint32_t(qword) & QUICK_CALL_ARGS_IN_FRAME) {
			for (int i = 0; i < argc; i++)
				call_args[i] = &stack[code[ip + 4 + i] & ADDR_MASK];
		} else {
			for (int i = 0; i < argc; i++) {
				GET_VARIANT_PTR(v, 4 + i);
				call_args[i] = v;
			}
		}
		Variant *dst = nullptr;
		if (const uint32_t dst_field = (uint32_t(qword) >> QUICK_CALL_DST_SHIFT) & QUICK_CALL_DST_MASK) {
			dst = &stack[dst_field - 1];
		} else if (call_ret) {
			GET_VARIANT_PTR(d, 4 + argc);
			dst = d;
		}
		Variant::CallError err;
		// The receiver's object, found live once for the whole call.
		Object *obj = nullptr;
		const bool object_base = base->get_type() == Variant::OBJECT;
		if (object_base) {
			if (base != self) {
				obj = static_cast<Object *>(*base);
			} else if (self_counted) {
				obj = instance->owner; // a counted self cannot be freed while this call runs
			} else if (self_seen == ObjectDB::get_removal_count()) {
				obj = self->get_object_payload_unchecked(); // nothing was freed since self was found
			} else {
				const uint64_t removals = ObjectDB::get_removal_count();
				obj = static_cast<Object *>(*base);
				if (obj) {
					self_seen = removals;
					// The instance is still the owner's: later activations may skip the look-up too.
					if (obj->get_script_instance() == instance)
						instance->owner_seen.store(removals, std::memory_order_relaxed);
				}
			}
		}
		// A method of a KX script on an object carrying a KX instance
		// runs straight away, as the object's own call would run it;
		// everything else goes through the object's or the value's call.
		KXFunction *direct = nullptr;
		KXInstance *target = nullptr;
		if (obj && language && ((uint32_t(qword) & QUICK_CALL_NOT_FREE) || !kx_name_is_free(methodname))) {
			ScriptInstance *si = obj->get_script_instance();
			if (si && (si == instance || si->get_language() == language)) {
				target = static_cast<KXInstance *>(si);
				direct = target->script.is_valid() ? _find_method(_call_site_for(ip, qword), target->script.ptr(), methodname) : nullptr;
			}
		}
		if (direct) {
			// A call on the caller's self borrows it. Otherwise a slot of
			// this frame outlives the call: the callee may borrow it; any
			// other value is copied.
			const bool on_self = base == self && target == instance && _self_fits(self_counted, target);
			const uint32_t base_type = uint32_t(code[ip + 2]) >> ADDR_BITS;
			const bool base_in_frame = base_type == ADDR_TYPE_STACK || base_type == ADDR_TYPE_STACK_VARIABLE;
			// Built in place by the callee.
			Variant ret;
			if (on_self) {
				direct->_call_fresh(target, call_args, argc, err, self, true, ret);
			} else {
				ObjectBusy busy(obj); // as Object::call marks it
				direct->_call_fresh(target, call_args, argc, err, _self_fits(base->is_ref(), target) ? base : nullptr, base_in_frame, ret);
			}
			if (err.error == Variant::CallError::CALL_OK && dst)
				*dst = std::move(ret);
		} else if (target && obj->has_plain_call()) {
			// The receiver's KX script has no such function, which is all its
			// instance's call would find out: the rest of Object::call, the
			// binding of the object's class, answers as it would.
			err.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			if (MethodBind *bound = _bound_method(_call_site_for(ip, qword), obj, methodname)) {
				if (unlikely(!kx_bound_call_fits(bound, argc, err))) {
					err_text = kx_bound_count_text(err, methodname, obj->get_type());
					goto error;
				}
				Variant ret = kx_call_bound(bound, obj, call_args, argc, err);
				if (err.error == Variant::CallError::CALL_OK && dst)
					*dst = std::move(ret);
			}
		} else if (object_base) {
			// Variant::call_ptr's object case, without asking the registry
			// again. Where the call ends at the class's bound method (no
			// script answers the name) its count is checked first; without a
			// script it is called here, as Object::call would.
			if (!obj) {
				err.error = Variant::CallError::CALL_ERROR_NULL_INSTANCE;
			} else {
				MethodBind *bound = nullptr;
				if (obj->has_plain_call() && ((uint32_t(qword) & QUICK_CALL_NOT_FREE) || !kx_name_is_free(methodname)))
					bound = _bound_method(_call_site_for(ip, qword), obj, methodname);
				ScriptInstance *si = obj->get_script_instance();
				if (unlikely(bound && !kx_bound_call_fits(bound, argc, err))) {
					if (!si || !si->has_method(methodname)) {
						err_text = kx_bound_count_text(err, methodname, obj->get_type());
						goto error;
					}
					err = Variant::CallError();
				}
				Variant ret = bound && !si ? kx_call_bound(bound, obj, call_args, argc, err) : obj->call(methodname, call_args, argc, err);
				if (err.error == Variant::CallError::CALL_OK && dst)
					*dst = std::move(ret);
			}
		} else {
			base->call_ptr(methodname, call_args, argc, dst, err);
		}
		if (unlikely(err.error != Variant::CallError::CALL_OK)) {
			String methodstr = methodname;
			const String basestr = kx_var_type(*base);
			// Through "call" the arguments are named as the method called
			// counts them, after its name.
			const Variant **named_args = call_args;
			int named_count = argc;
			if (methodstr == "call" && argc) {
				methodstr = String(*call_args[0]) + " (via call)";
				if (err.error == Variant::CallError::CALL_ERROR_BAD_ARGUMENT) {
					err.argument -= 1;
					named_args++;
					named_count--;
				}
			} else if (methodstr == "free" && err.error == Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND) {
				if (base->is_ref()) {
					err_text = "Attempted to free a reference.";
					goto error;
				} else if (base->get_type() == Variant::OBJECT) {
					err_text = "Attempted to free a locked object (calling or emitting).";
					goto error;
				}
			}
			err_text = kx_call_error_text(err, "function '" + methodstr + "' in base '" + basestr + "'", named_args, named_count);
			goto error;
		}
		ip += get_opcode_words(OPCODE_CALL, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_CALL_BUILT_IN) {
		const int fid = code[ip + 1];
		const int argc = code[ip + 2];
		KX_CHECK_TEXT(argc < 0 || argc > _call_size, "argc<0 || argc>_call_size");
		if (unlikely(fid < 0 || fid >= KXFunctions::FUNC_MAX))
			goto error;
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 3 + i);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, 3 + argc);
		// A function writes dst also when it fails, and dst may be the slot
		// of an argument (a temporary): the text takes that one's type from here.
		const Variant::Type dst_type = dst->get_type();
		Variant::CallError err;
		KXFunctions::call(KXFunctions::Function(fid), call_args, argc, *dst, err);
		if (unlikely(err.error != Variant::CallError::CALL_OK)) {
			const String fname = KXFunctions::get_func_name(KXFunctions::Function(fid));
			if (dst->get_type() == Variant::STRING)
				err_text = "Error calling built-in function '" + fname + "': " + String(*dst);
			else
				err_text = kx_call_error_text(err, "built-in function '" + fname + "'", call_args, argc, dst, dst_type);
			goto error;
		}
		ip += get_opcode_words(OPCODE_CALL_BUILT_IN, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_CALL_SELF) {
		goto error;
	}
	DISPATCH();
	OPCODE(OPCODE_CALL_SELF_BASE) {
		const int self_fun = code[ip + 1];
		const int argc = code[ip + 2];
		if (unlikely(self_fun < 0 || self_fun >= _global_names_count)) {
			err_text = "Invalid function name index " + itos(self_fun) + " in a base call.";
			goto error;
		}
		KX_CHECK_TEXT(argc < 0 || argc > _call_size, "argc<0 || argc>_call_size");
		const StringName &methodname = _global_names_ptr[self_fun];
		for (int i = 0; i < argc; i++) {
			GET_VARIANT_PTR(v, 3 + i);
			call_args[i] = v;
		}
		GET_VARIANT_PTR(dst, 3 + argc);
		KXScript *top = _script;
		KXFunction *found = nullptr;
		// Only a function found is cached: the engine's method needs the
		// script the walk ends at.
		KXCallSiteCache *site = _call_site_for(ip, qword);
		const uint64_t version = KXScript::method_version.load(std::memory_order_acquire);
		if (!site || !site->lookup(_script, version, found) || !found) {
			found = nullptr;
			while (top && top->base_ptr) {
				top = top->base_ptr;
				Map<StringName, KXFunction *>::Element *E = top->member_functions.find(methodname);
				if (E) {
					found = E->get();
					break;
				}
			}
			if (site && found)
				site->store(_script, version, found);
		}
		Variant::CallError err;
		// As a built-in call: dst, written also on failure, may hold an argument.
		const Variant::Type dst_type = dst->get_type();
		const bool is_init = language && methodname == language->strings._init;
		if (found) {
			const bool borrow = instance && _self_fits(self_counted, instance);
			Variant ret;
			found->_call_fresh(instance, call_args, argc, err, borrow ? self : nullptr, true, ret);
			*dst = std::move(ret);
		} else if (top && top->native.is_valid()) {
			if (!is_init) {
				MethodBind *mb = ObjectTypeDB::get_method(top->native->get_name(), methodname);
				if (!mb) {
					err.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
				} else if (unlikely(!instance || !instance->owner)) {
					err_text = "Cannot call the native base method '" + String(methodname) + "' without an instance.";
					goto error;
				} else if (unlikely(!kx_bound_call_fits(mb, argc, err))) {
					err_text = kx_bound_count_text(err, methodname, instance->owner->get_type());
					goto error;
				} else {
					ObjectBusy busy(instance->owner); // as Object::call marks it
					*dst = mb->call(instance->owner, call_args, argc, err);
				}
			}
		} else if (!is_init) {
			err.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		}
		if (unlikely(err.error != Variant::CallError::CALL_OK)) {
			err_text = kx_call_error_text(err, "function '" + String(methodname) + "'", call_args, argc, dst, dst_type);
			goto error;
		}
		ip += get_opcode_words(OPCODE_CALL_SELF_BASE, argc);
	}
	DISPATCH();
	OPCODE(OPCODE_YIELD)
	OPCODE(OPCODE_YIELD_SIGNAL) {
		const bool with_signal = code[ip] == OPCODE_YIELD_SIGNAL;
		Variant signal_obj;
		Variant signal_name;
		if (with_signal) {
			// Read before the values move into the state.
			GET_VARIANT_PTR(obj, 1);
			GET_VARIANT_PTR(sig, 2);
			signal_obj = *obj;
			signal_name = *sig;
		}
		Ref<KXFunctionState> gs = KXFunctionState::make();
		gs->function = this;
		gs->function_name = name;
		CallState &st = gs->state;
		if (_stack_size) {
			Variant *parked = kx_parked_stack.stack;
			if (parked && memarr_len(parked) == size_t(_stack_size)) {
				kx_parked_stack.stack = nullptr;
				st.stack = parked;
			} else {
				st.stack = memnew_arr(Variant, _stack_size);
			}
			if (unlikely(!st.stack)) {
				err_text = "Out of memory saving the suspended call.";
				goto error;
			}
			for (int i = 0; i < _stack_size; i++)
				st.stack[i] = std::move(stack[i]);
		}
		st.stack_size = _stack_size;
		// This activation ends here: a self of its own moves into the state.
		if (self == &own_self)
			st.self = std::move(own_self);
		else
			st.self = *self;
		st.alloca_size = uint32_t(size_t(_stack_size) * sizeof(Variant) + size_t(_call_size) * sizeof(Variant *));
		st._class = _class;
		st.line = _line_at(ip, line);
		st.defarg = defarg;
		st.instance = instance;
		st.ip = ip + get_opcode_words(with_signal ? OPCODE_YIELD_SIGNAL : OPCODE_YIELD);
		if (instance)
			instance->add_suspended_call(gs->suspended);
		st.instance_id = instance && instance->owner ? instance->owner->get_instance_ID() : 0;
		st.instance_serial = instance ? instance->serial : 0;
		st.script_id = _class ? _class->get_instance_ID() : 0;
		if (_script) {
			st.script_ref = Ref<Reference>(_script);
			st.compile_serial = _script->compile_serial;
		}
		result = Variant(gs);
		if (with_signal) {
			if (signal_obj.get_type() != Variant::OBJECT) {
				err_text = "First argument of yield() not of type object.";
				goto error;
			}
			if (signal_name.get_type() != Variant::STRING) {
				err_text = "Second argument of yield() not a string (for signal name).";
				goto error;
			}
			Object *obj = signal_obj;
			if (unlikely(!obj)) {
				err_text = "First argument of yield() refers to no object.";
				goto error;
			}
			const String signal = signal_name;
			Vector<Variant> binds;
			binds.push_back(Variant(gs));
			const Error cerr = obj->connect(signal, gs.ptr(), "_signal_callback", binds, Object::CONNECT_ONESHOT);
			if (cerr != OK) {
				err_text = "Error connecting to signal: " + signal + " during yield().";
				goto error;
			}
		}
		goto done;
	}
	DISPATCH();
	OPCODE(OPCODE_YIELD_RESUME) {
		if (unlikely(!p_state)) {
			err_text = "Invalid Resume (bug?)";
			goto error;
		}
		GET_VARIANT_PTR(dst, 1);
		*dst = p_state->result;
		ip += get_opcode_words(OPCODE_YIELD_RESUME);
	}
	DISPATCH();
	OPCODE(OPCODE_JUMP) {
		const int to = code[ip + 1];
		CHECK_JUMP(to, "to<0 || to>_code_size");
		ip = to;
	}
	DISPATCH_QUICK();
	OPCODE(OPCODE_JUMP_IF)
	OPCODE(OPCODE_JUMP_IF_NOT) {
		GET_VARIANT_PTR(test, 1);
		// The truth of a bool or an int inline, of anything else through
		// the value's own test.
		bool r;
		const Variant::Type tt = test->get_type();
		if (tt == Variant::BOOL) {
			r = test->get_bool_payload();
		} else if (tt == Variant::INT) {
			r = test->get_int_payload() != 0;
		} else {
			bool valid;
			r = test->booleanize(valid);
		}
		if (r == (code[ip] == OPCODE_JUMP_IF)) {
			const int to = code[ip + 2];
			CHECK_JUMP(to, "to<0 || to>_code_size");
			ip = to;
		} else {
			ip += get_opcode_words(OPCODE_JUMP_IF_NOT);
		}
	}
	DISPATCH();
	OPCODE(OPCODE_JUMP_TO_DEF_ARGUMENT) {
		if (unlikely(defarg < 0 || defarg > _default_arg_count || !_default_arg_ptr))
			goto error;
		ip = _default_arg_ptr[defarg];
	}
	DISPATCH();
	OPCODE(OPCODE_RETURN) {
		// A slot of this frame is never read again: its value moves out.
		if (const uint32_t slot = uint32_t(qword) >> QUICK_AUX_SHIFT) {
			result = std::move(stack[slot - 1]);
			goto done;
		}
		GET_VARIANT_PTR(r, 1);
		const uint32_t r_type = uint32_t(code[ip + 1]) >> ADDR_BITS;
		if (r_type == ADDR_TYPE_STACK || r_type == ADDR_TYPE_STACK_VARIABLE)
			result = std::move(*r);
		else
			result = *r;
		goto done;
	}
	DISPATCH();
	OPCODE(OPCODE_ITERATE_BEGIN)
	OPCODE(OPCODE_ITERATE) {
		const bool begin = code[ip] == OPCODE_ITERATE_BEGIN;
		GET_VARIANT_PTR(counter, 1);
		GET_VARIANT_PTR(container, 2);
		bool valid;
		const bool more = begin ? container->iter_init(*counter, valid) : container->iter_next(*counter, valid);
		if (!more) {
			if (!valid) {
				err_text = "Unable to iterate on object of type  " + Variant::get_type_name(container->get_type()) + (begin ? "'." : "' (type changed since first iteration?).");
				goto error;
			}
			const int jumpto = code[ip + 3];
			CHECK_JUMP(jumpto, "jumpto<0 || jumpto>_code_size");
			ip = jumpto;
		} else {
			GET_VARIANT_PTR(iterator, 4);
			Variant got = container->iter_get(*counter, valid);
			*iterator = std::move(got);
			if (!valid) {
				err_text = "Unable to obtain iterator object of type  " + Variant::get_type_name(container->get_type()) + (begin ? "'." : "' (but was obtained on first iteration?).");
				goto error;
			}
			ip += get_opcode_words(OPCODE_ITERATE);
		}
	}
	DISPATCH();
	OPCODE(OPCODE_ASSERT) {
		ip += get_opcode_words(OPCODE_ASSERT);
	}
	DISPATCH();
	OPCODE(OPCODE_BREAKPOINT) {
		ip += get_opcode_words(OPCODE_BREAKPOINT);
	}
	DISPATCH();
	OPCODE(OPCODE_LINE) {
		line = code[ip + 1];
		ip += get_opcode_words(OPCODE_LINE);
		if (debugger) {
			bool do_break = false;
			if (debugger->get_lines_left() > 0) {
				if (debugger->get_depth() <= 0)
					debugger->set_lines_left(debugger->get_lines_left() - 1);
				if (debugger->get_lines_left() <= 0)
					do_break = true;
			}
			if (do_break || debugger->is_breakpoint(line, source)) {
				if (language)
					language->debug_break("Breakpoint", true);
			}
			debugger->line_poll();
		}
	}
	DISPATCH();
	OPCODE(OPCODE_END) {
		goto done;
	}
	DISPATCH();
	OPCODE_ILLEGAL {
		err_text = "Illegal opcode " + itos(code[ip]) + " at address " + itos(ip);
		goto error;
	}
	DISPATCH();
#ifdef KX_VM_QUICK
op_quick_reference:
	// Not an instruction the stream knows: the compiled word, as it is.
	qword = QOP_REFERENCE;
	if (unlikely(uint32_t(code[ip]) >= uint32_t(OPCODE_MAX)))
		goto op_illegal;
	goto *dispatch_table[code[ip]];

	// The specialised operators. Each reads its operands as OPERATOR does
	// (same addresses, same failures, reported as OPERATOR's), checks their
	// types and computes what OPERATOR's own fast path computes; operands of
	// another type send it back to OPERATOR, which may specialise it again.
#define KX_QUICK_READ_INT(m_v) (m_v)->get_int_payload()
#define KX_QUICK_READ_REAL(m_v) (m_v)->get_real_payload()
#define KX_QUICK_SLOT(m_shift)                                                                                        \
	(((uint32_t(qword) >> (m_shift)) & QUICK_SLOT_CONSTANT)                                                           \
	                ? const_cast<Variant *>(&constant_values[(uint32_t(qword) >> (m_shift)) & QUICK_SLOT_INDEX_MASK]) \
	                : &stack[(uint32_t(qword) >> (m_shift)) & QUICK_SLOT_INDEX_MASK])
#define KX_QUICK_OPERANDS(m_type)                                                       \
	Variant *a, *b, *dst;                                                               \
	if (likely(uint32_t(qword) & QUICK_SLOTS_DIRECT)) {                                 \
		a = &stack[(uint32_t(qword) >> QUICK_SLOT_A_SHIFT) & QUICK_SLOT_MASK];          \
		b = KX_QUICK_SLOT(QUICK_SLOT_B_SHIFT);                                          \
		dst = &stack[(uint32_t(qword) >> QUICK_SLOT_DST_SHIFT) & QUICK_SLOT_MASK];      \
	} else {                                                                            \
		GET_VARIANT_PTR(general_a, 2);                                                  \
		GET_VARIANT_PTR(general_b, 3);                                                  \
		GET_VARIANT_PTR(general_dst, 4);                                                \
		a = general_a;                                                                  \
		b = general_b;                                                                  \
		dst = general_dst;                                                              \
	}                                                                                   \
	if (unlikely(a->get_type() != Variant::m_type || b->get_type() != Variant::m_type)) \
		goto quick_operator_miss;                                                       \
	const auto x = KX_QUICK_READ_##m_type(a);                                           \
	const auto y = KX_QUICK_READ_##m_type(b);
	// The fused assignment: a copy between stack slots when its own word
	// is that form (as the specialised site made it), else as ASSIGN runs.
	// The target gets the result itself, which the temporary holds too.
#define KX_QUICK_FUSED_ASSIGN(m_value)                                                                     \
	{                                                                                                      \
		const uint32_t assign_word = uint32_t(quick[ip + OPERATOR_WORDS].load(std::memory_order_relaxed)); \
		if (likely((assign_word & QUICK_OP_MASK) == QOP_ASSIGN_STACK)) {                                   \
			stack[(assign_word >> QUICK_AUX_SHIFT) & QUICK_ASSIGN_MASK] = (m_value);                       \
			ip += OPERATOR_WORDS + ASSIGN_WORDS;                                                           \
		} else {                                                                                           \
			KX_FUSED_ASSIGN();                                                                             \
		}                                                                                                  \
	}
#define KX_QUICK_STEP_ARITH(m_name, m_type, m_op, m_expr) \
	op_quick_##m_name : {                                 \
		KX_QUICK_OPERANDS(m_type)                         \
		*dst = (m_expr);                                  \
		ip += OPERATOR_WORDS;                             \
	}                                                     \
	DISPATCH_QUICK();                                     \
	op_quick_##m_name##_ASSIGN : {                        \
		KX_QUICK_OPERANDS(m_type)                         \
		const auto value = (m_expr);                      \
		*dst = value;                                     \
		KX_QUICK_FUSED_ASSIGN(value);                     \
	}                                                     \
	DISPATCH_QUICK();
#define KX_QUICK_STEP_COMPARE(m_name, m_type, m_op, m_expr) \
	op_quick_##m_name : {                                   \
		KX_QUICK_OPERANDS(m_type)                           \
		*dst = bool(m_expr);                                \
		ip += OPERATOR_WORDS;                               \
	}                                                       \
	DISPATCH_QUICK();                                       \
	op_quick_##m_name##_JUMP : {                            \
		KX_QUICK_OPERANDS(m_type)                           \
		const bool r = (m_expr);                            \
		*dst = r;                                           \
		ip = r ? ip + OPERATOR_WORDS + JUMP_IF_NOT_WORDS    \
		       : code[ip + OPERATOR_WORDS + 2];             \
	}                                                       \
	DISPATCH_QUICK();
	KX_QUICK_ARITH_OPS(KX_QUICK_STEP_ARITH)
	KX_QUICK_COMPARE_OPS(KX_QUICK_STEP_COMPARE)
#undef KX_QUICK_STEP_ARITH
#undef KX_QUICK_STEP_COMPARE
#undef KX_QUICK_FUSED_ASSIGN
#undef KX_QUICK_OPERANDS
#undef KX_QUICK_SLOT
#undef KX_QUICK_READ_INT
#undef KX_QUICK_READ_REAL
op_quick_ASSIGN_STACK : {
	stack[(uint32_t(qword) >> QUICK_AUX_SHIFT) & QUICK_ASSIGN_MASK] = stack[uint32_t(qword) >> QUICK_ASSIGN_SRC_SHIFT];
	ip += ASSIGN_WORDS;
}
	DISPATCH_QUICK();
op_quick_CODE_END:
	goto done;
quick_operator_miss:
	quick[ip].store(OPCODE_OPERATOR, std::memory_order_relaxed);
	qword = OPCODE_OPERATOR;
	goto op_OPCODE_OPERATOR;
#endif
	OPCODES_END

error:
	// The error names the line of the statement it stopped in.
	line = _line_at(ip, line);
	if (err_text == "")
		err_text = "Internal Script Error! - opcode #" + itos(code[ip]) + " (report please).";
	_report_error(instance, _class, line, err_text);
	kx_stopped_depth = kx_call_depth;

done:
#undef GET_VARIANT_PTR
#undef GET_INDEX_OPERANDS
#undef KX_SLOT_FIELD
#undef CHECK_JUMP
#undef KX_CHECK_TEXT
#undef KX_COMPARE_RESULT
#undef KX_ARITH_RESULT
#undef KX_FUSED_JUMP_IF_NOT
#undef KX_FUSED_ASSIGN
#undef OPCODE
#undef OPCODE_ILLEGAL
#undef DISPATCH
#undef DISPATCH_QUICK
#undef OPCODES_BEGIN
#undef OPCODES_END
#undef KX_VM_QUICK
	kx_call_depth--;
	if (unlikely(traced) && language && language->has_call_stack())
		language->pop_call_stack();
	if (p_state) {
		// The resumed activation leaves its values behind it.
		for (int i = 0; i < p_state->stack_size; i++)
			p_state->stack[i] = Variant();
	}
	release_frame();
}

/* KXFunctionState */

namespace {

/* The spent states one thread keeps for its next yields: retired (out of
 * ObjectDB, no id), their values released, their counts spent. Taken in only
 * while the language is up; its end and the thread's free them, so none
 * outlives the engine. */
struct KXStatePool {
	enum {
		CAPACITY = 4
	};
	KXFunctionState *spent[CAPACITY] = {};
	int count = 0;
	bool gone = false; // the thread's end has passed: nothing is kept

	void drain() {
		while (count) {
			KXFunctionState *state = spent[--count];
			memdelete(state);
		}
	}
	~KXStatePool() {
		gone = true;
		drain();
	}
};

thread_local KXStatePool kx_state_pool;

_FORCE_INLINE_ bool kx_state_pool_open(const KXStatePool &p_pool) {
	return p_pool.count < KXStatePool::CAPACITY && !p_pool.gone && KXScriptLanguage::get_singleton();
}

} // namespace

KXFunctionState *KXFunctionState::make() {
	KXStatePool &pool = kx_state_pool;
	if (pool.count) {
		KXFunctionState *state = pool.spent[--pool.count];
		state->_revive();
		return state;
	}
	return memnew(KXFunctionState);
}

void KXFunctionState::release_pool() {
	kx_state_pool.drain();
}

void KXFunctionState::_release_values() {
	state.clear_stack();
	function_name = StringName();
	state.script_ref = Ref<Reference>();
	state.result = Variant();
	state.self = Variant();
}

void KXFunctionState::_notification(int p_what) {
	if (p_what != NOTIFICATION_PREDELETE)
		return;
	ScriptInstance::remove_suspended_call(suspended);
	// Freed as usual: a retired state leaving the pool, a state a script
	// changed, or a full pool.
	if (get_instance_ID() == 0 || !_is_pristine() || !kx_state_pool_open(kx_state_pool))
		return;
	// Out of ObjectDB before its values go, as a deletion would take it.
	_retire();
	_release_values();
	function = nullptr;
	KXFunction::CallState &st = state;
	st.instance_id = 0;
	st.script_id = 0;
	st.instance = nullptr;
	st.alloca_size = 0;
	st._class = nullptr;
	st.ip = 0;
	st.line = 0;
	st.defarg = 0;
	st.compile_serial = 0;
	st.instance_serial = 0;
	suspended.dropped = false;
	// The values' ends may have run code that filled the pool meanwhile;
	// none of it could reach this state, which no handle, id or connection
	// names any more.
	KXStatePool &pool = kx_state_pool;
	if (!kx_state_pool_open(pool))
		return;
	cancel_delete();
	pool.spent[pool.count++] = this;
}

void KXFunctionState::_bind_methods() {
	ObjectTypeDB::bind_method("resume:Variant", &KXFunctionState::resume, Variant());
	ObjectTypeDB::bind_method("is_valid", &KXFunctionState::is_valid);
	MethodInfo mi;
	mi.name = "_signal_callback";
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_signal_callback:Variant", &KXFunctionState::_signal_callback, mi);
}

void KXFunctionState::_dropped(Reference *p_state) {
	KXFunctionState *self = static_cast<KXFunctionState *>(p_state);
	// The function and its name stay, for the report of a resume().
	KXFunction::CallState &st = self->state;
	st.instance = nullptr;
	st.clear_stack();
	st.self = Variant();
	st.result = Variant();
	st.script_ref = Ref<Reference>();
}

bool KXFunctionState::_can_resume() {
	const KXScript *script = static_cast<const KXScript *>(state.script_ref.ptr());
	bool ok = true;
	String why;
	if (suspended.dropped) {
		ok = false;
		why = "its instance is gone.";
	} else if (!script || script->get_compile_serial() != state.compile_serial) {
		ok = false;
		why = "its script was reloaded.";
	} else if (state.instance_id) {
		Object *owner = ObjectDB::get_instance(state.instance_id);
		ScriptInstance *si = owner ? owner->get_script_instance() : nullptr;
		KXScriptLanguage *language = KXScriptLanguage::get_singleton();
		if (!si || si->get_language() != language || static_cast<KXInstance *>(si)->get_serial() != state.instance_serial) {
			ok = false;
			why = "its instance is gone.";
		}
	} else if (state.instance || (state.script_id && !ObjectDB::get_instance(state.script_id))) {
		ok = false;
		why = "its instance is gone.";
	}
	if (!ok) {
		_err_print_error("resume", __FILE__, __LINE__, "Cannot resume '" + String(function_name) + "': " + why);
		// The refused state is spent: its code is never reached again.
		ScriptInstance::remove_suspended_call(suspended);
		function = nullptr;
		state.clear_stack();
		state.self = Variant();
		state.result = Variant();
		state.script_ref = Ref<Reference>();
	}
	return ok;
}

Variant KXFunctionState::_resume(Variant::CallError &r_error) {
	KXFunction *f = function;
	// Spent from the start: the resumed function runs on this state's values,
	// so resuming it again from inside (directly or through a signal) is
	// refused as a second resumption, not run over them.
	function = nullptr;
	ScriptInstance::remove_suspended_call(suspended);
	Variant ret = f->call(nullptr, nullptr, 0, r_error, &state);
	state.result = Variant();
	state.clear_stack();
	state.self = Variant();
	state.script_ref = Ref<Reference>();
	return ret;
}

Variant KXFunctionState::resume(const Variant &p_arg) {
	ERR_FAIL_COND_V(!function, Variant());
	if (!_can_resume())
		return Variant();
	// Held for the call, as a signal's resumption holds it: the resumed
	// function may let go of the last handle to this state. A count taken
	// and given back as a handle's copy would (no handle's own set-up).
	const bool held = is_referenced();
	if (held)
		_reference_copy();
	state.result = p_arg;
	Variant::CallError err;
	Variant ret = _resume(err);
	if (held && unreference())
		memdelete(this);
	return ret;
}

Variant KXFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	ERR_FAIL_COND_V(!function, Variant());
	if (p_argcount == 0) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 1;
		return Variant();
	}
	Variant arg;
	if (p_argcount == 2) {
		arg = *p_args[0];
	} else if (p_argcount > 2) {
		Array extra_args;
		for (int i = 0; i < p_argcount - 1; i++)
			extra_args.push_back(*p_args[i]);
		arg = extra_args;
	}
	Ref<KXFunctionState> self = *p_args[p_argcount - 1];
	if (self.is_null()) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = p_argcount - 1;
		r_error.expected = Variant::OBJECT;
		return Variant();
	}
	if (!_can_resume())
		return Variant();
	state.result = arg;
	return _resume(r_error);
}

KXFunctionState::KXFunctionState() {
	suspended.state = this;
	suspended.drop = &KXFunctionState::_dropped;
}

KXFunctionState::~KXFunctionState() {
	// A pending state's values die with it; none of its code runs.
	ScriptInstance::remove_suspended_call(suspended);
	state.clear_stack();
}
