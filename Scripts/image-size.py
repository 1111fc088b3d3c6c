#!/usr/bin/python3
"""The size breakdown of the firmware images, from their link maps.

For each profile's build/Firmware/<profile>/Zorvane.efi: the file's bytes by headers, code,
read-only data, relocations and alignment padding; then code and read-only data by unit (the
source file that defines each piece) and by symbol, largest first. It is a report for review,
not a check: nothing fails when an image grows.

    /usr/bin/python3 Scripts/image-size.py [--build DIR] [--top N] [--summary] [PROFILE...]

With the images linked as one LTO unit, a function inlined into another counts where it was
inlined (ImageEntry holds most of the start-up steps, for instance). Needs llvm-nm (Debian's
llvm package) for the units; without it the units are left out.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
from collections import defaultdict

SECTION_HEADER_SIZE = 40


def read_pe(path):
    """Headers size and (name, raw size, virtual size) of every section, from the PE file."""
    with open(path, "rb") as image:
        data = image.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    section_count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    size_of_headers = struct.unpack_from("<I", data, optional + 60)[0]
    sections = []
    for index in range(section_count):
        header = optional + optional_size + index * SECTION_HEADER_SIZE
        name = data[header:header + 8].rstrip(b"\0").decode()
        virtual_size, _, raw_size = struct.unpack_from("<III", data, header + 8)
        sections.append((name, raw_size, virtual_size))
    return len(data), size_of_headers, sections


def read_lldmap(path):
    """Every piece the linker placed: [address, size, kind, symbol] with kind the input section
    (.text code, .rdata read-only data, .data, .bss) and the piece's first symbol, demangled;
    and the output sections as {name: (address, size)}, their size what their pieces take, before
    any padding to the file alignment. Columns: address, size, alignment, then the output
    section at column 24, an input piece at column 32 and a symbol at column 40."""
    pieces = []
    outputs = {}
    with open(path) as lines:
        next(lines)
        for line in lines:
            line = line.rstrip("\n")
            address, size = int(line[0:8], 16), int(line[9:17], 16)
            text = line[24:]
            indent = len(text) - len(text.lstrip(" "))
            if indent == 0:
                outputs[text.strip()] = (address, size)
            elif indent == 8:
                match = re.search(r":\((\.[a-z]+)[^)]*\)$", text)
                pieces.append([address, size, match.group(1) if match else "?", None])
            elif indent == 16 and pieces and pieces[-1][3] is None:
                pieces[-1][3] = text.strip()
    return pieces, outputs


def read_map_names(path):
    """Decorated names by address (RVA), from link.exe's map layout."""
    names = defaultdict(list)
    base = None
    with open(path) as lines:
        for line in lines:
            if "Preferred load address is" in line:
                base = int(line.split()[-1], 16)
            fields = line.split()
            if len(fields) >= 4 and re.fullmatch(r"[0-9a-f]{4}:[0-9a-f]{8}", fields[0]):
                if base is not None and re.fullmatch(r"[0-9a-f]{16}", fields[2]):
                    names[int(fields[2], 16) - base].append(fields[1])
    return names


# The few escapes of MSVC-decorated string literals (??_C@_<length>@<hash>@<text>@) that
# assertion texts use; the text in the name is cut after 32 characters.
LITERAL_ESCAPES = {"?5": " ", "?4": ".", "?$CI": "(", "?$CJ": ")", "?$CB": "!", "?$DN": "=",
                   "?$CK": "*", "?$CF": "%", "?3": ":", "?6": "\\n", "?$DO": ">", "?$DM": "<",
                   "?$CG": "&", "?0": ",", "?$AA": ""}


def literal_text(name):
    match = re.fullmatch(r"\?\?_C@_[0-9A-P]+@[A-P]+@(.*)@?", name)
    if not match:
        return name
    text = match.group(1).rstrip("@")
    for escape, character in LITERAL_ESCAPES.items():
        text = text.replace(escape, character)
    return f'string literal "{text}"'


def add_merged_literals(pieces, outputs, names):
    """lld's own map leaves out the merged string literals; link.exe's map names them. Each
    literal runs to the next named address or to the end of its gap, which ends at the end of
    the output section's contents at the latest."""
    placed = sorted(pieces)
    section_ends = [address + size for address, size in outputs.values()]
    found = []
    for before, after in zip(placed, placed[1:]):
        start, end = before[0] + before[1], after[0]
        end = min([end] + [limit for limit in section_ends if start <= limit])
        inside = sorted(address for address in names if start <= address < end)
        for index, address in enumerate(inside):
            limit = inside[index + 1] if index + 1 < len(inside) else end
            found.append([address, limit - address, ".rdata", literal_text(names[address][0])])
    return pieces + found


