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

source "$controlfolder/control.txt"
[ -f "${controlfolder}/mod_${CFW_NAME}.txt" ] && source "${controlfolder}/mod_${CFW_NAME}.txt"
get_controls

GAMEDIR="/$directory/ports/korvozap"
cd "$GAMEDIR"
> "$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1
$ESUDO chmod +x "$GAMEDIR/korvozap.${DEVICE_ARCH}"

# Settings in the port's folder, full screen until the player changes it.
mkdir -p "$GAMEDIR/conf/korvozap"
[ -f "$GAMEDIR/conf/korvozap/korvozap.cfg" ] || echo "fullscreen = on" > "$GAMEDIR/conf/korvozap/korvozap.cfg"
bind_directories "${XDG_CONFIG_HOME:-$HOME/.config}/korvozap" "$GAMEDIR/conf/korvozap"

export LD_LIBRARY_PATH="$GAMEDIR/libs.${DEVICE_ARCH}:$LD_LIBRARY_PATH"
export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"

$GPTOKEYB "korvozap.${DEVICE_ARCH}" &
pm_platform_helper "$GAMEDIR/korvozap.${DEVICE_ARCH}"
"$GAMEDIR/korvozap.${DEVICE_ARCH}" --data "$GAMEDIR/assets" --data-home "$GAMEDIR/data"

pm_finish
