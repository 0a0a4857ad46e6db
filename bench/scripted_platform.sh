# Sourced by bench/run and bench/hot-functions: a local nats-server in operator mode, configured
# as the test rig configures it, with tavori-devplatform answering every request with $REPLY,
# and a fresh HOME holding the stored creds. Expects BUILD (tavori-devplatform built there),
# WORK (an empty directory, removed on exit), FIXTURES, NATS_SERVER, REPLY and a `die` function.
# Everything started is stopped on exit, whatever happens; NATS_URL and HOME are exported.

STARTED=()
stop_all() {
  local pid i
  for pid in "${STARTED[@]}"; do  # the responder first, then the server it is connected to
    kill -TERM "$pid" 2>/dev/null || continue
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap stop_all EXIT

start_scripted_platform() {
  local server_pid port i
  mkdir -p "$WORK/ports"
  cat >"$WORK/server.conf" <<EOF
listen: "127.0.0.1:-1"
ports_file_dir: "$WORK/ports"
operator: "$FIXTURES/operator.jwt"
resolver: MEMORY
resolver_preload: {
  $(tr -d '\n' <"$FIXTURES/account.pub"): "$(tr -d '\n' <"$FIXTURES/account.jwt")"
}
EOF
  "$NATS_SERVER" -c "$WORK/server.conf" >"$WORK/server.log" 2>&1 &
  server_pid=$!
  STARTED=("$server_pid")

  # The server writes its ports file once it listens; its port was picked free by the kernel.
  port=
  for ((i = 0; i < 100; i++)); do  # 10 s at most
    kill -0 "$server_pid" 2>/dev/null || { cat "$WORK/server.log" >&2; die "nats-server exited"; }
    port=$(python3 - "$WORK/ports" <<'EOF' 2>/dev/null || true
import glob, json, sys
for name in glob.glob(sys.argv[1] + "/*.ports"):
    print(json.load(open(name))["nats"][0].rsplit(":", 1)[1])
EOF
)
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -n $port ]] || { cat "$WORK/server.log" >&2; die "nats-server did not listen within 10 s"; }
  export NATS_URL=nats://127.0.0.1:$port

  # The responder answers every request at once with a fixed reply, and records each request.
  python3 -c 'import json, sys; print(json.dumps({"replies": [{"reply": sys.argv[1]}]}))' \
    "$REPLY" >"$WORK/script.json"
  "$BUILD/tavori-devplatform" --nats-url "$NATS_URL" --creds "$FIXTURES/devplatform.creds" \
    --script "$WORK/script.json" --record "$WORK/requests.jsonl" \
    >"$WORK/devplatform.out" 2>"$WORK/devplatform.log" &
  STARTED=("$!" "$server_pid")
  for ((i = 0; i < 100; i++)); do  # 10 s at most
    grep -qx ready "$WORK/devplatform.out" 2>/dev/null && break
    kill -0 "${STARTED[0]}" 2>/dev/null || break
    sleep 0.1
  done
  grep -qx ready "$WORK/devplatform.out" ||
    { cat "$WORK/devplatform.log" >&2; die "tavori-devplatform did not become ready within 10 s"; }
  echo "nats-server on $NATS_URL (operator mode, fixture identities); tavori-devplatform ready"

  # A fresh HOME holding the stored creds, as `tavori-cli auth` leaves them.
  export HOME=$WORK/home
  mkdir -m 0700 -p "$HOME/.tavori"
  install -m 0600 "$FIXTURES/client.creds" "$HOME/.tavori/token_file"
  unset TAVORI_DEBUG
}
