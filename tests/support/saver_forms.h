/* Every saver of values as a game reaches it, for the savers' table test and
 * the fuzz target that saves generated values: a value put in a holder (a
 * resource's property or meta, a scene node's property or meta, a ConfigFile
 * key, or the value forms: var2str, var2bytes alone, File.store_var and
 * StreamPeer.put_var between two other values), saved over a good file and
 * read back. The caller brings the scene types up and makes a Globals whose
 * resource folder is the project folder given (the files are res://kept.*). */
#ifndef TESTS_SUPPORT_SAVER_FORMS_H
#define TESTS_SUPPORT_SAVER_FORMS_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/bind/core_bind_file.h"
#include "core/io/config_file.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/stream_peer.h"
#include "core/object_type_db.h"
#include "core/variant_parser.h"
#include "scene/resources/packed_scene.h"
#include "tests/support/file_contents.h"
#include "tests/support/kept_values.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

/* The resource that holds the value in the resource files. */
class KeptHolder : public PropsResource {
	OBJ_TYPE(KeptHolder, PropsResource);
};

class SaverForms {
public:
	enum Holder {
		PROPERTY, // a property (a scene: the root node's)
		META, // a meta of the resource or of the root node
	};

	struct Saved {
		bool refused = false; // the save answered an error (store_var, put_var: its report, a null read in its place)
		bool old_kept = true; // after a refusal: the file as it was, byte for byte, and it loads
		bool loaded = false; // read back, the values saved beside it in place
		Variant value; // what came back
		std::string what; // what went wrong in reading back
		std::vector<std::string> reports; // the errors the save reported
	};

private:
	std::string project; // the folder res:// names
	String text; // var2str's
	DVector<uint8_t> bytes; // var2bytes'

	static Ref<KeptHolder> _resource(Holder p_holder, const Variant *p_value) {
		Ref<KeptHolder> res = memnew(KeptHolder);
		res->put("a", 1);
		if (p_value && p_holder == PROPERTY)
			res->put("v", *p_value);
		res->put("z", 2);
		if (p_value && p_holder == META)
			res->set_meta("v", *p_value);
		return res;
	}

	static Ref<PackedScene> _scene(Holder p_holder, const Variant *p_value) {
		Ref<SceneState> state = memnew(SceneState);
		int root = state->add_node(-1, -1, state->add_name("Node"), state->add_name("Root"), -1);
		state->add_node_property(root, state->add_name("a"), state->add_value(1));
		if (p_value && p_holder == PROPERTY)
			state->add_node_property(root, state->add_name("v"), state->add_value(*p_value));
		if (p_value && p_holder == META) {
			Dictionary meta;
			meta["v"] = *p_value;
			state->add_node_property(root, state->add_name("__meta__"), state->add_value(meta));
		}
		state->add_node_property(root, state->add_name("z"), state->add_value(2));
		Ref<PackedScene> scene = memnew(PackedScene);
		scene->replace_state(state);
		return scene;
	}

	static Variant _node_property(const Ref<SceneState> &p_state, const char *p_name, bool &r_found) {
		r_found = false;
		for (int i = 0; p_state->get_node_count() && i < p_state->get_node_property_count(0); i++) {
			if (p_state->get_node_property_name(0, i) == StringName(p_name)) {
				r_found = true;
				return p_state->get_node_property_value(0, i);
			}
		}
		return Variant();
	}

	/* a, z and the value of what a file form loaded. */
	static bool _held(const RES &p_back, Holder p_holder, Saved &r_saved) {
		Variant a, z;
		Ref<PackedScene> scene = p_back;
		if (scene.is_valid()) {
			Ref<SceneState> state = scene->get_state();
			bool found;
			a = _node_property(state, "a", found);
			z = _node_property(state, "z", found);
			if (p_holder == PROPERTY) {
				r_saved.value = _node_property(state, "v", found);
			} else {
				Dictionary meta = _node_property(state, "__meta__", found);
				r_saved.value = meta.has("v") ? meta["v"] : Variant();
			}
		} else {
			Ref<KeptHolder> res = p_back;
			if (res.is_null()) {
				r_saved.what = "another kind of resource";
				return false;
			}
			a = res->value("a");
			z = res->value("z");
			r_saved.value = p_holder == PROPERTY ? res->value("v") : (res->has_meta("v") ? res->get_meta("v") : Variant());
		}
		if (!(a == Variant(1)) || !(z == Variant(2))) {
			r_saved.what = "the values beside it moved";
			return false;
		}
		return true;
	}

