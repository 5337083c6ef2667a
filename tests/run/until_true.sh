# Sourced by the tmux checks.  until_true SECONDS COMMAND...: runs COMMAND
# every tenth of a second until it succeeds; fails after SECONDS.  A generous
# guard, not synchronisation: the loop ends as soon as the condition holds.
until_true() {
    limit=$(( $1 * 10 )); shift
    i=0
    while ! "$@"; do
        i=$((i + 1)); [ "$i" -ge "$limit" ] && return 1
        sleep 0.1
    done
}
