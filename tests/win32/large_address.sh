#!/usr/bin/env bash
# large_address.sh PROGRAM...
# Fails unless every 32-bit Windows PROGRAM is marked large-address-aware:
# bit 0x0020 of the Characteristics field of its file header, which lies
# 18 bytes after the "PE\0\0" signature (whose offset is the word at 0x3C).
set -euo pipefail
status=0
for program in "$@"; do
  offset=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
  signature=$(od -An -t x1 -j "$offset" -N 4 "$program" | tr -d ' ')
  if [[ $signature != 50450000 ]]; then
    echo "large_address.sh: $program: not a Windows program"
    status=1
    continue
  fi
  characteristics=$(od -An -t u2 -j $((offset + 22)) -N 2 "$program" | tr -d ' ')
  if ((characteristics & 0x20)); then
    echo "large_address.sh: $program: large-address-aware"
  else
    echo "large_address.sh: $program: NOT large-address-aware"
    status=1
  fi
done
exit $status
