"""What a process costs while it waits, from /proc, summed over every thread it has: CPU time
(schedstat, to the nanosecond; the clock ticks of stat as a check) and wake-ups (context
switches, voluntary and not); and the summaries of the figures measured. Shared by the terminal
and window benchmarks."""

import os
import statistics
import time


def threads(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return []


def totals(pid):
    """(cpu ns, clock ticks, context switches, threads) of every thread of pid."""
    ns = ticks = switches = 0
    tasks = threads(pid)
    for tid in tasks:
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "schedstat") as f:
                ns += int(f.read().split()[0])
            with open(base + "stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
            with open(base + "status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:",
                                        "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            continue  # a thread that ended meanwhile
    return ns, ticks, switches, len(tasks)


def status(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summarize_times(out, name, values):
    """Puts the median, p99 and maximum of a latency's samples (ms) and their count into out."""
    out[name + "_median_ms"] = statistics.median(values)
    out[name + "_p99_ms"] = percentile(values, 99)
    out[name + "_max_ms"] = max(values)
    out[name + "_samples"] = len(values)


class Sampler:
    """The cost of pid over a stretch of time; `during` runs meanwhile (e.g. reading output)."""

    def __init__(self, pid):
        self.pid = pid

    def over(self, seconds, during=None):
        ns0, ticks0, switches0, _ = totals(self.pid)
        wall0 = time.perf_counter()
        if during is None:
            time.sleep(seconds)
        else:
            during(seconds)
        ns1, ticks1, switches1, count = totals(self.pid)
        wall = time.perf_counter() - wall0
        return {"cpu_percent": (ns1 - ns0) / 1e9 / wall * 100,
                "cpu_percent_ticks": (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / wall * 100,
                "wakeups_per_s": (switches1 - switches0) / wall, "threads": count}


def summarize_idle(out, idle):
    """Puts the medians (and every sample) of each waiting state's Sampler figures into out;
    idle maps a state ("menu", "chart", "notice") to its samples."""
    for where, samples in idle.items():
        for name in ("cpu_percent", "cpu_percent_ticks", "wakeups_per_s"):
            values = [s[name] for s in samples]
            out["idle_%s_%s" % (where, name)] = statistics.median(values)
            out["idle_%s_%s_all" % (where, name)] = [round(v, 3) for v in values]
        out["idle_%s_threads" % where] = max(s["threads"] for s in samples)
    # The names the table has always read.
    out["idle_cpu_percent_schedstat"] = out["idle_menu_cpu_percent"]
    out["idle_cpu_percent"] = out["idle_menu_cpu_percent_ticks"]
