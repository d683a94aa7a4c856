#!/usr/bin/env python3
"""Turns one constant table's source list into a C++ array of its rows.

usage: constgen.py <table>.json <output>.inc
       constgen.py --check <table>.json...     (checks only; one message per bad table)
       constgen.py --help                      (this text)

The shape file <table>.json names the row type, the array, the row count and
every field in row order (see src/text/const/data/README.md); the rows come
from the CSV beside it. Every value is checked against its field's bounds, so a
bad row stops the build with the file and line of the mistake. The output
initialises each field by name, so a shape that no longer matches the C++ row
type fails to compile instead of shifting values into the wrong fields.
Inputs are read only up to 16 MiB each; the output is written to a temporary
file beside it and renamed into place only when complete.
"""
import csv
import errno
import json
import math
import os
import pathlib
import signal
import stat
import struct
import sys
import tempfile

# A source list is a few kilobytes; a larger file is not one.
MAX_INPUT_BYTES = 16 << 20

TYPES = {
    # name: (C++ type, lowest, highest)
    "u8": ("uint8_t", 0, 0xFF),
    "u16": ("uint16_t", 0, 0xFFFF),
    "u32": ("uint32_t", 0, 0xFFFFFFFF),
    "i32": ("int32_t", -0x80000000, 0x7FFFFFFF),
    "f32": ("float", None, None),
}


class ListError(Exception):
    pass


REASONS = {
    errno.ENOSPC: "the disk is full (no space left on device)",
    errno.EDQUOT: "the disk quota is used up",
    errno.EFBIG: "the file size limit was reached (ulimit -f)",
    errno.EROFS: "the file system is read-only",
    errno.EACCES: "permission denied",
    errno.EPERM: "permission denied",
    errno.ENOENT: "no such file or folder",
    errno.EISDIR: "it is a folder",
    errno.ENOTDIR: "a part of the path is not a folder",
}


def reason(error):
    return REASONS.get(error.errno, error.strerror or str(error))


def read_text(path):
    """The file's text, refused when it is a folder, too large, not UTF-8 or holds NUL."""
    try:
        info = path.stat()
        if stat.S_ISDIR(info.st_mode):
            raise ListError(f"cannot read {path}: it is a folder")
        if info.st_size > MAX_INPUT_BYTES:
            raise ListError(f"cannot read {path}: it is {info.st_size} bytes, more than the {MAX_INPUT_BYTES} this tool takes")
        with path.open("rb") as handle:
            data = handle.read(MAX_INPUT_BYTES + 1)
    except OSError as error:
        raise ListError(f"cannot read {path}: {reason(error)}")
    if len(data) > MAX_INPUT_BYTES:
        raise ListError(f"cannot read {path}: it is more than the {MAX_INPUT_BYTES} bytes this tool takes")
    if b"\0" in data:
        raise ListError(f"{path}: holds a NUL byte: not a text file")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ListError(f"{path}: not UTF-8 text (byte {error.start})")


def write_atomically(output, text):
    """Writes beside the output and renames; a failure leaves the output as it was."""
    if output.is_dir():
        raise ListError(f"cannot write {output}: it is a folder")
    if output.exists() and not output.is_file():
        # Renaming onto a device or pipe would replace it.
        raise ListError(f"cannot write {output}: it is not a regular file (a device or pipe)")
    temporary = None
    try:
        output.parent.mkdir(parents=True, exist_ok=True)
        handle, temporary = tempfile.mkstemp(dir=output.parent, prefix=output.name + ".part")
        with os.fdopen(handle, "wb") as stream:
            stream.write(text.encode("utf-8"))
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, output)
        temporary = None
    except OSError as error:
        raise ListError(f"cannot write {output}: {reason(error)}")
    finally:
        if temporary is not None:
            try:
                os.unlink(temporary)
            except OSError:
                pass


def parse_number(text, kind):
    text = text.strip()
    if kind == "f32":
        value = float(text)
        if not math.isfinite(value):
            raise ValueError("not a finite number")
        # The value the program will hold.
        return struct.unpack("<f", struct.pack("<f", value))[0]
    return int(text, 0)


def c_literal(value, kind, hexadecimal):
    if kind == "f32":
        text = repr(float(value))
        return text + "f"
    if hexadecimal and value >= 0:
        return hex(value).upper().replace("X", "x")
    if kind == "i32" and value == -0x80000000:
        return "INT32_MIN"
    return str(value)


def load_shape(path):
    try:
        shape = json.loads(read_text(path))
    except json.JSONDecodeError as error:
        raise ListError(f"{path}: not a JSON shape: {error.msg} at line {error.lineno}")
    if not isinstance(shape, dict):
        raise ListError(f"{path}: a shape is a JSON object")
    for key in ("type", "array", "rows", "fields"):
        if key not in shape:
            raise ListError(f"{path}: shape lacks '{key}'")
    if not isinstance(shape["fields"], list) or not isinstance(shape["rows"], int):
        raise ListError(f"{path}: 'fields' must be a list and 'rows' a number")
    names = set()
    for field in shape["fields"]:
        if not isinstance(field, dict) or not isinstance(field.get("name"), str):
            raise ListError(f"{path}: every field is an object with a 'name'")
        name = field["name"]
        if name in names or name in ("row", "given"):
            raise ListError(f"{path}: field name '{name}' repeated or reserved")
        names.add(name)
        kind = field.setdefault("type", "u32")
        if kind not in TYPES:
            raise ListError(f"{path}: field '{name}' has unknown type '{kind}'")
    return shape


