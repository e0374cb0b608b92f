#!/bin/sh
# Builds the libFuzzer targets (the .x reader's text, and its binary and compressed
# encodings; the settings readers, the keyframe reader, the wave reader, MP3 opening) with clang in build-fuzz and runs each of them.
#   tests/fuzz/run.sh [SECONDS]      (default 60 per target)
# New interesting inputs go to build-fuzz/fuzz/corpus; crashes to build-fuzz/fuzz/.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIX_FUZZ=ON -DTARNIX_SANITIZE=ON -DTARNIX_BENCH=OFF >/dev/null
cmake --build "$build" -j "${TARNIX_JOBS:-$(nproc)}" --target xfile_fuzz xfile_binary_fuzz settings_fuzz avf_fuzz wave_fuzz mp3_fuzz
mkdir -p "$build/fuzz/corpus"
cd "$build/fuzz"
./xfile_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz/" corpus "$root/tests/fuzz/corpus/xfile"
mkdir -p "$build/fuzz/xbinary-corpus"
./xfile_binary_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/fuzz/" xbinary-corpus "$root/tests/fuzz/corpus/xbinary"
mkdir -p "$build/fuzz/settings-corpus"
./settings_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$build/fuzz/" settings-corpus "$root/tests/fuzz/corpus/settings"
for target in avf wave mp3; do
  mkdir -p "$build/fuzz/$target-corpus"
  ./${target}_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz/" "$target-corpus" "$root/tests/fuzz/corpus/$target"
done
