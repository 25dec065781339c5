#!/usr/bin/python3
"""The links of the README and the doc/ pages.

    check_links.py <top of the tree>    every relative link of README.md and
                                        doc/*.md names a file that exists and,
                                        with #anchor, a heading of that file;
                                        every doc/ page is linked from README.md
    check_links.py --self-test          the checker on pages made for it: it
                                        must find exactly the faults put there

Anchors are made from the headings as GitHub makes them: the heading's text
without its markup, in lower case, without punctuation (letters, digits,
'_', '-' and spaces stay), spaces turned into '-'; a heading met again gets
-1, -2, ... Links inside code (fenced blocks, indented blocks, `spans`) are
no links. Absolute links (https:, mailto:) are not followed.
"""
import os
import re
import sys
import tempfile

FENCE = re.compile(r'^\s*(```|~~~)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
# [text](target) with the text on one or more lines; no nested brackets.
LINK = re.compile(r'!?\[([^\[\]]*)\]\(\s*<?([^()\s<>]*)>?(?:\s+"[^"]*")?\s*\)')
HTML_ANCHOR = re.compile(r'<a\s+(?:name|id)="([^"]+)"')
SCHEME = re.compile(r'^[A-Za-z][A-Za-z0-9+.-]*:')


def outside_blocks(text):
    """The text with the lines of code blocks blanked."""
    out = []
    in_fence = False
    prev_blank = True
    in_indented = False
    for line in text.split('\n'):
        if FENCE.match(line):
            in_fence = not in_fence
            out.append('')
            continue
        if in_fence:
            out.append('')
            continue
        # An indented code block starts after a blank line and runs while
        # its lines stay indented (or blank); list items continue by indent,
        # so only a block after a blank line that is not in a list counts.
        if line.startswith('    ') and (prev_blank or in_indented) and not line.lstrip().startswith(('-', '*', '|')):
            in_indented = True
            out.append('')
            prev_blank = False
            continue
        if line.strip() == '':
            out.append('')
            prev_blank = True
            continue
        in_indented = False
        prev_blank = False
        out.append(line)
    return '\n'.join(out)


def prose(text):
    """The text outside code: code blocks and code spans blanked (the lines
    keep their numbers)."""
    text = outside_blocks(text)
    # Code spans, possibly across a line break, of one or more backticks.
    return re.sub(r'(`+)(?:(?!\1).)+?\1', lambda m: ' ' * len(m.group(0)), text, flags=re.S)


def slug(heading):
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)   # links: their text
    text = text.replace('`', '')
    text = re.sub(r'<[^>]+>', '', text)                           # inline HTML
    text = text.lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    found = set()
    seen = {}
    for line in outside_blocks(text).split('\n'):
        m = HEADING.match(line)
        if m:
            base = slug(m.group(2))
            n = seen.get(base, 0)
            found.add(base if n == 0 else '%s-%d' % (base, n))
            seen[base] = n + 1
    found.update(HTML_ANCHOR.findall(text))
    return found


def links(path):
    """(line number, target) of every link of a page."""
    with open(path, encoding='utf-8') as f:
        text = prose(f.read())
    return [(text.count('\n', 0, m.start()) + 1, m.group(2)) for m in LINK.finditer(text)]


def check(top):
    """The faults of the pages under top, one text each."""
    pages = [os.path.join(top, 'README.md')]
    docdir = os.path.join(top, 'doc')
    if os.path.isdir(docdir):
        pages += sorted(os.path.join(docdir, n) for n in os.listdir(docdir) if n.endswith('.md'))
    faults = []
    count = 0
    cache = {}
    linked = set()
    for page in pages:
        if not os.path.isfile(page):
            faults.append('%s: missing' % os.path.relpath(page, top))
            continue
        for line, target in links(page):
            count += 1
            where = '%s:%d: %s' % (os.path.relpath(page, top), line, target)
            if target == '' or SCHEME.match(target):
                if target == '':
                    faults.append(where + ': empty link')
                continue
            name, _, anchor = target.partition('#')
            dest = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if not os.path.exists(dest):
                faults.append(where + ': no such file')
                continue
            if os.path.basename(page) == 'README.md':
                linked.add(dest)
            if anchor:
                if not dest.endswith('.md') or not os.path.isfile(dest):
                    faults.append(where + ': an anchor into a file that is no page')
                    continue
                if dest not in cache:
                    cache[dest] = anchors(dest)
                if anchor not in cache[dest]:
                    faults.append(where + ': no heading with this anchor')
    for page in pages[1:]:
        if os.path.normpath(page) not in linked:
            faults.append('%s: not linked from README.md' % os.path.relpath(page, top))
    return faults, count


def self_test():
    """The checker on a small tree: each page line is a case, marked with
    the fault it must give (or none)."""
    readme = '\n'.join([
        '# Top',
        '[ok: a page](doc/a.md)',
        '[ok: a heading with markup](doc/a.md#zumka_lpsd-plan-and-compute)',
        '[ok: the second of two equal headings](doc/a.md#notes-1)',
        '[ok: a heading of this page](#top)',
        '[ok: split',
        'over two lines](doc/a.md#notes)',
        '[ok: absolute](https://example.org/nowhere)',
        '`[ok: a code span](doc/none.md)`',
        '',
        '    [ok: an indented code block](doc/none.md)',
        '',
        '```',
        '[ok: a fenced block](doc/none.md)',
        '```',
        '[bad: no such file](doc/none.md)',
        '[bad: no such heading](doc/a.md#nowhere)',
        '[bad: the third of two equal headings](doc/a.md#notes-2)',
        '[bad: no such heading here](#bottom)',
        '',
    ])
    page_a = '\n'.join([
        '# A page',
        '### `zumka_lpsd`: plan and compute',
        '## Notes',
        '## Notes',
        '[ok: back](../README.md#top)',
        '[bad: anchor of a page that is not there](../README.md#a-page)',
        '',
    ])
    orphan = '# Linked from nowhere\n'
    with tempfile.TemporaryDirectory() as top:
        os.mkdir(os.path.join(top, 'doc'))
        for name, text in (('README.md', readme), ('doc/a.md', page_a), ('doc/orphan.md', orphan)):
            with open(os.path.join(top, name), 'w', encoding='utf-8') as f:
                f.write(text)
        got, _ = check(top)
    want = [
        'README.md:16: doc/none.md: no such file',
        'README.md:17: doc/a.md#nowhere: no heading with this anchor',
        'README.md:18: doc/a.md#notes-2: no heading with this anchor',
        'README.md:19: #bottom: no heading with this anchor',
        'doc/a.md:6: ../README.md#a-page: no heading with this anchor',
        'doc/orphan.md: not linked from README.md',
    ]
    if got != want:
        print('the checker found:\n  ' + '\n  '.join(got) + '\nand should have found:\n  ' + '\n  '.join(want))
        return 1
    print('self-test: the %d faults found, nothing else' % len(want))
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults, count = check(argv[1])
    for f in faults:
        print(f)
    if faults:
        print('%d broken links' % len(faults))
        return 1
    if count == 0:
        print('no links found in README.md and doc/*.md')
        return 1
    print('the %d links of README.md and doc/*.md resolve' % count)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
