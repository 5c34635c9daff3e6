# Sourced by the scripts that drive the panel's window with xdotool (scripts/run,
# scripts/screenshots): where its controls are, in the window's design coordinates (the window
# opens at its design size). The places are the form's (main/Main.ui), copied here for the
# shell; tests/main/tst_panelplaces clicks each one in the window the form makes, so a change of
# the form that moves a control fails there until this list follows it.
# shellcheck shell=bash

# panel_click WINDOW CONTROL: one left click on CONTROL in WINDOW.
panel_click() {
    local x y
    case $2 in
        interface) x=233 y=49 ;;    # the Interface drop-down
        output) x=269 y=86 ;;       # the output field
        send) x=445 y=90 ;;         # the Send button
        get-logdata) x=171 y=131 ;; # the Get Logdata check box
        save-logdata) x=171 y=169 ;; # the Save Logdata check box
        folder) x=950 y=197 ;;      # the folder button beside File
        input) x=500 y=300 ;;       # inside the receive area
        *) echo "panel_click: no control named $2" >&2; return 2 ;;
    esac
    xdotool mousemove --window "$1" "$x" "$y" click 1
}

# The receive area, as WxH+X+Y.
panel_receive_area=812x207+161+232
