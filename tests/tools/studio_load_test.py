#!/usr/bin/env python3
"""The studio under load, on 127.0.0.1, and the figures it keeps there.

Phases, in the order run:
1. Held connections: 1,000 silent ones and 200 slow clients (100 trickling their headers, 100
   their body, a byte every 2 s), each opened again as the server closes it; meanwhile 100 good
   previews, each on a connection of its own, must all be answered (p99 under 100 ms), and the
   header tricklers must be cut at their deadline.
2. Five pipelined requests, answered in order.
3. Abuse at once: previews of 40 samples and a 48 KB file, picture decodes, a header line without
   end sent as fast as possible, oversized bodies chunked and with a length: every good request
   answered, every oversized body refused with 413.
4. Keep-alive: previews one after another on one connection (p50 under 2 ms).
5. 16 clients x 200 mixed requests, each on its own kept-alive connection (check and preview p99
   under 20 ms).
6. SIGTERM with clients still connected and a decode under way: stopped within 2 s, status 0,
   no process left behind.

The server's memory (RSS) must stay under 256 MiB throughout (built with AddressSanitizer,
through phase 3: see check_memory's callers). The test and the server run on two
processors of the machine, as on CI's. Every loop is bounded in count and
time; the server is started with tests/support/started.py (stopped whatever happens, and by the
kernel if this test dies). The figures are printed: `studio_load_test.py TARVEL_STUDIO
SAMPLES_DIR` is also the benchmark that docs/studio.md quotes.
"""
import atexit
import base64
import ctypes
import http.client
import json
import os
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import started  # noqa: E402

STUDIO, SAMPLES = sys.argv[1], sys.argv[2]
SANITIZED = bool(os.environ.get("VELL_ADDRESS_SANITIZER"))
# Under AddressSanitizer every request takes several times as long: the time bounds are widened,
# the memory bound is not.
SLOWER = 6 if SANITIZED else 1

# Held connections.
SILENT, SLOW_HEADERS, SLOW_BODIES = 1000, 100, 100
TRICKLE_EVERY = 2.0  # seconds between a slow client's bytes
HEADER_DEADLINE = 10.0  # the studio's, in seconds
GOOD_PREVIEWS, GOOD_EVERY = 100, 0.12
GOOD_P99 = 0.100 * SLOWER
# Keep-alive and mixed clients.
KEPT_PREVIEWS, KEPT_P50 = 300, 0.002 * SLOWER
MIXED_CLIENTS, MIXED_EACH, MIXED_P99 = 16, 200, 0.020 * SLOWER
# Abuse.
PREVIEW_CLIENTS, PREVIEWS_EACH = 6, 5
DECODE_CLIENTS, DECODES_EACH = 4, 3
MAX_RSS_KIB = 256 * 1024  # a burst once took gigabytes
# Built with AddressSanitizer (CMake sets VELL_ADDRESS_SANITIZER), the server would hold up to
# 256 MiB of freed blocks in the sanitizer's quarantine and keep freed pages: with a small
# quarantine and pages given back soon, the bound still measures the server's own memory.
SANITIZER_OPTIONS = ("quarantine_size_mb=8:thread_local_quarantine_size_kb=64:"
                     "allocator_release_to_os_interval_ms=100")
STOP_BOUND = 2.0  # seconds from SIGTERM to exit
PROCESSORS = 2
GOOD_TIMEOUT = 60  # a good request waits at most this long for its answer

failures = []
failures_lock = threading.Lock()


def fail(message):
    with failures_lock:
        failures.append(message)


