// The walk the resource savers share: the stored resources in post-order with
// the saved one last, external ones numbered as met, the property filter,
// dictionary keys and property order as each format asks, the refusal of a
// resource that holds itself, and the one nesting rule (deeper than the
// limit refuses with one report).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_saver_walk.h"
#include "core/object_type_db.h"
#include "tests/support/nested_values.h"
#include "tests/support/report_capture.h"

namespace {

/* A resource with named properties, each with its own usage, listed in the
 * order they were put. */
class WalkNode : public Resource {
	OBJ_TYPE(WalkNode, Resource);

public:
	struct Prop {
		StringName name;
		Variant value;
		uint32_t usage;
	};
	std::vector<Prop> props;

	void put(const StringName &p_name, const Variant &p_value, uint32_t p_usage = PROPERTY_USAGE_DEFAULT) { props.push_back({ p_name, p_value, p_usage }); }
	void clear_props() { props.clear(); }

protected:
	bool _get(const StringName &p_name, Variant &r_ret) const {
		for (const Prop &p : props) {
			if (p.name == p_name) {
				r_ret = p.value;
				return true;
			}
		}
		return false;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		for (const Prop &p : props)
			p_list->push_back(PropertyInfo(p.value.get_type(), p.name, PROPERTY_HINT_NONE, "", p.usage));
	}
	static void _bind_methods() {}
};

Ref<WalkNode> node(const char *p_name, const char *p_path = "") {
	Ref<WalkNode> n = memnew(WalkNode);
	n->set_name(p_name);
	if (*p_path)
		n->set_path(p_path);
	return n;
}

/* The walk as a saver makes it, with what it collected written out. */
class Probe : public ResourceSaverWalk {
public:
	std::vector<std::string> met; // the values that are no resource or container

