#!/usr/bin/env python3
"""A scripted HTTP server for the request routine's tests and benchmarks.

Listens on 127.0.0.1, port 0, in plain HTTP and, when given a certificate and
key, also in TLS. Prints "ports PLAIN TLS" (TLS 0 without a certificate) on
standard output, then reads commands from standard input, one a line:

  queue HEX MODE   ("-" for no bytes) answer the next request (on either port) with the bytes HEX;
                   MODE "close" closes the connection after them, "stall"
                   keeps it open without sending more, "hang" reads the
                   request and never answers, "trickle" sends the bytes one
                   at a time, 10 a second, then keeps the connection open,
                   "endless" sends the bytes and then blocks of "z" until the
                   client goes away.
  reset            forget queued answers, the file and its hostile answers.
  file HEX HEADS   (HEADS: hex of header lines, each ended by CRLF, or "-")
                   a request with no answer queued is answered from the file
                   HEX: without a Range with a 200 and the whole file, with
                   "Range: bytes=FIRST-" or "bytes=FIRST-LAST" with a 206 of
                   that range; the header lines HEADS go with both.
  hostile KIND ARG answer the next Range request answered from the file
                   wrongly, relative to the range it asks for: "shift" N
                   (a 206 of the range N bytes further, N may be negative),
                   "more" N (N bytes more than its Content-Range says),
                   "fewer" N (N bytes fewer, then the connection closes),
                   "range" HEX (the Content-Range line HEX in place of the
                   right one, "-" for none), "whole" HEX (a 200 with the
                   whole file and the header lines HEX in place of HEADS),
                   "heads" HEX (the right 206 with the header lines HEX in
                   place of HEADS), "total" N (the right range, of a
                   total of N), "refuse" - (a 503).
Each command is confirmed with "ok". Every request received is printed as
"request PORTKIND HEX" (PORTKIND "plain" or "tls"), with its exact bytes: the
head up to the blank line and as many body bytes as Content-Length says.
A request with no answer queued gets a 500 answer.

With "--certificates DIRECTORY" it makes the test certificates there (ca.pem,
server.pem, server.key) and exits. With "--sessions DIRECTORY" it serves programs that cannot start it as a
child (the Windows test programs under Wine): it listens on 127.0.0.1 for
control connections and writes its port to DIRECTORY/scripted-server.port.
Each control connection is a server of its own: its first line is "start"
(or "start CERT KEY" for TLS as well), answered with "ports PLAIN TLS", then
the commands above over the connection; the server ends with it. A first
line "certificates DIRECTORY" makes the test certificates there instead and
is answered with "ok" or "failed".
"""
import os
import queue
import socket
import ssl
import subprocess
import sys
import threading
import time


