# The reference for start-up time and memory: the same two labels, with tkdnd
# loaded, in a plain wish script. Nothing else of the program.
package require tkdnd
tk appname quenfold-reference
wm title . "Quenfold (720p + 15min)"
wm geometry . 600x400
label .drop_area -text "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)" \
    -bg lightgray -font {Arial 14}
pack .drop_area -pady 20 -padx 20 -expand 1 -fill both
tkdnd::drop_target register .drop_area DND_Files
label .status_bar -text "System Ready" -fg green -bd 1 -relief sunken -anchor w
pack .status_bar -side bottom -fill x
