#!/usr/bin/env python3
"""Files with names that attack CSS and JSON, and the checks of the style
sheet and the JSON object made of them.

  forms.py make DIR                 the files (some in folders: the names are paths)
  forms.py json PAGE REPORT DIR     the object read back: its keys the names, its
                                    values the files' bytes, in the report's order
  forms.py css DOM REPORT DIR       the sheet as the browser parsed it (sheet.html)
"""
import base64
import hashlib
import json
import os
import sys
import urllib.parse

# Each name tries to end the string or rule it stands in, break its line,
# turn its direction, or is no UTF-8; two give the same class.
NAMES = [
    b'q"uote\'.png',
    b'back\\slash.gif',
    b'</style>.png',
    b'</script>.txt',
    b'*/comment.svg',
    b'new\nline.png',
    b'\xe2\x80\xaegnp.exe.png',
    b'\xe2\x81\xa6iso\xe2\x81\xa9.bmp',
    b'\xff\xfe.png',
    b'\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.jpg',
    b'a b.png',
    b'A_B.png',
    b'notes.txt',
    b'empty.png',
]


def contents(name):
    if name == b'empty.png':
        return b''
    return b'the file ' + name + b' ' + bytes(range(256))


def make(folder):
    root = os.fsencode(folder)
    for name in NAMES:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(contents(name))


def fail(message):
    print('FAIL: ' + message)
    return 1


def processed_files(report_path):
    """The report's processed files: (name as bytes, variable) in page order."""
    with open(report_path, encoding='utf-8') as f:
        report = json.load(f)
    files = []
    for entry in report['files']:
        if entry['status'] != 'processed':
            continue
        name = base64.b64decode(entry['nameBase64']) if 'nameBase64' in entry else entry['name'].encode()
        files.append((name, entry['variable']))
    return files


def uri_bytes(uri):
    head, _, body = uri.partition(',')
    if head.endswith(';base64'):
        return base64.b64decode(body, validate=True)
    return urllib.parse.unquote_to_bytes(body)


def read_file(folder, name):
    with open(os.path.join(os.fsencode(folder), name), 'rb') as f:
        return f.read()


def check_json(page_path, report_path, folder):
    with open(page_path, 'rb') as f:
        raw = f.read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError as e:
        return fail('the object is not UTF-8: %s' % e)
    for unwanted in ('\u202e', '\u2066', '</script', '</style'):
        if unwanted in text:
            return fail('the object holds %r as it is' % unwanted)
    pairs = json.loads(text, object_pairs_hook=lambda p: p)
    files = processed_files(report_path)
    if len(files) != len(NAMES) - 1:
        return fail('%d files processed, not %d' % (len(files), len(NAMES) - 1))
    if len(pairs) != len(files):
        return fail('%d keys for %d files' % (len(pairs), len(files)))
    if len({key for key, _ in pairs}) != len(pairs):
        return fail('a key is there twice')
    failures = 0
    for (key, uri), (name, variable) in zip(pairs, files):
        readable = name.decode('utf-8', 'replace')
        if key != readable or key != variable:
            failures += fail('key %r for the name %r (readable %r, reported %r)' % (key, name, readable, variable))
        if uri_bytes(uri) != read_file(folder, name):
            failures += fail('the URI of %r does not give its bytes' % name)
    if failures == 0:
        print('ok: %d keys, each a name, each URI its file\'s bytes' % len(pairs))
    return 1 if failures else 0


def check_css(dom_path, report_path, folder):
    with open(dom_path, encoding='utf-8') as f:
        dom = f.read()
    start = dom.find('<pre id="result">')
    end = dom.find('</pre>', start)
    if start < 0 or end < 0:
        return fail('no result in the harness')
    import html
    result = json.loads(html.unescape(dom[start + len('<pre id="result">'):end]))
    if 'error' in result:
        return fail('the harness: ' + result['error'])
    files = processed_files(report_path)
    if len(files) != len(NAMES) - 1:
        return fail('%d files processed, not %d' % (len(files), len(NAMES) - 1))
    if result['count'] != len(files):
        return fail('%d rules for %d files' % (result['count'], len(files)))
    classes = [variable for _, variable in files]
    if len(set(classes)) != len(classes):
        return fail('a class is there twice: %s' % classes)
    failures = 0
    for rule, (name, variable) in zip(result['rules'], files):
        expected = hashlib.sha256(read_file(folder, name)).hexdigest()
        if rule['selector'] != '.' + variable or rule['type'] != 'CSSStyleRule' or rule['properties'] != 1:
            failures += fail('rule %s for %r (class %s)' % (json.dumps(rule)[:200], name, variable))
        elif rule.get('sha256') != expected:
            failures += fail('the URL of .%s does not give the bytes of %r: %s' % (variable, name, rule.get('fetchError', '')))
        elif not rule.get('applies'):
            failures += fail('an element of class %s does not take its image' % variable)
    if failures == 0:
        print('ok: %d rules, each the class of its file and a URL of its bytes' % len(files))
    return 1 if failures else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == 'make':
        make(argv[2])
        return 0
    if len(argv) == 5 and argv[1] == 'json':
        return check_json(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == 'css':
        return check_css(argv[2], argv[3], argv[4])
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
