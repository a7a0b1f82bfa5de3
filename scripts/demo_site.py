"""Starts the demo site (demo/serve.py) and waits until it says that it serves."""

import os
import selectors
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
READY = "serving demo on"


class DemoSite:
    def __init__(self, port: int, quiet: bool = False, timeout: float = 60):
        self.port = port
        self.process = subprocess.Popen(
            [sys.executable, str(ROOT / "demo" / "serve.py"), "--port", str(port)]
            + (["--quiet"] if quiet else []),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
        self.url = self._wait_ready(timeout)

    def _wait_ready(self, timeout: float) -> str:
        assert self.process.stdout is not None
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + timeout
        buffered = b""
        while time.monotonic() < deadline:
            if not selector.select(timeout=max(deadline - time.monotonic(), 0)):
                break
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            buffered += chunk
            for line in buffered.decode(errors="replace").splitlines():
                if READY in line:
                    return line.split(READY, 1)[1].strip()
        self.stop()
        raise RuntimeError(f"the demo site did not start (demo/serve.py exited with "
                           f"{self.process.returncode}); if port {self.port} is taken, give make another: "
                           f"LOCAL_PORT={self.port + 100}")

    def stop(self) -> None:
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()
