// KX expressions from anywhere a script comes from (a project, user://, the
// network): the first byte picks the context (static, folded to constants,
// assignment allowed, parsed for completion), the rest is the text, parsed
// and folded line by line. Nothing crashes or overflows the stack, an
// expression stops without an error only at a completion point, and every
// finished tree holds expression nodes only, with no 'else' marker left.
#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "modules/kxscript/kx_parser.h"

namespace {

typedef KXParser::Node Node;

bool is_expression(const Node *p_node) {
	switch (p_node->type) {
		case Node::TYPE_BUILT_IN_FUNCTION:
		case Node::TYPE_IDENTIFIER:
		case Node::TYPE_TYPE:
		case Node::TYPE_CONSTANT:
		case Node::TYPE_ARRAY:
		case Node::TYPE_DICTIONARY:
		case Node::TYPE_SELF:
		case Node::TYPE_OPERATOR:
			return true;
		default:
			return false;
	}
}

/* Walks the tree with a stack of its own: trees of operator chains are as
 * deep as the chain is long. */
void check_tree(const Node *p_root) {
	Vector<const Node *> stack;
	stack.push_back(p_root);
	while (stack.size()) {
		const Node *node = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (!node || !is_expression(node))
			__builtin_trap();
		if (node->type == Node::TYPE_OPERATOR) {
			const KXParser::OperatorNode *op = static_cast<const KXParser::OperatorNode *>(node);
			if (op->op < KXParser::OperatorNode::OP_CALL || op->op >= KXParser::OperatorNode::OP_TERNARY_ELSE || (op->op > KXParser::OperatorNode::OP_BIT_INVERT && op->op < KXParser::OperatorNode::OP_IN))
				__builtin_trap();
			for (int i = 0; i < op->arguments.size(); i++)
				stack.push_back(op->arguments[i]);
		} else if (node->type == Node::TYPE_ARRAY) {
			const Vector<Node *> &elements = static_cast<const KXParser::ArrayNode *>(node)->elements;
			for (int i = 0; i < elements.size(); i++)
				stack.push_back(elements[i]);
		} else if (node->type == Node::TYPE_DICTIONARY) {
			const Vector<KXParser::DictionaryNode::Pair> &pairs = static_cast<const KXParser::DictionaryNode *>(node)->elements;
			for (int i = 0; i < pairs.size(); i++) {
				stack.push_back(pairs[i].key);
				stack.push_back(pairs[i].value);
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		return true;
	}();
	(void)ready;
	if (size == 0)
		return 0;

	KXParser::ExpressionContext context;
	context.is_static = data[0] & 1;
	context.reduce_constant = data[0] & 2;
	context.allow_assign = data[0] & 4;
	context.for_completion = data[0] & 8;
	// preload only checks that its file exists: nothing is loaded.
	context.validating = true;
	context.base_path = "res://fuzz";
	context.self_path = "res://fuzz/self.kx";

	String source;
	if (source.parse_utf8((const char *)data + 1, (int)size - 1)) {
		source = String();
		for (size_t i = 1; i < size; i++)
			source += (CharType)data[i];
	}

	KXParser parser;
	Vector<Node *> roots;
	KXTokenizer::Token end = KXTokenizer::TK_EMPTY;
	Error err = parser.parse_expressions(source, context, roots, &end);
	if (err != OK && err != ERR_PARSE_ERROR)
		__builtin_trap();
	if (err == ERR_PARSE_ERROR && parser.get_error().empty())
		__builtin_trap();
	for (int i = 0; i < roots.size(); i++) {
		if (!roots[i]) {
			// Only the last, and only where a cursor can stop a parse (a
			// tokenizer error after the cursor still takes the error record).
			if (!context.for_completion || i != roots.size() - 1)
				__builtin_trap();
			continue;
		}
		check_tree(roots[i]);
	}
	if (err == OK && !context.for_completion && end == KXTokenizer::TK_NEWLINE)
		__builtin_trap(); // a line break after an expression is read past
	return 0;
}
