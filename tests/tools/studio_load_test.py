#!/usr/bin/env python3
"""The studio under load, on 127.0.0.1: previews, picture decodes, clients that trickle their
headers, one that sends a header without end, and oversized bodies (chunked and with a length),
all at once. Every good request must
be answered, the slow clients cut, the oversized bodies refused, the server's memory bounded,
and the server must stop on SIGTERM at once, leaving no process behind.

Usage: studio_load_test.py TARVEL_STUDIO SAMPLES_DIR
"""
import atexit
import base64
import ctypes
import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import threading
import time

STUDIO, SAMPLES = sys.argv[1], sys.argv[2]

# Counts and bounds of the run.
PREVIEW_CLIENTS, PREVIEWS_EACH = 6, 15
DECODE_CLIENTS, DECODES_EACH = 4, 6
SLOW_CLIENTS = 20  # more than the server's workers
HEADER_DEADLINE = 5  # the studio's, in seconds
# A slow client waits for a worker (the first ones hold them all until their own deadline),
# then has the deadline of its own: well within this, on a slow machine too.
SLOW_BOUND = 6 * HEADER_DEADLINE
MAX_RSS_KIB = 256 * 1024  # a burst once took gigabytes
# Built with AddressSanitizer (CMake sets VELL_ADDRESS_SANITIZER), the server would hold up to
# 256 MiB of freed blocks in the sanitizer's quarantine and keep freed pages: with a small
# quarantine and pages given back soon, the bound still measures the server's own memory.
SANITIZER_OPTIONS = ("quarantine_size_mb=8:thread_local_quarantine_size_kb=64:"
                     "allocator_release_to_os_interval_ms=100")
STOP_BOUND = 2.0  # seconds from SIGTERM to exit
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


server = [None]


def cleanup():
    """Registered before the server starts: nothing this test starts outlives it."""
    if server[0] is not None and server[0].poll() is None:
        server[0].kill()
        server[0].wait()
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


def start():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    atexit.register(cleanup)
    environment = dict(os.environ)
    if os.environ.get("VELL_ADDRESS_SANITIZER"):
        given = environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (given + ":" if given else "") + SANITIZER_OPTIONS
    server[0] = subprocess.Popen([STUDIO, "--port", "0", "--samples", SAMPLES], env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ready, _, _ = select.select([server[0].stdout], [], [], 15)
    line = server[0].stdout.readline().decode() if ready else ""
    while line and "open http://" not in line:
        line = server[0].stdout.readline().decode()
    if "open http://127.0.0.1:" not in line:
        sys.exit(f"the studio did not start: {line!r}")
    return int(line.split("127.0.0.1:")[1].split("/")[0])


def request(port, method, path, body=None, content_type="application/json"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=GOOD_TIMEOUT)
    try:
        headers = {"Content-Type": content_type} if body is not None else {}
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def previews(port, client, samples):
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
        except Exception as e:  # noqa: BLE001 - any failure of a good request is the finding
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


def slow(port, client, cut_after):
    """Sends its headers a byte at a time, slower than any deadline allows; the server must end
    the connection."""
    text = f"POST /api/check HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: {'a' * 200}"
    began = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            for byte in text.encode():
                s.sendall(bytes([byte]))
                ready, _, _ = select.select([s], [], [], 0.5)
                if ready and not s.recv(4096):
                    break
                if time.monotonic() - began > SLOW_BOUND:
                    fail(f"slow client {client}: still connected after "
                         f"{time.monotonic() - began:.1f} s")
                    return
        cut_after.append(time.monotonic() - began)
    except (ConnectionResetError, BrokenPipeError):
        cut_after.append(time.monotonic() - began)


def flood(port):
    """Sends one header line without end, as fast as it can: the server must cut it before the
    line takes its memory."""
    began = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(b"GET / HTTP/1.1\r\nX-Flood: ")
            piece = b"a" * 65536
            while time.monotonic() - began < 4:
                s.sendall(piece)
    except OSError:
        pass  # cut, or no longer taken: either way the server stopped reading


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


def main():
    port = start()
    pid = server[0].pid
    samples = {}
    for name in os.listdir(SAMPLES):
        if name.endswith(".barcode"):
            with open(os.path.join(SAMPLES, name), "rb") as f:
                samples[name[:-8]] = f.read()
    with open(os.path.join(SAMPLES, "title.png"), "rb") as f:
        picture = f.read()
    rss_start = rss_kib(pid)

    peak = [rss_start]
    sampling = threading.Event()

    def sample_rss():
        while not sampling.is_set():
            peak[0] = max(peak[0], rss_kib(pid))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample_rss)
    sampler.start()
    cut_after = []
    # The endless header first, while workers are free to read it.
    flooding = threading.Thread(target=flood, args=(port,))
    flooding.start()
    time.sleep(0.2)
    threads = [flooding]
    threads += [threading.Thread(target=slow, args=(port, i, cut_after))
               for i in range(SLOW_CLIENTS)]
    threads += [threading.Thread(target=previews, args=(port, i, samples))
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
    for t in threads[1:]:
        t.start()
    for t in threads:
        t.join()
    sampling.set()
    sampler.join()

    if len(cut_after) != SLOW_CLIENTS:
        fail(f"{SLOW_CLIENTS - len(cut_after)} slow clients were never cut")
    if peak[0] > MAX_RSS_KIB:
        fail(f"the server took {peak[0] // 1024} MiB (from {rss_start // 1024} MiB)")
    print(f"memory: {rss_start // 1024} MiB at start, {peak[0] // 1024} MiB at most, "
          f"{rss_kib(pid) // 1024} MiB after; slow clients cut after "
          f"{max(cut_after, default=0):.1f} s at most")

    # SIGTERM with clients still connected and a request under way: stopped at once.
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
    server[0].send_signal(signal.SIGTERM)
    try:
        status = server[0].wait(timeout=10)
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

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
