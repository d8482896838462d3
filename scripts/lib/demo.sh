# Shared by scripts/demo and scripts/screens (sourced, not run): the demo databases and the settings
# files that point Pexa at them. Needs $root (the top of the checkout).

# demo_db_start DIR: starts the private server in DIR, creating and seeding the demo databases on
# its first start; exports PEXA_DB_* and defines demo_client.
demo_db_start() {
  local dir=$1
  set -a
  eval "$(bash "$root/scripts/db" start "$dir" 2>/dev/null)"
  set +a
  export MYSQL_PWD=$PEXA_DB_PASSWORD
  if [ ! -f "$dir/seeded" ]; then
    echo "Creating the demo databases..." >&2
    demo_client -e "CREATE DATABASE IF NOT EXISTS hos CHARACTER SET tis620 COLLATE tis620_thai_ci;
               CREATE DATABASE IF NOT EXISTS pexa CHARACTER SET utf8mb4;
               CREATE DATABASE IF NOT EXISTS hos_hospital CHARACTER SET tis620 COLLATE tis620_thai_ci;"
    demo_client hos < "$root/db/health_centre.sql"
    demo_client hos < "$root/db/demo/health_centre.sql"
    demo_client pexa < "$root/db/central.sql"
    demo_client pexa < "$root/db/demo/central.sql"
    demo_client hos_hospital < "$root/db/hospital.sql"
    demo_client hos_hospital < "$root/db/demo/hospital.sql"
    touch "$dir/seeded"
  fi
}

demo_client() { mariadb --no-defaults --default-character-set=utf8mb4 --socket="$PEXA_DB_SOCKET" -uroot "$@"; }

# demo_protect EXE: the protected form of the password on standard input, made by EXE --protect (a
# Windows pexa.exe through Wine, so the password is protected the Windows way).
demo_protect() {
  case $1 in
    *.exe) wine "$1" --protect 2>/dev/null | tr -d '\r' ;;
    *) QT_QPA_PLATFORM=offscreen "$1" --protect ;;
  esac
}

# demo_write_settings DIR EXE: Mysetting.ini and pexa-site.ini in DIR for the running demo server.
# Passwords are written protected (by EXE --protect).
demo_write_settings() {
  local dir=$1 exe=$2 pass page
  pass=$(printf '%s' "$PEXA_DB_PASSWORD" | demo_protect "$exe")
  page=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$root/db/demo/web/index.html")
  mkdir -p "$dir"
  cat > "$dir/Mysetting.ini" <<INI
[connect]
server=$PEXA_DB_HOST
DB=hos
USER=root
PASS=$pass
PORT=$PEXA_DB_PORT
INI
  cat > "$dir/pexa-site.ini" <<INI
[health_centre]
name=โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ
district=อำเภอเมือง
province=จังหวัดตัวอย่าง
default_password=$pass

[connect_screen]
default_password=$pass

[central]
host=$PEXA_DB_HOST
port=$PEXA_DB_PORT
database=pexa
user=root
password=$pass

[hospital]
host=$PEXA_DB_HOST
port=$PEXA_DB_PORT
database=hos_hospital
user=root
password=$pass

[update]
descriptor_url=http://127.0.0.1:9/programs/update_Pexa.INF

[web]
page_url=$page

[menu]
show_hidden_tiles=1

[cup]
orvane_1=เมืองตัวอย่าง
orvane_2=นาสมมุติ
orvane_3=ภูทดลอง
orvane_4=ทุ่งจำลอง
orvane_5=บ้านตัวอย่าง
orvane_6=หนองสมมุติ
orvane_7=ดอนทดสอบ
orvane_8=เขาจำลอง
orvane_9=ท่าตัวอย่าง
orvane_10=วังสมมุติ
orvane_11=โคกทดลอง
orvane_12=ห้วยจำลอง
orvane_13=นาตัวอย่าง
orvane_14=บึงสมมุติ
INI
}
