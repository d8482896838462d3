# The Windows tests of scripts/windows --test (sourced, not run): the Windows build under Wine and
# Xvfb against a private MariaDB over TCP. Needs $root, $CACHE, $BUILD, $DIST, $VERSION, $TRIPLE and
# the functions of scripts/windows.

WINE_TEMPLATE=$CACHE/wine-template
failures=()
fail() { failures+=("$*"); log "FAILED: $*"; }

# A Wine prefix that reports Windows 10 (a new one says Windows 7, which Qt 6 refuses), made once and
# copied for every run so no run sees another's settings.
wine_prefix() {
  local dest=$1
  if [ ! -f "$WINE_TEMPLATE/system.reg" ] || [ ! -f "$WINE_TEMPLATE/.pexa-win10" ]; then
    log "making the Wine prefix"
    rm -rf "$WINE_TEMPLATE"
    WINEPREFIX=$WINE_TEMPLATE WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    WINEPREFIX=$WINE_TEMPLATE wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
    WINEPREFIX=$WINE_TEMPLATE wineserver -w
    touch "$WINE_TEMPLATE/.pexa-win10"
  fi
  if [ ! -f "$WINE_TEMPLATE/.pexa-no-crash-dialog" ]; then
    # A program that crashes ends with its report in the log, never with a dialog nobody answers.
    WINEPREFIX=$WINE_TEMPLATE wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1
    WINEPREFIX=$WINE_TEMPLATE wineserver -w
    touch "$WINE_TEMPLATE/.pexa-no-crash-dialog"
  fi
  cp -a "$WINE_TEMPLATE" "$dest"
}

# ms_until_window TITLE PROGRAM...: starts PROGRAM, prints the milliseconds until a window titled
# TITLE is on the display (or "timeout" after 60 s), then ends PROGRAM.
ms_until_window() {
  local title=$1; shift
  local start now pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  while :; do
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
      now=$(date +%s%N); echo $(( (now - start) / 1000000 )); break
    fi
    if [ $(( ($(date +%s%N) - start) / 1000000000 )) -ge 60 ] || ! kill -0 $pid 2>/dev/null; then
      echo timeout; break
    fi
    sleep 0.01
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  return 0
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "none")}'; }

# Every test program, each under Wine; cases that need Linux-only pieces are left out, with the
# reason. Wine passes no QT_* variable to a Windows program: Qt's are given as WINEQT_*.
run_unit_tests() {
  # The ID-card reader tests drive pcsc-lite's pcscd with a virtual reader: Linux only (they skip
  # themselves). The https gateway test makes its certificates with the openssl program, a Linux one.
  local kit_skip='HttpTunnel.AnHttpsGatewayIsTrustedOnlyThroughItsAuthority'
  local t filter status platform passed total=0
  for t in "${WINDOWS_TEST_PROGRAMS[@]}"; do
    t=test_$t
    filter=
    [ $t = test_kit ] && filter="--gtest_filter=-$kit_skip"
    # The offscreen platform of Windows has no fonts but those in Qt's own folder: the printed layouts
    # are measured with Windows' fonts, on the windows platform (under Xvfb).
    platform=offscreen
    [ $t = test_reports ] && platform=windows
    log "running $t.exe under Wine ($platform${filter:+, $filter})"
    status=0
    # Windows speaks TCP to the server, never its Unix socket.
    (cd "$work/bin" && PEXA_DB_SOCKET= WINEQT_QPA_PLATFORM=$platform WINEQT_FORCE_STDERR_LOGGING=1 \
       wine "./$t.exe" $filter --gtest_brief=1 > "$work/$t.log" 2>&1) || status=$?
    grep -E '^\[  (PASSED|FAILED)  \]|^\[  FAILED  \]' "$work/$t.log" | tail -n 20 >&2 || true
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$work/$t.log" | tail -n1)
    total=$((total + ${passed:-0}))
    [ $status -eq 0 ] || fail "$t.exe (log: $BUILD/windows-test-logs/$t.log)"
  done
  log "tests passed as Windows programs: $total"
}

