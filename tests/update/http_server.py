#!/usr/bin/env python3
"""HTTP server of the update tests.

Serves the files under ROOT on 127.0.0.1 at a port of its own choosing,
which it prints as its first line. SHAPE says how the release package
(/test/wm/quellport.zip) is answered; every other file is answered plainly:

  plain       200 with Content-Length
  no-length   200 without Content-Length, the body ends with the connection
  status500   every answer has status 500, the file as its body
  stall       Content-Length, half the body, then nothing more
  stall-head  the request is read and never answered
  truncate    Content-Length, half the body, then the connection closes
  huge        Content-Length of 100 MiB, a few bytes, then the connection closes
  trickle     Content-Length, then the body one byte every TRICKLE_PAUSE seconds

A missing file is answered 404. A request in a proxy's form (with the
scheme and host in front of the path) is served the same way, so the server
also stands in for a proxy.
"""
import http.server
import os
import sys
import time
import urllib.parse

PACKAGE = "/test/wm/quellport.zip"
STALL_SECONDS = 3600  # far beyond every test; the test ends the server
TRICKLE_PAUSE = 0.05  # 20 bytes a second: the whole package would take 40 minutes


def main():
    root, shape = sys.argv[1], sys.argv[2]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def send_head_only(self, status, length):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.end_headers()

        def do_GET(self):
            request_path = urllib.parse.urlsplit(self.path).path
            path = os.path.realpath(os.path.join(root, request_path.lstrip("/")))
            if not path.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(path):
                body = b"not here"
                self.send_head_only(404, len(body))
                self.wfile.write(body)
                return
            with open(path, "rb") as f:
                body = f.read()
            status = 500 if shape == "status500" else 200
            package_shape = shape if request_path == PACKAGE else "plain"
            half = body[: len(body) // 2]
            if package_shape == "stall-head":
                time.sleep(STALL_SECONDS)
            elif package_shape == "no-length":
                self.send_head_only(status, None)
                self.wfile.write(body)
            elif package_shape == "stall":
                self.send_head_only(status, len(body))
                self.wfile.write(half)
                self.wfile.flush()
                time.sleep(STALL_SECONDS)
            elif package_shape == "truncate":
                self.send_head_only(status, len(body))
                self.wfile.write(half)
            elif package_shape == "trickle":
                self.send_head_only(status, len(body))
                for i in range(len(body)):
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
                    time.sleep(TRICKLE_PAUSE)
            elif package_shape == "huge":
                self.send_head_only(status, 100 << 20)
                self.wfile.write(body[:16])
            else:
                self.send_head_only(status, len(body))
                self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
