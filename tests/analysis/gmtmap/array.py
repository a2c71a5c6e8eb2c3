"""A GMTMAP map of an array, read back from gmt.csh and gmt.ps in the
current directory: prints one line for the projection named by the first
argument.

- Where the script puts each station of stations.txt (name, latitude,
  longitude as given to the headers): GeodSolve's distance from the
  header's position, a float as the header holds it, at most 1 m.
- GMT's mapproject, with the -J and -R of the script's coast line, places
  every station at least half a triangle inside the map, and the map's
  size in inches.
- Ghostscript's text extraction finds each station's name on the page
  within the map's frame (the map's lower left corner lies -X inches
  right of and 1 inch above the page's).
- Ghostscript's bounding box of the page shifted well inside a far
  larger one (nothing is cut off) lies within the page gmt.ps asks for.
"""
import html
import re
import struct
import subprocess
import sys

case = sys.argv[1]
script = open("gmt.csh").read()
ps = open("gmt.ps", "rb").read().decode("latin-1")


def header(v):
    return struct.unpack("f", struct.pack("f", float(v)))[0]


stations = [line.split() for line in open("stations.txt") if line.strip()]
coast = next(l for l in script.splitlines() if l.startswith("pscoast"))
J = re.search(r" (-J\S+)", coast).group(1)
R = re.search(r" (-R\S+)", coast).group(1)
R = R[:-1] + "+r" if R.endswith("r") else R
left = float(re.search(r" -X(\S+)", coast).group(1))
half = 0.05 if "-St.1 " in script else 0.125

# The station block: longitude latitude per line.
block = script.split("#Add station locations.")[1].split("\neof")[0].splitlines()[3:]
written = [tuple(float(v) for v in l.split()) for l in block]
pairs = "".join("%r %r %r %r\n" % (header(lat), header(lon), wlat, wlon)
                for (_, lat, lon), (wlon, wlat) in zip(stations, written))
dist = [float(l.split()[2]) for l in subprocess.run(["GeodSolve", "-i"], input=pairs, capture_output=True,
                                                     text=True, check=True).stdout.splitlines()]
near = len(written) == len(stations) and all(d <= 1.0 for d in dist)


def gmt(*args, data=""):
    return subprocess.run(["gmt", *args, "--PROJ_LENGTH_UNIT=inch"], input=data, capture_output=True, text=True,
                          check=True).stdout


width, height = (float(v) for v in gmt("mapproject", J, R, "-W").split())
places = "".join("%s %s\n" % (lon, lat) for _, lat, lon in stations)
xy = [tuple(float(v) for v in l.split()[:2]) for l in gmt("mapproject", J, R, data=places).splitlines()]
inside = [half <= x <= width - half and half <= y <= height - half for x, y in xy]

pagew, pageh = (int(v) for v in re.search(r"/PageSize \[(\d+) (\d+)\]", ps).groups())
xml = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-dTextFormat=0", "-o", "-",
                      "gmt.ps"], capture_output=True, text=True).stdout
x0, x1 = 72 * left, 72 * (left + width)
top, bottom = pageh - 72 * (1 + height), pageh - 72
labels = 0
for box, size, chars in re.findall(r'<span bbox="([-\d ]+)"[^>]*size="([\d.]+)">(.*?)</span>', xml, re.S):
    text = html.unescape("".join(re.findall(r'c="([^"]*)"', chars)))
    if text in [s[0] for s in stations]:
        a, y, b, _ = (int(v) for v in box.split())
        labels += x0 <= a and b <= x1 and y <= bottom and y - 0.75 * float(size) >= top

shift = 1000
bbox = subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", "-dDEVICEWIDTHPOINTS=5000",
                       "-dDEVICEHEIGHTPOINTS=5000", "-dFIXEDMEDIA", "-c",
                       "<</PageOffset [%d %d]>> setpagedevice" % (shift, shift), "-f", "gmt.ps"],
                      capture_output=True, text=True).stderr
bx0, by0, bx1, by1 = (int(v) - shift for v in re.search(r"%%BoundingBox: (\S+) (\S+) (\S+) (\S+)", bbox).groups())
onpage = bx0 >= 0 and by0 >= 0 and bx1 <= pagew and by1 <= pageh

print("%s: %s, %d of %d stations and %d labels inside the map, %s" % (
    case, "every station within 1 m" if near else "stations off by %s m" % ["%.1f" % d for d in dist],
    sum(inside), len(stations), labels, "on the page" if onpage else "beyond the page: %d %d %d %d" % (bx0, by0, bx1, by1)))
