# Measures the program against its references, on the display it is given:
#   wish bench/app_bench.tcl PROGRAM ROUNDS
# Every figure is printed with its target; nothing here fails.
wm withdraw .
lassign $argv program rounds
set here [file dirname [file normalize [info script]]]
set work [file join [pwd] bench-work]
file delete -force $work
file mkdir $work

proc now {} { clock microseconds }
proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} { return [lindex $sorted [expr {$n / 2}]] }
    return [expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}]
}
proc percentile {values p} {
    set sorted [lsort -real $values]
    return [lindex $sorted [expr {min([llength $sorted] - 1, int(ceil($p / 100.0 * [llength $sorted])) - 1)}]]
}
# Polls script in app until it returns 1; returns the microseconds it took.
proc wait_for {app script {limit 600000000}} {
    set start [now]
    while {[catch {send $app $script} ready] || $ready ne "1"} {
        if {[now] - $start > $limit} { error "timed out waiting for $app: $script" }
        after 1
    }
    return [expr {[now] - $start}]
}
# Arms a signal: when the app runs command (op: enter or leave) and check holds,
# it tells us the moment by send. Waiting then costs the app nothing, unlike
# polling it while FFmpeg needs every core.
proc arm {app command op check} {
    set ::signal {}
    send $app [list trace add execution $command $op [list apply {{me check args} {
        if {[uplevel #0 $check]} { send -async $me [list set ::signal [clock microseconds]] }
    }} [tk appname] $check]]
}
proc await_signal {} {
    set timeout [after 600000 {set ::signal timeout}]
    vwait ::signal
    after cancel $timeout
    if {$::signal eq "timeout"} { error "no signal from the program" }
    return $::signal
}
# Nanoseconds on a CPU so far, summed over every thread of the process.
proc cpu_ns {pid} {
    set total 0
    foreach stat [glob -nocomplain /proc/$pid/task/*/schedstat] {
        set f [open $stat]; set total [expr {$total + [lindex [read $f] 0]}]; close $f
    }
    return $total
}
proc peak_rss_kib {pid} {
    set f [open /proc/$pid/status]; set text [read $f]; close $f
    regexp {VmHWM:\s+(\d+)} $text -> kib
    return $kib
}
proc stop {app} { catch {send $app {after 0 exit}} }
proc drop {app paths} {
    send $app [list apply {{data} {uplevel #0 [string map [list %D [list $data]] [bind .drop_area <<Drop>>]]}} $paths]
}
proc ffmpeg_source {path seconds {size 320x180}} {
    exec ffmpeg -v error -y -f lavfi -i testsrc2=s=$size:r=25 -f lavfi -i sine=r=44100 -t $seconds \
        -c:v libx264 -preset ultrafast -c:a aac $path
}
proc bare_ffmpeg {source} {
    set pattern "[file rootname $source]_part%03d.mp4"
    exec ffmpeg -y -i $source -vf scale=-2:720 -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p \
        -c:a aac -f segment -segment_time 900 -reset_timestamps 1 $pattern >/dev/null 2>@1
}
proc ready_script {} {
    return {expr {[winfo ismapped .status_bar] && [.status_bar cget -text] eq "System Ready"}}
}
proc start {command name} {
    set t [now]
    set pid [exec {*}$command >/dev/null 2>/dev/null &]
    wait_for $name [ready_script]
    return [list $pid [expr {[now] - $t}]]
}

# Start-up and memory, alternating program and reference.
set ours_start {}; set ref_start {}; set ours_rss {}; set ref_rss {}
for {set i 0} {$i < $rounds} {incr i} {
    lassign [start [list $program] quenfold] pid t
    lappend ours_start $t; after 500; lappend ours_rss [peak_rss_kib $pid]; stop quenfold; after 300
    lassign [start [list wish [file join $here reference.tcl]] quenfold-reference] pid t
    lappend ref_start $t; after 500; lappend ref_rss [peak_rss_kib $pid]; stop quenfold-reference; after 300
}
set a [median $ours_start]; set b [median $ref_start]
puts [format "start-up, exec to window mapped and status set: program %.1f ms, wish reference %.1f ms, ratio %.3f (target <= 1.05)" \
    [expr {$a / 1e3}] [expr {$b / 1e3}] [expr {double($a) / $b}]]
set a [median $ours_rss]; set b [median $ref_rss]
puts [format "memory, peak RSS idle: program %.1f MiB, wish reference %.1f MiB, difference %.2f MiB (target <= 2)" \
    [expr {$a / 1024.0}] [expr {$b / 1024.0}] [expr {($a - $b) / 1024.0}]]

lassign [start [list $program] quenfold] pid t

# Idle cost: nothing running, then one long FFmpeg run in progress. The source
# is 720p, which FFmpeg converts at a few times its playing speed, as it would
# a real video: the progress figure moves as fast as it would for the user.
set before [cpu_ns $pid]; after 10000; set idle [expr {([cpu_ns $pid] - $before) / 1e6}]
ffmpeg_source [file join $work long.mp4] 300 1280x720
drop quenfold [list [file join $work long.mp4]]
wait_for quenfold {expr {[.status_bar cget -text] eq "Processing... This may take a while. Do not close."}}
after 500
set before [cpu_ns $pid]; after 10000; set waiting [expr {([cpu_ns $pid] - $before) / 1e6}]
puts [format "idle cost, CPU time over 10 s idle: %.3f ms (target <= 10 ms)" $idle]
puts [format "converting cost, CPU time over 10 s of one FFmpeg run, progress bar sampling: %.3f ms, %.3f ms per second (target < 1 ms per second)" \
    $waiting [expr {$waiting / 10.0}]]
# The progress timer's lateness: each tick asks for the next a second later.
send quenfold {
    set ::ticks {}
    trace add execution quenfold_progress_tick enter [list apply {{args} { lappend ::ticks [clock microseconds] }}]
}
after 20000
set ticks [send quenfold {set ::ticks}]
set late {}
for {set i 1} {$i < [llength $ticks]} {incr i} {
    lappend late [expr {[lindex $ticks $i] - [lindex $ticks [expr {$i - 1}]] - 1000000}]
}
puts [format "progress timer while converting: %d ticks, median lateness %.2f ms, p99 %.2f ms, worst %.2f ms (target p99 <= 16 ms)" \
    [llength $late] [expr {[median $late] / 1e3}] [expr {[percentile $late 99] / 1e3}] \
    [expr {[lindex [lsort -integer $late] end] / 1e3}]]
# The FFmpeg child outlives the program by design: it is ended by its own id.
set engines {}
foreach list [glob -nocomplain /proc/$pid/task/*/children] { set f [open $list]; lappend engines {*}[read $f]; close $f }
stop quenfold
after 500
foreach engine $engines { catch {exec kill $engine} }

# Conversion: drop to "Success" box against the bare command, alternating.
ffmpeg_source [file join $work one.mp4] 20
set ours {}; set bare {}
for {set i 0} {$i < $rounds} {incr i} {
    lassign [start [list $program] quenfold] pid t
    arm quenfold tk_messageBox enter {expr {1}}
    set t [now]
    drop quenfold [list [file join $work one.mp4]]
    lappend ours [expr {[await_signal] - $t}]
    stop quenfold; after 300
    set t [now]; bare_ffmpeg [file join $work one.mp4]; lappend bare [expr {[now] - $t}]
}
set a [median $ours]; set b [median $bare]
puts [format "conversion, drop to Success box: program %.3f s, bare ffmpeg %.3f s, ratio %.4f (target <= 1.01)" \
    [expr {$a / 1e6}] [expr {$b / 1e6}] [expr {double($a) / $b}]]

# Batch: 100 tiny sources in one drop against 100 bare runs, alternating.
set sources {}
ffmpeg_source [file join $work tiny.mp4] 1
for {set i 0} {$i < 100} {incr i} {
    set path [file join $work [format "tiny%03d.mp4" $i]]
    file copy -force [file join $work tiny.mp4] $path
    lappend sources $path
}
set ours {}; set bare {}
for {set i 0} {$i < max(1, $rounds / 2)} {incr i} {
    lassign [start [list $program] quenfold] pid t
    arm quenfold .status_bar leave {expr {[.status_bar cget -text] eq "Done! Ready for more."}}
    set t [now]
    drop quenfold $sources
    lappend ours [expr {[await_signal] - $t}]
    stop quenfold; after 300
    set t [now]; foreach source $sources { bare_ffmpeg $source }; lappend bare [expr {[now] - $t}]
}
set a [median $ours]; set b [median $bare]
puts [format "batch, 100 tiny sources, drop to done: program %.2f s, 100 bare runs %.2f s, ratio %.4f (target <= 1.02)" \
    [expr {$a / 1e6}] [expr {$b / 1e6}] [expr {double($a) / $b}]]

# Responsiveness: a 10 ms repeating timer while three batches convert.
lassign [start [list $program] quenfold] pid t
send quenfold {
    set ::lateness {}
    proc bench_tick {due} {
        set now [clock microseconds]
        lappend ::lateness [expr {$now - $due}]
        after 10 [list bench_tick [expr {$now + 10000}]]
    }
}
set batch {}
foreach i {0 1 2} {
    set path [file join $work batch$i.mp4]
    file copy -force [file join $work one.mp4] $path
    lappend batch $path
}
arm quenfold .status_bar leave {expr {[.status_bar cget -text] eq "Done! Ready for more."}}
send quenfold {bench_tick [expr {[clock microseconds] + 10000}]}
foreach path $batch { drop quenfold [list $path] }
await_signal
set lateness [send quenfold {set ::lateness}]
stop quenfold
puts [format "responsiveness, 10 ms timer during 3 batches: %d ticks, median lateness %.2f ms, p99 %.2f ms, worst %.2f ms (target p99 <= 16 ms)" \
    [llength $lateness] [expr {[median $lateness] / 1e3}] [expr {[percentile $lateness 99] / 1e3}] \
    [expr {[lindex [lsort -integer $lateness] end] / 1e3}]]

file delete -force $work
exit
