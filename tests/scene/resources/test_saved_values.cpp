// What every saver of values keeps, on the cases that used to be lost: a
// string holding the character 0, dictionaries whose keys a form writes
// alike, one nesting limit whatever holds the value, and store_var's
// neighbours. Each case goes through every form and each holder: which forms
// refuse it is stated here, and what comes back of it is the table's rule
// (tests/support/kept_values.h), which the fuzz target checks on generated
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/written_size.h"
#include "core/os/input_event.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/kept_values.h"
#include "tests/support/nested_values.h"
#include "tests/support/saver_forms.h"

namespace {

using namespace kept_values;

String with_zero(const char *p_text, int p_at) {
	String s = p_text;
	s.ptr()[p_at] = 0;
	return s;
}

InputEvent event_of(int p_type) {
	InputEvent ie;
	ie.type = p_type;
	ie.device = 2;
	if (p_type == InputEvent::SCREEN_TOUCH)
		ie.screen_touch.index = 3;
	if (p_type == InputEvent::MOUSE_MOTION)
		ie.mouse_motion.x = 5;
	return ie;
}

Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> p_entries) {
	Dictionary d;
	for (const auto &e : p_entries)
		d[e.first] = e.second;
	return d;
}

bool listed(const char *p_list, Form p_form) {
	std::string list = std::string(" ") + p_list + " ";
	return list.find(std::string(" ") + form_name(p_form) + " ") != std::string::npos;
}

class SavedValuesTest : public testing::Test {
protected:
	TempFolder tmp;
	TestGlobals *globals = nullptr;
	SaverForms *forms = nullptr;

	void SetUp() override {
		scene_probe_setup();
		tmp.make_dir("project");
		globals = new TestGlobals(tmp.str("project"));
		forms = new SaverForms(tmp.at("project"));
	}
	void TearDown() override {
		delete forms;
		delete globals;
	}

	struct Row {
		const char *what;
		Variant value;
		const char *refused_by; // the forms that refuse it; every other keeps it as the table says
	};

	/* Every row through every form, held as a property and as a meta. */
	void check(const std::vector<Row> &p_rows) {
		for (const Row &row : p_rows) {
			for (int f = 0; f < FORM_COUNT; f++) {
				Form form = Form(f);
				for (SaverForms::Holder holder : { SaverForms::PROPERTY, SaverForms::META }) {
					if (holder == SaverForms::META && !is_file(form))
						continue;
					SCOPED_TRACE(std::string(row.what) + ", " + form_name(form) + (holder == SaverForms::META ? ", as a meta" : ""));
					SaverForms::Saved saved = forms->save(form, holder, row.value);
					EXPECT_EQ(saved.refused, listed(row.refused_by, form));
					Outcome want = kept(form, row.value);
					EXPECT_EQ(want.refused, listed(row.refused_by, form)) << "the table's rule";
					std::string why;
					EXPECT_TRUE(saved_as_kept(form, want, saved, why)) << why;
				}
			}
		}
	}
};

const char *const ALL = "tres res xml tscn scn xscn cfg var2str var2bytes store_var put_var";

TEST_F(SavedValuesTest, AStringHoldingTheCharacterZeroComesBackWhole) {
	String zero = with_zero("x.y", 1);
	DVector<String> strings;
	strings.push_back(zero);
	strings.push_back(with_zero(".", 0));
	check({
	        { "a string", zero, "" },
	        { "the character 0 alone", with_zero(".", 0), "" },
	        { "a string array", strings, "" },
	        { "a key", dict({ { zero, 1 }, { "x", 2 } }), "" },
	        { "a leading byte order mark", String::chr(0xFEFF) + "x", "" },
	});
	// What came back is the three characters, not a cut text.
	for (Form form : { FORM_TRES, FORM_RES, FORM_XML, FORM_CFG, FORM_VAR2STR, FORM_VAR2BYTES, FORM_STORE_VAR }) {
		SCOPED_TRACE(form_name(form));
		SaverForms::Saved saved = forms->save(form, SaverForms::PROPERTY, zero);
		ASSERT_EQ(saved.value.get_type(), Variant::STRING);
		EXPECT_EQ(String(saved.value).length(), 3);
		EXPECT_EQ(String(saved.value)[1], 0);
	}
}

