#!/usr/bin/env bash
# Two releases of one commit, made in two clones, are the same files:
#
#   bash packaging/reproduce.sh [COMMIT]
#
# clones this repository twice, at paths of other lengths, checks COMMIT out
# in each (default: the commit checked out here), runs packaging/dist.sh in
# each one after the other (the second clone checked out with umask 077, and
# another TMPDIR for each), and
# compares the two SHA256SUMS; on a difference it names the files that
# differ. As root on Debian, as dist.sh is; the environment's QUORRIN_*
# settings reach both runs alike.
set -euo pipefail
[ $# -le 1 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-reproduce.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

clones=("$scratch/one/quorrin" "$scratch/second/and/deeper/quorrin-clone")
masks=(022 077)
for i in 0 1; do
  clone=${clones[$i]}
  (umask "${masks[$i]}" && git clone --quiet --no-checkout "$root" "$clone" &&
   git -C "$clone" checkout --quiet --detach "$commit")
  mkdir -p "$scratch/tmp$i"
  echo "=== release $((i + 1)) of $commit, in $clone"
  start=$SECONDS
  (cd "$clone" && TMPDIR=$scratch/tmp$i bash packaging/dist.sh </dev/null >"$scratch/dist$i.log" 2>&1) ||
    { tail -30 "$scratch/dist$i.log"; echo "reproduce: dist.sh failed in $clone" >&2; exit 1; }
  echo "made in $((SECONDS - start)) s: $(wc -l <"$clone/dist/SHA256SUMS") files"
done

if cmp -s "${clones[0]}/dist/SHA256SUMS" "${clones[1]}/dist/SHA256SUMS"; then
  echo "reproduce: the two releases are the same: SHA256SUMS $(sha256sum <"${clones[0]}/dist/SHA256SUMS" | cut -c1-16)…"
  exit 0
fi
echo "reproduce: the two releases differ:" >&2
diff <(sed 's/^[0-9a-f]*  //' "${clones[0]}/dist/SHA256SUMS") <(sed 's/^[0-9a-f]*  //' "${clones[1]}/dist/SHA256SUMS") >&2 ||
  echo "  (they hold other files)" >&2
join -j 2 <(sort -k 2 "${clones[0]}/dist/SHA256SUMS") <(sort -k 2 "${clones[1]}/dist/SHA256SUMS") |
  awk '$2 != $3 { print "  " $1 }' >&2
exit 1
