# Sourced by the scripts that start the stand-in photo service and make the
# demo package for it.

# StandInUrl OUTPUT: waits until the stand-in writing OUTPUT listens and
# prints its address; prints nothing when it has not after 10 s.
StandInUrl() {
  for _ in $(seq 1 100); do
    grep -q '^listening on ' "$1" 2>/dev/null && break
    sleep 0.1
  done
  sed -n 's/^listening on //p' "$1"
}

# DemoCsv TEMPLATE URL [SED-EXPRESSION...]: the demo package's csv file as
# the listing assistant writes it (UTF-16LE behind FF FE), its pictures
# served from URL; the expressions are applied first.
DemoCsv() {
  local template=$1 url=$2 edit
  shift 2
  local edits=()
  for edit in "$@"; do edits+=(-e "$edit"); done
  printf '\xff\xfe'
  sed "${edits[@]}" -e "s#{{PICTURES}}#$url/pictures#g" "$template" | iconv -f UTF-8 -t UTF-16LE
}
