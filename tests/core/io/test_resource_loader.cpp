// The loader registry: which format loader is asked for a path and type hint,
// what the loaded resource carries, "*" paths, the cache, remaps for reading,
// the guard against files that load themselves, the two default loaders and
// step-by-step loads, the file queries, and restricted loads of files from
// outside the project.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/path_remap.h"
#include "core/translation.h"
#include "tests/core/script_stubs.h"
#include "tests/support/fresh_process.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"

namespace {

// The buffer that utf8() returns is a temporary, alive until the end of the return statement. The
// std::string is built from it within that statement, so the result owns its own copy of the
// characters.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

// Every call a fake loader answers, as "loader path original".
std::vector<std::string> calls;

/* Answers for its extensions and types, and records each load. */
class FakeLoader : public ResourceFormatLoader {
public:
	// What load() makes. load_import_metadata() looks at it too: FAIL makes it refuse, and with
	// any other value it answers with metadata.
	enum Result {
		MAKE_RESOURCE,
		MAKE_TRANSLATION,
		MAKE_SCRIPT,
		FAIL,
	};

	std::string name;
	std::vector<std::string> extensions;
	std::vector<std::string> types;
	Result result;
	Error fail_error = ERR_FILE_CORRUPT;

	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		calls.push_back(name + " " + narrow(p_path) + " " + narrow(p_original_path));
		if (result == FAIL) {
			if (r_error)
				*r_error = fail_error;
			return RES();
		}
		RES res;
		if (result == MAKE_TRANSLATION)
			res = Ref<Translation>(memnew(Translation));
		else if (result == MAKE_SCRIPT)
			res = Ref<StubScript>(memnew(StubScript));
		else
			res = Ref<Resource>(memnew(Resource));
		// The resource carries the name of the loader that made it. Tests compare get_name() with
		// it to learn who answered, without looking at the class of the object.
		res->set_name(name.c_str());
		if (r_error)
			*r_error = OK;
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override {
		for (const std::string &e : extensions)
			p_extensions->push_back(e.c_str());
	}
	// An exact comparison of names with no look at inheritance. A lists only "Resource", so the
	// hint "Translation" passes A by and goes to B, and the hint "Image" finds neither of them.
	bool handles_type(const String &p_type) const override {
		for (const std::string &t : types) {
			if (p_type == t.c_str())
				return true;
		}
		return false;
	}
	String get_resource_type(const String &p_path) const override {
		return recognize(p_path) ? String(types[0].c_str()) : String();
	}
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) override {
		p_dependencies->push_back((name + " " + narrow(p_path) + (p_add_types ? " types" : "")).c_str());
	}
	// Returns an error on purpose. The registry answers OK when no loader recognises the file, so
	// ERR_FILE_CANT_WRITE shows that the value came from this loader. The number recorded is the
	// size of the rename map.
	Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override {
		calls.push_back(name + " rename " + narrow(p_path) + " " + std::to_string(p_map.size()));
		return ERR_FILE_CANT_WRITE;
	}
	// On FAIL it leaves r_var alone and returns an error, which makes the registry ask the next
	// loader of the same extension. The editor field carries the loader's name, as the resource
	// name does in load().
	Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const override {
		calls.push_back(name + " metadata " + narrow(p_path));
		if (result == FAIL)
			return ERR_UNAVAILABLE;
		r_var = Ref<ResourceImportMetadata>(memnew(ResourceImportMetadata));
		r_var->set_editor(name.c_str());
		return OK;
	}

	FakeLoader(const std::string &p_name, std::vector<std::string> p_extensions, std::vector<std::string> p_types, Result p_result)
	    : name(p_name), extensions(p_extensions), types(p_types), result(p_result) {}
};

/* Loads only step by step: p_stages polls, the last failing when told to. */
class StagedLoader : public ResourceFormatLoader {
public:
	// The loader object handed out for one load. It reads no file: progress is just a counter that
	// poll() moves on, so the number of polls a caller needs is known exactly.
	class Staged : public ResourceInteractiveLoader {
	public:
		int stage = 0;
		int stages = 3;
		bool fail_last = false;
		String local_path;

		void set_local_path(const String &p_local_path) override { local_path = p_local_path; }
		Ref<Resource> get_resource() override {
			Ref<Resource> res = memnew(Resource);
			res->set_name("staged " + local_path);
			return res;
		}
		// The end is reported by an extra poll. With three stages, polls one to three return OK
		// and move stage to 3, and the fourth returns ERR_FILE_EOF without moving it. With
		// fail_last the third poll moves stage to 3 and returns ERR_FILE_CORRUPT.
		Error poll() override {
			if (stage == stages)
				return ERR_FILE_EOF;
			stage++;
			if (stage == stages && fail_last)
				return ERR_FILE_CORRUPT;
			return OK;
		}
		int get_stage() const override { return stage; }
		int get_stage_count() const override { return stages; }
	};

	std::string extension;
	bool fail_last;

