/* Every resource class the engine makes, saved as it is made under each
 * extension the savers offer for it, loads back as that class: a saver offers
 * no extension whose file no loader reads. The classes come from the class
 * database of an engine started in a child run (with every module), which
 * saves into its project folder and writes what it found to a file the test
 * reads. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "tests/main/startup_fixture.h"

namespace {

const char *const PROJECT_PATH = "TARVO_EVERY_RESOURCE_PROJECT";

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The lines of the results file: "saved TYPE EXT" for each save that
 * answered OK and loaded back as its class, "lost TYPE EXT WHAT" for one
 * that answered OK and did not, "offered TYPE EXT" for each extension
 * offered. */
void save_every_class(const std::string &p_project) {
	OS_ServerTest os;
	ASSERT_EQ(startup_setup({ "-path", p_project }), OK);
	std::ofstream results(p_project + "/results");
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		if (!ObjectTypeDB::is_type(E->get(), "Resource") || !ObjectTypeDB::can_instance(E->get()))
			continue;
		const RES made = ObjectTypeDB::instance(E->get())->cast_to<Resource>();
		List<String> extensions;
		ResourceSaver::get_recognized_extensions(made, &extensions);
		for (const List<String>::Element *X = extensions.front(); X; X = X->next()) {
			const std::string line = text(String(E->get()) + " " + X->get());
			results << "offered " << line << "\n";
			const String path = "res://every_" + String(E->get()) + "." + X->get();
			if (ResourceSaver::save(path, made) != OK)
				continue; // refused, with its report: an empty scene, an empty picture as PNG
			const RES back = ResourceLoader::load(path, "", true);
			if (back.is_null())
				results << "lost " << line << " null\n";
			else if (back->get_type() != made->get_type())
				results << "lost " << line << " " << text(back->get_type()) << "\n";
			else
				results << "saved " << line << "\n";
		}
	}
}

} // namespace

TEST(EveryResourceClassSaves, EachExtensionOfferedLoadsBack) {
	std::unique_ptr<TempFolder> folder;
	if (!getenv(PROJECT_PATH)) { // the child run finds the parent's
		folder.reset(new TempFolder("tarvo-every-resource"));
		folder->write("engine.cfg", "");
		setenv(PROJECT_PATH, folder->path.c_str(), 1);
	}
	const std::string project = getenv(PROJECT_PATH);
	EXPECT_IN_BARE_PROCESS({ save_every_class(project); });
	unsetenv(PROJECT_PATH);

	std::vector<std::string> saved, lost, offered;
	std::ifstream results(project + "/results");
	for (std::string line; std::getline(results, line);) {
		const size_t blank = line.find(' ');
		const std::string kind = line.substr(0, blank), rest = line.substr(blank + 1);
		(kind == "saved" ? saved : kind == "lost" ? lost
		                                          : offered)
		        .push_back(rest);
	}
	EXPECT_EQ(lost, std::vector<std::string>());
	// The walk reached the classes of the scene, the servers' and the
	// modules', each in every form.
	EXPECT_GT(saved.size(), 300u);
	for (const char *pair : { "Animation anm", "Animation xanm", "Animation tres", "Animation xml", "World wrd", "World xwrd", "World tres", "Theme thm", "VisualScript vs", "KXScript kx", "BitMap tres", "BitMap xml" })
		EXPECT_NE(std::find(saved.begin(), saved.end(), pair), saved.end()) << pair;
	// The binary form of a bit mask has no extension of its own: "pbm" is
	// the PBM picture, which the engine reads and does not write.
	for (const char *pair : { "BitMap pbm", "BitMap xpbm" })
		EXPECT_EQ(std::find(offered.begin(), offered.end(), pair), offered.end()) << pair;
}
