"""Checks of a gallery page, in headless Chromium over the DevTools pipe.

  gallery.py policy PAGE              the page's policy names its style and
                                      script by their hashes, and lets in no
                                      other source
  gallery.py check CHROMIUM PAGE EXPECT.json [SHOTS_DIR]
                                      at a narrow and a wide window: every cell
                                      with its name and size, every picture
                                      drawn, the viewer opened by a click and by
                                      Enter, the arrows, Escape; no console
                                      error, no policy violation, no request
  gallery.py many CHROMIUM PAGE COUNT a page of COUNT pictures opens, scrolls
                                      to its end and shows its last picture

EXPECT.json holds the page's "title" and its "files", each {"name", "bytes",
"picture"}, as the browser reads them. Each failed check prints a FAIL line; the status is 1 then.
"""

import base64
import hashlib
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

FAILURES = []


def fail(text):
    FAILURES.append(text)
    print("FAIL: " + text)


def expect(condition, text):
    if not condition:
        fail(text)
    return condition


def page_url(path):
    return "file://" + "/".join(part.replace("%", "%25").replace(" ", "%20").replace("#", "%23")
                                for part in os.path.abspath(path).split("/"))


def policy(path):
    text = open(path, "rb").read().decode("utf-8")
    meta = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', text)
    if not expect(meta, "no Content-Security-Policy meta"):
        return
    directives = dict((d.strip().split(" ", 1) + [""])[:2] for d in meta.group(1).split(";"))
    expect(directives.get("default-src") == "'none'", "default-src is not 'none': %s" % meta.group(1))
    expect(directives.get("img-src") == "data:", "img-src is not data: alone: %s" % meta.group(1))
    for tag, directive in (("style", "style-src"), ("script", "script-src")):
        bodies = re.findall(r"<%s>(.*?)</%s>" % (tag, tag), text, re.S)
        if not expect(len(bodies) == 1, "%d %s elements" % (len(bodies), tag)):
            continue
        # A browser hashes the text as it reads it: each CR LF a LF.
        body = bodies[0].replace("\r\n", "\n").encode("utf-8")
        want = "'sha256-%s'" % base64.b64encode(hashlib.sha256(body).digest()).decode()
        expect(directives.get(directive) == want,
               "%s is %s; the %s in the page hashes to %s" % (directive, directives.get(directive), tag, want))
    expect(text.count(" style=") == 0, "an inline style attribute, which the policy blocks")
    expect(not re.search(r" on[a-z]+=", text), "an inline event handler, which the policy blocks")


# The cells as the page shows them, in page order.
CELLS = """[...document.getElementById("grid").children].map((c, i) => {
  const img = c.querySelector("img");
  const small = c.querySelector("small");
  return {kind: c.tagName, name: c.querySelector("bdi").textContent, shown: small.textContent,
          title: small.title, alt: img ? img.alt : null, download: c.getAttribute("download"),
          href: (c.getAttribute("href") || "").slice(0, 5)};
})"""

# Scrolls each picture into view, waits for it, and tells what was drawn.
DRAWN = """(async () => {
  const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  const out = [];
  for (const figure of document.querySelectorAll("#grid > figure")) {
    figure.scrollIntoView({block: "center"});
    const img = figure.querySelector("img");
    await img.decode().catch(() => 0);
    await frame();
    const box = img.getBoundingClientRect(), cell = figure.firstElementChild.getBoundingClientRect();
    out.push({name: img.alt, natural: img.naturalWidth, width: box.width, height: box.height,
              inside: box.left >= cell.left - 0.5 && box.right <= cell.right + 0.5 &&
                      box.top >= cell.top - 0.5 && box.bottom <= cell.bottom + 0.5});
  }
  window.scrollTo(0, 0);
  await frame();
  return out;
})()"""

# What the viewer shows: whether it is open, the mark of its picture, where
# every picture is.
VIEW = """(() => {
  const view = document.getElementById("view");
  const img = view.querySelector(".stage img");
  const box = img ? img.getBoundingClientRect() : null;
  const figures = [...document.querySelectorAll("#grid > figure")];
  const focused = document.activeElement;
  return {open: view.open, shown: img ? Number(img.dataset.mark) : null,
          caption: view.querySelector(".c bdi") ? view.querySelector(".c bdi").textContent : null,
          drawn: img ? img.naturalWidth > 0 && box.width > 0 && box.height > 0 &&
                       box.right <= innerWidth + 0.5 && box.bottom <= innerHeight + 0.5 : false,
          images: document.images.length,
          emptyCells: figures.filter(f => !f.querySelector("img")).map(f => figures.indexOf(f)),
          inOrder: figures.every((f, i) => !f.querySelector("img") || f.querySelector("img").dataset.mark == i),
          focusedCell: figures.findIndex(f => f.firstElementChild === focused)};
})()"""