	// Only this method is overridden, not load(), so a plain ResourceLoader::load() of "rli" or
	// "rlj" has to go through the polls of Staged. Opening succeeds even when fail_last is set,
	// since that failure belongs to the last poll.
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error) override {
		calls.push_back("staged " + narrow(p_path));
		Ref<Staged> ril = memnew(Staged);
		ril->fail_last = fail_last;
		if (r_error)
			*r_error = OK;
		return ril;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back(extension.c_str()); }
	bool handles_type(const String &p_type) const override { return p_type == "Resource"; }
	String get_resource_type(const String &p_path) const override { return recognize(p_path) ? "Resource" : ""; }

	StagedLoader(const std::string &p_extension, bool p_fail_last)
	    : extension(p_extension), fail_last(p_fail_last) {}
};

/* Overrides neither load nor load_interactive. */
class HollowLoader : public ResourceFormatLoader {
public:
	// Because handles_type() accepts every name, "rlz" also turns up whenever extensions are
	// listed for a type, for example at the end of the list for Translation.
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("rlz"); }
	bool handles_type(const String &) const override { return true; }
	String get_resource_type(const String &p_path) const override { return recognize(p_path) ? "Resource" : ""; }
};

/* A small text format, read line by line, for what a loader does with the
 * registry's trust rules and with the files a file refers to:
 *   type NAME   the class the file makes (a restricted load refuses scripts)
 *   prop NAME   a property the file sets (a restricted load drops "script")
 *   ext PATH    an external resource, loaded through the registry
 * The resource's name tells what happened: "restricted" or "trusted", then
 * one word per line. */
class TextLoader : public ResourceFormatLoader {
public:
	// The error is set to ERR_CANT_OPEN first and replaced at each later exit: ERR_FILE_CORRUPT
	// for a refused type, OK at the end. A failed open can then return at once with the right
	// code.
	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		if (r_error)
			*r_error = ERR_CANT_OPEN;
		FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
		if (!f)
			return RES();
		// Takes over the open file, so that each of the returns below closes it, the early one for
		// a refused type included.
		FileAccessRef file(f);

		// Read once, before any "ext" line starts a nested load. The answer concerns the load
		// under way, and a nested file is judged by its own path, so each file logs its own trust.
		bool restricted = ResourceLoader::is_load_restricted();
		std::string log = restricted ? "restricted" : "trusted";
		// Lines that match no keyword add nothing, which covers the empty line after a final
		// newline. An empty file therefore ends up named just "trusted" or "restricted".
		while (!f->eof_reached()) {
			String line = f->get_line();
			if (line.begins_with("type ")) {
				String type = line.substr(5, line.length());
				// A refused type fails the whole file, because the type is what the file makes. A
				// refused property or reference is only left out, and reading goes on.
				if (restricted && !ResourceLoader::is_type_allowed_restricted(type)) {
					if (r_error)
						*r_error = ERR_FILE_CORRUPT;
					return RES();
				}
				log += " type:" + narrow(type);
			} else if (line.begins_with("prop ")) {
				String prop = line.substr(5, line.length());
				// The original path goes along because the registry names the file in its warning.
				// In a trusted load the question is not asked at all, so "script" is logged like
				// any other property and no warning appears.
				if (!restricted || ResourceLoader::is_property_allowed_restricted(prop, p_original_path))
					log += " prop:" + narrow(prop);
			} else if (line.begins_with("ext ")) {
				String path = line.substr(4, line.length());
				// A refused path never reaches the registry's load(). The log says "ext:refused",
				// which tells it apart from a load that was tried and failed, logged as
				// "ext:error" and the number of the code.
				if (restricted && !ResourceLoader::is_external_path_allowed_restricted(path)) {
					log += " ext:refused";
					continue;
				}
				Error err;
				// The nested load goes through the registry, so cache, remaps, trust and the guard
				// against cycles apply to it. Its name is put in parentheses and nesting shows:
				// "trusted ext:(trusted ext:error16)" is a file whose reference loaded, while that
				// one's own reference failed.
				RES ext = ResourceLoader::load(path, "", false, &err);
				log += " ext:" + (ext.is_valid() ? "(" + narrow(ext->get_name()) + ")" : "error" + std::to_string(err));
			}
		}
		Ref<Resource> res = memnew(Resource);
		res->set_name(log.c_str());
		if (r_error)
			*r_error = OK;
		return res;
	}
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("rlt"); }
	bool handles_type(const String &p_type) const override { return p_type == "Resource"; }
	String get_resource_type(const String &p_path) const override { return recognize(p_path) ? "Resource" : ""; }
};

