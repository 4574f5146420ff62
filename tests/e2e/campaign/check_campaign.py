#!/usr/bin/env python3
"""Lists a campaign's dishonest runs; exit 1 when one is not a known finding.

check_campaign.py CAMPAIGN.json CASE KNOWN.txt
"""
import json
import sys


def known_lines(path, case):
    rows = []
    for line in open(path, encoding="utf-8"):
        if not line.strip() or line.startswith("#"):
            continue
        cases, what, claim, found, why = line.rstrip("\n").split("\t")
        if cases == "*" or case in cases.split(","):
            rows.append({"what": what, "claim": claim, "found": found, "why": why, "seen": 0})
    return rows


def main():
    campaign = json.load(open(sys.argv[1], encoding="utf-8"))
    rows = known_lines(sys.argv[3], sys.argv[2])
    unknown = 0
    for run in campaign["runs"]:
        parts = [("", run["run"])]
        if run["recovery"] is not None:
            parts.append((" re-run", run["recovery"]))
        for label, finding in parts:
            what = (f"fault {run['fault']}" if run["kind"] == "fault" else run["kind"]) + label
            where = run["fault"] or f"point {run['point']} ({run['phase']})"
            for problem in finding["problems"]:
                match = next((r for r in rows if r["what"] == what and r["claim"] in problem["claimed"]
                              and r["found"] in problem["found"]), None)
                text = (f"{run['kind']} {where}{label}: claimed {problem['claimed']}; "
                        f"found {problem['found']}")
                if match:
                    match["seen"] += 1
                    print(f"KNOWN dishonest: {text}")
                else:
                    unknown += 1
                    print(f"DISHONEST: {text}")
    for r in rows:
        if r["seen"]:
            print(f"known finding seen {r['seen']} times: {r['what']}: {r['why']}")
    for r in rows:
        if not r["seen"] and not r["why"].startswith("("):
            print(f"known finding not seen this time: {r['what']}: {r['why']}")
    return 1 if unknown else 0


if __name__ == "__main__":
    sys.exit(main())
