/* The shader graph tests' fixture: a message queue and the scene types up,
 * the recording visual server's shader texts taken per graph, and a graph
 * class whose stored connections a test may write unchecked. */
#ifndef SHADER_GRAPH_FIXTURE_H
#define SHADER_GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/register_scene_types.h"
#include "scene/resources/shader_graph.h"
#include "tests/scene/scene_servers.h"

typedef ShaderGraph SG;

inline std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A graph whose stored connections and parameters a test may write
 * unchecked, as stored data can hold them. */
template <class B>
class RawGraphOf : public B {
public:
	void raw_connect(SG::ShaderType p_type, int p_src_id, int p_src_slot, int p_dst_id, int p_dst_slot) {
		typename B::SourceSlot source;
		source.id = p_src_id;
		source.slot = p_src_slot;
		this->shader[p_type].node_map[p_dst_id].connections[p_dst_slot] = source;
	}
	void raw_params(SG::ShaderType p_type, int p_id, const Variant &p_param1, const Variant &p_param2) {
		this->shader[p_type].node_map[p_id].param1 = p_param1;
		this->shader[p_type].node_map[p_id].param2 = p_param2;
	}
	int default_count(SG::ShaderType p_type, int p_id) { return this->shader[p_type].node_map[p_id].defaults.size(); }
};
typedef RawGraphOf<MaterialShaderGraph> RawGraph;
typedef RawGraphOf<CanvasItemShaderGraph> RawCanvasGraph;

class UpdateCounter : public Object {
	OBJ_TYPE(UpdateCounter, Object);

public:
	int updates = 0;
	void _updated() { updates++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_updated", &UpdateCounter::_updated); }
};

class ShaderGraphTest : public testing::Test {
protected:
	MessageQueue *own_queue = nullptr;

	void SetUp() override {
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<UpdateCounter>();
		MessageQueue::get_singleton()->flush();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		MessageQueue::get_singleton()->flush();
		scene_servers()->clear_calls();
		if (own_queue)
			memdelete(own_queue);
	}

public:
	/* The texts of every shader_set_code call on p_graph since the last take. */
	static std::vector<std::vector<std::string>> take_codes(const Ref<SG> &p_graph) {
		std::vector<std::vector<std::string>> out;
		for (const RecordedCall &c : scene_servers()->visual.rec.calls) {
			if (c.name == "shader_set_code" && RID(c.args[0]) == p_graph->get_rid())
				out.push_back({ str(c.args[1]), str(c.args[2]), str(c.args[3]) });
		}
		scene_servers()->visual.rec.calls.clear();
		return out;
	}
	/* Flushes and answers the one text of graph p_type that the run handed over. */
	static std::string generated(const Ref<SG> &p_graph, SG::ShaderType p_type) {
		MessageQueue::get_singleton()->flush();
		std::vector<std::vector<std::string>> codes = take_codes(p_graph);
		EXPECT_EQ(codes.size(), 1u);
		return codes.empty() ? "" : codes.back()[p_type];
	}
	static std::vector<int> list(const Vector<int> &p_ids) {
		std::vector<int> out;
		for (int i = 0; i < p_ids.size(); i++)
			out.push_back(p_ids[i]);
		return out;
	}
	static std::vector<int> ids(const Ref<SG> &p_graph, SG::ShaderType p_type) {
		List<int> list;
		p_graph->get_node_list(p_type, &list);
		std::vector<int> out;
		for (List<int>::Element *E = list.front(); E; E = E->next())
			out.push_back(E->get());
		return out;
	}
};

static const SG::ShaderType VTX = SG::SHADER_TYPE_VERTEX;
static const SG::ShaderType FRG = SG::SHADER_TYPE_FRAGMENT;
static const SG::ShaderType LGT = SG::SHADER_TYPE_LIGHT;

#endif // SHADER_GRAPH_FIXTURE_H
