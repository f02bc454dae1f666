// Shader graphs stored and copied: the "_data" layout, round trips through
// the text and binary resource formats, the loader's four refusals with what each
// leaves replaced, the records and connections it drops; node duplication;
// and the script interface as the class database holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/shader_graph_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

/* A value as text, arrays and dictionaries written out, nil as "null". */
std::string text(const Variant &p_value) {
	// Containers recurse through this same function, so a whole "_data" dictionary with its nested
	// arrays comes out as one comparable string; an empty array gives "[]".
	switch (p_value.get_type()) {
		case Variant::NIL: return "null";
		case Variant::ARRAY: {
			Array a = p_value;
			std::string out = "[";
			for (int i = 0; i < a.size(); i++)
				out += (i ? ", " : "") + text(a[i]);
			return out + "]";
		}
		case Variant::DICTIONARY: {
			// Entries sorted by their text: a dictionary's order is its hash's.
			Dictionary d = p_value;
			Array keys = d.keys();
			std::vector<std::string> entries;
			for (int i = 0; i < keys.size(); i++)
				entries.push_back(text(keys[i]) + ": " + text(d[keys[i]]));
			// Sorting happens after key and value are joined, so a connection always prints as
			// dst_id, dst_slot, src_id, src_slot, whatever order the dictionary hands its keys out
			// in.
			std::sort(entries.begin(), entries.end());
			std::string out = "{";
			for (size_t i = 0; i < entries.size(); i++)
				out += (i ? ", " : "") + entries[i];
			return out + "}";
		}
		default: return str(p_value);
	}
}

/* The three texts of p_graph's last hand-over to the shader. */
std::vector<std::string> codes_of(const Ref<SG> &p_graph) {
	// Taking also consumes: a second take with no generation in between returns nothing, which
	// StoredFormRefusals relies on to count hand-overs.
	std::vector<std::vector<std::string>> codes = ShaderGraphTest::take_codes(p_graph);
	// A function that returns a value cannot use ASSERT, so the failure is recorded here and an
	// empty vector goes back; a caller that indexes the result has to make sure there is something
	// in it.
	EXPECT_FALSE(codes.empty());
	return codes.empty() ? std::vector<std::string>{} : codes.back();
}

/* A graph with something of every kind in each of the three graphs. */
Ref<SG> rich_graph() {
	// A new graph already holds the output node 0 and the input node 1 in each of its three
	// graphs, so the ids added here start at 2.
	Ref<SG> g = memnew(MaterialShaderGraph);
	g->node_add(VTX, SG::NODE_XFORM_CONST, 2);
	g->node_add(VTX, SG::NODE_XFORM_VEC_MULT, 3);
	g->xform_vec_mult_node_set_no_translation(VTX, 3, true);
	// The arguments are source id, source slot, destination id, destination slot: the matrix of
	// node 2 enters slot 0 of the multiplier 3, the input node enters slot 1, and the product goes
	// to the output node.
	g->connect_node(VTX, 2, 0, 3, 0);
	g->connect_node(VTX, 1, 0, 3, 1);
	g->connect_node(VTX, 3, 0, 0, 0);
	g->node_add(FRG, SG::NODE_COLOR_RAMP, 2);
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	colors.push_back(Color(0, 0, 1, 0.5));
	DVector<real_t> offsets;
	offsets.push_back(0.2);
	offsets.push_back(0.9);
	g->color_ramp_node_set_ramp(FRG, 2, colors, offsets);
	g->node_add(FRG, SG::NODE_CURVE_MAP, 3);
	DVector<Vector2> points;
	points.push_back(Vector2(0.3, 0.7));
	g->curve_map_node_set_points(FRG, 3, points);
	g->node_add(FRG, SG::NODE_RGB_INPUT, 4);
	g->rgb_input_node_set_value(FRG, 4, Color(0.5, 0.25, 1, 1));
	g->node_add(FRG, SG::NODE_SCALAR_OP, 5);
	g->scalar_op_node_set_op(FRG, 5, SG::SCALAR_OP_POW);
	// Slot 1 of node 5 has no connection, so this default is the exponent the power operation
	// works with, and it has to survive storing along with the operator itself.
	g->default_set_value(FRG, 5, 1, 2.0);
	g->connect_node(FRG, 2, 1, 3, 0);
	g->connect_node(FRG, 3, 0, 5, 0);
	g->connect_node(FRG, 4, 0, 0, 0);
	g->connect_node(FRG, 5, 0, 0, 1);
	g->node_add(LGT, SG::NODE_VEC_FUNC, 7);
	g->vec_func_node_set_function(LGT, 7, SG::VEC_FUNC_RGB2HSV);
	g->connect_node(LGT, 1, 2, 7, 0);
	g->connect_node(LGT, 7, 0, 0, 0);
	// The comment node has no connections; it is here so that a node that feeds nothing is stored
	// too.
	g->node_add(LGT, SG::NODE_COMMENT, 9);
	g->comment_node_set_text(LGT, 9, "lit");
	// Edits only queue an update. Without this flush no code would have been handed over yet, and
	// codes_of would find nothing.
	MessageQueue::get_singleton()->flush();
	return g;
}

} // namespace

