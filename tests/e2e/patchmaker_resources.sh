# shellcheck shell=bash
# Sourced by tests/win32/wine-session: `patchmaker build` writes an archive
# into each updater stub given, and the Windows resource functions, called
# the way the updater calls them, find it byte for byte beside the shipped
# wizard layouts, manifest and version record. The first stub (the build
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
first=1
for stub in "$@"; do
  if [[ ! -f $stub ]]; then
    [[ $first == 1 ]] && { echo "no stub $stub"; exit 1; }
    echo "skipped: no stub $stub"
    continue
  fi
  first=0
  made="$work/made $(basename "$(dirname "$stub")").exe"
  "$patchmaker" build "$work/archive.jq2" -o "$made" --stub "$stub" -q
  wine_run "$checks" resources "$(windows_path "$made")" \
    "$(windows_path "$work/archive.jq2")"
done