class Server:
    """One scripted server: its listeners, queued answers and output lines."""

    def __init__(self, write_line):
        self.lock = threading.Lock()
        self.answers = []
        self.file = None
        self.heads = b""
        self.hostile = []
        self.hanging = []
        self.listeners = []
        self.closed = False
        self.lines_out = queue.Queue()
        self.write_line = write_line
        threading.Thread(target=self.write_loop, daemon=True).start()

    def say(self, line):
        # Written by one thread of its own, so that a reader that is busy (the
        # test, while its request runs) never holds up the answers.
        self.lines_out.put(line)

    def write_loop(self):
        while True:
            line = self.lines_out.get()
            try:
                self.write_line(line)
            except OSError:
                return

    def serve(self, conn, kind):
        try:
            request = read_request(conn)
            if not request:
                conn.close()
                return
            self.say("request %s %s" % (kind, request.hex()))
            with self.lock:
                if self.answers:
                    answer = self.answers.pop(0)
                elif self.file is not None:
                    answer = (self.from_file(request), "close")
                else:
                    answer = (b"HTTP/1.1 500 Unscripted\r\nContent-Length: 0\r\n\r\n", "close")
            data, mode = answer
            if mode == "hang":
                self.hanging.append(conn)
                return
            if mode == "trickle":
                for i in range(len(data)):
                    if self.closed:
                        break
                    conn.sendall(data[i:i + 1])
                    time.sleep(0.1)
                self.hanging.append(conn)
                return
            conn.sendall(data)
            if mode == "endless":
                block = b"z" * 65536
                while not self.closed:
                    conn.sendall(block)
                conn.close()
                return
            if mode == "stall":
                self.hanging.append(conn)
                return
            try:
                conn.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            conn.close()
        except (OSError, ssl.SSLError):
            conn.close()

    def from_file(self, request):
        """The answer from the file to request, wrong as the next hostile
        answer says when it asks for a range. Called with the lock held."""
        data, heads = self.file, self.heads
        wanted = None
        for line in request.split(b"\r\n\r\n")[0].split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"range":
                wanted = value.strip()
        if wanted is None or not wanted.startswith(b"bytes="):
            return (b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n" % len(data) + heads +
                    b"\r\n" + data)
        first_text, _, last_text = wanted[len(b"bytes="):].partition(b"-")
        first = int(first_text)
        last = int(last_text) if last_text else len(data) - 1
        kind, arg = self.hostile.pop(0) if self.hostile else ("", "")
        if kind == "shift":
            first, last = first + int(arg), last + int(arg)
        if kind == "refuse":
            return b"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n"
        if kind == "whole":
            extra = b"" if arg == "-" else bytes.fromhex(arg)
            return (b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n" % len(data) + extra +
                    b"\r\n" + data)
        if kind == "heads":
            heads = b"" if arg == "-" else bytes.fromhex(arg)
        first, last = max(first, 0), min(last, len(data) - 1)
        body = data[first:last + 1]
        content_range = b"Content-Range: bytes %d-%d/%d\r\n" % (first, last, len(data))
        if kind == "total":
            content_range = b"Content-Range: bytes %d-%d/%s\r\n" % (first, last, arg.encode())
        if kind == "range":
            content_range = b"" if arg == "-" else bytes.fromhex(arg)
        if kind == "more":
            body += data[last + 1:last + 1 + int(arg)].ljust(int(arg), b"#")
        if kind == "fewer":
            head = (b"HTTP/1.1 206 Partial Content\r\nContent-Length: %d\r\n" % len(body) +
                    content_range + heads + b"\r\n")
            return head + body[:max(len(body) - int(arg), 0)]
        return (b"HTTP/1.1 206 Partial Content\r\nContent-Length: %d\r\n" % len(body) +
                content_range + heads + b"\r\n" + body)

    def accept_loop(self, listener, kind, context):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            if context is not None:
                try:
                    conn.settimeout(10)
                    conn = context.wrap_socket(conn, server_side=True)
                    conn.settimeout(None)
                except (OSError, ssl.SSLError):
                    conn.close()
                    continue
            threading.Thread(target=self.serve, args=(conn, kind), daemon=True).start()

    def start(self, cert=None, key=None):
        plain = listen()
        self.listeners.append(plain)
        threading.Thread(target=self.accept_loop, args=(plain, "plain", None),
                         daemon=True).start()
        tls_port = 0
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            secure = listen()
            self.listeners.append(secure)
            tls_port = secure.getsockname()[1]
            threading.Thread(target=self.accept_loop, args=(secure, "tls", context),
                             daemon=True).start()
        self.say("ports %d %d" % (plain.getsockname()[1], tls_port))

    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "queue":
            with self.lock:
                data = b"" if words[1] == "-" else bytes.fromhex(words[1])
                self.answers.append((data, words[2]))
        elif words[0] == "file":
            with self.lock:
                self.file = bytes.fromhex(words[1]) if words[1] != "-" else b""
                self.heads = b"" if words[2] == "-" else bytes.fromhex(words[2])
        elif words[0] == "hostile":
            with self.lock:
                self.hostile.append((words[1], words[2]))
        elif words[0] == "reset":
            with self.lock:
                self.answers.clear()
                self.file = None
                self.heads = b""
                self.hostile.clear()
        self.say("ok")

    def close(self):
        self.closed = True
        for listener in self.listeners:
            listener.close()
        for conn in self.hanging:
            try:
                conn.close()
            except OSError:
                pass


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def listen():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener


def make_certificates(directory):
    """The test CA and a server certificate for 127.0.0.1 and localhost. The
    address stands as a DNS name too: Wine's certificate check matches the
    host against DNS names only."""
    script = (
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Tovrel test CA'"
        " -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=keyCertSign,cRLSign'"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout server.key -out server.csr -subj '/CN=127.0.0.1'"
        " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1\\n' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 2 -extfile server.ext")
    return subprocess.run(["sh", "-c", script], cwd=directory, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def serve_session(conn):
    """One control connection: one server, or the certificates."""
    reader = conn.makefile("r", encoding="ascii", newline="\n")
    send_lock = threading.Lock()

    def write_line(line):
        with send_lock:
            conn.sendall((line + "\n").encode("ascii"))

    server = None
    try:
        first = reader.readline().split()
        if first[:1] == ["certificates"] and len(first) == 2:
            write_line("ok" if make_certificates(first[1]) else "failed")
            return
        if first[:1] != ["start"]:
            return
        server = Server(write_line)
        server.start(*first[1:3]) if len(first) == 3 else server.start()
        for line in reader:
            server.command(line)
    except (OSError, ValueError, ssl.SSLError):
        pass
    finally:
        if server is not None:
            server.close()
        conn.close()


def serve_sessions(directory):
    control = listen()
    port_file = os.path.join(directory, "scripted-server.port")
    with open(port_file + ".new", "w") as out:
        out.write("%d\n" % control.getsockname()[1])
    os.replace(port_file + ".new", port_file)
    while True:
        conn, _ = control.accept()
        threading.Thread(target=serve_session, args=(conn,), daemon=True).start()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--sessions":
        serve_sessions(sys.argv[2])
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--certificates":
        sys.exit(0 if make_certificates(sys.argv[2]) else 1)

    def write_line(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    server = Server(write_line)
    if len(sys.argv) == 3:
        server.start(sys.argv[1], sys.argv[2])
    else:
        server.start()
    for line in sys.stdin:
        server.command(line)


if __name__ == "__main__":
    main()
