#!/usr/bin/env bash
# The npm package's command (packaging/npm/launcher.js) in a node_modules
# tree as npm lays it out: through it the binary gives the pages, console
# text and statuses of a direct run; arguments, standard input and output
# bytes, exit statuses and the signal that ended the binary pass through; a
# signal sent to the command reaches the binary; where the binary cannot be
# had (no package for the platform, a package left out, a binary that cannot
# run) the command says so in one line with status 1, without a stack trace.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require node python3 cmp

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
platform=$(node -p 'process.platform + "-" + process.arch')
case $platform in
  linux-x64 | linux-arm64) ;;
  *) e2e_skip "the npm packages have no Linux binary for $platform" ;;
esac

# tree NAME BINARY: a prefix as npm installs quorrin into it, with BINARY as
# the platform package's (none when BINARY is empty); its command's path.
tree() {
  local modules=$E2E_TMP/$1/node_modules
  mkdir -p "$modules/quorrin/bin" "$modules/.bin"
  cp "$ROOT/packaging/npm/launcher.js" "$modules/quorrin/bin/quorrin.js"
  chmod 755 "$modules/quorrin/bin/quorrin.js"
  echo '{"name": "quorrin", "bin": {"quorrin": "bin/quorrin.js"}}' >"$modules/quorrin/package.json"
  ln -s ../quorrin/bin/quorrin.js "$modules/.bin/quorrin"
  if [ -n "$2" ]; then
    mkdir -p "$modules/@quorrin/$platform/bin"
    echo "{\"name\": \"@quorrin/$platform\"}" >"$modules/@quorrin/$platform/package.json"
    cp "$2" "$modules/@quorrin/$platform/bin/quorrin"
  fi
  echo "$modules/.bin/quorrin"
}

echo "=== the binary under test through the command"
real=$(tree real "$QUORRIN")
if bash "$ROOT/tests/same_pages.sh" "$QUORRIN" "$real" >"$E2E_TMP/same.log" 2>&1; then
  e2e_pass "$(tail -1 "$E2E_TMP/same.log")"
else
  cat "$E2E_TMP/same.log"
  e2e_fail "the pages through the command differ from the direct run's"
fi

# A stand-in binary that does what its first argument says.
cat >"$E2E_TMP/stand-in.sh" <<'EOF'
#!/usr/bin/env bash
case $1 in
  exit) exit "$2" ;;
  args) shift; for a in "$@"; do printf '[%s]' "$a"; done ;;
  copy) cat; printf 'to stderr' >&2 ;;
  kill) kill -s "$2" $$ ;;
  wait) trap 'echo "got $2"; exit 7' "$2"; echo ready; while :; do sleep 0.05; done ;;
esac
EOF
chmod 755 "$E2E_TMP/stand-in.sh"
stand_in=$(tree stand-in "$E2E_TMP/stand-in.sh")
missing=$(tree missing "")
unrunnable=$(tree unrunnable "$E2E_TMP/stand-in.sh")
chmod 644 "$E2E_TMP/unrunnable/node_modules/@quorrin/$platform/bin/quorrin"

echo "=== what passes through, and what the command says"
python3 - "$stand_in" "$missing" "$unrunnable" "$QUORRIN" "$real" "$E2E_TMP" <<'PY'
import os, signal, subprocess, sys, time

stand_in, missing, unrunnable, binary, real, tmp = sys.argv[1:]
failures = 0

def check(ok, what):
    global failures
    print(("ok: " if ok else "FAIL: ") + what)
    failures += 0 if ok else 1

def run(command, *args, data=b"", **kw):
    return subprocess.run([command, *args], input=data, capture_output=True, timeout=60, **kw)

for status in (0, 1, 3, 255):
    got = run(stand_in, "exit", str(status)).returncode
    check(got == status, f"exit status {status} passes through (got {got})")

words = ["-Input", "*.png", "", "a b", "\"quoted\"", "--mime=standard", "Äpfel 🍎", "-"]
got = run(stand_in, "args", *words).stdout.decode()
check(got == "".join(f"[{w}]" for w in words), f"the arguments pass through as they are: {got}")

