# Sourced by the scripts that wait for something outside them: a link or file to appear, a server
# to answer, a window to change. One bounded loop, instead of a fixed sleep.
# shellcheck shell=bash

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; returns 1 when it has
# not within SECONDS (whole seconds).
wait_for() {
    local tries=$(($1 * 10))
    shift
    until "$@"; do
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}
