#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312-virtual --camera as a camera maker uses it: v4l2-ctl lists the formats, frame sizes,
# intervals and controls the record describes, reads and sets the format, the input, the rate
# and controls, and captures frames by mmap; ffmpeg captures (when it is installed); and the
# edit-write-replug loop: ask for the configuration interface, change a frame row with zq312ctl,
# write it, replug, and v4l2-ctl shows (and streams) the new size and rate.
# Usage: camera_tools_test.sh <build-dir>
set -euo pipefail
. "$(dirname "$0")/launcher_test_setup.sh" "$1"
ctl="$build/tools/zq312ctl"
export PATH="$build/testing:$PATH"

# camera NAME SCRIPT: runs SCRIPT with sh under zq312-virtual --camera; its output is kept in
# $work/NAME.out, and it fails on a non-zero exit or anything on stderr.
camera() {
  local name="$1" script="$2"
  if ! zq312-virtual --camera -- sh -euc "$script" > "$work/$name.out" 2> "$work/$name.err"; then
    cat "$work/$name.out" "$work/$name.err"; fail "$name exited with an error"
  fi
  [ ! -s "$work/$name.err" ] || { cat "$work/$name.err"; fail "$name wrote to stderr"; }
}
has() { # NAME TEXT: the output of NAME holds TEXT (a fixed string)
  grep -qF -- "$2" "$work/$1.out" || { cat "$work/$1.out"; fail "$1 lacks: $2"; }
}
lacks() {
  ! grep -qF -- "$2" "$work/$1.out" || { cat "$work/$1.out"; fail "$1 still shows: $2"; }
}

# The record's SuperSpeed frame table: 1920x1080 at 30, 1280x720 and 640x480 at 60 frames a
# second, the intervals exact (333333 and 166666 hundreds of nanoseconds).
camera formats 'v4l2-ctl --list-formats-ext; v4l2-ctl --list-frameintervals width=1280,height=720,pixelformat=YUYV'
has formats "[0]: 'YUYV' (YUYV 4:2:2)"
has formats "Size: Discrete 1920x1080"
has formats "Size: Discrete 1280x720"
has formats "Interval: Discrete 0.033s (30.000 fps)"
has formats "Interval: Discrete 0.017s (60.000 fps)"
[ "$(grep -c 'Size: Discrete' "$work/formats.out")" = 3 ] || { cat "$work/formats.out"; fail "three frame sizes expected"; }

# The controls the record enables, with the record's ranges.
camera controls 'v4l2-ctl --list-ctrls-menus'
has controls "brightness 0x00980900 (int)    : min=-64 max=64 step=1 default=0 value=0"
has controls "contrast 0x00980901 (int)    : min=0 max=95 step=1 default=32 value=32"
has controls "white_balance_temperature 0x0098091a (int)    : min=2800 max=6500 step=10 default=4600"
has controls "auto_exposure 0x009a0901 (menu)   : min=0 max=3 default=3 value=3 (Aperture Priority Mode)"
has controls "exposure_time_absolute 0x009a0902 (int)    : min=3 max=2047 step=1 default=156"
lacks controls "hue"

# Format, input and rate: read, set to what the table offers (the nearest size, the nearest
# interval), read back; controls keep what was set and are clamped to their range.
camera settings '
  v4l2-ctl --get-fmt-video --get-input --get-parm
  v4l2-ctl --set-fmt-video=width=650,height=470 --set-parm=50
  v4l2-ctl --get-fmt-video --get-parm
  v4l2-ctl -c brightness=12,contrast=500 && v4l2-ctl -C brightness,contrast
  v4l2-ctl --set-input=0'
has settings "Width/Height      : 1920/1080"
has settings "Size Image        : 4147200"
has settings "Video input : 0 (Camera 1: ok)"
has settings "Frames per second: 30.000 (10000000/333333)"
has settings "Width/Height      : 640/480"
has settings "Frames per second: 60.000 (5000000/83333)"
has settings "brightness: 12"
has settings "contrast: 95"

# Streaming by mmap: N frames of the chosen size, numbered, timed, and moving.  (v4l2-ctl
# shows its progress on stderr.)
camera stream "
  v4l2-ctl --set-fmt-video=width=640,height=480
  v4l2-ctl --stream-mmap --stream-count=8 --stream-to=$work/frames.yuv --verbose 2>&1 | grep 'cap dqbuf' > $work/dqbuf.txt
  v4l2-ctl --stream-mmap --stream-count=3 --stream-poll 2> $work/progress.txt"
