// Shaders against the recording visual server: each operation's server calls,
// "changed" once per set_code, the uniform list and its name cache, default
// textures and the "_code" stored form with its refusals. Then, over the
// headless build's own servers, the texts read back and "_code" goes through
// the text and binary resource formats unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/shader.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

/* Counts the signals connected to it, reading the shader's text each time. */
class ShaderListener : public Object {
	OBJ_TYPE(ShaderListener, Object);

public:
	Shader *shader = nullptr;
	int hits = 0;
	String fragment_seen;
	void _hit() {
		hits++;
		fragment_seen = shader->get_fragment_code();
	}
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &ShaderListener::_hit); }
};

class ShaderTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<ShaderListener>();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		scene_servers()->visual.shader_params.clear();
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}

	Ref<Shader> shader(const char *p_name, Shader *p_shader = memnew(MaterialShader)) {
		Ref<Shader> made = p_shader;
		calls.names[made->get_rid()] = p_name;
		calls.take();
		return made;
	}
	Ref<ImageTexture> texture(const char *p_name) {
		Ref<ImageTexture> made = memnew(ImageTexture);
		calls.names[made->get_rid()] = p_name;
		calls.take();
		return made;
	}
};

} // namespace

TEST_F(ShaderTest, LifeAndCodeCalls) {
	{
		Ref<Shader> canvas = memnew(CanvasItemShader);
		calls.names[canvas->get_rid()] = "S";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_create: 1" }));
		EXPECT_EQ(canvas->get_mode(), Shader::MODE_CANVAS_ITEM);
		EXPECT_EQ(canvas->get_base_extension(), "shd");
		EXPECT_EQ(canvas->get_save_type(), "Shader");

		ShaderListener *listener = memnew(ShaderListener);
		listener->shader = canvas.ptr();
		canvas->connect("changed", listener, "_hit");
		scene_servers()->visual.rec.answers["shader_get_fragment_code"] = "f2";
		canvas->set_code("v", "f", "l", 3, 4);
		canvas->set_code("v", "f", "l"); // the same texts still tell the listeners
		EXPECT_EQ(listener->hits, 2);
		EXPECT_EQ(listener->fragment_seen, "f2");
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_set_code: S v f l 0 3 4", "shader_get_fragment_code: S", "shader_set_code: S v f l 0 0 0", "shader_get_fragment_code: S" }));
		memdelete(listener);

		EXPECT_EQ(String(canvas->get_vertex_code()), "");
		canvas->get_light_code();
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_vertex_code: S", "shader_get_light_code: S" }));
	}
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: S" }));

	Object *by_name = ObjectTypeDB::instance("Shader"); // stored data may ask for the base
	ASSERT_NE(by_name, nullptr);
	EXPECT_TRUE(by_name->is_type("MaterialShader"));
	EXPECT_EQ(by_name->cast_to<Shader>()->get_mode(), Shader::MODE_MATERIAL);
	memdelete(by_name);
}