	Error walk(const RES &p_resource, bool p_bundle, const Rules &p_rules) {
		bundle_resources = p_bundle;
		return _walk(p_resource, "res://m.tres", p_rules); // the saved file
	}
	std::string saved() const {
		std::string s;
		for (const List<RES>::Element *E = saved_resources.front(); E; E = E->next())
			s += std::string(s.empty() ? "" : " ") + E->get()->get_name().utf8().get_data();
		return s;
	}
	std::string external() const {
		std::vector<std::string> by_number(external_resources.size());
		for (const Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
			by_number[E->get()] = E->key()->get_name().utf8().get_data();
		std::string s;
		for (const std::string &name : by_number)
			s += std::string(s.empty() ? "" : " ") + name;
		return s;
	}

protected:
	void _met_value(const Variant &p_value) override {
		if (p_value.get_type() == Variant::INT) // not the resources' own names and paths
			met.push_back(String(p_value).utf8().get_data());
	}
};

/* p_count resources, each holding the next; the first is returned. */
Ref<WalkNode> chain(int p_count, std::vector<Ref<WalkNode>> &r_all) {
	Ref<WalkNode> next;
	for (int i = p_count - 1; i >= 0; i--) {
		Ref<WalkNode> n = node(("c" + std::to_string(i)).c_str());
		if (next.is_valid())
			n->put("next", next);
		r_all.push_back(n);
		next = n;
	}
	return next;
}

class ResourceSaverWalkTest : public testing::Test {
protected:
	void SetUp() override { ObjectTypeDB::register_type<WalkNode>(); }
};

TEST_F(ResourceSaverWalkTest, CollectsAsEachFormatAsks) {
	ResourceSaverWalk::Rules declared;
	ResourceSaverWalk::Rules sorted;
	sorted.sorted_properties = true;
	ResourceSaverWalk::Rules keys;
	keys.dictionary_keys = true;

	struct Row {
		const char *what;
		std::function<Ref<WalkNode>(std::vector<Ref<WalkNode>> &)> build; // keeps what it makes alive in the vector
		bool bundle;
		ResourceSaverWalk::Rules rules;
		const char *saved;
		const char *external;
		std::vector<std::string> met;
	};
	const Row rows[] = {
		{ "each after those it holds", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a"), b = node("b");
			 a->put("v", 1);
			 m->put("z", b);
			 m->put("a", a);
			 r_keep = { m, a, b };
			 return m; }, false, declared, "b a m", "", { "1" } },
		{ "in name order", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a"), b = node("b");
			 m->put("z", b);
			 m->put("a", a);
			 r_keep = { m, a, b };
			 return m; }, false, sorted, "a b m", "", {} },
		{ "a shared resource is stored once", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), s = node("s");
			 Array twice;
			 twice.push_back(s);
			 twice.push_back(s);
			 m->put("list", twice);
			 m->put("one", s);
			 r_keep = { m, s };
			 return m; }, false, declared, "s m", "", {} },
		{ "a resource held twice, without a cycle, is stored once", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a"), b = node("b"), c = node("c");
			 m->put("a", a);
			 m->put("b", b);
			 a->put("c", c);
			 b->put("c", c);
			 r_keep = { m, a, b, c };
			 return m; }, false, declared, "c a b m", "", {} },
		{ "files are named by path, numbered as met", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), x = node("x", "res://x.tres"), y = node("y", "res://y.tres"), s = node("s", "res://m.tres::1");
			 m->put("y", y);
			 m->put("s", s);
			 s->put("x", x);
			 s->put("y", y);
			 m->put("x", x);
			 r_keep = { m, x, y, s };
			 return m; }, false, declared, "s m", "y x", {} },
		{ "bundled files are stored", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), x = node("x", "res://x.tres");
			 m->put("x", x);
			 r_keep = { m, x };
			 return m; }, true, declared, "x m", "", {} },
		{ "the property filter", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), editor = node("editor"), bundle = node("bundle"), stored = node("stored");
			 m->put("editor", editor, PROPERTY_USAGE_EDITOR);
			 m->put("bundle", bundle, PROPERTY_USAGE_BUNDLE);
			 m->put("stored", stored, PROPERTY_USAGE_STORAGE);
			 r_keep = { m, editor, bundle, stored };
			 return m; }, false, declared, "stored m", "", {} },
		{ "bundle properties when bundling", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), editor = node("editor"), bundle = node("bundle");
			 m->put("editor", editor, PROPERTY_USAGE_EDITOR);
			 m->put("bundle", bundle, PROPERTY_USAGE_BUNDLE);
			 r_keep = { m, editor, bundle };
			 return m; }, true, declared, "bundle m", "", {} },
		// Such a form names a key's resource by its path alone.
		{ "resources of dictionary values only, every key met", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), k = node("k", "res://k.tres"), v = node("v");
			 Dictionary d;
			 d[k] = v;
			 d[5] = 6;
			 m->put("d", d);
			 r_keep = { m, k, v };
			 return m; }, false, declared, "v m", "", { "5", "6" } },
		{ "dictionary keys before their values", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), k = node("k"), v = node("v");
			 Dictionary d;
			 d[k] = v;
			 d[5] = 6;
			 m->put("d", d);
			 r_keep = { m, k, v };
			 return m; }, false, keys, "k v m", "", { "5", "6" } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		std::vector<Ref<WalkNode>> keep;
		Ref<WalkNode> main = row.build(keep);
		Probe probe;
		ReportCapture capture;
		EXPECT_EQ(probe.walk(main, row.bundle, row.rules), OK);
		EXPECT_EQ(probe.saved(), row.saved);
		EXPECT_EQ(probe.external(), row.external);
		EXPECT_EQ(probe.met, row.met);
		EXPECT_TRUE(capture.empty());
		for (Ref<WalkNode> &n : keep)
			n->clear_props(); // cycles hold references
	}

	// A key's resource that would have to be stored inside the file refuses
	// a form that stores none from keys: it would come back as null.
	Ref<WalkNode> m = node("m"), k = node("k");
	Dictionary d;
	d[k] = 1;
	m->put("d", d);
	Probe probe;
	ReportCapture capture;
	EXPECT_EQ(probe.walk(m, false, declared), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "A dictionary key holds a resource without a file of its own, which this form does not store (save it to a file first, or use a binary file); it is not saved." }));
	m->clear_props();
}