[ "$(stat -c %s "$work/frames.yuv")" = $((8 * 614400)) ] || fail "8 frames of 614400 bytes expected"
sequences="$(sed -n 's/.* seq: *\([0-9]*\) .*/\1/p' "$work/dqbuf.txt" | tr '\n' ' ')"
[ "$sequences" = "0 1 2 3 4 5 6 7 " ] || { cat "$work/dqbuf.txt"; fail "sequence numbers 0 to 7 expected, got $sequences"; }
grep -q "ts-monotonic" "$work/dqbuf.txt" || fail "monotonic timestamps expected"
cmp -s <(head -c 614400 "$work/frames.yuv") <(tail -c 614400 "$work/frames.yuv") &&
  fail "the first and the last frame are the same: the pattern does not move"

# ffmpeg captures 10 frames; twice, so the first run's closing frees the stream for the second.
if command -v ffmpeg > /dev/null; then
  camera ffmpeg "
    ffmpeg -nostdin -hide_banner -loglevel error -f v4l2 -video_size 640x480 -i /dev/video0 -frames:v 10 -f rawvideo -y $work/ffmpeg.yuv
    ffmpeg -nostdin -hide_banner -loglevel error -f v4l2 -video_size 640x480 -i /dev/video0 -frames:v 10 -f rawvideo -y $work/ffmpeg.yuv"
  [ "$(stat -c %s "$work/ffmpeg.yuv")" = $((10 * 614400)) ] || fail "ffmpeg: 10 frames of 614400 bytes expected"
else
  echo "ffmpeg not installed: its capture is not tried"
fi

# The loop: the configuration interface comes up on request (v4l2-ctl still finds the node),
# zq312ctl changes row 2 of the SuperSpeed table to 800x600 at 25 frames a second, and after
# the replug the camera offers that, and streams it.
camera loop "
  zq312-virtual control aux 1
  v4l2-ctl --list-formats-ext > $work/before.txt
  '$ctl' read -o $work/record.json
  python3 -c '
import json, sys
path = sys.argv[1]
record = json.load(open(path))
record[\"channels\"][0][\"frames\"][\"super_speed\"][\"rows\"][1].update(width=800, height=600, frame_interval=400000)
json.dump(record, open(path, \"w\"))' $work/record.json
  '$ctl' write $work/record.json
  zq312-virtual control replug 1
  v4l2-ctl --list-formats-ext
  v4l2-ctl --set-fmt-video=width=800,height=600 --stream-mmap --stream-count=2 --stream-to=$work/new.yuv 2> $work/progress.txt
  zq312-virtual control list"
grep -qF "Size: Discrete 1280x720" "$work/before.txt" || fail "after the configuration interface came up v4l2-ctl no longer lists the frames"
has loop "Size: Discrete 800x600"
has loop "Interval: Discrete 0.040s (25.000 fps)"
lacks loop "Size: Discrete 1280x720"
has loop "channels[0].frames.super_speed.rows[1].width: 1280 -> 800"
[ "$(stat -c %s "$work/new.yuv")" = $((2 * 960000)) ] || fail "2 frames of 800x600 expected"
grep -q "camera /dev/video0$" "$work/loop.out" || { cat "$work/loop.out"; fail "the replugged camera starts with its configuration interface off"; }
# v4l2-compliance: everything passes but the two tests docs/virtual-chip.md explains (umockdev
# aborts a program with more emulated files open than its table holds; epoll is not covered).
zq312-virtual --camera -- v4l2-compliance -d /dev/video0 -s 5 > "$work/compliance.out" 2>&1 || true
grep -q "^Total for uvcvideo device /dev/video0: " "$work/compliance.out" || { cat "$work/compliance.out"; fail "v4l2-compliance did not finish"; }
failed="$(grep -E '^\s*test .*: FAIL' "$work/compliance.out" | sed 's/^\s*test \(.*\): FAIL.*/\1/' | tr '\n' ';')"
[ "$failed" = "for unlimited opens;MMAP (epoll);" ] || { cat "$work/compliance.out"; fail "v4l2-compliance failures beyond the documented ones: $failed"; }
echo "camera tools passed"
