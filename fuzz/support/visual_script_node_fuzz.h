/* What the visual-script node fuzz targets share: bringing the scene level
 * and the visual-script types up once, picking the node kind from the first
 * input byte, and the inline property records (a name length byte, the name
 * in UTF-8 and a value in the binary encoding, its length taken from the
 * decoder) that set the node's properties in order. */
#ifndef FUZZ_VISUAL_SCRIPT_NODE_FUZZ_H
#define FUZZ_VISUAL_SCRIPT_NODE_FUZZ_H

#include <cstddef>
#include <cstdint>

#include "core/io/marshalls.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_scene.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"

/* The node named by p_data[0] among p_kinds, made fresh; null when the input
 * is empty or over 64 KiB, or the kind cannot be made. */
template <int N>
Ref<VisualScriptNode> fuzz_visual_script_node(const char *const (&p_kinds)[N], const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_scene_up();
		register_visual_script_types();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size < 1 || p_size > (1 << 16))
		return Ref<VisualScriptNode>();
	Object *created = ObjectTypeDB::instance(p_kinds[p_data[0] % N]);
	if (!created)
		return Ref<VisualScriptNode>();
	return Ref<VisualScriptNode>(created->cast_to<VisualScriptNode>());
}

/* Sets the records from p_data + p_at on p_node; a name cut short or a value
 * that does not decode ends the run. */
inline void fuzz_set_inline_records(Ref<VisualScriptNode> &p_node, const uint8_t *p_data, size_t p_size, size_t p_at) {
	size_t at = p_at;
	while (at < p_size) {
		size_t name_size = p_data[at++];
		if (name_size > p_size - at)
			break;
		String name;
		name.parse_utf8((const char *)p_data + at, int(name_size));
		at += name_size;
		Variant value;
		int used = 0;
		if (decode_variant(value, p_data + at, int(p_size - at), &used) != OK || used <= 0)
			break;
		at += size_t(used);
		p_node->set(name, value);
	}
}

#endif // FUZZ_VISUAL_SCRIPT_NODE_FUZZ_H
