#!/usr/bin/env python3
"""Serves the web page from the web build: its own files (the page, its
script, its WebAssembly and its picture's data, and the picture reader's
and the HEIF reader's scripts and WebAssembly), nothing else of the build folder. On 127.0.0.1, this
machine only, unless another address is named: then, off the loopback, it
says where to open the page and that anyone on the network can.

One thread serves every client from one loop, so that clients who connect
and send nothing, or send and read slowly, cost a descriptor each and no
more: a request must come whole within a few seconds, a response that makes
no progress for a while is dropped, the connections are capped well below
the descriptor limit (the oldest waiting for its request gives way to a new
one), and a failed accept pauses the listening instead of retrying at once.

usage: serve-web.py WEB_BUILD_DIR PORT [ADDRESS]
"""
import errno
import fcntl
import ipaddress
import os
import resource
import selectors
import socket
import struct
import sys
import time

SITE = {
    "qev_demo.html": "text/html; charset=utf-8",
    "qev_demo.js": "text/javascript",
    "qev_demo.wasm": "application/wasm",
    "qev_demo.data": "application/octet-stream",
    "qev_reader.js": "text/javascript",
    "qev_reader.wasm": "application/wasm",
    "qev_heifreader.js": "text/javascript",
    "qev_heifreader.wasm": "application/wasm",
}
PAGE = "qev_demo.html"
LOCAL = "127.0.0.1"
USAGE = "usage: serve-web.py WEB_BUILD_DIR PORT [ADDRESS]"

REQUEST_SECONDS = 5        # from the connection to the request's last header line
STALL_SECONDS = 10         # the longest a response may make no progress
REQUEST_MOST_BYTES = 8192  # a request line and headers larger than this are refused
MOST_CONNECTIONS = 200     # or a quarter of the descriptor limit, if that is fewer
ACCEPT_PAUSE_SECONDS = 0.1 # the listening rests this long after a failed accept
SEND_BYTES = 65536         # given to the kernel at a time
REASONS = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found",
           431: "Request Header Fields Too Large", 501: "Not Implemented"}


def response(status, headers, body, with_body):
    """A whole HTTP/1.0 response, which the connection's end closes."""
    head = [f"HTTP/1.0 {status} {REASONS[status]}"]
    head += [f"{name}: {value}" for name, value in headers]
    head += [f"Content-Length: {len(body)}", "Connection: close", "", ""]
    return "\r\n".join(head).encode("latin-1") + (body if with_body else b"")


def error_response(status, with_body=True):
    text = f"{status} {REASONS[status]}\n".encode()
    return response(status, [("Content-Type", "text/plain; charset=utf-8")], text, with_body)


def answer(folder, request):
    """The response to a request's bytes up to its blank line: the site's
    files for GET, the same without the body for HEAD."""
    line = request.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split()
    if len(parts) != 3 or not parts[2].startswith("HTTP/"):
        return error_response(400)
    method, target = parts[0], parts[1]
    if method not in ("GET", "HEAD"):
        return error_response(501)
    with_body = method == "GET"
    name = target.split("?", 1)[0].lstrip("/")
    if name == "":
        return response(302, [("Location", "/" + PAGE)], b"", with_body)
    if name not in SITE:
        return error_response(404, with_body)
    try:
        with open(os.path.join(folder, name), "rb") as f:
            body = f.read()
    except OSError:
        return error_response(404, with_body)
    return response(200, [("Content-Type", SITE[name])], body, with_body)