TEST_F(ResourceSaverWalkTest, ResourceThatHoldsItselfRefusesWithOneReport) {
	ResourceSaverWalk::Rules declared;
	ResourceSaverWalk::Rules keys;
	keys.dictionary_keys = true;
	struct Row {
		const char *what;
		std::function<Ref<WalkNode>(std::vector<Ref<WalkNode>> &)> build; // keeps what it makes alive in the vector
		bool bundle;
		ResourceSaverWalk::Rules rules;
	};
	auto in_array = [](const Variant &p_value) {
		Array a;
		a.push_back(1);
		a.push_back(p_value);
		return a;
	};
	const Row rows[] = {
		{ "directly", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m");
			 m->put("self", m);
			 r_keep = { m };
			 return m; }, false, declared },
		{ "in its meta", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m");
			 m->set_meta("self", m);
			 r_keep = { m };
			 return m; }, false, declared },
		{ "through a sub-resource", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a"), b = node("b");
			 m->put("a", a);
			 a->put("b", b);
			 b->put("a", a);
			 r_keep = { m, a, b };
			 return m; }, false, declared },
		{ "a sub-resource holding the saved one", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a");
			 m->put("a", a);
			 a->set_meta("owner", m);
			 r_keep = { m, a };
			 return m; }, false, declared },
		{ "the saved one, with a path of its own", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), a = node("a");
			 m->put("a", a);
			 a->put("back", m);
			 r_keep = { m, a };
			 return m; }, false, declared },
		{ "in an array", [in_array](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a");
			 m->put("list", in_array(a));
			 a->put("list", in_array(in_array(a)));
			 r_keep = { m, a };
			 return m; }, false, declared },
		{ "in a dictionary's value", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a");
			 Dictionary d;
			 d["a"] = a;
			 m->put("d", d);
			 a->put("d", d);
			 r_keep = { m, a };
			 return m; }, false, declared },
		{ "in a dictionary's key, where keys are stored", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), a = node("a");
			 Dictionary d;
			 d[a] = 1;
			 m->put("a", a);
			 a->put("d", d);
			 r_keep = { m, a };
			 return m; }, false, keys },
		{ "in a dictionary's key, named by its path", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres");
			 Dictionary d;
			 d[m] = 1;
			 m->put("d", d);
			 r_keep = { m };
			 return m; }, false, declared },
		{ "a bundled file", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), x = node("x", "res://x.tres");
			 m->put("x", x);
			 x->put("x", x);
			 r_keep = { m, x };
			 return m; }, true, declared },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		std::vector<Ref<WalkNode>> keep;
		Ref<WalkNode> main = row.build(keep);
		Probe probe;
		ReportCapture capture;
		EXPECT_EQ(probe.walk(main, row.bundle, row.rules), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself, directly or through the resources it holds; it is not saved." }));
		for (Ref<WalkNode> &n : keep) {
			n->clear_props(); // let the cycle go
			n->set_meta("self", Variant());
			n->set_meta("owner", Variant());
		}
	}

	// A file of its own that holds itself is no cycle of this file's: it is
	// named by its path and not walked.
	Ref<WalkNode> m = node("m"), x = node("x", "res://x.tres");
	m->put("x", x);
	x->put("x", x);
	Probe probe;
	ReportCapture capture;
	EXPECT_EQ(probe.walk(m, false, declared), OK);
	EXPECT_EQ(probe.external(), "x");
	x->clear_props();
}

