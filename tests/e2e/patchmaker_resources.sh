# shellcheck shell=bash
# Sourced by tests/win32/wine-session: `patchmaker build` writes an archive
# into each updater stub given, and the Windows resource functions, called
# the way the updater calls them, find it byte for byte beside the shipped
# wizard layouts, manifest and version record, and the version record and
# icon that build gave it are what Windows reads. The first stub (the build
# under test) must exist; the others are checked when they have been built.
#   patchmaker_resources.sh PATCHMAKER CHECKS WORK STUB...
patchmaker=$1
checks=$2
work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/in"
printf '%s\r\n' '[SETUP]' CompanyName=Check GameTitle=Check GameClass=Check \
  GameDir=Check '[UPDATE]' RequiredDiskSpace=1000000 UpdateFile00=numbers.txt \
  UpdateFile01=noise.bin >"$work/in/UPDATE.INI"
seq 1 20000 >"$work/in/numbers.txt"
head -c 70000 /dev/urandom >"$work/in/noise.bin"
"$patchmaker" pack "$work/archive.jq2" "$work/in/"*
# A 16 x 16 icon of one 32-bit bitmap: the directory, then the bitmap's
# header (height doubled for the mask), its pixels and its mask.
{
  printf '\0\0\1\0\1\0\20\20\0\0\1\0\40\0\150\4\0\0\26\0\0\0'
  printf '\50\0\0\0\20\0\0\0\40\0\0\0\1\0\40\0'
  head -c 24 /dev/zero
  head -c 1024 /dev/zero | tr '\0' '\377'
  head -c 64 /dev/zero
} >"$work/check.ico"
first=1
for stub in "$@"; do
  if [[ ! -f $stub ]]; then
    [[ $first == 1 ]] && { echo "no stub $stub"; exit 1; }
    echo "skipped: no stub $stub"
    continue
  fi
  first=0
  made="$work/made $(basename "$(dirname "$stub")").exe"
  "$patchmaker" build "$work/archive.jq2" -o "$made" --stub "$stub" -q \
    --product-name "Check Quest" --icon "$work/check.ico"
  wine_run "$checks" resources "$(windows_path "$made")" \
    "$(windows_path "$work/archive.jq2")" "Check Quest"
done
