#!/bin/csh -f
#
#
pscoast -K -X0.75 -Y1.0 -P -JM5.6 -R5.400/12.600/42.550/47.950 -Ba2.000f2.000/a1.000f1.000 -N1 -N2 -W -Dl -A39 -G250/250/200 -Lfx2.800/-0.550/45.250/100.000 > gmt.ps 
#Add station location labels.  Input are longitude, latitude, and name.
#
pstext -K -O -D.15 -JM5.6 -R -N -St.25 -G0/0/0 <<eof >> gmt.ps 
7.000 46.000  10 0 0 BL  STA1     
9.000 47.500  10 0 0 BL  STA2     
8.000 45.000  10 0 0 BL  STA3     
eof
#Add station locations.  Input are longitude latitude.
#
psxy -K -O -JM5.6 -R -St.25 -G0/0/0 <<eof >> gmt.ps 
7.000 46.000 
9.000 47.500 
8.000 45.000 
eof
#Draw a great circle path along the back azimuth.
#Input are longitude latitude azimuth size in inches.
#
psxy -K -O -JM5.6 -R -SV0.025/.2/.2 -G125 <<eof >> gmt.ps 
7.000 46.000 44.49     1 
eof
#Draw a line from reference station to event.
psxy -K -O -JM5.6 -R <<eof >> gmt.ps 
7.000 46.000 
10.000 44.000 
eof
#Add Title.
#
pstext -K -O -Jx1 -R0/1/0/1 -N <<eof >> gmt.ps 
2.800 6.423 18 0 5 2 Alps 
eof
#Add Legend for size, magnitude, residuals.
#
psxy -K -O -Jx1 -R0/1/0/1 -N -Sc -W10/0/0/0 <<eof >> gmt.ps 
6.300 2.100 0.100 
6.300 2.700 0.500 
eof
pstext -K -O -Jx1 -R0/1/0/1 -N <<eof >> gmt.ps 
6.650 2.100 14 0 5 5 -1.500 
6.650 2.700 14 0 5 5 4.500 
eof
#Add event locations.
#Input are longitude latitude.
#
psxy -O -JM5.6 -R5.400/12.600/42.550/47.950 -Sc -W10/0/0/0 <<eof >> gmt.ps 
10.000 44.000 0.333 
12.000 45.500 0.100 
6.000 43.000 0.500 
eof
