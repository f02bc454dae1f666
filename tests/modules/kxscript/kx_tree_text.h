/* Expression trees of KXParser as text in prefix form, for comparing with a
 * table row: (+ a (* b c)), [1 x], {'k':v}, (call self f x), (?: c a b).
 * Constants print as their text, strings quoted; a null object as <null>. */
#ifndef KX_TREE_TEXT_H
#define KX_TREE_TEXT_H

#include <string>

#include "modules/kxscript/kx_parser.h"
#include "tests/modules/kxscript/kx_test_helpers.h"

// Turns an expression tree into one line of text by walking it from the root: kx_tree_text picks a
// form by the node's type tag, calls itself for the children, and leaves operator names to
// kx_operator_text and constants to kx_value_text. Nothing is kept between calls, and the tree is
// only read. A null node, a null object and an operator or node type with no case of its own get
// placeholders in angle brackets, so an unexpected tree still gives text that a failed comparison
// can show.
inline const char *kx_operator_text(KXParser::OperatorNode::Operator p_op) {
	typedef KXParser::OperatorNode O;
	switch (p_op) {
		case O::OP_CALL: return "call";
		case O::OP_PARENT_CALL: return "parent_call";
		case O::OP_YIELD: return "yield";
		case O::OP_EXTENDS: return "extends";
		case O::OP_INDEX: return "index";
		case O::OP_INDEX_NAMED: return "named";
		case O::OP_NEG: return "neg";
		case O::OP_POS: return "pos";
		case O::OP_NOT: return "not";
		case O::OP_BIT_INVERT: return "~";
		case O::OP_IN: return "in";
		case O::OP_EQUAL: return "==";
		case O::OP_NOT_EQUAL: return "!=";
		case O::OP_LESS: return "<";
		case O::OP_LESS_EQUAL: return "<=";
		case O::OP_GREATER: return ">";
		case O::OP_GREATER_EQUAL: return ">=";
		case O::OP_AND: return "and";
		case O::OP_OR: return "or";
		case O::OP_ADD: return "+";
		case O::OP_SUB: return "-";
		case O::OP_MUL: return "*";
		case O::OP_DIV: return "/";
		case O::OP_MOD: return "%";
		case O::OP_SHIFT_LEFT: return "<<";
		case O::OP_SHIFT_RIGHT: return ">>";
		case O::OP_INIT_ASSIGN: return "init=";
		case O::OP_ASSIGN: return "=";
		case O::OP_ASSIGN_ADD: return "+=";
		case O::OP_ASSIGN_SUB: return "-=";
		case O::OP_ASSIGN_MUL: return "*=";
		case O::OP_ASSIGN_DIV: return "/=";
		case O::OP_ASSIGN_MOD: return "%=";
		case O::OP_ASSIGN_SHIFT_LEFT: return "<<=";
		case O::OP_ASSIGN_SHIFT_RIGHT: return ">>=";
		case O::OP_ASSIGN_BIT_AND: return "&=";
		case O::OP_ASSIGN_BIT_OR: return "|=";
		case O::OP_ASSIGN_BIT_XOR: return "^=";
		case O::OP_BIT_AND: return "&";
		case O::OP_BIT_OR: return "|";
		case O::OP_BIT_XOR: return "^";
		case O::OP_TERNARY_IF: return "?:";
		case O::OP_TERNARY_ELSE: return "else";
	}
	// Reached only by a value with no case above. The switch has no default, so a compiler that
	// checks enum switches can warn when an operator is added without its text.
	return "<bad operator>";
}

// Quotes go around a string as it is, without escapes: the string 1 prints as '1', the number 1 as
// 1.
inline std::string kx_value_text(const Variant &p_value) {
	if (p_value.get_type() == Variant::STRING)
		return "'" + utf8_text(p_value) + "'";
	// A null object still has the type OBJECT, so the pointer has to be looked at as well.
	if (p_value.get_type() == Variant::OBJECT && !p_value.operator Object *())
		return "<null>";
	return utf8_text(p_value);
}

/* Recursive: for trees of test size only. */
inline std::string kx_tree_text(const KXParser::Node *p_node) {
	typedef KXParser K;
	// Covers absent children as well as the root; a constant that holds a null object is a node
	// and prints differently.
	if (!p_node)
		return "<none>";
	// The casts below are unchecked: each relies on the tag naming the node's real class.
	switch (p_node->type) {
		case K::Node::TYPE_CONSTANT: return kx_value_text(static_cast<const K::ConstantNode *>(p_node)->value);
		case K::Node::TYPE_IDENTIFIER: return utf8_text(static_cast<const K::IdentifierNode *>(p_node)->name);
		case K::Node::TYPE_SELF: return "self";
		case K::Node::TYPE_TYPE: return utf8_text(Variant::get_type_name(static_cast<const K::TypeNode *>(p_node)->variant_type));
		case K::Node::TYPE_BUILT_IN_FUNCTION: return KXFunctions::get_func_name(static_cast<const K::BuiltInFunctionNode *>(p_node)->function);
		case K::Node::TYPE_ARRAY: {
			const Vector<K::Node *> &elements = static_cast<const K::ArrayNode *>(p_node)->elements;
			std::string s = "[";
			for (int i = 0; i < elements.size(); i++)
				s += (i ? " " : "") + kx_tree_text(elements[i]);
			return s + "]";
		}
		case K::Node::TYPE_DICTIONARY: {
			const Vector<K::DictionaryNode::Pair> &pairs = static_cast<const K::DictionaryNode *>(p_node)->elements;
			std::string s = "{";
			for (int i = 0; i < pairs.size(); i++)
				s += (i ? " " : "") + kx_tree_text(pairs[i].key) + ":" + kx_tree_text(pairs[i].value);
			return s + "}";
		}
		case K::Node::TYPE_OPERATOR: {
			const K::OperatorNode *op = static_cast<const K::OperatorNode *>(p_node);
			std::string s = std::string("(") + kx_operator_text(op->op);
			// Arguments keep their stored order, each with a space before it, so an operator with
			// none prints as (yield).
			for (int i = 0; i < op->arguments.size(); i++)
				s += " " + kx_tree_text(op->arguments[i]);
			return s + ")";
		}
		default: return "<node " + std::to_string(p_node->type) + ">";
	}
}

#endif // KX_TREE_TEXT_H
