"""A TCP relay between the programs and the private server, for links that fail as networks do.

Listens on an address of its own (127.0.0.2) at the server's ports, so the event channel, which
the client reaches at the host it first used, passes through it too. cut() closes every relayed
connection and refuses new ones; silence() keeps them open and accepts new ones but carries no
byte, as a link whose packets vanish; restore() heals either. Runs on threads of its own.
"""

import select
import socket
import threading

RELAY_HOST = "127.0.0.2"


class Relay:
    def __init__(self, ports, target_host="127.0.0.1"):
        self.ports = ports
        self.target_host = target_host
        self.lock = threading.Lock()
        self.silent = False
        self.listeners = {}
        self.connections = []
        self.stopping = False
        self.restore()

    def _listen(self, port):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((RELAY_HOST, port))
        listener.listen(64)
        threading.Thread(target=self._accept, args=(listener, port), daemon=True).start()
        return listener

    def _accept(self, listener, port):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection((self.target_host, port), timeout=10)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.connections.append((client, upstream))
            threading.Thread(target=self._carry, args=(client, upstream), daemon=True).start()

    def _carry(self, client, upstream):
        peers = {client: upstream, upstream: client}
        try:
            while not self.stopping:
                if self.silent:
                    select.select([], [], [], 0.05)
                    continue
                readable, _, _ = select.select(list(peers), [], [], 0.05)
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    peers[source].sendall(data)
        except OSError:
            return
        finally:
            for end in peers:
                end.close()

    def silence(self):
        self.silent = True

    def cut(self):
        with self.lock:
            listeners, self.listeners = self.listeners, {}
            connections, self.connections = self.connections, []
        for listener in listeners.values():
            # Closing alone leaves a thread blocked in accept() taking connections; shutting down
            # wakes it and refuses at once.
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        for pair in connections:
            for end in pair:
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()

    def restore(self):
        self.silent = False
        with self.lock:
            for port in self.ports:
                if port not in self.listeners:
                    self.listeners[port] = self._listen(port)

    def stop(self):
        self.stopping = True
        self.cut()
