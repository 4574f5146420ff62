#!/usr/bin/env python3
"""Lists a campaign's dishonest runs, re-runs included; exit 1 when there is one.

check_campaign.py CAMPAIGN.json
"""
import json
import sys


def main():
    campaign = json.load(open(sys.argv[1], encoding="utf-8"))
    dishonest = 0
    for run in campaign["runs"]:
        parts = [("", run["run"])]
        if run["recovery"] is not None:
            parts.append((" re-run", run["recovery"]))
        for label, finding in parts:
            where = run["fault"] or f"point {run['point']} ({run['phase']})"
            if not finding["honest"] and not finding["problems"]:
                dishonest += 1
                print(f"DISHONEST: {run['kind']} {where}{label}")
            for problem in finding["problems"]:
                dishonest += 1
                print(f"DISHONEST: {run['kind']} {where}{label}: claimed {problem['claimed']}; "
                      f"found {problem['found']}")
    return 1 if dishonest else 0


if __name__ == "__main__":
    sys.exit(main())
