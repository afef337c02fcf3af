#!/usr/bin/python3
"""Our PNG encoder next to Pillow's save(format="PNG", optimize=True), per bench screen
and per bench screen in grey (grey_*: Pillow saves the same RGB pixels), as ratios
measured in one run. Usage: bench/compare_png.py [path/to/png_bench]
The bench screens are read from QA_BENCH_SCREENS, else from the shared folder beside
the checkout."""
import glob, io, json, os, subprocess, sys, time

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "release", "bench", "png_bench")
screens = os.environ.get("QA_BENCH_SCREENS") or os.path.join(here, "..", "..", "shared", "bench-screens")
screen_files = sorted(glob.glob(os.path.join(screens, "*.png")))
if not screen_files:
    sys.exit(f"bench screens missing: no PNG files in {os.path.abspath(screens)} "
             "(set QA_BENCH_SCREENS); nothing to compare")

out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                     check=True, capture_output=True, text=True,
                     env=dict(os.environ, QA_BENCH_SCREENS=screens)).stdout
ours = {}
for b in json.loads(out)["benchmarks"]:
    ours[b["name"].split("/", 1)[1].split("/")[0]] = (b["png_bytes"], b["real_time"])


def pillow(path, grey, runs=3):
    im = Image.open(path).convert("RGB")
    if grey:
        im = im.convert("L").convert("RGB")
    best, size = float("inf"), 0
    for _ in range(runs):
        buf = io.BytesIO()
        t = time.perf_counter()
        im.save(buf, format="PNG", optimize=True)
        best = min(best, time.perf_counter() - t)
        size = len(buf.getvalue())
    return size, best * 1000


print(f"{'screen':35} {'ours B':>9} {'Pillow B':>9} {'bytes':>6} {'ours ms':>8} {'Pillow ms':>9} {'time':>6}")
for grey in (False, True):
    for path in screen_files:
        name = ("grey_" if grey else "") + os.path.basename(path)
        if name not in ours:
            continue
        pb, pt = pillow(path, grey)
        ob, ot = ours[name]
        print(f"{name:35} {int(ob):9d} {pb:9d} {ob / pb:6.3f} {ot:8.1f} {pt:9.1f} {ot / pt:6.3f}")
