#!/usr/bin/env python3
"""Times the three tools against the floor of their work and writes docs/reports/performance.md.

Run through bench/run.sh, which builds the Release binaries first. Standard library only.
"""

import argparse
import datetime
import json
import math
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

USER_SIZE = 2273
INDEX_SIZE = 36
EMAIL_SIZE = 84
FILE_SIZE = 261
MAX_USERS = 32767
FULL_AREAS = 200
FILES_PER_AREA = 1000
SECTIONS = 5

# What the bench knows of each tool it times against a floor: the answer to its prompt (and,
# below, its floor and its records). The tools timed are the registry's that it knows, in this
# order; main() reads the registry from the build (programs.txt) into TOOLS.
ANSWERS = {"zeromark": "y\n", "slimroll": "y", "tollset": "y\n"}
TOOLS = list(ANSWERS)
TOOL_NAMES = {"zeromark": "ZEROMARK", "slimroll": "SLIMROLL", "tollset": "TOLLSET",
              "boardcheck": "boardcheck"}

# The areas axis: areas per section in each of the five sections, one file per area, up to
# the formats' limit; 10,000 is where the spellings are held to the upper-case time.
AREA_AXIS = [2000, 5000, 10000, 15000, 20000, 25000, 32767]
QUICK_AREA_AXIS = [250, 500, 1000]
SPELLING_CHECK_AREAS = 10000
AREA_ROUNDS = 7
# How the file lists (and, in lower case, every file) are spelt on disk.
SPELLINGS = [("upper", "upper case (AREA7.3)"), ("board", "the board's own (Area7.3)"),
             ("lower", "lower case (area7.3)")]
SPELLING_LIMIT = 1.5  # within this factor of the upper-case time
LINEAR_R2 = 0.98

# The Windows board, the sizes its figures are quoted at: ZEROMARK and SLIMROLL on 32,767 users,
# TOLLSET on 100,000 file records (5 sections x 20 areas x 1,000 files).
WINDOWS_AREAS = 20
WINDOWS_TOLERANCE = 10.0  # wine within this factor of Linux


def log(text):
    print(text, flush=True)


def run(args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


# ---------------------------------------------------------------- boards


class Board:
    def __init__(self, root, label, users, areas, files, sections=SECTIONS):
        self.label = label
        self.users = users
        self.mails = users
        self.areas = areas
        self.files = files
        self.sections = sections
        self.pristine = os.path.join(root, "pristine-" + label)
        self.work = os.path.join(root, "work")
        self.floor_folder = os.path.join(root, "floor-" + label)
        self.options = [
            "--seed", "1", "--users", str(users), "--deleted-percent", "25",
            "--mails", str(users), "--sections", str(sections),
            "--areas", str(areas), "--files", str(files),
        ]
        self.kept = 0  # kept users after record 0

    @property
    def user_records(self):
        return self.users + 1

    @property
    def file_records(self):
        return self.sections * self.areas * self.files

    def make(self, make_board):
        stamp = self.pristine + ".options"
        wanted = " ".join(self.options)
        if os.path.exists(stamp) and open(stamp).read() == wanted:
            log(f"board {self.label}: reusing {self.pristine}")
        else:
            shutil.rmtree(self.pristine, ignore_errors=True)
            log(f"board {self.label}: make-board {wanted}")
            run([make_board] + self.options + [self.pristine], stdout=subprocess.DEVNULL)
            with open(stamp, "w") as out:
                out.write(wanted)
        self.kept = count_kept(os.path.join(self.pristine, "USERS"))
        self.make_floor_list()

    def make_floor_list(self):
        # All file lists end to end in one file: the floor of the record
        # transfers alone, without one dd process per list. Kept outside the
        # board, so that no tool ever sees it.
        if self.file_records == 0:
            return
        os.makedirs(self.floor_folder, exist_ok=True)
        target = os.path.join(self.floor_folder, "ALL.LST")
        if os.path.exists(target) and os.path.getsize(target) == self.file_records * FILE_SIZE:
            return
        with open(target, "wb") as out:
            for name in sorted(list_names(self.pristine)):
                with open(os.path.join(self.pristine, name), "rb") as part:
                    shutil.copyfileobj(part, out)

    def restore_command(self):
        return (f"rm -rf {sh_quote(self.work)} && cp -a {sh_quote(self.pristine)} "
                f"{sh_quote(self.work)} && sync")

    def restore(self):
        run(["sh", "-c", self.restore_command()])


def list_names(folder):
    return [n for n in os.listdir(folder) if re.fullmatch(r"AREA\d+\.\d", n, re.IGNORECASE)]


def count_kept(users_path):
    kept = 0
    with open(users_path, "rb") as users:
        users.read(USER_SIZE)
        while True:
            record = users.read(USER_SIZE)
            if len(record) < USER_SIZE:
                break
            if record[0] != 0:
                kept += 1
    return kept


# ---------------------------------------------------------------- commands


def tool_command(bin_dir, tool):
    answer = ANSWERS[tool].replace("\n", "\\n")
    return f"printf '{answer}' | {sh_quote(os.path.join(bin_dir, tool))} > /dev/null"


def floor_commands(board, tool, bin_dir):
    """(name, shell command run in the board's folder) for each floor."""
    dd = "dd status=none"
    if tool == "zeromark":
        return [("dd USERS", f"{dd} if=USERS of=USERS bs={USER_SIZE} conv=notrunc")]
    if tool == "slimroll":
        index_bytes = (board.kept + 1) * INDEX_SIZE
        # A replacement that a power cut cannot tear writes each new file,
        # flushes it and its folder, and renames it into place: so do the floors.
        # pack-floor moves the records one request each, as the record layer
        # does; cp copies USERS inside the kernel, which no pack that drops
        # records can.
        return [(
            "pack-floor: records copied one by one, flushed, renamed",
            f"{sh_quote(os.path.join(bin_dir, 'pack-floor'))} > /dev/null",
        ), (
            "cp USERS + dd EMAIL + dd USERINDX, flushed, renamed",
            f"cp USERS USERS.CPY && {dd} if=EMAIL of=EMAIL.NEW bs={EMAIL_SIZE} && "
            f"{dd} if=USERINDX of=USERINDX.NEW ibs={index_bytes} obs={INDEX_SIZE} count=1 && "
            f"sync USERS.CPY EMAIL.NEW USERINDX.NEW && sync . && "
            f"mv USERS.CPY USERS && mv EMAIL.NEW EMAIL && mv USERINDX.NEW USERINDX && sync .",
        )]
    return [
        ("dd each list",
         f"for f in AREA*.*; do {dd} if=$f of=$f bs={FILE_SIZE} conv=notrunc; done"),
        ("dd one file", f"{dd} if={sh_quote(board.floor_folder)}/ALL.LST "
                        f"of={sh_quote(board.floor_folder)}/ALL.LST bs={FILE_SIZE} conv=notrunc"),
    ]


def records_of(board, tool):
    if tool == "zeromark":
        return board.user_records
    if tool == "slimroll":
        return board.user_records + board.mails
    return board.file_records


# ---------------------------------------------------------------- measuring


def hyperfine(board, command, runs, json_path, env):
    run(["hyperfine", "--style", "basic", "--runs", str(runs), "--prepare",
         board.restore_command(), "--export-json", json_path,
         f"cd {sh_quote(board.work)} && {command}"], env=env, stdout=subprocess.DEVNULL)
    with open(json_path) as data:
        result = json.load(data)["results"][0]
    return {"median": result["median"], "min": result["min"], "max": result["max"],
            "times": result["times"]}


STRACE_ROW = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$")


def strace_counts(path):
    counts = {}
    for line in open(path):
        match = STRACE_ROW.match(line)
        if match and match.group(2) != "total":
            counts[match.group(2)] = counts.get(match.group(2), 0) + int(match.group(1))
    return counts


def grouped(counts):
    groups = {"read": 0, "write": 0, "lseek": 0, "stat": 0, "other": 0}
    for name, calls in counts.items():
        if name in ("read", "pread64", "readv"):
            groups["read"] += calls
        elif name in ("write", "pwrite64", "writev"):
            groups["write"] += calls
        elif name == "lseek":
            groups["lseek"] += calls
        elif name in ("newfstatat", "fstat", "stat", "lstat", "statx"):
            groups["stat"] += calls
        else:
            groups["other"] += calls
    groups["total"] = sum(counts.values())
    return groups


def strace_run(board, args, input_text, out_path, env):
    board.restore()
    run(["strace", "-c", "-f", "-o", out_path] + args, cwd=board.work, env=env,
        input=input_text.encode(), stdout=subprocess.DEVNULL)
    return grouped(strace_counts(out_path))


def peak_memory_kb(board, bin_dir, tool, out_path, env):
    board.restore()
    run(["/usr/bin/time", "-f", "%M", "-o", out_path, os.path.join(bin_dir, tool)],
        cwd=board.work, env=env, input=ANSWERS[tool].encode(), stdout=subprocess.DEVNULL)
    return int(open(out_path).read().split()[-1])


def check_result(board, make_board, tool, results_dir):
    """The board maker's diff of one run, kept for reading; answers whether it looks done."""
    board.restore()
    run([os.path.join(os.path.dirname(make_board), tool)], cwd=board.work,
        input=ANSWERS[tool].encode(), stdout=subprocess.DEVNULL,
        env=dict(os.environ, NO_COLOR="1"))
    diff = subprocess.run([make_board, "diff", board.pristine, board.work],
                          capture_output=True, text=True).stdout
    with open(os.path.join(results_dir, f"{tool}-{board.label}.diff"), "w") as out:
        out.write(diff)
    if tool == "zeromark":
        return f"with read marks {board.user_records} -> 1" in diff
    if tool == "slimroll":
        return ("follows the users to their new numbers: yes" in diff and
                f"deleted {board.users - board.kept} -> 0" in diff)
    return f"by the formula" in diff and f"-> {board.file_records};" in diff


# ---------------------------------------------------------------- spellings and areas


def spelt(name, spelling):
    """A board file's name as the spelling writes it: every file in upper or lower case, or the
    file lists as the board writes them (Area7.3) and the rest in upper case."""
    if spelling == "lower":
        return name.lower()
    upper = name.upper()
    if spelling == "board":
        match = re.fullmatch(r"AREA(\d+\.\d)", upper)
        if match:
            return "Area" + match.group(1)
    return upper


def respell(folder, spelling):
    for name in os.listdir(folder):
        target = spelt(name, spelling)
        if target != name:
            os.rename(os.path.join(folder, name), os.path.join(folder, target))


def make_areas_board(make_board, folder, areas):
    options = ["--seed", "1", "--users", "10", "--mails", "10", "--sections", str(SECTIONS),
               "--areas", str(areas), "--files", "1"]
    shutil.rmtree(folder, ignore_errors=True)
    log(f"areas board {areas}: make-board {' '.join(options)}")
    run([make_board] + options + [folder], stdout=subprocess.DEVNULL)


def answers_file(results_dir, tool):
    path = os.path.join(results_dir, f"answers-{tool}")
    with open(path, "w") as out:
        out.write(ANSWERS[tool])
    return path


def peak_memory_in(folder, args, input_path, out_path, env):
    with open(input_path) as answers:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out_path] + args, cwd=folder, env=env,
                       stdin=answers, stdout=subprocess.DEVNULL)
    return int(open(out_path).read().split()[-1])


