#!/usr/bin/env python3
"""What an install takes from the build folder is built by the target
programs (the main job's build, scripts/run.sh), so that cmake --install and
cpack work right after that script: every file or folder of the build folder
that an install rule names must be among what that target builds.

programs_target_test.py BUILD_DIR   (a Ninja build folder; exit 77 otherwise)
"""
import os
import re
import subprocess
import sys


def ninja_inputs(build, nodes):
    """The input nodes of each of nodes (explicit, implicit and order-only)."""
    out = subprocess.run(["ninja", "-C", build, "-t", "query", *nodes], check=True,
                         capture_output=True, text=True).stdout
    inputs = []
    section = None
    for line in out.splitlines():
        if not line.startswith(" "):
            section = None
        elif line.startswith("  input:"):
            section = "input"
        elif line.startswith("  outputs:"):
            section = "outputs"
        elif section == "input":
            inputs.append(line.strip().lstrip("|").strip())
    return inputs


def built_by(build, target):
    """Every node the target needs, as absolute paths (phony names too)."""
    seen = set()
    level = [target]
    while level:
        fresh = []
        for node in ninja_inputs(build, level):
            path = os.path.normpath(os.path.join(build, node))
            if path not in seen:
                seen.add(path)
                fresh.append(node)
        # Sources and system libraries have no inputs of their own.
        level = [n for n in fresh if os.path.normpath(os.path.join(build, n)).startswith(build + os.sep)]
    return seen


def installed_from_build(build):
    """The paths below the build folder that install rules name."""
    paths = set()
    for folder, dirs, files in os.walk(build):
        # Build trees of their own within this one (the clang build of the
        # tests) install nothing of this one.
        dirs[:] = [d for d in dirs if d not in ("tests", "CMakeFiles", "_CPack_Packages")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        if "cmake_install.cmake" not in files:
            continue
        with open(os.path.join(folder, "cmake_install.cmake"), encoding="utf-8") as f:
            text = f.read()
        for files_list in re.findall(r'file\(INSTALL [^\n]*', text):
            for path in re.findall(r'"([^"$]*)"', files_list.split(" FILES ", 1)[-1]):
                if path.startswith(build + os.sep):
                    paths.add(path)
        for program in re.findall(r'execute_process\(COMMAND \\?"([^"\\$]*)\\?"', text):
            if program.startswith(build + os.sep):
                paths.add(program)
    return paths


def main():
    build = os.path.realpath(sys.argv[1])
    if not os.path.exists(os.path.join(build, "build.ninja")):
        print("not a Ninja build folder: skipped")
        return 77
    nodes = built_by(build, "programs")
    installed = installed_from_build(build)
    if not any(p.endswith(os.sep + "bin" + os.sep + "qvbconv") for p in installed):
        print("FAIL: no install rule of qvbconv found in " + build)
        return 1
    missing = []
    for path in sorted(installed):
        if path.endswith(os.sep):  # a folder: something the target writes into it
            if not any(n.startswith(path) for n in nodes):
                missing.append(path)
        elif os.path.normpath(path) not in nodes:
            missing.append(path)
    for path in missing:
        print("FAIL: installed but not built by the target programs: " + os.path.relpath(path, build)
              + ("/" if path.endswith(os.sep) else ""))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
