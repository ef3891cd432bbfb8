# The program's own CPU time per second of one FFmpeg run, for several builds
# taken in turn, round after round, so that the machine's load falls on all alike:
#   wish bench/converting_cost.tcl ROUNDS PROGRAM...
# Prints each round's figure per build and each build's median; nothing here fails.
wm withdraw .
set programs [lassign $argv rounds]
set work [file join [pwd] bench-work]
file delete -force $work
file mkdir $work
proc cpu_ns {pid} {
    set total 0
    foreach stat [glob -nocomplain /proc/$pid/task/*/schedstat] {
        set f [open $stat]; set total [expr {$total + [lindex [read $f] 0]}]; close $f
    }
    return $total
}
proc wait_for {script} {
    while {[catch {send quenfold $script} ready] || $ready ne "1"} { after 10 }
}
proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} { return [lindex $sorted [expr {$n / 2}]] }
    return [expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}]
}
# 720p, which FFmpeg converts at a few times its playing speed: the figure
# changes at every tick, the harsh case.
set source [file join $work long.mp4]
exec ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=25 -f lavfi -i sine=r=44100 -t 300 \
    -c:v libx264 -preset ultrafast -c:a aac $source
foreach program $programs { set costs($program) {} }
for {set round 1} {$round <= $rounds} {incr round} {
    foreach program $programs {
        set pid [exec $program >/dev/null 2>/dev/null &]
        wait_for {expr {[winfo ismapped .status_bar] && [.status_bar cget -text] eq "System Ready"}}
        send quenfold [list apply {{data} {uplevel #0 [string map [list %D [list $data]] [bind .drop_area <<Drop>>]]}} \
            [list $source]]
        wait_for {expr {[.status_bar cget -text] eq "Processing... This may take a while. Do not close."}}
        after 1500
        set before [cpu_ns $pid]; after 10000; set cost [expr {([cpu_ns $pid] - $before) / 1e7}]
        lappend costs($program) $cost
        puts [format "round %d, %s: %.3f ms of CPU per second of converting" $round $program $cost]
        # FFmpeg outlives the program by design: it is ended by its own id.
        set engines {}
        foreach list [glob -nocomplain /proc/$pid/task/*/children] {
            set f [open $list]; lappend engines {*}[read $f]; close $f
        }
        catch {exec kill {*}$engines $pid}
        after 1000
        foreach part [glob -nocomplain [file join $work long_part*.mp4]] { file delete $part }
    }
}
foreach program $programs {
    puts [format "%s: median %.3f ms/s of %s (target < 1 ms/s)" $program [median $costs($program)] \
        [join [lmap c $costs($program) {format %.3f $c}] ", "]]
}
file delete -force $work
exit
