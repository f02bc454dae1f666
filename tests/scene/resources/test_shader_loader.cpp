// Shader files through ResourceLoader: a table of small ".shd" texts (every
// header error, every value form and constructed type, comments and blank
// lines, "tex" paths absolute and relative) with the code the shader receives,
// lined up with the file; the error codes; the names and types the loader
// answers; and a file from user:// that may not reach outside its folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "scene/register_scene_types.h"
#include "scene/resources/shader.h"
#include "tests/scene/scene_servers.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"

namespace {

const char *TEXTURE_TRES = "[kx_resource type=\"ImageTexture\" format=1]\n\n[resource]\n\nflags = 7\nimage = Image( 1, 1, 0, RGB, 1, 2, 3 )\nsize = Vector2( 1, 1 )\nstorage = 0\nlossy_quality = 0.7\n\n";
const char *ANIMATION_TRES = "[kx_resource type=\"Animation\" format=1]\n\n[resource]\n\n";

/* A project folder as res:// holding two textures and a resource that is
 * none, and a user-data folder as user://. */
class ShaderFileTest : public testing::Test {
protected:
	TempFolder tmp{ "shader-files" };
	std::optional<ProjectFolders> folders;

	void SetUp() override {
		register_scene_types();
		folders.emplace(tmp);
		tmp.make_dir("project/fx");
		tmp.make_dir("user/mods");
		tmp.write("project/fx/t.tres", TEXTURE_TRES);
		tmp.write("project/root.tres", TEXTURE_TRES);
		tmp.write("project/fx/anim.tres", ANIMATION_TRES);
		tmp.write("user/t.tres", TEXTURE_TRES);
		tmp.write("user/mods/t.tres", TEXTURE_TRES);
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		folders.reset();
		scene_servers()->clear_calls();
	}

	/* Loads p_text written at p_path ("res://..." or "user://..."); r_code
	 * receives the vertex and fragment texts the shader was given. */
	Ref<Shader> load(const std::string &p_path, const std::string &p_text, Error &r_error, std::vector<std::string> *r_code = nullptr) {
		bool project = p_path.rfind("res://", 0) == 0;
		tmp.write((project ? "project/" + p_path.substr(6) : "user/" + p_path.substr(7)), p_text);
		scene_servers()->clear_calls();
		ReportCapture quiet;
		Ref<Shader> shader = ResourceLoader::load(p_path.c_str(), "", true, &r_error);
		if (r_code) {
			for (const RecordedCall &call : scene_servers()->visual.rec.calls) {
				if (call.name != "shader_set_code")
					continue;
				for (int i = 1; i <= 6; i++) // vertex, fragment, light, then the three offsets
					r_code->push_back(String(call.args[i]).utf8().get_data());
			}
		}
		return shader;
	}
};

} // namespace

TEST_F(ShaderFileTest, CodeLinesUpWithTheFile) {
	struct Row {
		const char *what, *text, *vertex, *fragment;
	} rows[] = {
		{ "vertex only, no final line break", "[vertex]\na\nb", "\na\nb\n", "\n\n\n" },
		{ "params, vertex and fragment", "[params]\ngain = 0.5 ; how much\n[vertex]\nv\n[fragment]\nf", "\n\n\nv\n", "\n\n\n\n\nf\n" },
		{ "lines before any header are ignored", "anything\n[fragment]\nf", "\n\n", "\n\nf\n" },
		{ "code keeps blanks, empty lines and semicolons", "[vertex]\n  x = 1; // c\n\n [not a header]\n", "\n  x = 1; // c\n\n [not a header]\n\n", "\n\n\n\n\n" },
		{ "fragment twice", "[fragment]\na\n[fragment]\nb", "\n", "\na\nb\n" },
		{ "headers with blanks around", "  [vertex]  \nv", "\nv\n", "\n\n" },
		{ "comments and blank lines among params", "[params]\n\n; only a comment\n   \nx = true\n[vertex]\n", "\n\n\n\n\n\n\n", "\n\n\n\n\n\n\n" },
		{ "carriage returns dropped", "[vertex]\r\nv\r\n", "\nv\n\n", "\n\n\n" },
		{ "empty file", "", "\n", "\n" },
	};
	// A final line break ends the file with one more, empty, line.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = ERR_BUG;
		std::vector<std::string> code;
		Ref<Shader> shader = load("res://fx/s.shd", row.text, err, &code);
		ASSERT_TRUE(shader.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(shader->get_mode(), Shader::MODE_MATERIAL);
		EXPECT_EQ(code, (std::vector<std::string>{ row.vertex, row.fragment, "", "0", "0", "0" }));
	}
}