def measure_spellings(bin_dir, work_root, results_dir, axis, runs, env):
    """TOLLSET and boardcheck on boards of 5 x N areas in each spelling: median seconds, and the
    peak memory on the largest board.

    The machine is shared, and a busy minute would bend the line if it fell on one board; so
    every board is there at once (each spelling a folder of hard links to the upper-case
    board's files, the same bytes under other names), and each round times every board and tool
    once, in a shuffled order: a slow spell spreads over the boards instead of landing on one.
    The first round warms the caches and is not counted."""
    make_board = os.path.join(bin_dir, "make-board")
    tollset_answers = answers_file(results_dir, "tollset")
    commands = {
        "tollset": ([os.path.join(bin_dir, "tollset")], tollset_answers),
        "boardcheck": ([os.path.join(bin_dir, "boardcheck"), "."], "/dev/null"),
    }
    folders = {}
    for areas in axis:
        upper = os.path.join(work_root, f"areas-{areas}-upper")
        make_areas_board(make_board, upper, areas)
        folders[(areas, "upper")] = upper
        for spelling, _ in SPELLINGS[1:]:
            folder = os.path.join(work_root, f"areas-{areas}-{spelling}")
            shutil.rmtree(folder, ignore_errors=True)
            run(["cp", "-al", upper, folder])
            respell(folder, spelling)
            folders[(areas, spelling)] = folder
    run(["sync"])

    def one_run(tool, folder):
        args, answers = commands[tool]
        if tool == "tollset":
            run(["sync"])  # the last run's writes, outside the timed region
        with open(answers) as stdin:
            start = time.perf_counter()
            status = subprocess.run(args, cwd=folder, env=env, stdin=stdin,
                                    stdout=subprocess.DEVNULL).returncode
            return time.perf_counter() - start, status

    points = [(tool, areas, spelling) for areas in axis for spelling, _ in SPELLINGS
              for tool in commands]
    times = {point: [] for point in points}
    statuses = {}
    order = random.Random(1)
    for round_number in range(runs + 1):
        log(f"areas axis: round {round_number + 1} of {runs + 1}"
            + (" (warm-up, not counted)" if round_number == 0 else ""))
        order.shuffle(points)
        for tool, areas, spelling in points:
            elapsed, status = one_run(tool, folders[(areas, spelling)])
            # boardcheck's status tells what it found (1: findings); any is a finished run.
            statuses[(tool, areas, spelling)] = status
            if round_number > 0:
                times[(tool, areas, spelling)].append(elapsed)
    with open(os.path.join(results_dir, "areas-times.json"), "w") as out:
        json.dump([{"tool": t, "areas": a, "spelling": sp, "times": v}
                   for (t, a, sp), v in sorted(times.items())], out, indent=1)

    rows = []
    for areas in axis:
        row = {"areas": areas, "lists": SECTIONS * areas, "times": {}}
        for spelling, _ in SPELLINGS:
            for tool in commands:
                samples = times[(tool, areas, spelling)]
                row["times"][(tool, spelling)] = {"median": statistics.median(samples),
                                                  "min": min(samples), "max": max(samples)}
        rows.append(row)
    memory = {}
    for spelling, _ in SPELLINGS:
        for tool, (args, answers) in commands.items():
            memory[(tool, spelling)] = peak_memory_in(
                folders[(axis[-1], spelling)], args, answers,
                os.path.join(results_dir, f"{tool}-areas-{spelling}.mem"), env)
    # 5 x 32,767 lists take 670 MB on disk (the spellings' links add only their names).
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
    return {"rows": rows, "memory": memory, "statuses": statuses}


