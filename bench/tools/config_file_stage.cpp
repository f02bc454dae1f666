/* ConfigFile::load of one file as a process of its own, for the
 * whole-process benchmark beside Python's configparser:
 *   config_file_stage FILE.cfg
 * The exit code is 0 when the file loaded. */
#include "core/io/config_file.h"
#include "tests/support/core_setup.h"
#include "tests/support/test_os.h"

namespace {
class OS_Stage : public OS_Test {};
} // namespace

int main(int argc, char **argv) {
	if (argc < 2)
		return 2;
	OS_Stage os;
	core_setup(&os);
	int code;
	{
		Ref<ConfigFile> config = memnew(ConfigFile);
		code = config->load(String::utf8(argv[1])) == OK ? 0 : 1;
	}
	core_teardown(&os);
	return code;
}
