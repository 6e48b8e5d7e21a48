#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of the repository differs from
# what clang-format makes of it under .clang-format. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
differ=()
while IFS= read -r file; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
        differ+=("$file")
    fi
done < <(git ls-files '*.cpp' '*.h')
if [ ${#differ[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (clang-format -i FILE):"
    printf '  %s\n' "${differ[@]}"
    exit 1
fi
echo "Every C++ file is formatted as .clang-format says."
