#!/usr/bin/python3
"""The layer's layout against headless Chromium.

For each case of the manifest, layout_dump lays the document out on the
layer and writes its tree; the tree becomes an XHTML page; one Chromium run
measures all pages; every element must agree within 1 px, apart from the
known differences. Exit 0 when everything agrees, 1 otherwise.

Manifest lines: "name document [size=WxH] [ratio=R] [inner=#id:file]
[class=#id:name] [scroll=#id:px]"; documents and files are relative to the
manifest, "@hud_editor" is the HUD editor's built-in page.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chromium  # noqa: E402
from compare import compare_case, fmt, load_known  # noqa: E402
from convert import to_xhtml  # noqa: E402


def read_manifest(path):
    folder = os.path.dirname(os.path.abspath(path))
    cases = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) < 2:
                raise ValueError(f"{path}:{number}: a case needs a name and a document")
            case = {"name": words[0], "args": [], "size": (800, 600)}
            document = words[1]
            for option in words[2:]:
                name, _, value = option.partition("=")
                if name == "size":
                    w, _, h = value.partition("x")
                    case["size"] = (int(w), int(h))
                elif name == "ratio":
                    case["args"] += ["--ratio", value]
                elif name in ("inner", "class", "scroll"):
                    target, _, what = value.partition(":")
                    if name == "inner":
                        what = os.path.join(folder, what)
                    case["args"] += [f"--{name}", target, what]
                else:
                    raise ValueError(f"{path}:{number}: unknown option {option}")
            case["args"] += ["--size", str(case["size"][0]), str(case["size"][1])]
            case["document"] = document if document.startswith("@") else os.path.join(folder, document)
            cases.append(case)
    names = [c["name"] for c in cases]
    if len(set(names)) != len(names):
        raise ValueError(f"{path}: case names repeat")
    return cases


def lay_out(dump, fonts, case, work_dir):
    tree = os.path.join(work_dir, case["name"] + ".json")
    done = subprocess.run([dump, "--fonts", fonts, "--document", tree] + case["args"] + [case["document"]],
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"{case['name']}: layout_dump failed ({done.returncode}): {done.stderr}")
    boxes = []
    for line in done.stdout.splitlines():
        key, *values = line.split()
        boxes.append((key, [float(v) for v in values]))
    with open(tree, encoding="utf-8") as document:
        return boxes, json.load(document), done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dump", required=True, help="the layout_dump program")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--fonts", required=True, help="the build's frontend/fonts folder")
    parser.add_argument("--cases", required=True, help="the manifest")
    parser.add_argument("--known", help="the known differences")
    parser.add_argument("--work", required=True, help="a folder for the pages")
    parser.add_argument("--only", nargs="*", help="run only these cases")
    parser.add_argument("--verbose", action="store_true", help="print every failing element")
    parser.add_argument("--record-known", metavar="FILE",
                        help="write every difference found to FILE in the known differences' form, keeping the "
                             "reasons --known gives")
    args = parser.parse_args()

    started = time.monotonic()
    os.makedirs(args.work, exist_ok=True)
    cases = read_manifest(args.cases)
    if args.only:
        cases = [c for c in cases if c["name"] in args.only]
    known = load_known(args.known) if args.known else {}

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        laid_out = list(pool.map(lambda c: lay_out(args.dump, args.fonts, c, args.work), cases))
    pages = []
    for case, (_, document, log) in zip(cases, laid_out):
        if log.strip():
            print(f"{case['name']}: the layer logged:\n{log.rstrip()}")
        path = os.path.join(args.work, case["name"] + ".xhtml")
        with open(path, "w", encoding="utf-8") as page:
            page.write(to_xhtml(document, args.fonts, case["name"]))
        pages.append((case["name"], path, case["size"][0], case["size"][1]))
    reports = chromium.run(args.chromium, pages, args.work)
    with open(os.path.join(args.work, "chromium.json"), "w", encoding="utf-8") as out:
        json.dump(reports, out, indent=1)

    ok = True
    total_agree = total_compared = cases_agreeing = cases_with_known = 0
    known_left = []
    recorded = []
    for case, (boxes, _, _) in zip(cases, laid_out):
        report = reports.get(case["name"])
        if report is None:
            print(f"{case['name']}: FAIL, Chromium reported nothing")
            ok = False
            continue
        if report["unloaded_faces"]:
            print(f"{case['name']}: FAIL, Chromium did not load {report['unloaded_faces']}")
            ok = False
        result = compare_case(case["name"], boxes, report["boxes"], known)
        total_agree += result.agree
        total_compared += result.compared
        known_left += [(case["name"],) + k for k in result.known]
        recorded += [(case["name"],) + k for k in result.known]
        recorded += [(case["name"], key, chromium_box, layer_box, "?") for _, key, chromium_box, layer_box in
                     result.failures]
        for key in result.stale:
            print(f"{case['name']}: {key} agrees now; take it out of the known differences")
        if result.failures:
            ok = False
            gap, key, chromium_box, layer_box = result.failures[0]
            print(f"{case['name']}: FAIL, {len(result.failures)} of {result.compared} elements differ; "
                  f"worst {key} by {gap:.2f} px: chromium {fmt(chromium_box)}, layer {fmt(layer_box)}")
            if args.verbose:
                for gap, key, chromium_box, layer_box in result.failures[1:]:
                    print(f"    {key} by {gap:.2f} px: chromium {fmt(chromium_box)}, layer {fmt(layer_box)}")
        elif result.known:
            cases_with_known += 1
        else:
            cases_agreeing += 1
        if not result.failures:
            note = f", {len(result.known)} known differences" if result.known else ""
            print(f"{case['name']}: ok, {result.agree} of {result.compared} elements agree{note}")
    laid_out_keys = {(case["name"], key) for case, (boxes, _, _) in zip(cases, laid_out) for key, _ in boxes}
    for case, key in sorted(set(known) - laid_out_keys):
        if not args.only or case in args.only:
            print(f"{case}: the known difference of {key} names no element laid out; take it out")
    if known_left:
        print(f"known differences still there ({len(known_left)}):")
        for case, key, chromium_box, layer_box, reason in known_left:
            print(f"    {case} | {key} | chromium {fmt(chromium_box)} | layer {fmt(layer_box)} | {reason}")
    if args.record_known:
        with open(args.record_known, "w", encoding="utf-8") as out:
            out.write("# case | key | chromium x y w h | layer x y w h | reason\n")
            for case, key, chromium_box, layer_box, reason in recorded:
                out.write(f"{case} | {key} | {fmt(chromium_box)} | {fmt(layer_box)} | {reason}\n")
    print(f"summary: {cases_agreeing} of {len(cases)} cases agree in every element, {cases_with_known} more but for "
          f"known differences; {total_agree} of {total_compared} elements "
          f"within 1 px, {len(known_left)} known differences, {time.monotonic() - started:.1f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
