/* KXParser: KX tokens to the syntax tree. Every node is made by alloc_node
 * in the parser's node memory and freed only by clear, so nodes point at each
 * other freely and a sub-tree abandoned on an error or replaced by folding
 * stays valid until then. Only the first error of a parse is kept, with its line
 * and column; nesting is bounded by KXNestingGuard so that no input can
 * exhaust the native stack. */
#ifndef KX_PARSER_H
#define KX_PARSER_H

#include <cstring>
#include <type_traits>

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/script_language.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_nesting_guard.h"
#include "modules/kxscript/kx_tokenizer.h"

class KXParser {
public:
	/* Nodes have no virtual table and no link: clear walks the node memory,
	 * where nodes lie one after another, and destroys each by its type. A
	 * node's own fields start in the base's tail padding. */
	struct Node {
		enum Type : uint8_t {
			TYPE_CLASS,
			TYPE_FUNCTION,
			TYPE_BUILT_IN_FUNCTION,
			TYPE_BLOCK,
			TYPE_IDENTIFIER,
			TYPE_TYPE,
			TYPE_CONSTANT,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_SELF,
			TYPE_OPERATOR, // 10
			TYPE_CONTROL_FLOW,
			TYPE_LOCAL_VAR,
			TYPE_ASSERT,
			TYPE_BREAKPOINT,
			TYPE_NEWLINE,
		};

		static_assert(TYPE_OPERATOR == 10 && TYPE_NEWLINE == 15, "node type numbers are fixed");

		int32_t line = 0;
		int32_t column = 0;
		Type type;

		explicit Node(Type p_type)
		    : type(p_type) {}
	};

	struct FunctionNode;
	struct BlockNode;

	/* A block's list of statements, read as a List is read forwards (front,
	 * back, empty, and each element's get and next; no count is kept). Its
	 * elements are placed in the parser's node memory beside the nodes and
	 * freed with them, so the list owns nothing and frees nothing itself;
	 * only the parser appends to it. */
	template <class T>
	class NodeList {
	public:
		class Element {
			friend class NodeList;
			T value;
			Element *next_element = nullptr;

		public:
			_FORCE_INLINE_ const T &get() const { return value; }
			_FORCE_INLINE_ T &get() { return value; }
			_FORCE_INLINE_ const Element *next() const { return next_element; }
			_FORCE_INLINE_ Element *next() { return next_element; }

			explicit Element(const T &p_value)
			    : value(p_value) {}
		};

	private:
		Element *first = nullptr;
		Element *last = nullptr;

	public:
		_FORCE_INLINE_ const Element *front() const { return first; }
		_FORCE_INLINE_ Element *front() { return first; }
		_FORCE_INLINE_ const Element *back() const { return last; }
		_FORCE_INLINE_ Element *back() { return last; }
		_FORCE_INLINE_ bool empty() const { return first == nullptr; }

		/* p_element, made in the node memory, becomes the last element. */
		_FORCE_INLINE_ void _link_back(Element *p_element) {
			if (last)
				last->next_element = p_element;
			else
				first = p_element;
			last = p_element;
		}

		NodeList() {}
		NodeList(const NodeList &) = delete;
		NodeList &operator=(const NodeList &) = delete;
	};

	struct ClassNode : public Node {
		struct Member {
			PropertyInfo export_info;
			StringName identifier;
			StringName setter;
			StringName getter;
			int32_t line = 0;
			Node *expression = nullptr;
			ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
		};
		struct Constant {
			StringName identifier;
			Node *expression = nullptr;
			bool enumeration = false; // a named enumeration's dictionary of its values
		};
		struct Signal {
			StringName name;
			Vector<StringName> arguments;
		};

		bool tool = false;
		bool extends_used = false;
		int32_t end_line = -1;
		StringName name;
		StringName extends_path;
		Vector<StringName> extends_class;
		Vector<ClassNode *> inner_classes;
		Vector<Member> members;
		Vector<Constant> constant_expressions;
		Vector<FunctionNode *> functions;
		Vector<FunctionNode *> static_functions;
		Vector<Signal> signals;
		BlockNode *initializer = nullptr;
		BlockNode *ready_initializer = nullptr;
		ClassNode *outer_class = nullptr;

