#!/usr/bin/env bash
# Replay throughput against other silence detectors, on the same one-hour recording in the
# capture format (8-bit unsigned mono, 44,100 Hz WAV) of tone bursts and silences:
#
#   orlavec --replay FILE                        the detector, in audio time
#   ffmpeg -af silencedetect -f null -           ffmpeg's silence detection
#   sox FILE -n silence ...                      sox's silence detection
#   cat FILE > /dev/null                         reading the file: the floor
#
# Targets: replay at least 20 times as fast as ffmpeg, and at least half the speed of cat.
# Uses hyperfine when it is installed, else the median of repeated runs.
#
#   replay-vs-tools.sh ORLAVEC [HOURS]
set -euo pipefail

orlavec=${1:?usage: replay-vs-tools.sh ORLAVEC [HOURS]}
hours=${2:-1}
for tool in sox ffmpeg; do
    command -v "$tool" >/dev/null || {
        echo "replay-vs-tools: $tool is needed" >&2
        exit 1
    }
done

dir=$(mktemp -d /tmp/orlavec-replay-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
file="$dir/hour.wav"
export HOME="$dir" XDG_CONFIG_HOME="$dir/.config"
printf '[Input]\nThreshold=25\n' >"$dir/orlavec.ini"

# One minute of bursts and silences, of varied lengths so that some silences are shorter
# than the Down delay (5 s) and some longer, repeated for the whole length. No dither: the
# silences stay digital silence, as a capture of a quiet line would be close to.
pattern=()
i=0
for part in "tone 3" "silence 8" "tone 0.5" "silence 2" "tone 12" "silence 20" "tone 1.5" "silence 13"; do
    read -r kind length <<<"$part"
    if [ "$kind" = tone ]; then
        sox -D -n -r 44100 -c 1 -b 8 -e unsigned "$dir/p$i.wav" synth "$length" sine 1000 vol 0.5
    else
        sox -D -n -r 44100 -c 1 -b 8 -e unsigned "$dir/p$i.wav" trim 0 "$length"
    fi
    pattern+=("$dir/p$i.wav")
    i=$((i + 1))
done
sox -D "${pattern[@]}" "$dir/minute.wav"
sox -D "$dir/minute.wav" "$file" repeat $((hours * 60 - 1))
rm -f "${pattern[@]}" "$dir/minute.wav"
seconds=$(soxi -D "$file")
size=$(stat -c %s "$file")
echo "Recording: $(soxi -t "$file") $(soxi -e "$file" | tr '[:upper:]' '[:lower:]'), $(soxi -b "$file")-bit," \
    "$(soxi -c "$file") channel, $(soxi -r "$file") Hz, ${seconds} s, $((size / 1048576)) MiB"

# Comparable settings: the detector's threshold 25 of 255 is about -20 dB of full scale, its
# Down delay 5 s; the other tools look for silences of 5 s under the same level.
# The command lines are shell text, as hyperfine runs them; the paths are quoted into them.
printf -v q_orlavec '%q' "$orlavec"
printf -v q_file '%q' "$file"
printf -v q_ini '%q' "$dir/orlavec.ini"
replay_cmd="$q_orlavec --replay $q_file --config $q_ini --threshold 25 --high 100ms --down 5s"
ffmpeg_cmd="ffmpeg -nostdin -hide_banner -i $q_file -af silencedetect=noise=-20dB:d=5 -f null -"
sox_cmd="sox $q_file -n silence 1 0.1 10% -1 5 10%"
cat_cmd="cat $q_file"
names=(replay ffmpeg sox cat)
commands=("$replay_cmd" "$ffmpeg_cmd" "$sox_cmd" "$cat_cmd")

# What each detector found, so that the speeds compare the same work.
bash -c "$replay_cmd" >"$dir/replay.txt"
bash -c "$ffmpeg_cmd" 2>"$dir/ffmpeg.txt" >/dev/null
echo "Found: orlavec $(grep -c $'\tSignal Down$' "$dir/replay.txt") Signal Down and" \
    "$(grep -c $'\tSignal High$' "$dir/replay.txt") Signal High;" \
    "ffmpeg $(grep -c 'silence_start' "$dir/ffmpeg.txt") silences of 5 s or more"
echo

# The slow tools take seconds a run: fewer runs of them.
runs_of() { # name default
    case $1 in
    ffmpeg | sox) echo 3 ;;
    *) echo "$2" ;;
    esac
}

# Each command's median wall time and its CPU time (user + system) a run, in seconds, into
# $dir/times as "name wall cpu". The CPU time tells the work apart from waiting on a machine
# that other jobs share.
: >"$dir/times"
if command -v hyperfine >/dev/null; then
    echo "Timing with $(hyperfine --version), page cache warm:"
    for n in "${!names[@]}"; do
        runs=$(runs_of "${names[$n]}" 10)
        # Its warnings about outliers go to a file: the table says what matters.
        hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$dir/h.csv" \
            --command-name "${names[$n]}" "${commands[$n]}" >/dev/null 2>"$dir/h.err" || {
            cat "$dir/h.err" >&2
            exit 1
        }
        awk -F, -v name="${names[$n]}" 'NR == 2 { print name, $4, $5 + $6 }' "$dir/h.csv" >>"$dir/times"
    done
else
    echo "Timing: median of repeated runs (hyperfine is not installed), page cache warm:"
    for n in "${!names[@]}"; do
        runs=$(runs_of "${names[$n]}" 11)
        bash -c "${commands[$n]}" >/dev/null 2>&1
        for ((r = 0; r < runs; r++)); do
            /usr/bin/time -o "$dir/t.txt" -f "%e %U %S" bash -c "${commands[$n]}" >/dev/null 2>&1
            awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$dir/t.txt"
        done >"$dir/runs"
        wall=$(cut -d' ' -f1 "$dir/runs" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
        cpu=$(cut -d' ' -f2 "$dir/runs" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
        echo "${names[$n]} $wall $cpu" >>"$dir/times"
    done
fi

awk -v hours="$(awk -v s="$seconds" 'BEGIN { print s / 3600 }')" '
    { name[NR] = $1; t[NR] = $2; cpu[NR] = $3; index_of[$1] = NR }
    END {
        printf "\n%-8s %10s %10s %18s %18s\n", "tool", "wall (s)", "CPU (s)", "audio h per s", "replay faster x"
        for (i = 1; i <= NR; i++) {
            printf "%-8s %10.3f %10.3f %18.1f %18.2f\n", name[i], t[i], cpu[i], hours / t[i],
                t[i] / t[index_of["replay"]]
        }
        r = index_of["replay"]; f = index_of["ffmpeg"]; c = index_of["cat"]
        printf "\nreplay vs ffmpeg: %.1f times as fast (target >= 20): %s; by CPU time %.1f\n",
            t[f] / t[r], (t[f] / t[r] >= 20 ? "met" : "MISSED"), cpu[f] / cpu[r]
        printf "replay vs cat:    %.2f of the floor speed (target >= 0.5): %s; by CPU time %.2f\n",
            t[c] / t[r], (t[c] / t[r] >= 0.5 ? "met" : "MISSED"), cpu[c] / cpu[r]
    }' "$dir/times"
