// The binary, XML and text savers share one walk: on the same resources they
// agree on the nesting limit (up to it saves and reads back, deeper refuses
// and leaves the old file), on cycles and on which properties are stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/nan_keys.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"

namespace {

class SaverProps : public PropsResource {
	OBJ_TYPE(SaverProps, PropsResource);
};

const char *const FORMATS[] = { "res", "xml", "tres" };

Variant nested_arrays(int p_levels) {
	Variant v = 1;
	for (int i = 0; i < p_levels; i++) {
		Array a;
		a.push_back(v);
		v = a;
	}
	return v;
}

int array_depth(Variant p_value) {
	int depth = 0;
	while (p_value.get_type() == Variant::ARRAY) {
		Array a = p_value;
		if (a.size() != 1)
			return -1;
		p_value = a[0];
		depth++;
	}
	return p_value == Variant(1) ? depth : -1;
}

/* p_count built-in resources, each holding the next in "next". */
Ref<SaverProps> chain(int p_count, std::vector<Ref<SaverProps>> &r_all) {
	Ref<SaverProps> next;
	for (int i = 0; i < p_count; i++) {
		Ref<SaverProps> r = memnew(SaverProps);
		r->put("n", i);
		if (next.is_valid())
			r->put("next", next);
		r_all.push_back(r);
		next = r;
	}
	return next;
}

int chain_length(RES p_first) {
	int count = 0;
	for (Ref<SaverProps> r = p_first; r.is_valid(); r = Ref<SaverProps>(r->value("next")))
		count++;
	return count;
}

class ResourceSaversAgreeTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	DataDirOverride *data_dir = nullptr;

	void SetUp() override {
		scene_probe_setup();
		ObjectTypeDB::register_type<SaverProps>();
		tmp.make_dir("project");
		tmp.make_dir("user");
		globals = new TestGlobals(tmp.str("project"));
		data_dir = new DataDirOverride(tmp.str("user"));
	}
	void TearDown() override {
		delete data_dir;
		delete globals;
	}
	static std::string path(const char *p_stem, const char *p_format) { return std::string("res://") + p_stem + "." + p_format; }
	RES load(const std::string &p_path) {
		ReportCapture capture;
		return ResourceLoader::load(p_path.c_str(), "", true);
	}
};

TEST_F(ResourceSaversAgreeTest, NestingLimit) {
	const char *report = "The resource nests deeper than the engine allows; it is not saved.";
	struct Row {
		const char *what;
		int arrays; // inside the last resource of the chain
		int resources; // in one chain, the saved one first
		Error result;
	};
	const Row rows[] = {
		{ "containers up to the limit", MAX_NESTING_DEPTH, 1, OK },
		{ "one container more", MAX_NESTING_DEPTH + 1, 1, ERR_INVALID_PARAMETER },
		{ "resources up to the limit", 0, MAX_NESTING_DEPTH, OK },
		{ "one resource more", 0, MAX_NESTING_DEPTH + 1, ERR_INVALID_PARAMETER },
	};
	for (const Row &row : rows) {
		for (const char *format : FORMATS) {
			SCOPED_TRACE(std::string(row.what) + ", " + format);
			std::vector<Ref<SaverProps>> all;
			Ref<SaverProps> first = chain(row.resources, all);
			if (row.arrays)
				all.front()->put("deep", nested_arrays(row.arrays));
			tmp.write(std::string("project/t.") + format, "old");
			ReportCapture capture;
			ASSERT_EQ(ResourceSaver::save(path("t", format).c_str(), first), row.result);
			if (row.result != OK) {
				EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
				EXPECT_EQ(tmp.read(std::string("project/t.") + format), "old");
				continue;
			}
			EXPECT_TRUE(capture.empty());
			RES back = load(path("t", format));
			ASSERT_TRUE(back.is_valid());
			EXPECT_EQ(chain_length(back), row.resources);
			if (row.arrays) {
				Ref<SaverProps> last = back;
				while (last->has("next"))
					last = last->value("next");
				EXPECT_EQ(array_depth(last->value("deep")), row.arrays);
			}
		}
	}

	// A container that holds itself is refused by each, once.
	Array self(true);
	self.push_back(self);
	self.push_back(self);
	Ref<SaverProps> res = memnew(SaverProps);
	res->put("self", self);
	for (const char *format : FORMATS) {
		SCOPED_TRACE(format);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("self", format).c_str(), res), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ report }));
		EXPECT_FALSE(tmp.exists(std::string("project/self.") + format));
	}
	self.clear();
}

