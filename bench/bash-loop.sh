#!/usr/bin/env bash
# What users script today: the image-form page built with one GNU `base64 -w0`
# per file. Same head, lines and foot as quorrin, every line ended by CR LF,
# so that its page can be compared with quorrin's byte for byte.
# Usage: bash-loop.sh PAGE FILE...
set -euo pipefail
LC_ALL=C
page=$1
shift

# Both helpers set a variable rather than print, so that the loop forks only
# for base64 itself.
mime() {
  local name=$1 ext
  if [[ $name == *.* ]]; then ext=${name##*.}; else ext=$name; fi
  ext=${ext,,}
  if [[ -n $ext && "bmp*png*gif*jpg*jpeg*tga" == *"$ext"* ]]; then
    uri=data:image/$ext
  elif [[ -n $ext && "mp4*ogg" == *"$ext"* ]]; then
    uri=data:audio/$ext
  else
    uri=data:text/html
  fi
}

variable() {
  local kept=${1//[^A-Za-z0-9]/}
  kept=${kept,,}
  alt=jsFile${kept^}
}

{
  printf '<html>\r\n  <head>\r\n  </head>\r\n  <body>\r\n'
  for file in "$@"; do
    variable "$file"
    mime "$file"
    printf '    <img alt="%s" src="%s;base64,' "$alt" "$uri"
    base64 -w0 "$file"
    printf '" />\r\n'
  done
  printf '  </body>\r\n</html>\r\n'
} >"$page"
