#!/usr/bin/env bash
# Makes docs/screenshots/dashboard-gauges.png: the dashboard's gauges (a
# layout of dials, bars, a number, lamps and text) against the simulated
# LT1 after SECONDS of its drive cycle, under Xvfb at 1100x770.
#   scripts/dashboard-gauges-screenshot.sh [BUILD_FOLDER] [SECONDS]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
b=$(cd "${1:-$here/build}" && pwd)
wait=${2:-45}
out="$here/docs/screenshots/dashboard-gauges.png"
tmp=$(mktemp -d)
export XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$tmp/config/brivano"
cat > "$tmp/config/brivano/dashboard.ini" <<'INI'
[PORT]
port=1
[DASHBOARD]
Stream=A274
Temperature=C
Speed=km/h
Span=60
Plots=EngineSpeed,Throttle;Coolant,MAP
[LAYOUT A274]
Gauge1=EngineSpeed|dial|2||||#d32f2f|
Gauge2=VehicleSpeed|dial|1||||#d32f2f|
Gauge3=Coolant|bar|1|||110|#d32f2f|beep
Gauge4=ClosedLoop|lamp|1||||#d32f2f|
Gauge5=Fan1Relay|lamp|1||||#d32f2f|
Gauge6=MAP|bar|1||||#d32f2f|
Gauge7=IgnitionVoltage|number|1||11.5|15.5|#ef6c00|
Gauge8=TransPromId|text|1||||#d32f2f|
Gauge9=Throttle|bar|1||||#d32f2f|
Gauge10=LeftO2|bar|1||||#d32f2f|
Gauge11=AcClutch|lamp|1||||#d32f2f|
INI
"$b/tools/ecmsim/brivano-ecmsim" --port 1 --stream A274 --code 14 --code 33 >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim=$!
for _ in $(seq 100); do grep -qx READY "$tmp/sim.out" && break; sleep 0.1; done
xvfb-run -a -s "-screen 0 1100x770x24" bash -c "
  XDG_RUNTIME_DIR=$tmp QT_QPA_PLATFORM=xcb $b/dashboard/brivano-dashboard --connect & d=\$!
  sleep $wait; import -window root -crop 1100x740+0+0 +repage $out; kill \$d"
kill $sim; wait $sim 2>/dev/null
rm -rf "$tmp"
echo "$out"
