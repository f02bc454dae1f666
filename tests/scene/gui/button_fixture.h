/* What the button tests share: one log that signals and script callbacks
 * write into, in the order they happen ("pressed", "toggled:1",
 * "script:_pressed", ...), and a fixture with the GUI probe's tree. */
#ifndef BUTTON_FIXTURE_H
#define BUTTON_FIXTURE_H

#include <string>
#include <vector>

#include "scene/gui/base_button.h"
#include "tests/scene/gui/control_fixture.h"

typedef std::vector<std::string> ButtonLog;

/* Receives a button's signals; a "pressed" handler may free a node. */
class ButtonLogReceiver : public Object {
	OBJ_TYPE(ButtonLogReceiver, Object);

public:
	ButtonLog *log = nullptr;
	Node *free_on_pressed = nullptr;
	Node *free_on_selected = nullptr; // by "_on_object"

	void _on(const String &p_tag) {
		log->push_back(p_tag.utf8().get_data());
		if (p_tag == "pressed" && free_on_pressed) {
			Node *victim = free_on_pressed;
			free_on_pressed = nullptr;
			memdelete(victim);
		}
	}
	void _on_flag(bool p_on, const String &p_tag) { log->push_back(std::string(p_tag.utf8().get_data()) + ":" + (p_on ? "1" : "0")); }
	void _on_object(Object *p_obj, const String &p_tag) {
		Node *n = p_obj ? p_obj->cast_to<Node>() : nullptr;
		log->push_back(std::string(p_tag.utf8().get_data()) + ":" + (n ? String(n->get_name()).utf8().get_data() : "null"));
		if (free_on_selected) {
			Node *victim = free_on_selected;
			free_on_selected = nullptr;
			memdelete(victim);
		}
	}
	void listen(BaseButton *p_button) {
		static const char *plain[] = { "pressed", "released", "button_up", "button_down" };
		for (const char *name : plain)
			p_button->connect(name, this, "_on", varray(name));
		p_button->connect("toggled", this, "_on_flag", varray("toggled"));
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_on", &ButtonLogReceiver::_on);
		ObjectTypeDB::bind_method("_on_flag", &ButtonLogReceiver::_on_flag);
		ObjectTypeDB::bind_method("_on_object", &ButtonLogReceiver::_on_object);
	}
};

/* A script instance logging the four button callbacks it is asked for. */
class ButtonScriptInstance : public StubInstance {
public:
	ButtonLog *log = nullptr;

	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		const std::string name = String(p_method).utf8().get_data();
		if (name == "pressed" || name == "_pressed" || name == "toggled" || name == "_toggled") {
			std::string entry = "script:" + name;
			if (p_argcount == 1)
				entry += std::string(":") + (bool(*p_args[0]) ? "1" : "0");
			log->push_back(entry);
			r_error.error = Variant::CallError::CALL_OK;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
};

class ButtonTest : public ControlTest {
protected:
	ButtonLog blog;
	ButtonLogReceiver *receiver = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<ButtonLogReceiver>();
		receiver = memnew(ButtonLogReceiver);
		receiver->log = &blog;
	}
	void TearDown() override {
		memdelete(receiver);
		ControlTest::TearDown();
	}
	/* Logs p_button's signals and script callbacks into blog. */
	void watch(BaseButton *p_button) {
		receiver->listen(p_button);
		ButtonScriptInstance *si = memnew(ButtonScriptInstance);
		si->log = &blog;
		p_button->set_script_instance(si);
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(blog);
		return out;
	}
};

#endif // BUTTON_FIXTURE_H