// The registry holds pointers to these loaders and the fixture never removes them, so they live at
// file scope for the whole run. A and B share "rla", so a load of it must be settled by type hint
// and then by order.
FakeLoader loader_a("A", { "rla" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
FakeLoader loader_b("B", { "rla", "rlb" }, { "Translation", "Resource" }, FakeLoader::MAKE_TRANSLATION);
// N and M share "rln". N is registered first and fails, so a load only succeeds if the registry
// goes on to the next loader that recognises the file.
FakeLoader loader_null("N", { "rln" }, { "Resource" }, FakeLoader::FAIL);
FakeLoader loader_after("M", { "rln" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
FakeLoader loader_fail("F", { "rlf" }, { "Resource" }, FakeLoader::FAIL);
// P and Q share "rlq" and differ only in where they are put in the table: P at the back, Q at the
// front. The one that answers shows which place is asked first.
FakeLoader loader_back("P", { "rlq" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
FakeLoader loader_front("Q", { "rlq" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
FakeLoader loader_script("S", { "rls" }, { "Script" }, FakeLoader::MAKE_SCRIPT);
StagedLoader loader_staged("rli", false);
StagedLoader loader_staged_failing("rlj", true);
HollowLoader loader_hollow;
TextLoader loader_text;

/* A project folder as res:// and a user-data folder as user://, with the
 * fake loaders registered (once: the table never shrinks) and a remap table. */
class ResourceLoaderTest : public testing::Test {
protected:
	// Declared before folders, which is built from it, so it is also destroyed after folders.
	TempFolder tmp;
	std::optional<ProjectFolders> folders;
	// Made anew for each test, so no remap leaks into the next. The registry is not handed this
	// object, tests just add entries to it and load.
	PathRemap *remaps = nullptr;

	void SetUp() override {
		// Registered each time: a test that brings the core down and up again
		// empties the class database. The loaders are added once.
		ObjectTypeDB::register_type<StubScript>();
		static bool registered = false;
		if (!registered) {
			// The order here is the order in the table, behind the loaders the core has registered
			// already. A must come before B, and N before M, for the expected calls below to hold.
			FakeLoader *back[] = { &loader_a, &loader_b, &loader_null, &loader_after, &loader_fail, &loader_back, &loader_script };
			for (FakeLoader *l : back)
				ResourceLoader::add_resource_format_loader(l);
			ResourceLoader::add_resource_format_loader(&loader_front, true);
			ResourceLoader::add_resource_format_loader(&loader_staged);
			ResourceLoader::add_resource_format_loader(&loader_staged_failing);
			ResourceLoader::add_resource_format_loader(&loader_hollow);
			ResourceLoader::add_resource_format_loader(&loader_text);
			registered = true;
		}
		// The list is shared by all tests in the process, so what an earlier one recorded has to
		// go before expectations on it mean anything.
		calls.clear();
		folders.emplace(tmp);
		remaps = memnew(PathRemap);
	}
	void TearDown() override {
		// Undoes SetUp in reverse: the remap table was made after the project folders and goes
		// before them.
		memdelete(remaps);
		folders.reset();
	}
};

// One load and all that can be seen of it: the result, the error, the loaders asked in order, and
// the reports. An empty calls list says that no fake loader was asked to load.
struct LoadCase {
	const char *path;
	const char *type_hint;
	const char *loaded_by; // the name the resource carries; null: no resource
	Error error;
	const char *carried_path; // the resource's path afterwards
	std::vector<std::string> calls;
	std::vector<std::string> reports;
};

TEST_F(ResourceLoaderTest, LoadersAreChosenByExtensionTypeAndOrder) {
	tmp.write("project/icon.rlb", "");
	tmp.write("project/icon.rlq", "");
	tmp.write("project/only.rlq", "");
	tmp.write("project/two.rla", "");
	tmp.write("project/two.rlb", "");
	const LoadCase cases[] = {
		{ "res://a.rla", "", "A", OK, "res://a.rla", { "A res://a.rla res://a.rla" }, {} },
		{ "a.rla", "", "A", OK, "res://a.rla", { "A res://a.rla res://a.rla" }, {} }, // relative: inside the project
		{ "res://dir/../a.rla", "", "A", OK, "res://a.rla", { "A res://a.rla res://a.rla" }, {} },
		{ "res://A.RLA", "", "A", OK, "res://A.RLA", { "A res://A.RLA res://A.RLA" }, {} }, // extensions match without case
		{ "res://a.rla", "Translation", "B", OK, "res://a.rla", { "B res://a.rla res://a.rla" }, {} },
		{ "res://a.rla", "Image", nullptr, ERR_CANT_OPEN, nullptr, {}, { "Method/Function Failed, returning: RES()" } },
		{ "res://n.rln", "", "M", OK, "res://n.rln", { "N res://n.rln res://n.rln", "M res://n.rln res://n.rln" }, {} },
		{ "res://f.rlf", "", nullptr, ERR_FILE_CORRUPT, nullptr, { "F res://f.rlf res://f.rlf" }, { "Method/Function Failed, returning: RES()" } },
		{ "res://q.rlq", "", "Q", OK, "res://q.rlq", { "Q res://q.rlq res://q.rlq" }, {} }, // at the front, before P
		{ "res://x.zzz", "", nullptr, ERR_CANT_OPEN, nullptr, {}, { "Method/Function Failed, returning: RES()" } },
		{ "res://nodot", "", nullptr, ERR_CANT_OPEN, nullptr, {}, { "Method/Function Failed, returning: RES()" } },
		// "*": the first existing file among the stem and each extension, in table order
		{ "res://icon.*", "", "Q", OK, "res://icon.rlq", { "Q res://icon.rlq res://icon.rlq" }, {} },
		{ "res://icon.*", "Translation", "B", OK, "res://icon.rlb", { "B res://icon.rlb res://icon.rlb" }, {} },
		{ "res://icon.*", "Resource", "Q", OK, "res://icon.rlq", { "Q res://icon.rlq res://icon.rlq" }, {} },
		{ "res://two.*", "Translation", "B", OK, "res://two.rlb", { "B res://two.rlb res://two.rlb" }, {} }, // two.rla holds a Resource
		{ "res://only.*", "Translation", nullptr, ERR_CANT_OPEN, nullptr, {}, { "Condition ' local_path==\"\" ' is true. returned: RES()" } },
		{ "res://none.*", "", nullptr, ERR_CANT_OPEN, nullptr, {}, { "Condition ' local_path==\"\" ' is true. returned: RES()" } },
		// loaders of one kind of load get the other for free
		{ "res://s.rli", "", "staged res://s.rli", OK, "res://s.rli", { "staged res://s.rli" }, {} },
		{ "res://s.rlj", "", nullptr, ERR_FILE_CORRUPT, nullptr, { "staged res://s.rlj" }, { "Condition ' err!=OK ' is true. returned: RES()", "Method/Function Failed, returning: RES()" } },
		{ "res://z.rlz", "", nullptr, ERR_BUG, nullptr, {}, { "Condition ' overrides_neither ' is true. returned: Ref<ResourceInteractiveLoader>()", "Method/Function Failed, returning: RES()" } },
	};
	for (const LoadCase &c : cases) {
		SCOPED_TRACE(std::string(c.path) + " as " + c.type_hint);
		calls.clear();
		ReportCapture capture;
		// Starts as a value the successful cases do not expect, so they pass only if the load
		// itself writes OK.
		Error err = ERR_BUG;
		RES res = ResourceLoader::load(c.path, c.type_hint, false, &err);
		EXPECT_EQ(err, c.error);
		EXPECT_EQ(calls, c.calls);
		EXPECT_EQ(capture.texts(), c.reports);
		if (!c.loaded_by) {
			EXPECT_TRUE(res.is_null());
			// A failed load has no name or path to compare, and the null reference must not be
			// used below.
			continue;
		}
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(narrow(res->get_name()), c.loaded_by);
		EXPECT_EQ(narrow(res->get_path()), c.carried_path);
	}
}

// The variable first keeps the resource alive through the test. The cache can only answer the
// later loads while the object exists.
TEST_F(ResourceLoaderTest, CacheIsAskedFirstAndNoCacheReadsAgain) {
	Error err;
	RES first = ResourceLoader::load("res://c.rla", "", false, &err);
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(ResourceLoader::load("c.rla", "", false, &err), first);
	// A cache hit ignores the type hint and is looked up before the remap.
	remaps->add_remap("res://c.rla", "res://elsewhere.rla");
	// Set to an error first, to show that a cache hit writes OK as well. The hint "Image" would
	// make a real read of this path fail, so success here can only come from the cache.
	err = ERR_BUG;
	EXPECT_EQ(ResourceLoader::load("res://c.rla", "Image", false, &err), first);
	EXPECT_EQ(err, OK);
	// Three loads and a single entry: the second, with the relative path, and the third, with the
	// wrong hint, never reached a loader.
	EXPECT_EQ(calls, std::vector<std::string>({ "A res://c.rla res://c.rla" }));

	// Without the cache the file is read again into a new object that takes
	// no path, and the remap is read instead of the path asked for.
	RES fresh = ResourceLoader::load("res://c.rla", "", true, &err);
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_NE(fresh, first);
	EXPECT_EQ(narrow(fresh->get_path()), "");
	EXPECT_EQ(narrow(first->get_path()), "res://c.rla");
	// The entry gives the path read and then the path asked for. Here they differ: the remapped
	// file is opened, while the loader is still told the original.
	EXPECT_EQ(calls.back(), "A res://elsewhere.rla res://c.rla");
	Ref<ResourceInteractiveLoader> cached = ResourceLoader::load_interactive("res://c.rla", "", false, &err);
	ASSERT_TRUE(cached.is_valid());
	// A step-by-step load of a cached path has its resource ready without a single poll, and it is
	// the same object as before.
	EXPECT_EQ(cached->get_resource(), first);
}

TEST_F(ResourceLoaderTest, RemapsAreReadButNeverCarried) {
	remaps->add_remap("res://r.rla", "res://r_all.rla");
	remaps->add_remap("res://r.rla", "res://r_es.rla", "es");
	TranslationServer *server = memnew(TranslationServer);
	const struct {
		const char *locale;
		const char *read;
	} cases[] = { { "en", "res://r_all.rla" }, { "es_AR", "res://r_es.rla" } };
	for (const auto &c : cases) {
		calls.clear();
		server->set_locale(c.locale);
		// Released before the next round. If it lived on, the load under the second locale would
		// be answered from the cache and no read would be recorded.
		RES res = ResourceLoader::load("res://r.rla");
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(calls, std::vector<std::string>({ std::string("A ") + c.read + " res://r.rla" }));
		EXPECT_EQ(narrow(res->get_path()), "res://r.rla");
	}
	memdelete(server);
	// A remapped candidate of "*" counts as present without a file.
	remaps->add_remap("res://ghost.rlb", "res://r_all.rla");
	RES ghost = ResourceLoader::load("res://ghost.*");
	ASSERT_TRUE(ghost.is_valid());
	// The path carried is the candidate found for "*", not the file the remap led to.
	EXPECT_EQ(narrow(ghost->get_path()), "res://ghost.rlb");
}

// TextLoader logs a failed reference and still succeeds, so the outer load is valid in every case
// and the error sits inside its name. For a.rlt, a loads b, b asks for a and is refused with error
// 16, and b then finishes as "trusted ext:error16" within a's parentheses.
TEST_F(ResourceLoaderTest, FileThatLoadsItselfGetsAnErrorInsteadOfRecursing) {
	tmp.write("project/self.rlt", "ext res://self.rlt\n");
	tmp.write("project/a.rlt", "ext res://b.rlt\n");
	tmp.write("project/b.rlt", "ext res://a.rlt\n");
	tmp.write("project/c.rlt", "ext res://a.rla\next res://a.rla\n"); // the same file twice is no cycle
	const struct {
		const char *path;
		const char *name;
		std::vector<std::string> reports;
		const char *why_b; // what a report of a reference to b.rlt, failed, says
	} cases[] = {
		{ "res://self.rlt", "trusted ext:error16", { "The files refer to one another in a cycle, which cannot load: res://self.rlt -> res://self.rlt." }, "" },
		{ "res://a.rlt", "trusted ext:(trusted ext:error16)", { "The files refer to one another in a cycle, which cannot load: res://a.rlt -> res://b.rlt -> res://a.rlt." }, "is in a cycle of files that refer to one another: res://a.rlt -> res://b.rlt -> res://a.rlt" },
		{ "res://c.rlt", "trusted ext:(A) ext:(A)", {}, "" },
	};
	// The order of the cases matters: c.rlt comes after a.rlt, whose chain held b.rlt, so the
	// empty answer for c.rlt shows that a new load drops the chain of the last one.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		ReportCapture capture;
		RES res = ResourceLoader::load(c.path);
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(narrow(res->get_name()), c.name);
		EXPECT_EQ(capture.texts(), c.reports);
		// Until the next load, the chain is what a reference to a file on it failed on.
		EXPECT_EQ(narrow(ResourceLoader::get_chain_refusal("res://b.rlt")), c.why_b);
	}
	// A load outside any other is on no chain.
	ReportCapture capture;
	ASSERT_TRUE(ResourceLoader::load("res://c.rlt", "", true).is_valid());
	EXPECT_EQ(narrow(ResourceLoader::get_chain_refusal("res://b.rlt")), "");
}

TEST_F(ResourceLoaderTest, ChainOfFilesIsBoundedByTheNestingLimit) {
	// Five files more than the limit. With the 128 named in the report that makes n0 to n132, each
	// referring to the next and the last one empty, so the limit is met well before the files run
	// out.
	const int chain = MAX_NESTING_DEPTH + 5;
	for (int i = 0; i < chain; i++)
		tmp.write("project/n" + std::to_string(i) + ".rlt", i + 1 < chain ? "ext res://n" + std::to_string(i + 1) + ".rlt\n" : "");
	ReportCapture capture;
	RES res = ResourceLoader::load("res://n0.rlt");
	ASSERT_TRUE(res.is_valid());
	std::string name = narrow(res->get_name());
	// The error lies under one pair of parentheses for each nested file, so the test searches for
	// it and does not spell out the whole name.
	EXPECT_NE(name.find("error16"), std::string::npos);
	// n0 to n127 are 128 files loading inside one another, and n128 would be the 129th, so that is
	// where the chain is refused. The report shortens the middle to "..." and keeps both ends.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The files load inside one another deeper than the engine allows (128): res://n0.rlt -> res://n1.rlt -> ... -> res://n127.rlt -> res://n128.rlt." }));
	// Each file on the chain failed for it, the first as the last.
	for (const char *on_chain : { "res://n0.rlt", "res://n64.rlt", "res://n128.rlt" })
		EXPECT_EQ(narrow(ResourceLoader::get_chain_refusal(on_chain)), "is on a chain of files that load inside one another deeper than the engine allows (128)") << on_chain;
	// n128 was refused before its own reference could be read, so n129 was never asked for and has
	// nothing to explain.
	EXPECT_EQ(narrow(ResourceLoader::get_chain_refusal("res://n129.rlt")), "");
}

TEST_F(ResourceLoaderTest, StepByStepLoads) {
	Error err;
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://s.rli", "", false, &err);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 3);
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->get_stage(), 1);
	// wait() polls until something other than OK comes back. One stage was done by hand, so it
	// does the two that remain and then gets ERR_FILE_EOF, which is the normal end and no failure.
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_stage(), 3);
	EXPECT_EQ(narrow(ril->get_resource()->get_name()), "staged res://s.rli");

	// A one-shot loader is wrapped: one stage, done at once.
	ril = ResourceLoader::load_interactive("res://w.rla", "", false, &err);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_TRUE(ril->is_type("ResourceInteractiveLoaderDefault"));
	// The stage is already 1 of 1 before any poll, so the first poll reports the end.
	EXPECT_EQ(ril->get_stage(), 1);
	EXPECT_EQ(ril->get_stage_count(), 1);
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	EXPECT_EQ(narrow(ril->get_resource()->get_name()), "A");

	ReportCapture capture;
	// Two different ways to fail. The "*" path finds no file and stops before a loader is chosen,
	// while "x.zzz" is a proper path that no loader recognises. Each leaves its own report, in
	// this order.
	EXPECT_TRUE(ResourceLoader::load_interactive("res://none.*", "", false, &err).is_null());
	EXPECT_TRUE(ResourceLoader::load_interactive("res://x.zzz", "", false, &err).is_null());
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' local_path==\"\" ' is true. returned: Ref<ResourceInteractiveLoader>()", "Method/Function Failed, returning: Ref<ResourceInteractiveLoader>()" }));
	capture.clear();
	EXPECT_TRUE(ResourceLoader::load_interactive("res://z.rlz", "", false, &err).is_null());
	EXPECT_EQ(err, ERR_BUG);
}

// None of these queries loads a resource. Each has its own rule for how many loaders are asked and
// whether the path is made local or remapped first.
TEST_F(ResourceLoaderTest, FileQueriesAskTheRecognisingLoaders) {
	EXPECT_EQ(narrow(ResourceLoader::get_resource_type("res://t.rlb")), "Translation");
	EXPECT_EQ(narrow(ResourceLoader::get_resource_type("t.rla")), "Resource"); // A is asked before B
	EXPECT_EQ(narrow(ResourceLoader::get_resource_type("res://t.unknown")), "");

	// Every recognising loader adds its dependencies, reading the remap.
	remaps->add_remap("res://d.rla", "res://d_all.rla");
	List<String> deps;
	ResourceLoader::get_dependencies("d.rla", &deps, true);
	std::vector<std::string> got;
	for (const List<String>::Element *E = deps.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	// Both loaders of "rla" add to the list, A before B as in the table. Both see the remapped
	// path, although the path was given in its relative form.
	EXPECT_EQ(got, std::vector<std::string>({ "A res://d_all.rla types", "B res://d_all.rla types" }));

	// Renames go to the first recognising loader, with the path as given.
	Map<String, String> renames;
	renames["res://old"] = "res://new";
	EXPECT_EQ(ResourceLoader::rename_dependencies("d.rla", renames), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(ResourceLoader::rename_dependencies("d.unknown", renames), OK);
	EXPECT_EQ(calls, std::vector<std::string>({ "A rename d.rla 1" }));

	// Import metadata: loaders of the given path's own extension until one answers.
	calls.clear();
	Ref<ResourceImportMetadata> meta = ResourceLoader::load_import_metadata("m.rln");
	ASSERT_TRUE(meta.is_valid());
	EXPECT_EQ(narrow(meta->get_editor()), "M");
	EXPECT_EQ(calls, std::vector<std::string>({ "N metadata res://m.rln", "M metadata res://m.rln" }));
	// F is the only loader for "rlf" and refuses, so with no one left to ask the result is null.
	EXPECT_TRUE(ResourceLoader::load_import_metadata("m.rlf").is_null());

	List<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type("Translation", &extensions);
	got.clear();
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	// "xl" and its XML form "xxl": the base extension the core records for Translation.
	EXPECT_EQ(got, std::vector<std::string>({ "po", "xl", "xxl", "xml", "rla", "rlb", "rlz" }));
	// Asked once before the file exists and once after. Without an existing candidate the answer
	// is an empty string, and with one it is the full path inside the project.
	EXPECT_EQ(narrow(ResourceLoader::guess_full_filename("icon.*", "")), "");
	tmp.write("project/icon.rlq", "");
	EXPECT_EQ(narrow(ResourceLoader::guess_full_filename("icon.*", "")), "res://icon.rlq");
}

TEST_F(ResourceLoaderTest, HooksAndSwitches) {
	EXPECT_TRUE(ResourceLoader::get_abort_on_missing_resources());
	ResourceLoader::set_abort_on_missing_resources(false);
	EXPECT_FALSE(ResourceLoader::get_abort_on_missing_resources());
	// The switch is static and outlives the test, so the value found at the start is put back.
	ResourceLoader::set_abort_on_missing_resources(true);

	std::vector<std::string> notes;
	ResourceLoader::notify_load_error("unset hooks are not called");
	// The hook is a plain function pointer, so the lambda can capture nothing. The vector reaches
	// it through the user-data pointer and is cast back inside.
	ResourceLoader::err_notify = [](void *p_ud, const String &p_text) { static_cast<std::vector<std::string> *>(p_ud)->push_back(narrow(p_text)); };
	ResourceLoader::err_notify_ud = &notes;
	ResourceLoader::dep_err_notify = [](void *p_ud, const String &p_loading, const String &p_which, const String &p_type) { static_cast<std::vector<std::string> *>(p_ud)->push_back(narrow(p_loading + " " + p_which + " " + p_type)); };
	ResourceLoader::dep_err_notify_ud = &notes;
	ResourceLoader::notify_load_error("bad");
	ResourceLoader::notify_dependency_error("res://a", "res://b", "Texture");
	// Both hooks are cleared before notes goes out of scope. They are static, and a later load
	// error would otherwise write through a pointer to a dead vector.
	ResourceLoader::err_notify = nullptr;
	ResourceLoader::err_notify_ud = nullptr;
	ResourceLoader::dep_err_notify = nullptr;
	ResourceLoader::dep_err_notify_ud = nullptr;
	EXPECT_EQ(notes, std::vector<std::string>({ "bad", "res://a res://b Texture" }));
}

/* ------------------------------------------------------ trust by source */

TEST_F(ResourceLoaderTest, LoadsFromOutsideTheProjectAreRestricted) {
	const std::string script_file = "type StubScript\nprop name\n";
	const std::string scripted = "prop script\nprop script/script\nprop scripts\n";
	const std::string external = "ext res://a.rla\next res://../escape.rla\next user://other.rlt\next " + tmp.at("project/a.rla") + "\n";
	tmp.write("project/script.rlt", script_file);
	tmp.write("user/script.rlt", script_file);
	tmp.write("project/scripted.rlt", scripted);
	tmp.write("user/scripted.rlt", scripted);
	tmp.write("project/external.rlt", external);
	tmp.write("user/external.rlt", external);
	tmp.write("user/other.rlt", "");
	// Lies beside the project and user folders, in neither of them. Its reference into the project
	// is loaded as trusted, so the trust of a nested file comes from its own path and is not
	// inherited.
	tmp.write("outside.rlt", "ext res://inside.rlt\n");
	tmp.write("project/inside.rlt", "");

	const struct {
		std::string path;
		bool unrestricted; // loaded as the operator's command line does
		const char *name; // null: the load fails
		size_t warnings;
	} cases[] = {
		{ "res://script.rlt", false, "trusted type:StubScript prop:name", 0 },
		{ "user://script.rlt", false, nullptr, 0 },
		{ "user://script.rlt", true, "trusted type:StubScript prop:name", 0 },
		{ tmp.at("project/script.rlt"), false, nullptr, 0 }, // a path of the disk, even one into the project folder
		{ "res://scripted.rlt", false, "trusted prop:script prop:script/script prop:scripts", 0 },
		{ "user://scripted.rlt", false, "restricted prop:scripts", 2 },
		{ "res://external.rlt", false, "trusted ext:(A) ext:(A) ext:(restricted) ext:(A)", 0 },
		// into the project and into user:// (loaded restricted), never out of either
		{ "user://external.rlt", false, "restricted ext:(A) ext:refused ext:(restricted) ext:refused", 0 },
		// what an outside file refers to inside the project is judged as the project's own
		{ tmp.at("outside.rlt"), false, "restricted ext:(trusted)", 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		ReportCapture capture;
		Error err;
		// The cache is bypassed so that each case reads its file under its own rules. The same
		// path appears twice, once restricted and once not, and has to give two different results.
		RES res = c.unrestricted ? ResourceLoader::load_unrestricted(c.path.c_str(), "", true, &err) : ResourceLoader::load(c.path.c_str(), "", true, &err);
		size_t warnings = 0;
		for (const Report &r : capture.reports)
			warnings += r.type == ERR_HANDLER_WARNING;
		EXPECT_EQ(warnings, c.warnings);
		if (!c.name) {
			EXPECT_TRUE(res.is_null());
			// This is the code TextLoader sets for a refused type, so the file was opened and
			// turned down for what it holds, not missed.
			EXPECT_EQ(err, ERR_FILE_CORRUPT);
			continue;
		}
		ASSERT_TRUE(res.is_valid());
		EXPECT_EQ(narrow(res->get_name()), c.name);
	}
}

TEST_F(ResourceLoaderTest, StepLoadersKeepTheTrustOfTheirLoad) {
	tmp.write("user/s.rli", "");
	EXPECT_TRUE(ResourceLoader::is_load_restricted()); // no load under way: nothing known of the bytes
	Ref<ResourceInteractiveLoader> inside = ResourceLoader::load_interactive("res://s.rli");
	Ref<ResourceInteractiveLoader> outside = ResourceLoader::load_interactive("user://s.rli");
	ASSERT_TRUE(inside.is_valid() && outside.is_valid());
	// Asked after load_interactive() has returned, when that load is no longer under way. The
	// object must hold the answer itself, since its polls may come much later.
	EXPECT_FALSE(inside->is_restricted());
	EXPECT_TRUE(outside->is_restricted());
}

TEST(ResourceLoaderTrust, RulesOfRestrictedLoads) {
	// This test does without the fixture and its SetUp, so it registers the class itself. Names
	// the database does not know are allowed, as "NoSuchClass" shows, and StubScript is refused as
	// a kind of Script.
	ObjectTypeDB::register_type<StubScript>();
	const struct {
		const char *type;
		bool allowed;
	} types[] = { { "Resource", true }, { "Translation", true }, { "Script", false }, { "StubScript", false }, { "NoSuchClass", true } };
	for (const auto &t : types)
		EXPECT_EQ(ResourceLoader::is_type_allowed_restricted(t.type), t.allowed) << t.type;

	const struct {
		const char *path;
		bool internal;
		bool external;
		bool restricted;
	} paths[] = {
		{ "local://1", true, false, true },
		{ "local://42", true, false, true },
		{ "local://", false, false, true },
		{ "local://1a", false, false, true },
		{ "res://a.tres", false, true, false },
		{ "res://dir/a.tres", false, true, false },
		{ "res://../a.tres", false, false, true },
		{ "res://dir/../../a.tres", false, false, true },
		{ "user://a.tres", false, true, true },
		{ "user://dir/a.tres", false, true, true },
		{ "user://../a.tres", false, false, true },
		{ "user://dir/../../a.tres", false, false, true },
		{ "/tmp/a.tres", false, false, true },
	};
	for (const auto &p : paths) {
		EXPECT_EQ(ResourceLoader::is_internal_path_allowed_restricted(p.path), p.internal) << p.path;
		EXPECT_EQ(ResourceLoader::is_external_path_allowed_restricted(p.path), p.external) << p.path;
		EXPECT_EQ(ResourceLoader::is_path_restricted(p.path), p.restricted) << p.path;
	}

	ReportCapture capture;
	EXPECT_TRUE(ResourceLoader::is_property_allowed_restricted("scripts", "user://a.tres"));
	EXPECT_FALSE(ResourceLoader::is_property_allowed_restricted("script", "user://a.tres"));
	EXPECT_FALSE(ResourceLoader::is_property_allowed_restricted("script/script", "user://a.tres"));
	// The allowed property leaves no report, so there are two and not three. The assertion also
	// stops the test here if there are none, since last() needs one.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
	EXPECT_NE(capture.last().error.find("user://a.tres"), std::string::npos);
}

// These loaders are local objects and the registry keeps only pointers to them, so all three have
// to be removed before the test ends.
TEST_F(ResourceLoaderTest, RemovedLoadersAreNoLongerAsked) {
	FakeLoader first("R1", { "rlu" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
	FakeLoader second("R2", { "rlu", "rlv" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
	FakeLoader third("R3", { "rlu", "rlv" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
	ResourceLoader::add_resource_format_loader(&first);
	ResourceLoader::add_resource_format_loader(&second);
	ResourceLoader::add_resource_format_loader(&third);
	// Loaded without the cache, as are the loads below, so the registry has to choose a loader
	// anew each time. R1 does not know "rlv", which makes R2 the first that does.
	EXPECT_EQ(narrow(ResourceLoader::load("res://a.rlv", "", true)->get_name()), "R2");
	ResourceLoader::remove_resource_format_loader(&second);
	// The others keep their order: the first still comes first, the third follows it.
	EXPECT_EQ(narrow(ResourceLoader::load("res://a.rlu", "", true)->get_name()), "R1");
	EXPECT_EQ(narrow(ResourceLoader::load("res://a.rlv", "", true)->get_name()), "R3");
	{
		ReportCapture capture;
		// R2 is no longer in the table. The search runs to the end, is reported, and R1 and R3
		// stay as they are.
		ResourceLoader::remove_resource_format_loader(&second);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' i == loader_count ' is true." }));
	}
	ResourceLoader::remove_resource_format_loader(&first);
	ResourceLoader::remove_resource_format_loader(&third);
	// Holds the report that the failing load below makes.
	ReportCapture capture;
	EXPECT_TRUE(ResourceLoader::load("res://a.rlu", "", true).is_null());
	EXPECT_EQ(narrow(ResourceLoader::get_resource_type("res://a.rlv")), "");
}

// Filling the table runs in a fresh process.
TEST(ResourceLoaderTable, SixtyFifthRegistrationIsRefused) {
	// Room in the table is counted exactly: 3 loaders of the core and 61 fillers make 64. In this
	// process the fixture may have added its own loaders, and then 61 would no longer fit.
	EXPECT_IN_FRESH_PROCESS({
		std::vector<FakeLoader *> fillers;
		// The core registered the PO, binary and XML loaders: 61 more fit.
		for (int i = 0; i < 61; i++) {
			// Each filler has an extension of its own, "f0" to "f60", so a load can pick out a
			// single one. They are allocated one by one to keep their addresses while the vector
			// grows, and are deleted after the last load.
			fillers.push_back(new FakeLoader("fill", { "f" + std::to_string(i) }, { "Resource" }, FakeLoader::MAKE_RESOURCE));
			// Odd numbers go to the front and even ones to the back, so the table is filled from
			// both ends. The last, "f60", goes to the back, and the load of "x.f60" shows that it
			// still works after the refused registrations.
			ResourceLoader::add_resource_format_loader(fillers.back(), i % 2);
		}
		FakeLoader extra("extra", { "rle" }, { "Resource" }, FakeLoader::MAKE_RESOURCE);
		ReportCapture capture;
		ResourceLoader::add_resource_format_loader(&extra);
		ResourceLoader::add_resource_format_loader(&extra, true);
		EXPECT_EQ(capture.texts(), std::vector<std::string>(2, "Condition ' loader_count >= MAX_LOADERS ' is true."));
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().function, "add_resource_format_loader");
		EXPECT_EQ(capture.last().file, "core/io/resource_loader.cpp");
		capture.clear();
		EXPECT_TRUE(ResourceLoader::load("res://x.rle").is_null());
		EXPECT_TRUE(ResourceLoader::load("res://x.f60").is_valid());
		for (FakeLoader *l : fillers)
			delete l;
	});
}

} // namespace
