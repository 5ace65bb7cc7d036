#!/usr/bin/env bash
# Writes seed inputs for the disc fuzzers into OUT/sheet and OUT/iso: a few
# sheets and metadata texts, and ISO9660 file systems made by genisoimage
# (or xorriso) in the iso fuzzer's input form; make_seeds.py adds the rest.
set -euo pipefail
out=$1
mkdir -p "$out/sheet" "$out/iso"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() { printf "$2" | cat <(printf "$1") - >"$out/sheet/$3"; }
seed '\0' '3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 "track 02.raw" 0\n3 45000 4 2048 track03.iso 4096\n' gdi
seed '\0' '1\r\n1 0 4 2336 gone.bin\r\n' gdi-missing
seed '\1' 'REM SINGLE-DENSITY AREA\nFILE "a.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE b.bin BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\nREM HIGH-DENSITY AREA\nFILE c.bin BINARY\n  TRACK 03 MODE2/2336\n    INDEX 01 00:00:00\n' cue
seed '\1' 'file x.iso binary\ntrack 1 mode1/2048\nindex 1 1:2:3\n' cue-lower
seed '\2' 'TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:450 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0\nTRACK:2 TYPE:AUDIO FRAMES:350 PREGAP:150 PGTYPE:VAUDIO\n' chd

mkdir -p "$work/tree/DATA/SUB"
head -c 5000 /dev/zero | tr '\0' 'a' >"$work/tree/1ST_READ.BIN"
head -c 3000 /dev/zero | tr '\0' 'b' >"$work/tree/DATA/FILE.BIN"
printf 'deep' >"$work/tree/DATA/SUB/DEEP.BIN"
if command -v genisoimage >/dev/null; then
  mkisofs=(genisoimage)
else
  mkisofs=(xorriso -as mkisofs)
fi
iso_seed() {  # flag byte, first sector the file system counts from, name, map runs
  local extra=()
  [ "$2" = 0 ] || extra=(-C "0,$2")
  "${mkisofs[@]}" -quiet -no-pad "${extra[@]}" -o "$work/fs.iso" "$work/tree" 2>/dev/null
  { printf "$1"; printf '1ST_READ.BIN    '; printf "${4:-\\0}"; tail -c +32769 "$work/fs.iso"; } >"$out/iso/$3"
}
iso_seed '\0' 0 cd-2048
iso_seed '\3' 45150 gd-raw
iso_seed '\1' 0 gd-track-relative
iso_seed '\10' 0 cd-boot-file
# The file system over and over to the end of the track.
iso_seed '\4' 0 cd-repeating '\1\xff\xff\xff\x80'
# Its sectors twice, then zeros.
iso_seed '\0' 0 cd-twice '\2\x40\0\0\x80\x40\0\0\x80'

python3 "$(dirname "$0")/make_seeds.py" "$out" "$work"
