/* XML documents from untrusted bytes through the pull parser: every node is
 * read and queried, each reported offset is sought again, and a section is
 * skipped from each element. Nothing may crash, read past the buffer or hang:
 * every read moves forward, so the walks are bounded by the byte count. */
#include <cstdint>
#include <cstdlib>

#include "core/io/xml_parser.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > (1 << 20))
		return 0;

	Vector<uint8_t> bytes;
	bytes.resize(int(p_size));
	for (size_t i = 0; i < p_size; i++)
		bytes.set(int(i), p_data[i]);

	Ref<XMLParser> parser = memnew(XMLParser);
	if (parser->open_buffer(bytes) != OK)
		return 0;

	Vector<uint64_t> offsets;
	for (size_t steps = 0; steps <= p_size && parser->read() == OK; steps++) {
		if (parser->get_node_offset() >= p_size)
			abort();
		offsets.push_back(parser->get_node_offset());
		if (parser->get_node_type() == XMLParser::NODE_TEXT)
			parser->get_node_data();
		else
			parser->get_node_name();
		for (int i = 0; i < parser->get_attribute_count(); i++)
			parser->has_attribute(parser->get_attribute_name(i) + parser->get_attribute_value(i));
	}
	if (parser->read() != ERR_FILE_EOF)
		abort();

	for (int i = 0; i < offsets.size() && i < 64; i++) {
		parser->seek(offsets[i]);
		if (parser->get_node_type() == XMLParser::NODE_ELEMENT)
			parser->skip_section();
	}
	return 0;
}