# ---------------------------------------------------------------- Windows under wine


class Wine:
    """The cross-built programs under wine, in a prefix of the bench's own, with one wine server
    kept for the whole measurement so that no run pays for starting it."""

    def __init__(self, windows_bin, prefix):
        self.bin = windows_bin
        self.env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=prefix, NO_COLOR="1")
        for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(variable, None)
        os.makedirs(prefix, exist_ok=True)

    def __enter__(self):
        self.stop()
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *_):
        self.stop()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)

    def exe(self, name):
        return "wine " + sh_quote(os.path.join(self.bin, name + ".exe"))


def data_files(folder):
    """Every file's bytes but the lock files', for comparing two runs."""
    files = {}
    for name in sorted(os.listdir(folder)):
        if not name.upper().endswith(".LCK"):
            with open(os.path.join(folder, name), "rb") as data:
                files[name] = data.read()
    return files


def windows_floor_commands(board, wine, tool, overlapped):
    floor = wine.exe("win32-floor") + (" --overlapped" if overlapped else "")
    if tool == "zeromark":
        return f"{floor} in-place {USER_SIZE} USERS > /dev/null"
    if tool == "tollset":
        return f"{floor} in-place {FILE_SIZE} AREA[0-9]*.[1-5] > /dev/null"
    return (f"{floor} copy {USER_SIZE} USERS USERS.NEW {EMAIL_SIZE} EMAIL EMAIL.NEW "
            f"{INDEX_SIZE} USERINDX USERINDX.NEW > /dev/null")


def wine_request_groups(counts):
    groups = {"pread": counts.get("pread64", 0), "pwrite": counts.get("pwrite64", 0),
              "lseek": counts.get("lseek", 0),
              "stat": sum(counts.get(n, 0) for n in ("newfstatat", "fstat", "statx")),
              "xattr": counts.get("fgetxattr", 0) + counts.get("getxattr", 0),
              # The client's requests to wineserver and their replies go over a pipe.
              "server": counts.get("write", 0) + counts.get("read", 0),
              "sigmask": counts.get("rt_sigprocmask", 0)}
    groups["total"] = sum(counts.values())
    return groups


def measure_windows(bin_dir, windows_bin, work_root, results_dir, runs):
    make_board = os.path.join(bin_dir, "make-board")
    board = Board(work_root, f"win-{MAX_USERS}u-{SECTIONS * WINDOWS_AREAS * FILES_PER_AREA}f",
                  MAX_USERS, WINDOWS_AREAS, FILES_PER_AREA)
    board.make(make_board)
    rows = []
    requests = []
    with Wine(windows_bin, os.path.join(os.path.dirname(windows_bin), "wine-prefix")) as wine:
        env = dict(os.environ, NO_COLOR="1")
        for tool in TOOLS:
            answers = answers_file(results_dir, tool)
            linux = f"{sh_quote(os.path.join(bin_dir, tool))} < {sh_quote(answers)} > /dev/null"
            windows = f"{wine.exe(tool)} < {sh_quote(answers)} > /dev/null"
            log(f"Windows board {board.label}: timing {tool} on Linux and under wine")
            row = {"tool": tool, "records": records_of(board, tool)}
            row["linux"] = hyperfine(board, linux, runs,
                                     os.path.join(results_dir, f"{tool}-linux-win.json"), env)
            row["wine"] = hyperfine(board, windows, runs,
                                    os.path.join(results_dir, f"{tool}-wine.json"), wine.env)
            for key, overlapped in (("floor", False), ("overlapped", True)):
                row[key] = hyperfine(board, windows_floor_commands(board, wine, tool, overlapped),
                                     runs, os.path.join(results_dir, f"{tool}-wine-{key}.json"),
                                     wine.env)
            # The same bytes from both, as the Windows comparison test holds them.
            board.restore()
            run(["sh", "-c", linux], cwd=board.work, env=env)
            on_linux = data_files(board.work)
            board.restore()
            run(["sh", "-c", windows], cwd=board.work, env=wine.env)
            row["same"] = data_files(board.work) == on_linux
            rows.append(row)
            traced = [(f"{TOOL_NAMES[tool]} under wine", windows),
                      (f"its floor under wine", windows_floor_commands(board, wine, tool, False))]
            if tool == "zeromark":
                traced.append(("its floor with ReadFile/WriteFile and an OVERLAPPED",
                               windows_floor_commands(board, wine, tool, True)))
            for label, command in traced:
                board.restore()
                trace = os.path.join(results_dir, f"{tool}-{len(requests)}-wine.strace")
                run(["strace", "-c", "-f", "-o", trace, "sh", "-c", command], cwd=board.work,
                    env=wine.env, stdout=subprocess.DEVNULL)
                requests.append((label, records_of(board, tool),
                                 wine_request_groups(strace_counts(trace))))
        start = {}
        version = os.path.join(bin_dir, "zeromark")
        start["linux"] = hyperfine(board, f"{sh_quote(version)} --version > /dev/null", runs,
                                   os.path.join(results_dir, "start-linux.json"), env)
        start["wine"] = hyperfine(board, f"{wine.exe('zeromark')} --version > /dev/null", runs,
                                  os.path.join(results_dir, "start-wine.json"), wine.env)
        wine_version = subprocess.run(["wine", "--version"], env=wine.env, capture_output=True,
                                      text=True).stdout.strip()
    shutil.rmtree(board.work, ignore_errors=True)
    return {"board": board, "rows": rows, "requests": requests, "start": start,
            "wine": wine_version}


# ---------------------------------------------------------------- figures


