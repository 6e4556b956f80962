"""Checks of a black-box harness that goes on after a failed one: each prints
one "ok"/"FAIL" line, and the run ends with the closing count line."""


def check(results, what, ok, detail=""):
    """Prints what was checked and appends its outcome to results."""
    print("%s %s%s" % ("ok  " if ok else "FAIL", what, (": " + detail) if detail else ""),
          flush=True)
    results.append(ok)


def summary(results):
    """Prints "N passed, N failed" and gives the exit status: 1 when any failed."""
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0
