#!/usr/bin/env python3
"""Turns a manual written in a small plain-text markup into a PDF file.

Usage: make-manual-pdf.py SOURCE.manual OUTPUT.pdf

The markup, one construct per line:
  # Title            the manual's title (first page)
  ## Heading         a chapter; it starts on a new page when less than a quarter is left
  ### Heading        a section
  - item             a list item; following indented lines continue it
      code           a line indented by four blanks or more is shown as it stands
  text               lines of text up to a blank line make a paragraph

The PDF is A4 with the standard Courier fonts (monospaced, so lines are broken exactly
without font metrics), WinAnsi-encoded, one page footer with the title and page number.
It is written by this script alone; nothing else is needed to build it.
"""

import sys
import zlib

PAGE_W, PAGE_H = 595, 842
MARGIN_L, MARGIN_R, MARGIN_T, MARGIN_B = 62, 56, 64, 64
CHAR_W = 0.6  # Courier's advance, in font sizes

STYLES = {
    "title": ("F2", 18, 30),
    "h2": ("F2", 14, 24),
    "h3": ("F2", 11.5, 19),
    "body": ("F1", 10, 13.5),
    "code": ("F1", 9.5, 12.5),
}


def pdf_string(text):
    data = text.encode("cp1252", errors="replace")
    out = bytearray()
    for b in data:
        if b in (0x28, 0x29, 0x5C):
            out += b"\\" + bytes([b])
        elif b < 32 or b > 126:
            out += b"\\%03o" % b
        else:
            out.append(b)
    return b"(" + bytes(out) + b")"


def wrap(text, width_chars, first_prefix="", next_prefix=""):
    words = text.split()
    lines, line = [], first_prefix
    prefix_len = len(first_prefix)
    for word in words:
        candidate = (line + " " + word) if len(line) > prefix_len else line + word
        if len(candidate) > width_chars and len(line) > prefix_len:
            lines.append(line)
            line = next_prefix + word
            prefix_len = len(next_prefix)
        else:
            line = candidate
    if len(line) > prefix_len or not lines:
        lines.append(line)
    return lines


def parse(source):
    """Blocks: (kind, text)."""
    blocks, para, item = [], [], None

    def flush():
        nonlocal para, item
        if para:
            blocks.append(("p", " ".join(para)))
            para = []
        if item is not None:
            blocks.append(("li", " ".join(item)))
            item = None

    for raw in source.splitlines():
        line = raw.rstrip()
        if not line:
            flush()
            continue
        if item is not None and line.startswith("  ") and not line.startswith("    "):
            item.append(line.strip())
            continue
        if line.startswith("    "):
            flush()
            blocks.append(("code", line[4:]))
            continue
        if line.startswith("### "):
            flush()
            blocks.append(("h3", line[4:]))
        elif line.startswith("## "):
            flush()
            blocks.append(("h2", line[3:]))
        elif line.startswith("# "):
            flush()
            blocks.append(("title", line[2:]))
        elif line.startswith("- "):
            flush()
            item = [line[2:]]
        else:
            if item is not None:
                flush()
            para.append(line.strip())
    flush()
    return blocks


class Pages:
    def __init__(self, title):
        self.title = title
        self.pages = []
        self.new_page()

    def new_page(self):
        self.ops = []
        self.pages.append(self.ops)
        self.y = PAGE_H - MARGIN_T

    def room(self):
        return self.y - MARGIN_B

    def line(self, style, text, indent=0.0):
        font, size, lead = STYLES[style]
        if self.room() < lead:
            self.new_page()
        self.y -= lead
        self.ops.append(b"BT /%s %.1f Tf %.2f %.2f Td %s Tj ET" %
                        (font.encode(), size, MARGIN_L + indent, self.y, pdf_string(text)))

    def space(self, points):
        self.y -= points

    def footers(self):
        count = len(self.pages)
        for number, ops in enumerate(self.pages, 1):
            text = "%s - %d/%d" % (self.title, number, count)
            x = PAGE_W - MARGIN_R - len(text) * 8 * CHAR_W
            ops.append(b"BT /F1 8 Tf %.2f %.2f Td %s Tj ET" % (x, MARGIN_B / 2, pdf_string(text)))


def layout(blocks):
    title = next((text for kind, text in blocks if kind == "title"), "Manual")
    pages = Pages(title)
    width = PAGE_W - MARGIN_L - MARGIN_R
    previous = None
    for kind, text in blocks:
        if previous == "code" and kind != "code":
            pages.space(5)
        if kind == "title":
            pages.space(40)
            for line in wrap(text, int(width / (18 * CHAR_W))):
                pages.line("title", line)
            pages.space(10)
        elif kind in ("h2", "h3"):
            if kind == "h2" and pages.room() < (PAGE_H - MARGIN_T - MARGIN_B) / 4:
                pages.new_page()
            elif kind == "h3" and pages.room() < 80:
                pages.new_page()
            pages.space(10 if kind == "h2" else 6)
            size = STYLES[kind][1]
            for line in wrap(text, int(width / (size * CHAR_W))):
                pages.line(kind, line)
            pages.space(3)
        elif kind == "p":
            for line in wrap(text, int(width / (10 * CHAR_W))):
                pages.line("body", line)
            pages.space(6)
        elif kind == "li":
            for line in wrap(text, int(width / (10 * CHAR_W)) - 3, "-  ", "   "):
                pages.line("body", line, 10)
            pages.space(2)
        elif kind == "code":
            if previous != "code":
                pages.space(2)
            pages.line("code", text, 18)
        previous = kind
    pages.footers()
    return pages


def write_pdf(pages, path):
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    fonts = {
        "F1": add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"),
        "F2": add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>"),
    }
    resources = b"<< /Font << %s >> >>" % b" ".join(b"/%s %d 0 R" % (k.encode(), v) for k, v in fonts.items())
    kids = []
    for ops in pages.pages:
        data = zlib.compress(b"\n".join(ops), 9)
        stream = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R >>" %
                        (tree, PAGE_W, PAGE_H, resources, stream)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    info = add(b"<< /Title %s /Producer (Corvanto2 manual maker) >>" % pdf_string(pages.title))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        blocks = parse(f.read())
    write_pdf(layout(blocks), sys.argv[2])


if __name__ == "__main__":
    main()
