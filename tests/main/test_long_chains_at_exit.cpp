/* Long chains of values still held when the program ends, each row in its
 * own run of tarvo (the rows run side by side): a script class's links held
 * by the tree's script, Arrays and Dictionaries by an autoload, links,
 * Arrays and Dictionaries in turn by the settings and the tree's meta, and a
 * chain a script Thread drops as it ends while the program waits for it. The
 * ends of the tree, of the script language and of the engine free them all:
 * no crash, nothing reported. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

/* What each row's scripts build their chains with, 200,000 links long. */
const char *const CHAINS = "const LINKS = 200000\n\n"
                           "class Link:\n\textends Reference\n\tvar next\n\n"
                           "func links():\n\tvar head = Link.new()\n\tvar cur = head\n\tfor i in range(LINKS):\n\t\tcur.next = Link.new()\n\t\tcur = cur.next\n\treturn head\n\n"
                           "func arrays():\n\tvar a = []\n\tfor i in range(LINKS):\n\t\ta = [a]\n\treturn a\n\n"
                           "func dictionaries():\n\tvar d = {}\n\tfor i in range(LINKS):\n\t\td = {\"next\": d}\n\treturn d\n\n"
                           "func mixed():\n\tvar v = null\n\tfor i in range(LINKS / 3):\n\t\tvar l = Link.new()\n\t\tl.next = {\"next\": [v]}\n\t\tv = l\n\treturn v\n\n";

struct Row {
	const char *name;
	std::string settings; // engine.cfg after the [application] header
	std::string main; // main.kx, run with -s
	std::string node; // node.kx, when the row has one
	std::string out;
};

} // namespace

TEST(LongChainsAtExit, AreFreedWithoutACrash) {
	const std::string tree = std::string("extends SceneTree\n\n") + CHAINS;
	const Row rows[] = {
		{ "the tree's script holds links", "", tree + "var head\n\nfunc _initialize():\n\thead = links()\n\tprint(\"built\")\n\tquit()\n", "", "built\n" },
		{ "an autoload holds Arrays and Dictionaries", "[autoload]\n\nholder=\"*res://node.kx\"\n",
		        "extends SceneTree\n\nfunc _initialize():\n\tquit()\n",
		        std::string("extends Node\n\n") + CHAINS + "var a\nvar d\n\nfunc _init():\n\ta = arrays()\n\td = dictionaries()\n\tprint(\"built\")\n", "built\n" },
		{ "the settings and the tree's meta hold them in turn", "",
		        tree + "func _initialize():\n\tGlobals.set(\"chain\", mixed())\n\tset_meta(\"chain\", mixed())\n\tprint(\"built\")\n\tquit()\n", "", "built\n" },
		{ "a script Thread drops links as it ends", "",
		        tree + "var t\n\nfunc work(u):\n\tvar head = links()\n\treturn \"dropped\"\n\n"
		               "func _initialize():\n\tt = Thread.new()\n\tt.start(self, \"work\")\n\tquit()\n\nfunc _finalize():\n\tprint(t.wait_to_finish())\n",
		        "", "dropped\n" },
	};
	std::vector<std::unique_ptr<TempFolder>> projects;
	std::vector<std::unique_ptr<PeerProcess>> runs;
	for (const Row &row : rows) {
		projects.push_back(std::make_unique<TempFolder>("tarvo-chains-exit"));
		const TempFolder &project = *projects.back();
		project.write("engine.cfg", "[application]\n\n" + row.settings);
		project.write("main.kx", row.main);
		if (!row.node.empty())
			project.write("node.kx", row.node);
		PeerOptions options;
		options.folder = project.path;
		options.limit_seconds = 120;
		options.env.push_back("LANG=en_US.UTF-8");
		runs.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{ tarvo_binary(), "-path", project.path, "-s", "main.kx" }, options));
	}
	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(rows[i].name);
		const ProcessResult &r = runs[i]->finish();
		EXPECT_TRUE(r.started);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0);
		EXPECT_EQ(r.out, rows[i].out);
		EXPECT_EQ(r.err, "");
	}
}