TEST_F(ResourceSaverWalkTest, DeeperThanTheLimitRefusesWithOneReport) {
	const char *report = "The resource nests deeper than the engine allows; it is not saved.";
	struct Row {
		const char *what;
		int arrays; // nested in the main resource's one property
		int resources; // in one chain, the main resource first
		Error result;
	};
	const Row rows[] = {
		{ "containers up to the limit", MAX_NESTING_DEPTH, 1, OK },
		{ "one container more", MAX_NESTING_DEPTH + 1, 1, ERR_INVALID_PARAMETER },
		// Containers are counted within their resource; resources inside
		// one another are not counted, and walked in bounded stack.
		{ "resources as deep as the limit", 0, MAX_NESTING_DEPTH, OK },
		{ "one resource more", 0, MAX_NESTING_DEPTH + 1, OK },
		{ "a long chain", 0, 20000, OK },
		{ "both up to the containers' limit", MAX_NESTING_DEPTH, MAX_NESTING_DEPTH + 1, OK },
		{ "containers past the limit at the end of a long chain", MAX_NESTING_DEPTH + 1, 2000, ERR_INVALID_PARAMETER },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		std::vector<Ref<WalkNode>> all;
		Ref<WalkNode> first = chain(row.resources, all);
		if (row.arrays)
			all.front()->put("deep", nested_arrays(row.arrays)); // the last of the chain
		Probe probe;
		ReportCapture capture;
		EXPECT_EQ(probe.walk(first, false, ResourceSaverWalk::Rules()), row.result);
		if (row.result == OK) {
			EXPECT_TRUE(capture.empty());
			// Each stored after the one it holds: the chain's last first.
			std::string order;
			for (int i = row.resources - 1; i >= 0; i--)
				order += (order.empty() ? "c" : " c") + std::to_string(i);
			EXPECT_EQ(probe.saved(), order);
		} else {
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
		}
	}

	// Keys nest as values do, whether their resources are stored or not.
	ResourceSaverWalk::Rules keys;
	keys.dictionary_keys = true;
	for (const ResourceSaverWalk::Rules &rules : { ResourceSaverWalk::Rules(), keys }) {
		SCOPED_TRACE(rules.dictionary_keys);
		for (int levels : { (int)MAX_NESTING_DEPTH - 1, (int)MAX_NESTING_DEPTH }) {
			Dictionary d;
			{
				ReportCapture hashing; // a key nested this deep is hashed only in part
				d[nested_arrays(levels)] = 1;
			}
			Ref<WalkNode> m = node("m");
			m->put("d", d);
			Probe probe;
			ReportCapture capture;
			EXPECT_EQ(probe.walk(m, false, rules), levels < MAX_NESTING_DEPTH ? OK : ERR_INVALID_PARAMETER) << levels;
		}
	}

	// A container that holds itself, twice, is refused at the limit, once,
	// without walking both halves at every level.
	Array self(true);
	self.push_back(self);
	self.push_back(self);
	Ref<WalkNode> m = node("m");
	m->put("self", self);
	Probe probe;
	ReportCapture capture;
	EXPECT_EQ(probe.walk(m, false, ResourceSaverWalk::Rules()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
	self.clear();
}

TEST_F(ResourceSaverWalkTest, FilesThatLeadBackToTheSavedOneRefuseWithTheChain) {
	// The saved one, m, is saved to res://m.tres; files of their own are
	// named by path and followed, in memory, through what they store.
	struct Row {
		const char *what;
		std::function<Ref<WalkNode>(std::vector<Ref<WalkNode>> &)> build; // keeps what it makes alive in the vector
		const char *chain; // empty: saved
	};
	auto diamond = [](const Variant &p_inner, int p_levels) {
		Variant v = p_inner;
		for (int i = 0; i < p_levels; i++) {
			Array a;
			a.push_back(v);
			a.push_back(v);
			v = a;
		}
		return v;
	};
	const Row rows[] = {
		{ "two files that hold each other", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), e = node("e", "res://e.tres");
			 m->put("e", e);
			 e->set_meta("m", m);
			 r_keep = { m, e };
			 return m; }, "res://m.tres -> res://e.tres -> res://m.tres" },
		{ "through three files, the shortest chain", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), a = node("a", "res://a.tres"), b = node("b", "res://b.res"), c = node("c", "res://c.xml");
			 m->put("a", a);
			 m->put("b", b);
			 a->put("b", b);
			 b->put("c", c);
			 Array back;
			 back.push_back(m);
			 c->put("list", back);
			 r_keep = { m, a, b, c };
			 return m; }, "res://m.tres -> res://b.res -> res://c.xml -> res://m.tres" },
		{ "through a resource stored in the other file", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), e = node("e", "res://e.tres"), inside = node("inside");
			 m->put("e", e);
			 e->put("inside", inside);
			 inside->put("m", m);
			 r_keep = { m, e, inside };
			 return m; }, "res://m.tres -> res://e.tres -> res://m.tres" },
		{ "to another resource at the saved one's path", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), e = node("e", "res://e.tres"), old = node("old", "res://m.tres");
			 m->put("e", e);
			 e->put("old", old);
			 r_keep = { m, e, old };
			 return m; }, "res://m.tres -> res://e.tres -> res://m.tres" },
		{ "naming a file at its own path", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m"), old = node("old", "res://m.tres");
			 m->put("old", old);
			 r_keep = { m, old };
			 return m; }, "res://m.tres -> res://m.tres" },
		{ "in a key of the saved one, which names its resource by path", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), e = node("e", "res://e.tres");
			 Dictionary d;
			 d[e] = 1;
			 m->put("d", d);
			 e->set_meta("m", m);
			 r_keep = { m, e };
			 return m; }, "res://m.tres -> res://e.tres -> res://m.tres" },
		{ "in a key of another file's dictionary", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), e = node("e", "res://e.tres");
			 Dictionary d;
			 d[m] = 1;
			 m->put("e", e);
			 e->put("d", d);
			 r_keep = { m, e };
			 return m; }, "res://m.tres -> res://e.tres -> res://m.tres" },
		// Without a way back each file is named and nothing refused.
		{ "a file held by two files", [](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), a = node("a", "res://a.tres"), b = node("b", "res://b.tres"), c = node("c", "res://c.tres");
			 m->put("a", a);
			 m->put("b", b);
			 a->put("c", c);
			 b->put("c", c);
			 c->put("c", c); // its own cycle, its own save's business
			 r_keep = { m, a, b, c };
			 return m; }, "" },
		{ "a file holding a diamond of shared arrays", [diamond](std::vector<Ref<WalkNode>> &r_keep) {
			 Ref<WalkNode> m = node("m", "res://m.tres"), e = node("e", "res://e.tres"), x = node("x", "res://x.tres");
			 m->put("e", e);
			 e->put("d", diamond(x, 40)); // 2^40 paths, 40 arrays
			 r_keep = { m, e, x };
			 return m; }, "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		std::vector<Ref<WalkNode>> keep;
		Ref<WalkNode> main = row.build(keep);
		const std::string old_path = main->get_path().utf8().get_data();
		Probe probe;
		ReportCapture capture;
		std::vector<std::string> reports;
		if (*row.chain)
			reports.push_back(std::string("The resource holds itself through other files, which would not load: ") + row.chain + "; it is not saved.");
		EXPECT_EQ(probe.walk(main, false, ResourceSaverWalk::Rules()), *row.chain ? ERR_INVALID_PARAMETER : OK);
		EXPECT_EQ(capture.texts(), reports);
		EXPECT_EQ(main->get_path().utf8().get_data(), old_path); // nothing taken over
		for (Ref<WalkNode> &n : keep) {
			n->clear_props(); // cycles hold references
			n->set_meta("m", Variant());
		}
	}
}

