#!/usr/bin/env python3
"""The package-manager manifests of the Windows ZIP: a Scoop manifest and a
winget manifest (its version, installer and default-locale files).

  python3 windows/manifests.py fill TEMPLATES ZIP OUT    put the ZIP's hash in, into OUT
  python3 windows/manifests.py check DIR ZIP             check the manifests in DIR

The build makes TEMPLATES (build/<preset>/windows/manifests) with everything
but the hash. check parses each file and holds it against the ZIP itself:
every field the package manager needs, the version the same in all, the hash
the ZIP's, the paths they name inside the ZIP there, and no address that is
a stand-in (example.org and the other names kept for examples) or a value
left unfilled. Exits 1 on a fault.
"""

import hashlib
import json
import os
import re
import sys
import urllib.parse
import zipfile

import yaml

PLACEHOLDER = "@QUORRIN_ZIP_SHA256@"
WINGET_ID = "Quorrin.Quorrin"
WINGET_FILES = {
    "version": f"{WINGET_ID}.yaml",
    "installer": f"{WINGET_ID}.installer.yaml",
    "defaultLocale": f"{WINGET_ID}.locale.en-US.yaml",
}
WINGET_REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
SCOOP_FILE = "quorrin.json"
# Host names that stand for no real host: the ones kept for documentation and
# the reserved top-level names (RFC 2606, RFC 6761).
STAND_IN_DOMAINS = ("example.com", "example.net", "example.org", "example", "invalid", "localhost")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def fill(templates, archive, out):
    digest = sha256(archive)
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(templates)):
        with open(os.path.join(templates, name), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text.replace(PLACEHOLDER, digest.upper() if name.endswith(".yaml") else digest))


def strings(value):
    """Every string in a parsed manifest, however deep."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings(item)


def stand_ins(name, doc):
    """The faults of a manifest's addresses and values that are stand-ins."""
    faults = []
    for text in strings(doc):
        if re.search(r"@[A-Z0-9_]+@", text):
            faults.append(f"{name}: {text!r} was never filled in")
        for address in re.findall(r"[a-z][a-z0-9+.-]*://[^\s\"']+", text):
            host = (urllib.parse.urlsplit(address).hostname or "").rstrip(".")
            if any(host == domain or host.endswith("." + domain) for domain in STAND_IN_DOMAINS):
                faults.append(f"{name}: {address} is a stand-in, not where Quorrin is published")
    return faults


def check(folder, archive):
    faults = []
    digest = sha256(archive)
    with zipfile.ZipFile(archive) as z:
        members = set(z.namelist())

    def read(name, parse):
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                return parse(f)
        except (OSError, ValueError, yaml.YAMLError) as error:
            faults.append(f"{name}: {error}")
            return None

    scoop = read(SCOOP_FILE, json.load)
    versions = set()
    if isinstance(scoop, dict):
        faults += stand_ins(SCOOP_FILE, scoop)
        for key in ("version", "description", "homepage", "license", "architecture", "bin"):
            if not scoop.get(key):
                faults.append(f"{SCOOP_FILE}: no {key}")
        versions.add(str(scoop.get("version")))
        build = scoop.get("architecture", {}).get("64bit", {})
        if str(build.get("hash", "")).lower() != digest:
            faults.append(f"{SCOOP_FILE}: the hash is not the ZIP's")
        if not str(build.get("url", "")).startswith("https://") or not build.get("url", "").endswith(
                "/" + os.path.basename(archive)):
            faults.append(f"{SCOOP_FILE}: the url does not name {os.path.basename(archive)} over https")
        if f"{build.get('extract_dir')}/{scoop.get('bin')}" not in members:
            faults.append(f"{SCOOP_FILE}: the ZIP has no {build.get('extract_dir')}/{scoop.get('bin')}")
    elif scoop is not None:
        faults.append(f"{SCOOP_FILE}: not a JSON object")

    manifest_versions = set()
    for kind, name in WINGET_FILES.items():
        doc = read(name, yaml.safe_load)
        if doc is None:
            continue
        if not isinstance(doc, dict):
            faults.append(f"{name}: not a YAML mapping")
            continue
        faults += stand_ins(name, doc)
        for key in WINGET_REQUIRED[kind]:
            if doc.get(key) in (None, "", []):
                faults.append(f"{name}: no {key}")
        if doc.get("ManifestType") != kind:
            faults.append(f"{name}: ManifestType is {doc.get('ManifestType')!r}, not {kind!r}")
        if doc.get("PackageIdentifier") != WINGET_ID:
            faults.append(f"{name}: PackageIdentifier is not {WINGET_ID}")
        if not isinstance(doc.get("PackageVersion"), str):
            faults.append(f"{name}: PackageVersion is not a string")
        versions.add(str(doc.get("PackageVersion")))
        manifest_versions.add(str(doc.get("ManifestVersion")))
        if kind == "installer":
            nested = doc.get("NestedInstallerFiles") or []
            if doc.get("InstallerType") != "zip" or doc.get("NestedInstallerType") != "portable" or not nested:
                faults.append(f"{name}: not a portable exe inside a ZIP")
            for entry in nested:
                path = str(entry.get("RelativeFilePath", "")).replace("\\", "/")
                if path not in members:
                    faults.append(f"{name}: the ZIP has no {path}")
            for installer in doc.get("Installers") or []:
                if not re.fullmatch(r"[0-9A-Fa-f]{64}", str(installer.get("InstallerSha256", ""))) or \
                        installer["InstallerSha256"].lower() != digest:
                    faults.append(f"{name}: the hash is not the ZIP's")
                if not str(installer.get("InstallerUrl", "")).startswith("https://"):
                    faults.append(f"{name}: the InstallerUrl is not https")
                if installer.get("Architecture") != "x64":
                    faults.append(f"{name}: the installer is not for x64")
    if len(versions) != 1:
        faults.append(f"the manifests name different versions: {sorted(versions)}")
    if len(manifest_versions) > 1:
        faults.append(f"the winget files are of different manifest versions: {sorted(manifest_versions)}")
    for fault in faults:
        print(f"manifests: {fault}", file=sys.stderr)
    return not faults


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "fill":
        fill(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(0 if check(*sys.argv[2:]) else 1)
    else:
        sys.exit(__doc__)
