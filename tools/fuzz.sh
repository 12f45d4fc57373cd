#!/bin/sh
# Runs every fuzz target of a fuzz build for a while on its corpus, as many at
# once as there are cores, and fails when one finds a crash (or a leak, a hang,
# undefined behaviour):
#
#   sh tools/fuzz.sh build/clang 30
#
# A target fuzz_<name> reads the seeds of fuzz/corpus/<name> (those named gen-*
# are remade by fuzz/make_corpus.py) and the words of fuzz/<name>.dict when they
# exist (the two exceptions are below); what it finds goes into
# BUILD/fuzz-corpus/<name>, never into fuzz/. A crash leaves
# its input in BUILD/fuzz-artifacts and the target's output in BUILD/fuzz-logs.
set -e
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-30}"
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"
export build seconds
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ls "$build"/fuzz/fuzz_* | xargs -n 1 basename | sed 's/^fuzz_//' |
xargs -P "$(nproc)" -I {} sh -c '
    name={}
    seeds=$name
    dict=$name
    # Targets that read the seeds or the words of another too.
    case $name in
        dcompile) seeds="$name d"; dict=d ;;
        text_patch) dict=regex ;;
    esac
    set --
    [ -f "fuzz/$dict.dict" ] && set -- "-dict=fuzz/$dict.dict"
    for s in $seeds; do
        [ -d "fuzz/corpus/$s" ] && set -- "$@" "fuzz/corpus/$s"
    done
    mkdir -p "$build/fuzz-corpus/$name"
    log="$build/fuzz-logs/$name.log"
    if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 \
            -artifact_prefix="$build/fuzz-artifacts/$name-" \
            "$build/fuzz-corpus/$name" "$@" >"$log" 2>&1; then
        echo "fuzz_$name: $(grep "^Done" "$log" | tail -1)"
    else
        echo "fuzz_$name FAILED (output in $log):"
        tail -n 40 "$log"
        exit 1
    fi
'
