#!/usr/bin/env python3
"""Runs qemu for scripts/emulated-pc and drives it over QMP, its JSON machine protocol.

  qmp.py boot    OPTIONS -- QEMU ARGS...   run the PC until it powers off
  qmp.py save    OPTIONS -- QEMU ARGS...   once the PC's console shows --ready, stop it and
                                           write its state (a migration stream) to --state
  qmp.py restore OPTIONS -- QEMU ARGS...   load the PC from --state, continue it, plug in a
                                           --plug device (the PC's signal to go on), and run
                                           it until it powers off

qemu connects to two sockets this program listens on: QMP, and the PC's serial console
(qemu itself writes what the console shows to --console). Every wait (a reply, an event, a
line of the console, the end of qemu) has a deadline; a missed one ends the run with a
message naming what did not come. A signal that ends this program (TERM, INT, HUP) ends
its qemu too (exit status 128 + its number). Exit status: 0, or qemu's own once the PC
powered off (boot, restore); 124 when the PC did not power off in time; 1 when qemu failed
or refused; 2 for a wrong call.
"""

import argparse
import json
import os
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# A QMP command's answer comes at once from an idle qemu; this bound is for a busy machine.
REPLY_SECONDS = 60
# Loading a saved PC takes seconds; a stream cut short may leave qemu waiting for the rest.
LOAD_SECONDS = 300
# The migration's progress as MIGRATION events.
MIGRATION_EVENTS = [{"capability": "events", "state": True}]
# After "quit" (or the PC's own power-off), qemu ends within this.
QUIT_SECONDS = 30


class Failure(Exception):
    """A wait that ended without what it waited for, or a refused command."""


def say(text):
    print(f"emulated-pc: {text}", file=sys.stderr, flush=True)


def receive(connection):
    """What came on CONNECTION; empty at its end (a reset one too)."""
    try:
        return connection.recv(65536)
    except OSError:  # reset, or nothing left on a closed process's socket
        return b""


def option_value(text):
    """A value within a qemu option list, where a comma is doubled."""
    return text.replace(",", ",,")