TEST_F(ShaderFileTest, HeadersAndParameterValues) {
	struct Row {
		const char *what, *text;
		bool loads;
	} rows[] = {
		{ "vertex after fragment", "[fragment]\n[vertex]\n", false },
		{ "params after vertex", "[vertex]\n[params]\n", false },
		{ "params twice", "[params]\n[params]\n", false },
		{ "vertex twice", "[vertex]\n[vertex]\n", false },
		{ "an unknown header", "[light]\n", false },
		{ "an unknown header in code", "[vertex]\n[frag]\n", false },
		{ "params after its own lines", "[params]\na = 1\n[fragment]\nf\n", true },
		{ "no =", "[params]\nname\n", false },
		{ "nothing after =", "[params]\nname =   ; gone\n", false },
		{ "bool true", "[params]\nb = true\n", true },
		{ "bool false", "[params]\nb=false\n", true },
		{ "integer", "[params]\nn = 3\n", true },
		{ "real", "[params]\nn = -2.5e3\n", true },
		{ "colour", "[params]\nc = #ff8000\n", true },
		{ "colour with alpha", "[params]\nc = #80ff8000\n", true },
		{ "a word", "[params]\nw = yes\n", false },
		{ "( without )", "[params]\nv = vec3(1,2,3\n", false },
		{ ") before (", "[params]\nv = )vec3(\n", false },
		{ "unknown type", "[params]\nv = vec2(1,2)\n", false },
		{ "type with a blank", "[params]\nv = vec3 (1,2,3)\n", false },
		{ "vec3 empty", "[params]\nv = vec3()\n", true },
		{ "vec3 three", "[params]\nv = vec3( 1, 2, 3 )\n", true },
		{ "vec3 middle empty", "[params]\nv = vec3(1,,3)\n", true },
		{ "vec3 parts not numbers are only counted", "[params]\nv = vec3(a,b,c)\n", true },
		{ "vec3 two", "[params]\nv = vec3(1,2)\n", false },
		{ "vec3 four", "[params]\nv = vec3(1,2,3,4)\n", false },
		{ "text after ) ignored", "[params]\nv = vec3(1,2,3) and more\n", true },
		{ "xform empty", "[params]\nx = xform()\n", true },
		{ "xform twelve", "[params]\nx = xform(1,0,0,0,1,0,0,0,1,4,5,6)\n", true },
		{ "xform eleven", "[params]\nx = xform(1,0,0,0,1,0,0,0,1,4,5)\n", false },
		{ "tex empty", "[params]\nt = tex()\n", true },
		{ "tex relative", "[params]\nt = tex(t.tres)\n", true },
		{ "tex climbing in the project", "[params]\nt = tex(../root.tres)\n", true },
		{ "tex absolute", "[params]\nt = tex(res://root.tres)\n", true },
		{ "tex relative, missing", "[params]\nt = tex(root.tres)\n", false },
		{ "tex not a texture", "[params]\nt = tex(anim.tres)\n", false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = ERR_BUG;
		Ref<Shader> shader = load("res://fx/s.shd", row.text, err);
		EXPECT_EQ(shader.is_valid(), row.loads);
		EXPECT_EQ(err, row.loads ? OK : ERR_FILE_CORRUPT);
	}
}

TEST_F(ShaderFileTest, ReportsAndErrorCodes) {
	ResourceFormatLoaderShader loader;
	Error err = OK;
	{
		ReportCapture reports;
		EXPECT_TRUE(loader.load(tmp.str("project/missing.shd"), "", &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' err ' is true. returned: RES()" }));
	}
	tmp.write("project/bad.shd", "[params]\nx\n");
	{
		ReportCapture reports;
		EXPECT_TRUE(loader.load(tmp.str("project/bad.shd"), "", &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Method/Function Failed, returning: RES()" }));
	}
	EXPECT_TRUE(scene_servers()->visual.rec.calls.empty()); // no shader was made for a failed file

	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	bool has_shd = false;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		has_shd = has_shd || E->get() == "shd";
	EXPECT_TRUE(has_shd);
	EXPECT_TRUE(loader.handles_type("Shader"));
	EXPECT_TRUE(loader.handles_type("CanvasItemShader"));
	EXPECT_FALSE(loader.handles_type("Resource"));
	EXPECT_FALSE(loader.handles_type("Texture"));
	EXPECT_EQ(loader.get_resource_type("res://a.shd"), "Shader");
	EXPECT_EQ(loader.get_resource_type("res://a.SHD"), "Shader");
	EXPECT_EQ(loader.get_resource_type("res://a.sgp"), "");
	EXPECT_EQ(loader.get_resource_type("res://a.tres"), "");

	// The shader loader is the last scene-level loader in the table.
	ResourceFormatLoader *last = ResourceLoader::get_loader(ResourceLoader::get_loader_count() - 1);
	EXPECT_EQ(last->get_resource_type("x.shd"), "Shader");
}

// A shader from outside the project loads its textures as textures only and
// never climbs out of its own folder; a project file keeps every path.
TEST_F(ShaderFileTest, FilesFromOutsideStayInTheirFolder) {
	struct Row {
		const char *what, *path, *tex;
		bool loads;
	} rows[] = {
		{ "user, same folder", "user://mods/s.shd", "t.tres", true },
		{ "user, into a folder and back", "user://mods/s.shd", "./x/../t.tres", true },
		{ "user, climbing out", "user://mods/s.shd", "../t.tres", false },
		{ "user, climbing out far", "user://mods/s.shd", "../../project/root.tres", false },
		{ "user, a project texture by its path", "user://mods/s.shd", "res://root.tres", true },
		{ "project, climbing in the project", "res://fx/s.shd", "../root.tres", true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Error err = ERR_BUG;
		Ref<Shader> shader = load(row.path, std::string("[params]\nt = tex(") + row.tex + ")\n[fragment]\nf\n", err);
		EXPECT_EQ(shader.is_valid(), row.loads);
		EXPECT_EQ(err, row.loads ? OK : ERR_FILE_CORRUPT);
	}
}
