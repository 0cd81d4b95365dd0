#!/usr/bin/env bash
# The outbound cases (OutboundConnections) on machines that would keep them from watching.
#   tests/desktop/loopback_only_test.sh MODE SOURCE_DIR OUTBOUND_TEST_BINARY OUTBOUND_TEST_LIST
# RefusedNamespace: where unshare is refused (a container's seccomp profile, a distribution that
# restricts user namespaces) ctest still lists the cases, shows each skipped with its reason and runs
# the tests beside them; under the rule CI's run sets, the same cases fail.
# LoopbackResolver: where the machine's resolver is on loopback (systemd-resolved's 127.0.0.53) a name
# looked up is still an attempt the cases see. Skipped (77) where no mount namespace may be made,
# unless TAVRA_REQUIRE_NAMESPACES=1.
set -euo pipefail

mode=$1
root=$2
binary=$3
list=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavra-loopback-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The run's own choices never reach the runs made here.
required=${TAVRA_REQUIRE_NAMESPACES:-}
unset TAVRA_REQUIRE_NAMESPACES TAVRA_NAMESPACE_REFUSED

refused_reason="unshare: unshare failed: Operation not permitted"
cases=(OutboundConnections.TheRecorderSeesWhatIsSentOrLookedUpBeyondLoopback
  OutboundConnections.TheProgramReachesNothingBeyondLoopback)

case $mode in
  RefusedNamespace)
    mkdir "$scratch/bin" "$scratch/run"
    printf '#!/bin/sh\necho "%s" >&2\nexit 1\n' "$refused_reason" >"$scratch/bin/unshare"
    chmod +x "$scratch/bin/unshare"
    # A ctest of its own over the cases' list and one other test: it reads the list as the suite
    # does, made afresh (the copy is newer than any list made before) and kept here, and it writes
    # its logs here, not beside the suite's.
    tests_file=${list%_include.cmake}_tests.cmake
    content=$(<"$list")
    printf '%s\n' "${content//"$tests_file"/"$scratch/run/outbound_tests.cmake"}" >"$scratch/run/outbound_include.cmake"
    printf 'include("%s")\nadd_test(Elsewhere.StillRuns "%s")\n' "$scratch/run/outbound_include.cmake" \
      "$(command -v true)" >"$scratch/run/CTestTestfile.cmake"
    run_suite() { PATH="$scratch/bin:$PATH" ctest --test-dir "$scratch/run" -V "$@" 2>&1; }

    status=0
    output=$(run_suite) || status=$?
    echo "$output"
    [[ $status == 0 ]] || fail "ctest ended with status $status"
    [[ -s $scratch/run/outbound_tests.cmake ]] || fail "the cases were not listed"
    for name in "${cases[@]}"; do
      grep -Eq "Test +#[0-9]+: $name \.+\*+Skipped" <<<"$output" || fail "$name is not shown skipped"
    done
    grep -Eq "Test +#[0-9]+: Elsewhere\.StillRuns \.+ +Passed" <<<"$output" || fail "the other test did not run"
    skipped=$(grep -c "no network namespace may be made here ($refused_reason), so nothing the program sends can be watched" \
      <<<"$output" || true)
    [[ $skipped == "${#cases[@]}" ]] || fail "the skips do not say why"

    # One case shows it: the rule is the cases' shared set-up.
    rule=$(grep -E '^export TAVRA_REQUIRE_NAMESPACES=' "$root/.ci/run") || fail ".ci/run does not require namespaces"
    status=0
    output=$(
      eval "$rule"
      run_suite -R "^${cases[1]}\$"
    ) || status=$?
    echo "$output"
    [[ $status != 0 ]] || fail "under CI's rule the skipped case passes"
    grep -Eq "Test +#[0-9]+: ${cases[1]} \.+\*+Failed" <<<"$output" || fail "${cases[1]} does not fail under CI's rule"
    ;;
  LoopbackResolver)
    # A mount namespace alone where this may make one (root); else inside a user namespace of its own.
    if unshare --mount -- true 2>/dev/null; then
      namespace=(unshare --mount)
    elif ! why=$(unshare --user --map-root-user --mount -- true 2>&1); then
      [[ $required != 1 ]] || fail "no mount namespace may be made here ($why); TAVRA_REQUIRE_NAMESPACES=1 requires it"
      echo "skipped: no mount namespace may be made here ($why)"
      exit 77
    else
      namespace=(unshare --user --map-root-user --mount)
    fi
    printf 'nameserver 127.0.0.53\n' >"$scratch/resolv.conf"
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    "${namespace[@]}" -- sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh "$scratch/resolv.conf" \
      "$root/scripts/with-loopback-only.sh" "$binary" --gtest_filter="${cases[0]}" ||
      fail "a lookup through a resolver on loopback went unseen"
    ;;
  *) fail "no such mode: $mode" ;;
esac
echo "ok"
