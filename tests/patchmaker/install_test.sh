#!/usr/bin/env bash
# patchmaker as a publisher installs it: `cmake --install` of this build
# folder into a scratch prefix, and the Debian package that cpack makes of
# it. The installed program must find its own stubs (share/patchmaker/
# stubs/ beside it) and build a patch with them; the package must carry
# the program, both stubs and the guide, and depend on the C++ library.
#   install_test.sh CMAKE CPACK BUILD_DIR WORK
# Exits 77 (skipped) when the Windows stubs have not been built, unless
# PATCHMAKER_REQUIRE_STUBS is set.
set -euo pipefail
cmake=$1
cpack=$2
build=$3
work=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

fail() { echo "FAILED: $*"; exit 1; }

for stub in "$source_dir/build/win32/updater.exe" "$source_dir/build/win64/updater.exe"; do
  if [[ ! -f $stub ]]; then
    [[ -n ${PATCHMAKER_REQUIRE_STUBS:-} ]] && fail "no stub $stub"
    echo "skipped: no stub $stub (build the win32 and win64 presets first)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/usr" >"$work/install.log"
for file in bin/patchmaker share/patchmaker/stubs/updater-i686.exe \
  share/patchmaker/stubs/updater-x86_64.exe share/doc/patchmaker/authoring.md; do
  [[ -f $work/usr/$file ]] || fail "cmake --install did not install $file"
done
cmp "$work/usr/share/patchmaker/stubs/updater-i686.exe" "$source_dir/build/win32/updater.exe" ||
  fail "the installed i686 stub is not the build's"

# A small project, built by the installed program with no hint where its
# stubs are.
mkdir -p "$work/project"
printf '%s\r\n' '[SETUP]' CompanyName=Install GameTitle=Install GameClass=Install \
  GameDir=Install '[UPDATE]' RequiredDiskSpace=1000 UpdateFile00=readme.txt \
  >"$work/project/UPDATE.INI"
echo "the installed readme" >"$work/project/readme.txt"
unset PATCHMAKER_STUB_DIR
installed=$work/usr/bin/patchmaker
"$installed" --version | grep -qx "patchmaker [0-9.]*" || fail "--version"
"$installed" build "$work/project" -o "$work/patch.exe" -q || fail "installed build"
"$installed" list "$work/patch.exe" | grep -q "readme.txt" || fail "list of the built patch"
# The stubs it used are the installed ones: with the i686 one swapped for
# the x86_64 one, the default architecture no longer matches.
cp "$work/usr/share/patchmaker/stubs/updater-x86_64.exe" \
  "$work/usr/share/patchmaker/stubs/updater-i686.exe"
if "$installed" build "$work/project" -o "$work/other.exe" -q 2>"$work/swapped.err"; then
  fail "the installed program did not take its stub from share/patchmaker/stubs"
fi
grep -q "the stub is for x86_64, not i686" "$work/swapped.err" ||
  fail "unexpected message: $(cat "$work/swapped.err")"

# The Debian package.
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" \
  >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(find "$work/package" -maxdepth 1 -name 'patchmaker_*.deb' | head -n 1)
[[ -n $deb ]] || fail "cpack made no patchmaker_*.deb"
dpkg-deb -c "$deb" >"$work/contents"
for file in ./usr/bin/patchmaker ./usr/share/patchmaker/stubs/updater-i686.exe \
  ./usr/share/patchmaker/stubs/updater-x86_64.exe ./usr/share/doc/patchmaker/authoring.md; do
  grep -q " $file\$" "$work/contents" || fail "the package lacks $file"
done
[[ $(dpkg-deb -f "$deb" Package) == patchmaker ]] || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q "libstdc++6" || fail "no dependency on libstdc++6"
dpkg-deb -f "$deb" Recommends | grep -q "osslsigncode" || fail "osslsigncode not recommended"
# The packaged program runs from an unpacked package as well.
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/patchmaker" build "$work/project" -o "$work/from-package.exe" -q ||
  fail "build with the packaged program"
cmp "$work/patch.exe" "$work/from-package.exe" || fail "the packaged program builds other bytes"
echo "installed and packaged: $(basename "$deb")"
