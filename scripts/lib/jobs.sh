# Sourced by the scripts that build: how many jobs they run at once.
# shellcheck shell=bash

# build_jobs SCRIPT: sets jobs to JOBS, or to the number of cores when JOBS is not set; a JOBS
# that is not a positive whole number ends the script with status 2, the message naming SCRIPT.
build_jobs() {
    jobs=${JOBS:-$(nproc)}
    if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "$1: JOBS must be a positive whole number, not '$jobs'" >&2
        exit 2
    fi
}
