/* A skeleton's stored "bones/N/..." keys from untrusted scene text: the input
 * is the text form of a Dictionary (as a scene's node properties arrive),
 * each key set on a Skeleton in the tree in the dictionary's order, with a
 * BoneAttachment below it naming a bone. Whatever the table holds, every
 * parent stays before its bone, the bone count never outgrows what the
 * table's names could add, and the update and every getter run. */
#include <cstddef>
#include <cstdint>

#include "core/message_queue.h"
#include "core/print_string.h"
#include "core/variant_parser.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_scene.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool up = false;
	if (!up) {
		fuzz_scene_up();
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		_print_line_enabled = false;
		up = true;
	}
	if (p_size > 20000)
		return 0;
	String text;
	if (text.parse_utf8((const char *)p_data, (int)p_size))
		return 0;
	VariantParser::StreamString ss;
	ss.text = text;
	Variant value;
	String message;
	int line = 0;
	if (VariantParser::parse(&ss, value, message, line, nullptr, VariantParser::ResourcePaths::outside()) != OK)
		return 0;
	if (value.get_type() != Variant::DICTIONARY)
		return 0;
	Dictionary stored = value;

	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Skeleton *sk = memnew(Skeleton);
	BoneAttachment *at = memnew(BoneAttachment);
	at->set_name("Attachment");
	sk->add_child(at);
	tree->get_root()->add_child(sk);
	Array keys = stored.keys();
	int names = 0;
	for (int i = 0; i < keys.size(); i++) {
		String key = keys[i];
		names += key.get_slicec('/', 2) == "name"; // the third field is the property
		if (key == "bone_name")
			at->set("bone_name", stored[keys[i]]);
		else
			sk->set(key, stored[keys[i]]);
	}
	MessageQueue::get_singleton()->flush();

	fuzz_check(sk->get_bone_count() <= names);
	for (int i = 0; i < sk->get_bone_count(); i++) {
		fuzz_check(sk->get_bone_parent(i) < i);
		sk->get_bone_global_pose(i);
		sk->get_bone_transform(i);
		sk->get("bones/" + itos(i) + "/bound_childs");
	}
	memdelete(sk);
	MessageQueue::get_singleton()->flush();
	tree->finish();
	memdelete(tree);
	return 0;
}
