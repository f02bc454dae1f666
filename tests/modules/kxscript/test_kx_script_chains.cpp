// Chains that scripts build, each link holding the next (a script class's
// links, Arrays, Dictionaries, and all of them in turn), 200,000 long,
// dropped by a script on the main thread and on a script Thread (256 KiB of
// stack): the script's members and values are let go in bounded stack, so
// the chain is gone when the function that held it returns. And the order in
// which a script's objects hear their PREDELETE, the same as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/kxscript/kx_script.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"

namespace {

const char *const CHAINS =
        "extends Reference\n"
        "\n"
        "class Link:\n"
        "\textends Reference\n"
        "\tvar next\n"
        "\tvar journal\n"
        "\tvar tag = 0\n"
        "\n"
        "\tfunc _notification(what):\n"
        "\t\tif what == NOTIFICATION_PREDELETE and journal != null:\n"
        "\t\t\tjournal.append(tag)\n"
        "\n"
        "func links(leaf, n):\n"
        "\tvar head = leaf\n"
        "\tfor i in range(n):\n"
        "\t\tvar l = Link.new()\n"
        "\t\tl.next = head\n"
        "\t\thead = l\n"
        "\treturn head\n"
        "\n"
        "func arrays(leaf, n):\n"
        "\tvar a = leaf\n"
        "\tfor i in range(n):\n"
        "\t\ta = [a]\n"
        "\treturn a\n"
        "\n"
        "func dictionaries(leaf, n):\n"
        "\tvar d = leaf\n"
        "\tfor i in range(n):\n"
        "\t\td = {\"next\": d}\n"
        "\treturn d\n"
        "\n"
        "func mixed(leaf, n):\n"
        "\tvar v = leaf\n"
        "\tfor i in range(n / 3):\n"
        "\t\tvar l = Link.new()\n"
        "\t\tl.next = {\"next\": [v]}\n"
        "\t\tv = l\n"
        "\treturn v\n"
        "\n"
        "func hold(kind, n):\n"
        "\tvar leaf = Link.new()\n"
        "\tvar head = call(kind, leaf, n)\n"
        "\treturn weakref(leaf)\n"
        "\n"
        "func freed(args):\n"
        "\treturn hold(args[0], args[1]).get_ref() == null\n"
        "\n"
        "func freed_on_thread(kind, n):\n"
        "\tvar t = Thread.new()\n"
        "\tt.start(self, \"freed\", [kind, n])\n"
        "\treturn t.wait_to_finish()\n"
        "\n"
        "func link(journal, tag, next = null):\n"
        "\tvar l = Link.new()\n"
        "\tl.journal = journal\n"
        "\tl.tag = tag\n"
        "\tl.next = next\n"
        "\treturn l\n"
        "\n"
        "func tree(journal):\n"
        "\tvar root = link(journal, 0, [link(journal, 1, [link(journal, 2), {\"d\": link(journal, 3)}]), link(journal, 4, link(journal, 5))])\n"
        "\n"
        "func chain(journal, n):\n"
        "\tvar head = null\n"
        "\tfor i in range(n - 1, -1, -1):\n"
        "\t\thead = link(journal, i, head)\n"
        "\n"
        "func tree_order():\n"
        "\tvar journal = []\n"
        "\ttree(journal)\n"
        "\treturn journal\n"
        "\n"
        "func chain_order(n):\n"
        "\tvar journal = []\n"
        "\tchain(journal, n)\n"
        "\treturn journal\n";

class KXScriptChains : public KXProjectTest {
protected:
	static void SetUpTestSuite() { kx_register_script_types(); }

	Ref<Reference> owner;
	KXInstance *instance = nullptr;

	void SetUp() override {
		KXProjectTest::SetUp();
		KXCompileResult c = kx_compile(CHAINS, "res://chains.kx");
		ASSERT_EQ(c.error, OK) << c.text;
		owner = Ref<Reference>(memnew(Reference));
		instance = kx_attach(owner.ptr(), c.script);
	}
	void TearDown() override {
		owner->set_script_instance(nullptr);
		owner = Ref<Reference>();
		KXProjectTest::TearDown();
	}
	Variant call(const char *p_name, const std::vector<Variant> &p_args) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Variant::CallError err;
		Variant ret = instance->call(p_name, ptrs.data(), int(ptrs.size()), err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << p_name;
		return ret;
	}
};

std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

} // namespace

TEST_F(KXScriptChains, ALongChainIsGoneWhenItsFunctionReturnsOnAnyThread) {
	const int links = 200000;
	for (const char *kind : { "links", "arrays", "dictionaries", "mixed" }) {
		SCOPED_TRACE(kind);
		Array args;
		args.push_back(kind);
		args.push_back(links);
		EXPECT_EQ(call("freed", { args }), Variant(true));
		EXPECT_EQ(call("freed_on_thread", { kind, links }), Variant(true));
	}
}

/* A tree of objects goes as the frame that held it lets go of its values;
 * a chain of 100 goes link by link, each before the next. */
TEST_F(KXScriptChains, ObjectsHearTheirPredeleteInTheOrderTheyDid) {
	EXPECT_EQ(text(call("tree_order", {})), "[0, 1, 4, 2, 5, 3]");
	std::string expected = "[";
	for (int i = 0; i < 100; i++)
		expected += (i ? ", " : "") + std::to_string(i);
	expected += "]";
	EXPECT_EQ(text(call("chain_order", { 100 })), expected);
}