# Settings for the demo database, with its passwords protected by DPAPI (by pexa.exe itself), and
# Mysetting.ini in code page 874, as Notepad on a Thai Windows saves it.
write_windows_settings() {
  local dir=$1 exe=$2 pass
  demo_write_settings "$dir" "$exe"
  pass=$(sed -n 's/^PASS=//p' "$dir/Mysetting.ini")
  case $pass in
    enc1:*) ;;
    *) fail "pexa.exe --protect gave no protected password: '$pass'"; return 1 ;;
  esac
  printf '%s\r\n' "; การเชื่อมต่อฐานข้อมูลของ รพ.สต." "[connect]" "server=$PEXA_DB_HOST" "DB=hos" "USER=root" \
    "PASS=$pass" "PORT=$PEXA_DB_PORT" | iconv -f UTF-8 -t CP874 > "$dir/Mysetting.ini"
}

check_visit_whole() {
  local vns vn t n
  vns=$(demo_client -N hos -e "SELECT vn FROM ovst WHERE vstdate = CURDATE()")
  [ -n "$vns" ] || { fail "the tour added no visit"; return; }
  for vn in $vns; do
    for t in ovst opdscreen vn_stat ovst_seq vn_insert; do
      n=$(demo_client -N hos -e "SELECT count(*) FROM $t WHERE vn = '$vn'")
      [ "$n" = 1 ] || fail "visit $vn has $n rows in $t"
    done
    n=$(demo_client -N hos -e "SELECT count(*) FROM ovstdiag WHERE vn = '$vn'")
    [ "$n" -ge 1 ] || fail "visit $vn has no diagnosis"
  done
  log "visits added under Wine and whole: $(echo $vns | wc -w)"
}

# The start-up benchmark's method for the Windows build: pexa.exe as installed against the Windows
# build of the minimal Qt window, both under Wine, painted on a display of their own, in one run.
windows_start_up_ratio() {
  local bench=${PEXA_BUILD_DIR:-$root/build}/bench/bench_start_up line
  [ -x "$bench" ] || { log "no $bench: the Windows start-up ratio is left out"; return 0; }
  line=$(PEXA_START_UP_LAUNCHER=$(command -v wine) PEXA_START_UP_INSTALLED="$work/bin" \
    PEXA_START_UP_MINIMAL="$work/bin/bench_minimal_window.exe" "$bench" --benchmark_format=console 2>&1 |
    grep -E 'StartToWindowPainted' | tail -n1) || true
  log "start-up under Wine, pexa.exe against the minimal Qt window: ${line:-no figures}"
  case $line in *ratio=*) ;; *) fail "the Windows start-up ratio was not measured" ;; esac
}

