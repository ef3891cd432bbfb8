# Pictures of the window while a real conversion runs, at three widths, and the
# bar's width in each (of the tree before, where it was in the status bar):
#   xvfb-run -a -s "-screen 0 1280x1024x24" wish scripts/screenshots.tcl PROGRAM OUTPUT_FOLDER
# Writes OUTPUT_FOLDER/converting-WIDTH.png for 600, 800 and 400 pixels.
wm withdraw .
lassign $argv program output
set work [file join [pwd] screenshots-work]
file delete -force $work
file mkdir $work $output
# A source that converts for minutes on this machine: time for the figure
# and the time left to settle.
set source [file join $work clip.mov]
exec ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=25 -f lavfi -i sine=r=44100 -t 600 \
    -c:v libx264 -preset ultrafast -c:a aac $source
set pid [exec $program >/dev/null 2>/dev/null &]
proc ask {script} { send quenfold $script }
proc wait_for {script} {
    while {[catch {ask $script} ready] || $ready ne "1"} { after 50 }
}
wait_for {expr {[.status_bar cget -text] eq "System Ready"}}
# Two files, so that the row shows the place of the one converting.
file copy $source [file join $work second.mov]
ask [list apply {{data} {uplevel #0 [string map [list %D [list $data]] [bind .drop_area <<Drop>>]]}} \
    [list $source [file join $work second.mov]]]
# The bar before this tree stood in the status bar.
proc bar {} {
    foreach bar {.progress.bar .status_bar.progress} figure {.progress.figure .status_bar.progress_text} {
        if {[ask [list winfo exists $bar]]} {
            return [list $bar $figure]
        }
    }
    return {}
}
wait_for {expr {[winfo exists .progress.figure] && [string match *left [.progress.figure cget -text]]
                || [winfo exists .status_bar.progress_text]
                   && [string match *left [.status_bar.progress_text cget -text]]}}
foreach width {600 800 400} {
    ask "wm geometry . ${width}x400; update"
    after 1500
    lassign [bar] bar figure
    set x [ask {winfo rootx .}]; set y [ask {winfo rooty .}]
    exec ffmpeg -v error -y -f x11grab -video_size ${width}x400 -i $::env(DISPLAY)+$x,$y -frames:v 1 \
        [file join $output converting-$width.png]
    puts [format "%d px wide: bar %s, %d px; figure %s" $width \
        [expr {[ask [list winfo ismapped $bar]] ? "shown" : "not shown"}] [ask [list winfo width $bar]] \
        [list [ask [list $figure cget -text]]]]
}
# FFmpeg outlives the program by design: it is ended by its own id first.
set engines {}
foreach list [glob -nocomplain /proc/$pid/task/*/children] { set f [open $list]; lappend engines {*}[read $f]; close $f }
catch {exec kill {*}$engines $pid}
after 500
file delete -force $work
exit