		ClassNode()
		    : Node(TYPE_CLASS) {}
	};

	struct FunctionNode : public Node {
		bool is_static = false;
		ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
		StringName name;
		Vector<StringName> arguments;
		Vector<Node *> default_values; // OP_ASSIGN nodes: [0] the parameter, [1] its default
		BlockNode *body = nullptr;

		FunctionNode()
		    : Node(TYPE_FUNCTION) {}
	};

	/* A block holds only what its readers walk (40 bytes): a script has a
	 * block for every two statements or so, and every byte kept in each is
	 * touched memory. A nested block is reached through the statement that
	 * owns it, the class through the function or class being read. */
	struct BlockNode : public Node {
		/* A local variable, with the line of the token after its name. */
		struct Variable {
			StringName name;
			int32_t line = 0;
		};

		int32_t end_line = -1;
		NodeList<Node *> statements;
		Vector<Variable> variables; // in the order they are declared

		BlockNode()
		    : Node(TYPE_BLOCK) {}
	};

	struct TypeNode : public Node {
		Variant::Type variant_type = Variant::NIL;

		TypeNode()
		    : Node(TYPE_TYPE) {}
	};

	struct BuiltInFunctionNode : public Node {
		KXFunctions::Function function = KXFunctions::FUNC_SIN;

		BuiltInFunctionNode()
		    : Node(TYPE_BUILT_IN_FUNCTION) {}
	};

	struct IdentifierNode : public Node {
		StringName name;

		IdentifierNode()
		    : Node(TYPE_IDENTIFIER) {}
	};

	struct LocalVarNode : public Node {
		StringName name;
		Node *assign = nullptr;

		LocalVarNode()
		    : Node(TYPE_LOCAL_VAR) {}
	};

	struct ConstantNode : public Node {
		Variant value;

		ConstantNode()
		    : Node(TYPE_CONSTANT) {}
	};

	struct ArrayNode : public Node {
		Vector<Node *> elements;

		ArrayNode()
		    : Node(TYPE_ARRAY) {}
	};

	struct DictionaryNode : public Node {
		struct Pair {
			Node *key = nullptr;
			Node *value = nullptr;
		};
		Vector<Pair> elements;

		DictionaryNode()
		    : Node(TYPE_DICTIONARY) {}
	};

	struct SelfNode : public Node {
		SelfNode()
		    : Node(TYPE_SELF) {}
	};

	/* The operands of an operator node, or the expressions of a control-flow
	 * node, in order, read as a Vector is. The first INLINE_CAPACITY live in
	 * the node itself, so that an operator, a short call or a loop header
	 * costs no allocation of its own; a longer list moves to the engine
	 * allocator. The list asks only 4-byte alignment, so that its count fills
	 * the tail of the node's header (an operator is 48 bytes, not 56): the
	 * inline slots are words, each pointer read and written whole with
	 * memcpy. The list never shrinks, so it is inline exactly while count is
	 * at most INLINE_CAPACITY. */
	template <int INLINE_CAPACITY>
	class OperandList {
		enum {
			WORDS = INLINE_CAPACITY * sizeof(Node *) / sizeof(uint32_t),
		};
		static_assert(INLINE_CAPACITY >= 2, "a grown list's address and capacity take the first slots");
		int32_t count = 0;
		// Inline: the slots. Outgrown: the heap list's address, then its capacity.
		uint32_t words[WORDS];