def linear_fit(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    slope = sxy / sxx if sxx else 0.0
    intercept = my - slope * mx
    ss_tot = sum((y - my) ** 2 for y in ys)
    ss_res = sum((y - (intercept + slope * x)) ** 2 for x, y in zip(xs, ys))
    r2 = 1 - ss_res / ss_tot if ss_tot else 1.0
    return slope, intercept, r2


def growth_exponent(xs, ys):
    """Slope of log t against log n between the two largest boards."""
    if len(xs) < 2 or ys[-2] <= 0 or ys[-1] <= 0:
        return float("nan")
    return math.log(ys[-1] / ys[-2]) / math.log(xs[-1] / xs[-2])


def machine_description(work_root):
    model = "unknown"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    memory = "unknown"
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal"):
            memory = f"{int(line.split()[1]) // 1024} MB"
            break
    fs_type = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", work_root],
                             capture_output=True, text=True).stdout.strip() or "unknown"
    return {
        "nproc": os.cpu_count(), "cpu": model, "memory": memory, "kernel": platform.release(),
        "fs": fs_type,
    }


def git_revision(source):
    head = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"],
                          capture_output=True, text=True).stdout.strip()
    return head or "unknown"


def plot(figures, renumber, docs, results_dir):
    time_png = os.path.join(docs, "performance-time.png")
    renumber_png = os.path.join(docs, "performance-renumber.png")
    script = [
        "set terminal pngcairo size 1500,480 font 'DejaVu Sans,10'",
        f"set output '{time_png}'",
        "set multiplot layout 1,3 title 'Time against board size (median of the runs)'",
        "set key top left box opaque",
        "set grid",
        "set xrange [0:*]",
        "set yrange [0:*]",
        "set ylabel 'seconds'",
    ]
    for tool in TOOLS:
        rows = figures[tool]
        data = os.path.join(results_dir, f"plot-{tool}.dat")
        floors = [name for name, _ in rows[0]["floors"]]
        with open(data, "w") as out:
            for row in rows:
                out.write(f"{row['records'] / 1000:.3f} {row['tool']['median']:.6f}")
                for _, floor in row["floors"]:
                    out.write(f" {floor['median']:.6f}")
                out.write("\n")
        unit = {"zeromark": "USERS records", "slimroll": "USERS + EMAIL records",
                "tollset": "file records"}[tool]
        script.append(f"set title '{TOOL_NAMES[tool]}'")
        script.append(f"set xlabel 'thousands of {unit}'")
        parts = [f"'{data}' using 1:2 with linespoints lw 2 pt 7 title '{TOOL_NAMES[tool]}'"]
        for i, name in enumerate(floors):
            parts.append(f"'' using 1:{i + 3} with linespoints lw 2 pt {5 + 2 * i} dt {2 + i} "
                         f"title 'floor: {name}'")
        script.append("plot " + ", ".join(parts))
    script.append("unset multiplot")

    data = os.path.join(results_dir, "plot-renumber.dat")
    with open(data, "w") as out:
        for row in renumber:
            per_user = row["per_user"] if row["per_user"] is not None else "NaN"
            out.write(f"{row['mails']} {row['one_pass']:.6f} {per_user}\n")
    script += [
        "set terminal pngcairo size 800,520 font 'DejaVu Sans,10'",
        f"set output '{renumber_png}'",
        "set title 'SLIMROLL mail renumbering: one pass with a map against one pass per kept user'",
        "set logscale xy",
        "set xrange [*:*]",
        "set yrange [*:*]",
        "set key top left",
        "set xlabel 'users = EMAIL records (a quarter of the users deleted)'",
        "set ylabel 'seconds'",
        f"plot '{data}' using 1:3 with linespoints lw 2 pt 7 title 'renumberEmail per kept user', "
        f"'' using 1:2 with linespoints lw 2 pt 5 title 'one pass with the number map'",
    ]
    script_path = os.path.join(results_dir, "plot.gp")
    with open(script_path, "w") as out:
        out.write("\n".join(script) + "\n")
    run(["gnuplot", script_path])
    return os.path.basename(time_png), os.path.basename(renumber_png)


def plot_spellings(spellings, docs, results_dir):
    png = os.path.join(docs, "performance-spelling.png")
    script = [
        "set terminal pngcairo size 1200,480 font 'DejaVu Sans,10'",
        f"set output '{png}'",
        "set multiplot layout 1,2 title 'Time against areas for each spelling of the file "
        "lists (five sections, one file per area; median of the runs)'",
        "set key top left box opaque",
        "set grid",
        "set xrange [0:*]",
        "set yrange [0:*]",
        "set xlabel 'areas per section'",
        "set ylabel 'seconds'",
    ]
    for tool in ("tollset", "boardcheck"):
        data = os.path.join(results_dir, f"plot-spelling-{tool}.dat")
        with open(data, "w") as out:
            for row in spellings["rows"]:
                out.write(f"{row['areas']}" + "".join(
                    f" {row['times'][(tool, spelling)]['median']:.6f}"
                    for spelling, _ in SPELLINGS) + "\n")
        script.append(f"set title '{TOOL_NAMES[tool]}'")
        parts = []
        for i, (_, label) in enumerate(SPELLINGS):
            source = f"'{data}'" if i == 0 else "''"
            parts.append(f"{source} using 1:{i + 2} with linespoints lw 2 pt {5 + 2 * i} "
                         f"title \"{label}\"")
        script.append("plot " + ", ".join(parts))
    script.append("unset multiplot")
    script_path = os.path.join(results_dir, "plot-spelling.gp")
    with open(script_path, "w") as out:
        out.write("\n".join(script) + "\n")
    run(["gnuplot", script_path])
    return os.path.basename(png)


def spelling_verdicts(spellings):
    """Per tool: the lowest R² of a line through each spelling's times, and the largest ratio of
    a spelling's time to the upper-case one at the check's areas."""
    verdicts = {}
    rows = spellings["rows"]
    for tool in ("tollset", "boardcheck"):
        fits = {}
        for spelling, _ in SPELLINGS:
            xs = [row["lists"] for row in rows]
            ys = [row["times"][(tool, spelling)]["median"] for row in rows]
            fits[spelling] = linear_fit(xs, ys)
        check = next((r for r in rows if r["areas"] == SPELLING_CHECK_AREAS), rows[-1])
        upper = check["times"][(tool, "upper")]["median"]
        ratios = {spelling: check["times"][(tool, spelling)]["median"] / upper
                  for spelling, _ in SPELLINGS}
        verdicts[tool] = {"fits": fits, "check_areas": check["areas"], "ratios": ratios,
                          "lowest_r2": min(r2 for _, _, r2 in fits.values()),
                          "largest_ratio": max(ratios.values())}
    return verdicts


def request_costs(bin_dir, folder):
    """Nanoseconds per request of each kind, from syscall-cost."""
    out = run([os.path.join(bin_dir, "syscall-cost"), folder], capture_output=True,
              text=True).stdout
    return {name: float(value) for name, value in (line.split() for line in out.splitlines())}


