#!/usr/bin/env python3
"""Drives exported web pages in Chromium, headless, through the DevTools protocol on a pipe.

Checks that a page loads with no request leaving it and no console error, that resting on a
label shows its name and flow, that stepping the slider changes the picture and the legend,
that a wheel step and a drag move the map, and that the page's first view draws the places
and strokes where the PNG export of the same options draws them. Prints the timings it
measures (load, wheel step, drag) without judging them.

Usage: page_check.py --exporter EXE --chromium EXE --map FILE.flm --columns FILE.flm
                     --out DIR [--png]
       page_check.py --measure --exporter EXE --chromium EXE --page FILE.html
       page_check.py --measure --exporter EXE --chromium EXE --random N --out DIR
The last makes a map of N destinations at random (a fixed seed) and measures its page.
"""

import argparse
import base64
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time


class Browser:
    """Chromium with --remote-debugging-pipe: commands on fd 3, answers and events on fd 4,
    each message ended by a NUL byte."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def give_fds():
            # Copies first: a pipe may already hold descriptor 3 or 4.
            ours, theirs = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(ours, 3)
            os.dup2(theirs, 4)

        flags = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                 "--remote-debugging-pipe", "--user-data-dir=" + profile,
                 "--window-size=1280,960", "--force-device-scale-factor=1", "about:blank"]
        # The descriptors are put in place after the fork; closing the others would close them.
        self.process = subprocess.Popen([chromium] + flags, preexec_fn=give_fds, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise RuntimeError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed the pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, timeout=30):
        deadline = time.time() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[i]
                return event
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 960, "deviceScaleFactor": 1, "mobile": False})

    def load(self, path):
        """Loads the page; returns milliseconds from navigation to its first drawn frame."""
        self.events.clear()
        self.send("Page.navigate", {"url": "file://" + os.path.abspath(path)})
        self.wait_for("Page.loadEventFired", timeout=60)
        return self.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => "
            "r(performance.now()))))")

    def problems(self, page):
        """Requests that left the page, and console errors, seen so far."""
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                if url != "file://" + os.path.abspath(page) and not url.startswith(("data:", "blob:")):
                    found.append("request: " + url)
            elif method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params["exceptionDetails"])[:300])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console: " + json.dumps(params.get("args"))[:300])
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append("log: " + params["entry"].get("text", ""))
        return found

    def mouse(self, kind, x, y, **extra):
        params = {"type": kind, "x": x, "y": y}
        params.update(extra)
        self.send("Input.dispatchMouseEvent", params)

    def timed_input(self, dispatch):
        """Milliseconds from the input event reaching the page to the second animation frame
        after it."""
        self.evaluate("""(() => {
          window.__moved = new Promise(resolve => {
            const start = (event) => {
              const t0 = performance.now();
              requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t0)));
            };
            for (const kind of ['wheel', 'pointermove'])
              document.getElementById('map').addEventListener(kind, start, {once: true, capture: true});
          });
        })()""")
        dispatch()
        return self.evaluate("window.__moved")

    def canvas_png(self):
        url = self.evaluate("document.getElementById('map').toDataURL('image/png')")
        return base64.b64decode(url.split(",", 1)[1])


# Compares the page's canvas with a PNG in the page itself (the browser decodes the PNG): for
# strokes (red) and for text (dark), the shares of each picture's pixels of that kind that lie
# within two pixels of one of the other's.
COMPARE = """(async (png) => {
  const image = new Image();
  image.src = 'data:image/png;base64,' + png;
  await image.decode();
  const map = document.getElementById('map');
  const other = document.createElement('canvas');
  other.width = map.width;
  other.height = map.height;
  const octx = other.getContext('2d');
  octx.drawImage(image, 0, 0);
  // The page's picture: the basemap's canvas under the map's.
  const page = document.createElement('canvas');
  page.width = map.width;
  page.height = map.height;
  const pctx = page.getContext('2d');
  pctx.drawImage(document.getElementById('basemap'), 0, 0);
  pctx.drawImage(map, 0, 0);
  const ours = pctx.getImageData(0, 0, map.width, map.height).data;
  const theirs = octx.getImageData(0, 0, map.width, map.height).data;
  const w = map.width, h = map.height;
  const mask = (d, test) => {
    const m = new Uint8Array(w * h);
    for (let i = 0; i < w * h; ++i) m[i] = test(d[4 * i], d[4 * i + 1], d[4 * i + 2]) ? 1 : 0;
    return m;
  };
  const near = (a, b) => {
    let count = 0, found = 0;
    for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) {
      if (!a[y * w + x]) continue;
      ++count;
      search: for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) {
        const nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < w && ny < h && b[ny * w + nx]) { ++found; break search; }
      }
    }
    return count ? found / count : 1;
  };
  const red = (r, g, b) => r > 150 && g < 110 && b < 110;
  const dark = (r, g, b) => r < 90 && g < 90 && b < 90;
  const ourRed = mask(ours, red), theirRed = mask(theirs, red);
  const ourDark = mask(ours, dark), theirDark = mask(theirs, dark);
  return [Math.min(near(ourRed, theirRed), near(theirRed, ourRed)),
          Math.min(near(ourDark, theirDark), near(theirDark, ourDark))];
})"""


def export(exporter, *arguments):
    result = subprocess.run([exporter] + list(arguments), capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"flowmap-export {' '.join(arguments)} failed: {result.stderr}")


failures = []


def check(condition, message):
    print(("ok: " if condition else "FAILED: ") + message)
    if not condition:
        failures.append(message)


def screenshot(browser, path):
    shot = browser.send("Page.captureScreenshot", {"format": "png"})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def check_one_map(browser, page, png, out):
    elapsed = browser.load(page)
    print(f"timing: {page} loaded and drawn in {elapsed:.0f} ms")
    check(browser.evaluate("document.title") != "", "the page has a title")
    check(browser.evaluate("document.querySelector('details table tbody tr') !== null"),
          "the flows are a table in a details element")

    # Resting on a label shows its name and its flow.
    labels = browser.evaluate("flowmapPage.shownLabels()")
    check(len(labels) > 1, f"{len(labels)} labels are shown")
    label = labels[len(labels) // 2]
    x0, y0, x1, y1 = label["box"]
    browser.mouse("mouseMoved", (x0 + x1) / 2, (y0 + y1) / 2)
    tip = browser.evaluate("new Promise(r => requestAnimationFrame(() => "
                           "r(document.getElementById('tip').textContent)))")
    check(tip.startswith(label["name"] + "\n") and "Flow: " in tip and "of the total" in tip,
          f"resting on {label['name']!r} shows {tip!r}")
    # The README's picture of a page, its tooltip showing.
    screenshot(browser, os.path.join(out, "screenshot.png"))

    # The first view draws what the PNG export of the same options draws.
    if png:
        strokes, text = browser.evaluate(COMPARE + "(" + json.dumps(base64.b64encode(png).decode()) + ")")
        print(f"measure: strokes agree {strokes:.3f}, labels and legend {text:.3f}")
        check(strokes > 0.97, "the strokes lie where the PNG export draws them")
        check(text > 0.85, "the labels and the legend lie where the PNG export draws them")

    # A wheel step zooms in at the pointer, a drag pans; labels are placed again.
    before = browser.evaluate("flowmapPage.view()")
    wheel = browser.timed_input(lambda: browser.mouse("mouseWheel", 640, 480, deltaX=0,
                                                      deltaY=-100))
    after = browser.evaluate("flowmapPage.view()")
    print(f"timing: a wheel step shows in {wheel:.1f} ms")
    check(after["kx"] > before["kx"] * 1.1, "a wheel step zooms in")
    browser.mouse("mousePressed", 600, 500, button="left", clickCount=1)
    drag = browser.timed_input(lambda: browser.mouse("mouseMoved", 700, 550, button="left"))
    browser.mouse("mouseReleased", 700, 550, button="left", clickCount=1)
    print(f"timing: a drag shows in {drag:.1f} ms")
    moved = browser.evaluate("flowmapPage.view()")
    check(abs(moved["cx"] - after["cx"]) > 0 and abs(moved["cy"] - after["cy"]) > 0,
          "a drag pans the map")
    browser.evaluate("document.getElementById('fit').click()")


def check_groups(browser, page):
    """A merged page with symbols: a group's tooltip lists its largest members, as the
    window's does."""
    browser.load(page)
    groups = [label for label in browser.evaluate("flowmapPage.shownLabels()")
              if re.fullmatch(r".+ \+ \d+", label["name"])]
    check(len(groups) > 0, f"{len(groups)} groups are labelled")
    if not groups:
        return
    group = max(groups, key=lambda label: int(label["name"].rsplit(" + ", 1)[1]))
    members = int(group["name"].rsplit(" + ", 1)[1]) + 1
    x0, y0, x1, y1 = group["box"]
    browser.mouse("mouseMoved", (x0 + x1) / 2, (y0 + y1) / 2)
    tip = browser.evaluate("new Promise(r => requestAnimationFrame(() => "
                           "r(document.getElementById('tip').textContent)))")
    listed = [line for line in tip.split("\n")[2:] if re.fullmatch(r"  .+: [\d,.]+", line)]
    more = f"\n  and {members - 10} more" if members > 10 else ""
    check(len(listed) == min(members, 10) and tip.endswith(more),
          f"resting on the group {group['name']!r} lists its members: {tip!r}")


