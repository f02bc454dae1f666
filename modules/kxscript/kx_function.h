/* KXFunction: one compiled function of a KX class, its bytecode and the tables
 * the code indexes (constants, names, default-argument entry points), with
 * the scope records the debugger reads. The pointer and count pairs mirror
 * the vectors once the compiler is done with them; the word layout of every
 * instruction and the address encoding are fixed here and nowhere else. */
#ifndef KX_FUNCTION_H
#define KX_FUNCTION_H

#include <atomic>
#include <cstdint>

#include "core/list.h"
#include "core/pair.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "core/vector.h"

class KXScript;
class KXInstance;
class KXFunction;
class KXFunctionState;

/* One row of the opcode table: the opcode's name, its fixed words (the
 * opcode word included) and, for an instruction with a count, the word that
 * holds it and the words each counted item adds. fuses_next: the VM's step
 * for it may also run the instruction after it (a comparison and the jump
 * that tests it, an arithmetic result and the assignment that copies it). */
struct KXOpcodeInfo {
	const char *name;
	int8_t fixed;
	int8_t count_at; // 0: the size is the fixed words
	int8_t per_item;
	bool fuses_next;
};

/* What one site of a function found for the receivers of one script (the
 * method a call by name reaches, the member slot a named get or set uses),
 * good while the scripts' method version (KXScript::method_version) is the
 * one it was found under. Every thread that runs the function reads and
 * writes it: an odd sequence count marks a writer in the middle, a changed
 * one a write that overlapped the read, and either sends the reader to the
 * lookup. */
template <class T, class K = const KXScript *>
struct KXSiteCache {
	int32_t ip = -1; // the instruction's position; -1: a free entry
	std::atomic<uint32_t> seq{ 0 };
	std::atomic<uint64_t> version{ 0 }; // 0: nothing cached yet
	std::atomic<K> script{ nullptr };
	std::atomic<T> found{ T() };

