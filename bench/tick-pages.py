#!/usr/bin/env python3
"""The memory pages one tick of a running desktop touches, by mapping.

    bench/tick-pages.py PID [TICKS]

Runner deliveries fall on whole multiples of 50 ms of the wall clock. Halfway between two, the
process's referenced bits are cleared (/proc/PID/clear_refs, which also empties its TLB); halfway
between the next two, /proc/PID/smaps says which pages were touched since: those of exactly one
tick. The average over TICKS ticks (default 100), for each of the desktop's own mappings (its
program, libplatform.so, the clock's image, the presenters' modules, heap, stack and anonymous
memory), then their sum. A page of a file that other processes map as well counts whenever any
of them touched it, so the C and C++ libraries are left out, and the desktop measured should be
the only one running from its build. Each page a tick touches costs it a TLB miss after other
programs ran, which on a virtual machine is a walk through two levels of page tables.
"""
import collections
import re
import sys
import time

PERIOD = 0.05  # seconds between ticks
HEADER = re.compile(r'^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \d+\s*(.*)$')
OWN = ('lumitick-desktop', 'libplatform.so', 'Lumitick.so', 'native-presenter.so', 'window-presenter.so',
       '[heap]', '[stack]', '[anonymous]')


def wait_until_phase(phase):
    now = time.time()
    at = now - now % PERIOD + phase
    if at <= now:
        at += PERIOD
    time.sleep(at - now)


def referenced(pid):
    """Referenced KiB by mapping name (file name and permissions)."""
    found = collections.Counter()
    name = None
    with open(f'/proc/{pid}/smaps') as smaps:
        for line in smaps:
            header = HEADER.match(line)
            if header:
                path = header.group(2) or '[anonymous]'
                name = f'{path.rsplit("/", 1)[-1]} {header.group(1)}'
            elif line.startswith('Referenced:'):
                found[name] += int(line.split()[1])
    return found


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[2].strip())
    pid = int(sys.argv[1])
    ticks = int(sys.argv[2]) if len(sys.argv) == 3 else 100
    totals = collections.Counter()
    for _ in range(ticks):
        wait_until_phase(PERIOD / 2)
        with open(f'/proc/{pid}/clear_refs', 'w') as clear:
            clear.write('1')
        time.sleep(PERIOD)
        totals.update(referenced(pid))
    pages = {name: kib / 4 / ticks for name, kib in totals.items()
             if kib and name.split(' ')[0] in OWN}
    for name, count in sorted(pages.items(), key=lambda item: -item[1]):
        if count >= 0.5:
            print(f'{count:7.1f}  {name}')
    print(f'{sum(pages.values()):7.1f}  pages a tick of the desktop\'s own')


if __name__ == '__main__':
    main()
