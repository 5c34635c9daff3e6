# Sourced by the scripts: each step is one line on the terminal, its whole output goes to
# build/logs/<name>.log, and a step that fails shows the end of that log.
# shellcheck shell=bash

QUARVEL_LOG_DIR=${QUARVEL_LOG_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/logs}
export QUARVEL_LOG_DIR

# stage NAME TITLE COMMAND...: runs COMMAND with its output in $QUARVEL_LOG_DIR/NAME.log and
# prints TITLE, then how it went. Returns COMMAND's status. QUARVEL_LOG_TAIL=0 for a caller that
# reports a failure in its own words.
stage() {
    local name=$1 title=$2 started=$SECONDS status=0
    shift 2
    mkdir -p "$QUARVEL_LOG_DIR"
    local log=$QUARVEL_LOG_DIR/$name.log
    printf '%s ... ' "$title"
    "$@" >"$log" 2>&1 </dev/null || status=$?
    if ((status == 0)); then
        echo "ok ($((SECONDS - started)) s)"
    else
        echo "FAILED (exit status $status)"
        if [ "${QUARVEL_LOG_TAIL:-40}" != 0 ]; then stage_tail "$log"; fi
    fi
    return "$status"
}

# stage_tail LOG: the end of a failed step's log, where its error usually is.
stage_tail() {
    echo "---- last lines of $1:"
    tail -n "${QUARVEL_LOG_TAIL:-40}" "$1" | sed 's/^/  | /'
    echo "----"
}
