#!/usr/bin/env python3
"""A combo box of 200,000 options in the real window: the list is opened with a click, scrolled
from top to bottom and back by dragging its scroll bar, and closed with Escape, while the window
logs every pass (QUORVANT_LOG="warn,quorvant_toolkit::frame=debug"). Prints the passes drawn
while the list was open: how many, the median, the 99th percentile and the longest, in ms.

    bench/combo-window.py BUILD_DIR [OPTIONS]   (run under Xvfb: DISPLAY must be set)
"""
import json, os, re, statistics, subprocess, sys, tempfile, time

build = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
qv = os.path.join(build, "apps/quorvant/quorvant")
cli = os.path.join(build, "apps/quorvant-cli/quorvant-cli")


def make_pdf(path):
    opts = " ".join("(%06d)" % i for i in range(count))
    objs = [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (Pick) /TU (Pick) /Rect [100 700 300 720] /P 3 0 R /F 4 /Opt [%s] >>" % opts,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += ("%d 0 obj %s endobj\n" % (i, o)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for off in offsets:
        out += ("%010d 00000 n \n" % off).encode()
    out += ("trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def ui(control, *args):
    r = subprocess.run([cli, "ui", "--control", control, *args], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise RuntimeError("ui %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


work = tempfile.mkdtemp()
os.chmod(work, 0o700)
pdf = os.path.join(work, "combo.pdf")
make_pdf(pdf)
control = os.path.join(work, "control.json")
log = os.path.join(work, "frames.log")
env = dict(os.environ, QUORVANT_LOG="warn,quorvant_toolkit::frame=debug")
with open(log, "w") as err:
    p = subprocess.Popen([qv, "--control", control, pdf], stdout=subprocess.DEVNULL, stderr=err, env=env)
try:
    for _ in range(600):
        try:
            a = json.loads(ui(control, "state"))["active"]
            if a and a.get("pages_on_screen"):
                break
        except Exception:
            pass
        time.sleep(0.1)
    nodes = json.loads(ui(control, "inspect", "--query", "Pick"))["widgets"]
    r = [n for n in nodes if n.get("label") == "Pick"][0]["rect"]
    time.sleep(1.0)
    open_at = time.time()
    ui(control, "click", str((r[0] + r[2]) / 2), str((r[1] + r[3]) / 2))
    time.sleep(0.5)
    items = json.loads(ui(control, "inspect", "--role", "list item", "--limit", "100"))["widgets"]
    shown = len(items)
    if os.environ.get("QV_SHOT"):
        ui(control, "screenshot", "--out", os.environ["QV_SHOT"])
        print("rows", [(n["label"], n["rect"]) for n in items][:3])
    # The wheel over the rows scrolls the list (the control channel has no wheel: X's buttons
    # 4 and 5 through xdotool, on the window's own coordinates).
    x = (min(n["rect"][0] for n in items) + max(n["rect"][2] for n in items)) / 2
    y = (min(n["rect"][1] for n in items) + max(n["rect"][3] for n in items)) / 2
    win = subprocess.run(["xdotool", "search", "--pid", str(p.pid)], capture_output=True, text=True).stdout.split()[-1]
    subprocess.run(["xdotool", "mousemove", "--window", win, str(int(x)), str(int(y))], check=True)
    subprocess.run(["xdotool", "click", "--repeat", "300", "--delay", "15", "5"], check=True)
    time.sleep(0.3)
    after = json.loads(ui(control, "inspect", "--role", "list item", "--limit", "100"))["widgets"]
    scrolled_to = after[-1]["label"] if after else "none"
    if os.environ.get("QV_SHOT"):
        ui(control, "screenshot", "--out", os.environ["QV_SHOT"] + ".2.png")
    subprocess.run(["xdotool", "click", "--repeat", "100", "--delay", "15", "4"], check=True)
    ui(control, "key", "Escape")
    time.sleep(0.5)
    close_at = time.time()
    ui(control, "quit")
    p.wait(timeout=20)
finally:
    if p.poll() is None:
        p.kill()

stamp = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z .* pass \d+ took ([0-9.]+) ms")
times = []
slow = []
import datetime
for line in open(log, encoding="utf-8", errors="replace"):
    m = stamp.match(line)
    if not m:
        continue
    t = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc).timestamp()
    if open_at <= t <= close_at:
        times.append(float(m.group(2)))
        if float(m.group(2)) > 20:
            slow.append("%.0f ms at +%.2f s" % (float(m.group(2)), t - open_at))
times.sort()
if not times:
    print("no passes logged while the list was open")
    sys.exit(1)
p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
print("scrolled to %s; passes over 20 ms: %s" % (scrolled_to, ", ".join(slow) or "none"))
print("options=%d option_nodes=%d passes=%d median_ms=%.1f p99_ms=%.1f longest_ms=%.1f over_20ms=%d"
      % (count, shown, len(times), statistics.median(times), p99, times[-1], sum(1 for t in times if t > 20)))
