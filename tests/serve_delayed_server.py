# A slow but finite HTTP server for the tests of `korvanix serve`: it prints
# its port, and answers every request, after the delay in seconds given, with
# the text given (read from a file), logging "open PATH" when a request comes
# and "sent PATH" once its answer is written. It ends by itself after two
# minutes.
import socket, sys, threading, time
log = open(sys.argv[1], "a", buffering=1)
delay = float(sys.argv[2])
text = open(sys.argv[3], "rb").read()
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
    time.sleep(delay)
    try:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(text) + text)
        log.write("sent %s\n" % path)
    except OSError:
        pass
    conn.close()
listener.settimeout(1)
end = time.time() + 120
while time.time() < end:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