def children():
    """The processes whose parent is this test (orphans come to it: it is a subreaper)."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def kill_children():
    for pid in children():
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))] if ordered else float("inf")


def start():
    """The studio on a free port; its process and port."""
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    atexit.register(kill_children)  # runs after the server's own stop, registered below
    environment = dict(os.environ)
    if SANITIZED:
        given = environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (given + ":" if given else "") + SANITIZER_OPTIONS
    server = started.program(atexit.register, [STUDIO, "--port", "0", "--samples", SAMPLES],
                             env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    line = started.first_line(server, 15).decode()
    while line and "open http://" not in line:
        line = started.first_line(server, 15).decode()
    if "open http://127.0.0.1:" not in line:
        sys.exit(f"the studio did not start: {line!r}")
    return server, int(line.split("127.0.0.1:")[1].split("/")[0])


def request(port, method, path, body=None, content_type="application/json"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=GOOD_TIMEOUT)
    try:
        headers = {"Content-Type": content_type} if body is not None else {}
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def timed(connection, method, path, body=None):
    """One request on a kept-alive connection: its status and how long it took."""
    began = time.perf_counter()
    connection.request(method, path, body=body,
                       headers={"Content-Type": "application/json"} if body else {})
    answer = connection.getresponse()
    answer.read()
    return answer.status, time.perf_counter() - began


class Holders:
    """Connections held open on the server: silent ones, and slow ones that trickle their
    headers or their body; each opened again when the server closes it."""

    def __init__(self, port):
        self.port = port
        self.host = f"Host: 127.0.0.1:{port}\r\n".encode()
        self.slots = ["silent"] * SILENT + ["headers"] * SLOW_HEADERS + ["body"] * SLOW_BODIES
        self.sockets = [None] * len(self.slots)
        self.opened = [0.0] * len(self.slots)
        self.header_lives = []  # how long each header trickler lasted before it was cut
        self.reopened = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.hold)

    def open(self, i):
        try:
            s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            s.setblocking(False)
            if self.slots[i] == "body":
                s.send(b"POST /api/check HTTP/1.1\r\n" + self.host +
                       b"Content-Length: 100000\r\n\r\n{")
            elif self.slots[i] == "headers":
                s.send(b"POST /api/check HTTP/1.1\r\n")
            self.sockets[i], self.opened[i] = s, time.monotonic()
        except OSError:
            self.sockets[i] = None

    def closed(self, i):
        if self.slots[i] == "headers":
            self.header_lives.append(time.monotonic() - self.opened[i])
        self.sockets[i].close()
        self.sockets[i] = None
        self.reopened += 1

    def hold(self):
        next_byte = time.monotonic() + TRICKLE_EVERY
        while not self.stopping.is_set():
            for i, s in enumerate(self.sockets):
                if s is None:
                    self.open(i)
            poller = select.poll()
            by_fd = {}
            for i, s in enumerate(self.sockets):
                if s is not None:
                    poller.register(s.fileno(), select.POLLIN)
                    by_fd[s.fileno()] = i
            for fd, _ in poller.poll(200):
                i = by_fd[fd]
                try:
                    if not self.sockets[i].recv(65536):
                        self.closed(i)
                except OSError:
                    self.closed(i)
            if time.monotonic() >= next_byte:
                next_byte += TRICKLE_EVERY
                for i, s in enumerate(self.sockets):
                    if s is not None and self.slots[i] != "silent":
                        try:
                            s.send(b"a" if self.slots[i] == "body" else b"X")
                        except OSError:
                            self.closed(i)
        for s in self.sockets:
            if s is not None:
                s.close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        self.thread.join()


def held_connections(port, preview_body):
    with Holders(port) as holders:
        time.sleep(2 * TRICKLE_EVERY)  # all of them open, the slow ones under way
        took = []
        for i in range(GOOD_PREVIEWS):
            began = time.perf_counter()
            try:
                status, answer = request(port, "POST", "/api/preview", preview_body)
                if status != 200:
                    fail(f"good preview {i} among held connections: {status} {answer[:200]!r}")
            except Exception as e:  # noqa: BLE001 - any failure of a good request is the finding
                fail(f"good preview {i} among held connections: no answer ({e})")
            took.append(time.perf_counter() - began)
            time.sleep(GOOD_EVERY)
        held = sum(1 for s in holders.sockets if s is not None)
    p50, p99 = percentile(took, 0.5), percentile(took, 0.99)
    print(f"held: {held} connections open ({SILENT} silent, {SLOW_HEADERS} trickling headers, "
          f"{SLOW_BODIES} a body), {holders.reopened} opened again after the server closed them; "
          f"{len(took)} good previews p50 {p50 * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms")
    if p99 > GOOD_P99 and machine_busy():
        print(f"  (not held: the machine was busy: p99 {p99 * 1000:.1f} ms)")
    elif p99 > GOOD_P99:
        fail(f"good previews among held connections: p99 {p99 * 1000:.1f} ms")
    if not holders.header_lives:
        fail("no header trickler was cut")
    elif max(holders.header_lives) > HEADER_DEADLINE + TRICKLE_EVERY + 2 * SLOWER:
        fail(f"a header trickler lasted {max(holders.header_lives):.1f} s")


def kept_alive(port, preview_body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=GOOD_TIMEOUT)
    took = []
    for _ in range(KEPT_PREVIEWS):
        status, seconds = timed(connection, "POST", "/api/preview", preview_body)
        if status != 200:
            fail(f"kept-alive preview: {status}")
        took.append(seconds)
    connection.close()
    p50, p99 = percentile(took, 0.5), percentile(took, 0.99)
    print(f"keep-alive: {len(took)} previews on one connection, p50 {p50 * 1000:.2f} ms, "
          f"p99 {p99 * 1000:.2f} ms")
    return [f"kept-alive previews: p50 {p50 * 1000:.2f} ms"] if p50 > KEPT_P50 else []


def mixed(port, preview_body):
    requests = [("POST", "/api/check", json.dumps({"format": "F25S09F1CX05"})),
                ("POST", "/api/preview", preview_body),
                ("POST", "/api/check", json.dumps({"format": "F01X03"})),
                ("GET", "/api/samples", None),
                ("POST", "/api/preview", json.dumps({"format": "F01S09F04",
                                                     "barcodes": [{"sample": 1}]}))]
    took = {"check": [], "preview": []}
    lock = threading.Lock()

    def client(n):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=GOOD_TIMEOUT)
        mine = {"check": [], "preview": []}
        try:
            for i in range(MIXED_EACH):
                method, path, body = requests[(n + i) % len(requests)]
                status, seconds = timed(connection, method, path, body)
                if status != 200:
                    fail(f"mixed client {n}, request {i} ({path}): {status}")
                kind = path.rsplit("/", 1)[1]
                if kind in mine:
                    mine[kind].append(seconds)
        except Exception as e:  # noqa: BLE001
            fail(f"mixed client {n}: no answer ({e})")
        finally:
            connection.close()
        with lock:
            for kind, values in mine.items():
                took[kind] += values

    threads = [threading.Thread(target=client, args=(n,)) for n in range(MIXED_CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    missed = []
    for kind, values in took.items():
        p50, p99 = percentile(values, 0.5), percentile(values, 0.99)
        print(f"mixed: {MIXED_CLIENTS} clients x {MIXED_EACH} kept alive, {len(values)} {kind}s "
              f"p50 {p50 * 1000:.2f} ms, p99 {p99 * 1000:.2f} ms")
        if p99 > MIXED_P99:
            missed.append(f"mixed clients: {kind} p99 {p99 * 1000:.2f} ms")
    return missed


def pipelined(port):
    host = f"Host: 127.0.0.1:{port}\r\n"
    paths = ["/api/samples", "/studio.css", "/api/nothing", "/", "/api/catalogue"]
    text = "".join(f"GET {p} HTTP/1.1\r\n{host}" + ("Connection: close\r\n" if p == paths[-1]
                                                       else "") + "\r\n" for p in paths)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(text.encode())
        got = b""
        while True:
            piece = s.recv(65536)
            if not piece:
                break
            got += piece
    statuses, kinds, at = [], [], 0
    while at < len(got):
        end = got.index(b"\r\n\r\n", at)
        head = got[at:end].decode()
        statuses.append(int(head.split(" ")[1]))
        fields = {k.lower(): v for k, _, v in
                  (line.partition(": ") for line in head.split("\r\n")[1:])}
        kinds.append(fields.get("content-type", "").split(";")[0])
        at = end + 4 + int(fields.get("content-length", "0"))
    expected = ([200, 200, 404, 200, 200],
                ["application/json", "text/css", "application/json", "text/html",
                 "application/json"])
    print(f"pipelined: {len(statuses)} of {len(paths)} answered, in order: "
          f"{(statuses, kinds) == expected}")
    if (statuses, kinds) != expected:
        fail(f"pipelined requests: {statuses} {kinds}")


def abuse_previews(port, client, samples):
    large = base64.b64encode(samples["registration"] + b"x" * 48000).decode()
    formats = ["F25S09F1CX05", "H03" * 166, "S09" * 166, "F01S09F04S09F03", ""]
    for i in range(PREVIEWS_EACH):
        barcodes = [{"sample": n % len(samples)} for n in range(40)]
        barcodes.append({"name": "large.barcode", "base64": large})
        body = json.dumps({"format": formats[(client + i) % len(formats)], "barcodes": barcodes})
        try:
            status, answer = request(port, "POST", "/api/preview", body)
            results = json.loads(answer).get("results", [])
            if status != 200 or len(results) != len(barcodes):
                fail(f"preview {client}.{i}: {status} {answer[:200]!r}")
        except Exception as e:  # noqa: BLE001
            fail(f"preview {client}.{i}: no answer ({e})")


def decodes(port, client, picture, expected):
    for i in range(DECODES_EACH):
        try:
            status, answer = request(port, "POST", "/api/decode", picture, "image/png")
            found = json.loads(answer).get("barcodes", []) if status == 200 else []
            if [base64.b64decode(b["base64"]) for b in found] != [expected]:
                fail(f"decode {client}.{i}: {status} {answer[:200]!r}")
        except Exception as e:  # noqa: BLE001
            fail(f"decode {client}.{i}: no answer ({e})")


def flood(port):
    """Sends one header line without end, as fast as it can: the server must refuse it before
    the line takes its memory."""
    began = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(b"GET / HTTP/1.1\r\nX-Flood: ")
            piece = b"a" * 65536
            while time.monotonic() - began < 4:
                s.sendall(piece)
    except OSError:
        pass  # refused and closed: the server stopped reading


def oversized(port, name, path, size, chunked):
    """A body over its limit: refused with 413, never read whole into memory."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=GOOD_TIMEOUT) as s:
            head = f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            head += "Transfer-Encoding: chunked\r\n\r\n" if chunked else \
                f"Content-Length: {size}\r\n\r\n"
            s.sendall(head.encode())
            piece = b"\xff" * 65536
            try:
                for _ in range(size // len(piece)):
                    s.sendall(b"10000\r\n" + piece + b"\r\n" if chunked else piece)
                if chunked:
                    s.sendall(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass  # the server stopped reading: its answer is waiting
            answer = s.recv(64)
            if not answer.startswith(b"HTTP/1.1 413"):
                fail(f"{name}: {answer!r}")
    except Exception as e:  # noqa: BLE001
        fail(f"{name}: no answer ({e})")


def abuse(port, samples, picture):
    flooding = threading.Thread(target=flood, args=(port,))
    flooding.start()
    time.sleep(0.2)
    threads = [threading.Thread(target=abuse_previews, args=(port, i, samples))
               for i in range(PREVIEW_CLIENTS)]
    threads += [threading.Thread(target=decodes, args=(port, i, picture, samples["title"]))
                for i in range(DECODE_CLIENTS)]
    threads += [
        threading.Thread(target=oversized, args=(port, "chunked picture of 40 MiB",
                                                 "/api/decode", 40 << 20, True)),
        threading.Thread(target=oversized, args=(port, "picture of 11 MiB with its length",
                                                 "/api/decode", 11 << 20, False)),
        threading.Thread(target=oversized, args=(port, "chunked JSON of 2 MiB",
                                                 "/api/preview", 2 << 20, True)),
    ]
    for t in threads:
        t.start()
    for t in threads + [flooding]:
        t.join()


# A machine that already runs more than this many tasks per processor (other builds, other
# tests) times everything else's work too: there the timed figures are printed, not held.
BUSY_LOAD_PER_PROCESSOR = 2.0


def machine_busy():
    return os.getloadavg()[0] > BUSY_LOAD_PER_PROCESSOR * os.cpu_count()


def timed_phase(phase, *args):
    """Runs a phase whose figures have bounds; one that misses them is run once more, since a
    machine shared with other work can stall any run for a moment: the bound is missed only
    when both runs miss it, on a machine that was not busy with other work."""
    missed = phase(*args)
    if missed:
        print("  (bound missed, once more:", "; ".join(missed) + ")")
        missed = phase(*args)
    if missed and machine_busy():
        print(f"  (not held: the machine runs {os.getloadavg()[0]:.0f} tasks on "
              f"{os.cpu_count()} processors besides this test: {'; '.join(missed)})")
        return
    for m in missed:
        fail(m)


def check_memory(what, start_kib, peak_kib, pid):
    print(f"memory over {what}: {start_kib // 1024} MiB at start, {peak_kib // 1024} MiB at most, "
          f"{rss_kib(pid) // 1024} MiB after")
    if peak_kib > MAX_RSS_KIB:
        fail(f"over {what} the server took {peak_kib // 1024} MiB (from {start_kib // 1024} MiB)")


def stop_under_load(server, port, picture):
    lingering = [socket.create_connection(("127.0.0.1", port)) for _ in range(3)]
    for s in lingering:
        s.sendall(b"POST /api/check HTTP/1.1\r\n")

    def in_flight():
        try:
            request(port, "POST", "/api/decode", picture, "image/png")
        except Exception:  # noqa: BLE001 - the server is stopping under it
            pass

    busy = threading.Thread(target=in_flight)
    busy.start()
    time.sleep(0.05)
    asked = time.monotonic()
    server.send_signal(signal.SIGTERM)
    try:
        status = server.wait(timeout=10)
        took = time.monotonic() - asked
        if took > STOP_BOUND:
            fail(f"the server took {took:.1f} s to stop on SIGTERM")
        if status != 0:
            fail(f"the server's exit status on SIGTERM: {status}")
        print(f"stopped {took:.2f} s after SIGTERM")
    except subprocess.TimeoutExpired:
        fail("the server did not stop on SIGTERM")
    busy.join()
    for s in lingering:
        s.close()
    deadline = time.monotonic() + 2
    while children() and time.monotonic() < deadline:
        time.sleep(0.05)
    if children():
        fail(f"processes left behind: {children()}")


def main():
    # The test and the server run on two processors, as on CI's machine, whatever this one has:
    # the figures and their bounds mean the same everywhere.
    processors = sorted(os.sched_getaffinity(0))[:PROCESSORS]
    os.sched_setaffinity(0, processors)
    # A thousand held connections and more are descriptors of this test too.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    server, port = start()
    samples = {}
    for name in os.listdir(SAMPLES):
        if name.endswith(".barcode"):
            with open(os.path.join(SAMPLES, name), "rb") as f:
                samples[name[:-8]] = f.read()
    with open(os.path.join(SAMPLES, "title.png"), "rb") as f:
        picture = f.read()
    preview_body = json.dumps({"format": "F25S09F1CX05",
                               "barcodes": [{"sample": n % len(samples)} for n in range(3)]})
    rss_start = rss_kib(server.pid)
    peak = [rss_start]
    sampling = threading.Event()

    def sample_rss():
        while not sampling.is_set():
            peak[0] = max(peak[0], rss_kib(server.pid))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample_rss)
    sampler.start()
    try:
        held_connections(port, preview_body)
        pipelined(port)
        abuse(port, samples, picture)
        check_memory("held connections and abuse", rss_start, peak[0], server.pid)
        # Thousands of fresh scanners: under AddressSanitizer each load of the plug-in module
        # keeps some tens of KiB in the sanitizer's own tables, which no bound of the server's
        # memory should count.
        timed_phase(kept_alive, port, preview_body)
        timed_phase(mixed, port, preview_body)
    finally:
        sampling.set()
        sampler.join()
    if not SANITIZED:
        check_memory("the whole run", rss_start, peak[0], server.pid)
    stop_under_load(server, port, picture)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
