#!/usr/bin/env python3
"""Client side of the metrics tests: free ports, Prometheus queries, and requests that a
well-behaved scraper never sends.

    metrics-probe.py free-ports N              N free TCP ports of the loopback, one a line
    metrics-probe.py scrape PORT               the body of GET /metrics
    metrics-probe.py query URL EXPR LABEL      "<LABEL value> <sample value>" per series
    metrics-probe.py bad-requests PORT         each bad request answered or closed, never hung

Every network wait is bounded; the exit code is 1 when something failed.
"""

import json
import select
import socket
import sys
import time
import urllib.parse
import urllib.request

HOST = "127.0.0.1"
# The server drops a silent client after 10 s; everything else answers at once.
IDLE_TIMEOUT = 10
BOUND = IDLE_TIMEOUT + 20

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def free_ports(count):
    sockets = []
    for _ in range(count):
        s = socket.socket()
        s.bind((HOST, 0))
        sockets.append(s)
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def exchange(port, payload, bound=BOUND):
    """Sends payload and reads until the server closes. Returns (status, headers, body),
    status None when the server closed without an answer, or "hung" when it did neither
    within the bound."""
    with socket.create_connection((HOST, port), timeout=bound) as s:
        try:
            s.sendall(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass  # closed while we were still sending: the answer may be in the buffer
        data = b""
        deadline = time.monotonic() + bound
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return "hung", {}, data
            s.settimeout(left)
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            except socket.timeout:
                return "hung", {}, data
            if not chunk:
                break
            data += chunk
            # An answer whose body is complete is enough: keep-alive may hold the line.
            status, headers, body = parse(data)
            if status is not None and len(body) >= int(headers.get("content-length", 1 << 30)):
                return status, headers, body
    return parse(data)


def parse(data):
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) < 2 or not parts[0].startswith("HTTP/") or not parts[1].isdigit():
        return None, {}, body
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(parts[1]), headers, body


def request(method, target, extra=b"", version=b"HTTP/1.1"):
    return method + b" " + target + b" " + version + b"\r\nHost: x\r\n" + extra + b"\r\n"


# name | bytes sent | statuses allowed (None: closed without an answer) | body check
ANSWERED = {200}
REFUSED = {400, 413, 414, 431, 505, None}
CASES = [
    ("GET /metrics", request(b"GET", b"/metrics"), ANSWERED, b"orlavec_buffers_total{"),
    ("GET with a query", request(b"GET", b"/metrics?name=x"), ANSWERED, b"orlavec_state{"),
    ("HEAD /metrics", request(b"HEAD", b"/metrics"), ANSWERED, b""),
    ("POST with a body", request(b"POST", b"/metrics", b"Content-Length: 3\r\n") + b"a=b",
     {405}, None),
    ("PUT", request(b"PUT", b"/metrics", b"Content-Length: 0\r\n"), {405}, None),
    ("DELETE", request(b"DELETE", b"/metrics"), {405}, None),
    ("OPTIONS", request(b"OPTIONS", b"/metrics"), {405}, None),
    ("an unknown method", request(b"BREW", b"/metrics"), {405} | REFUSED, None),
    ("GET /", request(b"GET", b"/"), {404}, None),
    ("GET /metrics/", request(b"GET", b"/metrics/"), {404}, None),
    ("GET /metricsx", request(b"GET", b"/metricsx"), {404}, None),
    ("GET /../metrics", request(b"GET", b"/../metrics"), {404} | REFUSED, None),
    ("a request line of 1 MB", request(b"GET", b"/" + b"a" * (1 << 20)), REFUSED, None),
    ("headers of 1 MB", request(b"GET", b"/metrics", b"".join(
        b"X-Pad-%d: %s\r\n" % (i, b"p" * 500) for i in range(2000))), REFUSED, None),
    ("a line of 1 MB without an end", b"G" * (1 << 20), REFUSED, None),
    ("binary junk", b"\x00\x01\xff\xfe\x80 junk\r\n\r\n", REFUSED, None),
    ("HTTP/0.9", b"GET /metrics\r\n\r\n", REFUSED, None),
    ("an unknown version", request(b"GET", b"/metrics", version=b"HTTP/7.1"), REFUSED, None),
]