	static bool _loads(kept_values::Form p_form, const String &p_path) {
		if (p_form == kept_values::FORM_CFG) {
			Ref<ConfigFile> config = memnew(ConfigFile);
			return config->load(p_path) == OK && config->get_value("s", "a", Variant()) == Variant(1);
		}
		return ResourceLoader::load(p_path, "", true).is_valid();
	}

	static String _path(kept_values::Form p_form) { return String("res://kept.") + kept_values::form_name(p_form); }
	std::string _file(kept_values::Form p_form) const { return project + "/kept." + kept_values::form_name(p_form); }

	/* A save between "before" and 4242, read back in turn. */
	template <class Put, class Get>
	static void _stream(const Variant &p_value, Put p_put, Get p_get, Saved &r_saved) {
		p_put(Variant("before"));
		{
			ReportCapture capture;
			p_put(p_value);
			for (const std::string &text : capture.texts())
				r_saved.reports.push_back(text);
			r_saved.refused = !capture.empty() && capture.last().error.rfind("The value has no binary form", 0) == 0;
		}
		p_put(Variant(4242));
		ReportCapture quiet;
		Variant first = p_get();
		r_saved.value = p_get();
		Variant last = p_get();
		r_saved.loaded = first == Variant("before") && last == Variant(4242);
		if (!r_saved.loaded)
			r_saved.what = "the values beside it moved";
	}

public:
	/* Good files of each file form and of the ConfigFile, to save over. */
	explicit SaverForms(const std::string &p_project)
	    : project(p_project) {
		ObjectTypeDB::register_type<KeptHolder>();
		ReportCapture quiet;
		for (int f = kept_values::FORM_TRES; f <= kept_values::FORM_XSCN; f++) {
			kept_values::Form form = kept_values::Form(f);
			ResourceSaver::save(_path(form), kept_values::is_scene(form) ? RES(_scene(PROPERTY, nullptr)) : RES(_resource(PROPERTY, nullptr)));
		}
		Ref<ConfigFile> config = memnew(ConfigFile);
		config->set_value("s", "a", 1);
		config->save(_path(kept_values::FORM_CFG));
	}