		_FORCE_INLINE_ bool _is_inline() const { return likely(count <= INLINE_CAPACITY); }
		_FORCE_INLINE_ Node **_heap() const {
			Node **heap;
			memcpy(&heap, words, sizeof(heap));
			return heap;
		}
		_FORCE_INLINE_ int32_t _heap_capacity() const { return (int32_t)words[sizeof(Node **) / sizeof(uint32_t)]; }
		_FORCE_INLINE_ Node *_get(int p_index) const {
			if (!_is_inline())
				return _heap()[p_index];
			Node *node;
			memcpy(&node, &words[p_index * (sizeof(Node *) / sizeof(uint32_t))], sizeof(node));
			return node;
		}
		_FORCE_INLINE_ void _set(int p_index, Node *p_node) {
			if (!_is_inline())
				_heap()[p_index] = p_node;
			else
				memcpy(&words[p_index * (sizeof(Node *) / sizeof(uint32_t))], &p_node, sizeof(p_node));
		}

	public:
		_FORCE_INLINE_ int size() const { return count; }
		_FORCE_INLINE_ bool empty() const { return count == 0; }
		_FORCE_INLINE_ Node *operator[](int p_index) const {
			ERR_FAIL_INDEX_V(p_index, count, nullptr);
			return _get(p_index);
		}
		_FORCE_INLINE_ Node *get(int p_index) const { return operator[](p_index); }
		_FORCE_INLINE_ void set(int p_index, Node *p_node) {
			ERR_FAIL_INDEX(p_index, count);
			_set(p_index, p_node);
		}
		/* True on failure, as Vector's. */
		_FORCE_INLINE_ bool push_back(Node *p_node) {
			if (unlikely(count >= INLINE_CAPACITY) && (count == INLINE_CAPACITY || count == _heap_capacity()) && !_grow())
				return true;
			count++;
			_set(count - 1, p_node);
			return false;
		}
		bool _grow();
		/* An operator's operands, which fit in its node. */
		void set_operands(Node *p_a, Node *p_b, Node *p_c = nullptr) {
			push_back(p_a);
			push_back(p_b);
			if (p_c)
				push_back(p_c);
		}

		OperandList() {}
		OperandList(const OperandList &) = delete;
		OperandList &operator=(const OperandList &) = delete;
		~OperandList();
	};
	// Four make an operator, a call with two arguments or a conditional.
	typedef OperandList<4> Operands;
	static_assert(alignof(Operands) == alignof(int32_t), "an operand list packs into the node header's tail");

	struct OperatorNode : public Node {
		/* The tree's own numbering; the compiler maps it to Variant's. */
		enum Operator : uint8_t {
			OP_CALL,
			OP_PARENT_CALL,
			OP_YIELD,
			OP_EXTENDS,
			OP_INDEX,
			OP_INDEX_NAMED,
			OP_NEG,
			OP_POS,
			OP_NOT,
			OP_BIT_INVERT,
			// 10 to 13: no syntax makes these
			OP_IN = 14,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER, // 19
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD,
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT, // 29
			OP_INIT_ASSIGN,
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB,
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR, // 40
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR,
			OP_BIT_XOR,
			OP_TERNARY_IF,
			OP_TERNARY_ELSE, // only while an expression is being ordered
		};

		static_assert(OP_BIT_INVERT == 9 && OP_IN == 14 && OP_ASSIGN == 31 && OP_TERNARY_ELSE == 46, "operator numbers are fixed");

		Operator op = OP_CALL;
		Operands arguments;

		OperatorNode()
		    : Node(TYPE_OPERATOR) {}
	};

	struct ControlFlowNode : public Node {
		enum Kind : uint8_t {
			CF_IF,
			CF_FOR,
			CF_WHILE,
			// 3: no syntax makes this
			CF_BREAK = 4,
			CF_CONTINUE,
			CF_RETURN,
		};

		static_assert(CF_WHILE == 2 && CF_RETURN == 6, "control-flow kinds are fixed");

		Kind kind = CF_IF;
		OperandList<2> arguments; // at most two: the loop variable and the container of a for
		BlockNode *body = nullptr;
		BlockNode *body_else = nullptr;

		ControlFlowNode()
		    : Node(TYPE_CONTROL_FLOW) {}
	};

	struct AssertNode : public Node {
		Node *condition = nullptr;

		AssertNode()
		    : Node(TYPE_ASSERT) {}
	};

	struct BreakpointNode : public Node {
		BreakpointNode()
		    : Node(TYPE_BREAKPOINT) {}
	};

