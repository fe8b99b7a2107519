"""The running text of the README and the man pages, and the texts they quote.

A message of the programs is quoted in double quotes exactly as the programs print
it. Inside a quote a placeholder is a word of PLACEHOLDERS in the README and an
italic word in a man page, and "..." or "…" stands for any text. Examples set apart
from the text (the README's code blocks and inline code, a man page's .nf/.EX
blocks) are not quotes, nor is JSON between braces.
"""
import re

PLACEHOLDERS = {"FILE", "PATH", "REASON", "OUTPUT", "DIR", "FOLDER", "N", "NAME"}
# A placeholder once the man page's italics are read.
SLOT_OPEN, SLOT_CLOSE = "\u27e8", "\u27e9"

_ROFF_CHARS = [("\\-", "-"), ("\\(en", "\u2013"), ("\\(em", "\u2014"), ("\\(aq", "'"), ("\\ ", " "),
               ("\\&", ""), ("\\e", "\\")]
_FONT_PAIRS = {"BR", "RB", "IR", "RI", "BI", "IB"}


def _roff_args(rest):
    """The arguments of a request line, as roff splits them: blanks apart, a
    double quote grouping and "" a quote inside a group."""
    args, i = [], 0
    while i < len(rest):
        if rest[i] == " ":
            i += 1
            continue
        if rest[i] == '"':
            i += 1
            arg = []
            while i < len(rest):
                if rest.startswith('""', i):
                    arg.append('"')
                    i += 2
                elif rest[i] == '"':
                    i += 1
                    break
                else:
                    arg.append(rest[i])
                    i += 1
            args.append("".join(arg))
        else:
            j = rest.find(" ", i)
            j = len(rest) if j < 0 else j
            args.append(rest[i:j])
            i = j
    return args


def _roff_inline(text):
    text = re.sub(r"\\\[u([0-9A-Fa-f]{4,5})\]", lambda m: chr(int(m.group(1), 16)), text)
    # Italics are the placeholders; the other font changes go.
    text = re.sub(r"\\fI(.*?)\\f[RP]", lambda m: SLOT_OPEN + m.group(1) + SLOT_CLOSE, text)
    text = re.sub(r"\\f[BIRP]", "", text)
    for escape, char in _ROFF_CHARS:
        text = text.replace(escape, char)
    return text


def man_text(source):
    """The running text of a man page, one string."""
    parts, example = [], False
    for line in source.splitlines():
        if line.startswith(".\\\""):
            continue
        request = re.match(r"^\.([A-Za-z]+)\s*(.*)$", line)
        if request:
            name, rest = request.groups()
            if name in ("nf", "EX"):
                example = True
            elif name in ("fi", "EE"):
                example = False
            elif name not in ("TH",) and not example:
                args = _roff_args(rest)
                if name in _FONT_PAIRS:
                    # Alternating fonts: the arguments run together, the italic ones placeholders.
                    italic = {"IR": 0, "RI": 1, "BI": 1, "IB": 0}.get(name)
                    args = [SLOT_OPEN + a + SLOT_CLOSE if italic is not None and k % 2 == italic else a
                            for k, a in enumerate(args)]
                    parts.append(_roff_inline("".join(args)))
                elif name == "I":
                    parts.append(SLOT_OPEN + _roff_inline(" ".join(args)) + SLOT_CLOSE)
                else:
                    parts.append(_roff_inline(" ".join(args)))
            continue
        if not example:
            parts.append(_roff_inline(line))
    return " ".join(parts)


def readme_text(source):
    """The running text of the README, one string, without its code."""
    source = re.sub(r"^```.*?^```", "", source, flags=re.S | re.M)
    lines = [line for line in source.splitlines() if not line.startswith("    ")]
    text = " ".join(lines)
    return re.sub(r"`[^`]*`", "", text)


def quotes(text):
    """The outermost double-quoted texts, blanks run together. A quote opens after a
    blank, "(", "*" or the start and closes before a blank, punctuation or the end, so a
    quote may hold another."""
    text = re.sub(r"\{[^{}]*\}", "", text)
    found, depth, start = [], 0, 0
    for i, char in enumerate(text):
        if char != '"':
            continue
        before = text[i - 1] if i > 0 else " "
        after = text[i + 1] if i + 1 < len(text) else " "
        opens = (before.isspace() or before in "([*") and not after.isspace()
        if opens:
            if depth == 0:
                start = i + 1
            depth += 1
        elif depth > 0:
            depth -= 1
            if depth == 0:
                found.append(re.sub(r"\s+", " ", text[start:i]))
    return found


def pattern(quote, numbers_vary=False):
    """A regular expression for what the programs print where the docs quote this."""
    out, i = [], 0
    token = re.compile(r"(%s.*?%s)|(\.\.\.|\u2026)|\b(%s)\b|(\d[\d,]*)"
                       % (SLOT_OPEN, SLOT_CLOSE, "|".join(sorted(PLACEHOLDERS))))
    for m in token.finditer(quote):
        out.append(re.escape(quote[i:m.start()]))
        if m.group(1) or m.group(3):
            out.append(".+?")
        elif m.group(2):
            out.append(".*?")
        else:
            out.append(r"\d[\d,]*" if numbers_vary else re.escape(m.group(4)))
        i = m.end()
    out.append(re.escape(quote[i:]))
    return "".join(out)


def fixed_parts(quote):
    """The parts of a quote that are not placeholders, for a text that is looked
    for in a program rather than provoked."""
    parts = re.split(r"%s.*?%s|\.\.\.|\u2026|\b(?:%s)\b" % (SLOT_OPEN, SLOT_CLOSE, "|".join(sorted(PLACEHOLDERS))),
                     quote)
    return [p.strip() for p in parts if p and p.strip()]
