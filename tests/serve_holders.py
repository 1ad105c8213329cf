# Clients of `korvanix serve` that hold connections from one address:
# PORT SOURCE COUNT KIND SECONDS [PATH]. Each of COUNT connections from the
# loopback address SOURCE does KIND for SECONDS:
#   head  sends a head a byte every half second, never finishing it
#   body  sends a head announcing a body, then a byte of it every half second
#   read  asks for PATH and reads nothing (its receive buffer is small)
# It prints "ready" once every connection has sent its first bytes (and each
# reader has begun to receive its answer), and at the end the number of them
# the server has closed.
import resource, select, socket, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, source, count, kind, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4], float(sys.argv[5])
path = sys.argv[6] if len(sys.argv) > 6 else "/hello.txt"
first = {
    "head": b"GET /hello.txt HTTP/1.1\r\nHost: x\r\nX-Slow: ",
    "body": b"POST /hello.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n",
    "read": b"GET " + path.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\n",
}[kind]
conns = []
for _ in range(count):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    s.sendall(first)
    conns.append(s)
# A reader is ready once its answer has begun to come (the server holds the
# rest); a connection closed at once is ready too.
if kind == "read":
    waiting = list(conns)
    deadline = time.time() + 60
    while waiting and time.time() < deadline:
        ready = select.select(waiting, [], [], 1)[0]
        waiting = [s for s in waiting if s not in ready]
print("ready", flush=True)
end = time.time() + seconds
while time.time() < end:
    if kind != "read":
        for s in conns:
            try:
                s.send(b"a")
            except OSError:
                pass
    time.sleep(0.5)
closed = 0
for s in conns:
    s.setblocking(False)
    try:
        if s.recv(1, socket.MSG_PEEK) == b"":
            closed += 1
    except BlockingIOError:
        pass
    except OSError:
        closed += 1
print(closed, flush=True)
