#!/usr/bin/env python3
"""A manual page as a web page, from groff's terminal output (groff -man -Tutf8 -P-c).

groff marks bold as a character, a backspace and the character again, and italics as an
underscore, a backspace and the character. This keeps the page's own layout in preformatted
blocks, one per section under its heading, with bold and italics as <b> and <i>, the running
header and footer left out, and every character beyond ASCII as a character reference, so that
the page reads the same in any browser whatever it takes the file's encoding to be.

Usage: man_to_html.py TITLE < page.txt > page.html
"""
import html
import sys


def styled_cells(line):
    """The line's characters, each with its style: '' plain, 'b' bold, 'i' italic."""
    cells = []
    for char in line:
        if char == "\b" and cells:
            cells[-1] = (cells[-1][0], "pending")
            continue
        if cells and cells[-1][1] == "pending":
            previous = cells.pop()[0]
            cells.append((char, "i" if previous == "_" and char != "_" else "b"))
            continue
        cells.append((char, ""))
    return [(char, "" if style == "pending" else style) for char, style in cells]


def escaped(text):
    return "".join(c if ord(c) < 128 else "&#x%X;" % ord(c) for c in html.escape(text, False))


def line_html(cells):
    out = []
    style = ""
    for char, cell_style in cells:
        if cell_style != style:
            if style:
                out.append("</%s>" % style)
            if cell_style:
                out.append("<%s>" % cell_style)
            style = cell_style
        out.append(escaped(char))
    if style:
        out.append("</%s>" % style)
    return "".join(out).rstrip()


def is_heading(cells):
    text = "".join(char for char, _ in cells).strip()
    return (bool(text) and not cells[0][0].isspace()
            and all(style == "b" for char, style in cells if not char.isspace()))


def main():
    title = sys.argv[1]
    lines = sys.stdin.read().split("\n")
    while lines and not lines[-1].strip():
        lines.pop()
    # The running header is the first line, the footer the last.
    lines = lines[1:-1]
    sections = []
    for line in lines:
        cells = styled_cells(line)
        if is_heading(cells):
            sections.append(("".join(char for char, _ in cells).strip(), []))
        elif sections:
            sections[-1][1].append(line_html(cells))
    out = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="us-ascii">',
        "<title>%s</title>" % escaped(title),
        "<style>body { font-family: sans-serif; margin: 2em; } "
        "pre { font-family: Consolas, monospace; font-size: 95%; } h2 { margin-bottom: 0; }"
        "</style>",
        "</head>",
        "<body>",
        "<h1>%s</h1>" % escaped(title),
    ]
    for heading, body in sections:
        while body and not body[0]:
            body.pop(0)
        while body and not body[-1]:
            body.pop()
        out.append('<h2 id="%s">%s</h2>' % (escaped(heading.replace(" ", "-")), escaped(heading)))
        out.append("<pre>" + "\r\n".join(body) + "</pre>")
    out += ["</body>", "</html>", ""]
    sys.stdout.write("\r\n".join(out))


if __name__ == "__main__":
    main()