	Saved save(kept_values::Form p_form, Holder p_holder, const Variant &p_value) {
		using namespace kept_values;
		Saved saved;
		if (is_file(p_form) || p_form == FORM_CFG) {
			const String path = _path(p_form);
			const std::string before = file_contents(_file(p_form));
			Error err;
			{
				ReportCapture capture;
				if (p_form == FORM_CFG) {
					Ref<ConfigFile> config = memnew(ConfigFile);
					config->set_value("s", "a", 1);
					config->set_value("s", "v", p_value);
					config->set_value("s", "z", 2);
					err = config->save(path);
				} else {
					err = ResourceSaver::save(path, is_scene(p_form) ? RES(_scene(p_holder, &p_value)) : RES(_resource(p_holder, &p_value)));
				}
				saved.reports = capture.texts();
			}
			ReportCapture quiet;
			if (err != OK) {
				saved.refused = true;
				saved.old_kept = file_contents(_file(p_form)) == before && _loads(p_form, path);
				return saved;
			}
			if (p_form == FORM_CFG) {
				Ref<ConfigFile> config = memnew(ConfigFile);
				if (config->load(path) != OK) {
					saved.what = "ConfigFile.load failed";
					return saved;
				}
				saved.loaded = config->get_value("s", "a", Variant()) == Variant(1) && config->get_value("s", "z", Variant()) == Variant(2);
				if (!saved.loaded)
					saved.what = "the values beside it moved";
				saved.value = config->has_section_key("s", "v") ? config->get_value("s", "v") : Variant();
				return saved;
			}
			RES back = ResourceLoader::load(path, "", true);
			if (back.is_null()) {
				saved.what = "the file does not load";
				return saved;
			}
			saved.loaded = _held(back, p_holder, saved);
			return saved;
		}
		switch (p_form) {
			case FORM_VAR2STR: {
				ReportCapture capture;
				saved.refused = VariantWriter::write_to_string(p_value, text) != OK;
				saved.reports = capture.texts();
				if (saved.refused) {
					saved.loaded = text.empty();
					if (!saved.loaded)
						saved.what = "a refused value left a text";
					return saved;
				}
				String message;
				int line = 0;
				saved.loaded = VariantParser::parse_value_text(text, saved.value, message, line) == OK;
				if (!saved.loaded)
					saved.what = std::string("str2var: ") + message.utf8().get_data();
			} break;
			case FORM_VAR2BYTES: {
				bytes = DVector<uint8_t>();
				ReportCapture capture;
				saved.refused = encode_variant_to_bytes(p_value, bytes) != OK;
				saved.reports = capture.texts();
				if (saved.refused)
					return saved;
				saved.loaded = decode_variant(saved.value, bytes.read().ptr(), bytes.size()) == OK;
				if (!saved.loaded)
					saved.what = "bytes2var failed";
			} break;
			case FORM_STORE_VAR: {
				Ref<_File> file = memnew(_File);
				const String path = _path(p_form);
				file->open(path, _File::WRITE);
				auto put = [&file](const Variant &p_v) { file->store_var(p_v); };
				bool opened = false;
				auto get = [&file, &opened, &path]() {
					if (!opened) {
						file->close();
						file->open(path, _File::READ);
						opened = true;
					}
					return file->get_var();
				};
				_stream(p_value, put, get, saved);
				file->close();
			} break;
			case FORM_PUT_VAR: {
				Ref<StreamPeerBuffer> peer = memnew(StreamPeerBuffer);
				auto put = [&peer](const Variant &p_v) { peer->put_var(p_v); };
				bool rewound = false;
				auto get = [&peer, &rewound]() {
					if (!rewound) {
						peer->seek(0);
						rewound = true;
					}
					return peer->get_var();
				};
				_stream(p_value, put, get, saved);
			} break;
			default:
				break;
		}
		return saved;
	}
};

/* Whether what a form made of a value is what the table says: a refusal
 * where it refuses (the old file kept; store_var and put_var read a null in
 * its place, the values beside it where they were), else the kept value with
 * the values beside it. r_why says how they disagree. */
inline bool saved_as_kept(kept_values::Form p_form, const kept_values::Outcome &p_want, const SaverForms::Saved &p_saved, std::string &r_why) {
	std::string reports;
	for (const std::string &r : p_saved.reports)
		reports += " [" + r + "]";
	if (p_want.refused) {
		if (!p_saved.refused) {
			r_why = std::string("saved, where the table refuses it: ") + p_want.why;
			return false;
		}
		if (p_form == kept_values::FORM_STORE_VAR || p_form == kept_values::FORM_PUT_VAR) {
			if (!p_saved.loaded || p_saved.value.get_type() != Variant::NIL) {
				r_why = "no null in its place: " + (p_saved.loaded ? kept_values::describe(p_saved.value) : p_saved.what);
				return false;
			}
		} else if (!p_saved.old_kept) {
			r_why = "refused, and the old file is gone";
			return false;
		}
		return true;
	}
	if (p_saved.refused) {
		r_why = "refused, where the table keeps it:" + reports;
		return false;
	}
	if (p_want.unreadable) {
		if (p_saved.loaded) {
			r_why = "read back, where the table says its reader refuses it";
			return false;
		}
		return true;
	}
	if (!p_saved.loaded) {
		r_why = p_saved.what + reports;
		return false;
	}
	std::string where;
	if (!kept_values::same(p_saved.value, p_want.value, &where)) {
		r_why = where;
		return false;
	}
	return true;
}

#endif // TESTS_SUPPORT_SAVER_FORMS_H
