# shellcheck shell=bash disable=SC2154,SC2034  # work, standin_tools and pids come from the caller, standin_url goes to it
# Pieces that the installed-package tests (scripts/test-package, scripts/test-package-windows)
# share: sourced, not run. The caller sets work (its temporary folder, with certs/ in
# it), standin_tools (the tools folder of the build: the stand-ins, the server beside it
# in ../server) and pids (an array the
# caller's clean-up stops), and defines fail.

phone=13800000000
ark_key=local-ark-key

# Polls COMMAND (a shell text) every 0.2 s for up to SECONDS; false when it never held.
wait_for() {
  local seconds=$1 command=$2
  for _ in $(seq $((seconds * 5))); do
    if eval "$command"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Starts NAME's PROGRAM with ARGS on a free port; sets standin_url to the address it
# announces.
start_listening() {
  local name=$1 program=$2 out="$work/$1.out"
  shift 2
  "$program" "$@" --port 0 --cert-dir "$work/certs" >"$out" 2>&1 &
  pids+=($!)
  wait_for 10 "grep -q '^listening ' '$out'" || { cat "$out" >&2; fail "$name did not start"; }
  standin_url=$(sed -n 's/^listening //p' "$out" | head -n 1)
}

start_standin() {
  local name=$1
  shift
  start_listening "$name" "$standin_tools/$name" "$@"
}

# The cloud service of the build on $work/cloud.db, seeded from $work/seed.json.
server_program() { echo "$standin_tools/../server/quindle_server"; }
start_cloud() {
  start_listening cloud "$(server_program)" serve --migrate --db "$work/cloud.db" \
    --seed "$work/seed.json"
}

# The cloud service's seed into $work/seed.json: the test user with DEVICE (of TYPE)
# bound, and settings that make the program capture every 10 s and never count as idle.
write_seed() {
  cat >"$work/seed.json" <<SEED
{
  "users": [{"phone": "$phone", "name": "张三", "position": "软件工程师", "department": "研发部"}],
  "devices": [{"phone": "$phone", "device_id": "$1", "device_name": "测试机", "device_type": "$2"}],
  "global_settings": {
    "interval_sec": 10,
    "mouse_idle_cycles": 500,
    "analysis_prompt": "请根据截图简要描述用户当前正在做什么。",
    "ark_model": "doubao-seed-2-0-mini-260215",
    "ark_api_key": "$ark_key",
    "report_system_prompt": ""
  }
}
SEED
}

# The login session file of the test user, on standard output.
login_file() {
  cat <<LOGIN
{
  "phone": "$phone",
  "name": "张三",
  "position": "软件工程师",
  "department": "研发部"
}
LOGIN
}

# How many records of the test user's DEVICE the cloud service holds.
records_of() {
  sqlite3 "$work/cloud.db" \
    "SELECT count(*) FROM activity_logs WHERE device_id = '$1' AND user_phone = '$phone'" \
    2>/dev/null || echo 0
}
