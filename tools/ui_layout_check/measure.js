// Runs in each case's page (CASE is set before it): after every face has
// loaded, applies the scroll offsets and reports each shown element's border
// box, keyed as layout_dump keys it, to the batch page (or into its own DOM
// when opened alone).
function shown(element) {
  for (let e = element; e; e = e.parentElement)
    if (getComputedStyle(e).display === "none") return false;
  return true;
}
async function measure() {
  await Promise.all([...document.fonts].map(face => face.load().catch(() => null)));
  await document.fonts.ready;
  for (const [id, offset] of CASE.scroll) {
    const element = document.getElementById(id);
    if (element) element.scrollTop = offset;
  }
  const boxes = {};
  for (const element of document.querySelectorAll("[data-k]")) {
    if (!shown(element)) continue;
    const r = element.getBoundingClientRect();
    boxes[element.dataset.k] = [r.x, r.y, r.width, r.height];
  }
  const faces = [...document.fonts].filter(face => face.status !== "loaded").map(face => face.family);
  const report = {case: CASE.case, boxes: boxes, unloaded_faces: faces};
  if (window.parent !== window) {
    window.parent.postMessage(report, "*");
  } else {
    const pre = document.createElementNS("http://www.w3.org/1999/xhtml", "pre");
    pre.id = "result";
    pre.textContent = JSON.stringify(report);
    document.documentElement.appendChild(pre);
  }
}
window.addEventListener("load", () => { measure(); });
