#!/bin/sh
# Every C++ file of the tree is formatted as .clang-format says.
set -e
cd "$(dirname "$0")/../.."
files=$(git ls-files '*.cpp' '*.h' | grep -v '^fuzz/corpus/')
clang-format --dry-run -Werror $files
echo "format: $(echo "$files" | wc -l) files as .clang-format says"
