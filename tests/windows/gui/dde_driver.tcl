# Runs scripts inside the Quenfold program over DDE, for the window tests.
#
#   tclsh dde_driver.tcl SERVER SCRIPTS_FILE SECONDS
#
# SCRIPTS_FILE holds one script a line, as hexadecimal UTF-8: text above
# U+00FF sent over DDE arrives garbled, so each script travels as hexadecimal
# and is decoded inside the program. Waits up to SECONDS for the program's DDE
# server SERVER ("quenfold", or "quenfold #2" for a second copy), then prints
# for each script a line "ok HEX" or "error HEX", HEX being its result or
# error message as hexadecimal UTF-8.
# Exit status 1 when the server never appeared.
package require dde

lassign $argv server scripts_file seconds
set channel [open $scripts_file r]
set scripts [split [string trim [read $channel]] \n]
close $channel

set deadline [expr {[clock milliseconds] + 1000 * $seconds}]
while {[llength [dde services TclEval $server]] == 0} {
    if {[clock milliseconds] > $deadline} {
        puts stderr "no DDE server $server within $seconds s"
        exit 1
    }
    after 100
}

proc hex_of {text} {
    binary encode hex [encoding convertto utf-8 $text]
}

foreach hex $scripts {
    set script "eval \[encoding convertfrom utf-8 \[binary decode hex $hex\]\]"
    if {[catch {dde eval $server $script} result]} {
        puts "error [hex_of $result]"
    } else {
        puts "ok [hex_of $result]"
    }
}
