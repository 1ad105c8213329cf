# Clients of `korvanix serve` that go while their answers are written:
# PORT KIND COUNT PATH... Each of COUNT clients asks for the paths in turn
# (one path a client) and then, by KIND:
#   reset     reads the first 1 to 5,000 bytes of the answer and resets the
#             connection (no orderly close: the server's next write fails)
#   pipeline  sends 20 requests at once, reads a part of the first answer
#             and resets
#   half      sends 20 requests at once, closes its sending end and goes
#             without reading
#   hold      asks once (its receive buffer is small), prints "held" once
#             every answer has begun to come, then holds the connections
#             until its standard input ends
# It prints the number of clients that could not connect or send.
import resource, select, socket, struct, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, kind, count, paths = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4:]
reset = struct.pack("ii", 1, 0)  # SO_LINGER on, no time: close sends a reset


def request(path, close=False):
    return ("GET %s HTTP/1.1\r\nHost: x\r\n%s\r\n" % (path, "Connection: close\r\n" if close else "")).encode()


failed = 0
held = []
for i in range(count):
    path = paths[i % len(paths)]
    try:
        s = socket.socket()
        if kind == "hold":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(30)
        s.connect(("127.0.0.1", port))
        if kind in ("pipeline", "half"):
            s.sendall(b"".join(request("%s?n=%d" % (path, k)) for k in range(20)))
        else:
            s.sendall(request(path))
        if kind == "half":
            s.shutdown(socket.SHUT_WR)
            s.close()
            continue
        if kind == "hold":
            held.append(s)
            continue
        s.recv(1 + (i * 997) % 5000)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, reset)
        s.close()
    except OSError:
        failed += 1
if kind == "hold":
    waiting = list(held)
    deadline = time.time() + 60
    while waiting and time.time() < deadline:
        ready = select.select(waiting, [], [], 1)[0]
        waiting = [s for s in waiting if s not in ready]
    print("held", flush=True)
    sys.stdin.read()
print(failed, flush=True)
