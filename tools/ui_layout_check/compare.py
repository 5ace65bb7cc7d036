"""Box comparison: every element both sides report must agree within the
tolerance on x, y, width and height, unless the known differences list it."""

TOLERANCE = 1.0


def fmt(box):
    return " ".join(f"{v:.2f}".rstrip("0").rstrip(".") for v in box) if box else "-"


def parse_box(text):
    text = text.strip()
    return None if text == "-" else [float(v) for v in text.split()]


def load_known(path):
    """Lines "case | key | chromium box | layer box | reason"; '#' comments."""
    known = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [f.strip() for f in line.split("|")]
            if len(fields) != 5:
                raise ValueError(f"{path}:{number}: want 'case | key | chromium box | layer box | reason'")
            known[(fields[0], fields[1])] = {"chromium": parse_box(fields[2]), "layer": parse_box(fields[3]),
                                             "reason": fields[4]}
    return known


def difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class CaseResult:
    def __init__(self, case):
        self.case = case
        self.agree = 0
        self.failures = []  # (difference, key, chromium box, layer box)
        self.known = []     # (key, chromium box, layer box, reason)
        self.stale = []     # known keys that agree now

    @property
    def compared(self):
        return self.agree + len(self.failures) + len(self.known)


def compare_case(case, layer_boxes, chromium_boxes, known):
    """layer_boxes: [(key, box)] in document order; chromium_boxes: {key: box}."""
    result = CaseResult(case)
    for key, layer in layer_boxes:
        chromium = chromium_boxes.get(key)
        entry = known.get((case, key))
        if chromium is not None and difference(chromium, layer) <= TOLERANCE:
            result.agree += 1
            if entry:
                result.stale.append(key)
        elif entry:
            result.known.append((key, chromium, layer, entry["reason"]))
        else:
            gap = difference(chromium, layer) if chromium is not None else float("inf")
            result.failures.append((gap, key, chromium, layer))
    result.failures.sort(key=lambda f: -f[0])
    return result