def modelled_microseconds(board, tool, counts, costs):
    """Time per record that the requests alone account for, from their measured costs.

    Transfers are costed at the nearest measured size: 2273 for USERS, 261 for the
    rest (file lists; EMAIL's 84 and USERINDX's 36 bytes cost about as much as 261).
    """
    records = records_of(board, tool)
    seeks = counts["lseek"] * costs["lseek-set"]
    stats = counts["stat"] * costs["fstat"]
    if tool == "zeromark":
        transfer = counts["read"] * costs["read-2273"] + counts["write"] * costs["write-2273"]
    elif tool == "tollset":
        transfer = counts["read"] * costs["read-261"] + counts["write"] * costs["write-261"]
    else:
        user_reads = board.user_records
        user_writes = board.kept + 1
        transfer = (user_reads * costs["read-2273"] +
                    (counts["read"] - user_reads) * costs["read-261"] +
                    user_writes * costs["write-2273"] +
                    (counts["write"] - user_writes) * costs["write-261"])
    return (seeks + stats + transfer) / records / 1000


def seconds(value):
    return f"{value:.3f}" if value >= 0.1 else f"{value * 1000:.1f} ms"


def duration(value):
    return f"{value / 60:.0f} min" if value >= 120 else f"{value:.1f} s"


def per_record(value):
    return f"{value:.2f}"


def report_spellings(add, context):
    spellings = context["spellings"]
    verdicts = context["spelling_verdicts"]
    rows = spellings["rows"]
    add("## Spellings and areas")
    add("")
    add("TOLLSET and boardcheck find every file list by name. A name not spelt on disk as the "
        "tools ask for it (they ask in upper case) is matched without regard to case in the "
        "folder's index of names, made by one listing of the folder the first time a run needs "
        "it. Each board here has five sections of N areas with one file each (the cost per "
        "area, without the records' own), in three spellings: every file in upper case, the "
        "file lists as the board writes them (`Area7.3`, the rest in upper case), and every "
        "file in lower case (a copy through a lower-casing tool), each spelling a folder of "
        "hard links to the same files. Each program is timed from its start to its end, "
        f"without a shell; median seconds of {context['area_runs']} rounds, each of which "
        "times every board and program once in a shuffled order, after one round not counted, "
        "so that a busy spell of this shared machine spreads over the boards. The boards stay "
        "as they are between runs (TOLLSET rewrites every record each time, the same work "
        "whatever the costs already are), with a `sync` before each TOLLSET run, outside the "
        "timed region. Ratio = that spelling's time ÷ the upper-case time.")
    add("")
    header = "| areas per section | file lists |"
    rule = "|---:|---:|"
    for tool in ("tollset", "boardcheck"):
        for spelling, _ in SPELLINGS:
            header += f" {TOOL_NAMES[tool]} {spelling} s |"
            rule += "---:|"
    add(header)
    add(rule)
    for row in rows:
        line = f"| {row['areas']:,} | {row['lists']:,} |"
        for tool in ("tollset", "boardcheck"):
            upper = row["times"][(tool, "upper")]["median"]
            for spelling, _ in SPELLINGS:
                time = row["times"][(tool, spelling)]["median"]
                line += f" {seconds(time)}" + (
                    "" if spelling == "upper" else f" ({time / upper:.2f}x)") + " |"
        add(line)
    add("")
    add("Least-squares lines, t = a + b x file lists:")
    add("")
    add("| tool | spelling | a | b per file list | R² |")
    add("|---|---|---:|---:|---:|")
    for tool in ("tollset", "boardcheck"):
        for spelling, label in SPELLINGS:
            slope, intercept, r2 = verdicts[tool]["fits"][spelling]
            add(f"| {TOOL_NAMES[tool]} | {label} | {intercept:.3f} s | {slope * 1e6:.2f} µs | "
                f"{r2:.4f} |")
    add("")
    add(f"![time against areas for each spelling]({context['spelling_png']})")
    add("")
    largest = rows[-1]
    add(f"Peak memory (maximum resident set) on the largest board ({largest['areas']:,} areas "
        f"per section, {largest['lists']:,} file lists in one folder): the index of that folder "
        "is what the two other spellings add.")
    add("")
    add("| tool | " + " | ".join(label for _, label in SPELLINGS) + " |")
    add("|---|" + "---:|" * len(SPELLINGS))
    for tool in ("tollset", "boardcheck"):
        add(f"| {TOOL_NAMES[tool]} | " + " | ".join(
            f"{spellings['memory'][(tool, spelling)] / 1024:.1f} MB"
            for spelling, _ in SPELLINGS) + " |")
    add("")


