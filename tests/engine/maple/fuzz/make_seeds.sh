#!/usr/bin/env bash
# Writes seed inputs for the Maple fuzzer into OUT/maple: descriptor lists
# with the frames a game sends (condition, device information, card reads,
# writes and media information, vibration), as the fuzzer's input form:
# one flag byte, then the list's 32-bit words, low byte first. OUT/memory_card
# gets card files with a few commands, in the card fuzzer's input form.
set -euo pipefail
out=$1/maple
cards=$1/memory_card
mkdir -p "$out" "$cards"

# flag, operation count, operations (command, words, location, function, fill), image
card() { printf "$2" >"$cards/$1"; }
card loaded-read-write '\0\5\1\0\0\0\0\0\0\0\2\40\0\0\0\1\0\x5a\0\1\0\0\0\0\0\0\1\0\0\0\0\1\0\0\2\1\0\0\xff\x01\0\x33\2\1\0\0\0\0\1\0image bytes'
card wrong-size '\1\2\1\0\0\0\0\0\0\0\2\4\0\0\0\0\0\7short'
card missing '\2\1\0\0\0\0\0\0\0\0'
card folder '\3\1\2\x81\0\0\0\0\0\0'

word() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
seed() {  # name flags words...
  local name=$1 flags=$2
  shift 2
  { printf "\\x$(printf %02x "$flags")"; for w in "$@"; do word "$w"; done; } >"$out/$name"
}
# frame command recipient words: the header of a frame from the console (sender 0).
frame() { echo $(($1 | $2 << 8 | $3 << 24)); }

reply=0x0C100000
seed skip 0 0x80000700
seed condition 0 0x80000001 $reply "$(frame 9 0x20 1)" 0x01000000
seed condition-swapped 1 0x80000001 $reply 0x09200001 0x00000001
seed info-all 2 0x00000000 $reply "$(frame 1 0x20 0)" 0x00000000 $reply "$(frame 1 0x01 0)" \
  0x00000000 $reply "$(frame 2 0x02 0)" 0x80010000 $reply "$(frame 1 0x20 0)"
seed card-read 0 0x80000002 $reply "$(frame 11 0x01 2)" 0x02000000 0xFF000000
seed card-media 0 0x80000001 $reply "$(frame 10 0x01 1)" 0x02000000
card_write=(0x80000022 $reply "$(frame 12 0x01 34)" 0x02000000 0x03000300)
for _ in $(seq 32); do card_write+=(0x55AA55AA); done
seed card-write 0 "${card_write[@]}"
seed card-write-file 4 "${card_write[@]}"
seed vibrate 0 0x00000002 $reply "$(frame 14 0x02 2)" 0x00010000 0x020A8400 \
  0x80000003 $reply "$(frame 12 0x02 3)" 0x00010000 0 0x00030000
seed to-registers 0 0x80000002 0x005F6C00 "$(frame 11 0x01 2)" 0x02000000 0x00000000
