/* The expression node: a short text over named inputs, tokenized and parsed
 * into a tree of ENodes when the node is instanced and evaluated at every
 * step. A compile is an immutable, reference-counted Program: each node
 * instance holds the one current at its instancing, so an edit and recompile
 * never changes or frees the tree under a running instance. Nesting and the
 * tree's depth are bounded by MAX_NESTING_DEPTH, so evaluation recursion is
 * bounded too, and the precedence reduction runs in linear time. */
#ifndef VISUAL_SCRIPT_EXPRESSION_H
#define VISUAL_SCRIPT_EXPRESSION_H

#include "core/safe_refcount.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"

class VisualScriptExpression : public VisualScriptNode {
	OBJ_TYPE(VisualScriptExpression, VisualScriptNode);

public:
	/* The most inputs: the reach of the "input_count" range. */
	static const int MAX_INPUTS = 64;

	struct Input {
		Variant::Type type = Variant::NIL;
		String name;
	};

	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_BUILTIN_FUNC,
		TK_SELF,
		TK_CONSTANT,
		TK_BASIC_TYPE,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL,
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD,
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_EOF,
		TK_ERROR,
		TK_MAX
	};

	static const char *token_name[TK_MAX];

	struct Token {
		int type = TK_EOF;
		Variant value;
	};

	struct ENode {
		enum Type {
			TYPE_INPUT,
			TYPE_CONSTANT,
			TYPE_SELF,
			TYPE_OPERATOR,
			TYPE_INDEX,
			TYPE_NAMED_INDEX,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_CONSTRUCTOR,
			TYPE_BUILTIN_FUNC,
			TYPE_CALL
		};

		int type = TYPE_INPUT;
		/* The allocation chain of one compile; the Program frees it in a
		 * loop, never by recursion. */
		ENode *next = nullptr;
		/* Levels of nodes below this one; leaves are 0. */
		int depth = 0;

		virtual ~ENode() {}
	};

	struct InputNode : public ENode {
		int index = 0;
		InputNode() { type = TYPE_INPUT; }
	};

	struct ConstantNode : public ENode {
		Variant value;
		ConstantNode() { type = TYPE_CONSTANT; }
	};

	struct SelfNode : public ENode {
		SelfNode() { type = TYPE_SELF; }
	};

	struct OperatorNode : public ENode {
		Variant::Operator op = Variant::OP_ADD;
		ENode *nodes[2] = { nullptr, nullptr };
		OperatorNode() { type = TYPE_OPERATOR; }
	};

	struct IndexNode : public ENode {
		ENode *base = nullptr;
		ENode *index = nullptr;
		IndexNode() { type = TYPE_INDEX; }
	};

	struct NamedIndexNode : public ENode {
		ENode *base = nullptr;
		StringName name;
		NamedIndexNode() { type = TYPE_NAMED_INDEX; }
	};

	struct ArrayNode : public ENode {
		Vector<ENode *> array;
		ArrayNode() { type = TYPE_ARRAY; }
	};

	struct DictionaryNode : public ENode {
		Vector<ENode *> dict;
		DictionaryNode() { type = TYPE_DICTIONARY; }
	};

	struct ConstructorNode : public ENode {
		Variant::Type data_type = Variant::NIL;
		Vector<ENode *> arguments;
		ConstructorNode() { type = TYPE_CONSTRUCTOR; }
	};

	struct BuiltinFuncNode : public ENode {
		VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::FUNC_SIN;
		Vector<ENode *> arguments;
		BuiltinFuncNode() { type = TYPE_BUILTIN_FUNC; }
	};

	struct CallNode : public ENode {
		ENode *base = nullptr;
		StringName method;
		Vector<ENode *> arguments;
		CallNode() { type = TYPE_CALL; }
	};

	/* One element of the parser's flat list of operands and operators. */
	struct Expression {
		bool is_op = false;
		Variant::Operator op = Variant::OP_ADD;
		ENode *node = nullptr;
	};

	/* The result of one compile, never changed once built: the tree (null
	 * on error), its allocation chain and the first error. */
	class Program {
		SafeRefCount refcount;

	public:
		ENode *root = nullptr;
		ENode *node_list = nullptr;
		String error_text;
		bool has_error = true;

		void reference() { refcount.ref(); }
		/* Frees the program when the last holder lets go. */
		static void unreference(Program *p_program);

		Program() { refcount.init(); }
		~Program();
	};

	/* A holder of a Program; copies share it. */
	class ProgramRef {
		Program *program = nullptr;

	public:
		Program *ptr() const { return program; }
		const Program *operator->() const { return program; }
		bool is_null() const { return program == nullptr; }
		/* Takes over a fresh program's first reference. */
		void adopt(Program *p_program);
		ProgramRef &operator=(const ProgramRef &p_other);

		ProgramRef() {}
		ProgramRef(const ProgramRef &p_other) { *this = p_other; }
		~ProgramRef() { adopt(nullptr); }
	};

private:
	Vector<Input> inputs;
	Variant::Type output_type = Variant::NIL;
	String expression;
	bool sequenced = false;
	bool needs_compile = true;
	ProgramRef program;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods() {}

public:
	virtual int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
	virtual bool has_input_sequence_port() const override { return sequenced; }
	virtual String get_output_sequence_port_text(int) const override { return String(); }
	virtual int get_input_value_port_count() const override { return inputs.size(); }
	virtual int get_output_value_port_count() const override { return 1; }
	virtual PropertyInfo get_input_value_port_info(int p_idx) const override;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const override;
	virtual String get_caption() const override { return "Expression"; }
	virtual String get_text() const override { return expression; }
	virtual String get_category() const override { return "operators"; }
	virtual VisualScriptNodeInstance *instance(VisualScriptInstance *p_instance) override;

	/* Compiles when the text or the inputs changed since the last success;
	 * true when the expression is in error. */
	bool _compile_expression();
	/* The current compile; null before the first. */
	const ProgramRef &get_program() const { return program; }

	/* Compiles p_text over inputs named p_input_names into a new program
	 * (one reference, the caller's). */
	static Program *compile(const String &p_text, const Vector<String> &p_input_names);

	VisualScriptExpression() {}
};

/* Evaluates the program it took at instancing. */
class VisualScriptNodeInstanceExpression : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptExpression *expression = nullptr;
	VisualScriptExpression::ProgramRef program;

	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) override;
	/* Evaluates p_node into r_result; true on failure, with the text. */
	virtual bool _execute(const Variant **p_inputs, VisualScriptExpression::ENode *p_node, Variant &r_result, String &r_error_str, Variant::CallError &r_error);
};

/* The "operators/expression" path. */
void register_visual_script_expression_node();

#endif // VISUAL_SCRIPT_EXPRESSION_H
