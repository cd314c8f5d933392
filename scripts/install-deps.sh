#!/usr/bin/env bash
# Installs the Debian packages the project needs, or the packages named as arguments. Only packages
# that are missing are installed; nothing happens when all are present.
#   usage: install-deps.sh [--build | PACKAGE...]
#   --build: what `make` needs to configure, build, install and package (BUILD_PACKAGES);
#   no argument: that and what the tests and the other tools need too (TEST_PACKAGES).
set -euo pipefail

BUILD_PACKAGES=(
  g++ make cmake ninja-build pkgconf xz-utils dpkg-dev ccache patch
  libfreetype-dev libfontconfig-dev libasound2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libbenchmark-dev  # the configure step looks for them (tests and benchmarks)
  libhwy-dev  # portable SIMD, chosen at run time: the oversampler's filters and the drive (source/HalfBandKernels.cpp, source/DriveKernel.cpp)
  libexpat1-dev  # saved states are read by expat (source/StateChunk.cpp)
  libsndfile1-dev  # vexa-render reads and writes audio files through libsndfile (tools/render)
  file  # make package: CPack's dpkg-shlibdeps step needs it
)

TEST_PACKAGES=(
  xvfb xauth fonts-dejavu-core
  fonts-dejavu-extra  # the artwork generator's typeface (tools/artwork)
  locales             # a German locale for the tests that the host's number format survives
  lintian  # the package test
  libmpfr-dev  # the accuracy test of the detector's log and exp (tests/math)
  clang libfuzzer-14-dev  # the coverage-guided fuzz build (tests/fuzz, make fuzz)
  # The cross build for 64-bit ARM (make test-arm64, make package-arm64): the cross compiler, the
  # emulator its programs run under, and the target's own libraries the plug-in, vexa-render and
  # the unit tests link (Debian's multiarch :arm64 packages, beside the machine's own).
  g++-aarch64-linux-gnu qemu-user
  libstdc++6:arm64 libhwy-dev:arm64 libexpat1-dev:arm64 libsndfile1-dev:arm64 libgtest-dev:arm64
  libfreetype-dev:arm64 libfontconfig-dev:arm64 libasound2-dev:arm64 libpng-dev:arm64
  libjpeg-dev:arm64 zlib1g-dev:arm64
  libx11-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxext-dev:arm64 libxcursor-dev:arm64
)

# Locales the tests run under, made once if the machine lacks them.
TEST_LOCALES=(de_DE)

ALL=0
if [ "${1:-}" = "--build" ]; then PACKAGES=("${BUILD_PACKAGES[@]}")
elif [ $# -gt 0 ]; then PACKAGES=("$@")
else PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"); ALL=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  # Packages of another architecture (NAME:ARCH) need that architecture known to dpkg first.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding the $arch architecture to dpkg"
      $SUDO dpkg --add-architecture "$arch"
    fi
  done
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$ALL" -eq 1 ]; then
  for l in "${TEST_LOCALES[@]}"; do
    if ! locale -a 2>/dev/null | grep -qx "$l.utf8"; then
      echo "Generating the locale $l.UTF-8"
      $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
    fi
  done
fi
