/* What the control tests share: the running tree of the GUI probe (root of
 * 400 x 300, the default theme, the recording visual server), a signal log,
 * and a script instance that answers the methods a test gives it. */
#ifndef CONTROL_FIXTURE_H
#define CONTROL_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "scene/gui/control.h"
#include "tests/core/script_stubs.h"
#include "tests/scene/main/gui_probe.h"

/* Answers each method in `answers` (and only those) as a script would. */
class AnswerInstance : public StubInstance {
public:
	std::map<std::string, Variant> answers;
	std::vector<std::string> calls;

	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_args;
		(void)p_argcount;
		std::string name = String(p_method).utf8().get_data();
		calls.push_back(name);
		auto found = answers.find(name);
		if (found == answers.end()) {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return found->second;
	}
};

/* Logs "tag" each time a connected signal fires. */
class ControlSignalLog : public Object {
	OBJ_TYPE(ControlSignalLog, Object);

public:
	std::vector<std::string> entries;
	void _on(const String &p_tag) { entries.push_back(p_tag.utf8().get_data()); }
	void listen(Object *p_from, const char *p_signal, const String &p_tag) {
		Vector<Variant> binds;
		binds.push_back(p_tag);
		p_from->connect(p_signal, this, "_on", binds);
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("_on", &ControlSignalLog::_on); }
};

class ControlTest : public GuiTest {
protected:
	ControlSignalLog *signals = nullptr;

	void SetUp() override {
		GuiTest::SetUp();
		ObjectTypeDB::register_type<ControlSignalLog>();
		signals = memnew(ControlSignalLog);
	}
	void TearDown() override {
		memdelete(signals);
		GuiTest::TearDown();
	}
	/* A plain control under p_parent, placed by its begin anchors. */
	Control *plain(Node *p_parent, const Rect2 &p_rect = Rect2(), const char *p_name = nullptr) {
		Control *c = memnew(Control);
		if (p_name)
			c->set_name(p_name);
		c->set_pos(p_rect.pos);
		c->set_size(p_rect.size);
		p_parent->add_child(c);
		return c;
	}
	void flush() { MessageQueue::get_singleton()->flush(); }
};

#endif // CONTROL_FIXTURE_H