def connection_cap():
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return MOST_CONNECTIONS
    return max(1, min(MOST_CONNECTIONS, soft // 4))


def close(selector, connections, sock):
    selector.unregister(sock)
    del connections[sock]
    sock.close()


def shed_one(selector, connections):
    """Closes the oldest connection still waiting for its request, else the
    oldest of all; whether there was one."""
    oldest = next((s for s, c in connections.items() if c["outbox"] is None), None)
    if oldest is None:
        oldest = next(iter(connections), None)
    if oldest is None:
        return False
    close(selector, connections, oldest)
    return True


def accept_waiting(listener, selector, connections, cap):
    """Takes the connections waiting at the listener; the time until which
    listening pauses after a failed accept, else 0."""
    for _ in range(256):
        try:
            sock, _ = listener.accept()
        except BlockingIOError:
            return 0
        except OSError as error:
            if error.errno == errno.ECONNABORTED:
                continue
            # Out of descriptors or memory, or any other failure: a
            # connection waiting for its request makes room, and the
            # listener rests instead of failing again at once.
            if error.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                shed_one(selector, connections)
            return time.monotonic() + ACCEPT_PAUSE_SECONDS
        sock.setblocking(False)
        while len(connections) >= cap and shed_one(selector, connections):
            pass
        connections[sock] = {"inbox": bytearray(), "outbox": None, "sent": 0,
                             "deadline": time.monotonic() + REQUEST_SECONDS}
        selector.register(sock, selectors.EVENT_READ, "client")
    return 0


def read_request(folder, selector, connections, sock):
    state = connections[sock]
    try:
        got = sock.recv(4096)
    except (BlockingIOError, InterruptedError):
        return
    except OSError:
        got = b""
    if not got:
        close(selector, connections, sock)
        return
    state["inbox"] += got
    end = state["inbox"].find(b"\r\n\r\n")
    if end < 0 and len(state["inbox"]) <= REQUEST_MOST_BYTES:
        return
    if end < 0 or end > REQUEST_MOST_BYTES:
        state["outbox"] = memoryview(error_response(431))
    else:
        state["outbox"] = memoryview(answer(folder, bytes(state["inbox"][:end])))
    state["inbox"] = None
    state["deadline"] = time.monotonic() + STALL_SECONDS
    selector.modify(sock, selectors.EVENT_WRITE, "client")


def send_response(selector, connections, sock):
    state = connections[sock]
    try:
        sent = sock.send(state["outbox"][state["sent"]:state["sent"] + SEND_BYTES])
    except (BlockingIOError, InterruptedError):
        return
    except OSError:
        close(selector, connections, sock)
        return
    state["sent"] += sent
    state["deadline"] = time.monotonic() + STALL_SECONDS
    if state["sent"] == len(state["outbox"]):
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        close(selector, connections, sock)


def serve_forever(listener, folder):
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, "listener")
    connections = {}  # socket: its state, oldest first
    cap = connection_cap()
    paused_until = 0
    while True:
        now = time.monotonic()
        if paused_until and now >= paused_until:
            selector.register(listener, selectors.EVENT_READ, "listener")
            paused_until = 0
        wake = min([c["deadline"] for c in connections.values()] + [now + 1])
        if paused_until:
            wake = min(wake, paused_until)
        for key, _ in selector.select(max(0, wake - now)):
            if key.data == "listener":
                paused_until = accept_waiting(listener, selector, connections, cap)
                if paused_until:
                    selector.unregister(listener)
            elif key.fileobj not in connections:
                continue
            elif connections[key.fileobj]["outbox"] is None:
                read_request(folder, selector, connections, key.fileobj)
            else:
                send_response(selector, connections, key.fileobj)
        now = time.monotonic()
        for sock in [s for s, c in connections.items() if c["deadline"] <= now]:
            close(selector, connections, sock)


def interface_addresses():
    """This machine's IPv4 addresses, other than its loopback ones."""
    found = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        for _, name in socket.if_nameindex():
            try:
                # SIOCGIFADDR: the interface's address, in a struct ifreq.
                request = struct.pack("256s", name.encode()[:15])
                reply = fcntl.ioctl(probe.fileno(), 0x8915, request)
            except OSError:
                continue
            address = socket.inet_ntoa(reply[20:24])
            if not ipaddress.ip_address(address).is_loopback and address not in found:
                found.append(address)
    return found


def say_where(address, port):
    """Where to open the page, and, off this machine, who else can."""
    if ipaddress.ip_address(address).is_loopback:
        print(f"Open http://{address}:{port}/{PAGE} on this machine (Ctrl-C to stop)", flush=True)
        return
    wanted = interface_addresses() if address == "0.0.0.0" else [address]
    for shown in wanted:
        print(f"Open http://{shown}:{port}/{PAGE} on the phone (Ctrl-C to stop)")
    if not wanted:
        print(f"Serving on every address at port {port}, but this machine has no network "
              "address other than its own loopback")
    print(f"Warning: anyone on the network who can reach {address} can see the page while "
          "it is served.", flush=True)


def listen(address, port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, port))
        listener.listen(socket.SOMAXCONN)
        listener.setblocking(False)
    except OSError:
        listener.close()
        raise
    return listener


def main():
    if len(sys.argv) not in (3, 4) or not sys.argv[2].isdigit():
        print(USAGE, file=sys.stderr)
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    address = sys.argv[3] if len(sys.argv) == 4 else LOCAL
    try:
        if ipaddress.ip_address(address).version != 4:
            raise ValueError
    except ValueError:
        print(f"make serve: HOST={address} is not an IPv4 address (such as 0.0.0.0, every "
              "one of this machine's)", file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(folder, PAGE)):
        print(f"make serve: there is no page in {folder}: make web builds it", file=sys.stderr)
        return 1
    try:
        listener = listen(address, port)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f"make serve: port {port} on {address} is taken; "
                  f"serve on another with: make serve WEB_PORT={port + 1}", file=sys.stderr)
        else:
            print(f"make serve: cannot serve on {address}:{port}: {error.strerror}",
                  file=sys.stderr)
        return 1
    say_where(address, port)
    try:
        serve_forever(listener, folder)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