class Qemu:
    """A qemu process connected to this program's QMP and console sockets."""

    def __init__(self, command, console_log, qemu_log):
        self.folder = tempfile.mkdtemp(prefix="glim-qmp-")
        self.listeners = {}
        for name in ("qmp", "console"):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(self.folder, name))
            listener.listen(1)
            self.listeners[name] = listener
        qmp_path = option_value(os.path.join(self.folder, "qmp"))
        console_path = option_value(os.path.join(self.folder, "console"))
        console = f"socket,id=console,path={console_path},logfile={option_value(console_log)}"
        command = command + [
            "-qmp", f"unix:{qmp_path}",
            "-chardev", console,
            "-serial", "chardev:console",
        ]  # fmt: skip
        self.qemu_log = qemu_log
        try:
            with open(qemu_log, "wb") as log:
                self.process = subprocess.Popen(
                    command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT
                )
        except OSError:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.exited = os.pidfd_open(self.process.pid)
        self.status = None
        self.qmp = self.console = None
        self.closed = set()  # the connections qemu has closed
        self.qmp_data = b""
        self.console_tail = b""
        self.messages = []  # replies and events read, not yet taken
        self.next_id = 0

    # --- The one loop every wait runs: it reads both sockets and notices qemu's end.

    def pump(self, deadline, what):
        """Reads what qemu sends until the deadline; Failure names WHAT when it passes."""
        if self.status is not None:
            raise Failure(f"qemu ended (status {self.status}) before {what}")
        watched = [self.exited]
        watched += [s for s in (self.qmp, self.console) if s is not None]
        for name, connection in (("qmp", self.qmp), ("console", self.console)):
            if connection is None and name not in self.closed:
                watched.append(self.listeners[name])
        left = deadline - time.monotonic()
        if left <= 0:
            raise Failure(f"timed out waiting for {what}")
        ready, _, _ = select.select(watched, [], [], left)
        # The sockets first: what qemu said before it ended.
        for r in sorted(ready, key=lambda r: r is self.exited):
            if r is self.exited:
                self.status = self.process.wait()
                # What it said last (its SHUTDOWN event) may still be unread.
                if self.qmp is not None:
                    self.qmp.setblocking(False)
                    while data := receive(self.qmp):
                        self.read_messages(data)
            elif r is self.listeners["qmp"]:
                self.qmp, _ = r.accept()
            elif r is self.listeners["console"]:
                self.console, _ = r.accept()
            elif r is self.qmp:
                data = receive(r)
                if data:
                    self.read_messages(data)
                else:  # qemu ends: its process says so next
                    self.qmp.close()
                    self.qmp = None
                    self.closed.add("qmp")
            elif r is self.console:
                # Read all the time: a console nobody reads would stall the PC.
                data = receive(r)
                if not data:
                    self.console.close()
                    self.console = None
                    self.closed.add("console")
                else:
                    self.console_tail = (self.console_tail + data)[-4096:]

    def read_messages(self, data):
        self.qmp_data += data
        *lines, self.qmp_data = self.qmp_data.split(b"\n")
        for line in lines:
            if line.strip():
                self.messages.append(json.loads(line))

    def take(self, match, deadline, what):
        """The first message read for which MATCH is true, waiting for it until DEADLINE."""
        while True:
            for i, message in enumerate(self.messages):
                if match(message):
                    return self.messages.pop(i)
            self.pump(deadline, what)

    # --- QMP.

    def handshake(self, seconds):
        deadline = time.monotonic() + seconds
        while self.qmp is None:
            self.pump(deadline, "qemu's connection to QMP")
        self.take(lambda m: "QMP" in m, deadline, "qemu's QMP greeting")
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        """Runs a QMP command; its answer, or Failure with qemu's reason."""
        self.next_id += 1
        ident = self.next_id
        request = {"execute": command, "id": ident}
        if arguments:
            request["arguments"] = arguments
        if self.qmp is None:
            raise Failure(f"qemu's QMP connection is closed: no {command}")
        self.qmp.sendall(json.dumps(request).encode() + b"\n")
        reply = self.take(
            lambda m: m.get("id") == ident,
            time.monotonic() + REPLY_SECONDS,
            f"qemu's answer to {command}",
        )
        if "error" in reply:
            raise Failure(f"qemu refused {command}: {reply['error'].get('desc', reply['error'])}")
        return reply.get("return")

    def event(self, names, deadline, what):
        return self.take(lambda m: m.get("event") in names, deadline, what)

    def console_shows(self, text, deadline):
        wanted = text.encode()
        while wanted not in self.console_tail:
            self.pump(deadline, f"the line '{text}' on the PC's console")

    def end(self, seconds):
        """Waits for qemu to end; its exit status, or None if it still runs."""
        deadline = time.monotonic() + seconds
        try:
            while self.status is None:
                self.pump(deadline, "the end of qemu")
        except Failure:
            pass
        return self.status

    def quit(self):
        """Ends qemu: QMP quit, then SIGKILL if it does not end."""
        if self.status is None and self.qmp is not None:
            try:
                self.execute("quit")
            except (Failure, OSError):
                pass
        if self.end(QUIT_SECONDS) is None:
            self.process.send_signal(signal.SIGKILL)
            self.status = self.process.wait()
        return self.status

    def close(self):
        for s in [self.qmp, self.console, *self.listeners.values()]:
            if s is not None:
                s.close()
        os.close(self.exited)
        shutil.rmtree(self.folder, ignore_errors=True)


def power_off(qemu, deadline, limit):
    """Waits for the PC to power off (qemu then ends); its status, 124 after DEADLINE."""
    try:
        while qemu.status is None:
            qemu.pump(deadline, "the PC's power-off")
    except Failure:
        say(f"the PC did not power off within {limit:g} s")
        qemu.quit()
        return 124
    shutdown = [m for m in qemu.messages if m.get("event") == "SHUTDOWN"]
    reason = shutdown[-1]["data"].get("reason") if shutdown else None
    if reason not in (None, "guest-shutdown"):
        say(f"the PC stopped by itself ({reason}); see its console")
    return qemu.status


