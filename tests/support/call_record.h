/* The recording the server doubles share: every operation called on a double
 * appends its name and arguments (as values) to `calls`, and answers with the
 * value stored under its name in `answers`, converted to the operation's
 * result type as a binding would convert it (NIL when none is stored). A
 * creating operation recorded with `create` answers a fresh valid RID of the
 * record's own instead of NIL; those RIDs are freed with the record. */
#ifndef CALL_RECORD_H
#define CALL_RECORD_H

#include <map>
#include <string>
#include <vector>

#include "core/method_bind.h"
#include "core/rid.h"

struct RecordedCall {
	std::string name;
	std::vector<Variant> args;
};

/* An answer that takes the result type of the operation returning it. */
struct RecordedAnswer {
	Variant value;

	template <class T>
	operator T() const { return VariantCaster<T>::cast(value); }
};

class CallRecord {
	RID_Owner<int> owner;
	int dummy = 0;
	std::vector<RID> made;

public:
	std::vector<RecordedCall> calls;
	std::map<std::string, Variant> answers;

	RecordedAnswer record(const char *p_name, std::vector<Variant> p_args = {}) {
		calls.push_back({ p_name, std::move(p_args) });
		auto found = answers.find(p_name);
		return { found == answers.end() ? Variant() : found->second };
	}

	RID create(const char *p_name, std::vector<Variant> p_args = {}) {
		bool answered = answers.count(p_name) != 0;
		RID answer = record(p_name, std::move(p_args));
		if (answered)
			return answer;
		made.push_back(owner.make_rid(&dummy));
		return made.back();
	}
	/* The RIDs `create` made, in order. */
	const std::vector<RID> &created() const { return made; }

	const RecordedCall &last() const { return calls.back(); }
	std::vector<std::string> names() const {
		std::vector<std::string> out;
		for (const RecordedCall &c : calls)
			out.push_back(c.name);
		return out;
	}
	void clear() {
		calls.clear();
		answers.clear();
	}

	CallRecord() {}
	CallRecord(const CallRecord &) = delete;
	~CallRecord() {
		for (const RID &rid : made)
			owner.free(rid);
	}
};

#endif // CALL_RECORD_H
