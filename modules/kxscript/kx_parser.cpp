/* The parser's node store and error record, the nesting guard, the completion
 * record, and the entries that parse a whole script. The levels live beside
 * it: expressions in kx_parser_expression.cpp, statements and blocks in
 * kx_parser_block.cpp, class members in kx_parser_class.cpp. */
#include "modules/kxscript/kx_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "modules/kxscript/kx_script.h"

/* Error record. */

void KXParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set)
		return;
	error = p_error;
	// A negative line or column means the current token's own, so a caller relying on the defaults
	// must report before it advances past the offending token. Explicit values leave the tokenizer
	// unasked.
	error_line = p_line < 0 ? _token_line() : p_line;
	error_column = p_column < 0 ? _token_column() : p_column;
	error_set = true;
}

void KXParser::_take_tokenizer_error() {
	if (_token() != KXTokenizer::TK_ERROR)
		return;
	// Without this reset _set_error would return at once and keep the syntax error the parser
	// recorded on meeting the bad token.
	error_set = false;
	_set_error("Parse Error: " + tokenizer->get_token_error());
}

bool KXParser::_enter_nesting() {
	if (likely(nesting.enter()))
		return true;
	// The refused level was not counted, so a caller that gets false must not leave it through
	// nesting.exit().
	_set_error("Expression or block nesting too deep.");
	return false;
}

/* Completion record. A cursor means something only in a parse for
 * completion; elsewhere it is a token like any other. */

bool KXParser::_get_completable_identifier(CompletionType p_type, StringName &r_identifier) {
	r_identifier = StringName();
	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		r_identifier = tokenizer->get_token_identifier();
		_advance();
	}
	// False does not mean that no identifier was there: one that was met is already consumed and
	// stands in r_identifier, which is empty otherwise.
	if (!for_completion || _token() != KXTokenizer::TK_CURSOR)
		return false;

	completion_cursor = r_identifier;
	completion_type = p_type;
	completion_class = current_class;
	completion_function = current_function;
	completion_block = current_block;
	completion_line = _token_line();
	completion_found = true;
	completion_identifier_is_function = false;
	_advance();

	// The cursor may split a name. With "pos", cursor, "ition", completion_cursor stays "pos"
	// while r_identifier becomes "position", so the parse goes on with the whole name.
	if (_token() == KXTokenizer::TK_IDENTIFIER) {
		r_identifier = String(r_identifier) + String(tokenizer->get_token_identifier());
		_advance();
	}
	// The parenthesis is only looked at, not consumed; the caller still finds it as the current
	// token.
	if (_token() == KXTokenizer::TK_PARENTHESIS_OPEN)
		completion_identifier_is_function = true;
	return true;
}

// Nothing here checks the token: the caller must stand on the cursor, because one token is dropped
// unconditionally once its line has been noted.
void KXParser::_make_completable_call(int p_arg) {
	completion_cursor = StringName();
	completion_type = COMPLETION_CALL_ARGUMENTS;
	completion_class = current_class;
	completion_function = current_function;
	completion_block = current_block;
	completion_line = _token_line();
	completion_argument_index = p_arg;
	completion_found = true;
	_advance();
}

Error KXParser::_parse(const String &p_base_path) {
	// clear resets both flags, which the entries set before calling here, so they are carried
	// across it.
	const bool keep_validating = validating;
	const bool keep_for_completion = for_completion;
	clear();
	validating = keep_validating;
	for_completion = keep_for_completion;
	base_path = p_base_path;

	// This must be the first node made after clear, since alloc_node takes the first one as the
	// root of the tree.
	ClassNode *main_class = _make_class(nullptr);
	current_class = main_class;
	_parse_class(main_class);
	_take_tokenizer_error();
	return error_set ? ERR_PARSE_ERROR : OK;
}

