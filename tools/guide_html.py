#!/usr/bin/env python3
"""Renders a user guide (docs/guide/*.txt) as one HTML page with pictures.

    tools/guide_html.py GUIDE.txt OUT.html     (tools/release.py imports it)

The text file is the one source of both formats: the release ships it as it
is and this page made from it, so the two cannot drift. The page has no
script and fetches nothing: its pictures are PNG files in the folder
"pictures" beside it (Internet Explorer on Windows XP shows no pictures
embedded in the page), and its style sheet is inside it.

The text is read by blocks, the lines between blank lines:
- a line underlined with "=" is the title, one underlined with "-" a
  section ("9. The messages, 120 to 133"); the block after the line
  "Contents" (or "Inhalt") lists the sections and becomes links to them;
- a block whose lines begin with "- " is a list, one whose lines begin with
  "1. ", "2. " ... numbered steps; a line indented deeper than the item's
  text is kept as a line of its own (a path, a command);
- a block indented by four or more is a command or path, shown as it is;
- a block that begins `120: "` is a message: its quoted text, then its
  explanation, each line that begins with a word and a colon ("Meaning:")
  a paragraph of its own;
- a block of one line `[Picture: pictures/<name>.png - <caption>]` (German
  `[Bild: ...]`) is a picture; in the text file it tells the reader where
  the picture is.
Every other block is a paragraph.
"""
import html
import re
import sys


def text(value):
    """Text for the page: only &, < and > escaped, so that quotes stay
    readable in the page's source too."""
    return html.escape(value, quote=False)

PICTURE = re.compile(r"^\[(?:Picture|Bild): (pictures/[A-Za-z0-9._-]+\.png) - (.+)\]$")
SECTION_NUMBER = re.compile(r"^(\d+)\. ")
MESSAGE = re.compile(r'^(\d{3}): "')
STEP = re.compile(r"^\d+\. ")
CONTENTS = ("Contents", "Inhalt")

STYLE = """body { font-family: Tahoma, Verdana, Arial, sans-serif; font-size: 10pt; margin: 1.5em;
  max-width: 48em; color: #000; background: #fff; }
h1 { font-size: 15pt; } h2 { font-size: 12pt; margin-top: 1.8em; border-bottom: 1px solid #999; }
pre, code { font-family: "Courier New", Courier, monospace; font-size: 9pt; }
pre { background: #f2f2f2; padding: 0.4em 0.8em; }
.message { margin: 1em 0; } .message .text { font-weight: bold; margin-bottom: 0.3em; }
.message p { margin: 0.3em 0 0.3em 2em; }
.picture { margin: 1em 0; } .picture img { border: 1px solid #999; }
.picture .caption { font-style: italic; margin-top: 0.3em; }"""


def blocks(text):
    """Lists of lines, split at blank lines."""
    found, current = [], []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.strip():
            current.append(line.rstrip())
        elif current:
            found.append(current)
            current = []
    if current:
        found.append(current)
    return found


def indent(line):
    return len(line) - len(line.lstrip(" "))


def anchor(number):
    return f"s{number}"


def inline(lines, base):
    """Lines of one paragraph or item as HTML: joined with blanks, while a
    line indented deeper than base stays a line of its own, as code."""
    parts, joined = [], []
    for line in lines:
        if indent(line) > base:
            if joined:
                parts.append(text(" ".join(joined)))
                joined = []
            parts.append(f"<code>{text(line.strip())}</code>")
        else:
            joined.append(line.strip())
    if joined:
        parts.append(text(" ".join(joined)))
    return "<br>\n".join(parts)


def items(lines, start):
    """The items of a list whose items begin where start matches."""
    grouped = []
    for line in lines:
        if start.match(line.strip()) and (not grouped or indent(line) <= indent(grouped[-1][0])):
            grouped.append([line])
        elif grouped:
            grouped[-1].append(line)
        else:
            grouped.append([line])
    return grouped


def render_list(lines, start, tag):
    out = [f"<{tag}>"]
    for item in items(lines, start):
        first = item[0]
        marker = start.match(first.strip()).group(0)
        # The item's text begins after the marker; its other lines are
        # indented to there, and deeper ones are paths or commands.
        column = indent(first) + len(marker)
        out.append(f"<li>{inline([' ' * column + first.strip()[len(marker):]] + item[1:], column)}</li>")
    out.append(f"</{tag}>")
    return "\n".join(out)