/* ---------------------------------------------------------------- the stored form */

TEST_F(ShaderGraphTest, StoredFormLayout) {
	Ref<SG> g = memnew(MaterialShaderGraph);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	g->node_set_pos(FRG, 2, Vector2(20, 200));
	g->scalar_const_node_set_value(FRG, 2, 0.5);
	g->node_add(FRG, SG::NODE_SCALAR_OP, 3);
	g->node_set_pos(FRG, 3, Vector2(300, 200));
	g->scalar_op_node_set_op(FRG, 3, SG::SCALAR_OP_MUL);
	g->connect_node(FRG, 2, 0, 3, 0);
	g->default_set_value(FRG, 3, 1, 2.0);
	Dictionary d = g->_get_data();
	// A record is six values: id, type, position, two parameters and the slot list. Node 3 reads
	// as type 7, operator 2 (multiply) and two triples. The triple 0, 2, 0 is input slot 0 fed by
	// node 2, slot 0. The triple 2147483647, 1, 2 starts with the marker for a default value: slot
	// 1 holds 2.
	EXPECT_EQ(text(d),
	        "{shaders: [[0, 33, (350, 40), null, null, [], 1, 0, (50, 40), null, null, []], "
	        "[0, 33, (350, 40), null, null, [], 1, 0, (50, 40), null, null, [], 2, 1, (20, 200), 0.5, null, [], "
	        "3, 7, (300, 200), 2, null, [0, 2, 0, 2147483647, 1, 2]], "
	        "[0, 33, (350, 40), null, null, [], 1, 0, (50, 40), null, null, []]]}");
	EXPECT_FALSE(Array(d["shaders"]).is_shared());

	// Records in any order, triples of both kinds mixed, the later one of a slot winning.
	Array frag;
	// The ids arrive as 9, 4, 0 and are written back as 0, 4, 9. Two of these records have nil
	// where the slot list belongs, which loads like an empty list.
	const Variant records[] = { 9, SG::NODE_VEC_TO_SCALAR, Vector2(), Variant(), Variant(), Array(),
		4, SG::NODE_SCALAR_TO_VEC, Vector2(1, 2), Variant(), Variant(), Variant(),
		0, SG::NODE_OUTPUT, Vector2(), Variant(), Variant(), Variant() };
	for (const Variant &v : records)
		frag.push_back(v);
	Array conns;
	// Four triples for node 4: slot 2 defaults to 0, slot 0 comes from node 9 slot 1, slot 1 from
	// node 9 slot 0, then slot 0 again from node 9 slot 2. The last replaces the second, and on
	// writing the connections come before the defaults: 0, 9, 2, then 1, 9, 0, then the marked
	// triple.
	for (int v : { 0x7FFFFFFF, 2, 0, 0, 9, 1, 1, 9, 0, 0, 9, 2 })
		conns.push_back(v);
	// Index 11 is the sixth value of the second record, 6 + 5, so the list belongs to node 4.
	frag[11] = conns;
	Array shaders;
	// An empty array is an accepted graph: it replaces the nodes that were there and leaves none,
	// as the vertex check at the end shows.
	shaders.push_back(Array());
	shaders.push_back(frag);
	shaders.push_back(Array());
	Dictionary stored;
	stored["shaders"] = shaders;
	// A key the loader does not know is passed over without a report and does not come back from
	// _get_data.
	stored["other"] = 1;
	ReportCapture cap;
	g->_set_data(stored);
	EXPECT_TRUE(cap.empty()) << cap.last().error;
	// Loading generates the shader itself rather than queueing an update, so nothing is pending
	// right after it.
	EXPECT_FALSE(g->is_update_pending());
	EXPECT_EQ(text(g->_get_data()),
	        "{shaders: [[], [0, 33, (0, 0), null, null, [], 4, 19, (1, 2), null, null, [0, 9, 2, 1, 9, 0, 2147483647, 2, 0], "
	        "9, 18, (0, 0), null, null, [2147483647, 0, null]], []]}"); // the run's nil default
	EXPECT_EQ(ids(g, VTX), std::vector<int>{}); // not even an output node
}

