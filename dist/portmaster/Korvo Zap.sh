#!/bin/bash

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}

if [ -d "/opt/system/Tools/PortMaster/" ]; then
  controlfolder="/opt/system/Tools/PortMaster"
elif [ -d "/opt/tools/PortMaster/" ]; then
  controlfolder="/opt/tools/PortMaster"
elif [ -d "$XDG_DATA_HOME/PortMaster/" ]; then
  controlfolder="$XDG_DATA_HOME/PortMaster"
else
  controlfolder="/roms/ports/PortMaster"
fi

source $controlfolder/control.txt
[ -f "${controlfolder}/mod_${CFW_NAME}.txt" ] && source "${controlfolder}/mod_${CFW_NAME}.txt"
get_controls

GAMEDIR=/$directory/ports/korvozap
cd "$GAMEDIR"
> "$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1

# The settings and the kept runs stay in the port's folder; full screen
# until the settings say otherwise.
export XDG_CONFIG_HOME="$GAMEDIR/conf"
export XDG_DATA_HOME="$GAMEDIR/conf"
mkdir -p "$XDG_CONFIG_HOME/korvozap"
[ -f "$XDG_CONFIG_HOME/korvozap/korvozap.cfg" ] || echo "fullscreen = on" > "$XDG_CONFIG_HOME/korvozap/korvozap.cfg"

export LD_LIBRARY_PATH="$GAMEDIR/libs.${DEVICE_ARCH}:$LD_LIBRARY_PATH"
export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
chmod +x "$GAMEDIR/korvozap.${DEVICE_ARCH}"

# KORVOZAP_EMULATOR and KORVOZAP_ARGS (split at spaces) run the package on
# another machine for its tests.
pm_platform_helper "$GAMEDIR/korvozap.${DEVICE_ARCH}"
$KORVOZAP_EMULATOR "$GAMEDIR/korvozap.${DEVICE_ARCH}" --data "$GAMEDIR/assets" $KORVOZAP_ARGS

pm_finish
