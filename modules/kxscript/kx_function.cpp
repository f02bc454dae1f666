/* The compiled function: its table reads with their range reports, the word
 * count of each instruction and the debugger's view of the locals in scope. */
#include "modules/kxscript/kx_function.h"

#include "core/error_macros.h"
#include "core/map.h"
#include "core/sort.h"

int KXFunction::get_instruction_size(const int32_t *p_code, int p_available) {
	if (p_available < 1)
		return -1;
	// Counted instructions: the word holding the count, the fixed words and
	// the words each counted operand takes.
	int count_at = 0;
	int fixed = 0;
	int per_item = 1;
	switch (p_code[0]) {
		case OPCODE_OPERATOR:
		case OPCODE_ITERATE_BEGIN:
		case OPCODE_ITERATE:
			return p_available >= 5 ? 5 : -1;
		case OPCODE_EXTENDS_TEST:
		case OPCODE_SET:
		case OPCODE_GET:
		case OPCODE_SET_NAMED:
		case OPCODE_GET_NAMED:
			return p_available >= 4 ? 4 : -1;
		case OPCODE_ASSIGN:
		case OPCODE_YIELD_SIGNAL:
		case OPCODE_JUMP_IF:
		case OPCODE_JUMP_IF_NOT:
			return p_available >= 3 ? 3 : -1;
		case OPCODE_ASSIGN_TRUE:
		case OPCODE_ASSIGN_FALSE:
		case OPCODE_YIELD_RESUME:
		case OPCODE_JUMP:
		case OPCODE_RETURN:
		case OPCODE_ASSERT:
		case OPCODE_LINE:
			return p_available >= 2 ? 2 : -1;
		case OPCODE_CALL_SELF:
		case OPCODE_YIELD:
		case OPCODE_JUMP_TO_DEF_ARGUMENT:
		case OPCODE_BREAKPOINT:
		case OPCODE_END:
			return 1;
		case OPCODE_CONSTRUCT: // type, argc, args, dst
		case OPCODE_CALL_BUILT_IN: // function id, argc, args, dst
		case OPCODE_CALL_SELF_BASE: // name, argc, args, dst
			count_at = 2;
			fixed = 4;
			break;
		case OPCODE_CONSTRUCT_ARRAY: // count, elements, dst
			count_at = 1;
			fixed = 3;
			break;
		case OPCODE_CONSTRUCT_DICTIONARY: // count, pairs, dst
			count_at = 1;
			fixed = 3;
			per_item = 2;
			break;
		case OPCODE_CALL: // argc, base, name, args, one further word
		case OPCODE_CALL_RETURN: // argc, base, name, args, dst
			count_at = 1;
			fixed = 5;
			break;
		default:
			return -1;
	}
	if (p_available <= count_at)
		return -1;
	const int64_t count = p_code[count_at];
	if (count < 0)
		return -1;
	const int64_t size = fixed + count * per_item;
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
}

KXFunction::KXFunction()
    : name("<anonymous>") {
}