	struct NewLineNode : public Node {
		NewLineNode()
		    : Node(TYPE_NEWLINE) {}
	};

	static_assert(std::is_trivially_destructible<TypeNode>::value && std::is_trivially_destructible<BuiltInFunctionNode>::value && std::is_trivially_destructible<SelfNode>::value && std::is_trivially_destructible<AssertNode>::value && std::is_trivially_destructible<BreakpointNode>::value && std::is_trivially_destructible<NewLineNode>::value, "the node types clear skips");

	enum CompletionType : int32_t {
		COMPLETION_NONE,
		COMPLETION_BUILT_IN_TYPE_CONSTANT,
		COMPLETION_FUNCTION,
		COMPLETION_IDENTIFIER,
		COMPLETION_PARENT_FUNCTION,
		COMPLETION_METHOD,
		COMPLETION_CALL_ARGUMENTS,
		COMPLETION_INDEX,
		COMPLETION_FUNCTION_DECLARATION,
		COMPLETION_YIELD,
	};

	/* Where an expression is parsed, for parse_expressions: the flags the
	 * declaration and statement parsers pass, the paths preload resolves
	 * against, and the constants of the class the expression stands in. */
	struct ExpressionContext {
		struct ClassConstant {
			StringName name;
			Variant value;
		};
		bool is_static = false;
		bool reduce_constant = false;
		bool allow_assign = false;
		bool validating = false;
		bool for_completion = false;
		String base_path;
		String self_path;
		Vector<ClassConstant> class_constants;
	};

private:
	/* One entry of an expression's working list: an operand or an operator. */
	struct Expression {
		bool is_op;
		int16_t priority; // an operator's, as the ordering reads it
		union {
			OperatorNode::Operator op;
			Node *node;
		};
	};

	KXTokenizer *tokenizer = nullptr;
	Node *root = nullptr;

	bool validating = false;
	bool for_completion = false;
	int32_t parenthesis_depth = 0;

	bool error_set = false;
	String error;
	int32_t error_line = 0;
	int32_t error_column = 0;

	int32_t pending_newline = -1;
	/* The indentation of each open block, outermost first: indent_levels'
	 * first indent_count entries (the storage only grows). */
	Vector<int32_t> indent_levels;
	int indent_count = 0;

	// The line of each function declared so far, by its class and name: one
	// lookup finds a repeated name, where walking the class's functions made
	// long scripts quadratic to parse.
	struct FunctionKey {
		const ClassNode *owner = nullptr;
		StringName name;
		bool operator==(const FunctionKey &p_other) const { return owner == p_other.owner && name == p_other.name; }
	};
	struct FunctionKeyHasher {
		static _FORCE_INLINE_ uint32_t hash(const FunctionKey &p_key) {
			return hash_djb2_one_32(HashMapHasherDefault::hash(p_key.name), hash_fold_64((uint64_t)(uintptr_t)p_key.owner));
		}
	};
	HashMap<FunctionKey, int, FunctionKeyHasher> function_lines;
	// The same for the constants (an enumeration's name and an unnamed one's
	// values included).
	HashMap<FunctionKey, int, FunctionKeyHasher> constant_lines;

	String base_path;
	String self_path;
	List<String> *noted_preloads = nullptr;

	ClassNode *current_class = nullptr;
	FunctionNode *current_function = nullptr;
	BlockNode *current_block = nullptr;

	CompletionType completion_type = COMPLETION_NONE;
	StringName completion_cursor;
	Variant::Type completion_built_in_constant = Variant::NIL;
	Node *completion_node = nullptr;
	ClassNode *completion_class = nullptr;
	FunctionNode *completion_function = nullptr;
	BlockNode *completion_block = nullptr;
	int32_t completion_line = 0;
	int32_t completion_argument_index = 0;
	bool completion_found = false;
	bool completion_identifier_is_function = false;

	PropertyInfo current_export;
	ScriptInstance::RPCMode rpc_mode = ScriptInstance::RPC_MODE_DISABLED;