TEST_F(ResourceSaverWalkTest, FilesDeeperThanALoadTakesRefuseWithTheLimitAndTheChain) {
	// The saved one holds c1, a file of its own that holds c2 ...: a load of
	// the saved file loads the chain inside it, 128 files at most.
	for (int files : { (int)MAX_NESTING_DEPTH, (int)MAX_NESTING_DEPTH + 1, 300 }) {
		SCOPED_TRACE(files);
		std::vector<Ref<WalkNode>> all;
		Ref<WalkNode> next;
		for (int i = files - 1; i >= 0; i--) {
			Ref<WalkNode> n = node(("c" + std::to_string(i)).c_str(), i ? ("res://c" + std::to_string(i) + ".tres").c_str() : "");
			if (next.is_valid())
				n->put("next", next);
			all.push_back(n);
			next = n;
		}
		Probe probe;
		ReportCapture capture;
		if (files <= MAX_NESTING_DEPTH) {
			EXPECT_EQ(probe.walk(next, false, ResourceSaverWalk::Rules()), OK);
			EXPECT_TRUE(capture.empty());
		} else {
			EXPECT_EQ(probe.walk(next, false, ResourceSaverWalk::Rules()), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The files would load inside one another deeper than the engine allows (128): res://m.tres -> res://c1.tres -> ... -> res://c127.tres -> res://c128.tres; it is not saved." }));
		}
		for (Ref<WalkNode> &n : all)
			n->clear_props();
	}
}

} // namespace
