#!/usr/bin/env python3
"""Do the tests catch real faults? Applies each deliberate one-line fault listed in
tools/mutations.txt, one at a time, to a scratch copy of the working tree, builds it
(Release, its own build folder, so each build after the first is incremental), runs the
unit tests (ctest -L unit) and prints a table: each fault, whether a test caught it, and
which tests failed. Run by hand; exits with 1 when some fault was not caught.

    ./tools/mutation_check.py [--list FILE] [--scratch DIR] [--jobs N] [NAME ...]

NAMEs pick faults from the list by name. The scratch folder (default: one per working
tree under /tmp) is kept between runs; only changed files are copied into it again.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIELDS = ("name", "file", "from", "to")


def read_faults(path):
    """Blocks of "key: value" lines, one fault each, apart by blank lines; # starts a comment."""
    faults, block = [], {}
    with open(path, encoding="utf-8") as listing:
        lines = listing.read().splitlines() + [""]
    for number, line in enumerate(lines, 1):
        if line.strip() == "":
            if block:
                missing = [f for f in FIELDS if f not in block]
                if missing:
                    sys.exit(f"{path}: the fault ending at line {number - 1} has no {', '.join(missing)}")
                faults.append(block)
                block = {}
            continue
        if line.lstrip().startswith("#"):
            continue
        key, colon, value = line.partition(":")
        if not colon or key.strip() not in FIELDS:
            sys.exit(f"{path}:{number}: expected one of {', '.join(FIELDS)} followed by ':'")
        block[key.strip()] = value.strip()
    names = [f["name"] for f in faults]
    for name in names:
        if names.count(name) > 1:
            sys.exit(f"{path}: the name {name} is used twice")
    return faults


def sync_tree(tree):
    """Copies the working tree's files (tracked and new, not ignored) into tree, leaving
    unchanged files and their times alone so that the build stays incremental."""
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                            cwd=ROOT, check=True, capture_output=True).stdout.decode().split("\0")
    wanted = {path for path in listed if path and os.path.isfile(os.path.join(ROOT, path))}
    for path in wanted:
        source, target = os.path.join(ROOT, path), os.path.join(tree, path)
        if os.path.isfile(target):
            with open(source, "rb") as a, open(target, "rb") as b:
                if a.read() == b.read():
                    continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target)
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), tree)
            if path not in wanted:
                os.remove(os.path.join(folder, name))


def run(command, cwd, log):
    with open(log, "w") as out:
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def build(scratch, jobs):
    tree, folder, log = (os.path.join(scratch, name) for name in ("tree", "build", "build.log"))
    if run(["cmake", "-S", tree, "-B", folder, "-DCMAKE_BUILD_TYPE=Release"], tree, log) != 0:
        return False
    return run(["cmake", "--build", folder, f"-j{jobs}"], tree, log) == 0


def failed_tests(scratch, jobs):
    """Runs the unit lane; returns the names of the tests that failed (empty: all passed)."""
    folder, log = os.path.join(scratch, "build"), os.path.join(scratch, "ctest.log")
    code = run(["ctest", f"-j{jobs}", "-L", "unit", "--timeout", "300"], folder, log)
    with open(log, encoding="utf-8", errors="replace") as out:
        text = out.read()
    failed = re.findall(r"^\s*\d+ - (\S+) \(", text.split("The following tests FAILED:")[-1], re.M) \
        if "The following tests FAILED:" in text else []
    if code != 0 and not failed:
        failed = ["(ctest failed, see " + log + ")"]
    return failed


def main():
    parser = argparse.ArgumentParser(description="Applies deliberate faults and reports which no test caught.")
    parser.add_argument("names", nargs="*", help="only the faults of these names")
    parser.add_argument("--list", default=os.path.join(ROOT, "tools", "mutations.txt"))
    default_scratch = "/tmp/korvane-mutants-" + hashlib.sha1(ROOT.encode()).hexdigest()[:8]
    parser.add_argument("--scratch", default=default_scratch, help="kept between runs (default %(default)s)")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    faults = read_faults(args.list)
    if args.names:
        unknown = set(args.names) - {f["name"] for f in faults}
        if unknown:
            sys.exit("no fault named " + ", ".join(sorted(unknown)))
        faults = [f for f in faults if f["name"] in args.names]

    tree = os.path.join(args.scratch, "tree")
    os.makedirs(tree, exist_ok=True)
    sync_tree(tree)
    started = time.time()
    print(f"scratch copy in {args.scratch}; building and testing it unchanged first", flush=True)
    if not build(args.scratch, args.jobs):
        sys.exit(f"the unchanged tree does not build: see {args.scratch}/build.log")
    failed = failed_tests(args.scratch, args.jobs)
    if failed:
        sys.exit("the unchanged tree fails " + ", ".join(failed) + ": fix that first")

    results = []
    for fault in faults:
        path = os.path.join(tree, fault["file"])
        original = None
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as source:
                original = source.read()
        places = original.count(fault["from"]) if original is not None else 0
        if original is None:
            outcome, tests = "file not found", []
        elif places == 0:
            outcome, tests = "original text not found", []
        elif places > 1:
            outcome, tests = f"original text found {places} times", []
        else:
            print(f"{fault['name']}: building and testing", flush=True)
            try:
                with open(path, "w", encoding="utf-8") as source:
                    source.write(original.replace(fault["from"], fault["to"]))
                if not build(args.scratch, args.jobs):
                    outcome, tests = "does not build", []
                else:
                    tests = failed_tests(args.scratch, args.jobs)
                    outcome = "caught" if tests else "NOT CAUGHT"
            finally:
                with open(path, "w", encoding="utf-8") as source:
                    source.write(original)
        results.append((fault["name"], outcome, tests))
        print(f"{fault['name']}: {outcome}", flush=True)

    def shown(tests):
        return ", ".join(tests[:4]) + (f" and {len(tests) - 4} more" if len(tests) > 4 else "")

    width = max([len("fault")] + [len(r[0]) for r in results])
    state = max([len("result")] + [len(r[1]) for r in results])
    print(f"\n{'fault':<{width}}  {'result':<{state}}  caught by")
    for name, outcome, tests in results:
        print(f"{name:<{width}}  {outcome:<{state}}  {shown(tests)}")
    print(f"\n{sum(r[1] == 'caught' for r in results)} of {len(results)} faults caught "
          f"({(time.time() - started) / 60:.0f} minutes)")
    return 0 if all(r[1] == "caught" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
