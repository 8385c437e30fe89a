#!/usr/bin/env python3
"""Writes a form of N text fields (default 5,000; 100 to a page) and an XFDF filling each with
"value I": make-form5000.py OUT.pdf OUT.xfdf [N]."""
import sys

def main():
    out_pdf, out_xfdf = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    per = 100
    pages = (n + per - 1) // per
    font = 4
    page_ids = [5 + i for i in range(pages)]
    first_field = 5 + pages
    objs = {}
    kids = {p: [] for p in page_ids}
    for i in range(n):
        num = first_field + i
        page = page_ids[i // per]
        k = i % per
        x, y = 30 + (k % 4) * 140, 760 - (k // 4) * 28
        objs[num] = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f{i:04d}) "
                     f"/Rect [{x} {y} {x + 130} {y + 20}] /P {page} 0 R /F 4 /DA (/Helv 10 Tf 0 g) >>")
        kids[page].append(num)
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
    objs[2] = ("<< /Type /Pages /Kids [" + " ".join(f"{p} 0 R" for p in page_ids) +
               f"] /Count {pages} >>")
    objs[3] = ("<< /Fields [" + " ".join(f"{first_field + i} 0 R" for i in range(n)) +
               f"] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv {font} 0 R >> >> /NeedAppearances true >>")
    objs[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    for p in page_ids:
        objs[p] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [" +
                   " ".join(f"{a} 0 R" for a in kids[p]) + "] >>")
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    top = max(objs)
    for i in range(1, top + 1):
        offsets[i] = len(out)
        out += f"{i} 0 obj\n{objs[i]}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {top + 1}\n0000000000 65535 f \n".encode()
    for i in range(1, top + 1):
        out += f"{offsets[i]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {top + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(out_pdf, "wb") as f:
        f.write(out)
    with open(out_xfdf, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/"><fields>\n')
        for i in range(n):
            f.write(f'<field name="f{i:04d}"><value>value {i}</value></field>\n')
        f.write("</fields></xfdf>\n")

main()
