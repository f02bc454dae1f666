// Container reports as they reach standard output: the two coloured lines with
// the reporting function, the exact text and the source path from the root.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/dvector.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/memory.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"
#include "tests/support/report_capture.h"

TEST(ContainerReports, StandardOutputCarriesTheExactTexts) {
	struct Row {
		// Builds its containers inside the call, so whatever they print from construction to
		// destruction falls within the captured output.
		std::function<void()> provoke;
		const char *function;
		const char *file;
		const char *text;
	};
	// The casts to const choose the const operator[], which for a map reports a missing key
	// instead of inserting it. In the erase row the element belongs to the other list, so the call
	// is refused.
	const Row rows[] = {
		{ [] { Vector<int> v; (void)static_cast<const Vector<int> &>(v)[0]; }, "operator[]", "core/vector.h",
		        "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ [] { Vector<int> v; v.insert(1, 0); }, "insert", "core/vector.h", "Index p_pos out of size (size()+1)." },
		{ [] { Map<int, int> m; (void)static_cast<const Map<int, int> &>(m)[1]; }, "operator[]", "core/map.h",
		        "Condition ' !_data._root ' is true. returned: *(V*)__null" },
		{ [] { List<int> a, b; a.push_back(1); b.push_back(2); a.erase(b.front()); }, "erase", "core/list.h",
		        "Condition ' p_I->data!=this ' is true. returned: false" },
		{ [] { List<int> l; l.push_back(1); (void)l[1]; }, "operator[]", "core/list.h",
		        "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" },
		{ [] { DVector<int> d; d.set(0, 1); }, "set", "core/dvector.h", "Condition ' p_index<0 || p_index>=size() ' is true." },
		{ [] { DVector<int> d; d.resize(-2); }, "resize", "core/dvector.h",
		        "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ [] { MID m = Memory::alloc_dynamic(4); (void)m.get(); }, "get", "core/os/memory_pool_dynamic_static.cpp",
		        "Condition ' c->lock==0 ' is true. returned: __null" },
	};
	for (const Row &row : rows) {
		ReportCapture capture(false); // the OS prints as usual
		// Empties the buffer first, so that earlier output doesn't end up in the captured text;
		// the flush after the call pushes the report out before it is read.
		fflush(stdout);
		testing::internal::CaptureStdout();
		row.provoke();
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		// Stops the test here if nothing was reported, as the lines below need a last report to
		// look at.
		ASSERT_EQ(capture.count(), 1u) << row.text;
		const Report &r = capture.last();
		EXPECT_EQ(r.function, row.function);
		EXPECT_EQ(r.file, row.file);
		// The line number comes from the captured report, so moving code within a container's
		// source doesn't break the test; it only has to agree with the printed one.
		const std::string expected = std::string("ERROR: ") + row.function + ": " + row.text + "\n   At: " + row.file + ":" +
		        std::to_string(r.line) + ".\n";
		EXPECT_EQ(out, expected);
	}
}