def check_cases(port):
    for name, payload, allowed, body_part in CASES:
        status, headers, body = exchange(port, payload)
        if status not in allowed:
            fail(f"{name}: got {status}, expected one of {sorted(allowed, key=str)}")
            continue
        if status == 405 and headers.get("allow") != "GET, HEAD":
            fail(f"{name}: 405 without 'Allow: GET, HEAD' ({headers.get('allow')})")
        if body_part is not None and body_part not in body:
            fail(f"{name}: the body lacks {body_part!r}")
        if name.startswith("HEAD") and body:
            fail(f"{name}: a body of {len(body)} bytes")


def check_stalled_client(port):
    """A client that sends half a request line and nothing more is dropped, and the others
    are served meanwhile."""
    with socket.create_connection((HOST, port), timeout=BOUND) as slow:
        slow.sendall(b"GET /metr")
        status, _, _ = exchange(port, request(b"GET", b"/metrics"))
        if status != 200:
            fail(f"while a client stalls: got {status}, expected 200")
        try:
            left = slow.recv(65536)
            while left and b"\r\n\r\n" not in left:
                left += slow.recv(65536)
        except ConnectionResetError:
            left = b""
        except socket.timeout:
            fail(f"a stalled client is still connected after {BOUND} s")


def check_crowd(port, count=1000):
    """count clients at once, each with a whole request: each is answered or closed."""
    crowd = {}
    poller = select.poll()
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        crowd[s.fileno()] = s
        poller.register(s, select.POLLOUT)
    # Every connection is open (or refused) before the first request goes out.
    connected = set()
    deadline = time.monotonic() + BOUND
    while len(connected) < count and time.monotonic() < deadline:
        for fd, _ in poller.poll(1000):
            connected.add(fd)
            poller.modify(fd, select.POLLIN)
    payload = request(b"GET", b"/metrics")
    pending = {}
    for fd, s in crowd.items():
        try:
            s.send(payload)
            pending[fd] = b""
        except OSError:
            poller.unregister(fd)
            s.close()  # refused or closed at once: a clean answer too
    answered = closed = 0
    deadline = time.monotonic() + BOUND * 2
    while pending and time.monotonic() < deadline:
        for fd, _ in poller.poll(1000):
            try:
                chunk = crowd[fd].recv(65536)
            except OSError:
                chunk = b""
            if chunk:
                pending[fd] += chunk
                status, headers, body = parse(pending[fd])
                if status is None or len(body) < int(headers.get("content-length", 1 << 30)):
                    continue
                if status != 200:
                    fail(f"one of {count} clients got {status}")
                answered += 1
            else:
                closed += 1
            del pending[fd]
            poller.unregister(fd)
            crowd[fd].close()
    for s in crowd.values():
        s.close()
    if pending:
        fail(f"{len(pending)} of {count} clients neither answered nor closed")
    if answered == 0:
        fail(f"none of {count} clients was answered")
    print(f"{count} clients at once: {answered} answered, {closed} closed", file=sys.stderr)


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "free-ports":
        print("\n".join(str(p) for p in free_ports(int(sys.argv[2]))))
    elif command == "scrape":
        status, _, body = exchange(int(sys.argv[2]), request(b"GET", b"/metrics"))
        if status != 200:
            fail(f"scrape: got {status}")
        sys.stdout.write(body.decode("utf-8"))
    elif command == "query":
        url, expr, label = sys.argv[2:5]
        query = urllib.parse.urlencode({"query": expr})
        with urllib.request.urlopen(f"{url}/api/v1/query?{query}", timeout=BOUND) as answer:
            result = json.load(answer)["data"]["result"]
        for series in sorted(result, key=lambda r: r["metric"].get(label, "")):
            print(series["metric"].get(label, "-"), series["value"][1])
    elif command == "bad-requests":
        port = int(sys.argv[2])
        check_cases(port)
        check_stalled_client(port)
        check_crowd(port)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
