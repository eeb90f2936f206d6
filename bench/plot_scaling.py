#!/usr/bin/env python3
"""plot_scaling.py CSV SVG: wall and CPU seconds against input size, one line per program.

Reads the rows bench/scaling.sh writes (mb,program,command,wall_s,cpu_s,peak_kb) and draws
an SVG with log-scaled axes (sizes grow tenfold), using nothing beyond the standard library.
"""
import csv
import math
import sys

WIDTH, HEIGHT = 640, 420
LEFT, RIGHT, TOP, BOTTOM = 70, 170, 30, 50
COLOURS = {"ours": "#1f77b4", "gnu": "#d62728"}
LABELS = {"ours": "ours -y1024", "gnu": "GNU -S 1M --parallel=1"}


def read_rows(path):
    series = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            series.setdefault(row["program"], []).append(
                (float(row["mb"]), float(row["wall_s"]), float(row["cpu_s"])))
    for points in series.values():
        points.sort()
    return series


def log_scale(low, high, start, end):
    low, high = math.log10(low), math.log10(high)
    span = high - low or 1.0
    return lambda v: start + (math.log10(v) - low) / span * (end - start)


def decades(low, high):
    first, last = math.floor(math.log10(low)), math.ceil(math.log10(high))
    return [10.0 ** e for e in range(first, last + 1)]


def tick_text(v):
    return "%g" % v


def plot(series, out):
    sizes = [p[0] for pts in series.values() for p in pts]
    times = [max(t, 0.01) for pts in series.values() for p in pts for t in p[1:]]
    x_ticks = decades(min(sizes), max(sizes))
    y_ticks = decades(min(times), max(times))
    x = log_scale(x_ticks[0], x_ticks[-1], LEFT, WIDTH - RIGHT)
    y = log_scale(y_ticks[0], y_ticks[-1], HEIGHT - BOTTOM, TOP)
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'font-family="sans-serif" font-size="12">' % (WIDTH, HEIGHT),
        '<rect width="100%" height="100%" fill="white"/>',
    ]
    for v in x_ticks:
        parts.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>'
                     % (x(v), TOP, x(v), HEIGHT - BOTTOM))
        parts.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>'
                     % (x(v), HEIGHT - BOTTOM + 16, tick_text(v)))
    for v in y_ticks:
        parts.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>'
                     % (LEFT, y(v), WIDTH - RIGHT, y(v)))
        parts.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>'
                     % (LEFT - 6, y(v) + 4, tick_text(v)))
    parts.append('<text x="%d" y="%d" text-anchor="middle">input MB (log)</text>'
                 % ((LEFT + WIDTH - RIGHT) // 2, HEIGHT - 12))
    parts.append('<text x="%d" y="%d" text-anchor="middle">seconds (log)</text>'
                 % (LEFT, TOP - 12))
    legend_y = TOP + 10
    for program, points in sorted(series.items()):
        colour = COLOURS.get(program, "black")
        label = LABELS.get(program, program)
        for column, dash, kind in ((1, "", "wall"), (2, ' stroke-dasharray="5 4"', "cpu")):
            coords = " ".join("%.1f,%.1f" % (x(p[0]), y(max(p[column], 0.01))) for p in points)
            parts.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"%s/>'
                         % (coords, colour, dash))
            for p in points:
                parts.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>'
                             % (x(p[0]), y(max(p[column], 0.01)), colour))
            parts.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                         % (WIDTH - RIGHT + 10, legend_y, WIDTH - RIGHT + 34, legend_y,
                            colour, dash))
            parts.append('<text x="%d" y="%d">%s %s</text>'
                         % (WIDTH - RIGHT + 40, legend_y + 4, label.split(" ")[0], kind))
            legend_y += 18
    parts.append("</svg>")
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")


def main():
    plot(read_rows(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()
