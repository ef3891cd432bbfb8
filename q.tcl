wm withdraw .
set app [lindex [lsearch -all -inline [winfo interps] quenfold*] 0]
send $app {after 0 {::quenfold::drop.drop_area /tmp/i22xexp/a.mp4}}
after 1500
exit
