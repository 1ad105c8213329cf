# Clients that hold connections of `korvanix serve` with heads they never
# finish: PORT COUNT SECONDS. Each connection sends a byte of a long head
# every 0.2 s and is opened again when the server closes it; at the end the
# number of reopened connections is printed.
import errno, resource, socket, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
head = b"GET /hello.txt HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 4000
def opened():
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    return [s, 0]
conns = [opened() for _ in range(count)]
reopened = 0
end = time.time() + seconds
while time.time() < end:
    for c in conns:
        try:
            c[0].send(head[c[1]:c[1] + 1])
            c[1] = (c[1] + 1) % len(head)
        except BlockingIOError:
            pass
        except OSError as e:
            if e.errno == errno.ENOTCONN:
                continue  # still connecting
            c[0].close()
            c[:] = opened()
            reopened += 1
    time.sleep(0.2)
print(reopened)
