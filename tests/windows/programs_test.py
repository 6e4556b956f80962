#!/usr/bin/env python3
"""The Windows programs as built and as packaged: tovrel.exe carries its
application manifest (common controls 6, per-monitor v2 awareness with the
per-monitor fallback, Windows 7 to 11, asInvoker), and the programs the
installer and the zip carry are those programs stripped: no COFF symbols and
no debugging sections, the same bytes in the zip as in the folder the
installer is built from.

    programs_test.py BIN_DIR PACKAGED_DIR PORTABLE_ZIP
"""

import os
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import check, summary  # noqa: E402
from pe_file import PeFile  # noqa: E402

PROGRAMS = ["tovrel.exe", "tovrel-get.exe", "tovrel-decode.exe"]
RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(results, where, program):
    raw = program.resource(RT_MANIFEST, 1)
    check(results, f"{where}: a manifest, resource type 24 id 1", raw is not None)
    if raw is None:
        return
    try:
        root = ElementTree.fromstring(raw)
    except ElementTree.ParseError as why:
        check(results, f"{where}: the manifest is well-formed XML", False, str(why))
        return
    elements = list(root.iter())
    text_of = {local(e.tag): (e.text or "").strip() for e in elements}
    controls = [e for e in elements if local(e.tag) == "assemblyIdentity"
                and e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(results, f"{where}: common controls 6",
          len(controls) == 1 and controls[0].get("version") == "6.0.0.0"
          and controls[0].get("publicKeyToken") == "6595b64144ccf1df", str(raw[:200]))
    check(results, f"{where}: per-monitor v2 awareness, per-monitor before it",
          text_of.get("dpiAwareness") == "PerMonitorV2, PerMonitor"
          and text_of.get("dpiAware") == "true/pm", repr(text_of.get("dpiAwareness")))
    supported = {e.get("Id") for e in elements if local(e.tag) == "supportedOS"}
    check(results, f"{where}: Windows 7 to 11 supported", supported == SUPPORTED_OS,
          str(supported))
    levels = [e.get("level") for e in elements if local(e.tag) == "requestedExecutionLevel"]
    check(results, f"{where}: runs as the invoker", levels == ["asInvoker"], str(levels))
    check(results, f"{where}: the manifest's root", root.tag == ASM_V1 + "assembly", root.tag)


def main():
    bin_dir, packaged_dir, portable_zip = sys.argv[1:4]
    results = []
    check_manifest(results, "tovrel.exe as built", PeFile(os.path.join(bin_dir, "tovrel.exe")))
    for name in PROGRAMS:
        packaged = PeFile(os.path.join(packaged_dir, name))
        debug = [s for s in packaged.section_names() if s.startswith((".debug", "/"))]
        check(results, f"{name} packaged: no COFF symbols",
              packaged.symbol_count == 0 and packaged.symbol_table_at == 0,
              str(packaged.symbol_count))
        check(results, f"{name} packaged: no debugging sections", not debug, str(debug))
        built_size = os.path.getsize(os.path.join(bin_dir, name))
        check(results, f"{name} packaged: smaller than built",
              os.path.getsize(os.path.join(packaged_dir, name)) < built_size)
    check_manifest(results, "tovrel.exe packaged",
                   PeFile(os.path.join(packaged_dir, "tovrel.exe")))
    with zipfile.ZipFile(portable_zip) as archive:
        by_name = {os.path.basename(n): n for n in archive.namelist()}
        for name in PROGRAMS:
            with open(os.path.join(packaged_dir, name), "rb") as packaged:
                same = name in by_name and archive.read(by_name[name]) == packaged.read()
            check(results, f"{name} in the zip as packaged", same)
    return summary(results)


if __name__ == "__main__":
    sys.exit(main())
