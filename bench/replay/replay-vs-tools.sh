#!/usr/bin/env bash
# Replay speed and memory against other silence detectors, on recordings this script makes
# itself from one generated minute of noise bursts (speech-like) and quiet stretches with a
# noise floor at -50 dB, repeated for the whole length:
#
#   u8-44k.wav     8-bit unsigned mono, 44,100 Hz: the capture format, passed through as it is
#   s16-48k.wav    16-bit stereo, 48,000 Hz WAV  \
#   s16-48k.flac   the same samples in FLAC        > what real recordings are
#   s16-48k.mp3    the same minute in MP3, 192 kb/s/
#
# Each is given to
#
#   orlavec --replay FILE                        the detector, in audio time
#   ffmpeg -af silencedetect -f null -           ffmpeg's silence detection
#   sox FILE -n silence ...                      sox's (the capture format only: it is slow)
#   cat FILE                                     reading the file: the floor
#
# with hyperfine, page cache warm, the tools of a recording taking turns in ROUNDS rounds
# (default 5; at least one run of each a round, several of the fast ones). The ratios are the
# medians of the rounds' ratios. Three more runs of each under /usr/bin/time give its peak RSS
# (the median). Then the replay runs three times more on recordings of MEMORY_HOURS, whose
# peak RSS must be that of the short ones.
#
# Targets: on the 48 kHz recordings, replay at least 2 times as fast as ffmpeg; on the
# capture format at least 20 times as fast as ffmpeg and as fast as cat; peak RSS the same
# whatever the length.
#
#   [ROUNDS=N] replay-vs-tools.sh ORLAVEC [HOURS [MEMORY_HOURS]]     (defaults: 1 and 10)
# The recordings go to a folder under $TMPDIR (10 hours of the WAV take 7 GB).
set -euo pipefail

orlavec=${1:?usage: replay-vs-tools.sh ORLAVEC [HOURS [MEMORY_HOURS]]}
hours=${2:-1}
memory_hours=${3:-10}
for tool in sox ffmpeg hyperfine /usr/bin/time; do
    command -v "$tool" >/dev/null || {
        echo "replay-vs-tools: $tool is needed" >&2
        exit 1
    }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/orlavec-replay-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
export HOME="$dir" XDG_CONFIG_HOME="$dir/.config"
printf '[Input]\nThreshold=25\n' >"$dir/orlavec.ini"

# One minute: bursts of pink noise at -8 dB and stretches of white noise at -50 dB, of varied
# lengths so that some quiet stretches are shorter than the Down delay (5 s) and some longer.
# No dither, so that every format holds the same samples.
pattern=()
i=0
for part in "loud 3" "quiet 8" "loud 0.5" "quiet 2" "loud 12" "quiet 20" "loud 1.5" "quiet 13"; do
    read -r kind length <<<"$part"
    if [ "$kind" = loud ]; then
        sox -D -n -r 48000 -c 2 -b 16 "$dir/p$i.wav" synth "$length" pinknoise vol 0.4
    else
        sox -D -n -r 48000 -c 2 -b 16 "$dir/p$i.wav" synth "$length" whitenoise vol 0.003
    fi
    pattern+=("$dir/p$i.wav")
    i=$((i + 1))
done
sox -D "${pattern[@]}" "$dir/minute.wav"
rm -f "${pattern[@]}"
ffmpeg -nostdin -loglevel error -i "$dir/minute.wav" -c:a libmp3lame -b:a 192k "$dir/minute.mp3"

minutes_of() { awk -v h="$1" 'BEGIN { m = int(h * 60 + 0.5); print (m < 1 ? 1 : m) }'; }
minutes=$(minutes_of "$hours")
memory_minutes=$(minutes_of "$memory_hours")
sox -D "$dir/minute.wav" -r 44100 -c 1 -b 8 -e unsigned "$dir/minute-u8.wav"

formats=(u8-44k.wav s16-48k.wav s16-48k.flac s16-48k.mp3)
# make MINUTES PREFIX FLAC_LEVEL: the four recordings, the minute repeated. The MP3 minutes
# are joined without being encoded again; FLAC is encoded at its fastest for the long memory
# runs, whose speed is not measured.
make_recordings() {
    local m=$1 prefix=$2 level=$3
    # A RIFF WAVE file holds at most 4 GiB (6 hours of this): longer ones are written as
    # Sony Wave64, which libsndfile reads the same way.
    local type=wav
    [ "$m" -le 360 ] || type=w64
    sox -D "$dir/minute.wav" -t "$type" "$dir/$prefix-s16-48k.wav" repeat $((m - 1))
    sox -D "$dir/minute-u8.wav" "$dir/$prefix-u8-44k.wav" repeat $((m - 1))
    sox -D -t "$type" "$dir/$prefix-s16-48k.wav" -C "$level" "$dir/$prefix-s16-48k.flac"
    for ((i = 0; i < m; i++)); do echo "file '$dir/minute.mp3'"; done >"$dir/list.txt"
    ffmpeg -nostdin -loglevel error -f concat -safe 0 -i "$dir/list.txt" -c copy \
        "$dir/$prefix-s16-48k.mp3"
}
make_recordings "$minutes" short 5
for f in "${formats[@]}"; do
    file="$dir/short-$f"
    echo "Recording $f: $(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration \
        -of default=noprint_wrappers=1 "$file" | tr '\n' ' ')$(($(stat -c %s "$file") / 1048576)) MiB"