TEST_F(ResourceSaversAgreeTest, CyclesEndAndEachResourceIsStoredOnce) {
	// The saved resource holds a, a holds b, b holds a again and the saved
	// one: each is written once and every save ends. (What a format writes
	// for a reference to a resource stored after it is its own affair; the
	// text form reports each.)
	Ref<SaverProps> main = memnew(SaverProps), a = memnew(SaverProps), b = memnew(SaverProps);
	main->put("a", a);
	a->put("b", b);
	b->put("back", a);
	b->put("main", main);
	Array twice;
	twice.push_back(b);
	twice.push_back(b);
	main->put("twice", twice);
	struct Row {
		const char *format;
		const char *section; // what begins a stored sub-resource, "" to only save
	};
	const Row rows[] = { { "res", "" }, { "xml", "<resource type=" }, { "tres", "[sub_resource " } };
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		ReportCapture capture;
		EXPECT_EQ(ResourceSaver::save(path("cycle", row.format).c_str(), main), OK);
		std::string text = tmp.read(std::string("project/cycle.") + row.format);
		EXPECT_FALSE(text.empty());
		if (!*row.section)
			continue;
		int sections = 0;
		for (size_t at = text.find(row.section); at != std::string::npos; at = text.find(row.section, at + 1))
			sections++;
		EXPECT_EQ(sections, 2);
	}
	b->props.clear();
	a->props.clear();
}

TEST_F(ResourceSaversAgreeTest, KeysThatDoNotEqualThemselvesKeepTheirValues) {
	// A NaN key is never found by a look-up: the walk and each writer take
	// the entries as the dictionary holds them, so the values and a
	// resource held under such a key are stored. The binary form keeps a
	// NaN; the XML and text forms write it as 0, as they write every NaN.
	struct Row {
		const char *format;
		std::vector<std::string> entries;
		const char *held_key;
	};
	const Row rows[] = {
		{ "res", { "3:nan=1", "4:a=3", "5:(nan, 0)=2" }, "nan" },
		{ "xml", { "3:0=1", "4:a=3", "5:(0, 0)=2" }, "0" },
		{ "tres", { "3:0=1", "4:a=3", "5:(0, 0)=2" }, "0" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.format);
		Ref<SaverProps> res = memnew(SaverProps), held = memnew(SaverProps);
		held->put("v", 7);
		Dictionary holder;
		holder[Variant(NAN)] = held;
		res->put("holder", holder);
		res->set_meta("m", dictionary_with_nan_keys());
		ReportCapture capture;
		ASSERT_EQ(ResourceSaver::save(path("nan", row.format).c_str(), res), OK);
		EXPECT_EQ(capture.texts(), std::vector<std::string>());
		Ref<SaverProps> back = load(path("nan", row.format));
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(entry_texts(back->get_meta("m")), row.entries);
		Dictionary held_back = back->value("holder");
		ASSERT_EQ(held_back.size(), 1);
		held_back.for_each([&row](const Variant &p_key, const Variant &p_value) {
			EXPECT_EQ(std::string(String(p_key).utf8().get_data()), row.held_key);
			Ref<SaverProps> r = p_value;
			EXPECT_TRUE(r.is_valid() && r->value("v") == Variant(7));
			return true;
		});
	}
}

TEST_F(ResourceSaversAgreeTest, PropertyFilter) {
	struct Row {
		uint32_t flags;
		const char *what;
		bool bundle_kept;
	};
	const Row rows[] = {
		{ 0, "plain", false },
		{ ResourceSaver::FLAG_BUNDLE_RESOURCES, "bundling", true },
	};
	for (const Row &row : rows) {
		for (const char *format : FORMATS) {
			SCOPED_TRACE(std::string(row.what) + ", " + format);
			Ref<SaverProps> res = memnew(SaverProps), held = memnew(SaverProps);
			held->put("v", 7);
			res->put("stored", 1, PROPERTY_USAGE_STORAGE);
			res->put("editor_only", 2, PROPERTY_USAGE_EDITOR);
			res->put("bundle", 3, PROPERTY_USAGE_BUNDLE);
			res->put("held_by_editor", held, PROPERTY_USAGE_EDITOR);
			ReportCapture capture;
			ASSERT_EQ(ResourceSaver::save(path("filter", format).c_str(), res, row.flags), OK);
			Ref<SaverProps> back = load(path("filter", format));
			ASSERT_TRUE(back.is_valid());
			EXPECT_EQ(back->value("stored"), Variant(1));
			EXPECT_FALSE(back->has("editor_only"));
			EXPECT_FALSE(back->has("held_by_editor"));
			EXPECT_EQ(back->has("bundle"), row.bundle_kept);
		}
	}
}

} // namespace
