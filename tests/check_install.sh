#!/bin/sh
# Installs the build into a new prefix and checks what lands there with the
# checker given: check_installed_tree.sh, or another of its kind.
# usage: check_install.sh BUILD_FOLDER CHECKER [OPTION...] [EMULATOR...]
# The words after the checker are the checker's own.
set -u
build=$1
checker=$2
shift 2
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
sh "$(dirname "$0")/$checker" "$prefix" "$@"
