#!/usr/bin/env python3
"""Checks that every file includes only headers of its own folder and of
the folders its target links, directly or through the targets they link,
so that no layer reaches up past what it declares.

Usage: check_layers.py ROOT LAYERS_FILE

LAYERS_FILE has a line per target: its name, its folder under ROOT, its
sources and the targets it links, tab-separated, lists by semicolons.  A
header belongs to the library of its folder, a NAME_test_support.h to the
folder's tests.  Includes are named from a
folder under src/ or tests/ ("stats/delay_summary.h", "support/...").
Prints each include that breaks a layer and exits 1; 0 when none does.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/[^"]+"', re.M)


def read_targets(path):
    targets = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, folder, sources, links = fields
            targets[name] = {
                "folder": folder,
                "sources": [s for s in sources.split(";") if s],
                "links": [l for l in links.split(";") if l],
            }
    return targets


def include_folders(root):
    """The folders an include names, by the name it gives them."""
    folders = {}
    for base in ("src", "tests"):
        if not os.path.isdir(os.path.join(root, base)):
            continue
        for entry in sorted(os.listdir(os.path.join(root, base))):
            if os.path.isdir(os.path.join(root, base, entry)):
                folders.setdefault(entry, f"{base}/{entry}")
    return folders


def reachable(targets, name):
    """The folders of the targets name links, one step or more away."""
    seen, stack, folders = set(), [name], set()
    while stack:
        target = targets.get(stack.pop())
        if target is None:
            continue
        for link in target["links"]:
            if link in targets and link not in seen:
                seen.add(link)
                folders.add(targets[link]["folder"])
                stack.append(link)
    return folders


def files_of(root, targets):
    """Each checked file with the target it belongs to."""
    files = {}
    libraries = {}
    tests = {}
    for name, target in targets.items():
        for source in target["sources"]:
            path = source if os.path.isabs(source) else os.path.join(
                root, target["folder"], source)
            path = os.path.normpath(path)
            if path.endswith((".cc", ".h")) and os.path.exists(path):
                files.setdefault(path, name)
        kind = tests if name.endswith("_tests") else libraries
        kind.setdefault(target["folder"], name)
    for folder, name in libraries.items():
        directory = os.path.join(root, folder)
        for entry in sorted(os.listdir(directory)):
            path = os.path.normpath(os.path.join(directory, entry))
            # The tests' own helpers belong to the folder's tests.
            if entry.endswith("_test_support.h") and folder in tests:
                files.setdefault(path, tests[folder])
            elif entry.endswith(".h"):
                files.setdefault(path, name)
    return files


def main():
    root, layers = sys.argv[1], sys.argv[2]
    targets = read_targets(layers)
    folders = include_folders(root)
    faults = []
    for path, name in sorted(files_of(root, targets).items()):
        allowed = {targets[name]["folder"]} | reachable(targets, name)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        for included in INCLUDE.findall(text):
            folder = folders.get(included)
            if folder is not None and folder not in allowed:
                faults.append(f"{os.path.relpath(path, root)} includes a "
                              f"header of {folder}, which {name} does not "
                              f"link")
    for fault in faults:
        print(fault)
    checked = len(files_of(root, targets))
    print(f"{checked} files checked, {len(faults)} includes break a layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