Error KXParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate, const String &p_self_path, bool p_for_completion) {
	self_path = p_self_path;
	KXTokenizerText *text = memnew(KXTokenizerText);
	text->set_code(p_code);
	_set_tokenizer(text);
	validating = p_just_validate;
	for_completion = p_for_completion;
	Error err = _parse(p_base_path);
	// The tokenizer lives only for this call, so the pointer is dropped before it is freed. Each
	// _set_tokenizer also moves token_serial on, so a kind or position cached from one tokenizer
	// is never taken for another's.
	_set_tokenizer(nullptr);
	memdelete(text);
	return err;
}

Error KXParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path, bool p_just_validate) {
	self_path = p_self_path;
	KXTokenizerBuffer *buffer = memnew(KXTokenizerBuffer);
	const Error load = buffer->set_code_buffer(p_bytecode);
	validating = p_just_validate;
	for_completion = false;
	Error err;
	if (load != OK) {
		// A cut or corrupt token file is a parse error of the file, never an
		// empty script.
		clear();
		base_path = p_base_path;
		// Needed before the class is made, because alloc_node asks the tokenizer for the position
		// it stamps on a node.
		_set_tokenizer(buffer);
		// Gives the failed parse an empty class as its root, so get_parse_tree does not return
		// null.
		_make_class(nullptr);
		_set_error("Invalid compiled token data.", 1, 1);
		err = ERR_PARSE_ERROR;
	} else {
		_set_tokenizer(buffer);
		err = _parse(p_base_path);
	}
	_set_tokenizer(nullptr);
	memdelete(buffer);
	return err;
}

bool KXParser::is_tool_script() const {
	return root && root->type == Node::TYPE_CLASS && static_cast<const ClassNode *>(root)->tool;
}

template <int INLINE_CAPACITY>
bool KXParser::OperandList<INLINE_CAPACITY>::_grow() {
	// push_back calls this before raising count, so a count equal to INLINE_CAPACITY means the
	// list has never grown and words still holds slots, not a capacity. With four slots, the fifth
	// push allocates 8 entries and the ninth 16.
	const bool was_inline = count == INLINE_CAPACITY;
	const int32_t new_capacity = was_inline ? INLINE_CAPACITY * 2 : _heap_capacity() * 2;
	Node **grown = (Node **)Memory::alloc_static(sizeof(Node *) * (size_t)new_capacity, "KXParser operands");
	ERR_FAIL_COND_V(!grown, false);
	if (was_inline) {
		memcpy(grown, words, sizeof(words));
	} else {
		Node **old = _heap();
		memcpy(grown, old, sizeof(Node *) * (size_t)count);
		Memory::free_static(old);
	}
	// The address overwrites the first slots, so it is stored only after they have been copied
	// out. With 8-byte pointers it fills words[0] and words[1], and the capacity goes to words[2].
	memcpy(words, &grown, sizeof(grown));
	words[sizeof(Node **) / sizeof(uint32_t)] = (uint32_t)new_capacity;
	return true;
}

// Frees only the grown pointer array; the nodes it points at belong to the node memory.
template <int INLINE_CAPACITY>
KXParser::OperandList<INLINE_CAPACITY>::~OperandList() {
	if (!_is_inline())
		Memory::free_static(_heap());
}

// _grow and the destructor are defined in this file alone, so each capacity used elsewhere needs
// its instantiation here to link.
template class KXParser::OperandList<2>;
template class KXParser::OperandList<4>;