FRAME = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"


def centre_of(tab, selector_js):
    box = tab.eval("(() => { const e = %s; e.scrollIntoView({block: 'center'});"
                   " const b = e.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()"
                   % selector_js)
    tab.eval(FRAME)
    return box


def check_window(browser, path, title, files, width, height, scheme, shots):
    label = "%dx%d %s" % (width, height, scheme)
    url = page_url(path)
    tab = browser.tab(width, height, scheme)
    tab.open(url)

    titles = tab.eval("[document.title, document.querySelector('h1').textContent]")
    expect(titles == [title, title], "%s: the title and heading are %r, not %r" % (label, titles, title))
    cells = tab.eval(CELLS)
    got = sorted((c["name"], c["kind"] == "FIGURE") for c in cells)
    want = sorted((f["name"], f["picture"]) for f in files)
    expect(got == want, "%s: the cells %s, not %s" % (label, got, want))
    sizes = {f["name"]: f["bytes"] for f in files}
    for c in cells:
        expect(c["title"] == "%s bytes" % sizes.get(c["name"]), "%s: %r has the size %r" % (label, c["name"], c["title"]))
        expect(re.fullmatch(r"\d+(\.\d)? (B|KiB|MiB|GiB)", c["shown"]), "%s: %r shows %r" % (label, c["name"], c["shown"]))
        if c["kind"] == "FIGURE":
            expect(c["alt"] == c["name"], "%s: the picture %r has the alt %r" % (label, c["name"], c["alt"]))
        else:
            expect(c["download"] == c["name"] and c["href"] == "data:",
                   "%s: the file %r is no download of its URI: %r %r" % (label, c["name"], c["download"], c["href"]))

    layout = tab.eval("""(() => ({columns: getComputedStyle(document.getElementById("grid"))
                           .gridTemplateColumns.split(" ").length,
                         overflow: document.documentElement.scrollWidth - innerWidth,
                         scheme: getComputedStyle(document.body).backgroundColor}))()""")
    expect(layout["overflow"] <= 0, "%s: the page is %dpx wider than the window" % (label, layout["overflow"]))
    expect(layout["columns"] >= (2 if width < 500 else 6), "%s: %d columns" % (label, layout["columns"]))
    dark = layout["scheme"] not in ("rgb(245, 245, 243)",)
    expect(dark == (scheme == "dark"), "%s: the background is %s" % (label, layout["scheme"]))

    for d in tab.eval(DRAWN):
        expect(d["natural"] > 0 and d["width"] > 0 and d["height"] > 0,
               "%s: %r is not drawn: %s" % (label, d["name"], d))
        expect(d["inside"], "%s: %r does not fit its cell" % (label, d["name"]))
    if shots:
        tab.screenshot(os.path.join(shots, "grid-%s.png" % label.replace(" ", "-")))

    pictures = [c["name"] for c in cells if c["kind"] == "FIGURE"]
    if not pictures:
        return tab
    tab.eval("document.querySelectorAll('#grid > figure img').forEach((img, i) => img.dataset.mark = i)")

    def view(step, shown, text):
        state = tab.eval(VIEW)
        if shown is None:
            expect(not state["open"], "%s, %s: the viewer is still open" % (label, step))
            expect(not state["emptyCells"] and state["inOrder"],
                   "%s, %s: the pictures are not back in their cells: %s" % (label, step, state))
            expect(state["focusedCell"] == text, "%s, %s: the focus is on cell %s, not %s"
                   % (label, step, state["focusedCell"], text))
        else:
            expect(state["open"] and state["shown"] == shown and state["drawn"],
                   "%s, %s: the viewer shows %s, not picture %d" % (label, step, state, shown))
            expect(state["caption"] == text, "%s, %s: the caption is %r" % (label, step, state["caption"]))
            expect(state["emptyCells"] == [shown], "%s, %s: empty cells %s" % (label, step, state["emptyCells"]))
        expect(state["images"] == len(pictures), "%s, %s: %d images in the page for %d pictures"
               % (label, step, state["images"], len(pictures)))

    x, y = centre_of(tab, "document.querySelector('#grid > figure button')")
    tab.click(x, y)
    tab.eval(FRAME)
    view("a click on the first", 0, pictures[0])
    if shots:
        tab.screenshot(os.path.join(shots, "view-%s.png" % label.replace(" ", "-")))
    tab.key("ArrowLeft")
    view("ArrowLeft on the first", 0, pictures[0])
    for i in range(1, len(pictures)):
        tab.key("ArrowRight")
        view("ArrowRight to %d" % i, i, pictures[i])
    tab.key("ArrowRight")
    view("ArrowRight on the last", len(pictures) - 1, pictures[-1])
    tab.key("ArrowLeft")
    last = max(len(pictures) - 2, 0)
    view("ArrowLeft from the last", last, pictures[last])
    tab.key("Escape")
    tab.eval(FRAME)
    view("Escape", None, last)

    # Enter on a focused cell, which a mouse never touched.
    target = min(1, len(pictures) - 1)
    tab.eval("document.querySelectorAll('#grid > figure button')[%d].focus()" % target)
    tab.key("Enter")
    tab.eval(FRAME)
    view("Enter on a focused cell", target, pictures[target])
    tab.key("Escape")
    tab.eval(FRAME)
    view("Escape after Enter", None, target)

    # The arrows move the focus through the grid.
    focusable = "(c => c && (c.tagName === 'FIGURE' ? c.firstElementChild : c))(document.getElementById('grid').children[%d])"
    tab.eval((focusable % 0) + ".focus()")
    tab.key("ArrowRight")
    second = tab.eval("(() => { const c = %s; return !c || document.activeElement === c; })()" % (focusable % 1))
    expect(second, "%s: ArrowRight in the grid did not move the focus to the second cell" % label)

    for trouble in tab.troubles(url):
        fail("%s: %s" % (label, trouble))
    return tab


