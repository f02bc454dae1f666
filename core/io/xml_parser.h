/* XMLParser: a small, forgiving pull parser over a document held in memory.
 * Each read moves to the next node (element start or end, text, comment,
 * CDATA, "<?" construct) and the node is queried by type, name or text and
 * attributes. It does not validate, build a tree or resolve namespaces, and
 * knows five named entities. It works on bytes: offsets count bytes, and
 * every piece of text is decoded from UTF-8. The document ends at its first
 * zero byte; the buffer always ends in one, and no scan passes it. Malformed
 * XML is never reported: it gives whatever nodes the rules give. */
#ifndef XML_PARSER_H
#define XML_PARSER_H

#include "core/reference.h"
#include "core/vector.h"

class XMLParser : public Reference {
	OBJ_TYPE(XMLParser, Reference);

public:
	enum NodeType {
		NODE_NONE,
		NODE_ELEMENT,
		NODE_ELEMENT_END,
		NODE_TEXT,
		NODE_COMMENT,
		NODE_CDATA,
		NODE_UNKNOWN
	};

	struct Attribute {
		String name;
		String value;
	};

	enum {
		// get_buffer and every offset the parser hands out count in an int.
		MAX_DOCUMENT_LENGTH = 0x7FFFFFFF
	};

private:
	/* The last tag's attributes. Clearing keeps the slots, so that a
	 * document's tags reuse them instead of allocating a list each. */
	class AttributeList {
		Vector<Attribute> slots;
		int count = 0;

	public:
		int size() const { return count; }
		void clear() { count = 0; }
		/* The next slot, or null when no memory is left for it. */
		Attribute *push() {
			if (count == slots.size() && slots.resize(count + 1) != OK)
				return nullptr;
			return &slots.ptr()[count++];
		}
		const Attribute &operator[](int p_index) const { return slots[p_index]; }
	};

	char *data = nullptr; // the document and one zero byte
	char *P = nullptr; // where the next read starts
	uint64_t length = 0; // the document's bytes, without the zero
	Vector<String> special_characters;
	String node_name;
	bool node_empty = false;
	NodeType node_type = NODE_NONE;
	uint64_t node_offset = 0;
	AttributeList attributes;

	String _replace_special_characters(const char *p_from, const char *p_to) const;
	void _parse_closing_xml_element();
	void _parse_opening_xml_element();
	void _parse_comment();
	void _parse_cdata();
	void _parse_unknown();
	/* false when the data ends before the next node. */
	bool _parse_current_node();
	Error _set_document(const uint8_t *p_bytes, uint64_t p_length);

protected:
	static void _bind_methods();

public:
	Error open(const String &p_path);
	Error open_buffer(const Vector<uint8_t> &p_buffer);
	/* ERR_FILE_EOF at the end, as often as it is called. */
	Error read();
	/* Reads the node at the byte offset. */
	Error seek(uint64_t p_pos);
	/* Reads on to the end tag that closes the current element. */
	void skip_section();
	void close();

	NodeType get_node_type() const { return node_type; }
	/* Not for text nodes. */
	String get_node_name() const;
	/* Only for text nodes. */
	String get_node_data() const;
	uint64_t get_node_offset() const { return node_offset; }
	/* Whether the last element start tag closed itself. */
	bool is_empty() const { return node_empty; }
	/* No lines are counted. */
	int get_current_line() const { return 0; }

	int get_attribute_count() const { return attributes.size(); }
	String get_attribute_name(int p_idx) const;
	String get_attribute_value(int p_idx) const;
	bool has_attribute(const String &p_name) const;
	/* The first attribute of that name; a missing one is reported. */
	String get_attribute_value(const String &p_name) const;
	/* The same without a report: empty when there is none. */
	String get_attribute_value_safe(const String &p_name) const;

	XMLParser();
	~XMLParser();
};

#endif // XML_PARSER_H
