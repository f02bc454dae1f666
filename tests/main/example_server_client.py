#!/usr/bin/env python3
"""The bundled example project end to end: its game server (the main scene)
and its client script run against each other on loopback.

Usage: example_server_client.py TARVO EXAMPLE_DIR

A second client, the example's with one more ping whose argument is a string,
shows that the server ignores what it cannot answer and runs on. The server
runs twice. First with the example's own settings: it prints no line per ping,
its status line counts the pings, a second server on the port it holds says
why it cannot listen and exits with 1, and Ctrl+C's signal stops it with 0,
its last line saying that the server stopped. Then
with "example/log_pings" true, under a driver script that quits the tree once
the two pings are answered and the clients have gone: a line per ping names
the caller the client said it was, and the server's last line says it
stopped.

The example is copied to a scratch folder whose override.cfg moves the server
to a free UDP port; every server is stopped (Ctrl+C's signal, then a kill)
before the driver ends. Every wait is bounded."""

import ctypes
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# Generous: the sanitizer builds start and run several times slower. Every
# wait also ends at the driver's own deadline, within CTest's time-out.
START_LIMIT = 60.0  # until the server listens
CLIENT_LIMIT = 60.0  # a whole client run
STATUS_LIMIT = 60.0  # until the server's next expected line
DEADLINE = time.monotonic() + 200.0


def limit(seconds):
    return max(0.0, min(seconds, DEADLINE - time.monotonic()))


def die_with_parent():
    """In the server's child: the kernel kills it if the driver dies first
    (killed by CTest's time-out, say), so no server outlives its test."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def reader(stream, lines):
    for raw in iter(stream.readline, b""):
        lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
    lines.put(None)


def wait_for(lines, seen, prefix, seconds, start=0):
    """Collects server lines into seen until one from index start on starts
    with prefix; returns one past its index, or 0 when none came in time."""
    end = time.monotonic() + limit(seconds)
    for i in range(start, len(seen)):
        if seen[i].startswith(prefix):
            return i + 1
    while time.monotonic() < end:
        try:
            line = lines.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            break
        if line is None:
            return 0
        seen.append(line)
        if line.startswith(prefix):
            return len(seen)
    return 0


def expect(condition, what, server_out, client_out=""):
    if condition:
        return
    print("FAILED: " + what)
    print("--- server output\n" + "\n".join(server_out))
    if client_out:
        print("--- client output\n" + client_out)
    raise SystemExit(1)


STOP_LINE = r"server: stopped after [0-9]+ s, 2 ping\(s\) answered"

# Runs the example's server scene as the main scene would, and quits the
# tree (which runs the scene's _exit_tree) once it has answered two pings
# and the clients have gone.
QUIT_AFTER_TWO = """extends SceneTree

var game

func _initialize():
	game = load("res://main.tscn").instance()
	get_root().add_child(game)

func _idle(delta):
	if game.pings >= 2 and game.peers == 0:
		quit()
