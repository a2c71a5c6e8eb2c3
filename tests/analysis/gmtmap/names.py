import html, re, subprocess
import numpy as np
from PIL import Image
# Each station name as text on the page (Ghostscript's text extraction,
# positions from the top of the page), and how much of the rectangle its
# letters take is dark: letters leave most of it white, a filled box none.
xml = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-dTextFormat=0",
                      "-o", "-", "gmt.ps"], capture_output=True, text=True).stdout
subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r144", "-o", "map.png",
                "gmt.ps"], check=True)
dark = np.asarray(Image.open("map.png").convert("RGB"), dtype=int).sum(axis=2) < 384
for box, size, chars in re.findall(r'<span bbox="([-\d ]+)"[^>]*size="([\d.]+)">(.*?)</span>', xml, re.S):
    text = html.unescape("".join(re.findall(r'c="([^"]*)"', chars))).replace("\u2018", "`")
    if text not in ("ARA0", "AR B1", "A$B`x"):
        continue
    x0, y, x1, _ = (int(v) for v in box.split())
    part = dark[int(2 * (y - 0.7 * float(size))):2 * y, 2 * x0:2 * x1]
    print(text, "in letters" if part.mean() < 0.6 else "in a filled box")
