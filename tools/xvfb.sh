# Sourced by the scripts that need a display of their own.
#
#   start_xvfb DIR WxHxD
# starts an Xvfb server on a free display number, waits until it is up,
# exports DISPLAY and sets xvfb_pid (for the caller to stop it). DIR receives
# the display number file and the server's log, xvfb.log. When the server
# ends or names no display within ten seconds, it is stopped, the command and
# the end of its log go to stderr and the function returns 1.
start_xvfb() {
  local dir=$1 geometry=$2
  local log=$dir/xvfb.log
  local command=(Xvfb -displayfd 7 -screen 0 "$geometry" -nolisten tcp)
  rm -f "$dir/display"
  "${command[@]}" 7>"$dir/display" 2>"$log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    {
      echo "xvfb: the X server ended or named no display within 10 s: ${command[*]}" \
        "(Xvfb tries the display numbers from :0 upwards itself)"
      echo "xvfb: the last lines of its log $log:"
      tail -n 20 "$log" 2>/dev/null | sed 's/^/  /'
    } >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$dir/display")
  export DISPLAY
}
