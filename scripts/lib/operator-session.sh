# Sourced by the scripts that use the panel's window as an operator does (scripts/run,
# scripts/screenshots): a port chosen in the Interface list, a line sent from the Output field,
# its answer waited for where the operator sees it, in the receive area. Needs xdotool and
# ImageMagick; the window's captures go to the folder $panel_session_dir, which the caller makes.
# shellcheck shell=bash
# shellcheck source=panel-places.sh
. "$(dirname "${BASH_SOURCE[0]}")/panel-places.sh"
# shellcheck source=wait-for.sh
. "$(dirname "${BASH_SOURCE[0]}")/wait-for.sh"
panel_session_dir=${panel_session_dir:-}

# panel_capture WINDOW: the window's picture, in $panel_session_dir/capture.png.
panel_capture() { import -window "$1" "$panel_session_dir/capture.png"; }

# panel_signature WINDOW [AREA]: the pixels' signature of the window, or of one area of it
# (WxH+X+Y in the window's own pixels).
panel_signature() {
    panel_capture "$1"
    if [ -n "${2:-}" ]; then
        convert "$panel_session_dir/capture.png" -crop "$2" +repage -format '%#' info:
    else
        identify -format '%#' "$panel_session_dir/capture.png"
    fi
}

# panel_settled WINDOW [AREA]: whether it has finished drawing: two captures a moment apart
# are the same.
panel_settled() {
    local before after
    before=$(panel_signature "$@")
    sleep 0.3
    after=$(panel_signature "$@")
    [ "$before" = "$after" ]
}

# panel_changed_from SIGNATURE WINDOW [AREA]
panel_changed_from() {
    local reference=$1
    shift
    [ "$(panel_signature "$@")" != "$reference" ]
}

# panel_choose_port WINDOW PORT: opens the Interface list (which looks for ports again), types
# the port's name, which picks its entry, and takes it with Enter.
panel_choose_port() {
    panel_click "$1" interface
    xdotool type -- "$2"
    xdotool key Return
}

# panel_send WINDOW TEXT: types TEXT into the Output field, over what was there, presses Send,
# and waits until the answer shows in the receive area and it has stopped changing; returns 1
# when no answer shows within 10 s, 2 when the area goes on changing. Send, not Enter: the focus then leaves the field, so no
# blinking text cursor makes two pictures of the same state differ.
panel_send() {
    local before
    panel_click "$1" output
    xdotool key ctrl+a
    xdotool type -- "$2"
    before=$(panel_signature "$1" "$panel_receive_area")
    panel_click "$1" send
    wait_for 10 panel_changed_from "$before" "$1" "$panel_receive_area" || return 1
    wait_for 10 panel_settled "$1" "$panel_receive_area" || return 2
}