	KXNestingGuard nesting;
	/* Set while an expression is parsed once a node is made whose operands
	 * are all constants: only then can folding change anything, since every
	 * fold starts from such a node. */
	bool fold_pending = false;

	/* The working lists of the expressions being parsed, stacked: each call
	 * of _parse_expression uses the entries from the top it found to the
	 * top it leaves, and gives them back when it returns. */
	Vector<Expression> expression_stack;
	Expression *expression_data = nullptr; // expression_stack's entries
	int expression_top = 0;
	// Scratch of the ordering and the folding, reused from one expression
	// to the next (neither phase runs inside another).
	Vector<int> order_links;
	Vector<int> order_queue;
	Vector<Node *> order_operands;
	struct ReduceFrame {
		Node *node;
		int child;
	};
	Vector<ReduceFrame> reduce_stack;

	/* Node memory: objects placed one after another in blocks taken from
	 * the engine allocator, each block's used part ending where its
	 * successor was opened (the newest block's at pos). Nothing is freed
	 * alone. The nodes have an arena of their own that holds nothing else,
	 * so clear can walk it, sizing each node by its type, to run the
	 * destructors before it frees the blocks; list elements, which need no
	 * destructor, go to a second arena. */
	enum {
		NODE_BLOCK_SIZE = 64 * 1024,
		NODE_ALIGN = 8,
	};
	struct NodeBlock {
		NodeBlock *next; // the block opened before this one
		uint8_t *used_end; // set when the next block is opened
	};
	struct NodeArena {
		NodeBlock *blocks = nullptr; // newest first
		uint8_t *pos = nullptr;
		uint8_t *end = nullptr;

		static _FORCE_INLINE_ size_t header_size() { return (sizeof(NodeBlock) + NODE_ALIGN - 1) & ~(size_t)(NODE_ALIGN - 1); }
		void *_take_new_block(size_t p_size);
		_FORCE_INLINE_ void *take(size_t p_size) {
			p_size = (p_size + NODE_ALIGN - 1) & ~(size_t)(NODE_ALIGN - 1);
			if (unlikely((size_t)(end - pos) < p_size))
				return _take_new_block(p_size);
			void *memory = pos;
			pos += p_size;
			return memory;
		}
		/* Frees every block; what lay in them must be destroyed first. */
		void release();
	};
	NodeArena node_memory;
	NodeArena list_memory;

	/* The current token's kind and position, asked of the tokenizer once
	 * per token: every move of the parser goes through _advance. */
	uint64_t token_serial = 1;
	uint64_t kind_serial = 0;
	uint64_t position_serial = 0;
	KXTokenizer::Token current_kind = KXTokenizer::TK_EMPTY;
	int32_t current_line = 0;
	int32_t current_column = 0;

	_FORCE_INLINE_ void _advance(int p_amount = 1) {
		tokenizer->advance(p_amount);
		token_serial++;
	}
	_FORCE_INLINE_ KXTokenizer::Token _token() {
		if (kind_serial != token_serial) {
			current_kind = tokenizer->get_token();
			kind_serial = token_serial;
		}
		return current_kind;
	}
	_FORCE_INLINE_ void _read_position() {
		if (position_serial != token_serial) {
			tokenizer->get_token_position(0, current_line, current_column);
			position_serial = token_serial;
		}
	}
	_FORCE_INLINE_ int _token_line() {
		_read_position();
		return current_line;
	}
	_FORCE_INLINE_ int _token_column() {
		_read_position();
		return current_column;
	}
	void _set_tokenizer(KXTokenizer *p_tokenizer) {
		tokenizer = p_tokenizer;
		token_serial++;
	}

	template <class T, class V>
	_FORCE_INLINE_ void _append(NodeList<T> &p_list, V p_value) {
		typedef typename NodeList<T>::Element E;
		static_assert(alignof(E) <= NODE_ALIGN && std::is_trivially_destructible<E>::value, "a list element lives in node memory");
		p_list._link_back(memnew_placement(list_memory.take(sizeof(E)), E(T(p_value))));
	}