done

# Comparable settings: the detector's threshold 25 of 255 is about -20 dB of full scale, its
# Down delay 5 s; the other tools look for silences of 5 s under the same level.
# The command lines are shell text, as hyperfine runs them; the paths are quoted into them.
printf -v q_orlavec '%q' "$orlavec"
printf -v q_ini '%q' "$dir/orlavec.ini"
command_of() { # tool file
    local q_file
    printf -v q_file '%q' "$2"
    case $1 in
    replay) echo "$q_orlavec --replay $q_file --config $q_ini --threshold 25 --high 100ms --down 5s" ;;
    ffmpeg) echo "ffmpeg -nostdin -hide_banner -i $q_file -af silencedetect=noise=-20dB:d=5 -f null -" ;;
    sox) echo "sox $q_file -n silence 1 0.1 10% -1 5 10%" ;;
    cat) echo "cat $q_file" ;;
    esac
}
tools_of() { # format
    case $1 in
    u8-*) echo replay ffmpeg sox cat ;;
    *) echo replay ffmpeg cat ;;
    esac
}
runs_of() { # tool format: runs in each round. The slow tools take seconds a run; the fast
    # ones tens of milliseconds, where one run more or less moves the median by more than the
    # margins
    case $1/$2 in
    ffmpeg/* | sox/*) echo 1 ;;
    cat/* | replay/u8-*) echo 10 ;;
    *) echo 2 ;;
    esac
}
# The median of three runs: most of a replay's resident memory is the pages of its libraries,
# and how many of them a run maps varies by a megabyte or so from one run to the next.
peak_rss_kib() { # command
    for _ in 1 2 3; do
        /usr/bin/time -o "$dir/rss.txt" -f "%M" bash -c "$1" >/dev/null 2>&1
        tail -n 1 "$dir/rss.txt"
    done | sort -n | sed -n 2p
}

# What each detector found, so that the speeds compare the same work; the lossless
# recordings hold the same samples, so they must give the same events.
echo
for f in "${formats[@]}"; do
    bash -c "$(command_of replay "$dir/short-$f")" >"$dir/events-$f.txt"
    bash -c "$(command_of ffmpeg "$dir/short-$f")" 2>"$dir/ffmpeg-$f.txt" >/dev/null
    echo "Found in $f: orlavec $(grep -c $'\tSignal Down$' "$dir/events-$f.txt") Signal Down and" \
        "$(grep -c $'\tSignal High$' "$dir/events-$f.txt") Signal High;" \
        "ffmpeg $(grep -c 'silence_start' "$dir/ffmpeg-$f.txt") silences of 5 s or more"
done
if cmp -s "$dir/events-s16-48k.wav.txt" "$dir/events-s16-48k.flac.txt"; then
    echo "The WAV and the FLAC give the same events."
else
    echo "The WAV and the FLAC give DIFFERENT events." >&2
    exit 1
fi
echo

# Each command's median wall time and CPU time (user + system) a run in each round, in
# seconds, into $dir/rounds as "format tool round wall cpu", and its peak RSS into $dir/times
# as "format tool rss_kib". The CPU time tells the work apart from waiting on a machine that
# other jobs share. The tools of a recording take turns in ROUNDS rounds (default 5), each
# starting with another one, and each ratio is the median of the rounds' ratios: a machine
# whose speed drifts over the minutes of a run moves both sides of a round alike.
rounds=${ROUNDS:-5}
: >"$dir/times"
: >"$dir/rounds"
echo "Timing with $(hyperfine --version), $rounds rounds, page cache warm ..."
for f in "${formats[@]}"; do
    read -r -a tools <<<"$(tools_of "$f")"
    for tool in "${tools[@]}"; do
        bash -c "$(command_of "$tool" "$dir/short-$f")" >/dev/null 2>&1 # warm-up
    done
    for ((round = 0; round < rounds; round++)); do
        for ((i = 0; i < ${#tools[@]}; i++)); do
            tool=${tools[$(((i + round) % ${#tools[@]}))]}
            # Its warnings about outliers go to a file: the table says what matters.
            hyperfine --style basic --runs "$(runs_of "$tool" "$f")" --export-csv "$dir/h.csv" \
                --command-name "$tool" "$(command_of "$tool" "$dir/short-$f")" >/dev/null \
                2>"$dir/h.err" || {
                cat "$dir/h.err" >&2
                exit 1
            }
            awk -F, -v f="$f" -v tool="$tool" -v round="$round" \
                'NR == 2 { print f, tool, round, $4, $5 + $6 }' "$dir/h.csv" >>"$dir/rounds"
        done
    done
    for tool in "${tools[@]}"; do
        echo "$f $tool $(peak_rss_kib "$(command_of "$tool" "$dir/short-$f")")" >>"$dir/times"
    done
done

# The same replays on recordings ten times as long (unless told otherwise): peak RSS only.
: >"$dir/memory"
if [ "$memory_hours" != 0 ]; then
    echo "Making the $memory_hours-hour recordings ..."
    make_recordings "$memory_minutes" long 0
    for f in "${formats[@]}"; do
        echo "$f $(peak_rss_kib "$(command_of replay "$dir/long-$f")")" >>"$dir/memory"
        rm -f "$dir/long-$f"
    done
fi

awk -v hours="$(awk -v m="$minutes" 'BEGIN { print m / 60 }')" -v memory_hours="$memory_hours" '
    FILENAME ~ /times$/ {
        rss[$1 " " $2] = $3
        if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
        tools[$1] = tools[$1] " " $2
        next
    }
    FILENAME ~ /rounds$/ {
        key = $1 " " $2; rw[key, $3] = $4; rc[key, $3] = $5; nr[key] = $3 + 1
        next
    }
    { long_rss[$1] = $2 }
    function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
            t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
        }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # The median over the rounds of the wall time of tool k on recording f (of its CPU time
    # with cpu set).
    function over_rounds(f, k, cpu,   r, n, x) {
        n = nr[f " " k]
        for (r = 0; r < n; r++) {
            x[r + 1] = cpu ? rc[f " " k, r] : rw[f " " k, r]
        }
        return median(x, n)
    }
    # The median over the rounds of how many times as long as the replay tool k took, by its
    # wall time (by its CPU time with cpu set).
    function paired(f, k, cpu,   r, n, x) {
        n = nr[f " " k]
        for (r = 0; r < n; r++) {
            x[r + 1] = cpu ? rc[f " " k, r] / rc[f " replay", r] : rw[f " " k, r] / rw[f " replay", r]
        }
        return median(x, n)
    }
    END {
        printf "\n%-13s %-7s %9s %9s %10s %14s %15s\n", "recording", "tool", "wall (s)", "CPU (s)",
            "peak RSS", "audio h per s", "replay faster x"
        for (i = 1; i <= n; i++) {
            f = order[i]; m = split(tools[f], t, " ")
            for (j = 1; j <= m; j++) {
                k = f " " t[j]
                wall[k] = over_rounds(f, t[j], 0); cpu[k] = over_rounds(f, t[j], 1)
                printf "%-13s %-7s %9.3f %9.3f %7.1f MB %14.1f %15.2f\n", f, t[j], wall[k], cpu[k],
                    rss[k] / 1024, hours / wall[k], paired(f, t[j], 0)
            }
        }
        printf "\n%-13s %9s %10s %8s %s\n", "recording", "target", "measured", "by CPU", "ratio"
        for (i = 1; i <= n; i++) {
            f = order[i]
            goal = (f ~ /^u8/) ? 20 : 2
            x = paired(f, "ffmpeg", 0)
            printf "%-13s %9s %9.2fx %7.2fx replay vs ffmpeg: %s\n", f, ">= " goal "x", x,
                paired(f, "ffmpeg", 1), (x >= goal ? "met" : "MISSED")
            if (f ~ /^u8/) {
                x = paired(f, "cat", 0)
                printf "%-13s %9s %9.2fx %7.2fx replay vs cat: %s\n", f, ">= 1x", x,
                    paired(f, "cat", 1), (x >= 1 ? "met" : "MISSED")
            }
        }
        if (memory_hours > 0) {
            printf "\n%-13s %14s %14s %s\n", "recording", "peak RSS " hours " h", "peak RSS " memory_hours " h", "flat"
            for (i = 1; i <= n; i++) {
                f = order[i]; s = rss[f " replay"] / 1024; l = long_rss[f] / 1024
                # Flat: within 1 MB, what the C library and the kernel vary by from run to run.
                printf "%-13s %11.1f MB %11.1f MB %s\n", f, s, l, (l - s <= 1 ? "met" : "MISSED")
            }
        }
    }' "$dir/times" "$dir/memory" "$dir/rounds"
