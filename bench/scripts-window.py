#!/usr/bin/env python3
"""Hostile form scripts in the real window: for each case a generated form whose field A runs
the script (as its keystroke, validate or format action, or as a document-level script; or B
runs it as its calculation) and the value "1" typed into A and committed with Tab; or a push
button Go runs it when clicked (its deadline is 5 s), while `quorvant-cli ui state` is asked every
50 ms. One line per case: the longest answer of `ui state` while the scripts ran, how long
until the fill was taken in, whether the notice "This form's scripts are turned off..." came,
and whether a second fill (into B) was taken in at once, running no script.

    bench/scripts-window.py BUILD_DIR        (run under Xvfb: DISPLAY must be set)
"""
import json, os, subprocess, sys, tempfile, threading, time

build = sys.argv[1]
qv = os.path.join(build, "apps/quorvant/quorvant")
cli = os.path.join(build, "apps/quorvant-cli/quorvant-cli")

CASES = [
    ("regexp", "for (;;) { try { /(a+)+b/.exec('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); } catch (e) {} }"),
    ("indexOf", "var s = 'x'.repeat(20000000); for (;;) { try { s.indexOf('x'.repeat(4096) + 'y'); } catch (e) {} }"),
    ("toUpperCase", "var s = 'x'.repeat(50000000); for (;;) { try { s.toUpperCase(); } catch (e) {} }"),
    ("Uint8Array.set", "var a = new Uint8Array(100000000), b = new Uint8Array(100000000); for (;;) { try { a.set(b); } catch (e) {} }"),
    ("while(true)", "while (true) {}"),
    ("recursion", "function f() { try { f(); } catch (e) { f(); } } f()"),
    ("eval", "for (;;) { try { eval('1'); } catch (e) {} }"),
    ("doubling", "var s = 'x'; for (;;) { try { s += s; } catch (e) {} }"),
]
PLACES = os.environ.get("QV_PLACES", "K V F C doc button").split()


def pdf_string(s):
    return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def make_pdf(path, script, place):
    # Document-level scripts run before each field script: A has a plain one then. A
    # calculation is B's, recalculated after the fill of A.
    field_script = "event.rc = true;" if place == "doc" else script
    aa = " /AA << /%s << /S /JavaScript /JS %s >> >>" % ("K" if place == "doc" else place, pdf_string(field_script))
    aa_b = ""
    co = ""
    if place == "C":
        aa, aa_b, co = "", aa, " /CO [5 0 R]"
    if place == "button":
        aa = ""
    names = " /Names << /JavaScript << /Names [(hostile) 8 0 R] >> >>" if place == "doc" else ""
    objs = [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R]%s /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>%s >>" % (co, names),
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (A) /TU (A) /Rect [100 700 300 720] /P 3 0 R /F 4%s >>" % aa,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (B) /TU (B) /Rect [100 650 300 670] /P 3 0 R /F 4%s >>" % aa_b,
        "<< >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /S /JavaScript /JS %s >>" % pdf_string(script),
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Go) /TU (Go) /Rect [100 600 200 620] /P 3 0 R /F 4 /MK << /CA (Go) >> /A 8 0 R >>",
    ]
    if place == "button":
        objs[0] = objs[0].replace("/Fields [4 0 R 5 0 R]", "/Fields [4 0 R 5 0 R 9 0 R]")
        objs[2] = objs[2].replace("/Annots [4 0 R 5 0 R]", "/Annots [4 0 R 5 0 R 9 0 R]")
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


def ui(control, *args, check=True):
    r = subprocess.run([cli, "ui", "--control", control, *args], capture_output=True, text=True, timeout=60)
    if check and r.returncode != 0:
        raise RuntimeError("ui %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


def state(control):
    return json.loads(ui(control, "state"))


def field_node(control, name):
    nodes = json.loads(ui(control, "inspect", "--query", name))["widgets"]
    picks = [n for n in nodes if n.get("label") == name] or [n for n in nodes if n.get("label", "").startswith(name)]
    if not picks:
        raise RuntimeError("no node " + name + ": " + json.dumps(nodes)[:400])
    return picks[0]


def centre(n):
    r = n["rect"]
    return (r[0] + r[2]) / 2, (r[1] + r[3]) / 2


def value_of(control, name):
    s = state(control)
    return json.dumps(s)  # the caller looks for the value in the state's text


def run_case(work, name, script, place):
    pdf = os.path.join(work, "form-%s-%s.pdf" % (name.replace("(", "").replace(")", ""), place))
    make_pdf(pdf, script, place)
    control = os.path.join(work, "control.json")
    if os.path.exists(control):
        os.remove(control)
    p = subprocess.Popen([qv, "--control", control, pdf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(600):
            try:
                a = state(control)["active"]
                if a and a.get("pages_on_screen"):
                    break
            except Exception:
                pass
            time.sleep(0.1)
        if place != "button":
            x, y = centre(field_node(control, "A"))
            ui(control, "click", str(x), str(y))
            ui(control, "type", "1")
        samples = []
        stop = threading.Event()

        def sampler():
            while not stop.is_set():
                t0 = time.monotonic()
                try:
                    s = state(control)
                    ok = True
                except Exception:
                    s, ok = None, False
                samples.append((time.monotonic() - t0, s, ok))
                time.sleep(max(0.0, 0.05 - (time.monotonic() - t0)))

        th = threading.Thread(target=sampler)
        th.start()
        start = time.monotonic()
        if place == "button":
            x, y = centre(field_node(control, "Go"))
            ui(control, "click", str(x), str(y))
        else:
            ui(control, "key", "Tab")
        taken = None
        notice = False
        while time.monotonic() - start < 30:
            if samples and samples[-1][1]:
                s = samples[-1][1]
                text = json.dumps(s)
                if "turned off" in text:
                    notice = True
                if s.get("progress") is None and (notice or time.monotonic() - start > (6 if place == "button" else 1)):
                    taken = time.monotonic() - start
                    break
            time.sleep(0.05)
        stop.set()
        th.join()
        worst = max(t for t, _, _ in samples) * 1000 if samples else float("nan")
        failed = sum(1 for _, _, ok in samples if not ok)
        # The second fill: into B, with the scripts off.
        x, y = centre(field_node(control, "B"))
        ui(control, "click", str(x), str(y))
        ui(control, "type", "2")
        t0 = time.monotonic()
        ui(control, "key", "Tab")
        second = (time.monotonic() - t0) * 1000
        print("%s\t%s\tworst_state_ms=%.0f\tfailed_states=%d\tsamples=%d\ttaken_s=%s\tnotice=%s\tsecond_fill_ms=%.0f"
              % (name, place, worst, failed, len(samples), "%.2f" % taken if taken else "none", notice, second), flush=True)
    finally:
        try:
            ui(control, "quit", check=False)
        except Exception:
            pass
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()


work = tempfile.mkdtemp()
os.chmod(work, 0o700)
only = sys.argv[2:]  # optional case names
for name, script in CASES:
    if only and name not in only:
        continue
    for place in PLACES:
        run_case(work, name, script, place)