	/* The size alloc_node gave a node of p_type, and its destructor. */
	static _FORCE_INLINE_ size_t _node_size(Node::Type p_type) {
		switch (p_type) {
			case Node::TYPE_CLASS:
				return sizeof(ClassNode);
			case Node::TYPE_FUNCTION:
				return sizeof(FunctionNode);
			case Node::TYPE_BUILT_IN_FUNCTION:
				return sizeof(BuiltInFunctionNode);
			case Node::TYPE_BLOCK:
				return sizeof(BlockNode);
			case Node::TYPE_IDENTIFIER:
				return sizeof(IdentifierNode);
			case Node::TYPE_TYPE:
				return sizeof(TypeNode);
			case Node::TYPE_CONSTANT:
				return sizeof(ConstantNode);
			case Node::TYPE_ARRAY:
				return sizeof(ArrayNode);
			case Node::TYPE_DICTIONARY:
				return sizeof(DictionaryNode);
			case Node::TYPE_SELF:
				return sizeof(SelfNode);
			case Node::TYPE_OPERATOR:
				return sizeof(OperatorNode);
			case Node::TYPE_CONTROL_FLOW:
				return sizeof(ControlFlowNode);
			case Node::TYPE_LOCAL_VAR:
				return sizeof(LocalVarNode);
			case Node::TYPE_ASSERT:
				return sizeof(AssertNode);
			case Node::TYPE_BREAKPOINT:
				return sizeof(BreakpointNode);
			case Node::TYPE_NEWLINE:
				return sizeof(NewLineNode);
		}
		return 0;
	}
	static void _destroy_node(Node *p_node);

	template <class T>
	T *alloc_node() {
		static_assert(alignof(T) <= NODE_ALIGN, "node alignment");
		T *node = memnew_placement(node_memory.take(sizeof(T)), T);
		// The walk of clear sizes the node by its type (a constant here).
		if (unlikely(_node_size(node->type) != sizeof(T)))
			abort();
		if (!root)
			root = node;
		_read_position();
		node->line = current_line;
		node->column = current_column;
		return node;
	}

	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	/* A tokenizer error at the current token replaces whatever was recorded. */
	void _take_tokenizer_error();
	/* One nesting level deeper, or the nesting error. */
	bool _enter_nesting();

