# apt-get for the set-up scripts (sourced by scripts/setup, scripts/package
# and scripts/setup.d/*.sh). A fresh Debian machine often runs apt at boot
# (unattended upgrades, apt-daily): while another apt holds one of its locks
# (the dpkg frontend lock, the package lists' lock), apt_get says once which
# lock it waits for and tries again every few seconds, for up to
# APT_LOCK_WAIT seconds (default 10 minutes), instead of failing at once.
#
#   apt_get ARGUMENTS...
# Runs apt-get as root (through sudo when the caller is not root),
# non-interactively. APT_WAIT_NAME names the caller in the waiting line.

APT_LOCK_WAIT=${APT_LOCK_WAIT:-600}

apt_get() {
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    local start=$SECONDS said="" err rc lock
    while :; do
        rc=0
        # apt's error lines are captured (to see whether a lock was busy), its
        # other output goes straight through.
        { err=$("${sudo[@]}" env LC_ALL=C LANG=C DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1 1>&3 3>&-) || rc=$?; } 3>&1
        lock=""
        if [ "$rc" -ne 0 ]; then
            lock=$(printf '%s\n' "$err" | sed -n 's/^E: Could not get lock \(\/[^ ]*\).*/\1/p' | head -n 1)
            lock=${lock%.}
        fi
        if [ -z "$lock" ] || [ $((SECONDS - start)) -ge "$APT_LOCK_WAIT" ]; then
            [ -z "$err" ] || printf '%s\n' "$err" >&2
            return "$rc"
        fi
        if [ "$lock" != "$said" ]; then
            echo "${APT_WAIT_NAME:-setup}: another apt is running and holds $lock; waiting for it (at most $((APT_LOCK_WAIT / 60)) minutes)" >&2
            said=$lock
        fi
        sleep 3
    done
}
