#!/usr/bin/env python3
"""Serves the web page from the web build: its own four files (the page, its
script, its WebAssembly and its picture's data), nothing else of the build
folder. On 127.0.0.1, this machine only, unless another address is named:
then it says where to open the page and that anyone on the network can.

usage: serve-web.py WEB_BUILD_DIR PORT [ADDRESS]
"""
import errno
import fcntl
import http.server
import ipaddress
import os
import socket
import struct
import sys

SITE = {
    "qev_demo.html": "text/html; charset=utf-8",
    "qev_demo.js": "text/javascript",
    "qev_demo.wasm": "application/wasm",
    "qev_demo.data": "application/octet-stream",
}
PAGE = "qev_demo.html"
LOCAL = "127.0.0.1"
USAGE = "usage: serve-web.py WEB_BUILD_DIR PORT [ADDRESS]"


def handler_for(folder):
    class SiteHandler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name = self.path.split("?", 1)[0].lstrip("/")
            if name == "":
                self.send_response(302)
                self.send_header("Location", "/" + PAGE)
                self.end_headers()
                return
            if name not in SITE:
                self.send_error(404, "Not Found")
                return
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send_error(404, "Not Found")
                return
            self.send_response(200)
            self.send_header("Content-Type", SITE[name])
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):
            pass

    return SiteHandler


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
    if address == LOCAL:
        print(f"Open http://{LOCAL}:{port}/{PAGE} (Ctrl-C to stop)", flush=True)
        return
    wanted = interface_addresses() if address == "0.0.0.0" else [address]
    for shown in wanted:
        print(f"Open http://{shown}:{port}/{PAGE} on the phone (Ctrl-C to stop)")
    if not wanted:
        print(f"Serving on every address at port {port}, but this machine has no network "
              "address other than its own loopback")
    print(f"Warning: anyone on the network who can reach {address} can see the page while "
          "it is served.", flush=True)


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
        server = http.server.ThreadingHTTPServer((address, port), handler_for(folder))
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
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
