"""man_test.py MANDIR: the manual pages as man renders them. Every option of
a page's synopsis opens a paragraph of its own in the options section (an
option run into the paragraph before it is invisible to a reader looking
for it), and no paragraph macro stands twice in a row in the source (the
second one opens an empty paragraph, and the tag meant for it lands in the
first)."""

import glob
import os
import re
import subprocess
import sys

HEADINGS = {"pl": ("SKŁADNIA", "OPCJE"), "en": ("SYNOPSIS", "OPTIONS")}
# An option as the synopsis writes it: "-d", "--keep-zm", "-of".
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def render(page):
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    out = subprocess.run(
        ["man", "-l", page], env=env, check=True, capture_output=True, text=True
    ).stdout
    # Bold and underline by overstriking, where man still does it.
    return re.sub(r".\x08", "", out)


def section(lines, heading):
    """The lines under a top-level heading, up to the next one."""
    body = []
    inside = False
    for line in lines:
        if line and not line[0].isspace():
            inside = line.strip() == heading
            continue
        if inside:
            body.append(line)
    return body


def check(page, lang):
    problems = []
    source = open(page, encoding="utf-8").read().splitlines()
    for number, (line, after) in enumerate(zip(source, source[1:]), 1):
        if line.strip() == ".TP" and after.strip() == ".TP":
            problems.append("line %d: .TP twice in a row" % number)
    synopsis_heading, options_heading = HEADINGS[lang]
    lines = render(page).splitlines()
    options = section(lines, options_heading)
    if not options:
        return problems
    # Tags stand at the paragraphs' left margin; their text is indented further.
    tags = [line.strip() for line in options if re.match(r"^ {7}-", line)]
    named = {part.split()[0] for tag in tags for part in tag.split(", ") if part}
    for option in sorted(set(OPTION.findall(" ".join(section(lines, synopsis_heading))))):
        if option not in named:
            problems.append("%s has no paragraph of its own under %s" % (option, options_heading))
    return problems


def main():
    mandir = sys.argv[1]
    pages = sorted(glob.glob(os.path.join(mandir, "*", "*.1")))
    if not pages:
        print("no manual pages under " + mandir)
        return 1
    failed = False
    for page in pages:
        lang = os.path.basename(os.path.dirname(page))
        for problem in check(page, lang):
            print("%s: %s" % (page, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