	bool _get_completable_identifier(CompletionType p_type, StringName &r_identifier);
	void _make_completable_call(int p_arg);

	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_parse_expression_cycles(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	bool _parse_arguments(Node *p_parent, Operands &p_args, bool p_static);
	Node *_parse_preload(Node *p_parent, bool p_static);
	Node *_parse_yield(Node *p_parent, bool p_static);
	Node *_parse_built_in_constant();
	Node *_parse_call(bool p_static);
	Node *_parse_identifier(bool p_parsing_constant);
	Node *_parse_array(bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_parse_dictionary(bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_parse_parent_call(bool p_static);
	Node *_parse_member(Node *p_base, bool p_static);
	Node *_parse_index(Node *p_base, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	void _grow_expression_stack();
	_FORCE_INLINE_ Expression &_push_expression() {
		if (unlikely(expression_top >= expression_stack.size()))
			_grow_expression_stack();
		return expression_data[expression_top++];
	}
	void _push_operator(OperatorNode::Operator p_op);
	_FORCE_INLINE_ void _push_operand(Node *p_node) {
		Expression &e = _push_expression();
		e.is_op = false;
		e.node = p_node;
	}
	bool _order_without_conditional(Expression *p_list, int p_count, int p_line, Node *&r_root);
	Node *_order_expression(int p_base, int p_line);

	Node *_reduce_expression(Node *p_node, bool p_to_const);
	Node *_reduce_operator(OperatorNode *p_op, bool p_to_const);
	Node *_reduce_call(OperatorNode *p_op);
	void _set_fold_error(const String &p_error, Node *p_node);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false, bool p_allow_assign = false);

	/* Completion recovery: past the rest of the cursor's line, and the
	 * cursor's error forgotten, when a completion point was met. */
	bool _recover_from_completion();

	/* Class level. */
	Error _parse(const String &p_base_path);
	void _parse_class(ClassNode *p_class);
	void _parse_extends(ClassNode *p_class);
	ClassNode *_make_class(ClassNode *p_outer);
	bool _parse_inner_class(ClassNode *p_class);
	bool _parse_signal(ClassNode *p_class);
	bool _parse_constant(ClassNode *p_class);
	/* Records a constant of p_class on the current line in r_lines (the
	 * class's constant_lines, or a named enumeration's own), or the error of
	 * a second one of that name there. */
	bool _declare_constant(HashMap<FunctionKey, int, FunctionKeyHasher> &r_lines, ClassNode *p_class, const StringName &p_name);
	bool _parse_enum(ClassNode *p_class);
	bool _parse_remote_keyword(ScriptInstance::RPCMode p_mode);
	bool _parse_function(ClassNode *p_class);
	bool _parse_export(ClassNode *p_class);
	bool _parse_export_hint(ClassNode *p_class);
	bool _parse_range_hint();
	bool _parse_member(ClassNode *p_class);
	void _reset_export();

	/* Blocks and statements. */
	bool _end_statement();
	_FORCE_INLINE_ int _innermost_indent() const { return indent_levels[indent_count - 1]; }
	void _push_indent(int p_indent);
	bool _enter_indent_block(BlockNode *p_block);
	bool _parse_newline();
	void _parse_block(BlockNode *p_block, bool p_static);
	bool _parse_nested_block(BlockNode *p_nested, bool p_static, const char *p_error);
	bool _parse_local_var(BlockNode *p_block, bool p_static);
	bool _parse_if(BlockNode *p_block, bool p_static, int p_level);

public:
	String get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }

	/* The root of the tree (the script's class), or null before any parse. */
	const Node *get_parse_tree() const { return root; }

	CompletionType get_completion_type() const { return completion_type; }
	StringName get_completion_cursor() const { return completion_cursor; }
	Variant::Type get_completion_built_in_constant() const { return completion_built_in_constant; }
	Node *get_completion_node() const { return completion_node; }
	ClassNode *get_completion_class() const { return completion_class; }
	FunctionNode *get_completion_function() const { return completion_function; }
	BlockNode *get_completion_block() const { return completion_block; }
	int get_completion_line() const { return completion_line; }
	int get_completion_argument_index() const { return completion_argument_index; }
	bool get_completion_identifier_is_function() const { return completion_identifier_is_function; }

	/* Parses p_code as expressions in p_context, one per line (lines that
	 * hold nothing are skipped), each folded as the declaration and
	 * statement parsers fold theirs, into a new tree whose root class holds
	 * p_context's class constants; r_roots gets the expressions' roots in
	 * order, and a null root last when an expression stopped at a completion
	 * point without an error. It stops at the first error (ERR_PARSE_ERROR),
	 * at such a point, or at the first token after an expression that
	 * neither continues it nor ends its line; r_end names the token it
	 * stopped at (TK_EOF once all was read). For tests, fuzzing and
	 * measurements of the expression stages. */
	Error parse_expressions(const String &p_code, const ExpressionContext &p_context, Vector<Node *> &r_roots, KXTokenizer::Token *r_end = nullptr);

	/* A whole script from source text. ERR_PARSE_ERROR with the first error
	 * kept (get_error, get_error_line, get_error_column), else OK. */
	Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false, const String &p_self_path = "", bool p_for_completion = false);
	/* A whole script from a compiled token file; a buffer the reader refuses
	 * is the parse error "Invalid compiled token data.". */
	Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "", bool p_just_validate = false);
	/* While set, the parses add each preload's path to p_paths, in the order
	 * met, whether or not the file is there. */
	void set_noted_preloads(List<String> *p_paths) { noted_preloads = p_paths; }
	/* The script's own class (not an inner one) is marked tool. */
	bool is_tool_script() const;

	void clear();

	KXParser();
	KXParser(const KXParser &) = delete;
	KXParser &operator=(const KXParser &) = delete;
	~KXParser();
};

#endif // KX_PARSER_H