TEST_F(ShaderTest, UniformListAndNameCache) {
	scene_servers()->visual.shader_params = {
		PropertyInfo(Variant::_RID, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT),
		PropertyInfo(Variant::REAL, "gain", PROPERTY_HINT_RANGE, "0,1,0.1", PROPERTY_USAGE_STORAGE),
	};
	Ref<Shader> s = shader("S");

	EXPECT_TRUE(s->is_params_cache_dirty());
	EXPECT_TRUE(s->has_param("shader_param/gain")); // a new shader asks first
	EXPECT_FALSE(s->has_param("gain"));
	EXPECT_FALSE(s->has_param("shader_param/other"));
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_param_list: S" })); // clean afterwards

	List<PropertyInfo> list;
	s->get_param_list(&list);
	s->get_param_list(nullptr); // asked again, clean or not
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_param_list: S", "shader_get_param_list: S" }));
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(list.front()->get().name, "shader_param/tex");
	EXPECT_EQ(list.front()->get().type, Variant::OBJECT);
	EXPECT_EQ(list.front()->get().hint_string, "Texture");
	EXPECT_EQ(list.back()->get().name, "shader_param/gain");
	EXPECT_EQ(list.back()->get().type, Variant::REAL);
	EXPECT_EQ(list.back()->get().hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(list.back()->get().usage, (uint32_t)PROPERTY_USAGE_STORAGE);

	// New code may bring other uniforms: the next look-up asks again.
	scene_servers()->visual.shader_params = { PropertyInfo(Variant::COLOR, "tint") };
	s->set_code("", "", "");
	calls.take();
	EXPECT_TRUE(s->has_param("shader_param/tint"));
	EXPECT_FALSE(s->has_param("shader_param/gain"));
	EXPECT_EQ(String(s->get_param_uniform("shader_param/tint")), "tint");
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_param_list: S" }));
}

TEST_F(ShaderTest, DefaultTextures) {
	Ref<Shader> s = shader("S");
	Ref<ImageTexture> a = texture("A"), b = texture("B");
	s->set_default_texture_param("a", a);
	s->set_default_texture_param("b", b);
	s->set_default_texture_param("a", b); // replaced
	s->set_default_texture_param("none", Ref<Texture>()); // no entry: the server is told all the same
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_set_default_texture_param: S a A", "shader_set_default_texture_param: S b B", "shader_set_default_texture_param: S a B", "shader_set_default_texture_param: S none none" }));
	EXPECT_EQ(s->get_default_texture_param("a"), Ref<Texture>(b));
	EXPECT_TRUE(s->get_default_texture_param("none").is_null());
	List<StringName> names;
	s->get_default_texture_param_list(&names);
	EXPECT_EQ(names.size(), 2);

	s->set_default_texture_param("a", Ref<Texture>());
	names.clear();
	s->get_default_texture_param_list(&names);
	ASSERT_EQ(names.size(), 1);
	EXPECT_EQ(String(names.front()->get()), "b");
}

TEST_F(ShaderTest, StoredCodeForm) {
	Ref<Shader> s = shader("S");
	scene_servers()->visual.rec.answers["shader_get_vertex_code"] = "V";
	scene_servers()->visual.rec.answers["shader_get_fragment_code"] = "F";
	scene_servers()->visual.rec.answers["shader_get_light_code"] = "L";
	Dictionary code = s->get("_code");
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_get_fragment_code: S", "shader_get_vertex_code: S", "shader_get_light_code: S" }));
	EXPECT_EQ(code.size(), 6);
	EXPECT_EQ(String(code["vertex"]), "V");
	EXPECT_EQ(String(code["fragment"]), "F");
	EXPECT_EQ(String(code["light"]), "L");
	for (const char *key : { "vertex_ofs", "fragment_ofs", "light_ofs" }) {
		EXPECT_EQ(code[key].get_type(), Variant::INT) << key;
		EXPECT_EQ((int)code[key], 0) << key;
	}

	Ref<ImageTexture> a = texture("A"), b = texture("B");
	s->set_default_texture_param("a", a);
	s->set_default_texture_param("b", b);
	calls.take();
	code = s->get("_code");
	ASSERT_TRUE(code.has("default_tex"));
	Array pairs = code["default_tex"];
	ASSERT_EQ(pairs.size(), 4);
	EXPECT_EQ(pairs[0].get_type(), Variant::STRING);
	EXPECT_EQ(Ref<Texture>(pairs[1]), Ref<Texture>(String(pairs[0]) == "a" ? a : b));

	// Read back on a new shader: offsets are always 0, light defaults to empty.
	Ref<Shader> t = shader("T");
	Dictionary stored;
	stored["vertex"] = "v";
	stored["fragment"] = "f";
	stored["fragment_ofs"] = 7;
	stored["light_ofs"] = 9;
	stored["default_tex"] = pairs;
	t->set("_code", stored);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "shader_set_code: T v f  0 0 0", "shader_set_default_texture_param: T " + std::string(String(pairs[0]).utf8().get_data()) + " " + (String(pairs[0]) == "a" ? "A" : "B"), "shader_set_default_texture_param: T " + std::string(String(pairs[2]).utf8().get_data()) + " " + (String(pairs[2]) == "a" ? "A" : "B") }));

	struct Row {
		const char *what;
		Dictionary form;
		std::vector<std::string> calls, reports;
	};
	Dictionary no_fragment, no_vertex, odd;
	no_fragment["vertex"] = "v";
	no_vertex["fragment"] = "f";
	odd["vertex"] = "v";
	odd["fragment"] = "f";
	Array three;
	three.push_back("a");
	three.push_back(a);
	three.push_back("b");
	odd["default_tex"] = three;
	Row rows[] = {
		{ "no fragment", no_fragment, {}, { "Condition ' !p_string.has(\"fragment\") ' is true." } },
		{ "no vertex", no_vertex, {}, { "Condition ' !p_string.has(\"vertex\") ' is true." } },
		{ "odd textures", odd, { "shader_set_code: T v f  0 0 0" }, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture reports;
		t->_set_code(row.form);
		EXPECT_EQ(calls.take(), row.calls);
		EXPECT_EQ(reports.texts(), row.reports);
	}
}

// Over the headless build's own servers (in a process of its own, so the
// recording double stays the singleton here): the texts read back, and
// "_code" with a default texture goes through the text format and the
// binary one (under the shader's own extension).
TEST_F(ShaderTest, CodeReadsBackAndStoredFormRoundTrips) {
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer)); // takes over from the double
		visual->init();
		ImageLoaderPNG png; // the lossless packer the binary format asks for
		TempFolder folder("shader-forms");
		TestGlobals globals(folder.str());
		ReportCapture quiet;
		{
			Ref<Shader> s = memnew(MaterialShader);
			s->set_code("vertex text\n", "fragment text\n", "light text\n");
			EXPECT_EQ(s->get_vertex_code(), "vertex text\n");
			EXPECT_EQ(s->get_fragment_code(), "fragment text\n");
			EXPECT_EQ(s->get_light_code(), "light text\n");
			Ref<ImageTexture> tex = memnew(ImageTexture);
			tex->create(2, 2, Image::FORMAT_RGB);
			s->set_default_texture_param("albedo", tex);

			for (const char *path : { "res://s.tres", "res://s.shd" }) {
				SCOPED_TRACE(path);
				ASSERT_EQ(ResourceSaver::save(path, s), OK);
				Ref<Shader> loaded = ResourceLoader::load(path, "", true);
				ASSERT_TRUE(loaded.is_valid());
				EXPECT_EQ(loaded->get_mode(), Shader::MODE_MATERIAL);
				EXPECT_EQ(loaded->get_vertex_code(), "vertex text\n");
				EXPECT_EQ(loaded->get_fragment_code(), "fragment text\n");
				EXPECT_EQ(loaded->get_light_code(), "light text\n");
				Ref<ImageTexture> kept = loaded->get_default_texture_param("albedo");
				ASSERT_TRUE(kept.is_valid());
				EXPECT_EQ(kept->get_width(), 2);
			}
			EXPECT_NE(folder.read("s.tres").find("_code = {"), std::string::npos);
		}
	});
}