def unit_of_objects(objects_dir, source_root):
    """Which unit defines each decorated name, from the bitcode objects of the image."""
    nm = shutil.which("llvm-nm")
    if nm is None or not os.path.isdir(objects_dir):
        return None
    sources = {}
    for folder, _, files in os.walk(source_root):
        if "/build" in folder or "/." in folder:
            continue
        for file in files:
            if file.endswith(".cpp"):
                relative = os.path.relpath(os.path.join(folder, file), source_root)
                sources[relative.replace("/", "_")] = relative
    units = defaultdict(set)
    for file in sorted(os.listdir(objects_dir)):
        if not file.endswith(".obj"):
            continue
        unit = sources.get(file[:-len(".obj")], file[:-len(".obj")])
        output = subprocess.run([nm, "--defined-only", os.path.join(objects_dir, file)],
                                capture_output=True, text=True, check=False).stdout
        for line in output.splitlines():
            fields = line.split()
            if len(fields) >= 3:
                units[fields[2]].add(unit)
    return units


def thousands(value):
    return f"{value:,}"


def report(build, profile, top, summary_only, source_root):
    folder = os.path.join(build, "Firmware", profile)
    image = os.path.join(folder, "Zorvane.efi")
    lldmap = os.path.join(folder, "Zorvane.lldmap")
    mapfile = os.path.join(folder, "Zorvane.map")
    if not all(os.path.exists(path) for path in (image, lldmap, mapfile)):
        print(f"{profile}: no image and maps in {folder} (build the profile first)",
              file=sys.stderr)
        return False

    file_size, headers, sections = read_pe(image)
    names = read_map_names(mapfile)
    placed, outputs = read_lldmap(lldmap)
    pieces = [piece for piece in add_merged_literals(placed, outputs, names) if piece[1] > 0]
    code = sum(piece[1] for piece in pieces if piece[2] == ".text")
    rodata = sum(piece[1] for piece in pieces if piece[2] == ".rdata")
    relocations = sum(raw for name, raw, _ in sections if name == ".reloc")
    # The zeroed globals take memory only: a section of their own without file bytes, or (as
    # Tools/PeImagePack folds them) the memory of the section before them past its file bytes.
    writable = sum(max(virtual - raw, 0) for _, raw, virtual in sections)
    padding = file_size - headers - code - rodata - relocations
    # The code section's file bytes are its contents rounded up to the file alignment (32), so
    # the file shrinks only when the contents lose this many bytes.
    contents = outputs.get(".text", (0, 0))[1]
    to_next_step = (contents - 1) % 32 + 1 if contents else 0

    if summary_only:
        print(f"{profile}: {thousands(file_size)} bytes = headers {headers} + code "
              f"{thousands(code)} + read-only data {thousands(rodata)} + relocations "
              f"{relocations} + padding {padding}; {to_next_step} bytes of .text above the "
              f"32-byte step below")
        return True

    print(f"{profile}: {image}")
    print(f"  {'file':<32}{thousands(file_size):>8}")
    for label, value in (("headers", headers), ("code", code), ("read-only data", rodata),
                         ("relocations", relocations), ("alignment padding", padding),
                         (".text above the step below", to_next_step)):
        print(f"  {label:<32}{thousands(value):>8}")
    print(f"  {'writable data (memory only)':<32}{thousands(writable):>8}")

    units = unit_of_objects(os.path.join(build, f"zorvane_image_{profile}.objs"), source_root)
    if units is not None:
        by_unit = defaultdict(lambda: [0, 0])
        for address, size, kind, _ in pieces:
            if kind not in (".text", ".rdata"):
                continue
            owners = set()
            for name in names.get(address, []):
                owners |= units.get(name, set())
            owner = sorted(owners)[0] if len(owners) == 1 else (
                "(defined in several units)" if owners else "(linker or compiler made)")
            by_unit[owner][0 if kind == ".text" else 1] += size
        print(f"  by unit{'':<49}code   rodata")
        for owner, (unit_code, unit_rodata) in sorted(by_unit.items(),
                                                      key=lambda item: -sum(item[1])):
            print(f"    {owner:<50}{thousands(unit_code):>8}{thousands(unit_rodata):>9}")

    print(f"  largest pieces (of {len(pieces)})")
    for address, size, kind, symbol in sorted(pieces, key=lambda piece: -piece[1])[:top]:
        label = "code" if kind == ".text" else kind.lstrip(".")
        print(f"    {thousands(size):>6}  {label:<6} {(symbol or '(unnamed)')[:100]}")
    return True


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--top", type=int, default=25, help="pieces listed per image")
    parser.add_argument("--summary", action="store_true", help="one line per profile")
    parser.add_argument("profiles", nargs="*")
    arguments = parser.parse_args()
    profiles = arguments.profiles or sorted(
        name for name in os.listdir(os.path.join(arguments.build, "Firmware"))
        if os.path.exists(os.path.join(arguments.build, "Firmware", name, "Zorvane.efi")))
    ok = True
    for profile in profiles:
        ok = report(arguments.build, profile, arguments.top, arguments.summary, root) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
