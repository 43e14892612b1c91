# Sourced by the build scripts: `stage NAME COMMAND...` runs COMMAND and notes how long it
# took; the notes go to STERN_STAGE_LOG, shared by the scripts one run calls, and
# `print_stages` lists them (the script that created the log prints it when it ends).
if [ -z "${STERN_STAGE_LOG:-}" ]; then
  STERN_STAGE_LOG="$(mktemp "${TMPDIR:-/tmp}/stern-stages.XXXXXX")"
  export STERN_STAGE_LOG
  stern_stage_owner=1
fi

stage() {
  local name="$1"; shift
  local start=$SECONDS status=0
  "$@" || status=$?
  printf '%s\t%d\t%s\n' "$name" "$((SECONDS - start))" "$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")" \
    >>"$STERN_STAGE_LOG"
  return "$status"
}

print_stages() {
  [ -s "$STERN_STAGE_LOG" ] || return 0
  echo
  echo "Stage times on $(nproc 2>/dev/null || echo ?) cores:"
  local name seconds result
  while IFS=$'\t' read -r name seconds result; do
    printf '  %-32s %4dm%02ds  %s\n' "$name" "$((seconds / 60))" "$((seconds % 60))" "$result"
  done <"$STERN_STAGE_LOG"
  # The fuzz targets run side by side: the whole is the time since the start, not a sum.
  printf '  %-32s %4dm%02ds\n' "all, start to end" "$((SECONDS / 60))" "$((SECONDS % 60))"
}

if [ -n "${stern_stage_owner:-}" ]; then
  trap 'print_stages; rm -f "$STERN_STAGE_LOG"' EXIT
fi
