// The remote debugger's commands from an untrusted editor: arbitrary bytes,
// framed by PacketPeerStream, reach the command dispatch of the break loop
// and then that of the running game (idle and line polls), with a fake
// language two levels deep. The editor is a loopback socket that sends the
// input, ends its side and discards what the game sends; the game must leave
// every loop once the input is spent, never crash or read outside a buffer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "core/print_string.h"
#include "core/script_debugger_remote.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/core/script_stubs.h"

namespace {

int listener = -1;
int port = 0;
DebugStubLanguage *language = nullptr;

void setup() {
	fuzz_core_up();
	_print_line_enabled = false;
	listener = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (listener < 0 || bind(listener, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(listener, 4) != 0)
		__builtin_trap();
	socklen_t len = sizeof(addr);
	getsockname(listener, (sockaddr *)&addr, &len);
	port = ntohs(addr.sin_port);

	language = new DebugStubLanguage("Fuzz");
	DebugStubLanguage::Level top, caller;
	top.source = "res://a.kx";
	top.line = 3;
	top.function = "f";
	top.member_names.push_back("m");
	top.member_values.push_back(1);
	top.local_names.push_back("l");
	top.local_values.push_back("x");
	caller.source = "res://b.kx";
	caller.line = 9;
	caller.function = "g";
	language->levels.push_back(top);
	language->levels.push_back(caller);
	ScriptLanguage::ProfilingInfo info;
	info.signature = StringName("res://a.kx:f");
	info.call_count = 1;
	info.total_time = 5;
	info.self_time = 5;
	language->frame_profile.push_back(info);
	language->total_profile.push_back(info);
	ScriptServer::register_language(language);
}

void drain(int p_fd) {
	char buf[65536];
	while (recv(p_fd, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = (setup(), true);
	(void)ready;
	if (size < 1)
		return 0;
	// Byte 0: bit 0 whether a break comes first; the rest is the editor's bytes.
	const bool break_first = data[0] & 1;

	ScriptDebuggerRemote *debugger = memnew(ScriptDebuggerRemote);
	if (debugger->connect_to_host("127.0.0.1", port) != OK)
		__builtin_trap();
	int editor = accept(listener, nullptr, nullptr);
	if (editor < 0)
		__builtin_trap();
	size_t sent = 0;
	while (sent < size - 1) {
		ssize_t n = send(editor, data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL);
		if (n <= 0)
			break;
		sent += n;
	}
	shutdown(editor, SHUT_WR); // the game reads the end after the input

	debugger->set_break_language(language);
	if (break_first)
		debugger->debug(language, true); // leaves on a command or at the end
	// A poll reads every command that is there; the input is all there.
	for (int round = 0; round < 4; round++) {
		debugger->idle_poll();
		debugger->line_poll();
		drain(editor);
	}
	memdelete(debugger);
	drain(editor);
	close(editor);
	return 0;
}
