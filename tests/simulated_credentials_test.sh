#!/bin/sh
# The simulated camera in the ONVIF mode asks for the camera's accounts on
# every path: the snapshot (HTTP digest or basic), the stream (RTSP digest,
# the credentials in the address as Home Assistant puts them), and follows a
# user the service creates.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/onvif-credentials-XXXXXX)
root="$work/root"
sim=""
. "$top/tests/ports.sh"
camera_ports
cleanup() {
    trap - EXIT INT TERM
    if [ -n "$sim" ]; then
        kill -TERM "$sim" 2>/dev/null
        wait "$sim" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL: $*"; tail -20 "$work/log"; exit 1; }
command -v ffprobe >/dev/null || fail "ffprobe missing (Debian package ffmpeg; tools/setup.sh installs it)"
[ -x "$top/build/rtsp-server" ] && [ -x "$top/build/sim-snapshot" ] || { echo "SKIP: no stream server"; exit 77; }
CAMERA_ROOT="$root" ONVIF_PORT=$port ONVIF_RTSP_PORT=$rtsp_port ONVIF_DISCOVERY_PORT=$discovery_port SKIP_SETUP=1 \
    "$top/tools/simulated-camera.sh" > "$work/log" 2>&1 &
sim=$!
url="http://127.0.0.1:$port"
for i in $(seq 1 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' -d @"$top/tools/sim/GetDeviceInformation.xml" "$url/onvif/device_service")" = 200 ] && break
    sleep 0.2
done
sed -i 's/^Conformance.Mode=.*/Conformance.Mode=onvif/' "$root/tmp/onvif/onvif.conf"
sleep 2  # the stream server looks at the mode and the accounts every second

code() { curl -s -o "$work/out" -w '%{http_code}' --max-time 10 "$@"; }
snapshot="$url/snapshot/ch1.jpg"
[ "$(code "$snapshot")" = 401 ] || fail "snapshot without credentials"
[ "$(code --digest -u admin:admin "$snapshot")" = 200 ] || fail "snapshot, digest"
[ "$(head -c 3 "$work/out" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "snapshot is no JPEG"
[ "$(code --basic -u onvifuser:onvif1234 "$snapshot")" = 200 ] || fail "snapshot, basic"
[ "$(code --digest -u admin:wrong "$snapshot")" = 401 ] || fail "snapshot, wrong password"

stream="rtsp://127.0.0.1:$rtsp_port/live/ch1"
probe() { ffprobe -v error -rtsp_transport tcp -timeout 10000000 -show_entries stream=codec_name -of csv=p=0 "$1" 2>&1; }
probe "$stream" | grep -q 401 || fail "stream without credentials: $(probe "$stream")"
probe "rtsp://admin:admin@127.0.0.1:$rtsp_port/live/ch1" | grep -q 'h264\|mjpeg' || fail "stream with credentials"

# A user the service creates may watch at once.
cat > "$work/create" <<XML
<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>\
<CreateUsers xmlns="http://www.onvif.org/ver10/device/wsdl"><User><Username xmlns="http://www.onvif.org/ver10/schema">\
watcher</Username><Password xmlns="http://www.onvif.org/ver10/schema">watch-1234</Password><UserLevel \
xmlns="http://www.onvif.org/ver10/schema">User</UserLevel></User></CreateUsers></s:Body></s:Envelope>
XML
[ "$(code --digest -u admin:admin -H 'Content-Type: application/soap+xml' --data-binary @"$work/create" "$url/onvif/device_service")" = 200 ] \
    || fail "CreateUsers: $(cat "$work/out")"
sleep 2
probe "rtsp://watcher:watch-1234@127.0.0.1:$rtsp_port/live/ch1" | grep -q 'h264\|mjpeg' || fail "stream as the new user"
[ "$(code --digest -u watcher:watch-1234 "$snapshot")" = 200 ] || fail "snapshot as the new user"
echo PASS
