// Binding numbers: unique across threads, consecutive on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/method_bind.h"

namespace {
class NullBind : public MethodBind {
public:
	String get_instance_type() const override { return "Object"; }
	Variant call(Object *, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}
};
} // namespace

TEST(MethodBind, NumbersAreConsecutiveAndNeverShared) {
	NullBind *a = memnew(NullBind);
	NullBind *b = memnew(NullBind);
	EXPECT_EQ(a->get_method_id(), 0); // the first binding of the process
	EXPECT_EQ(b->get_method_id(), 1);
	EXPECT_FALSE(a->is_vararg());

	// Classes registered late bind their methods on whatever thread makes the first instance.
	const int threads = 4, per_thread = 500;
	std::vector<std::vector<int>> ids(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&ids, t] {
			for (int i = 0; i < per_thread; i++) {
				MethodBind *mb = memnew(NullBind);
				ids[t].push_back(mb->get_method_id());
				memdelete(mb);
			}
		});
	}
	for (std::thread &w : workers)
		w.join();
	std::vector<int> all;
	for (const std::vector<int> &v : ids)
		all.insert(all.end(), v.begin(), v.end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), size_t(threads * per_thread));
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()); // no number twice
	EXPECT_EQ(all.front(), b->get_method_id() + 1);
	EXPECT_EQ(all.back(), b->get_method_id() + threads * per_thread);
	memdelete(a);
	memdelete(b);
}