TEST_F(ShaderGraphTest, StoredFormRoundTrips) {
	TempFolder tmp;
	tmp.make_dir("project");
	// Declared after the folder it points into, so it is destroyed first, while the folder still
	// exists.
	TestGlobals globals(tmp.str("project"));
	Ref<SG> g = rich_graph();
	std::vector<std::string> codes = codes_of(g);
	ASSERT_NE(codes[1], "");
	// Kept as text so that the later comparisons look at the contents, nested arrays included.
	const std::string data = text(g->_get_data());

	Ref<SG> copy = memnew(MaterialShaderGraph);
	// The first round trip goes through memory alone; if it fails, the file formats below are not
	// the cause.
	copy->_set_data(g->_get_data());
	EXPECT_EQ(codes_of(copy), codes);
	// The textures of the ramp and the curve are named by kind and node id, here 2 and 3, and must
	// exist on the copy as soon as it has loaded, because the generated code refers to them.
	EXPECT_TRUE(copy->get_default_texture_param("cramp_2").is_valid());
	EXPECT_TRUE(copy->get_default_texture_param("cmap_3").is_valid());

	// The binary form goes under the graph's base extension.
	for (const char *path : { "res://graph.tres", "res://graph.sgp" }) {
		SCOPED_TRACE(path);
		// A fresh capture per format, so a report from the text form cannot be counted against the
		// binary one.
		ReportCapture cap;
		ASSERT_EQ(ResourceSaver::save(path, g), OK) << (cap.empty() ? "" : cap.last().error);
		Ref<SG> back = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(str(back->get_type()), "MaterialShaderGraph");
		EXPECT_EQ(codes_of(back), codes); // regenerated at once
		EXPECT_FALSE(back->is_update_pending());
		EXPECT_EQ(text(back->_get_data()), data);
		EXPECT_TRUE(cap.empty()) << cap.last().error;
	}
	// The two files are checked on disk to prove that the extension chose the format: the text
	// form spells out the property name, the binary one opens with its four-letter mark.
	EXPECT_NE(tmp.read("project/graph.tres").find("_data"), std::string::npos);
	EXPECT_EQ(tmp.read("project/graph.sgp").substr(0, 4), "RSRC");
	MessageQueue::get_singleton()->flush();
}

