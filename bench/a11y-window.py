#!/usr/bin/env python3
"""The accessibility check and the alternate-text editor in the real window, while the window logs
every pass (QUORVANT_LOG="warn,quorvant_toolkit::frame=debug"): "Start Checking" is pressed in
the check-options dialog and the notice awaited, then `a11y.alt_text` is run and the editor's
first figure awaited. For each: the time from the command to its answer in the window and the
longest pass drawn meanwhile, in ms.

    bench/a11y-window.py BUILD_DIR FILE   (run under Xvfb: DISPLAY must be set)
"""
import datetime, json, os, re, shutil, subprocess, sys, tempfile, time

build, source = sys.argv[1], sys.argv[2]
qv = os.path.join(build, "apps/quorvant/quorvant")
cli = os.path.join(build, "apps/quorvant-cli/quorvant-cli")


def ui(control, *args):
    r = subprocess.run([cli, "ui", "--control", control, *args], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("ui %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


def state(control):
    return json.loads(ui(control, "state"))


def until(control, done, limit=300):
    end = time.time() + limit
    while time.time() < end:
        s = state(control)
        if done(s):
            return time.time()
        time.sleep(0.02)
    raise RuntimeError("timed out; last state %s" % json.dumps(s)[:400])


stamp = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z .* pass \d+ took ([0-9.]+) ms")


def longest_pass(log, start, end):
    longest = 0.0
    for line in open(log, encoding="utf-8", errors="replace"):
        m = stamp.match(line)
        if not m:
            continue
        t = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%f")
        t = t.replace(tzinfo=datetime.timezone.utc).timestamp()
        if start <= t <= end:
            longest = max(longest, float(m.group(2)))
    return longest


work = tempfile.mkdtemp()
os.chmod(work, 0o700)
pdf = os.path.join(work, os.path.basename(source))
shutil.copyfile(source, pdf)
control = os.path.join(work, "control.json")
log = os.path.join(work, "frames.log")
env = dict(os.environ, QUORVANT_LOG="warn,quorvant_toolkit::frame=debug", HOME=os.path.join(work, "home"))
with open(log, "w") as err:
    p = subprocess.Popen([qv, "--control", control, pdf], stdout=subprocess.DEVNULL, stderr=err, env=env)
try:
    for _ in range(600):
        try:
            a = state(control)["active"]
            if a and a.get("pages_on_screen") and a["raster_memory"]["pending_requests"] == 0:
                break
        except Exception:
            pass
        time.sleep(0.1)
    time.sleep(1.0)

    ui(control, "command", "a11y.check")
    until(control, lambda s: s["dialog"] == "AccessibilityOptions")
    time.sleep(0.5)
    start = time.time()
    ui(control, "click", "--label", "Start Checking")
    done = until(control, lambda s: s["toast"] and s["toast"]["text"].startswith("The checker found"))
    notice = state(control)["toast"]["text"]
    time.sleep(0.3)
    print("check: command_to_notice_ms=%.0f longest_pass_ms=%.1f notice=%r"
          % ((done - start) * 1000, longest_pass(log, start, done + 0.3), notice))

    time.sleep(0.5)
    start = time.time()
    ui(control, "command", "a11y.alt_text")
    until(control, lambda s: s["dialog"] == "AltText")
    end = time.time() + 300
    shown = []
    while not shown and time.time() < end:
        for text in ("Figure 1 of", "This document has no tagged figures."):
            found = json.loads(ui(control, "inspect", "--query", text))["widgets"]
            shown += [n["label"] for n in found if n.get("label", "").startswith(text)]
        if not shown:
            time.sleep(0.02)
    done = time.time()
    time.sleep(0.3)
    print("alt text: command_to_editor_ms=%.0f longest_pass_ms=%.1f editor=%r"
          % ((done - start) * 1000, longest_pass(log, start, done + 0.3), shown[:1]))
    ui(control, "quit")
    p.wait(timeout=30)
finally:
    if p.poll() is None:
        p.kill()
    shutil.rmtree(work, ignore_errors=True)
