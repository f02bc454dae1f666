# Writes, for each "r,g,b" argument after the output path, one line with
# Python's colorsys answers: "h s v" of the colour, then the red, green and
# blue of hsv_to_rgb(h, 255 / 256, 1) and of hsv_to_rgb(h, 0.5, 0.25).
import colorsys
import sys

with open(sys.argv[1], "w") as out:
    for arg in sys.argv[2:]:
        r, g, b = (float(x) for x in arg.split(","))
        h, s, v = colorsys.rgb_to_hsv(r, g, b)
        full = colorsys.hsv_to_rgb(h, 255.0 / 256.0, 1.0)
        part = colorsys.hsv_to_rgb(h, 0.5, 0.25)
        out.write(" ".join("%.9f" % x for x in (h, s, v) + full + part) + "\n")
