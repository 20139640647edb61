#!/usr/bin/env python3
"""A Markdown document of docs/ as plain text for the Windows zip's manual folder.

Headings are underlined, paragraphs and list items filled to 79 columns, tables laid out in
columns (or, when too wide for that, a row to a paragraph), code blocks indented as they are.
Every character beyond ASCII is written as U+XXXX, so that any code page shows the text as
written. The command lines of the code blocks are those of a Command Prompt: the board's folder
is C:\\BBS, Python is "python", and a single-quoted argument is double-quoted, as cmd passes it.

Usage: markdown_to_text.py < document.md > document.txt
"""
import re
import sys
import textwrap

WIDTH = 79


def ascii_text(text):
    return "".join(c if ord(c) < 128 else "U+%04X" % ord(c) for c in text)


def plain(text):
    """Inline Markdown as it reads in plain text: code marks and emphasis left out."""
    text = re.sub(r"`([^`]*)`", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r"\1 (\2)", text)
    return ascii_text(text)


def for_command_prompt(line):
    line = line.replace("/srv/bbs", "C:\\BBS").replace("python3 ", "python ")
    return re.sub(r"'([^']*)'", lambda m: '"' + m.group(1).replace('"', '\\"') + '"', line)


def filled(text, first, rest):
    return textwrap.fill(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def table(rows):
    cells = [[plain(cell.strip()) for cell in row.strip().strip("|").split("|")] for row in rows]
    cells = [row for row in cells if not all(re.fullmatch(r":?-+:?", cell) for cell in row)]
    widths = [max(len(row[i]) for row in cells if i < len(row)) for i in range(len(cells[0]))]
    if sum(widths) + 2 * (len(widths) - 1) <= WIDTH:
        return ["  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip()
                for row in cells]
    out = []
    for row in cells[1:]:
        out.append(filled(row[0] + ": " + "; ".join(row[1:]), "", "    "))
    return out


def main():
    lines = sys.stdin.read().split("\n")
    out = []
    paragraph = []  # (first indent, later indent, words)
    i = 0

    def flush():
        if paragraph:
            first, rest, words = paragraph[0], paragraph[1], " ".join(paragraph[2:])
            out.append(filled(plain(words), first, rest))
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            flush()
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                out.append("    " + ascii_text(for_command_prompt(lines[i])))
                i += 1
        elif line.startswith("#"):
            flush()
            level = len(line) - len(line.lstrip("#"))
            title = plain(line.lstrip("#").strip())
            out.extend([title, ("=" if level == 1 else "-") * len(title)])
        elif line.startswith("|"):
            flush()
            if out and out[-1] != "":
                out.append("")
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out.extend(table(rows))
            continue
        elif re.match(r"\s*([-*]|\d+\.) ", line):
            flush()
            marker = re.match(r"\s*([-*]|\d+\.) ", line).group(0)
            paragraph.extend([marker, " " * len(marker), line[len(marker):]])
        elif not line.strip():
            flush()
            if out and out[-1] != "":
                out.append("")
        else:
            if not paragraph:
                paragraph.extend(["", ""])
            paragraph.append(line.strip())
        i += 1
    flush()
    while out and out[-1] == "":
        out.pop()
    sys.stdout.write("\n".join(out) + "\n")


main()
