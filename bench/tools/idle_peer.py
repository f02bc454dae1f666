"""The Python peer of the idle benchmark: a time.sleep(1/60) loop for the
given seconds, then the intervals (p50, p99), CPU time and resident memory,
in the format of startup_stage idle."""
import resource
import sys
import time


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize() // 1024


def main():
    seconds = float(sys.argv[1])
    stamps = []
    cpu0 = time.process_time()
    rss0 = 0
    begin = time.monotonic()
    end = begin + seconds
    while time.monotonic() < end:
        stamps.append(time.monotonic() * 1000)
        time.sleep(1 / 60)
        if not rss0 and time.monotonic() - begin > 1:
            rss0 = rss_kib()  # once warm
    cpu = time.process_time() - cpu0
    intervals = sorted(b - a for a, b in zip(stamps, stamps[1:]))
    p50 = intervals[len(intervals) // 2]
    p99 = intervals[min(len(intervals) - 1, len(intervals) * 99 // 100)]
    print("python: steps %d, interval p50 %.3f ms, p99 %.3f ms, cpu %.3f s, rss %d -> %d KiB"
          % (len(intervals), p50, p99, cpu, rss0, rss_kib()))


main()
