/* The Python remote file-system server (remote_fs_server.py beside this file)
 * as a child process for one test or benchmark: started on an ephemeral port
 * of 127.0.0.1, ended when its standard input closes, and killed if it has not
 * ended 5 s later. */
#ifndef REMOTE_FS_SERVER_H
#define REMOTE_FS_SERVER_H

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char **environ;

namespace remote_fs {

inline std::string source_dir() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	return env && *env ? env : ".";
}

class ServerProcess {
	pid_t pid = -1;
	int to_child = -1;

public:
	int port = 0;

	ServerProcess(const std::string &p_root, const std::string &p_password, const std::string &p_fault) {
		int in_pipe[2], out_pipe[2];
		if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
		posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
		posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
		posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
		std::string script = source_dir() + "/tests/core/io/remote_fs_server.py";
		const char *argv[] = { "python3", script.c_str(), p_root.c_str(), p_password.c_str(), p_fault.c_str(), nullptr };
		if (posix_spawnp(&pid, "python3", &actions, nullptr, (char *const *)argv, environ) != 0)
			pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(in_pipe[0]);
		close(out_pipe[1]);
		to_child = in_pipe[1];
		FILE *out = fdopen(out_pipe[0], "r");
		char line[64] = {};
		if (out && fgets(line, sizeof(line), out))
			port = atoi(line);
		if (out)
			fclose(out);
	}
	~ServerProcess() {
		if (to_child != -1)
			close(to_child);
		if (pid <= 0)
			return;
		for (int i = 0; i < 500; i++) {
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid)
				return;
			usleep(10000);
		}
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
};

} // namespace remote_fs

#endif // REMOTE_FS_SERVER_H