def check(chromium, path, expect_path, shots=None):
    expected = json.load(open(expect_path, encoding="utf-8"))
    title, files = expected["title"], expected["files"]
    text = open(path, "rb").read().decode("utf-8")
    # Each URI once: the favicon's empty one and one per file.
    expect(len(re.findall(r'(?:src|href)="data:', text)) == len(files) + 1,
           "the page holds %d URIs for %d files" % (len(re.findall(r'(?:src|href)="data:', text)), len(files)))
    with cdp.Browser(chromium) as browser:
        for width, height, scheme in ((390, 844, "dark"), (1400, 900, "light")):
            try:
                check_window(browser, path, title, files, width, height, scheme, shots)
            except cdp.ProtocolError as error:
                # A script that did not run, say: what the browser said of it.
                fail("%dx%d %s: %s" % (width, height, scheme, str(error)[:300]))
                for tab_session, method, params in browser.events:
                    if method == "Log.entryAdded" and params["entry"].get("level") == "error":
                        print("    browser: " + params["entry"].get("text", "")[:300])


def many(chromium, path, count):
    started = time.monotonic()
    with cdp.Browser(chromium, timeout=120) as browser:
        tab = browser.tab(1400, 900, "light")
        tab.open(page_url(path))
        opened = time.monotonic() - started
        expect(tab.eval("document.getElementById('count').textContent") == "%d pictures" % count,
               "the count says %r" % tab.eval("document.getElementById('count').textContent"))
        # The cells below take their size as they come into view: scroll
        # until the end stays the end.
        at_end = tab.eval("""(async () => {
          const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
          for (let i = 0; i < 200; i++) {
            window.scrollTo(0, document.documentElement.scrollHeight);
            await frame();
            if (scrollY + innerHeight >= document.documentElement.scrollHeight - 1) return i;
          }
          return -1;
        })()""")
        expect(at_end >= 0, "the page never reached its end")
        last = tab.eval("""(async () => {
          const img = document.querySelector("#grid > figure:last-of-type img");
          await img.decode().catch(() => 0);
          await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
          const b = img.getBoundingClientRect();
          return {name: img.alt, natural: img.naturalWidth, seen: b.width > 0 && b.top >= 0 && b.bottom <= innerHeight};
        })()""")
        expect(last["natural"] > 0 and last["seen"], "the last picture is not drawn at the end: %s" % last)
        tab.eval("document.querySelector('#grid > figure:last-of-type button').focus()")
        tab.key("Enter")
        tab.key("ArrowLeft")
        shown = tab.eval("document.getElementById('view').open && "
                         "document.querySelector('#view .c bdi').textContent")
        expect(shown and shown != last["name"], "the viewer did not go back from the last picture: %r" % shown)
        tab.key("Escape")
        for trouble in tab.troubles(page_url(path)):
            fail(trouble)
        total = time.monotonic() - started
    print("ok: %d pictures: opened in %.1f s, at the end after %d scrolls, %.1f s in all"
          % (count, opened, at_end, total))


def main(argv):
    if len(argv) == 3 and argv[1] == "policy":
        policy(argv[2])
    elif len(argv) in (5, 6) and argv[1] == "check":
        check(argv[2], argv[3], argv[4], argv[5] if len(argv) == 6 else None)
    elif len(argv) == 5 and argv[1] == "many":
        many(argv[2], argv[3], int(argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
