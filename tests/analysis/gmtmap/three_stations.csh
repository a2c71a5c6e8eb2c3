#!/bin/csh -f
#
#
pscoast -K -X0.75 -Y1.0 -P -JM4.7 -R21.020/34.780/60.140/70.460 -Ba3.000f3.000/a3.000f3.000 -N1 -N2 -W -Dl -A142 -G250/250/200 -Lf25.561/61.791/65.300/300.000 > gmt.ps 
#Add station location labels.  Input are longitude, latitude, and name.
#
pstext -K -O -D.15 -JM4.7 -R -St.25 -G0/0/0 <<eof >> gmt.ps 
25.510 69.530  10 0 0 BL  ARA0     
25.700 69.600  10 0 0 BL  AR B1    
25.300 69.400  10 0 0 BL  A\$B\`x    
eof
#Add station locations.  Input are longitude latitude.
#
psxy -K -O -JM4.7 -R -St.25 -G0/0/0 <<eof >> gmt.ps 
25.510 69.530 
25.700 69.600 
25.300 69.400 
eof
#Draw a great circle path along the back azimuth.
#Input are longitude latitude azimuth size in inches.
#
psxy -K -O -JM4.7 -R -SV0.025/.2/.2 -G125 <<eof >> gmt.ps 
25.510 69.530 44.49     1 
eof
#Draw a line from reference station to event.
psxy -K -O -JM4.7 -R <<eof >> gmt.ps 
25.510 69.530 
30.500 61.000 
eof
#Add Title.
#
pstext -K -O -JM4.7 -R -N <<eof >> gmt.ps 
27.900 71.389 18 0 5 2 A \$HOME and \`date\` test 
eof
#Add event locations.
#Input are longitude latitude.
#
psxy -O -JM4.7 -R -Sc.25 -W10/0/0/0 <<eof >> gmt.ps 
30.500 61.000 
eof