"""


class Server:
    """A server process of the example and the lines it printed so far."""

    def __init__(self, tarvo, project, env, settings, args=()):
        # The free port may be taken again before the server binds it (tests
        # run side by side): then the server says so and ends, and the next
        # port is tried.
        for attempt in range(3):
            self.port = free_udp_port()
            with open(os.path.join(project, "override.cfg"), "w") as f:
                f.write("[example]\n\nport=%d\n%s" % (self.port, settings))
            self.process = subprocess.Popen([tarvo, "-path", project] + list(args), cwd=project, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
            self.lines = queue.Queue()
            threading.Thread(target=reader, args=(self.process.stdout, self.lines), daemon=True).start()
            self.seen = []
            expect(wait_for(self.lines, self.seen, "server: ", START_LIMIT), "the server starts", self.seen)
            if not self.seen[-1].startswith("server: cannot listen on "):
                break
            self.process.wait(timeout=limit(START_LIMIT))
        expect(self.seen[-1] == "server: listening on 127.0.0.1:%d" % self.port, "the server listens", self.seen)

    def rest(self, seconds):
        """Every line until the process ends (within seconds), and its exit code
        (None when it still runs)."""
        try:
            self.process.wait(timeout=limit(seconds))
        except subprocess.TimeoutExpired:
            return None
        while True:
            try:
                line = self.lines.get(timeout=limit(STATUS_LIMIT))
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def main():
    tarvo, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    scratch = tempfile.mkdtemp(prefix="tarvo_example_")
    servers = []
    try:
        project = os.path.join(scratch, "example")
        shutil.copytree(example, project)
        env = dict(os.environ, LANG="en_US.UTF-8")
        with open(os.path.join(project, "client.kx")) as f:
            client_text = f.read()
        ping = 'get_root().get_node("Game").rpc_id(1, "ping", 41)'
        expect(ping in client_text, "client.kx calls ping(41) on the server as expected", [])
        with open(os.path.join(project, "odd_client.kx"), "w") as f:
            f.write(client_text.replace(ping, 'get_root().get_node("Game").rpc_id(1, "ping", "41")\n\t' + ping))
        with open(os.path.join(project, "quit_after_two.kx"), "w") as f:
            f.write(QUIT_AFTER_TWO)

        # The example's own settings: quiet about each ping.
        server = Server(tarvo, project, env, "")
        servers.append(server)
        at = 0
        for script, odd in (("client.kx", False), ("odd_client.kx", True)):
            at = run_client(tarvo, project, env, script, odd, False, server, at)

        # A status line after both left counts no peer and the two pings.
        at = wait_for(server.lines, server.seen, "server: up ", STATUS_LIMIT, at)
        expect(at, "the server prints its status", server.seen)
        status = server.seen[at - 1]
        expect(re.fullmatch(r"server: up [0-9]+ s, 0 peer\(s\) connected, 2 ping\(s\) answered", status),
               "the status counts no peer and the two pings", server.seen)
        expect(server.process.poll() is None, "the server still runs", server.seen)
        expect(not [l for l in server.seen if l.startswith("server: ping")],
               "the server prints no line per ping unless asked", server.seen)
        expect(not [l for l in server.seen if "ERROR" in l], "the server reports no error", server.seen)

        # A second server on the port the first holds says why it cannot
        # listen and ends with a non-zero exit code.
        second = subprocess.run([tarvo, "-path", project], cwd=project, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=limit(CLIENT_LIMIT),
                                preexec_fn=die_with_parent)
        second_out = second.stdout.decode("utf-8", "replace")
        expect(second.returncode == 1, "a server that cannot listen exits with 1, not %d" % second.returncode,
               server.seen, second_out)
        expect("server: cannot listen on 127.0.0.1:%d for 32 client(s)" % server.port in second_out,
               "a server that cannot listen says so", server.seen, second_out)
        expect("server: stopped" not in second_out, "a server that never listened does not say it stopped",
               server.seen, second_out)

        # Ctrl+C is a quit request: the server says that it stopped and ends
        # with 0.
        server.stop()
        expect(server.process.returncode == 0, "Ctrl+C stops the server with 0, not %s" % server.process.returncode,
               server.seen)
        server.rest(STATUS_LIMIT)
        expect(re.fullmatch(STOP_LINE, server.seen[-1]), "the stopped server says so last", server.seen)
        print("\n".join(server.seen))

        # A line per ping, with the caller's id, once asked; the stop line
        # when the tree quits.
        server = Server(tarvo, project, env, "log_pings=true\n", ["-s", "quit_after_two.kx"])
        servers.append(server)
        at = 0
        for script, odd in (("client.kx", False), ("odd_client.kx", True)):
            at = run_client(tarvo, project, env, script, odd, True, server, at)
        code = server.rest(STATUS_LIMIT)
        expect(code == 0, "the server quits with 0 once two pings are answered and the clients gone, not %s" % code, server.seen)
        expect(re.fullmatch(STOP_LINE, server.seen[-1]), "the server says last that it stopped", server.seen)
        expect(not [l for l in server.seen if "ERROR" in l], "the server reports no error", server.seen)
        print("\n".join(server.seen))
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def run_client(tarvo, project, env, script, odd, logged, server, at):
    """Runs one client to its end and checks what it and the server print;
    returns one past the server line that ends its part."""
    client = subprocess.run([tarvo, "-path", project, "-s", script], cwd=project,
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=limit(CLIENT_LIMIT),
                            preexec_fn=die_with_parent)
    out = client.stdout.decode("utf-8", "replace")
    client_lines = out.splitlines()
    print(out, end="")
    seen = server.seen
    expect(client.returncode == 0, "the client exits with 0, not %d" % client.returncode, seen, out)
    expect(len(client_lines) == 3, "the client prints three lines", seen, out)
    expect(client_lines[0] == "client: connecting to 127.0.0.1:%d" % server.port, "the client connects", seen, out)
    expect(client_lines[1].startswith("client: connected as peer ")
           and client_lines[1].endswith(", calling ping(41)"), "the client is connected", seen, out)
    peer = client_lines[1][len("client: connected as peer "):-len(", calling ping(41)")]
    expect(peer.isdigit() and int(peer) > 1, "the client's peer id is above 1", seen, out)
    expect(client_lines[2] == "client: pong(42)", "the client gets pong(42)", seen, out)

    # The server saw the peer come, the pings (when it logs them) and the
    # peer go, in order.
    expected = ["server: peer %s connected" % peer]
    if logged and odd:
        expected.append("server: ping ignored, its argument is not an integer")
    if logged:
        expected.append("server: ping(41) from peer %s, answering pong(42)" % peer)
    expected.append("server: peer %s disconnected" % peer)
    for line in expected:
        at = wait_for(server.lines, seen, line, STATUS_LIMIT, at)
        expect(at, "the server prints '%s' (in order)" % line, seen, out)
    return at


if __name__ == "__main__":
    main()