// Runs the destructor without freeing memory or following child pointers, as clear reaches every
// node by itself. A new node type that owns anything needs a case here as well as its size in
// _node_size.
void KXParser::_destroy_node(Node *p_node) {
	switch (p_node->type) {
		case Node::TYPE_CLASS:
			static_cast<ClassNode *>(p_node)->~ClassNode();
			break;
		case Node::TYPE_FUNCTION:
			static_cast<FunctionNode *>(p_node)->~FunctionNode();
			break;
		case Node::TYPE_BLOCK:
			static_cast<BlockNode *>(p_node)->~BlockNode();
			break;
		case Node::TYPE_IDENTIFIER:
			static_cast<IdentifierNode *>(p_node)->~IdentifierNode();
			break;
		case Node::TYPE_CONSTANT:
			static_cast<ConstantNode *>(p_node)->~ConstantNode();
			break;
		case Node::TYPE_ARRAY:
			static_cast<ArrayNode *>(p_node)->~ArrayNode();
			break;
		case Node::TYPE_DICTIONARY:
			static_cast<DictionaryNode *>(p_node)->~DictionaryNode();
			break;
		case Node::TYPE_OPERATOR:
			static_cast<OperatorNode *>(p_node)->~OperatorNode();
			break;
		case Node::TYPE_CONTROL_FLOW:
			static_cast<ControlFlowNode *>(p_node)->~ControlFlowNode();
			break;
		case Node::TYPE_LOCAL_VAR:
			static_cast<LocalVarNode *>(p_node)->~LocalVarNode();
			break;
		case Node::TYPE_BUILT_IN_FUNCTION:
		case Node::TYPE_TYPE:
		case Node::TYPE_SELF:
		case Node::TYPE_ASSERT:
		case Node::TYPE_BREAKPOINT:
		case Node::TYPE_NEWLINE:
			// Nothing to destroy.
			break;
	}
}

void *KXParser::NodeArena::_take_new_block(size_t p_size) {
	const size_t header = header_size();
	// A request too big for a standard block gets a block of exactly its own size plus the header.
	const size_t size = MAX((size_t)NODE_BLOCK_SIZE, header + p_size);
	uint8_t *memory = (uint8_t *)Memory::alloc_static(size, "KXParser nodes");
	if (unlikely(!memory)) {
		// A parse cannot go on without its nodes, and no caller checks for null.
		ERR_PRINT("Out of memory for syntax tree nodes.");
		abort();
	}
	// Must be recorded before pos moves to the new block: the unused tail holds no nodes, and
	// clear would otherwise read it as some.
	if (blocks)
		blocks->used_end = pos;
	NodeBlock *block = (NodeBlock *)memory;
	block->next = blocks;
	block->used_end = nullptr;
	blocks = block;
	pos = memory + header + p_size;
	end = memory + size;
	return memory + header;
}

void KXParser::NodeArena::release() {
	while (blocks) {
		NodeBlock *block = blocks;
		blocks = block->next;
		Memory::free_static(block);
	}
	// With both null the room left is zero, so the next take opens a fresh block.
	pos = nullptr;
	end = nullptr;
}

void KXParser::clear() {
	for (NodeBlock *block = node_memory.blocks; block; block = block->next) {
		uint8_t *at = (uint8_t *)block + NodeArena::header_size();
		uint8_t *stop = block == node_memory.blocks ? node_memory.pos : block->used_end;
		while (at < stop) {
			Node *node = (Node *)at;
			// The step repeats the rounding done by take, so a 12-byte node advances 16. It is
			// worked out before the destructor runs, while the type may still be read.
			at += (_node_size(node->type) + NODE_ALIGN - 1) & ~(size_t)(NODE_ALIGN - 1);
			_destroy_node(node);
		}
	}
	node_memory.release();
	list_memory.release();
	root = nullptr;

	validating = false;
	for_completion = false;
	parenthesis_depth = 0;
	error_set = false;
	error = String();
	error_line = 0;
	error_column = 0;
	pending_newline = -1;
	indent_count = 0;
	// Keeps an outermost level of 0 in place, since _innermost_indent reads the entry below
	// indent_count without checking for an empty list.
	_push_indent(0);
	// The keys hold class node addresses, which a later parse may be given again; stale entries
	// could then pass for repeated declarations.
	function_lines.clear();
	constant_lines.clear();
	current_class = nullptr;
	current_function = nullptr;
	current_block = nullptr;

	completion_type = COMPLETION_NONE;
	// The completion nodes lay in the memory just released, so callers must read them before the
	// next parse or clear.
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	completion_found = false;

	current_export.type = Variant::NIL;
	rpc_mode = ScriptInstance::RPC_MODE_DISABLED;
	nesting.depth = 0;
	expression_top = 0;
}

KXParser::KXParser() {
	clear();
}

KXParser::~KXParser() {
	// The arenas have no destructor of their own, so this call is what destroys the nodes and
	// frees their blocks.
	clear();
}
