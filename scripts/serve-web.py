#!/usr/bin/env python3
"""Serves the web page from the web build, on this machine only: its own four
files (the page, its script, its WebAssembly and its picture's data), nothing
else of the build folder.

usage: serve-web.py WEB_BUILD_DIR PORT
"""
import errno
import http.server
import os
import sys

SITE = {
    "qev_demo.html": "text/html; charset=utf-8",
    "qev_demo.js": "text/javascript",
    "qev_demo.wasm": "application/wasm",
    "qev_demo.data": "application/octet-stream",
}
PAGE = "qev_demo.html"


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


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        print("usage: serve-web.py WEB_BUILD_DIR PORT", file=sys.stderr)
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    if not os.path.isfile(os.path.join(folder, PAGE)):
        print(f"make serve: there is no page in {folder}: make web builds it", file=sys.stderr)
        return 1
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler_for(folder))
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f"make serve: port {port} on 127.0.0.1 is taken; "
                  f"serve on another with: make serve WEB_PORT={port + 1}", file=sys.stderr)
        else:
            print(f"make serve: cannot serve on 127.0.0.1:{port}: {error.strerror}",
                  file=sys.stderr)
        return 1
    print(f"Open http://127.0.0.1:{port}/{PAGE} (Ctrl-C to stop)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