data = bytes(range(256)) * 64
got = run(stand_in, "copy", data=data)
check(got.stdout == data and got.stderr == b"to stderr", "standard input, output and error pass through byte for byte")

# Ended by a signal: the command ends by the same one. Node itself ignores
# SIGPIPE, so there it ends with the shell's status for it.
for name in ("SIGTERM", "SIGINT", "SIGHUP", "SIGKILL", "SIGPIPE"):
    number = getattr(signal, name)
    got = run(stand_in, "kill", name[3:]).returncode
    want = 128 + number if name == "SIGPIPE" else -number
    check(got == want, f"the binary ended by {name}: the command's status is {got}, wanted {want}")

def started(command, **kw):
    """A process in a session of its own, whose every process goes at the end."""
    child = subprocess.Popen(command, start_new_session=True, **kw)
    spawned.append(child)
    return child

spawned = []
try:
    # A signal sent to the command reaches the binary, which ends as it likes.
    for name in ("SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"):
        child = started([stand_in, "wait", name[3:]], stdout=subprocess.PIPE)
        check(child.stdout.readline() == b"ready\n", f"the stand-in waits for {name}")
        child.send_signal(getattr(signal, name))
        try:
            out, _ = child.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            out = b"(no end in 30 s)"
        check(child.returncode == 7 and out == f"got {name[3:]}\n".encode(),
              f"{name} sent to the command reaches the binary (status {child.returncode}, {out!r})")

    # The real binary at its prompt, its page already there: SIGTERM to the
    # command ends the binary by SIGTERM, and the page stays as it was.
    folder = os.path.join(tmp, "prompt")
    os.mkdir(folder)
    with open(os.path.join(folder, "a.png"), "wb") as f:
        f.write(b"abc")
    with open(os.path.join(folder, "page.html"), "wb") as f:
        f.write(b"old")
    reader, writer = os.pipe()  # a key that never comes
    child = started([real, "-Input", "*", "-Output", "page"], cwd=folder, stdin=reader,
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    os.close(reader)
    seen = b""
    deadline = time.time() + 30
    while b"replace?" not in seen and time.time() < deadline:
        seen += os.read(child.stdout.fileno(), 4096)
    child.send_signal(signal.SIGTERM)
    try:
        child.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        pass
    os.close(writer)
    with open(os.path.join(folder, "page.html"), "rb") as f:
        kept = f.read()
    check(b"replace?" in seen and child.returncode == -signal.SIGTERM and kept == b"old",
          f"SIGTERM at the prompt ends the binary by it (status {child.returncode}), the page kept")
    direct = subprocess.run([binary, "-Input", "*", "-Output", "page"], cwd=folder, input=b"y", capture_output=True)
    through = subprocess.run([real, "-Input", "*", "-Output", "page"], cwd=folder, input=b"y", capture_output=True)
    check(through.returncode == direct.returncode == 0 and through.stdout == direct.stdout,
          "a key on standard input answers the prompt through the command as it does directly")
finally:
    for child in spawned:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

def said(result, start, what):
    text = result.stderr.decode()
    lines = text.splitlines()
    check(result.returncode == 1 and result.stdout == b"" and len(lines) == 1 and lines[0].startswith(start)
          and "    at " not in text, f"{what}: status {result.returncode}, {text.strip()!r}")
    return text

text = said(run(missing, "-Input", "*", "-Output", "page"), "quorrin: the binary for ", "no platform package")
check("--omit=optional" in text, "the message names --omit=optional")
preload = os.path.join(tmp, "elsewhere.js")
with open(preload, "w") as f:
    f.write("Object.defineProperty(process, 'arch', { value: 'ppc64' });\n")
said(run("node", "--require", preload, stand_in, "exit", "0"),
     "quorrin: there is no prebuilt binary for linux-ppc64, only for linux-x64, linux-arm64, win32-x64",
     "no binary for the platform")
said(run(unrunnable, "exit", "0"), "quorrin: cannot run ", "a binary that cannot run")
sys.exit(1 if failures else 0)
PY
[ $? -eq 0 ] || e2e_fail "the command's cases above"
e2e_finish