def check_columns(browser, page):
    browser.load(page)
    names = browser.evaluate("[...document.querySelectorAll('#flows thead th')].map(t => t.textContent)")
    check(names[1:] == ["2007", "2008", "2009"], f"the table has a column per count column: {names}")
    first_picture = browser.canvas_png()
    first_legend = browser.evaluate("flowmapPage.legendTexts()")
    browser.evaluate("(() => { const s = document.getElementById('column'); s.value = '2'; "
                     "s.dispatchEvent(new Event('input')); })()")
    browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    check(browser.evaluate("document.getElementById('column-name').textContent") == "2009",
          "the slider names its column")
    check(browser.canvas_png() != first_picture, "stepping the slider changes the picture")
    last_legend = browser.evaluate("flowmapPage.legendTexts()")
    check(last_legend != first_legend, f"the legend follows: {first_legend} to {last_legend}")
    # Play steps from the first column to the last, once a second.
    browser.evaluate("document.getElementById('play').click()")
    check(browser.evaluate("flowmapPage.column()") == 0, "Play starts again at the first column")
    shown = browser.evaluate("new Promise(r => setTimeout(() => r(flowmapPage.column()), 1300))")
    check(shown == 1, "Play steps to the next column")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--map")
    parser.add_argument("--columns")
    parser.add_argument("--out")
    parser.add_argument("--png", action="store_true")
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--page")
    parser.add_argument("--random", type=int)
    args = parser.parse_args()
    if args.random:
        os.makedirs(args.out, exist_ok=True)
        generator = random.Random(26)
        lines = ["Source, -98, 39"]
        for i in range(args.random):
            lines.append(f"Place {i + 1}, {generator.uniform(-124, -68):.4f}, "
                         f"{generator.uniform(25, 49):.4f}, {generator.randint(1, 10000)}")
        flm = os.path.join(args.out, f"random_{args.random}.flm")
        with open(flm, "w") as f:
            f.write("\n".join(lines) + "\n")
        args.page = os.path.join(args.out, f"random_{args.random}.html")
        start = time.time()
        export(args.exporter, "--place-labels", "--legend", "-o", args.page, flm)
        print(f"timing: exported in {time.time() - start:.1f} s, "
              f"{os.path.getsize(args.page)} bytes")

    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(args.chromium, profile)
        try:
            browser.open_page()
            if args.measure:
                elapsed = browser.load(args.page)
                print(f"timing: loaded and drawn in {elapsed:.0f} ms")
                for _ in range(3):
                    wheel = browser.timed_input(
                        lambda: browser.mouse("mouseWheel", 640, 480, deltaX=0, deltaY=-100))
                    print(f"timing: a wheel step shows in {wheel:.1f} ms")
                browser.mouse("mousePressed", 600, 500, button="left", clickCount=1)
                for step in range(3):
                    drag = browser.timed_input(
                        lambda: browser.mouse("mouseMoved", 610 + 10 * step, 500, button="left"))
                    print(f"timing: a drag shows in {drag:.1f} ms")
                browser.mouse("mouseReleased", 640, 500, button="left", clickCount=1)
                check(not browser.problems(args.page), f"no problems: {browser.problems(args.page)}")
                return 1 if failures else 0

            os.makedirs(args.out, exist_ok=True)
            options = ["--place-labels", "--legend", "--halo"]
            page = os.path.join(args.out, "page.html")
            export(args.exporter, *options, "-o", page, args.map)
            png = None
            if args.png:
                png_path = os.path.join(args.out, "page_export.png")
                export(args.exporter, *options, "-o", png_path, args.map)
                with open(png_path, "rb") as f:
                    png = f.read()
            check_one_map(browser, page, png, args.out)
            problems = browser.problems(page)
            check(not problems, f"no request leaves the page and no error: {problems}")

            groups = os.path.join(args.out, "groups.html")
            export(args.exporter, *options, "--symbols", "--merge-radius", "64", "-o", groups,
                   args.map)
            check_groups(browser, groups)
            screenshot(browser, os.path.join(args.out, "groups.png"))
            problems = browser.problems(groups)
            check(not problems, f"no request leaves the merged page and no error: {problems}")

            columns = os.path.join(args.out, "columns.html")
            export(args.exporter, "--legend", "--place-labels", "-o", columns, args.columns)
            check_columns(browser, columns)
            screenshot(browser, os.path.join(args.out, "columns.png"))
            problems = browser.problems(columns)
            check(not problems, f"no request leaves the columns' page and no error: {problems}")
        finally:
            browser.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