def boot(qemu, args):
    deadline = time.monotonic() + args.timeout
    qemu.handshake(REPLY_SECONDS)
    return power_off(qemu, deadline, args.timeout)


def save(qemu, args):
    deadline = time.monotonic() + args.timeout
    qemu.handshake(REPLY_SECONDS)
    qemu.console_shows(args.ready, deadline)
    qemu.execute("migrate-set-capabilities", capabilities=MIGRATION_EVENTS)
    qemu.execute("stop")
    qemu.execute("migrate", uri="exec:cat >" + shlex.quote(args.state))
    status = None
    while status not in ("completed", "failed", "cancelled"):
        status = qemu.event({"MIGRATION"}, deadline, "the end of the migration")["data"]["status"]
    if status != "completed":
        info = qemu.execute("query-migrate")
        reason = info.get("error-desc", "no reason given")
        raise Failure(f"saving the PC's state {status}: {reason}")
    qemu.quit()
    return 0


def restore(qemu, args):
    deadline = time.monotonic() + args.timeout
    qemu.handshake(REPLY_SECONDS)
    qemu.execute("migrate-set-capabilities", capabilities=MIGRATION_EVENTS)
    qemu.execute("migrate-incoming", uri="exec:cat " + shlex.quote(args.state))
    loaded = min(deadline, time.monotonic() + LOAD_SECONDS)
    status = None
    while status not in ("completed", "failed", "cancelled"):
        loading = qemu.event({"MIGRATION"}, loaded, "the end of loading the PC's state")
        status = loading["data"]["status"]
    if status != "completed":
        raise Failure(f"loading the PC's state {args.state} {status}")
    # It was stopped to be saved.
    if qemu.execute("query-status")["status"] != "running":
        qemu.execute("cont")
    qemu.execute("device_add", driver=args.plug, id="go")
    return power_off(qemu, deadline, args.timeout)


class Stopped(Exception):
    """A signal that ends this program."""

    def __init__(self, number):
        super().__init__(f"stopped by {signal.Signals(number).name}")
        self.number = number


def stopped(number, _frame):
    raise Stopped(number)


def main():
    parser = argparse.ArgumentParser(
        description="Runs qemu and drives it over QMP.",
        usage="%(prog)s MODE OPTIONS -- QEMU ARGS...",
    )
    parser.add_argument("mode", choices=("boot", "save", "restore"))
    parser.add_argument("--timeout", type=float, required=True, help="seconds for the whole run")
    parser.add_argument("--console", required=True, help="the file of the PC's console")
    parser.add_argument("--qemu-log", required=True, help="the file of qemu's own output")
    parser.add_argument("--ready", help="save: the console's text after which the PC is saved")
    parser.add_argument("--state", help="save, restore: the file of the PC's state")
    parser.add_argument("--plug", default="virtio-rng-pci", help="restore: the device plugged in")
    argv = sys.argv[1:]
    if "--" not in argv or argv.index("--") == len(argv) - 1:
        parser.error("no qemu command after --")
    split = argv.index("--")
    args = parser.parse_args(argv[:split])
    command = argv[split + 1 :]
    if args.mode == "save" and not (args.ready and args.state):
        parser.error("save needs --ready and --state")
    if args.mode == "restore":
        if not args.state:
            parser.error("restore needs --state")
        command = command + ["-incoming", "defer"]
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stopped)
    try:
        qemu = Qemu(command, args.console, args.qemu_log)
    except OSError as e:
        say(f"qemu did not start: {e}")
        return 1
    try:
        return {"boot": boot, "save": save, "restore": restore}[args.mode](qemu, args)
    except (Failure, OSError, ValueError) as e:
        qemu.quit()
        say(f"{e} ({args.mode}; qemu's output: {args.qemu_log}, the console: {args.console})")
        with open(args.qemu_log, errors="replace") as log:
            for line in log.read().splitlines()[-3:]:
                say(f"qemu: {line}")
        return 1
    except Stopped as e:
        qemu.quit()
        say(f"{e} ({args.mode}): qemu ended")
        return 128 + e.number
    finally:
        if qemu.status is None:
            qemu.quit()
        qemu.close()


if __name__ == "__main__":
    sys.exit(main())
