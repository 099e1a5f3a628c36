#!/usr/bin/env bash
# Signs Windows files in place with osslsigncode (Authenticode, SHA-256):
#
#   QUORRIN_SIGN_PKCS12=cert.pfx [QUORRIN_SIGN_PASSWORD=...] \
#   [QUORRIN_SIGN_TIMESTAMP_URL=http://...] windows/sign.sh FILE...
#
# The certificate and its key are one PKCS#12 file; the password goes to
# osslsigncode through a pipe, never on its command line. With a timestamp
# URL the signature stays valid after the certificate expires.
set -euo pipefail
[ $# -gt 0 ] && [ -n "${QUORRIN_SIGN_PKCS12:-}" ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
timestamp=()
[ -z "${QUORRIN_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$QUORRIN_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  osslsigncode sign -pkcs12 "$QUORRIN_SIGN_PKCS12" -readpass <(printf '%s' "${QUORRIN_SIGN_PASSWORD:-}") \
    -n Quorrin -h sha256 "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
  echo "signed $file"
done