TEST_F(ShaderGraphTest, StoredFormRefusals) {
	// Every case loads over graphs holding [0, 1, 5], [0, 1, 6] and [0, 1, 7].
	struct Row {
		const char *name;
		// Damages a dictionary that was good, in place, just before it is loaded.
		std::function<void(Dictionary &)> mutate;
		// Empty when the load must go through without a report.
		std::string report;
		// The ids expected in each graph afterwards, which show how far the loader got before it
		// stopped.
		std::vector<int> vtx, frg, lgt;
		bool regenerated;
	};
	// Arrays are copy-on-write: each change is written back into the dictionary.
	auto edit_graph = [](Dictionary &d, int p_graph, const std::function<void(Array &)> &p_edit) {
		Array shaders = d["shaders"];
		Array graph = shaders[p_graph];
		p_edit(graph);
		shaders[p_graph] = graph;
		d["shaders"] = shaders;
	};
	// The key and the count of three are checked before any graph is touched, so those rows keep
	// all the old ids. A plain 5 in place of the array reads as an array of size 0 and fails the
	// same count. After that the graphs are replaced in the order vertex, fragment, light, and a
	// refusal keeps what was already replaced.
	const Row rows[] = {
		{ "no shaders key", [](Dictionary &d) { d.erase("shaders"); }, "Condition ' !d.has(\"shaders\") ' is true.", { 0, 1, 5 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "two graphs", [](Dictionary &d) {
		     Array shaders = d["shaders"];
		     shaders.resize(2);
		     d["shaders"] = shaders; },
		        "Condition ' sh.size()!=3 ' is true.", { 0, 1, 5 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "four graphs", [](Dictionary &d) {
		     Array shaders = d["shaders"];
		     shaders.push_back(Array());
		     d["shaders"] = shaders; },
		        "Condition ' sh.size()!=3 ' is true.", { 0, 1, 5 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "shaders not an array", [](Dictionary &d) { d["shaders"] = 5; }, "Condition ' sh.size()!=3 ' is true.", { 0, 1, 5 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "a fragment entry of 7 values", [&](Dictionary &d) { edit_graph(d, 1, [](Array &g) { g.push_back(1); }); },
		        "Condition ' (data.size()%6)!=0 ' is true.", { 0, 1, 2 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "a slot list of 4 in the second vertex record", [&](Dictionary &d) { edit_graph(d, 0, [](Array &g) {
			                                                                       // Index 11 is the slot list of the input node, the
			                                                                       // second record. Its size of 4 leaves 1 over when
			                                                                       // divided by 3. By then the old vertex nodes are
			                                                                       // cleared and record 0 is in, while record 1 is
			                                                                       // refused before it is added, hence the lone id 0.
			                                                                       Array conns;
			                                                                       conns.resize(4);
			                                                                       g[11] = conns;
		                                                                       }); },
		        "Condition ' (conns.size()%3)!=0 ' is true.", { 0 }, { 0, 1, 6 }, { 0, 1, 7 }, false },
		{ "a whole load", [](Dictionary &) {}, "", { 0, 1, 2 }, { 0, 1, 3 }, { 0, 1, 4 }, true },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<SG> source = memnew(MaterialShaderGraph);
		Ref<SG> g = memnew(MaterialShaderGraph);
		// The source gets ids 2, 3 and 4 and the target 5, 6 and 7, so an id found after the load
		// tells which of the two its graph came from.
		for (int i = 0; i < 3; i++) {
			source->node_add(SG::ShaderType(i), SG::NODE_TIME, 2 + i);
			g->node_add(SG::ShaderType(i), SG::NODE_TIME, 5 + i);
		}
		// The update queued by the additions has to run and its code be taken before the load, or
		// the count of hand-overs below would include it.
		MessageQueue::get_singleton()->flush();
		take_codes(g);
		Dictionary d = source->_get_data();
		row.mutate(d);
		ReportCapture cap;
		g->_set_data(d);
		EXPECT_EQ(cap.texts(), row.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{ row.report });
		if (!cap.empty()) {
			EXPECT_EQ(cap.last().function, "_set_data");
		}
		EXPECT_EQ(ids(g, VTX), row.vtx);
		EXPECT_EQ(ids(g, FRG), row.frg);
		EXPECT_EQ(ids(g, LGT), row.lgt);
		// A whole load hands the three texts over once. A refused one hands over nothing, even
		// where the vertex graph was already replaced, so the shader keeps its earlier code.
		EXPECT_EQ(take_codes(g).size(), row.regenerated ? 1u : 0u);
		EXPECT_FALSE(g->is_update_pending());
	}

	// Through the property, a value that is no Dictionary arrives as an empty one.
	Ref<SG> g = memnew(MaterialShaderGraph);
	ReportCapture cap;
	g->set("_data", 5);
	EXPECT_EQ(cap.texts(), std::vector<std::string>{ "Condition ' !d.has(\"shaders\") ' is true." });
}

TEST_F(ShaderGraphTest, StoredRecordsTheGeneratorCannotTake) {
	// Each row adds one bad record or connection to a fragment graph that
	// holds the output node, a vector constant 2 feeding it and a vector
	// splitter 3; the bad part is dropped with one report, the rest loads.
	struct Row {
		// The bad part is either a whole record or a connection into node 3, so a row fills one of
		// the next two fields and leaves the other empty.
		const char *name;
		std::vector<Variant> record; // appended, or empty
		// Triples of input slot, source id and source slot, as in the stored form.
		std::vector<int> conns_of_3; // node 3's slot list
		std::string report;
		std::vector<int> ids;
		bool with_input = false; // the input node 1 joins the graph
	};
	// A bad connection costs only itself: node 3 stays in the graph, merely unconnected.
	const std::vector<int> kept = { 0, 2, 3 };
	// A record falls at the first check it fails: id 0 with the wrong type is also a repeated id,
	// yet only the type is reported. The number 5 as a name becomes "5", which is no identifier
	// because it starts with a digit. Among the connections, 0, 77, 0 names no node, 1, 2, 0 aims
	// at a second input the splitter does not have, and 0, 2, 1 asks the constant for a second
	// output.
	const Row rows[] = {
		{ "a type past the table", { 4, SG::NODE_TYPE_MAX, Vector2(), Variant(), Variant(), Array() }, {},
		        "Condition ' type < 0 || type >= NODE_TYPE_MAX ' is true. Continuing..:", kept },
		{ "a negative type", { 4, -1, Vector2(), Variant(), Variant(), Array() }, {},
		        "Condition ' type < 0 || type >= NODE_TYPE_MAX ' is true. Continuing..:", kept },
		{ "id 0 of another type", { 0, SG::NODE_TIME, Vector2(), Variant(), Variant(), Array() }, {},
		        "Condition ' id == 0 && type != NODE_OUTPUT ' is true. Continuing..:", kept },
		{ "a repeated id", { 2, SG::NODE_TIME, Vector2(), Variant(), Variant(), Array() }, {},
		        "Condition ' loaded.has(id) ' is true. Continuing..:", kept },
		{ "a uniform name with a line break", { 4, SG::NODE_SCALAR_INPUT, Vector2(), "a;\nuniform float b", 1.0, Array() }, {},
		        "Condition ' type >= NODE_SCALAR_INPUT && type <= NODE_CUBEMAP_INPUT && !String(name).is_valid_identifier() ' is true. Continuing..:", kept },
		{ "a texture name that is no text", { 4, SG::NODE_TEXTURE_INPUT, Vector2(), 5, Variant(), Array() }, {},
		        "Condition ' type >= NODE_SCALAR_INPUT && type <= NODE_CUBEMAP_INPUT && !String(name).is_valid_identifier() ' is true. Continuing..:", kept },
		{ "a missing source", {}, { 0, 77, 0 }, "Condition ' !src ' is true. Continuing..:", kept },
		{ "an input slot past the node's", {}, { 1, 2, 0 }, "Condition ' dst_slot<0 || dst_slot>=dst_slots ' is true. Continuing..:", kept },
		{ "a source slot past the source's", {}, { 0, 2, 1 },
		        "Condition ' src_slot<0 || src_slot>=get_node_output_slot_count(get_mode(),p_type,src->get().type) ' is true. Continuing..:", kept },
		{ "an input node slot past its rows", {}, { 0, 1, 40 },
		        "Condition ' src_slot<0 || src_slot>=get_node_output_slot_count(get_mode(),p_type,src->get().type) ' is true. Continuing..:", { 0, 1, 2, 3 }, true },
		{ "a good uniform", { 4, SG::NODE_SCALAR_INPUT, Vector2(), "gain", 1.0, Array() }, {}, "", { 0, 2, 3, 4 } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Array frag;
		// Three records of six values: the slot list of node 0 sits at index 5 and that of node 3
		// at index 17.
		const Variant base[] = { 0, SG::NODE_OUTPUT, Vector2(), Variant(), Variant(), Array(),
			2, SG::NODE_VEC_CONST, Vector2(), Vector3(1, 2, 3), Variant(), Array(),
			3, SG::NODE_VEC_TO_SCALAR, Vector2(), Variant(), Variant(), Array() };
		for (const Variant &v : base)
			frag.push_back(v);
		Array out_conns;
		for (int v : { 0, 2, 0 })
			out_conns.push_back(v);
		// The output node names node 2 as its source although that record comes later in the
		// array, so the loader can look sources up only once the records are in.
		frag[5] = out_conns;
		if (row.with_input) {
			// Appended behind the base records so that index 17 still means node 3. With the input
			// node present, source 1 is found and the row fails on slot 40 instead of on a missing
			// source.
			for (const Variant &v : { Variant(1), Variant(SG::NODE_INPUT), Variant(Vector2()), Variant(), Variant(), Variant(Array()) })
				frag.push_back(v);
		}
		Array conns;
		for (int v : row.conns_of_3)
			conns.push_back(v);
		frag[17] = conns;
		// The extra record goes last; the repeated id 2 therefore meets the vector constant
		// already loaded, and the first one wins.
		for (const Variant &v : row.record)
			frag.push_back(v);
		Array shaders;
		shaders.push_back(Array());
		shaders.push_back(frag);
		shaders.push_back(Array());
		Dictionary d;
		d["shaders"] = shaders;

		Ref<SG> g = memnew(MaterialShaderGraph);
		ReportCapture cap;
		g->_set_data(d);
		EXPECT_EQ(cap.texts(), row.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{ row.report });
		EXPECT_EQ(ids(g, FRG), row.ids);
		// The good connection has to survive in all rows, whatever was dropped beside it.
		EXPECT_TRUE(g->is_node_connected(FRG, 2, 0, 0, 0));
		EXPECT_FALSE(g->is_slot_connected(FRG, 3, 0) || g->is_slot_connected(FRG, 3, 1));
		// The rest generated cleanly.
		EXPECT_EQ(g->get_graph_error(FRG), SG::GRAPH_OK);
		std::vector<std::string> codes = codes_of(g);
		// Stops here if the three texts are missing, because the lines below index into them.
		ASSERT_EQ(codes.size(), 3u);
		// Output slot 0 of node 2 is the variable nd2sl0, so this line proves that the kept
		// connection reached the fragment code.
		EXPECT_NE(codes[1].find("DIFFUSE_OUT=nd2sl0;\n"), std::string::npos) << codes[1];
		// Uniform names are written into the generated code as they are; had the name with the
		// line break been accepted, its second half would show up as a declaration of its own.
		EXPECT_EQ(codes[1].find("uniform float b"), std::string::npos);
	}
}

/* ---------------------------------------------------------------- duplication */

TEST_F(ShaderGraphTest, DuplicateNodes) {
	// Keeps the order as written, which matters because the copies get their ids in list order.
	auto list = [](std::initializer_list<int> p_ids) {
		List<int> out;
		for (int id : p_ids)
			out.push_back(id);
		return out;
	};
	Ref<SG> g = memnew(MaterialShaderGraph);
	// With 0 and 1 built in and 4, 9, 2 and 5 added, the free ids are 3, 6, 7, 8 and then 10
	// onward.
	g->node_add(FRG, SG::NODE_VEC_TO_SCALAR, 4);
	g->node_add(FRG, SG::NODE_SCALAR_TO_VEC, 9);
	g->node_add(FRG, SG::NODE_SCALAR_CONST, 2);
	g->node_add(FRG, SG::NODE_SCALAR_INPUT, 5);
	g->scalar_const_node_set_value(FRG, 2, 0.25);
	g->node_set_pos(FRG, 9, Vector2(10, 20));
	// Slot 2 is the one input of node 9 left unconnected below, so its copy must carry this value
	// over.
	g->default_set_value(FRG, 9, 2, 7.0);
	g->connect_node(FRG, 4, 1, 9, 0);
	g->connect_node(FRG, 2, 0, 9, 1);
	g->connect_node(FRG, 9, 0, 4, 0); // a cycle: duplication does not mind
	// Clears the update queued by the edits, so that the pending flag seen after duplicating comes
	// from the duplication alone.
	MessageQueue::get_singleton()->flush();
	EXPECT_FALSE(g->is_update_pending());

	List<int> chosen = list({ 9, 4 });
	g->duplicate_nodes(FRG, chosen);
	EXPECT_EQ(chosen.size(), 2); // the caller's list stays
	EXPECT_TRUE(g->is_update_pending());
	// Smallest free ids from 1 upward, in list order: 9 -> 3, 4 -> 6.
	EXPECT_EQ(ids(g, FRG), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 9 }));
	EXPECT_EQ(g->node_get_type(FRG, 3), SG::NODE_SCALAR_TO_VEC);
	EXPECT_EQ(g->node_get_type(FRG, 6), SG::NODE_VEC_TO_SCALAR);
	// The copy is moved down by 100, from (10, 20) to (10, 120), so it does not lie on top of its
	// original.
	EXPECT_EQ(g->node_get_pos(FRG, 3), Vector2(10, 120));
	EXPECT_EQ(g->default_get_value(FRG, 3, 2), Variant(7.0));
	EXPECT_TRUE(g->is_node_connected(FRG, 6, 1, 3, 0)); // inside the group: redirected
	EXPECT_TRUE(g->is_node_connected(FRG, 2, 0, 3, 1)); // from outside: kept
	// The cycle is closed between the two copies, 6 to 3 and back to 6, with no link into the
	// originals 4 and 9.
	EXPECT_TRUE(g->is_node_connected(FRG, 3, 0, 6, 0));
	EXPECT_TRUE(g->is_node_connected(FRG, 4, 1, 9, 0)); // the originals are untouched
	EXPECT_TRUE(g->is_node_connected(FRG, 9, 0, 4, 0));

	// A uniform copy keeps its name; a listed id twice gives one copy.
	g->duplicate_nodes(FRG, list({ 5, 5 }));
	// Both mentions of 5 take a free id, 7 and then 8, and the later one replaces the earlier. The
	// single copy is therefore 8, and 7 stays unused.
	EXPECT_EQ(ids(g, FRG), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 8, 9 }));
	EXPECT_EQ(g->input_node_get_name(FRG, 8), g->input_node_get_name(FRG, 5));

	// An empty list still asks for an update.
	MessageQueue::get_singleton()->flush();
	g->duplicate_nodes(FRG, List<int>());
	EXPECT_TRUE(g->is_update_pending());
	// Leaves nothing pending, so the refusals below can show that they queue nothing either.
	MessageQueue::get_singleton()->flush();

	// A graph index or an id that names nothing refuses the whole call.
	struct Refusal {
		SG::ShaderType type;
		List<int> ids;
		std::string report;
	};
	// In the last row 2 is a valid id and comes first, yet no copy of it appears: the whole list
	// is checked before the first node is made.
	const Refusal refusals[] = {
		{ SG::ShaderType(3), list({ 2 }), "Index p_which out of size (3)." },
		{ SG::ShaderType(-1), list({ 2 }), "Index p_which out of size (3)." },
		{ FRG, list({ 2, 77 }), "Condition ' !nodes.has(E->get()) ' is true." },
	};
	for (const Refusal &r : refusals) {
		SCOPED_TRACE(r.report);
		ReportCapture cap;
		g->duplicate_nodes(r.type, r.ids);
		EXPECT_EQ(cap.texts(), std::vector<std::string>{ r.report });
		EXPECT_EQ(ids(g, FRG), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 8, 9 }));
		EXPECT_FALSE(g->is_update_pending());
	}
}

