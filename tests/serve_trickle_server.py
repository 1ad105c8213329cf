# A slow HTTP server for the tests of `korvanix serve`: it prints its port,
# answers every request with a status line and then one byte every half
# second for as long as the client reads, and logs each connection's path to
# the file it is given ("open PATH" and, once the client has gone, "closed
# PATH"). It ends by itself after two minutes.
import socket, sys, threading, time
log = open(sys.argv[1], "a", buffering=1)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
def serve(conn):
    head = b""
    while b"\r\n\r\n" not in head:
        part = conn.recv(4096)
        if not part:
            return
        head += part
    path = head.split(b" ")[1].decode()
    log.write("open %s\n" % path)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        while True:
            time.sleep(0.5)
            conn.sendall(b"x")
    except OSError:
        log.write("closed %s\n" % path)
    conn.close()
listener.settimeout(1)
end = time.time() + 120
while time.time() < end:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