	_FORCE_INLINE_ bool lookup(K p_script, uint64_t p_version, T &r_found) const {
		const uint32_t before = seq.load(std::memory_order_acquire);
		if (before & 1)
			return false;
		// Acquire loads: the second count is read after them.
		if (version.load(std::memory_order_acquire) != p_version || script.load(std::memory_order_acquire) != p_script)
			return false;
		const T value = found.load(std::memory_order_acquire);
		if (seq.load(std::memory_order_relaxed) != before)
			return false;
		r_found = value;
		return true;
	}
	/* Skipped when another writer holds the entry: it is only a cache. */
	void store(K p_script, uint64_t p_version, T p_found) {
		uint32_t current = seq.load(std::memory_order_relaxed);
		if ((current & 1) || !seq.compare_exchange_strong(current, current + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
			return;
		version.store(p_version, std::memory_order_release);
		script.store(p_script, std::memory_order_release);
		found.store(p_found, std::memory_order_release);
		seq.store(current + 2, std::memory_order_release);
	}
};

/* A call by name's method; and the bound method the receiver's class gave
 * when its KX script had none, keyed by the class's record (a class's
 * methods are all bound before its first object exists). */
struct KXCallSiteCache : KXSiteCache<KXFunction *> {
	KXSiteCache<MethodBind *, const ObjectTypeRecord *> bound;
};
/* A named get or set's member slot; -1: that script's receivers take the
 * general path. The compiler raises the method version while it rebuilds a
 * class's members. */
using KXMemberSiteCache = KXSiteCache<int32_t>;

/* One function's caches of one kind of site, hashed by position; made by
 * seal for the instructions p_wanted picks. */
template <class Entry>
struct KXSiteTable {
	Entry *entries = nullptr;
	uint32_t mask = 0;
	uint32_t shift = 0;

	void build(const int32_t *p_code, int p_size, bool (*p_wanted)(int32_t p_opcode));
	_FORCE_INLINE_ Entry *at(int p_ip) const {
		if (unlikely(!entries))
			return nullptr;
		for (uint32_t slot = (uint32_t(p_ip) * 0x9E3779B1u) >> shift;; slot = (slot + 1) & mask) {
			if (likely(entries[slot].ip == p_ip))
				return &entries[slot];
			if (entries[slot].ip < 0)
				return nullptr;
		}
	}
	KXSiteTable() = default;
	KXSiteTable(const KXSiteTable &) = delete;
	KXSiteTable &operator=(const KXSiteTable &) = delete;
	~KXSiteTable() {
		if (entries)
			memdelete_arr(entries);
	}
};

class KXFunction {
public:
	enum Opcode {
		OPCODE_OPERATOR,
		OPCODE_EXTENDS_TEST,
		OPCODE_SET,
		OPCODE_GET,
		OPCODE_SET_NAMED,
		OPCODE_GET_NAMED,
		OPCODE_ASSIGN,
		OPCODE_ASSIGN_TRUE,
		OPCODE_ASSIGN_FALSE,
		OPCODE_CONSTRUCT,
		OPCODE_CONSTRUCT_ARRAY, // 10
		OPCODE_CONSTRUCT_DICTIONARY,
		OPCODE_CALL,
		OPCODE_CALL_RETURN,
		OPCODE_CALL_BUILT_IN,
		OPCODE_CALL_SELF,
		OPCODE_CALL_SELF_BASE,
		OPCODE_YIELD,
		OPCODE_YIELD_SIGNAL,
		OPCODE_YIELD_RESUME,
		OPCODE_JUMP, // 20
		OPCODE_JUMP_IF,
		OPCODE_JUMP_IF_NOT,
		OPCODE_JUMP_TO_DEF_ARGUMENT,
		OPCODE_RETURN,
		OPCODE_ITERATE_BEGIN,
		OPCODE_ITERATE,
		OPCODE_ASSERT,
		OPCODE_BREAKPOINT,
		OPCODE_LINE,
		OPCODE_END, // 30
		OPCODE_MAX // 31: any value from here on in opcode position is illegal
	};

	/* The opcode table, in opcode order: what the instruction sizes, the
	 * VM's steps, the compiler's check of its code and the disassembly read. */
	static constexpr KXOpcodeInfo OPCODE_INFO[OPCODE_MAX] = {
		{ "OPERATOR", 5, 0, 0, true }, // operator, a, b, dst
		{ "EXTENDS_TEST", 4, 0, 0, false }, // a, b, dst
		{ "SET", 4, 0, 0, false }, // base, index, value
		{ "GET", 4, 0, 0, false }, // base, index, dst
		{ "SET_NAMED", 4, 0, 0, false }, // base, name, value
		{ "GET_NAMED", 4, 0, 0, false }, // base, name, dst
		{ "ASSIGN", 3, 0, 0, false }, // dst, src
		{ "ASSIGN_TRUE", 2, 0, 0, false }, // dst
		{ "ASSIGN_FALSE", 2, 0, 0, false }, // dst
		{ "CONSTRUCT", 4, 2, 1, false }, // type, argc, args, dst
		{ "CONSTRUCT_ARRAY", 3, 1, 1, false }, // count, elements, dst
		{ "CONSTRUCT_DICTIONARY", 3, 1, 2, false }, // count, pairs, dst
		{ "CALL", 5, 1, 1, false }, // argc, base, name, args, one further word
		{ "CALL_RETURN", 5, 1, 1, false }, // argc, base, name, args, dst
		{ "CALL_BUILT_IN", 4, 2, 1, false }, // function id, argc, args, dst
		{ "CALL_SELF", 1, 0, 0, false },
		{ "CALL_SELF_BASE", 4, 2, 1, false }, // name, argc, args, dst
		{ "YIELD", 1, 0, 0, false },
		{ "YIELD_SIGNAL", 3, 0, 0, false }, // object, signal
		{ "YIELD_RESUME", 2, 0, 0, false }, // dst
		{ "JUMP", 2, 0, 0, false }, // target
		{ "JUMP_IF", 3, 0, 0, false }, // test, target
		{ "JUMP_IF_NOT", 3, 0, 0, false }, // test, target
		{ "JUMP_TO_DEF_ARGUMENT", 1, 0, 0, false },
		{ "RETURN", 2, 0, 0, false }, // value
		{ "ITERATE_BEGIN", 5, 0, 0, false }, // counter, container, exit target, iterator
		{ "ITERATE", 5, 0, 0, false }, // counter, container, exit target, iterator
		{ "ASSERT", 2, 0, 0, false }, // test
		{ "BREAKPOINT", 1, 0, 0, false },
		{ "LINE", 2, 0, 0, false }, // line
		{ "END", 1, 0, 0, false },
	};
	/* The words of an instruction of p_opcode with p_count counted items. */
	static constexpr int get_opcode_words(Opcode p_opcode, int p_count = 0) {
		return OPCODE_INFO[p_opcode].fixed + p_count * OPCODE_INFO[p_opcode].per_item;
	}

	/* An operand address: type in the top 8 bits, index in the low 24. */
	enum Address {
		ADDR_BITS = 24,
		ADDR_MASK = (1 << ADDR_BITS) - 1,
		ADDR_TYPE_SELF = 0,
		ADDR_TYPE_CLASS = 1,
		ADDR_TYPE_MEMBER = 2,
		ADDR_TYPE_CLASS_CONSTANT = 3,
		ADDR_TYPE_LOCAL_CONSTANT = 4,
		ADDR_TYPE_STACK = 5,
		ADDR_TYPE_STACK_VARIABLE = 6,
		ADDR_TYPE_GLOBAL = 7,
		ADDR_TYPE_NIL = 8,
		ADDR_TYPE_MAX = 9 // 9 and above, and every negative type, are invalid
	};

	/* One scope event of a local variable, in code order. */
	struct StackDebug {
		int line = 0;
		int pos = 0;
		bool added = false;
		StringName identifier;
	};

	_FORCE_INLINE_ static int32_t make_address(int p_type, int p_index) { return int32_t((uint32_t(p_type) << ADDR_BITS) | (uint32_t(p_index) & ADDR_MASK)); }
	// Arithmetic shift: a word with its top bit set has a negative type.
	_FORCE_INLINE_ static int get_address_type(int32_t p_address) { return p_address >> ADDR_BITS; }
	_FORCE_INLINE_ static int get_address_index(int32_t p_address) { return p_address & ADDR_MASK; }
	_FORCE_INLINE_ static bool is_address_type_valid(int p_type) { return p_type >= 0 && p_type < ADDR_TYPE_MAX; }

	/* Words taken by the instruction at p_code[0], of which p_available words
	 * are readable; -1 for an illegal opcode, a negative count or an
	 * instruction that runs past the available words. */
	static int get_instruction_size(const int32_t *p_code, int p_available);

	/* A suspended activation. It owns its stack values: they are moved in at
	 * the yield, and the resumed activation runs in them. The counted script
	 * reference and the serials tell whether the code and the instance it
	 * ran on are still the ones it came from. */
	struct CallState {
		uint32_t instance_id = 0;
		uint32_t script_id = 0;
		KXInstance *instance = nullptr;
		Variant *stack = nullptr; // stack_size values, owned
		int stack_size = 0;
		Variant self;
		uint32_t alloca_size = 0;
		KXScript *_class = nullptr;
		int ip = 0;
		int line = 0;
		int defarg = 0;
		Variant result;

		Ref<Reference> script_ref; // the function's script, held while pending
		uint64_t compile_serial = 0;
		uint64_t instance_serial = 0;

		void clear_stack();
		CallState() {}
		CallState(const CallState &) = delete;
		CallState &operator=(const CallState &) = delete;
		~CallState() { clear_stack(); }
	};

	/* Runs one activation: fresh with p_state null, else the continuation of
	 * the suspended call, with the object it runs on busy (ObjectBusy) as a
	 * call by name marks it. Only argument-count failures reach r_err;
	 * runtime errors are reported and leave the current result. */
	Variant call(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state = nullptr);
	/* Frees the emptied value array the calling thread keeps for its next
	 * yield, if any. */
	static void release_parked_stack();
	/* Whether a KX activation runs on the calling thread. */
	static bool is_call_running();
	/* Made just before a call() on the calling thread: stopped() then tells
	 * whether the activation that call ran stopped on a runtime error, its
	 * result not the function's (an activation it ran in turn that stopped
	 * does not count). */
	class StopWatch {
		int depth;

	public:
		StopWatch();
		bool stopped() const;
	};

private:
	friend class KXCompiler;
	friend class KXFunctionState;

	/* call, with the self value of a call made by KX code: p_self, when
	 * given, is a value of the kind the activation would make for its owner;
	 * it is borrowed when p_borrow_self (the caller's own self, which lives
	 * longer than the call), else copied. */
	Variant _call(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, CallState *p_state, Variant *p_self, bool p_borrow_self);
	/* _call with a state, into r_ret (a NIL value): the depth and stack-room
	 * checks, the call area, then the rest of the activation with its object
	 * busy. Kept out of line, so that the _call that call inlines stays
	 * small for the fresh calls. */
	_NO_INLINE_ void _call_resumed(KXInstance *p_instance, Variant::CallError &r_err, CallState *p_state, Variant &r_ret);
	/* _call without a state, into r_ret (a NIL value): the argument count,
	 * depth and stack-room checks, then the activation. Inlined at the VM's
	 * own calls. */
	_FORCE_INLINE_ void _call_fresh(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err, Variant *p_self, bool p_borrow_self, Variant &r_ret);
	/* Runs the loop: over the state's values when p_state is given (p_stack
	 * and p_call_args laid out by the caller), else over a frame it lays out
	 * itself from the p_argcount arguments p_args. The result goes to
	 * r_result, a NIL value the caller returns (written once). */
	void _run(KXInstance *p_instance, const Variant **p_args, int p_argcount, Variant *p_stack, const Variant **p_call_args, int p_defarg, CallState *p_state, Variant *p_self, bool p_borrow_self, Variant &r_result);
	/* Whether a self value that holds a count (p_counted) or not is the value
	 * an activation makes for p_target's owner: a counted one exactly when
	 * the owner is a reference already held by a handle. */
	static bool _self_fits(bool p_counted, const KXInstance *p_target);
	/* The line of the statement whose code holds p_ip; p_current where the
	 * function has no line table or the code precedes its first entry. */
	int _line_at(int p_ip, int p_current) const;
	/* The value slot an address word names; null, with r_error set or the
	 * failure reported, when it names none. */
	Variant *_get_variant(int p_address, KXInstance *p_instance, KXScript *p_class, Variant &r_self, Variant *p_stack, String &r_error) const;
	/* The method p_name of p_script's receivers for a call through its
	 * site's cache p_site (null: none): what p_script->find_function gives. */
	_FORCE_INLINE_ KXFunction *_find_method(KXCallSiteCache *p_site, const KXScript *p_script, const StringName &p_name);
	KXFunction *_find_method_and_cache(KXCallSiteCache *p_site, const KXScript *p_script, const StringName &p_name, uint64_t p_version);
	/* ObjectTypeDB::get_method_of(p_object, p_name) through the site's cache. */
	static _FORCE_INLINE_ MethodBind *_bound_method(KXCallSiteCache *p_site, const Object *p_object, const StringName &p_name);
	/* The cache of the call instruction at p_ip; null if it has none. */
	/* The cache of the call at p_ip, whose dispatch word is p_qword: the
	 * slot the word carries (14 bits above the opcode byte), else the
	 * table's own lookup. */
	_FORCE_INLINE_ KXCallSiteCache *_call_site_for(int p_ip, int32_t p_qword) const {
		const uint32_t slot = (uint32_t(p_qword) >> 8) & 0x3fffu;
		return slot ? &_call_sites.entries[slot - 1] : _call_sites.at(p_ip);
	}
	/* A runtime error of this function: to the debugger, else printed. */
	void _report_error(KXInstance *p_instance, KXScript *p_class, int p_line, const String &p_text) const;

	StringName source;
	Variant nil;
	Variant *_constants_ptr = nullptr;
	int32_t _constant_count = 0;
	StringName *_global_names_ptr = nullptr;
	int32_t _global_names_count = 0;
	int32_t *_default_arg_ptr = nullptr;
	int32_t _default_arg_count = 0;
	int32_t *_code_ptr = nullptr;
	int32_t _code_size = 0;
	int32_t _argument_count = 0;
	int32_t _stack_size = 0;
	int32_t _call_size = 0;
	// The frame's bytes, sized once with the counts: the values, then the
	// call area; in 64 bits, so no size wraps.
	uint64_t _frame_value_bytes = 0;
	uint64_t _frame_bytes = 0;
	int32_t _initial_line = 0;
	const int32_t *_line_ptr = nullptr; // (code position, line) pairs, by position
	int32_t _line_count = 0; // pairs
	bool _static = false;
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	KXScript *_script = nullptr; // not owned
	// The calls by name, hashed by position (open addressing, at most half
	// full, so a probe ends at a free entry); made by seal.
	KXSiteTable<KXCallSiteCache> _call_sites; // the calls by name, made by seal
	KXSiteTable<KXMemberSiteCache> _member_sites; // the named gets and sets
	// The stream the VM dispatches on, one word per code word, made by seal.
	// At an instruction's start: its opcode in the low byte, or a form of it
	// specialised for the operand types it last saw, which the VM rewrites
	// as it runs (the code itself stays as compiled: operands, errors, the
	// debugger and the instruction sizes read that); above the byte, for a
	// call by name, its cache entry's slot plus one. Elsewhere: a word that
	// sends the VM to the compiled code's own word.
	std::atomic<int32_t> *_quick = nullptr;
	void _make_quick();

	StringName name;
	Vector<Variant> constants;
	Vector<StringName> global_names;
	Vector<int32_t> default_arguments;
	Vector<int32_t> code;
	Vector<int32_t> line_table;
	List<StackDebug> stack_debug;

public:
	_FORCE_INLINE_ const int32_t *get_code() const { return _code_ptr; }
	_FORCE_INLINE_ int get_code_size() const { return _code_size; }

	Variant get_constant(int p_idx) const;
	_FORCE_INLINE_ int get_constant_count() const { return _constant_count; }
	_FORCE_INLINE_ int get_global_names_count() const { return _global_names_count; }
	StringName get_global_name(int p_idx) const;
	/* The table's size: N + 1 for N defaulted arguments, 0 without any. */
	int get_default_argument_count() const;
	/* N itself, the most arguments a call may leave out. */
	_FORCE_INLINE_ int get_defaulted_argument_count() const { return _default_arg_count; }
	int get_default_argument_addr(int p_arg) const;

	_FORCE_INLINE_ StringName get_name() const { return name; }
	_FORCE_INLINE_ StringName get_source() const { return source; }
	_FORCE_INLINE_ KXScript *get_script() const { return _script; }
	_FORCE_INLINE_ int get_max_stack_size() const { return _stack_size; }
	_FORCE_INLINE_ int get_call_size() const { return _call_size; }
	_FORCE_INLINE_ int get_argument_count() const { return _argument_count; }
	_FORCE_INLINE_ int get_initial_line() const { return _initial_line; }
	_FORCE_INLINE_ bool is_static() const { return _static; }
	_FORCE_INLINE_ ScriptInstance::RPCMode get_rpc_mode() const { return rpc_mode; }
	_FORCE_INLINE_ const Variant &get_nil() const { return nil; }
	_FORCE_INLINE_ const List<StackDebug> &get_stack_debug() const { return stack_debug; }

	/* Appends the locals in scope at p_line with their slots, first declared
	 * first; a name declared again in an inner block reports its inner slot
	 * in the place of the outer declaration. */
	void debug_get_stack_member_state(int p_line, List<Pair<StringName, int>> *r_stackvars) const;

	/* The compiler's side: the tables are filled, then sealed, which takes the
	 * pointer and count copies the virtual machine reads. */
	void set_name(const StringName &p_name) { name = p_name; }
	void set_source(const StringName &p_source) { source = p_source; }
	void set_script(KXScript *p_script) { _script = p_script; }
	void set_frame(int p_argument_count, int p_stack_size, int p_call_size);
	void set_initial_line(int p_line) { _initial_line = p_line; }
	void set_static(bool p_static) { _static = p_static; }
	void set_rpc_mode(ScriptInstance::RPCMode p_mode) { rpc_mode = p_mode; }
	void set_constants(const Vector<Variant> &p_constants) { constants = p_constants; }
	void set_global_names(const Vector<StringName> &p_names) { global_names = p_names; }
	void set_default_arguments(const Vector<int32_t> &p_table) { default_arguments = p_table; }
	void set_code(const Vector<int32_t> &p_code) { code = p_code; }
	/* For each statement that starts code: its first code position and its
	 * line, positions rising; what runtime errors name as their line. */
	void set_line_table(const Vector<int32_t> &p_table) { line_table = p_table; }
	void add_stack_debug(const StackDebug &p_record) { stack_debug.push_back(p_record); }
	void seal();

	KXFunction();
	~KXFunction();
	KXFunction(const KXFunction &) = delete;
	KXFunction &operator=(const KXFunction &) = delete;
};

/* What a yield hands back: resumed once, by resume or by the signal it was
 * connected to, then spent. Each thread keeps a few spent states (their last
 * handle gone, nothing set on them a new state lacks) and hands them out
 * again with fresh ids instead of allocating one per yield; the rest are
 * freed as usual. */
class KXFunctionState : public Reference {
	OBJ_TYPE(KXFunctionState, Reference);
	friend class KXFunction;

	KXFunction *function = nullptr;
	KXFunction::CallState state;
	StringName function_name;
	ScriptSuspendedCall suspended; // on the instance's list while pending

	/* False, with the error reported, when the saved code or instance is no
	 * longer the one the call was suspended in. */
	bool _can_resume();
	/* The instance went while the state waited (ScriptSuspendedCall). */
	static void _dropped(Reference *p_state);
	Variant _resume(Variant::CallError &r_error);
	/* Lets go of the call's values in the order the destructor would. */
	void _release_values();

protected:
	static void _bind_methods();
	void _notification(int p_what);

public:
	bool is_valid() const { return function != nullptr; }
	Variant resume(const Variant &p_arg = Variant());
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	/* A new state: a spent one of the calling thread's, revived, or a
	 * fresh allocation. */
	static KXFunctionState *make();
	/* Frees the spent states the calling thread keeps. */
	static void release_pool();

	KXFunctionState();
	virtual ~KXFunctionState() override;
};

#endif // KX_FUNCTION_H
