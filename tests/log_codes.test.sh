#!/usr/bin/env bash
# The log codes have one truth, engine/log_codes.h:
#   - every line of it names one code in the form the file describes, each
#     name once, with severities of error, warning and information;
#   - every code the documents name ("error 21", "warning 111", "code 240",
#     "codes 201-207", "errors 65 to 68", "information record (code 21)" in
#     docs/*.md, README.md and ARCHITECTURE.md) is named there, and logged
#     at the severity the documents give it;
#   - every name is used by the sources (no code outlives its messages);
#   - no log call of the sources passes a bare number as its code, and no
#     message but engine/out_of_memory.cpp's writes "Out of memory" itself.
set -uo pipefail
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
require_tool python3 python3

python3 - "$top" <<'PY'
import os
import re
import sys

top = sys.argv[1]
failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail))
    failures += 0 if ok else 1


# --- the header ------------------------------------------------------------------
LINE = re.compile(r"^constexpr int (k\w+Code) = (\d+);  // ((?:error|warning|information)"
                  r"(?:, (?:error|warning|information))*): (\S.*)$")
codes = {}     # name -> (number, severities)
numbers = {}   # number -> set of severities
bad = []
with open(os.path.join(top, "engine/log_codes.h"), encoding="utf-8") as f:
    for n, line in enumerate(f, 1):
        line = line.rstrip("\n")
        if not line.startswith("constexpr"):
            continue
        m = LINE.match(line)
        if not m:
            bad.append(f"line {n}")
            continue
        name, number, severities = m.group(1), int(m.group(2)), set(m.group(3).split(", "))
        if name in codes:
            bad.append(f"{name} twice")
        codes[name] = (number, severities)
        numbers.setdefault(number, set()).update(severities)
check(f"engine/log_codes.h names its codes ({len(codes)})", len(codes) >= 150)
check("every code line has the form 'constexpr int kNameCode = n;  // severities: meaning', each name once",
      not bad, ", ".join(bad))

# --- the documents -----------------------------------------------------------------
documents = [os.path.join("docs", p) for p in sorted(os.listdir(os.path.join(top, "docs"))) if p.endswith(".md")]
documents += ["README.md", "ARCHITECTURE.md"]
MENTION = re.compile(r"\b(errors?|warnings?|information record|codes?)\s+(?:\(code\s+)?(\d+)"
                     r"(?:\s*(?:-|to)\s*(\d+))?")
SEVERITY = {"error": "error", "errors": "error", "warning": "warning", "warnings": "warning",
            "information record": "information"}
mentions = 0
for document in documents:
    with open(os.path.join(top, document), encoding="utf-8") as f:
        text = f.read()
    for m in MENTION.finditer(text):
        word, first, last = m.group(1), int(m.group(2)), int(m.group(3) or m.group(2))
        line = text.count("\n", 0, m.start()) + 1
        severity = SEVERITY.get(word)
        for number in range(first, last + 1):
            mentions += 1
            where = f"{document}:{line} ({m.group(0)})"
            if number not in numbers:
                check(f"{where}: code {number} is named in engine/log_codes.h", False)
            elif severity and severity not in numbers[number]:
                check(f"{where}: code {number} is logged as {severity}", False,
                      "engine/log_codes.h gives " + ", ".join(sorted(numbers[number])))
check(f"the documents' codes are found ({mentions})", mentions >= 30)

# --- the sources -------------------------------------------------------------------
FOLDERS = ["foundation", "engine", "movie", "script", "media", "swf", "markup", "korvane", "host"]
sources = {}
for folder in FOLDERS:
    for directory, _, files in os.walk(os.path.join(top, folder)):
        for file in files:
            if file.endswith((".cpp", ".h")):
                path = os.path.join(directory, file)
                with open(path, encoding="utf-8") as f:
                    sources[os.path.relpath(path, top)] = f.read()
text_of_all = "\n".join(t for p, t in sources.items() if p != "engine/log_codes.h")
unused = [name for name in codes if not re.search(r"\b" + name + r"\b", text_of_all)]
check("every code of engine/log_codes.h is used by the sources", not unused, ", ".join(unused))

# Log calls with a number where the code goes: (level, code, ...), (flags,
# frame, code, ...), the Flash input's (level, code, format), and every
# function declared with an `int ...code` parameter before a message (the
# code's place taken from its declaration).
BARE = re.compile(r"\bV?ReportError\(\s*\w+\s*,\s*-?\d+\s*[,)]"
                  r"|\bV?Log\(\s*\w+\s*,\s*[^,()]+,\s*-?\d+\s*,"
                  r"|\bLog\(\s*kLog\w+\s*,\s*\d+\s*,\s*u\"")


def blank_strings(text):
    text = re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', text)
    text = re.sub(r"'(?:[^'\\\n]|\\.)'", "''", text)
    return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)


def arguments(text, open_index):
    """The arguments of the call whose '(' is at open_index (strings blanked)."""
    depth, start, out = 0, open_index + 1, []
    for j in range(open_index, len(text)):
        if text[j] in "([{":
            depth += 1
        elif text[j] in ")]}":
            depth -= 1
            if depth == 0:
                return out + [text[start:j]]
        elif text[j] == "," and depth == 1:
            out.append(text[start:j])
            start = j + 1
    return out


blanked = {path: blank_strings(text) for path, text in sources.items()}
declared = {}
for text in blanked.values():
    for m in re.finditer(r"\b(?:int|void|bool|int32_t)\s+(?:\w+::)?(\w+)\s*\(", text):
        params = [p.strip() for p in arguments(text, m.end() - 1)]
        for i in range(len(params) - 1):
            if re.fullmatch(r"int\s+\w*[cC]ode", params[i]) and re.match(r"const\s+char16_t\s*\*", params[i + 1]):
                declared.setdefault(m.group(1), set()).add(i)
helpers = {name: next(iter(places)) for name, places in declared.items() if len(places) == 1}
check(f"the functions that take a log code are found ({len(helpers)})", len(helpers) >= 5)
bare = []
own_memory = []
for path, text in sorted(blanked.items()):
    for n, line in enumerate(text.split("\n"), 1):
        if BARE.search(line):
            bare.append(f"{path}:{n}")
    for m in re.finditer(r"\b(" + "|".join(helpers) + r")\s*\(", text):
        if re.search(r"(\bint|\bvoid|\bbool|\bint32_t|::)\s*$", text[max(0, m.start() - 40):m.start()]):
            continue
        args = arguments(text, m.end() - 1)
        index = helpers[m.group(1)]
        if index < len(args) and re.fullmatch(r"\s*-?\d+\s*", args[index]):
            bare.append(f"{path}:{text.count(chr(10), 0, m.start()) + 1}")
    for n, line in enumerate(sources[path].split("\n"), 1):
        if path != "engine/out_of_memory.cpp" and re.search(r'u"Out of [mM]emory', line):
            own_memory.append(f"{path}:{n}")
check("no log call passes a bare number as its code", not bare, " ".join(bare[:20]))
check("every out-of-memory message goes through engine/out_of_memory.h", not own_memory, " ".join(own_memory[:20]))

if failures:
    print(f"{failures} check(s) failed")
    sys.exit(1)
print("all checks passed")
PY
