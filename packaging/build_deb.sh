#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package in BUILD_DIR as Debian builds its own: Release,
# installed under /usr, the shared C++ runtime, and the compiler and linker
# flags dpkg-buildflags gives with every hardening feature on (stack
# protector, _FORTIFY_SOURCE, -z relro -z now; PIE is the compiler's
# default). Time stamps in the package come from SOURCE_DATE_EPOCH, the
# last commit's time when it is not set, so that two builds of one commit
# are the same byte for byte.
#
# usage: packaging/build_deb.sh BUILD_DIR
set -euo pipefail

dir=${1:?usage: build_deb.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps this folder to "." in the paths the compiler writes
# into the program; the build folder, wherever it is, becomes "build", so
# that where the trees lie leaves no trace.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
mkdir -p "$dir"
# Given last, so that it wins over dpkg-buildflags' own for a build folder
# inside this one.
build_map="-ffile-prefix-map=$(cd "$dir" && pwd)=build"
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$cppflags $(dpkg-buildflags --get CFLAGS) $build_map"
cxxflags="$cppflags $(dpkg-buildflags --get CXXFLAGS) $build_map"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTICKWISE_TESTS=OFF \
    -DTICKWISE_STATIC_CXX_RUNTIME=OFF \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && rm -f ./*.deb && cpack -G DEB)
