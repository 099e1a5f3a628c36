#!/usr/bin/env bash
# Signs Windows files in place with osslsigncode (Authenticode, SHA-256):
#
#   QUORRIN_SIGN_PKCS12=cert.pfx [QUORRIN_SIGN_PASSWORD=...] \
#   [QUORRIN_SIGN_TIMESTAMP_URL=http://...] windows/sign.sh FILE...
#
# The certificate and its key are one PKCS#12 file, with a password or
# without; the password goes to osslsigncode through a pipe, never on its
# command line. With a timestamp URL the signature stays valid after the
# certificate expires.
set -euo pipefail
[ $# -gt 0 ] && [ -n "${QUORRIN_SIGN_PKCS12:-}" ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
options=(-pkcs12 "$QUORRIN_SIGN_PKCS12" -n Quorrin -h sha256)
[ -z "${QUORRIN_SIGN_TIMESTAMP_URL:-}" ] || options+=(-ts "$QUORRIN_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  rm -f "$file.signed"
  # osslsigncode takes no empty password from a file; without one it opens
  # a PKCS#12 file that has none.
  if [ -n "${QUORRIN_SIGN_PASSWORD:-}" ]; then
    osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$QUORRIN_SIGN_PASSWORD") \
      -in "$file" -out "$file.signed" >/dev/null
  else
    osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
  fi
  mv "$file.signed" "$file"
  echo "signed $file"
done
