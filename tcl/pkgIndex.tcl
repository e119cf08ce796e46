# Tcl package index for rastkit: the library itself is the extension.
package ifneeded rastkit 3.9.4 [list load [file join $dir librastkit.so.3] Rastkit]
