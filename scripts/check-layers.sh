#!/usr/bin/env bash
# Fails when a source file under src/ includes a header from a layer above its own, or from a sibling
# of the same rank. The order is the README's layout, lowest first; layers on one line share a rank.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
  "core"
  "secure_vault"
  "connection_shared"
  "quorvane_client pairing_client"
  "commands"
  "app"
  "updater"
  "shell"
  "desktop"
)

declare -A rank
for i in "${!layers[@]}"; do
  for layer in ${layers[$i]}; do rank[$layer]=$i; done
done

status=0
for dir in src/*/; do
  layer=$(basename "$dir")
  if [[ -z ${rank[$layer]+set} ]]; then
    echo "check-layers: src/$layer is not in the layer order" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line included; do
    target=${included#*\"}
    target=${target%%/*}
    [[ $target == "$layer" ]] && continue
    if [[ -z ${rank[$target]+set} ]]; then
      echo "$file:$line: includes from unknown layer '$target'" >&2
      status=1
    elif ((rank[$target] >= rank[$layer])); then
      echo "$file:$line: layer '$layer' includes from '$target', which is not below it" >&2
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$dir" || true)
done
exit $status
