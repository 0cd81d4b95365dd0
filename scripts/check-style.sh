#!/usr/bin/env bash
# Checks the style the tools hold: clang-format over the C++ sources, clang-tidy's naming rules over
# every translation unit of the default build (configure it first), ESLint over the page. Says how many
# files each tool checked, and fails when clang-tidy could not check all it should: a run that checked
# nothing finds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-style: $*" >&2
  exit 1
}

mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp')
((${#cxx[@]} > 0)) || fail "git lists no C++ sources to format"
clang-format --dry-run --Werror "${cxx[@]}"
echo "clang-format: ${#cxx[@]} files checked"

root=$(pwd)
build=build/default
database=$build/compile_commands.json
[[ -s $database ]] || fail "no compile database at $database, so clang-tidy would check nothing:" \
  "configure the default build first (cmake --preset default)"
scope="^${root}/(src|tools|tests|bench)/"
# The translation units run-clang-tidy takes from the database for this scope, each once.
mapfile -t units < <(python3 - "$database" "$scope" <<'EOF'
import json, os, re, sys
scope = re.compile(sys.argv[2])
with open(sys.argv[1]) as database:
    names = {os.path.normpath(os.path.join(entry["directory"], entry["file"])) for entry in json.load(database)}
for name in sorted(names):
    if scope.search(name):
        print(name)
EOF
)
# A database from an older configure lacks the sources added since: those would go unchecked.
mapfile -t absent < <(comm -23 <(git ls-files 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' | sed "s|^|${root}/|" | sort) \
  <(printf '%s\n' "${units[@]}" | sort))
((${#absent[@]} == 0)) ||
  fail "$database lacks ${#absent[@]} translation unit(s) of the tree (${absent[0]#"$root/"} first):" \
    "configure the default build again"

log=$build/clang-tidy.log
status=0
# run-clang-tidy answers 1 for a finding as for a failure to run: the log tells which.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$scope" >"$log" 2>&1 || status=$?
if grep -qE '(error|warning): ' "$log"; then
  grep -E -A3 '(error|warning): ' "$log" >&2
  exit 1
fi
# Each clang-tidy it starts is logged as its command line, the translation unit last.
mapfile -t unchecked < <(comm -23 <(printf '%s\n' "${units[@]}" | sort) \
  <(awk -v build="-p=$build" '$1 ~ /^clang-tidy/ && index($0, " " build " ") { print $NF }' "$log" | sort -u))
((${#unchecked[@]} == 0)) ||
  fail "clang-tidy checked $((${#units[@]} - ${#unchecked[@]})) of ${#units[@]} translation units" \
    "(${unchecked[0]#"$root/"} first unchecked); $log ends: $(tail -1 "$log")"
((status == 0)) || fail "run-clang-tidy answered $status without a finding; $log ends: $(tail -1 "$log")"
echo "clang-tidy: ${#units[@]} translation units checked"

(cd web && npm run --silent lint -- --format ./scripts/lint-format.mjs)