/* ---------------------------------------------------------------- the script interface */

TEST_F(ShaderGraphTest, ScriptInterface) {
	// The argument count is what a script passes, without the object itself.
	struct MethodRow {
		const char *name;
		int args;
		bool returns;
	};
	const MethodRow methods[] = {
		{ "_update_shader", 0, false },
		{ "node_add", 3, false },
		{ "node_remove", 2, false },
		{ "node_set_pos", 3, false },
		{ "node_get_pos", 2, true },
		{ "node_get_type", 2, true },
		{ "get_node_list", 1, true },
		{ "default_set_value", 4, false },
		{ "default_get_value", 3, true },
		{ "scalar_const_node_set_value", 3, false },
		{ "scalar_const_node_get_value", 2, true },
		{ "vec_const_node_set_value", 3, false },
		{ "vec_const_node_get_value", 2, true },
		{ "rgb_const_node_set_value", 3, false },
		{ "rgb_const_node_get_value", 2, true },
		{ "xform_const_node_set_value", 3, false },
		{ "xform_const_node_get_value", 2, true },
		{ "texture_node_set_filter_size", 3, false },
		{ "texture_node_get_filter_size", 2, true },
		{ "texture_node_set_filter_strength", 3, false },
		{ "texture_node_get_filter_strength", 2, true },
		{ "scalar_op_node_set_op", 3, false },
		{ "scalar_op_node_get_op", 2, true },
		{ "vec_op_node_set_op", 3, false },
		{ "vec_op_node_get_op", 2, true },
		{ "vec_scalar_op_node_set_op", 3, false },
		{ "vec_scalar_op_node_get_op", 2, true },
		{ "rgb_op_node_set_op", 3, false },
		{ "rgb_op_node_get_op", 2, true },
		{ "xform_vec_mult_node_set_no_translation", 3, false },
		{ "xform_vec_mult_node_get_no_translation", 2, true },
		{ "scalar_func_node_set_function", 3, false },
		{ "scalar_func_node_get_function", 2, true },
		{ "vec_func_node_set_function", 3, false },
		{ "vec_func_node_get_function", 2, true },
		{ "input_node_set_name", 3, false },
		{ "input_node_get_name", 2, true },
		{ "scalar_input_node_set_value", 3, false },
		{ "scalar_input_node_get_value", 2, true },
		{ "vec_input_node_set_value", 3, false },
		{ "vec_input_node_get_value", 2, true },
		{ "rgb_input_node_set_value", 3, false },
		{ "rgb_input_node_get_value", 2, true },
		{ "xform_input_node_set_value", 3, false },
		{ "xform_input_node_get_value", 2, true },
		{ "texture_input_node_set_value", 3, false },
		{ "texture_input_node_get_value", 2, true },
		{ "cubemap_input_node_set_value", 3, false },
		{ "cubemap_input_node_get_value", 2, true },
		{ "comment_node_set_text", 3, false },
		{ "comment_node_get_text", 2, true },
		{ "color_ramp_node_set_ramp", 4, false },
		{ "color_ramp_node_get_colors", 2, true },
		{ "color_ramp_node_get_offsets", 2, true },
		{ "curve_map_node_set_points", 3, false },
		{ "curve_map_node_get_points", 2, true },
		{ "connect_node", 5, true },
		{ "is_node_connected", 5, true },
		{ "disconnect_node", 5, false },
		{ "get_node_connections", 1, true },
		{ "clear", 1, false },
		{ "node_set_state", 3, false },
		{ "node_get_state", 2, true },
		{ "_set_data", 1, false },
		{ "_get_data", 0, true },
	};
	// The table, the class database and the lookups below hold each other in check: with 65 rows,
	// 65 bound methods and all the rows found by name, a method added or dropped fails here until
	// the table is brought in line.
	ASSERT_EQ(sizeof(methods) / sizeof(methods[0]), 65u);
	List<MethodInfo> bound;
	// Only the methods ShaderGraph binds itself are listed; inherited ones such as call and set,
	// used elsewhere in these tests, do not count.
	ObjectTypeDB::get_method_list("ShaderGraph", &bound, true);
	EXPECT_EQ(bound.size(), 65);
	for (const MethodRow &m : methods) {
		SCOPED_TRACE(m.name);
		MethodBind *bind = ObjectTypeDB::get_method("ShaderGraph", m.name);
		// The lines below go through this pointer, so a missing method ends the test instead of
		// crashing it.
		ASSERT_NE(bind, nullptr);
		EXPECT_EQ(bind->get_argument_count(), m.args);
		// No defaults are bound: a script has to pass all the arguments.
		EXPECT_EQ(bind->get_default_argument_count(), 0);
		EXPECT_EQ(bind->has_return(), m.returns);
	}

	struct ConstantRow {
		const char *name;
		int value;
	};
	// These numbers are part of the file format: a stored record holds its node type and operator
	// as plain integers, such as 33 for the output node. Inserting a value in the middle of an
	// enum would make existing graphs load as something else. The MAX entries lie one past the
	// last real value, as 9 does after SCALAR_OP_ATAN2 with 8.
	const ConstantRow constants[] = {
		{ "NODE_INPUT", 0 },
		{ "NODE_XFORM_TO_VEC", 20 },
		{ "NODE_VEC_TO_XFORM", 21 },
		{ "NODE_DEFAULT_TEXTURE", 32 },
		{ "NODE_OUTPUT", 33 },
		{ "NODE_COMMENT", 34 },
		{ "NODE_TYPE_MAX", 35 },
		{ "SLOT_TYPE_TEXTURE", 3 },
		{ "SLOT_MAX", 4 },
		{ "SHADER_TYPE_LIGHT", 2 },
		{ "SHADER_TYPE_MAX", 3 },
		{ "SLOT_OUT", 1 },
		{ "GRAPH_ERROR_MISSING_CONNECTIONS", 2 },
		{ "SCALAR_OP_ATAN2", 8 },
		{ "SCALAR_MAX_OP", 9 },
		{ "VEC_OP_CROSS", 8 },
		{ "VEC_MAX_OP", 9 },
		{ "VEC_SCALAR_OP_POW", 2 },
		{ "VEC_SCALAR_MAX_OP", 3 },
		{ "RGB_OP_HARD_LIGHT", 8 },
		{ "RGB_MAX_OP", 9 },
		{ "SCALAR_FUNC_NEGATE", 19 },
		{ "SCALAR_MAX_FUNC", 20 },
		{ "VEC_FUNC_HSV2RGB", 5 },
		{ "VEC_MAX_FUNC", 6 },
	};
	for (const ConstantRow &c : constants) {
		// The value alone does not prove that a name is bound, least of all for NODE_INPUT, which
		// is 0, so the flag is checked as well.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("ShaderGraph", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
	List<String> constant_names;
	ObjectTypeDB::get_integer_constant_list("ShaderGraph", &constant_names, true);
	// The table above is only a sample; this total catches constants added or lost outside it.
	EXPECT_EQ(constant_names.size(), 112);

	List<PropertyInfo> properties;
	ObjectTypeDB::get_property_list("ShaderGraph", &properties, true);
	// The whole graph is stored through a single property, so the other settings are reached by
	// method calls alone.
	ASSERT_EQ(properties.size(), 1);
	EXPECT_EQ(str(properties.front()->get().name), "_data");
	EXPECT_EQ(properties.front()->get().type, Variant::DICTIONARY);
	// This usage saves the property with the resource and keeps it out of the editor's property
	// list.
	EXPECT_EQ(properties.front()->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
	EXPECT_TRUE(ObjectTypeDB::has_signal("ShaderGraph", "updated"));

	// The list builders and a float id, through calls by name.
	Ref<SG> g = memnew(MaterialShaderGraph);
	// Added out of order on purpose: the list below has to come back in rising order, with the
	// built-in 0 and 1 in front.
	for (int id : { 7, 2, 5 })
		g->node_add(LGT, SG::NODE_VEC_FUNC, id);
	g->node_add(LGT, SG::NODE_SCALAR_OP, 3);
	g->node_add(LGT, SG::NODE_VEC_OP, 9);
	// One output may feed several inputs. The connection into slot 1 is made first, yet the list
	// below gives slot 0 first, so the order is by destination slot and not by time.
	g->connect_node(LGT, 5, 0, 9, 1);
	g->connect_node(LGT, 5, 0, 9, 0);
	EXPECT_EQ(text(g->call("get_node_list", LGT)), "[0, 1, 2, 3, 5, 7, 9]");
	// The list given to scripts is a shared array, unlike the one inside the stored form.
	EXPECT_TRUE(Array(g->call("get_node_list", LGT)).is_shared());
	EXPECT_EQ(text(g->call("get_node_connections", LGT)),
	        "[{dst_id: 9, dst_slot: 0, src_id: 5, src_slot: 0}, {dst_id: 9, dst_slot: 1, src_id: 5, src_slot: 0}]");
	// The id 3.7 is cut down to 3, the scalar operator; rounding would give 4, which no node has.
	g->call("scalar_op_node_set_op", LGT, 3.7, SG::SCALAR_OP_MOD);
	EXPECT_EQ(g->scalar_op_node_get_op(LGT, 3), SG::SCALAR_OP_MOD);
	// Graph index 3 is one past the light graph: both list calls report it once and still return
	// an empty array, so a script gets a value it can loop over.
	ReportCapture cap;
	EXPECT_EQ(text(g->call("get_node_list", 3)), "[]");
	EXPECT_EQ(text(g->call("get_node_connections", 3)), "[]");
	EXPECT_EQ(cap.texts(), (std::vector<std::string>{ "Index p_type out of size (3).", "Index p_type out of size (3)." }));
	MessageQueue::get_singleton()->flush();
}
