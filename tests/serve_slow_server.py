# A slow HTTP server for the tests of `korvanix serve`: it prints its port and
# logs each request's path to the file it is given ("open PATH" when it
# comes). It ends by itself after two minutes.
#   serve_slow_server.py LOG               answers a status line and then one
#                                          byte every half second for as long
#                                          as the client reads; logs "closed
#                                          PATH" once the client has gone
#   serve_slow_server.py LOG DELAY FILE    answers, after DELAY seconds, with
#                                          the text of FILE; logs "sent PATH"
#                                          once the answer is written
import socket, sys, threading, time
log = open(sys.argv[1], "a", buffering=1)
finite = len(sys.argv) > 3
if finite:
    delay = float(sys.argv[2])
    text = open(sys.argv[3], "rb").read()
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
def trickle(conn, path):
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        while True:
            time.sleep(0.5)
            conn.sendall(b"x")
    except OSError:
        log.write("closed %s\n" % path)
def answer_late(conn, path):
    time.sleep(delay)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(text) + text)
        log.write("sent %s\n" % path)
    except OSError:
        pass
def serve(conn):
    head = b""
    while b"\r\n\r\n" not in head:
        part = conn.recv(4096)
        if not part:
            return
        head += part
    path = head.split(b" ")[1].decode()
    log.write("open %s\n" % path)
    (answer_late if finite else trickle)(conn, path)
    conn.close()
listener.settimeout(1)
end = time.time() + 120
while time.time() < end:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
