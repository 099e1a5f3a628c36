#!/usr/bin/env bash
# A user's first build prints no warning: every source of the program
# compiles with the warnings the build turns on, at -O2 and -O3 (a release
# build's), as errors, with the host's compiler and, where it is installed,
# the ARM64 cross compiler. Optimisation levels change what GCC's flow-based
# warnings (-Wrestrict, -Wstringop-overflow and kin) see, so each is its own.
# Only compiled, never linked: no target libraries are needed.
# Usage: quiet_build.sh path/to/quorrin
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Nothing here runs for ThreadSanitizer to watch, and its stage shares a small
# machine with the others: the plain build's run of this case stands.
[ "${QUORRIN_SANITIZED:-}" != thread ] || e2e_skip "it only compiles, as the plain build's run of it does"

compilers=()
for compiler in g++ aarch64-linux-gnu-g++; do
  command -v "$compiler" >/dev/null 2>&1 && compilers+=("$compiler")
done
[ ${#compilers[@]} -gt 0 ] || e2e_skip "no GCC here"

# The program's own sources, the POSIX backend's among them, as CMake picks them.
sources=()
for dir in app console embed options system text; do
  for source in "$root/$dir"/*.cpp; do
    [ -f "$source" ] || continue
    case $source in *_windows.cpp) continue ;; esac
    sources+=("$source")
  done
done

# The header-only JSON library of the host serves every compiler, as in the
# CMake build: its folder alone, not the host's whole include directory.
json=$E2E_TMP/json-include
mkdir -p "$json"
for candidate in /usr/include/nlohmann /usr/local/include/nlohmann; do
  [ -d "$candidate" ] && { ln -s "$candidate" "$json/nlohmann"; break; }
done

jobs=$(nproc 2>/dev/null || echo 4)
for compiler in "${compilers[@]}"; do
  for level in -O2 -O3; do
    log=$E2E_TMP/$(basename "$compiler")$level.log
    printf '%s\0' "${sources[@]}" |
      xargs -0 -P "$jobs" -I{} "$compiler" -std=c++20 "$level" -DNDEBUG -Wall -Wextra -Wpedantic -Werror \
        -I"$root" -isystem "$json" -DQUORRIN_VERSION='"0"' -c {} -o /dev/null >"$log" 2>&1
    if [ -s "$log" ]; then
      e2e_fail "$compiler $level prints warnings:"
      grep -E 'warning|error' "$log" | head -20
    else
      echo "ok: $compiler $level, ${#sources[@]} sources, nothing printed"
    fi
  done
done
e2e_finish
