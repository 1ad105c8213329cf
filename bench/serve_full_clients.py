# Clients that hold every connection of `korvanix serve` with slow but steady
# transfers: PORT ADDRESSES PER_ADDRESS MODE SECONDS [RATE].
# PER_ADDRESS connections from each of 127.0.0.1 .. 127.0.0.ADDRESSES either
# read /big.bin at RATE bytes a second each (MODE read) or post a body of
# 8,000,000 bytes to /hello.txt at that rate (MODE body); a connection the
# server closes is opened again from its address. After SECONDS (or at
# SIGINT) it prints how many connections were reopened.
import errno, resource, selectors, socket, sys, time

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
port, addresses, per_address = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
mode, seconds = sys.argv[4], float(sys.argv[5])
rate = int(sys.argv[6]) if len(sys.argv) > 6 else 2048
tick = 0.25                      # each connection moves rate * tick bytes a tick
step = max(1, int(rate * tick))
body_size = 8000000
if mode == "read":
    head = b"GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n"
else:
    head = (b"POST /hello.txt HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Length: %d\r\n\r\n" % body_size)
chunk = b"x" * step


class Client:
    def __init__(self, address):
        self.address = address
        self.open()

    def open(self):
        s = socket.socket()
        # A small receive buffer, so that the server's sending waits for
        # this client's reading and not for the kernel's buffers.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setblocking(False)
        s.bind((self.address, 0))
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        except OSError:
            pass
        self.sock = s
        self.sent = 0            # bytes of the head and body sent

    def reopen(self):
        self.sock.close()
        self.open()

    def turn(self):
        """One tick: returns False when the connection was reopened."""
        s = self.sock
        try:
            if self.sent < len(head):
                n = s.send(head[self.sent:])
                self.sent += n
                return True
            if mode == "read":
                data = s.recv(step)
                if not data:
                    raise ConnectionResetError()
            else:
                if self.sent - len(head) >= body_size:
                    return True
                self.sent += s.send(chunk)
                # An answer before the body ends (refused, closed) counts
                # as a close.
                try:
                    s.recv(65536)
                    raise ConnectionResetError()
                except BlockingIOError:
                    pass
            return True
        except BlockingIOError:
            return True
        except OSError as e:
            if e.errno in (errno.ENOTCONN, errno.EALREADY, errno.EINPROGRESS):
                return True      # still connecting (waits in the listen queue)
            self.reopen()
            return False


clients = [Client("127.0.0.%d" % (1 + i % addresses)) for i in range(addresses * per_address)]
reopened = 0
end = time.time() + seconds
try:
    while time.time() < end:
        started = time.time()
        for c in clients:
            if not c.turn():
                reopened += 1
        spent = time.time() - started
        if spent < tick:
            time.sleep(tick - spent)
except KeyboardInterrupt:
    pass
print(reopened)
