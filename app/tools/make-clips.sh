#!/usr/bin/env bash
# Regenerates the sound board's 24 clips in app/resources: espeak-ng speaks
# each clip's name, sox trims the silence around it, levels it to -3 dBFS
# (so one clip alone never reaches the mixer's limiter), checks it stays
# under 1.5 s and writes 16-bit mono at 22050 Hz, as AIFF for the five "aif" clips.
#
# Needs espeak-ng and sox (apt-get install espeak-ng sox); the build does not.
# Usage: app/tools/make-clips.sh [output-directory]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../resources}"
mkdir -p "$out"

for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make-clips: $tool is not installed" >&2; exit 1; }
done

# name type, in slot order.
clips=(
  "yeah wav" "skt wav" "wat wav" "fat wav"
  "gorvik aif" "quazz wav" "tembley wav" "hion aif"
  "rocks aif" "huh wav" "shit wav" "hrs wav"
  "4 wav" "free wav" "slap aif" "getaway wav"
  "time aif" "ok wav" "anthrax wav" "wtf wav"
  "i wav" "snorp wav" "drink wav" "shitty wav"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for entry in "${clips[@]}"; do
  read -r name type <<<"$entry"
  case "$type" in
    wav) container=wav ;;
    aif) container=aiff ;;
    *) echo "make-clips: unknown type $type" >&2; exit 1 ;;
  esac
  espeak-ng -v en-us -s 165 -w "$work/$name.raw.wav" "$name"
  # Two passes: fade needs the trimmed length, which sox knows only from a file.
  sox -D "$work/$name.raw.wav" "$work/$name.trimmed.wav" \
    silence 1 0.005 0.3% reverse silence 1 0.005 0.3% reverse gain -n -3
  # -D: no dither, so the same input always gives the same bytes.
  sox -D "$work/$name.trimmed.wav" -r 22050 -c 1 -b 16 -e signed-integer -t "$container" "$out/$name.$type" \
    fade t 0.005 -0 0.02 pad 0.01 0.02
  seconds="$(soxi -D "$out/$name.$type")"
  if awk -v s="$seconds" 'BEGIN { exit !(s > 1.5) }'; then
    echo "make-clips: $name.$type is $seconds s, longer than 1.5 s" >&2
    exit 1
  fi
  printf '%-12s %s s\n' "$name.$type" "$seconds"
done