TEST_F(SavedValuesTest, ANodePathsTextsComeBackWhole) {
	// A path's subnames and property may hold the character 0 (its names end
	// at one), and any of its texts may start with a byte order mark. A path
	// whose last piece is a subname prints as if it were the property.
	const String mark = String::chr(0xFEFF);
	const NodePath zero_in_subname("a/b:" + with_zero("x.y", 1) + ":p");
	const NodePath zero_in_property("a:s:" + with_zero("p.q", 1));
	const NodePath no_property("a:s:t:");
	ASSERT_EQ(no_property.get_subname_count(), 2);
	ASSERT_EQ(no_property.get_property(), StringName());
	check({
	        { "the character 0 in a subname", zero_in_subname, "" },
	        { "the character 0 in the property", zero_in_property, "" },
	        { "a name led by a mark", NodePath("/" + mark + "a/b"), "" },
	        { "a subname and a property led by a mark", NodePath("a:" + mark + "s:" + mark + "p"), "" },
	        { "subnames without a property", no_property, "" },
	        { "an absolute path of a subname alone", NodePath("/:s:"), "" },
	        { "in a key", dict({ { zero_in_subname, 1 }, { no_property, 2 }, { "x", 3 } }), "" },
	});
	for (int f = 0; f < FORM_COUNT; f++) {
		SCOPED_TRACE(form_name(Form(f)));
		SaverForms::Saved saved = forms->save(Form(f), SaverForms::PROPERTY, zero_in_property);
		ASSERT_EQ(saved.value.get_type(), Variant::NODE_PATH);
		EXPECT_EQ(String(NodePath(saved.value).get_property()), with_zero("p.q", 1));
	}
}

TEST_F(SavedValuesTest, NotANumberTheInfinitiesAndNegativeZeroComeBackInEveryForm) {
	// Each form writes them in a spelling its reader takes back: the text
	// forms "nan", "inf", "-inf" and "-0.0", XML the words of its printer.
	const real_t nan = NAN, inf = INFINITY, zero = -0.0f;
	DVector<real_t> reals;
	DVector<Vector2> vectors;
	DVector<Vector3> vectors_3d;
	DVector<Color> colors;
	for (real_t r : { nan, inf, -inf, zero, (real_t)1.5 }) {
		reals.push_back(r);
		vectors.push_back(Vector2(r, -r));
		vectors_3d.push_back(Vector3(zero, r, 1));
		colors.push_back(Color(r, zero, inf, -inf));
	}
	Array all;
	for (real_t r : { nan, inf, -inf, zero })
		all.push_back(r);
	check({
	        { "NaN", Variant(NAN), "" },
	        { "the infinity", Variant(INFINITY), "" },
	        { "the negative infinity", Variant(-INFINITY), "" },
	        { "negative zero", Variant(-0.0), "" },
	        { "past 32 bits", Variant(1e300), "" },
	        { "a Vector2", Vector2(nan, -inf), "" },
	        { "a Vector3", Vector3(zero, inf, nan), "" },
	        { "a Color", Color(nan, inf, zero, -inf), "" },
	        { "a Rect2", Rect2(nan, zero, inf, -inf), "" },
	        { "a Plane", Plane(zero, nan, inf, -inf), "" },
	        { "a Quat", Quat(inf, zero, nan, 1), "" },
	        { "a Matrix32", Matrix32(nan, Vector2(zero, inf)), "" },
	        { "an AABB", AABB(Vector3(nan, zero, inf), Vector3(-inf, 1, zero)), "" },
	        { "a Matrix3", Matrix3(nan, zero, inf, -inf, 1, 2, 3, zero, nan), "" },
	        { "a Transform", Transform(Matrix3(zero, 0, 0, 0, nan, 0, 0, 0, inf), Vector3(-inf, zero, nan)), "" },
	        { "a FloatArray", reals, "" },
	        { "a Vector2Array", vectors, "" },
	        { "a Vector3Array", vectors_3d, "" },
	        { "a ColorArray", colors, "" },
	        { "in an Array", all, "" },
	        { "in a Dictionary's values", dict({ { "nan", nan }, { "inf", inf }, { "zero", zero } }), "" },
	        { "as keys, beside 0.0", dict({ { Variant(NAN), "n" }, { Variant(INFINITY), "i" }, { Variant(-INFINITY), "m" }, { 0.0, "z" } }), "" },
	});
}

