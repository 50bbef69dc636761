#!/usr/bin/env python3
"""The pty between a tmux pane and a pager, for bench/compare-peers.

relay LOG MARKS -- COMMAND...
    Runs COMMAND on a pty of the pane's size and passes bytes both ways: the pane's keys
    (and its replies to the pager's queries) to the pager, the pager's output to the pane.
    Every pass is logged with its time and size (the output also with its bytes); a line "NAME" written to the FIFO MARKS
    starts the step NAME. The pager's peak memory (VmHWM) is read at every step and at
    every pause, so that the last reading before it ends is its peak.

table LOGS... DOCUMENT [LARGE]
    Prints the comparison table from the logs (see bench/README.md); DOCUMENT, a .txt
    file, is the document whose size the memory growth is held against. With LARGE, the
    document of about 100 MB, and logs of it (PAGER-large-N.json), a second table for it.
"""
import fcntl
import json
import os
import select
import signal
import struct
import sys
import termios
import time
import tty


SCROLLS = 10  # one-line scrolls and pages a round, as bench/compare-peers takes them
PAGES = 3


def now():
    return time.monotonic_ns() / 1e6  # ms


def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def write_all(fd, data):
    while data:
        try:
            n = os.write(fd, data)
        except BlockingIOError:
            select.select([], [fd], [])
            continue
        data = data[n:]


def relay(log_path, marks_path, command):
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, size)
    marks = os.open(marks_path, os.O_RDWR | os.O_NONBLOCK)  # RDWR: never at its end
    events = []
    peak = 0

    def sample():
        nonlocal peak
        kb = peak_kb(pid)
        if kb is not None:
            peak = max(peak, kb)

    start = now()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.closerange(3, 256)
        os.execvp(command[0], command)
    os.close(slave)
    pending = b""
    try:
        while True:
            ready, _, _ = select.select([master, 0, marks], [], [], 0.05)
            if not ready:
                sample()
                continue
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                events.append(("o", now(), len(data), data.decode("latin-1")))
                write_all(1, data)
            if 0 in ready:
                data = os.read(0, 4096)
                sample()
                events.append(("i", now(), len(data), data.decode("latin-1")))
                write_all(master, data)
            if marks in ready:
                pending += os.read(marks, 4096)
                while b"\n" in pending:
                    name, pending = pending.split(b"\n", 1)
                    sample()
                    events.append(("m", now(), name.decode()))
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    ended = now()
    os.waitpid(pid, 0)
    with open(log_path, "w") as f:
        json.dump({"start": start, "ended": ended, "peak_kb": peak, "events": events}, f)


def steps(log):
    """Each step's name -> one (time from its first key to its last output, bytes written)
    for each time it was taken; "first screen" is from the start to the first step."""
    events = log["events"]
    marks = [i for i, e in enumerate(events) if e[0] == "m"]
    before = events[: marks[0] if marks else len(events)]
    outs = [e for e in before if e[0] == "o"]
    result = {"first screen": [(outs[-1][1] - log["start"] if outs else None,
                                sum(e[2] for e in outs))]}
    for k, m in enumerate(marks):
        window = events[m + 1 : marks[k + 1] if k + 1 < len(marks) else len(events)]
        keys = [e[1] for e in window if e[0] == "i"]
        outs = [e for e in window if e[0] == "o"]
        took = outs[-1][1] - keys[0] if keys and outs else None
        result.setdefault(events[m][2], []).append((took, sum(e[2] for e in outs)))
    return result


def mean(values):
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else None


