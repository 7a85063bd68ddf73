# Sourced by the demo and the start-up benchmark, which run the tool in a
# Wine prefix of their own with the same simulated machine.
#
#   seed_demo_machine WINE DIR LANGUAGE MANAGED IMAGE_TOOL [ADAPTER [MOVED]]
# gives the prefix in WINEPREFIX a fresh, unpatched driver file without a
# backup copy (written by IMAGE_TOOL, the lintra_make_driver_image.exe of the
# Windows tree whose programs WINE runs), the simulated Lintra adapter (two FTDI ports, COM5 and COM6,
# named in the serial-port map; ADAPTER 0 leaves it unplugged: no entries at
# all), no stored window placement, the stored
# language LANGUAGE (1031 or 1033; empty: none, so the language choice shows);
# MOVED 1: COM 1 was assigned to port A (COM5) as \Device\VCP0, which the
# tool remembers, and port A has since become \Device\VCP2, while
# \Device\VCP0 is now the port of a second device (COM7)
# and Wine's window management (MANAGED 1: by the window manager; 0: frames
# and captions drawn by Wine, for a display without a window manager). DIR
# receives the registry file. The serial-port map is volatile: keep the
# prefix's wineserver alive (wineserver -p) from before this until the end.
#
#   plug_demo_adapter WINE DIR BROADCAST
# plugs the simulated adapter in while the tool runs: enters its registry
# entries, then has BROADCAST (lintra_device_broadcast.exe) tell every window
# of the two ports' arrival, as Windows does.

# The adapter's entries, as a REGEDIT4 fragment.
demo_adapter_reg() {
  cat <<'EOF_REG'
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711A\0000]
"FriendlyName"="USB Serial Port (COM5)"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711A\0000\Device Parameters]
"PortName"="COM5"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711B\0000]
"FriendlyName"="USB Serial Port (COM6)"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711B\0000\Device Parameters]
"PortName"="COM6"

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\VCP0"="COM5"
"\\Device\\VCP1"="COM6"

[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum]

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum]
"Count"=dword:00000002
"0"="FTDIBUS\\VID_0403+PID_6010+LT4711A\\0000"
"1"="FTDIBUS\\VID_0403+PID_6010+LT4711B\\0000"

EOF_REG
}

# The adapter unplugged and never seen: its keys, its values in the map and
# the bus driver's list of present devices gone.
demo_no_adapter_reg() {
  cat <<'EOF_REG'
[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711A]

[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6010+LT4711B]

[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum]

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\VCP0"=-
"\\Device\\VCP1"=-

EOF_REG
}

plug_demo_adapter() {
  local wine=$1 dir=$2 broadcast=$3
  { echo REGEDIT4; echo; demo_adapter_reg; } | sed 's/$/\r/' >"$dir/plug.reg"
  "$wine" regedit /S "Z:${dir//\//\\}\\plug.reg"
  "$wine" "$broadcast" arrival COM5 COM6
}

# Port A moved: a second device of the adapter's driver took \Device\VCP0.
demo_moved_reg() {
  cat <<'EOF_REG'
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+LT9999\0000]
"FriendlyName"="USB Serial Port (COM7)"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+LT9999\0000\Device Parameters]
"PortName"="COM7"

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\VCP0"="COM7"
"\\Device\\VCP2"="COM5"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\FTDIBUS\Enum]
"Count"=dword:00000003
"2"="FTDIBUS\\VID_0403+PID_6001+LT9999\\0000"

[HKEY_LOCAL_MACHINE\Software\Velkor Sandrel GmbH\VelkorusbConfig]
"Com1AdapterDeviceKey"="VID_0403+PID_6010+LT4711A"
"Com1AdapterInstance"="0000"
"Com1AdapterDeviceName"="\\Device\\VCP0"

EOF_REG
}

# Nothing moved: no second device, nothing remembered.
demo_not_moved_reg() {
  cat <<'EOF_REG'
[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+LT9999]

[-HKEY_LOCAL_MACHINE\Software\Velkor Sandrel GmbH\VelkorusbConfig]

EOF_REG
}

seed_demo_machine() {
  local wine=$1 dir=$2 language=$3 managed=$4 image_tool=$5 adapter=${6:-1} moved=${7:-0}

  local drivers=$WINEPREFIX/drive_c/windows/system32/drivers
  mkdir -p "$drivers"
  rm -f "$drivers/S5AS511.sys" "$drivers/S5AS511.bak" "$drivers/S5AS511.org"
  local image_args=()
  if [ "$moved" = 1 ]; then image_args=(0x13385 '\Device\VCP0'); fi
  "$wine" "$image_tool" "Z:${drivers//\//\\}\\S5AS511.sys" "${image_args[@]}"
  [ -s "$drivers/S5AS511.sys" ] || { echo "demo-seed: $image_tool wrote no $drivers/S5AS511.sys" >&2; return 1; }

  local language_value=- managed_value=-
  [ -n "$language" ] && language_value=$(printf 'dword:%08x' "$language")
  [ "$managed" = 0 ] && managed_value='"N"'
  {
    printf 'REGEDIT4\n\n'
    if [ "$adapter" = 0 ]; then demo_no_adapter_reg; else demo_adapter_reg; fi
    if [ "$moved" = 1 ]; then demo_moved_reg; else demo_not_moved_reg; fi
    cat <<'EOF_REG'
[HKEY_CURRENT_USER\Software\Velkor Sandrel GmbH\VelkorusbConfig]
"WindowPlacement"=-
EOF_REG
    printf '"LanguageID"=%s\n\n' "$language_value"
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"=%s\n' "$managed_value"
  } | sed 's/$/\r/' >"$dir/seed.reg"
  "$wine" regedit /S "Z:${dir//\//\\}\\seed.reg"
}
