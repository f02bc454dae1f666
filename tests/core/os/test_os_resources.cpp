// The OS's listings of live resources: one line per resource with its id and
// class, name and path, to the standard output or to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/os/os.h"
#include "core/resource.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// A subclass with a class name of its own, so the listing must print the object's real class and
// not just "Resource".
class Listed : public Resource {
	OBJ_TYPE(Listed, Resource);
};

// Splits at newlines. A newline at the very end adds no empty last line, but a blank line in the
// middle is kept and would upset the line counts.
std::vector<std::string> lines_of(const std::string &p_text) {
	std::vector<std::string> lines;
	std::stringstream ss(p_text);
	std::string line;
	while (std::getline(ss, line))
		lines.push_back(line);
	return lines;
}

} // namespace

TEST(OSResources, EveryLiveResourceIsListedOnce) {
	Ref<Resource> plain;
	plain.instance();
	Ref<Listed> named;
	named.instance();
	named->set_name("brick");
	named->set_path("res://brick.tres");
	// Alive during the listings to show that an object which is no resource is left out.
	Object *not_a_resource = memnew(Object);
	// The id runs straight into the class name. With an id of 7, a resource without name and path
	// gives "7Resource: - ".
	const std::string plain_line = std::to_string(plain->get_instance_ID()) + "Resource: - ";
	const std::string named_line = std::to_string(named->get_instance_ID()) + "Listed:brick - res://brick.tres";

	testing::internal::CaptureStdout();
	OS::get_singleton()->print_all_resources();
	std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
	EXPECT_EQ(std::count(out.begin(), out.end(), plain_line), 1);
	EXPECT_EQ(std::count(out.begin(), out.end(), named_line), 1);
	// Holds only while no other resource is alive in the process.
	EXPECT_EQ(out.size(), 2u) << "only resources are listed";

	TempFolder tmp;
	OS::get_singleton()->print_all_resources(tmp.str("list.txt"));
	std::vector<std::string> in_file = lines_of(tmp.read("list.txt"));
	// Both sides are sorted because the order of the listing is not part of the check.
	std::sort(in_file.begin(), in_file.end());
	std::vector<std::string> expected = { plain_line, named_line };
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(in_file, expected);

	{
		ReportCapture capture;
		testing::internal::CaptureStdout();
		// The folder does not exist, so the file cannot be opened. The listing must then file one
		// report and not fall back to the standard output.
		OS::get_singleton()->print_all_resources(tmp.str("no/such/folder/list.txt"));
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, "Condition ' err!=OK ' is true.");
		EXPECT_EQ(capture.last().file, "core/os/os.cpp");
	}

	// The other two listings have nothing to say.
	testing::internal::CaptureStdout();
	OS::get_singleton()->print_resources_in_use(true);
	OS::get_singleton()->dump_resources_to_file(tmp.at("dump.txt").c_str());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_FALSE(tmp.exists("dump.txt"));
	// A plain Object is not reference counted, so it is deleted by hand, while the Ref variables
	// release the resources.
	memdelete(not_a_resource);
}