def median(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def table(paths):
    # Logs are named PAGER-FILE-N.json: pager, the file it showed (big, one), the round.
    runs = {}
    document = [p for p in paths if p.endswith(".txt")]
    size_mb = os.path.getsize(document[0]) / 1024 / 1024 if document else None
    large_mb = os.path.getsize(document[1]) / 1024 / 1024 if len(document) > 1 else None
    for p in paths:
        if p.endswith(".txt"):
            continue
        pager, file, _ = os.path.basename(p)[: -len(".json")].rsplit("-", 2)
        with open(p) as f:
            runs.setdefault((pager, file), []).append(json.load(f))
    pagers = [p for p in ("nzk", "lv", "less") if (p, "big") in runs]
    runs_big = {k: v for k, v in runs.items() if k[1] != "large"}

    def found(log):
        # The search step counts only where its output shows the line it was to find.
        events = log["events"]
        marks = [i for i, e in enumerate(events) if e[0] == "m"]
        for k, m in enumerate(marks):
            if events[m][2] != "search":
                continue
            end = marks[k + 1] if k + 1 < len(marks) else len(events)
            shown = "".join(e[3] for e in events[m + 1 : end] if e[0] == "o")
            return "ZZLASTLINEZZ" in shown
        return False

    missed = []

    def figure(pager, file, step, what):
        values = []
        for log in runs.get((pager, file), []):
            if what == "peak":
                values.append(log["peak_kb"] / 1024)
            elif step == "search" and not found(log):
                missed.append(pager)
            else:
                taken = steps(log).get(step, [])
                values.append(mean([t[0] if what == "ms" else t[1] for t in taken]))
        return median(values)

    baseline = figure("cat", "one", "first screen", "ms")
    big = {p: figure(p, "big", None, "peak") for p in pagers}
    one = {p: figure(p, "one", None, "peak") for p in pagers}

    def each(f):
        return {p: f(p) for p in pagers}

    def minus(a, b):
        return None if a is None or b is None else a - b

    lv = lambda row: row.get("lv")
    less = lambda row: row.get("less")
    # name, values, whether bytes, target for nzk (text, the highest value that meets it)
    rows = [
        ("first screen, over the baseline (ms)",
         each(lambda p: minus(figure(p, "big", "first screen", "ms"), baseline)), False,
         ("at most 4 ms", lambda row: 4)),
        ("End to the last page (ms)", each(lambda p: figure(p, "big", "end", "ms")), False,
         ("no slower than lv", lv)),
        ("search hit on the last line (ms)", each(lambda p: figure(p, "big", "search", "ms")),
         False, ("at most half of lv's", lambda row: lv(row) / 2 if lv(row) else None)),
        ("bytes written for a one-line scroll",
         each(lambda p: figure(p, "big", "scroll", "bytes")), True,
         ("at most 1.1 x less's", lambda row: less(row) * 1.1 if less(row) else None)),
        ("bytes written for a page", each(lambda p: figure(p, "big", "page", "bytes")), True,
         None),
        ("peak memory (MiB)", big, False, None),
        ("peak memory with a one-line file (MiB)", one, False, None),
        ("growth over the one-line file / the file's size",
         each(lambda p: minus(big[p], one[p]) / size_mb if size_mb and minus(big[p], one[p])
              is not None else None), False,
         ("at most 1.2", lambda row: 1.2)),
    ]

    def cell(v, bytes_row):
        if v is None:
            return "-"
        return f"{v:.0f}" if bytes_row else f"{v:.1f}" if abs(v) >= 10 else f"{v:.2f}"

    peers = [p for p in pagers if p != "nzk"]
    print_rows(rows, pagers, peers, cell)
    if missed:
        print(f"\nSearches that did not show the last line (left out): "
              f"{', '.join(sorted(set(missed)))}")
    rounds = max(len(v) for v in runs_big.values())
    print(f"\nThe baseline, cat of one line from its start to its output: {baseline:.2f} ms. "
          f"The document: {size_mb * 1024 * 1024:.0f} bytes. Medians of {rounds} rounds; the "
          f"scrolls and pages are the mean of each round's {SCROLLS} and {PAGES}.")

    if large_mb is None or ("nzk", "large") not in runs:
        return
    missed.clear()
    large = {p: figure(p, "large", None, "peak") for p in pagers}
    first = each(lambda p: minus(figure(p, "large", "first screen", "ms"), baseline))
    end = each(lambda p: figure(p, "large", "end", "ms"))
    search = each(lambda p: figure(p, "large", "search", "ms"))
    fastest_end = min([end[p] for p in peers if end.get(p) is not None], default=None)
    rows = [
        ("first screen, over the baseline (ms)", first, False, None),
        ("End to the last page (ms)", end, False, None),
        ("first screen + End (ms)", each(lambda p: first[p] + end[p] if first[p] is not None
                                         and end[p] is not None else None), False,
         ("at most half the faster peer's End",
          lambda row: fastest_end / 2 if fastest_end else None)),
        ("search hit on the last line (ms)", search, False, None),
        ("search, the document's MB a second", each(lambda p: large_mb * 1.048576 / search[p]
                                                      * 1000 if search[p] else None), False,
         None),
        ("peak memory (MiB)", large, False, None),
        ("growth over the one-line file / the file's size",
         each(lambda p: minus(large[p], one[p]) / large_mb if minus(large[p], one[p])
              is not None else None), False,
         ("at most 1.2", lambda row: 1.2)),
    ]
    print(f"\nThe document of {large_mb * 1024 * 1024:.0f} bytes:\n")
    print_rows(rows, pagers, peers, cell)
    if missed:
        print(f"\nSearches that did not show the last line (left out): "
              f"{', '.join(sorted(set(missed)))}")
    rounds = max(len(v) for k, v in runs.items() if k[1] == "large")
    print(f"\nMedians of {rounds} rounds.")


def print_rows(rows, pagers, peers, cell):
    head = ["figure"] + pagers + [f"nzk / {p}" for p in peers] + ["target for nzk", "met"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, values, bytes_row, target in rows:
        line = [name] + [cell(values[p], bytes_row) for p in pagers]
        for p in peers:
            n, v = values.get("nzk"), values[p]
            # The growth is held against the file, not against another pager's growth.
            ratio = n is not None and v and v > 0 and not name.startswith("growth")
            line.append(f"{n / v:.2f}" if ratio else "-")
        if target is None:
            line += ["", ""]
        else:
            limit = target[1](values)
            n = values.get("nzk")
            met = "-" if limit is None or n is None else "yes" if n <= limit else "no"
            line += [target[0], met]
        print("| " + " | ".join(line) + " |")


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "relay" and sys.argv[4] == "--":
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        relay(sys.argv[2], sys.argv[3], sys.argv[5:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "table":
        table(sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
