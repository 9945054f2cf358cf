#!/usr/bin/env python3
"""Holds the tools to fixed storage and to failures as values: none of them
imports a call that takes memory from the heap (malloc and its kin, operator
new and delete), one that throws or catches an exception, or anything else
of the C++ runtime library, which only such calls, or a static made
thread-safe at its first use, pull in; a tool that needs none of it never
loads that library. Usage: checkimports.py NM TOOL..."""
import re
import subprocess
import sys

HEAP_OR_THROW = re.compile(
    r"^(malloc|calloc|realloc|reallocarray|free|aligned_alloc|posix_memalign|memalign|valloc"
    r"|strdup|strndup|_Zn[wa]\w*|_Zd[la]\w*|__cxa_allocate_exception|__cxa_throw"
    r"|__cxa_begin_catch|__cxa_end_catch|__cxa_rethrow|__gxx_personality_v0|_Unwind_Resume)$")
CXX_RUNTIME = re.compile(r"@(GLIBCXX|CXXABI)_")


def faults_of(nm, tool):
    listing = subprocess.run([nm, "-D", "--undefined-only", tool], check=True,
                             capture_output=True, text=True).stdout
    faults = []
    for line in listing.splitlines():
        symbol = line.split()[-1]
        name = symbol.split("@")[0]
        if HEAP_OR_THROW.match(name) or CXX_RUNTIME.search(symbol):
            faults.append(f"{tool}: imports {symbol}")
    return faults


def main(nm, tools):
    faults = [fault for tool in tools for fault in faults_of(nm, tool)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