def report_windows(add, context):
    windows = context["windows"]
    board = windows["board"]
    add("## Windows under wine")
    add("")
    add(f"The same tree cross-built with mingw-w64 (Release, the same options), the programs run "
        f"under {windows['wine']} with one wine server kept running for the whole measurement, "
        f"beside the Linux programs on the same board: {board.label} ({board.users:,} users, "
        f"{board.file_records:,} file records in {SECTIONS} x {board.areas} lists). Both read "
        "their answer from a file and write to /dev/null. The Win32 floor (`bench/"
        "win32_floor.cpp`, target `win32-floor` of the cross build) makes the tools' requests "
        "per record and nothing else: for ZEROMARK and TOLLSET the size, the read at the "
        "record's offset and the write back there; for SLIMROLL a copy of USERS, EMAIL and "
        "USERINDX into new files record by record, each flushed and renamed over the old one. "
        "It makes its transfers as the seam does (`NtReadFile`, `NtWriteFile`), and once more "
        "as `ReadFile` and `WriteFile` with an `OVERLAPPED`, the form the seam used before. "
        f"Median seconds of {context['runs']} runs; the board is restored before each.")
    add("")
    add("| program | records | Linux s | wine s | wine ÷ Linux | Win32 floor under wine s | "
        "wine ÷ floor | floor with ReadFile/WriteFile + OVERLAPPED s | same bytes |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    for row in windows["rows"]:
        linux, wine = row["linux"]["median"], row["wine"]["median"]
        floor, old = row["floor"]["median"], row["overlapped"]["median"]
        add(f"| {TOOL_NAMES[row['tool']]} | {row['records']:,} | {seconds(linux)} | "
            f"{seconds(wine)} | **{wine / linux:.1f}** | {seconds(floor)} | {wine / floor:.2f} | "
            f"{seconds(old)} | {'yes' if row['same'] else 'NO'} |")
    start = windows["start"]
    add(f"| start only (`zeromark --version`) | - | {seconds(start['linux']['median'])} | "
        f"{seconds(start['wine']['median'])} | {start['wine']['median'] / start['linux']['median']:.1f} "
        "| - | - | - | - |")
    add("")
    add("Requests under wine: `strace -c -f` of one run (the wine process and its loader; the "
        "server is a process of its own), divided by the records moved. `server` counts the "
        "client's writes and reads on its pipe to `wineserver`, two for each round trip; "
        "`lseek` is wine's own, keeping a synchronous handle's position after each transfer; "
        "`fstat` and `fgetxattr` are wine's answer to one size request. Start-up is included.")
    add("")
    add("| what | records | pread | pwrite | lseek | fstat | fgetxattr | server | "
        "rt_sigprocmask | all per record |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for label, records, counts in windows["requests"]:
        per = {k: v / records for k, v in counts.items()}
        add(f"| {label} | {records:,} | " + " | ".join(
            per_record(per[k]) for k in ("pread", "pwrite", "lseek", "stat", "xattr", "server",
                                         "sigmask")) + f" | **{per['total']:.2f}** |")
    add("")


def write_report(path, context):
    figures = context["figures"]
    renumber = context["renumber"]
    machine = context["machine"]
    lines = []
    add = lines.append
    add("# Performance")
    add("")
    add("Each tool makes one pass of record reads and writes over the board's files. The floor "
        "of that work is moving the same bytes once, in the same record sizes, with `dd` "
        "(`conv=notrunc`, in place), so each tool is timed against that floor on the same boards, "
        "in the same run. Written by `bench/run.sh`; every figure below comes from the run "
        "described here.")
    add("")
    add(f"- Date: {context['date']}; source revision {context['revision']}.")
    add(f"- Machine: {machine['cpu']}, `nproc` {machine['nproc']}, {machine['memory']} of "
        f"memory, Linux {machine['kernel']}; boards on {machine['fs']} (in the page cache: "
        f"the board is restored and `sync`ed before every run, outside the timed region).")
    add(f"- Build: Release (`-DCMAKE_BUILD_TYPE=Release`), default options (system-call seam "
        f"with its counters in place, as shipped).")
    add(f"- Timing: `hyperfine`, {context['runs']} runs per command, median; answers fed as a "
        f"script would (`printf 'y\\n' | zeromark`, `printf 'y' | slimroll`, "
        f"`printf 'y\\n' | tollset`), standard output to /dev/null, `NO_COLOR=1`. The machine "
        f"is shared, so single figures carry noise of some per cent.")
    add("- Boards: `tools/` make-board, seed 1, a quarter of the users deleted, as many EMAIL "
        "records as users, five sections of areas of 1,000 files each; the largest board is "
        "at the formats' limits (32,767 users, 32,767 mail records, 5 x 200 areas of 1,000 "
        "files: 1,000,000 file records, 261 MB of file lists, 74 MB of USERS).")
    add("")

    add("## Boards")
    add("")
    add("| board | users | kept | EMAIL records | areas per section | file records |")
    add("|---|---:|---:|---:|---:|---:|")
    for board in context["boards"]:
        add(f"| {board.label} | {board.users:,} | {board.kept:,} | {board.mails:,} | "
            f"{board.areas} | {board.file_records:,} |")
    add("")

    add("## Time against the floor")
    add("")
    add("Median seconds; ratio = tool ÷ floor. Targets at the largest board: ZEROMARK and "
        "TOLLSET within 1.3x of the `dd` floor, SLIMROLL within 1.2x of `pack-floor` "
        "(`bench/pack_floor.cpp`: the pack's record transfers one request each, the three new "
        "files flushed and renamed over the old ones, the folder flushed).")
    add("")
    for tool in TOOLS:
        rows = figures[tool]
        floor_names = [name for name, _ in rows[0]["floors"]]
        add(f"### {TOOL_NAMES[tool]}")
        add("")
        add("Floor: " + "; ".join(f"`{cmd}`" for _, cmd in context["floor_text"][tool]) + ".")
        add("")
        header = "| board | records | tool s | µs per record |"
        rule = "|---|---:|---:|---:|"
        for name in floor_names:
            header += f" floor ({name}) s | ratio |"
            rule += "---:|---:|"
        add(header)
        add(rule)
        for row in rows:
            line = (f"| {row['board']} | {row['records']:,} | {seconds(row['tool']['median'])} | "
                    f"{row['tool']['median'] / row['records'] * 1e6:.2f} |")
            for _, floor in row["floors"]:
                line += (f" {seconds(floor['median'])} | "
                         f"**{row['tool']['median'] / floor['median']:.2f}** |")
            add(line)
        add("")
        xs = [row["records"] for row in rows]
        ys = [row["tool"]["median"] for row in rows]
        slope, intercept, r2 = linear_fit(xs, ys)
        exponent = growth_exponent(xs, ys)
        add(f"Growth: least-squares line t = {intercept:.3f} s + {slope * 1e6:.2f} µs x records, "
            f"R² = {r2:.4f}; between the two largest boards t grows as records^{exponent:.2f} "
            f"(1.00 is linear).")
        add("")

    add(f"![time against board size]({context['time_png']})")
    add("")
    if context.get("spellings"):
        report_spellings(add, context)
    if context.get("windows"):
        report_windows(add, context)

    add("## System requests per record")
    add("")
    add(f"`strace -c -f` over one run on board {context['traced']} (the counts per record do "
        "not depend on the board's size), divided by the records moved "
        "(ZEROMARK: USERS records; SLIMROLL: USERS + EMAIL records; TOLLSET: file records). "
        "The floor's figures include its shell and `dd` processes.")
    add("")
    add("| what | records | read | write | lseek | fstat/stat | other | total | per record |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for label, records, counts in context["syscalls"]:
        per = {k: v / records for k, v in counts.items()}
        add(f"| {label} | {records:,} | {per_record(per['read'])} | {per_record(per['write'])} | "
            f"{per_record(per['lseek'])} | {per_record(per['stat'])} | "
            f"{per_record(per['other'])} | {counts['total']:,} | **{per['total']:.2f}** |")
    add("")

    costs = context["costs"]
    add("### What one request costs here")
    add("")
    add("`bench/syscall_cost.cpp` (target `syscall-cost`), median nanoseconds per call over a "
        "file in the page cache on the boards' file system:")
    add("")
    add("| size | lseek (SET) | lseek (CUR) | fstat | read | write | fstat + write | "
        "statx(STATX_SIZE) + write |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size in (261, 2273):
        add(f"| {size} | " + " | ".join(f"{costs[k]:.0f} ns" for k in (
            "lseek-set", "lseek-cur", "fstat", f"read-{size}", f"write-{size}",
            f"fstat+write-{size}", f"statx+write-{size}")) + " |")
    add("")
    add("Figures from a scratch file, not the tools' runs, so they vary with the machine's "
        "load; the comparison that matters is within one row: `fstat` + write against "
        "`statx(STATX_SIZE)` + write (see below).")
    add("")

    add("## Peak memory")
    add("")
    add("Maximum resident set size (`/usr/bin/time -f %M`) of one run on each board. Target: "
        "under 16 MB whatever the board.")
    add("")
    add("| board | " + " | ".join(TOOL_NAMES[t] for t in TOOLS) +
        " |")
    add("|---|---:|---:|---:|")
    for board in context["boards"]:
        cells = [f"{context['memory'][tool][board.label] / 1024:.1f} MB"
                 for tool in TOOLS]
        add(f"| {board.label} | " + " | ".join(cells) + " |")
    add("")

    add("## SLIMROLL's mail renumbering")
    add("")
    add("`bench/renumber_bench.cpp` (target `renumber-bench`) renumbers a copy of EMAIL both "
        "ways from the same kept users: `MailNumberMap` and `copyRenumbered` (one pass over "
        "EMAIL, as SLIMROLL does it) and `renumberEmail` called for each kept user (one full "
        "pass over EMAIL per kept user, the reference form). Both outputs are compared byte "
        "for byte. Median of the runs shown.")
    add("")
    add("| users = mails | kept | runs | one pass s | per-user pass s | per-user ÷ one pass | "
        "same output |")
    add("|---:|---:|---:|---:|---:|---:|---|")
    for row in renumber:
        if row["per_user"] is None:
            estimate = row.get("per_user_estimate")
            per_user = f"not run (about {duration(estimate)} estimated)" if estimate else "not run"
            factor = f"about {estimate / row['one_pass']:,.0f}" if estimate else "-"
        else:
            per_user = seconds(row["per_user"])
            factor = f"{row['per_user'] / row['one_pass']:,.0f}"
        add(f"| {row['mails']:,} | {row['kept']:,} | {row['runs']} | {seconds(row['one_pass'])} | "
            f"{per_user} | {factor} | {row['same']} |")
    add("")
    measured = [r for r in renumber if r["per_user"] is not None]
    if len(measured) >= 2:
        a, b = measured[-2], measured[-1]
        k_per = math.log(b["per_user"] / a["per_user"]) / math.log(b["mails"] / a["mails"])
        k_one = math.log(b["one_pass"] / a["one_pass"]) / math.log(b["mails"] / a["mails"])
        add(f"Between {a['mails']:,} and {b['mails']:,} users the per-user pass grows as "
            f"n^{k_per:.2f} (kept users x EMAIL records: quadratic) and the one pass as "
            f"n^{k_one:.2f}. The estimate for the largest board scales the largest measured "
            f"per-user time by kept x mails.")
        add("")
    add(f"![renumbering time]({context['renumber_png']})")
    add("")

    add("## Targets")
    add("")
    largest = context["boards"][-1]
    add("| target | ZEROMARK | SLIMROLL | TOLLSET |")
    add("|---|---|---|---|")
    ratio_cells, growth_cells, memory_cells = [], [], []
    for tool in TOOLS:
        row = figures[tool][-1]
        ratios = [row["tool"]["median"] / f["median"] for _, f in row["floors"]]
        ratio_cells.append(" / ".join(f"{r:.2f}x" for r in ratios) +
                           (" (met)" if ratios[0] <= 1.3 else " (missed)"))
        xs = [r["records"] for r in figures[tool]]
        ys = [r["tool"]["median"] for r in figures[tool]]
        _, _, r2 = linear_fit(xs, ys)
        exponent = growth_exponent(xs, ys)
        growth_cells.append(f"R² {r2:.3f}, exponent {exponent:.2f}" +
                            (" (met)" if r2 > 0.99 and exponent < 1.2 else " (check)"))
        peak = max(context["memory"][tool].values()) / 1024
        memory_cells.append(f"{peak:.1f} MB" + (" (met)" if peak < 16 else " (missed)"))
    add(f"| within 1.3x of the floor at board {largest.label} | " + " | ".join(ratio_cells) + " |")
    add("| linear growth | " + " | ".join(growth_cells) + " |")
    add("| peak memory under 16 MB | " + " | ".join(memory_cells) + " |")
    if context.get("windows"):
        cells = []
        for tool in TOOLS:
            row = next(r for r in context["windows"]["rows"] if r["tool"] == tool)
            factor = row["wine"]["median"] / row["linux"]["median"]
            cells.append(f"{factor:.1f}x" + (" (met)" if factor < WINDOWS_TOLERANCE
                                              else " (missed)"))
        add(f"| under wine within {WINDOWS_TOLERANCE:.0f}x of Linux | " + " | ".join(cells) + " |")
    add("")
    if context.get("spellings"):
        verdicts = context["spelling_verdicts"]
        add("| target | TOLLSET | boardcheck |")
        add("|---|---|---|")
        cells = [f"lowest R² {verdicts[t]['lowest_r2']:.4f}" +
                 (" (met)" if verdicts[t]["lowest_r2"] >= LINEAR_R2 else " (missed)")
                 for t in ("tollset", "boardcheck")]
        add(f"| linear in areas to {context['spellings']['rows'][-1]['areas']:,} per section, "
            f"each spelling (R² ≥ {LINEAR_R2}) | " + " | ".join(cells) + " |")
        cells = [f"largest {verdicts[t]['largest_ratio']:.2f}x" +
                 (" (met)" if verdicts[t]["largest_ratio"] <= SPELLING_LIMIT else " (missed)")
                 for t in ("tollset", "boardcheck")]
        add(f"| every spelling within {SPELLING_LIMIT}x of upper case at "
            f"{verdicts['tollset']['check_areas']:,} areas per section | " + " | ".join(cells) +
            " |")
        add("")
    add("TOLLSET's two ratios are against one `dd` per file list (the floor as set: 1,000 "
        "processes at the largest board) and against one `dd` over all the lists put end to "
        "end (the record transfers alone).")
    add("")

    analysis = context.get("analysis")
    if analysis:
        add("## What limits each ratio")
        add("")
        add(open(analysis).read().strip())
        add("")

    add("## Running it")
    add("")
    add("`bench/run.sh` (options: `--quick` for a small smoke run, `--runs N`, "
        "`--work DIR` for the boards, default `build-bench/boards`). Raw results "
        "(hyperfine JSON, strace tables, make-board diffs of each tool's run) stay in "
        "`<work>/results/`. Nothing in the test suite depends on these timings.")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--windows-bin", help="the cross-built programs, for the figures under wine")
    args = parser.parse_args()

    bin_dir = os.path.abspath(args.bin)
    registry = open(os.path.join(os.path.dirname(bin_dir), "programs.txt")).read().split()
    TOOLS[:] = [tool for tool in ANSWERS if tool in registry]
    for tool in registry:
        if tool not in ANSWERS:
            log(f"{tool}: no floor to time it against in bench/bench.py; not timed")
    source = os.path.abspath(args.source)
    work_root = os.path.abspath(args.work)
    results_dir = os.path.join(work_root, "results")
    docs = os.path.join(source, "docs", "reports")
    os.makedirs(results_dir, exist_ok=True)
    make_board = os.path.join(bin_dir, "make-board")
    env = dict(os.environ, NO_COLOR="1")

    if args.quick:
        fractions = [1 / 32, 1 / 16]
        renumber_sizes = [250, 500]
    else:
        fractions = [1 / 8, 1 / 4, 1 / 2, 3 / 4, 1]
        renumber_sizes = [500, 1000, 2000, 4000]
    boards = []
    for fraction in fractions:
        users = min(MAX_USERS, max(1, round(MAX_USERS * fraction)))
        areas = max(1, round(FULL_AREAS * fraction))
        boards.append(Board(work_root, f"{users}u-{areas}a", users, areas, FILES_PER_AREA))
    for board in boards:
        board.make(make_board)
    costs = request_costs(bin_dir, work_root)

    figures = {tool: [] for tool in ANSWERS}
    floor_text = {}
    memory = {tool: {} for tool in ANSWERS}
    checks = []
    for board in boards:
        for tool in TOOLS:
            log(f"board {board.label}: timing {tool} and its floor")
            row = {"board": board.label, "records": records_of(board, tool), "floors": []}
            row["tool"] = hyperfine(board, tool_command(bin_dir, tool), args.runs,
                                    os.path.join(results_dir, f"{tool}-{board.label}.json"), env)
            floors = floor_commands(board, tool, bin_dir)
            floor_text[tool] = [
                (name, cmd.replace(board.floor_folder, "FLOOR").replace(bin_dir, "BIN"))
                for name, cmd in floors]
            for i, (name, command) in enumerate(floors):
                timing = hyperfine(board, command, args.runs,
                                   os.path.join(results_dir, f"{tool}-floor{i}-{board.label}.json"),
                                   env)
                row["floors"].append((name, timing))
            figures[tool].append(row)
            memory[tool][board.label] = peak_memory_kb(
                board, bin_dir, tool, os.path.join(results_dir, f"{tool}-{board.label}.mem"), env)
            done = check_result(board, make_board, tool, results_dir)
            checks.append((tool, board.label, done))
            if not done:
                log(f"warning: {tool} on {board.label} did not leave the expected board")

    # Requests per record do not depend on the board's size; strace slows every
    # request down several times, so the smallest full board is traced.
    largest = boards[-1]
    traced = boards[0]
    syscalls = []
    tool_syscalls = {}
    log(f"counting system requests on board {traced.label}")
    for tool in TOOLS:
        records = records_of(traced, tool)
        counts = strace_run(traced, [os.path.join(bin_dir, tool)], ANSWERS[tool],
                            os.path.join(results_dir, f"{tool}.strace"), env)
        syscalls.append((TOOL_NAMES[tool], records, counts))
        tool_syscalls[tool] = (TOOL_NAMES[tool], records, counts)
        for i, (name, command) in enumerate(floor_commands(traced, tool, bin_dir)):
            counts = strace_run(traced, ["sh", "-c", command], "",
                                os.path.join(results_dir, f"{tool}-floor{i}.strace"), env)
            syscalls.append((f"floor of {TOOL_NAMES[tool]}: {name}", records, counts))

    log("timing the mail renumbering both ways")
    renumber = []
    renumber_bench = os.path.join(bin_dir, "renumber-bench")
    for users in renumber_sizes:
        board = Board(work_root, f"mail{users}", users, 0, 0, sections=0)
        board.make(make_board)
        board.restore()
        runs = 3 if users <= 2000 else 1
        out = run([renumber_bench, board.work, "--runs", str(runs)], capture_output=True,
                  text=True).stdout.split()
        renumber.append({"users": int(out[0]), "mails": int(out[1]), "kept": int(out[2]),
                         "one_pass": float(out[3]), "per_user": float(out[4]), "same": out[5],
                         "runs": runs})
    largest.restore()
    out = run([renumber_bench, largest.work, "--runs", "3", "--one-pass-only"],
              capture_output=True, text=True).stdout.split()
    last = renumber[-1]
    cost = last["per_user"] / (last["kept"] * last["mails"])
    renumber.append({"users": int(out[0]), "mails": int(out[1]), "kept": int(out[2]),
                     "one_pass": float(out[3]), "per_user": None, "same": "-", "runs": 3,
                     "per_user_estimate": cost * int(out[2]) * int(out[1])})
    shutil.rmtree(largest.work, ignore_errors=True)

    log("timing TOLLSET and boardcheck against areas in each spelling")
    # More rounds than runs elsewhere: each point of a line is one board's median.
    area_runs = args.runs if args.quick else max(args.runs, AREA_ROUNDS)
    spellings = measure_spellings(bin_dir, work_root, results_dir,
                                  QUICK_AREA_AXIS if args.quick else AREA_AXIS, area_runs, env)
    for (tool, areas, spelling), status in spellings["statuses"].items():
        # boardcheck ends with 1 when it has findings to show; anything else did not finish.
        checks.append((f"{tool} ({spelling})", f"areas-{areas}", status in (0, 1)))
    windows = None
    if args.windows_bin:
        log("timing the Windows programs under wine")
        windows = measure_windows(bin_dir, os.path.abspath(args.windows_bin), work_root,
                                  results_dir, args.runs)
        for row in windows["rows"]:
            checks.append((f"{row['tool']} under wine", windows["board"].label, row["same"]))

    time_png, renumber_png = plot(figures, renumber, docs, results_dir)
    spelling_png = plot_spellings(spellings, docs, results_dir)
    analysis = os.path.join(source, "bench", "analysis.md")
    context = {
        "costs": costs, "tool_syscalls": tool_syscalls, "traced": traced.label, "traced_board": traced,
        "figures": figures, "floor_text": floor_text, "memory": memory, "syscalls": syscalls,
        "renumber": renumber, "boards": boards, "runs": args.runs,
        "machine": machine_description(work_root), "revision": git_revision(source),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "time_png": time_png, "renumber_png": renumber_png, "spellings": spellings,
        "spelling_verdicts": spelling_verdicts(spellings), "spelling_png": spelling_png,
        "area_runs": area_runs, "windows": windows,
        "analysis": analysis if os.path.exists(analysis) else None,
    }
    report = os.path.join(docs, "performance.md")
    write_report(report, context)
    with open(os.path.join(results_dir, "figures.json"), "w") as out:
        json.dump({"figures": figures, "memory": memory, "renumber": renumber,
                   "syscalls": syscalls, "checks": checks,
                   "spellings": [{"areas": r["areas"], "lists": r["lists"],
                                  "times": {f"{t}/{sp}": v for (t, sp), v in r["times"].items()}}
                                 for r in spellings["rows"]],
                   "windows": None if windows is None else
                   {"rows": windows["rows"], "requests": windows["requests"],
                    "start": windows["start"]}}, out, indent=1)
    log(f"wrote {report}")
    if not all(done for _, _, done in checks):
        log("some tool runs did not leave the expected board: see " + results_dir)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
