#!/usr/bin/env bash
# Makes the README's pictures in docs/ again, each from the command shown with it in the README,
# so the pictures and the commands cannot drift apart.
#
# A picture is any command in README.md that writes into docs/ with "-o docs/NAME.png" (or
# .svg): a code span (`flowmap-export ... -o docs/x.png ...`) or a line of a code block, with
# lines ending in a backslash joined. Pipelines (flowmap-import ... | flowmap-export ... -) are
# run as they stand. To add a picture, add its command to the README; nothing here changes.
#
# Usage: scripts/make-pictures.sh [-n] [NAME...]
#   -n      print the commands, run nothing
#   NAME    only the pictures whose file name contains NAME
# The programs come from build/tools (FLOWMAP_BUILD_DIR=DIR for another build directory).
set -euo pipefail

cd "$(dirname "$0")/.."
build="${FLOWMAP_BUILD_DIR:-build}"
dry_run=0
if [[ "${1:-}" == "-n" ]]; then
  dry_run=1
  shift
fi

# The README's commands that write into docs/, one a line.
commands() {
  sed -e ':a' -e '/\\$/N; s/\\\n[[:space:]]*//; ta' README.md |
    while IFS= read -r line; do
      [[ "$line" == *"-o docs/"* ]] || continue
      if [[ "$line" == *'`'* ]]; then
        grep -o '`[^`]*-o docs/[^`]*`' <<<"$line" | tr -d '`'
      else
        sed -e 's/^[[:space:]]*//' <<<"$line"
      fi
    done
}

mapfile -t all < <(commands)
if [[ ${#all[@]} -eq 0 ]]; then
  echo "make-pictures: no command in README.md writes into docs/" >&2
  exit 1
fi

# Every picture the README shows must have its command, but for the screenshot that the browser
# test takes of a web page (ctest -R export_web_page), which no exporter command can make.
taken_by_tests=(docs/web_page.png)
missing=0
while IFS= read -r shown; do
  [[ " ${taken_by_tests[*]} " == *" $shown "* ]] && continue
  if ! printf '%s\n' "${all[@]}" | grep -qF -- "-o $shown"; then
    echo "make-pictures: README.md shows $shown but no command makes it" >&2
    missing=1
  fi
done < <(grep -o '](docs/[^)]*\.\(png\|svg\))' README.md | sed -e 's/^](//' -e 's/)$//' | sort -u)
[[ $missing -eq 0 ]] || exit 1

if [[ $dry_run -eq 0 ]]; then
  for tool in flowmap-export flowmap-import; do
    if [[ ! -x "$build/tools/$tool" ]]; then
      echo "make-pictures: $build/tools/$tool is missing; build first" >&2
      exit 1
    fi
  done
fi
export PATH="$PWD/$build/tools:$PATH"

made=0
for command in "${all[@]}"; do
  target=$(grep -o -- '-o docs/[^ ]*' <<<"$command" | head -n 1)
  target=${target#-o }
  if [[ $# -gt 0 ]]; then
    wanted=0
    for name in "$@"; do [[ "$target" == *"$name"* ]] && wanted=1; done
    [[ $wanted -eq 1 ]] || continue
  fi
  # The README writes build/tools/flowmap-export where a reader runs it from the checkout.
  command=${command//build\/tools\//}
  echo "$command"
  if [[ $dry_run -eq 0 ]]; then
    bash -o pipefail -c "$command"
    made=$((made + 1))
  fi
done
[[ $dry_run -eq 1 ]] || echo "make-pictures: made $made pictures"