TEST_F(SavedValuesTest, KeysAFormWritesAlikeAreRefusedWithAReport) {
	const char *report = "The dictionary keys 0.1 and 0.1 would be stored alike, and one of their entries lost: nothing is stored.";
	// Every form keeps a NaN, beside the key 0.0.
	Dictionary nan_and_zero = dict({ { Variant(NAN), "a" }, { 0.0, "b" }, { "n", 1 } });
	// Text writes both events as null, the binary files as the same empty
	// event, XML as null; the values keep a touch's index.
	Dictionary two_events = dict({ { event_of(InputEvent::MOUSE_MOTION), "c" }, { event_of(InputEvent::SCREEN_TOUCH), "d" }, { "n", 1 } });
	Ref<Reference> object = memnew(Reference);
	Ref<Reference> other = memnew(Reference);
	check({
	        { "a NaN beside 0.0", nan_and_zero, "" },
	        { "a motion and a touch event", two_events, "tres res xml tscn scn xscn cfg var2str" },
	        // XML writes a RID as nil: the entry stays, under a null key.
	        { "a RID key", dict({ { RID(), "r" }, { "n", 1 } }), "" },
	        { "a RID beside a motion event", dict({ { RID(), "r" }, { event_of(InputEvent::MOUSE_MOTION), "m" } }), "tres xml tscn xscn cfg var2str" },
	        { "two reals of one float", dict({ { 0.1, "a" }, { 0.1 + 1e-12, "b" } }), ALL },
	        // The binary forms give a null object back, a key apart from null.
	        { "an object beside null", dict({ { object, 1 }, { Variant(), 2 } }), "tres xml tscn xscn cfg var2str" },
	        { "two objects", dict({ { object, 1 }, { other, 2 } }), ALL },
	        { "an empty image beside null", dict({ { Image(), 1 }, { Variant(), 2 } }), "res scn" },
	        { "inside a key", dict({ { nested_arrays(1, two_events), 1 } }), "tres res xml tscn scn xscn cfg var2str" },
	});

	SaverForms::Saved saved = forms->save(FORM_TRES, SaverForms::PROPERTY, dict({ { 0.1, "a" }, { 0.1 + 1e-12, "b" } }));
	ASSERT_EQ(saved.reports.size(), 1u);
	EXPECT_EQ(saved.reports[0], report);
}

TEST_F(SavedValuesTest, AResourceInAKeyIsStoredOnlyWhereTheFormStoresIt) {
	// The text and XML forms name a resource in a key by its path alone.
	Ref<KeptHolder> inside = memnew(KeptHolder);
	inside->put("n", 7);
	Ref<KeptHolder> in_file = memnew(KeptHolder);
	ASSERT_EQ(ResourceSaver::save("res://held.tres", in_file), OK);
	in_file = ResourceLoader::load("res://held.tres");
	ASSERT_TRUE(in_file.is_valid());
	check({
	        { "a resource without a file", dict({ { inside, 1 } }), "tres xml tscn xscn" },
	        // var2str writes it by its path, which str2var does not load.
	        { "a resource with a file", dict({ { in_file, 1 } }), "" },
	});
}

TEST_F(SavedValuesTest, OneNestingLimitWhateverHoldsTheValue) {
	// Counted from the value: an Array holding an Array holding an int is 2
	// deep. A meta's dictionary, a scene's bundle and the binds of a text
	// scene are the form's containers, not the value's.
	check({
	        { "127 deep", nested_arrays(MAX_NESTING_DEPTH - 1), "" },
	        { "128 deep", nested_arrays(MAX_NESTING_DEPTH), "" },
	        { "129 deep", nested_arrays(MAX_NESTING_DEPTH + 1), ALL },
	        { "128 deep through dictionaries", nested_arrays(MAX_NESTING_DEPTH - 1, dict({ { "k", 1 } })), "" },
	        { "a key 127 deep", dict({ { nested_arrays(MAX_NESTING_DEPTH - 1), 1 } }), "" },
	        { "a key 128 deep", dict({ { nested_arrays(MAX_NESTING_DEPTH), 1 } }), ALL },
	});
}

TEST_F(SavedValuesTest, StoreVarPutsANullInPlaceOfAValueItCannotWrite) {
	// The values after it read back where they were, with the error.
	Array self(true);
	self.push_back(1);
	self.push_back(self);
	check({
	        { "an array that holds itself", self, ALL },
	        { "nested past the limit", nested_arrays(MAX_NESTING_DEPTH + 1), ALL },
	});
	for (Form form : { FORM_STORE_VAR, FORM_PUT_VAR }) {
		SCOPED_TRACE(form_name(form));
		SaverForms::Saved saved = forms->save(form, SaverForms::PROPERTY, nested_arrays(MAX_NESTING_DEPTH + 1));
		EXPECT_TRUE(saved.loaded);
		EXPECT_EQ(saved.value.get_type(), Variant::NIL);
		ASSERT_EQ(saved.reports.size(), 2u);
		EXPECT_EQ(saved.reports[0], "Condition ' p_depth >= MAX_NESTING_DEPTH ' is true. returned: ERR_INVALID_PARAMETER");
	}
	self.resize(1);
}