def check_value(field, value):
    kind = field["type"]
    low, high = TYPES[kind][1], TYPES[kind][2]
    if low is not None and not low <= value <= high:
        return f"does not fit {kind}"
    if "min" in field and value < field["min"]:
        return f"is below the least value {field['min']}"
    if "max" in field and value > field["max"]:
        return f"is above the greatest value {field['max']}"
    if "values" in field and value not in field["values"]:
        return f"is not one of {field['values']}"
    return None


def load_rows(shape, csv_path):
    fields = shape["fields"]
    expected = ["row"] + [f["name"] for f in fields] + ["given"]
    rows = []
    text = read_text(csv_path)
    lines = [(n, line) for n, line in enumerate(text.split("\n"), 1) if line.strip() and not line.startswith("#")]
    reader = csv.reader(line for _, line in lines)
    numbers = [n for n, _ in lines]
    header = None
    for (index, cells) in enumerate(reader):
        where = f"{csv_path}:{numbers[index]}"
        cells = [c.strip() for c in cells]
        if header is None:
            header = cells
            if header != expected:
                raise ListError(f"{where}: the header must be {','.join(expected)}")
            continue
        if len(cells) != len(expected):
            raise ListError(f"{where}: {len(cells)} cells, the header has {len(expected)}")
        try:
            row_index = int(cells[0], 0)
        except ValueError:
            raise ListError(f"{where}: row number '{cells[0]}' is not a number")
        if row_index != len(rows):
            raise ListError(f"{where}: row {row_index} where row {len(rows)} belongs (rows are listed in order)")
        given = cells[-1]
        if given == "*":
            given_names = [f["name"] for f in fields]
        elif given:
            given_names = given.split("|")
            for name in given_names:
                if name not in expected[1:-1]:
                    raise ListError(f"{where}: 'given' names unknown field '{name}'")
        else:
            given_names = []
        values = []
        for field, cell in zip(fields, cells[1:-1]):
            if cell == "":
                # A given value is written out, so the list shows what is pinned.
                if field["name"] in given_names:
                    raise ListError(f"{where}: given field '{field['name']}' is empty")
                value = field.get("default", 0)
                if field["type"] == "f32":
                    value = float(value)
            else:
                try:
                    value = parse_number(cell, field["type"])
                except ValueError:
                    raise ListError(f"{where}: field '{field['name']}': '{cell}' is not a number")
            problem = check_value(field, value)
            if problem:
                raise ListError(f"{where}: field '{field['name']}' value {value} {problem}")
            if field.get("equals_row") and value != row_index:
                raise ListError(f"{where}: field '{field['name']}' must equal the row number")
            values.append(value)
        rows.append((values, given_names))
    if len(rows) != shape["rows"]:
        raise ListError(f"{csv_path}: {len(rows)} rows, the table has {shape['rows']}")
    return rows


def render(shape, rows, source):
    fields = shape["fields"]
    out = [
        f"// Generated by tools/constgen.py from {source}; edit the list, not this file.",
        "// Each row's comment says which of its values are given and which are ours.",
        "",
        f"constexpr {shape['type']} {shape['array']}[{shape['rows']}] = {{",
    ]
    for index, (values, given) in enumerate(rows):
        parts = []
        for field, value in zip(fields, values):
            literal = c_literal(value, field["type"], field.get("hex", False))
            parts.append(f".{field['name']} = {literal}")
        if len(given) == len(fields):
            mark = "given"
        elif not given:
            mark = "ours"
        else:
            mark = "given: " + " ".join(given) + "; the rest ours"
        out.append(f"    {{{', '.join(parts)}}},  // {index}: {mark}")
    out.append("};")
    out.append("")
    return "\n".join(out)


def check(shapes):
    failed = 0
    for shape_path in map(pathlib.Path, shapes):
        try:
            load_rows(load_shape(shape_path), shape_path.with_suffix(".csv"))
        except (ListError, csv.Error, KeyError, TypeError, ValueError) as error:
            print(f"constgen: {shape_path}: {error}" if not isinstance(error, ListError) else f"constgen: {error}",
                  file=sys.stderr)
            failed += 1
    return 1 if failed else 0


def finish_stdout(text):
    """Prints the text; 0, or 2 with a message when the standard output refused it."""
    try:
        print(text)
        sys.stdout.flush()
    except OSError as error:
        print(f"constgen: cannot write the standard output: {reason(error)}", file=sys.stderr)
        sys.stderr.flush()
        # The interpreter's own last flush would fail again, with a traceback.
        os._exit(2)
    return 0


def main(argv):
    # A size limit then fails the write instead of ending the tool mid-write.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    if len(argv) == 2 and argv[1] in ("--help", "-h"):
        return finish_stdout(__doc__.strip())
    if len(argv) >= 2 and argv[1] == "--check":
        return check(argv[2:])
    if len(argv) != 3 or argv[1].startswith("-"):
        print("constgen: usage: constgen.py <table>.json <output>.inc (--help says more)", file=sys.stderr)
        return 2
    shape_path = pathlib.Path(argv[1])
    output = pathlib.Path(argv[2])
    try:
        shape = load_shape(shape_path)
        csv_path = shape_path.with_suffix(".csv")
        rows = load_rows(shape, csv_path)
        text = render(shape, rows, f"{csv_path.resolve().parent.name}/{csv_path.name}")
        # Rewrite only on change, so an unchanged table recompiles nothing.
        try:
            unchanged = output.is_file() and output.stat().st_size <= MAX_INPUT_BYTES and output.read_text() == text
        except (OSError, UnicodeDecodeError):
            unchanged = False
        if not unchanged:
            write_atomically(output, text)
    except ListError as error:
        print(f"constgen: {error}", file=sys.stderr)
        return 1
    except (csv.Error, KeyError, TypeError, ValueError) as error:
        print(f"constgen: {shape_path}: malformed table: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
