# The desktop comparison's picture: the tick-interval histogram of Kakemato
# (both screens), the CPU per frame of every program, client and X server, and
# the CPU per tick of the 100-arrow run as the arrows grow.
#   gnuplot -e "dir='DIR'; out='FILE.png'" plot.gp
set terminal pngcairo size 1800,520 font "Liberation Sans,11"
set output out
set termoption noenhanced
set datafile separator "\t"
set multiplot layout 1,3

set title "Kakemato tick interval (X server's ShapeNotify times)"
set xlabel "interval (ms)"
set ylabel "ticks"
set style fill solid 0.6 border -1
set boxwidth 0.9
set xrange [50:72]
set arrow 1 from 60, graph 0 to 60, graph 1 nohead dashtype 2 lc rgb "#444444"
# The longest interval allowed.
set arrow 2 from 70, graph 0 to 70, graph 1 nohead dashtype 3 lc rgb "#c0392b"
set key top right
bin(x) = floor(x + 0.5)
plot dir."/intervals-1024x768.txt" using (bin($1)):(1.0) smooth frequency with boxes lc rgb "#c0392b" title "1024 x 768", \
     dir."/intervals-3840x2160.txt" using (bin($1)+0.3):(1.0) smooth frequency with impulses lw 3 lc rgb "#2c3e50" title "3840 x 2160"
unset arrow 1
unset arrow 2

set title "CPU per frame (ms), client + X server"
set xlabel ""
set ylabel "ms per frame"
set xrange [*:*]
set yrange [0:*]
set style data histograms
set style histogram rowstacked
set boxwidth 0.6
set xtics rotate by -20
set bmargin 5
set key top left
# The first row names the columns.
plot dir."/summary.tsv" every ::1 using 2:xtic(stringcolumn(1)) title "client" lc rgb "#2980b9", \
     "" every ::1 using 3 title "X server" lc rgb "#95a5a6"

set title "100-arrow run, 3840 x 768: CPU per tick (µs), mean of the runs; the floor per frame"
set ylabel "µs per tick"
set xlabel "arrows at the top"
plot dir."/arrows.tsv" every ::1 using 2:xtic(stringcolumn(1)) title "client" lc rgb "#2980b9", \
     "" every ::1 using 3 title "X server" lc rgb "#95a5a6"
unset multiplot