# The update of a per-machine install by a standard user's login: version 1 installed, the update
# site offers the next version with its installer (signed with a key of this run), the login downloads
# and checks it, runs it as an administrator (Wine grants that at once) and starts the new version,
# whose own login then finds it up to date. The settings stay as they were.
windows_update_test() {
  local installed=$1 sign=${PEXA_BUILD_DIR:-$root/build}/tools/pexa-sign-update
  [ -x "$sign" ] || { log "no $sign: the update through the installer is left out"; return 0; }
  local base=${VERSION%.*} tweak=${VERSION##*.} next site=$work/site port pid i version_line=
  next=$base.$((tweak + 1))
  # The next version: the same program, whose version resource says $next.
  stage_program "$work/next"
  cp "$BUILD/src/pexa_next.exe" "$work/next/pexa.exe"
  $TRIPLE-strip --strip-unneeded "$work/next/pexa.exe"
  mkdir -p "$site/programs"
  cp "$work/next/pexa.exe" "$site/programs/pexa-$next.exe"
  installer "$work/next" "$next" "$site/programs/PexaSetup-$next.exe"
  local public
  public=$("$sign" --keygen "$work/release.key" | sed -n 's/^public_key=//p')
  "$sign" "$work/release.key" "$site/programs/pexa-$next.exe" "$next" "pexa-$next.exe" \
    "$site/programs/PexaSetup-$next.exe" "PexaSetup-$next.exe" > "$site/programs/update_Pexa.INF"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >/dev/null 2>&1 &
  local server=$!
  sed -i "s|^descriptor_url=.*|descriptor_url=http://127.0.0.1:$port/programs/update_Pexa.INF\npublic_key=$public|" \
    "$installed/pexa-site.ini"
  local settings_before
  settings_before=$(cd "$installed" && sha256sum Mysetting.ini pexa-site.ini)

  log "updating the install from $VERSION to $next through the login"
  : > "$installed/WUPDATE.LOG"
  (cd "$installed" && wine ./pexa.exe >/dev/null 2>&1) &
  local pexa=$!
  for i in $(seq 1 240); do
    grep -q "checking .*(running version $next)" "$installed/WUPDATE.LOG" 2>/dev/null &&
      xwininfo -root -tree 2>/dev/null | grep -qF '"Login Pexa"' && break
    sleep 0.5
  done
  kill "$server" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$pexa" "$server" 2>/dev/null || true
  cp "$installed/WUPDATE.LOG" "$work/update.log" 2>/dev/null || true
  grep -q "installed by its installer" "$installed/WUPDATE.LOG" || fail "the login did not install $next (log: $BUILD/windows-test-logs/update.log)"
  grep -q "checking .*(running version $next)" "$installed/WUPDATE.LOG" || fail "version $next did not start after its install"
  strings -el "$installed/pexa.exe" | grep -qxF "$next" || fail "the installed pexa.exe is not version $next"
  [ "$(cd "$installed" && sha256sum Mysetting.ini pexa-site.ini)" = "$settings_before" ] || fail "the update changed the settings"
  [ -z "$(ls "$installed/retired" 2>/dev/null)" ] || log "left for Windows' next restart: $(ls "$installed/retired" | wc -l) files in use during the update"
  log "update under Wine: $VERSION to $next installed by its installer, started, settings kept"
}

# The soak with Windows workstations: the Linux pexa-soak keeps the server, its kills, holds and
# restarts and the check, and its workers are the Windows build under Wine; then the same run with
# Linux workers, for the figures side by side.
windows_soak() {
  local soak=${PEXA_BUILD_DIR:-$root/build}/tools/pexa-soak args=(--workers 4 --seconds 30 --restarts 1) status
  [ -x "$soak" ] || { log "no $soak: the soak with Windows workstations is left out"; return 0; }
  log "soak, ${args[*]}: workstations as Windows programs under Wine"
  status=0
  # The server of the run is the soak's own: the demo server's password stays out of it.
  env -u MYSQL_PWD "$soak" "${args[@]}" --worker-launcher "$(command -v wine)" --worker-program "$work/bin/pexa-soak.exe" \
    > "$work/soak-windows.log" 2>&1 || status=$?
  grep -E '^soak:|^faults:|^violations:|VIOLATION' "$work/soak-windows.log" | head -n 20 >&2 || true
  [ $status -eq 0 ] || fail "the soak with Windows workstations (log: $BUILD/windows-test-logs/soak-windows.log)"
  log "soak, ${args[*]}: workstations as Linux programs"
  status=0
  env -u MYSQL_PWD WINEPREFIX= "$soak" "${args[@]}" > "$work/soak-linux.log" 2>&1 || status=$?
  grep -E '^soak:|^faults:|^violations:|VIOLATION' "$work/soak-linux.log" | head -n 20 >&2 || true
  [ $status -eq 0 ] || fail "the soak with Linux workstations (log: $BUILD/windows-test-logs/soak-linux.log)"
}

windows_tests() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/pexa-windows-test.XXXXXX")
  xvfb_pid=
  cleanup_windows() {
    # The logs outlive the run, for a look after a failure.
    mkdir -p "$BUILD/windows-test-logs" && cp "$work"/*.log "$BUILD/windows-test-logs/" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    bash "$root/scripts/db" stop "$work/db" >/dev/null 2>&1 || true
    rm -rf "$work"
  }
  trap cleanup_windows EXIT

  . "$root/scripts/lib/demo.sh"
  demo_db_start "$work/db"
  export PEXA_DB_HOST=127.0.0.1

  local display=99
  while [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
  Xvfb :$display -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$display
  sleep 1

  wine_prefix "$work/wine"
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The Wine server stays a few seconds after the last program, as Windows itself would be there
  # already: starts are timed without it, and "wineserver -w" still returns.
  wineserver -p5

  # The programs with everything they load, as the package has them.
  local programs=("$BUILD/tools/pexa_screens.exe" "$BUILD/tools/bench_minimal_window.exe" "$BUILD/tools/pexa-soak.exe") t
  for t in "${WINDOWS_TEST_PROGRAMS[@]}"; do programs+=("$BUILD/tests/test_$t.exe"); done
  stage_program "$work/bin" "${programs[@]}"
  # The file's properties in Explorer: Pexa, its version, the organisation (the icon is beside them).
  local info
  info=$(strings -el "$work/bin/pexa.exe")
  for t in ProductName CompanyName FileVersion "$VERSION"; do
    grep -qxF "$t" <<<"$info" || fail "pexa.exe carries no version information ($t)"
  done
  # The tests run offscreen, as on Linux.
  cp "$PREFIX/plugins/platforms/qoffscreen.dll" "$work/bin/platforms/"
  run_unit_tests
  windows_soak

  # pexa.exe against the demo: settings read, password protected, login shown.
  if write_windows_settings "$work/bin" "$work/bin/pexa.exe"; then
    local i wine_ms=() linux_ms=() linux=${PEXA_BUILD_DIR:-$root/build}/src/pexa
    # One start first, not counted, so both builds start with their files in the page cache.
    ms_until_window "Login Pexa" wine "$work/bin/pexa.exe" >/dev/null
    for i in 1 2 3 4 5; do
      wine_ms+=("$(ms_until_window "Login Pexa" wine "$work/bin/pexa.exe")")
    done
    if [ -x "$linux" ]; then
      mkdir -p "$work/linux"
      cp "$linux" "$work/linux/pexa"
      demo_write_settings "$work/linux" "$work/linux/pexa"
      ms_until_window "Login Pexa" "$work/linux/pexa" >/dev/null
      for i in 1 2 3 4 5; do
        linux_ms+=("$(WINEPREFIX= ms_until_window "Login Pexa" "$work/linux/pexa")")
      done
    fi
    log "start to the login window, ms: Windows build under Wine ${wine_ms[*]} (median $(printf '%s\n' "${wine_ms[@]}" | median))${linux_ms:+; Linux build ${linux_ms[*]} (median $(printf '%s\n' "${linux_ms[@]}" | median))}"
    printf '%s\n' "${wine_ms[@]}" | grep -q timeout && fail "pexa.exe showed no login window"
    windows_start_up_ratio

    # The tour: logs in as the demo user, opens every screen, adds a visit; pictures of each.
    local shots=${PEXA_WINDOWS_SCREENS:-$BUILD/screens}
    mkdir -p "$shots" && rm -f "$shots"/*.png
    log "the screen tour under Wine into $shots"
    (cd "$work/bin" && wine ./pexa_screens.exe "$(winepath -w "$shots")" > "$work/tour.log" 2>&1) \
      || fail "the screen tour (log: $BUILD/windows-test-logs/tour.log)"
    grep PROBLEM "$work/tour.log" >&2 || true
    log "pictures: $(ls "$shots"/*.png 2>/dev/null | wc -l)"
    check_visit_whole
  fi

  # The installer, silently; the installed program starts; the uninstaller leaves the settings.
  log "installing $DIST/PexaSetup-$VERSION.exe silently"
  wine "$DIST/PexaSetup-$VERSION.exe" /S >/dev/null 2>&1 || fail "the installer"
  wineserver -w
  local installed="$WINEPREFIX/drive_c/Program Files/Pexa"
  [ -f "$installed/pexa.exe" ] || fail "the installer put no pexa.exe into Program Files"
  [ -f "$installed/Mysetting.ini" ] || fail "the installer made no Mysetting.ini"
  [ -f "$WINEPREFIX/drive_c/users/Public/Desktop/Pexa.lnk" ] || fail "no desktop shortcut"
  [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pexa/Pexa.lnk" ] || fail "no Start-menu shortcut"
  cp "$work/bin/Mysetting.ini" "$work/bin/pexa-site.ini" "$installed/"
  local ms
  ms=$(ms_until_window "Login Pexa" wine "$installed/pexa.exe")
  [ "$ms" = timeout ] && fail "the installed pexa.exe showed no login window" || log "installed pexa.exe: login window in $ms ms"
  windows_update_test "$installed"
  wine "$installed/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller"
  wineserver -w
  [ -f "$installed/pexa.exe" ] && fail "the uninstaller left pexa.exe"
  [ -f "$installed/Mysetting.ini" ] || fail "the uninstaller removed Mysetting.ini"
  [ -f "$installed/pexa-site.ini" ] || fail "the uninstaller removed pexa-site.ini"
  [ -f "$WINEPREFIX/drive_c/users/Public/Desktop/Pexa.lnk" ] && fail "the uninstaller left the desktop shortcut"

  if [ ${#failures[@]} -gt 0 ]; then
    log "Windows tests: ${#failures[@]} failed"
    printf '  %s\n' "${failures[@]}" >&2
    return 1
  fi
  log "Windows tests passed"
}
