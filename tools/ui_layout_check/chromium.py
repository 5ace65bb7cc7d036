"""Runs headless Chromium once over many case pages: a batch page holds one
frame per case, each of its context's size, all at the top-left corner so
none is off screen; each page posts its boxes to the batch page, which
writes them into its DOM for --dump-dom."""

import html
import json
import os
import re
import subprocess
import tempfile

BATCH = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
body {{ margin: 0; }} iframe {{ position: absolute; left: 0; top: 0; border: 0; }}
</style></head><body><pre id="result"></pre>
<script>
const reports = {{}};
// Written at each report, so a page that never reports is seen missing.
addEventListener("message", event => {{
  reports[event.data.case] = event.data;
  document.getElementById("result").textContent = JSON.stringify(reports);
}});
</script>
{frames}
</body></html>
"""

_RESULT = re.compile(r'<pre id="result">(.*?)</pre>', re.S)


def run(chromium, pages, work_dir, timeout=100):
    """pages: list of (case name, xhtml path, width, height). Returns
    {case: {"boxes": {key: [x, y, w, h]}, "unloaded_faces": [...]}}."""
    frames = "\n".join(
        f'<iframe src="file://{os.path.abspath(path)}" width="{w}" height="{h}"></iframe>'
        for _, path, w, h in pages)
    batch = os.path.join(work_dir, "batch.html")
    with open(batch, "w", encoding="utf-8") as out:
        out.write(BATCH.format(frames=frames))
    width = max(w for _, _, w, _ in pages)
    height = max(h for _, _, _, h in pages)
    with tempfile.TemporaryDirectory(prefix="ui-layout-chromium-") as profile:
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", f"--window-size={width},{height}",
                   "--virtual-time-budget=10000", "--dump-dom", "file://" + os.path.abspath(batch)]
        if os.geteuid() == 0:
            command.insert(2, "--no-sandbox")
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    match = _RESULT.search(done.stdout)
    if done.returncode != 0 or not match or not match.group(1).strip():
        raise RuntimeError(f"chromium gave no boxes (exit {done.returncode}): {done.stderr[-2000:]}")
    return json.loads(html.unescape(match.group(1)))