def render_message(lines):
    """`120: "text"` and its explanation."""
    quoted, rest, in_text = [], [], True
    for line in lines:
        if in_text:
            quoted.append(line.strip())
            if line.rstrip().endswith('"') and (len(quoted) > 1 or line.count('"') >= 2):
                in_text = False
        else:
            rest.append(line)
    code = MESSAGE.match(lines[0]).group(1)
    out = [f'<div class="message" id="m{code}">',
           f'<div class="text">{text(" ".join(quoted))}</div>']
    paragraphs = []
    for line in rest:
        if re.match(r"^\s*[A-Z][A-Za-zäöü ]*:", line) or not paragraphs:
            paragraphs.append([line])
        else:
            paragraphs[-1].append(line)
    for paragraph in paragraphs:
        out.append(f"<p>{inline(paragraph, indent(paragraph[0]))}</p>")
    out.append("</div>")
    return "\n".join(out)


def render(guide, language):
    """The HTML page of a guide's text; language "de" or "en"."""
    parts = blocks(guide)
    title = parts[0][0].strip() if parts and len(parts[0]) >= 2 and set(parts[0][1]) == {"="} else "Lintra Config"
    body = []
    after_contents = False
    for block in parts:
        first = block[0].strip()
        if len(block) == 2 and set(block[1].strip()) == {"="}:
            body.append(f"<h1>{text(first)}</h1>")
        elif len(block) == 2 and set(block[1].strip()) == {"-"}:
            number = SECTION_NUMBER.match(first)
            ident = f' id="{anchor(number.group(1))}"' if number else ""
            body.append(f"<h2{ident}>{text(first)}</h2>")
        elif len(block) == 1 and first in CONTENTS:
            body.append(f"<h2>{text(first)}</h2>")
            after_contents = True
            continue
        elif after_contents and all(SECTION_NUMBER.match(l.strip()) for l in block):
            body.append("<ul>")
            for line in block:
                number = SECTION_NUMBER.match(line.strip()).group(1)
                body.append(f'<li><a href="#{anchor(number)}">{text(line.strip())}</a></li>')
            body.append("</ul>")
        elif len(block) == 1 and PICTURE.match(first):
            source, caption = PICTURE.match(first).groups()
            body.append(f'<div class="picture"><img src="{html.escape(source)}" alt="{html.escape(caption)}">'
                        f'<div class="caption">{text(caption)}</div></div>')
        elif MESSAGE.match(block[0]):
            body.append(render_message(block))
        elif first.startswith("- "):
            body.append(render_list(block, re.compile(r"^- "), "ul"))
        elif STEP.match(first) and indent(block[0]) < 4:
            body.append(render_list(block, STEP, "ol"))
        elif all(indent(l) >= 4 for l in block):
            base = min(indent(l) for l in block)
            body.append("<pre>" + text("\n".join(l[base:] for l in block)) + "</pre>")
        else:
            body.append(f"<p>{inline(block, indent(block[0]))}</p>")
        after_contents = False
        # Items of one list that the text separates by blank lines stay one list.
        if len(body) >= 2 and body[-1].startswith("<ul>\n<li>") and body[-2].endswith("</li>\n</ul>"):
            body[-2:] = [body[-2][:-len("</ul>")] + body[-1][len("<ul>\n"):]]
    return ("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
            f'<html lang="{language}">\n<head>\n'
            '<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
            f"<title>{text(title)}</title>\n<style type=\"text/css\">\n{STYLE}\n</style>\n</head>\n<body>\n"
            + "\n".join(body) + "\n</body>\n</html>\n")


def pictures(guide):
    """The pictures that a guide's text shows, in order, each once."""
    found = []
    for block in blocks(guide):
        match = PICTURE.match(block[0].strip()) if len(block) == 1 else None
        if match and match.group(1) not in found:
            found.append(match.group(1))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8-sig") as f:
        guide = f.read()
    language = "de" if "LIESMICH" in sys.argv[1].upper() else "en"
    with open(sys.argv[2], "w", encoding="utf-8", newline="\r\n") as f:
        f.write(render(guide, language))
    return 0


if __name__ == "__main__":
    sys.exit(main())
