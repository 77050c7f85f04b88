#!/bin/bash
# Lints what one build compiles: every file of the project in the build's
# compile_commands.json (not what the build fetched or made), with clang-tidy
# (the repository's .clang-tidy) as the build's C++ compiler sees it, for
# its target and with its include folders, or with cppcheck, with the
# build's definitions and include folders. format checks every C and C++
# file git tracks against .clang-format; reformat lays them out by it.
# usage: lint.sh tidy SOURCE_DIR BUILD_DIR COMPILER
#        lint.sh cppcheck SOURCE_DIR BUILD_DIR
#        lint.sh format|reformat SOURCE_DIR
set -euo pipefail
what=$1 source=$(realpath "$2")
jobs=${QEV_LINT_JOBS:-6}
# Every C and C++ file git tracks, checked or laid out anew.
if [ "$what" = format ] || [ "$what" = reformat ]; then
    cd "$source"
    if [ "$what" = reformat ]; then
        git ls-files -z '*.cpp' '*.c' '*.h' | xargs -0 clang-format -i
        exit
    fi
    git ls-files -z '*.cpp' '*.c' '*.h' | xargs -0 clang-format --dry-run --Werror
    echo "clang-format: every file as .clang-format lays it out"
    exit
fi
build=$(realpath "$3")

case "$what" in
tidy)
    compiler=$4
    target=$("$compiler" -dumpmachine)
    args=(-extra-arg=--target="$target")
    # em++ turns -msse2 (beside -msimd128) into the macros of SSE2, for its
    # SSE2 headers over WebAssembly SIMD; clang-tidy's clang does not.
    case "$target" in wasm32-*) args+=(-extra-arg=-D__SSE__=1 -extra-arg=-D__SSE2__=1) ;; esac
    # The compiler's include folders, which clang does not know for a cross
    # compiler; not GCC's own headers (its intrinsics, its fixed headers),
    # nor clang's: clang-tidy has its own.
    while read -r dir; do
        case "$dir" in */lib/gcc*/*/include | */lib/gcc*/*/include-fixed | */lib/clang/*/include) ;;
        *) args+=(-extra-arg=-isystem"$dir") ;;
        esac
    done < <("$compiler" -v -E -x c++ /dev/null -o /dev/null 2>&1 |
        sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list\./{/^ /s/^ //p}')
    # The project's files, outside the build folder.
    quote() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
    status=0
    run-clang-tidy -quiet -p "$build" -j "$jobs" "${args[@]}" \
        "^(?!$(quote "$build")/)$(quote "$source")/" >"$build/clang-tidy.log" 2>&1 || status=$?
    # Its findings, without the count of what it left out.
    grep -v -e '^clang-tidy-[0-9]* ' -e ' warnings\? generated\.$' -e '^Suppressed ' \
        -e '^Use -header-filter' -e '^Running clang-tidy' "$build/clang-tidy.log" || true
    [ "$status" = 0 ] && echo "clang-tidy: no finding"
    exit "$status"
    ;;
cppcheck)
    # readdir is safe here: each folder is read by one thread (readdir_r is
    # deprecated).
    # The build's commands for the project's own files, with its own include
    # folders only (those git does not ignore): cppcheck is to check the
    # project, not the system's headers or the libraries built from source.
    mkdir -p "$build/cppcheck"
    python3 - "$source" "$build/compile_commands.json" "$build/cppcheck/compile_commands.json" <<'EOF_PY'
import json, os, re, subprocess, sys
source, given, kept = sys.argv[1:]
def own(folder):
    folder = os.path.realpath(folder)
    if os.path.commonpath([folder, source]) != source:
        return False
    return subprocess.run(['git', '-C', source, 'check-ignore', '-q', folder]).returncode != 0
entries = [entry for entry in json.load(open(given))
           if own(os.path.join(entry['directory'], entry['file']))]
for entry in entries:
    here = entry['directory']
    entry['command'] = re.sub(r'(?:-isystem\s+|-I)(\S+)',
                              lambda m: '-I' + m.group(1) if own(os.path.join(here, m.group(1))) else '',
                              entry['command'])
json.dump(entries, open(kept, 'w'), indent=1)
EOF_PY
    # It names the files relative to the folder it runs in.
    cd "$source"
    cppcheck --project="$build/cppcheck/compile_commands.json" \
        -j "$jobs" --error-exitcode=1 --quiet --inline-suppr --std=c++17 \
        --library=googletest --library=posix --library=scripts/cppcheck-emscripten.cfg \
        --enable=warning,performance,portability --suppress=readdirCalled
    echo "cppcheck: no finding"
    ;;
*)
    echo "lint.sh: no such lint: $what" >&2
    exit 2
    ;;
esac
