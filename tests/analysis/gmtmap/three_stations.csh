#!/bin/csh -f
#
#
pscoast -K -X0.75 -Y1.0 -P -JM5.6 -R8.538/45.262/60.070/71.230 -Ba10.000f10.000/a3.000f3.000 -N1 -N2 -W -Dl -A410 -G250/250/200 -Lfx2.800/-0.550/65.650/300.000 > gmt.ps 
#Add station location labels.  Input are longitude, latitude, and name.
#
pstext -K -O -D.15 -JM5.6 -R -N -St.25 -G0/0/0 <<eof >> gmt.ps 
25.510 69.530  10 0 0 BL  ARA0     
27.700 70.300  10 0 0 BL  AR B1    
23.300 68.800  10 0 0 BL  A\$B\`x    
eof
#Add station locations.  Input are longitude latitude.
#
psxy -K -O -JM5.6 -R -St.25 -G0/0/0 <<eof >> gmt.ps 
25.510 69.530 
27.700 70.300 
23.300 68.800 
eof
#Draw a great circle path along the back azimuth.
#Input are longitude latitude azimuth size in inches.
#
psxy -K -O -JM5.6 -R -SV0.025/.2/.2 -G125 <<eof >> gmt.ps 
25.510 69.530 44.49     1 
eof
#Draw a line from reference station to event.
psxy -K -O -JM5.6 -R <<eof >> gmt.ps 
25.510 69.530 
30.500 61.000 
eof
#Add Title.
#
pstext -K -O -Jx1 -R0/1/0/1 -N <<eof >> gmt.ps 
2.800 4.650 18 0 5 2 A \$HOME and \`date\` test 
eof
#Add event locations.
#Input are longitude latitude.
#
psxy -O -JM5.6 -R8.538/45.262/60.070/71.230 -Sc.25 -W10/0/0/0 <<eof >> gmt.ps 
30.500 61.000 
eof
