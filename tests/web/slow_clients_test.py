#!/usr/bin/env python3
"""c812ctl serve under slow clients: SLOW connections each send one byte of a
request head a second (a new one replaces each the server closes) while a
normal client asks for GET /api/status every 2 s; every answer must come
within 1 s, on loopback and on a wildcard address with the token.

    slow_clients_test.py --ctl build/default/c812ctl [--duration 12] [--slow 200]
"""
import argparse
import asyncio
import re
import subprocess
import sys
import time

# A correctness bound on a starved server, not a speed figure.
ANSWER_WITHIN = 1.0


async def slow_client(port, until):
    head = f"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Slow: " + "a" * 4000
    while time.monotonic() < until:
        try:
            _, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(1)
            continue
        try:
            for byte in head:
                if time.monotonic() >= until:
                    break
                writer.write(byte.encode())
                await writer.drain()
                await asyncio.sleep(1)
        except OSError:
            pass  # closed by the server's deadline: connect again
        writer.close()


async def normal_client(port, token, until):
    worst = 0.0
    failures = []
    auth = f"Authorization: Bearer {token}\r\n" if token else ""
    request = (f"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{auth}"
               "Connection: close\r\n\r\n").encode()
    while time.monotonic() < until:
        start = time.monotonic()
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port), ANSWER_WITHIN)
            writer.write(request)
            line = await asyncio.wait_for(reader.readline(), ANSWER_WITHIN - (time.monotonic() - start))
            writer.close()
            took = time.monotonic() - start
            if not line.startswith(b"HTTP/1.1 200"):
                failures.append(f"answered {line!r}")
        except (asyncio.TimeoutError, OSError) as e:
            took = time.monotonic() - start
            failures.append(f"no answer within {ANSWER_WITHIN} s ({type(e).__name__})")
        worst = max(worst, took)
        await asyncio.sleep(max(0.0, 2.0 - took))
    return worst, failures


async def run(port, token, slow, duration):
    until = time.monotonic() + duration
    slows = [asyncio.create_task(slow_client(port, until)) for _ in range(slow)]
    worst, failures = await normal_client(port, token, until)
    for task in slows:
        task.cancel()
    await asyncio.gather(*slows, return_exceptions=True)
    return worst, failures


def serve(ctl, http):
    proc = subprocess.Popen([ctl, "--sim", "serve", "--http", http], stdout=subprocess.PIPE,
                            text=True)
    port = token = None
    for line in proc.stdout:
        m = re.search(r"the panel is at http://[^/]*:(\d+)/(?:#token=(\w+))?", line)
        if m and port is None:
            port, token = int(m.group(1)), m.group(2)
        if "Ctrl-C ends it" in line:
            break
    if port is None:
        proc.kill()
        sys.exit(f"c812ctl serve --http {http} printed no address")
    return proc, port, token


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctl", required=True)
    parser.add_argument("--duration", type=float, default=12)
    parser.add_argument("--slow", type=int, default=200)
    args = parser.parse_args()
    failed = 0
    for http in ("127.0.0.1:0", "0.0.0.0:0"):
        proc, port, token = serve(args.ctl, http)
        try:
            worst, failures = asyncio.run(run(port, token, args.slow, args.duration))
        finally:
            proc.terminate()
            proc.wait(timeout=30)
        print(f"{http}: {args.slow} slow connections for {args.duration:.0f} s, "
              f"worst answer {worst * 1000:.0f} ms, {len(failures)} late or wrong")
        for f in failures[:5]:
            print("  " + f)
        failed += 1 if failures else 0
    print(f"{2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