TEST_F(SavedValuesTest, AValueWrittenFarPastItsSizeIsRefusedByEveryForm) {
	// Arrays and dictionaries are written by value, each time they are
	// reached: n levels of containers, each holding the one before twice, are
	// 2^n leaves written. 40 levels, 2^40 leaves, are refused by every form
	// before anything is written, at once, whatever holds the value; those
	// that fit are written and come back whole (as copies).
	Outcome refused;
	refused.refused = true;
	for (bool dictionaries : { false, true }) {
		Variant diamond = shared_diamond(40, dictionaries);
		for (int f = 0; f < FORM_COUNT; f++) {
			Form form = Form(f);
			for (SaverForms::Holder holder : { SaverForms::PROPERTY, SaverForms::META }) {
				if (holder == SaverForms::META && !is_file(form))
					continue;
				SCOPED_TRACE(std::string(dictionaries ? "40 levels of dictionaries, " : "40 levels of arrays, ") + form_name(form) + (holder == SaverForms::META ? ", as a meta" : ""));
				SaverForms::Saved saved = forms->save(form, holder, diamond);
				std::string why;
				EXPECT_TRUE(saved_as_kept(form, refused, saved, why)) << why;
				ASSERT_FALSE(saved.reports.empty());
				EXPECT_EQ(saved.reports[0], WrittenSize::report());
			}
		}
	}
	check({
	        { "10 levels of shared arrays", shared_diamond(10), "" },
	        { "10 levels of shared dictionaries", shared_diamond(10, true), "" },
	});
	// 20 levels are a million leaves; the binary and XML files, which take
	// seconds to read that back in the sanitizer builds, take 16.
	for (int f = 0; f < FORM_COUNT; f++) {
		Form form = Form(f);
		bool slow = is_file(form) && form != FORM_TRES && form != FORM_TSCN;
		SCOPED_TRACE(std::to_string(slow ? 16 : 20) + " levels, " + form_name(form));
		Variant diamond = shared_diamond(slow ? 16 : 20);
		SaverForms::Saved saved = forms->save(form, SaverForms::PROPERTY, diamond);
		EXPECT_FALSE(saved.refused);
		EXPECT_TRUE(saved.loaded) << saved.what;
		std::string where;
		EXPECT_TRUE(same(saved.value, diamond, &where)) << where;
	}
}

TEST_F(SavedValuesTest, TextsAndKeysWrittenPastTheBoundsAreRefusedBeforeAnythingIsWritten) {
	// One String of 1 MiB held 2,100 times is past the encoding's 2147483647
	// bytes written out: every form refuses it at once. Held 600 times it
	// is 629 MB, which the binary forms take, and more characters than one
	// String holds: the forms that make their text in one String (a
	// ConfigFile's value, var2str) refuse it before they make it. 28 levels
	// of shared arrays as a key are past the bound in every form.
	const Array many = one_text_held(2100), some = one_text_held(600);
	Outcome refused;
	refused.refused = true;
	struct Row {
		const char *what;
		Variant value;
		bool text_only;
		const char *report;
	};
	const Row rows[] = {
		{ "1 MiB held 2,100 times", many, false, WrittenSize::report() },
		{ "1 MiB held 600 times", some, true, WrittenSize::text_report() },
		{ "28 levels of arrays as a key", dict({ { shared_diamond(28), 1 } }), false, WrittenSize::report() },
		{ "28 levels of dictionaries as a key", dict({ { shared_diamond(28, true), 1 } }), false, WrittenSize::report() },
	};
	for (const Row &row : rows) {
		for (int f = 0; f < FORM_COUNT; f++) {
			Form form = Form(f);
			if (row.text_only && form != FORM_CFG && form != FORM_VAR2STR)
				continue;
			SCOPED_TRACE(std::string(row.what) + ", " + form_name(form));
			SaverForms::Saved saved = forms->save(form, SaverForms::PROPERTY, row.value);
			std::string why;
			EXPECT_TRUE(saved_as_kept(form, refused, saved, why)) << why;
			ASSERT_FALSE(saved.reports.empty());
			// The encoder finds a flat value past its bound by its own check.
			const bool encoder = !row.text_only && row.value.get_type() == Variant::ARRAY && (form == FORM_VAR2BYTES || form == FORM_STORE_VAR || form == FORM_PUT_VAR);
			EXPECT_EQ(saved.reports[0], encoder ? "Condition ' len > (uint64_t)(2147483647) ' is true. returned: ERR_OUT_OF_MEMORY" : row.report);
		}
	}
}

} // namespace
